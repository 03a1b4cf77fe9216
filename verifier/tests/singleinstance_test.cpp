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

TEST_F(SingleInstance, InstancesOfOtherNamesDoNotMeet)
{
    TSingleInstance verifier;
    TSingleInstance other(QStringLiteral("OnlineVerifierInstance"));
    EXPECT_EQ(verifier.Claim({}), TSingleInstance::Outcome::First);
    EXPECT_EQ(other.Claim({}), TSingleInstance::Outcome::First);
}

} // namespace
