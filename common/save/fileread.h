// The one way the suite reads a whole file that a setting or an operator
// names (settings files, lists, templates, replay files, lookup tables).
// Such a name can point anywhere: a FIFO would hold the open or the read
// until a writer came, /dev/zero never ends, a folder has no bytes. Only a
// regular file is read, and only up to a size and a line length far above
// any real file of its kind; anything else is refused with the reason, so
// that the caller can say why instead of hanging or filling the memory.
// Standard library and POSIX only, so that the core, the reader library,
// tallyman and the Qt programs share it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "textcode.h"

namespace qvread {

enum class Fault {
    None,
    Open,         // the file could not be opened (error: the errno)
    NotRegular,   // a folder, a FIFO, a device or a socket
    TooLarge,     // longer than Limits::maxBytes
    LineTooLong,  // a line longer than Limits::maxLine
    Read,         // a read failed (error: the errno)
    Encoding,     // a text not taken into Windows-1252 (textcode.h; detail: why)
};

struct Limits {
    size_t maxBytes = size_t{16} << 20;
    // 0: no line check (a binary file).
    size_t maxLine = size_t{1} << 20;
};

struct Result {
    Fault fault = Fault::None;
    int error = 0;    // the errno for Fault::Open and Fault::Read
    size_t line = 0;  // the 1-based number of the line for Fault::LineTooLong
    // The owner and the mode of the file that was opened (when it was), for
    // a judgement of the bytes read and not of whatever the name holds later.
    unsigned owner = 0;
    unsigned mode = 0;
    // Which file it was, for a later change that must go to the very file
    // that was read.
    unsigned long long device = 0, inode = 0;
    Limits limits;
    // ReadText: how the file's characters were stored.
    qvtext::Encoding encoding = qvtext::Encoding::Win1252;
    std::string detail;
    explicit operator bool() const { return fault == Fault::None; }
    // The reason for people, e.g. "not a regular file", "longer than 16 MiB",
    // "line 3 is longer than 1 MiB", "No such file or directory".
    std::string Reason() const;
};

// Reads the whole of `path` into `content` (cleared on any failure).
Result ReadFile(const std::string &path, std::string &content, const Limits &limits = {});

// The file's lines in turn, read a piece at a time with the checks of
// ReadFile (a regular file within limits.maxBytes, opened without waiting):
// a log of millions of short lines costs the time to read it and a line's
// memory, never its size. A line longer than limits.maxLine (when not 0) is
// no failure: `line` gets its first maxLine bytes with `whole` false, and
// the rest of it is passed over. Lines end as in ForEachLine. On a failure
// (a read error, a file grown past maxBytes) the lines before it have been
// handed on: a caller that wants all or nothing drops what it took from them.
Result ForEachFileLine(const std::string &path, const Limits &limits,
                       const std::function<void(std::string_view line, bool whole)> &line);

// The same for a text file in the suite's Windows-1252: a file that begins
// with the byte-order mark of UTF-8 or UTF-16 is decoded into it
// (textcode.h), and `encoding` says how it was stored, so that a rewrite can
// keep that. Refused (Fault::Encoding) when it cannot be decoded or holds
// letters that Windows-1252 lacks.
Result ReadText(const std::string &path, std::string &content, const Limits &limits = {});

// What stands at `path` when it is no regular file, as a message goes on
// after the name: "not found", "is a folder, not a file", "is a FIFO, not a
// file", "is a device, not a file", "is a socket, not a file"; empty for a
// regular file (a link is followed).
std::string NotAFile(const std::string &path);

// The lines of a text: a line ends at CR, LF or CR LF, whichever the file's
// writer used; a last line without an end counts; no lines in an empty text.
std::vector<std::string_view> SplitLines(std::string_view text);

// The same lines, each handed to `line` in turn without a list of them: a
// long file of short lines would need more for the list than for its bytes.
template <class LineFn> void ForEachLine(std::string_view text, LineFn &&line)
{
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        line(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        line(text.substr(start));
}

}  // namespace qvread
