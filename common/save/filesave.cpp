#include "filesave.h"
#include "pathwalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <set>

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

Result Failure(Step step, int error, size_t piece = 0)
{
    Result result;
    result.step = step;
    result.error = error ? error : EIO;
    result.piece = piece;
    return result;
}

Result Refused(Refusal refusal, int error = 0)
{
    Result result = Failure(Step::Create, error                            ? error
                                          : refusal == Refusal::Link       ? ELOOP
                                          : refusal == Refusal::NotRegular ? EINVAL
                                          : refusal == Refusal::Changed    ? ESTALE
                                          : refusal == Refusal::HeldOpen   ? ETXTBSY
                                                                           : EPERM);
    result.refusal = refusal;
    return result;
}

// What stands at a name that is to be a regular file and is none.
Result NoRegularFile(mode_t mode)
{
    return S_ISDIR(mode) ? Failure(Step::Create, EISDIR) : Refused(Refusal::NotRegular);
}

FileStamp StampOf(const struct stat &st)
{
    FileStamp stamp;
    stamp.device = static_cast<unsigned long long>(st.st_dev);
    stamp.inode = static_cast<unsigned long long>(st.st_ino);
    stamp.size = static_cast<long long>(st.st_size);
    stamp.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    stamp.changed = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return stamp;
}

// A second name of a file, which another user may have made.
Result SecondName()
{
    return Refused(Refusal::Link, EMLINK);
}

// The failure of an open without waiting. At a FIFO, a device or a socket
// the cause to name is what stands there: a FIFO that no one reads gives a
// writer ENXIO ("No such device or address"), one it may not write EACCES.
Result OpenFailure(int dirfd, const std::string &name, int error)
{
    struct stat st;
    if (error == ENXIO || (::fstatat(dirfd, name.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)))
        return Refused(Refusal::NotRegular, error);
    return Failure(Step::Create, error);
}

// The status of an opened file that is to be a regular file: a FIFO or a
// device planted at its name is none.
Result RegularFileStatus(int fd, struct stat &st)
{
    if (::fstat(fd, &st) != 0)
        return Failure(Step::Create, errno);
    if (!S_ISREG(st.st_mode))
        return NoRegularFile(st.st_mode);
    return Result();
}

// The folder that holds a name, open for the *at calls, so that every step
// of a save works in the folder that was checked even if a folder name on
// the way is swapped meanwhile. It is reached by a walk from the root that
// follows no link below a folder whose entries others may replace.
class Folder {
public:
    // Opens the folder of `path`.
    Result Open(const std::string &path)
    {
        path_ = path;
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : path.substr(0, slash);
        base_ = slash == std::string::npos ? path : path.substr(slash + 1);
        if (const int error = walk_.Run(folder, detail::Walk::Links::NotWhereGuarded, false, -1))
            return walk_.LinkRefused() ? Refused(Refusal::Link) : Failure(Step::Create, error);
        const detail::Level &top = walk_.Top();
        real_ = detail::JoinPath(top.path, base_);
        // Another user's folder is his to fill: he may plant links and
        // files there as well as in one his group can write. Root's folders
        // are not counted, or no save could follow a link anywhere.
        shared_ = top.guarded || !detail::IsChooser(top.seen.owner) || (top.seen.mode & (S_IWGRP | S_IWOTH)) != 0;
        // Only its group, besides root or us, may put a name here.
        struct stat st;
        if (::fstat(top.fd, &st) != 0)
            return Failure(Step::Create, errno);
        groupOnly_ =
            detail::IsChooser(top.seen.owner) && (top.seen.mode & S_IWGRP) != 0 && (top.seen.mode & S_IWOTH) == 0;
        gid_ = st.st_gid;
        return Result();
    }

