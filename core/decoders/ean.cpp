// EAN/UPC: EAN-13 (UPC-A), EAN-8 and UPC-E, each with an optional 2- or
// 5-digit add-on, read in either direction by the edge-to-similar-edge
// reference method of ISO/IEC 15420.
//
// Ring layout of a forward EAN-13 from its near quiet zone p: start guard
// p+1..p+3, left digits p+4..p+27, centre guard p+28..p+32, right digits
// p+33..p+56, end guard p+57..p+59, far quiet zone p+60. EAN-8 and UPC-E
// alike with their own lengths (44, 34). An add-on follows after a gap
// element: add-on guard (3), then digits (4) separated by delineators (2).
#include "char_measure.h"
#include "decoders.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kestrel {

namespace {

// Character values.
constexpr int V_START = 42, V_CENTRE = 43, V_END = 44, V_UPCE_END = 45, V_ADDON_GUARD = 46,
              V_DELINEATOR = 47, V_FILLER = 58;
constexpr int ADDON_FIRST = 16;   // first add-on digit; delineators between
constexpr int ADDON_GUARD_AT = 15;

int w(ring_pos p, int n) { return ring_width(p, n); }
int sum4(ring_pos p, int n) { return ring_sum(ring_step(p, n), 4); }
// The module of a digit: a seventh of its four widths.
int digit_x(ring_pos p, int n) { return sum4(p, n) / 7; }

bool is_digit_value(int v) { return v != -1 && (v & 0xF) <= 9 && v >= 0 && v < 0x40; }

// The digit of a (T1, T2) pair; bar in sixteenths of a module.
int digit_from(int t1, int t2, int bar)
{
    if (t1 < 2 || t1 > 5 || t2 < 2 || t2 > 5)
        return -1;
    if (t1 == 2 || t1 == 5) {
        static constexpr int row[4] = {6, 0, 4, 3};
        return row[t2 - 2];
    }
    if (t2 == 2)
        return 9;
    if (t2 == 5)
        return 5;
    if (t1 == 3)
        return t2 == 3 ? (bar > 48 ? 2 : 8) : (bar > 64 ? 7 : 1);
    return t2 == 3 ? (bar <= 64 ? 2 : 8) : (bar <= 48 ? 7 : 1);
}

// A pair passes against a module m: 4m <= 3 pair <= 8m.
bool pair_ok(int pair, int m) { return 4 * m <= 3 * pair && 3 * pair <= 8 * m; }

}  // namespace

// ---------------------------------------------------------------------------
// Digits and guards

int ean_decode_digit(ring_pos position, int run_direction, bool right_half, int correction)
{
    int a[4];
    for (int i = 0; i < 4; ++i)
        a[i] = w(position, right_half ? 3 - i : i);
    const int S = a[0] + a[1] + a[2] + a[3];
    const int m = S / 7;
    if (m == 0)
        return -1;
    // T1 and T2 are (2 pair / m + 1) / 2; only 2 to 5 make a digit.
    const int t1 = rounded_modules_2_to_5(a[2] + a[3], m);
    const int t2 = rounded_modules_2_to_5(a[1] + a[2], m);
    if (t1 < 0 || t2 < 0)
        return -1;
    // The bar widths tell only 1 from 7 and 2 from 8 (T1 and T2 of 3 or 4).
    const bool bar_needed = (t1 == 3 || t1 == 4) && (t2 == 3 || t2 == 4);
    const int bar = bar_needed ? a[3] * 16 / m + a[1] * 16 / m + correction : 0;
    int v = digit_from(t1, t2, bar);
    if (v < 0)
        return -1;
    if ((t1 + t2) & 1)
        v |= 0x10;
    if (right_half)
        v ^= 0x30;
    if (run_direction == 2)
        v ^= 0x10;
    return v;
}

namespace {

// Ink-spread correction from two light and two dark elements, in
// sixteenths of a module: (light - dark) x 32 / sum.
int spread_correction(int light, int dark)
{
    const int sum = light + dark;
    return sum > 0 ? (light - dark) * 32 / sum : 0;
}

// The ink-spread correction of a run of n digits from first, from the two
// elements before it and the two after it.
int run_correction(ring_pos first, bool right_half, int n)
{
    const int correction = spread_correction(w(first, -2) + w(first, 4 * n), w(first, -1) + w(first, 4 * n + 1));
    return right_half ? -correction : correction;
}

}  // namespace

// Reads n digits from first; values stored first to last for run direction
// 1, last to first for 2. Returns the position after the last digit.
ring_pos ean_read_digits(int *values, ring_pos first, int run_direction, bool right_half, int n)
{
    const int before2 = w(first, -2), before1 = w(first, -1);
    const int after0 = w(first, 4 * n), after1 = w(first, 4 * n + 1);
    const int correction = run_correction(first, right_half, n);

    int reference = (before2 + before1) / 2;
    int decoded[8];
    int last_x = 0;
    for (int k = 0; k < n; ++k) {
        const ring_pos p = ring_step(first, 4 * k);
        const int x = digit_x(p, 0);
        decoded[k] = widths_agree(x, reference, 1.5) != 0
                         ? -1
                         : ean_decode_digit(p, run_direction, right_half, correction);
        reference = x;
        last_x = x;
    }
    if (n > 0 && widths_agree((after0 + after1) / 2, last_x, 1.5) != 0)
        decoded[n - 1] = -1;
    for (int k = 0; k < n; ++k)
        values[run_direction == 2 ? n - 1 - k : k] = decoded[k];
    return ring_step(first, 4 * n);
}

