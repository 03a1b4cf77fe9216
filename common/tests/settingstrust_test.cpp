// Which settings files may choose what the programs write and start: the
// operator's own folder's, and elsewhere only the operator's or root's files
// that neither group nor others can write, judged by the file as it was read.
#include "IniFiles.h"
#include "SettingsTrust.h"
#include "as_user.h"
#include "settings_swap.h"
#include "trust.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void Put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

std::string Canonical(const QString &path)
{
    return QFile::encodeName(QFileInfo(path).canonicalFilePath()).toStdString();
}

class SettingsTrust : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The operator's own settings folder lies in the temporary folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
        own_ = dir_.filePath(QStringLiteral("config/Qelvar/Verifier/"));
        shared_ = dir_.filePath(QStringLiteral("shared/"));
        ASSERT_TRUE(QDir().mkpath(own_));
        ASSERT_TRUE(QDir().mkpath(shared_));
    }
    void TearDown() override { qvsave::testing::SetFakeOwner(nullptr); }
    // Every file in the temporary folder belongs to `owner` from now on.
    void OwnedBy(unsigned owner)
    {
        qvsave::testing::SetFakeOwner([owner](const std::string &, unsigned) { return owner; });
    }
    QTemporaryDir dir_;
    QString own_, shared_;
};

TEST_F(SettingsTrust, TheAllUsersFileChoosesThePluginFolderOnlyWhenTrusted)
{
    struct Case {
        const char *what;
        unsigned owner;
        QFile::Permissions mode;
        bool allUsers;
        const char *why;
    };
    const QFile::Permissions m0644 = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const Case cases[] = {
        {"an administrator's file", 0, m0644, true, ""},
        {"the operator's own file", static_cast<unsigned>(::geteuid()), m0644, true, ""},
        {"another operator's file", qvtest::OtherOperator(), m0644, false, "(it belongs to another user (uid "},
        {"a file the group can write", 0, m0644 | QFile::WriteGroup, false, "(its group can write it (mode 0664))"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A file of its own for each case: each refusal is said once.
        const QString path = shared_ + QStringLiteral("Verifier%1.ini").arg(n++);
        Put(path, "[Setup]\r\nPluginConfigAllUsers=1\r\n");
        ASSERT_TRUE(QFile::setPermissions(path, c.mode));
        OwnedBy(c.owner);
        QStringList reports;
        const auto report = [&](const QString &text) { reports << text; };
        EXPECT_EQ(PluginSettingsAllUsers(TIniFile(path), report), c.allUsers);
        EXPECT_EQ(PluginSettingsAllUsers(TIniFile(path), report), c.allUsers);
        if (c.allUsers) {
            EXPECT_TRUE(reports.isEmpty());
        } else {
            ASSERT_EQ(reports.size(), 1) << "said once";
            EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Settings file \"%1\" may not choose files to write or "
                                                             "programs to start %2")
                                                  .arg(path, QLatin1String(c.why))))
                << reports[0].toStdString();
            EXPECT_TRUE(reports[0].endsWith(QStringLiteral(": the operator's own or the default ones are used")));
        }
    }
}

// The operator's own settings folder is his, whatever the file's bits; a
// missing file holds no key that could choose.
TEST_F(SettingsTrust, OwnFolderAndMissingFilesAreNotJudged)
{
    const QString mine = own_ + QStringLiteral("Verifier.ini");
    Put(mine, "[Setup]\r\nPluginConfigAllUsers=1\r\n");
    ASSERT_TRUE(QFile::setPermissions(mine, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                | QFile::WriteGroup));
    OwnedBy(qvtest::OtherOperator());
    EXPECT_TRUE(SettingsMayChoose(TIniFile(mine)));
    EXPECT_TRUE(SettingsMayChoose(TIniFile(shared_ + QStringLiteral("missing.ini"))));
    EXPECT_FALSE(PluginSettingsAllUsers(TIniFile(own_ + QStringLiteral("missing.ini")),
                                        TIniFile(shared_ + QStringLiteral("missing.ini"))));
}

// "Plugin settings shared by all users" is the operator's own choice when
// his Verifier.ini holds it (he may not write the station's file), else the
// station's file's when that may choose; without a file naming it, off.
TEST_F(SettingsTrust, TheOperatorsOwnTickComesBeforeTheStations)
{
    const QString mine = own_ + QStringLiteral("Verifier.ini");
    const QString station = shared_ + QStringLiteral("Verifier.ini");
    struct Case {
        const char *own;      // his [Setup] PluginConfigAllUsers, or none
        const char *common;   // the station's, or none
        bool stationTrusted;  // root's or his, not another operator's
        bool allUsers;
    };
    for (const Case &c : {Case{nullptr, "1", true, true}, Case{nullptr, "1", false, false},
                          Case{"1", nullptr, true, true}, Case{"1", "0", true, true}, Case{"0", "1", true, false},
                          Case{"1", "1", false, true}, Case{nullptr, nullptr, true, false}}) {
        SCOPED_TRACE(std::string("own ") + (c.own ? c.own : "none") + ", station " + (c.common ? c.common : "none")
                     + (c.stationTrusted ? "" : " (another operator's)"));
        for (const auto &[file, value] : {std::pair{mine, c.own}, std::pair{station, c.common}}) {
            QFile::remove(file);
            if (value)
                Put(file, QByteArray("[Setup]\r\nPluginConfigAllUsers=") + value + "\r\n");
        }
        std::optional<qvtest::FakeOwnerOf> other;
        if (!c.stationTrusted)
            other.emplace(Canonical(station));
        EXPECT_EQ(PluginSettingsAllUsers(TIniFile::ReadOnce(station), [](const QString &) {}), c.allUsers);
    }
}

