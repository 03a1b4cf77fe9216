#include "qmxkit.h"

#include <algorithm>
#include <cstring>

namespace qmxkit {

std::string_view text_view(const unsigned char *text) noexcept
{
    if (!text)
        return {};
    return {reinterpret_cast<const char *>(text + 1), text[0]};
}

std::string from_text(const unsigned char *text)
{
    return std::string(text_view(text));
}

void to_text(unsigned char *text, std::string_view s) noexcept
{
    if (!text)
        return;
    const size_t n = std::min<size_t>(s.size(), QMX_TEXT_MAX);
    text[0] = static_cast<unsigned char>(n);
    if (n > 0)
        std::memcpy(text + 1, s.data(), n);
}

std::string from_buffer(const char *buffer, int size)
{
    if (!buffer || size < 1)
        return {};
    const void *zero = std::memchr(buffer, 0, static_cast<size_t>(size));
    const size_t n = zero ? static_cast<size_t>(static_cast<const char *>(zero) - buffer) : static_cast<size_t>(size);
    return std::string(buffer, n);
}

void to_buffer(char *buffer, int size, std::string_view s) noexcept
{
    if (!buffer || size < 1)
        return;
    const size_t n = std::min<size_t>(s.size(), static_cast<size_t>(size) - 1);
    if (n > 0)
        std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
}

void write_answer(const Answer &answer, unsigned char *description, unsigned char *output) noexcept
{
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

} // namespace qmxkit
