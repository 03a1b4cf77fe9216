// TCalibrateForm: the operator enters the calibration symbol's two
// reflectances, scans it and confirms; the decisions are TCalibration's.
#pragma once

#include <QWidget>

#include "ReaderBindings.h"
#include "calibraterules.h"
#include "verifierservices.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TScanSession;
class TSetupPrompter;
class TVerifierSettings;

class TCalibrateForm : public QWidget, public TCalibrationService {
public:
    // mainWindow: the averaging count, the reader and the scans the
    // calibration resets.
    TCalibrateForm(TVerifierSettings &settings, TScanSession &session, TMainWindowService &mainWindow,
                   QWidget *parent = nullptr);

    QLineEdit *EMin = nullptr;
    QLineEdit *EMax = nullptr;
    QSpinBox *UDMin = nullptr;
    QSpinBox *UDMax = nullptr;
    // Whose calibration is in force, when it is not the operator's own
    // latest; hidden otherwise.
    QLabel *LInForce = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QPushButton *HelpBtn = nullptr;
    // The calibration scans are taken from this window whatever the reader:
    // a desk reader scans when asked. It has the focus at first, so that G
    // (Get Scan) does not type into the sample values.
    QPushButton *BGetScan = nullptr;

    // Tells the operator about a missing, bad or expired calibration of a
    // newly activated reader; true when the calibration is good.
    bool CheckCalibration(const TReaderInfo &reader) override;
    // A calibration scan reached the store.
    void ScanArrived() override;
    void OKBtnClick();
    void CancelBtnClick();
    // Questions and messages; null: the dialogs on screen.
    void SetPrompter(TSetupPrompter *prompter) { prompter_ = prompter; }
    TSetupPrompter &Prompter() const;
    const TCalibration *Calibration() const { return calibration_.get(); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TVerifierSettings &settings_;
    TScanSession &session_;
    TMainWindowService &mainWindow_;
    void SyncControls();
    void UpDownChanging(QSpinBox *upDown, TSampleValue &value, QLineEdit *edit, int position);
    std::unique_ptr<TCalibration> calibration_;
    TSetupPrompter *prompter_ = nullptr;
    bool syncing_ = false;
};
