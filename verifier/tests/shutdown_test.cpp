// The verifier ended by a shutdown, a logout or Ctrl+C in its terminal
// (SIGTERM, SIGHUP, SIGINT) while a reader scans by itself: it ends as Exit
// ends it, asking nothing. Its settings are written, once; scans nobody
// saved are named on standard error, and auto-saved first where an
// auto-save folder is set; a program it waits for (the log command) ends
// with it, with all that program started; and boxes stacked on each other
// (the exit question, a load's question, a plug-in's box) hold nothing up.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTimer>

#include <csignal>

#include <sys/inotify.h>
#include <unistd.h>

#include "EndSignals.h"
#include "contscandisplay.h"
#include "end_states.h"
#include "later_start.h"
#include "pluginresults.h"
#include "scanroad_fixture.h"
#include "scansession.h"
#include "settings_fixture.h"
#include "simulated_reader.h"
#include "unsavedsets.h"
#include "verifier_child.h"

namespace {

class Shutdown : public SettingsFolders {
protected:
    // The program on the settings given, with a reader that scans three
    // times by itself; the signal once the scans are in.
    VerifierRun EndBy(int signal, const QByteArray &settings)
    {
        const QString folder = Path("config/Qelvar/Verifier");
        WriteFile(folder + QStringLiteral("/Verifier.ini"), settings);
        WriteFile(folder + QStringLiteral("/Reader.ini"), "[SIM1]\nAutoScans=3\nScanInterval=100\n");
        return RunVerifier(
            {QStringLiteral("/S3")},
            [](QProcessEnvironment &environment) { environment.remove(QStringLiteral("QV_READER_SIM")); }, 30000,
            // The reader starts with its windows and scans three times in
            // 0.3 s.
            [this, signal](QProcess &process) { SignalOnceRunning(process, signal, 2500); });
    }

    // The signal, `pauseMs` after the program listens for a second start
    // (as it does once it runs).
    void SignalOnceRunning(QProcess &process, int signal, unsigned long pauseMs) const
    {
        const QString instance = Path("runtime") + QStringLiteral("/QelvarVerifierMutex");
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(instance) && waited.elapsed() < 30000)
            QThread::msleep(20);
        QThread::msleep(pauseMs);
        if (beforeSignal)
            beforeSignal();
        kill(static_cast<pid_t>(process.processId()), signal);
    }
    // Runs just before the signal is sent.
    std::function<void()> beforeSignal;
};

// The writes of the files of a folder, as the kernel tells them: a file
// replaced by a finished one (the save routine's way), or written in place.
class FolderWrites {
public:
    explicit FolderWrites(const QString &folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FolderWrites() { ::close(fd_); }
    FolderWrites(const FolderWrites &) = delete;
    FolderWrites &operator=(const FolderWrites &) = delete;
    // The writes of the file of that name so far.
    int Count(const QByteArray &name)
    {
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t got;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && name == event->name)
                    ++count_;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count_;
    }

private:
    int fd_;
    int count_ = 0;
};

// A process gone, or a zombie its new parent has yet to collect.
bool ProcessRuns(const QByteArray &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) != "Z";
}

TEST_F(Shutdown, EndsAsExitDoesAndNamesTheScansNobodySaved)
{
    const QString autoFolder = Path("auto");
    QDir().mkpath(autoFolder);
    const struct {
        const char *name;
        int signal;
        QByteArray settings;
        // What standard error says of the scans.
        QString said;
        bool autoSaved;
    } cases[] = {
        {"no auto-save", SIGTERM, "[Application]\r\nAutoSaveData=0\r\n",
         QStringLiteral("Ended by signal SIGTERM: 3 scans of \"5901234123457\" were not saved; kept in ")
             + UnsavedSetsFolder(),
         false},
        {"an auto-save folder", SIGHUP,
         "[Application]\r\nAutoSaveData=1\r\nAutoSaveDir=" + autoFolder.toLocal8Bit() + "\r\n",
         QStringLiteral("Ended by signal SIGHUP: 3 scans of \"5901234123457\" were auto-saved to ") + autoFolder + u'/',
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const VerifierRun run = EndBy(c.signal, c.settings);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(c.said)) << run.errors.toStdString();
        // Each key it knows is written at its end, not only the ones given.
        const QByteArray written = ReadFile(Path("config/Qelvar/Verifier/Verifier.ini"));
        EXPECT_TRUE(written.contains("PassGrade=")) << written.toStdString();
        // Kept where auto-save saves, else with the sets nobody saved, as a
        // run nobody attends keeps them: a logout loses nothing.
        const QString keptIn = c.autoSaved ? autoFolder + u'/' : UnsavedSetsFolder();
        const QStringList saved = QDir(autoFolder).entryList({QStringLiteral("*.scn")});
        const QStringList kept = QDir(keptIn).entryList({QStringLiteral("*.scn")});
        EXPECT_EQ(saved.size(), c.autoSaved ? 1 : 0);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(run.errors.contains(keptIn + kept[0])) << run.errors.toStdString();
        EXPECT_GT(QFileInfo(keptIn + kept[0]).size(), 0);
    }
}

