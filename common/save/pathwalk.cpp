/*
 * Walks a path one name at a time from an O_PATH handle on the root, keeping a stack of opened
 * folders so that each step is taken with *at calls relative to the folder before it. Each status
 * passes through SeenStatus, where a hook set by SetFakeStatus or SetFakeOwner may replace owner
 * and permission bits under a mutex. A folder is guarded when others may replace its entries, and
 * guarding passes down to every folder below it; with NotWhereGuarded a link met in a guarded
 * folder ends the walk with ELOOP. A path under /proc/self/fd/N starts at descriptor N, and a link
 * is followed by putting its target's names in front of those still to walk.
 */
#include "pathwalk.h"
#include "trust.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>

namespace qvsave {

namespace {

// Serializes installing the hook against calls to it from walks on other threads.
std::mutex statusMutex;
std::function<testing::Status(const std::string &, testing::Status)> fakeStatus;

// The names of `path` in order, empty ones (doubled or trailing slashes)
// left out.
void PutNames(const std::string &path, std::deque<std::string> &names)
{
    // Names are gathered apart and then put at the front, so a link's target or the working folder
    // come before the names still to walk; "a//b/" gives "a" and "b".
    std::deque<std::string> put;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start)
            put.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    names.insert(names.begin(), put.begin(), put.end());
}

}  // namespace

namespace detail {

Seen SeenStatus(const std::string &path, const struct stat &st)
{
    Seen seen{static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode)};
    std::lock_guard<std::mutex> lock(statusMutex);
    if (fakeStatus) {
        // Only permission bits go to and come from the hook; the real type bits stay, so the
        // S_ISDIR and S_ISLNK tests still see the true file type.
        const testing::Status faked = fakeStatus(path, {seen.owner, seen.mode & 07777u});
        seen.owner = faked.owner;
        seen.mode = (seen.mode & ~07777u) | (faked.mode & 07777u);
    }
    return seen;
}

unsigned SeenOwner(const std::string &path, unsigned owner)
{
    std::lock_guard<std::mutex> lock(statusMutex);
    return fakeStatus ? fakeStatus(path, {owner, 0}).owner : owner;
}

bool IsSaver(unsigned owner)
{
    return owner == static_cast<unsigned>(::geteuid());
}

bool IsChooser(unsigned owner)
{
    // A root-owned folder or entry counts on the operator's side, so it alone does not make
    // entries replaceable.
    return owner == 0 || IsSaver(owner);
}

