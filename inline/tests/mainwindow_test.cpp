// The main window, headless, over the simulated conveyor: labels carrying
// libzint-encoded EAN-13 symbols pass the fixed reader. A job started from
// the window or by a remote command runs on its own thread, its rows reach
// the grid, and its end (Stop, with the operator's notes or the remote
// ones) leaves the job's files. The window's thread never waits for the
// run thread: the notes dialog of a Stop comes after Stop has returned.
#include "EndSignals.h"
#include "HintHidePause.h"
#include "JobFolders.h"
#include "JobOptForm.h"
#include "MainForm.h"
#include "MainFormRules.h"

#include "ActionsRecording.h"
#include "SetupForm.h"

#include "Clock.h"
#include "CommaText.h"
#include "IniFiles.h"
#include "Win1252.h"
#include "as_user.h"
#include "filesave.h"
#include "lock_holder.h"
#include "qt_test_app.h"
#include "remote_client.h"
#include "save_faults.h"
#include "test_symbols.h"

#include <reader.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QHostInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include <grp.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The event loop runs until the condition holds or the time is up.
bool WaitFor(const std::function<bool()> &condition, int ms = 60000)
{
    return QTest::qWaitFor(condition, ms);
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The main window with its dialogs answered by the test.
class TestWindow : public TForm1 {
public:
    using TForm1::TForm1;
    QStringList jobNames;  // none left: Cancel
    std::optional<QString> notes;
    QStringList messages;
    int notesAsked = 0;
    bool stopReturnedBeforeNotes = false;
    bool stopReturned = false;

    bool realJobNameDialog = false;  // the window's own dialogs
    bool realNotesDialog = false;
    std::optional<QString> AskJobName() override
    {
        if (realJobNameDialog)
            return TForm1::AskJobName();
        if (jobNames.isEmpty())
            return std::nullopt;
        return jobNames.takeFirst();
    }
    std::optional<QString> AskNotes() override
    {
        ++notesAsked;
        stopReturnedBeforeNotes = stopReturned;
        if (realNotesDialog)
            return TForm1::AskNotes();
        return notes;
    }
    bool realBoxes = false;  // ShowMessage opens the window's own box
    void ShowMessage(const QString &text, Box box) override
    {
        messages += text;
        if (realBoxes)
            TForm1::ShowMessage(text, box);
    }
    void OpenDocument(const QString &) override {}
};

// How often the action-line device was opened.
int Openings(const TRecordingActionDevice &device)
{
    return static_cast<int>(device.Calls().count(QStringLiteral("open Qelvar Gap Sensor")));
}

class MainWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TRunwatchFolders folders;
    QString settings;
    quint16 port = 0;
    TRecordingActionDevice device;
    TActionLines lines{device};
    TRecordingPrompt prompt;
    std::unique_ptr<TestWindow> window;
    // How the window's first activation fares raising the process priority
    // (the tests leave the priority as it is).
    QString priorityRefusal;
    int priorityRaises = 0;
    // How a ServerAddress naming a host is looked up (unset: the name
    // service).
    THostLookup hostLookup;
    // The time between tries of a taken command port (0: the program's).
    int serverRetryMs = 0;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        unsetenv("QV_READER_SIM");
        port = FreePort();
        MakeHome(dir.path() + u'/');
    }

    // The user's folders under that home (its name as the file system
    // holds it), with the conveyor's reader settings and the job settings.
    void MakeHome(const QString &home)
    {
        for (const char *sub : {"user", "common", "documents/Inline Jobs"})
            QDir().mkpath(home + QString::fromLatin1(sub));
        folders.user = home + QStringLiteral("user/");
        folders.common = home + QStringLiteral("common/");
        folders.documents = home + QStringLiteral("documents/");
        folders.program = QStringLiteral(QV_PROGRAM_DIR "/");
        std::ofstream(QFile::encodeName(folders.user + QStringLiteral("Reader.ini")).toStdString())
            << "[Line]\nScenario=inline\nScanInterval=0\nData=978014300723\nIncrement=1\n"
               "LabelLength=80\nGapLength=40\nBeltSpeed=100\nScanRate=200\n";
        std::ofstream(QFile::encodeName(folders.user + QStringLiteral("Verifier.ini")).toStdString())
            << "[Application]\nSetwise=" QV_TESSERA_INI "\n";
        settings = folders.user + QStringLiteral("Runwatch.ini");
        WriteSettings("");
    }

    // Keys of [JobOptions] before the test's defaults (the first wins),
    // then other sections.
    void WriteSettings(const std::string &sections, const std::string &jobOptions = "")
    {
        std::ofstream(QFile::encodeName(settings).toStdString()) << "[JobOptions]\n"
                                                                 << jobOptions
                                                                 << "ScanningEnv=1\nSaveAll=2\nCodesPerLabel=1\n"
                                                                    "ServerPortNo="
                                                                 << port << "\n"
                                                                 << sections;
    }

    // Shows the window; waits until the reader is ready unless told not to.
    void Open(bool reader = true)
    {
        window = std::make_unique<TestWindow>([this](IRunwatchView &view) {
            return std::make_unique<TRunwatch>(folders, folders.InlineJobs(), settings, view,
                                               TRunwatchActions{&lines, nullptr, &prompt});
        });
        window->Presenter().SetPriorityRaiser([this] {
            ++priorityRaises;
            return priorityRefusal;
        });
        if (hostLookup)
            window->Presenter().SetHostLookup(hostLookup);
        if (serverRetryMs > 0)
            window->Presenter().SetServerRetryInterval(serverRetryMs);
        window->show();
        if (reader) {
            ASSERT_TRUE(WaitFor([this] { return P().ReaderPresent(); }, 20000)) << P().Status().toStdString();
        }
    }
    TRunwatch &P() { return window->Presenter(); }
    QString JobFolder(const QString &name) const { return folders.InlineJobs() + name + u'/'; }

    // The rows of a running job, until there are enough.
    void WaitForRows(size_t rows)
    {
        ASSERT_TRUE(WaitFor([&] { return P().Rows().size() >= rows && !P().Rows()[rows - 1].isEmpty(); }))
            << P().Status().toStdString();
    }
    void StopAndWait()
    {
        window->stopReturned = false;
        P().Stop();
        window->stopReturned = true;
        ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    }
    void Remote(const QByteArray &text)
    {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(text);
        ASSERT_TRUE(client.waitForBytesWritten(5000));
        // Open until the program has taken the connection (its log says so,
        // or why not): a connection its program closed names no user.
        const QRegularExpression taken(QStringLiteral("\\) port %1( |$)").arg(client.localPort()));
        ASSERT_TRUE(WaitFor([&] { return !P().LogLines().filter(taken).isEmpty(); }, 10000))
            << P().LogLines().join(u'\n').toStdString();
        client.disconnectFromHost();
        if (client.state() != QAbstractSocket::UnconnectedState)
            client.waitForDisconnected(5000);
    }
    void Shot(const QString &name)
    {
        const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
        if (!shots.isEmpty())
            window->grab().save(QDir(shots).filePath(name));
    }
};

TEST_F(MainWindow, JobFromTheWindowShowsItsRowsAndStopWritesTheNotes)
{
    Open();
    EXPECT_EQ(Openings(device), 1);
    EXPECT_TRUE(P().LinesPresent());
    EXPECT_TRUE(P().LogLines().contains(QStringLiteral("Printer interface initialised!")));
    EXPECT_TRUE(P().Status().startsWith(QStringLiteral("Ready (reader "))) << P().Status().toStdString();
    EXPECT_TRUE(window->ALGo->isEnabled());
    EXPECT_FALSE(window->ALStop->isEnabled());
    EXPECT_FALSE(window->ALSummary->isEnabled());

    // A name with ":" is refused and the dialog asks again; the name is trimmed.
    window->jobNames = {QStringLiteral("shift:1"), QStringLiteral("  shift 1 ")};
    window->ALGo->trigger();
    ASSERT_TRUE(P().Running());
    ASSERT_EQ(window->messages.size(), 1);
    EXPECT_TRUE(window->messages[0].contains(QStringLiteral(": * ?"))) << window->messages[0].toStdString();
    EXPECT_EQ(P().JobFolder(), JobFolder(QStringLiteral("shift 1")));
    EXPECT_FALSE(window->ALGo->isEnabled());
    EXPECT_FALSE(window->ALSetup->isEnabled());
    EXPECT_TRUE(window->ALStop->isEnabled());

    WaitForRows(2);
    // Each row reads as libzint encoded its label.
    for (int i = 0; i < 2; ++i) {
        const QStringList &row = P().Rows()[static_cast<size_t>(i)];
        ASSERT_EQ(row.size(), P().ColumnCount());
        EXPECT_EQ(row[0], QString::number(i + 1));
        EXPECT_EQ(row[2], QString::fromStdString(
                              scan_support::encode_row(BARCODE_EANX, i ? "978014300724" : "978014300723").text));
        EXPECT_EQ(row[3], QStringLiteral("EAN-13"));
        EXPECT_EQ(row[9], QStringLiteral("%1.scn").arg(i + 1, 6, 10, QLatin1Char('0')));
    }
    EXPECT_EQ(window->Grid()->model()->data(window->Grid()->model()->index(1, 2)).toString(), P().Rows()[1][2]);
    EXPECT_EQ(window->Grid()->model()->headerData(8, Qt::Horizontal).toString(), QStringLiteral("Info"));
    EXPECT_TRUE(P().TotalText().startsWith(QStringLiteral("Total scans: ")));
    // Tracking keeps the newest row chosen; an older one cannot be chosen.
    EXPECT_EQ(P().SelectedRow(), static_cast<int>(P().Rows().size()));
    EXPECT_FALSE(P().SelectRow(1));
    // Without tracking any row in sight but the last one.
    window->ALTrack->trigger();
    EXPECT_FALSE(P().Tracking());
    const int last = static_cast<int>(P().Rows().size());
    EXPECT_FALSE(P().SelectRow(last, 20, 1));
    EXPECT_TRUE(P().SelectRow(1, 20, 1));
    EXPECT_FALSE(P().SelectRow(1, 20, 2)) << "above the visible rows";
    window->ALTrack->trigger();
    EXPECT_TRUE(P().Tracking());
    Shot(QStringLiteral("runwatch_running.png"));

    // Pause switches the button to Continue and back.
    window->ALPause->trigger();
    EXPECT_TRUE(P().Paused());
    EXPECT_TRUE(window->ALUnPause->isEnabled());
    EXPECT_FALSE(window->ALPause->isEnabled());
    window->ALUnPause->trigger();
    EXPECT_FALSE(P().Paused());

    window->notes = QStringLiteral("  Line 4 late shift\nroll changed");
    StopAndWait();
    EXPECT_EQ(window->notesAsked, 1);
    EXPECT_TRUE(window->stopReturnedBeforeNotes) << "Stop waited for the run thread";
    const QString base = JobFolder(QStringLiteral("shift 1")) + QStringLiteral("shift 1");
    EXPECT_EQ(ReadFile(base + QStringLiteral(".txt")), "  Line 4 late shift\r\nroll changed\r\n");
    const QByteArray html = ReadFile(base + QStringLiteral(".html"));
    EXPECT_TRUE(html.contains("<tr><td colspan=2>\r\n  Line 4 late shift<br>\r\nroll changed<br>\r\n"))
        << html.toStdString();
    EXPECT_TRUE(QFile::exists(JobFolder(QStringLiteral("shift 1")) + QStringLiteral("000001.scn")));
    EXPECT_EQ(P().SummaryPath(), base + QStringLiteral(".html"));
    EXPECT_TRUE(window->ALSummary->isEnabled());
    EXPECT_TRUE(window->ALGo->isEnabled());
    // After the job any row may be chosen.
    EXPECT_TRUE(P().SelectRow(1));
    EXPECT_TRUE(window->messages.size() == 1) << window->messages.join(u'\n').toStdString();

    // A name whose folder exists is refused; a blank one runs the "default"
    // job, which saves no scans.
    window->jobNames = {QStringLiteral("shift 1"), QStringLiteral("   ")};
    window->ALGo->trigger();
    ASSERT_TRUE(P().Running());
    EXPECT_EQ(window->messages.size(), 2);
    EXPECT_TRUE(window->messages.back().startsWith(QStringLiteral("Job directory already exists! (")));
    EXPECT_EQ(P().JobFolder(), JobFolder(QStringLiteral("default")));
    WaitForRows(1);
    window->notes.reset();  // Cancel: no notes
    StopAndWait();
    EXPECT_EQ(P().Rows()[0][9], QStringLiteral("n/a")) << "no scan file in the default job";
    EXPECT_TRUE(QDir(JobFolder(QStringLiteral("default"))).entryList({QStringLiteral("*.scn")}).isEmpty());
    EXPECT_FALSE(QFile::exists(JobFolder(QStringLiteral("default")) + QStringLiteral("default.txt")));
    EXPECT_TRUE(QFile::exists(JobFolder(QStringLiteral("default")) + QStringLiteral("default.html")));
}

// A shutdown while the operator has the notes dialog of a Stop before them:
// the dialog closes, the job's notes say what ended it, and the window
// closes; no box is shown on the way.
TEST_F(MainWindow, ASignalWhileTheNotesAreAskedEndsTheJobWithoutABox)
{
    Open();
    TEndSignals watch;
    QObject::connect(&watch, &TEndSignals::Received, window.get(),
                     [this](int signal) { window->EndUnasked(TEndSignals::Name(signal)); });
    window->jobNames = {QStringLiteral("shift 2")};
    window->ALGo->trigger();
    ASSERT_TRUE(P().Running());
    WaitForRows(1);

    window->realNotesDialog = true;
    window->realBoxes = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&poll] {
        if (qobject_cast<TFrmNotes *>(QApplication::activeModalWidget())) {
            poll.stop();
            std::raise(SIGTERM);
        }
    });
    poll.start(10);
    P().Stop();
    ASSERT_TRUE(WaitFor([this] { return !P().Running() && !window->isVisible(); }));
    EXPECT_EQ(window->notesAsked, 1);
    const QString base = JobFolder(QStringLiteral("shift 2")) + QStringLiteral("shift 2");
    EXPECT_EQ(ReadFile(base + QStringLiteral(".txt")), "Ended by signal SIGTERM\r\n");
    EXPECT_TRUE(ReadFile(base + QStringLiteral(".html")).contains("Ended by signal SIGTERM"));
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Setup's OK and a device change both wait for a running job: when it ends
// the plug-in that cannot load is still said, once, and the reader started
// again (before, the start-up that followed dropped the failure unsaid).
TEST_F(MainWindow, SetupAndDeviceChangeDuringAJobStillSayWhatFailedToLoad)
{
    Open();
    Remote("START!Held");
    ASSERT_TRUE(WaitFor([this] { return P().Running(); }, 20000));
    window->messages.clear();
    P().SetupAccepted({QStringLiteral("nosuchplugin")});
    P().DeviceChanged();
    Remote("STOP!");
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }, 20000));
    ASSERT_TRUE(WaitFor([this] { return !window->messages.isEmpty(); }, 5000));
    EXPECT_EQ(window->messages, QStringList{QStringLiteral("Could not load nosuchplugin!")});
    EXPECT_TRUE(P().PluginNames().isEmpty());
    EXPECT_TRUE(P().Status().startsWith(QStringLiteral("Ready (reader "))) << P().Status().toStdString();
}

// A refusal made before the window existed (which settings file to use)
// stays in the log, which each start-up begins anew.
TEST_F(MainWindow, RefusalsBeforeTheWindowStayInTheLog)
{
    Open();
    const QString refusal = QStringLiteral("Settings file \"/shared/UserConfig.ini\" may not choose files to write or "
                                           "programs to start (it belongs to another user)");
    P().AddSettingsWarnings({refusal});
    EXPECT_EQ(P().LogLines().count(refusal), 1);
    P().InterfaceStartup();
    EXPECT_EQ(P().LogLines().count(refusal), 1) << P().LogLines().join(u'\n').toStdString();
    EXPECT_TRUE(P().LogLines().contains(QStringLiteral("Printer interface initialised!")));

    // The all-users Verifier.ini of another operator, refused at a start-up,
    // is said again at the next one.
    const QString common = folders.common + QStringLiteral("Verifier.ini");
    {
        QFile f(common);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Setup]\r\nPluginConfigAllUsers=1\r\n");
    }
    ASSERT_TRUE(QFile::setPermissions(common, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const qvtest::FakeOwnerOf fake(QFile::encodeName(QFileInfo(common).canonicalFilePath()).toStdString());
    const auto refusals = [this] {
        return P().LogLines().filter(QStringLiteral("Verifier.ini\" counts for no one")).size();
    };
    P().InterfaceStartup();
    EXPECT_EQ(refusals(), 1) << P().LogLines().join(u'\n').toStdString();
    P().InterfaceStartup();
    EXPECT_EQ(refusals(), 1) << P().LogLines().join(u'\n').toStdString();
}

TEST_F(MainWindow, RemoteCommandsRunTheWindowsActionsInTheirOrder)
{
    Open();
    // The server listens on the loopback address alone by default.
    EXPECT_EQ(P().Server().Port(), port);
    Remote("PAUSE!");  // no job: nothing happens
    Remote("START!Line 4/Batch:7\r\n");
    ASSERT_TRUE(WaitFor([this] { return P().Running(); }));
    EXPECT_EQ(P().JobFolder(), JobFolder(QStringLiteral("Line 4_Batch_7")));
    EXPECT_FALSE(P().Paused());
    WaitForRows(1);
    Remote("pause!");  // lower case: ignored
    Remote("PAUSE!");
    ASSERT_TRUE(WaitFor([this] { return P().Paused(); }));
    Remote("RESUME!");
    ASSERT_TRUE(WaitFor([this] { return !P().Paused(); }));

    // A bare STOP! ends the job without the notes dialog and without notes;
    // the START! right after it starts the next job once this one ended.
    Remote("STOP!");
    Remote("START!next");
    ASSERT_TRUE(WaitFor([this] { return P().JobFolder() == JobFolder(QStringLiteral("next")) && P().Running(); }));
    EXPECT_EQ(window->notesAsked, 0);
    const QString first = JobFolder(QStringLiteral("Line 4_Batch_7")) + QStringLiteral("Line 4_Batch_7");
    EXPECT_TRUE(QFile::exists(first + QStringLiteral(".html")));
    EXPECT_FALSE(QFile::exists(first + QStringLiteral(".txt")));

    // A remote start while a job runs does nothing; the remote notes are
    // the job's notes. A name whose folder exists runs the "default" job.
    WaitForRows(1);
    Remote("START!ignored");
    Remote("STOP!end of batch\n");
    Remote("START!next");
    ASSERT_TRUE(WaitFor([this] { return P().JobFolder() == JobFolder(QStringLiteral("default")) && P().Running(); }));
    EXPECT_FALSE(QDir(JobFolder(QStringLiteral("ignored"))).exists());
    // The log says that it was ignored, not only that it came.
    EXPECT_EQ(P().LogLines().count(QStringLiteral("START!ignored ignored: job next is running")), 1)
        << P().LogLines().join(u'\n').toStdString();
    EXPECT_EQ(ReadFile(JobFolder(QStringLiteral("next")) + QStringLiteral("next.txt")), "end of batch\r\n");
    StopAndWait();
    EXPECT_EQ(window->notesAsked, 1);
    const QStringList log = P().LogLines();
    EXPECT_GE(log.filter(QStringLiteral("Client connect: 127.0.0.1 (localhost) port ")).size(), 10)
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();
}

// A paused job takes no scans: the status bar says that it is paused, by
// whom and since when (not "Running"), no row comes meanwhile, and the
// summary counts the pauses; a STOP!'s notes keep no control character.
// Before, a PAUSE! held the job with the status saying "Running" and the
// summary naming no pause, and the notes kept the bytes as sent.
TEST_F(MainWindow, APausedJobSaysSoAndTheSummaryCountsThePauses)
{
    Open();
    Remote("START!paused");
    ASSERT_TRUE(WaitFor([this] { return P().Running(); }));
    WaitForRows(1);
    const QRegularExpression since(QStringLiteral("^Paused \\(by a remote command since \\d\\d:\\d\\d:\\d\\d\\)$"));
    Remote("PAUSE!");
    ASSERT_TRUE(WaitFor([&] { return since.match(P().Status()).hasMatch(); }, 10000)) << P().Status().toStdString();
    // Rows the run handed over before it paused came before its status.
    const size_t rows = P().Rows().size();
    QTest::qWait(1500);
    EXPECT_EQ(P().Rows().size(), rows) << "a code was verified while paused";
    EXPECT_TRUE(since.match(P().Status()).hasMatch()) << P().Status().toStdString();
    Remote("RESUME!");
    ASSERT_TRUE(WaitFor([this] { return P().Status().startsWith(QStringLiteral("Running (reader ")); }, 10000))
        << P().Status().toStdString();
    WaitForRows(rows + 1);

    // Paused at the window: no remote command is named.
    window->ALPause->trigger();
    ASSERT_TRUE(WaitFor(
        [this] {
            return QRegularExpression(QStringLiteral("^Paused \\(since \\d\\d:\\d\\d:\\d\\d\\)$"))
                .match(P().Status())
                .hasMatch();
        },
        10000))
        << P().Status().toStdString();
    // Stopped while paused: that pause counts up to the end.
    QTest::qWait(1100);
    Remote("STOP!end\x1B[31m of\tbatch\x07\r\nsecond\rthird");
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    const QString job = JobFolder(QStringLiteral("paused")) + QStringLiteral("paused");
    EXPECT_EQ(ReadFile(job + QStringLiteral(".txt")), "end [31m of batch \r\nsecond\r\nthird\r\n");
    const QByteArray html = ReadFile(job + QStringLiteral(".html"));
    const QRegularExpression paused(
        QStringLiteral("<tr><th align=left>Time paused <td align=right>\\d+ s in 2 times; the longest \\d+ s, from "
                       "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d to \\d{4}-\\d\\d-\\d\\d "
                       "\\d\\d:\\d\\d:\\d\\d; 1 of them by a remote command\r\n"));
    EXPECT_TRUE(paused.match(QString::fromUtf8(html)).hasMatch()) << html.toStdString();
    EXPECT_TRUE(html.contains("end [31m of batch <br>\r\nsecond<br>\r\nthird<br>")) << html.toStdString();
}

// The box of a failure of the run, which is shown without a loop of its
// own: the visible one, if any.
QMessageBox *RunBox()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(window);
        if (box && box->isVisible() && !box->isModal())
            return box;
    }
    return nullptr;
}

