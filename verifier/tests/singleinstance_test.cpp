#include "SingleInstance.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTimer>

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "later_start.h"
#include "qt_test_app.h"
#include "settings_fixture.h"
#include "verifier_child.h"

namespace {

class SingleInstance : public SettingsFolders {
protected:
    // Runs the event loop until the condition holds or the time is up.
    static bool WaitFor(const std::function<bool()> &condition, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }

    // A verifier program in the test's folders.
    std::unique_ptr<QProcess> Verifier(const QStringList &arguments, const QString &folder = QString())
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(QV_VERIFIER_PROGRAM));
        process->setArguments(arguments);
        process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        if (!folder.isEmpty())
            process->setWorkingDirectory(folder);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        return process;
    }
};

TEST_F(SingleInstance, SecondVerifierHandsItsFileToTheFirstAndEnds)
{
    TSingleInstance first;
    QStringList received;
    int calls = 0;
    QObject::connect(&first, &TSingleInstance::CommandLineReceived, [&](const QStringList &arguments) {
        received = arguments;
        ++calls;
    });
    ASSERT_EQ(first.Claim({}), TSingleInstance::Outcome::First);
    EXPECT_EQ(first.ServerPath(), Path("runtime/QelvarVerifierMutex"));

    QDir().mkpath(Path("work/sub"));
    // ("/P" is never handed over: it prints in its own process.)
    auto second = Verifier({"/S2", "sub/a scan.scn"}, Path("work"));
    second->start();
    ASSERT_TRUE(second->waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return second->state() == QProcess::NotRunning && calls > 0; }, 30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received, QStringList({"/S2", Path("work/sub/a scan.scn")}));
}

TEST_F(SingleInstance, RunningVerifierTakesOverASecondStart)
{
    auto first = Verifier({"/S3"});
    first->start();
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Path("runtime/QelvarVerifierMutex")); }, 30000));

    auto second = Verifier({Path("scan.scn")});
    second->start();
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    first->kill();
    first->waitForFinished(10000);
}

// A running verifier that does not answer in time (stopped, or stuck in a
// slow write: here its thread runs no events) gets a second instance
// beside it, which says so; answering at last, the first finds nobody to
// confirm the hand-over and takes nothing: never do both take the file.
TEST_F(SingleInstance, AFirstThatAnswersTooLateTakesNothingAndTheSecondRunsBesideIt)
{
    TSingleInstance first;
    int calls = 0;
    QObject::connect(&first, &TSingleInstance::CommandLineReceived, [&] { ++calls; });
    QObject::connect(&first, &TSingleInstance::CommandLineWaiting, [&] { ++calls; });
    ASSERT_EQ(first.Claim({}), TSingleInstance::Outcome::First);
    WriteFile(Path("scan.scn"), "");

    // Ended by the test once it has run beside the first for a while.
    const VerifierRun second = RunVerifier({QStringLiteral("/S3"), Path("scan.scn")}, {}, 9000);
    EXPECT_FALSE(second.finished) << "it ran on its own";
    EXPECT_TRUE(second.errors.contains(
        QStringLiteral("Runs beside another verifier of this user, which did not answer within 5 s.")))
        << second.errors.toStdString();

    RunEventsUntil([&] { return calls > 0; }, 2000);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(first.CommandLineWaits());
}