    int fd() const { return walk_.Top().fd; }
    // The folder's real path and its owner, as the walk saw them.
    const std::string &folderPath() const { return walk_.Top().path; }
    unsigned owner() const { return walk_.Top().seen.owner; }
    const std::string &base() const { return base_; }
    const std::string &path() const { return path_; }
    // The name by the folder's real path.
    const std::string &real() const { return real_; }
    // Other users may add, remove and rename names here, or in a folder
    // above it.
    bool shared() const { return shared_; }
    // Of those, only the members of the folder's group (its owner is root
    // or the saving user).
    bool groupOnly() const { return groupOnly_; }
    gid_t gid() const { return gid_; }

    // The name's own status, a link not followed; false when there is none.
    bool Status(struct stat &st) const { return ::fstatat(fd(), base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0; }

    // Opens the existing file, never waiting on it: anything but a regular
    // file is refused. In a shared folder no link is followed and a file
    // that is not the saving user's with one name is refused, judged by the
    // opened file itself; with `groupLog` a file of another user's that
    // the folder's group may write counts as ours in a folder only that
    // group shares. -1 with `failure` set.
    int OpenFile(int flags, Result &failure, bool groupLog = false) const
    {
        // O_NONBLOCK: a FIFO at the name (planted, or left there by a link
        // of the operator's own) must not hang the open. The truncation
        // waits until the opened file has passed the checks.
        const bool truncate = (flags & O_TRUNC) != 0;
        const int fd = ::openat(this->fd(), base_.c_str(),
                                (flags & ~O_TRUNC) | O_CLOEXEC | O_NONBLOCK | (shared_ ? O_NOFOLLOW : 0), 0666);
        if (fd < 0) {
            failure = errno == ELOOP && shared_ ? Refused(Refusal::Link) : OpenFailure(this->fd(), base_, errno);
            return -1;
        }
        struct stat st;
        if (const Result regular = RegularFileStatus(fd, st); !regular)
            failure = regular;
        else if (shared_ && st.st_nlink > 1)
            failure = SecondName();
        else if (shared_ && !detail::IsSaver(detail::SeenOwner(real_, static_cast<unsigned>(st.st_uid)))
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
    detail::Walk walk_;
    std::string base_, path_, real_;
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
        if (const Result opened = folder.Open(target); !opened)
            return opened;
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

// This machine, as a temporary file's name carries it: a process id says
// whether the writer lives only on the machine that ran it (a job folder
// may lie on a share that two stations write).
const std::string &HostTag()
{
    static const std::string tag = [] {
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0)
            name[0] = 0;
        unsigned hash = 2166136261u;  // FNV-1a
        for (const char *c = name; *c; ++c)
            hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
        char text[16];
        std::snprintf(text, sizeof text, "%08x", hash);
        return std::string(text);
    }();
    return tag;
}

// A temporary's name: "." + the target's name + "." + the host tag + "-" +
// the writer's process id + "-" + 8 random hexadecimal digits + ".tmp".
constexpr size_t kTemporaryAdded = 1 + 1 + 8 + 1 + 10 + 1 + 8 + 4;

bool HexDigits(std::string_view text)
{
    return text.size() == 8 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Whether `name` is a temporary of this routine that no save will finish:
// its writer was a process of this machine that is gone, or it is older
// than any save takes (a writer elsewhere).
bool StaleTemporary(const std::string &name, const struct stat &st, const std::string &host, time_t now)
{
    constexpr std::string_view kEnd = ".tmp";
    if (name.size() < 1 + 1 + 8 + 1 + 1 + 1 + 8 + kEnd.size() || name[0] != '.'
        || name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) != 0)
        return false;
    const std::string_view stem(name.data(), name.size() - kEnd.size());
    const size_t dot = stem.rfind('.');
    if (dot == 0 || dot == std::string_view::npos)
        return false;
    const std::string_view tail = stem.substr(dot + 1);
    const size_t dash = tail.find('-'), lastDash = tail.rfind('-');
    if (dash != 8 || lastDash + 9 != tail.size() || lastDash <= dash + 1)
        return false;
    const std::string_view tag = tail.substr(0, 8), pid = tail.substr(dash + 1, lastDash - dash - 1),
                           random = tail.substr(lastDash + 1);
    if (!HexDigits(tag) || !HexDigits(random) || pid.size() > 10
        || pid.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    constexpr time_t kLongerThanAnySave = 24 * 60 * 60;
    if (now - st.st_mtime > kLongerThanAnySave)
        return true;
    if (tag != host)
        return false;
    const long long writer = std::stoll(std::string(pid));
    return writer > 0 && writer <= INT32_MAX && ::kill(static_cast<pid_t>(writer), 0) != 0 && errno == ESRCH;
}

// The temporaries of saves that were killed (kill -9, a power cut) stay
// behind; the first save of this process in a folder takes away those of
// the operator's that no save will finish. Another process's save in
// progress keeps its own.
void RemoveStaleTemporaries(const Folder &folder)
{
    struct stat at;
    if (::fstat(folder.fd(), &at) != 0)
        return;
    static std::mutex seenMutex;
    static std::set<std::string> seen;
    {
        const std::lock_guard<std::mutex> lock(seenMutex);
        const std::string key = folder.real().substr(0, folder.real().rfind('/') + 1) + "\n" + std::to_string(at.st_dev)
                                + ":" + std::to_string(at.st_ino);
        if (!seen.insert(key).second)
            return;
    }
    const int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    const std::string &host = HostTag();
    const time_t now = std::time(nullptr);
    const std::string where = folder.real().substr(0, folder.real().rfind('/') + 1);
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st;
        if (name[0] != '.' || ::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode) && st.st_nlink == 1
            && detail::IsSaver(detail::SeenOwner(where + name, static_cast<unsigned>(st.st_uid)))
            && StaleTemporary(name, st, host, now))
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
}

// A unique file beside the target, with the permissions the saved file is
// to have; -1 with errno set when none can be made. O_EXCL follows no link.
int CreateTemporary(const Folder &folder, mode_t mode, std::string &temporary)
{
    std::string base = folder.base();
    // A target whose name is near the longest a folder allows still gets a
    // temporary name that fits.
    constexpr size_t kNameMax = 255;
    if (base.size() + kTemporaryAdded > kNameMax)
        base.resize(kNameMax - kTemporaryAdded);
    const std::string writer = HostTag() + "-" + std::to_string(::getpid()) + "-";
    std::random_device random;
    for (int attempt = 0; attempt < 100; attempt++) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        temporary = "." + base + "." + writer + suffix + ".tmp";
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

// Whether the file at the folder's name holds exactly these bytes.
bool HoldsBytes(const Folder &folder, std::string_view bytes)
{
    Result failure;
    const int fd = folder.OpenFile(O_RDONLY, failure);
    if (fd < 0)
        return false;
    char buffer[65536];
    size_t at = 0;
    bool same = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            same = got == 0 && at == bytes.size();
            break;
        }
        const size_t n = static_cast<size_t>(got);
        if (at + n > bytes.size() || bytes.compare(at, n, std::string_view(buffer, n)) != 0) {
            same = false;
            break;
        }
        at += n;
    }
    ::close(fd);
    return same;
}

// Whether a program holds the file at the folder's name open for writing:
// every open file of every process this user may look at (his own; every
// one for root) is compared with it, and its open mode read.
bool OpenForWriting(const Folder &folder)
{
    struct stat target;
    if (::fstatat(folder.fd(), folder.base().c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(target.st_mode))
        return false;
    DIR *processes = ::opendir("/proc");
    if (!processes)
        return false;
    bool held = false;
    while (const dirent *process = ::readdir(processes)) {
        const std::string pid = process->d_name;
        if (held || pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string fds = "/proc/" + pid + "/fd";
        DIR *open = ::opendir(fds.c_str());
        if (!open)
            continue;
        while (const dirent *entry = ::readdir(open)) {
            struct stat st;
            if (entry->d_name[0] == '.' || ::fstatat(::dirfd(open), entry->d_name, &st, 0) != 0
                || st.st_dev != target.st_dev || st.st_ino != target.st_ino)
                continue;
            // "flags:" and the open flags in octal.
            char info[512] = {};
            const std::string infoPath = "/proc/" + pid + "/fdinfo/" + entry->d_name;
            const int in = ::open(infoPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (in < 0)
                continue;
            const ssize_t got = ::read(in, info, sizeof info - 1);
            ::close(in);
            const char *flags = got > 0 ? std::strstr(info, "flags:") : nullptr;
            if (flags && (std::strtoul(flags + 6, nullptr, 8) & O_ACCMODE) != O_RDONLY) {
                held = true;
                break;
            }
        }
        ::closedir(open);
    }
    ::closedir(processes);
    return held;
}

// Writes all of `bytes` at the end of a file opened for appending; 0 or the
// errno of the failure. On a failure the bytes that went in are taken out
// again (the file cut back to where they began), unless another program's
// bytes follow them: those are never cut.
int AppendAll(int fd, std::string_view bytes, const std::string &path, bool sync, Step &step)
{
    step = Step::Write;
    off_t start = -1;
    size_t done = 0;
    int error = Injected(Step::Write, path);
    while (!error && done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            // Each write goes to the end as it is then: where the first
            // one ended tells where these bytes begin.
            if (start < 0)
                start = ::lseek(fd, 0, SEEK_CUR) - put;
            done += static_cast<size_t>(put);
        } else if (put == 0) {
            error = EIO;
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    if (!error && sync) {
        step = Step::Sync;
        error = Injected(Step::Sync, path);
        if (!error && ::fsync(fd) != 0)
            error = errno;
    }
    struct stat now;
    if (error && start >= 0 && ::fstat(fd, &now) == 0 && now.st_size == start + static_cast<off_t>(done))
        (void)::ftruncate(fd, start);
    return error;
}

// Rewrites the file itself (for a file with several names, or one in a
// folder we may not add to): the old bytes are kept in memory and put back
// when the new ones cannot all be written. With `unchangedSince`, only
// while the old bytes are still those the caller read: a rewrite within the
// stamp's tick shows only in the bytes.
Result SaveInPlace(const Folder &folder, const std::vector<std::string_view> &pieces, const AsRead *unchangedSince)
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
    if (unchangedSince && old != unchangedSince->content)
        return Refused(Refusal::Changed);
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
    case Refusal::Link:
        if (error == EMLINK)
            return "the file has a second name (a hard link, which another user may have made) and lies in a folder "
                   "that other users can write";
        return "a link in a folder that other users can write is not followed";
    case Refusal::Owner: return "the file belongs to another user and lies in a folder that other users can write";
    case Refusal::NotRegular: return "not a regular file";
    case Refusal::Changed: return "another program changed the file after it was read";
    case Refusal::HeldOpen:
        return "another program holds the file open for writing, and what it writes afterwards would be lost";
    case Refusal::FolderOwner:
        return "the folder \"" + folder + "\" belongs to another user (uid " + std::to_string(owner)
               + "), who can delete or replace any file in it; set it up as root:<group> with mode 3775";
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
        return NoRegularFile(existing.st_mode);
    if (exists && folder.shared()) {
        // The rename below replaces the name and follows nothing; these
        // refusals keep another user's file (or a second name of one of
        // ours that someone made) from being taken over or written.
        if (existing.st_nlink > 1)
            return SecondName();
        if (!detail::IsSaver(detail::SeenOwner(folder.real(), static_cast<unsigned>(existing.st_uid))))
            return Refused(Refusal::Owner);
    }
    if (exists && options.keepReadOnly && (existing.st_mode & 0222) == 0)
        return Failure(Step::Create, EACCES);
    // Still the file the caller read, or nothing of it is replaced.
    const auto unchanged = [&folder, &options](bool bytesToo) {
        struct stat now;
        return !options.unchangedSince
               || (folder.Status(now) && S_ISREG(now.st_mode) && StampOf(now) == options.unchangedSince->stamp
                   && (!bytesToo || HoldsBytes(folder, options.unchangedSince->content)));
    };
    if (!unchanged(false))
        return Refused(Refusal::Changed);

    mode_t mode;
    if (options.forceMode >= 0)
        mode = static_cast<mode_t>(options.forceMode) & 07777;
    else if (exists)
        mode = existing.st_mode & 07777 & (options.othersNeverWrite ? ~mode_t{S_IWGRP | S_IWOTH} : 07777);
    else
        mode = static_cast<mode_t>(options.newMode >= 0 ? options.newMode : 0666 & ~CurrentUmask()) & 07777;

    if (exists && existing.st_nlink > 1)
        return SaveInPlace(folder, pieces, options.unchangedSince);

    if (const int injected = Injected(Step::Create, target))
        return Failure(Step::Create, injected);
    RemoveStaleTemporaries(folder);
    std::string temporary;
    const int fd = CreateTemporary(folder, mode, temporary);
    if (fd < 0) {
        const int error = errno;
        // A folder that others own may let us write the file but not add one.
        if (exists && (error == EACCES || error == EPERM)
            && ::faccessat(folder.fd(), folder.base().c_str(), W_OK, 0) == 0)
            return SaveInPlace(folder, pieces, options.unchangedSince);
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
    if (!error && !unchanged(true)) {
        ::unlinkat(folder.fd(), temporary.c_str(), 0);
        return Refused(Refusal::Changed);
    }
    if (!error && exists && options.keepWriters && OpenForWriting(folder)) {
        ::unlinkat(folder.fd(), temporary.c_str(), 0);
        return Refused(Refusal::HeldOpen);
    }
    if (!error && ::renameat(folder.fd(), temporary.c_str(), folder.fd(), folder.base().c_str()) != 0)
        error = errno;
    if (error) {
        ::unlinkat(folder.fd(), temporary.c_str(), 0);
        return Failure(Step::Replace, error);
    }
    return Result();
}

bool Stamp(const std::string &path, FileStamp &stamp)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    stamp = StampOf(st);
    return true;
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
                && detail::IsSaver(detail::SeenOwner(folder.real(), static_cast<unsigned>(st.st_uid))))
                ShareWithGroup(fd, folder);
            return fd;
        }
        if (failure.error != ENOENT)
            return -1;
    }
    return -1;
}

// Whether the open file of `size` bytes ends with a line end (CR or LF).
// The file is open for appending only: its last byte is read through a
// reading open of the same file (never of whatever its name holds now).
// Unknown (a file the saver may write but not read) counts as not.
bool EndsLine(int fd, off_t size)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int reading = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (reading < 0)
        return false;
    char last = 0;
    const bool read = ::pread(reading, &last, 1, size - 1) == 1;
    ::close(reading);
    return read && (last == '\n' || last == '\r');
}

Result AppendTo(const std::string &path, std::string_view bytes, bool sync, bool groupLog,
                const FileStamp *expected = nullptr)
{
    if (path.empty())
        return Failure(Step::Create, ENOENT);
    Folder folder;
    if (const Result opened = folder.Open(path); !opened)
        return opened;
    if (const int injected = Injected(Step::Create, path))
        return Failure(Step::Create, injected);
    Result failure;
    // The file read is there, or it has been removed since: not made anew.
    const int fd = groupLog && folder.groupOnly()
                       ? OpenGroupLog(folder, failure)
                       : folder.OpenFile(O_WRONLY | O_APPEND | (expected ? 0 : O_CREAT), failure);
    if (fd < 0 && expected && failure.error == ENOENT)
        return Refused(Refusal::Changed);
    if (fd < 0) {
        // The log of the folder's owner is his alone: the cause to name is
        // whose the folder is, not whose the log.
        if (groupLog && failure.refusal == Refusal::Owner && !detail::IsChooser(folder.owner())) {
            failure.refusal = Refusal::FolderOwner;
            failure.folder = folder.folderPath();
            failure.owner = folder.owner();
        }
        return failure;
    }
    struct stat before;
    if (::fstat(fd, &before) != 0) {
        const int error = errno;
        ::close(fd);
        return Failure(Step::Create, error);
    }
    if (expected
        && (static_cast<unsigned long long>(before.st_dev) != expected->device
            || static_cast<unsigned long long>(before.st_ino) != expected->inode
            || static_cast<long long>(before.st_size) != expected->size)) {
        ::close(fd);
        return Refused(Refusal::Changed);
    }
    // A log of lines whose last line lacks its end (a power cut in an older
    // writer, a hand edit) would take the new line as its own tail.
    std::string joined;
    if (groupLog && before.st_size > 0 && !EndsLine(fd, before.st_size)) {
        joined.reserve(bytes.size() + 1);
        joined.append(1, '\n').append(bytes);
        bytes = joined;
    }
    // No half line stays behind.
    Step step = Step::Write;
    if (const int error = AppendAll(fd, bytes, path, sync, step)) {
        ::close(fd);
        return Failure(step, error);
    }
    if (::close(fd) != 0)
        return Failure(Step::Sync, errno);
    return Result();
}

}  // namespace