// The program itself, with a fast reader that scans by itself and runs
// continuously (its codes pass under it now and then), ended while a run
// waits in the reader for its next scan: it is gone within a second, at
// any pace of the reader.
TEST_F(Shutdown, ASignalEndsAContinuousRunWithinASecondAtAnyPace)
{
    const struct {
        int intervalMs;
        int signal;
    } cases[] = {{20, SIGTERM}, {400, SIGHUP}, {1000, SIGINT}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.intervalMs);
        const QString folder = Path("config/Qelvar/Verifier");
        WriteFile(folder + QStringLiteral("/Verifier.ini"), "[Application]\r\nAutoSaveData=0\r\n");
        WriteFile(folder + QStringLiteral("/Reader.ini"),
                  "[FAST]\nScenario=fast\nOnScans=20\nOffScans=10\nScanInterval=" + QByteArray::number(c.intervalMs)
                      + "\n");
        QElapsedTimer sinceSignal;
        const VerifierRun run = RunVerifier(
            {QStringLiteral("/S3")},
            [](QProcessEnvironment &environment) { environment.remove(QStringLiteral("QV_READER_SIM")); }, 10000,
            [&](QProcess &process) {
                // Well into a run, and a moment after a scan came.
                WaitUntilRunning(Path("runtime"));
                QThread::msleep(2500 + c.intervalMs / 3);
                sinceSignal.start();
                kill(static_cast<pid_t>(process.processId()), c.signal);
            });
        const qint64 took = sinceSignal.elapsed();
        ASSERT_TRUE(run.finished) << run.errors.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_LT(took, 1000);
    }
}

// Every write of the settings file is synced to the disk, which a slow
// disk makes long: the program's end writes the settings and the windows'
// own keys once.
TEST_F(Shutdown, ASignalWritesTheSettingsFileOnce)
{
    const QString folder = Path("config/Qelvar/Verifier");
    std::unique_ptr<FolderWrites> writes;
    beforeSignal = [&] { writes = std::make_unique<FolderWrites>(folder); };
    const VerifierRun run = EndBy(SIGTERM, "[Application]\r\nAutoSaveData=0\r\n");
    ASSERT_TRUE(run.finished);
    ASSERT_TRUE(writes);
    EXPECT_EQ(writes->Count("Verifier.ini"), 1);
    // The windows' keys are in that one write.
    const QByteArray written = ReadFile(folder + QStringLiteral("/Verifier.ini"));
    for (const char *key : {"PassGrade=", "AverageDisplay=", "StaticReflectance="})
        EXPECT_TRUE(written.contains(key)) << key << "\n" << written.toStdString();
}

