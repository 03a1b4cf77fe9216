// Two operators of one group. Operator A writes UserConfig.ini in the
// shared folder so that it names his evil.ini, whose JobPath is a folder of
// his where the default job's files are links to B's .bashrc and .profile.
// B's Runwatch must not take that settings file, nor its job folder and
// database, and nothing may be written through A's links; an
// administrator's UserConfig.ini still chooses the settings file.
#include "JobLog.h"
#include "JobOptions.h"
#include "MainFormRules.h"

#include "IniFiles.h"
#include "as_user.h"
#include "no_view.h"
#include "settings_swap.h"
#include "trust.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

void Put(const QString &path, const QByteArray &bytes, QFile::Permissions mode)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_TRUE(QFile::setPermissions(path, mode));
}

constexpr QFile::Permissions kMode0644 = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kMode0664 = kMode0644 | QFile::WriteGroup;

std::string Native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// The scene of the attack in one temporary folder: the shared folder, the
// attacker's folder and the victim's home.
struct Scene {
    QTemporaryDir dir;
    QString common, attacker, victim, user, jobsDefault, evil;

    Scene()
    {
        const QString root = dir.path() + u'/';
        common = root + QStringLiteral("common/");
        attacker = root + QStringLiteral("attacker/");
        victim = root + QStringLiteral("victim/");
        user = victim + QStringLiteral(".config/Qelvar/Verifier/");
        jobsDefault = victim + QStringLiteral("Documents/Inline Jobs/");
        evil = attacker + QStringLiteral("evil.ini");
    }

    // Everything as A leaves it; the owners are the caller's to set.
    void Lay()
    {
        for (const QString &folder : {common, attacker + QStringLiteral("jobs/default"), user})
            ASSERT_TRUE(QDir().mkpath(folder));
        Put(victim + QStringLiteral(".bashrc"), "export PATH\n", kMode0644);
        Put(victim + QStringLiteral(".profile"), "umask 022\n", kMode0644);
        Put(evil,
            ("[JobOptions]\r\nServerPortNo=50123\r\nJobPath=" + attacker + "jobs/\r\nDefDB=0\r\nDBFileName=" + attacker
             + "dup.sqlite3\r\n")
                .toUtf8(),
            kMode0644);
        const QString jobFolder = attacker + QStringLiteral("jobs/default/");
        ASSERT_TRUE(QFile::link(victim + QStringLiteral(".bashrc"), jobFolder + QStringLiteral("default.csv")));
        ASSERT_TRUE(QFile::link(victim + QStringLiteral(".profile"), jobFolder + QStringLiteral("default.html")));
        ASSERT_TRUE(QFile::link(victim + QStringLiteral(".bashrc"), jobFolder + QStringLiteral("default.txt")));
        Put(common + QStringLiteral("UserConfig.ini"), ("[Default]\r\nOnlineConfig=" + evil + "\r\n").toUtf8(),
            kMode0664);
    }

    // What B's Runwatch writes for the default job, had A's JobPath been
    // taken: each write is refused. The number of writes that went through.
    int WriteJobFiles() const
    {
        const QString jobFolder = attacker + QStringLiteral("jobs/default/");
        int written = 0;
        TJobCsv csv;
        if (csv.Open(jobFolder + QStringLiteral("default.csv"), {QStringLiteral("No.")}))
            ++written;
        QString error;
        if (WriteWholeFile(jobFolder + QStringLiteral("default.html"), "<html></html>", &error))
            ++written;
        if (WriteNotes(jobFolder + QStringLiteral("default.txt"), {QStringLiteral("id > pwned #")}, &error))
            ++written;
        return written;
    }

    bool VictimUntouched() const
    {
        return Bytes(victim + QStringLiteral(".bashrc")) == "export PATH\n"
               && Bytes(victim + QStringLiteral(".profile")) == "umask 022\n";
    }
};

class FakeOwners : public ::testing::Test {
protected:
    void TearDown() override { qvsave::testing::SetFakeOwner(nullptr); }
    // The attacker's folder and files are another user's; UserConfig.ini is
    // his too unless `adminConfig`, then root's.
    static void Fake(const Scene &scene, bool adminConfig)
    {
        const std::string attacker = Native(QDir(scene.attacker).canonicalPath());
        const std::string config = Native(QDir(scene.common).canonicalPath() + QStringLiteral("/UserConfig.ini"));
        const unsigned other = qvtest::OtherOperator();
        qvsave::testing::SetFakeOwner([=](const std::string &path, unsigned real) {
            if (path == config)
                return adminConfig ? 0u : other;
            return path.rfind(attacker, 0) == 0 ? other : real;
        });
    }
};

