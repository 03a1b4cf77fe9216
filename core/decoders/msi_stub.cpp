// MSI: stands in until its decoder lands (the decoder's unit replaces
// this whole file). It never claims a symbol, so the driver moves on.
#include "decoders.h"

namespace kestrel {

int msi_measure(char_measure *, decode_params *, int) { return 0; }
int msi_init() { return 0; }
void msi_exit() {}
int msi_probe(ring_pos, int) { return 0; }
ring_pos msi_scan(int_array *chars, ring_pos start, ring_pos, int, int)
{
    chars->length = 0;
    return start;
}
int msi_validate(const int_array *) { return ERR_DECODE_FAILED; }
int msi_format(char_array *text, const int_array *)
{
    text->length = 0;
    return ERR_DECODE_FAILED;
}
void msi_char_pattern(element_item *item, int value)
{
    *item = element_item{};
    item->value = static_cast<uint32_t>(value);
}

}  // namespace kestrel
