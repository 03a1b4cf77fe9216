// The decode driver: decides, element by element, when to look for a symbol
// and lets the enabled symbologies decode in decorder order.
#include "acceptance.h"
#include "decoders.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace kestrel {

namespace {

bool is_end_type(int mark) { return mark == MARK_TIMEOUT || mark == MARK_PASS_END; }

void move_cursor(ring_pos position)
{
    engine().decoder.cursor = position;
    engine().decoder.cursor_stamp = ring_stamp_of(position);
}

void clear_pending() { engine().decoder.pending = pending_candidate{}; }

// The work arrays of a decode attempt, kept for the process so that an
// attempt costs no allocation.
struct work_arrays {
    int_array chars{};
    char_array text{};
    work_arrays()
    {
        intarray_init(&chars, 1024);
        chararray_init(&text, 1024);
    }
    ~work_arrays()
    {
        intarray_free(&chars);
        chararray_free(&text);
    }
};

work_arrays &work()
{
    static work_arrays arrays;
    return arrays;
}

constexpr int MAX_KEPT = 1023;   // values and text bytes kept in a scan_decode

// The UPC-E quiet-zone rule: a UPC-E without add-on whose quiet zone is not
// wider than four sevenths of the digit next to its guard must carry the
// check digit its parity gives.
bool upce_quiet_zones_need_check(ring_pos start, ring_pos returned, int direction)
{
    // Normal start side: the quiet zone, the three-element guard, the digit.
    // End side: the quiet zone, the six-element guard, the digit.
    ring_pos start_side, end_side;
    int start_digit, end_digit;
    if (direction == 2) {
        start_side = returned;
        start_digit = -7;   // the digit before the start guard in ring order
        end_side = start;
        end_digit = 7;
    } else {
        start_side = start;
        start_digit = 4;
        end_side = returned;
        end_digit = -10;
    }
    auto reference = [](ring_pos digit) { return static_cast<uint16_t>(ring_sum(digit, 4)) * 4 / 7; };
    const int start_ref = reference(ring_step(start_side, start_digit));
    const int end_ref = reference(ring_step(end_side, end_digit));
    return ring_width_at(start_side) <= start_ref || ring_width_at(end_side) <= end_ref;
}

void copy_into(scan_decode *decode, const int_array &chars, const char_array &text)
{
    const int values = std::min(chars.length, MAX_KEPT);
    intarray_reserve(&decode->chars, values);
    if (values > 0)
        std::memcpy(decode->chars.values, chars.values, sizeof(int32_t) * values);
    decode->chars.length = values;
    decode->chars.tag1 = chars.tag1;
    decode->chars.tag2 = chars.tag2;

    const int bytes = std::min(text.length, MAX_KEPT);
    chararray_reserve(&decode->text, bytes + 1);
    if (bytes > 0)
        std::memcpy(decode->text.bytes, text.bytes, bytes);
    decode->text.bytes[bytes] = 0;
    decode->text.length = bytes;
    decode->text.tag = text.tag;
}

}  // namespace

void decode_reset(ring_pos position)
{
    engine().decoder.candidate = false;
    engine().decoder.blocked = false;
    std::fill(std::begin(engine().decoder.probe_results), std::end(engine().decoder.probe_results), 0);
    clear_pending();
    engine().decoder.scan_direction = 0;
    engine().decoder.check_refused = -1;
    move_cursor(position);
}

namespace {

// A symbol's near quiet zone ends at the edge of its first bar. An element
// closed by the time-out is followed by more of the same region, and a pass
// mark is no element at all: a symbol read from there would be read one
// element out of step, which can pass every test.
bool near_zone_ends_at_bar(ring_pos position)
{
    const int near = ring_mark_at(position);
    return near == MARK_DARK || near == MARK_LIGHT;
}

// probe_symbology at a position whose near element is a bar or space.
inline int probe_at_bar(ring_pos position, int symbology)
{
    const symbology_desc *desc = symbology_of(symbology);
    if (!desc)
        return 0;
    const symbology_settings &s = engine().settings.symbology[symbology];
    if (!(s.enable_flags & SYMB_ENABLED))
        return 0;
    if (s.start & 0x3) {
        // Quiet-zone pretest: the element must be at least as wide as the two
        // after it, unless the time-out or the pass end closed it.
        const int mark = ring_mark_at(position);
        if (!is_end_type(mark) && ring_has(position, 3) &&
            ring_width_at(position) < ring_sum(ring_step(position, 1), 2))
            return 0;
    }
    return desc->probe(position, s.start);
}

}  // namespace

