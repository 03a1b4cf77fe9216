/*
 * Opens a folder once, either by walking its whole path or as one entry of a folder already held,
 * and keeps the descriptor so that later saves, appends, removals and lock files reach that same
 * folder. Both Open forms close any earlier handle first, then hand the new descriptor to Judge,
 * which records path, owner and mode and keeps the descriptor only when the owner is root or the
 * effective user. The file steps pass a /proc/self/fd name built from the descriptor to the save
 * routine, while Remove acts on the descriptor itself.
 */
#include "heldfolder.h"
#include "pathwalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qvsave {

namespace {

// Every failure here is reported as the Create step, and an errno of zero becomes EIO, so a failed
// Result never carries error 0.
Result Failed(int error, Refusal refusal = Refusal::None)
{
    Result result;
    result.step = Step::Create;
    result.error = error ? error : EIO;
    result.refusal = refusal;
    return result;
}

}  // namespace

void HeldFolder::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

Result HeldFolder::Judge(int fd, const std::string &path)
{
    struct stat st;
    // Judge owns `fd` from here on and closes it on each failure, so callers must not close it
    // again.
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return Failed(error);
    }
    const detail::Seen seen = detail::SeenStatus(path, st);
    // Path, owner and mode are stored before the owner check, so after a refusal Path(), Owner()
    // and Mode() describe the refused folder.
    path_ = path;
    owner_ = seen.owner;
    mode_ = seen.mode;
    // Another user may add, rename and replace what is in his folder: the
    // files would be his to change, and a name he planted could take the
    // writes elsewhere.
    if (!detail::IsChooser(seen.owner)) {
        ::close(fd);
        Result refused = Failed(EPERM, Refusal::FolderOwner);
        refused.folder = path;
        refused.owner = seen.owner;
        return refused;
    }
    fd_ = fd;
    return Result();
}

Result HeldFolder::Open(const std::string &path, int makeMode, bool *made)
{
    Close();
    if (made)
        *made = false;
    if (path.empty())
        return Failed(ENOENT);
    detail::Walk walk;
    // This first walk makes nothing and does not take the last name, so ENOENT means the folder
    // was missing; it also comes when a folder above it is missing.
    if (made) {
        detail::Walk before;
        *made = before.Run(path, detail::Walk::Links::NotWhereGuarded, true, -1) == ENOENT;
    }
    if (const int error =
            walk.Run(path, detail::Walk::Links::NotWhereGuarded, false, makeMode < 0 ? -1 : makeMode & 07777))
        return walk.LinkRefused() ? Failed(ELOOP, Refusal::Link) : Failed(error);
    const int fd = ::fcntl(walk.Top().fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return Failed(errno);
    return Judge(fd, walk.Top().path);
}

Result HeldFolder::Open(const HeldFolder &parent, const std::string &name, int makeMode, bool *made)
{
    Close();
    if (made)
        *made = false;
    if (!parent.IsOpen() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return Failed(EINVAL);
    if (makeMode >= 0) {
        if (::mkdirat(parent.fd_, name.c_str(), static_cast<mode_t>(makeMode & 07777)) == 0) {
            if (made)
                *made = true;
        } else if (errno != EEXIST) {
            return Failed(errno);
        }
    }
    const int fd = ::openat(parent.fd_, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st;
        // O_NOFOLLOW on a link fails with ELOOP or ENOTDIR, and a non-following fstatat tells a
        // link from a plain file, so only a real link becomes Refusal::Link.
        if ((error == ENOTDIR || error == ELOOP) && ::fstatat(parent.fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(st.st_mode))
            return Failed(ELOOP, Refusal::Link);
        return Failed(error);
    }
    return Judge(fd, detail::JoinPath(parent.path_, name));
}

std::string HeldFolder::Name(const std::string &name) const
{
    // With fd_ 7 and name "a.db" this gives "/proc/self/fd/7/a.db", a prefix the walk recognizes
    // and starts from descriptor 7 itself.
    return "/proc/self/fd/" + std::to_string(fd_) + "/" + name;
}

Result HeldFolder::Save(const std::string &name, std::string_view content, const Options &options) const
{
    if (!IsOpen())
        return Failed(EBADF);
    return qvsave::Save(Name(name), content, options);
}

Result HeldFolder::Append(const std::string &name, std::string_view bytes, bool sync) const
{
    if (!IsOpen())
        return Failed(EBADF);
    return qvsave::Append(Name(name), bytes, sync);
}

Result HeldFolder::Remove(const std::string &name, bool folder) const
{
    if (!IsOpen())
        return Failed(EBADF);
    // A missing entry counts as removed; other failures are reported as the Replace step.
    if (::unlinkat(fd_, name.c_str(), folder ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
        Result result = Failed(errno);
        result.step = Step::Replace;
        return result;
    }
    return Result();
}

int HeldFolder::OpenLockFile(const std::string &name, Result &failure) const
{
    if (!IsOpen()) {
        failure = Failed(EBADF);
        return -1;
    }
    return qvsave::OpenLockFile(Name(name), failure);
}

}  // namespace qvsave
