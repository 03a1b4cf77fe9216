// The plug-in kit: what every ".qmx" plug-in of the suite needs at its
// entries. Plug-in texts cross the interface as 8-bit Windows-1252 bytes;
// inside a plug-in they are std::string (or views of the host's bytes).
#ifndef QMXKIT_H
#define QMXKIT_H

#include "qmx_plugin.h"
#include "qmx_text.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Marks a plug-in entry: C linkage and visible although plug-ins are built
// with hidden visibility.
#define QMX_EXPORT extern "C" __attribute__((visibility("default")))

namespace qmxkit {

// The interface's texts as every host reads and writes them (qmx_text.h):
// length-prefixed texts of the classic entry, cut to 255 characters, and
// the extended entry's zero-terminated buffers of size bytes.
using qmx::text_view;
using qmx::to_buffer;
using qmx::to_text;
std::string from_text(const unsigned char *text);
std::string from_buffer(const char *buffer, int size);

// The file of the loaded library that holds `address` (a function of the
// plug-in's own); empty when the loader cannot tell. A plug-in finds its
// own name this way, whatever the host renamed it to.
std::string library_file(const void *address);

// The low byte of the symbology and display arguments is the significant one.
constexpr int low_byte(int value) noexcept { return value & 0xFF; }

// What an entry answers: its result and the texts it replaces. A text left
// empty (nullopt) keeps what the host passed in.
struct Answer {
    int result = 0;
    std::optional<std::string> description;
    std::optional<std::string> output;
};

// An answer with the message that a plug-in shows the operator in a message
// box when the host allows it.
struct Reported {
    Answer answer;
    std::string message;
};

void write_answer(const Answer &answer, unsigned char *description, unsigned char *output) noexcept;
void write_answer(const Answer &answer, char *description, char *output, int size) noexcept;

// The colour of a status light in a plug-in window.
enum class LightColour { neutral, green, red };

// The guard of every entry: compute() builds the answer; nothing is written
// until it has returned, so an exception from it (or from anything it calls)
// answers 0 and leaves both texts as the host gave them.
template <class Compute>
int classic_entry(unsigned char *description, unsigned char *output, Compute &&compute) noexcept
{
    try {
        const Answer answer = std::forward<Compute>(compute)();
        write_answer(answer, description, output);
        return answer.result;
    } catch (...) {
        return 0;
    }
}

template <class Compute>
int extended_entry(char *description, char *output, int size, Compute &&compute) noexcept
{
    try {
        const Answer answer = std::forward<Compute>(compute)();
        write_answer(answer, description, output, size);
        return answer.result;
    } catch (...) {
        return 0;
    }
}

// The guard of entries that answer only a code (settings entries): an
// exception gives failed.
template <class Run>
int guarded(int failed, Run &&run) noexcept
{
    try {
        return std::forward<Run>(run)();
    } catch (...) {
        return failed;
    }
}

} // namespace qmxkit

#endif
