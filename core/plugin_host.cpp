// The core's plug-in host: loads ".qmx" libraries, configures them and runs
// them on behalf of the report generator.
//
// Progress lines go to standard error: the report generator writes its
// report to standard output.
#include "plugin_host.h"

#include "arrays.h"
#include "core.h"
#include "export_guard.h"
#include "qmx_library.h"
#include "qmx_plugin.h"
#include "qmx_text.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace kestrel {

namespace {

// One loaded library and the entries found in it. Any of the three entries may be null; run_plugin
// calls the extended entry when there is one and the classic entry otherwise.
struct PluginSlot {
    std::string name;
    void *library = nullptr;
    TPluginFunc classic = nullptr;
    TPluginFuncEx extended = nullptr;
    TPlugInConfigureFunc configure = nullptr;
    // What its PlugInConfigure answered when its settings were loaded.
    int configured = 0;
};

// The table index of a slot is the handle that load_plugin and load_all_plugins return and
// configure_plugin takes. The two folders are nullopt when given as null or empty, which turns off
// loading on first use in run_plugin.
struct HostState {
    int mode = 0;
    std::optional<std::string> plugin_folder;
    std::optional<std::string> settings_folder;
    std::vector<PluginSlot> table;
    // Texts handed back by tessera_plugin_run stay valid for the life of the
    // process; equal texts share one copy.
    std::set<std::string, std::less<>> returned;
};

// A function-local static, built on the first call and shared by every function here.
HostState &state() {
    static HostState host_state;
    return host_state;
}

// ASCII letters only; every other byte is left as it is, so names outside ASCII compare byte for
// byte.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }


// "x.qmx", the extension in any case; hidden files ("." first) are not plug-ins.
bool is_plugin_file(std::string_view file) {
    // The size test keeps at least one character before the extension, and ".qmx" alone is also
    // refused for its leading dot.
    return file.size() > 4 && file[0] != '.' && same_plugin_name(file.substr(file.size() - 4), ".qmx");
}

// Assumes a name that passed is_plugin_file: "Check.QMX" gives "Check".
std::string stem_of(std::string_view file) { return std::string(file.substr(0, file.size() - 4)); }

// The folder's plug-in files, in name order (case ignored, as Windows
// lists them).
std::vector<std::string> list_plugin_files(const std::string &folder) {
    std::vector<std::string> files;
    std::error_code error;
    // A folder that is missing or unreadable sets the error in the constructor and gives an empty
    // list; an error partway through keeps the names read so far.
    std::filesystem::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::string file = it->path().filename().string();
        if (is_plugin_file(file)) files.push_back(std::move(file));
    }
    // Names equal apart from case fall back to byte order, so "Foo.qmx" sorts before "foo.qmx" and
    // the order never depends on the listing.
    std::sort(files.begin(), files.end(), [](const std::string &a, const std::string &b) {
        const auto ci = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                     [](char x, char y) { return lower(x) < lower(y); });
        if (ci || !same_plugin_name(a, b)) return ci;
        return a < b;
    });
    return files;
}

// Loads one listed file of the folder into the table.
int load_listed(const std::string &file, const std::string &folder) {
    HostState &host_state = state();
    // At MAX_PLUGINS slots nothing more is opened.
    if (static_cast<int>(host_state.table.size()) >= MAX_PLUGINS) return -1;
    const std::string path = folder + "/" + file;
    std::fprintf(stderr, "checking '%s' for QelvarVerifierPlugIn function...\n", path.c_str());
    std::string why;
    // On failure `why` holds the reason, which is printed.
    void *library = qmx::open_library(path.c_str(), qmx::binding::now, &why);
    if (!library) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return -1;
    }
    const qmx::entries found = qmx::find_entries(library);
    PluginSlot slot;
    slot.name = stem_of(file);
    slot.library = library;
    slot.classic = found.classic;
    slot.extended = found.extended;
    slot.configure = found.configure;
    // A library with no runnable entry is closed and the slot built above is dropped. The number
    // printed is the table size, the index it would have had.
    if (!found.runs()) {
        dlclose(library);
        std::fprintf(stderr, "%d not a plugin\n", static_cast<int>(host_state.table.size()));
        return -1;
    }
    host_state.table.push_back(std::move(slot));
    const int index = static_cast<int>(host_state.table.size() - 1);
    std::fprintf(stderr, "found plugin %d: %s/%s\n", index, folder.c_str(), host_state.table.back().name.c_str());
    return index;
}

// First match, case ignored; -1 when the name is not in the table.
int find_loaded(std::string_view name) {
    const auto &table = state().table;
    for (size_t i = 0; i < table.size(); i++)
        if (same_plugin_name(table[i].name, name)) return static_cast<int>(i);
    return -1;
}

