// Colours are stored in settings files as Windows colour values (COLORREF,
// 0x00BBGGRR: red in the low byte). Values with the top bit set name a
// system colour by its index (0x8000000F the button face, 0x80000005 the
// window background ...); those map to the nearest role of the palette.
#pragma once

#include <QColor>
#include <cstdint>

QColor ColorRefToQColor(uint32_t colorRef);
uint32_t QColorToColorRef(const QColor &color);
