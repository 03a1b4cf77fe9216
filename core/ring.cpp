// The element ring and the small-element filter.
#include "ring.h"

#include "core.h"
#include "engine.h"

#include <algorithm>
#include <cstring>

namespace kestrel {

namespace {

uint16_t saturate(int64_t width) { return static_cast<uint16_t>(std::clamp<int64_t>(width, 0, 65535)); }

bool is_bar_or_space(int mark) { return mark == MARK_DARK || mark == MARK_LIGHT; }

// The small-element filter (smallbar above 0). A dark or light element
// narrower than smallbar is noise inside its neighbour: it and the element
// after it, which has the neighbour's colour again, are folded into the
// element stored before, so the ring keeps alternating dark and light
// elements and no width is lost. The cell before the write position is
// widened in place rather than stepped back over, so that a position the
// decode driver holds never lies beyond the write position. Where no dark or
// light element stands before the narrow one (after a pass start, a time-out
// or in an empty ring) its width goes to the next element stored, as carry.
// Returns true when the element was folded away.
bool fold_small_element(uint16_t width, int mark, int smallbar)
{
    element_ring_state &r = engine().element_ring;
    const ring_pos before = ring_step(r.write, -1);
    const bool has_before = r.written > 0 && is_bar_or_space(r.marks[before]);

    if (r.merge_pending) {
        r.merge_pending = 0;
        // The element that closes the interrupted one (same colour as the
        // element before the narrow one), whatever its width.
        if (has_before && mark == r.marks[before]) {
            r.widths[before] = saturate(int64_t{r.widths[before]} + width);
            return true;
        }
    }
    if (width >= smallbar)
        return false;
    if (has_before) {
        r.widths[before] = saturate(int64_t{r.widths[before]} + width);
        // A narrow element of the other colour interrupts the one before:
        // the next element of that colour continues it.
        r.merge_pending = mark != r.marks[before] ? 1 : 0;
        return true;
    }
    r.carry = saturate(int64_t{r.carry} + width);
    return true;
}

}  // namespace

ring_pos ring_push_element(uint16_t width, int32_t source, int mark)
{
    element_ring_state &r = engine().element_ring;
    const int smallbar = engine().settings.general.smallbar;
    if (mark == MARK_PASS_START || mark == MARK_PASS_END) {
        r.carry = 0;
        r.merge_pending = 0;
    } else if (smallbar > 0) {
        if (is_bar_or_space(mark)) {
            if (fold_small_element(width, mark, smallbar))
                return NO_POSITION;
        } else {
            r.merge_pending = 0;   // a time-out breaks the colour sequence
        }
    }
    const ring_pos position = r.write;
    r.marks[position] = static_cast<int8_t>(mark);
    r.widths[position] = saturate(int64_t{width} + r.carry);
    r.sources[position] = source;
    r.carry = 0;
    r.write = ring_step(position, 1);
    ++r.written;
    return position;
}

int ring_sum_of_cells(ring_pos position, int n)
{
    int sum = 0;
    for (int i = 0; i < n && sum < 65535; ++i)
        sum += engine().element_ring.widths[(position + i) & RING_MASK];
    return std::min(sum, 65535);
}

int widths_agree(int a, int b, double x)
{
    // b / x <= a  <=>  b <= a x for x > 0; products of small integers by the
    // usual factors (1.5, 2) are exact, a quotient would not be.
    return double(b) <= double(a) * x && double(a) <= double(b) * x ? 0 : -1;
}

void ring_reset() { std::memset(&engine().element_ring, 0, sizeof engine().element_ring); }

}  // namespace kestrel
