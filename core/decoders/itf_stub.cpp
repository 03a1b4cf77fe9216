// ITF: stands in until its decoder lands (the decoder's unit replaces
// this whole file). It never claims a symbol, so the driver moves on.
#include "decoders.h"

namespace kestrel {

int itf_measure(char_measure *, decode_params *, int) { return 0; }
int itf_init() { return 0; }
void itf_exit() {}
int itf_probe(ring_pos, int) { return 0; }
ring_pos itf_scan(int_array *chars, ring_pos start, ring_pos, int, int)
{
    chars->length = 0;
    return start;
}
int itf_validate(const int_array *) { return ERR_DECODE_FAILED; }
int itf_format(char_array *text, const int_array *)
{
    text->length = 0;
    return ERR_DECODE_FAILED;
}
void itf_char_pattern(element_item *item, int value)
{
    *item = element_item{};
    item->value = static_cast<uint32_t>(value);
}

}  // namespace kestrel
