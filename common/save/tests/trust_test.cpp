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
#include <string>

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
    for (const File &f : {File{"own-0644", kOperator, 0644}, File{"own-0664", kOperator, 0664},
                          File{"root-0644", 0, 0644}, File{"root-0666", 0, 0666}, File{"other-0644", kOther, 0644},
                          File{"other-0600", kOther, 0600}}) {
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
