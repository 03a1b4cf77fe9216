// Defaults of the PDF417 hooks until the PDF417 decoder lands (it replaces
// this whole file): nothing is stitched or corrected, and no row is taken
// for a MicroPDF417 row.
#include "stacked_hooks.h"

namespace kestrel {

int stitch_pdf417(scan_analysis *, int *rows, int *, scan_analysis *, int, const int *)
{
    if (rows)
        *rows = -1;
    return -1;
}

int pdf417_correct_scans(pdf417_quality *quality, int32_t, const scan_slot *, int)
{
    if (!quality)
        return -1;
    quality->codeword_yield = quality->unused_ec = 0;
    quality->codeword_yield_grade = quality->unused_ec_grade = 0;
    quality->recommended_ec_level = quality->ec_level = -1;
    return -1;
}

int pdf417_scan_is_micro(const int_array *) { return 0; }

}  // namespace kestrel
