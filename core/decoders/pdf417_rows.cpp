// PDF417 and MicroPDF417 rows read from the element ring: codewords by
// their edge-to-similar-edge values, start and stop patterns, row address
// patterns, the standard and micro row forms in both directions, and the
// symbology's operations for the driver and the analysis.
//
// Positions: a reader is given the position of the element it reads first;
// `remaining` counts the elements from there up to the end position, that
// one included (the far quiet zone of a scan that ends behind the symbol).
#include "pdf417.h"

#include "arrays.h"
#include "char_measure.h"
#include "decoders.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrel {

namespace {

int w(ring_pos p, int n = 0) { return ring_width(p, n); }

int remaining(ring_pos p, ring_pos end) { return ring_distance(end, p) + 1; }

// Packed pair values of the fixed patterns, as read in the given direction.
constexpr uint32_t START_VALUES = 0x9222224;
constexpr uint32_t STOP_VALUES = 0x8244223;
// The reversed stop as the forward reader meets it: the closing bar, then
// the stop's eight elements back to front (11 modules), whose pairs taken
// from the last to the first read 2,4,4,2,2,3,3.
constexpr uint32_t REVERSED_STOP_VALUES = 0x2442233;

// The 104 RAP patterns by their five adjacent-width sums, in a small open
// hash: the probes look a RAP up at nearly every element. Where two
// patterns share their sums the first in number order (left/right before
// centre) is the one kept, as a search through them in that order finds.
struct rap_sums_table {
    static constexpr int SLOTS = 512;  // a power of two, well above 104
    uint32_t keys[SLOTS]{};            // 0: empty (no pattern sums to 0)
    int32_t entries[SLOTS]{};
    static int slot_of(uint32_t sums) { return static_cast<int>((sums * 0x9E3779B1u) >> 23); }
    rap_sums_table()
    {
        for (int n = 0; n < 52; ++n)
            for (int k = 0; k < 2; ++k) {
                const uint32_t sums = pattern_pair_sums(micropdf417_rap_patterns[n][k + 1], 6, 5);
                int s = slot_of(sums);
                while (keys[s] != 0 && keys[s] != sums)
                    s = (s + 1) & (SLOTS - 1);
                if (keys[s] == 0) {
                    keys[s] = sums;
                    entries[s] = make_rap_entry(n + 1, k + 1);
                }
            }
    }
};

const rap_sums_table &rap_sums()
{
    static const rap_sums_table table;
    return table;
}

int32_t rap_of_sums(uint32_t sums)
{
    const rap_sums_table &t = rap_sums();
    if (sums == 0)
        return ENTRY_RAP_UNREAD;
    for (int s = rap_sums_table::slot_of(sums);; s = (s + 1) & (rap_sums_table::SLOTS - 1)) {
        if (t.keys[s] == sums)
            return t.entries[s];
        if (t.keys[s] == 0)
            return ENTRY_RAP_UNREAD;
    }
}

int nibble(uint32_t packed, int index, int count) { return static_cast<int>(packed >> (4 * (count - 1 - index)) & 0xF); }

int cluster_of_sums(uint32_t sums)
{
    const int t1 = nibble(sums, 0, 7), t2 = nibble(sums, 1, 7), t5 = nibble(sums, 4, 7), t6 = nibble(sums, 5, 7);
    return ((t1 - t2 + t5 - t6) % 9 + 9) % 9;
}

int32_t codeword_of_sums(uint32_t sums)
{
    const int cluster = cluster_of_sums(sums);
    const int value = pdf417_value_of_sums(sums, cluster);
    return value < 0 ? ENTRY_UNREAD : make_codeword_entry(value, cluster);
}

}  // namespace

// ---------------------------------------------------------------------------
// Patterns

bool pdf417_read_pairs(uint32_t *packed, int count, int max, ring_pos position, int modules, int direction)
{
    // The widths are gathered once (the pattern lies in one stretch of the
    // ring unless it wraps), as ring_sum(position, count + 1) adds them.
    constexpr int MOST = 16;
    if (count < 0 || count + 1 > MOST)
        return false;
    int widths[MOST];
    const int first_cell = position & RING_MASK;
    const uint16_t *cells = engine().element_ring.widths;
    int W = 0;
    if (first_cell + count + 1 <= RING_SIZE) {
        for (int i = 0; i <= count; ++i)
            W += widths[i] = cells[first_cell + i];
    } else {
        for (int i = 0; i <= count; ++i)
            W += widths[i] = cells[(first_cell + i) & RING_MASK];
    }
    if (W >= 65535 || modules <= 0)
        return false;
    const int m = W / modules;
    const int h = W / (2 * modules);
    if (m == 0)
        return false;
    // (T - h) / m, cut toward zero, for every pair by one reciprocal: the
    // probes read pairs at every element. |T - h| < 2^17 and m < 2^16, so
    // ceil(2^33 / m) lies near enough to 2^33 / m that the product never
    // reaches the next quotient.
    const uint64_t reciprocal = ((uint64_t{1} << 33) + static_cast<uint64_t>(m) - 1) / static_cast<uint64_t>(m);
    auto quotient = [reciprocal](int t) {
        const auto q = static_cast<int>((static_cast<uint64_t>(t < 0 ? -t : t) * reciprocal) >> 33);
        return t < 0 ? -q : q;
    };
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
        const int k = direction == 2 ? count - 1 - i : i;
        const int value = quotient(widths[k] + widths[k + 1] - h) + 1;
        if (value > max || value < 0)
            return false;
        v = (v << 4) | static_cast<uint32_t>(value);
    }
    *packed = v;
    return true;
}

