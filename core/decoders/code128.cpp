// Code 128 (ISO/IEC 15417), GS1-128 included, read in either direction by
// its edge distances, and the short numeric variant that has a two-element
// start instead of a start character and a single bar as its end.
//
// Ring layout of a forward symbol from its near quiet zone p: characters of
// six elements from p+1 (start, data, check), the stop's seven elements,
// the far quiet zone. Met backwards the stop comes first: its last bar at
// p+1, its first six elements (read backwards: 106) from p+2.
#include "code128.h"

#include "char_measure.h"
#include "decoders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace kestrel {

namespace {

// Element widths in modules of values 0-106, and of 107: the stop's last six
// elements in reverse, as a scan meets them when it crosses the stop first.
constexpr const char *module_widths[108] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112", "211133"};

// Values 0 to 106 are characters; 107 is the stop's last six elements read in reverse, given a
// value of its own so a backward scan can recognise the stop.
constexpr int VALUES = 108;

// Converts one digit of a module-width string to its number; for example, width_of(0, 1) is '1' -
// '0' = 1.
constexpr int width_of(int value, int element) { return module_widths[value][element] - '0'; }

// The four edge distances (element pairs 1-2 .. 4-5) of a value.
constexpr std::array<int, 4> edges_of(int value)
{
    return {width_of(value, 0) + width_of(value, 1), width_of(value, 1) + width_of(value, 2),
            width_of(value, 2) + width_of(value, 3), width_of(value, 3) + width_of(value, 4)};
}

// Number of dark modules when the value is read forward: the widths of elements 0, 2 and 4. For
// value 0 ("212222") this is 6. Decoding and measuring both compare a character's measured bar
// width against this number.
constexpr int bar_modules_of(int value) { return width_of(value, 0) + width_of(value, 2) + width_of(value, 4); }

// A row of the decode table. Each of the four edge distances is between 2 and 7 modules, so it
// fits in three bits, and the packed key keeps every distance tuple distinct.
struct decode_row {
    uint16_t key;   // e1 x 512 + e2 x 64 + e3 x 8 + e4
    uint8_t bar_modules;
    uint8_t value;
};

// Rows are sorted by key so that c128_decode_char can find a key with std::lower_bound.
constexpr std::array<decode_row, VALUES> make_decode_table()
{
    std::array<decode_row, VALUES> rows{};
    for (int v = 0; v < VALUES; ++v) {
        const auto e = edges_of(v);
        rows[v] = {static_cast<uint16_t>(e[0] * 512 + e[1] * 64 + e[2] * 8 + e[3]),
                   static_cast<uint8_t>(bar_modules_of(v)), static_cast<uint8_t>(v)};
    }
    std::sort(rows.begin(), rows.end(), [](const decode_row &a, const decode_row &b) { return a.key < b.key; });
    return rows;
}

constexpr auto decode_table = make_decode_table();

constexpr bool keys_unique()
{
    for (int i = 1; i < VALUES; ++i)
        if (decode_table[i].key == decode_table[i - 1].key)
            return false;
    return true;
}
// Checked at compile time, so an exact key match in the decoder always names exactly one value.
static_assert(keys_unique(), "every Code 128 value has its own edge distances");

// Uses the same distances as the decode table, but with four-bit fields (4096 = 16^3). The
// measurement keys are built the same way and looked up with lookup_pattern.
constexpr std::array<pattern_row, VALUES> make_measure_table()
{
    std::array<pattern_row, VALUES> rows{};
    for (int v = 0; v < VALUES; ++v) {
        const auto e = edges_of(v);
        rows[v] = {e[0] * 4096 + e[1] * 256 + e[2] * 16 + e[3], v};
    }
    std::sort(rows.begin(), rows.end(), [](const pattern_row &a, const pattern_row &b) { return a.key < b.key; });
    return rows;
}

constexpr auto measure_table = make_measure_table();

// Module patterns, light modules as set bits, the first module highest (the
// stop over 13 modules); 0 for 107, which is no character of its own.
constexpr std::array<int, VALUES> make_patterns()
{
    std::array<int, VALUES> patterns{};
    for (int v = 0; v < C128_STOP_BACKWARDS; ++v) {
        int bits = 0;
        for (int e = 0; module_widths[v][e] != 0; ++e)
            for (int m = 0; m < width_of(v, e); ++m)
                bits = bits << 1 | (e % 2);
        patterns[v] = bits;
    }
    return patterns;
}

constexpr auto patterns = make_patterns();

int w(ring_pos p, int n = 0) { return ring_width(p, n); }

// The flags are read again on every call. The bits used are 0x2 (skip the packing check), 0x4 (try
// the short variant), 0x10 (accept a short read) and 0x40 (tolerant lookup).
int c128_flags() { return engine().settings.symbology[SYMB_C128].flags; }

bool is_start(int v) { return v >= 103 && v <= 105; }
// This range includes both ways of reading the stop, so the stop counts whether the scan meets it
// forward or backward.
bool is_start_or_stop(int v) { return v >= 103 && v <= C128_STOP_BACKWARDS; }

// A character read by the probe: -1 also when its six elements are not all
// in the ring yet.
int probe_char(ring_pos position, bool forward)
{
    return ring_has(position, 6) ? c128_decode_char(position, forward) : -1;
}

// widths_agree returns 0 when the two widths are within a ratio of 4/3 of each other; any other
// result counts as a mismatch.
bool agree(int width, int previous) { return widths_agree(width, previous, 4.0 / 3.0) == 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Characters

int c128_decode_char(ring_pos position, bool forward)
{
    int e6[6];
    int S = 0;
    for (int i = 0; i < 6; ++i)
        S += e6[i] = w(position, i);
    // m is the integer module width, taking the six elements as 11 modules. If m is 0 the elements
    // are too narrow to measure, and the function returns before dividing by zero.
    const int m = S / 11;
    if (m == 0)
        return -1;
    // With the offset o = 1.5 m, a distance with k modules falls into the band [k - 0.5, k + 0.5)
    // modules. For example, with m = 10 a pair of width 33 gives (33 - 15) / 10 = 1, which reads
    // as 3 modules.
    const int o = m + m / 2;
    // A distance's modules are (pair - o) / m + 2, read from 2 to 7.
    int e[4];
    for (int i = 0; i < 4; ++i) {
        // Read backward, the pairs are taken from the far end, so the distances come out in the
        // same order as for a forward read of the reversed elements.
        const int pair = forward ? e6[i] + e6[i + 1] : e6[4 - i] + e6[5 - i];
        const int quotient = small_quotient(pair - o, m, 6);
        if (quotient < 0)
            return -1;
        e[i] = quotient + 2;
    }
    const int key = e[0] * 512 + e[1] * 64 + e[2] * 8 + e[3];
    const auto found = std::lower_bound(decode_table.begin(), decode_table.end(), key,
                                        [](const decode_row &row, int k) { return row.key < k; });
    // In tolerant mode a key with no exact match takes the row with the next larger key, or the
    // last row if the key is larger than every row's key.
    const bool tolerant = c128_flags() & 0x40;
    const decode_row *row = nullptr;
    if (found != decode_table.end() && found->key == key)
        row = &*found;
    else if (tolerant)
        row = found != decode_table.end() ? &*found : &decode_table.back();
    if (!row)
        return -1;
    const bool exact = row->key == key;
    // Start and stop values are accepted only on an exact match; a near match to one of them is
    // rejected.
    if (!exact && is_start_or_stop(row->value))
        return -1;
    // In tolerant mode, data values skip the bar-width check. Start and stop values always go
    // through it.
    if (tolerant && !is_start_or_stop(row->value))
        return row->value;
    // Read backward, the bars sit at the odd positions (1, 3 and 5) of the six measured elements.
    const int bars = forward ? e6[0] + e6[2] + e6[4] : e6[1] + e6[3] + e6[5];
    const int expected = m * row->bar_modules;
    // The total bar width may differ from the expected number of modules by up to 1.75 modules.
    // For example, with m = 10 and 6 bar modules, totals from 43 to 77 are accepted.
    const int slack = 7 * m / 4;
    if (bars < expected - slack || bars > expected + slack)
        return -1;
    return row->value;
}

// ---------------------------------------------------------------------------
// Probe

namespace {

// Returns 5 for a forward short symbol, 6 for a backward one, and 0 otherwise. The 21 elements are
// the quiet zone, two start elements and three characters.
int c128_probe_short(ring_pos position, int start)
{
    if (!ring_has(position, 21))
        return 0;
    const int q = w(position);
    const int cls = start & 3;

    // Three characters from first, each within 4/3 of the one before.
    auto characters_read = [&](ring_pos first, bool forward) {
        int previous = -1;
        for (int k = 0; k < 3; ++k) {
            const ring_pos c = ring_step(first, 6 * k);
            const int v = c128_decode_char(c, forward);
            // A backward read fails if any of its three characters decodes as the stop.
            if (v == -1 || (!forward && v == C128_STOP))
                return false;
            const int width = ring_sum(c, 6);
            if (previous >= 0 && !agree(width, previous))
                return false;
            previous = width;
        }
        return true;
    };

    // Forward: two one-module start elements, then the characters.
    const int mf = ring_sum(ring_step(position, 3), 6) / 11;
    // Each start element must be between 0.5 and 1.5 modules wide (2w between mf and 3mf). For
    // example, with mf = 10 a width of 5 to 15 is accepted.
    const bool start_ok = 2 * w(position, 1) >= mf && 2 * w(position, 1) <= 3 * mf && 2 * w(position, 2) >= mf &&
                          2 * w(position, 2) <= 3 * mf;
    if (mf > 0 && start_ok && quiet_class_ok(q, cls, mf) && characters_read(ring_step(position, 3), true))
        return 5;

    // Backward: the two-module end bar first.
    const int mb = ring_sum(ring_step(position, 2), 6) / 11;
    // The end bar must be between 1.5 and 2.5 modules wide, that is, two modules.
    const bool end_ok = 2 * w(position, 1) >= 3 * mb && 2 * w(position, 1) <= 5 * mb;
    if (mb > 0 && end_ok && quiet_class_ok(q, cls, mb) && characters_read(ring_step(position, 2), false))
        return 6;
    return 0;
}

}  // namespace

// Returns 1 for a forward symbol and 2 for a backward one. The short variant, if its flag is set,
// is tried first and answers 5 or 6. The start word packs the quiet-zone class (bits 0 and 1), the
// mode (bits 2 and 3), a strict bit (0x8) and the number of further characters to check (bits 4 to
// 6).
int c128_probe(ring_pos position, int start)
{
    if (c128_flags() & 0x4) {
        const int answer = c128_probe_short(position, start);
        if (answer != 0)
            return answer;
    }
    if (!ring_has(position, 7))
        return 0;
    if (!quiet_class_ok(w(position), start & 3, ring_sum(ring_step(position, 1), 6) / 11))
        return 0;

    const int first = c128_decode_char(ring_step(position, 1), true);
    const int mode = (start >> 2) & 3;
    if ((start & 0x8) && first == -1)
        return 0;
    // Mode 3 accepts only a first value above 102, meaning a start or a stop.
    if (mode == 3 && first <= 102)
        return 0;
    bool forward = true, backward = true;
    // A start character at p+1 rules out a backward read. The stop read forward keeps both
    // directions open, except in strict mode, where it rejects the symbol.
    if (is_start(first)) {
        backward = false;
    } else if (first == C128_STOP) {
        if (start & 0x8)
            return 0;
    } else if (first == C128_STOP_BACKWARDS) {
        forward = false;
        // In strict mode the backward stop must be confirmed: the six elements from p+2, read
        // backward, must decode as C128_STOP.
        if ((start & 0x8) && probe_char(ring_step(position, 2), false) != C128_STOP)
            return 0;
    }

    const int count = (start >> 4) & 7;
    const int from = mode != 0 ? 1 : 0;
    // Each direction is dropped independently once one of its characters fails to decode. The
    // probe gives up only when both directions are gone, and prefers forward when both survive.
    for (int k = from; k < from + count; ++k) {
        if (forward && probe_char(ring_step(position, 1 + 6 * k), true) == -1)
            forward = false;
        if (backward && probe_char(ring_step(position, 2 + 6 * k), false) == -1)
            backward = false;
        if (!forward && !backward)
            return 0;
    }
    return forward ? 1 : 2;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

constexpr int MAX_VALUES = 1024;

// In code, bits 0 and 1 give the direction (2 means backward) and 0x4 selects the short form. In
// struc, 0x1 rejects undecodable characters, 0x8 stops at a start or stop, 0x4 requires the last
// value to be a start or stop, and bits 4 and 5 give the quiet-zone class. On any failure the read
// returns position with an empty array.
ring_pos c128_read(int_array *chars, ring_pos position, ring_pos end, int code, int struc)
{
    const bool short_form = code & 0x4;
    const bool backward = (code & 3) == 2;
    // Setting the engine's scan direction is a side effect that stays in place even if the read
    // fails.
    engine().decoder.scan_direction = code & 3;
    chars->length = 0;

    auto fail = [&] {
        chars->length = 0;
        return position;
    };

    ring_pos q;
    if (short_form) {
        // The short form's two-element start or its end bar is never decoded as a character. It is
        // stored as a marker value, and reading begins after it: at p+3 forward, or at p+2
        // backward.
        intarray_append(chars, backward ? C128_SHORT_END : C128_SHORT_START);
        q = ring_step(position, backward ? 2 : 3);
    } else {
        q = ring_step(position, backward ? 2 : 1);
    }
    // Elements a character must leave before the end for another one (and
    // what closes the symbol) to fit.
    const int needed = short_form && backward ? 14 : backward ? 12 : 13;
    const int available = ring_distance(end, position);

    ring_pos last = q;
    int previous = -1;
    bool first = true;
    while (true) {
        const int remaining = ring_distance(end, q);
        // Stops once q has moved at least the whole available distance from position, or once
        // fewer than six elements are left for a character.
        if (ring_distance(q, position) >= available || remaining < 6)
            return fail();
        if (chars->length >= MAX_VALUES)
            return fail();
        const int width = ring_sum(q, 6);
        const int v = c128_decode_char(q, !backward);
        // In the short form, an undecodable group ends the data. By that point at least six values
        // must have been collected, the start marker included.
        if (short_form && v == -1) {
            if (chars->length < 6)
                return fail();
            break;
        }
        if (previous >= 0 && !agree(width, previous))
            return fail();
        if ((struc & 0x1) && v == -1)
            return fail();
        intarray_append(chars, v);
        last = q;
        previous = width;
        // With 0x8 set, reading ends at the first start or stop after the first character.
        if ((struc & 0x8) && !first && is_start_or_stop(v))
            break;
        first = false;
        // When fewer elements remain than needed, the current character is the last one read.
        if (remaining < needed)
            break;
        q = ring_step(q, 6);
    }

    ring_pos after;
    if (short_form) {
        // A short-form read is accepted only when flag 0x10 is set.
        if (!(c128_flags() & 0x10))
            return fail();
        intarray_append(chars, backward ? C128_SHORT_START : C128_SHORT_END);
        after = ring_step(last, backward ? 8 : 7);
    } else {
        if ((struc & 0x4) && !is_start_or_stop(chars->values[chars->length - 1]))
            return fail();
        // After the last character the read moves past what closes the symbol: the stop's seven
        // elements forward, or the start character's six backward. In the short form it moves past
        // 6 + 1 elements (character and end bar) forward, or 6 + 2 (character and two start
        // elements) backward.
        after = ring_step(last, backward ? 6 : 7);
    }
    if (ring_distance(after, position) > available)
        return fail();

    const int qz = w(after);
    // A quiet zone at least as wide as timeout_units() passes without further checks. Class 1 also
    // requires the zone to be at least as wide as the two elements before it.
    if (qz < timeout_units()) {
        const int cls = (struc >> 4) & 3;
        if (cls == 1 && qz < w(after, -1) + w(after, -2))
            return fail();
        if (!quiet_class_ok(qz, cls, ring_sum(last, 6) / 11))
            return fail();
    }
    // The read code is kept in tag2; c128_validate tests its 0x4 bit to choose the short-form
    // rules.
    chars->tag2 = code;
    return after;
}

}  // namespace

ring_pos c128_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc)
{
    const ring_pos after = c128_read(chars, start, end, direction, struc);
    // A backward read collects values from the stop end, so reversing them puts the start first.
    // For the short form this also swaps the end and start markers into symbol order.
    if (after != start && (direction & 3) == 2)
        std::reverse(chars->values, chars->values + chars->length);
    return after;
}

// ---------------------------------------------------------------------------
// Text

namespace {

// The order A, B, C matters: the tag computed in c128_format and trailing_change both step through
// the sets as a cycle.
enum code_set { SET_A, SET_B, SET_C };

constexpr char FNC1 = static_cast<char>(128), FNC2 = static_cast<char>(129), FNC3 = static_cast<char>(130),
               FNC4 = static_cast<char>(131), BAD = static_cast<char>(0xFF);

// Start value 103, and any value not handled below, selects set A.
code_set set_of_start(int v)
{
    switch (v) {
    case 104: return SET_B;
    case 105:
    case C128_SHORT_START: return SET_C;
    default: return SET_A;
    }
}

// The set a change value leads to from set, or -1 when it is no change.
int changed_set(code_set set, int v)
{
    if (v == 99 && set != SET_C)
        return SET_C;
    // Values 100 in set B and 101 in set A are FNC4, not changes, so they return -1 and
    // c128_format handles them as FNC4.
    if (v == 100)
        return set == SET_B ? -1 : SET_B;
    if (v == 101)
        return set == SET_A ? -1 : SET_A;
    return -1;
}

}  // namespace

// Converts values to bytes, skipping the start and the last two values (check and stop). Set C
// values below 100 become two digits. Sets A and B values below 96 become single bytes, and other
// values become changes, shifts or the FNC bytes 128 to 131; anything else becomes BAD.
int c128_format(char_array *text, const int_array *chars)
{
    text->length = 0;
    const int n = chars->length;
    const int32_t *v = chars->values;
    if (n == 0)
        return 0;
    code_set set = set_of_start(v[0]);
    bool shift = false;
    int last_change = -1;   // the set the last value changed to, -1 when it was no change
    code_set before_last = set;
    for (int i = 1; i <= n - 3; ++i) {
        const int x = v[i];
        // After a shift (value 98), exactly one value is read in the other of the sets A and B;
        // the shift is then cleared.
        const code_set current = shift ? (set == SET_A ? SET_B : SET_A) : set;
        shift = false;
        last_change = -1;
        if (x == -1) {
            chararray_append(text, BAD);
            // An undecodable value in set C stands for two digits, so it becomes two BAD bytes.
            if (current == SET_C)
                chararray_append(text, BAD);
            continue;
        }
        if (current == SET_C) {
            if (x < 100) {
                chararray_append(text, static_cast<char>('0' + x / 10));
                chararray_append(text, static_cast<char>('0' + x % 10));
                continue;
            }
        } else if (x < 96) {
            if (current == SET_B)
                chararray_append(text, static_cast<char>(x + 32));
            else
                chararray_append(text, static_cast<char>(x < 64 ? x + 32 : x - 64));
            continue;
        }
        const int to = changed_set(current, x);
        if (to >= 0) {
            // before_last remembers the set in use before this change so the tag can describe its
            // direction.
            before_last = set;
            set = static_cast<code_set>(to);
            last_change = to;
            continue;
        }
        switch (x) {
        case 96: chararray_append(text, current == SET_C ? BAD : FNC3); break;
        case 97: chararray_append(text, current == SET_C ? BAD : FNC2); break;
        case 98:
            if (current == SET_C)
                chararray_append(text, BAD);
            else
                shift = true;
            break;
        case 100:   // in set B; set A's 100 is a change
        case 101: chararray_append(text, FNC4); break;
        case 102: chararray_append(text, FNC1); break;
        default: chararray_append(text, BAD); break;
        }
    }
    // A GS1-128 symbol that ends on a code set change keeps it in the tag,
    // so that packing it again counts the change.
    if (n > 1 && v[1] == 102 && last_change >= 0)
        text->tag = last_change == (before_last + 1) % 3 ? 8 : 9;

    // The text is packed again and only the resulting value count is used. If the packer needs
    // fewer values than the symbol carried, start to stop, the symbol counts as suboptimally
    // packed.
    if (!(c128_flags() & 0x2) && c128_encode(text) < n)
        return ERR_SUBOPTIMAL_PACKING;
    return 0;
}

// ---------------------------------------------------------------------------
// Packing

namespace {

// Packs bytes into values greedily. As it emits values it keeps the check sum: the start has
// weight 1 and the k-th value after it has weight k.
struct packer {
    const unsigned char *t;
    int n;
    int_array *out;
    int count = 0;
    long sum = 0;

