// The save routine keeps the old file on every failure: faults injected at
// each step, and a real full disk where a private tmpfs can be mounted.
#include "filesave.h"
#include "save_faults.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string self_path;

std::string Read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> Names(const std::string &folder)
{
    return qvtest::FolderNames(folder);
}

class FileSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/filesave-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        qvsave::testing::SetFault(nullptr);
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    std::string Path(const std::string &name) const { return folder_ + "/" + name; }
    std::string folder_;
};

// A fault at any step of a save: the old file stays byte for byte, no
// temporary file is left, and the result names the step and the reason.
TEST_F(FileSave, AFaultAtAnyStepKeepsTheOldFile)
{
    const std::string path = Path("settings.ini");
    const std::string old = "[A]\r\nx=1\r\nsomething long enough to notice\r\n";
    for (const qvsave::Step step :
         {qvsave::Step::Create, qvsave::Step::Write, qvsave::Step::Sync, qvsave::Step::Replace}) {
        SCOPED_TRACE(static_cast<int>(step));
        Write(path, old);
        qvsave::testing::SetFault([step](qvsave::Step at, const std::string &) { return at == step ? ENOSPC : 0; });
        const qvsave::Result result = qvsave::Save(path, {"[A]\r\n", "x=2\r\n"});
        qvsave::testing::SetFault(nullptr);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.step, step);
        EXPECT_EQ(result.error, ENOSPC);
        EXPECT_EQ(result.Reason(), "No space left on device");
        EXPECT_EQ(Read(path), old);
        EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
    }
    ASSERT_TRUE(qvsave::Save(path, {"[A]\r\n", "x=2\r\n"}));
    EXPECT_EQ(Read(path), "[A]\r\nx=2\r\n");
    EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
}

// A file whose name is as long as a folder allows: the temporary file's
// name must still fit.
TEST_F(FileSave, SavesAFileWithTheLongestName)
{
    const std::string path = Path(std::string(250, 'j') + ".html");
    ASSERT_TRUE(qvsave::Save(path, std::string_view("first")));
    ASSERT_TRUE(qvsave::Save(path, std::string_view("second")));
    EXPECT_EQ(Read(path), "second");
    EXPECT_EQ(Names(folder_).size(), 1u);
}

TEST_F(FileSave, AFailedAppendLeavesNoPartOfItsBytes)
{
    const std::string path = Path("job.csv");
    Write(path, "a,b\r\n");
    ASSERT_TRUE(qvsave::Append(path, "1,2\r\n"));
    for (const qvsave::Step step : {qvsave::Step::Create, qvsave::Step::Write, qvsave::Step::Sync}) {
        qvsave::testing::SetFault([step](qvsave::Step at, const std::string &) { return at == step ? EIO : 0; });
        const qvsave::Result result = qvsave::Append(path, "3,4\r\n");
        qvsave::testing::SetFault(nullptr);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.step, step);
        EXPECT_EQ(Read(path), "a,b\r\n1,2\r\n");
    }
}

// A link stays a link to the saved file; a file with two names keeps both
// (rewritten in place), and a failure there puts the old bytes back.
TEST_F(FileSave, LinksAndSecondNamesStayWhatTheyAre)
{
    const std::string real = Path("real.scn"), link = Path("link.scn"), second = Path("second.scn");
    Write(real, "old");
    ASSERT_EQ(::symlink("real.scn", link.c_str()), 0);
    ASSERT_TRUE(qvsave::Save(link, std::string_view("new")));
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Read(real), "new");

    ASSERT_EQ(::link(real.c_str(), second.c_str()), 0);
    ASSERT_TRUE(qvsave::Save(real, std::string_view("newer")));
    EXPECT_EQ(Read(second), "newer");
    qvsave::testing::SetFault(
        [](qvsave::Step at, const std::string &) { return at == qvsave::Step::Write ? ENOSPC : 0; });
    EXPECT_FALSE(qvsave::Save(real, std::string_view("lost")));
    qvsave::testing::SetFault(nullptr);
    EXPECT_EQ(Read(real), "newer");
    EXPECT_EQ(Read(second), "newer");
}

TEST_F(FileSave, KeepsPermissionsAndAReadOnlyFile)
{
    const std::string path = Path("private.ini");
    Write(path, "secret");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(qvsave::Save(path, std::string_view("secret2")));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    qvsave::Options owner;
    owner.forceMode = 0600;
    const std::string fresh = Path("fresh.ini");
    ASSERT_TRUE(qvsave::Save(fresh, std::string_view("x"), owner));
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const qvsave::Result refused = qvsave::Save(path, std::string_view("changed"));
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error, EACCES);
    EXPECT_EQ(Read(path), "secret2");

    EXPECT_FALSE(qvsave::Save(folder_, std::string_view("x"))) << "a folder is no file";
    EXPECT_FALSE(qvsave::Save(Path("missing/inner.ini"), std::string_view("x")));
}

// The inner half of the real full disk: runs in a private mount namespace
// on a tmpfs of 64 KiB, which it fills to the brim first.
int FullDiskInner(const std::string &folder)
{
    const std::string path = folder + "/quarry.ini";
    const std::string old(1609, 'o');
    Write(path, old);
    const std::string csv = folder + "/job.csv";
    Write(csv, "a,b\r\n");
    {
        std::ofstream fill(folder + "/fill", std::ios::binary);
        const std::string block(4096, 'f');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) && fill.flush()) {
        }
    }
    int failures = 0;
    auto check = [&](bool ok, const char *what) {
        if (!ok) {
            std::fprintf(stderr, "full disk: %s\n", what);
            ++failures;
        }
    };
    const qvsave::Result saved = qvsave::Save(path, std::string(32768, 'n'));
    check(!saved, "a save onto a full disk reported success");
    check(saved.error == ENOSPC, "the reason is not ENOSPC");
    check(Read(path) == old, "the old file changed");
    const qvsave::Result appended = qvsave::Append(csv, std::string(32768, 'r'));
    check(!appended, "an append onto a full disk reported success");
    check(Read(csv) == "a,b\r\n", "the appended file changed");
    return failures == 0 ? 0 : 1;
}

TEST(FullDisk, ASaveOntoAFullDiskFailsAndKeepsTheOldFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a private tmpfs needs root (unshare -m)";
    if (std::system("unshare -m true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "this system refuses a private mount namespace (unshare -m)";
    char pattern[] = "/tmp/fulldisk-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string command = "unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs \"" + folder + "\" && exec \""
                                + self_path + "\" --full-disk-inner \"" + folder + "\"'";
    const int status = std::system(command.c_str());
    ::rmdir(folder.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the inner run's output above";
}

}  // namespace

int main(int argc, char **argv)
{
    self_path = argv[0];
    if (char *resolved = ::realpath(argv[0], nullptr)) {
        self_path = resolved;
        std::free(resolved);
    }
    if (argc == 3 && std::string(argv[1]) == "--full-disk-inner")
        return FullDiskInner(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
