/*
 * Exports the Tiber classic entry: the host's length-prefixed data goes to tiber::check under the
 * kit's guard, and display is ignored.
 */
#include "tiber.h"

QMX_EXPORT int QelvarVerifierPlugIn(int symbology, const unsigned char *data, unsigned char *description,
                                    unsigned char *output, int /*display: Tiber shows nothing*/)
{
    return qmxkit::classic_entry(description, output,
                                 [&] { return tiber::check(symbology, qmxkit::text_view(data)); });
}
