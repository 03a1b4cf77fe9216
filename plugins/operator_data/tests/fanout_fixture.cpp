// A sub-plug-in for the runner's tests, built several times with another
// result, entry kind or fault. Its output is its own text, "|", and the
// output it was handed, so a text carried over from another call shows.
#include "qmxkit.h"

#include <stdexcept>
#include <string>

namespace {
int calls = 0;
}

QMX_EXPORT int FixtureCalls() { return calls; }

// How often its settings were loaded, and from which file last.
namespace {
int configures = 0;
std::string configuredFrom;
}  // namespace
QMX_EXPORT int FixtureConfigures() { return configures; }
QMX_EXPORT const char *FixtureConfiguredFrom() { return configuredFrom.c_str(); }
QMX_EXPORT int PlugInConfigure(int action, const char *settingsPath, int)
{
    ++configures;
    configuredFrom = settingsPath ? settingsPath : "";
#if FX_CONFIGURE_THROW
    if (action == pcaLoadSettings)
        throw std::runtime_error("no settings");
#endif
    return action == pcaLoadSettings ? FX_CONFIGURE : -1;
}

#if FX_MARKER
QMX_EXPORT void Fanout() {}
#endif

#if FX_EXTENDED
QMX_EXPORT int QelvarVerifierPluginEx(int symbology, const unsigned char *data, int size, char *description,
                                      char *output, int, int, int)
{
    ++calls;
#if FX_THROW
    throw std::runtime_error("boom");
#endif
    const std::string handed = qmxkit::from_buffer(output, size);
    std::string text = std::string(FX_OUTPUT) + "|" + handed + "|" + std::to_string(symbology) + "|"
                       + std::string(qmxkit::text_view(data));
    if (FX_LONG)
        text = std::string(600, 'x');
    qmxkit::to_buffer(description, size, FX_NAME);
    qmxkit::to_buffer(output, size, text);
    return FX_RESULT;
}
#elif !FX_NOENTRY
QMX_EXPORT int QelvarVerifierPlugIn(int symbology, const unsigned char *data, unsigned char *description,
                                    unsigned char *output, int)
{
    ++calls;
#if FX_THROW
    throw std::runtime_error("boom");
#endif
    const std::string handed(qmxkit::text_view(output));
    qmxkit::to_text(description, FX_NAME);
    qmxkit::to_text(output, std::string(FX_OUTPUT) + "|" + handed + "|" + std::to_string(symbology) + "|"
                                + std::string(qmxkit::text_view(data)));
    return FX_RESULT;
}
#endif
