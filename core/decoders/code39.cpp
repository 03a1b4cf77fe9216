// Code 39 (ISO/IEC 16388) read in either direction, each character's nine
// elements against one threshold of an eighth of their width. The values
// are the character codes themselves, start and stop included; full-ASCII
// pairs stay as they were printed.
//
// Ring layout of a forward symbol from its near quiet zone p: characters of
// nine elements from p+1, one gap element after each but the last, the far
// quiet zone nine elements after the stop's start.
#include "char_measure.h"
#include "decoders.h"

#include <algorithm>
#include <array>
#include <bit>

namespace kestrel {

namespace {

// Nine-element patterns (wide = 1, first element in the highest bit).
struct c39_char {
    int pattern;
    char code;
};

constexpr c39_char characters[44] = {
    {0x034, '0'}, {0x121, '1'}, {0x061, '2'}, {0x160, '3'}, {0x031, '4'}, {0x130, '5'}, {0x070, '6'},
    {0x025, '7'}, {0x124, '8'}, {0x064, '9'}, {0x109, 'A'}, {0x049, 'B'}, {0x148, 'C'}, {0x019, 'D'},
    {0x118, 'E'}, {0x058, 'F'}, {0x00D, 'G'}, {0x10C, 'H'}, {0x04C, 'I'}, {0x01C, 'J'}, {0x103, 'K'},
    {0x043, 'L'}, {0x142, 'M'}, {0x013, 'N'}, {0x112, 'O'}, {0x052, 'P'}, {0x007, 'Q'}, {0x106, 'R'},
    {0x046, 'S'}, {0x016, 'T'}, {0x181, 'U'}, {0x0C1, 'V'}, {0x1C0, 'W'}, {0x091, 'X'}, {0x190, 'Y'},
    {0x0D0, 'Z'}, {0x085, '-'}, {0x184, '.'}, {0x0C4, ' '}, {0x094, '*'}, {0x0A8, '$'}, {0x0A2, '/'},
    {0x08A, '+'}, {0x02A, '%'}};

template <int Shift>
constexpr std::array<pattern_row, 44> make_table()
{
    std::array<pattern_row, 44> rows{};
    for (int i = 0; i < 44; ++i)
        rows[i] = {characters[i].pattern >> Shift, static_cast<unsigned char>(characters[i].code)};
    std::sort(rows.begin(), rows.end(), [](const pattern_row &a, const pattern_row &b) { return a.key < b.key; });
    return rows;
}

// Keyed by the first eight elements (the ninth follows from the parity).
constexpr auto decode_table = make_table<1>();
// Keyed by all nine elements.
constexpr auto pattern_table = make_table<0>();

constexpr int STAR = '*', DOLLAR = '$';

int w(ring_pos p, int n = 0) { return ring_width(p, n); }

// Quiet-zone classes 2 and 3 against a character of width S.
bool c39_quiet_class_ok(int q, int cls, int S)
{
    if (q >= timeout_units())
        return true;
    if (cls == 2)
        return q >= (S / 16) * 5;
    if (cls == 3)
        return q >= (S / 8) * 5;
    return true;
}

int probe_char(ring_pos position, int direction);

}  // namespace

// The character of the nine elements from position; direction 2 reads them
// from the ninth to the first.
int c39_decode_char(ring_pos position, int direction)
{
    // Only direction 2 reads backwards, and any other value reads forwards.
    const bool forward = direction != 2;
    // The threshold is an eighth of the nine widths. With narrow 1 and wide 3, three wide give 15,
    // so t = 1 and only the wide elements exceed it. A sum below 8 gives t = 0 and no character.
    const int t = ring_sum(position, 9) / 8;
    if (t == 0)
        return -1;
    int pattern = 0;
    int parity = 1;
    for (int i = 0; i < 8; ++i) {
        // Read backwards, element 8 - i comes first, so the pattern bits still come out in the
        // character's printed order.
        const bool wide = w(position, forward ? i : 8 - i) > t;
        pattern = pattern << 1 | (wide ? 1 : 0);
        if (wide)
            parity ^= 1;
    }
    // Parity starts at 1 and flips for each wide element of the first eight. An even count leaves
    // it at 1, and then the ninth must be wide. Two wide in the first eight therefore need a wide
    // ninth, which makes three.
    const bool ninth_wide = w(position, forward ? 8 : 0) > t;
    if (ninth_wide != (parity == 1))
        return -1;
    // The key is the eight-element pattern, matching decode_table's Shift of 1.
    const pattern_row *row = lookup_pattern(pattern, decode_table.data(), 44);
    return row ? row->value : -1;
}

namespace {

int probe_char(ring_pos position, int direction)
{
    // This guards against reading past the elements the ring holds.
    return ring_has(position, 9) ? c39_decode_char(position, direction) : -1;
}

int c39_probe_score(ring_pos position, int start, int direction)
{
    const int S = ring_sum(ring_step(position, 1), 9);
    int score = 0;
    // Mode takes bits 2 and 3, so it overlaps the 0x8 flag. Mode 1 (bit 2 alone) skips the
    // first-character scoring but still starts the loop at the second character.
    const int mode = (start >> 2) & 3;
    if (start & 0x8) {
        const int first = probe_char(ring_step(position, 1), direction);
        score = first == STAR ? 2 : first == DOLLAR ? 1 : 0;
        if (mode == 2) {
            if (first == -1)
                return 0;
            // In mode 2 the first character must decode. A dollar then scores 4, a star 6, '%' or
            // 'P' 1, and anything else 2.
            score = first == DOLLAR ? 4 : first == '%' || first == 'P' ? 1 : first == STAR ? 6 : 2;
        } else if (mode == 3) {
            if (first == STAR)
                score = 4;
            else if (first == DOLLAR)
                score = 2;
            else
                return 0;
        }
    }
    // Bits 4 to 6 count the further characters checked. They sit 10 elements apart, nine for the
    // character and one for its gap.
    const int count = (start >> 4) & 7;
    const int from = mode != 0 ? 1 : 0;
    for (int k = from; k < from + count; ++k) {
        const ring_pos c = ring_step(position, 1 + 10 * k);
        // A character that does not decode costs nothing. One that decodes but whose width
        // disagrees with the first character's width S rejects the direction outright.
        if (probe_char(c, direction) == -1)
            continue;
        if (widths_agree(ring_sum(c, 9), S, 2.0) != 0)
            return 0;
        ++score;
    }
    return score;
}

}  // namespace

int c39_probe(ring_pos position, int start)
{
    // This needs the quiet zone plus one whole character.
    if (!ring_has(position, 10))
        return 0;
    if (!c39_quiet_class_ok(w(position), start & 3, ring_sum(ring_step(position, 1), 9)))
        return 0;
    const int forward = c39_probe_score(position, start, 1);
    const int backward = c39_probe_score(position, start, 2);
    // The result is 1 for forwards, 2 for backwards and 0 for neither. A non-zero tie goes to
    // forwards.
    if (forward > backward || (forward == backward && forward != 0))
        return 1;
    return backward > forward ? 2 : 0;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

constexpr int MAX_VALUES = 1024;

// The struc bits act as follows: 0x1 fails on an undecodable character, 0x8 ends at the first
// stop, 0x4 demands a star or dollar last, and bits 4 and 5 give the far quiet-zone class. The
// function returns the far quiet zone, or position with chars emptied on failure.
ring_pos c39_read(int_array *chars, ring_pos position, ring_pos end, int direction, int struc)
{
    chars->length = 0;
    auto fail = [&] {
        chars->length = 0;
        return position;
    };
    const int available = ring_distance(end, position);
    ring_pos q = ring_step(position, 1);
    ring_pos last = q;
    ring_pos stop_at = q;
    // The last stop met is remembered so that an undecodable character after it cuts the reading
    // back to that stop.
    int stop_count = 0;   // values up to the stop found, 0 none
    while (true) {
        const int remaining = ring_distance(end, q);
        if (ring_distance(q, position) >= available || remaining < 9 || chars->length >= MAX_VALUES)
            return fail();
        const int v = c39_decode_char(q, direction);
        // With no stop yet and 0x1 clear, -1 is kept as a value, and c39_validate refuses it
        // later.
        if (v == -1) {
            if (stop_count > 0) {
                chars->length = stop_count;
                last = stop_at;
                break;
            }
            if (struc & 0x1)
                return fail();
        }
        intarray_append(chars, v);
        last = q;
        // A dollar closes the symbol only when the first value was a dollar. The length test asks
        // for at least start, one value and stop.
        const bool stop = v == STAR || (v == DOLLAR && chars->values[0] == DOLLAR);
        if (stop && chars->length > 2) {
            if (struc & 0x8)
                break;
            stop_at = q;
            stop_count = chars->length;
        }
        // The next character would need its gap plus nine elements, so 10 + 9 = 19 elements must
        // remain.
        if (remaining < 19)
            break;
        q = ring_step(q, 10);
    }
    const int final_value = chars->values[chars->length - 1];
    if ((struc & 0x4) && final_value != STAR && final_value != DOLLAR)
        return fail();
    // The far quiet zone follows the last character's nine elements.
    const ring_pos after = ring_step(last, 9);
    const int qz = w(after);
    if (qz < timeout_units()) {
        const int cls = (struc >> 4) & 3;
        // Class 1 needs the zone to be at least as wide as the two elements before it together.
        if (cls == 1 && qz < w(after, -1) + w(after, -2))
            return fail();
        if (!c39_quiet_class_ok(qz, cls, ring_sum(last, 9)))
            return fail();
    }
    return after;
}

}  // namespace

ring_pos c39_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc)
{
    const ring_pos after = c39_read(chars, start, end, direction, struc);
    // A backwards reading is reversed into printed order. A failed reading left chars empty, so it
    // is skipped.
    if (after != start && direction == 2)
        std::reverse(chars->values, chars->values + chars->length);
    return after;
}

