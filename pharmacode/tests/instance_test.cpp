// One Tovrin per user, and none beside a running linear verifier: the
// program itself started twice, started while a verifier runs, and a
// verifier that keeps its own single instance while Tovrin runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <csignal>

#include "qt_application.h"
#include "tovrin_fixture.h"
#include "tovrininstance.h"

namespace {

// Fixture giving each test its own folders from TovrinFolders plus a private runtime directory and
// a simulated reader; every QProcess made by StartTovrin is kept in started and is killed and
// deleted in TearDown, so a test may return early without leaving a program running.
class TovrinInstances : public TovrinFolders {
protected:
    void SetUp() override
    {
        TovrinFolders::SetUp();
        const QString runtime = Path(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        // The XDG base directory rules require the runtime directory to be accessible to its owner
        // only, so it is set to owner read, write and execute.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The instance socket is created in this directory, which is why the tests look for it at
        // runtime/ plus kTovrinInstanceName.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        Write(Path(QStringLiteral("Reader.ini")), "[P]\nScenario=pharmacode\nCalibration=good\nAutoScans=0\n");
        // Both variables are set before any StartTovrin call, so every child inherits them through
        // systemEnvironment().
        qputenv("QV_READER_SIM", QFile::encodeName(Path(QStringLiteral("Reader.ini"))));
        qv_test::EnsureApplication("tovrin_instance_test");
    }
    void TearDown() override
    {
        // kill() also ends a process left stopped by SIGSTOP; waiting up to 5 s lets it finish
        // before the QProcess is deleted.
        for (QProcess *p : started) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
        qunsetenv("QV_READER_SIM");
    }
    QProcess *StartTovrin(const QStringList &arguments)
    {
        auto *p = new QProcess;
        started << p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the child open its windows and message boxes without a
        // display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(QV_TOVRIN_PROGRAM), arguments);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; on failure p is still in started and is cleaned up.
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    // Polls the condition every 50 ms until it holds or ms milliseconds pass, returning false on
    // timeout; the sleep processes no Qt events, so conditions that depend on signals must process
    // events themselves.
    static bool WaitFor(const std::function<bool()> &condition, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(50);
        }
        return true;
    }
    QList<QProcess *> started;
};

TEST_F(TovrinInstances, ARunningVerifierEndsTheStartWithAMessage)
{
    TSingleInstance verifier;  // the verifier's instance name
    // The test process holds the verifier's name for the whole test, so both the in-process claim
    // and the child see a running verifier.
    ASSERT_EQ(verifier.Claim({}), TSingleInstance::Outcome::First);
    {
        TTovrinInstance tovrin;
        EXPECT_EQ(tovrin.Claim({}, 500), TTovrinInstance::Outcome::VerifierRunning);
    }

    // The program says so (its message box waits for the operator).
    QProcess *p = StartTovrin({});
    QByteArray err;
    WaitFor(
        [&] {
            // The 100 ms wait also paces the loop; stderr is accumulated because the message may
            // arrive in several reads.
            p->waitForReadyRead(100);
            err += p->readAllStandardError();
            // The child's message box never closes on its own, so the loop ends on the text or on
            // the child's exit, and TearDown kills it afterwards.
            return err.contains(kVerifierRunningMessage) || p->state() == QProcess::NotRunning;
        },
        20000);
    EXPECT_TRUE(err.contains(kVerifierRunningMessage)) << err.toStdString();
}

TEST_F(TovrinInstances, ASecondTovrinHandsItsFileToTheFirstAndEnds)
{
    QProcess *first = StartTovrin({});
    const QString socket = Path(QStringLiteral("runtime/")) + QString::fromLatin1(kTovrinInstanceName);
    // The socket appears only once the first has claimed its instance; without this wait the
    // second start could race and become first itself.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(socket); }, 20000));

    QProcess *second = StartTovrin({QStringLiteral("-x"), Path(QStringLiteral("scan.bpc"))});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
}

// A Tovrin that does not answer (stopped) gets a second one beside it,
// which says so rather than wait without end.
TEST_F(TovrinInstances, ASecondTovrinRunsBesideAFirstThatDoesNotAnswer)
{
    QProcess *first = StartTovrin({});
    const QString socket = Path(QStringLiteral("runtime/")) + QString::fromLatin1(kTovrinInstanceName);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(socket); }, 20000));
    ::kill(static_cast<pid_t>(first->processId()), SIGSTOP);

    QProcess *second = StartTovrin({Path(QStringLiteral("scan.bpc"))});
    QByteArray err;
    const QByteArray beside = "Runs beside another Tovrin of this user, which did not answer within 5 s.";
    WaitFor(
        [&] {
            second->waitForReadyRead(100);
            err += second->readAllStandardError();
            return err.contains(beside) || second->state() == QProcess::NotRunning;
        },
        20000);
    ::kill(static_cast<pid_t>(first->processId()), SIGCONT);
    EXPECT_TRUE(err.contains(beside)) << err.toStdString();
    EXPECT_EQ(second->state(), QProcess::Running);
}

