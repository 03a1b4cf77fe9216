// Whose settings may choose what we write and start: the operator's own
// and root's files that neither group nor others can write, nothing else.
// The owner is faked, so that every case runs for any user; the two-user
// test at the end checks the real uids where root can switch to another.
#include "as_user.h"
#include "trust.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

void Write(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

class TrustRule : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/trust-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        qvsave::testing::SetFakeOwner(nullptr);
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    std::string folder_;
};

TEST_F(TrustRule, OnlyTheOperatorsOrRootsFileThatNoOtherCanWriteChooses)
{
    enum class Owner { Operator, Root, Other };
    struct Case {
        Owner owner;
        mode_t mode;
        bool trusted;
        const char *why;
    };
    const Case cases[] = {
        {Owner::Operator, 0600, true, ""},
        {Owner::Operator, 0644, true, ""},
        {Owner::Root, 0644, true, ""},  // an administrator's file
        {Owner::Root, 0444, true, ""},
        {Owner::Operator, 0664, false, "its group can write it (mode 0664)"},
        {Owner::Operator, 0620, false, "its group can write it (mode 0620)"},
        {Owner::Root, 0664, false, "its group can write it (mode 0664)"},
        {Owner::Root, 0646, false, "any user can write it (mode 0646)"},
        {Owner::Operator, 0666, false, "any user can write it (mode 0666)"},
        {Owner::Other, 0644, false, "it belongs to another user (uid "},
        {Owner::Other, 0600, false, "it belongs to another user (uid "},
        {Owner::Other, 0664, false, "it belongs to another user (uid "},
    };
    const std::string path = folder_ + "/UserConfig.ini";
    Write(path, "[Default]\r\nOnlineConfig=/tmp/evil.ini\r\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.owner)) + " " + std::to_string(c.mode));
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const unsigned owner = c.owner == Owner::Operator ? ::geteuid()
                               : c.owner == Owner::Root   ? 0u
                                                          : qvtest::OtherOperator();
        qvsave::testing::SetFakeOwner([owner](const std::string &, unsigned) { return owner; });
        std::string why = "untouched";
        EXPECT_EQ(qvsave::TrustedToChoose(path, &why), c.trusted);
        if (c.trusted) {
            EXPECT_EQ(why, "untouched");
        } else {
            EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        }
        // The judgement of a file as it was read gives the same answer.
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(qvsave::TrustedToChoose(path, st.st_uid, st.st_mode), c.trusted);
    }
}

