// GS1 DataBar (ISO/IEC 24724): the pieces that the reading, text and
// measurement units share.
//
// A scan's DataBar values are 32-bit: the low 24 bits hold a value, the top
// bits describe it (RSS_* below). Values stand in the symbol's left-to-right
// order once a scan is read: a backward reading is turned round by
// rss_reverse_values.
#pragma once

#include "decoders.h"
#include "rss_composite.h"
#include "stacked_hooks.h"

#include <cstdint>

namespace kestrel {

constexpr uint32_t RSS_FINDER = 1u << 31;     // finder (or, with RSS_LIMITED, the Limited check character)
constexpr uint32_t RSS_DARK = 1u << 30;       // first element (left to right) dark; guards: the guard element
constexpr uint32_t RSS_REVERSED = 1u << 29;   // elements stand right to left in the symbol
constexpr uint32_t RSS_EXPANDED = 1u << 28;   // Expanded character or finder
constexpr uint32_t RSS_LIMITED = 1u << 27;    // Limited character or check character
// Beside the value: a DataBar-14 outside character (16 modules).
constexpr uint32_t RSS_OUTSIDE_CHAR = 1u << 26;
constexpr uint32_t RSS_LOW = 0xFFFFFF;
constexpr uint32_t RSS_GUARD = 0xFFFFFF;
constexpr uint32_t RSS_LIMITED_LEFT = 0xFFFFFD;
constexpr uint32_t RSS_LIMITED_RIGHT = 0xFFFFFE;

inline uint32_t rss_bits(int32_t value) { return static_cast<uint32_t>(value); }
inline uint32_t rss_low(int32_t value) { return rss_bits(value) & RSS_LOW; }
inline bool rss_is_missing(int32_t value) { return value == -1; }
inline bool rss_is_guard(int32_t value)
{
    return !rss_is_missing(value) && rss_low(value) >= RSS_LIMITED_LEFT;
}
inline bool rss_is_finder(int32_t value)
{
    return !rss_is_missing(value) && !rss_is_guard(value) && (rss_bits(value) & RSS_FINDER);
}
inline bool rss_is_limited_check(int32_t value)
{
    return rss_is_finder(value) && (rss_bits(value) & RSS_LIMITED);
}
inline bool rss_is_expanded_finder(int32_t value)
{
    return rss_is_finder(value) && (rss_bits(value) & RSS_EXPANDED) && !(rss_bits(value) & RSS_LIMITED);
}
inline bool rss_is_char(int32_t value)
{
    return !rss_is_missing(value) && !rss_is_guard(value) && !(rss_bits(value) & RSS_FINDER);
}
// An Expanded finder as the sequence tables name it: 0 A1, 1 A2, 2 B1 ...
// 11 F2 (a finder whose elements stand right to left is the "2" form).
inline int rss_finder_id(int32_t value)
{
    return static_cast<int>(rss_low(value)) * 2 + ((rss_bits(value) & RSS_REVERSED) ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Tables (rss_tables.cpp)

// Character kinds by their module count.
enum rss_kind : int { RSS_INSIDE = 15, RSS_OUTSIDE = 16, RSS_EXP_CHAR = 17, RSS_LTD_CHAR = 26 };

// The value of a character from its widths in modules (8 widths, or 14 for
// Limited), in the character's own reading order; -1 when the widths are no
// character of that kind.
int rss_widths_to_value(const int *widths, int kind);
// The widths of a value of a kind; false outside the kind's range.
bool rss_value_to_widths(int value, int kind, int *widths);

// Finder patterns (five widths, 15 modules): DataBar-14 0 to 8, Expanded
// A to F (0 to 5, in their "1" form).
const int *rss_finder_widths(bool expanded, int number);
// The finder whose four edge distances (modules) are e; -1 none.
int rss_finder_from_edges(const int *e, bool expanded);

// The Limited check character of a value 0 to 88 (14 widths) and back.
const int *rss_limited_check_widths(int value);
int rss_limited_check_from_widths(const int *widths);

// Readings of measured widths (any unit) in their reading order.
// Module widths of n widths that stand for m modules, rebuilt from the
// edge-to-similar-edge distances (ink spread cancels); false when they give
// no widths of at least one module summing to m.
bool rss_rebuild_modules(const double *measured, int n, int m, int *out);
// Finder shapes of five widths: bit 0 forward, bit 1 backward.
int rss_finder_shape(const double *w5);
// The finder number of five widths, -1 none.
int rss_finder_of(const double *w5, bool expanded);
// The value of a character of `kind` modules, checked against the width F
// of its finder's fourteen-module part (0: no check); -1 none.
int rss_char_of(const double *widths, int kind, double F);
// The Limited check character of fourteen widths, -1 none.
int rss_limited_check_of(const double *w14);

// Checksum weight of element j of a character: DataBar-14 character index
// 0 to 3 (left outside, left inside, right outside, right inside); Limited
// 0 (left) or 1 (right); Expanded weight row 0 to 22.
int rss_weight_omni(int character, int j);
int rss_weight_limited(int character, int j);
int rss_weight_expanded(int row, int j);

// Valid Expanded finder sequences: sequence k (0 to 9) has k + 2 finders.
constexpr int RSS_SEQUENCES = 10;
int rss_sequence_length(int k);
int rss_sequence_finder(int k, int i);   // finder id 0 (A1) .. 11 (F2)
// The weight row of the character on side (0 before, 1 after) of a finder.
inline int rss_weight_row(int finder_id, int side) { return 2 * finder_id + side - 1; }

// ---------------------------------------------------------------------------
// Values (rss_read.cpp)

// A value's bits beside its number: a -1 number stays -1.
inline int32_t rss_value(int number, uint32_t bits)
{
    return number < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(number) | bits);
}

// Reverses the values of a backward reading: the order, bit 29 of finders
// and bits 29 and 30 of characters (guard markers keep theirs).
void rss_reverse_values(int32_t *values, int count);

// The widths of a character value in the symbol's left-to-right order
// (8 or 14 widths); false for a value that is no character.
bool rss_char_widths(int32_t value, int *widths, int *count);

// ---------------------------------------------------------------------------
// Text (rss_text.cpp)

// The values' kind as the check operations and the text see it.
enum rss_layout : int { RSS_NONE = 0, RSS_OMNI = 1, RSS_ROW = 2, RSS_LIMITED_SYMBOL = 3, RSS_EXPANDED_SYMBOL = 4 };
rss_layout rss_layout_of(const int32_t *values, int count);

// 0 complete, 2 incomplete, negative invalid.
int rss_expanded_complete(const int32_t *values, int count);

int rss_gtin_text(char_array *text, const int32_t *values);
int rss_limited_text(char_array *text, const int32_t *values);
int rss_expanded_text(char_array *text, const int32_t *values, int count);

// ---------------------------------------------------------------------------
// Bit buffer of the compressed data

constexpr int RSS_BIT_LIMIT = 1600;   // bits an Expanded symbol can hold, with room

struct rss_bit_buffer {
    uint8_t bytes[RSS_BIT_LIMIT / 8 + 8] = {};
    bool overflow = false;   // a write ran out of room: the data is lost
};

// The n bits (at most 24) from position, first bit most significant; bits
// beyond the buffer read as 0.
int bits_read(const uint8_t *bytes, int size_bits, int position, int n);
// Writes value's low n bits (at most 16) at position; a write beyond the
// buffer sets overflow and writes nothing.
void bits_write(rss_bit_buffer &buffer, int position, int n, int value);

// The general-purpose data (numeric, alphanumeric and ISO/IEC 646 modes)
// of bits [position, length) appended to out as element-string bytes
// (FNC1 as 0x80); false on a value no mode defines or when out is full.
bool rss_general_data(const uint8_t *bits, int length, int position, char *out, int *out_length, int room);

}  // namespace kestrel
