// The station's values in the all-users Verifier.ini (the setup password,
// "Plugin settings shared by all users", the calibration card's values):
// they count only from a file that may choose, a file that cannot be read
// is one line on standard error and no box, and what an operator sets
// lasts for him whoever made the station's file first. The two-operator
// cases run real users as root and are skipped elsewhere.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <deque>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "IniFiles.h"
#include "as_user.h"
#include "pluginhost.h"
#include "save_faults.h"
#include "scanprompter.h"
#include "settings_fixture.h"
#include "settingsstation.h"
#include "setuprules.h"
#include "stderr_seen.h"

namespace {

const QString kSetup = QStringLiteral("Setup");
const QString kCalibration = QStringLiteral("Calibration");

// Password prompts answered in turn; every message kept.
struct PasswordPrompter : TSetupPrompter {
    std::deque<QString> passwords;
    QStringList messages;
    bool AskPassword(const QString &, const QString &, QString &text) override
    {
        if (passwords.empty())
            return false;
        text = passwords.front();
        passwords.pop_front();
        return true;
    }
    void Message(const QString &text) override { messages << text; }
    TAnswer YesNoCancel(const QString &) override { return Cancel; }
    bool OkNo(const QString &) override { return true; }
};

struct MessagesOnly : TScanPrompter {
    QStringList messages;
    void Message(const QString &text) override { messages << text; }
};

// The card's minimum as the calibration window would take it; empty for
// the default.
QString CardMinimum(const TVerifierSettings &settings)
{
    return SampleCardSource(settings).ReadString(kCalibration, QStringLiteral("SampleRMin"), QString());
}

class Station : public SettingsFolders {
protected:
    void SetUp() override
    {
        SettingsFolders::SetUp();
        Locate(settings, host);
    }
    // The station's file as another operator (or the administrator) left it.
    void PutStationFile(const QByteArray &bytes)
    {
        WriteFile(settings.CommonIniPath, bytes);
        ASSERT_EQ(::chmod(QFile::encodeName(settings.CommonIniPath).constData(), 0644), 0);
    }
    TVerifierSettings settings;
    RecordingHost host;
};

const QByteArray kHisStationFile =
    "[Setup]\r\nPassword=" + TSetupPassword::FromPlain(QStringLiteral("his")).Stored().toLatin1()
    + "\r\nPluginConfigAllUsers=1\r\n[Calibration]\r\nSampleRMin=40\r\nSampleRMax=41\r\n";

}  // namespace

// Another operator's file, or one its group can write, sets neither the
// password nor the card values nor the tick; the operator's own or root's
// (here: the test's user's, in a folder no one else writes) sets all three.
TEST_F(Station, TheStationsValuesCountOnlyFromAFileThatMayChoose)
{
    PutStationFile(kHisStationFile);
    const std::string name = QFile::encodeName(QFileInfo(settings.CommonIniPath).canonicalFilePath()).toStdString();
    struct Case {
        const char *what;
        bool others;
        mode_t mode;
        bool counts;
    };
    for (const Case &c :
         {Case{"the administrator's file", false, 0644, true}, Case{"another operator's file", true, 0644, false},
          Case{"a file the group can write", false, 0664, false}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(QFile::encodeName(settings.CommonIniPath).constData(), c.mode), 0);
        std::optional<qvtest::FakeOwnerOf> fake;
        if (c.others)
            fake.emplace(name);
        const qvtest::StandardErrorSeen seen;
        settings.LoadConfig(host, false, QLocale(QLocale::English));
        EXPECT_EQ(settings.SetupPassword.IsSet(), c.counts);
        EXPECT_EQ(settings.PluginConfigAllUsers, c.counts);
        EXPECT_EQ(CardMinimum(settings), c.counts ? QStringLiteral("40") : QString());
        EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(u'|').toStdString();
        // A refused file is named once, with all it loses and the fix.
        const QString said = QString::fromStdString(seen.Text());
        EXPECT_EQ(
            said.count(
                QStringLiteral("The station's settings file \"%1\" counts for no one (").arg(settings.CommonIniPath)),
            c.counts ? 0 : 1)
            << said.toStdString();
        if (!c.counts) {
            EXPECT_TRUE(said.contains(QStringLiteral(
                "): its setup password, \"Plugin settings shared by all users\" and calibration card values are "
                "used by no operator; the administrator writes that file as root, root's with mode 644 (see README, "
                "\"Several operators at one station\")")))
                << said.toStdString();
        }
    }
}

