/*
 * The texts of the plug-in interface (qmx_plugin.h) for C++ hosts and
 * plug-ins: the classic entry's length-prefixed texts and the extended
 * entry's zero-terminated buffers. Header only and standard library only,
 * so that the core, the plug-in kit and the verifier read and write them
 * the same way without linking one another.
 */
#ifndef QMX_TEXT_H
#define QMX_TEXT_H

#include "qmx_plugin.h"

#ifdef __cplusplus

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace qmx {

// The length byte of a text of n characters: n, cut to QMX_TEXT_MAX.
constexpr unsigned char text_length(std::size_t n) noexcept
{
    return static_cast<unsigned char>(std::min<std::size_t>(n, QMX_TEXT_MAX));
}

// The characters of a length-prefixed text, read in place (a null text is
// empty). The view never reaches past the length byte's count.
inline std::string_view text_view(const unsigned char *text) noexcept
{
    if (!text)
        return {};
    return {reinterpret_cast<const char *>(text + 1), text[0]};
}

// Writes s as a length-prefixed text: its length byte and at most
// QMX_TEXT_MAX characters. The bytes after them are left as they were, so
// a host that promises a zero after the characters hands in a zeroed
// buffer. Nothing is written to a null text.
inline void to_text(unsigned char *text, std::string_view s) noexcept
{
    if (!text)
        return;
    const unsigned char n = text_length(s.size());
    text[0] = n;
    if (n > 0)
        std::memcpy(text + 1, s.data(), n);
}

// The text of a zero-terminated buffer of size bytes: up to the first zero
// or the end of the buffer, whichever comes first, so a plug-in that left
// no zero is never read past the buffer. Empty for a null buffer or a size
// below 1.
inline std::string_view buffer_view(const char *buffer, int size) noexcept
{
    if (!buffer || size < 1)
        return {};
    const void *zero = std::memchr(buffer, 0, static_cast<std::size_t>(size));
    const std::size_t n =
        zero ? static_cast<std::size_t>(static_cast<const char *>(zero) - buffer) : static_cast<std::size_t>(size);
    return {buffer, n};
}

// Writes at most size - 1 characters of s and a zero; the bytes after the
// zero are left as they were. Nothing for a null buffer or a size below 1.
inline void to_buffer(char *buffer, int size, std::string_view s) noexcept
{
    if (!buffer || size < 1)
        return;
    const std::size_t n = std::min<std::size_t>(s.size(), static_cast<std::size_t>(size) - 1);
    if (n > 0)
        std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
}

} // namespace qmx

#endif /* __cplusplus */

#endif /* QMX_TEXT_H */
