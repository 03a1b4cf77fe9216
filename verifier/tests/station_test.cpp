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
#include "calibraterules.h"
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
    return SampleCard(settings).Min.Text;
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
    // A station as README sets it up, for two operators of one group, each
    // with his own folders ("operator", "other"): the shared folder
    // root:group 3775, its parents root's 755. Needs root.
    void SetUpTwoOperators()
    {
        for (const QString &folder : {Path(""), Path("shared"), Path("shared/qelvar")})
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        const QByteArray common = QFile::encodeName(settings.CommonFolder);
        ASSERT_EQ(::chown(common.constData(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(common.constData(), 03775), 0);
        for (const auto &[who, uid] : {std::pair{"operator", kOperator}, std::pair{"other", kOther}}) {
            for (const char *sub : {"/config", "/data", "/runtime", "/home"})
                ASSERT_TRUE(QDir().mkpath(Home(who) + QString::fromLatin1(sub)));
            for (QDirIterator entry(Home(who), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
                 entry.hasNext();)
                ASSERT_EQ(::chown(QFile::encodeName(entry.next()).constData(), uid, kGroup), 0);
            ASSERT_EQ(::chown(QFile::encodeName(Home(who)).constData(), uid, kGroup), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(Home(who) + QStringLiteral("/runtime")).constData(), 0700), 0);
        }
    }
    QString Home(const char *who) const { return Path(who); }
    // In the child process of a user: his folders, and his settings located
    // there.
    void As(const char *who, TVerifierSettings &s, TSettingsHost &start) const
    {
        const QString base = Home(who);
        qputenv("HOME", QFile::encodeName(base + QStringLiteral("/home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/data")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base + QStringLiteral("/runtime")));
        s.ProgramFolder = ProgramFolder();
        s.LocateSettingsFiles(start);
    }
    static constexpr uid_t kOperator = qvtest::kSecondUser, kOther = qvtest::kThirdUser;
    static constexpr gid_t kGroup = qvtest::kSecondGroup;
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
    const uid_t operatorUid = kOperator, otherUid = kOther;
    const gid_t group = kGroup;
    ASSERT_NO_FATAL_FAILURE(SetUpTwoOperators());

    for (const mode_t umask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(umask == 077 ? "kept to himself" : "readable by all");
        ::unlink(QFile::encodeName(settings.CommonIniPath).constData());
        ::unlink(
            QFile::encodeName(Home("operator") + QStringLiteral("/config/Qelvar/Verifier/Verifier.ini")).constData());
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
            int failed = 0;
            MessagesOnly scan;
            SetScanPrompter(&scan);
            TVerifierSettings s;
            RecordingHost start;
            As("operator", s, start);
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

// At a station as README sets it up, the administrator's card values
// (root's file) reach the operator until he changes one: a calibration with
// the values the window showed keeps nothing of his own, so the
// administrator's next card reaches him; a value he changes stays his while
// the other follows the station; set back to the station's, it is his own
// no more.
TEST_F(Station, OnlyTheCardValuesTheOperatorChangedAreHisOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the station's file is root's, the operator another user";
    ASSERT_NO_FATAL_FAILURE(SetUpTwoOperators());
    const struct {
        const char *what;
        const char *stationMin, *stationMax;  // the administrator's card
        const char *shownMin, *shownMax;      // what the calibration window shows the operator
        const char *typedMin, *typedMax;      // what he calibrates with (empty: as shown)
        bool ownMin, ownMax;                  // his own Verifier.ini holds the value then
    } steps[] = {
        {"his first calibration", "3.0", "88.0", "3", "88", "", "", false, false},
        {"the station's new card; he changes the maximum", "5.0", "90.0", "5", "90", "", "80", false, true},
        {"the station's next card; he puts its maximum back", "6,5", "91.0", "6.5", "80", "", "91", false, false},
        {"the station's card alone", "7.0", "92.0", "7", "92", "", "", false, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        const bool comma = QByteArray(step.stationMin).contains(',');
        PutStationFile(QByteArray("[Setup]\r\nDecimalSeparator=") + (comma ? "," : ".")
                       + "\r\n[Calibration]\r\nSampleRMin=" + step.stationMin + "\r\nSampleRMax="
                       + (comma ? QByteArray(step.stationMax).replace('.', ',') : QByteArray(step.stationMax))
                       + "\r\n");
        // Each failed check sets a bit of the answer.
        const int failures = qvtest::RunAsUser(kOperator, kGroup, [&] {
            int failed = 0;
            TVerifierSettings s;
            RecordingHost start;
            As("operator", s, start);
            s.LoadConfig(start, false, QLocale(QLocale::English));
            PasswordPrompter prompter;
            TCalibration calibration(s, prompter);
            calibration.Locale = QLocale(QLocale::C);
            calibration.Show();
            if (calibration.Min.Text != QLatin1String(step.shownMin)
                || calibration.Max.Text != QLatin1String(step.shownMax)) {
                std::fprintf(stderr, "shown: %s and %s\n", qPrintable(calibration.Min.Text),
                             qPrintable(calibration.Max.Text));
                failed |= 1;
            }
            if (*step.typedMin)
                calibration.Min.Text = QString::fromLatin1(step.typedMin);
            if (*step.typedMax)
                calibration.Max.Text = QString::fromLatin1(step.typedMax);
            if (!SaveSampleCard(s, calibration.Min.Text, calibration.Max.Text, QStringLiteral(".")).isEmpty())
                failed |= 2;
            const TIniFile own = TIniFile::ReadOnce(s.UserIniPath);
            if (own.ValueExists(kCalibration, QStringLiteral("SampleRMin")) != step.ownMin
                || own.ValueExists(kCalibration, QStringLiteral("SampleRMax")) != step.ownMax
                || own.ValueExists(kSetup, QStringLiteral("DecimalSeparator")) != (step.ownMin || step.ownMax)) {
                std::fprintf(stderr, "his own file: %s\n", ReadFile(s.UserIniPath).constData());
                failed |= 4;
            }
            return failed;
        });
        if (failures == -1)
            GTEST_SKIP() << "this system does not let root switch users";
        // 1: the window showed other values; 2: not saved; 4: his own file
        // holds other card values.
        EXPECT_EQ(failures, 0);
    }
}
