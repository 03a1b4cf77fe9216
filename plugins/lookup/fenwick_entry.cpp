// The entries of "Fenwick.qmx": the classic entry and the settings entry.
// The window opens only through the kit's gate; a console host, or a host's
// worker thread, gets the same answers without it.
#include "FenwickRules.h"
#include "FenwickWindow.h"

#include "qmxkit_gui.h"

#include <QPointer>

namespace {

TFenwick &Plugin()
{
    static TFenwick plugin;
    static const bool boxes = (plugin.SetPrompts(std::make_shared<TFenwickBoxes>()), true);
    (void)boxes;
    return plugin;
}

// The window for the life of the library, made on first display (a host may
// delete its top-level windows at exit: a new one is made then).
void ShowWindow(TFenwick &plugin, TDisplayDateForm::Page page, bool modal)
{
    if (!qmxkit::gui_thread())
        return;
    static QPointer<TDisplayDateForm> window;
    if (!window)
        window = new TDisplayDateForm(plugin);
    window->Refresh();
    window->ShowPage(page);
    if (modal) {
        // A window shown before (the results of a scan) takes its modality
        // only when it is shown anew; left as it was, a modal dialog of the
        // host (Setup) would keep blocking it.
        window->hide();
        window->exec();
    } else
        qmxkit::show_window(window);
}

}  // namespace

QMX_EXPORT int QelvarVerifierPlugIn(int symbology, const unsigned char *data, unsigned char *description,
                                    unsigned char *output, int display)
{
    return qmxkit::classic_entry(description, output, [&] {
        TFenwick &plugin = Plugin();
        const std::lock_guard<std::recursive_mutex> lock(plugin.mutex);
        plugin.showResults = false;
        qmxkit::Answer answer =
            plugin.Run(qmxkit::low_byte(symbology), qmxkit::text_view(data), qmxkit::low_byte(display));
        if (plugin.showResults)
            ShowWindow(plugin, TDisplayDateForm::pageResults, false);
        return answer;
    });
}

QMX_EXPORT int PlugInConfigure(int action, const char *settingsPath, int /*reserved*/)
{
    return qmxkit::guarded(-1, [&] {
        TFenwick &plugin = Plugin();
        const std::lock_guard<std::recursive_mutex> lock(plugin.mutex);
        plugin.showConfigure = false;
        const int result = plugin.Configure(action, settingsPath ? settingsPath : "");
        if (plugin.showConfigure)
            ShowWindow(plugin, TDisplayDateForm::pageConfigure, true);
        return result;
    });
}
