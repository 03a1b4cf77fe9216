/*
 * Gives the pixel rows where a group's bars end and, for EAN add-ons, begin, truncating each
 * scaled height to an int.
 */
#include "bardraw.h"

#include <kestrel.h>

int BarBottom(int symbology, const QString &group, int height)
{
    if (symbology != SYMB_EAN)
        return static_cast<int>(height * 0.85);
    // At height 100, guard groups end at 79, other EAN groups at 74 and non-EAN groups at 85.
    if (group == QLatin1String("<||") || group == QLatin1String("||") || group == QLatin1String("||>"))
        return static_cast<int>(height * 0.933 * 0.85);
    return static_cast<int>(height / 1.07112 * 0.933 * 0.85);
}

int BarTop(int symbology, const QString &group, bool &addOn, int height)
{
    if (symbology != SYMB_EAN)
        return 0;
    if (group == QLatin1String(" +"))
        addOn = true;
    if (!addOn)
        return 0;
    return static_cast<int>(height * 0.13912688698490412077 * 0.9);
}
