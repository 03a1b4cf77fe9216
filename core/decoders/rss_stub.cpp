// GS1 DataBar: stands in until its decoder lands (the decoder's unit replaces
// this whole file). It never claims a symbol, so the driver moves on.
#include "decoders.h"

namespace kestrel {

int rss_measure(char_measure *, decode_params *, int) { return 0; }
int rss_init() { return 0; }
void rss_exit() {}
int rss_probe(ring_pos, int) { return 0; }
ring_pos rss_scan(int_array *chars, ring_pos start, ring_pos, int, int)
{
    chars->length = 0;
    return start;
}
int rss_validate(const int_array *) { return ERR_DECODE_FAILED; }
int rss_format(char_array *text, const int_array *)
{
    text->length = 0;
    return ERR_DECODE_FAILED;
}
void rss_char_pattern(element_item *item, int value)
{
    *item = element_item{};
    item->value = static_cast<uint32_t>(value);
}

int rss_parity_compute(const int_array *, const char_array *) { return CHECK_NOT_APPLICABLE; }
int rss_parity_read(const int_array *, const char_array *) { return CHECK_NOT_APPLICABLE; }

}  // namespace kestrel
