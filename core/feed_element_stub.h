// Stand-in for the decode driver's feed_element until scan completion lands;
// delete together with feed_element_stub.cpp.
#pragma once

#include "detection.h"

#include <functional>

namespace kestrel {

// Called by the stand-in for every element it stored (not for merged ones);
// its result is feed_element's. Without a hook the result is 1 (nothing yet).
extern std::function<int(ring_pos position, uint16_t width, int32_t source, int mark,
                         const detection_context &context)>
    feed_element_hook;

}  // namespace kestrel
