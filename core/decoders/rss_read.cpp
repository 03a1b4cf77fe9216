// GS1 DataBar reading: DataBar-14 whole or one row of its stacked forms,
// Limited, and Expanded (whole or one row of the stacked form), from the
// element ring in either direction.
//
// Ring layout of a DataBar-14 read forwards from its near quiet zone p: the
// guard bar p+1, the left half from p+2 (outside character, finder at p+10,
// inside character read backwards), the right half from p+23 (inside
// character, finder read backwards, outside character read backwards), the
// guard p+44, p+45. A scan that meets the symbol from its end, or a stacked
// lower row, starts at the guard's bar: its one-module space is the element
// after the position. Expanded pairs repeat the half's shape every 21
// elements; Limited has three fourteen-element characters from p+2.
#include "rss.h"

#include <algorithm>

namespace kestrel {

namespace {

int w(ring_pos p, int n = 0) { return ring_width(p, n); }

uint32_t colour_at(ring_pos p) { return ring_mark_at(p) == MARK_DARK ? RSS_DARK : 0; }

// Elements from p that lie before end.
int available(ring_pos p, ring_pos end) { return ring_distance(end, p); }

void ring_widths(ring_pos p, int n, bool reversed, double *out)
{
    for (int i = 0; i < n; ++i)
        out[i] = w(p, reversed ? n - 1 - i : i);
}

}  // namespace

// Finder shapes of the five elements from position: bit 0 forward (the
// wide pair second and third), bit 1 backward.
int rss_finder_test(ring_pos position)
{
    double widths[5];
    ring_widths(position, 5, false, widths);
    return rss_finder_shape(widths);
}

// The finder number of the five elements from position read in the
// direction (2: last element first); -1 when they form no finder of the
// kind.
int rss_decode_finder(ring_pos position, int direction, bool expanded)
{
    double widths[5];
    ring_widths(position, 5, direction == 2, widths);
    return rss_finder_of(widths, expanded);
}

// The value of a character of `kind` modules whose elements start at
// position (read last first when reversed), checked against the width F of
// its finder's fourteen-module part (0: no check); -1 when it is none.
int rss_decode_char(ring_pos position, int F, int kind, bool reversed)
{
    double widths[14];
    ring_widths(position, kind == RSS_LTD_CHAR ? 14 : 8, reversed, widths);
    return rss_char_of(widths, kind, F);
}

// The Limited check character of the fourteen elements from position.
int rss_decode_limited_check(ring_pos position, bool reversed)
{
    double widths[14];
    ring_widths(position, 14, reversed, widths);
    return rss_limited_check_of(widths);
}

// Fourteen elements from position that may be a Limited character: their
// pairs and the element at position (the guard) within the proportions of
// a 26-module character.
bool rss_limited_char_test(ring_pos position)
{
    const int timeout = engine().settings.general.timeout;
    int W = 0;
    for (int i = 1; i <= 14; ++i) {
        if (w(position, i) >= timeout)
            return false;
        W += w(position, i);
    }
    int largest = 0, smallest = 1 << 30;
    for (int i = 1; i < 14; ++i) {
        const int pair = w(position, i) + w(position, i + 1);
        largest = std::max(largest, pair);
        smallest = std::min(smallest, pair);
    }
    const int g = w(position);
    return 52 * largest < 19 * W && 52 * largest > 5 * W && 52 * smallest < 7 * W && 52 * smallest > 3 * W &&
           52 * g > W && 52 * g < 3 * W;
}

void rss_reverse_values(int32_t *values, int count)
{
    std::reverse(values, values + count);
    for (int i = 0; i < count; ++i) {
        int32_t &v = values[i];
        if (rss_is_missing(v) || rss_is_guard(v))
            continue;
        uint32_t b = rss_bits(v) ^ RSS_REVERSED;
        // An even number of elements: the other end has the other colour.
        if (!rss_is_finder(v) || rss_is_limited_check(v))
            b ^= RSS_DARK;
        v = static_cast<int32_t>(b);
    }
}

namespace {

int probe_at(ring_pos position)
{
    int answer = 0;
    if (ring_has(position, 15)) {
        const ring_pos f = ring_step(position, 10);
        const int shape = rss_finder_test(f);
        const int mark = ring_mark_at(f);
        if (shape & 1)
            answer += mark != MARK_DARK ? 5 : 10;
        if (shape & 2)
            answer += mark == MARK_LIGHT ? 10 : 5;
        if (shape == 0) {
            const ring_pos g = ring_step(position, 2);
            const int near = rss_finder_test(g);
            const int near_mark = ring_mark_at(g);
            if (((near & 1) && near_mark == MARK_DARK) || ((near & 2) && near_mark == MARK_LIGHT))
                answer |= 0x40;
        }
    }
    if (ring_has(position, 17)) {
        if (rss_limited_char_test(ring_step(position, 1)))
            answer |= 0x10;
        const ring_pos g = ring_step(position, 2);
        if (rss_limited_char_test(g)) {
            const double module = ring_sum(ring_step(g, 1), 14) / 26.0;
            const int guard = w(position, 1);
            if (guard >= module / 2 && guard <= module * 1.5)
                answer |= 0x20;
        }
    }
    return answer;
}

constexpr int ONE_ON = 0x80;   // the reading starts one element after the quiet zone

// The readings that start one element after a quiet zone at position: the
// element after it, narrower, is the guard bar.
int one_on_at(ring_pos position)
{
    if (!ring_has(position, 16) || w(position) <= w(position, 1))
        return 0;
    return probe_at(ring_step(position, 1)) & 0x4F;
}

}  // namespace

// A quiet zone is light: a dark element is a bar, and a reading from it
// takes that bar (a guard bar whose space blur has narrowed, a frame line
// beyond a cut quiet zone) for the quiet zone and measures it there. A
// negative image, light bars on a dark ground, is therefore not read: the
// readings do not know the colours swapped, and DataBar-14 read from the
// dark ground gives other data.
// A scan that meets a symbol's guard bar first (a backward reading, a
// stacked lower row) starts its reading at that bar, one element after the
// quiet zone: the quiet zone answers for it, so that the symbol is tried
// before any symbology that answers at the quiet zone itself.
int rss_probe(ring_pos position, int)
{
    if (ring_mark_at(position) != MARK_LIGHT)
        return 0;
    int answer = probe_at(position);
    if ((answer & 0x4F) == 0) {
        const int next = one_on_at(position);
        if (next)
            answer |= next | ONE_ON;
    }
    return answer;
}

namespace {

// A reading under way: the values in ring order.
struct reading {
    int32_t v[64];
    int n = 0;
    void add(int32_t value)
    {
        if (n < 64)
            v[n++] = value;
    }
    void add(int value, uint32_t bits) { add(rss_value(value, bits)); }
    bool any_missing() const { return std::any_of(v, v + n, [](int32_t x) { return x == -1; }); }
};

// The guard after the last character at q: its bar alone, or a one-module
// space and the bar when a narrow element follows (a module is about a
// fourteenth of F). The position after it.
ring_pos close_guard(ring_pos q, ring_pos end, int F)
{
    const ring_pos next = ring_step(q, 1);
    if (available(next, end) >= 1 && 7 * w(next) < F)
        return ring_step(q, 2);
    return next;
}

// One DataBar-14 half from h: character, finder eight elements on,
// character. False when no DataBar-14 finder stands there.
bool read_half(reading &r, ring_pos h, ring_pos end, int *F_out)
{
    if (available(h, end) < 21)
        return false;
    const ring_pos f = ring_step(h, 8);
    const int shape = rss_finder_test(f);
    for (const int direction : {1, 2}) {
        if (!(shape & direction))
            continue;
        const int number = rss_decode_finder(f, direction, false);
        if (number < 0)
            continue;
        const bool backward = direction == 2;
        const int F = ring_sum(backward ? ring_step(f, 1) : f, 4);
        r.add(rss_decode_char(h, F, backward ? RSS_INSIDE : RSS_OUTSIDE, false),
              (backward ? 0 : RSS_OUTSIDE_CHAR) | colour_at(h));
        r.add(number, RSS_FINDER | (backward ? RSS_REVERSED : 0) | colour_at(f));
        const ring_pos after = ring_step(h, 13);
        r.add(rss_decode_char(after, F, backward ? RSS_OUTSIDE : RSS_INSIDE, true),
              (backward ? RSS_OUTSIDE_CHAR : 0) | RSS_REVERSED | colour_at(after));
        *F_out = F;
        return true;
    }
    return false;
}

bool struc_passes(const reading &r, bool closed, int struc)
{
    if ((struc & 0x1) && r.any_missing())
        return false;
    if ((struc & 0x4) && !closed)
        return false;
    return true;
}

bool store(int_array *chars, reading &r, bool backward)
{
    if (backward)
        rss_reverse_values(r.v, r.n);
    chars->length = 0;
    for (int i = 0; i < r.n; ++i)
        intarray_append(chars, r.v[i]);
    return true;
}

}  // namespace

ring_pos rss_read_row(int_array *chars, ring_pos p, ring_pos end, bool backward, int struc)
{
    reading r;
    r.add(static_cast<int32_t>(RSS_GUARD | colour_at(ring_step(p, 1))));
    int F = 0;
    if (!read_half(r, ring_step(p, 2), end, &F))
        return p;
    ring_pos q = ring_step(p, 23);
    bool closed = false;
    ring_pos returned = q;
    int F2 = 0;
    if (read_half(r, q, end, &F2)) {
        q = ring_step(q, 21);
        returned = q;
        if (available(q, end) > 0) {
            r.add(static_cast<int32_t>(RSS_GUARD | colour_at(q)));
            returned = close_guard(q, end, F2);
            closed = true;
        }
    } else if (available(q, end) > 0) {
        r.add(static_cast<int32_t>(RSS_GUARD | colour_at(q)));
        returned = close_guard(q, end, F);
        closed = true;
    } else {
        return p;
    }
    if (!struc_passes(r, closed, struc))
        return p;
    store(chars, r, backward);
    // In the symbol's order the left finder stands forwards and the right
    // one backwards; a stacked row names itself by its guard: upper rows
    // hold the left finder, lower rows the right one.
    const int32_t *v = chars->values;
    if (chars->length >= 7) {
        if ((rss_bits(v[2]) & RSS_REVERSED) || !(rss_bits(v[5]) & RSS_REVERSED))
            return p;
    } else {
        const bool upper = rss_bits(v[0]) & RSS_DARK;
        if (upper == static_cast<bool>(rss_bits(v[2]) & RSS_REVERSED))
            return p;
    }
    engine().decoder.scan_direction = backward ? 2 : 1;
    return returned;
}

ring_pos rss_read_limited(int_array *chars, ring_pos p, ring_pos end, bool backward, int struc)
{
    const symbology_settings &s = engine().settings.symbology[SYMB_RSS];
    if ((s.flags & 0x1) && ring_mark_at(ring_step(p, 1)) == MARK_LIGHT)
        return p;
    const ring_pos first = ring_step(p, backward ? 3 : 2);
    if (available(first, end) < 42)
        return p;
    const double W1 = ring_sum(first, 14), W2 = ring_sum(ring_step(first, 14), 14), W3 = ring_sum(ring_step(first, 28), 14);
    const double module = (W1 + W3) / 52;
    if (module <= 0 || W2 / module <= 16.5 || W2 / module >= 19.5)
        return p;

    reading r;
    const uint32_t near_guard = backward ? RSS_LIMITED_RIGHT : RSS_LIMITED_LEFT;
    const uint32_t far_guard = backward ? RSS_LIMITED_LEFT : RSS_LIMITED_RIGHT;
    r.add(static_cast<int32_t>(near_guard | colour_at(ring_step(p, 1))));
    const uint32_t reversed = backward ? RSS_REVERSED : 0;
    const ring_pos middle = ring_step(first, 14), last = ring_step(first, 28);
    r.add(rss_decode_char(first, 0, RSS_LTD_CHAR, backward), RSS_LIMITED | reversed | colour_at(first));
    r.add(rss_decode_limited_check(middle, backward), RSS_LIMITED | RSS_FINDER | reversed | colour_at(middle));
    r.add(rss_decode_char(last, 0, RSS_LTD_CHAR, backward), RSS_LIMITED | reversed | colour_at(last));
    const ring_pos after = ring_step(first, 42);
    ring_pos returned = after;
    bool closed = false;
    if (backward) {
        // The guard's bar, then the quiet zone.
        r.add(static_cast<int32_t>(far_guard | colour_at(after)));
        returned = ring_step(after, 1);
        closed = available(after, end) >= 1;
    } else if (available(after, end) >= 2) {
        r.add(static_cast<int32_t>(far_guard | colour_at(after)));
        returned = ring_step(after, 2);
        closed = true;
    } else {
        r.add(-1);
    }
    if ((struc & 0x1) && std::any_of(r.v + 1, r.v + 4, [](int32_t x) { return x == -1; }))
        return p;
    if ((struc & 0x4) && !closed)
        return p;
    store(chars, r, backward);
    engine().decoder.scan_direction = backward ? 2 : 1;
    return returned;
}

namespace {

// One Expanded pair from h: a character, the finder eight elements on (at
// h itself when the pair has no character before it), a character after
// it. The position after the pair, or h when no Expanded finder is there;
// *last tells that no character followed the finder.
ring_pos read_pair(reading &r, ring_pos h, ring_pos end, bool finder_first, bool *last, int *F_out)
{
    const ring_pos f = finder_first ? h : ring_step(h, 8);
    if (available(f, end) < 5)
        return h;
    const int shape = rss_finder_test(f);
    for (const int direction : {1, 2}) {
        if (!(shape & direction))
            continue;
        const int number = rss_decode_finder(f, direction, true);
        if (number < 0)
            continue;
        const bool backward = direction == 2;
        const int F = ring_sum(backward ? ring_step(f, 1) : f, 4);
        if (!finder_first)
            r.add(rss_decode_char(h, F, RSS_EXP_CHAR, false), RSS_EXPANDED | colour_at(h));
        r.add(number, RSS_FINDER | RSS_EXPANDED | (backward ? RSS_REVERSED : 0) | colour_at(f));
        const ring_pos after = ring_step(f, 5);
        *F_out = F;
        // The symbol ends after this finder when a guard and the quiet
        // zone follow instead of a character.
        int value = -1;
        if (available(after, end) >= 8)
            value = rss_decode_char(after, F, RSS_EXP_CHAR, true);
        if (value == -1 && (available(after, end) < 9 || 7 * w(after, 1) >= F || 7 * w(after, 2) >= F)) {
            *last = true;
            return after;
        }
        r.add(value, RSS_EXPANDED | RSS_REVERSED | colour_at(after));
        *last = false;
        return ring_step(after, 8);
    }
    return h;
}

}  // namespace

ring_pos rss_read_expanded(int_array *chars, ring_pos p, ring_pos end, bool backward, bool finder_first, int struc)
{
    reading r;
    r.add(static_cast<int32_t>(RSS_GUARD | colour_at(ring_step(p, 1))));
    ring_pos h = ring_step(p, 2);
    int pairs = 0, F = 0;
    bool last = false;
    while (!last && r.n < 60) {
        const ring_pos next = read_pair(r, h, end, finder_first && pairs == 0, &last, &F);
        if (next == h)
            break;
        h = next;
        ++pairs;
    }
    if (pairs == 0 || r.n < 3)
        return p;
    // A pair without one of its characters ends the symbol: in the
    // symbol's order its finder comes last and must end a valid sequence
    // (A1 never does). A backward reading meets that pair first.
    auto ends_sequence = [](int id) {
        for (int k = 0; k < RSS_SEQUENCES; ++k)
            if (rss_sequence_finder(k, rss_sequence_length(k) - 1) == id)
                return true;
        return false;
    };
    if (last && (backward || !ends_sequence(rss_finder_id(r.v[r.n - 1]))))
        return p;
    if (finder_first && (!backward || !ends_sequence(rss_finder_id(r.v[1]) ^ 1)))
        return p;
    // The guard before the first character is one module wide.
    if (7 * w(p, 1) > F)
        return p;
    bool closed = false;
    ring_pos returned = h;
    if (available(h, end) > 0) {
        r.add(static_cast<int32_t>(RSS_GUARD | colour_at(h)));
        returned = close_guard(h, end, F);
        closed = true;
    }
    if (!struc_passes(r, closed, struc))
        return p;
    store(chars, r, backward);
    engine().decoder.scan_direction = backward ? 2 : 1;
    return returned;
}

ring_pos rss_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc)
{
    chars->length = 0;
    const ring_pos from = (direction & ONE_ON) ? ring_step(start, 1) : start;
    ring_pos returned = start;
    auto tried = [&](ring_pos at, ring_pos r) {
        if (r != at) {
            returned = r;
            return true;
        }
        chars->length = 0;
        return false;
    };
    const bool read = ((direction & 0x10) && tried(start, rss_read_limited(chars, start, end, false, struc))) ||
                      ((direction & 0x20) && tried(start, rss_read_limited(chars, start, end, true, struc))) ||
                      ((direction & 0x1) && tried(from, rss_read_row(chars, from, end, false, struc))) ||
                      ((direction & 0x2) && tried(from, rss_read_row(chars, from, end, true, struc))) ||
                      ((direction & 0x4) && tried(from, rss_read_expanded(chars, from, end, false, false, struc))) ||
                      ((direction & 0x8) && tried(from, rss_read_expanded(chars, from, end, true, false, struc))) ||
                      ((direction & 0x40) && tried(from, rss_read_expanded(chars, from, end, true, true, struc)));
    // A finder shape that the elements ten on happen to form answers for
    // the quiet zone itself and keeps the probe from looking one element
    // on; when no reading starts at the quiet zone, the one from its guard
    // bar is still the symbol's.
    if (!read && !(direction & ONE_ON)) {
        const int next = one_on_at(start);
        if (next) {
            const ring_pos one_on = rss_scan(chars, start, end, next | ONE_ON, struc);
            if (one_on != start)
                return one_on;
        }
    }
    if (!read) {
        chars->length = 0;
        return start;
    }
    chars->tag2 = ring_distance(returned, start);
    return returned;
}

