// Process-wide state and settings of the core, shared by its units.
// Not part of the public interface: only kestrel.h is installed.
#pragma once

#include "kestrel.h"

#include <cstdint>

namespace kestrel {

// General decode settings. tessera_init restores the built-in values of
// these fields on every call; the two order lists below are kept apart.
struct core_settings {
    uint16_t timeout = 8192;   // longest element width, width units
    int32_t timerdiv = 32;     // width units per sample, a power of two
    int32_t minbars = 25;
    int32_t average = 3;
    int32_t pcsbars = 8;
    int32_t marginz = 3;
    int32_t nfilt = 0;
    int32_t skiptotmo = 2;
    int32_t smallbar = 0;
    int32_t avgedecay = 8;
    int32_t factor = 133;
    int32_t offset = 6;
    int32_t lothresh = 20;
    int32_t hithresh = 100;
    int32_t search_w = 10;
    int32_t threshold = 36;
    int32_t stupidthresh = 40;
    int32_t useglobth = 0;
    int32_t failnegs = 0;
    int32_t marmodex = 200;
    int32_t recalc = 1;
    int32_t dflags = 114;
    int32_t genspec = 1;
    int32_t newern = 1;
    int32_t ernA = 75;
    int32_t varth = 1;
    int32_t fracgrades = 2;
    int32_t otsuthresh = 2;
    int32_t minmaxavg = 30;
};

// Bits of symbology_settings::enable_flags.
constexpr uint8_t SYMB_ENABLED = 0x1;
constexpr uint8_t SYMB_FMTERR = 0x2;

struct symbology_settings {
    uint8_t start = 0;
    uint8_t struc = 9;
    uint8_t enable_flags = SYMB_ENABLED;   // the "flags byte": enable, fmterr
    uint16_t min_length = 3;
    uint16_t max_length = 1024;
    int32_t cdmthd[2] = {0, 0};
    int32_t flags = 0;                     // symbology-specific options
};

constexpr int ORDER_LENGTH = 9;

struct decode_settings {
    core_settings general;
    symbology_settings symbology[MAXSYMB];
    int32_t decorder[ORDER_LENGTH];   // symbology numbers, tried in this order
    int32_t dorder[ORDER_LENGTH];     // detection pass numbers, run in this order
};

// The live settings every unit reads.
extern decode_settings settings;

// The built-in defaults (section names, start bytes, orders).
decode_settings default_settings();

// Section name of a symbology in the settings file ("EAN/UPC", "RSS", ...).
const char *symbology_section_name(int symbology);

// Maps a decode error code to its bit of scan_decode::errors.
uint32_t error_flag_bit(int code);

// Host callbacks and freeze state.
struct host_state {
    polyscan *owned = nullptr;
    polyscan *current = nullptr;
    int thawed = 0;
    decoded_callback_fn decoded = nullptr;
    note_callback_fn note = nullptr;
    averaged_callback_fn averaged = nullptr;
    failed_callback_fn failed = nullptr;
};

extern host_state host;

// Text of the library's own version ("Unknown" when the build gives none).
const char *core_version_text();

// Seconds since 1 January 1970 UTC as the store keeps them: the whole
// unsigned 32-bit range (good until 2106); 0xFFFFFFFF only when the clock
// is unreadable, before 1970 or beyond that range.
uint32_t current_time_stamp();
uint32_t time_stamp_from_seconds(int64_t seconds);

// Reads a decode settings file into `target` (0 ok, -1 cannot open or no
// "fileformat" in a "Version" section, 1 "fileformat" is not 4). The caller
// commits `target` only on 0, so a failing file changes nothing.
int read_settings_file(const char *path, decode_settings &target);

// Hooks that tessera_init and tessera_clear call into other units.
// Runs every symbology's init in symb_e order (and arranges its exit at
// process exit); non-zero when one of them failed.
int run_symbology_inits();
// Creates the input buffer unless it exists; freed at process exit.
void ensure_input_buffer();
// Empties the plug-in result list.
void clear_plugin_results();

}  // namespace kestrel