// Notes every modal window and every box that opens (its text) and closes
// it, so that a test that expects none goes on to say which came.
class ModalWatch {
public:
    ModalWatch()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                modal = RunBox();
            if (!modal)
                return;
            auto *box = qobject_cast<QMessageBox *>(modal);
            seen += box ? box->text() : modal->windowTitle();
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        });
        timer_.start(5);
    }
    QStringList seen;

private:
    QTimer timer_;
};

// Texts a line controller could send by mistake or on purpose: each fails
// with a reason in the log, creates nothing, opens no window, and the next
// command still runs.
TEST_F(MainWindow, RemoteCommandsThatFailAreLoggedAndOpenNoWindow)
{
    Open();
    window->realBoxes = true;
    ModalWatch modals;
    // The "default" job cannot open its CSV file (a folder of that name).
    ASSERT_TRUE(QDir().mkpath(JobFolder(QStringLiteral("default")) + QStringLiteral("default.csv")));
    // A job root that cannot hold folders (it is a file).
    const QString fileRoot = dir.filePath(QStringLiteral("file root"));
    ASSERT_TRUE(QFile(fileRoot).open(QIODevice::WriteOnly));
    const QString jobRoot = P().Options().JobPath;
    const QStringList folderNames = QDir(folders.InlineJobs()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);

    struct Case {
        QByteArray sent;
        QString logged;
        bool fileRoot = false;
    };
    const QString tooLong = QStringLiteral("Remote job name refused: it is %1 bytes long on disk, more than 250");
    const std::vector<Case> cases = {
        {QByteArray("START!a\0b", 9), QStringLiteral("Remote job name refused: it holds a control character")},
        {"START!tab\there", QStringLiteral("Remote job name refused: it holds a control character")},
        {"START!bell\x07", QStringLiteral("Remote job name refused: it holds a control character")},
        // 251 bytes: with ".html", one more than a file name may hold.
        {"START!" + QByteArray(251, 'x'), tooLong.arg(251)},
        // 126 characters, each two bytes on disk.
        {"START!" + QByteArray(126, '\xE9'), tooLong.arg(252)},
        {"START!", QStringLiteral("Could not access .csv file! (") + JobFolder(QStringLiteral("default"))},
        {"START!elsewhere",
         QStringLiteral("Error creating job directory! (") + fileRoot + QStringLiteral("/elsewhere/): Not a directory"),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sent.left(40).toStdString());
        P().MutableOptions().JobPath = c.fileRoot ? fileRoot + u'/' : jobRoot;
        const qsizetype before = P().LogLines().filter(c.logged).size();
        Remote(c.sent);
        ASSERT_TRUE(WaitFor([&] { return P().LogLines().filter(c.logged).size() == before + 1; }, 10000))
            << P().LogLines().join(u'\n').toStdString();
        ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    }
    P().MutableOptions().JobPath = jobRoot;
    // No job folder was made.
    EXPECT_EQ(QDir(folders.InlineJobs()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), folderNames);
    EXPECT_TRUE(QDir(fileRoot).entryList(QDir::NoDotAndDotDot).isEmpty());

    // The longest name that names all of the job's files runs its job.
    const QString longest(250, u'x');
    Remote("START!" + longest.toLatin1());
    ASSERT_TRUE(WaitFor([this] { return P().Running(); }));
    Remote("STOP!");
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    EXPECT_TRUE(QFile::exists(JobFolder(longest) + longest + QStringLiteral(".html")));
    EXPECT_TRUE(modals.seen.isEmpty()) << modals.seen.join(u'\n').toStdString();
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();
}

// A job a remote command started never waits for a box: a failure during
// its run (its CSV line on a full disk) is logged and shown in the status
// panel, the job goes on, and a STOP! ends it within a second. A job the
// operator started keeps its box.
TEST_F(MainWindow, FailureDuringARemoteJobIsLoggedAndStopStillEndsIt)
{
    Open();
    window->realBoxes = true;
    ModalWatch modals;
    const qvtest::SaveFaultsEnd faultsEnd;
    // The file is written in its held folder, by the folder's descriptor:
    // the fault is aimed at its name.
    const auto fullDisk = [](const QString &csv) {
        const std::string name = QFile::encodeName(csv.mid(csv.lastIndexOf(u'/'))).toStdString();
        qvsave::testing::SetFault([name](qvsave::Step step, const std::string &at) {
            return step == qvsave::Step::Write && at.size() > name.size()
                           && at.compare(at.size() - name.size(), name.size(), name) == 0
                       ? ENOSPC
                       : 0;
        });
    };

    Remote("START!J2");
    WaitForRows(1);
    const QString csv = JobFolder(QStringLiteral("J2")) + QStringLiteral("J2.csv");
    fullDisk(csv);
    const QString failure = QStringLiteral("Could not write to %1: No space left on device").arg(csv);
    ASSERT_TRUE(WaitFor([&] { return P().Status() == failure; }, 30000)) << P().Status().toStdString();
    EXPECT_EQ(P().LogLines().count(failure), 1) << P().LogLines().join(u'\n').toStdString();
    // The job goes on.
    const size_t rows = P().Rows().size();
    WaitForRows(rows + 1);
    EXPECT_TRUE(P().Running());

    QElapsedTimer stopping;
    Remote("STOP!");
    stopping.start();
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }, 1000));
    EXPECT_LT(stopping.elapsed(), 1000);
    EXPECT_TRUE(QFile::exists(JobFolder(QStringLiteral("J2")) + QStringLiteral("J2.html")));
    EXPECT_TRUE(modals.seen.isEmpty()) << modals.seen.join(u'\n').toStdString();
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();

    window->realBoxes = false;
    window->jobNames = {QStringLiteral("J3")};
    window->ALGo->trigger();
    WaitForRows(1);
    const QString operatorCsv = JobFolder(QStringLiteral("J3")) + QStringLiteral("J3.csv");
    fullDisk(operatorCsv);
    ASSERT_TRUE(WaitFor([this] { return !window->messages.isEmpty(); }, 30000));
    EXPECT_EQ(window->messages,
              QStringList{QStringLiteral("Could not write to %1: No space left on device").arg(operatorCsv)});
    window->notes.reset();
    StopAndWait();
}

// Ends the test program, rather than hang the suite, when the window's
// thread has not come back in time: a deadlock stops that thread, and with
// it every timer a test could fail on.
class Watchdog {
public:
    explicit Watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(60))
        : what_(std::move(what)), limit_(limit), thread_([this] { Watch(); })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    void Watch()
    {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, limit_, [this] { return done_; }))
            return;
        std::cerr << "FAILED: the window's thread did not come back within " << limit_.count() << " s (" << what_
                  << "): it waits for a thread that waits for it\n"
                  << std::flush;
        std::_Exit(EXIT_FAILURE);
    }

    std::string what_;
    std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

template <class T> T *Modal()
{
    return qobject_cast<T *>(QApplication::activeModalWidget());
}

// An operator at the window, step by step: each step waits (the event loop
// running, inside every modal window's own loop too) for its condition and
// then acts. A step that waits too long is noted and every modal window
// closed from then on, so that the test goes on to fail rather than wait.
class Operator {
public:
    struct Step {
        std::string what;  // what the step waits for
        std::function<bool()> ready;
        std::function<void()> act;
    };
    explicit Operator(std::vector<Step> steps, int msPerStep = 30000) : steps_(std::move(steps)), ms_(msPerStep)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        clock_.start();
        timer_.start(5);
    }
    bool Done() const { return next_ == steps_.size() && late.empty(); }
    // Every step acted, or one waited in vain.
    bool Over() const { return next_ == steps_.size() || !late.empty(); }
    // What went wrong: the steps waited for in vain, windows not expected.
    std::vector<std::string> late;

private:
    void Tick()
    {
        if (acting_)
            return;
        if (next_ == steps_.size() || !late.empty()) {
            // A window the steps do not expect is closed (and noted).
            if (auto *dialog = Modal<QDialog>()) {
                if (late.empty())
                    late.push_back("no window after the last step, but \"" + dialog->windowTitle().toStdString()
                                   + "\"");
                dialog->done(QDialog::Rejected);
            }
            return;
        }
        const Step &step = steps_[next_];
        if (step.ready()) {
            ++next_;
            acting_ = true;
            step.act();
            acting_ = false;
            clock_.restart();
        } else if (clock_.elapsed() > ms_) {
            late.push_back(step.what);
        }
    }

    std::vector<Step> steps_;
    int ms_;
    size_t next_ = 0;
    bool acting_ = false;
    QElapsedTimer clock_;
    QTimer timer_;
};

std::string Joined(const std::vector<std::string> &texts)
{
    std::string joined;
    for (const std::string &text : texts)
        joined += text + "; ";
    return joined;
}

// The reader of the conveyor, until it is told to fail.
class FailingReader : public IRunReader {
public:
    std::atomic<bool> fail = false;
    int GetScan() override { return fail ? READER_ERR_NOT_ACTIVE : reader_getscan(); }
};

// A job started at the window whose files cannot be saved (a full disk):
// one box says so, and while it is up the run goes on verifying the codes
// that pass (the window's "Total scans" grows); the CSV file's failure,
// which comes meanwhile, is logged and shown in the status panel, not in a
// second box. Once the disk takes files again the kept rows go in. Before,
// the box held the run thread until its OK (no code was verified), and the
// CSV file's box held it again.
TEST_F(MainWindow, BoxOfAFailedSaveHoldsNoRun)
{
    Open();
    window->realBoxes = true;
    window->jobNames = {QStringLiteral("full disk")};
    window->ALGo->trigger();
    WaitForRows(1);
    const auto totalShown = [this] {
        for (const QLabel *label : window->findChildren<QLabel *>()) {
            if (label->text().startsWith(QStringLiteral("Total scans: ")))
                return label->text().mid(13).toInt();
        }
        return -1;
    };
    const QString csv = JobFolder(QStringLiteral("full disk")) + QStringLiteral("full disk.csv");
    const auto visibleBoxes = [] {
        QList<QMessageBox *> boxes;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                boxes += box;
        }
        return boxes;
    };
    {
        Watchdog watchdog("a box of a failed save");
        const qvtest::SaveFault full(qvsave::Step::Write, "");
        // Looked at from a timer, which runs inside a box's own loop too.
        int total = -1;
        const Operator op({{"the box", [&] { return !visibleBoxes().isEmpty(); }, [&] { total = totalShown(); }},
                           {"five more codes while the box is up",
                            [&] { return totalShown() >= total + 5 && !visibleBoxes().isEmpty(); }, [] {}}},
                          10000);
        EXPECT_TRUE(WaitFor([&op] { return op.Over(); }, 60000));
        EXPECT_TRUE(op.Done()) << "waited in vain for " << Joined(op.late) << " (Total scans " << total << " then "
                               << totalShown() << ")";
        ASSERT_EQ(visibleBoxes().size(), 1);
        EXPECT_EQ(RunBox(), visibleBoxes().front()) << "the box holds the window";
        // The scan set's failure or the CSV line's, whichever came first.
        const QString csvFailure = QStringLiteral("Could not write to %1: No space left on device").arg(csv);
        const QString text = visibleBoxes().front()->text();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Could not save the scan set ")) || text == csvFailure)
            << text.toStdString();
        EXPECT_EQ(window->messages.size(), 1) << window->messages.join(u'\n').toStdString();
        EXPECT_EQ(P().LogLines().count(csvFailure), 1) << P().LogLines().join(u'\n').toStdString();
        EXPECT_TRUE(P().Running());
    }
    // The disk has room again: the rows kept meanwhile go in.
    const size_t rows = P().Rows().size();
    WaitForRows(rows + 2);
    RunBox()->done(0);
    window->notes.reset();
    StopAndWait();
    EXPECT_EQ(ReadFile(csv).count('\n'), static_cast<qsizetype>(P().Rows().size()) + 1);
    EXPECT_EQ(window->messages.size(), 1) << window->messages.join(u'\n').toStdString();
}

// A run that ends by a reader failure, with the line going on, takes the
// job's failure action at once (line 1 to its action level High), in a job
// started at the window as in one a remote command started: no label is to
// pass the dead reader unnoticed. Before, the run ended and the lines stayed
// as they were.
TEST_F(MainWindow, RunThatEndsByAReaderFailureStopsTheLine)
{
    WriteSettings("", "HardAct=1\nLine1Def=0\nLine1Act=1\nLine2Def=0\nLine2Act=0\nActionDelay=3\n");
    Open();
    FailingReader reader;
    P().SetRunReader(&reader);
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote" : "window");
        reader.fail = false;
        P().InterfaceStartup();
        EXPECT_TRUE(device.Rts()) << "line 1 at its default Low";
        const QString job = remote ? QStringLiteral("dead reader") : QStringLiteral("dead reader window");
        if (remote) {
            Remote("START!" + job.toUtf8());
        } else {
            window->jobNames = {job};
            window->ALGo->trigger();
        }
        ASSERT_TRUE(WaitFor([&] { return P().Running() && P().JobFolder() == JobFolder(job); }));
        WaitForRows(1);
        EXPECT_EQ(P().Rows()[0][8], QStringLiteral("Pass"));
        EXPECT_TRUE(device.Rts());
        reader.fail = true;
        ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
        EXPECT_FALSE(device.Rts()) << "line 1 not at its action level High";
        EXPECT_FALSE(P().LogLines().filter(QStringLiteral("Scan failure (")).isEmpty());
    }
}

// A line whose reader stops sending: the reader only times out (here each
// time-out is a second of the test's clock, for a minute). The job runs on
// and takes no failure action (reader time-outs never do); the status
// panel says how long the line has sent nothing and since when, the log
// says it once scans come again, and the summary names the time. Before, the status said "Running" all along, the log
// only "TimeOut count: 63", and the summary 100 % passed.
TEST_F(MainWindow, LineThatStopsSendingIsNamedInTheStatusAndTheSummary)
{
    class SilentReader : public IRunReader {
    public:
        std::atomic<bool> silent = false;
        std::atomic<int> seconds = 0;
        int silentFor = 0;  // then the clock stands still
        int GetScan() override
        {
            if (!silent)
                return reader_getscan();
            if (seconds < silentFor)
                ++seconds;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return READER_TIMEOUT;
        }
    } reader;
    const QDateTime start(QDate(2026, 3, 4), QTime(5, 6, 7));
    const ScopedClock clock([&reader, start] { return start.addSecs(reader.seconds); });
    // However the test leaves, the run has ended before its reader and its
    // clock go.
    struct EndsFirst {
        std::unique_ptr<TestWindow> &window;
        ~EndsFirst() { window.reset(); }
    } endsFirst{window};
    WriteSettings("", "HardAct=1\nLine1Def=0\nLine1Act=1\nLine2Def=0\nLine2Act=0\nActionDelay=1\n");
    Open();
    P().SetRunReader(&reader);
    window->jobNames = {QStringLiteral("silent line")};
    window->ALGo->trigger();
    WaitForRows(1);
    const int before = static_cast<int>(P().Rows().size());

    reader.silentFor = 62;
    reader.silent = true;
    const QString said = QStringLiteral(": the line has sent nothing for 1 min 2 s (since 05:06:07)");
    ASSERT_TRUE(WaitFor([&] { return P().Status().endsWith(said); })) << P().Status().toStdString();
    EXPECT_TRUE(P().Status().startsWith(QStringLiteral("Running (reader "))) << P().Status().toStdString();
    QApplication::processEvents();
    bool shown = false;
    for (const QLabel *label : window->findChildren<QLabel *>())
        shown = shown || label->text() == P().Status();
    EXPECT_TRUE(shown) << "the window's status panel does not show it";
    EXPECT_TRUE(P().Running());
    EXPECT_TRUE(device.Rts()) << "a failure action set line 1";
    EXPECT_EQ(prompt.shows, 0);

    reader.silent = false;
    const QString log = QStringLiteral("The line sent nothing from 2026-03-04 05:06:07 to 2026-03-04 05:07:09 "
                                       "(1 min 2 s)");
    ASSERT_TRUE(WaitFor([&] { return P().LogLines().contains(log); })) << P().LogLines().join(u'\n').toStdString();
    ASSERT_TRUE(WaitFor([&] { return !P().Status().contains(QStringLiteral("sent nothing")); }));
    EXPECT_TRUE(P().Status().startsWith(QStringLiteral("Running (reader "))) << P().Status().toStdString();
    WaitForRows(static_cast<size_t>(before) + 1);
    window->notes.reset();
    StopAndWait();
    const QByteArray html = ReadFile(JobFolder(QStringLiteral("silent line")) + QStringLiteral("silent line.html"));
    EXPECT_TRUE(html.contains("<tr><th align=left>Time the line sent nothing <td align=right>1 min 2 s, from "
                              "2026-03-04 05:06:07 to 2026-03-04 05:07:09\r\n"))
        << html.toStdString();
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();
}

