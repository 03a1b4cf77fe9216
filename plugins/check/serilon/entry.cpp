/*
 * Plugin entry for Serilon: the lambda decodes the data once and returns the view for the form and
 * the answer for the host; 4 is the test cases' Code 128.
 */
#include "serilon_rules.h"
#include "serilon_window.h"

#include "qmxkit_gui.h"

QMX_EXPORT int QelvarVerifierPlugIn(int symbology, const unsigned char *data, unsigned char *description,
                                    unsigned char *output, int display)
{
    static qmxkit::WindowSlot<TSerilonForm, serilon::View> window;
    return qmxkit::window_entry(window, 4, symbology, data, description, output, display, [](std::string_view d) {
        const serilon::Decoded decoded = serilon::DecodeSerilon(d);
        return std::pair(decoded.view, serilon::answer(decoded));
    });
}