// A name passing here is still only compared against listed files, never joined to the folder.
bool valid_plugin_name(std::string_view name) {
    return !name.empty() && name.size() <= MAX_PLUGIN_NAME && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

// An empty folder counts as none at all.
std::optional<std::string> kept_folder(const char *folder) {
    if (!folder || !*folder) return std::nullopt;
    return std::string(folder);
}

// The texts of one call. A text the classic or extended buffer had to cut
// and the plug-in gave back untouched is returned whole.
struct CallText {
    // `whole` is the caller's text and `room` is what the buffer takes. With 5000 characters and
    // room 4095, a plug-in that hands back the 4095-character prefix unchanged returns all 5000;
    // any edit returns the edited text.
    std::string whole;
    size_t room;
    std::string_view given() const { return std::string_view(whole).substr(0, std::min(whole.size(), room)); }
    std::string back(std::string_view returned) const {
        if (whole.size() > room && returned == given()) return whole;
        return std::string(returned);
    }
};

// Nodes of a std::set never move and nothing is erased, so each c_str stays valid. Inserting a
// text already present yields the existing copy.
const char *keep_returned(std::string text) {
    auto &returned = state().returned;
    return returned.insert(std::move(text)).first->c_str();
}

int call_extended(const PluginSlot &slot, int symbology, std::string_view data, CallText &description,
                  CallText &output, int display, std::string &description_out, std::string &output_out) {
    // The data as a plug-in text: its length byte (at most 255) and then the
    // whole text with a closing zero, so a plug-in that reads the text up to
    // its zero sees all of a long symbol's data.
    std::vector<unsigned char> text(std::max<size_t>(QMX_TEXT_SIZE, data.size() + 2), 0);
    text[0] = qmx::text_length(data.size());
    std::memcpy(text.data() + 1, data.data(), data.size());

    // run_plugin sets room to one less than the buffer, which leaves space for a closing zero
    // after each text.
    std::vector<char> description_buffer(PLUGIN_EX_BUFFER, 0), output_buffer(PLUGIN_EX_BUFFER, 0);
    qmx::to_buffer(description_buffer.data(), PLUGIN_EX_BUFFER, description.given());
    qmx::to_buffer(output_buffer.data(), PLUGIN_EX_BUFFER, output.given());

    const int result = slot.extended(symbology, text.data(), PLUGIN_EX_BUFFER, description_buffer.data(),
                                     output_buffer.data(), display, 0, 0);
    // Read back after the call: the plug-in may have rewritten both buffers.
    description_out = description.back(qmx::buffer_view(description_buffer.data(), PLUGIN_EX_BUFFER));
    output_out = output.back(qmx::buffer_view(output_buffer.data(), PLUGIN_EX_BUFFER));
    return result;
}

int call_classic(const PluginSlot &slot, int symbology, std::string_view data, CallText &description,
                 CallText &output, int display, std::string &description_out, std::string &output_out) {
    // Zeroed: a plug-in that reads a shorter text up to a zero stops at its end.
    qmx_text data_text{}, description_text{}, output_text{};
    qmx::to_text(data_text, data);
    qmx::to_text(description_text, description.given());
    qmx::to_text(output_text, output.given());
    // The classic entry works on fixed-size texts that it can change in place.
    const int result = slot.classic(symbology, data_text, description_text, output_text, display);
    description_out = description.back(qmx::text_view(description_text));
    output_out = output.back(qmx::text_view(output_text));
    return result;
}

}  // namespace

// Lengths must match first: "a.qmx" and "a.qm" never compare equal.
bool same_plugin_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

int plugin_mode() { return state().mode; }

int load_all_plugins(const char *folder) {
    HostState &host_state = state();
    // With no folder the table is left as it is and its current count is returned.
    if (!folder || !*folder) return static_cast<int>(host_state.table.size());
    host_state.table.clear();  // libraries loaded before stay loaded
    const std::string where(folder);
    std::fprintf(stderr, "enumerating plugins in '%s'...\n", where.c_str());
    for (const std::string &file : list_plugin_files(where)) {
        // Only successful loads fill the table; files past the hundredth loaded plug-in are not
        // tried.
        if (static_cast<int>(host_state.table.size()) >= MAX_PLUGINS) break;
        load_listed(file, where);
    }
    std::fprintf(stderr, "found %d plugins!\n", static_cast<int>(host_state.table.size()));
    return static_cast<int>(host_state.table.size());
}

int load_plugin(const char *name, const char *folder) {
    if (static_cast<int>(state().table.size()) >= MAX_PLUGINS) return -1;
    if (!name || !folder || !*folder || !valid_plugin_name(name)) return -1;
    const std::string where(folder);
    const std::vector<std::string> files = list_plugin_files(where);
    // The file of exactly that name, else one that differs only in case.
    auto it = std::find_if(files.begin(), files.end(), [&](const std::string &f) { return stem_of(f) == name; });
    if (it == files.end())
        it = std::find_if(files.begin(), files.end(), [&](const std::string &f) { return same_plugin_name(stem_of(f), name); });
    if (it == files.end()) return -1;
    return load_listed(*it, where);
}

