// Code 93: nine-module characters of three bars and three spaces, decoded
// edge to edge, two mandatory check characters (C and K) and full-ASCII
// shift pairs that the text interprets.
//
// Ring layout of a forward read from its near quiet zone p: start character
// p+1..p+6, one character every six elements, the stop character and its
// termination bar, far quiet zone. A backward read meets the termination
// bar first (p+1) and the stop character at p+2..p+7.
#include "char_measure.h"
#include "c93_msi.h"

#include <algorithm>
#include <cmath>

namespace kestrel {

namespace {

constexpr int V_SHIFT_DOLLAR = 43, V_SHIFT_PERCENT = 44, V_SHIFT_SLASH = 45, V_SHIFT_PLUS = 46;
constexpr int V_START = 47, V_STOP = 48;

// Element widths in modules (bar, space, bar, space, bar, space) of values
// 0 to 47; the stop (48) is the start followed by the termination bar.
constexpr char element_widths[48][7] = {
    "131112", "111213", "111312", "111411", "121113", "121212", "121311", "111114", "131211", "141111",
    "211113", "211212", "211311", "221112", "221211", "231111", "112113", "112212", "112311", "122112",
    "132111", "111123", "111222", "111321", "121122", "131121", "212112", "212211", "211122", "211221",
    "221121", "222111", "112122", "112221", "122121", "123111", "121131", "311112", "311211", "321111",
    "112131", "113121", "211131", "121221", "312111", "311121", "122211", "111141"};

// The key of a character: its four edge distances in modules (elements
// 1-2 to 4-5 of its six) as hexadecimal digits, first in the highest digit.
constexpr int key_of(const char *w)
{
    int key = 0;
    for (int i = 0; i < 4; ++i)
        key = key << 4 | ((w[i] - '0') + (w[i + 1] - '0'));
    return key;
}

struct decode_table {
    pattern_row rows[49];
    constexpr decode_table() : rows{}
    {
        for (int v = 0; v < 48; ++v)
            rows[v] = {key_of(element_widths[v]), v};
        // The stop met from its termination bar: 1, 1, 4, 1, 1, 1.
        rows[48] = {0x2552, V_STOP};
        // Sort by key (insertion sort; a constant table).
        for (int i = 1; i < 49; ++i)
            for (int j = i; j > 0 && rows[j - 1].key > rows[j].key; --j) {
                const pattern_row t = rows[j];
                rows[j] = rows[j - 1];
                rows[j - 1] = t;
            }
    }
};

constexpr decode_table table{};

// Every edge distance of a character spans two to five modules (two elements
// of one to four modules in nine): a distance outside that range matches no
// key, which lets a read refuse it before rounding it to modules.
constexpr bool distances_within_2_to_5()
{
    for (const pattern_row &row : table.rows)
        for (int shift = 0; shift < 16; shift += 4)
            if (((row.key >> shift) & 0xF) < 2 || ((row.key >> shift) & 0xF) > 5)
                return false;
    return true;
}
static_assert(distances_within_2_to_5());

int lookup_key(int key)
{
    const pattern_row *row = lookup_pattern(key, table.rows, 49);
    return row ? row->value : -1;
}

constexpr int MIN_MODULE = 4;   // width units (an eighth of a sample at timerdiv 32)

bool is_start_stop(int v) { return v == V_START || v == V_STOP; }

}  // namespace

namespace {

// The key of the six elements from position (see key_of), -1 when they
// give none; direction 2 reads them in reverse (the last of the six first).
int char_key(ring_pos position, int direction)
{
    // The sum is taken as the widths are read: summed afterwards, the
    // compiler reloads the stored widths in pairs, and each reload waits for
    // the stores it straddles.
    int w[6];
    int S = 0;
    for (int i = 0; i < 6; ++i)
        S += w[i] = ring_width(position, direction == 2 ? 5 - i : i);
    // A module of a few width units cannot be told from its rounding: the
    // keys of such characters are noise.
    const int m = S / 9;
    if (m < MIN_MODULE)
        return -1;
    // A distance's modules are (pair - 3S/18) / m + 2; only 2 to 5 can match
    // a key.
    const int offset = 3 * S / 18;
    int key = 0;
    for (int i = 0; i < 4; ++i) {
        const int quotient = small_quotient(w[i] + w[i + 1] - offset, m, 4);
        if (quotient < 0)
            return -1;
        key = key << 4 | (quotient + 2);
    }
    return key;
}

// The character a scan meets first after a quiet zone, read forwards: of a
// symbol crossed from its end, the stop from its termination bar (1, 1, 4,
// 1, 1, 1). On a blurred print the edge after that first bar lands late
// (the bar measures wide and the space after it thin, their sum as
// printed), which moves the second edge distance alone. No character
// shares the stop's first, third and fourth distances (2, 5, 2): a key of
// those that names no character is the stop.
int first_char(ring_pos position)
{
    const int key = char_key(position, 1);
    if (key < 0)
        return -1;
    const int v = lookup_key(key);
    return v == -1 && (key & 0xF0FF) == 0x2052 ? V_STOP : v;
}

}  // namespace

// The value of the six elements from position; direction 2 reads them in
// reverse (the last of the six first).
int c93_decode_char(ring_pos position, int direction)
{
    const int key = char_key(position, direction);
    return key < 0 ? -1 : lookup_key(key);
}

// The quiet zone at position against the character whose six elements
// start at character; side +1 when the symbol follows the quiet zone, -1
// when it precedes it.
bool c93_quiet_zone_ok(ring_pos position, ring_pos character, int side, int cls)
{
    const int q = ring_width(position);
    if (q >= timeout_units())
        return true;
    const int S = ring_sum(character, 6);
    switch (cls) {
    case 1: return q >= ring_width(position, side) + ring_width(position, 2 * side);
    case 2: return q >= (S / 9) * 5;
    case 3: return q >= (S / 9) * 10;
    default: return true;
    }
}

int c93_probe(ring_pos position, int start)
{
    const int avail = ring_pending(position);
    if (avail < 8)
        return 0;
    if (!c93_quiet_zone_ok(position, ring_step(position, 1), 1, start & 3))
        return 0;
    int answer = 1;
    ring_pos next = ring_step(position, 1);
    const int mode = (start >> 2) & 3;
    if (mode == 1) {
        next = ring_step(next, 6);
    } else if (mode & 2) {
        const int v = first_char(next);
        if (v == -1)
            return 0;
        if (v == V_START) {
            next = ring_step(next, 6);
        } else if (v == V_STOP) {
            answer = 2;
            next = ring_step(next, 7);
        } else if (mode == 3) {
            return 0;
        } else {
            next = ring_step(next, 6);
        }
    }
    const int count = (start >> 4) & 7;
    for (int i = 0; i < count; ++i) {
        if (ring_distance(next, position) + 6 > avail)
            return 0;
        if (c93_decode_char(next, answer) == -1)
            return 0;
        next = ring_step(next, 6);
    }
    return answer;
}

namespace {

// Neighbouring characters are printed and scanned alike: their widths
// agree within a quarter.
bool widths_close(int a, int b) { return 4 * a >= 3 * b && 4 * b >= 3 * a; }

// The termination bar next to the stop character whose six elements start
// at stop: about one module wide. Met first after the quiet zone the edge
// after it may land late (see first_char): the bar and the space
// after it then make about two modules together.
bool termination_bar_ok(ring_pos bar, ring_pos stop, bool met_first)
{
    const int m = ring_sum(stop, 6);
    const int w = ring_width(bar);
    if (18 * w >= m && 2 * w * 9 <= 3 * m)
        return true;
    const int pair = w + ring_width(bar, 1);
    return met_first && 18 * w >= m && 18 * pair >= 3 * m && 18 * pair <= 5 * m;
}

ring_pos c93_read(int_array *chars, ring_pos position, ring_pos end, int direction, int struc)
{
    const bool backward = direction == 2;
    const int total = ring_distance(end, position);
    int at = backward ? 2 : 1;   // elements from position to the character
    // Forwards the termination bar follows the last character.
    const int tail = backward ? 0 : 1;
    chars->length = 0;
    ring_pos last = position;
    int previous_width = 0;
    bool closed = false;
    while (at + 6 + tail <= total) {
        const ring_pos p = ring_step(position, at);
        const int width = ring_sum(p, 6);
        if (previous_width > 0 && !widths_close(width, previous_width))
            break;
        previous_width = width;
        int v = c93_decode_char(p, direction);
        // Backwards the stop's six elements hold the space whose width a
        // late edge after the termination bar took; the seven from the bar
        // read forwards leave that edge out.
        if (chars->length == 0 && backward && v != V_START && first_char(ring_step(position, 1)) == V_STOP)
            v = V_START;
        if (v == -1 && (struc & 0x1))
            return position;
        if (chars->length == 0 && backward && v == V_START)
            v = V_STOP;
        else if (chars->length > 0 && v == V_START && !backward)
            v = V_STOP;
        else if (chars->length > 0 && v == V_STOP && backward)
            v = V_START;
        intarray_append(chars, v);
        last = p;
        at += 6;
        if (chars->length > 1 && is_start_stop(v)) {
            closed = true;
            if (struc & 0x8)
                break;
        }
    }
    if (chars->length <= 4)
        return position;
    if ((struc & 0x4) && !is_start_stop(chars->values[chars->length - 1]))
        return position;
    // A symbol ends with its stop character and termination bar: a reading
    // that runs out of characters before them is a scan that left the
    // symbol, or no Code 93 at all.
    const bool stop_met = backward ? chars->values[0] == V_STOP : closed;
    if (!stop_met || !closed)
        return position;
    const bool bar_ok = backward ? termination_bar_ok(ring_step(position, 1), ring_step(position, 2), true)
                                 : termination_bar_ok(ring_step(position, at), last, false);
    if (!bar_ok)
        return position;
    const ring_pos after = ring_step(position, at + tail);
    if (!c93_quiet_zone_ok(after, last, -1, (struc >> 4) & 3))
        return position;
    return after;
}

}  // namespace

ring_pos c93_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc)
{
    const ring_pos returned = c93_read(chars, start, end, direction, struc);
    if (returned == start) {
        chars->length = 0;
        return start;
    }
    if (direction == 2)
        intarray_reverse(chars);
    engine().decoder.scan_direction = direction == 2 ? 2 : 1;
    return returned;
}

