// A plug-in for the plug-in host's tests, built once per combination of
// entries (PH_CLASSIC, PH_EXTENDED, PH_CONFIGURE, PH_THROWS; PH_UNRESOLVED
// needs a function that no library defines). Its answers
// tell what it was given, so a test sees which entry the host called and
// with what:
//   "cfg?"   answers with the settings file it was last configured with;
//   "long"   (extended) answers 300 characters, cut to the host's buffer;
//   "throw"  (with PH_THROWS) throws from the entry;
//   "bad"    answers -1;
//   other    answers with the entry, the buffer size, the lengths of the
//            data and both texts, the symbology's low byte, the display
//            flag, and then the data and texts themselves.
#include "qmx_plugin.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#define PH_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

[[maybe_unused]] std::string configured = "unconfigured";

[[maybe_unused]] std::string from_text(const unsigned char *text)
{
    return std::string(reinterpret_cast<const char *>(text) + 1, text[0]);
}

[[maybe_unused]] void to_text(unsigned char *text, const std::string &s)
{
    const size_t n = std::min<size_t>(s.size(), QMX_TEXT_MAX);
    text[0] = static_cast<unsigned char>(n);
    std::memcpy(text + 1, s.data(), n);
}

[[maybe_unused]] void to_buffer(char *buffer, int size, const std::string &s)
{
    const size_t n = std::min<size_t>(s.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
}

// The lengths come first so that a report cut to the host's buffer still
// tells them.
[[maybe_unused]] std::string report(const char *entry, int size, const std::string &data, const std::string &description,
                                    const std::string &output, int symbology, int display)
{
    return std::string(entry) + " size=" + std::to_string(size) + " lengths=" + std::to_string(data.size()) + "/" +
           std::to_string(description.size()) + "/" + std::to_string(output.size()) +
           " sym=" + std::to_string(symbology & 0xFF) + " show=" + std::to_string(display & 0xFF) + " data=" + data +
           " desc=" + description + " out=" + output;
}

} // namespace

#ifdef PH_UNRESOLVED
extern "C" int qv_fixture_missing_function(void);
#endif

#ifdef PH_CONFIGURE
PH_EXPORT int PlugInConfigure(int action, const char *settings_path, int)
{
#ifdef PH_THROWS
    if (action == pcaShowDialog)
        throw std::logic_error("no dialog");
#endif
    if (action == pcaLoadSettings) {
        configured = settings_path;
        return 0;
    }
    return action == pcaShowDialog ? 3 : -1;
}
#endif

#ifdef PH_CLASSIC
PH_EXPORT int QelvarVerifierPlugIn(int symbology, const unsigned char *data, unsigned char *description,
                                   unsigned char *output, int display)
{
    const std::string d = from_text(data);
#ifdef PH_UNRESOLVED
    if (d == "missing")
        return qv_fixture_missing_function();
#endif
#ifdef PH_THROWS
    if (d == "throw")
        throw std::runtime_error("classic failure");
#endif
    if (d == "cfg?") {
        to_text(output, configured);
        return 1;
    }
    to_text(output, report("classic", QMX_TEXT_SIZE, d, from_text(description), from_text(output), symbology, display));
    to_text(description, "Classic");
    return d == "bad" ? -1 : 1;
}
#endif

#ifdef PH_EXTENDED
PH_EXPORT int QelvarVerifierPluginEx(int symbology, const unsigned char *data, int size, char *description,
                                     char *output, int display, int, int)
{
    // The host ends the data with a zero after its characters.
    const std::string d(reinterpret_cast<const char *>(data) + 1);
#ifdef PH_THROWS
    if (d == "throw")
        throw std::runtime_error("fixture failure");
#endif
    if (d == "cfg?") {
        to_buffer(output, size, configured);
        return 1;
    }
    if (d == "long") {
        to_buffer(output, size, std::string(300, 'x'));
        to_buffer(description, size, "Long");
        return 1;
    }
    to_buffer(output, size, report("extended", size, d, description, output, symbology, display));
    to_buffer(description, size, "Extended");
    return d == "bad" ? -1 : 2;
}
#endif
