#include "commandform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>

#include "EndSignals.h"
#include "Execute.h"
#include "IniFiles.h"
#include "SingleInstance.h"
#include "TextFormat.h"
#include "Version.h"
#include "commandkeys.h"
#include "commandline.h"
#include "helprouting.h"
#include "scancommands.h"
#include "scanroad.h"
#include "scansession.h"
#include "settings.h"
#include "settingskeys.h"
#include "splash.h"

namespace {

const QString kTitle = QStringLiteral("Qelvar Linear Verifier");
// How often a shown hover hint is checked against the pointer.
constexpr int kHintWatchMs = 250;
// The splash stays at least this long after start-up began.
constexpr int kSplashMinimumMs = 4000;

} // namespace

TCommandForm::TCommandForm(const QStringList &arguments, TVerifierServices &services, QWidget *parent)
    : QMainWindow(parent), services_(services), session_(services.Session())
{
    setObjectName(QStringLiteral("CommandForm"));
    SetHelpKeyword(this, QStringLiteral("windows-command.html"));
    setMinimumSize(640, 80);

    TCommandLine &commandLine = VerifierCommandLine();
    commandLine = ParseCommandLineArguments(arguments);
    Unattended = commandLine.PrintAndExit;
    for (const QString &message : commandLine.Messages)
        ShowMessage(message);

    if (commandLine.SplashLevel < 3) {
        splash_ = new TSplashScreen;
        splash_->show();
        splash_->repaint();
        if (commandLine.SplashLevel < 2)
            splash_->StartSplashAnimation(commandLine.SplashLevel > 0);
    }

    const int widths[3] = {250, 250, 100};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel;
        panels_[i]->setFixedWidth(widths[i]);
        panels_[i]->setFrameShape(QFrame::StyledPanel);
        statusBar()->addWidget(panels_[i]);
    }
    hintWatch_ = new QTimer(this);
    hintWatch_->setInterval(kHintWatchMs);
    connect(hintWatch_, &QTimer::timeout, this, &TCommandForm::CheckHoverHint);
    qApp->setApplicationDisplayName(QString());
    setWindowTitle(kTitle + u' ' + OwnVersionText(3));

    CreateReaderActions();
    CreateScanControls();
    // The scan controls and the commands' enabling show the session.
    connect(&session_, &TScanSession::ScansChanged, this, &TCommandForm::SyncScanControls);
    connect(&session_, &TScanSession::AveragingChanged, this, &TCommandForm::SyncScanControls);
    connect(&session_, &TScanSession::CodeCompleteChanged, this, &TCommandForm::UpdateCommands);
    WatchScanWindows(this);
    qApp->installEventFilter(new TSingleKeyCommands(this));

    ViewRefreshes = {
        {TResultView::Details, QStringLiteral("Updating Details..."), true, false, {}},
        {TResultView::Profile, QStringLiteral("Updating Profile..."), false, false, {}},
        {TResultView::Structure, QStringLiteral("Updating Structure..."), false, false, {}},
        {TResultView::PassFail, QStringLiteral("Updating Pass/Fail..."), true, false, {}},
        {TResultView::Dimensional, QStringLiteral("Updating Dimensional Analysis..."), true, true, {}},
        {TResultView::Traditional, QStringLiteral("Updating Traditional Analysis..."), true, false, {}},
    };
}

TCommandForm::~TCommandForm()
{
    delete splash_;
}

void TCommandForm::InitialiseVerifier()
{
    const TCommandLine &commandLine = VerifierCommandLine();
    if (commandLine.PrintAndExit) {
        PrintAndExit(commandLine.CommandLineFile);
        return;
    }
    StartCore();

    if (splash_)
        splash_->StartupFinished();
    QElapsedTimer started;
    started.start();

    // The controls show the store before a file named on the command line
    // fills it: the load shows its scans itself, and they are the file's,
    // saved as after Load (a count read afterwards would take them for new
    // scans nobody saved).
    UpdateScanCount();
    if (!commandLine.CommandLineFile.isEmpty()) {
        QString error;
        // LoadScan tells the operator of the failures it knows itself.
        if (!LoadScan(commandLine.CommandLineFile, error) && !error.isEmpty())
            ShowMessage(Format(QStringLiteral("Cannot open command-line file %s:\n%s"),
                               {commandLine.CommandLineFile, error}));
        InitialFolder = QFileInfo(commandLine.CommandLineFile).absolutePath();
    } else {
        InitialFolder = services_.Settings().FieldbookPath;
    }

    setAcceptDrops(true);

    show();
    // Placed once this window has its shown size, so that by default the
    // summary sits right under it.
    RestoreWindowPositions();

    session_.ContScanSetting =
        TIniFile(services_.Settings().UserIniPath).ReadBool(kKeyContScan.SectionName(), kKeyContScan.KeyName(), true);
    services_.ReaderControl->EnumerateReaders(commandLine.CommandLineFile.isEmpty());
    GetReaderInfo(session_.ActiveReader);
    ActCalibrate->setEnabled(ReaderInfoAvailable());
    SetContScanButton(session_.ActiveReader.FirmwareVers >= 0x300);
    // Said in the window once, beside the reader's line: standard error alone
    // is read by nobody at a station.
    const QString notRead = services_.Settings().NotRead;
    if (!notRead.isEmpty())
        SetInfoPanel(PanelText(1).isEmpty() ? notRead : notRead + QStringLiteral(". ") + PanelText(1));
    // The splash stays in front of the windows shown after it.
    if (splash_ && splash_->isVisible())
        splash_->raise();

    // The splash goes when its time is up (or earlier at a key or click).
    // It is closed from the event loop, not waited for here: what the loop
    // runs meanwhile (a continuous scan runs as long as the reader scans)
    // must not keep the start-up, and the splash with it, from ending.
    if (splash_) {
        const qint64 left = std::max<qint64>(0, kSplashMinimumMs - started.elapsed());
        QTimer::singleShot(left, splash_, [splash = splash_] { splash->close(); });
    }
}