int probe_symbology(ring_pos position, int symbology)
{
    return near_zone_ends_at_bar(position) ? probe_at_bar(position, symbology) : 0;
}

int probe_all(int results[MAXSYMB], ring_pos position, int forced, int mask, int excluded)
{
    if (forced >= 0) {
        std::fill(results, results + MAXSYMB, 0);
        if (forced >= MAXSYMB)
            return 0;
        results[forced] = probe_symbology(position, forced);
        const int answer = results[forced];
        if (answer <= 0)
            return 0;
        return mask <= 0 || (answer & mask) ? 1 : 0;
    }
    // No probe answers where the near quiet zone is not a bar or space:
    // the test is made once for all.
    if (!near_zone_ends_at_bar(position)) {
        std::fill(results, results + MAXSYMB, 0);
        return 0;
    }
    int answered = 0;
    for (int s = 0; s < MAXSYMB; ++s) {
        results[s] = s == excluded ? 0 : probe_at_bar(position, s);
        if (results[s] > 0)
            ++answered;
    }
    return answered;
}

int last_probed_symbology(const int results[MAXSYMB])
{
    for (int k = ORDER_LENGTH - 1; k >= 0; --k) {
        const int s = engine().settings.decorder[k];
        if (s < 0 || s >= MAXSYMB || s == SYMB_RSS)
            continue;
        if (results[s] > 0)
            return s;
    }
    return -1;
}