// Tovrin and a verifier side by side: each keeps its own single instance.
TEST_F(TovrinInstances, AVerifierBesideTovrinStillTakesOverASecondStart)
{
    QProcess *tovrin = StartTovrin({});
    const QString tovrinSocket = Path(QStringLiteral("runtime/")) + QString::fromLatin1(kTovrinInstanceName);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(tovrinSocket); }, 20000));

    // The first verifier starts beside Tovrin and listens for hand-overs.
    TSingleInstance verifier;
    QStringList received;
    QObject::connect(&verifier, &TSingleInstance::CommandLineReceived,
                     [&](const QStringList &arguments) { received = arguments; });
    // Connecting before Claim ensures no hand-over arrives unseen.
    ASSERT_EQ(verifier.Claim({}, 500), TSingleInstance::Outcome::First);

    // A second verifier start hands its file over and returns at once,
    // as it does without Tovrin.
    Write(Path(QStringLiteral("a.scn")), "");
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    second.start(QStringLiteral(QV_VERIFIER_PROGRAM), {Path(QStringLiteral("a.scn"))});
    ASSERT_TRUE(second.waitForStarted(10000));
    const bool ended = WaitFor(
        [&] {
            // The verifier's signal is delivered only while events are processed, which WaitFor's
            // sleep does not do.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return second.state() == QProcess::NotRunning && !received.isEmpty();
        },
        15000);
    // The child is ended here so it is not still running when the ASSERT below returns and
    // destroys the stack QProcess.
    if (!ended) {
        second.kill();
        second.waitForFinished(5000);
    }
    ASSERT_TRUE(ended);
    // Under 10 s shows the second start handed over at once instead of waiting for a timeout.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(received, QStringList({Path(QStringLiteral("a.scn"))}));

    // Tovrin went on; a Tovrin started now finds the verifier and refuses.
    EXPECT_EQ(tovrin->state(), QProcess::Running);
    // With Tovrin gone, the late claim can only meet the verifier that this test still holds.
    tovrin->kill();
    tovrin->waitForFinished(5000);
    TTovrinInstance late;
    EXPECT_EQ(late.Claim({}, 500), TTovrinInstance::Outcome::VerifierRunning);
}

TEST_F(TovrinInstances, RefusingToStartBesideAVerifierEndsWithAFailureStatus)
{
    // The operator closes the message box.
    QTimer closer;
    // RefuseBesideVerifier runs in this process, so this slot fires inside its modal box's event
    // loop and closes the box every 50 ms.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    closer.start(50);
    EXPECT_NE(RefuseBesideVerifier(), 0);
}

TEST(TovrinHandOver, FilesBecomeAbsoluteOptionsStay)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a.bpc")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The current directory is restored before the checks, so later tests do not run from the
    // temporary directory.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QStringList out =
        TovrinHandOverArguments({QStringLiteral("-P"), QStringLiteral("/S3"), QStringLiteral("a.bpc")});
    QDir::setCurrent(previous);
    // "/S3" is kept verbatim, while a.bpc, which exists in dir, becomes absolute against dir.
    EXPECT_EQ(out, QStringList({QStringLiteral("-P"), QStringLiteral("/S3"), QFileInfo(file).absoluteFilePath()}));
}

}  // namespace
