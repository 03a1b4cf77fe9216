// Stands in for the plug-in host until it lands (the host's unit replaces
// this file): no plug-ins, an empty result list.
#include "core.h"

namespace kestrel {

void clear_plugin_results() {}

}  // namespace kestrel

extern "C" {

int tessera_plugins_init(const char *, int, const char *) { return 0; }

int tessera_plugin_run(const char *, const char *, const char **, const char **, int, int) { return 0; }

int tessera_plugin_result(int, const char **, const char **, const char **, int *) { return -1; }

int tessera_plugin_result_count(void) { return 0; }

int tessera_add_plugin_result(const char *, const char *, const char *, int) { return -1; }

}  // extern "C"
