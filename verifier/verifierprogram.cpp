/*
 * Builds the verifier's windows at start, hands each one the session, settings and other windows
 * it needs, and registers it both in the service fields and in the Windows table. It then ties
 * command handlers, the Get Scan action and help pages to the windows. The destructor saves while
 * every window still exists, unhooks the global callbacks, and deletes the windows through
 * Destroy, which clears every alias first. ConnectResultViews fills the view refreshes, hooks and
 * print painters with calls into the forms; DisconnectResultViews empties them.
 */
#include "verifierprogram.h"

#include <QAction>
#include <QPrinter>
#include <QPushButton>

#include <map>

#include "helprouting.h"

#include "calibrate.h"
#include "commandform.h"
#include "configure.h"
#include "contscandisplay.h"
#include "decodefail.h"
#include "details.h"
#include "dimensionalanalysis.h"
#include "emailscan.h"
#include "passfail.h"
#include "pluginhost.h"
#include "pluginresults.h"
#include "print.h"
#include "printing.h"
#include "profile.h"
#include "readerinfo.h"
#include "scancommands.h"
#include "scancsv.h"
#include "scanroad.h"
#include "scansession.h"
#include "standardreport.h"
#include "structure.h"
#include "summary.h"
#include "tallymanconfig.h"
#include "textfile.h"
#include "traditional.h"
#include "updatecheck.h"
#include "viewsettings.h"

namespace {

using TUpdate = std::function<void(const polyscan *, int)>;

// A window goes with every service and entry that names it, cleared first,
// so that nothing it destroys meanwhile reaches it through them.
template <typename T, typename... Alias> void Destroy(T *&form, Alias &...aliases)
{
    ((aliases = nullptr), ...);
    // Aliases are nulled before the delete and the pointer after it, so a second Destroy of the
    // same window does nothing; with no aliases, only the pointer is cleared.
    delete form;
    form = nullptr;
}

}  // namespace

