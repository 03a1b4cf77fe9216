// Codabar read in either direction: seven elements per character, bars and
// spaces against thresholds of their own, A to D as start and stop. The
// values are the character codes, start and stop included.
//
// Ring layout of a forward symbol from its near quiet zone p: characters of
// seven elements from p+1, a gap element after each but the last, the far
// quiet zone seven elements after the last character's start.
#include "char_measure.h"
#include "decoders.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <iterator>

namespace kestrel {

namespace {

// Seven-element patterns (wide = 1, first element in bit 6).
struct cbar_char {
    int pattern;
    char code;
};

constexpr cbar_char characters[20] = {
    {0x03, '0'}, {0x06, '1'}, {0x09, '2'}, {0x60, '3'}, {0x12, '4'}, {0x42, '5'}, {0x21, '6'},
    {0x24, '7'}, {0x30, '8'}, {0x48, '9'}, {0x0C, '-'}, {0x18, '$'}, {0x45, ':'}, {0x51, '/'},
    {0x54, '.'}, {0x15, '+'}, {0x1A, 'A'}, {0x29, 'B'}, {0x0B, 'C'}, {0x0E, 'D'}};

constexpr std::array<pattern_row, 20> make_table()
{
    std::array<pattern_row, 20> rows{};
    for (int i = 0; i < 20; ++i)
        rows[i] = {characters[i].pattern, static_cast<unsigned char>(characters[i].code)};
    std::sort(rows.begin(), rows.end(), [](const pattern_row &a, const pattern_row &b) { return a.key < b.key; });
    return rows;
}

constexpr auto decode_table = make_table();

int w(ring_pos p, int n = 0) { return ring_width(p, n); }

bool is_start_stop(int v) { return v >= 'A' && v <= 'D'; }

}  // namespace

// The character of the seven elements from position; direction 2 takes them
// from the seventh to the first.
int cbar_decode_char(ring_pos position, int direction)
{
    int e[7];
    for (int i = 0; i < 7; ++i)
        e[i] = w(position, direction == 2 ? 6 - i : i);
    // Pairwise maxima keep the widths in registers (a list of them is built
    // on the stack and read back).
    const int widest_bar = std::max(std::max(e[0], e[2]), std::max(e[4], e[6]));
    const int widest_space = std::max(std::max(e[1], e[3]), e[5]);
    const int bar_t = (widest_bar * 5) / 8;
    int pattern = 0, wide_bars = 0;
    for (int i = 0; i < 7; i += 2)
        if (e[i] >= bar_t) {
            pattern |= 1 << (6 - i);
            ++wide_bars;
        }
    if (wide_bars == 1) {
        const int space_t = (widest_space * 5) / 8;
        for (int i = 1; i < 7; i += 2)
            if (e[i] >= space_t)
                pattern |= 1 << (6 - i);
    } else if (wide_bars == 3) {
        const int least = (widest_space * 3) / 8;
        for (int i = 1; i < 7; i += 2)
            if (e[i] < least)
                return -1;
    } else {
        return -1;
    }
    const pattern_row *row = lookup_pattern(pattern, decode_table.data(), 20);
    return row ? row->value : -1;
}

// ---------------------------------------------------------------------------
// Probe

namespace {

int probe_char(ring_pos position, int direction)
{
    return ring_has(position, 7) ? cbar_decode_char(position, direction) : -1;
}

}  // namespace

int cbar_probe(ring_pos position, int start)
{
    if (!ring_has(position, 8))
        return 0;
    if (!quiet_class_ok(w(position), start & 3, ring_sum(ring_step(position, 1), 7) / 13))
        return 0;
    const int mode = (start >> 2) & 3;
    const ring_pos first = ring_step(position, 1);
    int answer;
    const int forward = cbar_decode_char(first, 1);
    if (forward == -1) {
        if (cbar_decode_char(first, 2) != -1)
            answer = 2;
        else if (start & 0x8)
            return 0;
        else
            answer = 1;
    } else {
        if (mode == 3 && !is_start_stop(forward))
            return 0;
        answer = 1;
    }
    const int count = (start >> 4) & 7;
    const int from = mode != 0 ? 1 : 0;
    for (int k = from; k < from + count; ++k)
        if (probe_char(ring_step(position, 1 + 8 * k), answer) == -1)
            return 0;
    return answer;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

constexpr int MAX_VALUES = 1024;

// A gap no wider than the character it follows and at least 1/32 of it.
bool gap_fits(int gap, int character) { return gap <= character && 32 * gap >= character; }

ring_pos cbar_read(int_array *chars, ring_pos position, ring_pos end, int direction, int struc)
{
    chars->length = 0;
    auto fail = [&] {
        chars->length = 0;
        return position;
    };
    const int available = ring_distance(end, position);
    if (available < 9)
        return fail();
    ring_pos q = ring_step(position, 1);
    int width = ring_sum(q, 7);
    int v = cbar_decode_char(q, direction);
    if ((struc & 0x1) && v == -1)
        return fail();
    intarray_append(chars, v);
    if (!gap_fits(w(q, 7), width))
        return fail();

    while (true) {
        const int previous = width;
        q = ring_step(q, 8);
        const int remaining = ring_distance(end, q);
        if (ring_distance(q, position) >= available || remaining < 7 || chars->length >= MAX_VALUES)
            return fail();
        width = ring_sum(q, 7);
        if (widths_agree(width, previous, 4.0 / 3.0) != 0)
            return fail();
        v = cbar_decode_char(q, direction);
        if ((struc & 0x1) && v == -1)
            return fail();
        intarray_append(chars, v);
        if ((is_start_stop(v) && (struc & 0x8)) || remaining < 15) {
            if ((struc & 0x4) && !is_start_stop(v))
                return fail();
            const ring_pos after = ring_step(q, 7);
            const int qz = w(after);
            if (qz < timeout_units()) {
                const int cls = (struc >> 4) & 3;
                if (cls == 1 && qz < w(after, -1) + w(after, -2))
                    return fail();
                if (!quiet_class_ok(qz, cls, width / 13))
                    return fail();
            }
            return after;
        }
        const int gap = w(q, 7);
        if (!gap_fits(gap, width) || !gap_fits(gap, previous))
            return fail();
    }
}

}  // namespace

ring_pos cbar_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc)
{
    const ring_pos after = cbar_read(chars, start, end, direction, struc);
    if (after != start && direction != 1)
        std::reverse(chars->values, chars->values + chars->length);
    return after;
}

