// Scan reflectance profile grading: reflectance extremes, global threshold,
// edge determination, edge contrast, modulation, defects, and the eight
// grades of a scan in the manner of ISO/IEC 15416; the PDF417 quality grades.
#pragma once

#include "kestrel.h"

#include <cstdint>

namespace kestrel {

// ---------------------------------------------------------------------------
// The reflectance scale, one rule for the whole core.
//
// A calibrated reflectance value v stands for the reflectance
// (v - zero) / span: zero is the reader's dark reference (admin) and
// zero + span its light reference (admax, 100 %). This is the reading the
// programs and the stored-scan files use, so profiles, grades and the
// traditional measures all agree with what the views show. A reader record
// whose admax is not above admin has no usable scale; it is taken as the full
// 8-bit range (zero 0, span 65280) so that nothing divides by zero.
struct reflectance_scale {
    int32_t zero;
    int32_t span;   // always above 0
};

reflectance_scale reflectance_scale_of(const reader_record *reader);

// One raw input sample as a calibrated profile value: zero at or below the
// raw dark reference calmin, then linear so that calmax maps onto
// zero + span, capped at 65280.
uint16_t calibrate_sample(uint16_t raw, const reader_record &reader);

// (v - zero) / span.
double reflectance_fraction(double value, const reflectance_scale &scale);

// Print contrast signal (Rl - Rd) / Rl on the reflectance scale; 0 when the
// light level is not above the dark reference.
double print_contrast_signal(double light, double dark, const reflectance_scale &scale);

// The smallest PCS a symbology asks for: MSI 0.5, EAN/UPC from the light
// level's density (dark density at least 2.6 Dl + 0.3), every other 0.75.
double minimum_pcs(int symbology, double light, const reflectance_scale &scale);

// ---------------------------------------------------------------------------
// Profile analysis

enum extremum_kind : int { EXTREMUM_PEAK = 0, EXTREMUM_TROUGH = 1, EXTREMUM_LEADING = 2, EXTREMUM_TRAILING = 3 };

struct extremum {
    uint16_t value;
    int kind;    // extremum_kind
    int index;   // sample index
};

// Turning points of samples[0 .. n - 1]: a peak where a rise turns into a
// fall, a trough where a fall turns into a rise; runs of equal samples keep
// the direction (the turning point is the run's last sample). At most room
// entries are written into list (none when list is null); the result is the
// number of turning points found.
int find_extrema(const uint16_t *samples, int n, extremum *list, int room);

// Edge determination and the edge measures of a slot's profile. Reads the
// profile, the decode (dflags, element_count, errors) and the element list;
// writes the view's decode parameters (reflectances, threshold, modulation,
// defects, threshold margin), the elements found (measure bar_count, bars)
// and the measured quiet zones. 0 when edge determination succeeded, -1
// when it failed (the caller adds DECODE_ERR_ELEMENT_DET).
int analyse_profile(scan_slot *slot);

// ---------------------------------------------------------------------------
// Grades (4 = A .. 0 = F, tenths by the fracgrades setting)

// The decode grade: 4 when errors carry no bit but 0x1 and 0x2, else 0.
float decode_grade(uint32_t errors);

// The scan grade: the lowest of the seven grades before it.
float lowest_grade(const profile_grades &grades);

// The eight grades of one scan from its measures.
void grade_profile(profile_grades *grades, const decode_params *params, const reader_record *reader,
                   uint32_t errors);

// The tenths of a grade band: base plus the position of value between the
// band's limit and the next better limit, by the fracgrades setting (0 none,
// 1 rounded, 2 or more cut). Never reaches base + 1: a value short of the
// better limit stays in its band.
float fraction_grade(double better, double limit, double value, int base);

// A mean of grades cut to tenths as fraction_grade cuts them.
float cut_to_tenths(double grade);

// Codeword-yield and unused-error-correction grades of a PDF417 symbol;
// -1 for a negative figure.
void grade_pdf417(pdf417_quality *quality);

}  // namespace kestrel
