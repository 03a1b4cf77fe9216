// Interleaved 2 of 5 (ISO/IEC 16390) read in either direction, pair by
// pair: the five bars of a pair carry its first digit, the five spaces its
// second, each group against a threshold of 7/32 of its own width.
//
// Ring layout of a forward symbol from its near quiet zone p: the start's
// four narrow elements p+1..p+4, pairs of ten elements from p+5, the stop
// (wide bar, narrow space, narrow bar), the far quiet zone. Met backwards
// the stop comes first (p+1..p+3), pairs from p+4, and a pair's bars lie at
// its odd offsets.
#include "char_measure.h"
#include "decoders.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kestrel {

namespace {

constexpr int V_START = 10, V_STOP = 11;

// Weights of a digit's five elements; two wide elements, 4 + 7 standing for 0.
constexpr int weights[5] = {1, 2, 4, 7, 0};

int w(ring_pos p, int n = 0) { return ring_width(p, n); }

int itf_flags() { return engine().settings.symbology[SYMB_ITF].flags; }

// The digit of five wide flags in reading order, -1 when they form none.
int digit_of(const bool *wide)
{
    int count = 0, sum = 0;
    for (int i = 0; i < 5; ++i)
        if (wide[i]) {
            ++count;
            sum += weights[i];
        }
    if (count != 2)
        return -1;
    return sum == 11 ? 0 : sum;
}

struct thresholds {
    int bar;
    int space;
};

// The thresholds of the pair at position as the direction meets it.
thresholds pair_thresholds(ring_pos position, int direction)
{
    int even = 0, odd = 0;
    for (int i = 0; i < 10; i += 2) {
        even += w(position, i);
        odd += w(position, i + 1);
    }
    even = even * 7 / 32;
    odd = odd * 7 / 32;
    return direction == 2 ? thresholds{odd, even} : thresholds{even, odd};
}

}  // namespace

// The pair of the ten elements from position, first digit in the high
// nibble; -1 when either digit fails.
int itf_decode_pair(ring_pos position, int direction)
{
    const thresholds t = pair_thresholds(position, direction);
    const int even_t = direction == 2 ? t.space : t.bar;
    const int odd_t = direction == 2 ? t.bar : t.space;
    bool even[5], odd[5];
    for (int i = 0; i < 5; ++i) {
        // Backwards a digit's elements come last to first.
        const int k = direction == 2 ? 4 - i : i;
        even[k] = w(position, 2 * i) > even_t;
        odd[k] = w(position, 2 * i + 1) > odd_t;
    }
    const int e = digit_of(even), o = digit_of(odd);
    if (e < 0 || o < 0)
        return -1;
    return direction == 2 ? o * 16 + e : e * 16 + o;
}

namespace {

// The four narrow elements of the start, from position in ring order,
// against the pair at pair.
bool start_reads(ring_pos position, ring_pos pair, int direction)
{
    const thresholds t = pair_thresholds(pair, direction);
    // Forwards the start begins with a bar, backwards with a space.
    for (int i = 0; i < 4; ++i) {
        const bool bar = (i % 2 == 0) == (direction != 2);
        if (w(position, i) > (bar ? t.bar : t.space))
            return false;
    }
    return true;
}

// The stop (wide bar, narrow space, narrow bar), from position in ring
// order, against the pair at pair.
bool stop_reads(ring_pos position, ring_pos pair, int direction)
{
    const thresholds t = pair_thresholds(pair, direction);
    const int wide = direction == 2 ? 2 : 0, narrow = 2 - wide;
    return w(position, wide) > t.bar && w(position, 1) <= t.space && w(position, narrow) <= t.bar;
}

}  // namespace

