// TContinuousScanForm: starts and stops the continuous-scan engine, shows
// every scan's samples as a scrolling grey-level picture and, on request,
// the engine's trace.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

#include "contscan.h"
#include "verifierservices.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class TReaderControl;
class TScanSession;
class TVerifierSettings;

class TContinuousScanForm : public QWidget, public TContinuousRunService {
public:
    // mainWindow: the scans a run clears and fills and the commands it
    // holds; readers: the reader list whose polling a run holds (null:
    // none).
    TContinuousScanForm(const TVerifierSettings &settings, TScanSession &session, TMainWindowService &mainWindow,
                        TReaderControl *readers, QWidget *parent = nullptr);

    QPushButton *BStartStop = nullptr;
    QCheckBox *CBStretch = nullptr;
    QCheckBox *CBRetrigger = nullptr;
    QPushButton *BSaveBitmap = nullptr;
    QPushButton *BDebugTrace = nullptr;
    QLabel *Picture = nullptr;
    QListWidget *TraceList = nullptr;

    // A continuous scan pulls the scans itself while it runs.
    bool ScanRunning() const override { return running_; }
    // A run, or a Start's repeat of runs ("Retrigger"), is under way.
    bool Busy() const override { return running_ || repeating_; }
    // The reader's first piece of a scan with the button down begins a run
    // once the reader's callback has returned.
    void StartScan() override;
    // Start, or during a run a stop request (for good while "Retrigger" is
    // ticked).
    void BStartStopClick();
    // One run of the engine and what its result does to the main window.
    bool RunContinuousScan();
    // The same with another stop check in place of the stop request.
    bool RunContinuousScan(const TContScanCancel &cancel);
    // One line of samples for the running display; n is the last index.
    void ShowScanLine(const uint8_t *samples, int n) override;
    // Asks a running scan to end before its next scan.
    void RequestStop() override
    {
        stopRequested_ = true;
        stopped_ = true;
    }
    // The same, and once the run has ended the averaging count is the
    // operator's again and the scans are cleared (the main window's stop).
    void RequestStopAndClear() override
    {
        RequestStop();
        clearWhenDone_ = running_;
    }
    void Halt() override
    {
        // A stop request left over would end the next Start's first run.
        if (Busy())
            RequestStop();
        halted_ = true;
    }
    bool Halted() const override { return halted_; }
    void ContScanTrace(const QString &line);
    const QImage &Image() const { return image_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    const TVerifierSettings &settings_;
    TScanSession &session_;
    TMainWindowService &mainWindow_;
    TReaderControl *readers_;
    bool CancelCheck();
    void ShowImage();
    QImage image_;
    bool running_ = false;
    bool stopRequested_ = false;
    // The Start click's runs repeat while "Retrigger" is ticked.
    bool repeating_ = false;
    // A stop was asked for during this repeat.
    bool stopped_ = false;
    bool clearWhenDone_ = false;
    bool startQueued_ = false;
    // Stopped for good (see Halt): a fast reader that scans by itself would
    // start the repeat again at its next code.
    bool halted_ = false;
};
