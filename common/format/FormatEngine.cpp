/*
 * Formats numbers and texts with '%' items and with number patterns, for narrow and UTF-16 text
 * alike. Every numeric path turns a double into a Decimal (a digit string with a decimal exponent)
 * through ToDecimal, rounds it half away from zero with RoundDigits, and lays it out in fixed,
 * exponent or general form, so the C library's own rounding never decides the result. Format walks
 * the format once, taking arguments in order or from an index given before ':', checks each item's
 * type against its argument, and throws FormatError when an argument is missing or wrong or the
 * text would pass rules.maxLength. FormatFloat picks a section of a ';'-separated pattern by sign
 * and zero and fills that section's '0' and '#' placeholders. Rules supplies the separators, the
 * digit limits and the choices that differ between callers.
 */
#include "FormatEngine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "textcode.h"

namespace qvformat {

namespace {

template <class Char> using String = std::basic_string<Char>;
template <class Char> using View = std::basic_string_view<Char>;

// An ASCII text (digits, "INF", exponents) in the caller's character type.
template <class Char> String<Char> Ascii(std::string_view text)
{
    // Each byte becomes one Char of the same code value, which leaves ASCII text unchanged.
    return String<Char>(text.begin(), text.end());
}

// A finite value as decimal digits: value = 0.d1 d2 d3 ... x 10^exponent.
// No digits means zero.
struct Decimal {
    // Set from signbit, so -0.0 counts as negative too; callers drop the sign when no digits
    // remain.
    bool negative = false;
    std::string digits;
    // Place of the decimal point relative to the digits: 123.45 has digits "12345" and exponent 3,
    // and 0.0012 has digits "12" and exponent -2.
    int exponent = 0;
};

Decimal ToDecimal(double value, int doubleDigits)
{
    Decimal d;
    d.negative = std::signbit(value);
    // Zero, including -0.0, has no digits but keeps its sign flag.
    if (value == 0)
        return d;
    std::string text;
    // With doubleDigits set, to_chars writes that many significant digits, since its precision
    // counts the digits after the first: a doubleDigits of 3 turns 123.45 into "1.23e+02".
    if (doubleDigits > 0) {
        char buffer[64];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific,
                                     doubleDigits - 1);
        text.assign(buffer, r.ptr);
    } else {
        // Far more digits than a double holds, so the rounding below sees
        // the value itself and not an already rounded copy.
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%.60e", std::fabs(value));
        text = buffer;
    }
    // The digits are every character before 'e' except the point, and the exponent is one more
    // than the scientific one because Decimal's point stands before the first digit: "1.23e+02"
    // gives "123" and 3.
    const auto e = text.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            d.digits += text[i];
    d.exponent = std::stoi(text.substr(e + 1)) + 1;
    // Trailing zeros carry no value and are dropped, which lets empty digits stand for zero.
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Keeps the first keep digits, rounding half away from zero on the next.
void RoundDigits(Decimal &d, int keep)
{
    // Nothing changes when the value is zero or already has no more than keep digits.
    if (d.digits.empty() || keep >= static_cast<int>(d.digits.size()))
        return;
    // A negative keep puts the rounding place before the first digit, and the value becomes zero;
    // a keep of 0 can still carry: 0.6 ("6", exponent 0) with keep 0 gives "1" with exponent 1.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    // Only the first dropped digit decides, rounding half away from zero: 2.5 ("25", exponent 1)
    // with keep 1 gives "3".
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        // A carry that runs past the first digit adds a new leading 1: 9.96 to one decimal ("996",
        // exponent 1, keep 2) becomes "1" with exponent 2, that is 10.
        if (i >= 0) {
            ++d.digits[static_cast<size_t>(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

// Digits past either end read as '0', so callers can index by place value without bounds checks:
// for 12.5 ("125", exponent 2), the indexes 3 and -1 both give '0'.
char DigitAt(const Decimal &d, int index)
{
    return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(index)] : '0';
}

// Fixed notation with the given number of decimals; no sign.
void FixedParts(const Decimal &rounded, int decimals, std::string &integerPart, std::string &fraction)
{
    // The integer digits are the indexes before exponent and the fraction is the next decimals
    // indexes: 0.05 ("5", exponent -1) with 3 decimals gives "0" and "050".
    integerPart.clear();
    fraction.clear();
    for (int i = 0; i < rounded.exponent; ++i)
        integerPart += DigitAt(rounded, i);
    if (integerPart.empty())
        integerPart = "0";
    for (int i = 0; i < decimals; ++i)
        fraction += DigitAt(rounded, rounded.exponent + i);
}

template <class Char> String<Char> NonFinite(double value)
{
    // Non-finite values ignore digits and sign flags beyond this: the result is "NAN", "INF" or
    // "-INF".
    if (std::isnan(value))
        return Ascii<Char>("NAN");
    return Ascii<Char>(value < 0 ? "-INF" : "INF");
}

template <class Char> String<Char> GroupThousands(const std::string &integerDigits, Char separator)
{
    String<Char> out;
    const std::size_t n = integerDigits.size();
    // A separator follows each digit that has a multiple of three digits after it: "1234567"
    // becomes 1,234,567.
    for (std::size_t i = 0; i < n; ++i) {
        out += static_cast<Char>(integerDigits[i]);
        const std::size_t left = n - 1 - i;
        if (left > 0 && left % 3 == 0)
            out += separator;
    }
    return out;
}

template <class Char> String<Char> FixedText(double value, int decimals, bool thousands, const Rules<Char> &rules)
{
    if (!std::isfinite(value))
        return NonFinite<Char>(value);
    // Rounding at exponent + decimals digits keeps exactly the wanted decimals: 1234.567 with 2
    // decimals keeps 6 digits and gives 1234.57.
    Decimal d = ToDecimal(value, rules.doubleDigits);
    RoundDigits(d, d.exponent + decimals);
    std::string integerPart, fraction;
    FixedParts(d, decimals, integerPart, fraction);
    String<Char> text = thousands ? GroupThousands(integerPart, rules.thousandSeparator) : Ascii<Char>(integerPart);
    if (decimals > 0)
        text += rules.decimalSeparator + Ascii<Char>(fraction);
    // A value that rounds to zero is written without a sign.
    if (d.negative && !d.digits.empty())
        text.insert(text.begin(), Char('-'));
    return text;
}

// A value rounded to `precision` significant digits.
Decimal Significant(double value, int precision, int doubleDigits)
{
    Decimal d = ToDecimal(value, doubleDigits);
    RoundDigits(d, precision);
    return d;
}

// Scientific notation with `precision` significant digits (1 to 18) and a
// signed exponent of at least three digits.
template <class Char> String<Char> ExponentText(double value, int precision, const Rules<Char> &rules)
{
    if (!std::isfinite(value))
        return NonFinite<Char>(value);
    precision = std::clamp(precision, 1, 18);
    const Decimal d = Significant(value, precision, rules.doubleDigits);
    // The scientific exponent is one less than Decimal's: 1234.5 (exponent 4) gives E+003. Zero
    // gets exponent 0.
    const int exponent = d.digits.empty() ? 0 : d.exponent - 1;
    String<Char> text;
    // Only zero has no digits here, because a precision of at least 1 never rounds a value away,
    // so -0.0 is written without a sign.
    if (d.negative && !d.digits.empty())
        text += Char('-');
    // DigitAt pads with zeros, so exactly precision digits appear even after trailing zeros were
    // trimmed: 1.5 at precision 4 gives 1.500E+000.
    text += static_cast<Char>(DigitAt(d, 0));
    if (precision > 1) {
        text += rules.decimalSeparator;
        for (int i = 1; i < precision; ++i)
            text += static_cast<Char>(DigitAt(d, i));
    }
    std::string e = std::to_string(std::abs(exponent));
    if (e.size() < 3)
        e.insert(0, 3 - e.size(), '0');
    text += Ascii<Char>(exponent < 0 ? "E-" : "E+");
    return text + Ascii<Char>(e);
}

}  // namespace

template <class Char> String<Char> GeneralText(double value, int precision, const Rules<Char> &rules)
{
    if (!std::isfinite(value))
        return NonFinite<Char>(value);
    // A precision below 1 becomes 15 only when the rules ask for it; otherwise the clamp below
    // raises it to 1.
    if (precision < 1 && rules.zeroGeneralPrecisionIsDefault)
        precision = 15;
    precision = std::clamp(precision, 1, rules.maxGeneralDigits);
    const Decimal d = Significant(value, precision, rules.doubleDigits);
    // Zero, including -0.0, is written as a plain "0".
    if (d.digits.empty())
        return Ascii<Char>("0");
    String<Char> text;
    if (d.negative)
        text += Char('-');
    // Exponent form is used when the value needs more integer digits than the precision or lies
    // below 1e-5. For example, 1234567 at precision 3 gives "1.23E6", and 0.000001 gives "1E-6",
    // with an unpadded exponent.
    if (d.exponent > precision || d.exponent < -4) {
        text += static_cast<Char>(d.digits[0]);
        if (d.digits.size() > 1)
            text += rules.decimalSeparator + Ascii<Char>(std::string_view(d.digits).substr(1));
        return text + Ascii<Char>("E" + std::to_string(d.exponent - 1));
    }
    std::string integerPart, fraction;
    // The decimals are exactly the digits left after the integer part, so no trailing zero is
    // written: 12.5 gets 1 decimal and 1200 gets none.
    const int decimals = std::max(0, static_cast<int>(d.digits.size()) - d.exponent);
    FixedParts(d, decimals, integerPart, fraction);
    text += Ascii<Char>(integerPart);
    if (!fraction.empty())
        text += rules.decimalSeparator + Ascii<Char>(fraction);
    return text;
}

std::string ErrorText(FormatError::Reason reason, std::string_view format)
{
    switch (reason) {
    case FormatError::Reason::MissingArgument: return "No argument for format '" + std::string(format) + "'";
    case FormatError::Reason::TooLong: return "Format '" + std::string(format) + "' gives a text longer than allowed";
    case FormatError::Reason::Invalid: break;
    }
    return "Format '" + std::string(format) + "' invalid or incompatible with argument";
}

namespace {

std::string Narrow(std::string_view text)
{
    return std::string(text);
}

// UTF-16 to UTF-8 for messages; a lone surrogate becomes U+FFFD.
std::string Narrow(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one forms one code point: U+D83D U+DE00 gives
        // U+1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        qvtext::AppendUtf8(out, c);
    }
    return out;
}

template <class Char> [[noreturn]] void Fail(FormatError::Reason reason, View<Char> format)
{
    // Every Format failure is thrown with the whole format quoted in its message, converted to
    // UTF-8 for UTF-16 formats.
    throw FormatError(reason, ErrorText(reason, Narrow(format)));
}

template <class Char> String<Char> HexText(uint64_t value, std::size_t width)
{
    // Digits are written from the last one in a do-loop, so zero still gives "0"; width pads with
    // zeros on the left and never cuts digits.
    static const char digits[] = "0123456789ABCDEF";
    String<Char> out;
    do {
        out.insert(out.begin(), static_cast<Char>(digits[value & 15u]));
        value >>= 4;
    } while (value != 0);
    if (out.size() < width)
        out.insert(0, width - out.size(), Char('0'));
    return out;
}

}  // namespace

template <class Char> String<Char> Format(View<Char> format, std::span<const Arg<Char>> args, const Rules<Char> &rules)
{
    using Reason = FormatError::Reason;
    const auto invalid = [&]() { Fail<Char>(Reason::Invalid, format); };
    String<Char> out;
    const std::size_t n = format.size();
    // Index of the next argument to take; an index before ':' moves it, and later items continue
    // from there.
    std::size_t next = 0;
    std::size_t i = 0;

    const auto takeArg = [&]() -> const Arg<Char> & {
        if (next >= args.size())
            Fail<Char>(Reason::MissingArgument, format);
        return args[next++];
    };
    // A number of the item, or "*" taking an integer argument; -1 when
    // absent.
    const auto readNumber = [&]() -> int64_t {
        if (i < n && format[i] == Char('*')) {
            ++i;
            const Arg<Char> &a = takeArg();
            if (!a.isInteger())
                invalid();
            // Taken as an Integer, as the script language and the programs'
            // int arguments have it.
            return static_cast<int32_t>(a.integer);
        }
        if (i >= n || format[i] < Char('0') || format[i] > Char('9'))
            return -1;
        int64_t value = 0;
        while (i < n && format[i] >= Char('0') && format[i] <= Char('9')) {
            value = value * 10 + (format[i] - Char('0'));
            // Each step is checked against rules.maxNumber, so a long run of digits fails before
            // the value can overflow.
            if (value > static_cast<int64_t>(rules.maxNumber))
                invalid();
            ++i;
        }
        return value;
    };

    // Text between the items counts against the limit too: a format of a
    // megabyte of plain text costs no more than one within it.
    const auto room = [&]() {
        // A maxLength of 0 means no limit.
        if (rules.maxLength != 0 && out.size() >= rules.maxLength)
            Fail<Char>(Reason::TooLong, format);
    };
    while (i < n) {
        const Char c = format[i];
        if (c != Char('%')) {
            room();
            out += c;
            ++i;
            continue;
        }
        ++i;
        // "%%" writes one '%' and takes no argument.
        if (i < n && format[i] == Char('%')) {
            room();
            out += Char('%');
            ++i;
            continue;
        }
        bool left = false;
        int64_t width = -1;
        int64_t precision = -1;
        // An item is '%' [index ':'] ['-'] [width] ['.' precision] type; a '-' right after '%'
        // means left alignment with no index.
        if (i < n && format[i] == Char('-')) {
            left = true;
            ++i;
            width = readNumber();
        } else {
            const int64_t first = readNumber();
            if (i < n && format[i] == Char(':')) {
                // An index must come before ':' as digits or '*', so "%:d" is invalid.
                if (first < 0)
                    invalid();
                next = static_cast<std::size_t>(first);
                ++i;
                if (i < n && format[i] == Char('-')) {
                    left = true;
                    ++i;
                }
                width = readNumber();
            } else {
                width = first;
            }
        }
        if (i < n && format[i] == Char('.')) {
            ++i;
            const bool fromArgument = i < n && format[i] == Char('*');
            precision = readNumber();
            // "." alone is a precision of 0; a negative "*" one depends on the caller.
            if (precision < 0 && (!fromArgument || rules.negativePrecisionIsZero))
                precision = 0;
        }
        // A format that ends inside an item is invalid.
        if (i >= n)
            invalid();
        Char type = format[i];
        // Type letters count in either case.
        if (type >= Char('a') && type <= Char('z'))
            type = static_cast<Char>(type - Char('a') + Char('A'));
        ++i;
        const Arg<Char> &arg = takeArg();
        const bool integer = arg.isInteger();
        // With integersAsReals, an integer argument can also serve F, N, E and G.
        const bool real = arg.kind == ArgKind::Float || (integer && rules.integersAsReals);
        const double asReal = arg.kind == ArgKind::Float ? arg.floating : static_cast<double>(arg.integer);
        // Without a precision, F and N write 2 decimals and E and G use 15 digits; any precision
        // given is capped at 18.
        const int decimals = precision < 0 ? 2 : static_cast<int>(std::min<int64_t>(precision, 18));
        const int digits = precision < 0 ? 15 : static_cast<int>(std::min<int64_t>(precision, 18));

        String<Char> item;
        switch (type) {
        case Char('D'):
        case Char('U'): {
            if (!integer)
                invalid();
            uint64_t magnitude;
            bool negative = false;
            // U with a negative argument takes its bits as unsigned: an Int32 of -1 gives
            // 4294967295, and a 64-bit -1 gives 18446744073709551615.
            if (type == Char('U') && arg.integer < 0) {
                magnitude = arg.kind == ArgKind::Int32 ? static_cast<uint32_t>(arg.integer)
                                                       : static_cast<uint64_t>(arg.integer);
            } else if (arg.kind == ArgKind::UInt64) {
                magnitude = static_cast<uint64_t>(arg.integer);
            } else {
                negative = arg.integer < 0;
                // The negation is done in unsigned arithmetic, which also covers the most negative
                // int64 value, since that value has no positive int64 counterpart.
                magnitude = negative ? -static_cast<uint64_t>(arg.integer) : static_cast<uint64_t>(arg.integer);
            }
            item = Ascii<Char>(std::to_string(magnitude));
            // The precision is a minimum digit count, filled with zeros inside the sign: "%.5d" of
            // -42 gives -00042.
            if (precision > static_cast<int64_t>(item.size()))
                item.insert(0, static_cast<std::size_t>(precision) - item.size(), Char('0'));
            if (negative)
                item.insert(item.begin(), Char('-'));
            break;
        }
        case Char('X'): {
            if (!integer)
                invalid();
            // 32-bit arguments keep only 32 bits, so a negative one has 8 hex digits: an Int32 of
            // -1 gives FFFFFFFF.
            const bool narrow = arg.kind == ArgKind::Int32 || arg.kind == ArgKind::UInt32;
            const uint64_t bits = narrow ? static_cast<uint32_t>(arg.integer) : static_cast<uint64_t>(arg.integer);
            item = HexText<Char>(bits, static_cast<std::size_t>(std::max<int64_t>(precision, 0)));
            break;
        }
        case Char('P'):
            if (arg.kind != ArgKind::Pointer)
                invalid();
            // Pointers get two hex digits per byte of a pointer, which is 16 digits when pointers
            // are 8 bytes.
            item = HexText<Char>(static_cast<uint64_t>(arg.integer), 2 * sizeof(void *));
            break;
        case Char('F'):
        case Char('N'):
            if (!real)
                invalid();
            item = FixedText(asReal, decimals, type == Char('N'), rules);
            break;
        case Char('E'):
            if (!real)
                invalid();
            item = ExponentText(asReal, digits, rules);
            break;
        case Char('G'):
            if (!real)
                invalid();
            item = GeneralText(asReal, digits, rules);
            break;
        case Char('S'):
            if (arg.kind != ArgKind::Text)
                invalid();
            item = String<Char>(
                arg.text.substr(0, precision < 0 ? View<Char>::npos : static_cast<std::size_t>(precision)));
            break;
        default: invalid();
        }
        // Judged before the padding is made: a wide item past the limit
        // costs nothing.
        if (rules.maxLength != 0
            && out.size() + std::max(item.size(), static_cast<std::size_t>(std::max<int64_t>(width, 0)))
                   > rules.maxLength)
            Fail<Char>(Reason::TooLong, format);
        // Width pads with spaces on the left, or on the right after '-', and never shortens the
        // item.
        if (width > static_cast<int64_t>(item.size())) {
            const std::size_t pad = static_cast<std::size_t>(width) - item.size();
            if (left)
                item.append(pad, Char(' '));
            else
                item.insert(0, pad, Char(' '));
        }
        if (rules.maxLength != 0 && out.size() + item.size() > rules.maxLength)
            Fail<Char>(Reason::TooLong, format);
        out += item;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Number patterns

namespace {

template <class Char> bool IsQuote(Char c)
{
    return c == Char('"') || c == Char('\'');
}

// ';' splits sections except inside single or double quotes, and an unclosed quote runs to the
// end: "0;'a;b" has the two sections "0" and "'a;b".
template <class Char> std::vector<View<Char>> SplitSections(View<Char> pattern)
{
    std::vector<View<Char>> sections;
    std::size_t start = 0;
    Char quote = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const Char c = pattern[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (IsQuote(c)) {
            quote = c;
        } else if (c == Char(';')) {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(pattern.substr(start));
    return sections;
}

template <class Char>
String<Char> ApplySection(View<Char> section, double magnitude, bool negative, const Rules<Char> &rules)
{
    // First pass: the placeholders around the decimal point.
    int integerSlots = 0, integerZeros = 0, decimalSlots = 0, decimalZeros = 0;
    bool seenPoint = false, seenZero = false, thousands = false;
    {
        Char quote = 0;
        for (const Char c : section) {
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (IsQuote(c)) {
                quote = c;
            } else if (c == Char('0') || c == Char('#')) {
                if (seenPoint) {
                    ++decimalSlots;
                    if (c == Char('0'))
                        decimalZeros = decimalSlots;
                } else {
                    ++integerSlots;
                    if (c == Char('0'))
                        seenZero = true;
                    if (seenZero)
                        ++integerZeros;
                }
            } else if (c == Char('.') && !seenPoint) {
                seenPoint = true;
            } else if (c == Char(',')) {
                // A ',' anywhere outside quotes turns grouping on, and the ',' itself writes
                // nothing.
                thousands = true;
            }
        }
    }

    std::string integerDigits, fraction;
    if (integerSlots + decimalSlots > 0) {
        Decimal d = ToDecimal(magnitude, rules.doubleDigits);
        // Digits are rounded to the decimal slots, and trailing zeros are then trimmed back to the
        // last '0' slot: 1.5 with "0.0##" gives the fraction "5", and with "0.00" gives "50".
        RoundDigits(d, d.exponent + decimalSlots);
        FixedParts(d, decimalSlots, integerDigits, fraction);
        while (static_cast<int>(fraction.size()) > decimalZeros && !fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        // A zero integer part vanishes unless a '0' slot asks for it: 0.5 with "#.##" gives ".5".
        if (integerDigits == "0" && integerZeros == 0)
            integerDigits.clear();
        // Forced zeros pad on the left: 7 with "000" gives "007".
        if (static_cast<int>(integerDigits.size()) < integerZeros)
            integerDigits.insert(0, static_cast<std::size_t>(integerZeros) - integerDigits.size(), '0');
    }

    // Second pass: write the section with the digits in place. Integer
    // digits fill the slots from the right; digits beyond the slots go
    // into the first one.
    String<Char> out;
    // The sign goes before everything the section writes, literal text included.
    if (negative)
        out += Char('-');
    const auto length = static_cast<std::ptrdiff_t>(integerDigits.size());
    auto emitDigit = [&](std::ptrdiff_t p) {
        out += static_cast<Char>(integerDigits[static_cast<std::size_t>(p)]);
        const std::ptrdiff_t remaining = length - 1 - p;
        if (thousands && remaining > 0 && remaining % 3 == 0)
            out += rules.thousandSeparator;
    };
    int integerSeen = 0;
    std::size_t decimalSeen = 0;
    bool pointDone = false;
    Char quote = 0;
    for (const Char c : section) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                out += c;
            continue;
        }
        if (IsQuote(c)) {
            quote = c;
        } else if ((c == Char('0') || c == Char('#')) && !pointDone) {
            // Slots take digits from the right, and the first slot first writes every surplus
            // digit. For example, 12345 with "#,##0" (4 slots) writes "12" at the first slot, then
            // 3, 4 and 5, giving "12,345".
            const std::ptrdiff_t p = length - (integerSlots - integerSeen);
            if (integerSeen == 0)
                for (std::ptrdiff_t q = 0; q < p; ++q)
                    emitDigit(q);
            if (p >= 0)
                emitDigit(p);
            ++integerSeen;
        } else if (c == Char('.') && !pointDone) {
            pointDone = true;
            // A pattern without integer slots writes the integer part at the point; the separator
            // appears only when fraction digits remain, so 2.0 with "0.##" gives "2".
            if (integerSlots == 0)
                for (std::ptrdiff_t q = 0; q < length; ++q)
                    emitDigit(q);
            if (!fraction.empty())
                out += rules.decimalSeparator;
        } else if ((c == Char('0') || c == Char('#')) && pointDone) {
            if (decimalSeen < fraction.size())
                out += static_cast<Char>(fraction[decimalSeen]);
            ++decimalSeen;
        } else if (c != Char(',')) {
            out += c;
        }
    }
    return out;
}

}  // namespace

template <class Char> String<Char> FormatFloat(View<Char> pattern, double value, const Rules<Char> &rules)
{
    if (!std::isfinite(value))
        return NonFinite<Char>(value);
    // An empty pattern falls back to general form with 15 digits.
    if (pattern.empty())
        return GeneralText(value, 15, rules);
    const std::vector<View<Char>> sections = SplitSections(pattern);
    const bool negative = value < 0;
    View<Char> section = sections[0];
    bool sign = negative;
    // Sections are positive;negative;zero. An exact zero, -0.0 included, takes a non-empty third
    // section, and a negative value takes a non-empty second one without a '-'. Otherwise the
    // first section gets a '-', so -3 with "0;;z" gives "-3".
    if (value == 0 && sections.size() > 2 && !sections[2].empty()) {
        section = sections[2];
        sign = false;
    } else if (negative && sections.size() > 1 && !sections[1].empty()) {
        section = sections[1];
        sign = false;
    }
    return ApplySection(section, std::fabs(value), sign, rules);
}

// Explicit instantiations for narrow and UTF-16 text; only these two character types are built.
template std::string Format<char>(std::string_view, std::span<const Arg<char>>, const Rules<char> &);
template std::u16string Format<char16_t>(std::u16string_view, std::span<const Arg<char16_t>>, const Rules<char16_t> &);
template std::string FormatFloat<char>(std::string_view, double, const Rules<char> &);
template std::u16string FormatFloat<char16_t>(std::u16string_view, double, const Rules<char16_t> &);
template std::string GeneralText<char>(double, int, const Rules<char> &);
template std::u16string GeneralText<char16_t>(double, int, const Rules<char16_t> &);

}  // namespace qvformat
