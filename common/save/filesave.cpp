#include "filesave.h"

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

Result Failure(Step step, int error, size_t piece = 0)
{
    Result result;
    result.step = step;
    result.error = error ? error : EIO;
    result.piece = piece;
    return result;
}

// The file a save replaces: a link is followed to the file it names, so
// that the link stays a link to the saved file.
std::string Target(const std::string &path)
{
    std::string target = path;
    for (int hop = 0; hop < 40; hop++) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        char link[4096];
        const ssize_t n = ::readlink(target.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof link)
            break;
        const std::string to(link, static_cast<size_t>(n));
        const size_t slash = target.rfind('/');
        target = to[0] == '/' || slash == std::string::npos ? to : target.substr(0, slash + 1) + to;
    }
    return target;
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

// A unique file beside `target`, with the permissions the saved file is to
// have; -1 with errno set when none can be made.
int CreateTemporary(const std::string &target, mode_t mode, std::string &temporary)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // The temporary name adds 14 bytes to the target's; a target whose name
    // is near the longest a folder allows still gets one that fits.
    constexpr size_t kNameMax = 255, kAdded = 14;
    if (base.size() + kAdded > kNameMax)
        base.resize(kNameMax - kAdded);
    std::random_device random;
    for (int attempt = 0; attempt < 100; attempt++) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        temporary = folder + "." + base + "." + suffix + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (::fchmod(fd, mode) != 0) {
                const int error = errno;
                ::close(fd);
                ::unlink(temporary.c_str());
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
Result SaveInPlace(const std::string &target, const std::vector<std::string_view> &pieces)
{
    std::string old;
    {
        const int in = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return Failure(Step::Create, errno);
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
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return Failure(Step::Create, errno);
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
    const int back = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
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
    const std::string target = Target(path);
    struct stat existing;
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return Failure(Step::Create, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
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
        return SaveInPlace(target, pieces);

    if (const int injected = Injected(Step::Create, target))
        return Failure(Step::Create, injected);
    std::string temporary;
    const int fd = CreateTemporary(target, mode, temporary);
    if (fd < 0) {
        const int error = errno;
        // A folder that others own may let us write the file but not add one.
        if (exists && (error == EACCES || error == EPERM) && ::access(target.c_str(), W_OK) == 0)
            return SaveInPlace(target, pieces);
        return Failure(Step::Create, error);
    }
    for (size_t i = 0; i < pieces.size(); i++) {
        if (const int error = WriteAll(fd, pieces[i], target)) {
            ::close(fd);
            ::unlink(temporary.c_str());
            return Failure(Step::Write, error, i);
        }
    }
    if (const int error = SyncAndClose(fd, target)) {
        ::unlink(temporary.c_str());
        return Failure(Step::Sync, error);
    }
    int error = Injected(Step::Replace, target);
    if (!error && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.c_str());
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

Result Append(const std::string &path, std::string_view bytes, bool sync)
{
    if (path.empty())
        return Failure(Step::Create, ENOENT);
    if (const int injected = Injected(Step::Create, path))
        return Failure(Step::Create, injected);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return Failure(Step::Create, errno);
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

namespace testing {

void SetFault(std::function<int(Step, const std::string &)> fault)
{
    std::lock_guard<std::mutex> lock(faultMutex);
    faultHook = std::move(fault);
}

}  // namespace testing

}  // namespace qvsave