int c93_validate(const int_array *chars)
{
    const int n = chars->length;
    const int *v = chars->values;
    for (int i = 0; i < n; ++i)
        if (v[i] == -1)
            return ERR_BAD_CHAR;
    if (n > 0 && !is_start_stop(v[n - 1]))
        return ERR_NO_STOP;
    if (n > 0 && v[0] != V_START)
        return ERR_NO_START;
    for (int i = 1; i + 1 < n; ++i)
        if (is_start_stop(v[i]))
            return ERR_UNEXPECTED_START_STOP;
    if (n <= 3)
        return ERR_TOO_SHORT;
    return 0;
}

namespace {

constexpr char plain_chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// (%) followed by A to Z. W gives the grave accent: the full-ASCII table
// of Code 93 encodes ` as (%)W.
constexpr unsigned char percent_shift[26] = {27, 28, 29, 30, 31, 59, 60, 61, 62, 63, 91, 92, 93,
                                             94, 95, 123, 124, 125, 126, 127, 0, 64, 96, 127, 127, 127};

}  // namespace

int c93_format(char_array *text, const int_array *chars)
{
    text->length = 0;
    const int n = chars->length;
    const int *v = chars->values;
    // Data: after the start, before check C.
    for (int i = 1; i < n - 3; ++i) {
        const int c = v[i];
        if (c >= 0 && c <= 42) {
            chararray_append(text, plain_chars[c]);
            continue;
        }
        if (c < V_SHIFT_DOLLAR || c > V_SHIFT_PLUS) {
            chararray_append(text, static_cast<char>(0xFF));
            continue;
        }
        // A shift takes the next value, which must be a letter.
        ++i;
        const int next = i < n - 3 ? v[i] : -1;
        if (next < 10 || next > 35) {
            chararray_append(text, static_cast<char>(0xFF));
            continue;
        }
        int byte = 0;
        switch (c) {
        case V_SHIFT_DOLLAR: byte = next - 9; break;
        case V_SHIFT_PERCENT: byte = percent_shift[next - 10]; break;
        case V_SHIFT_SLASH: byte = next + 23; break;
        default: byte = next + 87; break;
        }
        chararray_append(text, static_cast<char>(byte));
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Measurement

namespace {

int c93_measure_lookup(const int *modules_of, int count, float)
{
    if (count != 4)
        return -1;
    int key = 0;
    for (int i = 0; i < 4; ++i)
        key = key << 4 | (modules_of[i] & 0xF);
    return lookup_key(key);
}

// One character of six elements from bar first (plus extra elements that
// count in its widths, the termination bar).
void measure_char(char_measure *cm, char_info *info, int first, int extra)
{
    float widths[7];
    bar_widths(cm, first, 6 + extra, widths);
    edge_measure m{};
    measure_edge_char(info, &m, widths, 4, 6, 9, false, c93_measure_lookup);
    const float S = info->total_width;
    float decodability = 0;
    if (static_cast<int32_t>(info->value) != -1 && S > 0) {
        float smallest = 1e30f;
        for (int i = 0; i < m.count; ++i)
            for (int j = 0; j < 6; ++j)
                smallest = std::min(smallest, std::fabs(m.distances[i] - m.thresholds[j]));
        decodability = std::min(1.0f, 2 * 9 * smallest / S);
    }
    info->decodability = static_cast<int32_t>(info->value) == -1 ? 0 : decodability;
    if (extra) {
        info->total_width += widths[6];
        info->bar_sum += widths[6];
    }
}

}  // namespace

int c93_measure(char_measure *cm, decode_params *params, int)
{
    const int end = cm->bar_count;
    int count = 0;
    float widths_total = 0;
    int first = 1;
    for (; first + 7 < end && count < 1023; first += 6) {
        char_info *info = &cm->chars[count++];
        measure_char(cm, info, first, 0);
        widths_total += info->total_width;
    }
    if (first + 6 < end + 1 && count < 1024) {
        char_info *info = &cm->chars[count++];
        measure_char(cm, info, first, 1);
        if (static_cast<int32_t>(info->value) == V_START)
            info->value = V_STOP;
        widths_total += info->total_width;
    }
    if (params) {
        params->ratio = 0;
        params->gain = 0;
        params->narrow = 0;
        params->char_width = widths_total;
    }
    return count;
}

void c93_char_pattern(element_item *item, int value)
{
    *item = element_item{};
    item->value = static_cast<uint32_t>(value);
    if (value < 0 || value > V_STOP)
        return;
    const char *w = element_widths[value == V_STOP ? V_START : value];
    int pattern = 0, modules = 0, dark = 0;
    const int elements = value == V_STOP ? 7 : 6;
    for (int i = 0; i < elements; ++i) {
        const int width = i < 6 ? w[i] - '0' : 1;
        const bool bar = i % 2 == 0;
        for (int k = 0; k < width; ++k)
            pattern = pattern << 1 | (bar ? 0 : 1);
        modules += width;
        if (bar)
            dark += width;
    }
    item->element_count = static_cast<uint16_t>(elements);
    item->advance = static_cast<uint16_t>(elements);
    item->modules = static_cast<uint16_t>(modules);
    item->pattern = pattern;
    item->bar_modules = static_cast<float>(dark);
}

int c93_init() { return 0; }
void c93_exit() {}

}  // namespace kestrel
