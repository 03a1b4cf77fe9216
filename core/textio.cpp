// Locale-independent text input and output of the core's files.
#include "textio.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kestrel::textio {

// ---- output ----------------------------------------------------------------

TextOut &TextOut::put_int(int64_t value) {
    // The 24-byte buffer holds any 64-bit value in decimal (at most 19 digits and a sign).
    // to_chars writes no terminating zero, so only the bytes up to result.ptr are appended.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text_.append(buffer, result.ptr);
    return *this;
}

TextOut &TextOut::put_uint(uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text_.append(buffer, result.ptr);
    return *this;
}

// Lower-case hex digits come from to_chars in base 16. Zeros go in front only when `digits` asks
// for more than the value has, so 0xab with digits 4 gives "00ab". A longer value is never cut
// short.
TextOut &TextOut::put_hex(uint32_t value, int digits) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    const int length = static_cast<int>(result.ptr - buffer);
    if (digits > length) text_.append(static_cast<size_t>(digits - length), '0');
    text_.append(buffer, result.ptr);
    return *this;
}

TextOut &TextOut::put_g(double value, int precision) {
    // to_chars in general form with a precision is printf's %.Ng in the
    // "C" locale, whatever locale the host program has set.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    text_.append(buffer, result.ptr);
    return *this;
}

// ---- numbers ---------------------------------------------------------------

namespace {

// Letters of either case count from 10 upwards. A character that is not a digit, or a digit not
// below `base`, gives -1, so '9' in base 8 gives -1 and 'F' in base 16 gives 15.
int digit_value(int c, int base) {
    int d;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'a' && c <= 'z')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        d = c - 'A' + 10;
    else
        return -1;
    return d < base ? d : -1;
}

}  // namespace

size_t parse_integer(std::string_view text, int base, int64_t &value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The "0x" is skipped only when a hex digit follows it. So "0x" or "0xg" reads as the single
    // digit 0, using one byte, and the 'x' is left for the caller.
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        digit_value(static_cast<unsigned char>(text[i + 2]), 16) >= 0)
        i += 2;
    const size_t first_digit = i;
    // Digits accumulate modulo 2^64; the caller keeps the low 32 or 16 bits,
    // so "-1" and "4294967295" both come out as the 32-bit value -1, as the
    // Windows library reads either spelling.
    uint64_t accumulated = 0;
    while (i < text.size()) {
        const int d = digit_value(static_cast<unsigned char>(text[i]), base);
        if (d < 0) break;
        accumulated = accumulated * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        i++;
    }
    // With no digit after an optional sign, the result is 0 and `value` is left unchanged, even
    // though a sign was seen.
    if (i == first_digit) return 0;
    // Negating in unsigned arithmetic keeps the two's-complement bits: "-1" becomes 2^64-1, and
    // the cast gives the int64_t -1.
    if (negative) accumulated = 0 - accumulated;
    value = static_cast<int64_t>(accumulated);
    return i;
}

// The sign is taken here, and the returned count runs from the start of `text`, so "-2.5" uses 4
// bytes.
size_t parse_float(std::string_view text, float &value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // from_chars takes no sign of its own here: it would accept "--1".
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0;
    float parsed = 0;
    const char *begin = text.data() + i;
    const char *end = text.data() + text.size();
    // The general format accepts both fixed and exponent forms; from_chars also reads "inf" and
    // "nan".
    const auto result = std::from_chars(begin, end, parsed, std::chars_format::general);
    if (result.ptr == begin) return 0;
    // On result_out_of_range, from_chars leaves `parsed` untouched, so the value is set here from
    // the exponent's sign: "1e-60" gives 0 and "1e60" gives infinity.
    if (result.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero, as strtof does.
        const std::string_view number(begin, static_cast<size_t>(result.ptr - begin));
        const size_t e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        parsed = tiny ? 0.0f : std::numeric_limits<float>::infinity();
    }
    value = negative ? -parsed : parsed;
    return static_cast<size_t>(result.ptr - text.data());
}

// ---- template scanning -----------------------------------------------------

