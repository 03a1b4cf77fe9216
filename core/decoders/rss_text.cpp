// GS1 DataBar text: the 14 digits of DataBar-14 and Limited, the element
// string of Expanded from its compressed bit stream, the marked text of a
// single row, the joining of rows read in different scans, the composite
// component's data and the check operations.
#include "rss.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kestrel {

namespace {

// Function 1 is held as a byte value above the ASCII range, so it cannot clash with decoded
// characters; the decoders emit it between element strings and strip it when it ends the text.
constexpr char FNC1 = static_cast<char>(0x80);

// Replaces the text with exactly n bytes, clearing it first; the text is not NUL-terminated, so
// callers pass the length, for example 18 for "Invalid Databar-14".
void set_text(char_array *text, const char *bytes, int n)
{
    text->length = 0;
    for (int i = 0; i < n; ++i)
        chararray_append(text, bytes[i]);
}

// Appends a NUL-terminated string without clearing what the text already holds.
void append_text(char_array *text, const char *s)
{
    for (; *s; ++s)
        chararray_append(text, *s);
}

// The check digit of 13 digits: weights 3, 1, 3 ... from the left.
char check_digit_of(const char *digits13)
{
    // Digits at even indices weigh 3 and odd ones 1; for "0000000000001" the sum is 3 and the
    // digit is (10 - 3) % 10 = 7.
    int sum = 0;
    for (int i = 0; i < 13; ++i)
        sum += (digits13[i] - '0') * (i % 2 == 0 ? 3 : 1);
    // The outer modulo turns a sum that is a multiple of 10 into '0' rather than the character
    // after '9'.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

}  // namespace

// The check digit of a GTIN's first 13 digits.
char gtin_check_digit(const char *digits13) { return check_digit_of(digits13); }

// Classifies a value sequence by where its finders sit: index 2 for a DataBar-14 row, a Limited
// symbol or a whole DataBar-14 symbol, and index 1 or 2 for Expanded. Null values or fewer than
// three values give RSS_NONE.
rss_layout rss_layout_of(const int32_t *v, int n)
{
    if (n < 3 || !v)
        return RSS_NONE;
    // Expanded is tested first, so a value that passes both finder tests is read as Expanded.
    if (rss_is_expanded_finder(v[2]) || rss_is_expanded_finder(v[1]))
        return RSS_EXPANDED_SYMBOL;
    if (!rss_is_finder(v[2]))
        return RSS_NONE;
    // A Limited check in the finder position only counts with exactly five values: guard, left
    // character, check, right character, guard.
    if (rss_is_limited_check(v[2]))
        return n == 5 ? RSS_LIMITED_SYMBOL : RSS_NONE;
    // Eight values with ordinary finders at indices 2 and 5 form the joined DataBar-14 layout that
    // join_omni builds.
    if (n == 8 && rss_is_finder(v[5]) && !rss_is_expanded_finder(v[5]))
        return RSS_OMNI;
    if (n == 5)
        return RSS_ROW;
    return RSS_NONE;
}

namespace {

// Writes number as 13 zero-padded digits followed by their check digit, replacing the text. Only
// the first 13 characters are kept, because digits[13] is overwritten by the check digit and
// digits[14] ends the string. Always returns 0.
int write_number(char_array *text, long long number)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%013lld", number);
    digits[14] = 0;
    digits[13] = check_digit_of(digits);
    set_text(text, digits, 14);
    return 0;
}

}  // namespace

int rss_gtin_text(char_array *text, const int32_t *v)
{
    // Indices 1, 3, 4 and 6 are the four data characters of the 8-value layout; indices 2 and 5
    // are the finders that rss_parity_read uses.
    for (const int i : {1, 3, 4, 6})
        if (rss_is_missing(v[i])) {
            set_text(text, "Invalid Databar-14", 18);
            return -1;
        }
    // A and B are the left outside and inside characters, and C and D are the right ones, matching
    // the order in which rss_parity_compute weighs them.
    const long long A = rss_low(v[1]), B = rss_low(v[3]), C = rss_low(v[6]), D = rss_low(v[4]);
    // Each side's pair is outside × 1597 + inside. This stays below 2841 × 1597 = 4537077, the
    // outside and inside value counts in the tables, so the two sides combine as left × 4537077 +
    // right.
    long long N = (A * 1597 + B) * 4537077 + C * 1597 + D;
    text->tag = 0;
    // A number beyond 13 digits has 10^13 taken off and is marked by tag 8: 10000000000123 gives
    // tag 8 and the digits 0000000000123 with their check digit.
    if (N > 9999999999999LL) {
        text->tag = 8;
        N -= 10000000000000LL;
    }
    return write_number(text, N);
}

int rss_limited_text(char_array *text, const int32_t *v)
{
    // Only the two data characters are needed here; index 2 holds the check character.
    if (rss_is_missing(v[1]) || rss_is_missing(v[3])) {
        set_text(text, "Invalid Databar-14", 18);
        return -1;
    }
    // 2013571 is the Limited character value count from the tables, so the pair is left × 2013571
    // + right.
    long long N = static_cast<long long>(rss_low(v[1])) * 2013571 + rss_low(v[3]);
    text->tag = 0;
    // Example: N = 2015133531100 sets tag 7 and leaves 4, which is written as 0000000000004 plus
    // its check digit.
    if (N >= 2015133531096LL) {
        text->tag = 7;
        N -= 2015133531096LL;
    }
    return write_number(text, N);
}

// ---------------------------------------------------------------------------
// Bits

int bits_read(const uint8_t *bytes, int size_bits, int position, int n)
{
    // Reads n bits into an int, most significant first, so n must stay below 32. Positions outside
    // 0 to size_bits - 1 read as 0, which gives a stream implicit zero padding past its end.
    // Example: byte 0xA0 read at position 0 for 3 bits gives 0b101 = 5.
    int value = 0;
    for (int i = 0; i < n; ++i) {
        const int p = position + i;
        const int bit = p >= 0 && p < size_bits ? (bytes[p >> 3] >> (7 - (p & 7))) & 1 : 0;
        value = value << 1 | bit;
    }
    return value;
}

