// The verifier's windows: one global instance each, created at start in a
// fixed order (the main window first, the setup dialog second, which reads
// the settings every later window relies on) and destroyed in reverse.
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
class TSetupPasswordDlg;
class TProfileForm;
class TReaderInfoForm;
class TTextFileForm;
class TDimensionalAnalysisForm;
class TTraditionalAnalysisForm;
class TDecodeFailDlg;
class TStructureForm;
class TTallymanConfigForm;
class TContinuousScanForm;

extern TCommandForm *CommandForm;
extern TConfigureDlg *ConfigureDlg;
extern TPassFailForm *PassFailForm;
extern TSummaryForm *SummaryForm;
extern TCalibrateForm *CalibrateForm;
extern TPrintForm *PrintForm;
extern TDetailsForm *DetailsForm;
extern TScanCSVForm *ScanCSVForm;
extern TSetupPasswordDlg *SetupPasswordDlg;
extern TProfileForm *ProfileForm;
extern TReaderInfoForm *ReaderInfoForm;
extern TTextFileForm *TextFileForm;
extern TDimensionalAnalysisForm *DimensionalAnalysisForm;
extern TTraditionalAnalysisForm *TraditionalAnalysisForm;
extern TDecodeFailDlg *DecodeFailDlg;
extern TStructureForm *StructureForm;
extern TTallymanConfigForm *TallymanConfigForm;
extern TContinuousScanForm *ContinuousScanForm;

// arguments: the command line after the program's name.
void CreateVerifierForms(const QStringList &arguments);
void DestroyVerifierForms();