// The window's dialogs against remote commands that arrive while each is
// open (over the server's socket, as a line controller sends them): every
// remote job ends with its summary, and later remote jobs run.
class DialogsAndRemoteCommands : public MainWindow {
protected:
    FailingReader reader;
    // The window with its own notes dialog and boxes, and the reader that
    // fails when told.
    void OpenWithNotesAndBoxes()
    {
        Open();
        P().SetRunReader(&reader);
        window->realNotesDialog = true;
        window->realBoxes = true;
    }
    // The log holds the command as the server received it.
    bool Received(const QString &command) const
    {
        return !window->Presenter().LogLines().filter(QStringLiteral(": ") + command).isEmpty();
    }
    // The remote job `name` runs now: STOP! ends it with its summary, and
    // the next remote job runs and ends the same way.
    void RemoteJobsGoOn(const QString &name)
    {
        ASSERT_TRUE(WaitFor([&] { return P().Running() && P().JobFolder() == JobFolder(name); }, 20000))
            << P().JobFolder().toStdString() << "\n"
            << P().LogLines().join(u'\n').toStdString();
        Remote("STOP!");
        ASSERT_TRUE(WaitFor([this] { return !P().Running(); }, 20000));
        EXPECT_TRUE(QFile::exists(JobFolder(name) + name + QStringLiteral(".html")));
        const QString next = name + QStringLiteral("_next");
        Remote("START!" + next.toUtf8());
        ASSERT_TRUE(WaitFor([&] { return P().Running() && P().JobFolder() == JobFolder(next); }, 20000));
        WaitForRows(1);
        Remote("STOP!");
        ASSERT_TRUE(WaitFor([this] { return !P().Running(); }, 20000));
        EXPECT_TRUE(QFile::exists(JobFolder(next) + next + QStringLiteral(".html")));
    }
};

// A remote START while the operator types a job name (in the dialog, or in
// a box that refuses the name typed): its job runs, and the operator's OK
// starts no job beside it; the log and the status say why. A remote job
// that started and ended meanwhile leaves the typed job to start. Before,
// OK started the typed job in place of the running one, and the window's
// thread waited for that run while the run waited for the window (for the
// notes of the job it was replacing).
TEST_F(DialogsAndRemoteCommands, JobNameDialog)
{
    struct Case {
        std::string name;
        QString typedFirst;  // refused with a box (its folder exists), or nothing
        bool stopMeanwhile;  // STOP! too, while the dialog is open
    };
    const std::vector<Case> cases = {
        {"START! in the dialog", QString(), false},
        {"START! in the box of a taken name", QStringLiteral("Taken"), false},
        {"START! and STOP! in the dialog", QString(), true},
    };
    Open();
    window->realJobNameDialog = true;
    window->realBoxes = true;
    ASSERT_TRUE(QDir().mkpath(JobFolder(QStringLiteral("Taken"))));
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString remote = QStringLiteral("Remote%1").arg(++n);
        const QString typed = QStringLiteral("Typed%1").arg(n);
        const QByteArray start = "START!" + remote.toUtf8();
        std::vector<Operator::Step> steps;
        if (!c.typedFirst.isEmpty()) {
            steps.push_back({"the job name dialog", [] { return Modal<QInputDialog>() != nullptr; },
                             [&] {
                                 Modal<QInputDialog>()->setTextValue(c.typedFirst);
                                 Modal<QInputDialog>()->accept();
                             }});
            steps.push_back({"the box of the taken name", [] { return Modal<QMessageBox>() != nullptr; },
                             [this, start] { Remote(start); }});
        } else {
            steps.push_back({"the job name dialog", [] { return Modal<QInputDialog>() != nullptr; },
                             [this, start] { Remote(start); }});
        }
        steps.push_back({"the remote job", [this] { return P().Running(); },
                         [this, &c] {
                             if (c.stopMeanwhile)
                                 Remote("STOP!");
                         }});
        steps.push_back({"the remote job's end", [this, &c] { return !c.stopMeanwhile || !P().Running(); },
                         [&] {
                             if (auto *box = Modal<QMessageBox>()) {
                                 box->done(QMessageBox::Retry);
                                 return;
                             }
                             Modal<QInputDialog>()->setTextValue(typed);
                             Modal<QInputDialog>()->accept();
                         }});
        {
            Watchdog watchdog(c.name);
            const Operator op(steps);
            window->ALGo->trigger();
            EXPECT_TRUE(op.Done()) << "waited in vain for " << Joined(op.late);
        }
        EXPECT_TRUE(WaitFor([&] { return QFile::exists(JobFolder(remote) + remote + QStringLiteral(".csv")); }));
        if (c.stopMeanwhile) {
            // Nothing ran any more when OK came: the typed job runs.
            EXPECT_TRUE(QFile::exists(JobFolder(remote) + remote + QStringLiteral(".html")));
            ASSERT_TRUE(P().Running());
            EXPECT_EQ(P().JobFolder(), JobFolder(typed));
            WaitForRows(1);
            EXPECT_EQ(P().Rows()[0][0], QStringLiteral("1")) << "the remote job's rows are gone";
            Remote("STOP!");
            ASSERT_TRUE(WaitFor([this] { return !P().Running(); }, 20000));
            Remote("START!" + remote.toUtf8() + "b");
            RemoteJobsGoOn(remote + u'b');
        } else {
            const QString said =
                QStringLiteral("Job not started: job '%1' started meanwhile by a remote command").arg(remote);
            EXPECT_TRUE(P().LogLines().contains(said)) << P().LogLines().join(u'\n').toStdString();
            // The remote job's run may post its own status after the refusal
            // (a busy machine delays it): either names what happened.
            EXPECT_TRUE(P().Status() == said || P().Status().contains(QStringLiteral("job: ") + remote))
                << P().Status().toStdString();
            EXPECT_FALSE(QFileInfo::exists(JobFolder(typed)));
            RemoteJobsGoOn(remote);
        }
    }
    EXPECT_EQ(
        window->messages,
        QStringList{
            QStringLiteral("Job directory already exists! (%1)").arg(folders.InlineJobs() + QStringLiteral("Taken"))});
}

// The notes dialog at the end of a job the operator started (stopped at the
// window, or ended by a reader failure after its box): a START! that comes
// meanwhile waits for the job's end and then runs its job. Before, a job
// that had ended by itself still counted as running while its box and its
// notes dialog were up, and the START! was lost.
TEST_F(DialogsAndRemoteCommands, NotesDialog)
{
    OpenWithNotesAndBoxes();
    for (const bool readerFails : {false, true}) {
        SCOPED_TRACE(readerFails ? "the reader failed" : "Stop");
        const QString job = readerFails ? QStringLiteral("failing") : QStringLiteral("stopped");
        const QString remote = job + QStringLiteral("_then_remote");
        const QByteArray start = "START!" + remote.toUtf8();
        reader.fail = false;
        window->messages.clear();
        window->jobNames = {job};
        window->ALGo->trigger();
        WaitForRows(1);

        std::vector<Operator::Step> steps;
        if (readerFails) {
            // The box holds nothing: the notes dialog comes over it.
            steps.push_back({"the box of the reader's failure and the notes dialog",
                             [] { return RunBox() != nullptr && Modal<TFrmNotes>() != nullptr; },
                             [this, start] {
                                 reader.fail = false;
                                 Remote(start);
                             }});
            steps.push_back({"the command", [this, start] { return Received(QString::fromUtf8(start)); }, [] {}});
        } else {
            steps.push_back(
                {"the notes dialog", [] { return Modal<TFrmNotes>() != nullptr; }, [this, start] { Remote(start); }});
            steps.push_back({"the command", [this, start] { return Received(QString::fromUtf8(start)); }, [] {}});
        }
        steps.push_back({"a turn of the event loop", [] { return true; },
                         [] {
                             Modal<TFrmNotes>()->Memo->setPlainText(QStringLiteral("operator's notes"));
                             Modal<TFrmNotes>()->accept();
                         }});
        {
            Watchdog watchdog(readerFails ? "the notes after a reader failure" : "the notes at Stop");
            const Operator op(steps);
            if (readerFails)
                reader.fail = true;
            else
                window->ALStop->trigger();
            EXPECT_TRUE(WaitFor([&op] { return op.Over(); }, 60000));
            EXPECT_TRUE(op.Done()) << "waited in vain for " << Joined(op.late);
        }
        const QString notes = JobFolder(job) + job + QStringLiteral(".txt");
        EXPECT_TRUE(WaitFor([&] { return ReadFile(notes) == "operator's notes\r\n"; }, 20000))
            << ReadFile(notes).toStdString();
        if (QMessageBox *box = RunBox())
            box->done(0);
        EXPECT_EQ(window->messages.size(), readerFails ? 1 : 0) << window->messages.join(u'\n').toStdString();
        RemoteJobsGoOn(remote);
    }
}

// A job a remote command started that ends by itself (a reader failure)
// has no one at the window to answer its notes dialog: it ends without
// notes, its summary written, and the next remote job runs. Before, its end
// waited for the notes dialog, and every later command with it.
TEST_F(DialogsAndRemoteCommands, RemoteJobThatFailsAsksForNoNotes)
{
    OpenWithNotesAndBoxes();
    Remote("START!failing");
    ASSERT_TRUE(WaitFor([this] { return P().Running(); }, 20000));
    WaitForRows(1);
    {
        Watchdog watchdog("the end of a remote job that failed");
        const Operator noWindow({});
        reader.fail = true;
        const QString html = JobFolder(QStringLiteral("failing")) + QStringLiteral("failing.html");
        EXPECT_TRUE(WaitFor([&] { return !P().Running() && QFile::exists(html); }, 20000));
        EXPECT_TRUE(noWindow.Done()) << Joined(noWindow.late);
    }
    EXPECT_EQ(window->notesAsked, 0);
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(JobFolder(QStringLiteral("failing")) + QStringLiteral("failing.txt")));
    EXPECT_FALSE(P().LogLines().filter(QStringLiteral("Scan failure (")).isEmpty());
    reader.fail = false;
    Remote("START!after");
    RemoteJobsGoOn(QStringLiteral("after"));
}

// The Setup dialog: a remote job that starts while it is open keeps its
// grid, its plug-ins and its action lines; the settings given with OK are
// saved, and taken once that job has ended. Before, OK emptied the running
// job's grid, gave it a plug-in column its rows did not have and set the
// lines it might be switching.
TEST_F(DialogsAndRemoteCommands, SetupDialog)
{
    Open();
    ASSERT_TRUE(P().PluginNames().isEmpty());
    device.ClearCalls();
    const std::vector<Operator::Step> steps = {
        {"the Setup dialog", [] { return Modal<TJobOptForm>() != nullptr; }, [this] { Remote("START!Remote1"); }},
        {"the remote job's first row", [this] { return P().Running() && !P().Rows()[0].isEmpty(); },
         [] {
             TJobOptForm *form = Modal<TJobOptForm>();
             const QList<QListWidgetItem *> isbn = form->Plugins->findItems(QStringLiteral("isbn"), Qt::MatchExactly);
             ASSERT_EQ(isbn.size(), 1);
             isbn[0]->setCheckState(Qt::Checked);
             form->accept();
         }},
    };
    {
        Watchdog watchdog("the Setup dialog");
        const Operator op(steps);
        window->ALSetup->trigger();
        EXPECT_TRUE(op.Done()) << "waited in vain for " << Joined(op.late);
    }
    ASSERT_TRUE(P().Running());
    EXPECT_EQ(P().JobFolder(), JobFolder(QStringLiteral("Remote1")));
    const QString said = QStringLiteral("The new settings apply once job 'Remote1' (started meanwhile) has ended");
    EXPECT_TRUE(P().LogLines().contains(said)) << P().LogLines().join(u'\n').toStdString();
    EXPECT_EQ(TIniFile(settings).ReadSection(QStringLiteral("Plugins")), QStringList{QStringLiteral("isbn")});
    // The running job's grid stays as it was, and its rows go on coming.
    EXPECT_FALSE(P().Rows()[0].isEmpty()) << "the grid was emptied";
    EXPECT_EQ(P().ColumnCount(), 10);
    WaitForRows(P().Rows().size() + 1);
    EXPECT_EQ(P().Rows().back().size(), 10);
    EXPECT_TRUE(device.Calls().isEmpty()) << device.Calls().join(u' ').toStdString();

    Remote("STOP!");
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }, 20000));
    const QString base = JobFolder(QStringLiteral("Remote1")) + QStringLiteral("Remote1");
    EXPECT_TRUE(QFile::exists(base + QStringLiteral(".html")));
    EXPECT_FALSE(ReadFile(base + QStringLiteral(".csv")).contains("isbn"));
    // Now the settings apply: the next job runs the plug-in.
    EXPECT_EQ(P().PluginNames(), QStringList{QStringLiteral("isbn")});
    EXPECT_EQ(P().ColumnCount(), 11);
    Remote("START!Remote2");
    ASSERT_TRUE(WaitFor([this] { return P().Running(); }, 20000));
    WaitForRows(1);
    EXPECT_TRUE(P().Rows()[0][9].startsWith(QStringLiteral("Passed: "))) << P().Rows()[0][9].toStdString();
    RemoteJobsGoOn(QStringLiteral("Remote2"));
}

// The advanced setup while a remote START comes: the job needs the reader,
// so the window ends its capture and closes (the training values kept as
// they stand), and the job runs. Before, the window stayed open, its
// capture taking scans from the reader the job was taking them from.
TEST_F(DialogsAndRemoteCommands, AdvancedSetup)
{
    Open();
    bool captured = false;
    const std::vector<Operator::Step> steps = {
        {"the advanced setup", [] { return Modal<TSetupWindow>() != nullptr; },
         [this, &captured] {
             TSetupWindow *setup = Modal<TSetupWindow>();
             setup->Scan();
             captured = setup->Capturing();
             Remote("START!Remote1");
         }},
        {"the window's close and the job", [this] { return !Modal<TSetupWindow>() && P().Running(); }, [] {}},
    };
    {
        Watchdog watchdog("the advanced setup");
        const Operator op(steps);
        window->ALAdvancedSetup->trigger();
        EXPECT_TRUE(WaitFor([&op] { return op.Over(); }, 60000));
        EXPECT_TRUE(op.Done()) << "waited in vain for " << Joined(op.late);
    }
    EXPECT_TRUE(captured);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(P().Running());
    RemoteJobsGoOn(QStringLiteral("Remote1"));
}

// A box of the window (a plug-in that cannot be loaded, after the Setup
// dialog's OK) while a remote START comes: the job runs without plug-ins,
// and the box's end leaves the job alone. Before, the job took the plug-in
// list the box was about to empty (its CSV file had a column for a plug-in
// that never ran), and the box's end emptied the running job's grid.
TEST_F(DialogsAndRemoteCommands, MessageBox)
{
    Open();
    window->realBoxes = true;
    const std::vector<Operator::Step> steps = {
        {"the box", [] { return Modal<QMessageBox>() != nullptr; }, [this] { Remote("START!Remote1"); }},
        {"the remote job's first row", [this] { return P().Running() && !P().Rows()[0].isEmpty(); },
         [] { Modal<QMessageBox>()->done(0); }},
    };
    {
        Watchdog watchdog("a box");
        const Operator op(steps);
        P().SetupAccepted({QStringLiteral("not_a_plugin")});
        EXPECT_TRUE(op.Done()) << "waited in vain for " << Joined(op.late);
    }
    EXPECT_EQ(window->messages, QStringList{QStringLiteral("Could not load not_a_plugin!")});
    ASSERT_TRUE(P().Running());
    EXPECT_FALSE(P().Rows()[0].isEmpty()) << "the grid was emptied";
    EXPECT_EQ(P().ColumnCount(), 10);
    const QString csv = JobFolder(QStringLiteral("Remote1")) + QStringLiteral("Remote1.csv");
    EXPECT_FALSE(ReadFile(csv).contains("not_a_plugin")) << ReadFile(csv).left(200).toStdString();
    RemoteJobsGoOn(QStringLiteral("Remote1"));
}

// A remote START while the reader is not calibrated runs no job and says
// so, in the log and the status bar, as every refused remote command does
// (nothing goes back to the sender).
TEST_F(MainWindow, RemoteStartWithAnUncalibratedReaderSaysWhyNoJobRuns)
{
    std::ofstream(QFile::encodeName(folders.user + QStringLiteral("Reader.ini")).toStdString(), std::ios::app)
        << "Calibration=none\n";
    Open(false);
    ASSERT_TRUE(WaitFor([this] { return P().Server().Listening(); }, 20000)) << P().Status().toStdString();
    ASSERT_FALSE(P().ReaderPresent());
    EXPECT_EQ(P().Status(), u"Reader has not been calibrated!");
    const QString said = QStringLiteral("Remote job not started: Reader has not been calibrated!");
    Remote("START!Lot7");
    ASSERT_TRUE(WaitFor([&] { return P().LogLines().contains(said); }, 10000))
        << P().LogLines().join(u'\n').toStdString();
    EXPECT_EQ(P().Status(), said);
    EXPECT_FALSE(P().Running());
    EXPECT_FALSE(QFileInfo::exists(JobFolder(QStringLiteral("Lot7"))));
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();
}

// A remote START whose name is taken in the job root (a job's folder, the
// folder itself or its parent, a file, the duplicates database's folder)
// runs the "default" job, as an empty name does; the log says why and
// whose the name is, and the status bar says so until the next job.
TEST_F(MainWindow, RemoteStartOfATakenNameRunsTheDefaultJobAndSaysSo)
{
    Open();
    ASSERT_TRUE(QDir().mkpath(JobFolder(QStringLiteral("again1"))));
    ASSERT_TRUE(QDir().mkpath(JobFolder(QStringLiteral("Database"))));
    ASSERT_TRUE(QFile(folders.InlineJobs() + QStringLiteral("a file")).open(QIODevice::WriteOnly));
    const QString whose = QStringLiteral("yours");
    for (const auto &[name, what] : {std::pair{QStringLiteral("again1"), QStringLiteral("a folder")},
                                     std::pair{QStringLiteral("a file"), QStringLiteral("a file")},
                                     std::pair{QStringLiteral("Database"), QStringLiteral("a folder")}}) {
        SCOPED_TRACE(name.toStdString());
        const QString said =
            QStringLiteral("Job name '%1' exists (%2 of %3): running the default job").arg(name, what, whose);
        Remote("START!" + name.toLatin1());
        ASSERT_TRUE(WaitFor([&] { return P().Running() && P().LogLines().contains(said); }))
            << P().LogLines().join(u'\n').toStdString();
        EXPECT_EQ(P().JobFolder(), JobFolder(QStringLiteral("default")));
        EXPECT_TRUE(P().Status().endsWith(QStringLiteral(" | ") + said)) << P().Status().toStdString();
        Remote("STOP!");
        ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
        EXPECT_TRUE(P().Status().endsWith(QStringLiteral(" | ") + said)) << P().Status().toStdString();
    }
    // A new name says nothing of the kind.
    Remote("START!fresh");
    ASSERT_TRUE(WaitFor([this] { return P().Running(); }));
    EXPECT_EQ(P().JobFolder(), JobFolder(QStringLiteral("fresh")));
    EXPECT_FALSE(P().Status().contains(QStringLiteral("exists"))) << P().Status().toStdString();
    Remote("STOP!");
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    EXPECT_EQ(P().LogLines().filter(QStringLiteral("exists (")).size(), 3);
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();
}

