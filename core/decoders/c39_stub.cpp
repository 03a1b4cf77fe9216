// Code 39: stands in until its decoder lands (the decoder's unit replaces
// this whole file). It never claims a symbol, so the driver moves on.
#include "decoders.h"

namespace kestrel {

int c39_measure(char_measure *, decode_params *, int) { return 0; }
int c39_init() { return 0; }
void c39_exit() {}
int c39_probe(ring_pos, int) { return 0; }
ring_pos c39_scan(int_array *chars, ring_pos start, ring_pos, int, int)
{
    chars->length = 0;
    return start;
}
int c39_validate(const int_array *) { return ERR_DECODE_FAILED; }
int c39_format(char_array *text, const int_array *)
{
    text->length = 0;
    return ERR_DECODE_FAILED;
}
void c39_char_pattern(element_item *item, int value)
{
    *item = element_item{};
    item->value = static_cast<uint32_t>(value);
}

}  // namespace kestrel
