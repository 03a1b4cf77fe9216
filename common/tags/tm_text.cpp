/*
 * Byte-level helpers for the Windows-1252 report texts: case folding through a 256-entry table
 * built at compile time, case-blind comparison, trimming, conversion to and from QString at the
 * edges, formatting straight to bytes, a fast fixed-point formatter and standard-error lines.
 * Folding maps one byte to one byte, so a folded text keeps its length, which the comparisons rely
 * on.
 */
#include "tm_text.h"

#include "Win1252.h"

#include <array>
#include <cmath>
#include <cstring>

namespace tallyman {

namespace {

// Starts from the identity, so every byte not named below folds to itself; ASCII capitals and the
// 0xC0 to 0xDE block (except 0xD7) move up by 32, and four single bytes are mapped one by one.
constexpr std::array<unsigned char, 256> MakeLowerTable()
{
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<size_t>(c)] = static_cast<unsigned char>(c);
    for (int c = 'A'; c <= 'Z'; ++c)
        table[static_cast<size_t>(c)] = static_cast<unsigned char>(c + 32);
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7)
            table[static_cast<size_t>(c)] = static_cast<unsigned char>(c + 32);
    table[0x8A] = 0x9A;
    table[0x8C] = 0x9C;
    table[0x8E] = 0x9E;
    table[0x9F] = 0xFF;
    return table;
}

constexpr std::array<unsigned char, 256> kLower = MakeLowerTable();

char Lower(char c)
{
    return static_cast<char>(kLower[static_cast<unsigned char>(c)]);
}

bool SameFolded(std::string_view a, std::string_view b)
{
    // Folding never changes length, so texts of unequal size can never match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

}  // namespace

std::string FoldCase(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = Lower(c);
    return out;
}

bool SameText(std::string_view a, std::string_view b)
{
    return SameFolded(a, b);
}

bool StartsWithText(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameFolded(text.substr(0, prefix.size()), prefix);
}

bool EndsWithText(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && SameFolded(text.substr(text.size() - suffix.size()), suffix);
}

std::string_view Trim(std::string_view text)
{
    size_t first = 0, last = text.size();
    // Bytes up to the blank are dropped, read as unsigned so code-page bytes from 0x80 up are
    // kept; an all-blank text gives an empty view.
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return text.substr(first, last - first);
}

std::string ToBytes(const QString &text)
{
    return StringToWin1252(text).toStdString();
}

QString FromBytes(std::string_view bytes)
{
    return Win1252ToString(bytes);
}

std::string Fmt(const char *format, std::initializer_list<FormatArg> args)
{
    return ToBytes(Format(QString::fromLatin1(format), args));
}

std::string FixedText(double value, int decimals)
{
    static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
    // NaN, infinities and decimals outside 0 to 4 go to the general routine unchanged.
    if (decimals < 0 || decimals > 4 || !std::isfinite(value))
        return Fmt("%.*f", {decimals, value});
    const double scaled = std::fabs(value) * kScale[decimals];
    // Beyond 1e9 or near a tie the scaled product may sit on the other side
    // of the half than the exact value: the general routine decides those.
    if (scaled >= 1e9 || std::fabs(scaled - std::floor(scaled) - 0.5) < 1e-6)
        return Fmt("%.*f", {decimals, value});
    // Trace: 3.05 with 2 decimals scales to 304.99999999999994, not a tie, so units is 305; 305 /
    // 100 gives 3 and 305 % 100 gives 5, padded to "05", so the text is "3.05".
    const auto units = static_cast<long long>(std::floor(scaled + 0.5));
    const auto scale = static_cast<long long>(kScale[decimals]);
    std::string text;
    // A value that rounds to zero, such as -0.004 with 2 decimals, gets no minus sign.
    if (value < 0 && units != 0)
        text += '-';
    text += std::to_string(units / scale);
    if (decimals > 0) {
        std::string fraction = std::to_string(units % scale);
        text += '.';
        text.append(static_cast<size_t>(decimals) - fraction.size(), '0');
        text += fraction;
    }
    return text;
}

void ErrorLine(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    // Flushed so the line is out before the call returns.
    std::fflush(stderr);
}

std::string SystemMessage(int error)
{
    return std::strerror(error);
}

}  // namespace tallyman