// The log command after an auto-save, ended by a signal while it runs: it
// and all it started (a sleeper in a session of its own, one that ignores
// SIGTERM) end at once, and so does the verifier, which saves the set
// that its auto-save kept no second time. A later start meanwhile is
// answered at once: its file waits for the command, and is named as not
// taken up at the end.
TEST_F(Shutdown, ASignalDuringTheLogCommandEndsItsWholeTreeAndTheVerifierAtOnce)
{
    const QString folder = Path("log");
    const QString autoFolder = Path("auto");
    QDir().mkpath(folder);
    QDir().mkpath(autoFolder);
    const QString script = folder + QStringLiteral("/log.sh");
    const QByteArray pids = QFile::encodeName(folder + QStringLiteral("/pids"));
    QByteArray commands = "#!/bin/sh\n"
                          "setsid sleep 1000 & echo $! >> PIDS\n"
                          "(trap '' TERM; exec sleep 1001) & echo $! >> PIDS\n"
                          "sleep 1002 & echo $! >> PIDS\n"
                          "echo $$ >> PIDS\n"
                          ": > STARTED\n"
                          "wait\n";
    WriteFile(
        script,
        commands.replace("PIDS", pids).replace("STARTED", QFile::encodeName(folder + QStringLiteral("/started"))));
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString handed = Path("handed.scn");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/report_generator/tests/data/ean.scn"), handed));
    const QString config = Path("config/Qelvar/Verifier");
    WriteFile(config + QStringLiteral("/Verifier.ini"),
              "[Application]\r\nScanUpTo=1\r\nAutoSaveData=1\r\nAutoSaveDir=" + autoFolder.toLocal8Bit()
                  + "\r\nLogCommand=" + script.toLocal8Bit() + "\r\nLogParameters=%s\r\nLogAutoSave=1\r\n");
    WriteFile(config + QStringLiteral("/Reader.ini"), "[SIM1]\nAutoScans=1\nScanInterval=100\n");

    // Whatever the outcome, nothing of the command outlives the test.
    struct EndLeftOvers {
        QByteArray pids;
        ~EndLeftOvers()
        {
            for (const QByteArray &pid : ReadFile(QFile::decodeName(pids)).trimmed().split('\n'))
                if (pid.toInt() > 0)
                    ::kill(static_cast<pid_t>(pid.toInt()), SIGKILL);
        }
    } endLeftOvers{pids};
    VerifierRun later;
    const VerifierRun run = RunVerifier(
        {QStringLiteral("/S3")},
        [](QProcessEnvironment &environment) { environment.remove(QStringLiteral("QV_READER_SIM")); },
        // From the signal on.
        5000,
        [&](QProcess &process) {
            QElapsedTimer waited;
            waited.start();
            while (!QFileInfo::exists(folder + QStringLiteral("/started")) && waited.elapsed() < 30000)
                QThread::msleep(20);
            later = RunVerifier({QStringLiteral("/S3"), handed}, {}, 20000);
            kill(static_cast<pid_t>(process.processId()), SIGTERM);
        });
    ASSERT_TRUE(run.finished) << "it still waits for the command: " << run.errors.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral(": the command was ended with the verifier")))
        << run.errors.toStdString();
    EXPECT_EQ(QDir(autoFolder).entryList(QDir::Files).size(), 1) << "auto-saved once";

    EXPECT_TRUE(later.finished);
    EXPECT_EQ(later.exitCode, 0);
    EXPECT_TRUE(later.errors.contains(QStringLiteral(
        "The verifier that runs takes this command line once it is idle; now a program it started has not ended.")))
        << later.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(
        QStringLiteral("The command line handed over by a later start was not taken up before the end: ")))
        << run.errors.toStdString();

    const QList<QByteArray> started = ReadFile(folder + QStringLiteral("/pids")).trimmed().split('\n');
    ASSERT_EQ(started.size(), 4);
    for (const QByteArray &pid : started) {
        for (int wait = 0; wait < 200 && ProcessRuns(pid); ++wait)
            QThread::msleep(10);
        EXPECT_FALSE(ProcessRuns(pid)) << "pid " << pid.toStdString() << " still runs";
    }
}