namespace {

// A digit's value as ean_decode_digit gives it from its rounded edge
// distances and its bar sum (the run direction left out: it toggles the
// same bit of every reading of the digit).
int digit_value(int t1, int t2, int bar, bool right_half)
{
    int v = digit_from(t1, t2, bar);
    if (v < 0)
        return -1;
    if ((t1 + t2) & 1)
        v |= 0x10;
    return right_half ? v ^ 0x30 : v;
}

// The four widths of the digit at position in the order its edge distances
// are taken (a right-half digit's reversed).
struct digit_widths {
    int a[4];
    int m;  // a seventh of their sum, as the decoding takes it
};

digit_widths widths_of_digit(ring_pos position, bool right_half)
{
    digit_widths d{};
    for (int i = 0; i < 4; ++i)
        d.a[i] = w(position, right_half ? 3 - i : i);
    d.m = (d.a[0] + d.a[1] + d.a[2] + d.a[3]) / 7;
    return d;
}

// Other measures of a digit than its own widths give: the module of the
// digit's whole run, and the ink-spread correction that the symbol's digits
// of certain reading show. NaN where there is none.
struct other_measures {
    double run_module = std::nan("");
    double correction = std::nan("");
};

int rounded(double v)
{
    return static_cast<int>(std::floor(v + 0.5));
}

// The values the digit at position would read as with one of its edge
// distances on the other side of the limit that it lies within `margin`
// modules of, or its bar sum within `bar_margin`, or as the other measures
// read it; their count. The first entry is the value read.
int digit_readings(ring_pos position, bool right_half, int correction, double margin, double bar_margin,
                   const other_measures &other, int readings[6])
{
    const digit_widths dw = widths_of_digit(position, right_half);
    const int *a = dw.a;
    const int m = dw.m;
    if (m == 0)
        return 0;
    const int t1 = ((a[2] + a[3]) * 2 / m + 1) / 2, t2 = ((a[1] + a[2]) * 2 / m + 1) / 2;
    const int bar = a[3] * 16 / m + a[1] * 16 / m + correction;
    int count = 0;
    readings[count++] = digit_value(t1, t2, bar, right_half);
    auto add = [&](int u1, int u2, int b) {
        const int v = digit_value(u1, u2, b, right_half);
        if (v >= 0 && std::find(readings, readings + count, v) == readings + count)
            readings[count++] = v;
    };
    // Distances from the rounding limits, in modules.
    const double d1 = static_cast<double>(a[2] + a[3]) / m - t1, d2 = static_cast<double>(a[1] + a[2]) / m - t2;
    if (0.5 - std::abs(d1) < margin)
        add(d1 > 0 ? t1 + 1 : t1 - 1, t2, bar);
    if (0.5 - std::abs(d2) < margin)
        add(t1, d2 > 0 ? t2 + 1 : t2 - 1, bar);
    if ((t1 == 3 || t1 == 4) && (t2 == 3 || t2 == 4)) {
        const int limit = t1 == t2 ? 48 : 64;
        if (std::abs(bar - limit - 0.5) / 16 < bar_margin)
            add(t1, t2, bar > limit ? limit : limit + 1);
    }
    // One edge between two digits moved by noise makes one a fraction of a
    // module short and the next as much long: each measured against its own
    // seven modules, an edge distance of one crosses a limit the other way
    // round from the next's, and both digits change with the check digit
    // holding. Against the module of the whole run the edge distances lie
    // where they were printed.
    if (other.run_module > 0)
        add(rounded((a[2] + a[3]) / other.run_module), rounded((a[1] + a[2]) / other.run_module), bar);
    if (!std::isnan(other.correction))
        add(t1, t2, a[3] * 16 / m + a[1] * 16 / m + static_cast<int>(std::lround(other.correction)));
    return count;
}

struct doubtful_digit {
    int index;        // in the values
    int readings[6];  // readings[0]: the value read
    int count;
};

// Whether a choice of other readings of the doubtful digits from the k-th
// on, with the values changed so far in `values`, makes another valid
// symbol.
bool other_symbol(int_array *values, char_array *text, const std::vector<doubtful_digit> &doubtful, size_t k,
                  bool changed)
{
    if (k == doubtful.size()) {
        if (!changed || ean_format(text, values) != 0 || ean_validate(values) != 0)
            return false;
        return ean_check_read(values, text) == ean_check_compute(values, text);
    }
    const doubtful_digit &d = doubtful[k];
    int32_t &slot = values->values[d.index];
    const int32_t read = slot;
    for (int i = 0; i < d.count; ++i) {
        slot = i == 0 ? read : read ^ (d.readings[i] ^ d.readings[0]);
        if (other_symbol(values, text, doubtful, k + 1, changed || i > 0)) {
            slot = read;
            return true;
        }
    }
    slot = read;
    return false;
}

// Where the main symbol of an EAN/UPC read from start lies in ring order:
// its near quiet zone, its elements and modules, and the first element
// and the index among the values of each of its digits, in ring order.
struct main_layout {
    ring_pos main;
    int elements, modules, digits;
    int per_run;     // digits of each run: 6 for UPC-E, a half's for EAN
    int first[12];   // ring offset from main
    int index[12];   // position among the values
    bool right[12];  // read as a right-half digit
};

bool layout_of_read(const int_array *chars, ring_pos start, main_layout *l)
{
    const int n = chars->length;
    const int32_t *v = chars->values;
    if (n < 8)
        return false;
    // A backward read that met an add-on first has the main symbol's near
    // quiet zone (the add-on gap) 14 or 32 elements on.
    const bool backward = engine().decoder.scan_direction == 2;
    l->main = n > 15 && backward ? ring_step(start, n == 19 ? 14 : 32) : start;
    if (v[7] == V_UPCE_END) {
        // Read backwards: the six-element guard first, the digits stored
        // last to first.
        l->elements = 33;
        l->modules = 51;
        l->digits = 6;
        l->per_run = 6;
        for (int k = 0; k < 6; ++k) {
            l->first[k] = (backward ? 7 : 4) + 4 * k;
            l->index[k] = backward ? 6 - k : 1 + k;
            l->right[k] = false;
        }
        return true;
    }
    if (n < 11)
        return false;
    // EAN-13 and EAN-8 read their first run as a left half and their
    // second as a right half in ring order; read backwards the values
    // between the guards are stored in reverse.
    const int half = v[5] == V_CENTRE ? 4 : 6;
    l->elements = 8 * half + 11;
    l->modules = 14 * half + 11;
    l->digits = 2 * half;
    l->per_run = half;
    for (int k = 0; k < 2 * half; ++k) {
        const bool right = k >= half;
        const int forward_index = right ? half + 2 + (k - half) : 1 + k;
        l->first[k] = right ? 4 + 4 * half + 5 + 4 * (k - half) : 4 + 4 * k;
        l->index[k] = backward ? 2 * half + 2 - forward_index : forward_index;
        l->right[k] = right;
    }
    return true;
}

}  // namespace

double ean_digit_width_error(const int_array *chars, ring_pos start)
{
    main_layout l{};
    if (!layout_of_read(chars, start, &l))
        return 0;
    const double x = static_cast<double>(ring_sum(ring_step(l.main, 1), l.elements)) / l.modules;
    if (x <= 0)
        return 7;
    double worst = 0;
    for (int k = 0; k < l.digits; ++k)
        worst = std::max(worst, std::abs(ring_sum(ring_step(l.main, l.first[k]), 4) / x - 7));
    return worst;
}