namespace {

// A reading that passed every test of decode_symbols, with what the decode
// takes from it.
struct standing_reading {
    ring_pos returned;
    int format_code = 0;
    uint16_t dflags = 0;
    int direction = 1;  // scan_direction after the reading
    check_result checks[2]{};
};

// The tests of decode_symbols after a symbology's scan returned a symbol
// ending at returned (the work arrays hold its values): true when it
// stands, with what the decode takes in *out.
bool reading_stands(int s, ring_pos start, ring_pos returned, standing_reading *out)
{
    const symbology_desc *desc = symbology_of(s);
    const symbology_settings &set = engine().settings.symbology[s];
    int_array &chars = work().chars;
    char_array &text = work().text;
    if (chars.length < set.min_length || chars.length > set.max_length)
        return false;

    text.length = 0;
    text.tag = 0;
    const int format_code = desc->format(&text, &chars);
    if (format_code != 0 && (set.enable_flags & SYMB_FMTERR))
        return false;
    // A DataBar whose characters give no number formats a placeholder
    // ("Invalid Databar-14"), which is no data of the symbol.
    if (s == SYMB_RSS && format_code < 0)
        return false;
    if (!decode_stands(s, &chars, &text, start, returned))
        return false;

    uint16_t dflags = 0;
    if (ring_mark_at(start) == MARK_DARK) {
        // The near quiet zone is dark: a negative image.
        dflags = DFLAG_NEGATIVE | DFLAG_NEGATIVE_IMAGE;
        if (s == SYMB_RSS) {
            if (chars.length > 0 && (chars.values[0] & 0xFFFFFF) == 0xFFFFFF)
                dflags = DFLAG_NEGATIVE;
        } else if (s != SYMB_MSI && engine().settings.general.failnegs != 0) {
            return false;
        }
    }

    if (s == SYMB_EAN && !(set.flags & 0x1) && chars.length == 8 && chars.values[7] == 45
        && upce_quiet_zones_need_check(start, returned, engine().decoder.scan_direction)) {
        const int read = ean_check_read(&chars, &text);
        const int computed = ean_check_compute(&chars, &text);
        if (read != computed) {
            engine().decoder.check_refused = s;
            return false;
        }
    }

    bool rejected = false;
    for (int i = 0; i < 2 && !rejected; ++i) {
        const check_char_desc &check = desc->checks[i];
        const int cdmthd = set.cdmthd[i];
        const int r = (check.flags & CHECK_ON_TEXT) ? check_pair_on_text(&out->checks[i], &check, cdmthd, &text)
                                                    : check_pair_on_chars(&out->checks[i], &check, cdmthd, &chars);
        if (r != 0)
            rejected = true;
        else if (!(check.flags & CHECK_ON_TEXT) && (s == SYMB_C39 || (s == SYMB_CBAR && i == 0)))
            out->checks[i].source = 1;  // these check values are characters
    }
    if (rejected || !checks_stand(s, out->checks)) {
        engine().decoder.check_refused = s;
        return false;
    }
    out->returned = returned;
    out->format_code = format_code;
    out->dflags = dflags;
    out->direction = engine().decoder.scan_direction;
    return true;
}

// Fills decode from a reading that stands, whose values and text the work
// arrays hold.
void take_reading(scan_decode *decode, int s, ring_pos start, const standing_reading &r)
{
    decode->errors = error_flag_bit(r.format_code);
    decode->symbology = s;
    copy_into(decode, work().chars, work().text);
    decode->checks[0] = r.checks[0];
    decode->checks[1] = r.checks[1];
    uint16_t dflags = r.dflags;
    const int count = ring_distance(r.returned, start);
    if (r.direction == 1) {
        dflags &= static_cast<uint16_t>(~DFLAG_BACKWARDS);
        decode->start = start;
        decode->end = r.returned;
    } else {
        dflags |= DFLAG_BACKWARDS;
        decode->start = r.returned;
        decode->end = start;
        if (count & 1)
            dflags ^= DFLAG_NEGATIVE;
    }
    decode->dflags = dflags;
    decode->element_count = static_cast<uint16_t>(count);
}

// EAN/UPC's probe answers for several structures at once (a UPC-E and an
// EAN-13 read forwards or backwards, with or without add-on), and its scan
// takes the first that reads. A UPC-E met from its end also reads
// forwards, one element out of step, to digits whose parity gives a check
// digit of their own: one read in thirty or so stands with other data, and
// the UPC-E read from its end, refused only because the first structure
// came first, was the symbol. Every structure that reads is tried; of those
// that stand with other data the one whose digits each span the 7 modules
// of the symbol's module is the symbol (out of step, a digit takes an
// element of its neighbour in place of one of its own). When none does
// clearly better none is taken.
constexpr double CLEARLY_BETTER = 0.5;  // modules of digit width

ring_pos decode_ean(scan_decode *decode, ring_pos start, ring_pos end, int answer)
{
    const symbology_settings &set = engine().settings.symbology[SYMB_EAN];
    int_array &chars = work().chars;
    char_array &text = work().text;
    struct candidate {
        int reading;
        std::string text;
        double digit_error;
    };
    std::vector<candidate> standing;
    auto scan = [&](int *reading) {
        engine().decoder.scan_direction = answer;
        chars.length = 0;
        chars.tag1 = answer;
        chars.tag2 = 0;
        return ean_scan_readings(&chars, start, end, answer, set.struc, reading);
    };
    for (int reading = 0; reading <= 9; ++reading) {
        const ring_pos returned = scan(&reading);
        if (returned == start)
            break;
        standing_reading r{};
        if (reading_stands(SYMB_EAN, start, returned, &r))
            standing.push_back(
                {reading, std::string(text.bytes, text.bytes + text.length), ean_digit_width_error(&chars, start)});
    }
    if (standing.empty())
        return start;
    const auto best = std::min_element(standing.begin(), standing.end(), [](const candidate &a, const candidate &b) {
        return a.digit_error < b.digit_error;
    });
    for (const candidate &c : standing)
        if (c.text != best->text && c.digit_error < best->digit_error + CLEARLY_BETTER)
            return start;
    // The work arrays hold the last reading tried: read the chosen again.
    int reading = best->reading;
    const ring_pos returned = scan(&reading);
    standing_reading r{};
    if (returned == start || !reading_stands(SYMB_EAN, start, returned, &r))
        return start;
    take_reading(decode, SYMB_EAN, start, r);
    return returned;
}

}  // namespace