int rss_validate(const int_array *chars)
{
    const int n = chars->length;
    const int32_t *v = chars->values;
    if (n < 5)
        return ERR_TOO_SHORT;
    if (v[0] < 0 && v[0] != -1)
        return ERR_BAD_CENTRE;
    // Characters and finders alternate as pairs: no character between two
    // finders, no third character in a row, no two finders in a row.
    int run = 0;
    for (int i = 1; i + 1 < n; ++i) {
        if (rss_is_finder(v[i])) {
            if (i + 1 < n && rss_is_finder(v[i + 1]))
                return ERR_BAD_CENTRE;
            run = 0;
        } else if (rss_is_char(v[i])) {
            if (++run > 2)
                return ERR_BAD_CENTRE;
        }
    }
    for (int i = 1; i + 2 < n; ++i)
        if (rss_is_finder(v[i]) && rss_is_char(v[i + 1]) && i + 2 < n && rss_is_finder(v[i + 2]))
            return ERR_BAD_CENTRE;
    if (n == 5 && rss_is_limited_check(v[2])) {
        if (rss_low(v[0]) != RSS_LIMITED_LEFT)
            return ERR_BAD_START;
        return rss_low(v[n - 1]) == RSS_LIMITED_RIGHT ? 0 : ERR_BAD_STOP;
    }
    if (rss_low(v[0]) != RSS_GUARD)
        return ERR_BAD_START;
    if (rss_is_guard(v[n - 1]))
        return 0;
    return ERR_BAD_STOP;
}

