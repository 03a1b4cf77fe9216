// Settings and host state of the core, and the helpers its units share.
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

// The built-in defaults (start bytes, orders). Constant, so that the engine
// record starts with them before any code runs.
constexpr decode_settings built_in_settings() {
    // Start bytes: bits 0-1, 2-3 and 4-6 hold the three "start" values.
    constexpr uint8_t default_start[MAXSYMB] = {0x4C, 0x1C, 0x2C, 0x2C, 0x1C, 0x1C, 0x2C, 0x2C, 0x1C};
    constexpr int32_t decorder[ORDER_LENGTH] = {4, 0, 1, 5, 2, 3, 6, 7, 8};
    constexpr int32_t dorder[ORDER_LENGTH] = {5, 1, 2, 3, 4, 6, 7, 8, 9};
    decode_settings defaults{};
    defaults.general = core_settings{};
    for (int symbology = 0; symbology < MAXSYMB; symbology++) {
        symbology_settings &entry = defaults.symbology[symbology];
        entry = symbology_settings{};
        entry.start = default_start[symbology];
        if (symbology == SYMB_EAN) entry.min_length = 0;
    }
    for (int i = 0; i < ORDER_LENGTH; i++) {
        defaults.decorder[i] = decorder[i];
        defaults.dorder[i] = dorder[i];
    }
    return defaults;
}
decode_settings default_settings();

// Section name of a symbology in the settings file ("EAN/UPC", "RSS", ...).
const char *symbology_section_name(int symbology);

// Maps a decode error code to its bit of scan_decode::errors.
uint32_t error_flag_bit(int code);

// Host callbacks, the store the core fills and the freeze state.
struct host_state {
    polyscan *owned = nullptr;
    polyscan *current = nullptr;
    int thawed = 0;
    decoded_callback_fn decoded = nullptr;
    note_callback_fn note = nullptr;
    averaged_callback_fn averaged = nullptr;
    failed_callback_fn failed = nullptr;
};

// tessera_init: creates the input buffer and the engine's own store (once),
// reads the settings file over the built-in general values, runs every
// symbology's init and keeps the callbacks. 0, -1 without a store, -2 when
// the file fails (nothing changes then), TESSERA_INIT_SYMBOLOGY_FAILED or
// TESSERA_OUT_OF_MEMORY; may throw std::bad_alloc.
int start_core(const char *settings_path, decoded_callback_fn decoded, note_callback_fn note,
               averaged_callback_fn averaged, failed_callback_fn failed);

// tessera_readini: reads the file over the live settings, which change only
// on 0. -1 for a null path, else read_settings_file's result.
int reread_settings(const char *settings_path);

// The text of a decode error code; "Unknown" for a code without one.
const char *error_text(int code);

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
// Frees the store tessera_init created (at process exit, and on
// reset_engine); the engine is left without a store.
void release_owned_store();
// Empties the plug-in result list.
void clear_plugin_results();

}  // namespace kestrel