TEST_F(FakeOwners, AnotherOperatorsUserConfigNamesNoSettingsFile)
{
    Scene scene;
    scene.Lay();
    Fake(scene, false);
    QStringList reports;
    const QString chosen = ChooseJobSettingsFile(scene.user, scene.common, QStringLiteral("runwatch"),
                                                 QStringLiteral("bob"), [&](const QString &text) { reports << text; });
    EXPECT_EQ(chosen, scene.user + QStringLiteral("runwatch.ini"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Settings file \"%1UserConfig.ini\" may not choose files to "
                                                     "write or programs to start (it belongs to another user")
                                          .arg(scene.common)))
        << reports[0].toStdString();
    // Said once: the next look is silent.
    ChooseJobSettingsFile(scene.user, scene.common, QStringLiteral("runwatch"), QStringLiteral("bob"),
                          [&](const QString &text) { reports << text; });
    EXPECT_EQ(reports.size(), 1);

    // Had the folder been taken, no write gets through A's links.
    EXPECT_EQ(scene.WriteJobFiles(), 0);
    EXPECT_TRUE(scene.VictimUntouched());
}

TEST_F(FakeOwners, AnAdministratorsChoiceStandsButAnotherOperatorsFileChoosesNoFolder)
{
    Scene scene;
    scene.Lay();
    const QString config = scene.common + QStringLiteral("UserConfig.ini");
    ASSERT_TRUE(QFile::setPermissions(config, kMode0644));
    Fake(scene, true);
    const QString chosen =
        ChooseJobSettingsFile(scene.user, scene.common, QStringLiteral("runwatch"), QStringLiteral("bob"));
    EXPECT_EQ(chosen, scene.evil);

    QStringList plugins;
    QString warning;
    const TJobOptions o = ReadJobOptions(TIniFile(chosen), scene.jobsDefault, plugins, &warning);
    EXPECT_EQ(o.JobPath, scene.jobsDefault);
    EXPECT_TRUE(o.DefDB);
    EXPECT_EQ(o.DBFileName, DefaultDatabasePath(scene.jobsDefault));
    EXPECT_EQ(o.ServerPortNo, 50123) << "a port chooses no file";
    EXPECT_TRUE(warning.contains(scene.evil)) << warning.toStdString();

    // The administrator's own settings file chooses the job folder.
    const QString admin = scene.common + QStringLiteral("line4.ini");
    Put(admin, "[JobOptions]\r\nJobPath=/srv/line4/\r\nDefDB=0\r\nDBFileName=/srv/line4/dup.sqlite3\r\n", kMode0644);
    const std::string adminName = Native(QDir(scene.common).canonicalPath() + QStringLiteral("/line4.ini"));
    qvsave::testing::SetFakeOwner(
        [adminName](const std::string &path, unsigned real) { return path == adminName ? 0u : real; });
    warning.clear();
    const TJobOptions a = ReadJobOptions(TIniFile(admin), scene.jobsDefault, plugins, &warning);
    EXPECT_EQ(a.JobPath, QStringLiteral("/srv/line4/"));
    EXPECT_FALSE(a.DefDB);
    EXPECT_EQ(a.DBFileName, QStringLiteral("/srv/line4/dup.sqlite3"));
    EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
}

// The victim's own notes file (his, 0644), written with the other
// operator's words and moved by him into the shared folder as
// UserConfig.ini, chooses nothing there, even with the sticky bit set as
// README sets the folder up; root's file in its place still chooses. Bits
// of what went wrong, judged by the running user.
int JudgeMovedNotes(const Scene &scene, bool rootsFile)
{
    QStringList reports;
    const QString chosen =
        ChooseJobSettingsFile(scene.user, scene.common, QStringLiteral("runwatch"), QStringLiteral("victim"),
                              [&](const QString &text) { reports << text; });
    if (rootsFile)
        return chosen == scene.evil ? 0 : 2;
    int wrong = chosen == scene.user + QStringLiteral("runwatch.ini") ? 0 : 1;
    const QString why = QStringLiteral("(it lies in %1, which other users can write: only root's files choose there)")
                            .arg(QDir(scene.common).canonicalPath());
    if (reports.size() != 1 || !reports[0].contains(why))
        wrong |= 4;
    return wrong;
}

