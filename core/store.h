// Scan store operations that the core's units share beyond the exports.
#pragma once

#include "kestrel.h"

namespace kestrel {

constexpr int STORE_CELLS = 4096;          // element cells of a new slot
constexpr int STORE_VALUES = 1024;         // character values, text bytes, items
constexpr int STORE_PROFILE_SAMPLES = 8192;
constexpr int OWNED_STORE_SLOTS = 11;      // the store tessera_init creates
constexpr uint16_t NOT_GROUPED = 0xFFFF;

// A new store of `slots` slots (1 to 65535), each with its records, and
// the average view; null for another count. Throws std::bad_alloc, having
// freed what it made.
polyscan *new_store(int slots);

// Frees a store and all its records; the engine's own store (host.owned,
// host.current) is refused, since the core keeps working on it.
void free_store(polyscan *store);

// Copies a slot's records into another slot's, growing the destination
// first so that a failure (std::bad_alloc) copies nothing. The cells copied.
uint16_t copy_scan_info(scan_slot *destination, const scan_slot *source);

// 0 when both slots decoded the same, else non-zero (1 for a missing slot).
int compare_scan_info(const scan_slot *a, const scan_slot *b);

// The engine's store (engine().host.current): removes scan `index`, keeping
// its records for the next scan, and averages again. The count left, or -1.
int delete_scan(int index);

// The engine's store: no scans, no flags, and an empty plug-in result list.
int clear_store();

// The engine's store: keeps at most `limit` scans (1 to 65534), growing to
// limit + 1 slots. The limit set, or -1 without a store.
int set_scan_limit(int limit);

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