namespace {

// How far, in modules of bar sum, the ink-spread correction of a run of n
// digits from first may be from the spread printed. The correction takes
// the two elements on each side of the run for a module each, and the
// print's spread is the same on both sides. Where the two sides alone give
// corrections that differ, an edge of the elements on one side was moved
// (the edge after the first bar a scan meets lands late on a worn print: a
// guard space of a tenth of a module), and the correction of both sides is
// off by about half the difference: a 1 and a 7, or a 2 and an 8, whose bar
// sums lie within that of their limit read either way.
double correction_doubt(ring_pos first, int n)
{
    const int before = spread_correction(w(first, -2), w(first, -1));
    const int after = spread_correction(w(first, 4 * n), w(first, 4 * n + 1));
    return std::abs(before - after) / 32.0;
}

// Modules of bar in the number set A pattern of each digit; a set B or C
// digit has the rest of its seven.
constexpr int SET_A_BAR_MODULES[10] = {3, 3, 3, 5, 3, 3, 5, 5, 5, 3};

// Whether the widths of digit k in decoding order hold its bars where the
// bar sum is taken (its second element is a bar: an odd offset from the
// near quiet zone, a space) or its spaces, which ink spread narrows.
bool bar_sum_of_bars(const main_layout &l, int k)
{
    return (l.first[k] + (l.right[k] ? 2 : 1)) % 2 == 1;
}

// The ink spread that the digits of certain reading show (those whose edge
// distances alone name them), in sixteenths of a module of bar sum that
// every bar gains; NaN with fewer than two such digits. The run
// corrections rest on the two elements on each side of a run, whose edges
// a worn print moves (the guard space after the first bar a scan meets
// measures a tenth of a module, the centre guard's spaces half of one):
// taken for a module each they may be off by a module of bar sum, more
// than the doubt that their two sides' difference gives, and ones and
// sevens (twos and eights) swap in twos and fours with the check digit
// still holding.
double symbol_bar_gain(const main_layout &l)
{
    double sum = 0;
    int count = 0;
    for (int k = 0; k < l.digits; ++k) {
        const digit_widths dw = widths_of_digit(ring_step(l.main, l.first[k]), l.right[k]);
        if (dw.m == 0)
            continue;
        const int t1 = rounded_modules_2_to_5(dw.a[2] + dw.a[3], dw.m),
                  t2 = rounded_modules_2_to_5(dw.a[1] + dw.a[2], dw.m);
        if (t1 < 0 || t2 < 0 || ((t1 == 3 || t1 == 4) && (t2 == 3 || t2 == 4)))
            continue;
        const int digit = digit_from(t1, t2, 0);
        const int set_a = SET_A_BAR_MODULES[digit];
        const int nominal = 16 * ((t1 + t2) & 1 ? set_a : 7 - set_a);
        const int measured = dw.a[3] * 16 / dw.m + dw.a[1] * 16 / dw.m;
        sum += bar_sum_of_bars(l, k) ? measured - nominal : nominal - measured;
        ++count;
    }
    // One digit's bars carry the noise of its own four edges: two at least.
    return count >= 2 ? sum / count : std::nan("");
}

}  // namespace

bool ean_other_symbol_within(const int_array *chars, ring_pos start, double margin)
{
    main_layout l{};
    if (!layout_of_read(chars, start, &l))
        return false;
    const double gain = symbol_bar_gain(l);
    std::vector<doubtful_digit> doubtful;
    for (int k = 0; k < l.digits; ++k) {
        // The ink-spread correction of the digit's run, as the reading had it.
        const ring_pos run = ring_step(l.main, l.first[k] - 4 * (k % l.per_run));
        other_measures other;
        other.run_module = static_cast<double>(ring_sum(run, 4 * l.per_run)) / (7 * l.per_run);
        if (!std::isnan(gain))
            other.correction = bar_sum_of_bars(l, k) ? -gain : gain;
        doubtful_digit d{};
        d.index = l.index[k];
        d.count = digit_readings(ring_step(l.main, l.first[k]), l.right[k], run_correction(run, l.right[k], l.per_run),
                                 margin, std::max(margin, correction_doubt(run, l.per_run)), other, d.readings);
        if (d.count > 1)
            doubtful.push_back(d);
    }
    if (doubtful.empty())
        return false;
    // So many digits near another reading leave the symbol anyone's.
    if (doubtful.size() > 8)
        return true;
    int_array values{};
    intarray_init(&values, chars->length);
    for (int i = 0; i < chars->length; ++i)
        intarray_append(&values, chars->values[i]);
    char_array text{};
    chararray_init(&text, 64);
    const bool found = other_symbol(&values, &text, doubtful, 0, false);
    chararray_free(&text);
    intarray_free(&values);
    return found;
}

namespace {

// Normal guard before the digits: guard at g..g+2, first digit at g+3.
bool start_guard_ok(ring_pos g) { return pair_ok(w(g, 1) + w(g, 2), digit_x(g, 3)); }
// Normal guard after the digits: guard at g..g+2, last digit at g-4.
bool end_guard_ok(ring_pos g) { return pair_ok(w(g, 0) + w(g, 1), digit_x(g, -4)); }

bool centre_ok(ring_pos c)
{
    const int m = (digit_x(c, -4) + digit_x(c, 5)) / 2;
    for (int i = 0; i < 4; ++i)
        if (!pair_ok(w(c, i) + w(c, i + 1), m))
            return false;
    return true;
}

// The six-element UPC-E guard at g..g+5 next to the digit at digit.
bool upce_guard_ok(ring_pos g, ring_pos digit)
{
    const int m = digit_x(digit, 0);
    for (int i = 0; i < 5; ++i)
        if (!pair_ok(w(g, i) + w(g, i + 1), m))
            return false;
    return true;
}

// Add-on guard with m the first add-on digit's module: m < pair1 < 3m,
// 2m < pair2 < 4m, both narrower together than the gap before the guard.
// pair1 is the pair next to the gap.
bool addon_guard_test(int pair1, int pair2, int gap, int m)
{
    return m < pair1 && pair1 < 3 * m && 2 * m < pair2 && pair2 < 4 * m && pair1 + pair2 < gap;
}

// Forward: gap at p, guard p+1..p+3, first digit p+4.
bool addon_guard_forward(ring_pos p)
{
    return addon_guard_test(w(p, 1) + w(p, 2), w(p, 2) + w(p, 3), w(p, 0), digit_x(p, 4));
}

// Backward: first add-on digit at g-4..g-1, guard g..g+2, gap g+3.
bool addon_guard_backward(ring_pos g)
{
    return addon_guard_test(w(g, 2) + w(g, 1), w(g, 1) + w(g, 0), w(g, 3), digit_x(g, -4));
}

// Delineator at d, d+1 between the digits at d-4 and d+2.
bool delineator_ok(ring_pos d)
{
    const int pair2 = 2 * (w(d, 0) + w(d, 1));
    for (const int x : {digit_x(d, -4), digit_x(d, 2)})
        if (!(3 * x < pair2 && pair2 < 5 * x))
            return false;
    return true;
}

}  // namespace

// The quiet zone at position; offset names the four elements of the digit
// whose module sizes it (positive: the symbol follows, negative: it
// precedes); d the modules required; cls 0 none, 1 two elements, 2 half, 3 all.
bool ean_quiet_zone_ok(ring_pos position, int offset, int d, int cls)
{
    const int q = w(position, 0);
    if (cls == 0 || q >= timeout_units())
        return true;
    if (cls == 1) {
        const int side = offset > 0 ? w(position, 1) + w(position, 2) : w(position, -1) + w(position, -2);
        return q >= side;
    }
    const int x = sum4(position, offset) / 7;
    return cls == 2 ? q >= d * x / 2 : q >= d * x;
}

// ---------------------------------------------------------------------------
// Probe

