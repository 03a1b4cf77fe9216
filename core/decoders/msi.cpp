// MSI: digits of four bits, each bit a bar-space pair (narrow bar and wide
// space for 0, wide bar and narrow space for 1), between a one-bit start
// and a three-element stop; MOD 10 and MOD 11 check digits.
//
// Ring layout of a forward read from its near quiet zone p: start p+1, p+2,
// digits of eight elements from p+3, stop (bar, space, bar), far quiet zone.
// A backward read meets the stop first (p+1..p+3) and the digits from p+4.
#include "char_measure.h"
#include "c93_msi.h"

#include <algorithm>
#include <iterator>

namespace kestrel {

namespace {

constexpr int V_START = 123, V_STOP = 125;


// The check-digit settings: which of the two trailing check digits the
// symbols carry.
bool mod10_on() { return engine().settings.symbology[SYMB_MSI].cdmthd[0] != 0; }
bool mod11_on() { return engine().settings.symbology[SYMB_MSI].cdmthd[1] != 0; }

}  // namespace

// One bit from a pair of widths in reading order (bar b, space s).
int msi_decode_bit(int b, int s, int low, int high)
{
    if (b < high && s > low)
        return 0;
    if (b > low && s < high)
        return 1;
    return -1;
}

// The digit of the eight elements from position; backwards (direction 2)
// each pair is met space first and the first pair read is the least
// significant bit.
int msi_decode_digit(ring_pos position, int direction)
{
    int pairs[4], bars[4], spaces[4];
    for (int k = 0; k < 4; ++k) {
        const int a = ring_width(position, 2 * k), b = ring_width(position, 2 * k + 1);
        bars[k] = direction == 2 ? b : a;
        spaces[k] = direction == 2 ? a : b;
        pairs[k] = a + b;
    }
    const int smallest = *std::min_element(pairs, pairs + 4);
    const int largest = *std::max_element(pairs, pairs + 4);
    if (4 * smallest < 3 * largest)
        return -1;
    const int low = smallest / 2, high = largest / 2;
    int value = 0;
    for (int k = 0; k < 4; ++k) {
        const int bit = msi_decode_bit(bars[k], spaces[k], low, high);
        if (bit < 0)
            return -1;
        if (direction == 2)
            value |= bit << k;
        else
            value = value << 1 | bit;
    }
    return value;
}

namespace {

// A pair of widths: 0 when the first is below the pair's mean and the
// second above, 1 the other way, -1 otherwise.
int pair_reading(int first, int second)
{
    const int twice_mean = first + second;
    if (2 * first < twice_mean && 2 * second > twice_mean)
        return 0;
    if (2 * first > twice_mean && 2 * second < twice_mean)
        return 1;
    return -1;
}

bool start_forward(ring_pos p) { return pair_reading(ring_width(p), ring_width(p, 1)) == 1; }

// The stop read forwards: narrow bar, wide space, then a narrow bar (the
// second pair read backwards gives 0 too).
bool stop_forward(ring_pos p)
{
    return pair_reading(ring_width(p), ring_width(p, 1)) == 0 &&
           pair_reading(ring_width(p, 2), ring_width(p, 1)) == 0;
}

// Backwards the stop is met as bar, wide space, bar as well; the start as
// a narrow space and a wide bar.
bool start_backward(ring_pos p) { return pair_reading(ring_width(p, 1), ring_width(p)) == 1; }

}  // namespace

// V_START, V_STOP or -1 for the pattern at position in the direction.
int msi_start_stop(ring_pos position, int direction)
{
    if (direction == 2) {
        if (stop_forward(position))
            return V_STOP;
        return start_backward(position) ? V_START : -1;
    }
    if (start_forward(position))
        return V_START;
    return stop_forward(position) ? V_STOP : -1;
}

// The quiet zone at position against the mean bit-pair width of n digits
// from first.
bool msi_quiet_zone_ok(ring_pos position, ring_pos first, int n, int cls)
{
    const int q = ring_width(position);
    if (q >= timeout_units() || n <= 0 || (cls != 2 && cls != 3))
        return true;
    const int P = ring_sum(first, 8 * n) / (4 * n);
    return cls == 2 ? q >= 3 * P / 2 : q >= 3 * P;
}

int msi_probe(ring_pos position, int start)
{
    if (ring_mark_at(position) != MARK_LIGHT)
        return 0;
    const int avail = ring_pending(position);
    const int count = (start >> 4) & 7;
    int answer = 1;
    ring_pos digits = position;
    const int mode = (start >> 2) & 3;
    if (mode != 0) {
        if (avail < 4)
            return 0;
        digits = ring_step(position, 3);
        if (mode & 2) {
            const ring_pos one_on = ring_step(position, 1);
            if (start_forward(one_on)) {
                answer = 1;
            } else if (stop_forward(one_on)) {
                answer = 2;
                digits = ring_step(position, 4);
            } else {
                digits = position;
            }
        }
    }
    // With no digit to measure against, the quiet-zone classes that need
    // one have nothing to say: the probe only asks for the quiet zone to be
    // light (tested above).
    if (!msi_quiet_zone_ok(position, digits, count, start & 3))
        return 0;
    for (int i = 0; i < count; ++i) {
        const ring_pos d = ring_step(digits, 8 * i);
        if (ring_distance(d, position) + 8 > avail)
            return 0;
        if (msi_decode_digit(d, answer) == -1)
            return 0;
    }
    return answer;
}

namespace {

ring_pos msi_read(int_array *chars, ring_pos position, ring_pos end, int direction, int struc)
{
    const bool backward = direction == 2;
    const int total = ring_distance(end, position);
    chars->length = 0;
    if (total < 4)
        return position;
    intarray_append(chars, msi_start_stop(ring_step(position, 1), direction));
    const int closing = backward ? 2 : 3;
    int at = backward ? 4 : 3;
    ring_pos last_digit = ring_step(position, at);
    bool closed = false;
    while (at + closing <= total) {
        const ring_pos p = ring_step(position, at);
        const int digit = at + closing + 8 <= total ? msi_decode_digit(p, direction) : -1;
        if (digit == -1) {
            // Not a digit: the closing pattern, when it reads here.
            const int pattern = backward ? (start_backward(p) ? V_START : -1) : (stop_forward(p) ? V_STOP : -1);
            if (pattern != -1 || at + closing + 8 > total) {
                if (pattern == -1 && (struc & 0x1))
                    return position;
                intarray_append(chars, pattern);
                at += closing;
                closed = true;
                break;
            }
            if (struc & 0x1)
                return position;
        } else if ((struc & 0x2) && digit > 9) {
            return position;
        }
        intarray_append(chars, digit);
        last_digit = p;
        at += 8;
    }
    if (!closed || chars->length < 4)
        return position;
    const ring_pos after = ring_step(position, at);
    if (!msi_quiet_zone_ok(after, last_digit, 1, (struc >> 4) & 3))
        return position;
    if (backward)
        intarray_reverse(chars);
    return after;
}

}  // namespace

ring_pos msi_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc)
{
    const ring_pos returned = msi_read(chars, start, end, direction, struc);
    if (returned == start) {
        chars->length = 0;
        return start;
    }
    engine().decoder.scan_direction = direction == 2 ? 2 : 1;
    return returned;
}

