#include "verifierprogram.h"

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
#include "viewwiring.h"

namespace {

template <typename T>
void Destroy(T *&form)
{
    delete form;
    form = nullptr;
}

}  // namespace

TVerifierProgram::TVerifierProgram(const QStringList &arguments) : session_(new TScanSession)
{
    CommandForm = new TCommandForm(arguments, *this);
    SetScanRoadProgram(this);
    SetScanPrompterParent([this]() -> QWidget * { return CommandForm->isVisible() ? CommandForm : nullptr; });
    // The program's settings, made before the setup dialog that reads them.
    settings_ = new TVerifierSettings;
    ConfigureDlg = new TConfigureDlg(*settings_, &Session());
    SetViewSettings(settings_);
    // The plug-in results of the code in the store, which the summary's
    // tabs and the pass/fail grid both show; the session owns and runs them.
    auto *pluginResults = new TPluginResults(settings_, session_);
    pluginResults->Runner = [this](const QString &name, const QByteArray &data, int symbology, bool display,
                                   const TPluginRun &input) {
        return RunPluginForSummary(Settings(), name, data, symbology, display, input);
    };
    session_->SetPluginResults(pluginResults);
    PassFailForm = new TPassFailForm(*pluginResults);
    SummaryForm = new TSummaryForm(*this, *pluginResults);
    CalibrateForm = new TCalibrateForm(*this);
    PrintForm = new TPrintForm;
    PrintPainters().StandardReport = [this](QPainter &painter, QPrinter &printer) {
        PrintStandardReportPage(*this, painter, printer);
    };
    DetailsForm = new TDetailsForm;
    ScanCSVForm = new TScanCSVForm;
    ProfileForm = new TProfileForm(Session());
    ReaderInfoForm = new TReaderInfoForm(*CommandForm, Settings());
    ReaderInfoForm->Control().SetScanCallback(&TCommandForm::ReaderScanCallback);
    TextFileForm = new TTextFileForm(*this);
    CalledRunViewer() = [this](const QString &title, const QString &output) { TextFileForm->ShowText(title, output); };
    DimensionalAnalysisForm = new TDimensionalAnalysisForm;
    TraditionalAnalysisForm = new TTraditionalAnalysisForm;
    DecodeFailDlg = new TDecodeFailDlg;
    StructureForm = new TStructureForm;
    TallymanConfigForm = new TTallymanConfigForm;
    ContinuousScanForm = new TContinuousScanForm(*this);
    ConnectResultViews(*this);
    CommandForm->SetCommandHandler(TCommand::SaveAsText, [this] { SaveAsTextCommand(*this); });
    CommandForm->SetCommandHandler(TCommand::WriteCsv, [this] {
        // Where the line went, in the status bar's information panel.
        const QString written = WriteToCSVCommand(*this, Session().CurrentScanFile());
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
    SetScanRoadProgram(nullptr);
    SetScanPrompterParent(nullptr);
    DisconnectResultViews(*this);
    CalledRunViewer() = nullptr;
    PrintPainters().StandardReport = nullptr;
    Destroy(ContinuousScanForm);
    Destroy(TallymanConfigForm);
    Destroy(StructureForm);
    Destroy(DecodeFailDlg);
    Destroy(TraditionalAnalysisForm);
    Destroy(DimensionalAnalysisForm);
    Destroy(TextFileForm);
    Destroy(ReaderInfoForm);
    Destroy(ProfileForm);
    Destroy(ScanCSVForm);
    Destroy(DetailsForm);
    Destroy(PrintForm);
    Destroy(CalibrateForm);
    Destroy(SummaryForm);
    Destroy(PassFailForm);
    SetViewSettings(nullptr);
    Destroy(ConfigureDlg);
    Destroy(settings_);
    Destroy(CommandForm);
    Destroy(session_);
}

TVerifierSettings &TVerifierProgram::Settings() const
{
    return *settings_;
}

bool TVerifierProgram::Calibrating() const
{
    return CalibrateForm && CalibrateForm->isVisible();
}

bool TVerifierProgram::ContinuousRunning() const
{
    return ContinuousScanForm && ContinuousScanForm->ScanRunning();
}