std::string JoinPath(const std::string &folder, const std::string &name)
{
    // "/" and "etc" give "/etc" rather than "//etc".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Example: a root-owned folder with mode 1777 and an entry of the effective user pass every check,
// giving false; the same entry owned by another user gives true.
bool OthersMayReplace(const Seen &folder, unsigned entryOwner)
{
    if (!IsChooser(folder.owner))
        return true;
    if ((folder.mode & (S_IWGRP | S_IWOTH)) == 0)
        return false;
    return (folder.mode & S_ISVTX) == 0 || !IsChooser(entryOwner);
}

Walk::~Walk()
{
    Close(0);
}

int Walk::StartAtHeld(std::deque<std::string> &names)
{
    const size_t kPrefix = 3;
    // At least four names are needed, and the descriptor must be one to nine digits, which stoi
    // reads without overflowing int.
    if (names.size() < kPrefix + 1 || names[0] != "proc" || names[1] != "self" || names[2] != "fd" || names[3].empty()
        || names[3].size() > 9 || names[3].find_first_not_of("0123456789") != std::string::npos)
        return 0;
    // The held folder itself, not whatever its path holds by now.
    const int held = std::stoi(names[3]);
    // A duplicate, so closing the walk's levels leaves the caller's descriptor open.
    const int fd = ::fcntl(held, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    struct stat st;
    const int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (error) {
        ::close(fd);
        return error;
    }
    // Its real path names it for people and for a test's faked owners.
    std::string path = HeldPath(held);
    const Seen seen = SeenStatus(path, st);
    // Only the folder's own owner and mode decide who may put names in it:
    // no one can rename it away from under the handle.
    const bool guarded = !IsChooser(seen.owner) || (seen.mode & (S_IWGRP | S_IWOTH)) != 0;
    // The root level stays below this one, so a ".." from here goes back to the root, not to the
    // held folder's real parent.
    levels_.push_back(Level{fd, std::move(path), seen, guarded});
    names.erase(names.begin(), names.begin() + kPrefix + 1);
    return 0;
}

std::string HeldPath(int fd)
{
    char link[4096];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    // readlink does not end the buffer with a null, so the length builds the string; a failure
    // falls back to the /proc name.
    return n > 0 ? std::string(link, static_cast<size_t>(n)) : proc;
}

void Walk::Close(size_t keep)
{
    while (levels_.size() > keep) {
        ::close(levels_.back().fd);
        levels_.pop_back();
    }
}

int Walk::Run(const std::string &path, Links links, bool toEntry, int makeMode,
              const std::function<int(const Meet &)> &meet)
{
    // Closing every level lets one Walk run again, and resetting linkRefused_ makes LinkRefused
    // speak of this run only.
    Close(0);
    linkRefused_ = false;
    std::deque<std::string> names;
    // For a relative path the working folder's names are put second because PutNames inserts at
    // the front, leaving them ahead of the path's own.
    if (path.empty() || path[0] != '/') {
        // getcwd names the working folder by its real path.
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd))
            return errno;
        PutNames(path, names);
        PutNames(cwd, names);
    } else {
        PutNames(path, names);
    }
    struct stat st;
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return errno;
    // The root level is never guarded and stays at index 0, where an absolute link target returns
    // through Close(1).
    levels_.push_back(Level{root, "/", {}, false});
    if (::fstat(root, &st) != 0)
        return errno;
    levels_.back().seen = SeenStatus("/", st);
    if (const int error = StartAtHeld(names))
        return error;

    int hops = 0;
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        if (name == ".")
            continue;
        // At the root ".." stays at the root, as the kernel treats it.
        if (name == "..") {
            // Back to the folder we came through, not to whatever the name
            // ".." holds by now.
            if (levels_.size() > 1)
                Close(levels_.size() - 1);
            continue;
        }
        const bool last = names.empty();
        const Level &folder = levels_.back();
        const std::string at = JoinPath(folder.path, name);
        if (::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only a missing name is made, only when makeMode is not negative, and never the last
            // name of a toEntry walk, which ends with ENOENT.
            if (errno != ENOENT || makeMode < 0 || (last && toEntry))
                return errno;
            const bool made = ::mkdirat(folder.fd, name.c_str(), static_cast<mode_t>(makeMode)) == 0;
            // EEXIST means the folder appeared in between; the walk goes on with it, and the mode
            // fix below is skipped because made is false.
            if (!made && errno != EEXIST)
                return errno;
            if (::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return errno;
            // The folder was made by this walk a moment ago: still the
            // operator's own, which no one else may have replaced.
            if (made && exact_ && S_ISDIR(st.st_mode)) {
                // A set-group-ID bit the new folder took from its parent is kept: makeMode 0700
                // then becomes 02700.
                const mode_t wanted = static_cast<mode_t>(makeMode) | (st.st_mode & S_ISGID);
                if ((st.st_mode & 07777) != wanted
                    && (::fchmodat(folder.fd, name.c_str(), wanted, 0) != 0
                        || ::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0))
                    return errno;
            }
        }
        const Seen entry = SeenStatus(at, st);
        if (meet) {
            if (const int stop = meet(Meet{folder, name, at, entry, last}))
                return stop;
        }
        // An entry is guarded when its folder is, or when others may replace it there; the entry's
        // owner matters only in a sticky folder.
        const bool guarded = folder.guarded || OthersMayReplace(folder.seen, entry.owner);
        if (S_ISLNK(st.st_mode)) {
            if (links == Links::NotWhereGuarded && guarded) {
                linkRefused_ = true;
                return ELOOP;
            }
            char target[4096];
            const ssize_t n = ::readlinkat(folder.fd, name.c_str(), target, sizeof target);
            if (n < 0)
                return errno;
            // At most 40 links per walk; a target that fills the buffer may have been cut, so it
            // ends the walk too.
            if (++hops > 40 || static_cast<size_t>(n) >= sizeof target)
                return ELOOP;
            const std::string to(target, static_cast<size_t>(n));
            if (to.empty())
                return ENOENT;
            PutNames(to, names);
            // An absolute target drops back to the root level; a relative one resolves from the
            // folder that held the link.
            if (to[0] == '/')
                Close(1);
            continue;
        }
        if (last && toEntry)
            return 0;
        if (!S_ISDIR(st.st_mode))
            return ENOTDIR;
        // O_DIRECTORY and O_NOFOLLOW make the open fail if the entry was swapped for a file or a
        // link since fstatat looked at it.
        const int fd = ::openat(folder.fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // A folder swapped for a link after it was looked at.
            if (links == Links::NotWhereGuarded && guarded && (errno == ENOTDIR || errno == ELOOP)) {
                linkRefused_ = true;
                return ELOOP;
            }
            return errno;
        }
        if (::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        // Judged by the folder that was opened.
        const Seen opened = SeenStatus(at, st);
        // Judged again by what openat reached, which may differ from the entry fstatat saw.
        const bool below = folder.guarded || OthersMayReplace(folder.seen, opened.owner);
        levels_.push_back(Level{fd, at, opened, below});
    }
    return 0;
}

}  // namespace detail

namespace testing {

void SetFakeStatus(std::function<Status(const std::string &path, Status real)> status)
{
    std::lock_guard<std::mutex> lock(statusMutex);
    fakeStatus = std::move(status);
}

void SetFakeOwner(std::function<unsigned(const std::string &path, unsigned owner)> owner)
{
    if (!owner) {
        SetFakeStatus(nullptr);
        return;
    }
    SetFakeStatus([owner = std::move(owner)](const std::string &path, Status real) {
        return Status{owner(path, real.owner), real.mode};
    });
}

}  // namespace testing

}  // namespace qvsave
