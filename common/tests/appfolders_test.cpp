#include "AppFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "trust.h"

namespace {

// Points the user's and the shared locations at temporary folders.
class SettingsFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("QV_COMMON_APPDATA", dir_.filePath(QStringLiteral("shared")).toLocal8Bit());
    }
    QTemporaryDir dir_;
};

} // namespace

TEST_F(SettingsFoldersTest, UserFolderLiesUnderTheConfigurationFolder)
{
    const QString folder = UserSettingsFolder();
    EXPECT_EQ(folder, dir_.filePath(QStringLiteral("config/Qelvar/Verifier/")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), dir_.filePath(QStringLiteral("config")));
}

TEST_F(SettingsFoldersTest, CommonFolderLiesUnderTheSharedFolder)
{
    const QString folder = CommonSettingsFolder();
    EXPECT_EQ(folder, dir_.filePath(QStringLiteral("shared/qelvar/verifier/")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(folder.endsWith(u'/'));
}

TEST_F(SettingsFoldersTest, CommonFolderFallsBackWhenTheSharedOneCannotBeMade)
{
    // A file where the shared folder should be.
    QFile blocker(dir_.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("QV_COMMON_APPDATA", blocker.fileName().toLocal8Bit());
    const QString folder = CommonSettingsFolder();
    EXPECT_EQ(folder, dir_.filePath(QStringLiteral("data/Qelvar/Verifier/common/")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// Folders joined with file names: one separator, never two, and an empty
// folder (the current one) gains none.
TEST(FolderSeparator, AddedOnlyWhereMissing)
{
    EXPECT_EQ(WithSeparator(QStringLiteral("/a/b")), "/a/b/");
    EXPECT_EQ(WithSeparator(QStringLiteral("/a/b/")), "/a/b/");
    EXPECT_EQ(WithSeparator(QString()), "");
    EXPECT_EQ(WithSeparator(std::string("/a/b")), "/a/b/");
    EXPECT_EQ(WithSeparator(std::string("/")), "/");
    EXPECT_EQ(WithSeparator(std::string()), "");
}

TEST_F(SettingsFoldersTest, UnknownFoldersAreEmpty)
{
    EXPECT_TRUE(GetSpecialFolderPath(0x7777).isEmpty());
    EXPECT_FALSE(GetSpecialFolderPath(CSIDL_PERSONAL).endsWith(u'/'));
}

// A file dialog of saved scans opens in the folder it is given while that
// is there, else in Saved Scans in the documents folder, made for it: the
// operator's alone (mode 755) whatever the umask, as Set Up takes it for
// the auto-save.
TEST_F(SettingsFoldersTest, ScanDialogsOpenInAFolderThatIsThere)
{
    struct TUmask {
        mode_t old = ::umask(002);
        ~TUmask() { ::umask(old); }
    } umask002;
    qputenv("HOME", dir_.filePath(QStringLiteral("home")).toLocal8Bit());
    const QString saved = dir_.filePath(QStringLiteral("home/Documents/Saved Scans/"));
    ASSERT_EQ(SavedScansFolder(), saved);
    const QString kept = dir_.filePath(QStringLiteral("kept"));
    ASSERT_TRUE(QDir().mkpath(kept));
    EXPECT_EQ(ScanDialogFolder(kept), kept);
    EXPECT_FALSE(QFileInfo::exists(saved));
    for (const QString &gone : {QString(), dir_.filePath(QStringLiteral("gone"))}) {
        EXPECT_EQ(ScanDialogFolder(gone), saved) << gone.toStdString();
        EXPECT_TRUE(QFileInfo(saved).isDir());
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(saved).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    const std::string exposed = qvsave::FolderExposure(QFile::encodeName(saved).toStdString());
    EXPECT_TRUE(exposed.empty()) << exposed;
}

// What the operator's programs make for him is his alone whatever his
// umask: the settings folders 0700 (under 000 another operator could put
// his own settings or socket there), Saved Scans 0755 (under 077 too, as
// every tool of the station reads the scans).
TEST_F(SettingsFoldersTest, FoldersMadeForTheOperatorHaveTheirModeWhateverTheUmask)
{
    qputenv("HOME", dir_.filePath(QStringLiteral("home")).toLocal8Bit());
    const auto mode = [](const QString &folder) {
        struct stat st {};
        return ::stat(QFile::encodeName(folder).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    for (const mode_t mask : {mode_t{000}, mode_t{002}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        QDir(dir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_.path()));
        const mode_t before = ::umask(mask);
        const QString settings = UserSettingsFolder();
        const QString saved = ScanDialogFolder(QString());
        ::umask(before);
        EXPECT_EQ(mode(settings), 0700u);
        EXPECT_EQ(mode(dir_.filePath(QStringLiteral("config/Qelvar"))), 0700u);
        EXPECT_EQ(mode(saved), 0755u);
    }
}

// Saved Scans is not made where another operator could rename it away: a
// Documents folder that leads into his folder gets none.
TEST_F(SettingsFoldersTest, SavedScansIsNotMadeWhereAnotherOperatorCouldTakeIt)
{
    const QString his = dir_.filePath(QStringLiteral("his"));
    ASSERT_TRUE(QDir().mkpath(his));
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("home"))));
    ASSERT_TRUE(QFile::link(his, dir_.filePath(QStringLiteral("home/Documents"))));
    qputenv("HOME", dir_.filePath(QStringLiteral("home")).toLocal8Bit());
    const std::string real = QFileInfo(his).canonicalFilePath().toStdString();
    const unsigned other = ::geteuid() == 4242 ? 4243 : 4242;
    qvsave::testing::SetFakeOwner(
        [real, other](const std::string &path, unsigned owner) { return path == real ? other : owner; });
    const QString saved = ScanDialogFolder(QString());
    qvsave::testing::SetFakeOwner(nullptr);
    EXPECT_EQ(saved, dir_.filePath(QStringLiteral("home/Documents/Saved Scans/")));
    EXPECT_FALSE(QFileInfo::exists(his + QStringLiteral("/Saved Scans")));
}