namespace {

Result MakeFoldersWith(const std::string &path, int mode, unsigned *owner, bool exact)
{
    if (path.empty())
        return Failure(Step::Create, ENOENT);
    detail::Walk walk;
    if (exact)
        walk.MakeExactly();
    if (const int error = walk.Run(path, detail::Walk::Links::NotWhereGuarded, false, mode & 07777))
        return walk.LinkRefused() ? Refused(Refusal::Link) : Failure(Step::Create, error);
    if (owner)
        *owner = walk.Top().seen.owner;
    return Result();
}

}  // namespace

Result MakeFolders(const std::string &path, int mode, unsigned *owner)
{
    return MakeFoldersWith(path, mode, owner, false);
}

Result MakeOwnFolders(const std::string &path, int mode, unsigned *owner)
{
    return MakeFoldersWith(path, mode, owner, true);
}

namespace {

// The name at the end of `path`, trailing slashes left out ("a/b/" names b).
std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

int OpenLockFile(const std::string &path, Result &failure)
{
    if (path.empty()) {
        failure = Failure(Step::Create, ENOENT);
        return -1;
    }
    Folder folder;
    if (const Result opened = folder.Open(path); !opened) {
        failure = opened;
        return -1;
    }
    const int fd =
        ::openat(folder.fd(), folder.base().c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        failure = errno == ELOOP && folder.shared() ? Refused(Refusal::Link) : Failure(Step::Create, errno);
        return -1;
    }
    struct stat st;
    failure = RegularFileStatus(fd, st);
    if (failure)
        return fd;
    ::close(fd);
    return -1;
}

Result Remove(const std::string &path, bool folder)
{
    const std::string name = WithoutTrailingSlashes(path);
    if (name.empty() || name == "/")
        return Failure(Step::Replace, ENOENT);
    Folder holder;
    if (const Result opened = holder.Open(name); !opened)
        return opened;
    if (::unlinkat(holder.fd(), holder.base().c_str(), folder ? AT_REMOVEDIR : 0) != 0)
        return Failure(Step::Replace, errno);
    return Result();
}

Result Append(const std::string &path, std::string_view bytes, bool sync)
{
    return AppendTo(path, bytes, sync, false);
}

Result AppendGroupLog(const std::string &path, std::string_view bytes)
{
    return AppendTo(path, bytes, true, true);
}

Result AppendToRead(const std::string &path, std::string_view bytes, const FileStamp &read)
{
    return AppendTo(path, bytes, true, false, &read);
}

namespace testing {

void SetFault(std::function<int(Step, const std::string &)> fault)
{
    std::lock_guard<std::mutex> lock(faultMutex);
    faultHook = std::move(fault);
}

}  // namespace testing

}  // namespace qvsave