ring_pos decode_symbols(scan_decode *decode, ring_pos start, ring_pos end, const int results[MAXSYMB])
{
    int_array &chars = work().chars;

    for (int k = 0; k < ORDER_LENGTH; ++k) {
        const int s = engine().settings.decorder[k];
        const symbology_desc *desc = symbology_of(s);   // decorder entries are table indexes
        if (!desc || results[s] <= 0)
            continue;
        if (s == SYMB_EAN) {
            const ring_pos returned = decode_ean(decode, start, end, results[s]);
            if (returned != start)
                return returned;
            continue;
        }
        engine().decoder.scan_direction = results[s];
        chars.length = 0;
        chars.tag1 = results[s];
        chars.tag2 = 0;
        const ring_pos returned = desc->scan(&chars, start, end, results[s], engine().settings.symbology[s].struc);
        if (returned == start)
            continue;
        standing_reading r{};
        if (reading_stands(s, start, returned, &r)) {
            take_reading(decode, s, start, r);
            return returned;
        }
    }
    return start;
}

int decode_feed(scan_decode *decode, ring_pos newest, int remaining_passes, int forced, int mask,
                int excluded)
{
    decode_state &d = engine().decoder;
    const core_settings &g = engine().settings.general;
    const int mark = ring_mark_at(newest);
    const bool end_type = is_end_type(mark);

    if (mark == MARK_PASS_END && remaining_passes == 0)
        d.blocked = false;
    else if (d.blocked)
        return DECODE_BLOCKED;

    // Positions the ring has come round over name other elements now: a
    // candidate that waited that long is dropped.
    if (ring_overrun(d.cursor_stamp)) {
        d.candidate = false;
        move_cursor(newest);
    }
    if (d.pending.present && ring_overrun(d.pending.stamp))
        clear_pending();

    const int minbars = std::max(g.minbars, 1);
    while (ring_pending(d.cursor) >= minbars) {
        if (!d.candidate &&
            probe_all(d.probe_results, d.cursor, forced, mask, excluded) > 0)
            d.candidate = true;
        if (d.candidate) {
            if (!end_type)
                return DECODE_CANDIDATE;
            d.candidate = false;
            const int refused_earlier = d.check_refused;
            d.check_refused = -1;
            const ring_pos returned =
                decode_symbols(decode, d.cursor, newest, d.probe_results);
            const int refused_here = d.check_refused;
            if (refused_here < 0)
                d.check_refused = refused_earlier;
            if (returned != d.cursor) {
                switch (g.skiptotmo) {
                case 0:
                    move_cursor(returned);
                    break;
                case 1:
                    move_cursor(newest);
                    break;
                case 2:
                    move_cursor(newest);
                    d.blocked = true;
                    break;
                default:
                    break;
                }
                clear_pending();
                return DECODE_DONE;
            }
            // A symbol refused for its check character is the candidate
            // the failure report names, before one that merely probed.
            if (!d.pending.present || (refused_here >= 0 && !d.pending.check_refused)) {
                d.pending.start = d.cursor;
                d.pending.end = newest;
                d.pending.reserved = 0;
                d.pending.symbology = refused_here >= 0 ? refused_here : last_probed_symbology(d.probe_results);
                d.pending.check_refused = refused_here >= 0;
                d.pending.present = true;
                d.pending.stamp = d.cursor_stamp;
            }
        }
        move_cursor(ring_step(d.cursor, 1));
    }

    if (remaining_passes == 0 && end_type && d.pending.present) {
        move_cursor(newest);
        d.candidate = false;
        if (g.skiptotmo == 2)
            d.blocked = true;
        return DECODE_UNDECODABLE;
    }
    return DECODE_NOTHING;
}

int decode_take_result(scan_decode *decode)
{
    if (!engine().decoder.pending.present)
        return -1;
    decode->start = engine().decoder.pending.start;
    decode->end = engine().decoder.pending.end;
    decode->dflags = 0;
    decode->element_count = static_cast<uint16_t>(ring_distance(engine().decoder.pending.end, engine().decoder.pending.start));
    decode->symbology = engine().decoder.pending.symbology;
    decode->chars.length = 0;
    decode->text.length = 0;
    clear_pending();
    return 0;
}

}  // namespace kestrel