// ---------------------------------------------------------------------------
// Character widths and element patterns

bool rss_char_widths(int32_t value, int *widths, int *count)
{
    if (!rss_is_char(value) && !rss_is_limited_check(value))
        return false;
    const uint32_t b = rss_bits(value);
    const int low = static_cast<int>(rss_low(value));
    int n = 8;
    if (rss_is_limited_check(value)) {
        const int *c = rss_limited_check_widths(low);
        if (!c)
            return false;
        std::copy(c, c + 14, widths);
        n = 14;
    } else {
        int kind;
        if (b & RSS_LIMITED) {
            kind = RSS_LTD_CHAR;
            n = 14;
        } else if (b & RSS_EXPANDED) {
            kind = RSS_EXP_CHAR;
        } else {
            kind = (b & RSS_OUTSIDE_CHAR) ? RSS_OUTSIDE : RSS_INSIDE;
        }
        if (!rss_value_to_widths(low, kind, widths))
            return false;
    }
    if (b & RSS_REVERSED)
        std::reverse(widths, widths + n);
    *count = n;
    return true;
}

namespace {

void pattern_from_widths(element_item *item, const int *widths, int n, bool dark_first)
{
    int pattern = 0, modules = 0, dark = 0;
    bool is_dark = dark_first;
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < widths[i]; ++k)
            pattern = pattern << 1 | (is_dark ? 0 : 1);
        modules += widths[i];
        if (is_dark)
            dark += widths[i];
        is_dark = !is_dark;
    }
    item->element_count = static_cast<uint16_t>(n);
    item->advance = static_cast<uint16_t>(n);
    item->modules = static_cast<uint16_t>(modules);
    item->pattern = modules <= 31 ? pattern : 0;
    item->bar_modules = static_cast<float>(dark);
}

}  // namespace

void rss_char_pattern(element_item *item, int value)
{
    *item = element_item{};
    item->value = static_cast<uint32_t>(value);
    if (value == -1)
        return;
    const uint32_t b = rss_bits(value);
    const bool dark = b & RSS_DARK;
    if (rss_is_guard(value)) {
        const int widths[2] = {1, 1};
        pattern_from_widths(item, widths, rss_low(value) == RSS_LIMITED_RIGHT ? 2 : 1, dark);
        return;
    }
    if (rss_is_finder(value) && !rss_is_limited_check(value)) {
        const int *f = rss_finder_widths(b & RSS_EXPANDED, static_cast<int>(rss_low(value)));
        if (!f)
            return;
        int widths[5];
        std::copy(f, f + 5, widths);
        if (b & RSS_REVERSED)
            std::reverse(widths, widths + 5);
        pattern_from_widths(item, widths, 5, dark);
        return;
    }
    int widths[14], n = 0;
    if (rss_char_widths(value, widths, &n))
        pattern_from_widths(item, widths, n, dark);
}

int rss_init();   // rss_measure.cpp
void rss_exit() {}

}  // namespace kestrel
