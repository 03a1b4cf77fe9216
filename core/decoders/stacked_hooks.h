// What averaging and the dimensional analysis ask of the stacked
// symbologies: joining the rows that different scans read into one symbol.
// The GS1 DataBar decoder (rss_text.cpp) and the PDF417 decoder
// (pdf417_stitch.cpp, pdf417_ecc.cpp, pdf417_tables.cpp) define them.
#pragma once

#include "kestrel.h"

namespace kestrel {

// Joins the stacked GS1 DataBar rows that different decode groups read into
// one decode in view (the average). used[g] is set for each group that took
// part. 0 joined or copied, 2 incomplete, or a negative code.
int rss_combine_scans(scan_analysis *view, int *used, scan_analysis *group_views, int groups);

// Stitches the PDF417 or MicroPDF417 row records of the decode groups into
// one codeword matrix in view (its characters, with the symbol descriptor in
// their second tag, and its text). *rows receives the symbol's row count;
// marks[g] is set non-zero for each group placed; scans_per_group weighs the
// groups' votes. -1 for a single group or mixed kinds, else the stitcher's
// result.
int stitch_pdf417(scan_analysis *view, int *rows, int *marks, scan_analysis *group_views, int groups,
                  const int *scans_per_group);

// Fills the quality record (codeword yield, unused error correction,
// error-correction levels) from the measured characters of the scans for
// the symbol descriptor. The result of the correction, -1 when it cannot run.
int pdf417_correct_scans(pdf417_quality *quality, int32_t descriptor, const scan_slot *slots, int count);

// 1 when a row record (a scan's character values) is a MicroPDF417 row.
int pdf417_scan_is_micro(const int_array *record);

}  // namespace kestrel