// A signal at a box of the start-up (the isbn plug-in's answer to the
// code of the scan file named on the command line) ends the verifier as
// Exit does: that box and those the start-up shows after it (the reader's)
// close unasked, and the program ends rather than wait in its event loop.
// The scans on show are the file's, already kept: none is named as
// unsaved, and no copy of the file is auto-saved as a new set.
TEST_F(Shutdown, ASignalAtAStartUpBoxEndsTheProgram)
{
    const QString scan = Path("isbn.scn");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/report_generator/tests/data/ean.scn"), scan));
    const QString autoFolder = Path("auto");
    QDir().mkpath(autoFolder);
    const struct {
        int signal;
        QByteArray settings;
    } cases[] = {
        {SIGTERM, "[Application]\r\nAutoSaveData=0\r\n"},
        {SIGHUP, "[Application]\r\nAutoSaveData=1\r\nAutoSaveDir=" + autoFolder.toLocal8Bit() + "\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signal);
        WriteFile(Path("config/Qelvar/Verifier") + QStringLiteral("/Verifier.ini"), c.settings);
        // Caught from the start on: sent before the box is up, the signal
        // is taken when the box's loop runs.
        const VerifierRun run = RunVerifier(
            {scan}, {}, 30000, [this, &c](QProcess &process) { SignalOnceRunning(process, c.signal, 1500); });
        ASSERT_TRUE(run.finished) << "it waits at a box: " << run.errors.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains(QStringLiteral("Ended by signal"))) << run.errors.toStdString();
        EXPECT_EQ(QDir(autoFolder).entryList(QDir::Files), QStringList());
    }
}

}  // namespace

namespace {

// The running window, ended by a signal under boxes stacked on it.
class ShutdownWindow : public ScanRoadFixture {};

// The boxes the window stacks before the signal comes, bottom first.
struct TStack {
    // Exit with scans nobody saved: its question is up.
    bool exitQuestion;
    // A file is loaded (Yes to "in their place?"), and a plug-in's box
    // about its code comes on top.
    bool loadAndPluginBox;
};

}  // namespace

// Each box closes unasked and the window closes as Exit does, whatever the
// signal and however the boxes stack: an Exit whose question the signal
// closed no longer takes the signal's close for its own, also when work
// under its question (a load, whose plug-in runs process events) is still
// on its way back. Scans nobody saved are auto-saved where a folder is
// set; a file just loaded is no such set, and gets no copy.
TEST_F(ShutdownWindow, ASignalUnderStackedBoxesEndsTheProgram)
{
    const QString file = Path("handed.scn");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/report_generator/tests/data/ean.scn"), file));
    const struct {
        const char *name;
        TStack stack;
        int signal;
        int autoSaved;
    } cases[] = {
        {"exit question, SIGTERM", {true, false}, SIGTERM, 1},
        {"exit question, a load and a plug-in's box, SIGTERM", {true, true}, SIGTERM, 0},
        {"exit question, a load and a plug-in's box, SIGHUP", {true, true}, SIGHUP, 0},
        {"a load and a plug-in's box, SIGINT", {false, true}, SIGINT, 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartWith(true));
        // The boxes are the real ones.
        SetScanPrompter(nullptr);
        TCommandForm *form = Program().CommandForm;
        TVerifierSettings &settings = Program().Settings();
        const QString autoFolder = Path("auto") + QString::number(++n);
        QDir().mkpath(autoFolder);
        settings.AutoSaveDir = autoFolder;
        settings.AutoSaveData = Qt::Checked;
        form->show();
        form->ClearScans();
        Scan();
        ASSERT_TRUE(Program().Session().ScansUnsaved());
        // A plug-in that answers the file's code with a box, as isbn does.
        AnswerCodesWithABox();

        TEndSignals watch;
        watch.OnReceived(form, [form](int signal) { form->EndUnasked(TEndSignals::Name(signal)); });
        bool closed = false, raised = false, loading = false;
        QObject::connect(form, &TCommandForm::Closed, [&closed] { closed = true; });
        // From a timer of its own: the watch below must go on answering
        // the load's boxes.
        auto load = [&] {
            loading = true;
            QTimer::singleShot(0, form, [form, &file] { form->WMOpen({file}); });
        };
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || raised)
                return;
            if (box->text().contains(QStringLiteral("before you exit?"))) {
                if (!c.stack.loadAndPluginBox) {
                    raised = true;
                    std::raise(c.signal);
                } else if (!loading) {
                    load();
                }
            } else if (box->text().contains(QStringLiteral("in their place?"))) {
                box->button(QMessageBox::Yes)->click();
            } else if (box->text().contains(QStringLiteral("a book's"))) {
                raised = true;
                std::raise(c.signal);
            }
        });
        boxes.start(50);
        if (c.stack.exitQuestion)
            QTimer::singleShot(0, form, [form] { form->close(); });
        else
            QTimer::singleShot(0, form, load);
        RunEventsUntil([&] { return closed; }, 10000);
        boxes.stop();
        EXPECT_TRUE(raised);
        EXPECT_TRUE(closed) << "the verifier runs on";
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(QDir(autoFolder).entryList(QDir::Files).size(), c.autoSaved);
        verifier_scans::StopVerifier();
    }
}

