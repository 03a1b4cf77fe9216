// Start-up of the core (settings, callbacks, the store it owns), error texts
// and the library's version.
#include "arrays.h"
#include "core.h"
#include "engine.h"
#include "store.h"

#include <cstdlib>
#include <ctime>

#ifndef QV_VERSION_TEXT
#define QV_VERSION_TEXT ""
#endif

namespace kestrel {

namespace {

struct error_entry {
    int code;
    const char *text;
    uint32_t bit;
};

// Decode error codes, their texts and their bits of scan_decode::errors.
// -91 has a bit but no text of its own.
constexpr error_entry error_table[] = {
    {TESSERA_OK, "No error", 0},
    {ERR_EAN_PARITY, "Incorrect parity in EAN/UPC", 0x8},
    {ERR_BAD_DIGIT, "Not an allowed character/digit", 0x10},
    {ERR_UNEXPECTED_ADDON, "Unexpected EAN/UPC addon", 0x20},
    {ERR_ADDON_LENGTH, "EAN/UPC addon of incorrect length", 0x40},
    {ERR_NO_DATA, "No data characters in the code", 0x80},
    {ERR_BAD_CHAR, "Bad character in the code", 0x100},
    {ERR_NO_START, "No start character", 0x200},
    {ERR_NO_STOP, "No stop character", 0x400},
    {ERR_BAD_START, "Bad or incorrect start character", 0x800},
    {ERR_BAD_CENTRE, "Bad or incorrect centre guard character", 0x1000},
    {ERR_BAD_STOP, "Bad or incorrect stop  character", 0x2000},
    {ERR_ADDON, "Addon error", 0x4000},
    {ERR_UNEXPECTED_START_STOP, "Unexpected start or stop character", 0x8000},
    {ERR_STRUCTURE, "Invalidly structured barcode", 0x10000},
    {ERR_EMPTY, "Empty barcode", 0x20000},
    {ERR_DECODE_FAILED, "Decode failed", 0x40000},
    {ERR_TOO_SHORT, "Code shorter than minimum allowed length", 0x1},
    {ERR_SUBOPTIMAL_PACKING, nullptr, 0x2},
};

}  // namespace

void release_owned_store() {
    host_state &h = engine().host;
    polyscan *store = h.owned;
    h.owned = nullptr;
    h.current = nullptr;
    free_store(store);
}

uint32_t error_flag_bit(int code) {
    for (const error_entry &entry : error_table)
        if (entry.code == code) return entry.bit;
    return DECODE_ERR_UNKNOWN;
}

const char *core_version_text() {
    static const char version[] = QV_VERSION_TEXT;
    return version[0] ? version : "Unknown";
}

uint32_t time_stamp_from_seconds(int64_t seconds) {
    if (seconds < 0 || seconds >= 0xFFFFFFFFll) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(seconds);
}

uint32_t current_time_stamp() { return time_stamp_from_seconds(static_cast<int64_t>(std::time(nullptr))); }

int start_core(const char *settings_path, decoded_callback_fn decoded, note_callback_fn note,
               averaged_callback_fn averaged, failed_callback_fn failed) {
    host_state &h = engine().host;
    // The input buffer comes first: a host that goes on scanning after a
    // failed start must still find one.
    ensure_input_buffer();

    if (!h.owned) {
        polyscan *store = new_store(OWNED_STORE_SLOTS);
        if (!store) return TESSERA_OUT_OF_MEMORY;
        h.owned = store;
        h.current = store;
        // Once per process: a reset engine gets a new store that the same
        // hook frees.
        static const bool exit_hook = std::atexit(release_owned_store) == 0;
        (void)exit_hook;
    }
    if (!h.current) return -1;

    // Each start begins again from the built-in general values; the
    // per-symbology settings and the two order lists carry over. A file
    // that fails changes nothing at all.
    decode_settings next = engine().settings;
    next.general = core_settings{};
    if (settings_path && read_settings_file(settings_path, next) != 0) return -2;
    engine().settings = next;

    if (run_symbology_inits() != 0) return TESSERA_INIT_SYMBOLOGY_FAILED;

    h.decoded = decoded;
    h.note = note;
    h.averaged = averaged;
    h.failed = failed;
    return 0;
}

int reread_settings(const char *settings_path) {
    if (!settings_path) return -1;
    decode_settings next = engine().settings;
    const int result = read_settings_file(settings_path, next);
    if (result == 0) engine().settings = next;
    return result;
}

const char *error_text(int code) {
    for (const error_entry &entry : error_table)
        if (entry.code == code && entry.text) return entry.text;
    return "Unknown";
}

}  // namespace kestrel
