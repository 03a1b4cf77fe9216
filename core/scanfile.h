// The stored-scan file (".scn"): writer, reader and the hooks through which
// loading re-runs the scan analysis.
#pragma once

#include "kestrel.h"

#include <cstdint>
#include <cstdio>

namespace kestrel {

// Error codes of reading.
enum {
    SCN_CANNOT_OPEN = -1,
    SCN_NOT_A_SCAN = -2,
    SCN_OTHER_VERSION = -3,
    SCN_BAD_PSP = -4,
    SCN_SECTION = -5,
    SCN_BAD_BCP = -6,
    SCN_BAD_PROFILE = -7,
    SCN_BAD_ELEMENTS = -8,
    SCN_BAD_MEASURE = -9,
    SCN_BAD_SCAN_VIEW = -10,
    SCN_BAD_RIP = -11,
    SCN_BAD_VIEW0 = -12,
    SCN_NO_SCANS = -13,
    SCN_BAD_NOTE = -99,
    SCN_EXTRA_TOO_LONG = -101,
    SCN_EXTRA_CUT = -102,   // fewer extra bytes than the "extra=" line gives
};

// Error codes of writing.
enum {
    SCN_WRITE_NO_SCANS = -101,
    SCN_WRITE_CREATE = -102,
    SCN_WRITE_HEADER = -103,
    SCN_WRITE_RECORDS = -104,
    SCN_WRITE_CLOSE = -105,
    SCN_WRITE_EXTRA = -106,
    SCN_WRITE_EXTRA_SHORT = -107,
};

// What a file may claim before the reader refuses it (with the error code
// of the line that claims it). The store's own records bound the rest:
// element widths and profile elements by the slot's cells, characters
// measured and element list items by their 1024 places.
constexpr int SCN_MAX_SLOTS = 1024;        // capacity, count + 1, limit + 1
constexpr int SCN_MAX_VALUES = 65536;      // character values, text bytes
constexpr int SCN_MAX_SAMPLES = 65536;     // profile samples

// Writes the store and the extra bytes. The file appears complete or not
// at all: it is written under a temporary name in the same folder, flushed
// and renamed over `path`; on failure an existing file stays as it was.
int write_scan_file(const char *path, const polyscan *store, size_t extra_length, const char *extra);

// tessera_save_reason: why the calling thread's last write_scan_file
// failed, in the save routine's words for people, when it failed with
// `result` and left `error` in errno; empty otherwise.
const char *last_save_reason(int result, int error);

// Reads a stored scan into `store`. *extra_length is, in, the room of the
// `extra` buffer and, out, the extra bytes read (a zero byte follows them).
// On failure the store is left as it was and *extra_length is 0.
int read_scan_file(const char *path, polyscan *store, unsigned *extra_length, char *extra);
int read_scan_stream(std::FILE *file, polyscan *store, unsigned *extra_length, char *extra);

// tessera_save: writes the engine's store (-1 without one,
// SCN_WRITE_NO_SCANS when it holds no scans) with the given extra bytes, or,
// for extra_length -1 and no extra, the plug-in results block.
int save_scans(const char *path, int extra_length, const char *extra);

// tessera_savepsp: writes `store`, with the plug-in results block once
// tessera_plugins_init has run. -1 for a null store, SCN_WRITE_NO_SCANS.
int save_store(polyscan *store, const char *path);

// tessera_load: reads a file into the engine's store (read_scan_file), then
// takes the plug-in results from the extra bytes in plug-in mode, else
// empties the result list. -1 without a store.
int load_scans(const char *path, unsigned *extra_length, char *extra);

// ---- hooks into the scan analysis -------------------------------------------
//
// Loading re-runs parts of the analysis by the decode settings' recalc level
// through these three, which scan completion (completion.cpp) defines on
// the analysis's own functions.

// decode_checks(slot, reader): the error bits of the scan's decode checks
// (starting from the scan's errors). Used for files whose bcp line predates
// the error fields.
uint32_t recalc_decode_checks(scan_slot *slot, const reader_record *reader);

// recalc 3 or more: analyse_decode(slot, reader) on the stored profile. The
// file does not hold the profile's symbol_first and symbol_end; the reader
// sets them to 0 and the sample count, and the hook may find them again.
void recalc_analyse_scan(scan_slot *slot, const reader_record *reader);

// recalc 2: grade_profile(slot's grades, slot's decode parameters, reader,
// slot's errors).
void recalc_grade_scan(scan_slot *slot, const reader_record *reader);

}  // namespace kestrel
