/*
 * Checks Tiber symbols: only symbology low byte 1, exactly six characters read as a base-32
 * number, written as nine zero-padded digits whose ninth must match a check digit over the first
 * eight. Each error answers -1 with a message; a good code answers 1 with its nine digits, and
 * other symbologies get an empty Answer (result 0, texts kept).
 */
#include "tiber.h"

#include <cstdio>

namespace tiber {

namespace {

constexpr std::string_view kAlphabet = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";
constexpr const char *kDescription = "'Italian' Pharma code";

template <class... Args>
std::string format(const char *pattern, Args... args)
{
    // Output beyond 127 characters is cut; these patterns stay far shorter.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

} // namespace

int PharmaBase32Value(std::string_view six, std::string &illegal)
{
    int value = 0;
    for (const char c : six) {
        const size_t index = kAlphabet.find(c);
        // Six digits fit an int: at most 32^6 - 1 = 1073741823. For example "00000B" is 10.
        value = value * 32 + (index == std::string_view::npos ? 0 : static_cast<int>(index));
        if (index == std::string_view::npos && illegal.find(c) == std::string::npos)
            illegal += c;
    }
    return value;
}

// Even positions add as they are; odd positions are doubled and their digits summed; the digit is
// the sum mod 10. For "12345678": 1+4+3+8+5+3+7+7 = 38, so "123456788" is valid.
char PharmaCheckDigit(std::string_view nine)
{
    int sum = 0;
    for (size_t i = 0; i < 8; ++i) {
        const int d = nine[i] - '0';
        if (i % 2 == 0) {
            sum += d;
        } else {
            const int doubled = 2 * d;
            sum += doubled / 10 + doubled % 10;
        }
    }
    return static_cast<char>('0' + sum % 10);
}

qmxkit::Answer check(int symbology, std::string_view data)
{
    // Other symbologies give a default Answer, so the host's texts are kept.
    if (qmxkit::low_byte(symbology) != 1)
        return {};
    if (data.size() != 6)
        return {-1, kDescription, format("Error - invalid length %d", static_cast<int>(data.size()))};
    std::string illegal;
    const int value = PharmaBase32Value(data, illegal);
    if (!illegal.empty())
        return {-1, kDescription, std::string("Error - illegal character") + (illegal.size() > 1 ? "s " : " ") + illegal};
    // Six characters reach 32^6 - 1; a code has nine digits, and a tenth
    // would have to be dropped to show it.
    if (value > 999999999)
        return {-1, kDescription, format("Error - value %d out of range", value)};
    // Any value up to 999999999 gives exactly nine digits, so digits[8] exists.
    std::string digits = format("%09d", value);
    const char expected = PharmaCheckDigit(digits);
    if (expected != digits[8])
        return {-1, kDescription, digits + format(" Error - incorrect check digit, should be %c", expected)};
    return {1, kDescription, digits};
}

} // namespace tiber
