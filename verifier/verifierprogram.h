// The verifier as a whole: its settings, its scan session and its windows,
// made at start in a fixed order (the main window first, the setup dialog
// second, which reads the settings every later window relies on) and
// destroyed in reverse. Each window is handed the services it needs
// (verifierservices.h) when it is made, which the program fills as it makes
// the windows; nothing holds a window globally.
#pragma once

#include <QStringList>

#include "verifierservices.h"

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

class TVerifierProgram : public TVerifierServices {
public:
    // arguments: the command line after the program's name.
    explicit TVerifierProgram(const QStringList &arguments);
    ~TVerifierProgram();
    TVerifierProgram(const TVerifierProgram &) = delete;
    TVerifierProgram &operator=(const TVerifierProgram &) = delete;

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

private:
    // The result views' updates, clearing and printed pages, tied to the
    // scan road once the windows exist and untied before they go.
    void ConnectResultViews();
    void DisconnectResultViews();
};