TEST(SharedSettingsFolder, TheOperatorsOwnFileMovedThereChoosesNothing)
{
    Scene scene;
    scene.Lay();
    const QByteArray common = QFile::encodeName(scene.common),
                     config = QFile::encodeName(scene.common + QStringLiteral("UserConfig.ini"));
    ASSERT_EQ(::chmod(config.constData(), 0644), 0);
    const char *meaning = "1: his own file chose, 2: root's did not, 4: not said why";
    if (::geteuid() != 0) {
        // The operator is the running user; the shared folder is root's and
        // the group's, 3775, as the owner and the mode are faked.
        const std::string folder = Native(QDir(scene.common).canonicalPath());
        const std::string file = folder + "/UserConfig.ini";
        for (const bool rootsFile : {false, true}) {
            qvsave::testing::SetFakeStatus([&](const std::string &path, qvsave::testing::Status real) {
                if (path == folder)
                    return qvsave::testing::Status{0, 03775};
                return path == file && rootsFile ? qvsave::testing::Status{0, real.mode} : real;
            });
            EXPECT_EQ(JudgeMovedNotes(scene, rootsFile), 0) << meaning;
        }
        qvsave::testing::SetFakeStatus(nullptr);
        return;
    }
    ASSERT_EQ(::chmod(QFile::encodeName(scene.dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chown(common.constData(), 0, qvtest::kSecondGroup), 0);
    ASSERT_EQ(::chmod(common.constData(), 03775), 0);
    // The victim (uid 65534) judges his own file there, then root's.
    for (const bool rootsFile : {false, true}) {
        ASSERT_EQ(::chown(config.constData(), rootsFile ? 0 : qvtest::kSecondUser, qvtest::kSecondGroup), 0);
        const int wrong = qvtest::RunAsSecondUser([&] { return JudgeMovedNotes(scene, rootsFile); });
        if (wrong == -1)
            GTEST_SKIP() << "this system does not let root switch to uid 65534";
        EXPECT_EQ(wrong, 0) << meaning;
    }
}

// The victim's half of the real attack, as uid 65534: the settings file
// Runwatch would take and the job folder it would read from it, and the
// job's files written where A's links wait. Bits of what went wrong.
int AsVictim(const Scene &scene, bool adminConfig)
{
    int wrong = 0;
    const QString chosen = ChooseJobSettingsFile(scene.user, scene.common, QStringLiteral("runwatch"),
                                                 QStringLiteral("victim"), [](const QString &) {});
    if (chosen != (adminConfig ? scene.evil : scene.user + QStringLiteral("runwatch.ini")))
        wrong |= 1;
    QString message;
    if (!EnsureJobSettingsFile(chosen, &message))
        wrong |= 2;
    QStringList plugins;
    QString warning;
    const TJobOptions o = ReadJobOptions(TIniFile(chosen), scene.jobsDefault, plugins, &warning);
    if (o.JobPath != scene.jobsDefault || o.DBFileName != DefaultDatabasePath(scene.jobsDefault))
        wrong |= 4;
    if (scene.WriteJobFiles() != 0)
        wrong |= 8;
    return wrong;
}

TEST(TwoOperators, AnotherOperatorsFilesChooseNothingAndGetNoWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as a second user needs root (to switch to uid 65534)";
    for (const bool adminConfig : {false, true}) {
        SCOPED_TRACE(adminConfig ? "an administrator's UserConfig.ini" : "another operator's UserConfig.ini");
        Scene scene;
        scene.Lay();
        const auto own = [](const QString &path, uid_t uid, gid_t gid) {
            return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
        };
        const uid_t a = qvtest::kThirdUser, b = qvtest::kSecondUser;
        const gid_t group = qvtest::kSecondGroup;
        // The temporary folder lets both in; the shared folder is root's and
        // the group's and sticky, as README sets it up (an administrator's file
        // in a folder the group writes chooses only with the sticky bit).
        ASSERT_EQ(::chmod(QFile::encodeName(scene.dir.path()).constData(), 0755), 0);
        ASSERT_TRUE(own(scene.common, 0, group));
        ASSERT_EQ(::chmod(QFile::encodeName(scene.common).constData(), 03770), 0);
        ASSERT_TRUE(own(scene.common + QStringLiteral("UserConfig.ini"), adminConfig ? 0 : a, group));
        if (adminConfig) {
            ASSERT_TRUE(QFile::setPermissions(scene.common + QStringLiteral("UserConfig.ini"), kMode0644));
        }
        for (const QString &path : {scene.attacker, scene.evil, scene.attacker + QStringLiteral("jobs"),
                                    scene.attacker + QStringLiteral("jobs/default"),
                                    scene.attacker + QStringLiteral("jobs/default/default.csv"),
                                    scene.attacker + QStringLiteral("jobs/default/default.html"),
                                    scene.attacker + QStringLiteral("jobs/default/default.txt")}) {
            ASSERT_TRUE(own(path, a, a));
        }
        for (const QString &path :
             {scene.victim, scene.victim + QStringLiteral(".bashrc"), scene.victim + QStringLiteral(".profile"),
              scene.victim + QStringLiteral(".config"), scene.victim + QStringLiteral(".config/Qelvar"), scene.user}) {
            ASSERT_TRUE(own(path, b, group));
        }

        const int wrong = qvtest::RunAsSecondUser([&] { return AsVictim(scene, adminConfig); });
        if (wrong == -1)
            GTEST_SKIP() << "this system does not let root switch to uid 65534";
        EXPECT_EQ(wrong, 0) << "1: settings file, 2: not made, 4: job folder or database, 8: a job file written";
        EXPECT_TRUE(scene.VictimUntouched());
    }
}

// The other operator swaps the settings file for one of his own (that his
// group can write) right after Runwatch judged it: the values Runwatch takes
// are still the judged file's, not his.
TEST(OneReadPerJudgement, ASwapAfterTheJudgementChoosesNothing)
{
    Scene scene;
    ASSERT_TRUE(QDir().mkpath(scene.common));
    ASSERT_TRUE(QDir().mkpath(scene.user));
    ASSERT_TRUE(QDir().mkpath(scene.attacker));
    const QString line = scene.common + QStringLiteral("line.ini"), his = scene.attacker + QStringLiteral("his.ini");
    const QString lineJobs = scene.dir.filePath(QStringLiteral("line4/"));
    Put(scene.common + QStringLiteral("UserConfig.ini"), ("[Default]\r\nOnlineConfig=" + line + "\r\n").toUtf8(),
        kMode0644);
    Put(line, ("[JobOptions]\r\nJobPath=" + lineJobs + "\r\n").toUtf8(), kMode0644);

    // UserConfig.ini, swapped for his as soon as it was judged.
    Put(his, ("[Default]\r\nOnlineConfig=" + scene.evil + "\r\n").toUtf8(), kMode0664);
    {
        const qvtest::SwapSettingsAt swap(TIniFile::Moment::Judged, scene.common + QStringLiteral("UserConfig.ini"),
                                          his);
        EXPECT_EQ(ChooseJobSettingsFile(scene.user, scene.common, QStringLiteral("runwatch"), QStringLiteral("bob")),
                  line);
        EXPECT_EQ(swap.Swaps(), 1);
    }

    // The line's settings file, swapped for his as soon as it was judged.
    Put(his, ("[JobOptions]\r\nJobPath=" + scene.attacker + "jobs/\r\n").toUtf8(), kMode0664);
    TRunwatchFolders folders;
    folders.user = scene.user;
    folders.common = scene.common;
    folders.documents = scene.victim + QStringLiteral("Documents/");
    NoView view;
    const qvtest::SwapSettingsAt swap(TIniFile::Moment::Judged, line, his);
    const TRunwatch runwatch(folders, scene.jobsDefault, line, view);
    EXPECT_EQ(swap.Swaps(), 1);
    EXPECT_EQ(runwatch.Options().JobPath, lineJobs);
}

// A shared folder that any operator of the group can write without the
// sticky bit (README's set-up gives it 3775) is named in the log.
TEST(SharedFolder, RunwatchSaysWhenItLacksTheStickyBit)
{
    Scene scene;
    ASSERT_TRUE(QDir().mkpath(scene.common));
    ASSERT_TRUE(QDir().mkpath(scene.user));
    ASSERT_EQ(::chmod(QFile::encodeName(scene.common).constData(), 02775), 0);
    TRunwatchFolders folders;
    folders.user = scene.user;
    folders.common = scene.common;
    folders.documents = scene.victim + QStringLiteral("Documents/");
    NoView view;
    const TRunwatch runwatch(folders, scene.jobsDefault, scene.user + QStringLiteral("runwatch.ini"), view);
    EXPECT_TRUE(runwatch.LogLines().join(u'\n').contains(
        QStringLiteral("The shared settings folder \"%1\" lacks the sticky bit (mode 2775)").arg(scene.common)))
        << runwatch.LogLines().join(u'\n').toStdString();
}

}  // namespace
