// The built-in routines of the script language that work on plain values:
// conversions between numbers and text, the string routines and Format.
// Number texts never depend on the process locale: the decimal separator is
// "." and the thousands separator ",".
#include "script_internal.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qvscript::detail {

std::int32_t wrap32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

void check_length(std::size_t n) {
  if (n > kMaxStringLength)
    throw ScriptFault{"Out of memory: string longer than " + std::to_string(kMaxStringLength) +
                      " characters"};
}

std::string int_to_str(std::int64_t v) { return std::to_string(v); }

namespace {

bool is_blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Leading blanks, an optional sign, then decimal digits, or hexadecimal ones
// after "$" or "0x"; nothing may follow. Hexadecimal values take up to 32
// bits and stand for the Integer with those bits.
bool try_str_to_int(const std::string& s, std::int32_t& out) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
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
  if (i >= s.size()) return false;
  std::uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const int d = hex ? hex_digit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (d < 0) return false;
    v = v * (hex ? 16u : 10u) + static_cast<std::uint64_t>(d);
    if (v > 0xFFFFFFFFull) return false;
  }
  std::int64_t signed_v;
  if (hex) {
    signed_v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  } else {
    if (v > (negative ? 2147483648ull : 2147483647ull)) return false;
    signed_v = static_cast<std::int64_t>(v);
  }
  out = wrap32(negative ? -signed_v : signed_v);
  return true;
}

std::int32_t str_to_int(const std::string& s) {
  std::int32_t v = 0;
  if (!try_str_to_int(s, v)) throw ScriptFault{"'" + s + "' is not a valid integer value"};
  return v;
}

// Blanks around the number are allowed; the number is an optional sign,
// digits with an optional "." fraction, and an optional exponent.
double str_to_float(const std::string& s) {
  const auto bad = [&]() { return ScriptFault{"'" + s + "' is not a valid floating point value"}; };
  std::size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  std::string t = s.substr(b, e - b);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) throw bad();
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) throw bad();
  }
  if (i != t.size()) throw bad();
  const char* first = t.data();
  if (*first == '+') ++first;
  double v = 0;
  const auto r = std::from_chars(first, t.data() + t.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Too small underflows to zero; too large is an error.
    std::string mant(first, static_cast<std::size_t>(t.data() + t.size() - first));
    if (mant.find_first_of("123456789") == std::string::npos) return 0.0;
    const auto epos = mant.find_first_of("eE");
    if (epos != std::string::npos && mant[epos + 1] == '-') return 0.0;
    throw bad();
  }
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) throw bad();
  return v;
}

// ---------------------------------------------------------------- float text

namespace {

// A finite value as decimal digits: value = 0.d1d2d3... * 10^exp, digits
// without leading zeros. A zero value has no digits.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exp = 0;
};

// Doubles carry 15 decimal digits faithfully; every text conversion first
// rounds to that many, so that 2.675 prints as the 2.675 it was written as
// and not as the 2.67499999... it is stored as.
constexpr int kDoubleDigits = 15;

Decimal decimal_of(double v) {
  Decimal d;
  d.negative = std::signbit(v);
  if (v == 0) return d;
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific,
                               kDoubleDigits - 1);
  const std::string text(buf, r.ptr);
  const auto e = text.find('e');
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') d.digits += text[i];
  d.exp = std::atoi(text.c_str() + e + 1) + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Rounds to `keep` significant digits, halves away from zero.
void round_digits(Decimal& d, int keep) {
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  if (static_cast<int>(d.digits.size()) <= keep) return;
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
      d.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exp;
      d.digits.pop_back();
      if (d.digits.empty()) d.digits = "1";
    } else {
      ++d.digits[static_cast<std::size_t>(i)];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

char digit_at(const Decimal& d, int i) {
  return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)] : '0';
}

std::string non_finite(double v) {
  if (std::isnan(v)) return "NAN";
  return v < 0 ? "-INF" : "INF";
}

