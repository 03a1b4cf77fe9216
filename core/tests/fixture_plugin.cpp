// A plug-in for the host's tests, built once per combination of entries
// (FX_CLASSIC, FX_EXTENDED, FX_CONFIGURE, FX_THROWS). Its answers tell what
// it was given: the data "cfg?" answers with the settings it was configured
// with, "keep" passes leaving both texts alone, "none" writes into both
// texts and answers 0.
#include "qmx_plugin.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#define FX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

[[maybe_unused]] std::string configured = "unconfigured";

[[maybe_unused]] std::string from_text(const unsigned char *text) {
    return std::string(reinterpret_cast<const char *>(text) + 1, text[0]);
}

[[maybe_unused]] void to_text(unsigned char *text, const std::string &s) {
    const size_t n = std::min<size_t>(s.size(), QMX_TEXT_MAX);
    text[0] = static_cast<unsigned char>(n);
    std::memcpy(text + 1, s.data(), n);
}

[[maybe_unused]] void to_buffer(char *buffer, int size, const std::string &s) {
    const size_t n = std::min<size_t>(s.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
}

}  // namespace

#ifdef FX_CONFIGURE
FX_EXPORT int PlugInConfigure(int action, const char *settings_path, int) {
    if (action != pcaLoadSettings) return -1;
    configured = std::string("load ") + settings_path;
    return 0;
}
#endif

#ifdef FX_CLASSIC
FX_EXPORT int QelvarVerifierPlugIn(int symbology, const unsigned char *data, unsigned char *description,
                                   unsigned char *output, int display) {
#ifdef FX_THROWS
    if (data) throw std::runtime_error("fixture failure");
#endif
    const std::string d = from_text(data);
    if (d == "cfg?") {
        to_text(output, configured);
        return 1;
    }
    if (d == "keep") return 1;
    if (d == "none") {
        to_text(description, "changed");
        to_text(output, "changed");
        return 0;
    }
    to_text(description, "classic:" + d);
    to_text(output, from_text(output) + "+" + std::to_string(symbology & 0xFF) + "/" + std::to_string(display));
    return d == "bad" ? -1 : 1;
}
#endif

#ifdef FX_EXTENDED
FX_EXPORT int QelvarVerifierPluginEx(int, const unsigned char *data, int size, char *description, char *output,
                                     int, int reserved1, int reserved2) {
    // The whole text follows the length byte up to its zero.
    const std::string d(reinterpret_cast<const char *>(data) + 1);
    if (d == "cfg?") {
        to_buffer(output, size, configured);
        return 1;
    }
    if (d == "keep") return 1;
    to_buffer(description, size, "ex:" + std::to_string(size) + ":" + description);
    to_buffer(output, size,
              "length " + std::to_string(d.size()) + " byte " + std::to_string(data[0]) + " reserved " +
                  std::to_string(reserved1 + reserved2) + " output " + std::to_string(std::strlen(output)));
    return 2;
}
#endif
