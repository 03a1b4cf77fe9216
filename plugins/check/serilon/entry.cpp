#include "serilon.h"
#include "serilon_window.h"

#include "qmxkit_gui.h"

namespace {

qmxkit::WindowSlot<TSerilonForm, serilon::View> &window()
{
    static qmxkit::WindowSlot<TSerilonForm, serilon::View> slot;
    return slot;
}

} // namespace

QMX_EXPORT int QelvarVerifierPlugIn(int symbology, const unsigned char *data, unsigned char *description,
                                    unsigned char *output, int display)
{
    return qmxkit::classic_entry(description, output, [&]() -> qmxkit::Answer {
        qmxkit::Answer answer;
        if (qmxkit::low_byte(symbology) == 4) {
            const serilon::Decoded decoded = serilon::DecodeSerilon(qmxkit::text_view(data));
            window().set_view(decoded.view);
            answer = serilon::answer(decoded);
        }
        // The window opens for every symbol, showing the last decode.
        if (qmxkit::low_byte(display) != 0)
            window().show();
        return answer;
    });
}