// A line controller that repeats a job name whose folder exists (daily,
// after every restart): each START! runs the default job, and each run's
// rows, summary and notes stay, the earlier run's under names of their own.
// Before, the second run started default.csv anew and took away the first
// run's notes; its summary was replaced.
TEST_F(MainWindow, RemoteStartsOfATakenNameKeepEveryRunsFiles)
{
    Open();
    ASSERT_TRUE(QDir().mkpath(JobFolder(QStringLiteral("J1"))));
    const QString folder = JobFolder(QStringLiteral("default"));
    std::vector<QByteArray> csv, html;
    for (const char *notes : {"first run", "second run"}) {
        SCOPED_TRACE(notes);
        Remote("START!J1");
        ASSERT_TRUE(WaitFor([this] { return P().Running(); }));
        ASSERT_NO_FATAL_FAILURE(WaitForRows(3));
        Remote(QByteArray("STOP!") + notes);
        ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
        csv.push_back(ReadFile(folder + QStringLiteral("default.csv")));
        html.push_back(ReadFile(folder + QStringLiteral("default.html")));
        EXPECT_EQ(ReadFile(folder + QStringLiteral("default.txt")), QByteArray(notes) + "\r\n");
    }
    const QStringList kept = QDir(folder).entryList({QStringLiteral("default *")}, QDir::Files, QDir::Name);
    ASSERT_EQ(kept.size(), 3) << kept.join(u' ').toStdString();
    for (const QString &name : kept) {
        const QByteArray bytes = ReadFile(folder + name);
        if (name.endsWith(QStringLiteral(".csv")))
            EXPECT_EQ(bytes, csv[0]);
        else if (name.endsWith(QStringLiteral(".html")))
            EXPECT_EQ(bytes, html[0]);
        else
            EXPECT_EQ(bytes, "first run\r\n");
    }
    EXPECT_NE(csv[0], QByteArray());
    EXPECT_EQ(ReadFile(folder + QStringLiteral("default.csv")), csv[1]);
    EXPECT_EQ(P().LogLines().filter(QStringLiteral("The earlier run of job 'default' is kept as ")).size(), 1)
        << P().LogLines().join(u'\n').toStdString();
}

// README's old advice for the conveyor (a 13-digit Data, whose check digit
// the conveyor counts up): every label after the first carries no code the
// reader can read. The grid's count says so, and the summary counts them.
// Before, both named only the one code read, "Passed codes 1 (100.0%)".
TEST_F(MainWindow, LabelsWithoutAReadableCodeAreCountedBesideTheGrid)
{
    std::ofstream(QFile::encodeName(folders.user + QStringLiteral("Reader.ini")).toStdString())
        << "[Line]\nScenario=inline\nScanInterval=0\nData=5012345678900\nIncrement=1\n"
           "LabelLength=80\nGapLength=40\nBeltSpeed=100\nScanRate=200\n";
    Open();
    Remote("START!blank labels");
    ASSERT_TRUE(WaitFor([this] { return P().Running(); }));
    ASSERT_TRUE(WaitFor([this] { return P().FailedText().contains(QStringLiteral("without a readable code: 3 ")); }))
        << P().FailedText().toStdString();
    // The labels go on passing: the count and the last label agree (label 1
    // carried the one code).
    const QRegularExpressionMatch counted =
        QRegularExpression(QStringLiteral("^Failed scans: 0; labels without a readable code: (\\d+) \\(the last: "
                                          "label (\\d+)\\)$"))
            .match(P().FailedText());
    ASSERT_TRUE(counted.hasMatch()) << P().FailedText().toStdString();
    EXPECT_EQ(counted.captured(2).toInt(), counted.captured(1).toInt() + 1);
    Remote("STOP!");
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    const QByteArray html = ReadFile(JobFolder(QStringLiteral("blank labels")) + QStringLiteral("blank labels.html"));
    EXPECT_TRUE(html.contains("<tr><th align=left>Labels without a readable code <td align=right>"))
        << html.toStdString();
}

// A power cut ends a job without its end: its lock file stays and it has no
// summary. The next start makes the summary from the job's CSV file and
// says so; a job whose lock another Runwatch holds (it runs) is left alone.
TEST_F(MainWindow, AJobAPowerCutEndedGetsItsSummaryAtTheNextStart)
{
    Open();
    for (const char *name : {"J9", "J10"}) {
        Remote(QByteArray("START!") + name);
        ASSERT_TRUE(WaitFor([this] { return P().Running(); }));
        ASSERT_NO_FATAL_FAILURE(WaitForRows(3));
        Remote("STOP!");
        ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    }
    window.reset();
    // What a power cut leaves: no summary or notes, the lock file.
    for (const QString &name : {QStringLiteral("J9"), QStringLiteral("J10")}) {
        ASSERT_TRUE(QFile::remove(JobFolder(name) + name + QStringLiteral(".html")));
        QFile::remove(JobFolder(name) + name + QStringLiteral(".txt"));
        ASSERT_TRUE(QFile(JobFolder(name) + QLatin1String(kJobLockFile)).open(QIODevice::WriteOnly));
    }
    const QByteArray csv = ReadFile(JobFolder(QStringLiteral("J9")) + QStringLiteral("J9.csv"));
    const int codes = static_cast<int>(csv.count('\n')) - 1;
    ASSERT_GE(codes, 3);
    LockHolder running(JobFolder(QStringLiteral("J10")) + QLatin1String(kJobLockFile));
    ASSERT_TRUE(running.Held());

    Open();
    const QString html = JobFolder(QStringLiteral("J9")) + QStringLiteral("J9.html");
    EXPECT_EQ(P().LogLines().filter(QStringLiteral("ended without its end")),
              QStringList{QStringLiteral("Job 'J9' ended without its end (a power cut?): its summary is made from its "
                                         "CSV file: ")
                          + html});
    const QByteArray summary = ReadFile(html);
    EXPECT_TRUE(summary.contains("<tr><th align=left>Number of codes <td align=right>" + QByteArray::number(codes)))
        << summary.toStdString();
    EXPECT_TRUE(
        summary.contains("<tr><th align=left>Passed codes <td align=right>" + QByteArray::number(codes) + " (100.0%)"))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("this summary was made from its CSV file at Runwatch's next start"))
        << summary.toStdString();
    EXPECT_FALSE(QFile::exists(JobFolder(QStringLiteral("J9")) + QLatin1String(kJobLockFile)));
    EXPECT_FALSE(QFile::exists(JobFolder(QStringLiteral("J10")) + QStringLiteral("J10.html")));
}

// A START! while the disk is full: the job cannot start, and the last
// job's summary and notes that wait for its folder stay kept (before: "are
// lost"). The program's end with the disk still full puts them in the
// operator's documents folder and names the place.
TEST_F(MainWindow, SummaryAndNotesAFullDiskRefusedAreNeverGivenUp)
{
    Open();
    P().SetEndFilesRetry(3600000);
    Remote("START!J6");
    ASSERT_TRUE(WaitFor([this] { return P().Running(); }));
    ASSERT_NO_FATAL_FAILURE(WaitForRows(2));
    qvtest::SaveFaultsEnd end;
    // Every file but those of the documents folder itself.
    const std::string documents = QFile::encodeName(folders.documents + QStringLiteral("Runwatch job ")).toStdString();
    qvsave::testing::SetFault([documents](qvsave::Step at, const std::string &path) {
        return at == qvsave::Step::Write && path.rfind(documents, 0) != 0 ? ENOSPC : 0;
    });
    Remote("STOP!roll changed");
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    ASSERT_TRUE(P().EndFilesKept());
    Remote("START!J7");
    ASSERT_TRUE(WaitFor([this] { return !P().LogLines().filter(QStringLiteral("J7")).isEmpty() && !P().Running(); }))
        << P().LogLines().join(u'\n').toStdString();
    EXPECT_TRUE(P().EndFilesKept()) << P().LogLines().join(u'\n').toStdString();
    EXPECT_TRUE(P().LogLines().filter(QStringLiteral("are lost")).isEmpty())
        << P().LogLines().join(u'\n').toStdString();

    ASSERT_TRUE(P().CloseRequested());
    const QStringList put = QDir(folders.documents).entryList({QStringLiteral("Runwatch job J6 ended *")}, QDir::Files);
    ASSERT_EQ(put.size(), 2) << P().LogLines().join(u'\n').toStdString();
    const QString base = folders.documents + put[0].chopped(put[0].size() - put[0].lastIndexOf(u'.'));
    EXPECT_EQ(ReadFile(base + QStringLiteral(".txt")).left(14), "roll changed\r\n");
    EXPECT_TRUE(ReadFile(base + QStringLiteral(".html")).contains("Job: J6"));
    EXPECT_EQ(P().LogLines().filter(QStringLiteral("are written to ") + base + QStringLiteral(" (.html, .txt)")).size(),
              1)
        << P().LogLines().join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(JobFolder(QStringLiteral("J6")) + QStringLiteral("J6.html")));
}

// "." and ".." name the job root and the folder above it, not a job's
// folder: a remote START! of them is refused with a sentence of its own, in
// the log and the status panel, as the job name dialog refuses them (and
// asks again); no job runs and nothing is made. Before, in a job root not
// made yet the remote one said "Error creating job directory! (...):
// Invalid argument".
TEST_F(MainWindow, DotNamesAreRefusedWithASentenceOfTheirOwn)
{
    const QString root = dir.filePath(QStringLiteral("new jobs/"));
    WriteSettings("", "JobPath=" + QFile::encodeName(root).toStdString() + "\n");
    Open();
    const QString dot = QStringLiteral("\".\" names the job root itself, not a folder of the job's own"),
                  dots = QStringLiteral("\"..\" names the folder above the job root, not a folder of the job's own");
    for (const auto &[name, why] : {std::pair{QStringLiteral("."), dot}, std::pair{QStringLiteral(".."), dots}}) {
        SCOPED_TRACE(name.toStdString());
        const QString refusal = QStringLiteral("Remote job name refused: ") + why;
        Remote("START! " + name.toLatin1() + " ");
        ASSERT_TRUE(WaitFor([&] { return P().LogLines().contains(refusal); }))
            << P().LogLines().join(u'\n').toStdString();
        EXPECT_EQ(P().Status(), refusal);
        EXPECT_FALSE(P().Running());
        EXPECT_EQ(RemoteJobNameRefusal(name), refusal);
    }
    // Only the default database's folder, which the start-up made.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Database")});
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();

    window->jobNames = {QStringLiteral("."), QStringLiteral(" .. "), QStringLiteral("Lot7")};
    window->ALGo->trigger();
    ASSERT_TRUE(P().Running());
    EXPECT_EQ(window->messages,
              (QStringList{QStringLiteral("Job name refused: ") + dot, QStringLiteral("Job name refused: ") + dots}));
    EXPECT_EQ(P().JobFolder(), root + QStringLiteral("Lot7/"));
    window->notes.reset();
    StopAndWait();
}

// Another operator of the group at a job root that the group shares (root's,
// the group may write it, sticky as README sets it up) or that he owns. Where root can switch users he
// acts as uid 65534 with real permissions; elsewhere the test acts for him
// and his folders' owner is faked (the rule judges owners and modes).
class SharedJobRoot : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        real_ = ::geteuid() == 0;
        // Both operators get through the test's folder to the job roots.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        shared_ = dir.filePath(QStringLiteral("shared jobs/"));
        his_ = dir.filePath(QStringLiteral("his jobs/"));
        precious_ = dir.filePath(QStringLiteral("victim/Documents/precious/"));
        for (const QString &folder : {shared_, his_, precious_})
            ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(precious_).constData(), 0700), 0);
        if (real_) {
            ASSERT_EQ(::chown(QFile::encodeName(shared_).constData(), 0, qvtest::kSecondGroup), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(shared_).constData(), 03775), 0);
            ASSERT_EQ(::chown(QFile::encodeName(his_).constData(), qvtest::kSecondUser, qvtest::kSecondGroup), 0);
        } else {
            ASSERT_EQ(::chmod(QFile::encodeName(shared_).constData(), 01777), 0);
        }
    }
    void TearDown() override
    {
        qvsave::testing::SetFakeOwner(nullptr);
        MainWindow::TearDown();
    }
    // What the other operator does; its exit status when acted as him.
    int AsOther(const std::function<int()> &act)
    {
        if (!real_)
            return act();
        const int status = qvtest::RunAsSecondUser(act);
        return status == -1 ? act() : status;
    }
    // His folders (`his_`, and what he makes in the shared root) are his
    // where the test acts for him.
    void FakeHisFolders(const QStringList &folders)
    {
        if (real_)
            return;
        std::vector<std::string> his;
        for (const QString &folder : folders)
            his.push_back(QFile::encodeName(QFileInfo(folder).canonicalFilePath()).toStdString());
        const unsigned other = qvtest::OtherOperator();
        qvsave::testing::SetFakeOwner([his, other](const std::string &path, unsigned real) {
            return std::find(his.begin(), his.end(), path) != his.end() ? other : real;
        });
    }
    QStringList Precious() const
    {
        return QDir(precious_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    bool real_ = false;
    QString shared_, his_, precious_;
};

// The other operator makes a folder in the shared job root at the name of
// the operator's next remote job: that START! is refused, naming his uid,
// and runs no default job in its place; the operator's earlier default run
// keeps every row and its notes. Before, the default job ran instead, its
// CSV file started anew and its notes were removed.
TEST_F(SharedJobRoot, AnotherOperatorsFolderAtTheNextJobsNameRunsNothingOfTheOperators)
{
    if (!real_)
        GTEST_SKIP() << "another operator's folder needs root to give it uid " << qvtest::kSecondUser;
    Open();
    P().MutableOptions().JobPath = shared_;
    Remote("START!");
    ASSERT_TRUE(WaitFor([this] { return P().Running(); }));
    const QString folder = P().JobFolder();
    ASSERT_NO_FATAL_FAILURE(WaitForRows(3));
    Remote("STOP!earlier run");
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    const QStringList files = QDir(folder).entryList(QDir::Files);
    const QByteArray rows = ReadFile(folder + P().JobName() + QStringLiteral(".csv"));
    ASSERT_FALSE(rows.isEmpty());

    ASSERT_EQ(AsOther([this] { return QDir().mkdir(shared_ + QStringLiteral("L5")) ? 0 : 1; }), 0);
    const QString refusal =
        QStringLiteral("Remote job name refused: \"L5\" is a folder of another user (uid %1)").arg(qvtest::kSecondUser);
    Remote("START!L5");
    ASSERT_TRUE(WaitFor([&] { return P().LogLines().contains(refusal); })) << P().LogLines().join(u'\n').toStdString();
    QTest::qWait(200);
    EXPECT_FALSE(P().Running());
    EXPECT_EQ(P().Status(), refusal);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), files);
    EXPECT_EQ(ReadFile(folder + P().JobName() + QStringLiteral(".csv")), rows);
    EXPECT_EQ(ReadFile(folder + P().JobName() + QStringLiteral(".txt")), "earlier run\r\n");
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();
}

// While a remote job runs, its folder is renamed away and a link to a
// private folder put in its place (in a job root of the operator's own, only
// he could; in a shared one, a job root without the sticky bit, now refused,
// let another operator): the job's later scan sets, rows, summary and notes
// all go into the folder it started in, none where the link leads. Before,
// each was made by the folder's path again.
TEST_F(SharedJobRoot, AJobFolderSwappedMidJobKeepsEveryFile)
{
    Open();
    const QString root = dir.filePath(QStringLiteral("own jobs/"));
    P().MutableOptions().JobPath = root;
    Remote("START!Lot7");
    ASSERT_TRUE(WaitFor([this] { return P().Running(); })) << P().LogLines().join(u'\n').toStdString();
    WaitForRows(1);
    const QByteArray job = QFile::encodeName(root + QStringLiteral("Lot7")),
                     away = QFile::encodeName(root + QStringLiteral("Lot7.away")),
                     precious = QFile::encodeName(precious_);
    ASSERT_EQ(::rename(job.constData(), away.constData()), 0);
    ASSERT_EQ(::symlink(precious.constData(), job.constData()), 0);
    const size_t before = P().Rows().size();
    WaitForRows(before + 2);
    // Nothing the job holds open lies where the link leads.
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        EXPECT_FALSE(fd.symLinkTarget().startsWith(QFileInfo(precious_).canonicalFilePath()))
            << fd.symLinkTarget().toStdString();
    Remote("STOP!swapped at code 1");
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    EXPECT_TRUE(Precious().isEmpty()) << Precious().join(u' ').toStdString();
    const QString kept = QFile::decodeName(away) + u'/';
    for (const char *file : {"Lot7.csv", "Lot7.html", "Lot7.txt"})
        EXPECT_TRUE(QFile::exists(kept + QLatin1String(file))) << file;
    // SaveAll=2: a scan set per code, the later ones too.
    EXPECT_GE(QDir(kept).entryList({QStringLiteral("*.scn")}, QDir::Files).size(), static_cast<qsizetype>(before + 1));
    const auto codes =
        std::count_if(P().Rows().begin(), P().Rows().end(), [](const QStringList &row) { return !row.isEmpty(); });
    EXPECT_EQ(ReadFile(kept + QStringLiteral("Lot7.csv")).count("\r\n"), codes + 1);
    EXPECT_FALSE(QFile::exists(kept + QLatin1String(kJobLockFile)));
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();
}

// A job root that other operators can write without the sticky bit, or
// that another operator owns, runs no job: Go and START! say why and how to
// set it up, and Setup does not take it; a sticky one shared by the group
// runs jobs. Before, jobs ran there and another operator could swap a job's
// folder mid-job.
TEST_F(SharedJobRoot, JobRootsOthersCanReplaceFoldersInAreRefused)
{
    const QString open = dir.filePath(QStringLiteral("open jobs/"));
    ASSERT_TRUE(QDir().mkpath(open));
    if (real_) {
        ASSERT_EQ(::chown(QFile::encodeName(open).constData(), 0, qvtest::kSecondGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 02775), 0);
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    }
    FakeHisFolders({his_});
    WriteSettings("", "JobPath=" + QFile::encodeName(open).toStdString() + "\n");
    Open();
    const unsigned his = real_ ? qvtest::kSecondUser : qvtest::OtherOperator();
    struct Case {
        QString root;
        QString refusal;
    };
    const std::vector<Case> cases = {
        {open, QStringLiteral("The job root \"%1\" lacks the sticky bit (mode %2): any operator who can write it can "
                              "delete or replace another operator's job folders in it; set it up as root:<group> "
                              "with mode 3775%3")
                   .arg(open, real_ ? QStringLiteral("2775") : QStringLiteral("0777"),
                        real_ ? QString() : QStringLiteral(", or keep it the operator's alone with mode 755"))},
        {his_, QStringLiteral("The job root \"%1\" belongs to another user (uid %2): he can delete or replace the "
                              "job folders in it; set it up as root:<group> with mode 3775")
                   .arg(his_)
                   .arg(his)},
        {shared_, QString()},
    };
    // The start-up says why, and makes no Database folder there. Before,
    // the test opening of the default database made one in such a root.
    ASSERT_TRUE(WaitFor([this] { return !window->messages.isEmpty(); }));
    EXPECT_EQ(window->messages, QStringList{cases[0].refusal});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.root.toStdString());
        EXPECT_EQ(JobRootRefusal(c.root), c.refusal);
        qvsave::HeldFolder database;
        EXPECT_EQ(HoldDatabaseFolder(c.root + QStringLiteral("Database"), database), c.refusal);
        EXPECT_EQ(QFileInfo::exists(c.root + QStringLiteral("Database")), c.refusal.isEmpty());
        P().MutableOptions().JobPath = c.root;
        Remote("START!Lot8");
        if (c.refusal.isEmpty()) {
            ASSERT_TRUE(WaitFor([this] { return P().Running(); })) << P().LogLines().join(u'\n').toStdString();
            Remote("STOP!");
            ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
            EXPECT_TRUE(QFile::exists(c.root + QStringLiteral("Lot8/Lot8.html")));
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return P().LogLines().contains(c.refusal); }, 10000))
            << P().LogLines().join(u'\n').toStdString();
        EXPECT_EQ(P().Status(), c.refusal);
        EXPECT_FALSE(P().Running());
        EXPECT_FALSE(QFileInfo::exists(c.root + QStringLiteral("Lot8")));
        window->messages.clear();
        window->jobNames = {QStringLiteral("Lot9")};
        window->ALGo->trigger();
        ASSERT_TRUE(WaitFor([this] { return !window->messages.isEmpty(); }));
        EXPECT_EQ(window->messages, QStringList{c.refusal});
        EXPECT_FALSE(P().Running());
        EXPECT_FALSE(QFileInfo::exists(c.root + QStringLiteral("Lot9")));
    }
}