void bits_write(rss_bit_buffer &buffer, int position, int n, int value)
{
    // A bad range sets the sticky overflow flag and writes nothing; callers check the flag once,
    // after all writes.
    if (position < 0 || n < 0 || n > 16 || position + n > RSS_BIT_LIMIT) {
        buffer.overflow = true;
        return;
    }
    // Writes the low n bits of value, most significant first. Zero bits are cleared too, so a
    // position can be rewritten; bits of value above n are ignored.
    for (int i = 0; i < n; ++i) {
        const int p = position + i;
        const int bit = (value >> (n - 1 - i)) & 1;
        if (bit)
            buffer.bytes[p >> 3] = static_cast<uint8_t>(buffer.bytes[p >> 3] | (0x80 >> (p & 7)));
        else
            buffer.bytes[p >> 3] = static_cast<uint8_t>(buffer.bytes[p >> 3] & ~(0x80 >> (p & 7)));
    }
}

// ---------------------------------------------------------------------------
// General-purpose data

namespace {

// Appends to a caller buffer whose length lives behind n, so several decoders can append to the
// same text in turn; room is the buffer's capacity.
struct text_out {
    char *out;
    int *n;
    int room;
    // Once a character does not fit, full stays set and every later character is dropped, so the
    // caller only needs to check at the end.
    bool full = false;
    void put(char c)
    {
        if (*n >= room)
            full = true;
        else
            out[(*n)++] = c;
    }
    void put(const char *s)
    {
        for (; *s; ++s)
            put(*s);
    }
};

// Indexed by the 6-bit alphanumeric code minus 58.
constexpr char alpha_specials[5] = {'*', ',', '-', '.', '/'};
// Indexed by the 8-bit ISO code minus 232; the last entry is a space.
constexpr char iso_specials[21] = {'!', '"', '%', '&', '\'', '(', ')', '*', '+', ',', '-',
                                   '.', '/', ':', ';', '<', '=', '>', '?', '_', ' '};

enum class mode { numeric, alpha, iso };

}  // namespace

// Decodes general-purpose data from position up to length, starting in numeric mode, and appends
// to out at *out_length. It returns false on an undefined code or when room ran out, leaving the
// prefix decoded so far in out.
bool rss_general_data(const uint8_t *bits, int length, int position, char *out, int *out_length, int room)
{
    text_out t{out, out_length, room};
    auto read = [&](int n) { return bits_read(bits, length, position, n); };
    mode m = mode::numeric;
    while (position < length && !t.full) {
        const int remaining = length - position;
        if (m == mode::numeric) {
            // Fewer than four remaining bits cannot hold a code, so they are treated as padding.
            if (remaining < 4)
                break;
            if (remaining < 7) {
                // A last digit in four bits, or the latch that the padding
                // opens with.
                const int v = read(4);
                // Four zero bits at the end are the alphanumeric latch used as padding, so
                // decoding stops there.
                if (v == 0)
                    break;
                // Values 1 to 10 stand for the digits 0 to 9, so 0101 gives '4'.
                if (v > 10)
                    return false;
                t.put(static_cast<char>('0' + v - 1));
                break;
            }
            // A numeric pair is 7 bits worth at least 8, so its first four bits are never 0000;
            // four zeros are therefore the latch to alphanumeric.
            if (read(4) == 0) {
                position += 4;
                m = mode::alpha;
                continue;
            }
            // The pair value is 11 × first + second, offset by 8, and a digit of 10 is function 1.
            // Example: 46 - 8 = 38 = 3 × 11 + 5 gives "35".
            const int v = read(7) - 8;
            position += 7;
            for (const int d : {v / 11, v % 11})
                t.put(d == 10 ? FNC1 : static_cast<char>('0' + d));
            continue;
        }
        // In alphanumeric and ISO modes, three zero bits latch back to numeric.
        if (remaining >= 3 && read(3) == 0) {
            position += 3;
            m = mode::numeric;
            continue;
        }
        if (remaining < 5)
            break;
        const int v5 = read(5);
        // Code 4 toggles between alphanumeric and ISO modes.
        if (v5 == 4) {
            position += 5;
            m = m == mode::alpha ? mode::iso : mode::alpha;
            continue;
        }
        // Digits use the same 5-bit codes, 5 to 14, in both modes.
        if (v5 >= 5 && v5 <= 14) {
            position += 5;
            t.put(static_cast<char>('0' + v5 - 5));
            continue;
        }
        if (v5 == 15) {
            // Function 1 returns to numeric data.
            position += 5;
            t.put(FNC1);
            m = mode::numeric;
            continue;
        }
        // In 6-bit alphanumeric, codes 32 to 57 are A to Z and 58 to 62 are the five specials; any
        // other code fails the decode.
        if (m == mode::alpha) {
            if (remaining < 6)
                break;
            const int v6 = read(6);
            position += 6;
            if (v6 >= 32 && v6 <= 57)
                t.put(static_cast<char>('A' + v6 - 32));
            else if (v6 >= 58 && v6 <= 62)
                t.put(alpha_specials[v6 - 58]);
            else
                return false;
            continue;
        }
        if (remaining < 7)
            break;
        // ISO 7-bit codes 64 to 89 are upper-case letters and 90 to 115 are lower-case letters;
        // any other 7-bit value is the start of an 8-bit code.
        const int v7 = read(7);
        if (v7 >= 64 && v7 <= 89) {
            position += 7;
            t.put(static_cast<char>('A' + v7 - 64));
            continue;
        }
        if (v7 >= 90 && v7 <= 115) {
            position += 7;
            t.put(static_cast<char>('a' + v7 - 90));
            continue;
        }
        if (remaining < 8)
            break;
        const int v8 = read(8);
        position += 8;
        // Only codes 232 to 252 are defined, and they index the 21 ISO specials.
        if (v8 >= 232 && v8 <= 252)
            t.put(iso_specials[v8 - 232]);
        else
            return false;
    }
    // Reports failure whenever any character was dropped.
    return !t.full;
}

// ---------------------------------------------------------------------------
// Expanded

