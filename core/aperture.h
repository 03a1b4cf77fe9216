// The measuring aperture: which aperture a symbol is graded with, and how
// much the profile of a reader with a smaller spot is smoothed to reach it.
#pragma once

#include "kestrel.h"

#include <cstdint>

namespace kestrel {

// The filter never averages more samples than this.
constexpr int MAX_APERTURE_FILTER = 32;

// Aperture (thousandths of a millimetre) for the view's symbology, text and
// X dimension; mode bit 0 GS1 rules, bits 1 and 2 the scanning environment.
uint16_t choose_aperture(const scan_analysis *view, int mode);

// The ISO/IEC 15416 aperture for an X dimension (thousandths of a mm).
uint16_t aperture_by_x(double x);

// Samples to average so that the reader reaches aperture a (1 to
// MAX_APERTURE_FILTER). An aperture that is the effective aperture of some
// filter length on this reader gives that length back, so every scan of a
// set is smoothed alike.
int aperture_samples(const reader_record *reader, double aperture);

// The aperture reached by averaging n samples (0 taken as 1) on a reader of
// that resolution whose samples lie sample_um thousandths of a mm apart.
double effective_aperture(int resolution, double sample_um, int n);

// Replaces each sample by the integer mean of itself and the n - 1 samples
// before it (copies of the first sample before the start).
void aperture_filter(scan_profile *profile, int n);

}  // namespace kestrel