// In README's shared job root the other operator came first: his Runwatch
// made the default database's folder and the default job's folder (an
// older version's "Database" and "default", or his own of today), his
// database holding his codes. The operator's job with duplicate checking
// and his default job run there all the same, each in folders of his own
// named after him, and nothing of his goes into the other's. Before, the
// first operator's "Database" and "default" were refused to every other
// one: "the folder .../Database belongs to another user", at every start
// and at every job with duplicate checking, and his default job too.
TEST_F(SharedJobRoot, EveryOperatorRunsHisDefaultJobWithDuplicateCheckingWhoeverCameFirst)
{
    const QString other = real_ ? QStringLiteral("nobody") : QStringLiteral("someone");
    QStringList his;
    for (const QString &name : {QStringLiteral("Database"), QStringLiteral("default"),
                                QStringLiteral("Database-") + other, QStringLiteral("default-") + other})
        his += shared_ + name;
    const std::string content = "his database with his codes";
    ASSERT_EQ(AsOther([&] {
                  for (const QString &folder : his)
                      if (::mkdir(QFile::encodeName(folder).constData(), 0755) != 0)
                          return 1;
                  for (const QString &database : {his[0], his[2]})
                      std::ofstream(QFile::encodeName(database + QStringLiteral("/inline.sqlite3")).toStdString())
                          << content;
                  return 0;
              }),
              0);
    FakeHisFolders(his);
    WriteSettings("", "Duplicate=0\nJobPath=" + QFile::encodeName(shared_).toStdString() + "\n");
    Open();
    EXPECT_FALSE(P().DatabaseFailed());
    EXPECT_EQ(P().Options().DBFileName, shared_ + QStringLiteral("Database-%1/inline.sqlite3").arg(OperatorTag()));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Remote("START!");
        ASSERT_TRUE(WaitFor([this] { return P().Running(); })) << P().LogLines().join(u'\n').toStdString();
        ASSERT_NO_FATAL_FAILURE(WaitForRows(2));
        EXPECT_EQ(P().JobFolder(), shared_ + QStringLiteral("default-%1/").arg(OperatorTag()));
        // Each label's code is new to the job: the other's codes count for
        // nothing.
        EXPECT_EQ(P().Rows()[1][8], QStringLiteral("Pass")) << P().Rows()[1].join(u',').toStdString();
        Remote("STOP!");
        ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    }
    const QString own = shared_ + QStringLiteral("default-%1/default-%1").arg(OperatorTag());
    EXPECT_GE(ReadFile(own + QStringLiteral(".csv")).count('\n'), 3);
    EXPECT_TRUE(QFile::exists(own + QStringLiteral(".html")));
    for (const QString &database : {his[0], his[2]})
        EXPECT_EQ(QDir(database).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("inline.sqlite3")});
    for (const QString &folder : {his[1], his[3]})
        EXPECT_TRUE(QDir(folder).isEmpty()) << folder.toStdString();
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();
}

// The other operator makes the operator's own folders in the shared job
// root before him (he can name them): the default job and the duplicates
// database are refused with the reason and what to do, at the start-up
// once, and nothing of the operator's goes into his folders. A job name
// that is an operator's default folder there is no job's name: taken by
// another, that operator's default job would be refused.
TEST_F(SharedJobRoot, TheOperatorsOwnFoldersMadeByAnotherAreRefusedWithWhatToDo)
{
    const QString database = shared_ + QStringLiteral("Database-%1").arg(OperatorTag());
    const QString job = shared_ + QStringLiteral("default-%1/").arg(OperatorTag());
    ASSERT_EQ(AsOther([&] {
                  for (const QString &folder : {database, job})
                      if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0
                          || ::chmod(QFile::encodeName(folder).constData(), 0777) != 0)
                          return 1;
                  return 0;
              }),
              0);
    FakeHisFolders({database, job});
    WriteSettings("", "Duplicate=0\nJobPath=" + QFile::encodeName(shared_).toStdString() + "\n");
    Open();
    const unsigned uid = real_ ? qvtest::kSecondUser : qvtest::OtherOperator();
    const QString path = database + QStringLiteral("/inline.sqlite3");
    const QString why = QStringLiteral("the folder %1 belongs to another user (uid %2); ").arg(database).arg(uid)
                        + QLatin1String(kDatabaseRefusalFix);
    ASSERT_TRUE(WaitFor([this] { return !window->messages.isEmpty(); }));
    EXPECT_EQ(window->messages,
              QStringList{QStringLiteral("Failed to open the duplicates database \"%1\": %2").arg(path, why)});
    window->messages.clear();
    Remote("START!Lot10");
    const QString refusal =
        QStringLiteral("Job 'Lot10' not started: Cannot open the duplicates database \"%1\": %2").arg(path, why);
    ASSERT_TRUE(WaitFor([&] { return P().LogLines().contains(refusal); }, 10000))
        << P().LogLines().join(u'\n').toStdString();
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    EXPECT_FALSE(QFileInfo::exists(shared_ + QStringLiteral("Lot10")));

    P().MutableOptions().Duplicate = true;
    const QString jobRefusal = QStringLiteral("Error creating job directory! (%1): it belongs to another user (uid "
                                              "%2); he or the administrator can remove it, or choose another job name "
                                              "or job folder")
                                   .arg(job)
                                   .arg(uid);
    Remote("START!");
    ASSERT_TRUE(WaitFor([&] { return P().LogLines().contains(jobRefusal); }, 10000))
        << P().LogLines().join(u'\n').toStdString();
    EXPECT_EQ(P().Status(), jobRefusal);
    EXPECT_FALSE(P().Running());
    // At the window, in its box.
    window->jobNames = {QString()};
    window->ALGo->trigger();
    ASSERT_TRUE(WaitFor([this] { return !window->messages.isEmpty(); }));
    EXPECT_EQ(window->messages, QStringList{jobRefusal});
    for (const QString &folder : {database, job})
        EXPECT_TRUE(QDir(folder).isEmpty()) << folder.toStdString();

    // An operator's default folder is no job's name there; any other is.
    window->messages.clear();
    const QString other = QStringLiteral("default-%1").arg(qvtest::kThirdUser);
    const QString kept = QStringLiteral("in a job root the operators share, \"%1\" is the folder of the default job "
                                        "of the operator %2")
                             .arg(other)
                             .arg(qvtest::kThirdUser);
    Remote("START!" + other.toLatin1());
    ASSERT_TRUE(WaitFor([&] { return P().LogLines().contains(QStringLiteral("Remote job name refused: ") + kept); }))
        << P().LogLines().join(u'\n').toStdString();
    EXPECT_FALSE(P().Running());
    window->jobNames = {QStringLiteral("Database-root"), QStringLiteral("default-line4")};
    window->ALGo->trigger();
    ASSERT_TRUE(P().Running());
    EXPECT_EQ(window->messages,
              QStringList{QStringLiteral("Job name refused: in a job root the operators share, \"Database-root\" is "
                                         "the folder of the default duplicates database of the operator root")});
    EXPECT_EQ(P().JobFolder(), shared_ + QStringLiteral("default-line4/"));
    window->notes.reset();
    StopAndWait();
    EXPECT_FALSE(QFileInfo::exists(shared_ + other));
}

// A job root in which no file can be made: the activation names the folder
// and the system's reason, not the duplicates database kept there.
TEST_F(MainWindow, JobRootThatCannotBeWrittenIsNamedAtActivation)
{
    const QString file = dir.filePath(QStringLiteral("a file"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    const QString root = file + QStringLiteral("/jobs/");
    WriteSettings("", "JobPath=" + root.toStdString() + "\n");
    Open();
    ASSERT_TRUE(WaitFor([this] { return !window->messages.isEmpty(); }));
    EXPECT_EQ(window->messages, QStringList{QStringLiteral("The job folder %1 cannot be written: Not a directory.\n\r"
                                                           "Choose another job folder in the setup dialog.")
                                                .arg(root)});
    EXPECT_TRUE(P().DatabaseFailed());
}

// A job root, a job's folder or a Database folder Runwatch makes is the
// operator's alone whatever his umask: mode 755, and 2755 in a
// set-group-ID job root (its files keep the root's group). Before, a job's
// folder was made 0777 less the umask: under umask 002 the other operator
// of the group could take the job's CSV file from it and put his own in
// its place. A job folder that others can write already is refused.
TEST(JobRoot, WhatRunwatchMakesIsTheOperatorsAloneWhateverTheUmask)
{
    for (const mode_t mask : {mode_t{002}, mode_t{077}, mode_t{0}}) {
        for (const bool setGroupId : {false, true}) {
            SCOPED_TRACE(QStringLiteral("umask %1, %2")
                             .arg(mask, 3, 8, QLatin1Char('0'))
                             .arg(setGroupId ? QStringLiteral("set-group-ID root") : QStringLiteral("plain root"))
                             .toStdString());
            QTemporaryDir dir;
            const QString root = dir.filePath(QStringLiteral("jobs/"));
            if (setGroupId) {
                ASSERT_TRUE(QDir().mkpath(root));
                ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 02755), 0);
            }
            const mode_t old = ::umask(mask);
            qvsave::HeldFolder held, database, job;
            const QString rootWhy = HoldJobRoot(root, held);
            const QString databaseWhy = HoldDatabaseFolder(root + QStringLiteral("Database"), database);
            const QString jobWhy = rootWhy.isEmpty() ? HoldJobFolder(held, QStringLiteral("Lot7"), job) : QString();
            ::umask(old);
            EXPECT_EQ(rootWhy, QString());
            EXPECT_EQ(databaseWhy, QString());
            EXPECT_EQ(jobWhy, QString());
            const mode_t made = setGroupId ? 02755 : 0755;
            const std::pair<QString, mode_t> folders[] = {{root, setGroupId ? 02755 : 0755},
                                                          {root + QStringLiteral("Database"), made},
                                                          {root + QStringLiteral("Lot7"), made}};
            for (const auto &[folder, mode] : folders) {
                struct stat st {};
                ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, mode) << folder.toStdString();
            }
        }
    }
    // One of an older version's, open to the group: refused, and left as
    // it is.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("jobs/"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("default")));
    ASSERT_EQ(::chmod(QFile::encodeName(root + QStringLiteral("default")).constData(), 02775), 0);
    qvsave::HeldFolder held, job;
    ASSERT_EQ(HoldJobRoot(root, held), QString());
    EXPECT_EQ(HoldJobFolder(held, QStringLiteral("default"), job),
              QStringLiteral("other users can write it (mode 2775) and could take or replace the job's files; take "
                             "their write permission away (chmod go-w) once its files are checked, or remove it"));
    EXPECT_FALSE(job.IsOpen());
}

TEST(JobRoot, WhyNoFileCanBeMadeInIt)
{
    QTemporaryDir dir;
    const QString base = dir.path() + u'/';
    ASSERT_TRUE(QFile(base + QStringLiteral("file")).open(QIODevice::WriteOnly));
    const QString readOnly = base + QStringLiteral("read only");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    struct Case {
        QString folder;
        QString reason;
    };
    const std::vector<Case> cases = {
        {base, {}},
        {base + QStringLiteral("new/jobs f\u00FCr Linie 4/"), {}},  // made
        {base + QStringLiteral("file/jobs/"), QStringLiteral("Not a directory")},
        {base + QStringLiteral("file"), QStringLiteral("Not a directory")},
        // The system lets root write anywhere.
        {readOnly, geteuid() == 0 ? QString() : QStringLiteral("Permission denied")},
        {readOnly + QStringLiteral("/jobs"), geteuid() == 0 ? QString() : QStringLiteral("Permission denied")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(FolderWriteFailure(c.folder), c.reason);
        if (c.reason.isEmpty()) {
            EXPECT_TRUE(QFileInfo(c.folder).isDir());
            // The probe file went again.
            EXPECT_TRUE(
                QDir(c.folder).entryList({QStringLiteral(".runwatch-*")}, QDir::Hidden | QDir::Files).isEmpty());
        }
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A home folder, a job root, a job name or a plug-in name holding letters
// beyond ASCII (a remote name comes in Windows-1252): the job's folder
// bears the name as the file system spells it, every scan set the job
// asks for is saved in it and named in the grid and the CSV file, and no
// box comes up.
struct AccentedJob {
    const char *label;
    QString home;        // below the test's folder
    QString jobRoot;     // below the test's folder; empty: the home's "Inline Jobs"
    QString typedName;   // the job name dialog's answer; empty: a remote START
    QByteArray remote;   // the remote START's name as sent
    QString folderName;  // the job's folder
    QString plugin;      // a copy of the isbn plug-in by this name; empty: none
};

void PrintTo(const AccentedJob &job, std::ostream *out)
{
    *out << job.label;
}

class AccentedFolders : public MainWindow, public ::testing::WithParamInterface<AccentedJob> {};

TEST_P(AccentedFolders, EveryScanSetIsSavedWithoutABox)
{
    const AccentedJob &c = GetParam();
    MakeHome(dir.filePath(c.home) + u'/');
    std::string plugins, jobRoot;
    if (!c.plugin.isEmpty()) {
        folders.program = dir.filePath(c.home) + QStringLiteral("/Programme f\u00FCr Linie 4/");
        ASSERT_TRUE(QDir().mkpath(folders.program));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_PROGRAM_DIR "/isbn.qmx"), folders.program + c.plugin + ".qmx"));
        plugins = "[Plugins]\n" + StringToWin1252(c.plugin).toStdString() + "=1\n";
    }
    const QString root = c.jobRoot.isEmpty() ? folders.InlineJobs() : dir.filePath(c.jobRoot) + u'/';
    if (!c.jobRoot.isEmpty())
        jobRoot = "JobPath=" + StringToWin1252(root).toStdString() + "\n";
    WriteSettings(plugins, jobRoot);
    Open();
    window->realBoxes = true;
    ModalWatch modals;
    const bool remote = c.typedName.isEmpty();
    if (remote) {
        Remote("START!" + c.remote);
    } else {
        window->jobNames = {c.typedName};
        window->ALGo->trigger();
    }
    ASSERT_TRUE(WaitFor([this] { return P().Running(); }));
    const QString folder = root + c.folderName + u'/';
    EXPECT_EQ(P().JobFolder(), folder);
    WaitForRows(2);
    if (remote) {
        Remote("STOP!");
        ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    } else {
        window->notes.reset();
        StopAndWait();
    }
    EXPECT_TRUE(QDir(root).entryList(QDir::Dirs).contains(c.folderName));

    const int filename = P().ColumnCount() - 1;
    const auto &rows = P().Rows();
    const QList<QByteArray> csv = ReadFile(folder + c.folderName + QStringLiteral(".csv")).split('\n');
    ASSERT_GE(csv.size(), static_cast<qsizetype>(rows.size()) + 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const QString name = QStringLiteral("%1.scn").arg(i + 1, 6, 10, QLatin1Char('0'));
        ASSERT_EQ(rows[i].size(), P().ColumnCount());
        EXPECT_EQ(rows[i][filename], name);
        EXPECT_TRUE(QFile::exists(folder + name));
        const QStringList line = SplitCommaText(Win1252ToString(csv[static_cast<qsizetype>(i) + 1].trimmed()));
        EXPECT_EQ(line.value(filename), name) << csv[static_cast<qsizetype>(i) + 1].toStdString();
        if (!c.plugin.isEmpty()) {
            EXPECT_TRUE(rows[i][9].startsWith(QStringLiteral("Passed: "))) << rows[i][9].toStdString();
        }
    }
    EXPECT_TRUE(modals.seen.isEmpty()) << modals.seen.join(u'\n').toStdString();
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Runwatch, AccentedFolders,
                         ::testing::Values(AccentedJob{"AccentedHome",
                                                       QStringLiteral("jos\u00E9"),
                                                       {},
                                                       QStringLiteral("shift1"),
                                                       {},
                                                       QStringLiteral("shift1"),
                                                       {}},
                                           AccentedJob{"AccentedJobRoot",
                                                       QStringLiteral("home"),
                                                       QStringLiteral("Jobs f\u00FCr Linie 4"),
                                                       QStringLiteral("batch"),
                                                       {},
                                                       QStringLiteral("batch"),
                                                       {}},
                                           AccentedJob{"AccentedTypedName",
                                                       QStringLiteral("home"),
                                                       {},
                                                       QStringLiteral("Lot \u00E9t\u00E9"),
                                                       {},
                                                       QStringLiteral("Lot \u00E9t\u00E9"),
                                                       {}},
                                           AccentedJob{"RemoteNameInWindows1252",
                                                       QStringLiteral("jos\u00E9"),
                                                       {},
                                                       {},
                                                       "Lot \xE9t\xE9",
                                                       QStringLiteral("Lot \u00E9t\u00E9"),
                                                       {}},
                                           AccentedJob{"AccentedPlugin",
                                                       QStringLiteral("home"),
                                                       {},
                                                       QStringLiteral("plug"),
                                                       {},
                                                       QStringLiteral("plug"),
                                                       QStringLiteral("pr\u00FCfung")}),
                         [](const ::testing::TestParamInfo<AccentedJob> &info) {
                             return std::string(info.param.label);
                         });

// The job name dialog applies the rule a remote START's name meets: a name
// the job's files cannot carry is refused before its folder is made, and
// the dialog asks again.
TEST_F(MainWindow, JobNameDialogRefusesNamesTheJobsFilesCannotCarry)
{
    Open();
    const QString tooLong(251, u'x'), longest(250, u'x');
    window->jobNames = {tooLong, QStringLiteral("tab\there"), QStringLiteral(" ") + longest};
    window->ALGo->trigger();
    ASSERT_TRUE(P().Running());
    EXPECT_EQ(window->messages,
              (QStringList{QStringLiteral("Job name refused: it is 251 bytes long on disk, more than 250"),
                           QStringLiteral("Job name refused: it holds a control character")}));
    EXPECT_FALSE(QFileInfo::exists(JobFolder(tooLong)));
    EXPECT_FALSE(QFileInfo::exists(JobFolder(QStringLiteral("tab\there"))));
    EXPECT_EQ(P().JobFolder(), JobFolder(longest));
    WaitForRows(1);
    window->notes.reset();
    StopAndWait();
    EXPECT_TRUE(QFile::exists(JobFolder(longest) + longest + QStringLiteral(".csv")));
    EXPECT_TRUE(QFile::exists(JobFolder(longest) + longest + QStringLiteral(".html")));
}

