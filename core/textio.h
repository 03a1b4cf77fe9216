// Text input and output of the core's files, independent of the C locale.
//
// A host program may switch LC_NUMERIC (a Qt program takes the user's
// locale), and a stored scan must still say "0.5" and read back "0.5", so
// numbers go through std::to_chars / std::from_chars and never through
// printf or scanf. The conversions follow the C library's %d, %u, %x, %g
// and %s rules as the Windows program applied them to 32-bit values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::textio {

// ---- output ----------------------------------------------------------------

// Appends formatted values to a text.
class TextOut {
public:
    TextOut &put(std::string_view text) {
        text_.append(text);
        return *this;
    }
    TextOut &put(char c) {
        text_.push_back(c);
        return *this;
    }
    // %d and %ld of a 32-bit value.
    TextOut &put_int(int64_t value);
    // %u and %lu of a 32-bit value.
    TextOut &put_uint(uint64_t value);
    // %x, with at least `digits` digits (%04x: 4), lower-case.
    TextOut &put_hex(uint32_t value, int digits = 0);
    // %g (precision 6) or %.9g of a float as printf receives it (a double).
    TextOut &put_g(double value, int precision = 6);

    const std::string &text() const { return text_; }
    std::string &text() { return text_; }

private:
    std::string text_;
};

// ---- input -----------------------------------------------------------------

inline bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A buffered byte stream over a file opened in binary mode.
//
// Windows writes its text files with CR LF and reads them back with CR LF
// turned into LF (text mode), so a length written into such a file counts
// LF only. When the first line of the stream ends in CR LF the whole stream
// is taken to be such a file and every CR LF pair reads as LF, byte blocks
// included; a file with LF line ends is read as it is.
class TextIn {
public:
    explicit TextIn(std::FILE *file);

    bool windows_text() const { return crlf_; }

    // Next byte, or -1 at the end.
    int get();
    int peek();

    // Like fgets with a buffer of max + 1 bytes: up to max bytes, ending
    // after the first line feed. The line feed stays in `line`. False when
    // the stream was at its end (nothing read).
    bool read_line(std::string &line, size_t max);

    // Up to n bytes; the count read.
    size_t read_bytes(char *destination, size_t n);

    void skip_space();
    // "%d" (and "%u", "%ld") on the stream: white space, an optional sign,
    // decimal digits. False, with nothing but the white space and a sign
    // consumed, when no digit follows.
    bool scan_decimal(int64_t &value);
    // "%x": white space, an optional sign, an optional "0x", hex digits.
    bool scan_hex(int64_t &value);
    // Consumes c when it is the next byte.
    bool match(char c);

    // Puts bytes back in front of what is still to be read (a line that
    // turned out to belong to the next step).
    void unread(std::string_view bytes);

    bool read_error() const { return error_; }

private:
    int raw_peek(size_t ahead);
    void raw_skip(size_t n);
    bool fill(size_t need);

    std::FILE *file_;
    std::vector<char> buffer_;
    size_t position_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    bool error_ = false;
    bool crlf_ = false;
};

// ---- template scanning of one line -----------------------------------------

// Where a conversion stores its value. Integer values wrap to the target's
// width, as the C library stores a long into a 32- or 16-bit field.
struct ScanTarget {
    enum Kind { I32, U32, I16, U16, F32, WORD } kind;
    void *pointer;
};

inline ScanTarget target(int32_t *p) { return {ScanTarget::I32, p}; }
inline ScanTarget target(uint32_t *p) { return {ScanTarget::U32, p}; }
inline ScanTarget target(int16_t *p) { return {ScanTarget::I16, p}; }
inline ScanTarget target(uint16_t *p) { return {ScanTarget::U16, p}; }
inline ScanTarget target(float *p) { return {ScanTarget::F32, p}; }
inline ScanTarget target(std::string *p) { return {ScanTarget::WORD, p}; }

// sscanf of `line` against `format` (conversions %d %u %x %g %s, with an
// optional h or l before the letter; a blank in the format matches any
// white space, including none). Returns the number of values stored;
// *consumed, when given, receives the bytes of `line` the scan used.
int scan_fields(std::string_view line, const char *format, const ScanTarget *targets, size_t count,
                size_t *consumed = nullptr);

template <class... T>
int scan_line(std::string_view line, const char *format, T *...outputs) {
    const ScanTarget targets[] = {target(outputs)...};
    return scan_fields(line, format, targets, sizeof...(T));
}

template <class... T>
int scan_prefix(std::string_view line, size_t &consumed, const char *format, T *...outputs) {
    const ScanTarget targets[] = {target(outputs)...};
    return scan_fields(line, format, targets, sizeof...(T), &consumed);
}

// Number parsing shared with the stream reader: an optional sign and
// digits of the base, from the start of `text` (no white space). The count
// of bytes used, 0 when there is no digit. Overlong values saturate before
// they wrap to the target's width.
size_t parse_integer(std::string_view text, int base, int64_t &value);
// A float as scanf's %g reads it: sign, digits, point, exponent, "inf", "nan".
size_t parse_float(std::string_view text, float &value);

}  // namespace kestrel::textio