// ---------------------------------------------------------------------------
// Text and validation

int cbar_format(char_array *text, const int_array *chars)
{
    text->length = 0;
    for (int i = 0; i < chars->length; ++i)
        chararray_append(text, static_cast<char>(chars->values[i]));
    return 0;
}

int cbar_validate(const int_array *chars)
{
    const int n = chars->length;
    const int32_t *v = chars->values;
    if (n < 3)
        return ERR_NO_DATA;
    for (int i = 0; i < n; ++i)
        if (v[i] == -1)
            return ERR_BAD_CHAR;
    if (!is_start_stop(v[0]))
        return ERR_NO_START;
    if (!is_start_stop(v[n - 1]))
        return ERR_NO_STOP;
    for (int i = 1; i < n - 1; ++i)
        if (is_start_stop(v[i]))
            return ERR_UNEXPECTED_START_STOP;
    return 0;
}

// ---------------------------------------------------------------------------
// Measurement

namespace {

int lookup_value(int pattern)
{
    const pattern_row *row = lookup_pattern(pattern, decode_table.data(), 20);
    return row ? row->value : -1;
}

// One character's thresholds, pattern and statistics; its statistics join
// total. Returns whether the character has a wide space.
bool cbar_measure_char(char_info *info, element_stats *total, const float *e)
{
    info->total_width = 0;
    info->bar_sum = 0;
    for (int i = 0; i < 7; ++i) {
        info->total_width += e[i];
        if (i % 2 == 0)
            info->bar_sum += e[i];
    }
    const float widest_bar = std::max({e[0], e[2], e[4], e[6]});
    const float narrowest_bar = std::min({e[0], e[2], e[4], e[6]});
    const float widest_space = std::max({e[1], e[3], e[5]});
    const float narrowest_space = std::min({e[1], e[3], e[5]});
    element_stats own{};
    // Every character has a wide and a narrow bar, and those of one wide bar
    // a wide and a narrow space: the thresholds lie midway between them,
    // whatever the wide/narrow ratio. (A fixed fraction of the widest bar
    // sits near the narrow width at a ratio of 2 and reads a narrow bar that
    // blur or ink spread widened as wide.)
    const float bar_t = (widest_bar + narrowest_bar) / 2;
    const int bars = classify_elements(2, 0, 7, bar_t, &info->narrowest_wide, &info->widest_narrow, &own, e);
    const int wide_bars = std::popcount(static_cast<unsigned>(bars));
    float space_t = 0, classify_t = 0;
    if (wide_bars == 1) {
        space_t = classify_t = (widest_space + narrowest_space) / 2;
    } else if (wide_bars == 3) {
        space_t = 0.375f * widest_space;
        classify_t = 8.0f / 3.0f * narrowest_space;
    }
    const int spaces = classify_elements(2, 1, 7, classify_t, &info->narrowest_wide_space,
                                         &info->widest_narrow_space, &own, e);
    const bool wide_space = spaces != 0;
    if (!wide_space)
        info->narrowest_wide_space = wide_bars == 3 ? narrowest_space : widest_space;
    info->reference_threshold = bar_t;
    info->second_threshold = space_t;
    element_stats_merge(*total, own);
    element_stats_finish(own);
    std::copy(std::begin(own.means), std::end(own.means), info->stats);

    int value = -1;
    if (!(wide_bars == 3 && wide_space))
        value = lookup_value(bars | spaces);
    info->value = static_cast<uint32_t>(value);
    return wide_space;
}

// The margins are taken against the scan's mean narrow width N and its
// mean wide width R x N over bars and spaces together, as for the other
// two-width symbologies: a wide bar narrowed by ink loss is as far from its
// threshold whichever colour the other wide elements have.
float cbar_decodability(const char_info *info, bool wide_space, float N, float R)
{
    if (static_cast<int32_t>(info->value) == -1)
        return 0;
    const float bar_t = info->reference_threshold, space_t = info->second_threshold;
    float d = std::min(threshold_margin(bar_t, info->widest_narrow, N),
                       threshold_margin(bar_t, info->narrowest_wide, R * N));
    if (wide_space)
        return std::min({d, threshold_margin(space_t, info->widest_narrow_space, N),
                         threshold_margin(space_t, info->narrowest_wide_space, R * N)});
    return std::min(d, threshold_margin(space_t, info->narrowest_wide_space, N));
}

}  // namespace