// A duplicates database that cannot be opened: the activation says so, and
// a job started from the window ends at once with the error's message in a
// box; one started by a remote command says it in the log. The window is
// idle again, ready for the next job.
TEST_F(MainWindow, JobWithoutItsDuplicatesDatabaseEnds)
{
    const QString junk = dir.filePath(QStringLiteral("junk.sqlite3"));
    std::ofstream(junk.toStdString()) << std::string(4096, 'x');
    WriteSettings("", "Duplicate=0\nDefDB=0\nDBFileName=" + junk.toStdString() + "\n");
    Open();
    ASSERT_TRUE(WaitFor([this] { return !window->messages.isEmpty(); }));
    EXPECT_TRUE(window->messages[0].startsWith(QStringLiteral("Failed to open the duplicates database")));
    // The job and the database named: SQLite's text names neither.
    const auto failure = [&junk](const char *job) {
        return QStringLiteral("Job '%1' not started: the duplicates database \"%2\": \"pragma journal_mode=wal\": "
                              "file is not a database")
            .arg(QLatin1String(job), junk);
    };

    window->jobNames = {QStringLiteral("window")};
    window->ALGo->trigger();
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    EXPECT_EQ(window->messages.mid(1), QStringList{failure("window")});
    EXPECT_EQ(P().Status(), failure("window"));
    EXPECT_EQ(window->notesAsked, 0);

    Remote("START!remote");
    ASSERT_TRUE(WaitFor([&] { return P().LogLines().count(failure("remote")) == 1; }))
        << P().LogLines().join(u'\n').toStdString();
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    EXPECT_EQ(window->messages.size(), 2) << window->messages.join(u'\n').toStdString();
    // A refused job leaves no folder: a later START! of that name would run
    // the "default" job.
    for (const QString &job : {QStringLiteral("window"), QStringLiteral("remote")})
        EXPECT_FALSE(QFileInfo::exists(JobFolder(job))) << job.toStdString();
    EXPECT_TRUE(P().Rows().front().isEmpty());
    EXPECT_TRUE(window->ALGo->isEnabled());

    P().MutableOptions().DBFileName = dir.filePath(QStringLiteral("good.sqlite3"));
    Remote("START!remote");
    ASSERT_TRUE(WaitFor([this] { return P().Running(); }));
    EXPECT_EQ(P().JobFolder(), JobFolder(QStringLiteral("remote")));
    Remote("STOP!");
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
}

// A start on a full disk left the default duplicates database as an empty
// file, without its table. Before, every later job with duplicate checking
// was refused ("no such table: main"), across restarts, and the activation
// advised an import from the old format. The file is set up again.
TEST_F(MainWindow, DatabaseFileAFullDiskLeftWithoutItsTableIsSetUpAgain)
{
    WriteSettings("", "Duplicate=0\n");
    const QString database = folders.InlineJobs() + QStringLiteral("Database/inline.sqlite3");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(database).absolutePath()));
    ASSERT_TRUE(QFile(database).open(QIODevice::WriteOnly));
    Open();
    EXPECT_FALSE(P().DatabaseFailed());
    Remote("START!after the full disk");
    ASSERT_NO_FATAL_FAILURE(WaitForRows(2));
    EXPECT_EQ(P().Rows()[1][8], QStringLiteral("Pass")) << P().Rows()[1].join(u',').toStdString();
    Remote("STOP!");
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    EXPECT_TRUE(
        QFile::exists(JobFolder(QStringLiteral("after the full disk")) + QStringLiteral("after the full disk.html")));
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();
}

// A duplicates database that cannot be opened: the activation names the
// cause; the import from the old format is advised only for a file that is
// no database (JobWithoutItsDuplicatesDatabaseEnds).
TEST_F(MainWindow, DatabaseThatCannotBeOpenedIsNamedWithItsCause)
{
    const QString folder = dir.filePath(QStringLiteral("a folder.sqlite3"));
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteSettings("", "Duplicate=0\nDefDB=0\nDBFileName=" + folder.toStdString() + "\n");
    Open();
    ASSERT_TRUE(WaitFor([this] { return !window->messages.isEmpty(); }));
    // The database named once, and what to do. Before, the path came twice
    // and nothing said what to do.
    EXPECT_EQ(window->messages,
              QStringList{QStringLiteral("Failed to open the duplicates database \"%1\": unable to open database file "
                                         "(Is a directory).\n\rChoose another job folder or duplicates database in the "
                                         "setup dialog.")
                              .arg(folder)});
}

// Two Runwatch of one account on one job root (two stations on one share,
// two instances): a job folder whose job the other one runs is refused,
// naming the job and why, in the status panel and in the box or the log;
// the other one's files stay as they are. Before, the second start wrote
// its rows into the first one's CSV file. Once the other one has ended
// (however it ended: the system lets go of its lock), the job runs there.
TEST_F(MainWindow, JobFolderAnotherRunwatchRunsIsRefused)
{
    Open();
    const QString folder = JobFolder(QStringLiteral("default"));
    const QString lockFile = folder + QLatin1String(kJobLockFile);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray rows = "the other job's rows\r\n";
    std::ofstream(QFile::encodeName(folder + QStringLiteral("default.csv")).toStdString()) << rows.toStdString();
    LockHolder other(lockFile);
    ASSERT_TRUE(other.Held());
    const QString refusal = QStringLiteral("Job 'default' not started: another Runwatch runs it in %1").arg(folder);

    window->jobNames = {QStringLiteral("  ")};
    window->ALGo->trigger();
    EXPECT_FALSE(P().Running());
    EXPECT_EQ(window->messages, QStringList{refusal});
    EXPECT_EQ(P().Status(), refusal);

    Remote("START!");
    ASSERT_TRUE(WaitFor([&] { return P().LogLines().contains(refusal); })) << P().LogLines().join(u'\n').toStdString();
    EXPECT_FALSE(P().Running());
    EXPECT_EQ(P().Status(), refusal);
    EXPECT_EQ(window->messages.size(), 1) << "a remote command opens no box";
    EXPECT_EQ(ReadFile(folder + QStringLiteral("default.csv")), rows);

    other.Release();
    Remote("START!");
    ASSERT_TRUE(WaitFor([this] { return P().Running(); }));
    EXPECT_EQ(P().JobFolder(), folder);
    // Now this one holds it: another process is refused it.
    const QStringList tryLock = {QStringLiteral("-n"), QStringLiteral("-E"), QStringLiteral("7"), lockFile,
                                 QStringLiteral("true")};
    EXPECT_EQ(QProcess::execute(QStringLiteral("flock"), tryLock), 7);
    Remote("STOP!");
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
    EXPECT_FALSE(QFile::exists(lockFile)) << "the lock file stays after the job";
    EXPECT_NE(ReadFile(folder + QStringLiteral("default.csv")), rows);
}

// A job that ends on a full disk: its summary and notes wait, the status
// panel keeps the failure (before: "Stopped", and both files were lost),
// and they are written as soon as the folder takes them again, naming the
// rows the CSV file lacks; at the latest when the next job starts.
TEST_F(MainWindow, SummaryAndNotesAFullDiskRefusedAreWrittenLater)
{
    Open();
    for (const bool nextJob : {false, true}) {
        SCOPED_TRACE(nextJob ? "at the next start" : "once the disk takes them");
        P().SetEndFilesRetry(nextJob ? 3600000 : 20);
        const QString name = nextJob ? QStringLiteral("J7") : QStringLiteral("J6");
        const QString base = JobFolder(name) + name;
        Remote("START!" + name.toLatin1());
        ASSERT_TRUE(WaitFor([&] { return P().Running() && P().JobFolder() == JobFolder(name); }));
        ASSERT_NO_FATAL_FAILURE(WaitForRows(1));
        std::optional<qvtest::SaveFault> fullDisk;
        fullDisk.emplace(qvsave::Step::Write, "");
        const size_t rows = P().Rows().size();
        ASSERT_NO_FATAL_FAILURE(WaitForRows(rows + 2));
        Remote("STOP!roll changed");
        ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
        const QString failed = QStringLiteral("Could not write the summary %1.html: No space left on device; "
                                              "Could not write the notes %1.txt: No space left on device")
                                   .arg(base);
        EXPECT_EQ(P().Status(), failed);
        EXPECT_TRUE(P().EndFilesKept());
        EXPECT_FALSE(QFile::exists(base + QStringLiteral(".html")));
        EXPECT_FALSE(QFile::exists(base + QStringLiteral(".txt")));

        fullDisk.reset();
        const QString written = QStringLiteral("The summary and the notes of job '%1' are written now").arg(name);
        if (nextJob) {
            QTest::qWait(100);
            EXPECT_FALSE(QFile::exists(base + QStringLiteral(".html")));
            Remote("START!after " + name.toLatin1());
            ASSERT_TRUE(WaitFor([this] { return P().Running(); }));
        } else {
            ASSERT_TRUE(WaitFor([&] { return P().Status() == written; })) << P().Status().toStdString();
            EXPECT_EQ(P().SummaryPath(), base + QStringLiteral(".html"));
        }
        EXPECT_FALSE(P().EndFilesKept());
        EXPECT_EQ(P().LogLines().count(written), 1) << P().LogLines().join(u'\n').toStdString();
        const QByteArray html = ReadFile(base + QStringLiteral(".html"));
        EXPECT_TRUE(html.contains("<tr><th align=left>Rows missing from the CSV file <td align=right>"))
            << html.toStdString();
        const QByteArray notes = ReadFile(base + QStringLiteral(".txt"));
        EXPECT_TRUE(notes.startsWith("roll changed\r\nRows missing from " + name.toLatin1() + ".csv: "))
            << notes.toStdString();
        if (nextJob) {
            Remote("STOP!");
            ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
        }
    }
}

// When the system will not raise the priority the program runs on at the
// one it has; the log says so once.
TEST_F(MainWindow, RefusedPriorityIsLoggedOnceAndTheProgramRunsOn)
{
    priorityRefusal = QStringLiteral("Could not set process priority! (Permission denied)");
    Open();
    EXPECT_EQ(priorityRaises, 1);
    EXPECT_EQ(P().LogLines().count(priorityRefusal), 1) << P().LogLines().join(u'\n').toStdString();
    window->jobNames = {QStringLiteral("job")};
    window->ALGo->trigger();
    WaitForRows(1);
    window->notes.reset();
    StopAndWait();
    EXPECT_EQ(priorityRaises, 1);
    EXPECT_EQ(P().LogLines().count(priorityRefusal), 1);
}

QStringList Shown(const TLogForm &form)
{
    QStringList lines;
    for (int i = 0; i < form.List->count(); ++i)
        lines += form.List->item(i)->text();
    return lines;
}

// The log window shows the presenter's newest lines: the oldest go past the
// log's capacity, however many lines came, and a new detection starts it
// afresh.
TEST_F(MainWindow, LogWindowShowsTheNewestLines)
{
    Open();
    const TLogForm &form = window->LogForm();
    EXPECT_EQ(Shown(form), P().LogLines());
    const int lines = TLogLines::kCapacity + 10;
    for (int i = 0; i < lines; ++i)
        Q_EMIT P().Server().LogLine(QStringLiteral("line %1").arg(i));
    ASSERT_EQ(P().LogLines().size(), TLogLines::kCapacity);
    EXPECT_EQ(P().LogLines().front(), QStringLiteral("line 10"));
    EXPECT_EQ(P().LogLines().back(), QStringLiteral("line %1").arg(lines - 1));
    EXPECT_EQ(Shown(form), P().LogLines());
    P().InterfaceStartup();
    EXPECT_TRUE(P().LogLines().contains(QStringLiteral("Printer interface initialised!")));
    EXPECT_EQ(P().LogLines().filter(QStringLiteral("line ")).size(), 0);
    EXPECT_EQ(Shown(form), P().LogLines());
}

TEST(LogWindow, FollowsEachChangeOfTheLog)
{
    TLogLines log(3);
    log.Append(QStringLiteral("before"));
    TLogForm form;
    form.Follow(log);
    EXPECT_EQ(Shown(form), QStringList{"before"});
    for (int i = 1; i <= 5; ++i)
        log.Append(QString::number(i));
    EXPECT_EQ(log.Lines(), (QStringList{"3", "4", "5"}));
    EXPECT_EQ(Shown(form), log.Lines());
    // The time-out count rewrites its line.
    log.ReplaceLast(QStringLiteral("TimeOut count: 2"));
    EXPECT_EQ(log.Lines(), (QStringList{"3", "4", "TimeOut count: 2"}));
    EXPECT_EQ(Shown(form), log.Lines());
    log.Clear();
    EXPECT_TRUE(Shown(form).isEmpty());
    log.ReplaceLast(QStringLiteral("after"));
    EXPECT_EQ(Shown(form), QStringList{"after"});
    EXPECT_EQ(log.Lines(), QStringList{"after"});
}

TEST_F(MainWindow, ReaderChangeDuringARunIsDetectedWhenTheRunEnds)
{
    Open();
    window->jobNames = {QStringLiteral("job")};
    P().Go();
    ASSERT_TRUE(P().Running());
    P().DeviceChanged();
    EXPECT_EQ(Openings(device), 1) << "no detection during the run";
    window->notes.reset();
    StopAndWait();
    EXPECT_EQ(Openings(device), 2);
    EXPECT_TRUE(P().ReaderPresent());
    // Idle, a change is detected at once.
    P().DeviceChanged();
    EXPECT_EQ(Openings(device), 3);
}

TEST_F(MainWindow, CloseDuringARunWaitsForTheRunsEnd)
{
    Open();
    window->jobNames = {QStringLiteral("closing")};
    P().Go();
    WaitForRows(1);
    window->notes.reset();
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(WaitFor([this] { return !window->isVisible(); }));
    EXPECT_FALSE(P().Running());
    EXPECT_FALSE(P().ReaderPresent());
    EXPECT_EQ(device.Calls().back(), QStringLiteral("unload"));
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(QFile::exists(JobFolder(QStringLiteral("closing")) + QStringLiteral("closing.html")));
}

TEST_F(MainWindow, FailedCodeSwitchesTheActionLinesAndAsksTheOperator)
{
    // The fixed-scanner rules fail an EAN-13 printed at X = 330 um on its size.
    std::ofstream((folders.user + QStringLiteral("Reader.ini")).toStdString(), std::ios::app) << "XDim=330\n";
    WriteSettings("", "HardAct=1\nLine1Def=0\nLine1Act=1\nLine2Def=0\nLine2Act=0\nActionDelay=2\nScanningEnv=0\n");
    Open();
    EXPECT_TRUE(device.Rts()) << "line 1 at its default Low";
    device.ClearCalls();
    window->jobNames = {QStringLiteral("failing")};
    P().Go();
    WaitForRows(1);
    EXPECT_TRUE(P().Rows()[0][8].startsWith(QStringLiteral("Fail"))) << P().Rows()[0][8].toStdString();
    EXPECT_TRUE(P().RowFailed(1));
    EXPECT_EQ(P().RowColour(1), QColor(255, 112, 112));
    // The second failed code in a row acts: line 1 High, the prompt shown.
    ASSERT_TRUE(WaitFor([this] { return prompt.shows > 0; }));
    EXPECT_GE(P().Rows().size(), 2u);
    EXPECT_FALSE(device.Rts());
    EXPECT_TRUE(device.Dtr());
    EXPECT_EQ(device.Calls().first(), QStringLiteral("rts 0"));
    // Yes puts the lines back to their defaults.
    prompt.Answer(true);
    ASSERT_TRUE(WaitFor([this] { return device.Calls().contains(QStringLiteral("rts 1")); }));
    window->notes.reset();
    StopAndWait();
    EXPECT_TRUE(P().FailedText().startsWith(QStringLiteral("Failed scans: ")));
    EXPECT_NE(P().FailedText(), QStringLiteral("Failed scans: 0"));
}

// A long job keeps only its newest rows in the grid (here five; the CSV
// file has all of them): the grid and its model show codes FirstCode() on,
// the newest one chosen, and "Total scans" and "Failed scans" count every
// code of the job. Before, the grid kept every row of the job, and the
// memory grew with each code.
TEST_F(MainWindow, GridKeepsTheNewestRowsOfALongJob)
{
    // The fixed-scanner rules fail an EAN-13 printed at X = 330 um on its size.
    std::ofstream((folders.user + QStringLiteral("Reader.ini")).toStdString(), std::ios::app) << "XDim=330\n";
    WriteSettings("", "ScanningEnv=0\n");
    Open();
    P().SetGridRowLimit(5);
    window->jobNames = {QStringLiteral("long")};
    window->ALGo->trigger();
    ASSERT_TRUE(WaitFor([this] { return P().FirstCode() > 20; })) << P().Status().toStdString();
    EXPECT_LE(P().Rows().size(), 5u);
    window->notes.reset();
    StopAndWait();

    const auto &rows = P().Rows();
    ASSERT_EQ(rows.size(), 5u);
    const int first = P().FirstCode();
    const int codes = first + 4;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[static_cast<size_t>(i)].value(0), QString::number(first + i));
        EXPECT_EQ(rows[static_cast<size_t>(i)].value(9),
                  QStringLiteral("%1.scn").arg(first + i, 6, 10, QLatin1Char('0')));
        EXPECT_TRUE(P().RowFailed(i + 1));
    }
    EXPECT_EQ(P().SelectedRow(), 5);
    EXPECT_EQ(P().TotalText(), QStringLiteral("Total scans: %1").arg(codes));
    EXPECT_EQ(P().FailedText(), QStringLiteral("Failed scans: %1").arg(codes));
    const QAbstractItemModel *model = window->Grid()->model();
    ASSERT_EQ(model->rowCount(), 5);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QString::number(first));
    EXPECT_EQ(model->data(model->index(4, 0)).toString(), QString::number(codes));
    EXPECT_EQ(window->Grid()->currentIndex().row(), 4);
    const QString base = JobFolder(QStringLiteral("long")) + QStringLiteral("long");
    EXPECT_EQ(ReadFile(base + QStringLiteral(".csv")).count('\n'), codes + 1);
    EXPECT_TRUE(
        ReadFile(base + QStringLiteral(".html"))
            .contains(QStringLiteral("<tr><th align=left>Number of codes <td align=right>%1\r\n").arg(codes).toUtf8()));

    // Without tracking, the rows in sight stay there while older ones leave
    // the grid above them.
    P().SetGridRowLimit(60);
    window->jobNames = {QStringLiteral("long 2")};
    window->ALGo->trigger();
    ASSERT_TRUE(WaitFor([this] { return P().FirstCode() > 1; }));
    window->ALTrack->trigger();
    ASSERT_FALSE(P().Tracking());
    QTableView *grid = window->Grid();
    grid->verticalScrollBar()->setValue(30);
    QCoreApplication::processEvents();
    const auto topCode = [grid, model] { return model->data(model->index(grid->rowAt(0), 0)).toString(); };
    const QString top = topCode();
    const int firstBefore = P().FirstCode();
    ASSERT_TRUE(WaitFor([&] { return P().FirstCode() >= firstBefore + 10; }));
    EXPECT_EQ(topCode(), top);
    window->ALTrack->trigger();
    StopAndWait();
}

