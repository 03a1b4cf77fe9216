// The GS1 DataBar data decoder as the composite components use it: the
// PDF417 decoder hands the data bits of a CC-A, CC-B or CC-C component here
// and gets back the element string they carry.
#pragma once

#include <cstdint>

namespace kestrel {

// Room that is enough for the element string of any composite component.
constexpr int RSS_COMPOSITE_TEXT_SIZE = 4096;

// Decodes the data bits of a composite component into its element string:
// application identifiers as their digits, the byte 0x80 (FNC1) after each
// variable-length field that another follows, zero-terminated.
//   bits       the bit string packed most significant bit first: bit i is
//              bit 7 - i % 8 of bits[i / 8];
//   bit_count  the number of bits that belong to the component (the padding
//              after them is not counted);
//   text       receives the element string, at most text_size bytes with its
//              terminating zero.
// 1 when the data decoded and ended properly; 0 when the bits hold an
// invalid encodation or the string would not fit text_size (text then holds
// the empty string).
int rss_decode_composite(const uint8_t *bits, int bit_count, char *text, int text_size);

}  // namespace kestrel
