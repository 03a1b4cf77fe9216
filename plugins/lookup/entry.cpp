// The entries of "lookup.qmx": the classic entry and the settings entry.
#include "LookupPlugin.h"
#include "LookupWindows.h"

namespace {

// One instance for the life of the library.
TLookupPlugin &Plugin()
{
    static TLookupPlugin &plugin = []() -> TLookupPlugin & {
        static TLookupPlugin p;
        p.SetPrompts(std::make_unique<TDialogPrompts>(p));
        return p;
    }();
    return plugin;
}

}  // namespace

QMX_EXPORT int QelvarVerifierPlugIn(int symbology, const unsigned char *data, unsigned char *description,
                                    unsigned char *output, int display)
{
    return qmxkit::classic_entry(description, output, [&] {
        TLookupPlugin &plugin = Plugin();
        const std::lock_guard<std::mutex> lock(plugin.mutex);
        return plugin.Run(qmxkit::low_byte(symbology), std::string(qmxkit::text_view(data)), qmxkit::low_byte(display));
    });
}

QMX_EXPORT int PlugInConfigure(int action, const char *settingsPath, int /*reserved*/)
{
    return qmxkit::guarded(-1, [&] {
        TLookupPlugin &plugin = Plugin();
        const std::lock_guard<std::mutex> lock(plugin.mutex);
        return plugin.Configure(action, settingsPath ? settingsPath : "");
    });
}
