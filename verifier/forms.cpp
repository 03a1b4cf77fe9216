/*
 * Holds one global pointer per verifier window, and the code that makes and frees them.
 * CreateVerifierForms builds the main window first, then the settings and the setup dialog that
 * holds them, then the other windows, some of which are handed the main window or the setup
 * dialog's settings. Once every window exists, it wires the result views and the command handlers,
 * adds Get Scan to the scanning windows and sets the help pages. DestroyVerifierForms unwires the
 * views, then deletes the windows in the opposite order and nulls each pointer, so nothing is
 * freed before what refers to it.
 */
#include "forms.h"

#include <QAction>
#include <QPushButton>

#include "helprouting.h"

#include "calibrate.h"
#include "commandform.h"
#include "configure.h"
#include "contscandisplay.h"
#include "decodefail.h"
#include "details.h"
#include "dimensionalanalysis.h"
#include "passfail.h"
#include "pluginhost.h"
#include "print.h"
#include "printing.h"
#include "profile.h"
#include "readerinfo.h"
#include "scancsv.h"
#include "setupass.h"
#include "standardreport.h"
#include "structure.h"
#include "summary.h"
#include "emailscan.h"
#include "scancommands.h"
#include "tallymanconfig.h"
#include "updatecheck.h"
#include "textfile.h"
#include "traditional.h"
#include "viewwiring.h"

TCommandForm *CommandForm = nullptr;
TConfigureDlg *ConfigureDlg = nullptr;
TPassFailForm *PassFailForm = nullptr;
TSummaryForm *SummaryForm = nullptr;
TCalibrateForm *CalibrateForm = nullptr;
TPrintForm *PrintForm = nullptr;
TDetailsForm *DetailsForm = nullptr;
TScanCSVForm *ScanCSVForm = nullptr;
TSetupPasswordDlg *SetupPasswordDlg = nullptr;
TProfileForm *ProfileForm = nullptr;
TReaderInfoForm *ReaderInfoForm = nullptr;
TTextFileForm *TextFileForm = nullptr;
TDimensionalAnalysisForm *DimensionalAnalysisForm = nullptr;
TTraditionalAnalysisForm *TraditionalAnalysisForm = nullptr;
TDecodeFailDlg *DecodeFailDlg = nullptr;
TStructureForm *StructureForm = nullptr;
TTallymanConfigForm *TallymanConfigForm = nullptr;
TContinuousScanForm *ContinuousScanForm = nullptr;

namespace {

// The program's settings, made before the setup dialog that reads them.
TVerifierSettings *ProgramSettings = nullptr;

// Nulls the global after deleting it, so later checks such as the summary's plugin runner see the
// window as gone rather than following a freed pointer.
template <typename T>
void Destroy(T *&form)
{
    delete form;
    form = nullptr;
}

} // namespace