void TCommandForm::PrintAndExit(const QString &file)
{
    // Nobody watches: what would be asked is not, and what would be shown
    // goes to standard error.
    static TUnattendedPrompter unattended;
    SetScanPrompter(&unattended);
    StartCore();
    QString error;
    bool printed = false;
    if (!LoadScan(file, error)) {
        if (!error.isEmpty())
            ShowMessage(Format(QStringLiteral("Cannot open command-line file %s:\n%s"), {file, error}));
    } else {
        try {
            printed = PrintScan();
        } catch (const std::exception &e) {
            ShowMessage(QString::fromLocal8Bit(e.what()));
        }
    }
    ExitCode = printed ? 0 : 1;
    close();
}

void TCommandForm::WMOpen(const QStringList &arguments)
{
    TCommandLine &commandLine = VerifierCommandLine();
    // The running instance has its operator: a handed "/P" prints there
    // and asks as the Print command does.
    commandLine = ParseCommandLineArguments(arguments);
    // Whoever started it may be gone (a script, a line's controller), and
    // the operator here may be in the middle of a run: what the start
    // did wrong is said without a box.
    for (const QString &message : commandLine.Messages)
        TellNobodyAttends(message);

    // The instance the operator started again comes to the front.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();

    if (commandLine.CommandLineFile.isEmpty())
        return;
    QString error;
    if (!LoadScanAsking(services_, commandLine.CommandLineFile, error)) {
        if (!error.isEmpty())
            TellNobodyAttends(
                Format(QStringLiteral("Cannot open command-line file %s:\n%s"), {commandLine.CommandLineFile, error}));
        return;
    }
    InitialFolder = QFileInfo(commandLine.CommandLineFile).absolutePath();
    // The running instance stays open after printing.
    if (commandLine.PrintAndExit)
        PrintScan();
}

void TCommandForm::SetHintPanel(const QString &text)
{
    hintWatch_->stop();
    ShowPanelText(0, text);
    if (PanelObserver)
        PanelObserver(0, text);
}

void TCommandForm::ShowHoverHint(const QString &text)
{
    SetHintPanel(text);
    if (!text.isEmpty())
        hintWatch_->start();
}

void TCommandForm::CheckHoverHint()
{
    // An open menu clears its items' hints itself as it closes.
    if (QApplication::activePopupWidget())
        return;
    for (const QWidget *under = QApplication::widgetAt(QCursor::pos()); under; under = under->parentWidget())
        if (!under->statusTip().isEmpty())
            return;
    SetHintPanel(QString());
}

void TCommandForm::SetInfoPanel(const QString &text)
{
    ShowPanelText(1, text);
    if (PanelObserver)
        PanelObserver(1, text);
}

void TCommandForm::SetStatusPanel(const QString &text)
{
    ShowPanelText(2, text);
    if (PanelObserver)
        PanelObserver(2, text);
}

QString TCommandForm::PanelText(int panel) const
{
    return panel >= 0 && panel < 3 ? panelTexts_[panel] : QString();
}

void TCommandForm::ShowPanelText(int panel, const QString &text)
{
    // A panel has the room it has: a longer text ends in an ellipsis there,
    // and shows whole as the panel's tooltip.
    panelTexts_[panel] = text;
    QLabel *label = panels_[panel];
    const QString line = QString(text).replace(u'\n', u' ');
    const int room = label->maximumWidth() - 2 * label->frameWidth() - 2 * label->margin() - kPanelTextInset;
    const QString shown = label->fontMetrics().elidedText(line, Qt::ElideRight, std::max(0, room));
    label->setText(shown);
    label->setToolTip(shown == line ? QString() : text);
}

TScanSession &TCommandForm::Session() const
{
    return session_;
}

TVerifierSettings &TCommandForm::Settings() const
{
    return services_.Settings();
}

void TCommandForm::SaveState(TIniFile &ini) const
{
    // Only a choice is written back, never the default.
    if (session_.ContScanChosen())
        ini.WriteBool(kKeyContScan.SectionName(), kKeyContScan.KeyName(), session_.ContScanSetting);
}

