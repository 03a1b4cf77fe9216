#include "vignette.h"
#include "vignette_window.h"

#include "qmxkit_gui.h"

namespace {

qmxkit::WindowSlot<TForm1, vignette::View> &window()
{
    static qmxkit::WindowSlot<TForm1, vignette::View> slot;
    return slot;
}

} // namespace

QMX_EXPORT int QelvarVerifierPlugIn(int symbology, const unsigned char *data, unsigned char *description,
                                    unsigned char *output, int display)
{
    return qmxkit::classic_entry(description, output, [&]() -> qmxkit::Answer {
        qmxkit::Answer answer;
        if (qmxkit::low_byte(symbology) == 4) {
            const vignette::Checked checked = vignette::CheckVignette(qmxkit::text_view(data));
            window().set_view(checked.view);
            answer = vignette::answer(checked);
        }
        // The window opens for every symbol, showing the last check.
        if (qmxkit::low_byte(display) != 0)
            window().show();
        return answer;
    });
}