// ---------------------------------------------------------------------------
// Text and validation

int c39_format(char_array *text, const int_array *chars)
{
    text->length = 0;
    int from = 0, to = chars->length;
    // Only one star is removed at each end. Dollar delimiters stay in the text.
    if (to > 0 && chars->values[0] == STAR)
        ++from;
    if (to > from && chars->values[to - 1] == STAR)
        --to;
    for (int i = from; i < to; ++i)
        chararray_append(text, static_cast<char>(chars->values[i]));
    return 0;
}

int c39_validate(const int_array *chars)
{
    const int n = chars->length;
    const int32_t *v = chars->values;
    if (n == 0)
        return ERR_NO_DATA;
    for (int i = 0; i < n; ++i)
        if (v[i] == -1)
            return ERR_BAD_CHAR;
    // A star between the ends is refused whichever start the flags allow.
    for (int i = 1; i < n - 1; ++i)
        if (v[i] == STAR)
            return ERR_UNEXPECTED_START_STOP;
    // Flag 0x1 also accepts a dollar start, provided the stop repeats it.
    if (engine().settings.symbology[SYMB_C39].flags & 0x1) {
        if (v[0] != STAR && v[0] != DOLLAR)
            return ERR_NO_START;
        if (v[n - 1] != v[0])
            return ERR_NO_STOP;
        return 0;
    }
    if (v[0] != STAR)
        return ERR_NO_START;
    if (v[n - 1] != STAR)
        return ERR_NO_STOP;
    return 0;
}