namespace {

// Each cast keeps the target's low bits, so a value parsed as 4294967295 is stored in an int32_t
// as -1. A WORD target takes nothing from an integer conversion.
void store_integer(const ScanTarget &target, int64_t value) {
    switch (target.kind) {
    case ScanTarget::I32: *static_cast<int32_t *>(target.pointer) = static_cast<int32_t>(value); break;
    case ScanTarget::U32: *static_cast<uint32_t *>(target.pointer) = static_cast<uint32_t>(value); break;
    case ScanTarget::I16: *static_cast<int16_t *>(target.pointer) = static_cast<int16_t>(value); break;
    case ScanTarget::U16: *static_cast<uint16_t *>(target.pointer) = static_cast<uint16_t>(value); break;
    case ScanTarget::F32: *static_cast<float *>(target.pointer) = static_cast<float>(value); break;
    case ScanTarget::WORD: break;
    }
}

}  // namespace

int scan_fields(std::string_view line, const char *format, const ScanTarget *targets, size_t count,
                size_t *consumed) {
    size_t in = 0;
    size_t next_target = 0;
    int stored = 0;
    // The destructor writes the bytes used into *consumed, whichever return the scan leaves by.
    struct Report {
        size_t &in;
        size_t *consumed;
        ~Report() {
            if (consumed) *consumed = in;
        }
    } report{in, consumed};
    for (const char *f = format; *f; f++) {
        if (is_space(static_cast<unsigned char>(*f))) {
            while (in < line.size() && is_space(static_cast<unsigned char>(line[in]))) in++;
            continue;
        }
        if (*f != '%') {
            if (in >= line.size() || line[in] != *f) return stored;
            in++;
            continue;
        }
        f++;
        while (*f == 'h' || *f == 'l') f++;
        const char conversion = *f;
        // A '%' at the very end of the format, or more conversions than targets, stops the scan
        // with the count so far.
        if (!conversion || next_target >= count) return stored;
        const ScanTarget &target = targets[next_target++];
        while (in < line.size() && is_space(static_cast<unsigned char>(line[in]))) in++;
        // As in scanf, white space before each conversion is skipped. A line that ends before a
        // conversion stops the scan there.
        if (in >= line.size()) return stored;
        const std::string_view rest = line.substr(in);
        size_t used = 0;
        switch (conversion) {
        case 'd':
        case 'u':
        case 'x': {
            int64_t value = 0;
            used = parse_integer(rest, conversion == 'x' ? 16 : 10, value);
            if (used) store_integer(target, value);
            break;
        }
        case 'g':
        case 'f':
        case 'e': {
            float value = 0;
            used = parse_float(rest, value);
            // A float is stored only into an F32 target. Any other kind still uses up the number's
            // bytes.
            if (used && target.kind == ScanTarget::F32) *static_cast<float *>(target.pointer) = value;
            break;
        }
        case 's': {
            while (used < rest.size() && !is_space(static_cast<unsigned char>(rest[used]))) used++;
            if (used && target.kind == ScanTarget::WORD)
                static_cast<std::string *>(target.pointer)->assign(rest.substr(0, used));
            break;
        }
        default: return stored;
        }
        // A conversion that matched nothing ends the scan. "12 x" against "%d %d" stores 1 value
        // and reports 3 bytes consumed.
        if (!used) return stored;
        in += used;
        stored++;
    }
    return stored;
}

// ---- stream input ----------------------------------------------------------

namespace {
// A 64 KiB buffer: also the span in which the constructor looks for the first line feed.
constexpr size_t BUFFER_SIZE = 1 << 16;
}

// The first fill decides the line-end mode. When no line feed appears in the first buffer, crlf_
// stays false and the stream is read as it is.
TextIn::TextIn(std::FILE *file) : file_(file), buffer_(BUFFER_SIZE) {
    fill(BUFFER_SIZE);
    const char *begin = buffer_.data() + position_;
    const void *lf = std::memchr(begin, '\n', end_ - position_);
    if (lf) {
        const char *p = static_cast<const char *>(lf);
        crlf_ = p > begin && p[-1] == '\r';
    }
}

// Unread bytes are moved to the front of the buffer before reading. fread is then repeated until
// `need` bytes are held, the buffer is full, or the file ends. eof_ stays set from then on, so
// later calls read no more.
bool TextIn::fill(size_t need) {
    if (end_ - position_ >= need) return true;
    if (position_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + position_, end_ - position_);
        end_ -= position_;
        position_ = 0;
    }
    while (!eof_ && end_ < need && end_ < buffer_.size()) {
        const size_t got = file_ ? std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_) : 0;
        end_ += got;
        if (got == 0) {
            eof_ = true;
            if (file_ && std::ferror(file_)) error_ = true;
        }
    }
    return end_ - position_ >= need;
}

