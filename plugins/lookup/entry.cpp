// The entries of "lookup.qmx": the classic entry and the settings entry.
#include "LookupPlugin.h"
#include "LookupWindows.h"

#include <atomic>
#include <thread>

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
// call from a window the plug-in shows. The plug-in's mutex lets one thread
// in at a time, so the thread inside is one id; it is not kept in the
// plug-in's own thread-local storage, which the host's unloading of the
// plug-in would leave behind in every thread that touched it.
std::atomic<std::thread::id> threadInside{};

bool InsideCall()
{
    return threadInside.load() == std::this_thread::get_id();
}

struct TInsideCall {
    TInsideCall() { threadInside.store(std::this_thread::get_id()); }
    ~TInsideCall() { threadInside.store(std::thread::id()); }
};

}  // namespace

QMX_EXPORT int QelvarVerifierPlugIn(int symbology, const unsigned char *data, unsigned char *description,
                                    unsigned char *output, int display)
{
    // The operator has not answered the last scan's question yet: this scan
    // is not looked up (0, both texts as the host gave them).
    if (InsideCall())
        return 0;
    return qmxkit::classic_entry(description, output, [&] {
        TLookupPlugin &plugin = Plugin();
        const std::lock_guard<std::mutex> lock(plugin.mutex);
        const TInsideCall inside;
        return plugin.Run(qmxkit::low_byte(symbology), std::string(qmxkit::text_view(data)), qmxkit::low_byte(display));
    });
}

QMX_EXPORT int PlugInConfigure(int action, const char *settingsPath, int /*reserved*/)
{
    if (InsideCall())
        return -1;
    return qmxkit::guarded(-1, [&] {
        TLookupPlugin &plugin = Plugin();
        const std::lock_guard<std::mutex> lock(plugin.mutex);
        const TInsideCall inside;
        return plugin.Configure(action, settingsPath ? settingsPath : "");
    });
}
