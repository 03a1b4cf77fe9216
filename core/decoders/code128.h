// Code 128 internals beyond the descriptor operations: the character
// decoder and the packing that tells whether a symbol could have been
// encoded with fewer values.
#pragma once

#include "symbology.h"

namespace kestrel {

// Character values besides 0-106: the stop met backwards, and the short
// variant's two-element start and one-element end.
constexpr int C128_STOP = 106, C128_STOP_BACKWARDS = 107, C128_SHORT_START = 208, C128_SHORT_END = 209;

// The value of the six elements from position in ring order, read forwards
// or backwards; -1 when they form no character.
int c128_decode_char(ring_pos position, bool forward);

// Packs text again by the packing rules (the text's tag asks for a trailing
// code set change): the number of values, start, check and stop included.
// With values, the values themselves are appended there.
int c128_encode(const char_array *text, int_array *values = nullptr);

}  // namespace kestrel