int cbar_measure(char_measure *cm, decode_params *params, int)
{
    const int n = cm->bar_count;
    if (n <= 9)
        return 0;
    element_stats total{};
    bool wide_space[1024];
    int count = 0;
    for (int f = 1; f + 7 <= n && count < 1024; f += 8) {
        float e[7];
        bar_widths(cm, f, 7, e);
        wide_space[count] = cbar_measure_char(&cm->chars[count], &total, e);
        ++count;
    }
    element_stats_finish(total);
    const float N = element_stats_narrow(total);
    params->narrow = N;
    params->ratio = element_stats_ratio(total);
    params->gain = element_stats_bar_gain(total, N);
    params->char_width = 0;
    for (int i = 0; i < count; ++i)
        cm->chars[i].decodability = cbar_decodability(&cm->chars[i], wide_space[i], N, params->ratio);
    return count;
}

void cbar_char_pattern(element_item *item, int value)
{
    *item = element_item{};
    item->value = static_cast<uint32_t>(value);
    for (const cbar_char &c : characters)
        if (static_cast<unsigned char>(c.code) == value) {
            item->advance = 8;
            item->element_count = 7;
            item->pattern = c.pattern;
            item->modules = 7;
            return;
        }
}

int cbar_init() { return 0; }
void cbar_exit() {}

}  // namespace kestrel
