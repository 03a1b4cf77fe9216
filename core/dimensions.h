// Dimensional analysis of a decoded scan: the structure of each character,
// module width and bar gain, wide/narrow ratio, X dimension, print
// tolerance, and the required and measured quiet zones.
#pragma once

#include "kestrel.h"

namespace kestrel {

// Fills the element list and the view's traditional gain, ratio, module
// width, X dimension and print tolerance; sample_size is the view's size of
// one width unit in nanometres.
void measure_dimensions(scan_slot *slot, float sample_size);

// Fixed-module symbologies: regression of bar gain and module width over
// the items. widths holds element_count + 1 element widths (width units),
// the first being the leading quiet zone.
void module_analysis(element_list *list, traditional_params *traditional, int element_count,
                     const uint16_t *widths);

// Two-width symbologies: narrow and wide bar and space statistics.
void two_width_analysis(element_list *list, traditional_params *traditional, int element_count,
                        const uint16_t *widths);

// Fraction of a module that the print may be off, by symbology and X
// (thousandths of a millimetre); -1 for an unknown symbology.
float print_tolerance(const traditional_params *traditional, int symbology, float x);

// The quiet zones a symbol needs (modules and tolerances, leading then
// trailing in reading order), from its decoded structure.
void required_quiet_zones(scan_slot *slot);

// The quiet zones found in the profile (elements 0 and bar_count of the
// measure) against the required ones; bounded[i] is 1 when a dark region
// lies beyond that quiet zone inside the profile.
void measure_quiet_zones(scan_slot *slot, const int bounded[2]);

// Status of one quiet zone (0 adequate .. 5 not measured).
int quiet_zone_status(const margin_info &margin, int bounded);

// Mean module width (width units) of the first, or last, min(item_count,
// marginz) items; marginz 0 or less takes every item; 0 without items.
float leading_module_width(const element_list *list);
float trailing_module_width(const element_list *list);

}  // namespace kestrel