TEST_F(MainWindow, AdvancedSetupWritesTheTrainingKeysWhenItCloses)
{
    WriteSettings("", "TrMean=48\n");
    Open();
    ASSERT_TRUE(window->ALAdvancedSetup->isEnabled());
    bool shown = false;
    QTimer::singleShot(0, [&shown] {
        auto *setup = qobject_cast<TSetupWindow *>(QApplication::activeModalWidget());
        shown = setup != nullptr;
        if (setup)
            setup->close();
    });
    window->ALAdvancedSetup->trigger();
    EXPECT_TRUE(shown);
    const TIniFile ini(settings);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("JobOptions"), QStringLiteral("TrLeft"), -1), P().Options().TrLeft);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("JobOptions"), QStringLiteral("TrMean"), -1), 48);
}

// The ServerAddress setting: the server listens on the loopback address
// that it names (an address as written, localhost, the default for an empty
// or absent setting, a host name as the name service gives it), or the log
// says why it listens nowhere. Only a host name is looked up.
TEST_F(MainWindow, ServerListensOnTheAddressItsSettingNamesOrLogsWhyNot)
{
    QStringList lookedUp;
    hostLookup = [&lookedUp](const QString &name) {
        lookedUp += name;
        QHostInfo info;
        if (name == QStringLiteral("line-pc")) {
            info.setAddresses({QHostAddress(QHostAddress::LocalHost)});
        } else {
            info.setError(QHostInfo::HostNotFound);
            info.setErrorString(QStringLiteral("Host not found"));
        }
        return info;
    };
    const bool ipv6 = [] {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHostIPv6, 0);
    }();
    struct Case {
        std::optional<std::string> setting;  // none: no such key
        QHostAddress listens;                // null: listens nowhere
        QString logged;
    };
    const QHostAddress v4(QHostAddress::LocalHost);
    const std::vector<Case> cases = {
        {std::nullopt, v4, {}},
        {"", v4, {}},
        {"127.0.0.1", v4, {}},
        {"localhost", v4, {}},
        {"LocalHost", v4, {}},
        {"::1", QHostAddress(QHostAddress::LocalHostIPv6), {}},
        {"line-pc", v4, {}},
        {"plc.invalid", QHostAddress(),
         QStringLiteral("Remote command server not listening: ServerAddress 'plc.invalid' names no address "
                        "(Host not found)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting.value_or("(no key)"));
        if (c.listens.protocol() == QAbstractSocket::IPv6Protocol && !ipv6) {
            std::cout << "::1 skipped: this computer has no IPv6 loopback address\n";
            continue;
        }
        WriteSettings("", c.setting ? "ServerAddress=" + *c.setting + "\n" : std::string());
        Open();
        const QStringList log = P().LogLines();
        if (c.listens.isNull()) {
            EXPECT_FALSE(P().Server().Listening());
            EXPECT_TRUE(log.contains(c.logged)) << log.join(u'\n').toStdString();
        } else {
            ASSERT_TRUE(P().Server().Listening()) << log.join(u'\n').toStdString();
            EXPECT_EQ(P().Server().Address(), c.listens);
            QTcpSocket client;
            client.connectToHost(c.listens, port);
            EXPECT_TRUE(client.waitForConnected(5000)) << client.errorString().toStdString();
        }
        window.reset();
    }
    EXPECT_EQ(lookedUp, (QStringList{QStringLiteral("line-pc"), QStringLiteral("plc.invalid")}));
}

// Every value of the settings file comes from the one read that was judged:
// a file changed after it (another hand, a swap) does not move the server
// to the address it names. Before, the address was read again when the
// server started.
TEST_F(MainWindow, ServerAddressComesFromTheReadTheSettingsWereJudgedBy)
{
    WriteSettings("");
    QStringList lookedUp;
    window = std::make_unique<TestWindow>([&](IRunwatchView &view) {
        auto presenter = std::make_unique<TRunwatch>(folders, folders.InlineJobs(), settings, view,
                                                     TRunwatchActions{&lines, nullptr, &prompt});
        WriteSettings("", "ServerAddress=plc.invalid\n");
        return presenter;
    });
    window->Presenter().SetHostLookup([&lookedUp](const QString &name) {
        lookedUp += name;
        QHostInfo info;
        info.setError(QHostInfo::HostNotFound);
        return info;
    });
    window->show();
    ASSERT_TRUE(WaitFor([this] { return P().ReaderPresent(); }, 20000)) << P().Status().toStdString();
    ASSERT_TRUE(P().Server().Listening()) << P().LogLines().join(u'\n').toStdString();
    EXPECT_EQ(P().Server().Address(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(lookedUp.isEmpty());
}

// A command port that another program holds at the start (the default
// one lies in the range the system hands out for outgoing connections) is
// tried again until it is free: meanwhile the status panel says that
// remote commands are not received, and why; then the log says that the
// server listens, the panel no longer says it, and commands run. Before,
// the port was never tried again and the panel said only "Ready".
TEST_F(MainWindow, TakenCommandPortIsListenedOnOnceFree)
{
    auto other = std::make_unique<QTcpServer>();
    ASSERT_TRUE(other->listen(QHostAddress::LocalHost, port));
    serverRetryMs = 50;
    Open();
    const QString notice = QStringLiteral("Remote commands are not received: port %1 (").arg(port);
    EXPECT_FALSE(P().Server().Listening());
    EXPECT_TRUE(P().Status().startsWith(notice)) << P().Status().toStdString();
    EXPECT_TRUE(P().Status().contains(QStringLiteral("Ready (reader "))) << P().Status().toStdString();
    // The panel of the window shows it.
    const auto shown = [this](const QString &text) {
        for (const QLabel *label : window->findChildren<QLabel *>()) {
            if (label->text().contains(text))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(shown(notice));
    // It stays through the tries and through a job's own texts.
    QTest::qWait(200);
    window->jobNames = {QStringLiteral("while deaf")};
    window->ALGo->trigger();
    ASSERT_TRUE(P().Running());
    EXPECT_TRUE(P().Status().startsWith(notice)) << P().Status().toStdString();
    window->notes.reset();
    StopAndWait();
    EXPECT_TRUE(P().Status().startsWith(notice)) << P().Status().toStdString();
    EXPECT_FALSE(P().Server().Listening());

    other.reset();
    ASSERT_TRUE(WaitFor([this] { return P().Server().Listening(); }, 10000)) << P().Status().toStdString();
    EXPECT_FALSE(P().Status().contains(QStringLiteral("Remote commands are not received")))
        << P().Status().toStdString();
    EXPECT_FALSE(shown(notice));
    EXPECT_EQ(P().LogLines().count(QStringLiteral("Remote command server listening on 127.0.0.1 port %1").arg(port)), 1)
        << P().LogLines().join(u'\n').toStdString();
    // The failure was logged once, not at every try.
    EXPECT_EQ(P().LogLines().filter(QStringLiteral("Remote command server not listening on 127.0.0.1 port")).size(), 1)
        << P().LogLines().join(u'\n').toStdString();
    Remote("START!heard");
    ASSERT_TRUE(WaitFor([this] { return P().Running(); }));
    EXPECT_EQ(P().JobFolder(), JobFolder(QStringLiteral("heard")));
    Remote("STOP!");
    ASSERT_TRUE(WaitFor([this] { return !P().Running(); }));
}

// A name of the section "Plugins" is a plug-in file of the program folder: a
// name holding a folder is refused with its reason in the log and counts as
// a plug-in that cannot be loaded, even where it leads to a library.
TEST_F(MainWindow, PluginNamesThatLeaveTheProgramFolderAreRefused)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString program = outside.filePath(QStringLiteral("program/"));
    // A library under every path the names below would make of the folder.
    for (const char *file : {"x.qmx", "program/ok.qmx", "program/abs/x.qmx", "program/a/b.qmx", "program/.qmx"}) {
        const QString path = outside.filePath(QString::fromLatin1(file));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_PROGRAM_DIR "/isbn.qmx"), path)) << file;
    }
    folders.program = program;
    const auto refusal = [](const QString &name) {
        return QStringLiteral("Plug-in name '%1' refused: a plug-in is named by its file in the program folder, "
                              "without a folder")
            .arg(name);
    };

    // From the settings file, at the start.
    WriteSettings("[Plugins]\n../x=1\n");
    Open();
    EXPECT_EQ(window->messages, QStringList{QStringLiteral("Could not load ../x!")});
    EXPECT_TRUE(P().LogLines().contains(refusal(QStringLiteral("../x")))) << P().LogLines().join(u'\n').toStdString();
    EXPECT_TRUE(P().PluginNames().isEmpty());

    // As the Setup dialog hands them over.
    struct Case {
        QString name;
        bool loads;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("ok"), true},
        {QStringLiteral("../x"), false},
        {QStringLiteral("/abs/x"), false},
        {QStringLiteral("a/b"), false},
        {QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        window->messages.clear();
        P().SetupAccepted({c.name});
        const QStringList log = P().LogLines();
        EXPECT_EQ(log.contains(refusal(c.name)), !c.loads) << log.join(u'\n').toStdString();
        if (c.loads) {
            EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(u'\n').toStdString();
            EXPECT_EQ(P().PluginNames(), QStringList{c.name});
        } else {
            EXPECT_EQ(window->messages, QStringList{QStringLiteral("Could not load ") + c.name + u'!'});
            EXPECT_TRUE(P().PluginNames().isEmpty());
            EXPECT_EQ(P().ColumnCount(), 10);
        }
    }
}

TEST_F(MainWindow, PluginThatCannotBeLoadedLeavesNoPluginColumns)
{
    WriteSettings("[Plugins]\nisbn=1\nnot_a_plugin=1\n");
    Open();
    ASSERT_EQ(window->messages, QStringList{QStringLiteral("Could not load not_a_plugin!")});
    EXPECT_TRUE(P().PluginNames().isEmpty());
    EXPECT_EQ(P().ColumnCount(), 10);
    EXPECT_EQ(P().Header().back(), QStringLiteral("Filename"));
}

TEST_F(MainWindow, LoadedPluginGetsItsColumn)
{
    WriteSettings("[Plugins]\nisbn=1\n");
    Open();
    EXPECT_TRUE(window->messages.isEmpty());
    EXPECT_EQ(P().Header(), (QStringList{"No.", "Label No.", "Message", "Symbology", "No. of Scans", "Overall Grade",
                                         "Gain (%)", "Tolerance (%)", "Info", "isbn", "Filename"}));
    window->jobNames = {QStringLiteral("isbn")};
    P().Go();
    WaitForRows(1);
    EXPECT_TRUE(P().Rows()[0][9].startsWith(QStringLiteral("Passed: "))) << P().Rows()[0][9].toStdString();
    window->notes.reset();
    StopAndWait();
}

TEST(JobNames, AutomaticNamesOfOneSecondCountOn)
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        names += AutomaticJobName(t, root);
        QDir().mkpath(root + names.back());
    }
    EXPECT_EQ(names, (QStringList{"2026-03-04_05.06.07", "2026-03-04_05.06.07_1", "2026-03-04_05.06.07_2"}));
    for (const char *bad : {"a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"})
        EXPECT_FALSE(JobNameAllowed(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(JobNameAllowed(QStringLiteral("Line 4 (batch 7).x")));
}

// A remote job name must name the job's folder and its files: no control
// characters, and the longest file name (the summary's, as the save routine
// first writes it: "." + the name + ".html.xxxxxxxx.tmp") within the bytes
// a file name may hold on disk, whatever a character takes there.
TEST(JobNames, RemoteNamesThatCannotNameTheJobsFilesAreRefused)
{
    const QString control = QStringLiteral("Remote job name refused: it holds a control character");
    const QString tooLong = QStringLiteral("Remote job name refused: it is %1 bytes long on disk, more than 250");
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("Line 4_Batch_7"), {}},
        {QStringLiteral("Zeile 4 \u2013 Gr\u00FCn"), {}},
        {QString(), {}},  // the "default" job
        {QString(250, u'x'), {}},
        {QString(251, u'x'), tooLong.arg(251)},
        {QString(125, QChar(0xE9)), {}},  // two bytes each
        {QString(126, QChar(0xE9)), tooLong.arg(252)},
        {QString(83, QChar(0x20AC)), {}},  // three bytes each
        {QString(84, QChar(0x20AC)), tooLong.arg(252)},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), control},
        {QStringLiteral("tab\there"), control},
        {QStringLiteral("line\nbreak"), control},
        {QStringLiteral("del\x7f"), control},
        {QStringLiteral("c1\u0081"), control},  // a byte Windows-1252 leaves undefined
        {QString(300, u'x') + QChar(0), control},
        // What the parser turns into "_" cannot come, but the rule is whole.
        {QStringLiteral("Line 4/Batch"),
         QStringLiteral("Remote job name refused: it holds one of the characters \\ / : * ? \" < > |")},
        {QStringLiteral(".."), QStringLiteral("Remote job name refused: \"..\" names the folder above the job root, "
                                              "not a folder of the job's own")},
        {QStringLiteral("..."), {}},
    };
    for (const auto &[name, refusal] : cases) {
        SCOPED_TRACE(name.left(40).toStdString());
        EXPECT_EQ(RemoteJobNameRefusal(name), refusal);
    }
}

// Linux keeps a nice value per thread: raising the process raises each of
// its threads, and those started later take it from their maker. Without
// the right to raise it, the refusal says why.
TEST(ProcessPriority, EveryThreadIsRaisedOrTheRefusalSaysWhy)
{
    std::promise<void> done;
    std::promise<pid_t> started;
    std::thread helper([&] {
        started.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
        done.get_future().wait();
    });
    const pid_t helperId = started.get_future().get();
    const auto niceOf = [](pid_t tid) { return getpriority(PRIO_PROCESS, static_cast<id_t>(tid)); };
    const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_TRUE(threads.contains(QString::number(helperId)));

    const QString refusal = RaiseProcessPriority();
    if (geteuid() == 0) {
        EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        for (const QString &id : threads)
            EXPECT_EQ(niceOf(id.toInt()), kHighPriorityNice) << "thread " << id.toStdString();
        int later = 0;
        std::thread([&later] { later = getpriority(PRIO_PROCESS, 0); }).join();
        EXPECT_EQ(later, kHighPriorityNice);
        // Back to the ordinary priority; then without the right to raise it.
        for (const QString &id : threads)
            setpriority(PRIO_PROCESS, static_cast<id_t>(id.toInt()), 0);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2]{};
        ASSERT_EQ(syscall(SYS_capget, &header, caps), 0);
        caps[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
        ASSERT_EQ(syscall(SYS_capset, &header, caps), 0);
        rlimit none{0, 0};
        ASSERT_EQ(getrlimit(RLIMIT_NICE, &none), 0);
        none.rlim_cur = 0;
        ASSERT_EQ(setrlimit(RLIMIT_NICE, &none), 0);
        EXPECT_EQ(RaiseProcessPriority(), QStringLiteral("Could not set process priority! (Permission denied)"));
        EXPECT_EQ(niceOf(helperId), 0);
    } else {
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("Could not set process priority! ("))) << refusal.toStdString();
    }
    done.set_value();
    helper.join();
}

// A hint stays up five seconds (Qt's own pause, for a short text, is ten);
// a widget that sets its own pause keeps it.
TEST(Hints, HideAfterFiveSeconds)
{
    THintHidePause pause;
    qApp->installEventFilter(&pause);
    QToolButton own, plain;
    own.setToolTip(QStringLiteral("Own"));
    own.setToolTipDuration(800);
    plain.setToolTip(QStringLiteral("Toggle scan display tracking"));
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), plain.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&plain, &help);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), plain.toolTip());
    EXPECT_EQ(plain.toolTipDuration(), THintHidePause::kHintHidePauseMs);
    QElapsedTimer shown;
    shown.start();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 9000));
    EXPECT_GE(shown.elapsed(), 4500);
    QHelpEvent ownHelp(QEvent::ToolTip, QPoint(2, 2), own.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&own, &ownHelp);
    EXPECT_EQ(own.toolTipDuration(), 800);
    qApp->removeEventFilter(&pause);
}

TEST(JobFolders, OnlineJobsBecomesInlineJobs)
{
    QTemporaryDir dir;
    const QString documents = dir.path() + u'/';
    QDir().mkpath(documents + QStringLiteral("Online Jobs/old"));
    EXPECT_EQ(MoveOldJobsFolder(documents), documents + QStringLiteral("Inline Jobs/"));
    EXPECT_TRUE(QDir(documents + QStringLiteral("Inline Jobs/old")).exists());
    // With both there, nothing moves.
    QDir().mkpath(documents + QStringLiteral("Online Jobs"));
    EXPECT_EQ(MoveOldJobsFolder(documents), documents + QStringLiteral("Inline Jobs/"));
    EXPECT_TRUE(QDir(documents + QStringLiteral("Online Jobs")).exists());
}

}  // namespace

namespace {

// The program as an operator starts it, in a home folder of its own, over
// the built-in simulated conveyor.
class ProgramHome {
public:
    // jobOptions: more keys of [JobOptions], each line ended by "\n".
    explicit ProgramHome(const std::string &jobOptions = "")
    {
        EXPECT_TRUE(home_.isValid());
        QDir().mkpath(home_.filePath(QStringLiteral("run")));
        QFile::setPermissions(home_.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        port = FreePort();
        QDir().mkpath(home_.filePath(QStringLiteral(".config/Qelvar/Verifier")));
        std::ofstream(home_.filePath(QStringLiteral(".config/Qelvar/Verifier/runwatch.ini")).toStdString())
            << "[JobOptions]\nTrMean=48\nScanningEnv=1\nServerPortNo=" << port << "\n"
            << jobOptions;
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("HOME"), home_.path());
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("run")));
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral(".config")));
        environment_.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home_.filePath(QStringLiteral("Documents")));
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment_.remove(QStringLiteral("QV_READER_SIM"));
    }

    quint16 port = 0;
    // Set before Start: the soft limit of open files the program runs with.
    std::optional<rlim_t> fileLimit;
    // Set before Start: the umask it runs with.
    std::optional<mode_t> umask;

    // The home becomes that user's, and the program runs as him, with that
    // group alone (root only). False when the home cannot be given.
    bool RunAs(uid_t uid, gid_t gid)
    {
        if (::chmod(QFile::encodeName(home_.path()).constData(), 0755) != 0)
            return false;
        QDirIterator entries(home_.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        QStringList paths{home_.path()};
        while (entries.hasNext())
            paths += entries.next();
        for (const QString &path : paths)
            if (::lchown(QFile::encodeName(path).constData(), uid, gid) != 0)
                return false;
        user_ = {uid, gid};
        return true;
    }

    std::unique_ptr<QProcess> Start(QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(QV_PROGRAM_DIR "/runwatch"));
        process->setProcessEnvironment(environment_);
        process->setProcessChannelMode(channels);
        const std::optional<rlim_t> soft = fileLimit;
        const std::optional<mode_t> mask = umask;
        const std::optional<std::pair<uid_t, gid_t>> user = user_;
        process->setChildProcessModifier([soft, mask, user] {
            if (soft) {
                rlimit limit{};
                if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
                    limit.rlim_cur = std::min(*soft, limit.rlim_max);
                    setrlimit(RLIMIT_NOFILE, &limit);
                }
            }
            if (mask)
                ::umask(*mask);
            if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->second) != 0 || ::setuid(user->first) != 0))
                ::_exit(127);
        });
        process->start();
        return process;
    }
    // One command on a connection of its own, kept open until the home
    // goes: the program takes only a connection whose program is still
    // there to be named.
    bool Send(const QByteArray &text)
    {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, port);
        if (!client->waitForConnected(1000))
            return false;
        client->write(text);
        client->waitForBytesWritten(5000);
        clients_.push_back(std::move(client));
        return true;
    }
    // The job's files, without their extension.
    QString Job(const QString &name) const
    {
        return home_.filePath(QStringLiteral("Documents/Inline Jobs/%1/%1").arg(name));
    }