// The quiet zone at position; pair is the offset of a pair that sizes the
// module (width / 14); after: the symbol lies before position.
bool itf_quiet_zone_ok(ring_pos position, int pair, bool after, int cls)
{
    const int q = w(position);
    if (q >= timeout_units())
        return true;
    if (cls == 1)
        return q >= (after ? w(position, -1) + w(position, -2) : w(position, 1) + w(position, 2));
    const int m = ring_sum(ring_step(position, pair), 10) / 14;
    if (cls == 2)
        return q >= 3 * m;
    if (cls == 3)
        return q >= 10 * m;
    return true;
}

// ---------------------------------------------------------------------------
// Probe

namespace {

bool probe_direction(ring_pos position, int start, int direction)
{
    const int mode = (start >> 2) & 3;
    const int count = (start >> 4) & 7;
    const int s = mode != 0 ? (direction == 2 ? 4 : 5) : 0;
    if (!ring_has(position, s + 10 * std::max(count, 1)))
        return false;
    const int g = s > 1 ? ring_sum(ring_step(position, 1), s - 1) : 0;
    const ring_pos first = ring_step(position, s);
    if (!itf_quiet_zone_ok(position, s, false, start & 3))
        return false;
    if (mode == 3) {
        const ring_pos end_pattern = ring_step(position, 1);
        if (direction == 2 ? !stop_reads(end_pattern, first, 2) : !start_reads(end_pattern, first, 1))
            return false;
    }
    for (int k = 0; k < count; ++k) {
        const ring_pos pair = ring_step(first, 10 * k);
        if (ring_sum(pair, 10) < g || itf_decode_pair(pair, direction) == -1)
            return false;
    }
    return true;
}

}  // namespace

int itf_probe(ring_pos position, int start)
{
    if (probe_direction(position, start, 1))
        return 1;
    if (probe_direction(position, start, 2))
        return 2;
    return 0;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

constexpr int MAX_VALUES = 1024;

// The end pattern at q (the stop forwards, the start backwards) against the
// pair before it: its value, or -1.
int end_value(ring_pos q, int direction)
{
    const ring_pos pair = ring_step(q, -10);
    if (direction == 2)
        return start_reads(q, pair, 2) ? V_START : -1;
    return stop_reads(q, pair, 1) ? V_STOP : -1;
}

ring_pos itf_read(int_array *chars, ring_pos position, ring_pos end, int direction, int struc)
{
    chars->length = 0;
    auto fail = [&] {
        chars->length = 0;
        return position;
    };
    const bool backward = direction == 2;
    const int c = backward ? 4 : 3;
    const int available = ring_distance(end, position);
    if (available < 8 - c + 10)
        return fail();
    ring_pos q = ring_step(position, 8 - c);
    if (backward)
        intarray_append(chars, stop_reads(ring_step(position, 1), q, 2) ? V_STOP : -1);
    else
        intarray_append(chars, start_reads(ring_step(position, 1), q, 1) ? V_START : -1);

    // The quiet zone after an end pattern: the class the settings give, and
    // without one at least three modules, so that a pair beginning like a
    // stop (wide bar, narrow space, narrow bar) is not taken for the end.
    int cls = (struc >> 4) & 3;
    if (cls == 0)
        cls = 2;

    int end_count = 0, end_found = -1;   // the end remembered: values before it, its value
    ring_pos end_at = q;
    int previous = -1;
    while (true) {
        const int remaining = ring_distance(end, q);
        int here = -1;   // a valid end pattern at q
        if (chars->length >= 2 && remaining >= c && itf_quiet_zone_ok(ring_step(q, c), -(c + 10), true, cls)) {
            here = end_value(q, direction);
            if (here != -1 && (end_count == 0 || !(struc & 0x1))) {
                end_count = chars->length;
                end_found = here;
                end_at = q;
            }
        }
        if ((struc & 0x8) && chars->length >= 2 && here != -1) {
            intarray_append(chars, here);
            end_at = q;
            break;
        }
        if (remaining < c + 10) {
            if (remaining < c)
                return fail();
            intarray_append(chars, here != -1 ? here : end_value(q, direction));
            end_at = q;
            break;
        }
        if (chars->length >= MAX_VALUES)
            return fail();
        const int width = ring_sum(q, 10);
        int v = previous >= 0 && widths_agree(width, previous, 1.2) != 0 ? -1 : itf_decode_pair(q, direction);
        previous = width;
        if (v == -1) {
            if (end_count > 1) {
                chars->length = end_count;
                intarray_append(chars, end_found);
                break;
            }
            if (struc & 0x1)
                return fail();
        }
        intarray_append(chars, v);
        q = ring_step(q, 10);
    }
    const int last = chars->values[chars->length - 1];
    if ((struc & 0x4) && last != V_START && last != V_STOP)
        return fail();
    return ring_step(end_at, c);
}

}  // namespace

