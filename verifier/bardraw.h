// Heights of the bars in the symbol drawings: where each group of elements
// ("LM", a character row, "RM") starts and ends in a drawing of a given
// height. EAN/UPC guards reach lower than the characters, and add-ons start
// lower than the main symbol.
#pragma once

#include <QString>

int BarBottom(int symbology, const QString &group, int height);
// addOn: the caller starts each drawing with false; the add-on delimiter
// group " +" sets it for the rest of the drawing.
int BarTop(int symbology, const QString &group, bool &addOn, int height);