// Fixed notation with `decimals` digits after the point; `thousands` puts a
// "," between groups of three integer digits.
std::string fixed_text(double v, int decimals, bool thousands) {
  if (!std::isfinite(v)) return non_finite(v);
  Decimal d = decimal_of(v);
  if (!d.digits.empty()) {
    const int keep = d.exp + decimals;
    if (keep < 0) {
      d.digits.clear();
    } else if (keep == 0) {
      // Only the first digit decides whether it rounds up to one unit.
      if (d.digits[0] >= '5') {
        d.digits = "1";
        ++d.exp;
      } else {
        d.digits.clear();
      }
    } else {
      round_digits(d, keep);
    }
  }
  std::string int_part;
  if (d.digits.empty() || d.exp <= 0) {
    int_part = "0";
  } else {
    for (int i = 0; i < d.exp; ++i) int_part += digit_at(d, i);
  }
  if (thousands && int_part.size() > 3) {
    std::string grouped;
    const std::size_t lead = int_part.size() % 3;
    for (std::size_t i = 0; i < int_part.size(); ++i) {
      if (i != 0 && (i + 3 - lead) % 3 == 0) grouped += ',';
      grouped += int_part[i];
    }
    int_part = grouped;
  }
  std::string out = (d.negative && !d.digits.empty()) ? "-" : "";
  out += int_part;
  if (decimals > 0) {
    out += '.';
    for (int i = 0; i < decimals; ++i) out += d.digits.empty() ? '0' : digit_at(d, d.exp + i);
  }
  return out;
}

// Scientific notation "d.ddd" with `precision` digits in all and an
// exponent with sign and at least three digits, as Format's %e writes it.
std::string exponent_text(double v, int precision) {
  if (!std::isfinite(v)) return non_finite(v);
  if (precision < 1) precision = 1;
  Decimal d = decimal_of(v);
  round_digits(d, precision);
  int exp10 = d.digits.empty() ? 0 : d.exp - 1;
  std::string out = (d.negative && !d.digits.empty()) ? "-" : "";
  out += digit_at(d, 0);
  if (precision > 1) {
    out += '.';
    for (int i = 1; i < precision; ++i) out += digit_at(d, i);
  }
  out += 'E';
  out += exp10 < 0 ? '-' : '+';
  std::string e = std::to_string(exp10 < 0 ? -exp10 : exp10);
  while (e.size() < 3) e.insert(e.begin(), '0');
  return out + e;
}

// The shortest of fixed or scientific notation with at most `precision`
// significant digits: fixed while the integer part has no more than
// `precision` digits and the value is at least 0.00001.
std::string general_text(double v, int precision) {
  if (!std::isfinite(v)) return non_finite(v);
  if (precision < 1 || precision > kDoubleDigits) precision = kDoubleDigits;
  Decimal d = decimal_of(v);
  round_digits(d, precision);
  if (d.digits.empty()) return "0";
  std::string out = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  if (d.exp > precision || d.exp < -4) {
    out += d.digits[0];
    if (n > 1) out += "." + d.digits.substr(1);
    const int exp10 = d.exp - 1;
    out += 'E';
    if (exp10 < 0) out += '-';
    out += std::to_string(exp10 < 0 ? -exp10 : exp10);
    return out;
  }
  if (d.exp <= 0) return out + "0." + std::string(static_cast<std::size_t>(-d.exp), '0') + d.digits;
  if (n <= d.exp) return out + d.digits + std::string(static_cast<std::size_t>(d.exp - n), '0');
  return out + d.digits.substr(0, static_cast<std::size_t>(d.exp)) + "." +
         d.digits.substr(static_cast<std::size_t>(d.exp));
}

}  // namespace

std::string float_to_str(double v) { return general_text(v, kDoubleDigits); }

// ---------------------------------------------------------------- strings