// ---------------------------------------------------------------------------
// Measurement

namespace {

int c39_measure_lookup(int pattern, const element_stats &)
{
    // Only patterns with exactly three wide elements of nine are looked up, by their full
    // nine-element key.
    if (std::popcount(static_cast<unsigned>(pattern)) != 3)
        return -1;
    const pattern_row *row = lookup_pattern(pattern, pattern_table.data(), 44);
    return row ? row->value : -1;
}

}  // namespace

int c39_measure(char_measure *cm, decode_params *params, int)
{
    const int n = cm->bar_count;
    // At most 11 bars cannot hold a start and stop with their quiet zones.
    if (n <= 11)
        return 0;
    element_stats total{};
    int count = 0;
    // Characters are measured from bar 1, 11, 21 and so on, up to 1024 of them.
    for (int f = 1; f + 9 <= n && count < 1024; f += 10) {
        float widths[9];
        bar_widths(cm, f, 9, widths);
        measure_two_width_char(&cm->chars[count++], &total, widths, 9, 8, c39_measure_lookup);
    }
    return finish_two_width_measure(cm, params, total, count);
}

void c39_char_pattern(element_item *item, int value)
{
    *item = element_item{};
    item->value = static_cast<uint32_t>(value);
    for (const c39_char &c : characters)
        if (static_cast<unsigned char>(c.code) == value) {
            // The advance of 10 covers nine elements and the gap after them.
            item->advance = 10;
            item->element_count = 9;
            item->pattern = c.pattern;
            item->modules = 9;
            return;
        }
}

int c39_init() { return 0; }
void c39_exit() {}

}  // namespace kestrel