// The averaging count holds a slot for each scan up front: a count beyond
// the dial's range is taken as its nearer end, and standard error names the
// value taken; one within the range says nothing.
TEST_F(Station, TheAveragingCountIsHeldToOneToTen)
{
    struct Case {
        const char *stored;
        int taken;
    };
    for (const Case &c : {Case{"100000", 10}, Case{"11", 10}, Case{"0", 1}, Case{"-3", 1}, Case{"7", 7}, Case{"1", 1},
                          Case{"10", 10}}) {
        SCOPED_TRACE(c.stored);
        WriteFile(settings.UserIniPath, QByteArray("[Application]\r\nScanUpTo=") + c.stored + "\r\n");
        const qvtest::StandardErrorSeen seen;
        settings.LoadConfig(host, true, QLocale(QLocale::English));
        EXPECT_EQ(settings.ScanUpTo, c.taken);
        EXPECT_EQ(host.averagingPosition, c.taken);
        const QString said = QString::fromStdString(seen.Text());
        const QString line = QStringLiteral("[Application] ScanUpTo=%1 in \"%2\" lies outside 1 to 10: %3 is used")
                                 .arg(QString::fromLatin1(c.stored), settings.UserIniPath)
                                 .arg(c.taken);
        EXPECT_EQ(said.count(line), QString::number(c.taken) == QLatin1String(c.stored) ? 0 : 1) << said.toStdString();
    }
}

// Writes that fail say which file and why, and change nothing in force:
// the password into the station's file on a full disk or into another
// operator's file, the card values into the operator's own file on a full
// disk.
TEST_F(Station, RefusedAndFailedWritesOfTheStationsValuesSayWhy)
{
    PutStationFile("[Setup]\r\nDecimalSeparator=.\r\n");
    const QByteArray before = ReadFile(settings.CommonIniPath);
    const std::string name = QFile::encodeName(QFileInfo(settings.CommonIniPath).canonicalFilePath()).toStdString();
    struct Case {
        const char *what;
        bool full, others;
        QString reason;
    };
    for (const Case &c :
         {Case{"a full disk", true, false, QStringLiteral("No space left on device")},
          Case{"another operator's file", false, true,
               QStringLiteral("it belongs to another user (uid %1): a file written there counts for no one")
                   .arg(qvtest::OtherOperator())}}) {
        SCOPED_TRACE(c.what);
        std::optional<qvtest::FakeOwnerOf> fake;
        if (c.others)
            fake.emplace(name);
        std::optional<qvtest::SaveFault> full;
        if (c.full)
            full.emplace(qvsave::Step::Write, "/Verifier.ini");
        PasswordPrompter prompter;
        prompter.passwords = {QStringLiteral("new"), QStringLiteral("new")};
        QString edit;
        ChangeSetupPassword(settings, edit, prompter);
        EXPECT_EQ(
            prompter.messages,
            QStringList{
                QStringLiteral("Cannot write new setup password to \"%1\": %2").arg(settings.CommonIniPath, c.reason)});
        EXPECT_FALSE(settings.SetupPassword.IsSet());
        EXPECT_EQ(ReadFile(settings.CommonIniPath), before);
    }

    // The operator's own card values, once he has them, go to his own file.
    WriteFile(settings.UserIniPath, "[Calibration]\r\nSampleRMin=5\r\n");
    const QByteArray own = ReadFile(settings.UserIniPath);
    {
        const qvtest::SaveFault full(qvsave::Step::Write, "/Verifier.ini");
        EXPECT_EQ(SaveSampleCard(settings, QStringLiteral("4"), QStringLiteral("90"), QStringLiteral(".")),
                  QStringLiteral("The calibration sample values were not saved to \"%1\": No space left on device")
                      .arg(settings.UserIniPath));
    }
    EXPECT_EQ(ReadFile(settings.UserIniPath), own);
    EXPECT_EQ(CardMinimum(settings), QStringLiteral("5"));
    EXPECT_EQ(SaveSampleCard(settings, QStringLiteral("4"), QStringLiteral("90"), QStringLiteral(".")), QString());
    EXPECT_EQ(CardMinimum(settings), QStringLiteral("4"));
    EXPECT_EQ(ReadFile(settings.CommonIniPath), before);
}

