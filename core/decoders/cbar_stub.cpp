// Codabar: stands in until its decoder lands (the decoder's unit replaces
// this whole file). It never claims a symbol, so the driver moves on.
#include "decoders.h"

namespace kestrel {

int cbar_measure(char_measure *, decode_params *, int) { return 0; }
int cbar_init() { return 0; }
void cbar_exit() {}
int cbar_probe(ring_pos, int) { return 0; }
ring_pos cbar_scan(int_array *chars, ring_pos start, ring_pos, int, int)
{
    chars->length = 0;
    return start;
}
int cbar_validate(const int_array *) { return ERR_DECODE_FAILED; }
int cbar_format(char_array *text, const int_array *)
{
    text->length = 0;
    return ERR_DECODE_FAILED;
}
void cbar_char_pattern(element_item *item, int value)
{
    *item = element_item{};
    item->value = static_cast<uint32_t>(value);
}

}  // namespace kestrel