// To see the byte `ahead` places on, ahead + 1 bytes must be held. Without them the result is -1.
int TextIn::raw_peek(size_t ahead) {
    if (position_ + ahead >= end_ && !fill(ahead + 1)) return -1;
    return static_cast<unsigned char>(buffer_[position_ + ahead]);
}

void TextIn::raw_skip(size_t n) { position_ += n; }

// A CR followed by LF reads as one LF only in CR LF mode. A CR on its own is always returned as it
// is.
int TextIn::get() {
    const int c = raw_peek(0);
    if (c < 0) return -1;
    raw_skip(1);
    if (crlf_ && c == '\r' && raw_peek(0) == '\n') {
        raw_skip(1);
        return '\n';
    }
    return c;
}

// This gives the same view as get without consuming anything, so a CR LF pair peeks as '\n'.
int TextIn::peek() {
    const int c = raw_peek(0);
    if (crlf_ && c == '\r' && raw_peek(1) == '\n') return '\n';
    return c;
}

// With max 0 nothing is read and the result is false.
bool TextIn::read_line(std::string &line, size_t max) {
    line.clear();
    while (line.size() < max) {
        const int c = get();
        if (c < 0) break;
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !line.empty();
}

size_t TextIn::read_bytes(char *destination, size_t n) {
    size_t done = 0;
    while (done < n) {
        const int c = get();
        if (c < 0) break;
        destination[done++] = static_cast<char>(c);
    }
    return done;
}

void TextIn::skip_space() {
    while (is_space(peek())) get();
}

// When fewer than bytes.size() bytes lie before position_, a gap is inserted and the buffer grows.
// With position_ 3 and 5 bytes to put back, 2 bytes are inserted, end_ moves by 2, and the copy
// starts at 0.
void TextIn::unread(std::string_view bytes) {
    if (bytes.empty()) return;
    if (position_ < bytes.size()) {
        buffer_.insert(buffer_.begin() + static_cast<std::ptrdiff_t>(position_), bytes.size() - position_, '\0');
        end_ += bytes.size() - position_;
        position_ = bytes.size();
    }
    position_ -= bytes.size();
    std::memcpy(buffer_.data() + position_, bytes.data(), bytes.size());
}

// The comparison is against peek, so in CR LF mode match('\n') consumes the whole CR LF pair.
bool TextIn::match(char c) {
    if (peek() != static_cast<unsigned char>(c)) return false;
    get();
    return true;
}

bool TextIn::scan_decimal(int64_t &value) {
    skip_space();
    bool negative = false;
    // A sign is consumed even when no digit follows, and the value wraps modulo 2^64 as in
    // parse_integer.
    if (peek() == '+' || peek() == '-') negative = get() == '-';
    uint64_t accumulated = 0;
    bool any = false;
    while (peek() >= '0' && peek() <= '9') {
        accumulated = accumulated * 10 + static_cast<uint64_t>(get() - '0');
        any = true;
    }
    if (!any) return false;
    if (negative) accumulated = 0 - accumulated;
    value = static_cast<int64_t>(accumulated);
    return true;
}

bool TextIn::scan_hex(int64_t &value) {
    skip_space();
    bool negative = false;
    if (peek() == '+' || peek() == '-') negative = get() == '-';
    // The "0x" test uses raw bytes. As in parse_integer, the prefix is skipped only when a hex
    // digit follows it.
    if (raw_peek(0) == '0' && (raw_peek(1) == 'x' || raw_peek(1) == 'X') && digit_value(raw_peek(2), 16) >= 0)
        raw_skip(2);
    uint64_t accumulated = 0;
    bool any = false;
    for (int d; (d = digit_value(peek(), 16)) >= 0;) {
        get();
        accumulated = accumulated * 16 + static_cast<uint64_t>(d);
        any = true;
    }
    if (!any) return false;
    if (negative) accumulated = 0 - accumulated;
    value = static_cast<int64_t>(accumulated);
    return true;
}

}  // namespace kestrel::textio
