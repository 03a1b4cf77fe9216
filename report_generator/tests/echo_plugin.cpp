// A plug-in for the report generator's tests: it passes and tells what it
// was given, so that a report shows each value that went into the run.
#include "qmx_plugin.h"

#include <cstdio>
#include <cstring>
#include <string>

#define ECHO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string settings = "unconfigured";

void put(char *buffer, int size, const std::string &text)
{
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace

ECHO_EXPORT int PlugInConfigure(int action, const char *settings_path, int)
{
    if (action != pcaLoadSettings)
        return -1;
    const char *slash = std::strrchr(settings_path, '/');
    settings = slash ? slash + 1 : settings_path;
    return 0;
}

// Description "Echo <symbology> <settings file>"; output "[data]" with
// " after <previous output>" when there was one and " disp" when asked to
// show itself. Data "fail" fails, "n/a" is not applicable.
ECHO_EXPORT int QelvarVerifierPluginEx(int symbology, const unsigned char *data, int size, char *description,
                                       char *output, int display, int, int)
{
    const std::string text(reinterpret_cast<const char *>(data));
    std::string out = "[" + text + "]";
    if (output[0] != '\0')
        out += std::string(" after ") + output;
    if (display & 0xFF)
        out += " disp";
    char head[64];
    std::snprintf(head, sizeof head, "Echo %d ", symbology);
    put(description, size, head + settings);
    put(output, size, out);
    if (text == "fail")
        return -1;
    return text == "n/a" ? 0 : 1;
}