// The judgement is of the bytes that were read: bytes read while anyone
// could write the file stay untrusted after its mode is mended, until the
// file is read again; a file that another operator puts in its place is
// judged when it is read.
TEST_F(SettingsTrust, TheFileAsReadIsJudged)
{
    const QString path = shared_ + QStringLiteral("UserConfig.ini");
    Put(path, "[Default]\r\nOnlineConfig=/srv/a.ini\r\n");
    const QFile::Permissions m0644 = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(path, m0644 | QFile::WriteOther));
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Default"), QStringLiteral("OnlineConfig"), {}), QStringLiteral("/srv/a.ini"));
    QString why;
    EXPECT_FALSE(ini.MayChoose(&why));
    EXPECT_EQ(why, QStringLiteral("any user can write it (mode 0646)"));
    ASSERT_TRUE(QFile::setPermissions(path, m0644));
    EXPECT_TRUE(qvsave::TrustedToChoose(QFile::encodeName(path).toStdString()));
    EXPECT_FALSE(ini.MayChoose()) << "the bytes held were read while anyone could write them";

    const std::string name = Canonical(path);
    const qvtest::FakeOwnerOf fake(name);
    QFile::remove(path);
    Put(path, "[Default]\r\nOnlineConfig=/home/a/evil.ini\r\n");
    ASSERT_TRUE(QFile::setPermissions(path, m0644));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Default"), QStringLiteral("OnlineConfig"), {}),
              QStringLiteral("/home/a/evil.ini"));
    EXPECT_FALSE(ini.MayChoose(&why));
    EXPECT_EQ(why, QStringLiteral("it belongs to another user (uid %1)").arg(qvtest::OtherOperator()));
}

// One read per judgement: a file read once keeps the values and the
// judgement of the bytes read, whatever is swapped in at its name after,
// while a file read again (the plain TIniFile) sees the new one.
TEST_F(SettingsTrust, AFileReadOnceKeepsTheBytesItJudged)
{
    const QString path = shared_ + QStringLiteral("line.ini");
    const QString other = shared_ + QStringLiteral("his.ini");
    const QFile::Permissions m0644 = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    Put(path, "[JobOptions]\r\nJobPath=/srv/line4/\r\n");
    ASSERT_TRUE(QFile::setPermissions(path, m0644));
    Put(other, "[JobOptions]\r\nJobPath=/home/a/jobs/\r\n");
    ASSERT_TRUE(QFile::setPermissions(other, m0644 | QFile::WriteGroup));
    const QString section = QStringLiteral("JobOptions"), key = QStringLiteral("JobPath");

    const TIniFile once = TIniFile::ReadOnce(path);
    const TIniFile fresh(path);
    EXPECT_TRUE(fresh.MayChoose());
    ASSERT_TRUE(qvtest::ExchangeFiles(path, other));
    EXPECT_TRUE(once.MayChoose());
    EXPECT_EQ(once.ReadString(section, key, {}), QStringLiteral("/srv/line4/"));
    EXPECT_EQ(fresh.ReadString(section, key, {}), QStringLiteral("/home/a/jobs/"));
    EXPECT_FALSE(fresh.MayChoose());

    // A write of its own is read back: the file is then what it wrote.
    TIniFile written = TIniFile::ReadOnce(path);
    ASSERT_TRUE(written.WriteString(section, QStringLiteral("Delta"), QStringLiteral("3")));
    EXPECT_EQ(written.ReadString(section, key, {}), QStringLiteral("/home/a/jobs/"));
    EXPECT_EQ(written.ReadInteger(section, QStringLiteral("Delta"), 0), 3);
}

// Files an operator puts into a shared folder that others can write stay
// his only with the sticky bit: without it the folder is named with its
// mode, once in a run.
TEST_F(SettingsTrust, ASharedFolderWithoutTheStickyBitIsSaidOnce)
{
    const struct {
        mode_t mode;
        const char *text;  // the mode as said; empty: nothing said
    } cases[] = {
        {0755, ""}, {0700, ""}, {0775, "0775"}, {0777, "0777"}, {02775, "2775"}, {03775, ""}, {01777, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        const QString folder = dir_.filePath(QStringLiteral("shared%1/").arg(c.mode, 0, 8));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.mode), 0);
        const QString expected =
            *c.text == 0 ? QString()
                         : QStringLiteral("The shared settings folder \"%1\" lacks the sticky bit (mode %2): any "
                                          "operator who can write it can delete or replace another operator's files "
                                          "in it; set it up as root:<group> with mode 3775")
                               .arg(folder, QLatin1String(c.text));
        EXPECT_EQ(SharedFolderUnprotectedText(folder), expected);
        QStringList said;
        const auto report = [&said](const QString &text) { said << text; };
        EXPECT_EQ(ReportSharedFolderUnprotected(folder, report), !expected.isEmpty());
        EXPECT_FALSE(ReportSharedFolderUnprotected(folder, report));
        EXPECT_EQ(said, expected.isEmpty() ? QStringList() : QStringList{expected});
    }
}

}  // namespace
