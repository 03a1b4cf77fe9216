// One Tovrin per user, and none beside a running linear verifier: the
// program itself started twice, and started while the verifier's instance
// is held.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "qt_application.h"
#include "tovrin_fixture.h"
#include "tovrininstance.h"

namespace {

class TovrinInstances : public TovrinFolders {
protected:
    void SetUp() override
    {
        TovrinFolders::SetUp();
        const QString runtime = Path(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        Write(Path(QStringLiteral("Reader.ini")), "[P]\nScenario=pharmacode\nCalibration=good\nAutoScans=0\n");
        qputenv("QV_READER_SIM", QFile::encodeName(Path(QStringLiteral("Reader.ini"))));
        qv_test::EnsureApplication("tovrin_instance_test");
    }
    void TearDown() override
    {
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
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(QV_TOVRIN_PROGRAM), arguments);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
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
            p->waitForReadyRead(100);
            err += p->readAllStandardError();
            return err.contains(kVerifierRunningMessage) || p->state() == QProcess::NotRunning;
        },
        20000);
    EXPECT_TRUE(err.contains(kVerifierRunningMessage)) << err.toStdString();
}

TEST_F(TovrinInstances, ASecondTovrinHandsItsFileToTheFirstAndEnds)
{
    QProcess *first = StartTovrin({});
    const QString socket = Path(QStringLiteral("runtime/")) + QString::fromLatin1(kTovrinInstanceName);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(socket); }, 20000));

    QProcess *second = StartTovrin({QStringLiteral("-x"), Path(QStringLiteral("scan.bpc"))});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);

    // While a Tovrin runs, the verifier's instance is taken.
    TSingleInstance verifier;
    EXPECT_NE(verifier.Claim({QStringLiteral("/S3")}, 300), TSingleInstance::Outcome::First);
}

TEST(TovrinHandOver, FilesBecomeAbsoluteOptionsStay)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a.bpc")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QStringList out =
        TovrinHandOverArguments({QStringLiteral("-P"), QStringLiteral("/S3"), QStringLiteral("a.bpc")});
    QDir::setCurrent(previous);
    EXPECT_EQ(out, QStringList({QStringLiteral("-P"), QStringLiteral("/S3"), QFileInfo(file).absoluteFilePath()}));
}

}  // namespace
