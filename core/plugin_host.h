// The core's plug-in host and its result list (clear_plugin_results is
// declared in core.h).
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

constexpr int MAX_PLUGINS = 100;          // loaded plug-in libraries
constexpr int MAX_PLUGIN_RESULTS = 99;    // entries of the result list
constexpr int MAX_PLUGIN_NAME = 260;
constexpr int PLUGIN_BLOCK_CAPACITY = 10000;  // results block of a saved scan
constexpr int PLUGIN_EX_BUFFER = 4096;        // each text buffer of the extended entry
constexpr const char *PLUGIN_BLOCK_CAPTION = "subsymb";

// Plug-in names compare without regard to case (ASCII letters), as file
// names do on Windows.
bool same_plugin_name(std::string_view a, std::string_view b);

// 0 before tessera_plugins_init; 1 results kept, plug-ins loaded on first
// use; 2 every plug-in of the folder loaded and configured.
int plugin_mode();

// Empties the table and loads every "*.qmx" of the folder (case ignored,
// names beginning with "." left out). The table's count.
int load_all_plugins(const char *folder);

// Loads the plug-in `name` from `folder`. The name is only looked up among
// the folder's listed "*.qmx" files, never turned into a path: a name with a
// separator or a dot-dot finds nothing. The table index, or -1 when the
// table is full, nothing matches, the library does not load or it exports
// neither entry.
int load_plugin(const char *name, const char *folder);

// PlugInConfigure(pcaLoadSettings, settings folder + name + ".ini", 0). -1
// when the plug-in has no settings entry, there is no settings folder or the
// index is outside the table.
int configure_plugin(int index, const char *settings_folder);

// tessera_plugin_configured: what the loaded plug-in `name` answered to
// the load of its settings (0 when it was not asked or is not loaded).
int plugin_configured(const char *name);

// The results block of a saved scan: three comma-separated lines and a zero
// byte that counts in the length. Results that would not fit into
// `capacity` bytes are left out whole, from the last, so the block stays
// well formed. The length written (0 when not even the caption lines fit).
int format_plugin_results(char *block, int capacity, const char *caption, std::string_view text);
std::string format_plugin_results(std::string_view caption, std::string_view text, size_t capacity);

// tessera_plugins_init: keeps the two folders; with enable, loads and
// configures every plug-in of the folder (mode 2), else mode 1. 0, or
// TESSERA_OUT_OF_MEMORY; never throws.
int init_plugins(const char *plugin_folder, int enable, const char *settings_folder);

// tessera_plugin_run: runs plug-in `name` (loading and configuring it on
// first use) on `data`. The plug-in's result (0 for a missing name or
// plug-in, -1 when the table is full); on a non-zero result *description
// and *output receive texts the core keeps for the life of the process.
// Never throws.
int run_plugin(const char *name, const char *data, const char **description, const char **output,
               int symbology, int display);

// The result list (tessera_plugin_result and its siblings): entry `index`
// into the given pointers (texts owned by the list, valid until the entry
// is replaced or the list emptied), 0 or -1; the entry count; adding or
// replacing (same name, case ignored) an entry: its index, or -1 for a null
// name or a full list. add_plugin_result may throw std::bad_alloc.
int plugin_result(int index, const char **name, const char **description, const char **output, int *result);
int plugin_result_count();
int add_plugin_result(const char *name, const char *description, const char *output, int result);

// Empties the result list and reads a results block into it (up to its
// first zero byte). The number of results added.
int parse_plugin_results(const char *block);
int parse_plugin_results(std::string_view block);

}  // namespace kestrel
