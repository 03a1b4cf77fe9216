/*
 * Converts settings text between Windows-1252 and the marked UTF-8 and UTF-16 forms. ToWin1252
 * looks at the leading mark, refuses UTF-32, and hands UTF-8 or UTF-16 to a decoder that feeds
 * each character to a Collector. The Collector builds the Windows-1252 bytes, counts lines and
 * notes characters the code page lacks; only a clean pass swaps the result into the caller's
 * string, so a refused text keeps its original bytes. FromWin1252 goes the other way and writes
 * the mark first, so the next read recognises the same encoding.
 */
#include "textcode.h"

#include <array>
#include <cstdio>
#include <vector>

namespace qvtext {

namespace {

using namespace std::string_view_literals;

// The characters of the bytes 0x80 to 0x9F.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF"sv;
constexpr std::string_view kUtf16LEMark = "\xFF\xFE"sv;
constexpr std::string_view kUtf16BEMark = "\xFE\xFF"sv;

void AppendUtf16(std::string &out, char16_t unit, bool bigEndian)
{
    // The unit is split into its two bytes and the order chosen by endianness: for 0x1234,
    // little-endian writes 0x34 then 0x12 and big-endian writes 0x12 then 0x34.
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
}

// A character as a reason shows it: a letter as itself, a control by its
// number.
std::string Shown(char32_t c)
{
    // Only lacking characters are shown, so those below 0xA0 are controls in 0x80 to 0x9F, which
    // would be invisible if written as themselves.
    if (c < 0xA0) {
        char number[16];
        std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(c));
        return number;
    }
    std::string text;
    AppendUtf8(text, c);
    return text;
}

// Takes the decoded characters in turn: keeps their Windows-1252 bytes,
// counts the lines as the readers do (CR, LF and CR LF each end one) and
// notes the letters the code page lacks.
class Collector {
public:
    // Each decoded character takes at least one input byte and gives at most one output byte, so
    // this size is enough for the whole output.
    explicit Collector(size_t size) { out_.reserve(size); }

    void Put(char32_t c)
    {
        unsigned char byte = 0;
        if (Win1252Byte(c, byte)) {
            out_ += static_cast<char>(byte);
        } else {
            // The reported line is the line of the first lacking character, not of any later one.
            if (lacking_.empty())
                lackingLine_ = line_;
            // A linear scan keeps each lacking character once however often it repeats; the list
            // stays short in practice.
            bool known = false;
            for (char32_t seen : lacking_)
                known = known || seen == c;
            if (!known)
                lacking_.push_back(c);
        }
        if (c == U'\r')
            ++line_;
        else if (c == U'\n' && !afterCr_)
            ++line_;
        afterCr_ = c == U'\r';
    }

    size_t Line() const { return line_; }

    Decoded Finish(Encoding encoding, std::string &text)
    {
        Decoded decoded;
        decoded.encoding = encoding;
        // On success the caller's string takes the converted bytes; on failure it is left as read
        // and out_ is discarded.
        if (lacking_.empty()) {
            text.swap(out_);
            return decoded;
        }
        // A handful shows which; a file of another script would list pages.
        constexpr size_t kShown = 8;
        std::string letters;
        for (size_t i = 0; i < lacking_.size() && i < kShown; ++i)
            letters += (i ? ", " : "") + Shown(lacking_[i]);
        if (lacking_.size() > kShown)
            letters += ", ...";
        decoded.ok = false;
        decoded.line = lackingLine_;
        decoded.reason = std::string("it is ") + EncodingName(encoding) + " text, and line "
                         + std::to_string(lackingLine_) + " holds letters that Windows-1252 lacks (" + letters + ")";
        return decoded;
    }

private:
    std::string out_;
    size_t line_ = 1;
    bool afterCr_ = false;
    std::vector<char32_t> lacking_;
    size_t lackingLine_ = 0;
};

// The line is the one the bad sequence starts on, because Line counts only the characters already
// put.
Decoded Invalid(Encoding encoding, size_t line)
{
    Decoded decoded;
    decoded.ok = false;
    decoded.encoding = encoding;
    decoded.line = line;
    decoded.reason = std::string("it begins as ") + EncodingName(encoding) + " text, but line " + std::to_string(line)
                     + " is not " + EncodingName(encoding);
    return decoded;
}

// The length of a UTF-8 sequence that `lead` begins and the smallest
// character it may carry (a longer form of a smaller one is refused).
bool Utf8Lead(unsigned char lead, int &length, char32_t &value, char32_t &least)
{
    // Continuation bytes (0x80 to 0xBF) and 0xF8 and above fail every mask and are refused as
    // leads. For example, 0xC3 gives length 2, value 0x03 and least 0x80.
    if (lead < 0x80) {
        length = 1, value = lead, least = 0;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return false;
    }
    return true;
}

Decoded FromUtf8(std::string &text)
{
    // The caller has already checked the mark, so it is skipped here.
    const std::string_view bytes = std::string_view(text).substr(kUtf8Mark.size());
    Collector collect(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        int length = 0;
        char32_t c = 0, least = 0;
        // A sequence cut off by the end of the text is caught by the length check before any
        // continuation byte is read.
        if (!Utf8Lead(static_cast<unsigned char>(bytes[i]), length, c, least)
            || i + static_cast<size_t>(length) > bytes.size())
            return Invalid(Encoding::Utf8, collect.Line());
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return Invalid(Encoding::Utf8, collect.Line());
            // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            c = (c << 6) | (next & 0x3F);
        }
        // This refuses overlong forms (C0 80 decodes to 0, below 0x80), values past 0x10FFFF and
        // the surrogate range.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return Invalid(Encoding::Utf8, collect.Line());
        collect.Put(c);
        i += static_cast<size_t>(length);
    }
    return collect.Finish(Encoding::Utf8, text);
}