std::string upper_case(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string lower_case(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Out-of-range positions are clipped rather than refused, as the routines
// have always behaved.
std::string copy(const std::string& s, std::int64_t index, std::int64_t count) {
  if (index < 1) index = 1;
  const auto len = static_cast<std::int64_t>(s.size());
  if (index > len || count <= 0) return {};
  if (count > len - index + 1) count = len - index + 1;
  return s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

std::int32_t find_pos(const std::string& sub, const std::string& s) {
  if (sub.empty()) return 0;
  const auto at = s.find(sub);
  return at == std::string::npos ? 0 : static_cast<std::int32_t>(at + 1);
}

void delete_chars(std::string& s, std::int64_t index, std::int64_t count) {
  const auto len = static_cast<std::int64_t>(s.size());
  if (index < 1 || index > len || count <= 0) return;
  if (count > len - index + 1) count = len - index + 1;
  s.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

void insert_chars(const std::string& sub, std::string& s, std::int64_t index) {
  check_length(s.size() + sub.size());
  const auto len = static_cast<std::int64_t>(s.size());
  if (index < 1) index = 1;
  if (index > len + 1) index = len + 1;
  s.insert(static_cast<std::size_t>(index - 1), sub);
}

// ---------------------------------------------------------------- Format

namespace {

std::string hex_upper(std::uint32_t v) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[v & 15u]);
    v >>= 4;
  } while (v != 0);
  return out;
}

}  // namespace

// Format as the script language knows it:
//   "%" [index ":"] ["-"] [width] ["." precision] type
// with the types d (decimal), u (unsigned), x (upper-case hexadecimal),
// e, f, g, n (real numbers: scientific, fixed, general, fixed with thousands
// separators) and s (string or character), and "%%" for a percent sign.
// Index, width and precision may be "*", taking an Integer argument.
// A precision pads d, u and x with zeros, cuts s, and gives the decimals of
// f and n (default 2) or the significant digits of e and g (default 15).
std::string format(const std::string& fmt, const std::vector<Value>& args) {
  const auto invalid = [&]() { return ScriptFault{"Format '" + fmt + "' invalid or incompatible with argument"}; };
  const auto missing = [&]() { return ScriptFault{"No argument for format '" + fmt + "'"}; };
  std::string out;
  std::size_t next_arg = 0;
  std::size_t i = 0;
  const std::size_t n = fmt.size();

  const auto take_arg = [&]() -> const Value& {
    if (next_arg >= args.size()) throw missing();
    return args[next_arg++];
  };
  // A number of the specifier, or "*" taking an Integer argument; -1 when
  // absent.
  const auto read_number = [&]() -> std::int64_t {
    if (i < n && fmt[i] == '*') {
      ++i;
      const Value& v = take_arg();
      if (v.kind() != Kind::Integer) throw invalid();
      return v.as_integer();
    }
    if (i >= n || fmt[i] < '0' || fmt[i] > '9') return -1;
    std::int64_t v = 0;
    while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
      v = v * 10 + (fmt[i] - '0');
      if (v > static_cast<std::int64_t>(kMaxStringLength)) throw invalid();
      ++i;
    }
    return v;
  };

  while (i < n) {
    const char c = fmt[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (i < n && fmt[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    bool left = false;
    std::int64_t width = -1;
    std::int64_t precision = -1;
    if (i < n && fmt[i] == '-') {
      left = true;
      ++i;
      width = read_number();
    } else {
      const std::int64_t first = read_number();
      if (i < n && fmt[i] == ':') {
        if (first < 0) throw invalid();
        next_arg = static_cast<std::size_t>(first);
        ++i;
        if (i < n && fmt[i] == '-') {
          left = true;
          ++i;
        }
        width = read_number();
      } else {
        width = first;
      }
    }
    if (i < n && fmt[i] == '.') {
      ++i;
      precision = read_number();
      if (precision < 0) precision = 0;
    }
    if (i >= n) throw invalid();
    const char type = static_cast<char>(fmt[i] >= 'A' && fmt[i] <= 'Z' ? fmt[i] - 'A' + 'a' : fmt[i]);
    ++i;
    const Value& arg = take_arg();
    std::string text;
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        if (arg.kind() != Kind::Integer) throw invalid();
        const std::int32_t v = arg.as_integer();
        std::string digits;
        bool negative = false;
        if (type == 'd') {
          negative = v < 0;
          digits = std::to_string(negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v));
        } else if (type == 'u') {
          digits = std::to_string(static_cast<std::uint32_t>(v));
        } else {
          digits = hex_upper(static_cast<std::uint32_t>(v));
        }
        if (precision > static_cast<std::int64_t>(digits.size()))
          digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
        text = (negative ? "-" : "") + digits;
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n': {
        if (arg.kind() != Kind::Real) throw invalid();
        const double v = arg.as_real();
        if (type == 'e') {
          text = exponent_text(v, precision < 0 ? 15 : static_cast<int>(std::min<std::int64_t>(precision, 18)));
        } else if (type == 'g') {
          text = general_text(v, precision < 0 ? 15 : static_cast<int>(std::min<std::int64_t>(precision, 18)));
        } else {
          const int decimals = precision < 0 ? 2 : static_cast<int>(std::min<std::int64_t>(precision, 18));
          text = fixed_text(v, decimals, type == 'n');
        }
        break;
      }
      case 's': {
        if (arg.kind() == Kind::String) {
          text = arg.as_string();
        } else if (arg.kind() == Kind::Char) {
          text = std::string(1, arg.as_char());
        } else {
          throw invalid();
        }
        if (precision >= 0 && precision < static_cast<std::int64_t>(text.size()))
          text.resize(static_cast<std::size_t>(precision));
        break;
      }
      default:
        throw invalid();
    }
    if (width > static_cast<std::int64_t>(text.size())) {
      const std::size_t pad = static_cast<std::size_t>(width) - text.size();
      if (left) {
        text.append(pad, ' ');
      } else {
        text.insert(0, pad, ' ');
      }
    }
    check_length(out.size() + text.size());
    out += text;
  }
  return out;
}

}  // namespace qvscript::detail
