// Multi-scan averaging: grouping the scans of a store by what they decoded,
// choosing the group and the reference scan that stand for the symbol, and
// building the combined result in view 0.
#pragma once

#include "kestrel.h"

#include <cstdint>

namespace kestrel {

// Bits of the averaging result (tessera_average).
constexpr int AVERAGE_NEWEST_MISMATCH = 0x1;   // the newest scan is a good scan outside the chosen groups
constexpr int AVERAGE_COMBINE_NONZERO = 0x2;   // the DataBar or PDF417 combination returned non-zero
constexpr int AVERAGE_BAD_OUTSIDE = 0x4;       // a bad scan lies outside the chosen groups

// Groups, chooses and marks; with combine also builds view 0's measures.
// The averaging bits; -1 for a null store.
int average_store(polyscan *store, int combine);

// average_store with combine, as tessera_average and the store's own
// changes want it: the averaging bits, or -1 for a null store or when
// memory ran out; never throws.
int average_scans(polyscan *store) noexcept;

// The mean of n views into view: grades, decode parameters, and the
// traditional measures over the views of the first view's symbology that
// hold character values. measured, when given, leaves out of the
// traditional means the views whose flag is false (scans taken at another
// sample size, whose widths are in other units). decoded, when given,
// marks views that decoded although they hold no character values (scans
// of a file that keeps none): their measures count too.
void combine_group(scan_analysis *view, const scan_analysis *const *views, int n, const bool *measured = nullptr,
                   const bool *decoded = nullptr);

// The worst case over the chosen groups' views into view (view 0, whose
// check results it reads).
void combine_chosen(scan_analysis *view, const int *chosen, const scan_analysis *group_views, int groups,
                    const bool *measured = nullptr, const bool *decoded = nullptr);

// The EAN/UPC reference scan (slot index); marks the groups that make up
// the symbol. *penalised receives the slot whose decode and scan grades
// must become 0 (a read without the add-on, under EAN/UPC flags bit 1), or -1.
int best_ean_scan(int *chosen, const int *counts, const polyscan *store, int *penalised);

// Lowers a PDF417 average's scan grade to its codeword-yield and unused
// error-correction grades; a figure that could not be graded (-1) counts as
// the lowest grade, so the scan grade stays within 0 to 4.
void lower_to_pdf417_grades(profile_grades &grades, const pdf417_quality &quality);

// The ITF reference scan (slot index).
int best_itf_scan(const int *counts, const polyscan *store);

}  // namespace kestrel