Decoded FromUtf16(std::string &text, Encoding encoding)
{
    const bool bigEndian = encoding == Encoding::Utf16BE;
    // Both UTF-16 marks are two bytes long, so one size serves either byte order.
    const std::string_view bytes = std::string_view(text).substr(kUtf16LEMark.size());
    // Every two input bytes give at most one output byte.
    Collector collect(bytes.size() / 2);
    const auto unit = [&](size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]), second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    };
    for (size_t i = 0; i < bytes.size(); i += 2) {
        // An odd byte count leaves a single last byte, which cannot form a unit.
        if (i + 1 >= bytes.size())
            return Invalid(encoding, collect.Line());
        const char16_t u = unit(i);
        char32_t c = u;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate needs a whole low surrogate after it: for example, D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (i + 3 >= bytes.size())
                return Invalid(encoding, collect.Line());
            const char16_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return Invalid(encoding, collect.Line());
            c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00);
            // With the loop's own step this moves past both units of the pair.
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return Invalid(encoding, collect.Line());
        }
        collect.Put(c);
    }
    return collect.Finish(encoding, text);
}

bool Begins(std::string_view text, std::string_view mark)
{
    return text.substr(0, mark.size()) == mark;
}

}  // namespace

char16_t Win1252Char(unsigned char byte)
{
    // Only 0x80 to 0x9F need the table; every other byte has the same number as its character.
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
}

bool Win1252Byte(char32_t character, unsigned char &byte)
{
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        byte = static_cast<unsigned char>(character);
        return true;
    }
    // The table is searched backwards for the other characters, so the byte found is the table
    // index plus 0x80.
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == character) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    return false;
}

Decoded ToWin1252(std::string &text)
{
    // UTF-32's marks begin as UTF-16's do: they are told apart first.
    if (Begins(text, "\xFF\xFE\0\0"sv) || Begins(text, "\0\0\xFE\xFF"sv)) {
        Decoded decoded;
        decoded.ok = false;
        decoded.line = 1;
        decoded.reason = "it is UTF-32 text, which a settings file cannot be";
        return decoded;
    }
    if (Begins(text, kUtf8Mark))
        return FromUtf8(text);
    if (Begins(text, kUtf16LEMark))
        return FromUtf16(text, Encoding::Utf16LE);
    if (Begins(text, kUtf16BEMark))
        return FromUtf16(text, Encoding::Utf16BE);
    // Text without a mark is left untouched and gets a default Decoded.
    return {};
}

std::string FromWin1252(std::string_view text, Encoding encoding)
{
    std::string out;
    switch (encoding) {
    case Encoding::Win1252: return std::string(text);
    case Encoding::Utf8:
        out.reserve(kUtf8Mark.size() + text.size() * 2);
        // The mark goes first so that ToWin1252 picks UTF-8 again on the next read.
        out += kUtf8Mark;
        for (const char byte : text)
            AppendUtf8(out, Win1252Char(static_cast<unsigned char>(byte)));
        return out;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const bool bigEndian = encoding == Encoding::Utf16BE;
        // The mark takes two bytes and each Windows-1252 byte becomes exactly one two-byte unit,
        // since every Win1252Char result is below 0x10000.
        out.reserve(2 + text.size() * 2);
        out += bigEndian ? kUtf16BEMark : kUtf16LEMark;
        for (const char byte : text)
            AppendUtf16(out, Win1252Char(static_cast<unsigned char>(byte)), bigEndian);
        return out;
    }
    }
    return std::string(text);
}

void AppendUtf8(std::string &out, char32_t c)
{
    // The length grows with the value: 0xE9 gives C3 A9, and 0x20AC gives three bytes.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

const char *EncodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Win1252: return "Windows-1252";
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Utf16LE:
    // Both byte orders share one name, so reasons do not say which order the text used.
    case Encoding::Utf16BE: return "UTF-16";
    }
    return "";
}

}  // namespace qvtext