namespace {

struct method_info {
    int method;   // 0, 1, 4, 5, 12, 13, 56 .. 63
    int header;   // bits of the first data character that hold the method
    int variable_bit;   // bit (of 12) holding the symbol-size parity, -1 for fixed length
    int min_chars, max_chars;   // symbol characters, the check character included
};

// Picks the method from the first data character's 12-bit value. r holds bits 4 to 10 and leaves
// out bit 11, which rss_expanded_text reads as the tag. With bit 10 set (r ≥ 64) the method is 1.
// For example, first = 0x200 gives r = 32 and, with bit 7 clear, method 4; 0x380 gives r = 56 and
// method 56.
method_info method_of(int first)
{
    const int r = (first >> 4) & 0x7F;
    // With bits 10 and 9 clear the method is 0, which has variable length.
    if (r < 32)
        return {0, 5, 8, 4, 22};
    if (r < 48)
        return {(first >> 7) & 1 ? 5 : 4, 5, -1, 6, 6};
    // For r from 48 to 55, bit 6 of first picks method 12 or 13; method 13 needs at least seven
    // characters.
    if (r < 56)
        return {(first >> 6) & 1 ? 13 : 12, 8, 5, (first >> 6) & 1 ? 7 : 6, 22};
    // For r from 56 to 63 the method number is r itself, with a fixed length of 8 characters.
    if (r < 64)
        return {r, 8, -1, 8, 8};
    return {1, 4, 9, 5, 22};
}

// Holds the finder ids and symbol character values in scan order, guards dropped, at most 24 of
// each. f and n count them, and chars[0] is the check character.
struct expanded_parts {
    int finders[24];
    int f = 0;
    int32_t chars[24];
    int n = 0;
};

// Finders or characters beyond the 24th are dropped.
expanded_parts parts_of(const int32_t *v, int count)
{
    expanded_parts p;
    for (int i = 0; i < count; ++i) {
        if (rss_is_guard(v[i]))
            continue;
        if (rss_is_finder(v[i])) {
            if (p.f < 24)
                p.finders[p.f++] = rss_finder_id(v[i]);
        } else if (p.n < 24) {
            p.chars[p.n++] = v[i];
        }
    }
    return p;
}

// The sequence (and offset) that holds the finders as one run; -1 none.
int sequence_holding(const int *finders, int f, int *offset)
{
    for (int k = 0; k < RSS_SEQUENCES; ++k) {
        const int length = rss_sequence_length(k);
        for (int o = 0; o + f <= length; ++o) {
            bool same = true;
            for (int i = 0; i < f && same; ++i)
                same = rss_sequence_finder(k, o + i) == finders[i];
            if (same) {
                *offset = o;
                return k;
            }
        }
    }
    return -1;
}

}  // namespace

// Returns 0 for a whole, consistent symbol and 2 while it is only partly read or its parts do not
// yet agree. It returns a negative code for values that cannot form an Expanded symbol: -398 for a
// repeated finder, -9999 when the finders fit no sequence, and -9998 for more characters than the
// method allows.
int rss_expanded_complete(const int32_t *values, int count)
{
    const expanded_parts p = parts_of(values, count);
    for (int i = 0; i < p.f; ++i)
        for (int j = i + 1; j < p.f; ++j)
            if (p.finders[i] == p.finders[j])
                return -398;
    int offset = 0;
    if (p.f == 0 || sequence_holding(p.finders, p.f, &offset) < 0)
        return -9999;
    // A symbol starts with finder A1 and has two characters per finder, the last finder's second
    // character being optional: three finders need 5 or 6 characters.
    if (p.f < 2 || p.finders[0] != 0 || p.n < 2 * p.f - 1 || p.n > 2 * p.f)
        return 2;
    if (rss_is_missing(p.chars[1]))
        return 2;
    // chars[1] is the first data character, after the check character, and it holds the method
    // bits.
    const int first = static_cast<int>(rss_low(p.chars[1]));
    const method_info m = method_of(first);
    if (p.n < m.min_chars)
        return 2;
    if (p.n > m.max_chars)
        return -9998;
    if (m.variable_bit >= 0) {
        // The size bits: the parity of the symbol character count, and
        // whether it exceeds 14. The finders then must be the whole
        // sequence of that count.
        const bool odd = (first >> m.variable_bit) & 1;
        // Example with method 0 (variable_bit 8): nine characters need bit 8 set and bit 7 clear.
        const bool large = (first >> (m.variable_bit - 1)) & 1;
        if (odd != static_cast<bool>(p.n & 1) || large != (p.n > 14))
            return 2;
    }
    // Sequence k has k + 2 finders, so a complete symbol's finders must be all of sequence f - 2
    // from its start, not just a run inside a longer sequence.
    const int k = p.f - 2;
    if (k >= RSS_SEQUENCES)
        return 2;
    for (int i = 0; i < p.f; ++i)
        if (rss_sequence_finder(k, i) != p.finders[i])
            return 2;
    return 0;
}

namespace {

// The data characters after the check character as a bit stream, 12 bits
// each; -395 outside the method's limits, -396 when the buffer overflowed.
int expanded_bits(rss_bit_buffer &buffer, const expanded_parts &p, int *length, method_info *method)
{
    // The first data character must also be read, since it names the method.
    if (p.n < 2 || rss_is_missing(p.chars[1]))
        return -395;
    *method = method_of(static_cast<int>(rss_low(p.chars[1])));
    if (p.n < method->min_chars || p.n > method->max_chars)
        return -395;
    int position = 0;
    // Starts at index 1 to skip the check character. n characters give 12 × (n - 1) bits, and
    // these are the offsets that rss_decode_compressed reads at.
    for (int i = 1; i < p.n; ++i) {
        if (rss_is_missing(p.chars[i]))
            return -395;
        bits_write(buffer, position, 12, static_cast<int>(rss_low(p.chars[i])));
        position += 12;
    }
    *length = position;
    // Returns -396 when the stream passed RSS_BIT_LIMIT; the bits written before that point stay
    // in the buffer.
    return buffer.overflow ? -396 : 0;
}

// "01" and a GTIN of 13 digits (the first given) with its check digit.
void put_gtin(text_out &t, char first, const uint8_t *bits, int length, int position)
{
    char digits[16];
    digits[0] = first;
    int k = 1;
    for (int g = 0; g < 4; ++g) {
        char three[8];
        std::snprintf(three, sizeof three, "%03d", bits_read(bits, length, position + 10 * g, 10) % 1000);
        for (int i = 0; i < 3; ++i)
            digits[k++] = three[i];
    }
    digits[13] = check_digit_of(digits);
    digits[14] = 0;
    t.put("01");
    t.put(digits);
}

}  // namespace

