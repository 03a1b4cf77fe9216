// Default hooks of the stored-scan reader into the scan analysis: a loaded
// scan keeps what its file says. Replace this file (delete it and define the
// three functions of scanfile.h beside analyse_decode, decode_checks and
// grade_profile) when the analysis lands.
#include "scanfile.h"

namespace kestrel {

uint32_t recalc_decode_checks(scan_slot *slot, const reader_record *) { return slot->decode->errors; }

void recalc_analyse_scan(scan_slot *, const reader_record *) {}

void recalc_grade_scan(scan_slot *, const reader_record *) {}

}  // namespace kestrel