// A station as README sets it up (shared folder root:group 3775): the other
// operator makes the shared Verifier.ini first, with a password and card
// values of his, kept to himself (umask 077) or readable by all. The
// operator's verifier starts without a box, without his password and card
// values; the card values he calibrates with and his tick last for him; his
// password change is refused with the reason and reaches no file.
TEST_F(Station, TheFirstOperatorsSharedFileOwnsNothingForTheNext)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two operators";
    const uid_t operatorUid = qvtest::kSecondUser, otherUid = qvtest::kThirdUser;
    const gid_t group = qvtest::kSecondGroup;
    for (const QString &folder : {Path(""), Path("shared"), Path("shared/qelvar")})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const QByteArray common = QFile::encodeName(settings.CommonFolder);
    ASSERT_EQ(::chown(common.constData(), 0, group), 0);
    ASSERT_EQ(::chmod(common.constData(), 03775), 0);
    // Each operator's own folders, his.
    const auto home = [this](const char *who) { return Path(who); };
    for (const auto &[who, uid] : {std::pair{"operator", operatorUid}, std::pair{"other", otherUid}}) {
        for (const char *sub : {"/config", "/data", "/runtime", "/home"})
            ASSERT_TRUE(QDir().mkpath(home(who) + QString::fromLatin1(sub)));
        for (QDirIterator entry(home(who), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             entry.hasNext();)
            ASSERT_EQ(::chown(QFile::encodeName(entry.next()).constData(), uid, group), 0);
        ASSERT_EQ(::chown(QFile::encodeName(home(who)).constData(), uid, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(home(who) + QStringLiteral("/runtime")).constData(), 0700), 0);
    }
    const auto as = [&](const char *who) {
        const QString base = home(who);
        qputenv("HOME", QFile::encodeName(base + QStringLiteral("/home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/data")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base + QStringLiteral("/runtime")));
    };

    for (const mode_t umask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(umask == 077 ? "kept to himself" : "readable by all");
        ::unlink(QFile::encodeName(settings.CommonIniPath).constData());
        ::unlink(
            QFile::encodeName(home("operator") + QStringLiteral("/config/Qelvar/Verifier/Verifier.ini")).constData());
        // The other operator's file, as his verifier made it.
        const int made = qvtest::RunAsUser(otherUid, group, [&] {
            ::umask(umask);
            QFile file(settings.CommonIniPath);
            return file.open(QIODevice::WriteOnly) && file.write(kHisStationFile) == kHisStationFile.size() ? 0 : 1;
        });
        if (made == -1)
            GTEST_SKIP() << "this system does not let root switch users";
        ASSERT_EQ(made, 0);

        // Each failed check sets a bit of the answer.
        const int failures = qvtest::RunAsUser(operatorUid, group, [&] {
            as("operator");
            int failed = 0;
            MessagesOnly scan;
            SetScanPrompter(&scan);
            TVerifierSettings s;
            RecordingHost start;
            s.ProgramFolder = ProgramFolder();
            s.LocateSettingsFiles(start);
            {
                const qvtest::StandardErrorSeen seen;
                s.LoadConfig(start, false, QLocale(QLocale::English));
                const QString said = QString::fromStdString(seen.Text());
                if (!start.messages.isEmpty())
                    failed |= 1;
                if (umask == 077
                    && !said.contains(
                        QStringLiteral("Settings file \"%1\" not read: Permission denied").arg(s.CommonIniPath)))
                    failed |= 2;
                if (umask == 022
                    && !said.contains(QStringLiteral("The station's settings file \"%1\" counts for no one (it "
                                                     "belongs to another user (uid %2))")
                                          .arg(s.CommonIniPath)
                                          .arg(otherUid)))
                    failed |= 128;
            }
            if (s.SetupPassword.IsSet() || s.PluginConfigAllUsers || !CardMinimum(s).isEmpty())
                failed |= 4;
            // He calibrates with his card and ticks the shared settings.
            if (!SaveSampleCard(s, QStringLiteral("4"), QStringLiteral("90"), QStringLiteral(".")).isEmpty())
                failed |= 8;
            if (!SetPluginConfigAllUsers(s, true, false, {}) || !scan.messages.isEmpty())
                failed |= 16;
            // His password would be the other operator's file's, or none.
            PasswordPrompter prompter;
            prompter.passwords = {QStringLiteral("mine"), QStringLiteral("mine")};
            QString edit;
            ChangeSetupPassword(s, edit, prompter);
            if (prompter.messages.size() != 1
                || !prompter.messages[0].startsWith(
                    QStringLiteral("Cannot write new setup password to \"%1\": ").arg(s.CommonIniPath))
                || s.SetupPassword.IsSet())
                failed |= 32;
            // His next start.
            TVerifierSettings next;
            next.ProgramFolder = ProgramFolder();
            next.LocateSettingsFiles(start);
            next.LoadConfig(start, false, QLocale(QLocale::English));
            if (CardMinimum(next) != QStringLiteral("4") || !next.PluginConfigAllUsers || next.SetupPassword.IsSet())
                failed |= 64;
            SetScanPrompter(nullptr);
            return failed;
        });
        // 1: a box at start; 2: the unreadable file not named on standard
        // error; 3: another operator's values in force; 8, 16: a card value
        // or tick not stored; 32: the password change not refused with its
        // reason; 64: lost at the next start; 128: his readable file not
        // named as counting for no one.
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(ReadFile(settings.CommonIniPath), kHisStationFile);
    }
}