// The element string of the compressed data; false when it does not decode.
bool rss_decode_compressed(char *out, int *out_length, int room, const uint8_t *bits, int length, int method)
{
    text_out t{out, out_length, room};
    auto read = [&](int position, int n) { return bits_read(bits, length, position, n); };
    // The bit position where general-purpose data follows each method's fixed fields.
    int general = 5;
    char field[64];
    switch (method) {
    case 0:
        general = 5;
        break;
    case 1: {
        // Method 1 has a 4-bit first digit at bit 4, GTIN groups at bits 8 to 47, and general data
        // from bit 48.
        const int first = read(4, 4);
        if (first > 9)
            return false;
        put_gtin(t, static_cast<char>('0' + first), bits, length, 8);
        general = 48;
        break;
    }
    case 4:
    case 5: {
        // Methods 4 and 5 have GTIN groups from bit 5, a 15-bit weight at bit 45, and general data
        // from bit 60.
        put_gtin(t, '9', bits, length, 5);
        int weight = read(45, 15);
        int ai = method == 4 ? 3103 : 3202;
        // Method 5 splits the weight by its AI: 12345 gives AI 3203 and 2345, written as
        // "3203002345".
        if (method == 5 && weight > 9999) {
            ai = 3203;
            weight -= 10000;
        }
        std::snprintf(field, sizeof field, "%04d%06d", ai, weight);
        t.put(field);
        general = 60;
        break;
    }
    case 12:
    case 13: {
        // Methods 12 and 13 have the GTIN from bit 8 and two decimal-point bits at 48; method 13
        // adds a 10-bit field at 50. General data follows at 50 or 60.
        put_gtin(t, '9', bits, length, 8);
        const int decimals = read(48, 2);
        if (method == 12) {
            std::snprintf(field, sizeof field, "%04d", 3920 + decimals);
            general = 50;
        } else {
            std::snprintf(field, sizeof field, "%04d%03d", 3930 + decimals, read(50, 10));
            general = 60;
        }
        t.put(field);
        break;
    }
    default: {
        if (method < 56 || method > 63)
            return false;
        put_gtin(t, '9', bits, length, 8);
        // Methods 56 to 63 have a 20-bit weight. Its top part (weight / 100000) is the AI's last
        // digit and the rest is written as six digits; the method's low bit picks 3100 or 3200. So
        // 212345 with an even method gives "3102012345".
        const long weight = read(48, 20);
        std::snprintf(field, sizeof field, "%04ld%06ld", ((method & 1) ? 3200 : 3100) + weight / 100000,
                      weight % 100000);
        t.put(field);
        // A 16-bit date at bit 68 gives year = date / 384, month = (date % 384) / 32 + 1 and day =
        // date % 32; values of 38400 and above write no date field. Bits 1 and 2 of the method
        // pick the AI, so method 58 gives 13. General data follows from bit 84.
        const int date = read(68, 16);
        if (date < 38400) {
            static constexpr int date_ai[4] = {11, 13, 15, 17};
            std::snprintf(field, sizeof field, "%02d%02d%02d%02d", date_ai[(method >> 1) & 3], date / 384,
                          (date % 384) / 32 + 1, date % 32);
            t.put(field);
        }
        general = 84;
        break;
    }
    }
    // Fails early when the fixed fields alone overflowed out.
    if (t.full)
        return false;
    if (!rss_general_data(bits, length, general, out, out_length, room))
        return false;
    // Trailing function 1 characters end no field, so they are dropped.
    while (*out_length > 0 && out[*out_length - 1] == FNC1)
        --*out_length;
    return true;
}

