// The engine record and its reset.
#include "engine.h"

namespace kestrel {

namespace detail {
// Constant-initialised: the built-in settings are in force before any code
// of the process runs.
constinit Engine engine_record{};
}  // namespace detail

decode_settings default_settings() { return built_in_settings(); }

void reset_engine() {
    release_owned_store();
    clear_plugin_results();
    engine() = Engine{};
}

}  // namespace kestrel
