#include "filesave.h"
#include "seenowner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

namespace qvsave {

namespace {

std::mutex faultMutex;
std::function<int(Step, const std::string &)> faultHook;

// The errno a test wants this step to fail with, or 0.
int Injected(Step step, const std::string &path)
{
    std::lock_guard<std::mutex> lock(faultMutex);
    return faultHook ? faultHook(step, path) : 0;
}

bool OwnedBySaver(unsigned owner)
{
    return owner == static_cast<unsigned>(::geteuid());
}

Result Failure(Step step, int error, size_t piece = 0)
{
    Result result;
    result.step = step;
    result.error = error ? error : EIO;
    result.piece = piece;
    return result;
}

Result Refused(Refusal refusal)
{
    Result result = Failure(Step::Create, refusal == Refusal::Link ? ELOOP : EPERM);
    result.refusal = refusal;
    return result;
}

// The folder that holds a name, open for the *at calls, so that every step
// of a save works in the folder that was checked even if a folder name on
// the way is swapped meanwhile.
class Folder {
public:
    Folder() = default;
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    ~Folder() { Close(); }

    // Opens the folder of `path`; false with errno set when it cannot be.
    bool Open(const std::string &path)
    {
        Close();
        path_ = path;
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : path.substr(0, slash);
        base_ = slash == std::string::npos ? path : path.substr(slash + 1);
        fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            return false;
        struct stat st;
        if (::fstat(fd_, &st) != 0)
            return false;
        // Another user's folder is his to fill: he may plant links and
        // files there as well as in one his group can write. Root's folders
        // are not counted, or no save could follow a link anywhere.
        const unsigned owner = detail::SeenOwner(folder, static_cast<unsigned>(st.st_uid));
        shared_ = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (owner != 0 && !OwnedBySaver(owner));
        // Only its group, besides root or us, may put a name here.
        groupOnly_ = (owner == 0 || OwnedBySaver(owner)) && (st.st_mode & S_IWGRP) != 0 && (st.st_mode & S_IWOTH) == 0;
        gid_ = st.st_gid;
        return true;
    }

    int fd() const { return fd_; }
    const std::string &base() const { return base_; }
    const std::string &path() const { return path_; }
    // Other users may add, remove and rename names here.
    bool shared() const { return shared_; }
    // Of those, only the members of the folder's group (its owner is root
    // or the saving user).
    bool groupOnly() const { return groupOnly_; }
    gid_t gid() const { return gid_; }