private:
    QTemporaryDir home_;
    QProcessEnvironment environment_;
    std::optional<std::pair<uid_t, gid_t>> user_;
    std::vector<std::unique_ptr<QTcpSocket>> clients_;
};

// A remote START runs a job, a second start hands over to the first and
// ends.
TEST(RunwatchProgram, RunsARemoteJobAndStaysTheOnlyInstance)
{
    ProgramHome home;
    auto first = home.Start();
    ASSERT_TRUE(first->waitForStarted(10000));
    // Listening once it has started its interfaces.
    ASSERT_TRUE(WaitFor([&] { return home.Send("PAUSE!"); }, 30000));

    const QString job = home.Job(QStringLiteral("Line 4_Batch_7"));
    ASSERT_TRUE(home.Send("START!Line 4/Batch:7\n"));
    // At least one row in the job's CSV file (the header and a line).
    ASSERT_TRUE(WaitFor([&] { return ReadFile(job + QStringLiteral(".csv")).count('\n') >= 2; }, 60000));
    ASSERT_TRUE(home.Send("STOP!from the line"));
    // The notes are the last file the job writes.
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(job + QStringLiteral(".txt")).isEmpty(); }, 30000));
    EXPECT_EQ(ReadFile(job + QStringLiteral(".txt")), "from the line\r\n");
    EXPECT_TRUE(QFile::exists(job + QStringLiteral(".html")));

    auto second = home.Start();
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    first->kill();
    first->waitForFinished(10000);
}

// Two operators of one station, as root's test with real users: the
// operator (uid 4242) runs Runwatch; the other operator's program (uid
// 65534) sends START!, PAUSE! and STOP! to its command port on the
// loopback address. None of them starts, pauses or stops a job of the
// operator's, each connection is closed at once; his own commands and
// root's still run. Before, the other operator's START! started the jobs,
// his PAUSE! held them and his STOP! ended them with his notes.
TEST(RunwatchProgram, AnotherOperatorsCommandsReachNoJob)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "two operators need root to switch users (uids " << qvtest::kThirdUser << " and "
                     << qvtest::kSecondUser << ")";
    constexpr uid_t kOperator = qvtest::kThirdUser;
    constexpr uid_t kOther = qvtest::kSecondUser;
    const auto send = [](uid_t uid, quint16 port, const std::string &text) {
        return qvtest::SendAs(uid, uid == kOperator ? kOperator : qvtest::kSecondGroup, port, text, 1000);
    };
    ProgramHome home;
    ASSERT_TRUE(home.RunAs(kOperator, kOperator));
    auto program = home.Start();
    ASSERT_TRUE(program->waitForStarted(10000));
    // Listening once it has started its interfaces; the test's own (root's)
    // command is heard.
    ASSERT_TRUE(WaitFor([&] { return home.Send("PAUSE!"); }, 30000));
    QThread::msleep(300);

    // His START!, also of a job the operator ran before: closed at once,
    // no job.
    const int his = send(kOther, home.port, "START!his");
    if (his == qvtest::kNoSwitch)
        GTEST_SKIP() << "this system does not let root switch users";
    EXPECT_EQ(his, qvtest::kClosedByServer);
    QThread::msleep(1000);
    EXPECT_FALSE(QFileInfo(home.Job(QStringLiteral("his"))).dir().exists()) << "the other operator's START! made a job";

    // The operator's own START! runs his job.
    EXPECT_EQ(send(kOperator, home.port, "START!own"), qvtest::kHeldOpen);
    const QString own = home.Job(QStringLiteral("own"));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(own + QStringLiteral(".csv")).count('\n') >= 2; }, 60000));
    // His PAUSE! and STOP! with notes: the job goes on, with no notes.
    EXPECT_EQ(send(kOther, home.port, "PAUSE!"), qvtest::kClosedByServer);
    EXPECT_EQ(send(kOther, home.port, "STOP!his notes\x1B[2J"), qvtest::kClosedByServer);
    EXPECT_EQ(send(kOther, home.port, "START!"), qvtest::kClosedByServer);
    const qsizetype lines = ReadFile(own + QStringLiteral(".csv")).count('\n');
    ASSERT_TRUE(WaitFor([&] { return ReadFile(own + QStringLiteral(".csv")).count('\n') >= lines + 2; }, 60000))
        << "his PAUSE! or STOP! held the job";
    EXPECT_FALSE(QFileInfo::exists(own + QStringLiteral(".html")));
    EXPECT_FALSE(QFileInfo::exists(own + QStringLiteral(".txt")));

    // Root's STOP! ends it, with root's notes.
    ASSERT_TRUE(home.Send("STOP!by root"));
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(own + QStringLiteral(".txt")).isEmpty(); }, 30000));
    EXPECT_EQ(ReadFile(own + QStringLiteral(".txt")), "by root\r\n");
    EXPECT_EQ(program->state(), QProcess::Running);
    program->kill();
    program->waitForFinished(10000);
}

// A shutdown (SIGTERM) or the terminal's Ctrl+C (SIGINT) during a remote
// job ends it as STOP! does: the summary, and notes that say what ended it;
// then the program ends, as its Exit does.
TEST(RunwatchProgram, ASignalEndsTheRunningJobWithItsSummaryAndNotes)
{
    const struct {
        int signal;
        const char *notes;
    } cases[] = {{SIGTERM, "Ended by signal SIGTERM\r\n"}, {SIGINT, "Ended by signal SIGINT\r\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.notes);
        ProgramHome home;
        auto program = home.Start();
        ASSERT_TRUE(program->waitForStarted(10000));
        ASSERT_TRUE(WaitFor([&] { return home.Send("PAUSE!"); }, 30000));
        const QString job = home.Job(QStringLiteral("Line 4"));
        ASSERT_TRUE(home.Send("START!Line 4"));
        ASSERT_TRUE(WaitFor([&] { return ReadFile(job + QStringLiteral(".csv")).count('\n') >= 2; }, 60000));

        ASSERT_EQ(kill(static_cast<pid_t>(program->processId()), c.signal), 0);
        ASSERT_TRUE(program->waitForFinished(30000));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
        EXPECT_EQ(ReadFile(job + QStringLiteral(".txt")), c.notes);
        EXPECT_TRUE(ReadFile(job + QStringLiteral(".html")).contains("</html>"));
    }
}

// A signal at the start-up's box ("Configuration file not found, auto
// creation failed!", shown before the window exists) ends Runwatch as the
// box's Abort does, asking nothing.
TEST(RunwatchProgram, ASignalAtTheStartUpBoxEndsTheProgram)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString run = home.filePath(QStringLiteral("run"));
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The shared settings name a settings file below a file, where no
        // folder can be made.
        const QString common = home.filePath(QStringLiteral("common"));
        QDir().mkpath(common + QStringLiteral("/qelvar/verifier"));
        std::ofstream(home.filePath(QStringLiteral("blocked")).toStdString()) << "not a folder\n";
        std::ofstream((common + QStringLiteral("/qelvar/verifier/UserConfig.ini")).toStdString())
            << "[Default]\nOnlineConfig=" << home.filePath(QStringLiteral("blocked/runwatch.ini")).toStdString()
            << "\n";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home.filePath(QStringLiteral("Documents")));
        environment.insert(QStringLiteral("QV_COMMON_APPDATA"), common);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess program;
        program.setProgram(QStringLiteral(QV_PROGRAM_DIR "/runwatch"));
        program.setProcessEnvironment(environment);
        program.start();
        ASSERT_TRUE(program.waitForStarted(10000));
        // It claims its instance, then shows the box; a signal sent before
        // the box is up is taken once the box's loop runs.
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(run + QStringLiteral("/OnlineVerifierInstance")); }, 30000));
        QThread::msleep(1000);
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
        ASSERT_EQ(kill(static_cast<pid_t>(program.processId()), signal), 0);
        const bool ended = program.waitForFinished(30000);
        if (!ended) {
            program.kill();
            program.waitForFinished(10000);
        }
        ASSERT_TRUE(ended) << "it waits at its box";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
    }
}

// The codes in a duplicates database.
int DatabaseCodes(const QString &path)
{
    sqlite3 *db = nullptr;
    int codes = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *count = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from main", -1, &count, nullptr) == SQLITE_OK
            && sqlite3_step(count) == SQLITE_ROW)
            codes = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
    }
    sqlite3_close(db);
    return codes;
}

// Two Runwatch of one account on one job root, each a program of its own
// (two stations on one share): the second one's START! of the job the
// first one runs is refused, its own job runs in a folder of its own, and
// no start empties the duplicates database under the first one's job.
// Before, the second START! rewrote default.csv, both wrote their rows into
// it in turns, and the database lost the first job's codes.
TEST(RunwatchProgram, TwoOnOneJobRootKeepToTheirOwnJobs)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string options = "JobPath=" + root.path().toStdString() + "/\nDuplicate=0\n";
    ProgramHome first(options), second(options);
    auto one = first.Start();
    ASSERT_TRUE(one->waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return first.Send("PAUSE!"); }, 30000));
    ASSERT_TRUE(first.Send("START!"));
    const QString csv = root.filePath(QStringLiteral("default/default.csv"));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(csv).count('\n') >= 3; }, 60000));

    auto two = second.Start();
    ASSERT_TRUE(two->waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return second.Send("PAUSE!"); }, 30000));
    const QString database = root.filePath(QStringLiteral("Database/inline.sqlite3"));
    const int codes = DatabaseCodes(database);
    EXPECT_GE(codes, 2) << "the second program's start emptied the database";
    ASSERT_TRUE(second.Send("START!"));
    ASSERT_TRUE(second.Send("START!own"));
    const QString own = root.filePath(QStringLiteral("own/own"));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(own + QStringLiteral(".csv")); }, 60000));
    EXPECT_GE(DatabaseCodes(database), codes) << "the second job's start emptied the database";
    ASSERT_TRUE(WaitFor([&] { return ReadFile(own + QStringLiteral(".csv")).count('\n') >= 2; }, 60000));
    ASSERT_TRUE(first.Send("STOP!"));
    ASSERT_TRUE(second.Send("STOP!"));
    const QString html = root.filePath(QStringLiteral("default/default.html"));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(html) && QFile::exists(own + QStringLiteral(".html")); }, 30000));

    // The first job's file holds its header and its rows alone, in order.
    const QList<QByteArray> lines = ReadFile(csv).split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("No.,"));
    for (qsizetype i = 1; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(QByteArray::number(i) + ',')) << i << ": " << lines[i].toStdString();
    EXPECT_TRUE(ReadFile(html).contains("Number of codes <td align=right>" + QByteArray::number(lines.size() - 2)))
        << ReadFile(html).toStdString();
    for (auto *program : {one.get(), two.get()}) {
        program->kill();
        program->waitForFinished(10000);
    }
}

// README's shared job root (root's and the group's, 3775) and two operators
// of the group, each running the program as himself under umask 002: the
// first runs his default job with duplicate checking and a job of his own;
// then the second, and the first again, each with rows. Each one's default
// job and default database lie in folders named after him, and every
// folder either makes is his alone (2755, the root being set-group-ID).
// Before, the first one's Database and default folders were refused to
// the second: "Failed to open the duplicates database ...: the folder
// .../Database belongs to another user" at his start, and no job with
// duplicate checking nor his default job ran.
TEST(RunwatchProgram, EveryOperatorOfTheGroupRunsHisJobsInTheSharedJobRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the two operators need real uids: root switches to uids 65534 and 4242";
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const QString root = base.filePath(QStringLiteral("inline-jobs"));
    const QByteArray native = QFile::encodeName(root);
    ASSERT_EQ(::mkdir(native.constData(), 0755), 0);
    ASSERT_EQ(::chown(native.constData(), 0, qvtest::kSecondGroup), 0);
    ASSERT_EQ(::chmod(native.constData(), 03775), 0);
    const std::string options = "JobPath=" + root.toStdString() + "/\nDuplicate=0\n";
    struct Operator {
        uid_t uid;
        QString name;
    };
    const Operator operators[] = {{qvtest::kSecondUser, QStringLiteral("nobody")},
                                  {qvtest::kThirdUser, QString::number(qvtest::kThirdUser)}};
    // One run of an operator's program: his default job, then (the first
    // time) a job of his own; each with rows.
    const auto run = [&](const Operator &op, const QString &own) {
        ProgramHome home(options);
        home.umask = 002;
        ASSERT_TRUE(home.RunAs(op.uid, qvtest::kSecondGroup));
        auto program = home.Start();
        ASSERT_TRUE(program->waitForStarted(10000));
        ASSERT_TRUE(WaitFor([&] { return home.Send("PAUSE!"); }, 30000));
        QStringList jobs{QStringLiteral("default-") + op.name};
        if (!own.isEmpty())
            jobs += own;
        for (const QString &job : jobs) {
            SCOPED_TRACE(job.toStdString());
            ASSERT_TRUE(home.Send("START!" + (job == jobs[0] ? QByteArray() : job.toUtf8())));
            const QString files = root + u'/' + job + u'/' + job;
            ASSERT_TRUE(WaitFor([&] { return ReadFile(files + QStringLiteral(".csv")).count('\n') >= 3; }, 60000))
                << "no rows in " << files.toStdString();
            ASSERT_TRUE(home.Send("STOP!"));
            ASSERT_TRUE(WaitFor([&] { return QFile::exists(files + QStringLiteral(".html")); }, 30000));
            // Each label is a new code for his database: every row passes.
            const QList<QByteArray> lines = ReadFile(files + QStringLiteral(".csv")).split('\n');
            for (qsizetype i = 1; i + 1 < lines.size(); ++i)
                EXPECT_FALSE(lines[i].contains("Fail")) << lines[i].toStdString();
        }
        program->kill();
        program->waitForFinished(10000);
    };
    ASSERT_NO_FATAL_FAILURE(run(operators[0], QStringLiteral("Lot1")));
    ASSERT_NO_FATAL_FAILURE(run(operators[1], QStringLiteral("Lot2")));
    ASSERT_NO_FATAL_FAILURE(run(operators[0], QString()));
    for (const Operator &op : operators) {
        for (const QString &folder : {QStringLiteral("default-"), QStringLiteral("Database-")}) {
            struct stat st {};
            const QString path = root + u'/' + folder + op.name;
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
            EXPECT_EQ(st.st_uid, op.uid) << path.toStdString();
            EXPECT_EQ(st.st_mode & 07777, 02755u) << path.toStdString();
        }
    }
    for (const char *job : {"Lot1", "Lot2"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(root + u'/' + QLatin1String(job)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 02755u) << job << ": made under umask 002";
    }
    // Nothing of the older kind, which would be the first one's alone.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Database")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/default")));
}

// Clients that connect and never send a command, one after the other: how
// many the program let connect (it may close them at once). A short pause
// after each lets the program take it before the listener's backlog fills
// (where the system would hold the next one back for a second).
int ConnectIdle(quint16 port, int count, std::vector<std::unique_ptr<QTcpSocket>> &clients)
{
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, port);
        if (!clients.back()->waitForConnected(3000))
            return i;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return count;
}

// The program with the usual limit of 1024 open files: over a thousand
// idle connections to its command server neither keep a remote START from
// running its job nor, during the job, cost the job its files.
TEST(RunwatchProgram, IdleConnectionsNeitherBlockRemoteCommandsNorCostTheJobItsFiles)
{
    constexpr int kIdle = 1100;
    // This process holds the client ends, and more besides.
    constexpr rlim_t kNeeded = kIdle + 256;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < kNeeded) {
        if (limit.rlim_max < kNeeded)
            GTEST_SKIP() << "the hard limit of open files (" << limit.rlim_max << ") is below the " << kNeeded
                         << " this test needs";
        limit.rlim_cur = limit.rlim_max;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    ProgramHome home;
    home.fileLimit = 1024;
    auto program = home.Start();
    ASSERT_TRUE(program->waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return home.Send("PAUSE!"); }, 30000));

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    EXPECT_EQ(ConnectIdle(home.port, kIdle, idle), kIdle);
    const QString first = home.Job(QStringLiteral("first"));
    ASSERT_TRUE(home.Send("START!first"));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(first + QStringLiteral(".csv")).count('\n') >= 2; }, 60000));

    // As many again during the job; then a remote stop with notes.
    idle.clear();
    EXPECT_EQ(ConnectIdle(home.port, kIdle, idle), kIdle);
    ASSERT_TRUE(home.Send("STOP!idle clients"));
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(first + QStringLiteral(".txt")).isEmpty(); }, 30000));
    EXPECT_EQ(ReadFile(first + QStringLiteral(".txt")), "idle clients\r\n");
    EXPECT_TRUE(ReadFile(first + QStringLiteral(".html")).contains("Job name <td align=right>first"));

    // The next job still starts.
    ASSERT_TRUE(home.Send("START!second"));
    ASSERT_TRUE(WaitFor(
        [&] { return ReadFile(home.Job(QStringLiteral("second")) + QStringLiteral(".csv")).count('\n') >= 2; }, 60000));
    EXPECT_EQ(program->state(), QProcess::Running);
    program->kill();
    program->waitForFinished(10000);
}

}  // namespace
// A plug-in name that holds a folder is refused whether or not a reader is
// there to load the plug-ins: the grid (and any job's CSV file) never has a
// column for it. Before, without a reader, the grid kept a column for the
// name from the settings file or the Setup dialog.
TEST_F(MainWindow, RefusedPluginNameHasNoColumnWithoutAReader)
{
    WriteSettings("[Plugins]\nisbn=1\n../x=1\n");
    std::ofstream(QFile::encodeName(folders.user + QStringLiteral("Reader.ini")).toStdString())
        << "[Line]\nScenario=none\n";
    window = std::make_unique<TestWindow>([this](IRunwatchView &view) {
        return std::make_unique<TRunwatch>(folders, folders.InlineJobs(), settings, view,
                                           TRunwatchActions{&lines, nullptr, &prompt});
    });
    window->show();
    ASSERT_TRUE(WaitFor([this] { return !window->messages.isEmpty(); }, 20000));
    ASSERT_FALSE(P().ReaderPresent());
    const QString refusal = QStringLiteral("Plug-in name '../x' refused: a plug-in is named by its file in the "
                                           "program folder, without a folder");
    const auto columns = [this] {
        QStringList texts;
        const QAbstractItemModel *model = window->Grid()->model();
        for (int c = 0; c < model->columnCount(); ++c)
            texts += model->headerData(c, Qt::Horizontal).toString();
        return texts;
    };
    const QStringList fixed = {"No.",           "Label No.", "Message",       "Symbology", "No. of Scans",
                               "Overall Grade", "Gain (%)",  "Tolerance (%)", "Info",      "Filename"};
    // From the settings file.
    EXPECT_EQ(window->messages, QStringList{QStringLiteral("Could not load ../x!")});
    EXPECT_TRUE(P().LogLines().contains(refusal)) << P().LogLines().join(u'\n').toStdString();
    EXPECT_TRUE(P().PluginNames().isEmpty());
    EXPECT_EQ(columns(), fixed);
    // From the Setup dialog; a plain name takes its column.
    window->messages.clear();
    P().SetupAccepted({QStringLiteral("../x")});
    EXPECT_EQ(window->messages, QStringList{QStringLiteral("Could not load ../x!")});
    EXPECT_EQ(columns(), fixed);
    P().SetupAccepted({QStringLiteral("isbn")});
    EXPECT_EQ(columns().value(9), QStringLiteral("isbn"));
    P().SetupAccepted({QStringLiteral("isbn"), QStringLiteral("/abs/x")});
    EXPECT_EQ(columns(), fixed);
}
