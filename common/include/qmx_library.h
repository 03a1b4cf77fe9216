/*
 * Opening a ".qmx" plug-in and finding its entries, the one way every host
 * does it: the core's plug-in host, the verifier, the plug-in runner
 * (Fanout) and the tests' loader; and the names that may name a plug-in,
 * for every host that takes them from a file (Runwatch, tallyman). C++
 * only; links the dynamic loader.
 */
#ifndef QMX_LIBRARY_H
#define QMX_LIBRARY_H

#include "qmx_plugin.h"

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace qmx {

/* A name a host can only take as one of the plug-in files of its own
 * folder: no folder, no separator, no leading dot, no control character.
 * A name from a settings file or a template is checked before it becomes
 * part of a path, so that no setting loads a library from elsewhere. */
inline bool is_plain_name(std::string_view name)
{
    if (name.empty() || name.front() == '.')
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < ' '; });
}

/* The entries a plug-in library exports; each may be absent. */
struct entries {
    TPluginFunc classic = nullptr;
    TPluginFuncEx extended = nullptr;
    TPlugInConfigureFunc configure = nullptr;
    /* It exports the runner's mark: a plug-in that runs other plug-ins. */
    bool runner = false;

    /* A plug-in at all: it has a run entry. */
    bool runs() const { return classic || extended; }
};

inline entries find_entries(void *library)
{
    entries found;
    if (!library)
        return found;
    found.classic = reinterpret_cast<TPluginFunc>(dlsym(library, QMX_ENTRY_CLASSIC));
    found.extended = reinterpret_cast<TPluginFuncEx>(dlsym(library, QMX_ENTRY_EXTENDED));
    found.configure = reinterpret_cast<TPlugInConfigureFunc>(dlsym(library, QMX_ENTRY_CONFIGURE));
    found.runner = dlsym(library, QMX_ENTRY_FANOUT) != nullptr;
    return found;
}

/* How a library's own imports are bound. now: all at once, as Windows binds
 * a DLL's, so a plug-in that lacks a library it needs fails to open here
 * instead of ending the program at its first call. lazy: at first use, for
 * a library opened only to look at its exports. */
enum class binding { now, lazy };

/* The library at path, its symbols kept to itself (RTLD_LOCAL); nullptr
 * when it does not open, with the loader's reason in why (when given). A
 * host that keeps plug-ins for the life of the process never closes them:
 * a plug-in may own windows and static state that outlive any one call. */
inline void *open_library(const char *path, binding bind = binding::now, std::string *why = nullptr)
{
    void *library = dlopen(path, (bind == binding::now ? RTLD_NOW : RTLD_LAZY) | RTLD_LOCAL);
    if (!library && why) {
        const char *error = dlerror();
        *why = error ? error : path;
    }
    return library;
}

}  // namespace qmx

#endif
