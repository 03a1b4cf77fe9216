// The per-scan analysis steps that scan completion calls in order: the
// dimensional analysis and measuring aperture, and the profile grading.
#pragma once

#include "kestrel.h"

#include <cstdint>

namespace kestrel {

// Dimensions, magnification and measuring aperture.
// Element list, module widths, X dimension and print tolerance of a decoded
// scan; sample_size in nanometres per width unit.
void measure_dimensions(scan_slot *slot, float sample_size);
// Required quiet zones (modules, tolerances) of both margins.
void required_quiet_zones(scan_slot *slot);
// Mean module width (width units) of the characters next to each quiet zone.
float leading_module_width(const element_list *list);
float trailing_module_width(const element_list *list);
// Measuring aperture for the view's symbology and X (thousandths of a mm).
uint16_t choose_aperture(const scan_analysis *view, int mode);
// Samples to average so that the reader reaches aperture a.
int aperture_samples(const reader_record *reader, double aperture);
// The aperture reached by averaging n samples of s mm on a reader of that resolution.
double effective_aperture(int resolution, double sample_mm, int n);
// Moving average of n samples over the profile.
void aperture_filter(scan_profile *profile, int n);

// Scan reflectance profile grading.
// Edge determination and the edge measures: 0, or -1 when it failed.
int analyse_profile(scan_slot *slot);
// The eight grades of a scan.
void grade_profile(profile_grades *grades, const decode_params *params, const reader_record *reader,
                   uint32_t errors);

}  // namespace kestrel
