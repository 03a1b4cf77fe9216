// The entries of "lookup.qmx": the classic entry and the settings entry.
#include "LookupPlugin.h"
#include "LookupWindows.h"

namespace {

// One instance for the life of the process. It is never destroyed: at exit
// Qt SQL's list of connections and the host's widgets may already be gone
// when a library's static objects are, and closing a connection or a window
// then would crash the host on its way out.
TLookupPlugin &Plugin()
{
    static TLookupPlugin &plugin = [] () -> TLookupPlugin & {
        auto *p = new TLookupPlugin;
        p->SetPrompts(std::make_unique<TDialogPrompts>(*p));
        return *p;
    }();
    return plugin;
}

// A call made while this thread is inside the plug-in: a scan that arrives
// through the event loop of one of the plug-in's dialogs, or a settings
// call from a window the plug-in shows.
thread_local bool insideCall = false;

struct InsideCall {
    InsideCall() { insideCall = true; }
    ~InsideCall() { insideCall = false; }
};

}  // namespace

QMX_EXPORT int QelvarVerifierPlugIn(int symbology, const unsigned char *data, unsigned char *description,
                                    unsigned char *output, int display)
{
    // The operator has not answered the last scan's question yet: this scan
    // is not looked up (0, both texts as the host gave them).
    if (insideCall)
        return 0;
    return qmxkit::classic_entry(description, output, [&] {
        TLookupPlugin &plugin = Plugin();
        const std::lock_guard<std::mutex> lock(plugin.mutex);
        const InsideCall inside;
        return plugin.Run(qmxkit::low_byte(symbology), std::string(qmxkit::text_view(data)), qmxkit::low_byte(display));
    });
}

QMX_EXPORT int PlugInConfigure(int action, const char *settingsPath, int /*reserved*/)
{
    if (insideCall)
        return -1;
    return qmxkit::guarded(-1, [&] {
        TLookupPlugin &plugin = Plugin();
        const std::lock_guard<std::mutex> lock(plugin.mutex);
        const InsideCall inside;
        return plugin.Configure(action, settingsPath ? settingsPath : "");
    });
}
