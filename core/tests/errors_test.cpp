/*
 * Checks the core's error-code table, where tessera_errmsg gives each code's text and
 * error_flag_bit its flag bit. Codes outside the table give "Unknown" and 0x80000000. Further
 * tests check that no two decode errors share a bit, that the version string matches the build,
 * and how seconds are clamped into a 32-bit unsigned time stamp.
 */
#include "core.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct error_case {
    int code;
    const char *text;
    uint32_t bit;
};

// Each row pairs a code with its expected text and bit. The "Unknown" rows sit just outside the
// listed ranges, on both sides.
const error_case error_cases[] = {
    {0, "No error", 0},
    {-200, "Incorrect parity in EAN/UPC", 0x8},
    {-199, "Not an allowed character/digit", 0x10},
    {-195, "Unexpected EAN/UPC addon", 0x20},
    {-194, "EAN/UPC addon of incorrect length", 0x40},
    {-193, "No data characters in the code", 0x80},
    {-192, "Bad character in the code", 0x100},
    {-191, "No start character", 0x200},
    {-190, "No stop character", 0x400},
    {-189, "Bad or incorrect start character", 0x800},
    {-188, "Bad or incorrect centre guard character", 0x1000},
    {-187, "Bad or incorrect stop  character", 0x2000},
    {-186, "Addon error", 0x4000},
    {-185, "Unexpected start or stop character", 0x8000},
    {-184, "Invalidly structured barcode", 0x10000},
    {-183, "Empty barcode", 0x20000},
    {-182, "Decode failed", 0x40000},
    {-99, "Code shorter than minimum allowed length", 0x1},
    // Sub-optimal packing has a bit but no text.
    {-91, "Unknown", 0x2},
    // Codes next to the table and others have neither.
    {-1, "Unknown", 0x80000000u},
    {1, "Unknown", 0x80000000u},
    {-201, "Unknown", 0x80000000u},
    {-198, "Unknown", 0x80000000u},
    {-181, "Unknown", 0x80000000u},
    {-100, "Unknown", 0x80000000u},
    {-98, "Unknown", 0x80000000u},
    {-4, "Unknown", 0x80000000u},
};

TEST(ErrorTable, TextsAndBitsOfEveryCode) {
    for (const error_case &c : error_cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(tessera_errmsg(c.code), c.text);
        EXPECT_EQ(kestrel::error_flag_bit(c.code), c.bit);
    }
}

// Bits 0 and 0x80000000 are skipped because several codes share them; set::insert returns false on
// a repeated bit.
TEST(ErrorTable, EachDecodeErrorHasItsOwnBit) {
    std::set<uint32_t> bits;
    for (const error_case &c : error_cases)
        if (c.bit != 0 && c.bit != 0x80000000u) {
            EXPECT_TRUE(bits.insert(c.bit).second) << c.code;
        }
}

TEST(Version, ComesFromTheBuild) {
    const std::string version = tessera_version_string();
    // When the build's version text is empty, the string must read "Unknown".
    EXPECT_EQ(version, QV_VERSION_TEXT[0] ? QV_VERSION_TEXT : "Unknown");
    EXPECT_EQ(version, kestrel::core_version_text());
}

TEST(TimeStamp, KeepsTheWholeUnsignedRange) {
    using kestrel::time_stamp_from_seconds;
    // Seconds from 0 to 0xFFFFFFFE pass through unchanged. 0xFFFFFFFF, anything larger, and
    // negative values all give 0xFFFFFFFF.
    EXPECT_EQ(time_stamp_from_seconds(0), 0u);
    EXPECT_EQ(time_stamp_from_seconds(0x7FFFFFFF), 0x7FFFFFFFu);
    // 2038 and later: beyond 31 bits, still a time.
    EXPECT_EQ(time_stamp_from_seconds(0x80000000ll), 0x80000000u);
    EXPECT_EQ(time_stamp_from_seconds(0xFFFFFFFEll), 0xFFFFFFFEu);
    // 0xFFFFFFFF itself marks "no time", as in a new store.
    EXPECT_EQ(time_stamp_from_seconds(0xFFFFFFFFll), 0xFFFFFFFFu);
    EXPECT_EQ(time_stamp_from_seconds(0x100000000ll), 0xFFFFFFFFu);
    EXPECT_EQ(time_stamp_from_seconds(-1), 0xFFFFFFFFu);
    // Only checks that the current time converts to a value above this constant.
    EXPECT_GT(kestrel::current_time_stamp(), 1700000000u);
}

}  // namespace