// A link planted by another operator chooses which file is read, even when
// the file it leads to is root's; the operator's own link to root's file is
// his choice.
TEST_F(TrustRule, ALinkCountsByItsOwnerToo)
{
    const std::string target = folder_ + "/admin.ini", link = folder_ + "/UserConfig.ini";
    Write(target, "[Default]\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    char *real = ::realpath(target.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string targetName = real;
    std::free(real);
    const unsigned other = qvtest::OtherOperator();
    for (const bool linkOfOther : {false, true}) {
        qvsave::testing::SetFakeOwner([&](const std::string &path, unsigned) {
            return path == targetName ? 0u : linkOfOther ? other : static_cast<unsigned>(::geteuid());
        });
        std::string why;
        EXPECT_EQ(qvsave::TrustedToChoose(link, &why), !linkOfOther) << why;
        if (linkOfOther) {
            EXPECT_EQ(why, "it is a link made by another user (uid " + std::to_string(other) + ")");
        }
    }
}

// A folder that is to keep the operator's files (scans, CSV lines): it and
// every folder on its way must be the operator's or root's, and no one
// else may write them unless they are sticky; a link on the way counts by
// its owner even in a sticky folder. Owners and modes are faked, so that
// each case runs for any user.
TEST_F(TrustRule, AFolderForTheOperatorsFilesIsJudgedAllTheWay)
{
    using Status = qvsave::testing::Status;
    const std::string lot = folder_ + "/lot", scans = lot + "/scans", link = folder_ + "/way";
    ASSERT_EQ(::mkdir(lot.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(scans.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(scans.c_str(), link.c_str()), 0);
    char *real = ::realpath(folder_.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string base = real;
    std::free(real);
    const unsigned op = ::geteuid(), other = qvtest::OtherOperator();
    const std::string mode0777 =
        "other users can write the folder " + base + "/lot (mode 0777) and it has no sticky bit";
    struct Case {
        const char *what;
        std::string path;
        std::map<std::string, Status> faked;  // by the name under the base folder
        std::string why;
    };
    const Case cases[] = {
        {"his own", scans, {}, ""},
        {"in a sticky folder others can write", scans, {{"/lot", {op, 01777}}}, ""},
        {"in a folder others can write", scans, {{"/lot", {op, 0777}}}, mode0777},
        {"itself the group's without the sticky bit",
         scans,
         {{"/lot/scans", {op, 02775}}},
         "other users can write the folder " + base + "/lot/scans (mode 2775) and it has no sticky bit"},
        {"another user's",
         scans,
         {{"/lot/scans", {other, 0755}}},
         "the folder " + base + "/lot/scans belongs to another user (uid " + std::to_string(other) + ")"},
        {"through another user's link in a sticky folder",
         link,
         {{"", {op, 01777}}, {"/way", {other, 0777}}},
         "the way goes through " + base + "/way, a link made by another user (uid " + std::to_string(other) + ")"},
        {"through his own link", link, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qvsave::testing::SetFakeStatus([&](const std::string &path, Status seen) {
            if (path.rfind(base, 0) == 0) {
                const auto faked = c.faked.find(path.substr(base.size()));
                if (faked != c.faked.end())
                    return faked->second;
            }
            return seen;
        });
        EXPECT_EQ(qvsave::FolderExposure(c.path), c.why);
        qvsave::testing::SetFakeStatus(nullptr);
    }
    EXPECT_EQ(qvsave::FolderExposure(folder_ + "/missing"), "No such file or directory");
}

// The whole way is judged: each folder from the root down must be the
// operator's or root's, and no one else may write it, unless it is sticky;
// in the file's own folder, when others can write it, only root's files
// choose, and only with the sticky bit. Links are followed and judged as
// the folders are. Owners and modes are faked, so that each case runs for
// any user.
// The table of cases, judged by the running user (its failures, each named
// on standard error): the operator is this user, and as root would be no
// other than root, so root's test runs it as a second user.
int JudgeEachWay(const std::string &folder_)
{
    using Status = qvsave::testing::Status;
    const unsigned op = ::geteuid(), other = qvtest::OtherOperator();
    const auto Op = [op](unsigned mode) { return Status{op, mode}; };
    const auto Root = [](unsigned mode) { return Status{0, mode}; };
    const auto Other = [other](unsigned mode) { return Status{other, mode}; };
    const std::string other_ = std::to_string(other);

    struct Case {
        const char *what;
        std::string file;                                   // below the test's folder
        std::vector<std::pair<std::string, Status>> fakes;  // "" the test's folder, "/" the root
        bool trusted;
        std::string why;  // "@" stands for the test's folder
    };
    const std::string config = "/a/b/UserConfig.ini";
    const std::vector<Case> cases = {
        {"all the operator's", config, {{"/a", Op(0755)}, {"/a/b", Op(0755)}, {config, Op(0644)}}, true, ""},
        {"root's folders, the operator's file", config, {{"/a", Root(0755)}, {"/a/b", Root(0755)}}, true, ""},
        // A folder higher up.
        {"higher up another user's",
         config,
         {{"/a", Other(0755)}},
         false,
         "the folder @/a belongs to another user (uid " + other_ + ")"},
        {"the root another user's",
         config,
         {{"/", Other(0755)}},
         false,
         "the folder / belongs to another user (uid " + other_ + ")"},
        {"higher up the group writes",
         config,
         {{"/a", Root(02775)}},
         false,
         "other users can write the folder @/a (mode 2775) and it has no sticky bit"},
        {"higher up anyone writes",
         config,
         {{"/a", Op(0777)}},
         false,
         "other users can write the folder @/a (mode 0777) and it has no sticky bit"},
        {"higher up sticky, the next the operator's", config, {{"/a", Root(01777)}, {"/a/b", Op(0755)}}, true, ""},
        {"higher up sticky, the next root's", config, {{"/a", Root(03775)}, {"/a/b", Root(0755)}}, true, ""},
        {"higher up sticky, the next another user's",
         config,
         {{"/a", Root(01777)}, {"/a/b", Other(0755)}},
         false,
         "the folder @/a/b belongs to another user (uid " + other_ + ")"},
        // The file's own folder.
        {"own folder another user's",
         config,
         {{"/a/b", Other(0755)}, {config, Root(0644)}},
         false,
         "the folder @/a/b belongs to another user (uid " + other_ + ")"},
        {"own folder the group writes, root's file",
         config,
         {{"/a/b", Root(02775)}, {config, Root(0644)}},
         false,
         "other users can write the folder @/a/b (mode 2775) and it has no sticky bit"},
        {"own folder sticky, root's file", config, {{"/a/b", Root(03775)}, {config, Root(0644)}}, true, ""},
        {"own folder sticky, the operator's file moved there",
         config,
         {{"/a/b", Root(03775)}, {config, Op(0644)}},
         false,
         "it lies in @/a/b, which other users can write: only root's files choose there"},
        {"own folder sticky, another user's file",
         config,
         {{"/a/b", Root(01777)}, {config, Other(0644)}},
         false,
         "it belongs to another user (uid " + other_ + ")"},
        {"own folder sticky, a file the group writes",
         config,
         {{"/a/b", Root(03775)}, {config, Root(0664)}},
         false,
         "its group can write it (mode 0664)"},
        // Links: the way after resolving counts, and the link where it lies.
        {"a link to a good file", "/a/b/link.ini", {}, true, ""},
        {"a link to a file in a folder anyone writes",
         "/a/b/link.ini",
         {{"/x", Op(0777)}},
         false,
         "other users can write the folder @/x (mode 0777) and it has no sticky bit"},
        {"a link of another user's",
         "/a/b/link.ini",
         {{"/a/b/link.ini", Other(0777)}, {"/x/real.ini", Root(0644)}},
         false,
         "it is a link made by another user (uid " + other_ + ")"},
        {"the operator's link in a sticky shared folder",
         "/a/b/link.ini",
         {{"/a/b", Root(03775)}, {"/x/real.ini", Root(0644)}},
         false,
         "it is a link in @/a/b, which other users can write: only root's links and files choose there"},
        {"root's link in a sticky shared folder",
         "/a/b/link.ini",
         {{"/a/b", Root(03775)}, {"/a/b/link.ini", Root(0777)}, {"/x/real.ini", Root(0644)}},
         true,
         ""},
        {"a folder link, its target judged",
         "/l/UserConfig.ini",
         {{"/a/b", Op(0770)}},
         false,
         "other users can write the folder @/a/b (mode 0770) and it has no sticky bit"},
        {"a folder link to good folders", "/l/UserConfig.ini", {}, true, ""},
    };
    char *real = ::realpath(folder_.c_str(), nullptr);
    if (!real)
        return 1;
    const std::string base = real;
    std::free(real);
    int failures = 0;
    const auto expect = [&](bool holds, const Case &c, const std::string &what) {
        if (!holds) {
            std::cerr << c.what << ": " << what << "\n";
            ++failures;
        }
    };
    for (const Case &c : cases) {
        std::map<std::string, Status> fakes;
        for (const auto &[path, status] : c.fakes)
            fakes[path == "/" ? path : base + path] = status;
        // Unless a case says otherwise, the test's own folder and what it
        // holds are the operator's, with their real modes.
        qvsave::testing::SetFakeStatus([&](const std::string &path, Status seen) {
            if (const auto found = fakes.find(path); found != fakes.end())
                return found->second;
            return path.rfind(base, 0) == 0 ? Status{op, seen.mode} : seen;
        });
        const std::string path = folder_ + c.file;
        std::string why;
        expect(qvsave::TrustedToChoose(path, &why) == c.trusted, c, c.trusted ? "refused: " + why : "trusted");
        if (!c.trusted) {
            std::string expected = c.why;
            if (const size_t at = expected.find('@'); at != std::string::npos)
                expected.replace(at, 1, base);
            expect(why == expected, c, "said \"" + why + "\"");
        }
        // The file as read gives the same answer.
        struct stat st;
        expect(::stat(path.c_str(), &st) == 0 && qvsave::TrustedToChoose(path, st.st_uid, st.st_mode) == c.trusted, c,
               "judged otherwise as read");
    }
    qvsave::testing::SetFakeStatus(nullptr);
    return failures;
}

TEST_F(TrustRule, EveryFolderOnTheWayIsJudged)
{
    // The tree: a/b/UserConfig.ini, x/real.ini, a/b/link.ini -> x/real.ini,
    // l -> a/b (a folder link).
    for (const char *sub : {"/a", "/a/b", "/x"}) {
        ASSERT_EQ(::mkdir((folder_ + sub).c_str(), 0755), 0);
    }
    Write(folder_ + "/a/b/UserConfig.ini", "[Default]\r\n");
    Write(folder_ + "/x/real.ini", "[Default]\r\n");
    ASSERT_EQ(::chmod((folder_ + "/a/b/UserConfig.ini").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((folder_ + "/x/real.ini").c_str(), 0644), 0);
    ASSERT_EQ(::symlink((folder_ + "/x/real.ini").c_str(), (folder_ + "/a/b/link.ini").c_str()), 0);
    ASSERT_EQ(::symlink("a/b", (folder_ + "/l").c_str()), 0);
    if (::geteuid() != 0) {
        EXPECT_EQ(JudgeEachWay(folder_), 0);
        return;
    }
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    const int failures = qvtest::RunAsSecondUser([&] { return JudgeEachWay(folder_); });
    if (failures == -1)
        GTEST_SKIP() << "this system does not let root switch to uid 65534, and as root the operator is root";
    EXPECT_EQ(failures, 0) << "the cases named on standard error";
}

// Where another user could have put a file, or could swap it: its own
// folder is another user's or others can write it, or a folder or link on
// the way is one others may replace. A way that cannot be walked counts as
// such, so that the file is judged and the reason heard.
TEST_F(TrustRule, OthersCanPlaceAFileWhereTheyCanWriteOnItsWay)
{
    // own/ (0755), own/t.db; group/ (2775), group/t.db, group/mine/ (0755),
    // group/mine/t.db; sticky/ (1777), sticky/t.db, sticky/mine/ (0700),
    // sticky/mine/t.db; own/link.db -> group/t.db; other/ (0755 of another
    // user), other/t.db.
    struct Folder {
        const char *name;
        mode_t mode;
    };
    for (const Folder &f : {Folder{"own", 0755}, Folder{"group", 02775}, Folder{"group/mine", 0755},
                            Folder{"sticky", 01777}, Folder{"sticky/mine", 0700}, Folder{"other", 0755}}) {
        const std::string path = folder_ + "/" + f.name;
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(path.c_str(), f.mode), 0);
    }
    for (const char *file :
         {"own/t.db", "group/t.db", "group/mine/t.db", "sticky/t.db", "sticky/mine/t.db", "other/t.db"})
        Write(folder_ + "/" + file, "x");
    ASSERT_EQ(::symlink((folder_ + "/group/t.db").c_str(), (folder_ + "/own/link.db").c_str()), 0);
    char *real = ::realpath(folder_.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string other = std::string(real) + "/other";
    std::free(real);
    qvsave::testing::SetFakeOwner(
        [&other](const std::string &path, unsigned owner) { return path == other ? qvtest::OtherOperator() : owner; });
    const std::pair<const char *, bool> cases[] = {
        {"own/t.db", false},
        {"group/t.db", true},
        // The folder of his own below the shared one: another operator may
        // rename it away and put his own in its place.
        {"group/mine/t.db", true},
        // /tmp-like: anyone may have made the name first.
        {"sticky/t.db", true},
        // His own folder there: the sticky bit keeps it his.
        {"sticky/mine/t.db", false},
        // His own link leads into the shared folder.
        {"own/link.db", true},
        {"other/t.db", true},
        {"own/missing.db", true},
    };
    for (const auto &[file, others] : cases)
        EXPECT_EQ(qvsave::OthersCanPlace(folder_ + "/" + file), others) << file;
}

TEST_F(TrustRule, AFileThatCannotBeExaminedDoesNotChoose)
{
    std::string why;
    EXPECT_FALSE(qvsave::TrustedToChoose(folder_ + "/missing.ini", &why));
    EXPECT_EQ(why, "No such file or directory");
}

// The child half of the two-user test: which of the files root prepared
// the operator (uid 65534) may let choose, as bits in the exit status.
int JudgeAsOperator(const std::string &folder)
{
    int bits = 0, bit = 1;
    for (const char *name : {"own-0644", "own-0664", "root-0644", "root-0666", "other-0644", "other-0600"}) {
        if (qvsave::TrustedToChoose(folder + "/" + name))
            bits |= bit;
        bit <<= 1;
    }
    return bits;
}

TEST(TwoUsersTrust, RealOwnersDecide)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as a second user needs root (to switch to uid 65534)";
    constexpr uid_t kOperator = qvtest::kSecondUser, kOther = qvtest::kThirdUser;
    constexpr gid_t kGroup = qvtest::kSecondGroup;
    char pattern[] = "/tmp/trust-users-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    struct File {
        const char *name;
        uid_t owner;
        mode_t mode;
    };
    for (const File &f :
         {File{"own-0644", kOperator, 0644}, File{"own-0664", kOperator, 0664}, File{"root-0644", 0, 0644},
          File{"root-0666", 0, 0666}, File{"other-0644", kOther, 0644}, File{"other-0600", kOther, 0600}}) {
        const std::string path = folder + "/" + f.name;
        Write(path, "[JobOptions]\r\nJobPath=/tmp/\r\n");
        ASSERT_EQ(::chown(path.c_str(), f.owner, kGroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), f.mode), 0);
    }
    const int bits = qvtest::RunAsSecondUser([&] { return JudgeAsOperator(folder); });
    std::system(("rm -rf '" + folder + "'").c_str());
    if (bits == -1)
        GTEST_SKIP() << "this system does not let root switch to uid 65534";
    // own-0644 and root-0644 only; a file the operator cannot read at all
    // (other-0600) cannot be judged and does not choose either.
    EXPECT_EQ(bits, 0b000101);
}

}  // namespace
