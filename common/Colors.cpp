/*
 * Converts between stored COLORREF values and QColor. Plain values are unpacked into red, green
 * and blue from their low three bytes. Values with the top bit set go through SystemColourRole to
 * a colour of the application palette.
 */
#include "Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// Any index not listed, such as 15 from 0x8000000F, falls to Button.
QPalette::ColorRole SystemColourRole(uint32_t index)
{
    switch (index) {
    case 5:  return QPalette::Base;            // window background
    case 8:  return QPalette::Text;            // window text
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 18: return QPalette::ButtonText;
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    case 17: return QPalette::PlaceholderText; // grey text
    case 20: return QPalette::Light;           // 3-D highlight
    case 16: return QPalette::Mid;             // 3-D shadow
    case 21: return QPalette::Dark;            // 3-D dark shadow
    default: return QPalette::Button;          // button face and the rest
    }
}

} // namespace

QColor ColorRefToQColor(uint32_t colorRef)
{
    if (colorRef & 0x80000000u) {
        // With no QGuiApplication, as in a console program, the colour comes from a
        // default-constructed QPalette.
        const QPalette palette = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                     ? QGuiApplication::palette()
                                     : QPalette();
        return palette.color(SystemColourRole(colorRef & 0xFFu));
    }
    // Example: 0x00336699 gives red 0x99, green 0x66 and blue 0x33; bits 24 to 30 are ignored.
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

uint32_t QColorToColorRef(const QColor &color)
{
    // The alpha is dropped and the top byte stays zero, so a system colour that was read in is
    // written back as its plain RGB value.
    const QColor rgb = color.toRgb();
    return static_cast<uint32_t>(rgb.red()) | (static_cast<uint32_t>(rgb.green()) << 8)
           | (static_cast<uint32_t>(rgb.blue()) << 16);
}