namespace {

// The closing bar and the stop back to front, as a forward scan meets the
// end of a row first: eight elements of 11 modules and the stop's wide
// first bar (7 of those 11) after them.
bool reversed_stop_at(ring_pos position)
{
    uint32_t sums;
    if (!pdf417_read_pairs(&sums, 7, 4, position, 11, 2) || sums != REVERSED_STOP_VALUES)
        return false;
    const int W = ring_sum(position, 8);
    const int wide = 11 * w(position, 8);
    return 6 * W <= wide && wide <= 8 * W;
}

}  // namespace

int32_t pdf417_read_codeword(ring_pos position, int direction)
{
    uint32_t sums;
    const bool read = pdf417_read_pairs(&sums, 7, 10, position, 17, direction);
    if (read && sums == START_VALUES)
        return ENTRY_START;
    if (read && sums == STOP_VALUES) {
        // The one-module bar closes the stop: after it forward, before it
        // when the row is read backwards.
        const int bar = direction == 2 ? w(position, -1) : w(position, 8);
        if (17 * bar < 2 * ring_sum(position, 8))
            return ENTRY_STOP;
    }
    // Scaled to 17 modules the reversed stop may pass for a codeword; its
    // own test is the stricter one and goes first.
    if (direction == 1 && reversed_stop_at(position))
        return ENTRY_REVERSED_STOP;
    return read ? codeword_of_sums(sums) : ENTRY_UNREAD;
}

int32_t pdf417_read_rap(ring_pos position, int direction)
{
    uint32_t sums;
    if (!pdf417_read_pairs(&sums, 5, 6, position, 10, direction))
        return ENTRY_RAP_UNREAD;
    return rap_of_sums(sums);
}

bool pdf417_quiet_zone_ok(ring_pos position, ring_pos pattern, int requirement)
{
    if (requirement <= 0)
        return true;
    const int q = w(position);
    if (q >= engine().settings.general.timeout)
        return true;
    const int W = ring_sum(pattern, 8);
    switch (requirement) {
    case 1: return q >= W / 34;
    case 2: return q >= W / 17;
    default: return q >= 2 * (W / 17);
    }
}