// What the running instance takes waits until it is idle: not while the
// program names itself busy, nor under a dialog. The later start ends at
// once and says that its command line waits, and why.
TEST_F(SingleInstance, ACommandLineTakenWaitsUntilTheProgramIsIdle)
{
    WriteFile(Path("scan.scn"), "");
    const struct {
        const char *name;
        bool ownWork;  // else a dialog
        const char *reason;
    } cases[] = {
        {"its own work", true, "the calibration window is open"},
        {"a dialog", false, "a dialog is open"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TSingleInstance first;
        QList<QStringList> received;
        QStringList waiting;
        QObject::connect(&first, &TSingleInstance::CommandLineReceived,
                         [&](const QStringList &arguments) { received << arguments; });
        QObject::connect(&first, &TSingleInstance::CommandLineWaiting,
                         [&](const QStringList &, const QString &reason) { waiting << reason; });
        bool busy = true;
        QDialog dialog;
        if (c.ownWork) {
            first.SetBusy([&] { return busy ? QString::fromLatin1(c.reason) : QString(); });
        } else {
            dialog.setModal(true);
            dialog.show();
        }
        ASSERT_EQ(first.Claim({}), TSingleInstance::Outcome::First);

        auto second = StartLaterVerifier({QStringLiteral("/S3"), Path("scan.scn")});
        ASSERT_TRUE(RunEventsUntil([&] { return second->state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(second->exitCode(), 0);
        const QString said = QString::fromLocal8Bit(second->readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("The verifier that runs takes this command line once it is idle; now ")
                                  + QString::fromLatin1(c.reason) + u'.'))
            << said.toStdString();
        RunEventsUntil([&] { return !received.isEmpty(); }, 1000);
        EXPECT_TRUE(received.isEmpty());
        EXPECT_EQ(waiting, QStringList{QString::fromLatin1(c.reason)});
        EXPECT_TRUE(first.CommandLineWaits());

        busy = false;
        dialog.close();
        ASSERT_TRUE(RunEventsUntil([&] { return !received.isEmpty(); }, 5000));
        RunEventsUntil([] { return false; }, 300);
        ASSERT_EQ(received.size(), 1);
        EXPECT_TRUE(received[0].contains(Path("scan.scn")));
        EXPECT_FALSE(first.CommandLineWaits());
    }
}

// A running instance that takes no command line now (its window is
// closing) sends the later start to run as an instance of its own, which
// says why.
TEST_F(SingleInstance, AnInstanceThatRefusesLetsTheLaterStartRunBesideIt)
{
    TSingleInstance first;
    int calls = 0;
    QObject::connect(&first, &TSingleInstance::CommandLineReceived, [&] { ++calls; });
    first.Refusal = [] { return QStringLiteral("is closing"); };
    ASSERT_EQ(first.Claim({}), TSingleInstance::Outcome::First);
    WriteFile(Path("scan.scn"), "");

    auto second = StartLaterVerifier({QStringLiteral("/S3"), Path("scan.scn")});
    QString said;
    const QString beside = QStringLiteral("Runs beside another verifier of this user, which is closing.");
    EXPECT_TRUE(RunEventsUntil([&] { return LaterStartErrors(*second, said).contains(beside); }, 20000))
        << said.toStdString();
    EXPECT_EQ(second->state(), QProcess::Running);
    second->kill();
    second->waitForFinished(5000);
    RunEventsUntil([&] { return calls > 0; }, 1000);
    EXPECT_EQ(calls, 0);
}

TEST_F(SingleInstance, LockOfAnEndedInstanceIsTakenOver)
{
    // What a crashed instance leaves: its lock naming a process that is gone.
    QFile lock(Path("runtime/QelvarVerifierMutex.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("2147483646\nverifier\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    WriteFile(Path("runtime/QelvarVerifierMutex"), "not a socket");

    TSingleInstance instance;
    EXPECT_EQ(instance.Claim({}), TSingleInstance::Outcome::First);
    TSingleInstance later;
    EXPECT_EQ(later.Claim({}, 200), TSingleInstance::Outcome::Alone); // nobody answers in this thread
}

TEST_F(SingleInstance, HolderThatDoesNotAnswerLetsTheNewInstanceStart)
{
    QLockFile held(Path("runtime/QelvarVerifierMutex.lock"));
    ASSERT_TRUE(held.tryLock(0));
    TSingleInstance instance;
    EXPECT_EQ(instance.Claim({"x"}, 300), TSingleInstance::Outcome::Alone);
}

// Whoever listens at the instance's name would get the later start's
// command line (a file's path): a program of another user there (his own
// lock and socket, put into a folder he could write) gets nothing, and the
// later start runs beside it, saying whose it is.
TEST_F(SingleInstance, ALaterStartHandsNothingToAnotherUsersListener)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the listener runs as another user";
    QLockFile held(Path("runtime/QelvarVerifierMutex.lock"));
    ASSERT_TRUE(held.tryLock(0));
    const QByteArray socketPath = QFile::encodeName(Path("runtime/QelvarVerifierMutex"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<size_t>(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Bound here, listening as the other user: the kernel names the
        // listener by who listened.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0 || ::listen(fd, 1) != 0)
            ::_exit(3);
        [[maybe_unused]] const ssize_t told = ::write(ready[1], "x", 1);
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 3000) <= 0)
            ::_exit(0);
        const int client = ::accept(fd, nullptr, nullptr);
        pollfd reading{client, POLLIN, 0};
        char bytes[64];
        ::_exit(client >= 0 && ::poll(&reading, 1, 1000) > 0 && ::read(client, bytes, sizeof bytes) > 0 ? 1 : 0);
    }
    ::close(ready[1]);
    char told = 0;
    ASSERT_EQ(::read(ready[0], &told, 1), 1) << "the listener did not start";
    ::close(ready[0]);
    TSingleInstance later;
    EXPECT_EQ(later.Claim({QStringLiteral("/home/operator/lot 7.scn")}, 1000), TSingleInstance::Outcome::Alone);
    EXPECT_NE(later.BesideReason().indexOf(QStringLiteral("another user's program (uid 65534)")), -1)
        << later.BesideReason().toStdString();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the other user's listener received the command line";
}

TEST_F(SingleInstance, InstancesOfOtherNamesDoNotMeet)
{
    TSingleInstance verifier;
    TSingleInstance other(QStringLiteral("OnlineVerifierInstance"));
    EXPECT_EQ(verifier.Claim({}), TSingleInstance::Outcome::First);
    EXPECT_EQ(other.Claim({}), TSingleInstance::Outcome::First);
}

} // namespace
