// The built-in routines of the script language that work on plain values:
// conversions between numbers and text, the string routines and Format.
// Number texts never depend on the process locale: the decimal separator is
// "." and the thousands separator ",".
#include "script_internal.h"

#include "FormatEngine.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <span>

namespace qvscript::detail {

std::int32_t wrap32(std::int64_t v)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

void check_length(std::size_t n)
{
    if (n > kMaxStringLength)
        throw ScriptFault{"Out of memory: string longer than " + std::to_string(kMaxStringLength) + " characters"};
}

std::string int_to_str(std::int64_t v)
{
    return std::to_string(v);
}

namespace {

bool is_blank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// Leading blanks, an optional sign, then decimal digits, or hexadecimal ones
// after "$" or "0x"; nothing may follow. Hexadecimal values take up to 32
// bits and stand for the Integer with those bits.
bool try_str_to_int(const std::string &s, std::int32_t &out)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= s.size())
        return false;
    std::uint64_t v = 0;
    for (; i < s.size(); ++i) {
        const int d = hex ? hex_digit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0)
            return false;
        v = v * (hex ? 16u : 10u) + static_cast<std::uint64_t>(d);
        if (v > 0xFFFFFFFFull)
            return false;
    }
    std::int64_t signed_v;
    if (hex) {
        signed_v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    } else {
        if (v > (negative ? 2147483648ull : 2147483647ull))
            return false;
        signed_v = static_cast<std::int64_t>(v);
    }
    out = wrap32(negative ? -signed_v : signed_v);
    return true;
}

std::int32_t str_to_int(const std::string &s)
{
    std::int32_t v = 0;
    if (!try_str_to_int(s, v))
        throw ScriptFault{"'" + s + "' is not a valid integer value"};
    return v;
}

// Blanks around the number are allowed; the number is an optional sign,
// digits with an optional "." fraction, and an optional exponent.
double str_to_float(const std::string &s)
{
    const auto bad = [&]() { return ScriptFault{"'" + s + "' is not a valid floating point value"}; };
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b]))
        ++b;
    while (e > b && is_blank(s[e - 1]))
        --e;
    std::string t = s.substr(b, e - b);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        throw bad();
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        std::size_t exp_digits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, ++exp_digits;
        if (exp_digits == 0)
            throw bad();
    }
    if (i != t.size())
        throw bad();
    const char *first = t.data();
    if (*first == '+')
        ++first;
    double v = 0;
    const auto r = std::from_chars(first, t.data() + t.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small underflows to zero; too large is an error.
        std::string mant(first, static_cast<std::size_t>(t.data() + t.size() - first));
        if (mant.find_first_of("123456789") == std::string::npos)
            return 0.0;
        const auto epos = mant.find_first_of("eE");
        if (epos != std::string::npos && mant[epos + 1] == '-')
            return 0.0;
        throw bad();
    }
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        throw bad();
    return v;
}

// ---------------------------------------------------------------- float text

namespace {

// Scripts write numbers with "." and "," whatever the locale, refuse an
// Integer for the real conversions, and round a double to the 15 digits it
// carries faithfully before any conversion, so that 2.675 prints as the 2.675
// it was written as and not as the 2.67499999... it is stored as.
qvformat::Rules<char> script_rules()
{
    qvformat::Rules<char> rules;
    rules.doubleDigits = 15;
    rules.integersAsReals = false;
    rules.maxGeneralDigits = 15;
    rules.zeroGeneralPrecisionIsDefault = true;
    rules.negativePrecisionIsZero = true;
    rules.maxNumber = kMaxStringLength;
    rules.maxLength = kMaxStringLength;
    return rules;
}

}  // namespace

std::string float_to_str(double v)
{
    return qvformat::GeneralText<char>(v, 15, script_rules());
}

// ---------------------------------------------------------------- strings

std::string upper_case(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string lower_case(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trim(const std::string &s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b]))
        ++b;
    while (e > b && is_blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Out-of-range positions are clipped rather than refused, as the routines
// have always behaved.
std::string copy(const std::string &s, std::int64_t index, std::int64_t count)
{
    if (index < 1)
        index = 1;
    const auto len = static_cast<std::int64_t>(s.size());
    if (index > len || count <= 0)
        return {};
    if (count > len - index + 1)
        count = len - index + 1;
    return s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

std::int32_t find_pos(const std::string &sub, const std::string &s)
{
    if (sub.empty())
        return 0;
    const auto at = s.find(sub);
    return at == std::string::npos ? 0 : static_cast<std::int32_t>(at + 1);
}

void delete_chars(std::string &s, std::int64_t index, std::int64_t count)
{
    const auto len = static_cast<std::int64_t>(s.size());
    if (index < 1 || index > len || count <= 0)
        return;
    if (count > len - index + 1)
        count = len - index + 1;
    s.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

void insert_chars(const std::string &sub, std::string &s, std::int64_t index)
{
    check_length(s.size() + sub.size());
    const auto len = static_cast<std::int64_t>(s.size());
    if (index < 1)
        index = 1;
    if (index > len + 1)
        index = len + 1;
    s.insert(static_cast<std::size_t>(index - 1), sub);
}

// ---------------------------------------------------------------- Format

// Format as the script language knows it (see FormatEngine.h): the types d,
// u, x, e, f, g, n and s, on the script's Integer, Real, String and Char
// values.
std::string format(const std::string &fmt, const std::vector<Value> &args)
{
    std::vector<qvformat::Arg<char>> items(args.size());
    std::vector<std::string> chars(args.size());  // Char arguments as texts the items can view
    for (std::size_t k = 0; k < args.size(); ++k) {
        const Value &v = args[k];
        qvformat::Arg<char> &item = items[k];
        switch (v.kind()) {
        case Kind::Integer:
            item.kind = qvformat::ArgKind::Int32;
            item.integer = v.as_integer();
            break;
        case Kind::Real:
            item.kind = qvformat::ArgKind::Float;
            item.floating = v.as_real();
            break;
        case Kind::String:
            item.kind = qvformat::ArgKind::Text;
            item.text = v.as_string();
            break;
        case Kind::Char:
            chars[k] = std::string(1, v.as_char());
            item.kind = qvformat::ArgKind::Text;
            item.text = chars[k];
            break;
        case Kind::Boolean: break;  // no conversion takes it
        }
    }
    try {
        return qvformat::Format<char>(fmt, std::span<const qvformat::Arg<char>>(items), script_rules());
    } catch (const qvformat::FormatError &error) {
        if (error.reason() == qvformat::FormatError::Reason::TooLong)
            check_length(kMaxStringLength + 1);
        throw ScriptFault{error.what()};
    }
}

}  // namespace qvscript::detail
