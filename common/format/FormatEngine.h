// The Format mini-language and FormatFloat number patterns, in plain C++ so
// that both the programs (through TextFormat's QString wrapper) and the
// report script engine (which does not link Qt) share one implementation.
//
// Format items: "%" [index ":"] ["-"] [width] ["." precision] type, with
//   d u       decimal, signed or unsigned; a precision pads with zeros;
//   x         upper-case hexadecimal; a precision pads with zeros;
//   e f g n   scientific, fixed (2 decimals by default), general (15
//             significant digits by default), fixed with thousands groups;
//   s         text, cut to the precision;
//   p         pointer, as hexadecimal digits;
//   "%%"      a percent sign.
// Index, width and precision may be "*", taking an integer argument; "-"
// justifies to the left; unindexed items go on after the last index used.
//
// The text type is a template parameter: the programs format UTF-16 text,
// the script engine Windows-1252 bytes, and precision and width count code
// units of that text, as each side always has.
//
// Digits are rounded half away from zero (0.125 with two decimals gives 0.13).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qvformat {

enum class ArgKind { Int32, Int64, UInt32, UInt64, Float, Text, Pointer, Other };

// One argument; a Text argument views characters its caller keeps alive for
// the call. Other is a value that no conversion takes.
template <class Char> struct Arg {
    ArgKind kind = ArgKind::Other;
    int64_t integer = 0;
    double floating = 0;
    std::basic_string_view<Char> text;

    bool isInteger() const
    {
        return kind == ArgKind::Int32 || kind == ArgKind::Int64 || kind == ArgKind::UInt32 || kind == ArgKind::UInt64;
    }
};

// Where the two callers' conventions differ.
template <class Char> struct Rules {
    Char decimalSeparator = '.';
    Char thousandSeparator = ',';
    // Significant digits a double is first rounded to before any conversion;
    // 0 takes the exact binary value (2.675 is then 2.67499999... and gives
    // 2.67 with two decimals, as Free Pascal gives for a Double). The script
    // engine rounds to 15 first, so a literal 2.675 prints as it was written,
    // as Free Pascal prints an Extended constant.
    int doubleDigits = 0;
    // Whether e, f, g and n accept an integer argument (the programs' format
    // strings rely on it; Free Pascal and scripts refuse it).
    bool integersAsReals = true;
    // Precision of g: clamped to 1..maxGeneralDigits, and a precision of 0
    // means the default of 15 where zeroGeneralPrecisionIsDefault.
    int maxGeneralDigits = 18;
    bool zeroGeneralPrecisionIsDefault = false;
    // A negative precision taken from a "*" argument: 0 (as Free Pascal and
    // scripts have it) or no precision at all (as the programs have it).
    bool negativePrecisionIsZero = false;
    // Largest index, width or precision written in the format.
    std::size_t maxNumber = 100000;
    // Longest result; 0 for no limit.
    std::size_t maxLength = 0;
};

class FormatError : public std::runtime_error {
public:
    enum class Reason { Invalid, MissingArgument, TooLong };
    FormatError(Reason reason, const std::string &message) : std::runtime_error(message), reason_(reason) {}
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// The message of a failure, naming the format as given (bytes as they are).
std::string ErrorText(FormatError::Reason reason, std::string_view format);

// Throws FormatError; its what() is the ErrorText of the format taken as
// 8-bit text (for char) or UTF-8 (for char16_t).
template <class Char>
std::basic_string<Char> Format(std::basic_string_view<Char> format, std::span<const Arg<Char>> args,
                               const Rules<Char> &rules);

// A number pattern such as " +000; -000;  000": up to three sections
// separated by ";" for positive, negative and zero values; "0" is a digit,
// "#" a digit shown only when significant, the first "." the decimal
// separator, "," switches on thousands separators, text in quotes is copied,
// every other character stands for itself. An empty pattern gives GeneralText
// with 15 digits.
template <class Char>
std::basic_string<Char> FormatFloat(std::basic_string_view<Char> pattern, double value, const Rules<Char> &rules);

// The shorter of fixed and scientific notation with `precision` significant
// digits, trailing zeros dropped ("%g").
template <class Char> std::basic_string<Char> GeneralText(double value, int precision, const Rules<Char> &rules);

}  // namespace qvformat