ring_pos itf_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc)
{
    const ring_pos after = itf_read(chars, start, end, direction, struc);
    if (after != start && direction != 1)
        std::reverse(chars->values, chars->values + chars->length);
    return after;
}

// ---------------------------------------------------------------------------
// Text and validation

int itf_format(char_array *text, const int_array *chars)
{
    text->length = 0;
    for (int i = 1; i + 1 < chars->length; ++i) {
        const int v = chars->values[i];
        const int first = v >> 4, second = v & 0xF;
        const bool good = v >= 0 && first <= 9 && second <= 9;
        chararray_append(text, good ? static_cast<char>('0' + first) : static_cast<char>(0xFF));
        chararray_append(text, good ? static_cast<char>('0' + second) : static_cast<char>(0xFF));
    }
    return 0;
}

int itf_validate(const int_array *chars)
{
    const int n = chars->length;
    const int32_t *v = chars->values;
    if (n < 3)
        return ERR_NO_DATA;
    if (v[0] != V_START)
        return ERR_NO_START;
    if (v[n - 1] != V_STOP)
        return ERR_NO_STOP;
    for (int i = 1; i < n - 1; ++i) {
        if (v[i] == -1)
            return ERR_BAD_CHAR;
        if (v[i] > 159 || (v[i] & 0xF) > 9)
            return ERR_BAD_DIGIT;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Measurement

namespace {

// The measure's weights of a pair's ten elements: bars to the high nibble.
constexpr int pair_weights[10] = {0x10, 0x01, 0x20, 0x02, 0x40, 0x04, 0x70, 0x07, 0, 0};

int value_of_wide(const bool *wide)
{
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        if (wide[i])
            sum += pair_weights[i];
    if ((sum >> 4) == 0xB)
        sum &= 0x0F;
    if ((sum & 0xF) == 0xB)
        sum &= 0xF0;
    return sum;
}

int itf_pair_lookup(int pattern, const element_stats &)
{
    bool wide[10];
    int bars = 0, spaces = 0;
    for (int i = 0; i < 10; ++i) {
        wide[i] = pattern >> (9 - i) & 1;
        if (wide[i])
            ++(i % 2 == 0 ? bars : spaces);
    }
    if (bars != 2 || spaces != 2)
        return -1;
    return value_of_wide(wide);
}

void add_element(element_stats &stats, int index, float width, bool wide)
{
    const bool bar = index % 2 == 0;
    width_mean_add(stats.means[wide ? (bar ? STAT_WIDE_BARS : STAT_WIDE_SPACES)
                                    : (bar ? STAT_NARROW_BARS : STAT_NARROW_SPACES)],
                   width);
}

void keep_stats(char_info *info, element_stats own)
{
    element_stats_finish(own);
    std::copy(std::begin(own.means), std::end(own.means), info->stats);
}

// The start (four narrow elements from element 1) and the stop (wide bar,
// narrow space, narrow bar before the trailing quiet zone) as entries, their
// statistics merged into total when it is given.
void start_entry(char_info *info, const char_measure *cm, element_stats *total)
{
    float e[4];
    bar_widths(cm, 1, 4, e);
    element_stats own{};
    for (int i = 0; i < 4; ++i)
        add_element(own, i, e[i], false);
    if (total)
        element_stats_merge(*total, own);
    info->value = V_START;
    info->total_width = e[0] + e[1] + e[2] + e[3];
    info->bar_sum = e[0] + e[2];
    info->widest_narrow = *std::max_element(e, e + 4);
    info->widest_narrow_space = std::max(e[1], e[3]);
    keep_stats(info, own);
}

void stop_entry(char_info *info, const char_measure *cm, element_stats *total)
{
    float e[3];
    bar_widths(cm, cm->bar_count - 3, 3, e);
    element_stats own{};
    add_element(own, 0, e[0], true);
    add_element(own, 1, e[1], false);
    add_element(own, 2, e[2], false);
    if (total)
        element_stats_merge(*total, own);
    info->value = V_STOP;
    info->total_width = e[0] + e[1] + e[2];
    info->bar_sum = e[0] + e[2];
    info->narrowest_wide = e[0];
    info->widest_narrow = std::max(e[1], e[2]);
    info->widest_narrow_space = e[1];
    keep_stats(info, own);
}

// Pairs start at element 5 and end before the stop.
template <typename Each>
int for_each_pair(const char_measure *cm, Each each)
{
    int pairs = 0;
    for (int f = 5; f + 10 <= cm->bar_count - 3 && pairs < 1022; f += 10, ++pairs) {
        float e[10];
        bar_widths(cm, f, 10, e);
        each(pairs, e);
    }
    return pairs;
}

}  // namespace

int itf_measure_two_width(char_measure *cm, decode_params *params)
{
    if (cm->bar_count < 18)
        return 0;
    element_stats total{};
    char_info *chars = cm->chars;
    start_entry(&chars[0], cm, &total);
    const int pairs = for_each_pair(cm, [&](int k, const float *e) {
        measure_two_width_char(&chars[1 + k], &total, e, 10, 64.0f / 7.0f, itf_pair_lookup);
    });
    const int count = pairs + 2;
    char_info &stop = chars[count - 1];
    stop_entry(&stop, cm, &total);

    element_stats_finish(total);
    const float N = element_stats_narrow(total);
    const float R = element_stats_ratio(total);
    params->narrow = N;
    params->ratio = R;
    params->gain = element_stats_bar_gain(total, N);
    params->char_width = 0;

    for (int k = 1; k <= pairs; ++k)
        chars[k].decodability = two_width_decodability(&chars[k], N, R);
    if (itf_flags() & 0x8) {
        chars[0].decodability = 1;
        stop.decodability = 1;
        return count;
    }
    if (pairs == 0)
        return count;
    // The pairs' own statistics were finished into their entries.
    auto own_stats = [](const char_info &info) {
        element_stats s{};
        std::copy(std::begin(info.stats), std::end(info.stats), s.means);
        return s;
    };
    const char_info &first = chars[1];
    const char_info &last = chars[pairs];
    chars[0].reference_threshold = first.reference_threshold;
    chars[0].decodability =
        threshold_margin(first.reference_threshold, chars[0].widest_narrow, element_stats_narrow(own_stats(first)));
    stop.reference_threshold = last.reference_threshold;
    stop.decodability = two_width_decodability(&stop, element_stats_narrow(own_stats(last)),
                                               element_stats_ratio(own_stats(last)));
    for (char_info *end : {&chars[0], &stop})
        if (!(end->decodability > 0))
            end->value = static_cast<uint32_t>(-1);
    return count;
}

void itf_measure_pair_ranked(char_info *info, const float *e)
{
    int bar_order[5], space_order[5];
    for (int i = 0; i < 5; ++i)
        bar_order[i] = space_order[i] = i;
    std::sort(bar_order, bar_order + 5, [&](int a, int b) { return e[2 * a] < e[2 * b]; });
    std::sort(space_order, space_order + 5, [&](int a, int b) { return e[2 * a + 1] < e[2 * b + 1]; });
    float b[5], s[5];
    for (int i = 0; i < 5; ++i) {
        b[i] = e[2 * bar_order[i]];
        s[i] = e[2 * space_order[i] + 1];
    }
    bool wide[10] = {};
    for (int i = 3; i < 5; ++i) {
        wide[2 * bar_order[i]] = true;
        wide[2 * space_order[i] + 1] = true;
    }
    info->value = static_cast<uint32_t>(value_of_wide(wide));
    info->total_width = 0;
    info->bar_sum = 0;
    for (int i = 0; i < 10; ++i) {
        info->total_width += e[i];
        if (i % 2 == 0)
            info->bar_sum += e[i];
    }
    info->reference_threshold = 0;
    element_stats own{};
    for (int i = 0; i < 10; ++i)
        add_element(own, i, e[i], wide[i]);
    keep_stats(info, own);

    const float n = (b[0] + b[1] + b[2] + s[0] + s[1] + s[2]) / 6;
    if (!(n > 0)) {
        info->decodability = 0;
        return;
    }
    const float v1 = std::min(b[3] - b[2], s[3] - s[2]) / n - 0.5f;
    const float v2 = 1 - std::max({b[2] - b[0], b[4] - b[3], s[2] - s[0], s[4] - s[3]}) / n;
    const float v3 = (std::min(b[0], s[0]) / n - 0.25f) * 4 / 3;
    info->decodability = std::min({v1, v2, v3});
}

int itf_measure_ranked(char_measure *cm, decode_params *params)
{
    if (cm->bar_count <= 17)
        return 0;
    char_info *chars = cm->chars;
    start_entry(&chars[0], cm, nullptr);
    const int pairs = for_each_pair(cm, [&](int k, const float *e) { itf_measure_pair_ranked(&chars[1 + k], e); });
    const int count = pairs + 2;
    stop_entry(&chars[count - 1], cm, nullptr);
    for (char_info *end : {&chars[0], &chars[count - 1]}) {
        end->decodability = 1;
        end->reference_threshold = 0;
    }
    params->ratio = 0;
    params->gain = 0;
    params->narrow = 0;
    params->char_width = 0;
    return count;
}

int itf_measure(char_measure *cm, decode_params *params, int)
{
    const int flags = itf_flags();
    const bool itf14_sized = engine().settings.general.genspec & 0x1 && cm->bar_count >= 78 && cm->bar_count <= 87;
    if (!(flags & 0x2) && ((flags & 0x4) || itf14_sized))
        return itf_measure_ranked(cm, params);
    return itf_measure_two_width(cm, params);
}

// ---------------------------------------------------------------------------
// Element patterns

void itf_char_pattern(element_item *item, int value)
{
    *item = element_item{};
    item->value = static_cast<uint32_t>(value);
    if (value == V_START) {
        item->element_count = 4;
        item->advance = 4;
        item->pattern = 0;
        return;
    }
    if (value == V_STOP) {
        item->element_count = 3;
        item->advance = 3;
        item->pattern = 4;
        return;
    }
    item->advance = 10;
    const int first = value >> 4, second = value & 0xF;
    if (value < 0 || first > 9 || second > 9)
        return;
    // Each digit's five wide flags, weights 1, 2, 4, 7, 0 in order.
    auto digit_pattern = [](int digit) {
        for (int a = 0; a < 5; ++a)
            for (int b = a + 1; b < 5; ++b) {
                const int sum = weights[a] + weights[b];
                if ((sum == 11 ? 0 : sum) == digit)
                    return 1 << (4 - a) | 1 << (4 - b);
            }
        return 0;
    };
    const int bars = digit_pattern(first), spaces = digit_pattern(second);
    int pattern = 0;
    for (int i = 0; i < 5; ++i)
        pattern = pattern << 2 | (bars >> (4 - i) & 1) << 1 | (spaces >> (4 - i) & 1);
    item->element_count = 10;
    item->pattern = pattern;
}

int itf_init() { return 0; }
void itf_exit() {}

}  // namespace kestrel