    void emit(int value)
    {
        sum += static_cast<long>(value) * (count == 0 ? 1 : count);
        ++count;
        if (out)
            intarray_append(out, value);
    }

    static bool digit(unsigned char c) { return c >= '0' && c <= '9'; }
    static bool control(unsigned char c) { return c < 32; }
    static bool high(unsigned char c) { return c >= 96 && c < 128; }

    // Digits from i that set C can take, a function 1 counting as two when
    // it falls on an even count.
    int digit_run(int i) const
    {
        int run = 0;
        for (; i < n; ++i) {
            if (digit(t[i]))
                ++run;
            else if (t[i] == 128 && run % 2 == 0)
                run += 2;
            else
                break;
        }
        return run;
    }

    // A when a control character comes before any byte above 95, else B.
    code_set a_or_b(int i) const
    {
        for (; i < n; ++i) {
            if (control(t[i]))
                return SET_A;
            if (high(t[i]))
                return SET_B;
        }
        return SET_B;
    }

    // The value of a byte that sets A and B both hold.
    static int shared_value(unsigned char c, code_set set)
    {
        switch (c) {
        case 128: return 102;
        case 129: return 97;
        case 130: return 96;
        case 131: return set == SET_A ? 101 : 100;
        default: break;
        }
        if (c >= 32 && c < 128)
            return c - 32;
        if (c < 32)
            return c + 64;
        return 0;   // an undecodable byte: one value wherever it stands
    }

