#include "SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTimer>

#include "qt_test_app.h"
#include "settings_fixture.h"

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
