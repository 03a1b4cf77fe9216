// The decoders' common interface: the symbology table, the check-character
// descriptors and the decode driver that sits between the element ring and
// the decoders. Every decoder unit (one per symbology) includes this header
// and fills one row of `symbologies`.
//
// How a decoder is reached:
//   - while elements arrive, `probe` is asked whether a symbol of its kind
//     starts at one ring position (a short test on a few cells);
//   - when a pass or a time-out ends, `scan` decodes the characters from that
//     position forward, never past the end position it is given;
//   - the driver then checks the length, calls `format` and evaluates the two
//     check characters; the first symbology in decorder order that passes
//     fills the scan's scan_decode;
//   - the analysis later calls `validate`, `measure` and `char_pattern`.
// Widths are ring widths in width units (1/timerdiv of a sample); the ring
// operations are in ring.h, the growable arrays in arrays.h.
//
// Rules every decoder keeps:
//   - a probe reads only cells that this run has written: ring_has(position,
//     n) before reading n cells from position (the driver probes as soon as
//     minbars cells lie after the position, and never at a time-out or pass
//     mark, which no symbol's quiet zone can be);
//   - a scan reads nothing beyond its end position;
//   - every division by a width or a sum of widths is guarded: stored scans
//     may carry zero widths;
//   - a decoder reports through its results (0, the start position, error
//     codes), never through exceptions.
// A decoder unit defines the eight operations declared for it in decoders.h;
// the compute and read operations of the check characters are in
// check_chars.cpp.
#pragma once

#include "arrays.h"
#include "core.h"
#include "kestrel.h"
#include "engine.h"
#include "ring.h"

#include <cstdint>

