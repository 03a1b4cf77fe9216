/*
 * Plugin entry for Scheldt: runs scheldt::check on the host's data and, when display's low byte is
 * nonzero and the data was recognised, shows its message in a box.
 */
#include "scheldt.h"

#include "qmxkit_gui.h"

QMX_EXPORT int QelvarVerifierPlugIn(int symbology, const unsigned char *data, unsigned char *description,
                                    unsigned char *output, int display)
{
    return qmxkit::classic_entry(description, output, [&] {
        const qmxkit::Reported r = scheldt::check(symbology, qmxkit::text_view(data));
        if (qmxkit::low_byte(display) != 0 && r.answer.result != 0)
            qmxkit::message_box(*r.answer.description, r.message,
                                r.answer.result > 0 ? qmxkit::BoxIcon::information : qmxkit::BoxIcon::error);
        return r.answer;
    });
}
