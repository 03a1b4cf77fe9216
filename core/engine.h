// The engine: every piece of the core's process-wide state in one record,
// reached through engine(). A function that reads or changes this state
// says so at the call (engine().settings, engine().element_ring, ...), and
// reset_engine() returns the whole core to the state a new process has.
//
// The state types of the element ring, the input, the detection passes and
// the decode driver stand here, beside the record that holds them; their
// operations are in ring.h, detection.h, completion.h and symbology.h.
#pragma once

#include "core.h"
#include "kestrel.h"

#include <cstdint>
#include <memory>

namespace kestrel {

// The element ring: every element a detection pass closes lands here (ring.h).
constexpr int RING_SIZE = 4096;            // cells; ring arithmetic is modulo this
constexpr int RING_MASK = RING_SIZE - 1;

// An absolute cell count of the ring (ring_stamp_of, ring_overrun).
using ring_stamp = int64_t;

struct element_ring_state {
    uint16_t widths[RING_SIZE];   // element widths in width units (1/timerdiv sample)
    int8_t marks[RING_SIZE];      // element_mark
    int32_t sources[RING_SIZE];   // input-buffer position at which the element was closed
    ring_pos write;               // next cell to write
    uint16_t carry;               // width taken over from merged small elements
    int merge_pending;            // a narrow element was folded into the cell before write
    // Cells written since the engine started (write == written % RING_SIZE).
    // A position alone cannot tell whether the ring came round over it; this
    // count can (ring_stamp_of, ring_overrun).
    int64_t written;
};

// The input buffer (detection.h): 8-bit samples are kept shifted left by 8
// (0 black, 65280 the brightest 8-bit value), 16-bit samples as they come.
struct input_buffer {
    uint16_t *cells = nullptr;   // INPUT_CELLS, created by ensure_input_buffer
    int filled = 0;              // samples held
};

// Where the detection passes hand their elements (detection.h).
struct detection_context;
using element_receiver = int (*)(uint16_t width, int32_t source, int mark,
                                 const detection_context &context);

// Pass state kept between calls of the detection passes.
struct pass_state {
    // Kept wider than the 16 bits of a ring width: with a time-out close to
    // 65535 a 16-bit accumulator would wrap instead of reaching it.
    int accumulator = 0;
    int carried_fraction = 0;
    bool already_run = false;
};

// Where the current run of the detection passes stands (scan completion).
struct run_state {
    bool open = false;          // a run is under way
    bool scan_taken = false;    // this run already handed a scan on
    bool has_pass_start = false;
    ring_pos pass_start = 0;
    ring_stamp pass_start_stamp = 0;
    bool has_pass_end = false;
    ring_pos pass_end = 0;
};

// An undecodable candidate kept for a failed-scan report (decode driver).
struct pending_candidate {
    ring_pos start;
    ring_pos end;
    uint16_t reserved;   // always 0
    int symbology;
    bool present;
    ring_stamp stamp;    // of start: a candidate the ring came round over is dropped
    bool check_refused;  // its symbology read it, but a mandatory check character failed
};

// The decode driver's state (symbology.h).
struct decode_state {
    ring_pos cursor;              // oldest element not yet examined
    ring_stamp cursor_stamp;
    bool candidate;               // a probe answered at the cursor
    bool blocked;                 // decoded: nothing more until the final pass end
    int probe_results[MAXSYMB];   // direction codes of the last probing
    pending_candidate pending;    // undecodable candidate for a failed-scan report
    // Direction code of the symbology being decoded: set from its probe
    // before scan; a scan may set 1 (read forward) or 2 (read backwards).
    int scan_direction;
    // A decode refused for a mandatory check character since the last
    // reset: its symbology (-1 none). The undecodable scan it leaves carries
    // "Incorrect Check Character", so that an operator with a misprinted
    // check digit learns why the symbol did not read.
    int check_refused = -1;
};

struct Engine {
    decode_settings settings = built_in_settings();   // tessera_init, tessera_readini
    host_state host;                                   // callbacks, the store, freeze state
    input_buffer input;                                // tessera_inch, tessera_inwd
    std::unique_ptr<uint16_t[]> input_cells;           // owns input.cells
    element_receiver element_sink = nullptr;           // null: feed_element
    element_ring_state element_ring{};
    pass_state passes;
    run_state run;
    decode_state decoder{};
};

namespace detail {
// Defined in engine.cpp; reached through engine() only.
extern Engine engine_record;
}

// The one engine of the process. Inline, so that a unit reaches a part of
// the state at a fixed address, as it would a global.
inline Engine &engine() noexcept { return detail::engine_record; }

// Returns the whole core to its start state: frees the store tessera_init
// created and the input buffer, empties the plug-in result list and puts
// every part of the engine back to its initial value (built-in settings, no
// callbacks, frozen, empty ring, idle passes and driver). Loaded plug-in
// libraries stay loaded. For the tests; no export calls it.
void reset_engine();

}  // namespace kestrel