namespace {

// Digits decoded by the probe one by one (no ink-spread correction, no test
// after the run, which need not end at a guard): false when one fails.
bool probe_digits(int *values, ring_pos first, int run_direction, int n)
{
    int reference = (w(first, -2) + w(first, -1)) / 2;
    for (int k = 0; k < n; ++k) {
        const ring_pos p = ring_step(first, 4 * k);
        const int x = digit_x(p, 0);
        if (widths_agree(x, reference, 1.5) != 0)
            return false;
        values[k] = ean_decode_digit(p, run_direction, false, 0);
        if (values[k] < 0)
            return false;
        reference = x;
    }
    return true;
}

int probe_forward(ring_pos p, int start, int avail)
{
    const int count = (start >> 4) & 7;
    const int offset = (start & 0xC) ? 4 : 0;
    if (avail < std::max(8, offset + 4 * count))
        return 0;
    if (!ean_quiet_zone_ok(p, 4, 7, start & 3))
        return 0;
    if ((start & 0x8) && !start_guard_ok(ring_step(p, 1)))
        return 0;
    if (count == 0)
        return 15;
    int v[8];
    if (!probe_digits(v, ring_step(p, offset), 1, count))
        return 0;
    const bool first_odd = v[0] & 0x10;
    bool later_even = false, later_odd = false;
    for (int k = 1; k < count; ++k) {
        if (v[k] & 0x10)
            later_odd = true;
        else
            later_even = true;
    }
    if (first_odd && later_even)
        return 12;
    if (!first_odd && later_odd)
        return 8;
    if (start & 0x40)
        return 3;
    return 15;
}

int probe_upce_backward(ring_pos p, int start, int avail)
{
    const int count = (start >> 4) & 7;
    const int offset = (start & 0xC) ? 7 : 0;
    if (avail < std::max(11, offset + 4 * count))
        return 0;
    const int cls = (start & 0x2) ? (start & 3) : 1;
    if (!ean_quiet_zone_ok(p, 7, 7, cls))
        return 0;
    if ((start & 0x8) && !upce_guard_ok(ring_step(p, 1), ring_step(p, 7)))
        return 0;
    int v[8];
    if (count > 0 && !probe_digits(v, ring_step(p, offset), 2, count))
        return 0;
    return 128;
}

int probe_addon_first(ring_pos p, int start, int avail)
{
    const int count = (start >> 4) & 7;
    if (avail < 5 || !ean_quiet_zone_ok(p, 1, 5, start & 3))
        return 0;
    int answer = 0x70;
    auto digit_ok = [&](ring_pos q, bool right) {
        return ring_distance(q, p) + 4 <= avail && ean_decode_digit(q, 2, right, 0) >= 0;
    };
    for (int i = 0; i < count; ++i) {
        const ring_pos s = ring_step(p, 1 + 6 * i);
        if (answer & 0x40) {
            if (!digit_ok(s, false)) {
                if (i <= 1)
                    return 0;
                answer &= ~0x40;
            } else if (i <= 2) {
                const ring_pos d = ring_step(s, 4);
                const bool ok = ring_distance(d, p) + 6 <= avail && delineator_ok(d);
                if (!ok) {
                    if (i == 0)
                        return 0;
                    answer &= ~0x40;
                }
            }
        }
        if (i == 2) {
            // Behind a 2-digit add-on: its guard at p+11, the gap at p+14,
            // then the main symbol's end guard read backwards.
            const ring_pos g = ring_step(s, -2);
            if (ring_distance(g, p) + 4 > avail || !addon_guard_backward(g)) {
                answer &= ~0x30;
            } else {
                const ring_pos main = ring_step(g, 3);
                if (ring_distance(main, p) + 11 > avail || !upce_guard_ok(ring_step(main, 1), ring_step(main, 7)))
                    answer &= ~0x10;
                if (ring_distance(main, p) + 8 > avail || !start_guard_ok(ring_step(main, 1)))
                    answer &= ~0x20;
            }
        }
        if (i == 3) {
            // The first main digit: UPC-E after its six-element guard, EAN
            // after its three-element guard.
            const ring_pos main = ring_step(p, 14);
            if (!digit_ok(ring_step(main, 7), true))
                answer &= ~0x10;
            if (!digit_ok(ring_step(main, 4), true))
                answer &= ~0x20;
        }
    }
    return answer;
}

}  // namespace

int ean_probe(ring_pos position, int start)
{
    const int avail = ring_pending(position);
    return probe_forward(position, start, avail) | probe_upce_backward(position, start, avail) |
           probe_addon_first(position, start, avail);
}

// ---------------------------------------------------------------------------
// Structure mask and readers

int ean_structure_mask(int answer, ring_pos start, ring_pos end, int struc)
{
    const int L = ring_distance(end, start);
    if (L <= 32)
        return 0;
    const bool end_tests = struc & 0x4;
    auto at = [&](int n) { return ring_step(start, n); };
    auto centre = [&](int n) { return L > n + 8 && centre_ok(at(n)); };
    auto guard = [&](int n) { return !end_tests || (L > n + 3 && end_guard_ok(at(n))); };
    auto upce_end = [&](int n) { return !end_tests || (L > n + 6 && upce_guard_ok(at(n), at(n - 4))); };

    int mask = 0;
    if ((answer & 0x3) && L >= 43 && centre(20) && guard(41))
        mask |= 1 << 7;
    if ((answer & 0x7) && L > 58 && centre(28) && guard(57))
        mask |= 1 << 4;
    if ((answer & 0x8) && L > 32 && upce_end(28))
        mask |= 1 << 8;
    if ((answer & 0x80) && L > 32 && guard(31))
        mask |= 1 << 9;
    if (answer & 0x40) {
        if (L > 64 && guard(63))
            mask |= 1 << 3;
        if (L > 74 && centre(52) && guard(73))
            mask |= 1 << 1;
        if (L > 90 && centre(60) && guard(89))
            mask |= 1 << 0;
    }
    if ((answer & 0x20)) {
        if (L > 56 && centre(34) && guard(55))
            mask |= 1 << 5;
        if (L > 72 && centre(42) && guard(71))
            mask |= 1 << 2;
    }
    if ((answer & 0x10) && L > 46 && guard(45))
        mask |= 1 << 6;
    return mask;
}

