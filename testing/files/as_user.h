// Two operators on one machine: a test running as root acts as a second
// user in a child process, so that real owners and permissions decide.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "trust.h"

namespace qvtest {

// The uid the second user acts as, and its group.
inline constexpr uid_t kSecondUser = 65534;
inline constexpr gid_t kSecondGroup = 65534;
// A uid that is neither that user's nor root's: the other operator.
inline constexpr uid_t kThirdUser = 4242;

// A uid that is neither the running user's nor root's: another operator's,
// as the save routine and the trust rule are told it (no root needed).
inline unsigned OtherOperator()
{
    return ::geteuid() == kThirdUser ? kThirdUser + 1 : kThirdUser;
}

// While it lives, the file at `path` (as the rule names it: canonical, in
// the file system's encoding) belongs to `owner`; every other file keeps
// its real owner.
class FakeOwnerOf {
public:
    explicit FakeOwnerOf(std::string path, unsigned owner = OtherOperator())
    {
        qvsave::testing::SetFakeOwner(
            [path = std::move(path), owner](const std::string &p, unsigned real) { return p == path ? owner : real; });
    }
    ~FakeOwnerOf() { qvsave::testing::SetFakeOwner(nullptr); }
    FakeOwnerOf(const FakeOwnerOf &) = delete;
    FakeOwnerOf &operator=(const FakeOwnerOf &) = delete;
};

// Runs `child` as `uid` with the group `gid` alone in a child process; its
// answer (0 to 254) is the result. -1 when the system does not let root
// switch users (the caller skips then), -2 when the child did not end
// normally.
inline int RunAsUser(uid_t uid, gid_t gid, const std::function<int()> &child)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -2;
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(255);
        ::_exit(child() & 0xFF);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -2;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

// What another operator leaves who made a folder first (in a shared
// folder): the folder, open to all (0777), his. False when the owner
// cannot be given (only root can).
inline bool MakeFolderOf(const std::string &path, uid_t owner = kThirdUser)
{
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        return false;
    return ::chmod(path.c_str(), 0777) == 0 && ::chown(path.c_str(), owner, owner) == 0;
}

// RunAsUser as kSecondUser.
inline int RunAsSecondUser(const std::function<int()> &child)
{
    return RunAsUser(kSecondUser, kSecondGroup, child);
}

}  // namespace qvtest