int msi_validate(const int_array *chars)
{
    const int n = chars->length;
    const int *v = chars->values;
    if (n == 0)
        return ERR_NO_DATA;
    for (int i = 0; i < n; ++i)
        if (v[i] == -1)
            return ERR_BAD_CHAR;
    for (int i = 1; i + 1 < n; ++i) {
        if (v[i] == V_START || v[i] == V_STOP)
            return ERR_UNEXPECTED_START_STOP;
        if (v[i] > 9)
            return ERR_BAD_DIGIT;
    }
    if (v[0] != V_START)
        return ERR_NO_START;
    if (v[n - 1] != V_STOP)
        return ERR_NO_STOP;
    if (n <= 3)
        return ERR_TOO_SHORT;
    return 0;
}

// The data digits: the check digits that the settings verify are not part
// of the text; a symbol read without them keeps every digit.
int msi_format(char_array *text, const int_array *chars)
{
    text->length = 0;
    const int n = chars->length;
    int end = n - 1;   // the stop
    if (mod10_on())
        --end;
    if (mod11_on())
        --end;
    for (int i = 1; i < end; ++i) {
        const int v = chars->values[i];
        chararray_append(text, v >= 0 && v <= 9 ? static_cast<char>('0' + v) : static_cast<char>(0xFF));
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Measurement

namespace {

int element_pattern_count(const element_stats &s, int index) { return s.means[index].count; }

int msi_lookup_start(int pattern, const element_stats &s)
{
    return pattern == 2 && element_pattern_count(s, STAT_WIDE_BARS) == 1 &&
                   element_pattern_count(s, STAT_NARROW_SPACES) == 1 &&
                   element_pattern_count(s, STAT_WIDE_SPACES) == 0 &&
                   element_pattern_count(s, STAT_NARROW_BARS) == 0
               ? V_START
               : -1;
}

int msi_lookup_stop(int pattern, const element_stats &s)
{
    return pattern == 2 && element_pattern_count(s, STAT_WIDE_SPACES) == 1 &&
                   element_pattern_count(s, STAT_NARROW_BARS) == 2 &&
                   element_pattern_count(s, STAT_WIDE_BARS) == 0 &&
                   element_pattern_count(s, STAT_NARROW_SPACES) == 0
               ? V_STOP
               : -1;
}

int msi_lookup_digit(int pattern, const element_stats &)
{
    int value = 0;
    for (int k = 0; k < 4; ++k) {
        const int pair = (pattern >> (6 - 2 * k)) & 3;
        if (pair == 1)
            value = value << 1;
        else if (pair == 2)
            value = value << 1 | 1;
        else
            return -1;
    }
    return value < 10 ? value : -1;
}

}  // namespace

int msi_measure(char_measure *cm, decode_params *params, int)
{
    const int n = cm->bar_count;
    if (n <= 14)
        return 0;
    element_stats total{};
    int count = 0;
    float w[8];

    bar_widths(cm, 1, 2, w);
    measure_two_width_char(&cm->chars[count++], &total, w, 2, 2, msi_lookup_start);
    // Digits from element 3 while they end before the stop (three elements
    // before the trailing quiet zone).
    int first = 3;
    for (; first + 8 <= n - 3 && count < 1023; first += 8) {
        bar_widths(cm, first, 8, w);
        measure_two_width_char(&cm->chars[count++], &total, w, 8, 8, msi_lookup_digit);
    }
    // The stop (narrow bar, wide space, narrow bar) is classified against
    // the threshold midway between its space and its bars' mean, as the
    // digits' S / 8 and the start's S / 2 lie midway at any wide/narrow
    // ratio; S x 3 / 8 would assume a ratio of 2 and read a stop printed
    // at a smaller ratio as three narrow elements.
    bar_widths(cm, first, 3, w);
    {
        char_info *info = &cm->chars[count++];
        float S = w[0] + w[1] + w[2];
        info->total_width = S;
        info->bar_sum = w[0] + w[2];
        info->reference_threshold = (w[1] + (w[0] + w[2]) / 2) / 2;
        element_stats own{};
        float narrowest_wide, widest_narrow;
        const int pattern =
            classify_elements(1, 0, 3, info->reference_threshold, &narrowest_wide, &widest_narrow, &own, w);
        info->narrowest_wide = narrowest_wide;
        info->widest_narrow = widest_narrow;
        info->narrowest_wide_space = w[1] > info->reference_threshold ? w[1] : 3.4e38f;
        info->widest_narrow_space = w[1] > info->reference_threshold ? 0 : w[1];
        const int value = msi_lookup_stop(pattern, own);
        element_stats_merge(total, own);
        element_stats_finish(own);
        std::copy(std::begin(own.means), std::end(own.means), info->stats);
        info->value = static_cast<uint32_t>(value);
    }
    return finish_two_width_measure(cm, params, total, count);
}

void msi_char_pattern(element_item *item, int value)
{
    *item = element_item{};
    item->value = static_cast<uint32_t>(value);
    auto set = [&](int elements, int modules, int pattern, float bars) {
        item->element_count = static_cast<uint16_t>(elements);
        item->advance = static_cast<uint16_t>(elements);
        item->modules = static_cast<uint16_t>(modules);
        item->pattern = pattern;
        item->bar_modules = bars;
    };
    if (value == V_START) {
        set(2, 3, 2, 2);
    } else if (value == V_STOP) {
        set(3, 4, 2, 2);
    } else if (value >= 0 && value <= 9) {
        int pattern = 0;
        for (int k = 3; k >= 0; --k)
            pattern = pattern << 2 | (((value >> k) & 1) ? 2 : 1);
        set(8, 12, pattern, 4);
    }
}

int msi_init() { return 0; }
void msi_exit() {}

}  // namespace kestrel
