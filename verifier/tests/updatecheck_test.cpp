// Check for Updates with stand-in update checkers that the test writes:
// a newer version, the same one, an error exit, a word to the operator and
// no checker at all each give their own message, and an update file left by
// an earlier check is never taken for this one's answer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TextFormat.h"
#include "qt_application.h"
#include "updatecheck.h"

namespace {

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override { qv_test::EnsureApplication("updatecheck_test"); }
    QString UpdateFile() const { return QDir(dir_.path()).filePath(QStringLiteral("update.ini")); }
    QString Path(const char *name) const { return QDir(dir_.path()).filePath(QString::fromLatin1(name)); }
    // A stand-in checker: a shell script with the given body.
    QString Checker(const QByteArray &body) const
    {
        const QString path = Path("brindle");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    QTemporaryDir dir_;
};

} // namespace

TEST_F(UpdateCheck, EachAnswerOfTheCheckerGivesItsMessage)
{
    const TVersionNumbers own{3, 0, 0, 7};
    // The checker writes the update file named by its first argument.
    const QByteArray writeIni = "ini=\"${1#--ini=}\"\n";
    struct Case {
        const char *name;
        QByteArray body; // empty: no checker
        QString message;
    };
    const QList<Case> cases = {
        {"newer", writeIni + "printf '[Version]\\r\\nMajor=3\\r\\nMinor=0\\r\\nBuildID=1\\r\\nBuildTime=99\\r\\n' > \"$ini\"\n",
         QStringLiteral("Current version is 3.0.0; new version 3.0.1 is available")},
        {"same", writeIni + "printf '[Version]\\nMajor=3\\nMinor=0\\nBuildID=0\\n' > \"$ini\"\n",
         QStringLiteral("You are running the latest version. No updates are available")},
        {"older, build not a number", writeIni + "printf '[Version]\\nMajor=2\\nMinor=9\\nBuildID=x\\n' > \"$ini\"\n",
         QStringLiteral("You are running the latest version. No updates are available")},
        {"a word", "echo 'Checks are down for the week.'\n",
         QStringLiteral("Check for updates reports:\nChecks are down for the week.")},
        {"error exit", "echo 'no route to the server' >&2\nexit 3\n",
         QStringLiteral("Error checking for updates (3):\nno route to the server")},
        {"no checker", {}, QStringLiteral("Unable to check for updates")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Path("brindle"));
        QFile stale(UpdateFile());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("[Version]\nMajor=99\nMinor=0\nBuildID=0\n");
        stale.close();

        const QString program = c.body.isEmpty() ? Path("brindle") : Checker(c.body);
        const TUpdateRun run = RunUpdateChecker(program, UpdateFile(), QStringLiteral("https://example.invalid/v.ini"));
        EXPECT_EQ(UpdateCheckMessage(run, UpdateFile(), own), c.message);
    }
}

// The checker gets the update file and the version file's address as two
// arguments, never through a shell: blanks and quotes in the folder stay.
TEST_F(UpdateCheck, TheCheckerGetsItsTwoArguments)
{
    const QString folder = Path("a \"quoted\" folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString updateFile = QDir(folder).filePath(QStringLiteral("update.ini"));
    const QString program = Checker("printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
    const TUpdateRun run = RunUpdateChecker(program, updateFile, QStringLiteral("https://example.invalid/v.ini?a=1&b=2"));
    EXPECT_TRUE(run.Started);
    QFile args(Path("args.txt"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(args.readAll()),
              QStringLiteral("--ini=") + updateFile + QStringLiteral("\nhttps://example.invalid/v.ini?a=1&b=2\n"));
}

// An update file without [Version] Major counts as version -1; the keys
// it has are read as they are.
TEST_F(UpdateCheck, UpdateFileKeysDefaultToMinusOne)
{
    QFile file(UpdateFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Version]\nMinor=4\nBuildID= 12 \n");
    file.close();
    const TUpdateVersion version = ReadUpdateIni(UpdateFile());
    EXPECT_EQ(version.Major, -1);
    EXPECT_EQ(version.Minor, 4);
    EXPECT_EQ(version.BuildID, 12);
    EXPECT_EQ(version.BuildTime, -1);
    EXPECT_EQ(ShortVersionText(version), QStringLiteral("-1.4.12"));
}