namespace {

void append_values(int_array *chars, const int *values, int n)
{
    for (int i = 0; i < n; ++i)
        intarray_append(chars, values[i]);
}

bool any_missing(const int *values, int n)
{
    return std::any_of(values, values + n, [](int v) { return v == -1; });
}

// Valid UPC-E parity: digits 2 to 6 give a check digit for the number
// system of digit 1.
bool upce_parity_valid(const int *digits)
{
    int pattern = 0;
    for (int i = 1; i < 6; ++i)
        pattern = pattern << 1 | ((digits[i] & 0x10) ? 1 : 0);
    if (digits[0] & 0x10)
        pattern ^= 0x1F;
    return ean_parity_digit(pattern) >= 0;
}

// Whether the eight values of a UPC-E read (start, six digits, end) pass
// the checks struc asks for: bit 0 no value missing, bit 1 six digits of
// the left-hand sets whose parities give a number system and check digit.
bool upce_values_accepted(const int *v, int struc)
{
    if ((struc & 0x1) && any_missing(v, 8))
        return false;
    if (struc & 0x2) {
        for (int i = 1; i <= 6; ++i)
            if (v[i] == -1 || (v[i] & 0x20))
                return false;
        if (!upce_parity_valid(v + 1))
            return false;
    }
    return true;
}

// EAN-13 (half = 6) or EAN-8 (half = 4) from the near quiet zone p.
ring_pos ean_main_read(int_array *chars, ring_pos p, ring_pos end, int struc, int half)
{
    const int length = 4 + 8 * half + 5 + 3;   // 60 or 44
    if (ring_distance(end, p) < length)
        return p;
    const int n = 2 * half + 3;
    int v[15];
    const int centre_at = 4 + 4 * half;
    v[0] = start_guard_ok(ring_step(p, 1)) ? V_START : -1;
    ean_read_digits(v + 1, ring_step(p, 4), 1, false, half);
    v[half + 1] = centre_ok(ring_step(p, centre_at)) ? V_CENTRE : -1;
    ean_read_digits(v + half + 2, ring_step(p, centre_at + 5), 1, true, half);
    v[n - 1] = end_guard_ok(ring_step(p, length - 3)) ? V_END : -1;
    if ((struc & 0x1) && any_missing(v, n))
        return p;

    if (v[1] != -1 && (v[1] & 0x10)) {
        engine().decoder.scan_direction = 1;
    } else {
        // Read from its end: the right half came first.
        std::reverse(v + 1, v + n - 1);
        for (int i = 1; i < n - 1; ++i)
            if (i != half + 1 && v[i] != -1)
                v[i] ^= 0x30;
        engine().decoder.scan_direction = 2;
    }
    if (struc & 0x2) {
        for (int i = 1; i <= half; ++i) {
            const bool ok = half == 4 ? (v[i] & 0x30) == 0x10 : !(v[i] & 0x20);
            if (v[i] == -1 || !ok)
                return p;
        }
        for (int i = half + 2; i < n - 1; ++i)
            if (v[i] == -1 || (v[i] & 0x30) != 0x30)
                return p;
    }
    append_values(chars, v, n);
    return ring_step(p, length);
}

ring_pos upce_read_forward(int_array *chars, ring_pos p, ring_pos end, int struc)
{
    if (ring_distance(end, p) < 34)
        return p;
    int v[8];
    v[0] = start_guard_ok(ring_step(p, 1)) ? V_START : -1;
    ean_read_digits(v + 1, ring_step(p, 4), 1, false, 6);
    v[7] = upce_guard_ok(ring_step(p, 28), ring_step(p, 24)) ? V_UPCE_END : -1;
    if (!upce_values_accepted(v, struc))
        return p;
    engine().decoder.scan_direction = 1;
    append_values(chars, v, 8);
    return ring_step(p, 34);
}

int upce_class(int struc) { return (struc & 0x20) ? (struc >> 4) & 3 : 1; }

ring_pos upce_read_backward(int_array *chars, ring_pos p, ring_pos end, int struc)
{
    if (ring_distance(end, p) < 34)
        return p;
    int v[8];
    v[7] = upce_guard_ok(ring_step(p, 1), ring_step(p, 7)) ? V_UPCE_END : -1;
    ean_read_digits(v + 1, ring_step(p, 7), 2, false, 6);
    v[0] = end_guard_ok(ring_step(p, 31)) ? V_START : -1;
    if (!upce_values_accepted(v, struc))
        return p;
    const ring_pos returned = ring_step(p, 34);
    if (!ean_quiet_zone_ok(returned, -8, 9, upce_class(struc)))
        return p;
    engine().decoder.scan_direction = 2;
    append_values(chars, v, 8);
    return returned;
}

// The last digit of the main symbol that ends at its far quiet zone r.
ring_pos main_last_digit(const int_array *chars, ring_pos r)
{
    return ring_step(r, chars->length == 8 ? -10 : -7);
}

void pad_for_addon(int_array *chars)
{
    while (chars->length < ADDON_GUARD_AT)
        intarray_append(chars, V_FILLER);
}

int addon_flags() { return engine().settings.symbology[SYMB_EAN].flags; }

}  // namespace

// Reads an add-on after the main symbol, whose far quiet zone (the add-on
// gap) is p. The position after the add-on, or p when there is none.
ring_pos ean_read_addon(int_array *chars, ring_pos p, ring_pos end, int struc)
{
    // The guard, the first digit and the delineator after it (whose widths
    // correct the digit) must lie within the symbol's elements.
    if (ring_distance(end, p) < 10 || !addon_guard_forward(p))
        return p;
    const int main_length = chars->length;
    if (main_length != 8 && main_length != 11 && main_length != 15)
        return p;
    const int main_x = digit_x(main_last_digit(chars, p), 0);

    auto fail = [&]() {
        chars->length = main_length;
        return p;
    };
    pad_for_addon(chars);
    intarray_append(chars, V_ADDON_GUARD);

    const ring_pos first = ring_step(p, 4);
    const int correction = spread_correction(w(p, 2) + w(p, 8), w(p, 1) + w(p, 9));
    const int d1 = ean_decode_digit(first, 1, false, correction);
    if ((struc & 0x1) && d1 == -1)
        return fail();
    int previous_x = digit_x(first, 0);
    if (widths_agree(previous_x, main_x, 2.5) != 0)
        return fail();
    intarray_append(chars, d1);

    int digits = 1;
    ring_pos pos = ring_step(p, 8);
    ring_pos after_two = pos;
    int length_after_two = chars->length;
    while (digits < 5) {
        if (ring_distance(end, pos) < 6)
            break;
        const int delineator = delineator_ok(pos) ? V_DELINEATOR : -1;
        const ring_pos q = ring_step(pos, 2);
        const int x = digit_x(q, 0);
        if (widths_agree(x, previous_x, 1.2) != 0)
            break;
        const int d = ean_decode_digit(q, 1, false, spread_correction(w(pos, 0), w(pos, 1)));
        if ((struc & 0x1) && (d == -1 || delineator == -1))
            break;
        intarray_append(chars, delineator);
        intarray_append(chars, d);
        ++digits;
        previous_x = x;
        pos = ring_step(q, 4);
        if (digits == 2) {
            after_two = pos;
            length_after_two = chars->length;
        }
    }
    if (digits == 1)
        return fail();
    if ((digits == 3 || digits == 4) && !(struc & 0x8)) {
        digits = 2;
        pos = after_two;
        chars->length = length_after_two;
    }
    if (!ean_quiet_zone_ok(pos, -4, 5, (struc >> 4) & 3))
        return fail();
    if (digits != 2 && digits != 5 && !(addon_flags() & 0x40))
        return fail();
    return pos;
}

