#include "fileread.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvread {

namespace {

std::string SizeText(size_t bytes)
{
    if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string Result::Reason() const
{
    switch (fault) {
    case Fault::None: return {};
    case Fault::NotRegular: return error != 0 ? std::strerror(error) : "not a regular file";
    case Fault::TooLarge: return "longer than " + SizeText(limits.maxBytes);
    case Fault::LineTooLong: return "line " + std::to_string(line) + " is longer than " + SizeText(limits.maxLine);
    case Fault::Encoding: return detail;
    case Fault::Open:
    case Fault::Read: break;
    }
    return std::strerror(error);
}

namespace {

// Opens the file for reading when it is a regular one within the size: its
// descriptor (to close), else -1 with the fault in `result`. Opened without
// waiting: a FIFO would hold the open until a writer came; it is refused
// right after, as every other file that is not regular.
int OpenRegular(const std::string &path, Result &result, off_t &size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.fault = Fault::Open;
        result.error = errno;
        return -1;
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    result.owner = static_cast<unsigned>(st.st_uid);
    result.mode = static_cast<unsigned>(st.st_mode);
    result.device = static_cast<unsigned long long>(st.st_dev);
    result.inode = static_cast<unsigned long long>(st.st_ino);
    if (!statted || !S_ISREG(st.st_mode)) {
        result.fault = Fault::NotRegular;
        result.error = S_ISDIR(st.st_mode) ? EISDIR : 0;
    } else if (static_cast<unsigned long long>(st.st_size) > result.limits.maxBytes) {
        result.fault = Fault::TooLarge;
    } else {
        size = st.st_size;
        return fd;
    }
    ::close(fd);
    return -1;
}

// Hands the open file's bytes to `piece` a buffer at a time, up to its end,
// a failed read, or more than the size limit (a file still written grows
// while it is read), which `result` then names; closes the file.
template <class PieceFn> void ReadPieces(int fd, Result &result, PieceFn &&piece)
{
    std::vector<char> buffer(size_t{1} << 16);
    size_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.fault = Fault::Read;
            result.error = errno;
            break;
        }
        total += static_cast<size_t>(got);
        if (total > result.limits.maxBytes) {
            result.fault = Fault::TooLarge;
            break;
        }
        piece(buffer.data(), static_cast<size_t>(got));
    }
    ::close(fd);
}

}  // namespace

Result ReadFile(const std::string &path, std::string &content, const Limits &limits)
{
    content.clear();
    Result result;
    result.limits = limits;
    off_t size = 0;
    if (const int fd = OpenRegular(path, result, size); fd >= 0) {
        content.reserve(static_cast<size_t>(size));
        ReadPieces(fd, result, [&](const char *bytes, size_t n) { content.append(bytes, n); });
    }
    if (result && limits.maxLine > 0) {
        size_t number = 0;
        ForEachLine(content, [&](std::string_view line) {
            ++number;
            if (line.size() > limits.maxLine && result) {
                result.fault = Fault::LineTooLong;
                result.line = number;
            }
        });
    }
    if (!result)
        content.clear();
    return result;
}

Result ForEachFileLine(const std::string &path, const Limits &limits,
                       const std::function<void(std::string_view line, bool whole)> &line)
{
    Result result;
    result.limits = limits;
    off_t size = 0;
    const int fd = OpenRegular(path, result, size);
    if (fd < 0)
        return result;
    const size_t longest = limits.maxLine > 0 ? limits.maxLine : limits.maxBytes;
    std::string pending;   // the start of a line that the last piece cut
    bool cut = false;      // the pending line is longer than `longest`
    bool afterCR = false;  // a CR ended the last line: an LF next belongs to it
    bool open = false;     // a line has begun and not ended
    const auto add = [&](const char *from, size_t n) {
        const size_t room = longest - pending.size();
        if (n > room) {
            cut = true;
            n = room;
        }
        pending.append(from, n);
    };
    ReadPieces(fd, result, [&](const char *at, size_t got) {
        const char *const end = at + got;
        if (afterCR && *at == '\n')
            ++at;
        afterCR = false;
        while (at < end) {
            const char *stop = at;
            while (stop < end && *stop != '\n' && *stop != '\r')
                ++stop;
            if (stop == end) {
                add(at, static_cast<size_t>(end - at));
                open = true;
                break;
            }
            const size_t n = static_cast<size_t>(stop - at);
            if (!open && n <= longest) {
                line(std::string_view(at, n), true);
            } else {
                add(at, n);
                line(pending, !cut);
                pending.clear();
                cut = false;
            }
            open = false;
            at = stop + 1;
            if (*stop == '\r') {
                if (at == end)
                    afterCR = true;
                else if (*at == '\n')
                    ++at;
            }
        }
    });
    if (result && open)
        line(pending, !cut);
    return result;
}

Result ReadText(const std::string &path, std::string &content, const Limits &limits)
{
    Result result = ReadFile(path, content, limits);
    if (!result)
        return result;
    const qvtext::Decoded decoded = qvtext::ToWin1252(content);
    result.encoding = decoded.encoding;
    if (!decoded.ok) {
        result.fault = Fault::Encoding;
        result.line = decoded.line;
        result.detail = decoded.reason;
        content.clear();
    }
    return result;
}

std::string NotAFile(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "not found";
    const char *what = S_ISREG(st.st_mode)                          ? nullptr
                       : S_ISDIR(st.st_mode)                        ? "a folder"
                       : S_ISFIFO(st.st_mode)                       ? "a FIFO"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISSOCK(st.st_mode)                       ? "a socket"
                                                                    : "no regular file";
    return what ? std::string("is ") + what + ", not a file" : std::string();
}

std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    ForEachLine(text, [&lines](std::string_view line) { lines.push_back(line); });
    return lines;
}

}  // namespace qvread
