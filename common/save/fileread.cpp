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

Result ReadFile(const std::string &path, std::string &content, const Limits &limits)
{
    content.clear();
    Result result;
    result.limits = limits;
    // Opened without waiting: a FIFO would hold the open until a writer came;
    // it is refused right after, as every other file that is not regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.fault = Fault::Open;
        result.error = errno;
        return result;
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
    } else if (static_cast<unsigned long long>(st.st_size) > limits.maxBytes) {
        result.fault = Fault::TooLarge;
    } else {
        content.reserve(static_cast<size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got == 0)
                break;
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                result.fault = Fault::Read;
                result.error = errno;
                break;
            }
            // The size can grow while it is read (a file still written).
            if (content.size() + static_cast<size_t>(got) > limits.maxBytes) {
                result.fault = Fault::TooLarge;
                break;
            }
            content.append(buffer, static_cast<size_t>(got));
        }
    }
    ::close(fd);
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
