// Scan completion and the per-scan analysis driver.
#pragma once

#include "core.h"
#include "detection.h"

namespace kestrel {

// The slot a new scan is analysed in, and the slot it stands for in the
// set. physical is the first free slot, or the spare slot (the store always
// has limit + 1) once the set is full, so that the scans already kept stay
// untouched until the new one is counted; logical is the place the scan will
// take in its set (0 when the limit is 1), which decides which earlier scans
// it is compared with.
struct completion_slots {
    int physical = 0;
    int logical = 0;
};

completion_slots completion_slot_of(const polyscan *store);

// Forgets the run in progress (tests start each process clean anyway).
void completion_reset();

void complete_scan(completion_slots slots, const reader_record *reader, int mode);
void analyse_scan(scan_slot *slot, int earlier_good, scan_analysis *view0, const reader_record *reader, int mode);
void analyse_decode(scan_slot *slot, const reader_record *reader);
uint32_t decode_checks(scan_slot *slot, const reader_record *reader);
// The light and dark levels (Rl, Rd) for the print contrast signal.
void pcs_levels(const char_measure *measure, float *light, float *dark);
void build_profile(scan_profile *profile, scan_slot *slot, const reader_record *reader);

}  // namespace kestrel