    // Starts in set C when the text begins with at least four digits (FNC1 counted as above);
    // otherwise the look-ahead chooses A or B. From A or B, the packer switches to C only for an
    // even run of at least four. From C, it leaves once no digit pair or FNC1 comes next. Returns
    // the final set so a trailing change can follow it.
    int run()
    {
        int i = 0;
        code_set set = digit_run(0) >= 4 ? SET_C : a_or_b(0);
        emit(set == SET_A ? 103 : set == SET_B ? 104 : 105);
        while (i < n) {
            const unsigned char c = t[i];
            if (set == SET_C) {
                if (c == 128) {
                    emit(102);
                    ++i;
                } else if (i + 1 < n && digit(c) && digit(t[i + 1])) {
                    emit((c - '0') * 10 + (t[i + 1] - '0'));
                    i += 2;
                } else {
                    set = a_or_b(i);
                    emit(set == SET_A ? 101 : 100);
                }
                continue;
            }
            const int run = digit_run(i);
            if (run >= 4 && run % 2 == 0) {
                set = SET_C;
                emit(99);
                continue;
            }
            const code_set other = set == SET_A ? SET_B : SET_A;
            const bool needs_other = set == SET_A ? high(c) : control(c);
            if (needs_other) {
                // Shift for one byte when the bytes after it want this set
                // again before they want the other one.
                if (a_or_b(i + 1) == set && i + 1 < n) {
                    emit(98);
                    emit(shared_value(c, other));
                    ++i;
                } else {
                    set = other;
                    emit(set == SET_A ? 101 : 100);
                }
                continue;
            }
            emit(shared_value(c, set));
            ++i;
        }
        return static_cast<int>(set);
    }
};

// A trailing change that a GS1-128 text's tag asks for.
int trailing_change(code_set set, int tag)
{
    // Tag 8 moves one set forward in the cycle and tag 9 moves two. For example, ending in B with
    // tag 8 gives C, which is value 99.
    const code_set to = static_cast<code_set>((set + (tag == 8 ? 1 : 2)) % 3);
    return to == SET_C ? 99 : to == SET_B ? 100 : 101;
}

}  // namespace

int c128_encode(const char_array *text, int_array *values)
{
    packer p{reinterpret_cast<const unsigned char *>(text->bytes), text->length, values};
    const code_set set = static_cast<code_set>(p.run());
    if (text->tag == 8 || text->tag == 9)
        p.emit(trailing_change(set, text->tag));
    // The sum at this point covers the start, the data and any trailing change. For example, 104 +
    // 33×1 + 34×2 = 205, and 205 mod 103 = 102.
    const int check = static_cast<int>(p.sum % 103);
    p.emit(check);
    p.emit(C128_STOP);
    return p.count;
}

// ---------------------------------------------------------------------------
// Validation

int c128_validate(const int_array *chars)
{
    // Any undecodable value fails the check. A short-form symbol must be exactly seven values: the
    // start marker, five characters and the end marker. A regular symbol must begin with a start,
    // end with the stop read in either direction, contain no start or stop in between, and have
    // more than three values.
    const int n = chars->length;
    const int32_t *v = chars->values;
    for (int i = 0; i < n; ++i)
        if (v[i] == -1)
            return ERR_BAD_CHAR;
    if (chars->tag2 & 0x4) {
        if (n == 0 || v[n - 1] != C128_SHORT_END)
            return ERR_NO_STOP;
        if (v[0] != C128_SHORT_START)
            return ERR_NO_START;
        return n == 7 ? 0 : ERR_TOO_SHORT;
    }
    if (n == 0 || (v[n - 1] != C128_STOP && v[n - 1] != C128_STOP_BACKWARDS))
        return ERR_NO_STOP;
    if (!is_start(v[0]))
        return ERR_NO_START;
    for (int i = 1; i < n - 1; ++i)
        if (is_start_or_stop(v[i]))
            return ERR_UNEXPECTED_START_STOP;
    return n <= 3 ? ERR_TOO_SHORT : 0;
}

// ---------------------------------------------------------------------------
// Measurement

namespace {

// Only four edge distances form a key. A match is rejected if its bar modules differ from the
// measured bar modules by more than 1.75, the same slack the decoder allows.
int c128_measure_lookup(const int *modules, int count, float bar_modules)
{
    if (count != 4)
        return -1;
    const int key = modules[0] * 4096 + modules[1] * 256 + modules[2] * 16 + modules[3];
    const pattern_row *row = lookup_pattern(key, measure_table.data(), VALUES);
    if (!row || std::fabs(bar_modules_of(row->value) - bar_modules) > 1.75f)
        return -1;
    return row->value;
}

float c128_decodability(const char_info *info, const edge_measure &m)
{
    const int value = static_cast<int32_t>(info->value);
    const float S = info->total_width;
    if (value == -1 || S <= 0)
        return 0;
    float smallest = 1e30f;
    for (int i = 0; i < m.count; ++i)
        for (int j = 0; j < 7; ++j)
            smallest = std::min(smallest, std::fabs(m.distances[i] - m.thresholds[j]));
    // The smallest gap between a measured distance and any threshold is scaled to modules (11 / S)
    // and doubled. For example, with S = 110 and a gap of 2.5 the score is 0.5. The bar term is 1
    // when the bar modules are exact and falls to 0 at a difference of 1.75.
    const float edges = 2 * 11 * smallest / S;
    const float bars = (1.75f - std::fabs(11 * info->bar_sum / S - bar_modules_of(value))) * 4 / 7;
    return std::min(edges, bars);
}

void measure_char(char_info *info, const float *widths)
{
    edge_measure m{};
    measure_edge_char(info, &m, widths, 4, 7, 11, false, c128_measure_lookup);
    info->decodability = c128_decodability(info, m);
}

// An entry of the short variant's start or end, which carry no edges.
void marker_entry(char_info *info, int value, float width, float bar_modules)
{
    info->value = static_cast<uint32_t>(value);
    info->decodability = 1;
    info->total_width = width;
    info->bar_sum = bar_modules;
}

}  // namespace

// Tag bit 0x4 selects the short form. In that form, an entry for the start marker is built from
// elements 1 and 2, characters follow every six elements, and the final entry comes from the last
// bar. At most 1022 characters are measured.
int c128_measure(char_measure *cm, decode_params *params, int tag)
{
    const int n = cm->bar_count;
    const bool short_form = tag & 0x4;
    int count = 0;
    int first = 1;
    if (short_form) {
        if (n < 3)
            return 0;
        float w2[2];
        bar_widths(cm, 1, 2, w2);
        marker_entry(&cm->chars[count++], C128_SHORT_START, w2[0] + w2[1], 1);
        first = 3;
    }
    float total = 0;
    int characters = 0;
    for (int f = first; f < n - 6 && characters < 1022; f += 6) {
        float widths[6];
        bar_widths(cm, f, 6, widths);
        char_info *info = &cm->chars[count++];
        measure_char(info, widths);
        total += info->total_width;
        ++characters;
    }
    float last_bar[1];
    bar_widths(cm, n - 1, 1, last_bar);
    if (short_form) {
        marker_entry(&cm->chars[count++], C128_SHORT_END, last_bar[0], 2);
        return count;
    }
    // This extra entry measures the last six elements reversed, matching value 107.
    if (n >= 7) {
        // The stop's last six elements as a scan crossing the stop first
        // meets them.
        float widths[6];
        bar_widths(cm, n - 6, 6, widths);
        std::reverse(widths, widths + 6);
        measure_char(&cm->chars[count++], widths);
    }
    if (characters > 0)
        params->char_width = (total + last_bar[0]) / (characters + 2.0f / 11.0f);
    return count;
}

// ---------------------------------------------------------------------------
// Element patterns

void c128_char_pattern(element_item *item, int value)
{
    *item = element_item{};
    item->value = static_cast<uint32_t>(value);
    auto set = [&](int elements, int modules, int pattern, float bar_modules) {
        item->element_count = static_cast<uint16_t>(elements);
        item->advance = static_cast<uint16_t>(elements);
        item->modules = static_cast<uint16_t>(modules);
        item->pattern = pattern;
        item->bar_modules = bar_modules;
    };
    if (value == C128_SHORT_START) {
        set(2, 2, 1, 1.0f);
        return;
    }
    if (value == C128_SHORT_END) {
        set(1, 2, 3, 2.0f);
        return;
    }
    // Values outside 0 to 107 leave the item zeroed except for its value.
    if (value < 0 || value >= VALUES)
        return;
    // The stop spans 13 modules in seven elements; every other value spans 11 modules in six.
    // Clear bits among those modules are counted as dark.
    const int modules = value == C128_STOP ? 13 : 11;
    int dark = 0;
    for (int m = 0; m < modules; ++m)
        dark += !(patterns[value] >> m & 1);
    set(value == C128_STOP ? 7 : 6, modules, patterns[value], static_cast<float>(dark));
}

// The tables are built at compile time, so there is nothing to set up or release.
int c128_init() { return 0; }
void c128_exit() {}

}  // namespace kestrel