void CreateVerifierForms(const QStringList &arguments)
{
    CommandForm = new TCommandForm(arguments);
    ProgramSettings = new TVerifierSettings;
    ConfigureDlg = new TConfigureDlg(*ProgramSettings);
    PassFailForm = new TPassFailForm;
    SummaryForm = new TSummaryForm;
    SummaryForm->PluginRunner = [](const QString &name, const QByteArray &data, int symbology, bool display,
                                   const TPluginRun &input) {
        // Before the setup dialog exists, or after it is destroyed, a summary plugin run yields an
        // empty result instead of touching its settings.
        return ConfigureDlg ? RunPluginForSummary(ConfigureDlg->Settings, name, data, symbology, display, input)
                            : TPluginRun{};
    };
    CalibrateForm = new TCalibrateForm;
    PrintForm = new TPrintForm;
    PrintPainters().StandardReport = PrintStandardReportPage;
    DetailsForm = new TDetailsForm;
    ScanCSVForm = new TScanCSVForm;
    SetupPasswordDlg = new TSetupPasswordDlg;
    ProfileForm = new TProfileForm;
    // Needs CommandForm and ConfigureDlg to exist already, which is why both are created earlier
    // in this sequence.
    ReaderInfoForm = new TReaderInfoForm(*CommandForm, ConfigureDlg->Settings);
    // Scans that the reader delivers go to TCommandForm::ReaderScanCallback.
    ReaderInfoForm->Control().SetScanCallback(&TCommandForm::ReaderScanCallback);
    TextFileForm = new TTextFileForm;
    DimensionalAnalysisForm = new TDimensionalAnalysisForm;
    TraditionalAnalysisForm = new TTraditionalAnalysisForm;
    DecodeFailDlg = new TDecodeFailDlg;
    StructureForm = new TStructureForm;
    TallymanConfigForm = new TTallymanConfigForm;
    ContinuousScanForm = new TContinuousScanForm;
    // Runs only after every result window has been created, since it links them.
    ConnectResultViews();
    CommandForm->SetCommandHandler(TCommand::SaveAsText, [] { SaveAsTextCommand(CommandForm); });
    CommandForm->SetCommandHandler(TCommand::WriteCsv, [] {
        // Where the line went, in the status bar's information panel.
        const QString written = WriteToCSVCommand(CommandForm->CurrentScanFile);
        // An empty answer means nothing was written, and the panel keeps its current text.
        if (!written.isEmpty())
            CommandForm->SetInfoPanel(written);
    });
    ConnectScanFileCommands();
    ConnectUpdateCheckCommand();
    ConnectEmailCommand();

    // Get Scan (Ctrl+G, G) from the windows the operator looks at while
    // scanning, as from the main window: the calibration window, where the
    // calibration scans are taken, and the result windows.
    QObject::connect(CalibrateForm->BGetScan, &QPushButton::clicked, CommandForm->ActGetScan, &QAction::trigger);
    // Adding the main window's action to each window lets its shortcut work while that window is
    // active.
    for (QWidget *window :
         std::initializer_list<QWidget *>{CalibrateForm, SummaryForm, DetailsForm, ProfileForm, PassFailForm,
                                          StructureForm, DimensionalAnalysisForm, TraditionalAnalysisForm})
        window->addAction(CommandForm->ActGetScan);

    // The result windows' help pages.
    SetHelpKeyword(SummaryForm, QStringLiteral("windows-summary.html"));
    SetHelpKeyword(DetailsForm, QStringLiteral("windows-details.html"));
    SetHelpKeyword(ProfileForm, QStringLiteral("windows-profile.html"));
    SetHelpKeyword(PassFailForm, QStringLiteral("windows-passfail.html"));
    SetHelpKeyword(StructureForm, QStringLiteral("windows-structure.html"));
    SetHelpKeyword(DimensionalAnalysisForm, QStringLiteral("windows-dimensional.html"));
    SetHelpKeyword(TraditionalAnalysisForm, QStringLiteral("windows-traditional.html"));
}

void DestroyVerifierForms()
{
    // Unwired before any window is deleted, so no link points at a freed view.
    DisconnectResultViews();
    Destroy(ContinuousScanForm);
    Destroy(TallymanConfigForm);
    Destroy(StructureForm);
    Destroy(DecodeFailDlg);
    Destroy(TraditionalAnalysisForm);
    Destroy(DimensionalAnalysisForm);
    Destroy(TextFileForm);
    Destroy(ReaderInfoForm);
    Destroy(ProfileForm);
    Destroy(SetupPasswordDlg);
    Destroy(ScanCSVForm);
    Destroy(DetailsForm);
    Destroy(PrintForm);
    Destroy(CalibrateForm);
    Destroy(SummaryForm);
    Destroy(PassFailForm);
    // The dialog refers to ProgramSettings, so it goes first; CommandForm goes last because
    // ReaderInfoForm was given it.
    Destroy(ConfigureDlg);
    Destroy(ProgramSettings);
    Destroy(CommandForm);
}
