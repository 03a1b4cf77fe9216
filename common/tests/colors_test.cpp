/*
 * Checks that ColorRefToQColor and QColorToColorRef convert both ways between a 32-bit colour
 * value and a QColor, with red in the low byte.
 */
#include "Colors.h"

#include <gtest/gtest.h>

TEST(Colors, ReadsWindowsColourValuesWithRedInTheLowByte)
{
    // 0x00123456 gives red 0x56, green 0x34 and blue 0x12.
    const std::pair<uint32_t, QColor> cases[] = {
        {255, QColor(255, 0, 0)},       // FailColour default
        {65535, QColor(255, 255, 0)},   // WarnColour default
        {65280, QColor(0, 255, 0)},     // PassColour default
        {0x00C0C0C0, QColor(192, 192, 192)},
        {0x00123456, QColor(0x56, 0x34, 0x12)},
    };
    for (const auto &[value, color] : cases) {
        EXPECT_EQ(ColorRefToQColor(value), color) << value;
        EXPECT_EQ(QColorToColorRef(color), value) << value;
    }
    EXPECT_TRUE(ColorRefToQColor(0x8000000F).isValid()); // the button face
}
