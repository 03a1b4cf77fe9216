// Internal pieces of the Code 93 and MSI decoders that their tests reach.
#pragma once

#include "decoders.h"

namespace kestrel {

// Code 93: the value of the six elements from position (direction 2 reads
// them last first), -1 when they form no character.
int c93_decode_char(ring_pos position, int direction);

// MSI: one bit of a bar width b and a space width s; the digit of the eight
// elements from position (direction 2: met from its end); the start (123)
// or stop (125) pattern at position, -1 for neither.
int msi_decode_bit(int b, int s, int low, int high);
int msi_decode_digit(ring_pos position, int direction);
int msi_start_stop(ring_pos position, int direction);

}  // namespace kestrel