namespace {

// The bar at position is wider than two modules of the RAP at pattern.
bool wide_bar(ring_pos position, ring_pos pattern) { return 5 * w(position) > ring_sum(pattern, 6); }

// The six elements at p are as wide as a RAP after the codeword before
// them: 17 times their width within 9 to 11 times the codeword's.
bool rap_width_follows(ring_pos p)
{
    const int six = ring_sum(p, 6), eight = ring_sum(ring_step(p, -8), 8);
    return 9 * eight <= 17 * six && 17 * six <= 11 * eight;
}

// Reads the codeword at p when its width agrees with the reference (16/17
// to 18/17); otherwise skips element pairs until about a codeword's width
// has passed and reports how many were skipped as -(n + 1).
int32_t next_codeword(ring_pos &p, ring_pos end, int reference, int direction)
{
    const int32_t v = pdf417_read_codeword(p, direction);
    const int W = ring_sum(p, 8);
    if (v != ENTRY_UNREAD && 16 * reference <= 17 * W && 17 * W <= 18 * reference) {
        p = ring_step(p, 8);
        return v == ENTRY_REVERSED_STOP ? ENTRY_UNREAD : v;
    }
    int sum = 0, skipped = 0;
    while (17 * sum < 16 * reference && remaining(p, end) > 2) {
        if (skipped + 2 > 100) {
            // Give up; the elements passed stay passed so the row moves on.
            return ENTRY_UNREAD;
        }
        sum += w(p) + w(p, 1);
        p = ring_step(p, 2);
        skipped += 2;
    }
    return -(skipped + 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Rows

ring_pos pdf417_read_standard_row(int_array *record, ring_pos position, ring_pos end, int direction, int struc)
{
    const bool forward = direction != 2;
    record->length = 0;
    ring_pos p = ring_step(position, forward ? 1 : 2);
    if (remaining(p, end) < (forward ? 9 : 8))
        return position;
    const int32_t first = pdf417_read_codeword(p, direction);
    intarray_append(record, first);
    if ((struc & STRUC_FAIL_UNREAD) && first < 0)
        return position;
    const int reference = ring_sum(p, 8);
    p = ring_step(p, 8);

    const int32_t end_pattern = forward ? ENTRY_STOP : ENTRY_START;
    const int room = forward ? 8 : 7;
    while (remaining(p, end) > room) {
        const ring_pos before = p;
        const int32_t v = next_codeword(p, end, reference, direction);
        intarray_append(record, v);
        if ((struc & STRUC_FAIL_UNREAD) && v < 0)
            return position;
        if (v == end_pattern && (struc & STRUC_END_AT_END))
            break;
        if (p == before)
            break;   // nothing could be passed: the row cannot go on
    }
    if (record->length <= 4)
        return position;
    const bool ended = intarray_last(record) == end_pattern;
    if (forward && ended)
        p = ring_step(p, 1);   // the one-module bar after the stop
    if ((struc & STRUC_NEED_END) && !ended)
        return position;
    // The element after the row against the end pattern's eight elements.
    const ring_pos pattern = ring_step(p, forward && ended ? -9 : -8);
    if (!pdf417_quiet_zone_ok(p, pattern, (struc >> 4) & 3))
        return position;
    return p;
}

ring_pos pdf417_read_micro_row(int_array *record, ring_pos position, ring_pos end, int direction, int struc,
                               int first_block)
{
    const bool forward = direction != 2;
    const int bar = forward ? 1 : 0;   // the closing bar still ahead
    const int requirement = (struc >> 4) & 3;
    record->length = 0;
    ring_pos p = ring_step(position, 1);
    if (remaining(p, end) < first_block * 8 + 13)
        return position;
    if (!forward) {
        // The closing one-module bar comes first.
        if (wide_bar(p, ring_step(p, 1)))
            return position;
        p = ring_step(p, 1);
    }

    int32_t rap = pdf417_read_rap(p, direction);
    if (rap == ENTRY_RAP_UNREAD)
        return position;
    intarray_append(record, rap);
    int reference = 17 * ring_sum(p, 6) / 10;
    p = ring_step(p, 6);

    for (int i = 0; i < first_block; ++i) {
        if (remaining(p, end) < 8 + bar)
            return position;
        const int32_t v = next_codeword(p, end, reference, direction);
        if ((struc & STRUC_FAIL_UNREAD) && v < 0)
            return position;
        intarray_append(record, v);
    }

    if (remaining(p, end) < 6 + bar) {
        if (struc & STRUC_NEED_END)
            return position;
        return ring_step(p, bar);
    }
    // Six elements of the next codeword read as some RAP as often as not: a
    // RAP is also 10 modules against the codeword's 17 before it.
    if (!rap_width_follows(p))
        return position;
    rap = pdf417_read_rap(p, direction);
    if (rap == ENTRY_RAP_UNREAD)
        return position;
    intarray_append(record, rap);
    reference = 17 * ring_sum(p, 6) / 10;
    const ring_pos rap_at = p;
    p = ring_step(p, 6);

    // Closes a row at its right RAP: forward the closing bar must be narrow
    // and the element after it must pass as a quiet zone.
    auto close = [&](ring_pos rap_start) -> bool {
        if (!forward)
            return true;
        if (wide_bar(p, rap_start))
            return false;
        p = ring_step(p, 1);
        return pdf417_quiet_zone_ok(p, ring_step(p, -15), requirement);
    };

    if (entry_rap_kind(rap) == RAP_LEFT_RIGHT && (struc & STRUC_END_AT_END))
        return close(rap_at) ? p : position;

    ring_pos fallback = position;
    if (!(struc & STRUC_NO_MICRO_QUIET) && pdf417_quiet_zone_ok(p, ring_step(p, -8), requirement))
        fallback = ring_step(p, bar);

    if (remaining(p, end) < 8 + bar)
        return fallback;
    int32_t v = next_codeword(p, end, reference, direction);
    if ((struc & STRUC_FAIL_UNREAD) && v < 0)
        return fallback;
    intarray_append(record, v);

    if (remaining(p, end) > 14 + bar) {
        const ring_pos saved = p;
        v = next_codeword(p, end, reference, direction);
        if (v >= 0 && pdf417_quiet_zone_ok(p, ring_step(p, -8), requirement))
            intarray_append(record, v);
        else
            p = saved;
    }

    if (remaining(p, end) > 6 + bar) {
        if (rap_width_follows(p)) {
            rap = pdf417_read_rap(p, direction);
            if (rap != ENTRY_RAP_UNREAD && entry_rap_kind(rap) == RAP_LEFT_RIGHT) {
                intarray_append(record, rap);
                const ring_pos right = p;
                p = ring_step(p, 6);
                if (!close(right))
                    return fallback;
            }
        }
    }
    return p;
}

ring_pos pdf417_read_micro_row_centre(int_array *record, ring_pos position, ring_pos end, int struc)
{
    const int requirement = (struc >> 4) & 3;
    record->length = 0;
    ring_pos p = ring_step(position, 1);
    if (remaining(p, end) <= 14)
        return position;
    const int reference = ring_sum(p, 8);
    int32_t v = next_codeword(p, end, reference, 1);
    if ((struc & STRUC_FAIL_UNREAD) && v < 0)
        return position;
    intarray_append(record, v);

    int32_t rap = pdf417_read_rap(p, 1);
    if (rap == ENTRY_RAP_UNREAD || entry_rap_kind(rap) != RAP_CENTRE)
        return position;
    intarray_append(record, rap);
    p = ring_step(p, 6);
    if (remaining(p, end) <= 22)
        return position;
    for (int i = 0; i < 2; ++i) {
        if (remaining(p, end) < 9)
            return position;
        v = next_codeword(p, end, reference, 1);
        if ((struc & STRUC_FAIL_UNREAD) && v < 0)
            return position;
        intarray_append(record, v);
    }
    if (remaining(p, end) <= 5)
        return (struc & STRUC_NEED_END) ? position : ring_step(p, 1);
    rap = pdf417_read_rap(p, 1);
    if ((struc & STRUC_NEED_END) && rap == ENTRY_RAP_UNREAD)
        return position;
    intarray_append(record, rap);
    const ring_pos right = p;
    p = ring_step(p, 6);
    if (wide_bar(p, right))
        return position;
    p = ring_step(p, 1);
    if (!pdf417_quiet_zone_ok(p, ring_step(p, -15), requirement))
        return position;
    return p;
}

// ---------------------------------------------------------------------------
// Row checks

bool pdf417_standard_row_ok(const int_array *record)
{
    for (int k = 2; k + 2 < record->length; ++k)
        if (record->values[k] >= 0)
            return true;
    return false;
}

bool pdf417_micro_row_ok(const int_array *record, int flags)
{
    const int n = record->length;
    if (n < 3 || n > 7)
        return false;
    const int32_t *v = record->values;
    static const int data[8][4] = {{}, {}, {}, {1, -1}, {1, 2, -1}, {0, 2, 3, -1}, {1, 3, 4, -1}, {1, 2, 4, 5}};
    static const int allowed[8] = {0, 0, 0, 0, 1, 2, 2, 3};
    if (!(flags & FLAG_SKIP_UNREAD_LIMIT)) {
        int unread = 0;
        for (int i = 0; i < 4 && data[n][i] >= 0; ++i)
            unread += v[data[n][i]] < 0;
        if (unread > allowed[n])
            return false;
    }
    auto kind = [&](int k, int expected) { return entry_rap_kind(v[k]) == expected; };
    if (!(flags & FLAG_SKIP_RAP_KIND)) {
        bool right = false;
        switch (n) {
        case 3:
        case 4: right = kind(0, RAP_LEFT_RIGHT) && kind(n - 1, RAP_LEFT_RIGHT); break;
        case 5: right = kind(1, RAP_CENTRE) && kind(4, RAP_LEFT_RIGHT); break;
        case 6: right = kind(0, RAP_LEFT_RIGHT) && kind(2, RAP_CENTRE) && kind(5, RAP_LEFT_RIGHT); break;
        default: right = kind(0, RAP_LEFT_RIGHT) && kind(3, RAP_CENTRE) && kind(6, RAP_LEFT_RIGHT); break;
        }
        if (!right)
            return false;
    }
    if (!(flags & FLAG_SKIP_RAP_OFFSET)) {
        auto steps_by_eight = [&](int a, int b) {
            if (!entry_is_rap(v[a]) || !entry_is_rap(v[b]))
                return false;
            const int d = (((v[b] & 0x3FF) - (v[a] & 0x3FF)) % 52 + 52) % 52;
            return d % 8 == 0;
        };
        bool right = false;
        switch (n) {
        case 3:
        case 4: right = steps_by_eight(0, n - 1); break;
        case 5: right = steps_by_eight(1, 4); break;
        case 6: right = steps_by_eight(0, 2) && steps_by_eight(2, 5); break;
        default: right = steps_by_eight(0, 3) && steps_by_eight(3, 6); break;
        }
        if (!right)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Driver operations

int pdf417_init() { return 0; }
void pdf417_exit() {}

namespace {

bool recognised(int32_t v) { return v != ENTRY_UNREAD; }
bool codeword_at(ring_pos p, int direction) { return ring_has(p, 9) && recognised(pdf417_read_codeword(p, direction)); }
int32_t rap_at(ring_pos p, int direction) { return ring_has(p, 6) ? pdf417_read_rap(p, direction) : ENTRY_RAP_UNREAD; }

}  // namespace

int pdf417_probe(ring_pos position, int start)
{
    if (!ring_has(position, 10) || !pdf417_quiet_zone_ok(position, ring_step(position, 1), start & 3))
        return 0;
    const ring_pos p = ring_step(position, 1);
    const int mode = (start >> 2) & 3;
    const int verify = (start >> 4) & 7;
    int forms = 0;

    // The probe runs at nearly every element: a pattern is read only while
    // a form still depends on it, and the codeword forward at p, which
    // several forms ask for, is read once.
    bool first_read = false;
    int32_t first = ENTRY_UNREAD;
    auto first_codeword = [&] {
        if (!first_read) {
            first = ring_has(p, 9) ? pdf417_read_codeword(p, 1) : ENTRY_UNREAD;
            first_read = true;
        }
        return first;
    };
    auto forward_codeword_at = [&](ring_pos q) { return q == p ? recognised(first_codeword()) : codeword_at(q, 1); };

    // Standard rows.
    int standard = 0;
    ring_pos from = p;
    switch (mode) {
    case 0: standard = FORM_STANDARD | FORM_STANDARD_REVERSE; break;
    case 1:
        standard = FORM_STANDARD | FORM_STANDARD_REVERSE;
        from = ring_step(p, 8);
        break;
    case 2: break;
    default: {
        const int32_t v = first_codeword();
        if (v == ENTRY_START) {
            standard = FORM_STANDARD;
        } else if (v == ENTRY_REVERSED_STOP) {
            standard = FORM_STANDARD_REVERSE;
            from = ring_step(p, 9);
        }
        break;
    }
    }
    for (int i = 0; i < verify && standard; ++i) {
        const ring_pos q = ring_step(from, 8 * i);
        if ((standard & FORM_STANDARD) && !forward_codeword_at(q))
            standard &= ~FORM_STANDARD;
        if ((standard & FORM_STANDARD_REVERSE) && !codeword_at(q, 2))
            standard &= ~FORM_STANDARD_REVERSE;
    }
    forms |= standard;

    // Micro rows with a left RAP (forward at p, reverse after the bar).
    constexpr int FORWARD = FORM_MICRO_1 | FORM_MICRO_2;
    int micro = FORWARD | FORM_MICRO_REVERSE;
    ring_pos forward_at = p, reverse_at = ring_step(p, 1);
    if (mode == 1) {
        forward_at = ring_step(forward_at, 6);
        reverse_at = ring_step(reverse_at, 6);
    } else if (mode >= 2) {
        const int32_t left = rap_at(forward_at, 1);
        if (!entry_is_rap(left) || entry_rap_kind(left) != RAP_LEFT_RIGHT)
            micro &= ~FORWARD;
        const int32_t right = rap_at(reverse_at, 2);
        if (!entry_is_rap(right) || entry_rap_kind(right) != RAP_LEFT_RIGHT)
            micro &= ~FORM_MICRO_REVERSE;
        forward_at = ring_step(forward_at, 6);
        reverse_at = ring_step(reverse_at, 6);
    }
    if (verify > 0) {
        if ((micro & FORWARD) && !forward_codeword_at(forward_at))
            micro &= ~FORWARD;
        if ((micro & FORM_MICRO_REVERSE) && !codeword_at(reverse_at, 2))
            micro &= ~FORM_MICRO_REVERSE;
    }
    if (verify >= 2) {
        if ((micro & FORM_MICRO_1) && !entry_is_rap(rap_at(ring_step(forward_at, 8), 1)))
            micro &= ~FORM_MICRO_1;
        if ((micro & FORM_MICRO_2) && !codeword_at(ring_step(forward_at, 8), 1))
            micro &= ~FORM_MICRO_2;
        if ((micro & FORM_MICRO_REVERSE) && !codeword_at(ring_step(reverse_at, 8), 2))
            micro &= ~FORM_MICRO_REVERSE;
    }
    forms |= micro;

    // Micro rows without a left RAP: a codeword, then the centre RAP.
    bool centre = true;
    if (mode >= 2) {
        const int32_t v = first_codeword();
        if (v == ENTRY_START || v == ENTRY_REVERSED_STOP) {
            centre = false;
        } else if (v == ENTRY_UNREAD) {
            const long long eight = ring_sum(p, 8), six = ring_sum(ring_step(p, 8), 6);
            centre = 33 * six <= 20 * eight && 20 * eight <= 35 * six;
        }
    }
    if (centre && verify > 0) {
        const int32_t rap = rap_at(ring_step(p, 8), 1);
        centre = entry_is_rap(rap) && entry_rap_kind(rap) == RAP_CENTRE;
    }
    if (centre)
        forms |= FORM_MICRO_CENTRE;
    return forms;
}

ring_pos pdf417_scan(int_array *chars, ring_pos start, ring_pos end, int direction, int struc)
{
    const int forms = direction;
    const int flags = engine().settings.symbology[SYMB_PDF417].flags;
    auto accept = [&](int form, int read_direction) {
        chars->tag1 = form;
        engine().decoder.scan_direction = read_direction;
    };
    ring_pos returned;
    if (forms & FORM_STANDARD) {
        returned = pdf417_read_standard_row(chars, start, end, 1, struc);
        if (returned != start && pdf417_standard_row_ok(chars)) {
            accept(FORM_STANDARD, 1);
            return returned;
        }
    }
    if (forms & FORM_STANDARD_REVERSE) {
        returned = pdf417_read_standard_row(chars, start, end, 2, struc);
        if (returned != start) {
            intarray_reverse(chars);
            if (pdf417_standard_row_ok(chars)) {
                accept(FORM_STANDARD_REVERSE, 2);
                return returned;
            }
        }
    }
    if (forms & FORM_MICRO_CENTRE) {
        returned = pdf417_read_micro_row_centre(chars, start, end, struc);
        if (returned != start && pdf417_micro_row_ok(chars, flags)) {
            accept(FORM_MICRO_CENTRE, 1);
            return returned;
        }
    }
    if (forms & FORM_MICRO_REVERSE) {
        returned = pdf417_read_micro_row(chars, start, end, 2, struc, 2);
        if (returned != start) {
            intarray_reverse(chars);
            if (pdf417_micro_row_ok(chars, flags)) {
                accept(FORM_MICRO_REVERSE, 2);
                return returned;
            }
        }
    }
    // Two codewords after the left RAP before one: read with one, a row of
    // two or four columns would close at six elements of its second
    // codeword that happen to pass for a right RAP.
    for (const int form : {FORM_MICRO_2, FORM_MICRO_1}) {
        if (!(forms & form))
            continue;
        returned = pdf417_read_micro_row(chars, start, end, 1, struc, form == FORM_MICRO_1 ? 1 : 2);
        if (returned != start && pdf417_micro_row_ok(chars, flags)) {
            accept(form, 1);
            return returned;
        }
    }
    chars->length = 0;
    return start;
}

int pdf417_validate(const int_array *record)
{
    const int n = record->length;
    for (int i = 0; i < n; ++i)
        if (record->values[i] < 0)
            return ERR_BAD_CHAR;
    if (pdf417_scan_is_micro(record))
        return pdf417_micro_row_ok(record, engine().settings.symbology[SYMB_PDF417].flags) ? 0 : ERR_BAD_CHAR;
    if (n == 0 || (record->values[n - 1] != ENTRY_START && record->values[n - 1] != ENTRY_STOP))
        return ERR_NO_STOP;
    if (record->values[0] != ENTRY_START)
        return ERR_NO_START;
    for (int i = 1; i + 1 < n; ++i)
        if (record->values[i] == ENTRY_START || record->values[i] == ENTRY_STOP)
            return ERR_UNEXPECTED_START_STOP;
    if (n < 5)
        return ERR_TOO_SHORT;
    return 0;
}

int pdf417_dump_codewords(char_array *text, const int_array *record)
{
    text->length = 0;
    for (int i = 0; i < record->length; ++i) {
        const int32_t v = record->values[i];
        if (v == ENTRY_START)
            chararray_appendf(text, "START,");
        else if (v == ENTRY_STOP)
            chararray_appendf(text, "STOP\n");
        else if (v >= 0) {
            switch (entry_rap_kind(v)) {
            case 0: chararray_appendf(text, "%1d:%03d,", entry_cluster(v), entry_codeword(v)); break;
            case RAP_LEFT_RIGHT: chararray_appendf(text, "[%02d]", v & 0x3FF); break;
            case RAP_CENTRE: chararray_appendf(text, "|%02d|", v & 0x3FF); break;
            default: chararray_appendf(text, "0x%08x(%d)", static_cast<unsigned>(v), entry_rap_kind(v)); break;
            }
        } else if (v == ENTRY_RAP_UNREAD)
            chararray_appendf(text, "[?],");
        else if (v == ENTRY_NO_VOTE)
            chararray_appendf(text, "?U?,");
        else if (v == ENTRY_MISREAD)
            chararray_appendf(text, "?M?,");
        else if (v == ENTRY_UNREAD)
            chararray_appendf(text, "???,");
        else
            chararray_appendf(text, "?%02d,", -v - 1);
    }
    text->tag = -1;
    return 0;
}

int pdf417_format(char_array *text, const int_array *record)
{
    const int32_t descriptor = record->tag2;
    if (descriptor == 0 || descriptor == -1)
        return pdf417_dump_codewords(text, record);
    owned_ints vector;
    if (pdf417_correct_matrix(&vector.array, nullptr, record, descriptor) != 0)
        return 0;
    return pdf417_decode_data(text, &vector.array, descriptor);
}

// ---------------------------------------------------------------------------
// Measurement

namespace {

int lookup_codeword(const int *modules, int count, float)
{
    if (count != 6)
        return -1;
    uint32_t six = 0;
    for (int i = 0; i < 6; ++i)
        six = (six << 4) | static_cast<uint32_t>(modules[i] & 0xF);
    if (six == START_VALUES >> 4)
        return ENTRY_START;
    if (six == STOP_VALUES >> 4)
        return ENTRY_STOP;
    // Pairs 1, 3, 5 and 7 span the whole 17 modules: six values fix the
    // seventh.
    const int seventh = 17 - modules[0] - modules[2] - modules[4];
    if (seventh < 2 || seventh > 10)
        return -1;
    return codeword_of_sums(six << 4 | static_cast<uint32_t>(seventh));
}

int lookup_rap(const int *modules, int count, float)
{
    if (count != 5)
        return -1;
    uint32_t sums = 0;
    for (int i = 0; i < 5; ++i)
        sums = (sums << 4) | static_cast<uint32_t>(modules[i] & 0xF);
    const int32_t rap = rap_of_sums(sums);
    return rap == ENTRY_RAP_UNREAD ? -1 : rap;
}

enum class piece { codeword, rap };

struct row_measurer {
    char_measure *cm;
    decode_params *params;
    int count = 0;

    // Measures one character of `elements` elements from element first; a
    // character read backwards has its widths turned round first.
    bool measure(int first, piece kind, bool reversed)
    {
        const int elements = kind == piece::codeword ? 8 : 6;
        if (count >= 1024 || first < 1 || first + elements > cm->bar_count)
            return false;
        float widths[8];
        bar_widths(cm, first, elements, widths);
        if (reversed)
            std::reverse(widths, widths + elements);
        char_info *info = &cm->chars[count++];
        edge_measure m{};
        const int modules = kind == piece::codeword ? 17 : 10;
        const int values = kind == piece::codeword ? 6 : 5;
        measure_edge_char(info, &m, widths, values, kind == piece::codeword ? 10 : 8, modules, false,
                          kind == piece::codeword ? lookup_codeword : lookup_rap);
        float nearest = 1e30f;
        for (int i = 0; i < m.count; ++i)
            for (int j = 0; j < 10; ++j)
                if (m.thresholds[j] > 0)
                    nearest = std::min(nearest, std::fabs(m.distances[i] - m.thresholds[j]));
        const bool read = static_cast<int32_t>(info->value) != -1 && info->total_width > 0;
        info->decodability = read ? std::min(1.0f, 2.0f * modules * nearest / info->total_width) : 0.0f;
        params->char_width += info->total_width;
        return true;
    }

    int32_t value(int index) const { return static_cast<int32_t>(cm->chars[index].value); }

    // Puts the characters measured from index `from` on into symbol order.
    void reverse_from(int from) { std::reverse(cm->chars + from, cm->chars + count); }

    void add_width(int index, int element)
    {
        float bar;
        bar_widths(cm, element, 1, &bar);
        cm->chars[index].total_width += bar;
        params->char_width += bar;
    }
};

// Character kinds of a micro row record of length 3..7, left to right.
std::vector<piece> micro_layout(int length)
{
    const piece R = piece::rap, C = piece::codeword;
    switch (length) {
    case 3: return {R, C, R};
    case 4: return {R, C, C, R};
    case 5: return {C, R, C, C, R};
    case 6: return {R, C, R, C, C, R};
    case 7: return {R, C, C, R, C, C, R};
    default: return {};
    }
}

int micro_elements(int length)
{
    static const int columns[8] = {0, 0, 0, 1, 2, 3, 3, 4};
    return length >= 3 && length <= 7 ? length * 6 + columns[length] * 2 + 1 : 0;
}

int measure_micro(row_measurer &m, int length, bool reversed)
{
    const std::vector<piece> layout = micro_layout(length);
    if (layout.empty() || m.cm->bar_count - 1 < micro_elements(length))
        return 0;
    int e = reversed ? 2 : 1;   // backwards, the closing bar comes first
    const int from = m.count;
    for (size_t i = 0; i < layout.size(); ++i) {
        const piece kind = reversed ? layout[layout.size() - 1 - i] : layout[i];
        if (!m.measure(e, kind, reversed))
            break;
        e += kind == piece::codeword ? 8 : 6;
    }
    if (reversed)
        m.reverse_from(from);
    return m.count;
}

int measure_standard(row_measurer &m, bool reversed)
{
    const int from = m.count;
    if (!reversed) {
        int e = 1;
        while (e + 9 <= m.cm->bar_count && m.measure(e, piece::codeword, false))
            e += 8;
        if (m.count > from)
            m.add_width(m.count - 1, e);   // the stop's closing bar
        return m.count;
    }
    int e = 2;
    while (e + 8 <= m.cm->bar_count && m.measure(e, piece::codeword, true))
        e += 8;
    m.reverse_from(from);
    if (m.count > from)
        m.add_width(m.count - 1, 1);
    return m.count;
}

// How a row was crossed, read from its profile's elements: MicroPDF417 rows
// have element counts of their own (21, 29, 37, 43 or 51), standard rows
// 8 x columns + 33; a forward row begins with its start or left RAP, a
// backward one with the closing bar and then its stop or right RAP back to
// front.
struct row_layout {
    bool micro = false;
    bool reversed = false;
    int length = 0;
};

bool starts_with(char_measure *cm, piece kind, bool reversed, int32_t wanted)
{
    const char_info saved = cm->chars[0];
    decode_params scratch{};
    row_measurer probe{cm, &scratch};
    const bool measured = probe.measure(reversed ? 2 : 1, kind, reversed);
    const int32_t v = probe.value(0);
    const float width = cm->chars[0].total_width;
    cm->chars[0] = saved;
    if (!measured || v == -1)
        return false;
    if (reversed) {
        // The closing bar before it is one module of the 17 (RAP: 10).
        float bar;
        bar_widths(cm, 1, 1, &bar);
        if (bar * (kind == piece::codeword ? 17.0f : 10.0f) > 2.0f * width)
            return false;
    }
    if (kind == piece::rap)
        return entry_is_rap(v);
    return wanted == ENTRY_UNREAD ? entry_is_codeword(v) : v == wanted;
}

row_layout layout_of_row(char_measure *cm, int32_t descriptor)
{
    row_layout layout;
    const bool known = descriptor != 0 && descriptor != -1;
    if (known) {
        const symbol_shape s = shape_of(descriptor);
        layout.micro = s.micro;
        layout.length = s.micro ? s.entries : 0;
    } else {
        for (int l = 3; l <= 7 && !layout.micro; ++l)
            if (cm->bar_count - 1 == micro_elements(l)) {
                layout.micro = true;
                layout.length = l;
            }
    }
    if (!layout.micro) {
        layout.reversed = !starts_with(cm, piece::codeword, false, ENTRY_START) &&
                          starts_with(cm, piece::codeword, true, ENTRY_STOP);
        return layout;
    }
    const piece first = layout.length == 5 ? piece::codeword : piece::rap;
    layout.reversed = !starts_with(cm, first, false, ENTRY_UNREAD) && starts_with(cm, piece::rap, true, ENTRY_UNREAD);
    return layout;
}

}  // namespace

int pdf417_measure(char_measure *cm, decode_params *params, int descriptor)
{
    decode_params scratch{};
    row_measurer m{cm, params ? params : &scratch};
    const row_layout layout = layout_of_row(cm, descriptor);
    if (layout.micro)
        return measure_micro(m, layout.length, layout.reversed);
    return measure_standard(m, layout.reversed);
}

// ---------------------------------------------------------------------------
// Element patterns

namespace {

// Widths (modules, first a bar) to the item's module bit pattern, the
// first element a run of ones.
void fill_item(element_item *item, const int *widths, int elements, int modules, int present)
{
    item->advance = static_cast<uint16_t>(elements);
    item->element_count = static_cast<uint16_t>(present);
    item->modules = static_cast<uint16_t>(modules);
    if (!present || !widths)
        return;
    int32_t bits = 0;
    float bars = 0;
    for (int i = 0; i < elements; ++i) {
        for (int k = 0; k < widths[i]; ++k)
            bits = (bits << 1) | (i % 2 == 0 ? 1 : 0);
        if (i % 2 == 0)
            bars += static_cast<float>(widths[i]);
    }
    item->pattern = bits;
    item->bar_modules = bars;
}

// The widths of a packed nibble pattern; null for pattern 0.
const int *unpack(uint32_t pattern, int elements, int *widths)
{
    if (pattern == 0)
        return nullptr;
    for (int i = 0; i < elements; ++i)
        widths[i] = static_cast<int>(pattern >> (4 * (elements - 1 - i)) & 0xF);
    return widths;
}

}  // namespace

void pdf417_char_pattern(element_item *item, int value)
{
    *item = element_item{};
    item->value = static_cast<uint32_t>(value);
    int widths[9];
    if (value == ENTRY_START) {
        fill_item(item, unpack(START_PATTERN, 8, widths), 8, 17, 8);
    } else if (value == ENTRY_STOP || value == ENTRY_REVERSED_STOP) {
        unpack(STOP_PATTERN, 8, widths);
        widths[8] = 1;   // the closing bar
        fill_item(item, widths, 9, 18, 9);
    } else if (entry_is_rap(value)) {
        fill_item(item, unpack(rap_pattern_of(value & 0x3FF, entry_rap_kind(value)), 6, widths), 6, 10, 6);
    } else if (value == ENTRY_RAP_UNREAD) {
        fill_item(item, nullptr, 6, 10, 0);
    } else if (value == ENTRY_NO_VOTE || value == ENTRY_MISREAD || value == ENTRY_UNREAD) {
        fill_item(item, nullptr, 8, 17, 0);
    } else if (value < 0) {
        fill_item(item, nullptr, -value - 1, 17, 0);
    } else {
        fill_item(item, unpack(pdf417_pattern_of(entry_codeword(value), entry_cluster(value)), 8, widths), 8, 17, 8);
    }
}

}  // namespace kestrel
