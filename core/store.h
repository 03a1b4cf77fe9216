// Scan store operations that the core's units share beyond the exports.
#pragma once

#include "kestrel.h"

namespace kestrel {

constexpr int STORE_CELLS = 4096;          // element cells of a new slot
constexpr int STORE_VALUES = 1024;         // character values, text bytes, items
constexpr int STORE_PROFILE_SAMPLES = 8192;
constexpr int OWNED_STORE_SLOTS = 11;      // the store tessera_init creates
constexpr uint16_t NOT_GROUPED = 0xFFFF;

// Grows `store` to n slots and n + 1 views, keeping every existing slot with
// its records. -1 when n is not larger than the capacity (or above 65535).
int store_grow(polyscan *store, int n);

// Copies the reference scan's symbology, character values and text into
// slot `index` when the reference lies in a slot before it.
void reuse_reference_decode(polyscan *store, int index);

// 0 when both scans decoded the same; otherwise non-zero (the first
// difference, symbology first).
int compare_scans(const scan_slot *a, const scan_slot *b);

// Empties a slot's decode: no character values, no text, symbology -1.
void reset_slot_decode(scan_slot *slot);

}  // namespace kestrel
