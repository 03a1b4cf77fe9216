// A folder held open: whatever its path comes to hold between two steps (a
// link to a private folder, another user's folder), every file of the
// holder is made, appended to, locked and removed in the folder that was
// opened and judged.
#include "as_user.h"
#include "filesave.h"
#include "heldfolder.h"
#include "save_faults.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using qvtest::FileBytes;
using qvtest::FolderNames;

class HeldFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/heldfolder-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        job_ = base_ + "/job";
        away_ = base_ + "/job.away";
        precious_ = base_ + "/precious";
        ASSERT_EQ(::mkdir(precious_.c_str(), 0700), 0);
    }
    void TearDown() override
    {
        qvsave::testing::SetFault(nullptr);
        qvsave::testing::SetFakeOwner(nullptr);
        const std::string command = "rm -rf '" + base_ + "'";
        (void)std::system(command.c_str());
    }
    // The job folder renamed away and a link to the private folder put in
    // its place, as another operator with write access to the root can.
    void Swap() const
    {
        ASSERT_EQ(::rename(job_.c_str(), away_.c_str()), 0);
        ASSERT_EQ(::symlink(precious_.c_str(), job_.c_str()), 0);
    }
    std::string base_, job_, away_, precious_;
};

// Each step of a job after a swap of its folder between two steps: the step
// reaches the folder that was held, nothing reaches the private folder the
// link names.
TEST_F(HeldFolderTest, EveryStepAfterASwapStaysInTheHeldFolder)
{
    struct Step {
        const char *what;
        std::function<bool(const qvsave::HeldFolder &)> act;
        std::vector<std::string> left;  // the held folder's names after it
    };
    const std::vector<Step> steps = {
        {"a new file",
         [](const qvsave::HeldFolder &h) { return bool(h.Save("job.html", "summary")); },
         {"job.csv", "job.html"}},
        {"an append", [](const qvsave::HeldFolder &h) { return bool(h.Append("job.csv", "row 2\r\n")); }, {"job.csv"}},
        {"a removal", [](const qvsave::HeldFolder &h) { return bool(h.Remove("job.csv")); }, {}},
        {"a lock file",
         [](const qvsave::HeldFolder &h) {
             qvsave::Result failure;
             const int fd = h.OpenLockFile(".job.lock", failure);
             const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
             if (fd >= 0)
                 ::close(fd);
             return locked;
         },
         {".job.lock", "job.csv"}},
        {"the kernel's name of a file in it",
         [](const qvsave::HeldFolder &h) {
             const int fd = ::open(h.Name("job.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
             return fd >= 0 && ::close(fd) == 0;
         },
         {"job.csv", "job.txt"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        qvsave::HeldFolder held;
        bool made = false;
        ASSERT_TRUE(held.Open(job_, 0777, &made));
        EXPECT_TRUE(made);
        ASSERT_TRUE(held.Save("job.csv", "header\r\n"));
        Swap();
        EXPECT_TRUE(step.act(held));
        EXPECT_EQ(FolderNames(away_), step.left);
        EXPECT_TRUE(FolderNames(precious_).empty());
        if (std::string(step.what) == "an append") {
            EXPECT_EQ(FileBytes(away_ + "/job.csv"), "header\r\nrow 2\r\n");
        }
        held.Close();
        ASSERT_EQ(::unlink(job_.c_str()), 0);
        const std::string clear = "rm -rf '" + away_ + "'";
        ASSERT_EQ(std::system(clear.c_str()), 0);
    }
}

// The folder swapped at the moment it is judged, through the hook by which
// the save routine sees owners (each step of the walk, by its real path):
// the folder opened, not its name, takes the files.
TEST_F(HeldFolderTest, ASwapAsTheFolderIsJudgedTakesNoFile)
{
    ASSERT_EQ(::mkdir(job_.c_str(), 0755), 0);
    int seen = 0;
    qvsave::testing::SetFakeStatus([&](const std::string &path, qvsave::testing::Status real) {
        // Once at its name, once opened: then swapped.
        if (path == job_ && ++seen == 2)
            Swap();
        return real;
    });
    qvsave::HeldFolder held;
    ASSERT_TRUE(held.Open(job_));
    qvsave::testing::SetFakeStatus(nullptr);
    EXPECT_GE(seen, 2);
    EXPECT_EQ(held.Path(), job_);
    ASSERT_TRUE(held.Save("job.csv", "header\r\n"));
    ASSERT_TRUE(held.Append("job.csv", "row\r\n"));
    EXPECT_EQ(FileBytes(away_ + "/job.csv"), "header\r\nrow\r\n");
    EXPECT_TRUE(FolderNames(precious_).empty());
}

// A folder of its own inside the held one, reached through its handle: a
// link planted at that name is refused, not followed.
TEST_F(HeldFolderTest, FolderInsideTheHeldOneIsReachedThroughItsHandle)
{
    qvsave::HeldFolder root;
    ASSERT_TRUE(root.Open(base_));
    qvsave::HeldFolder job;
    bool made = false;
    ASSERT_TRUE(job.Open(root, "job", 0777, &made));
    EXPECT_TRUE(made);
    EXPECT_EQ(job.Path(), job_);
    ASSERT_TRUE(job.Save("a.txt", "a"));
    EXPECT_EQ(FileBytes(job_ + "/a.txt"), "a");

    ASSERT_EQ(::symlink(precious_.c_str(), (base_ + "/planted").c_str()), 0);
    qvsave::HeldFolder planted;
    const qvsave::Result refused = planted.Open(root, "planted", 0777);
    EXPECT_EQ(refused.refusal, qvsave::Refusal::Link);
    EXPECT_FALSE(planted.IsOpen());
    for (const char *bad : {"", ".", "..", "a/b"})
        EXPECT_EQ(planted.Open(root, bad).error, EINVAL) << bad;
}

// Another user's folder is refused whether it is reached by a walk or
// inside a held folder, and its owner is told; root's is taken.
TEST_F(HeldFolderTest, AnotherUsersFolderIsRefusedWithItsOwner)
{
    ASSERT_EQ(::mkdir(job_.c_str(), 0777), 0);
    const unsigned other = qvtest::OtherOperator();
    const qvtest::FakeOwnerOf his(job_, other);
    qvsave::HeldFolder held;
    qvsave::Result refused = held.Open(job_, 0777);
    EXPECT_EQ(refused.refusal, qvsave::Refusal::FolderOwner);
    EXPECT_EQ(refused.Reason(), "the folder \"" + job_ + "\" belongs to another user (uid " + std::to_string(other)
                                    + "), who can delete or replace any file in it; set it up as root:<group> with "
                                      "mode 3775");
    EXPECT_EQ(held.Owner(), other);
    EXPECT_EQ(held.Path(), job_);
    EXPECT_FALSE(held.IsOpen());

    qvsave::HeldFolder root;
    ASSERT_TRUE(root.Open(base_));
    refused = held.Open(root, "job", 0777);
    EXPECT_EQ(refused.refusal, qvsave::Refusal::FolderOwner);
    EXPECT_EQ(held.Owner(), other);
    EXPECT_TRUE(FolderNames(job_).empty());
}

// Two real users: in a held folder of the operator's that others can write,
// the other user's link and his file take no write of the operator's (the
// folder's own mode decides, as no one can rename it away from under the
// handle), and a folder he made is refused with his uid.
TEST_F(HeldFolderTest, AnotherUsersNamesInAHeldFolderTakeNoWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as a second user needs root";
    ASSERT_EQ(::chmod(base_.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(job_.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(job_.c_str(), 0777), 0);
    qvsave::HeldFolder held;
    ASSERT_TRUE(held.Open(job_));
    const std::string link = job_ + "/job.csv", his = job_ + "/job.html", target = precious_ + "/job.csv",
                      folder = base_ + "/his";
    const int status = qvtest::RunAsSecondUser([&] {
        qvtest::PutFile(his, "his summary");
        return ::symlink(target.c_str(), link.c_str()) == 0 && ::chmod(his.c_str(), 0666) == 0
                       && ::mkdir(folder.c_str(), 0777) == 0
                   ? 0
                   : 1;
    });
    if (status == -1)
        GTEST_SKIP() << "the system does not let root act as another user";
    ASSERT_EQ(status, 0);
    EXPECT_EQ(held.Save("job.csv", "rows").refusal, qvsave::Refusal::Link);
    EXPECT_EQ(held.Append("job.csv", "rows").refusal, qvsave::Refusal::Link);
    EXPECT_EQ(held.Save("job.html", "summary").refusal, qvsave::Refusal::Owner);
    EXPECT_EQ(held.Append("job.html", "summary").refusal, qvsave::Refusal::Owner);
    EXPECT_EQ(FileBytes(his), "his summary");
    EXPECT_TRUE(FolderNames(precious_).empty());

    qvsave::HeldFolder root, hisFolder;
    ASSERT_TRUE(root.Open(base_));
    EXPECT_EQ(hisFolder.Open(root, "his", 0777).refusal, qvsave::Refusal::FolderOwner);
    EXPECT_EQ(hisFolder.Owner(), static_cast<unsigned>(qvtest::kSecondUser));
    EXPECT_EQ(hisFolder.Open(folder).refusal, qvsave::Refusal::FolderOwner);
}

// A FIFO, a device or a socket at a file's name is named as such.
TEST_F(HeldFolderTest, AFifoAtAFilesNameIsNotARegularFile)
{
    qvsave::HeldFolder held;
    ASSERT_TRUE(held.Open(job_, 0777));
    ASSERT_EQ(::mkfifo((job_ + "/x.lock").c_str(), 0666), 0);
    qvsave::Result failure;
    EXPECT_EQ(held.OpenLockFile("x.lock", failure), -1);
    EXPECT_EQ(failure.refusal, qvsave::Refusal::NotRegular);
    EXPECT_EQ(failure.Reason(), "not a regular file");
    const qvsave::Result saved = held.Save("x.lock", "x");
    EXPECT_EQ(saved.Reason(), "not a regular file");
}

}  // namespace
