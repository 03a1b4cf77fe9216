// The element ring: every element a detection pass closes lands here, and
// the decode driver and the decoders read their symbols from it.
#pragma once

#include "engine.h"
#include "kestrel.h"

#include <cstdint>

namespace kestrel {

constexpr ring_pos NO_POSITION = -1;       // ring_push_element: the element was merged

// Marks of the ring cells.
enum element_mark : int8_t {
    MARK_DARK = 0,        // dark element, closed by a rising edge
    MARK_LIGHT = 1,       // light element, closed by a falling edge
    MARK_TIMEOUT = 2,     // closed by the time-out or by the end of a pass's samples
    MARK_PASS_START = 3,
    MARK_PASS_END = 4
};

// Wraps any integer onto a ring position.
inline ring_pos ring_wrap(int64_t p) { return static_cast<ring_pos>(p & RING_MASK); }
// The position n cells after p (n may be negative).
inline ring_pos ring_step(ring_pos p, int n) { return ring_wrap(static_cast<int64_t>(p) + n); }

// Stores an element at the write position and returns that position; with
// smallbar above 0 a dark or light element narrower than smallbar is folded
// into its neighbours instead and NO_POSITION comes back.
ring_pos ring_push_element(uint16_t width, int32_t source, int mark);

// The decode driver and the probes ask these at every element: inline.
inline int ring_mark_at(ring_pos position) { return engine().element_ring.marks[position & RING_MASK]; }
inline int32_t ring_source_at(ring_pos position) { return engine().element_ring.sources[position & RING_MASK]; }
// The width of one cell (same as ring_sum(position, 1)).
inline int ring_width_at(ring_pos position) { return engine().element_ring.widths[position & RING_MASK]; }

// Cells from a forward to p (0 to 4095). Note the order: the destination
// comes first, so the element count of a symbol is ring_distance(end, start).
inline int ring_distance(ring_pos p, ring_pos a) { return static_cast<int>((int64_t{p} - a) & RING_MASK); }

// Cells from position forward to the write position (0 to 4095).
inline int ring_pending(ring_pos position) { return ring_distance(engine().element_ring.write, position); }

// Sum of n consecutive widths from position, wrapping at the ring's end,
// capped at 65535 (65535 therefore also means "too long"). n <= 0 gives 0.
int ring_sum_of_cells(ring_pos position, int n);
// The probes ask for a few cells at a time at every element: those short
// sums without a wrap are added here, where the caller is compiled.
inline int ring_sum(ring_pos position, int n)
{
    const int first = position & RING_MASK;
    if (n < 0 || n > 16 || first > RING_SIZE - n)
        return ring_sum_of_cells(position, n);
    const uint16_t *widths = engine().element_ring.widths + first;
    int sum = 0;
    for (int i = 0; i < n; ++i)
        sum += widths[i];
    return sum < 65535 ? sum : 65535;
}

// 0 when b / x <= a <= b * x, else -1.
int widths_agree(int a, int b, double x);

// Overrun detection for holders of positions (the decode driver's cursor and
// candidates). Take a stamp when a position is kept; before using the
// position again ask ring_overrun: once 4096 or more cells have been written
// after the stamp the cell may hold a newer element and every distance
// measured from it is wrong.
// ring_stamp (engine.h): absolute cell count; negative before the first cycle.
inline ring_stamp ring_stamp_of(ring_pos position)  // as the ring stands now
{
    return engine().element_ring.written - ring_pending(position);
}
inline bool ring_overrun(ring_stamp stamp) { return engine().element_ring.written - stamp >= RING_SIZE; }

// Empties the ring (write position 0, no carry, nothing pending, cells zero).
void ring_reset();

}  // namespace kestrel
