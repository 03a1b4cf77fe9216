// Stand-in for the decode driver's feed_element (see feed_element_stub.h).
#include "feed_element_stub.h"

namespace kestrel {

std::function<int(ring_pos, uint16_t, int32_t, int, const detection_context &)> feed_element_hook;

int feed_element(uint16_t width, int32_t source, int mark, const detection_context &context)
{
    ring_pos position = ring_push_element(width, source, mark);
    if (position == NO_POSITION)
        return 5;
    return feed_element_hook ? feed_element_hook(position, width, source, mark, context) : 1;
}

}  // namespace kestrel
