// Texts as an editor saves them in Unicode, made by the C library's own
// converter (iconv): an outside word on the bytes of such a file.
#pragma once

#include <iconv.h>

#include <string>

namespace qvtest {

// `text` converted by iconv from one character set to another ("UTF-8",
// "WINDOWS-1252", "UTF-16LE", ...), after the byte-order mark `mark`;
// empty when iconv refuses it.
inline std::string Converted(const char *from, const char *to, const std::string &text, const std::string &mark = {})
{
    const iconv_t converter = ::iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out(text.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    char *put = out.data();
    size_t outLeft = out.size();
    const size_t done = ::iconv(converter, &in, &inLeft, &put, &outLeft);
    ::iconv_close(converter);
    if (done == static_cast<size_t>(-1))
        return {};
    out.resize(out.size() - outLeft);
    return mark + out;
}

// The byte-order marks of UTF-8, UTF-16 (little- and big-endian).
inline const std::string kUtf8Mark = "\xEF\xBB\xBF", kUtf16LEMark = "\xFF\xFE", kUtf16BEMark = "\xFE\xFF";

}  // namespace qvtest
