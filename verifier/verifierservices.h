// What the verifier's windows and commands ask of one another, as small
// interfaces. A window is handed these when it is made, never the program
// object nor another window's class, so that no window's unit includes
// another window's: each need is one interface here, implemented by the
// window that answers it, and the program fills TVerifierServices as it
// makes the windows. A service is null until its window exists.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

#include <kestrel.h>

#include "ReaderBindings.h"
#include "commandtable.h"

class QAction;
class QDialog;
class TDecodeFailDlg;
class TReaderControl;
class TScanSession;
class TSettingsHost;
class TVerifierSettings;

// The main window's panels, commands and scan operations, as the other
// windows and the commands use them.
class TMainWindowService {
public:
    virtual ~TMainWindowService() = default;

    // ---- status bar ----
    virtual void SetInfoPanel(const QString &text) = 0;
    virtual void SetHintPanel(const QString &text) = 0;

    // ---- commands ----
    // What the command does, for commands whose function another part of
    // the program brings.
    virtual void SetCommandHandler(TCommand id, const std::function<void()> &handler) = 0;
    virtual QAction *Action(TCommand id) const = 0;
    // The commands' enabling follows the state again.
    virtual void UpdateCommands() = 0;
    // Batch mode is on: the batch button shows.
    virtual bool BatchMode() const = 0;
    virtual void SetBatchModeShown(bool on) = 0;
    // The folder the open and save dialogs start in (empty: the settings').
    virtual QString StartFolder() const = 0;

    // ---- the scans ----
    // The Clear command: asks first when the scans are not saved; true when
    // the store is empty afterwards.
    virtual bool ClearCommand() = 0;
    // Empties the store without asking.
    virtual void ClearScans() = 0;
    // Empties the store for a run nobody attends: nothing is asked, and
    // scans nobody saved are saved first; false (the store kept, the status
    // bar saying why) when they could not be.
    virtual bool ClearUnasked() = 0;
    // Loads a scan file into the store; false with the reason.
    virtual bool LoadScan(const QString &file, QString &error) = 0;
    virtual void AutoSave() = 0;
    // The store's count changed: the controls and the views follow.
    virtual void UpdateScanCount() = 0;
    // The averaging count as the program changes it, and back to the
    // operator's.
    virtual void SetAverageOver(int count) = 0;
    virtual void RestoreAverageOver() = 0;

    // ---- the reader ----
    // Reset Reader; with choose the operator chooses a reader.
    virtual void ResetReader(bool choose) = 0;
    virtual bool ContinuousScanRunning() = 0;
    // A continuous run has returned: an Exit that waited for it goes on.
    virtual void ContinuousRunEnded() = 0;
};

// The summary window's refresh and what the Copy command copies.
class TSummaryService {
public:
    virtual ~TSummaryService() = default;
    virtual void UpdateSummary(const polyscan *store, int index) = 0;
    virtual void ClearSummary() = 0;
    virtual bool CopyAvailable() const = 0;
    virtual QString CopyText() const = 0;
    virtual QString CopyCaption() const = 0;
};

// The continuous-scan window's run state.
class TContinuousRunService {
public:
    virtual ~TContinuousRunService() = default;
    // A continuous scan pulls the scans itself while it runs.
    virtual bool ScanRunning() const = 0;
    // A run, or a repeat of runs, is under way.
    virtual bool Busy() const = 0;
    // The reader's first piece of a scan with the button down begins a run.
    virtual void StartScan() = 0;
    // One line of samples for the running display; n is the last index.
    virtual void ShowScanLine(const uint8_t *samples, int n) = 0;
    // Asks a running scan to end; with clearing, the scans go once it ended.
    virtual void RequestStop() = 0;
    virtual void RequestStopAndClear() = 0;
    // Ends the run and the repeat for good: the reader's scans start no run
    // until the operator's own Start (a Stop of a repeat, the program's end).
    virtual void Halt() = 0;
    virtual bool Halted() const = 0;
};

// The calibration window's check of a reader and its calibration scans.
class TCalibrationService {
public:
    virtual ~TCalibrationService() = default;
    // Tells the operator about a missing, bad or expired calibration; true
    // when the calibration is good.
    virtual bool CheckCalibration(const TReaderInfo &reader) = 0;
    // A calibration scan reached the store.
    virtual void ScanArrived() = 0;
};

// Whether the setup dialog lets the operator change the three save boxes
// that batch mode holds.
struct TSaveBoxesEnabled {
    bool AutoSave = true;
    bool LogAutoSave = true;
    bool LogManualSave = true;
};

// The setup dialog as the main window and the commands use it.
class TSetupService {
public:
    virtual ~TSetupService() = default;
    // Set Up: the dialog, modal; true after OK.
    virtual bool EditSettings() = 0;
    // E-mail is configured: the "Email scan" command shows.
    virtual bool EmailAvailable() const = 0;
    // What the settings ask while they are read (the decode settings' path).
    virtual TSettingsHost &SettingsHost() = 0;
    virtual TSaveBoxesEnabled SaveBoxesEnabled() const = 0;
    virtual void EnableSaveBoxes(const TSaveBoxesEnabled &boxes) = 0;
};

// The text window's report of the store (Save As Text).
class TTextReportService {
public:
    virtual ~TTextReportService() = default;
    // One report of the store to the file; throws std::runtime_error when
    // the file cannot be written.
    virtual void WriteTextReport(const QString &file, bool append, const polyscan *store) = 0;
};

// The windows as windows: shown, placed and ordered.
struct TVerifierWindows {
    QWidget *Main = nullptr;
    QWidget *Summary = nullptr;
    QWidget *Details = nullptr;
    QWidget *Profile = nullptr;
    QWidget *PassFail = nullptr;
    QWidget *Structure = nullptr;
    QWidget *Dimensional = nullptr;
    QWidget *Traditional = nullptr;
    QWidget *Calibrate = nullptr;
    QWidget *ContinuousScan = nullptr;
    QWidget *TextFile = nullptr;
    QWidget *ScanCsv = nullptr;
    QWidget *Print = nullptr;
    QDialog *ReaderInfo = nullptr;
};

// The settings, the scan session and the services of the windows, as the
// program holds them.
class TVerifierServices {
public:
    TVerifierSettings &Settings() const { return *settings_; }
    TScanSession &Session() const { return *session_; }

    TMainWindowService *MainWindow = nullptr;
    TSummaryService *Summary = nullptr;
    TContinuousRunService *ContinuousRun = nullptr;
    TCalibrationService *Calibration = nullptr;
    TTextReportService *TextReport = nullptr;
    // The reader info window's reader list and polling.
    TReaderControl *ReaderControl = nullptr;
    TSetupService *Setup = nullptr;
    TDecodeFailDlg *DecodeFailDialog = nullptr;
    TVerifierWindows Windows;

    // The calibration window is on screen (the scan road and the views
    // skip or keep what calibrating changes).
    bool Calibrating() const { return Windows.Calibrate && Windows.Calibrate->isVisible(); }
    // A continuous run fills the store.
    bool ContinuousRunning() const { return ContinuousRun && ContinuousRun->ScanRunning(); }

protected:
    TVerifierServices() = default;
    ~TVerifierServices() = default;
    TVerifierServices(const TVerifierServices &) = delete;
    TVerifierServices &operator=(const TVerifierServices &) = delete;

    TScanSession *session_ = nullptr;
    TVerifierSettings *settings_ = nullptr;
};
