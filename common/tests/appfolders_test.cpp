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
