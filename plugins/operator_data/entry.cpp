// The entries of "Fieldbook.qmx": the extended entry, the classic entry
// (which only tells old hosts that they are too old) and the settings entry.
#include "FieldbookPlugin.h"

namespace {

// One plug-in object for the library's whole life, made on the first call; every entry shares it.
TFieldbookPlugin &Plugin()
{
    static TFieldbookPlugin plugin;
    return plugin;
}

std::string LibraryName()
{
    // The address of Plugin locates the loaded library file; when no '/' is found, npos + 1 wraps
    // to 0 and the whole path is kept.
    const std::string path = qmxkit::library_file(reinterpret_cast<const void *>(&Plugin));
    if (!path.empty())
        return path.substr(path.find_last_of('/') + 1);
    return "Fieldbook.qmx";
}

}  // namespace

QMX_EXPORT int QelvarVerifierPluginEx(int /*symbology*/, const unsigned char *data, int size, char *description,
                                      char *output, int display, int /*reserved1*/, int /*reserved2*/)
{
    return qmxkit::extended_entry(description, output, size, [&] {
        TFieldbookPlugin &plugin = Plugin();
        // The lock serialises host calls; the text already in output is read, up to size bytes,
        // and handed to RunEx as the stored value.
        const std::lock_guard<std::recursive_mutex> lock(plugin.mutex);
        const std::string stored = output ? qmxkit::from_buffer(output, size) : std::string();
        return plugin.RunEx(qmxkit::text_view(data), size, stored, qmxkit::low_byte(display));
    });
}

QMX_EXPORT int QelvarVerifierPlugIn(int /*symbology*/, const unsigned char * /*data*/, unsigned char *description,
                                    unsigned char *output, int display)
{
    // The classic entry ignores the scan and gives Classic only the display byte and the library's
    // file name.
    return qmxkit::classic_entry(description, output,
                                 [&] { return TFieldbookPlugin::Classic(qmxkit::low_byte(display), LibraryName()); });
}

QMX_EXPORT int PlugInConfigure(int action, const char *settingsPath, int /*reserved*/)
{
    return qmxkit::guarded(-1, [&] {
        TFieldbookPlugin &plugin = Plugin();
        const std::lock_guard<std::recursive_mutex> lock(plugin.mutex);
        // A null settings path is passed on as an empty string.
        return plugin.Configure(action, settingsPath ? settingsPath : "");
    });
}