TVerifierProgram::TVerifierProgram(const QStringList &arguments)
{
    // The session comes first, because the setup dialog, plug-in results, calibration, profile and
    // continuous-scan windows all take it when they are made.
    session_ = new TScanSession;
    CommandForm = new TCommandForm(arguments, *this);
    MainWindow = CommandForm;
    Windows.Main = CommandForm;
    SetScanRoadWindow(CommandForm);
    SetScanPrompterParent([this]() -> QWidget * { return CommandForm->isVisible() ? CommandForm : nullptr; });
    // The program's settings, made before the setup dialog that reads them.
    settings_ = new TVerifierSettings;
    ConfigureDlg = new TConfigureDlg(*settings_, &Session());
    Setup = ConfigureDlg;
    // The view settings point at settings_ until the destructor clears them, just before settings_
    // is deleted.
    SetViewSettings(settings_);
    // The plug-in results of the code in the store, which the summary's
    // tabs and the pass/fail grid both show; the session owns and runs them.
    auto *pluginResults = new TPluginResults(settings_, session_);
    // The runner reads Settings() on each run, so plug-ins see the settings as they stand then.
    pluginResults->Runner = [this](const QString &name, const QByteArray &data, int symbology, bool display,
                                   const TPluginRun &input) {
        return RunPluginForSummary(Settings(), name, data, symbology, display, input);
    };
    session_->SetPluginResults(pluginResults);
    // The pass/fail and summary windows hold the plug-in results by reference, so they are made
    // after them and destroyed before the session that owns them.
    PassFailForm = new TPassFailForm(*pluginResults);
    Windows.PassFail = PassFailForm;
    SummaryForm = new TSummaryForm(*this, *pluginResults);
    Summary = SummaryForm;
    Windows.Summary = SummaryForm;
    CalibrateForm = new TCalibrateForm(Settings(), Session(), *CommandForm);
    Calibration = CalibrateForm;
    Windows.Calibrate = CalibrateForm;
    PrintForm = new TPrintForm;
    Windows.Print = PrintForm;
    // The standard report painter is set here rather than in ConnectResultViews, and the
    // destructor clears it on its own.
    PrintPainters().StandardReport = [this](QPainter &painter, QPrinter &printer) {
        PrintStandardReportPage(*this, painter, printer);
    };
    DetailsForm = new TDetailsForm;
    Windows.Details = DetailsForm;
    ScanCSVForm = new TScanCSVForm;
    Windows.ScanCsv = ScanCSVForm;
    ProfileForm = new TProfileForm(Session());
    Windows.Profile = ProfileForm;
    ReaderInfoForm = new TReaderInfoForm(*CommandForm, Settings());
    ReaderInfoForm->Control().SetScanCallback(&TCommandForm::ReaderScanCallback);
    // ReaderControl points into the reader-info window, so the continuous-scan window that takes
    // it is made after that window and destroyed before it.
    ReaderControl = &ReaderInfoForm->Control();
    Windows.ReaderInfo = ReaderInfoForm;
    TextFileForm = new TTextFileForm(*this);
    TextReport = TextFileForm;
    Windows.TextFile = TextFileForm;
    CalledRunViewer() = [this](const QString &title, const QString &output) { TextFileForm->ShowText(title, output); };
    DimensionalAnalysisForm = new TDimensionalAnalysisForm;
    Windows.Dimensional = DimensionalAnalysisForm;
    TraditionalAnalysisForm = new TTraditionalAnalysisForm;
    Windows.Traditional = TraditionalAnalysisForm;
    DecodeFailDlg = new TDecodeFailDlg;
    DecodeFailDialog = DecodeFailDlg;
    StructureForm = new TStructureForm;
    Windows.Structure = StructureForm;
    TallymanConfigForm = new TTallymanConfigForm;
    ContinuousScanForm = new TContinuousScanForm(Settings(), Session(), *CommandForm, ReaderControl);
    ContinuousRun = ContinuousScanForm;
    Windows.ContinuousScan = ContinuousScanForm;
    // This runs only once every result window exists, because the lambdas reach the windows
    // through p.
    ConnectResultViews();
    CommandForm->SetCommandHandler(TCommand::SaveAsText, [this] { SaveAsTextCommand(*this); });
    CommandForm->SetCommandHandler(TCommand::WriteCsv, [this] {
        // Where the line went, in the status bar's information panel.
        const QString written = WriteToCSVCommand(*this, Session().CurrentScanFile());
        // An empty result leaves the information panel as it was.
        if (!written.isEmpty())
            CommandForm->SetInfoPanel(written);
    });
    ConnectScanFileCommands(*this);
    ConnectUpdateCheckCommand(*this);
    ConnectEmailCommand(*this);

    // Get Scan (Ctrl+G, G) from the windows the operator looks at while
    // scanning, as from the main window: the calibration window, where the
    // calibration scans are taken, and the result windows.
    QObject::connect(CalibrateForm->BGetScan, &QPushButton::clicked, CommandForm->ActGetScan, &QAction::trigger);
    // Adding the main window's action to each of these windows makes its shortcut work while any
    // of them is the active window.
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

TVerifierProgram::~TVerifierProgram()
{
    // The settings and the windows' own keys in one write of the file, as
    // Exit and a signal's end leave them.
    if (ConfigureDlg)
        ConfigureDlg->SaveAtExit([this](TIniFile &ini) {
            DetailsForm->SaveState(ini);
            ProfileForm->SaveState(ini);
            CommandForm->SaveState(ini);
        });
    // Global callbacks are untied before any window goes, so nothing calls into a deleted window.
    SetScanRoadWindow(nullptr);
    SetScanPrompterParent(nullptr);
    DisconnectResultViews();
    CalledRunViewer() = nullptr;
    PrintPainters().StandardReport = nullptr;
    // Each service goes with its window.
    Destroy(ContinuousScanForm, ContinuousRun, Windows.ContinuousScan);
    Destroy(TallymanConfigForm);
    Destroy(StructureForm, Windows.Structure);
    Destroy(DecodeFailDlg, DecodeFailDialog);
    Destroy(TraditionalAnalysisForm, Windows.Traditional);
    Destroy(DimensionalAnalysisForm, Windows.Dimensional);
    Destroy(TextFileForm, TextReport, Windows.TextFile);
    Destroy(ReaderInfoForm, ReaderControl, Windows.ReaderInfo);
    Destroy(ProfileForm, Windows.Profile);
    Destroy(ScanCSVForm, Windows.ScanCsv);
    Destroy(DetailsForm, Windows.Details);
    Destroy(PrintForm, Windows.Print);
    Destroy(CalibrateForm, Calibration, Windows.Calibrate);
    Destroy(SummaryForm, Summary, Windows.Summary);
    Destroy(PassFailForm, Windows.PassFail);
    SetViewSettings(nullptr);
    Destroy(ConfigureDlg, Setup);
    Destroy(settings_);
    Destroy(CommandForm, MainWindow, Windows.Main);
    Destroy(session_);
}

void TVerifierProgram::ConnectResultViews()
{
    TVerifierProgram *p = this;
    // There is one update per result view. These six must cover every entry of ViewRefreshes, or
    // the at() below throws std::out_of_range.
    const std::map<TResultView, TUpdate> updates = {
        {TResultView::Details, [p](const polyscan *store, int index) { p->DetailsForm->UpdateDetails(store, index); }},
        {TResultView::Profile,
         [p](const polyscan *store, int index) { p->ProfileForm->ShowScanProfile(store, index); }},
        {TResultView::Structure,
         [p](const polyscan *store, int index) { p->StructureForm->ShowStructure(store, index); }},
        {TResultView::PassFail,
         [p](const polyscan *store, int index) {
             p->PassFailForm->UpdatePassFail(store, index);
             p->PassFailForm->RefreshPluginGrid();
         }},
        {TResultView::Dimensional,
         [p](const polyscan *store, int index) { p->DimensionalAnalysisForm->ShowDimensionalAnalysis(store, index); }},
        {TResultView::Traditional,
         [p](const polyscan *store, int index) { p->TraditionalAnalysisForm->ShowTraditionalAnalysis(store, index); }},
    };
    // Each refresh gets its own copy of the function, so the map may end with this method.
    for (TViewRefresh &view : CommandForm->ViewRefreshes)
        view.Update = updates.at(view.View);

    TViewHooks &hooks = ViewHooks();
    hooks.Clear = [p] {
        p->DetailsForm->ClearDetails();
        p->DimensionalAnalysisForm->ClearDimensionalAnalysis();
        p->ProfileForm->ClearProfile();
        p->StructureForm->ClearStructure();
        p->PassFailForm->ClearPassFail();
        p->TraditionalAnalysisForm->ClearTraditionalAnalysis();
    };
    hooks.ClearPluginGrid = [p] { p->PassFailForm->ClearPluginGrid(); };
    hooks.RefreshPluginGrid = [p] { p->PassFailForm->RefreshPluginGrid(); };
    hooks.StaticReflectance = [p](int percent) {
        const polyscan *store = tessera_data();
        // The store is fetched at call time; with no store, the fractional-grades flag is taken as
        // off.
        p->ProfileForm->UpdateStaticPanel(percent, true, store && (store->flags & POLYSCAN_FRACGRADES));
    };

    TPrintPainters &painters = PrintPainters();
    painters.Profile = [p](QPainter &painter, QPrinter &printer) { p->ProfileForm->PrintProfile(painter, printer); };
    painters.DimensionalAnalysis = [p](QPainter &painter, QPrinter &printer) {
        p->DimensionalAnalysisForm->PrintDimensionalAnalysis(painter, printer);
    };
    painters.TraditionalReport = [p](QPainter &painter, QPrinter &printer) {
        p->TraditionalAnalysisForm->PrintTraditionalReport(painter, printer);
    };
}

void TVerifierProgram::DisconnectResultViews()
{
    // Resetting to a default TViewHooks empties every hook at once. The standard report painter is
    // left to the destructor.
    ViewHooks() = TViewHooks{};
    TPrintPainters &painters = PrintPainters();
    painters.Profile = nullptr;
    painters.DimensionalAnalysis = nullptr;
    painters.TraditionalReport = nullptr;
    // The refresh list lives in the main window, so it is reached only while that pointer is set.
    if (CommandForm)
        for (TViewRefresh &view : CommandForm->ViewRefreshes)
            view.Update = nullptr;
}
