/*
 * Exports the vignette entry: symbology 4 symbols are checked by CheckVignette, the view goes to a
 * window slot kept for the whole process, and display opens that window.
 */
#include "vignette_rules.h"
#include "vignette_window.h"

#include "qmxkit_gui.h"

QMX_EXPORT int QelvarVerifierPlugIn(int symbology, const unsigned char *data, unsigned char *description,
                                    unsigned char *output, int display)
{
    static qmxkit::WindowSlot<TForm1, vignette::View> window;
    return qmxkit::window_entry(window, 4, symbology, data, description, output, display, [](std::string_view d) {
        const vignette::Checked checked = vignette::CheckVignette(d);
        return std::pair(checked.view, vignette::answer(checked));
    });
}