// Builds the text of an Expanded value sequence. It gives result 0 with tag 0 or 8, result 2 with
// a progress line and tag 5 while the symbol is partial, or a negative code.
int rss_expanded_text(char_array *text, const int32_t *values, int count)
{
    const int complete = rss_expanded_complete(values, count);
    const expanded_parts p = parts_of(values, count);
    char line[96];
    // A partial symbol reports how many finders it has so far; the count is of finders, not rows.
    if (complete == 2) {
        std::snprintf(line, sizeof line, "GS1 Databar (Expanded): %d triplet%s", p.f, p.f == 1 ? "" : "s");
        set_text(text, line, static_cast<int>(std::strlen(line)));
        text->tag = 5;
        return 2;
    }
    // A symbol that cannot be valid shows the code from rss_expanded_complete in its text.
    if (complete < 0) {
        std::snprintf(line, sizeof line, "Invalid GS1 Databar (Expanded) (%d)", complete);
        set_text(text, line, static_cast<int>(std::strlen(line)));
        text->tag = -1;
        return complete;
    }
    rss_bit_buffer buffer;
    int length = 0;
    method_info method{};
    const int bits = expanded_bits(buffer, p, &length, &method);
    // On this code the function returns with the text left as it was.
    if (bits == -395)
        return -395;
    char out[256];
    int n = 0;
    // An overflowed stream and a failed decode both give -396.
    if (bits != 0 || !rss_decode_compressed(out, &n, static_cast<int>(sizeof out), buffer.bytes, length, method.method)) {
        set_text(text, "Invalid GS1 Databar (Expanded)", 30);
        text->tag = -1;
        return -396;
    }
    set_text(text, out, n);
    // Bit 11 of the first data character, which method_of leaves out, sets tag 8.
    text->tag = (rss_low(p.chars[1]) & 0x800) ? 8 : 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Format

int rss_format(char_array *text, const int_array *chars)
{
    // Maps the layout to its text builder. Every result other than 0 gets a trailing '|', which
    // incomplete_text later reads as unfinished. Positive results, from a single row or a partial
    // Expanded symbol, return 0 to the caller.
    text->length = 0;
    const int n = chars->length;
    const int32_t *v = chars->values;
    int result;
    switch (rss_layout_of(v, n)) {
    case RSS_OMNI:
        result = rss_gtin_text(text, v);
        break;
    case RSS_EXPANDED_SYMBOL:
        result = rss_expanded_text(text, v, n);
        break;
    case RSS_LIMITED_SYMBOL:
        result = rss_limited_text(text, v);
        break;
    case RSS_ROW: {
        auto number = [&](int i, char *out) {
            if (rss_is_missing(v[i]))
                std::snprintf(out, 16, "???");
            else
                std::snprintf(out, 16, "%d", static_cast<int>(rss_low(v[i])));
        };
        char a[16], b[16], c[16], line[96];
        number(1, a);
        number(2, b);
        number(3, c);
        // The leading guard's RSS_DARK bit tells the upper row from the lower one.
        std::snprintf(line, sizeof line, "GS1 Databar %s, %s:%s:%s", (rss_bits(v[0]) & RSS_DARK) ? "upper" : "lower",
                      a, b, c);
        set_text(text, line, static_cast<int>(std::strlen(line)));
        text->tag = 4;
        result = 4;
        break;
    }
    default:
        set_text(text, "Invalid Databar-14", 18);
        result = -1;
        break;
    }
    if (result != 0)
        chararray_append(text, '|');
    return result < 0 ? result : 0;
}

// ---------------------------------------------------------------------------
// Check values

namespace {

// Width sum of a character value against its weights.
int weighted(int32_t value, int (*weight)(int, int), int index, int kind)
{
    // Returns the sum over the n widths of width × weight(index, j), or -1 when the value is
    // missing or outside its kind's range; n is 14 for Limited and 8 otherwise.
    int widths[14];
    const int n = kind == RSS_LTD_CHAR ? 14 : 8;
    if (rss_is_missing(value) || !rss_value_to_widths(static_cast<int>(rss_low(value)), kind, widths))
        return -1;
    int sum = 0;
    for (int j = 0; j < n; ++j)
        sum += widths[j] * weight(index, j);
    return sum;
}

int expanded_parity(const int32_t *v, int count)
{
    // Only a complete symbol has a check value; any other state gives CHECK_NOT_APPLICABLE.
    if (rss_expanded_complete(v, count) != 0)
        return CHECK_NOT_APPLICABLE;
    // Each data character's weights follow the finder beside it: the
    // character before finder k takes row 2k - 1, the one after it 2k.
    int sum = 0, chars = 0;
    for (int i = 0; i < count; ++i) {
        if (!rss_is_finder(v[i]))
            continue;
        const int id = rss_finder_id(v[i]);
        for (const int side : {0, 1}) {
            const int at = side == 0 ? i - 1 : i + 1;
            if (at < 0 || at >= count || !rss_is_char(v[at]))
                continue;
            // The check character counts toward chars but is not added to the sum.
            ++chars;
            if (id == 0 && side == 0)
                continue;   // the check character itself
            const int s = weighted(v[at], rss_weight_expanded, rss_weight_row(id, side), RSS_EXP_CHAR);
            if (s < 0)
                return -1;
            sum += s;
        }
    }
    // The number of symbol characters beyond four is folded in above the modulo: six characters
    // give 211 × 2 + sum % 211.
    return 211 * (chars - 4) + sum % 211;
}

}  // namespace

int rss_parity_compute(const int_array *values, const char_array *)
{
    // A null or empty array falls through to CHECK_NOT_APPLICABLE, since rss_layout_of rejects a
    // null pointer.
    const int n = values ? values->length : 0;
    const int32_t *v = n > 0 ? values->values : nullptr;
    switch (rss_layout_of(v, n)) {
    case RSS_OMNI: {
        // Left outside, left inside, right outside, right inside.
        const int order[4] = {1, 3, 6, 4};
        int sum = 0;
        for (int c = 0; c < 4; ++c) {
            // Weight index c picks the character's block of eight weights, and the outside and
            // inside kinds alternate along the order above.
            const int s = weighted(v[order[c]], rss_weight_omni, c, c % 2 == 0 ? RSS_OUTSIDE : RSS_INSIDE);
            // Returns -1 when any character is missing or outside its kind's range.
            if (s < 0)
                return -1;
            sum += s;
        }
        return sum % 79;
    }
    case RSS_LIMITED_SYMBOL: {
        // The left character takes weight block 0 and the right takes block 1; their sum is taken
        // modulo 89.
        const int left = weighted(v[1], rss_weight_limited, 0, RSS_LTD_CHAR);
        const int right = weighted(v[3], rss_weight_limited, 1, RSS_LTD_CHAR);
        return left < 0 || right < 0 ? -1 : (left + right) % 89;
    }
    case RSS_EXPANDED_SYMBOL: return expanded_parity(v, n);
    default: return CHECK_NOT_APPLICABLE;
    }
}

int rss_parity_read(const int_array *values, const char_array *)
{
    const int n = values ? values->length : 0;
    const int32_t *v = n > 0 ? values->values : nullptr;
    switch (rss_layout_of(v, n)) {
    case RSS_OMNI: {
        if (rss_is_missing(v[2]) || rss_is_missing(v[5]))
            return -1;
        // The two finder values form c, from 0 to 80. The pairs giving 8 and 72 are rejected and
        // then skipped, so c falls in 0 to 78, as a modulo-79 sum does. Example: 9 × 1 + 0 = 9
        // becomes 8, and 9 × 8 + 8 = 80 becomes 78.
        int c = 9 * static_cast<int>(rss_low(v[2])) + static_cast<int>(rss_low(v[5]));
        if (c == 8 || c == 72)
            return -1;
        if (c > 72)
            --c;
        if (c > 8)
            --c;
        return c;
    }
    // Limited keeps its check character at index 2.
    case RSS_LIMITED_SYMBOL: return rss_is_missing(v[2]) ? -1 : static_cast<int>(rss_low(v[2]));
    case RSS_EXPANDED_SYMBOL:
        if (rss_expanded_complete(v, n) != 0)
            return CHECK_NOT_APPLICABLE;
        // Expanded keeps its check character at index 1, before finder A1.
        return rss_is_missing(v[1]) ? -1 : static_cast<int>(rss_low(v[1]));
    default: return CHECK_NOT_APPLICABLE;
    }
}

// ---------------------------------------------------------------------------
// Composite component data

int rss_decode_composite(const uint8_t *bits, int bit_count, char *text, int text_size)
{
    // Returns 1 with a NUL-terminated text on success. On any failure it returns 0, and the text
    // is emptied whenever text_size is positive.
    if (!text || text_size <= 0)
        return 0;
    text[0] = 0;
    if (!bits || bit_count <= 0)
        return 0;
    // Work room beyond the caller's: a trailing function 1 that is dropped
    // at the end may pass the limit on the way.
    const int limit = text_size - 1;
    const int room = limit + 16;
    std::vector<char> out(static_cast<size_t>(room) + 1);
    int n = 0;
    text_out t{out.data(), &n, room};
    auto read = [&](int position, int count) { return bits_read(bits, bit_count, position, count); };
    bool ok = true;

    // A first bit of 0 means general-purpose data from bit 1; the bits 10 select the date and lot
    // form; anything else selects the AI 90 form.
    if (read(0, 1) == 0) {
        ok = rss_general_data(bits, bit_count, 1, out.data(), &n, room);
    } else if (read(0, 2) == 2) {
        // A date (production or expiry) and a lot number, or the lot alone.
        int general;
        bool lot = true;
        // Bits 2 and 3 both set mean no date, and general data starts at bit 4.
        if (read(2, 2) == 3) {
            general = 4;
        } else {
            const int date = read(2, 16);
            char field[48];
            // Uses the same date packing as the Expanded methods; bit 18 picks AI 17 or 11.
            std::snprintf(field, sizeof field, "%02d%02d%02d%02d", read(18, 1) ? 17 : 11, date / 384,
                          (date % 384) / 32 + 1, date % 32);
            t.put(field);
            general = 19;
            // A function 1 right after the date: no lot number follows.
            char probe[4];
            int probe_n = 0;
            // The probe decodes at most the next 12 bits into room for one character.
            rss_general_data(bits, std::min(bit_count, general + 12), general, probe, &probe_n, 1);
            lot = !(probe_n == 1 && probe[0] == FNC1);
        }
        const int before = n;
        ok = rss_general_data(bits, bit_count, general, out.data(), &n, room);
        if (ok && !lot) {
            // Drop the function 1 that stood for "no lot".
            std::memmove(out.data() + before, out.data() + before + 1, static_cast<size_t>(n - before - 1));
            --n;
        } else if (ok) {
            // The lot text moves behind its AI 10 and is rewritten into the same buffer.
            std::vector<char> rest(out.begin() + before, out.begin() + n);
            n = before;
            t.put("10");
            for (const char c : rest)
                t.put(c);
        }
    } else {
        // AI 90: an optional number and a letter, upper-case letters, the
        // rest in general-purpose data; an AI 21 or 8004 that follows is
        // implied.
        int position = 2;
        int rest_mode;   // 0 alphanumeric, 1 numeric, 2 letters
        // Header bit 0 gives an alphanumeric rest; otherwise the next bit picks letters (1) or
        // numeric (0).
        if (read(position, 1) == 0) {
            rest_mode = 0;
            position += 1;
        } else {
            rest_mode = read(position + 1, 1) ? 2 : 1;
            position += 2;
        }
        const char *implied = nullptr;
        // A set bit implies an AI after the AI 90 data; the bit after it picks 8004 over 21.
        if (read(position, 1) == 0) {
            position += 1;
        } else {
            implied = read(position + 1, 1) ? "8004" : "21";
            position += 2;
        }
        int number, letter;
        // Escape 31 gives a 10-bit number and a 5-bit letter index, which fails above 25.
        // Otherwise a 5-bit number is followed by a 4-bit index into the 16 letters of table.
        if (read(position, 5) == 31) {
            number = read(position + 5, 10);
            letter = read(position + 15, 5);
            position += 20;
            if (letter > 25)
                return 0;
            letter += 'A';
        } else {
            static constexpr char table[] = "BDHIJKLNPQRSTVWZ";
            number = read(position, 5);
            letter = table[read(position + 5, 4)];
            position += 9;
        }
        char field[24];
        // A number of 0 is left out: number 12 with letter B gives "9012B", and number 0 gives
        // "90B".
        if (number > 0)
            std::snprintf(field, sizeof field, "90%d%c", number, letter);
        else
            std::snprintf(field, sizeof field, "90%c", letter);
        t.put(field);
        bool separator = false;
        if (rest_mode == 2) {
            // In letters mode, 5-bit letters A to Z run until code 31, which ends the AI 90 data.
            while (position + 5 <= bit_count) {
                const int v = read(position, 5);
                position += 5;
                if (v == 31) {
                    separator = true;
                    break;
                }
                if (v > 25)
                    return 0;
                t.put(static_cast<char>('A' + v));
            }
        }
        // The rest is decoded on its own, so the AI 90 data and the implied AI can be placed
        // around its first function 1.
        std::vector<char> rest(static_cast<size_t>(room) + 1);
        int rest_n = 0;
        // The rest starts in the mode the header names: an alphanumeric
        // start is a numeric start with its latch implied.
        if (rest_mode == 0) {
            // shifted holds the remaining bits behind four zero bits, so the decoder's numeric
            // start reads the latch and continues in alphanumeric mode.
            std::vector<uint8_t> shifted(static_cast<size_t>((bit_count - position + 4 + 7) / 8 + 1), 0);
            // Four zero bits (the latch) in front of the remaining bits.
            const int total = bit_count - position + 4;
            for (int i = 0; i < bit_count - position; ++i)
                if (read(position + i, 1))
                    shifted[static_cast<size_t>((i + 4) >> 3)] |= static_cast<uint8_t>(0x80 >> ((i + 4) & 7));
            ok = rss_general_data(shifted.data(), total, 0, rest.data(), &rest_n, room);
        } else {
            ok = rss_general_data(bits, bit_count, position, rest.data(), &rest_n, room);
        }
        // The rest continues the AI 90 data up to its first function 1
        // (implied by the letters' terminator); the implied identifier
        // follows that function 1.
        int i = 0;
        // Without a letters terminator, the AI 90 data runs up to the rest's first function 1.
        if (!separator)
            for (; i < rest_n && rest[static_cast<size_t>(i)] != FNC1; ++i)
                t.put(rest[static_cast<size_t>(i)]);
        // A function 1 follows the AI 90 data when the letters ended it, when the rest holds one,
        // or when an AI is implied; the implied AI comes right after it.
        if (separator || i < rest_n || implied) {
            t.put(FNC1);
            if (!separator && i < rest_n)
                ++i;   // the function 1 just written
            if (implied)
                t.put(implied);
        }
        for (; i < rest_n; ++i)
            t.put(rest[static_cast<size_t>(i)]);
    }
    while (n > 0 && out[static_cast<size_t>(n - 1)] == FNC1)
        --n;
    // The result must fit text_size - 1 characters plus the terminator; a decode error or an
    // overflow of the work room also gives 0.
    if (!ok || t.full || n > limit)
        return 0;
    std::memcpy(text, out.data(), static_cast<size_t>(n));
    text[n] = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Joining rows

namespace {

// Copies into the arrays the view already points to rather than swapping pointers; both check
// results are copied along with them.
void copy_view(scan_analysis *view, const scan_analysis &from)
{
    *view->symbology = *from.symbology;
    intarray_copy(view->chars, from.chars);
    chararray_copy(view->text, from.text);
    std::memcpy(view->checks, from.checks, 2 * sizeof(check_result));
}

// A trailing '|' is the mark that rss_format and the join functions append to unfinished text;
// empty text also counts as unfinished.
bool incomplete_text(const char_array *text)
{
    return text->length == 0 || text->bytes[text->length - 1] == '|';
}

// A stacked DataBar-14 row: five values, a finder between two guards.
bool valid_row(const int_array *chars)
{
    const int32_t *v = chars->values;
    return chars->length == 5 && rss_is_guard(v[0]) && rss_is_guard(v[4]) && rss_is_finder(v[2]) &&
           !rss_is_expanded_finder(v[2]) && !rss_is_limited_check(v[2]);
}

void evaluate_checks(scan_analysis *view)
{
    // Each of the two check descriptors uses the method the settings give for it, and runs on the
    // text or on the values as its CHECK_ON_TEXT flag says.
    const symbology_desc &desc = symbologies[SYMB_RSS];
    for (int i = 0; i < 2; ++i) {
        const check_char_desc &check = desc.checks[i];
        const int cdmthd = engine().settings.symbology[SYMB_RSS].cdmthd[i];
        if (check.flags & CHECK_ON_TEXT)
            check_pair_on_text(&view->checks[i], &check, cdmthd, view->text);
        else
            check_pair_on_chars(&view->checks[i], &check, cdmthd, view->chars);
    }
}

void set_values(scan_analysis *view, const std::vector<int32_t> &values)
{
    view->chars->length = 0;
    for (const int32_t v : values)
        intarray_append(view->chars, v);
}

// Joins the first upper row (whose leading guard has RSS_DARK) and the first lower row into the
// 8-value layout. It returns -9 when either row kind is missing, -12 when both are the same group,
// and -10 or -11 for an invalid upper or lower row; in those cases the view holds group 0.
int join_omni(scan_analysis *view, int *used, scan_analysis *scans, int count)
{
    int upper = -1, lower = -1;
    for (int g = 0; g < count; ++g) {
        const int_array *c = scans[g].chars;
        if (c->length == 0)
            continue;
        const bool is_upper = rss_bits(c->values[0]) & RSS_DARK;
        if (is_upper && upper < 0)
            upper = g;
        if (!is_upper && lower < 0)
            lower = g;
    }
    int code = 0;
    if (upper < 0 || lower < 0)
        code = -9;
    else if (upper == lower)
        code = -12;
    else if (!valid_row(scans[upper].chars))
        code = -10;
    else if (!valid_row(scans[lower].chars))
        code = -11;
    if (code != 0) {
        copy_view(view, scans[0]);
        if (used)
            used[0] = 1;
        return code;
    }
    if (used) {
        used[upper] = 1;
        used[lower] = 1;
    }
    const int32_t *u = scans[upper].chars->values, *l = scans[lower].chars->values;
    // Takes the upper guard, left, finder and right, then the lower row's left, finder, right and
    // guard. This puts the finders at 2 and 5 and the data characters at 1, 3, 4 and 6, as
    // rss_gtin_text reads them.
    const std::vector<int32_t> values = {u[0], u[1], u[2], u[3], l[1], l[2], l[3], l[4]};
    *view->symbology = SYMB_RSS;
    set_values(view, values);
    view->text->length = 0;
    view->text->tag = 0;
    const int r = rss_gtin_text(view->text, values.data());
    // A stacked symbol's tag 8 becomes tag 6.
    if (r == 0 && view->text->tag > 0)
        view->text->tag = 6;
    evaluate_checks(view);
    return r;
}

// One Expanded finder with the characters beside it in some row.
struct finder_entry {
    int id;
    int32_t finder;
    int32_t before, after;   // -2 when the row does not show it
    // The first group (row) that showed the finder; only that group is marked used for it.
    int group;
};

// Marks a neighbour that no row has shown yet; agree treats it as matching any value.
constexpr int32_t NOT_SHOWN = -2;

// Gathers the Expanded finders of all rows and merges each finder's neighbours across rows. It
// then lays out a symbol only if the finders are exactly one whole sequence and every needed
// neighbour is known. It returns 0; 2 with a progress line while parts are missing; -397 when rows
// disagree on a finder's neighbours; -9999 when a row's finders are no run of any sequence; or a
// negative code from rss_expanded_text.
int join_expanded(scan_analysis *view, int *used, scan_analysis *scans, int count)
{
    std::vector<finder_entry> entries;
    std::vector<bool> holds(static_cast<size_t>(count), false);
    for (int g = 0; g < count; ++g) {
        const int_array *c = scans[g].chars;
        const int32_t *v = c->values;
        std::vector<int> row_finders;
        for (int i = 0; i < c->length; ++i) {
            if (!rss_is_expanded_finder(v[i]))
                continue;
            holds[static_cast<size_t>(g)] = true;
            finder_entry e{rss_finder_id(v[i]), v[i], NOT_SHOWN, NOT_SHOWN, g};
            if (i > 0 && rss_is_char(v[i - 1]))
                e.before = v[i - 1];
            if (i + 1 < c->length && rss_is_char(v[i + 1]))
                e.after = v[i + 1];
            row_finders.push_back(e.id);
            // Rows that share a finder must agree on it and its neighbours.
            for (finder_entry &other : entries) {
                if (other.id != e.id)
                    continue;
                auto agree = [](int32_t a, int32_t b) { return a == NOT_SHOWN || b == NOT_SHOWN || a == b; };
                if (!agree(other.before, e.before) || !agree(other.after, e.after))
                    return -397;
                if (other.before == NOT_SHOWN)
                    other.before = e.before;
                if (other.after == NOT_SHOWN)
                    other.after = e.after;
                // The later sighting is merged into the earlier entry, so it is not added again.
                e.id = -1;
            }
            if (e.id >= 0)
                entries.push_back(e);
        }
        int offset = 0;
        if (!row_finders.empty() &&
            sequence_holding(row_finders.data(), static_cast<int>(row_finders.size()), &offset) < 0)
            return -9999;
    }

    // The progress line counts all DataBar groups passed in, and every row showing an Expanded
    // finder is marked used.
    auto incomplete = [&]() {
        int rows = 0;
        for (int g = 0; g < count; ++g)
            if (holds[static_cast<size_t>(g)]) {
                ++rows;
                if (used)
                    used[g] = 1;
            }
        char line[64];
        std::snprintf(line, sizeof line, "GS-1 Databar (Expanded): %d rows", count);
        *view->symbology = SYMB_RSS;
        view->text->length = 0;
        append_text(view->text, line);
        chararray_append(view->text, '|');
        view->text->tag = 5;
        (void)rows;
        return 2;
    };

    // At least finder A1 and one more finder are needed.
    if (entries.size() < 2)
        return incomplete();
    // The sequence whose finders are exactly the ones seen.
    const int f = static_cast<int>(entries.size());
    // f distinct finders can only be sequence f - 2, and every one of its finders must have been
    // seen.
    const int k = f - 2;
    if (k >= RSS_SEQUENCES)
        return incomplete();
    std::vector<const finder_entry *> order;
    for (int i = 0; i < f; ++i) {
        const int id = rss_sequence_finder(k, i);
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const finder_entry &e) { return e.id == id; });
        if (found == entries.end())
            return incomplete();
        order.push_back(&*found);
    }
    std::vector<int32_t> values = {static_cast<int32_t>(RSS_GUARD)};
    for (int i = 0; i < f; ++i) {
        const finder_entry &e = *order[static_cast<size_t>(i)];
        // Every finder needs the character before it, and all but the last also need the one after
        // it.
        if (e.before == NOT_SHOWN)
            return incomplete();
        values.push_back(e.before);
        values.push_back(e.finder);
        if (e.after != NOT_SHOWN)
            values.push_back(e.after);
        else if (i + 1 < f)
            return incomplete();
    }
    values.push_back(static_cast<int32_t>(RSS_GUARD));
    if (rss_expanded_complete(values.data(), static_cast<int>(values.size())) != 0)
        return incomplete();
    // Rows that only repeated an earlier row's finders are not marked.
    for (const finder_entry *e : order)
        if (used)
            used[e->group] = 1;
    *view->symbology = SYMB_RSS;
    set_values(view, values);
    view->text->length = 0;
    view->text->tag = 0;
    const int r = rss_expanded_text(view->text, values.data(), static_cast<int>(values.size()));
    if (r != 0)
        chararray_append(view->text, '|');
    evaluate_checks(view);
    return r < 0 ? r : 0;
}

}  // namespace