// Reads the add-on that a backward read met first: its far end at p, the
// main symbol's near quiet zone (the gap) at main. True when it read.
bool ean_read_addon_backward(int_array *chars, ring_pos p, ring_pos main, int struc)
{
    const int span = ring_distance(main, p);
    const int k = span == 14 ? 2 : span == 32 ? 5 : 0;
    if (k == 0)
        return false;
    const int main_length = chars->length;
    // Digit j (1 = next to the main symbol) lies at p + 1 + 6 (k - j).
    auto digit_at = [&](int j) { return ring_step(p, 1 + 6 * (k - j)); };
    const int main_x = digit_x(main, chars->length == 8 ? 7 : 4);

    pad_for_addon(chars);
    const ring_pos guard = ring_step(main, -3);
    intarray_append(chars, addon_guard_backward(guard) ? V_ADDON_GUARD : -1);
    int previous_x = main_x;
    double factor = 2.5;
    bool ok = true;
    for (int j = 1; j <= k && ok; ++j) {
        const ring_pos q = digit_at(j);
        const int x = digit_x(q, 0);
        if (widths_agree(x, previous_x, factor) != 0)
            ok = false;
        previous_x = x;
        factor = 1.2;
        // In ring order a backward digit reads dark, light, dark, light, so
        // its "bar sum" sums light elements: the delineator next to it
        // (dark, light) corrects with the opposite sign to a forward digit.
        const ring_pos pair = j == k ? ring_step(q, 4) : ring_step(q, -2);
        const int d = ean_decode_digit(q, 2, false, spread_correction(w(pair, 0), w(pair, 1)));
        if (j > 1)
            intarray_append(chars, delineator_ok(ring_step(q, 4)) ? V_DELINEATOR : -1);
        intarray_append(chars, d);
    }
    if (ok && (struc & 0x1))
        for (int i = main_length; i < chars->length; ++i)
            if (chars->values[i] == -1)
                ok = false;
    if (ok && chars->length != 19 && chars->length != 25)
        ok = false;
    if (!ok)
        chars->length = main_length;
    return ok;
}

namespace {

ring_pos main_reader(int kind, int_array *chars, ring_pos p, ring_pos end, int struc)
{
    switch (kind) {
    case 13:
        return ean_main_read(chars, p, end, struc, 6);
    case 8:
        return ean_main_read(chars, p, end, struc, 4);
    default:
        return upce_read_backward(chars, p, end, struc);
    }
}

// One of the six readings that meet the add-on first.
ring_pos read_addon_first(int_array *chars, ring_pos start, ring_pos end, int struc, int kind, int addon_span)
{
    const ring_pos main = ring_step(start, addon_span);
    if (ring_distance(end, start) <= addon_span)
        return start;
    const ring_pos returned = main_reader(kind, chars, main, end, struc);
    if (returned == main || engine().decoder.scan_direction != 2 ||
        !ean_read_addon_backward(chars, start, main, struc)) {
        chars->length = 0;
        engine().decoder.scan_direction = 1;
        return start;
    }
    return returned;
}

ring_pos read_main_then_addon(int_array *chars, ring_pos start, ring_pos end, int struc, int kind)
{
    ring_pos returned;
    if (kind == 0) {
        returned = upce_read_forward(chars, start, end, struc);
    } else {
        returned = ean_main_read(chars, start, end, struc, kind == 13 ? 6 : 4);
    }
    if (returned == start)
        return start;
    if (engine().decoder.scan_direction == 1) {
        const ring_pos after = ean_read_addon(chars, returned, end, struc);
        if (after != returned)
            return after;
    }
    bool quiet;
    if (kind == 0)
        quiet = ean_quiet_zone_ok(returned, -11, 7, upce_class(struc));
    else
        quiet = ean_quiet_zone_ok(returned, -8, kind == 13 && engine().decoder.scan_direction == 2 ? 11 : 7,
                                  (struc >> 4) & 3);
    if (!quiet) {
        chars->length = 0;
        engine().decoder.scan_direction = 1;
        return start;
    }
    return returned;
}

}  // namespace

ring_pos ean_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc)
{
    int reading = 0;
    return ean_scan_readings(chars, start, end, direction, struc, &reading);
}

ring_pos ean_scan_readings(int_array *chars, ring_pos start, ring_pos end, int direction, int struc, int *reading)
{
    const int mask = ean_structure_mask(direction, start, end, struc);
    chars->length = 0;
    if (mask == 0)
        return start;
    engine().decoder.scan_direction = 1;
    for (int bit = *reading; bit <= 9; ++bit) {
        if (!(mask & (1 << bit)))
            continue;
        chars->length = 0;
        ring_pos r = start;
        switch (bit) {
        case 0: r = read_addon_first(chars, start, end, struc, 13, 32); break;
        case 1: r = read_addon_first(chars, start, end, struc, 8, 32); break;
        case 2: r = read_addon_first(chars, start, end, struc, 13, 14); break;
        case 3: r = read_addon_first(chars, start, end, struc, 0, 32); break;
        case 4: r = read_main_then_addon(chars, start, end, struc, 13); break;
        case 5: r = read_addon_first(chars, start, end, struc, 8, 14); break;
        case 6: r = read_addon_first(chars, start, end, struc, 0, 14); break;
        case 7: r = read_main_then_addon(chars, start, end, struc, 8); break;
        case 8: r = read_main_then_addon(chars, start, end, struc, 0); break;
        case 9: r = upce_read_backward(chars, start, end, struc); break;
        default: break;
        }
        if (r != start) {
            chars->tag2 = ring_distance(r, start);
            *reading = bit;
            return r;
        }
    }
    chars->length = 0;
    *reading = 10;
    return start;
}

// ---------------------------------------------------------------------------
// Format and validation

namespace {

char digit_byte(int v) { return is_digit_value(v) ? static_cast<char>('0' + (v & 0xF)) : static_cast<char>(0xFF); }

int first_error(int current, int code) { return current != 0 ? current : code; }

}  // namespace

int upce_expand(char_array *text, const int_array *chars)
{
    const int *v = chars->values;
    int code = 0;
    int d[7] = {};
    for (int i = 1; i <= 6; ++i) {
        if (v[i] == -1)
            code = first_error(code, ERR_BAD_CHAR);
        else if ((v[i] & 0xF) > 9)
            code = first_error(code, ERR_BAD_DIGIT);
        d[i] = v[i] & 0xF;
    }
    auto b = [&](int i) { return digit_byte(v[i]); };
    const bool system_one = v[1] != -1 && (v[1] & 0x10);
    chararray_append(text, '0');
    chararray_append(text, system_one ? '1' : '0');
    const int e = d[6];
    bool invalid = false;
    char body[10];
    if (v[6] == -1 || e <= 2) {
        const char x[10] = {b(1), b(2), b(6), '0', '0', '0', '0', b(3), b(4), b(5)};
        std::copy(x, x + 10, body);
    } else if (e == 3) {
        const char x[10] = {b(1), b(2), b(3), '0', '0', '0', '0', '0', b(4), b(5)};
        std::copy(x, x + 10, body);
        invalid = d[3] <= 2;
    } else if (e == 4) {
        const char x[10] = {b(1), b(2), b(3), b(4), '0', '0', '0', '0', '0', b(5)};
        std::copy(x, x + 10, body);
        invalid = d[4] == 0;
    } else {
        const char x[10] = {b(1), b(2), b(3), b(4), b(5), '0', '0', '0', '0', b(6)};
        std::copy(x, x + 10, body);
        invalid = d[5] == 0;
    }
    // A digit that makes the expansion ambiguous: the text marks it in the
    // run of zeros (the ninth character) and the structure is invalid.
    if (invalid) {
        body[6] = '?';
        code = first_error(code, ERR_STRUCTURE);
    }
    for (const char c : body)
        chararray_append(text, c);

    int pattern = 0;
    bool missing = false;
    for (int i = 2; i <= 6; ++i) {
        missing |= v[i] == -1;
        pattern = pattern << 1 | ((v[i] & 0x10) ? 1 : 0);
    }
    if (system_one)
        pattern ^= 0x1F;
    const int check = missing || v[1] == -1 ? -1 : ean_parity_digit(pattern);
    if (check < 0) {
        chararray_append(text, static_cast<char>(0xFF));
        code = first_error(code, ERR_EAN_PARITY);
    } else {
        chararray_append(text, static_cast<char>('0' + check));
    }
    return code;
}