    // The name's own status, a link not followed; false when there is none.
    bool Status(struct stat &st) const { return ::fstatat(fd_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0; }

    // Opens the existing file. In a shared folder no link is followed and a
    // file that is no regular file of the saving user's with one name is
    // refused, judged by the opened file itself; with `groupLog` a file of
    // another user's that the folder's group may write counts as ours in a
    // folder only that group shares. -1 with `failure` set.
    int OpenFile(int flags, Result &failure, bool groupLog = false) const
    {
        if (!shared_) {
            const int fd = ::openat(fd_, base_.c_str(), flags | O_CLOEXEC, 0666);
            if (fd < 0)
                failure = Failure(Step::Create, errno);
            return fd;
        }
        // O_NONBLOCK: a planted FIFO must not hang the open. The truncation
        // waits until the opened file has passed the checks.
        const bool truncate = (flags & O_TRUNC) != 0;
        const int fd = ::openat(fd_, base_.c_str(), (flags & ~O_TRUNC) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (fd < 0) {
            failure = errno == ELOOP ? Refused(Refusal::Link) : Failure(Step::Create, errno);
            return -1;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0)
            failure = Failure(Step::Create, errno);
        else if (!S_ISREG(st.st_mode))
            failure = Failure(Step::Create, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        else if (st.st_nlink > 1)
            failure = Refused(Refusal::Link);
        else if (!OwnedBySaver(detail::SeenOwner(path_, static_cast<unsigned>(st.st_uid)))
                 && !(groupLog && groupOnly_ && (st.st_mode & S_IWGRP) != 0 && st.st_gid == gid_))
            failure = Refused(Refusal::Owner);
        else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
            failure = Failure(Step::Create, errno);
        else if (truncate && ::ftruncate(fd, 0) != 0)
            failure = Failure(Step::Create, errno);
        else
            return fd;
        ::close(fd);
        return -1;
    }

private:
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    std::string base_, path_;
    bool shared_ = false;
    bool groupOnly_ = false;
    gid_t gid_ = 0;
};

// Opens the folder of the file a save replaces: a link is followed to the
// file it names, so that the link stays a link to the saved file; in a
// folder that others can write a link is refused instead.
Result OpenTarget(const std::string &path, Folder &folder)
{
    std::string target = path;
    for (int hop = 0;; hop++) {
        if (!folder.Open(target))
            return Failure(Step::Create, errno);
        if (folder.base().empty())
            return Failure(Step::Create, EISDIR);
        struct stat st;
        if (!folder.Status(st) || !S_ISLNK(st.st_mode))
            return Result();
        if (folder.shared())
            return Refused(Refusal::Link);
        char link[4096];
        const ssize_t n = ::readlinkat(folder.fd(), folder.base().c_str(), link, sizeof link);
        if (hop >= 40 || n <= 0 || static_cast<size_t>(n) >= sizeof link)
            return Failure(Step::Create, hop >= 40 ? ELOOP : EINVAL);
        const std::string to(link, static_cast<size_t>(n));
        const size_t slash = target.rfind('/');
        target = to[0] == '/' || slash == std::string::npos ? to : target.substr(0, slash + 1) + to;
    }
}

// Writes all of `bytes`; 0 or the errno of the failure.
int WriteAll(int fd, std::string_view bytes, const std::string &path)
{
    if (bytes.empty())
        return 0;
    if (const int injected = Injected(Step::Write, path))
        return injected;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put > 0)
            done += static_cast<size_t>(put);
        else if (put == 0)
            return EIO;
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}

int SyncAndClose(int fd, const std::string &path)
{
    int error = Injected(Step::Sync, path);
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    return error;
}

// A unique file beside the target, with the permissions the saved file is
// to have; -1 with errno set when none can be made. O_EXCL follows no link.
int CreateTemporary(const Folder &folder, mode_t mode, std::string &temporary)
{
    std::string base = folder.base();
    // The temporary name adds 14 bytes to the target's; a target whose name
    // is near the longest a folder allows still gets one that fits.
    constexpr size_t kNameMax = 255, kAdded = 14;
    if (base.size() + kAdded > kNameMax)
        base.resize(kNameMax - kAdded);
    std::random_device random;
    for (int attempt = 0; attempt < 100; attempt++) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        temporary = "." + base + "." + suffix + ".tmp";
        const int fd = ::openat(folder.fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (::fchmod(fd, mode) != 0) {
                const int error = errno;
                ::close(fd);
                ::unlinkat(folder.fd(), temporary.c_str(), 0);
                errno = error;
                return -1;
            }
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

mode_t CurrentUmask()
{
    // umask can only be read by setting it; set it straight back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Rewrites the file itself (for a file with several names, or one in a
// folder we may not add to): the old bytes are kept in memory and put back
// when the new ones cannot all be written.
Result SaveInPlace(const Folder &folder, const std::vector<std::string_view> &pieces)
{
    const std::string &target = folder.path();
    Result failure;
    std::string old;
    {
        const int in = folder.OpenFile(O_RDONLY, failure);
        if (in < 0)
            return failure;
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(in, buffer, sizeof buffer);
            if (got > 0) {
                old.append(buffer, static_cast<size_t>(got));
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                const int error = errno;
                ::close(in);
                return Failure(Step::Create, error);
            }
        }
        ::close(in);
    }
    if (const int injected = Injected(Step::Create, target))
        return Failure(Step::Create, injected);
    const int fd = folder.OpenFile(O_WRONLY | O_TRUNC, failure);
    if (fd < 0)
        return failure;
    Result result;
    for (size_t i = 0; i < pieces.size() && result; i++) {
        if (const int error = WriteAll(fd, pieces[i], target))
            result = Failure(Step::Write, error, i);
    }
    if (result) {
        if (const int error = SyncAndClose(fd, target))
            result = Failure(Step::Sync, error);
        if (result)
            return result;
    } else {
        ::close(fd);
    }
    // Put the old bytes back: the truncation freed their space.
    const int back = folder.OpenFile(O_WRONLY | O_TRUNC, failure);
    if (back >= 0) {
        size_t done = 0;
        while (done < old.size()) {
            const ssize_t put = ::write(back, old.data() + done, old.size() - done);
            if (put > 0)
                done += static_cast<size_t>(put);
            else if (put < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        ::fsync(back);
        ::close(back);
    }
    return result;
}

}  // namespace

std::string Result::Reason() const
{
    if (step == Step::None)
        return std::string();
    switch (refusal) {
    case Refusal::Link: return "a link in a folder that other users can write is not followed";
    case Refusal::Owner: return "the file belongs to another user and lies in a folder that other users can write";
    case Refusal::None: break;
    }
    char buffer[256];
    // The GNU strerror_r returns its text, the POSIX one fills the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    return ::strerror_r(error, buffer, sizeof buffer);
#else
    return ::strerror_r(error, buffer, sizeof buffer) == 0 ? std::string(buffer)
                                                           : std::string("error ") + std::to_string(error);
#endif
}

Result Save(const std::string &path, const std::vector<std::string_view> &pieces, const Options &options)
{
    if (path.empty())
        return Failure(Step::Create, ENOENT);
    Folder folder;
    if (const Result opened = OpenTarget(path, folder); !opened)
        return opened;
    const std::string &target = folder.path();
    struct stat existing;
    const bool exists = folder.Status(existing);
    if (exists && !S_ISREG(existing.st_mode))
        return Failure(Step::Create, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
    if (exists && folder.shared()) {
        // The rename below replaces the name and follows nothing; these
        // refusals keep another user's file (or a second name of one of
        // ours that someone made) from being taken over or written.
        if (existing.st_nlink > 1)
            return Refused(Refusal::Link);
        if (!OwnedBySaver(detail::SeenOwner(target, static_cast<unsigned>(existing.st_uid))))
            return Refused(Refusal::Owner);
    }
    if (exists && options.keepReadOnly && (existing.st_mode & 0222) == 0)
        return Failure(Step::Create, EACCES);

    mode_t mode;
    if (options.forceMode >= 0)
        mode = static_cast<mode_t>(options.forceMode) & 07777;
    else if (exists)
        mode = existing.st_mode & 07777;
    else
        mode = static_cast<mode_t>(options.newMode >= 0 ? options.newMode : 0666 & ~CurrentUmask()) & 07777;

    if (exists && existing.st_nlink > 1)
        return SaveInPlace(folder, pieces);

    if (const int injected = Injected(Step::Create, target))
        return Failure(Step::Create, injected);
    std::string temporary;
    const int fd = CreateTemporary(folder, mode, temporary);
    if (fd < 0) {
        const int error = errno;
        // A folder that others own may let us write the file but not add one.
        if (exists && (error == EACCES || error == EPERM)
            && ::faccessat(folder.fd(), folder.base().c_str(), W_OK, 0) == 0)
            return SaveInPlace(folder, pieces);
        return Failure(Step::Create, error);
    }
    for (size_t i = 0; i < pieces.size(); i++) {
        if (const int error = WriteAll(fd, pieces[i], target)) {
            ::close(fd);
            ::unlinkat(folder.fd(), temporary.c_str(), 0);
            return Failure(Step::Write, error, i);
        }
    }
    if (const int error = SyncAndClose(fd, target)) {
        ::unlinkat(folder.fd(), temporary.c_str(), 0);
        return Failure(Step::Sync, error);
    }
    int error = Injected(Step::Replace, target);
    if (!error && ::renameat(folder.fd(), temporary.c_str(), folder.fd(), folder.base().c_str()) != 0)
        error = errno;
    if (error) {
        ::unlinkat(folder.fd(), temporary.c_str(), 0);
        return Failure(Step::Replace, error);
    }
    return Result();
}

Result Save(const std::string &path, std::initializer_list<std::string_view> pieces, const Options &options)
{
    return Save(path, std::vector<std::string_view>(pieces), options);
}

Result Save(const std::string &path, std::string_view content, const Options &options)
{
    return Save(path, std::vector<std::string_view>{content}, options);
}

namespace {

// Gives the folder's group the right to write the open log of ours, as
// every operator of that group adds to it; its other bits stay (a new
// file's: as the umask left them).
void ShareWithGroup(int fd, const Folder &folder)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return;
    // A saving user outside the folder's group (the folder is his) cannot
    // give the log that group: it stays his alone.
    if (st.st_gid != folder.gid() && ::fchown(fd, static_cast<uid_t>(-1), folder.gid()) != 0)
        return;
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        (void)::fchmod(fd, (st.st_mode & 07777) | S_IRGRP | S_IWGRP);
}

// Opens the group's log for an append, made when it is not there.
int OpenGroupLog(const Folder &folder, Result &failure)
{
    // Made here (O_EXCL: a link at the name is not followed) or there
    // already: tried again when another operator's append or removal came
    // in between.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int made = ::openat(folder.fd(), folder.base().c_str(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (made >= 0) {
            ShareWithGroup(made, folder);
            return made;
        }
        if (errno != EEXIST) {
            failure = Failure(Step::Create, errno);
            return -1;
        }
        const int fd = folder.OpenFile(O_WRONLY | O_APPEND, failure, true);
        if (fd >= 0) {
            struct stat st;
            if (::fstat(fd, &st) == 0
                && OwnedBySaver(detail::SeenOwner(folder.path(), static_cast<unsigned>(st.st_uid))))
                ShareWithGroup(fd, folder);
            return fd;
        }
        if (failure.error != ENOENT)
            return -1;
    }
    return -1;
}

Result AppendTo(const std::string &path, std::string_view bytes, bool sync, bool groupLog)
{
    if (path.empty())
        return Failure(Step::Create, ENOENT);
    Folder folder;
    if (!folder.Open(path))
        return Failure(Step::Create, errno);
    if (const int injected = Injected(Step::Create, path))
        return Failure(Step::Create, injected);
    Result failure;
    const int fd = groupLog && folder.groupOnly() ? OpenGroupLog(folder, failure)
                                                  : folder.OpenFile(O_WRONLY | O_APPEND | O_CREAT, failure);
    if (fd < 0)
        return failure;
    struct stat before;
    if (::fstat(fd, &before) != 0) {
        const int error = errno;
        ::close(fd);
        return Failure(Step::Create, error);
    }
    int error = WriteAll(fd, bytes, path);
    Step step = Step::Write;
    if (!error && sync) {
        step = Step::Sync;
        error = Injected(Step::Sync, path);
        if (!error && ::fsync(fd) != 0)
            error = errno;
    }
    if (error) {
        // No half line stays behind.
        (void)::ftruncate(fd, before.st_size);
        ::close(fd);
        return Failure(step, error);
    }
    if (::close(fd) != 0)
        return Failure(Step::Sync, errno);
    return Result();
}

}  // namespace

Result Append(const std::string &path, std::string_view bytes, bool sync)
{
    return AppendTo(path, bytes, sync, false);
}

Result AppendGroupLog(const std::string &path, std::string_view bytes)
{
    return AppendTo(path, bytes, true, true);
}

namespace testing {

void SetFault(std::function<int(Step, const std::string &)> fault)
{
    std::lock_guard<std::mutex> lock(faultMutex);
    faultHook = std::move(fault);
}

}  // namespace testing

}  // namespace qvsave
