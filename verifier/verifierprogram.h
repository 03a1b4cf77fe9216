// The verifier as a whole: its settings, its scan session and its windows,
// made at start in a fixed order (the main window first, the setup dialog
// second, which reads the settings every later window relies on) and
// destroyed in reverse. Each window is handed the program when it is made
// and reaches the others only through it; nothing holds a window globally.
#pragma once

#include <QStringList>

class TCommandForm;
class TConfigureDlg;
class TPassFailForm;
class TSummaryForm;
class TCalibrateForm;
class TPrintForm;
class TDetailsForm;
class TScanCSVForm;
class TProfileForm;
class TReaderInfoForm;
class TTextFileForm;
class TDimensionalAnalysisForm;
class TTraditionalAnalysisForm;
class TDecodeFailDlg;
class TStructureForm;
class TTallymanConfigForm;
class TContinuousScanForm;
class TScanSession;
class TVerifierSettings;

class TVerifierProgram {
public:
    // arguments: the command line after the program's name.
    explicit TVerifierProgram(const QStringList &arguments);
    ~TVerifierProgram();
    TVerifierProgram(const TVerifierProgram &) = delete;
    TVerifierProgram &operator=(const TVerifierProgram &) = delete;

    TVerifierSettings &Settings() const;
    TScanSession &Session() const { return *session_; }

    // The windows, in the order they are made (each one is there from its
    // making until the program ends).
    TCommandForm *CommandForm = nullptr;
    TConfigureDlg *ConfigureDlg = nullptr;
    TPassFailForm *PassFailForm = nullptr;
    TSummaryForm *SummaryForm = nullptr;
    TCalibrateForm *CalibrateForm = nullptr;
    TPrintForm *PrintForm = nullptr;
    TDetailsForm *DetailsForm = nullptr;
    TScanCSVForm *ScanCSVForm = nullptr;
    TProfileForm *ProfileForm = nullptr;
    TReaderInfoForm *ReaderInfoForm = nullptr;
    TTextFileForm *TextFileForm = nullptr;
    TDimensionalAnalysisForm *DimensionalAnalysisForm = nullptr;
    TTraditionalAnalysisForm *TraditionalAnalysisForm = nullptr;
    TDecodeFailDlg *DecodeFailDlg = nullptr;
    TStructureForm *StructureForm = nullptr;
    TTallymanConfigForm *TallymanConfigForm = nullptr;
    TContinuousScanForm *ContinuousScanForm = nullptr;

    // The calibration window is on screen (the scan road and the views
    // skip or keep what calibrating changes).
    bool Calibrating() const;
    // A continuous run fills the store.
    bool ContinuousRunning() const;

private:
    TScanSession *session_ = nullptr;
    TVerifierSettings *settings_ = nullptr;
};