// Combines the DataBar views among one scan's groups into view and marks the groups used. The
// result is 0 when done, 2 when still partial, or a negative join code.
int rss_combine_scans(scan_analysis *view, int *used, scan_analysis *group_views, int groups)
{
    if (!view || !group_views || groups <= 0)
        return 0;
    // Only the DataBar groups take part, the first of them leading.
    std::vector<scan_analysis> scans;
    std::vector<int> group_of;
    for (int g = 0; g < groups; ++g)
        if (*group_views[g].symbology == SYMB_RSS) {
            // The copies share the arrays that the original views point to.
            scans.push_back(group_views[g]);
            group_of.push_back(g);
        }
    // Without DataBar groups, group 0 is copied as it is.
    if (scans.empty()) {
        copy_view(view, group_views[0]);
        if (used)
            used[0] = 1;
        return 0;
    }
    const int count = static_cast<int>(scans.size());
    std::vector<int> marks(static_cast<size_t>(count), 0);
    int result;
    const int_array *first = scans[0].chars;
    // A lone group is never joined. When its layout is not Expanded, values with an ordinary
    // finder at index 2 and a length other than the whole symbol's 8 are taken as stacked rows.
    const rss_layout layout = count == 1 ? RSS_NONE : rss_layout_of(first->values, first->length);
    if (layout == RSS_EXPANDED_SYMBOL) {
        result = join_expanded(view, marks.data(), scans.data(), count);
    } else if (count > 1 && first->length >= 3 && first->length != 8 && rss_is_finder(first->values[2]) &&
               !rss_is_limited_check(first->values[2])) {
        // Rows of a stacked DataBar-14 (a whole symbol holds 8 values).
        result = join_omni(view, marks.data(), scans.data(), count);
    } else {
        // One group, a whole symbol, or values that hold no row: the first
        // group stands for the symbol.
        copy_view(view, scans[0]);
        marks[0] = 1;
        // A single group whose text ends in '|' stays partial, with result 2.
        result = count == 1 && incomplete_text(view->text) ? 2 : 0;
    }
    // Marks are kept per DataBar group and map back to the caller's group numbers through
    // group_of.
    if (used)
        for (int i = 0; i < count; ++i)
            if (marks[static_cast<size_t>(i)])
                used[group_of[static_cast<size_t>(i)]] = 1;
    return result;
}

}  // namespace kestrel