int ean_format(char_array *text, const int_array *chars)
{
    text->length = 0;
    const int n = chars->length;
    const int *v = chars->values;
    if (n < 8)
        return ERR_TOO_SHORT;
    int code = 0;
    if (v[7] == V_CENTRE && n >= 15) {
        int pattern = 0;
        for (int i = 1; i <= 6; ++i)
            pattern = pattern << 1 | ((v[i] != -1 && !(v[i] & 0x10)) ? 1 : 0);
        if (pattern == 0) {
            chararray_append(text, '0');
        } else {
            const int first = ean_parity_digit(pattern);
            if (first <= 0) {   // entry 0 serves the 5-digit add-on only
                chararray_append(text, static_cast<char>(0xFF));
                code = ERR_EAN_PARITY;
            } else {
                chararray_append(text, static_cast<char>('0' + first));
            }
        }
        for (int i = 1; i <= 13; ++i)
            if (i != 7)
                chararray_append(text, digit_byte(v[i]));
        text->tag = 3;
    } else if (v[7] == V_UPCE_END) {
        code = upce_expand(text, chars);
        text->tag = 1;
    } else {
        if (n < 11)
            return ERR_TOO_SHORT;
        for (int i = 1; i <= 9; ++i)
            if (i != 5)
                chararray_append(text, digit_byte(v[i]));
        if (n > 15)
            code = ERR_UNEXPECTED_ADDON;
        text->tag = 2;
    }
    if (n > 15) {
        chararray_append(text, ' ');
        for (int i = ADDON_FIRST; i < n; i += 2)
            chararray_append(text, digit_byte(v[i]));
    }
    return code;
}

