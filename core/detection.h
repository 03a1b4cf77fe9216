// Reader input and element detection: the input buffer behind tessera_inch
// and tessera_inwd, and the nine passes that turn samples into elements.
#pragma once

#include "ring.h"

#include <cstdint>

namespace kestrel {

// Cells of the input buffer (input_buffer, engine.h).
constexpr int INPUT_CELLS = 8192;

// tessera_inch (8-bit samples, kept shifted left by 8) and tessera_inwd:
// -1 while frozen, without an input buffer, for more than INPUT_CELLS
// samples or for null samples; otherwise stores the samples (none: the scan
// ends) and returns run_detection's result.
int take_samples(const uint8_t *samples, int count, int detect_flags, int mode);
int take_samples(const uint16_t *samples, int count, int detect_flags, int mode);

// Bits of the detect flags (tessera_inch, dflags).
constexpr int DETECT_REPORT_UNDECODABLE = 0x1;   // bit 0
constexpr int DETECT_PASS_BITS = 0x3FE;          // bits 1 to 9: passes 1 to 9
constexpr int DETECT_DEFAULT_PASSES = 114;       // passes 1, 4, 5 and 6

// Bits of the mode argument.
constexpr int MODE_GENSPEC = 0x1;
constexpr int MODE_ENVIRONMENT = 0x6;            // bits 1 and 2
constexpr int MODE_NO_PDF417 = 0x8;

// One run of the passes. feed_element receives it with every element.
struct detection_context {
    int passes_left = 0;   // passes still to run after the current one
    int flags = 0;         // detection flags in force
    int pass_bit = 0;      // 1 << number of the running pass
    int mode = 0;          // host's mode argument
    int forced = -1;
    int mask = -1;
};

// The decode driver's entry (scan completion): stores the element in the
// ring (ring_push_element) and lets the driver work on it. 0 decoded and
// handed on; -1 frozen, no store or undecodable scan discarded; 5 merged;
// else the driver's result (1 nothing yet, 2 candidate, 3 undecodable, 7 blocked).
int feed_element(uint16_t width, int32_t source, int mark, const detection_context &context);

// The passes hand their elements to feed_element, unless a test or a
// benchmark installs its own receiver in engine().element_sink (engine.h).

// flags = detect flags | dflags. end_of_scan 0: clears the already-run flag
// and returns 0. Otherwise runs the passes once over the filled buffer
// (-1 when they already ran over it) and empties the buffer.
int run_detection(int flags, int end_of_scan, int mode);

// Runs the enabled passes in dorder over count samples: 0 when a scan was
// decoded, else the result of the last pass-end element.
int detection_passes(int flags, const uint16_t *samples, int count, int mode);

// One pass (1 to 9) over the samples with its family's detector, without the
// pass-start and pass-end elements: 0 when an element fed inside it completed
// a decode, else 1. Exposed for the tests and the benchmarks.
int run_pass(int pass, const uint16_t *samples, int count, detection_context &context);

// Whether passes 4 and 5 may use the copy of their detector built for the
// processor's newer vector instructions, where it has them (the default);
// false: the copy for any processor. The tests run both.
void allow_wide_level_detector(bool allow);

// Forgets the pass state kept between calls (accumulator, carried fraction,
// already-run flag).
void reset_detection_state();

}  // namespace kestrel