namespace kestrel {

// ---------------------------------------------------------------------------
// Check characters

// Bits of check_char_desc::flags.
constexpr uint32_t CHECK_MANDATORY = 0x1;   // always evaluated
constexpr uint32_t CHECK_ON_TEXT = 0x2;     // works on the formatted text

// Values of a check operation besides a check value.
constexpr int CHECK_MISSING = -1;           // a value needed is missing
constexpr int CHECK_NOT_APPLICABLE = -2;    // 0xFFFE as 16 bits

// A check operation gets both the character values and the formatted text;
// a check with CHECK_ON_TEXT reads `text`, any other reads `values`.
using check_op = int (*)(const int_array *values, const char_array *text);

struct check_char_desc {
    check_op compute;   // the check value the symbol should carry
    check_op read;      // the check value the symbol carries
    uint32_t flags;
    const char *name;
};

// Evaluate one check (the driver calls these after format). 0 when the
// evaluation stands (stored in *result); -1 rejects the decode (a mandatory
// check that the settings enable differs; *result is left alone).
int check_pair_on_chars(check_result *result, const check_char_desc *desc, int cdmthd,
                        const int_array *values);
int check_pair_on_text(check_result *result, const check_char_desc *desc, int cdmthd,
                       const char_array *text);

// True when a stored evaluation shows a check that was computed and differs
// from what was read (two missing values agree; "not applicable" never fails).
bool check_failed(const check_result &result);

// Value readers for `read` slots (k counted from the end, 0 the last): -1
// outside the array or for a missing (-1) value.
int chars_from_end(const int_array *values, int k);
int chars_last(const int_array *values, const char_array *text);
int chars_before_last(const int_array *values, const char_array *text);
int chars_third_last(const int_array *values, const char_array *text);
// The byte k places from the end as a signed value (0xFF gives -1).
int text_char_value(char byte);
int text_from_end(const char_array *text, int k);
int text_last(const int_array *values, const char_array *text);
int text_before_last(const int_array *values, const char_array *text);
int text_third_last(const int_array *values, const char_array *text);
// Fills unused check slots: CHECK_NOT_APPLICABLE.
int check_none(const int_array *values, const char_array *text);

// MOD 10 over all text bytes but the last, weights 3, 1, 3 ... from the right:
// '0' + check digit, -1 for a byte 0xFF.
int mod10_text_compute(const int_array *values, const char_array *text);

// ---------------------------------------------------------------------------
// The symbology descriptors

struct symbology_desc {
    const char *name;   // also the section name in the decode settings file
    // Measures the characters of a decoded scan in the profile's elements
    // (measure->bars, bar_count of them); tag is the second tag of the
    // decode's character values. Returns the number of characters written
    // into measure->chars.
    int (*measure)(char_measure *measure, decode_params *params, int tag);
    int (*init)();      // 0 = ready
    void (*exit)();
    // 0: no symbol of this kind starts at position; else a positive
    // direction code that this symbology's scan understands.
    int (*probe)(ring_pos position, int start);
    // Decodes from start forward in ring order, never past end; stores the
    // values in the symbol's own reading order; may set
    // decoder.scan_direction to 1 or 2. Returns the position just past the
    // symbol (its far quiet zone), or start when nothing decoded.
    ring_pos (*scan)(int_array *chars, ring_pos start, ring_pos end, int direction, int struc);
    int (*validate)(const int_array *chars);                   // 0 or an error code
    int (*format)(char_array *text, const int_array *chars);   // 0 or an error code
    // Expected element structure of one value; element_count 0 marks a value
    // outside the symbology's table.
    void (*char_pattern)(element_item *item, int value);
    check_char_desc checks[2];
};

// Nine rows in symb_e order.
extern const symbology_desc symbologies[MAXSYMB];

// The descriptor of a symbology number, or null outside 0 to 8.
inline const symbology_desc *symbology_of(int symbology)
{
    return symbology >= 0 && symbology < MAXSYMB ? &symbologies[symbology] : nullptr;
}

// ---------------------------------------------------------------------------
// The decode driver

// Results of decode_feed.
enum decode_result : int {
    DECODE_DONE = 0,          // a symbol was decoded into the scan_decode
    DECODE_NOTHING = 1,       // nothing to report yet
    DECODE_CANDIDATE = 2,     // a candidate waits for the end of the pass
    DECODE_UNDECODABLE = 3,   // the final pass ended with an undecodable candidate
    DECODE_BLOCKED = 7        // blocked after a decode
};

// The driver's state is engine().decoder (decode_state, engine.h).

// Starts a scan with a clean driver: the cursor at position, no candidate,
// not blocked, nothing pending.
void decode_reset(ring_pos position);

// One new element at position newest. remaining_passes: detection passes
// still to run after this one; forced: a symbology number or -1 for all;
// mask: direction bits a forced probe must answer with (-1 or 0: any);
// excluded: a symbology not probed (-1 none).
int decode_feed(scan_decode *decode, ring_pos newest, int remaining_passes, int forced, int mask,
                int excluded);

// Hands over the undecodable candidate (0), or -1 when there is none.
int decode_take_result(scan_decode *decode);

// Tries the symbologies that answered, in decorder order; the end of the
// decoded symbol, or start when none was accepted.
ring_pos decode_symbols(scan_decode *decode, ring_pos start, ring_pos end, const int results[MAXSYMB]);

int probe_all(int results[MAXSYMB], ring_pos position, int forced, int mask, int excluded);
int probe_symbology(ring_pos position, int symbology);
// The symbology that answered last in decorder order (DataBar excepted), -1 none.
int last_probed_symbology(const int results[MAXSYMB]);

// ---------------------------------------------------------------------------
// Ring helpers for decoders

// The width of the cell n places after position (n may be negative).
inline int ring_width(ring_pos position, int n = 0) { return ring_width_at(ring_step(position, n)); }

// True when the cells position .. position + n - 1 have all been written in
// this run: a decoder never reads beyond the write position.
inline bool ring_has(ring_pos position, int n) { return n <= ring_pending(position); }

// ---------------------------------------------------------------------------
// Quiet zones

// A width of this many units or more is a time-out: always quiet enough.
inline int timeout_units() { return engine().settings.general.timeout; }

// Quiet-zone classes 2 and 3 in modules of m width units (5 and 10
// modules); other classes pass.
inline bool quiet_class_ok(int q, int cls, int m)
{
    if (q >= timeout_units())
        return true;
    if (cls == 2)
        return q >= 5 * m;
    if (cls == 3)
        return q >= 10 * m;
    return true;
}

}  // namespace kestrel