int ean_validate(const int_array *chars)
{
    const int n = chars->length;
    const int *v = chars->values;
    if (n == 0)
        return ERR_EMPTY;
    if (n < 8)
        return ERR_TOO_SHORT;
    if (v[0] == -1)
        return ERR_BAD_START;
    if (v[0] != V_START)
        return ERR_NO_START;
    const bool ean8 = v[5] == V_CENTRE;
    const int half = ean8 ? 4 : 6;
    for (int i = 1; i <= half; ++i) {
        if (v[i] == -1)
            return ERR_BAD_CHAR;
        if ((v[i] & 0xF) > 9)
            return ERR_BAD_DIGIT;
    }
    const int after = v[half + 1];
    if (after != V_UPCE_END) {
        if (after != V_CENTRE)
            return ERR_BAD_CENTRE;
        const int close = 2 * half + 2;
        if (n <= close)
            return ERR_BAD_STOP;
        for (int i = half + 2; i < close; ++i) {
            if (v[i] == -1)
                return ERR_BAD_CHAR;
            if (!(v[i] & 0x10))
                return ERR_EAN_PARITY;
            if ((v[i] & 0xF) > 9)
                return ERR_BAD_DIGIT;
        }
        if (v[close] == -1)
            return ERR_BAD_STOP;
        if (v[close] != V_END)
            return ERR_NO_STOP;
    }
    if (n > 15) {
        if (n != 19 && n != 25)
            return ERR_ADDON_LENGTH;
        if (v[ADDON_GUARD_AT] == -1)
            return ERR_BAD_START;
        if (v[ADDON_GUARD_AT] != V_ADDON_GUARD)
            return ERR_ADDON;
        for (int i = ADDON_FIRST; i < n; ++i) {
            if ((i - ADDON_FIRST) & 1) {
                if (v[i] != V_DELINEATOR)
                    return ERR_ADDON;
            } else {
                if (v[i] == -1)
                    return ERR_BAD_CHAR;
                if (v[i] & 0x20)
                    return ERR_EAN_PARITY;
                if ((v[i] & 0xF) > 9)
                    return ERR_BAD_DIGIT;
            }
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Measurement

namespace {

// Lookup of a digit from its two edge distances in modules and its bar
// modules; bit 4 set for odd parity.
int ean_digit_lookup(const int *modules_of, int count, float bar_modules)
{
    if (count != 2)
        return -1;
    const int t1 = modules_of[0], t2 = modules_of[1];
    // The table's 48 and 64 sixteenths are 3 and 4 modules here.
    const int bar = bar_modules > 4 ? 65 : bar_modules > 3 ? 49 : 48;
    int v = digit_from(t1, t2, bar);
    if (v < 0)
        return -1;
    if ((t1 + t2) & 1)
        v |= 0x10;
    return v;
}

struct measured_layout {
    int main = 0;    // 34 UPC-E, 44 EAN-8, 60 EAN-13
    int addon = 0;   // 0, 2 or 5 digits
};

measured_layout layout_of(int elements)
{
    switch (elements) {
    case 34: return {34, 0};
    case 44: return {44, 0};
    case 48: return {34, 2};
    case 58: return {44, 2};
    case 60: return {60, 0};
    case 66: return {34, 5};
    case 74: return {60, 2};
    case 76: return {44, 5};
    case 92: return {60, 5};
    default: break;
    }
    if (elements <= 33) return {};
    if (elements <= 43) return {34, 0};
    if (elements <= 47) return {44, 0};
    if (elements <= 57) return {34, 2};
    if (elements <= 59) return {44, 2};
    if (elements <= 65) return {60, 0};
    if (elements <= 73) return {34, 5};
    if (elements <= 75) return {60, 2};
    if (elements <= 91) return {44, 5};
    return {60, 5};
}

struct ean_measurer {
    char_measure *cm;
    int count = 0;

    bool fits(int first, int n) const { return first >= 0 && first + n <= cm->bar_count + 1; }

    float digit_width(int first) const
    {
        float w4[4];
        bar_widths(cm, first, 4, w4);
        return w4[0] + w4[1] + w4[2] + w4[3];
    }

    bool digit(int first, bool reversed, bool right)
    {
        if (!fits(first, reversed ? 5 : 4) || count >= 1024)
            return false;
        float widths[5];
        bar_widths(cm, first, 5, widths);
        char_info *info = &cm->chars[count++];
        edge_measure m{};
        measure_edge_char(info, &m, widths, 2, 5, 7, reversed, ean_digit_lookup);
        int value = static_cast<int32_t>(info->value);
        const float S = info->total_width;
        float decodability = 0;
        if (value != -1 && S > 0) {
            float smallest = 1e30f;
            for (int i = 0; i < m.count; ++i)
                for (int j = 0; j < 5; ++j)
                    smallest = std::min(smallest, std::fabs(m.distances[i] - m.thresholds[j]));
            decodability = 2 * 7 * smallest / S;
            const int d = value & 0xF;
            if (d == 1 || d == 2 || d == 7 || d == 8) {
                const float t = ((m.modules_of[0] + m.modules_of[1]) & 1) ? 4.0f : 3.0f;
                decodability = std::min(decodability, 0.8666667f * std::fabs(7 * info->bar_sum / S - t));
            }
        }
        if (value != -1 && right)
            value ^= 0x30;
        info->value = static_cast<uint32_t>(value);
        info->decodability = value == -1 ? 0 : decodability;
        return true;
    }

    // A guard's decodability against the digit of width W.
    float guard_against(int first, int elements, float W, float low, float high) const
    {
        if (W <= 0)
            return 0;
        float widths[6];
        bar_widths(cm, first, elements, widths);
        const float t1 = W * low / 7, t2 = W * high / 7;
        float smallest = 1e30f;
        for (int i = 0; i + 1 < elements; ++i) {
            const float e = widths[i] + widths[i + 1];
            smallest = std::min({smallest, std::fabs(e - t1), std::fabs(e - t2)});
        }
        return std::min(1.0f, 2 * 7 * smallest / W);
    }

    bool guard(int value, int first, int elements, int neighbour, int other_neighbour = -1)
    {
        if (!fits(first, elements) || count >= 1024)
            return false;
        char_info *info = &cm->chars[count++];
        info->value = static_cast<uint32_t>(value);
        float widths[6];
        bar_widths(cm, first, elements, widths);
        info->total_width = 0;
        for (int i = 0; i < elements; ++i)
            info->total_width += widths[i];
        const bool addon_part = value == V_ADDON_GUARD || value == V_DELINEATOR;
        if (addon_part && (engine().settings.symbology[SYMB_EAN].flags & 0x20)) {
            info->decodability = 1;
            return true;
        }
        const float low = value == V_ADDON_GUARD ? 2.5f : 1.5f;
        const float high = low + 1.0f;
        float d = guard_against(first, elements, digit_width(neighbour), low, high);
        if (other_neighbour >= 0)
            d = std::min(d, guard_against(first, elements, digit_width(other_neighbour), low, high));
        info->decodability = d;
        return true;
    }
};

}  // namespace

int ean_measure(char_measure *cm, decode_params *, int tag)
{
    const int n = cm->bar_count;
    const measured_layout layout = layout_of(tag > 0 && tag <= n ? tag : n);
    if (layout.main == 0)
        return 0;
    ean_measurer m{cm};
    const int half = layout.main == 60 ? 6 : layout.main == 44 ? 4 : 0;
    bool going = true;
    if (half) {
        const int centre = 4 + 4 * half;
        going = m.guard(V_START, 1, 3, 4);
        for (int k = 0; k < half && going; ++k)
            going = m.digit(4 + 4 * k, true, false);
        going = going && m.guard(V_CENTRE, centre, 5, centre - 4, centre + 5);
        for (int k = 0; k < half && going; ++k)
            going = m.digit(centre + 5 + 4 * k, false, true);
        going = going && m.guard(V_END, layout.main - 3, 3, layout.main - 7);
    } else {
        going = m.guard(V_START, 1, 3, 4);
        for (int k = 0; k < 6 && going; ++k)
            going = m.digit(4 + 4 * k, true, false);
        going = going && m.guard(V_UPCE_END, 28, 6, 24);
    }
    if (going && layout.addon) {
        const int gap = layout.main;
        going = m.guard(V_ADDON_GUARD, gap + 1, 3, gap + 4);
        for (int j = 0; j < layout.addon && going; ++j) {
            const int digit = gap + 4 + 6 * j;
            if (j > 0)
                going = m.guard(V_DELINEATOR, digit - 2, 2, digit - 6);
            going = going && m.digit(digit, true, false);
        }
    }
    return m.count;
}

// ---------------------------------------------------------------------------
// Element patterns

namespace {

// Set A patterns with dark modules as set bits, which are the set C
// patterns with light modules as set bits.
constexpr int set_c_light[10] = {0x0D, 0x19, 0x13, 0x3D, 0x23, 0x31, 0x2F, 0x3B, 0x37, 0x0B};

int reverse7(int bits)
{
    int r = 0;
    for (int i = 0; i < 7; ++i)
        if (bits & (1 << i))
            r |= 1 << (6 - i);
    return r;
}

int zero_bits(int bits, int modules)
{
    int zeros = 0;
    for (int i = 0; i < modules; ++i)
        zeros += !(bits & (1 << i));
    return zeros;
}

void set_item(element_item *item, int count, int advance, int modules, int pattern, float bar_modules)
{
    item->element_count = static_cast<uint16_t>(count);
    item->advance = static_cast<uint16_t>(advance);
    item->modules = static_cast<uint16_t>(modules);
    item->pattern = pattern;
    item->bar_modules = bar_modules;
}

}  // namespace

void ean_char_pattern(element_item *item, int value)
{
    *item = element_item{};
    item->value = static_cast<uint32_t>(value);
    switch (value) {
    case V_START:
    case V_END: set_item(item, 3, 3, 3, 2, 2.0f); return;
    case V_CENTRE: set_item(item, 5, 5, 5, 21, 2.0f); return;
    case V_UPCE_END: set_item(item, 6, 6, 6, 42, 3.0f); return;
    case V_ADDON_GUARD: set_item(item, 3, 4, 4, 4, 3.0f); return;   // the gap comes first
    case V_DELINEATOR: set_item(item, 2, 2, 2, 2, 1.0f); return;
    default: break;
    }
    if (!is_digit_value(value))
        return;
    const int d = value & 0xF;
    const int c = set_c_light[d];
    int pattern;
    switch (value & 0x30) {
    case 0x30: pattern = c; break;
    case 0x10: pattern = ~c & 0x7F; break;
    case 0x00: pattern = reverse7(c); break;
    default: pattern = reverse7(~c & 0x7F); break;
    }
    const float e = ((value & 0x30) == 0x00 || (value & 0x30) == 0x30) ? 1.0f / 13 : -1.0f / 13;
    float bars = static_cast<float>(zero_bits(pattern, 7));
    if (d == 1 || d == 2)
        bars += 2 * e;
    else if (d == 7 || d == 8)
        bars -= 2 * e;
    set_item(item, 4, 4, 7, pattern, bars);
}

int ean_init() { return 0; }
void ean_exit() {}

}  // namespace kestrel
