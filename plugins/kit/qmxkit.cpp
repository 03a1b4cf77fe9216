/*
 * Copies host texts into strings, writes an Answer back replacing only the texts it sets, and
 * finds the plug-in's own file through dladdr.
 */
#include "qmxkit.h"

#include <dlfcn.h>

namespace qmxkit {

std::string from_text(const unsigned char *text)
{
    return std::string(text_view(text));
}

std::string from_buffer(const char *buffer, int size)
{
    return std::string(qmx::buffer_view(buffer, size));
}

void write_answer(const Answer &answer, unsigned char *description, unsigned char *output) noexcept
{
    // A nullopt text leaves the host's text untouched, so a default Answer writes nothing.
    if (answer.description)
        to_text(description, *answer.description);
    if (answer.output)
        to_text(output, *answer.output);
}

void write_answer(const Answer &answer, char *description, char *output, int size) noexcept
{
    if (answer.description)
        to_buffer(description, size, *answer.description);
    if (answer.output)
        to_buffer(output, size, *answer.output);
}

std::string library_file(const void *address)
{
    Dl_info info{};
    // dladdr answers 0 on failure and may give no file name; both yield an empty string.
    if (dladdr(address, &info) && info.dli_fname)
        return info.dli_fname;
    return {};
}

} // namespace qmxkit