namespace {

// The verifier with the reader of Reader.ini, ended by a signal in each
// state it can be in.
class ShutdownStates : public SettingsFolders {
protected:
    void TearDown() override
    {
        SetScanPrompter(nullptr);
        simulated_reader::StopVerifier();
    }
};

// A fast reader that scans by itself, one scan each `ms`, a code passing
// under it now and then.
QByteArray FastReader(int ms)
{
    return "[FAST]\nScenario=fast\nOnScans=20\nOffScans=10\nScanInterval=" + QByteArray::number(ms) + "\n";
}

// The menu of the main window's menu bar with that title.
QMenu *BarMenu(TCommandForm &form, const QString &title)
{
    for (QAction *action : form.menuBar()->actions())
        if (action->menu() && action->text().remove(u'&') == title)
            return action->menu();
    return nullptr;
}

// The operator's own Start of the continuous-scan window, with "Retrigger"
// ticked or not; it returns once the runs have ended.
void StartRuns(bool retrigger)
{
    Program().ContinuousScanForm->CBRetrigger->setChecked(retrigger);
    Program().ContinuousScanForm->BStartStop->click();
}

// The files of a folder.
int Files(const QString &folder)
{
    return static_cast<int>(QDir(folder).entryList(QDir::Files).size());
}

}  // namespace