int configure_plugin(int index, const char *settings_folder) {
    auto &table = state().table;
    if (index < 0 || index >= static_cast<int>(table.size())) return -1;
    PluginSlot &slot = table[static_cast<size_t>(index)];
    if (!slot.configure || !settings_folder || !*settings_folder) return -1;
    std::string path(settings_folder);
    // settings_folder was checked to be non-empty, so path has a last character here; "/etc/q" and
    // "Check" give "/etc/q/Check.ini".
    if (path.back() != '/') path.push_back('/');
    path += slot.name + ".ini";
    std::fprintf(stderr, "configuring %s (%d) with %s\n", slot.name.c_str(), index, path.c_str());
    // A throwing entry is recorded as -1 and the slot stays loaded and runnable.
    try {
        slot.configured = slot.configure(pcaLoadSettings, path.c_str(), 0);
    } catch (...) {
        std::fprintf(stderr, "%s: PlugInConfigure raised an exception\n", slot.name.c_str());
        slot.configured = -1;
    }
    return slot.configured;
}

int plugin_configured(const char *name) {
    if (!name) return 0;
    // 0 both for a null name and for a plug-in not in the table, the same as never being asked.
    const int index = find_loaded(name);
    return index < 0 ? 0 : state().table[static_cast<size_t>(index)].configured;
}

// The folders are kept even without enable, so that in mode 1 run_plugin can load and configure
// plug-ins by name. Answers of configure_plugin are not checked here and stay readable through
// plugin_configured.
int init_plugins(const char *plugin_folder, int enable, const char *settings_folder) {
    return guard_export<int>(TESSERA_OUT_OF_MEMORY, [&] {
        HostState &host_state = state();
        host_state.plugin_folder = kept_folder(plugin_folder);
        host_state.settings_folder = kept_folder(settings_folder);
        if (enable) {
            const int count = load_all_plugins(plugin_folder);
            for (int i = 0; i < count; i++) configure_plugin(i, settings_folder);
            host_state.mode = 2;
        } else {
            host_state.mode = 1;
        }
        return 0;
    });
}

int run_plugin(const char *name, const char *data, const char **description, const char **output,
               int symbology, int display) {
    if (!name) return 0;
    return guard_export<int>(0, [&] {
        HostState &host_state = state();
        int index = find_loaded(name);
        if (index < 0) {
            // Without a plug-in folder an unknown name is simply not applicable: 0.
            if (!host_state.plugin_folder) return 0;
            // A full table is reported as -1, apart from the 0 of a name that finds no file.
            if (static_cast<int>(host_state.table.size()) >= MAX_PLUGINS) return -1;
            index = load_plugin(name, host_state.plugin_folder->c_str());
            if (index < 0) return 0;
            // The configure answer is not checked; the plug-in runs either way.
            if (host_state.settings_folder) configure_plugin(index, host_state.settings_folder->c_str());
        }
        const PluginSlot &slot = host_state.table[static_cast<size_t>(index)];
        const std::string_view data_text(data ? data : "");
        // Null or empty texts go in as empty; the room matches the extended buffers and is lowered
        // below for the classic entry.
        CallText description_in{description && *description ? *description : "", PLUGIN_EX_BUFFER - 1};
        CallText output_in{output && *output ? *output : "", PLUGIN_EX_BUFFER - 1};
        std::string description_out, output_out;
        int result = 0;
        try {
            // With both entries present only the extended one is called.
            if (slot.extended) {
                result = call_extended(slot, symbology, data_text, description_in, output_in, display,
                                       description_out, output_out);
            } else if (slot.classic) {
                // The classic entry takes at most QMX_TEXT_MAX characters of data, so longer data
                // is refused here rather than cut.
                if (data_text.size() > QMX_TEXT_MAX) {
                    // The classic entry would check a cut text as if it were
                    // the symbol's data: not applicable instead.
                    std::fprintf(stderr, "%s: %d characters of data do not fit the classic entry\n",
                                 slot.name.c_str(), static_cast<int>(data_text.size()));
                    return 0;
                }
                // The classic texts are smaller, so a text longer than QMX_TEXT_MAX is cut for the
                // call and comes back whole if left unchanged.
                description_in.room = output_in.room = QMX_TEXT_MAX;
                result = call_classic(slot, symbology, data_text, description_in, output_in, display,
                                      description_out, output_out);
            }
        } catch (...) {
            // An exception counts as not applicable; the caller's pointers are left untouched.
            std::fprintf(stderr, "%s: the plug-in's entry raised an exception\n", slot.name.c_str());
            return 0;
        }
        // On 0 the caller's texts are left as they were. Every distinct text returned is kept for
        // the life of the process, so different outputs from many runs make the kept set grow.
        if (result != 0) {
            if (description) *description = keep_returned(std::move(description_out));
            if (output) *output = keep_returned(std::move(output_out));
        }
        return result;
    });
}

}  // namespace kestrel
