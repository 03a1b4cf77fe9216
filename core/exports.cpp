// The C interface (kestrel.h), every export in one place. Each calls into
// the core's units; an export whose work can run out of memory runs it
// through guard_export, so that no exception crosses the C boundary.
#include "average.h"
#include "core.h"
#include "detection.h"
#include "engine.h"
#include "export_guard.h"
#include "plugin_host.h"
#include "scanfile.h"
#include "store.h"

using namespace kestrel;

extern "C" {

// ---- start-up and settings

KESTREL_API int tessera_init(const char *settings_path, decoded_callback_fn decoded, note_callback_fn note,
                             averaged_callback_fn averaged, failed_callback_fn failed) {
    // Any exception from start-up becomes TESSERA_OUT_OF_MEMORY instead of crossing the C
    // boundary.
    return guard_export<int>(TESSERA_OUT_OF_MEMORY,
                             [&] { return start_core(settings_path, decoded, note, averaged, failed); });
}

KESTREL_API int tessera_readini(const char *settings_path) {
    // Rereads the settings under the same guard and fallback as tessera_init.
    return guard_export<int>(TESSERA_OUT_OF_MEMORY, [&] { return reread_settings(settings_path); });
}

// ---- reader input

KESTREL_API int tessera_inch(const uint8_t *samples, int count, int detect_flags, int mode) {
    // 8-bit samples; the input buffer keeps them shifted left by 8, so they share one scale with
    // the 16-bit samples of tessera_inwd.
    return guard_export<int>(TESSERA_OUT_OF_MEMORY, [&] { return take_samples(samples, count, detect_flags, mode); });
}

KESTREL_API int tessera_inwd(const uint16_t *samples, int count, int detect_flags, int mode) {
    // 16-bit samples, stored as they come.
    return guard_export<int>(TESSERA_OUT_OF_MEMORY, [&] { return take_samples(samples, count, detect_flags, mode); });
}

// Only raises the host's thawed flag and always returns 0.
KESTREL_API int tessera_thaw(void) {
    engine().host.thawed = 1;
    return 0;
}

// ---- the scan store

KESTREL_API polyscan *tessera_data(void) { return engine().host.current; }

KESTREL_API polyscan *tessera_newpolyscan(int slots) {
    // A store that cannot be allocated is returned as null.
    return guard_export<polyscan *>(nullptr, [&] { return new_store(slots); });
}

// Called directly, outside guard_export, as are the comparison, deletion, clearing and averaging
// exports below.
KESTREL_API void tessera_freepolyscan(polyscan *store) { free_store(store); }

KESTREL_API uint16_t tessera_copyscaninfo(scan_slot *destination, const scan_slot *source) {
    // Returns 0 when the copy throws.
    return guard_export<uint16_t>(0, [&] { return copy_scan_info(destination, source); });
}

KESTREL_API int tessera_comparescaninfo(const scan_slot *a, const scan_slot *b) { return compare_scan_info(a, b); }

KESTREL_API int tessera_delscan(int index) { return delete_scan(index); }

KESTREL_API int tessera_clear(void) { return clear_store(); }

KESTREL_API int tessera_scanupto(int limit) {
    // The limit change runs under the guard, with TESSERA_OUT_OF_MEMORY on failure.
    return guard_export<int>(TESSERA_OUT_OF_MEMORY, [&] { return set_scan_limit(limit); });
}

KESTREL_API int tessera_average(polyscan *store) { return average_scans(store); }

// ---- stored-scan files

KESTREL_API int tessera_save(const char *path, int extra_length, const char *extra) {
    // Saves the scans together with the caller's extra block of extra_length bytes.
    return guard_export<int>(TESSERA_OUT_OF_MEMORY, [&] { return save_scans(path, extra_length, extra); });
}

KESTREL_API int tessera_savepsp(polyscan *store, const char *path) {
    // Saves the given store rather than the current one.
    return guard_export<int>(TESSERA_OUT_OF_MEMORY, [&] { return save_store(store, path); });
}

// Turns a save result and error code into text.
KESTREL_API const char *tessera_save_reason(int result, int error) { return last_save_reason(result, error); }

KESTREL_API int tessera_load(const char *path, unsigned *extra_length, char *extra) {
    // Loads scans and hands back the extra block through extra_length and extra.
    return guard_export<int>(TESSERA_OUT_OF_MEMORY, [&] { return load_scans(path, extra_length, extra); });
}

// ---- plug-ins and their results

KESTREL_API int tessera_plugins_init(const char *plugin_folder, int enable, const char *settings_folder) {
    // Plug-in set-up and runs are called directly, without the guard.
    return init_plugins(plugin_folder, enable, settings_folder);
}

KESTREL_API int tessera_plugin_run(const char *name, const char *data, const char **description,
                                   const char **output, int symbology, int display) {
    return run_plugin(name, data, description, output, symbology, display);
}

KESTREL_API int tessera_plugin_configured(const char *name) {
    // An exception counts as not configured, so the result is 0.
    return guard_export<int>(0, [&] { return plugin_configured(name); });
}

KESTREL_API int tessera_plugin_result(int index, const char **name, const char **description, const char **output,
                                      int *result) {
    // Reads result number index into the caller's pointers.
    return plugin_result(index, name, description, output, result);
}

KESTREL_API int tessera_plugin_result_count(void) { return plugin_result_count(); }

KESTREL_API int tessera_add_plugin_result(const char *name, const char *description, const char *output,
                                          int result) {
    // A result that cannot be stored gives -1.
    return guard_export<int>(-1, [&] { return add_plugin_result(name, description, output, result); });
}

// ---- texts

KESTREL_API const char *tessera_errmsg(int code) { return error_text(code); }

// Returns the core's version text.
KESTREL_API const char *tessera_version_string(void) { return core_version_text(); }

}  // extern "C"