// From the code, every state the program waits in: its main loop; a menu
// (the menu bar's, a right click's, a text field's inside a dialog); each
// modal window a command opens (the file dialogs, Set Up, the reader
// window, printing, the exit question, the About box); and each kind of
// continuous run (the reader's own at 20 to 1,000 ms a scan, the Start of
// one, Retrigger's repeat with auto-save on or Autoclear and the unsaved
// sets). The log command, mail and a box
// stacked on a box are rows of their own above, and of the mail's tests.
// Whatever is open closes, a run ends as Stop and Exit end it, its wait
// for the reader's next scan included, and the window closes as Exit
// closes it within a second; no run starts afterwards and no set is
// written.
TEST_F(ShutdownStates, ASignalEndsTheVerifierWithinASecondInEveryState)
{
    const QString autoFolder = Path("auto");
    QDir().mkpath(autoFolder);
    const QString unsavedFolder = UnsavedSetsFolder();
    // The state's setup, posted to the event loop (it may wait in a loop of
    // its own), and when the state is reached; the signal is sent from
    // another thread a moment later, wherever the window waits then.
    using Enter = std::function<void(TCommandForm &)>;
    using Reached = std::function<bool(TCommandForm &)>;
    const auto command = [](TCommand id) { return [id](TCommandForm &form) { form.Action(id)->trigger(); }; };
    const auto barMenu = [](const char *title) {
        return [title](TCommandForm &form) {
            form.menuBar()->setActiveAction(BarMenu(form, QString::fromLatin1(title))->menuAction());
        };
    };
    const auto modal = [](TCommandForm &) { return QApplication::activeModalWidget() != nullptr; };
    const auto popup = [](TCommandForm &) { return QApplication::activePopupWidget() != nullptr; };
    const auto running = [](TCommandForm &) { return Program().ContinuousScanForm->ScanRunning(); };
    const auto none = [](TCommandForm &) {};
    const struct {
        const char *name;
        int signal;
        QByteArray reader;
        // A set of scans in the store first (unsaved, from the reader).
        bool scans;
        Enter enter;
        Reached reached;
        bool autoSave = false;
        bool autoclear = false;
    } cases[] = {
        {"idle", SIGTERM, {}, true, none, [](TCommandForm &) { return true; }},
        {"the File menu",
         SIGTERM,
         {},
         true,
         barMenu("File"),
         popup},
        {"the Edit menu",
         SIGHUP,
         {},
         false,
         barMenu("Edit"),
         popup},
        {"a right click's menu",
         SIGINT,
         {},
         true,
         [](TCommandForm &form) { qv_test::RightClick(form.EAverageOver); },
         popup},
        {"a text field's menu inside Set Up",
         SIGTERM,
         {},
         false,
         command(TCommand::SetUp),
         [](TCommandForm &) { return qv_test::FieldMenuInDialog(); }},
        {"Load's file dialog", SIGTERM, {}, false, command(TCommand::Load), modal},
        {"Save's file dialog", SIGHUP, {}, true, command(TCommand::Save), modal},
        {"Save as Text's file dialog", SIGTERM, {}, true, command(TCommand::SaveAsText), modal},
        {"Set Up", SIGINT, {}, false, command(TCommand::SetUp), modal},
        {"the reader window", SIGTERM, {}, false, command(TCommand::ReaderInfo), modal},
        {"Printer Setup", SIGTERM, {}, true, command(TCommand::PrinterSetup), modal},
        {"Print's dialog", SIGTERM, {}, true, command(TCommand::Print), modal},
        {"the exit question", SIGHUP, {}, true, command(TCommand::Exit), modal},
        {"the About box", SIGTERM, {}, false, command(TCommand::About), modal},
        {"the reader's own run at 20 ms a scan", SIGTERM, FastReader(20), false, none, running},
        {"the reader's own run at 400 ms a scan", SIGHUP, FastReader(400), false, none, running},
        {"the reader's own run at 1,000 ms a scan", SIGINT, FastReader(1000), false, none, running},
        {"Start's run at 1,000 ms a scan", SIGTERM, FastReader(1000), false, [](TCommandForm &) { StartRuns(false); },
         running},
        {"Retrigger, auto-save on", SIGTERM, FastReader(20), false, [](TCommandForm &) { StartRuns(true); },
         [autoFolder](TCommandForm &) { return Files(autoFolder) >= 2; }, true},
        {"Retrigger, Autoclear, the sets kept unsaved", SIGHUP, FastReader(20), false,
         [](TCommandForm &) { StartRuns(true); }, [](TCommandForm &) { return Files(UnsavedSetsFolder()) >= 2; }, false,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(autoFolder).removeRecursively();
        QDir().mkpath(autoFolder);
        QDir(unsavedFolder).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(simulated_reader::StartVerifier(c.reader));
        TCommandForm *form = Program().CommandForm;
        TVerifierSettings &settings = Program().Settings();
        settings.AutoSaveDir = autoFolder;
        settings.AutoSaveData = c.autoSave ? Qt::Checked : Qt::Unchecked;
        settings.Autoclear = c.autoclear;
        // The boxes are the real ones: nobody answers them.
        SetScanPrompter(nullptr);
        form->show();
        if (c.scans) {
            verifier_scans::ScanEan("5901234123457", 330);
            ASSERT_TRUE(Program().Session().ScansUnsaved());
        }
        TEndSignals watch;
        TEndSignals::SetWake(&TCommandForm::EndReaderWait);
        watch.OnReceived(form, [form](int signal) { form->EndUnasked(TEndSignals::Name(signal)); });
        bool closed = false;
        QObject::connect(form, &TCommandForm::Closed, [&closed] { closed = true; });
        qv_test::SignalOnceReached signal([&c, form] { return c.reached(*form); }, c.signal);
        QTimer::singleShot(0, form, [&c, form] { c.enter(*form); });
        RunEventsUntil([&] { return closed; }, 20000);
        const qint64 took = signal.SinceSignal();
        EXPECT_TRUE(signal.Sent()) << "the state was not reached";
        EXPECT_TRUE(closed) << "the verifier runs on";
        EXPECT_LT(took, 1000);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_FALSE(Program().ContinuousScanForm->Busy());
        // Nothing runs on afterwards.
        const int autoSaved = Files(autoFolder), kept = Files(unsavedFolder);
        RunEventsUntil([] { return Program().ContinuousScanForm->Busy(); }, 1000);
        EXPECT_FALSE(Program().ContinuousScanForm->Busy());
        EXPECT_EQ(Files(autoFolder), autoSaved);
        EXPECT_EQ(Files(unsavedFolder), kept);
        TEndSignals::SetWake(nullptr);
        simulated_reader::StopVerifier();
    }
}