void TCommandForm::closeEvent(QCloseEvent *event)
{
    // Closed already (an Exit that a signal's end met on its way): the
    // program ends once.
    if (closing_) {
        event->accept();
        return;
    }
    // Closing frees the store a continuous run is filling: the run (or the
    // repeat of runs) is stopped first, and the window closes once it has
    // returned.
    if (StopRunToClose()) {
        event->ignore();
        return;
    }
    closeAfterRun_ = false;
    // Meanwhile (its question up) the window is closing: a later start's
    // file goes to a verifier of its own, not under the question.
    exitAsked_ = true;
    const bool mayExit = MayExit();
    exitAsked_ = false;
    if (!mayExit) {
        event->ignore();
        return;
    }
    closing_ = true;
    // A run the reader's next code would start does not start now.
    if (services_.ContinuousRun)
        services_.ContinuousRun->Halt();
    if (services_.ReaderControl)
        services_.ReaderControl->StopPolling();
    reader_stop();
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT Closed();
}

bool TCommandForm::StopRunToClose()
{
    if (!services_.ContinuousRun || !services_.ContinuousRun->Busy())
        return false;
    closeAfterRun_ = true;
    if (ContinuousScanRunning())
        StopContinuousScan();
    services_.ContinuousRun->Halt();
    return true;
}

void TCommandForm::EndReaderWait()
{
    reader_stop();
}

void TCommandForm::ContinuousRunEnded()
{
    if (closeAfterRun_)
        QTimer::singleShot(0, this, [this] { close(); });
}

bool TCommandForm::MayExit()
{
    if (endedBy_.isEmpty() && !Unattended && session_.ScansUnsaved()) {
        // As Clear asks: scans nobody saved do not go without a word.
        switch (
            ScanPrompter().YesNoCancel(QStringLiteral("The scans have not been saved. Save them before you exit?"))) {
        case TAnswer::Yes:
            SaveCommand(services_);
            if (endedBy_.isEmpty() && session_.ScansUnsaved())
                return false;
            break;
        case TAnswer::No: return true;
        case TAnswer::Cancel:
            if (endedBy_.isEmpty())
                return false;
            break;
        }
    }
    // A signal, also one that closed the question above: the program ends
    // unasked.
    if (!endedBy_.isEmpty())
        KeepUnsavedScans();
    return true;
}

void TCommandForm::EndUnasked(const QString &cause)
{
    if (endedBy_.isEmpty()) {
        endedBy_ = cause;
        // Nobody may be there to answer: nothing is asked from now on, and
        // what would be shown goes to standard error.
        static TUnattendedPrompter unattended;
        SetScanPrompter(&unattended);
        Unattended = true;
    }
    // What the window waits for ends with it (the log command, a report
    // run, with all they started): its wait returns at once.
    EndCapturedRuns();
    if (closing_)
        return;
    // A run ends as Exit ends it, at its next scan: the main loop, where
    // the window closes, is back once it has returned. Between the runs of
    // a repeat, or with none under way, the reader's next code starts none.
    if (!StopRunToClose() && services_.ContinuousRun)
        services_.ContinuousRun->Halt();
    // Closed from the main loop once what runs under the boxes has
    // returned; again at a second signal, should the first not close it.
    TEndSignals::CloseMainWindow(this, [] { return ScanInHand() ? QStringLiteral("a scan is in hand") : QString(); });
}

void TCommandForm::ServeLaterStarts(TSingleInstance &instance)
{
    connect(&instance, &TSingleInstance::CommandLineReceived, this, &TCommandForm::WMOpen);
    connect(&instance, &TSingleInstance::CommandLineWaiting, this, &TCommandForm::ShowHandOverWaiting);
    instance.Refusal = [this] { return HandOverRefusal(); };
    instance.SetBusy([this] { return HandOverBusy(); });
}

QString TCommandForm::HandOverRefusal() const
{
    if (!endedBy_.isEmpty() || closing_ || exitAsked_)
        return QStringLiteral("is closing");
    return QString();
}

QString TCommandForm::HandOverBusy() const
{
    // Taken just before the end came: left untouched, and named as the
    // program ends.
    if (!endedBy_.isEmpty() || closing_)
        return QStringLiteral("it is closing");
    if (services_.Calibrating())
        return QStringLiteral("the calibration window is open");
    if (services_.ContinuousRun && services_.ContinuousRun->Busy())
        return QStringLiteral("a continuous scan runs");
    // A box about the scan in hand is what the file waits for (the hand-over
    // names it), not the scan: that is over once the box is answered.
    if (ScanInHand() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget())
        return QStringLiteral("a scan is in hand");
    return QString();
}

void TCommandForm::ShowHandOverWaiting(const QStringList &arguments, const QString &reason)
{
    const QString file = ParseCommandLineArguments(arguments).CommandLineFile;
    if (!file.isEmpty())
        SetInfoPanel(Format(QStringLiteral("\"%s\" opens once the verifier is idle: %s"), {file, reason}));
}

bool TCommandForm::event(QEvent *event)
{
    // Hints show the long part in panel 0, never over the panels.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        ShowHoverHint(tip.contains(u'|') ? tip.section(u'|', 1) : tip);
        return true;
    }
    return QMainWindow::event(event);
}
