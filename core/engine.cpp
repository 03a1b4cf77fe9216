// The engine record and its reset.
#include "engine.h"

namespace kestrel {

namespace detail {
// Constant-initialised: the built-in settings are in force before any code
// of the process runs.
constinit Engine engine_record{};
}  // namespace detail

constinit decode_settings &settings = detail::engine_record.settings;
constinit host_state &host = detail::engine_record.host;
constinit input_buffer &input = detail::engine_record.input;
constinit element_receiver &element_sink = detail::engine_record.element_sink;
constinit element_ring_state &element_ring = detail::engine_record.element_ring;

decode_settings default_settings() { return built_in_settings(); }

void reset_engine() {
    release_owned_store();
    clear_plugin_results();
    engine() = Engine{};
}

}  // namespace kestrel
