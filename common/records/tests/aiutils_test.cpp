#include "AIutils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string F(1, kFNC1);

TEST(AIutils, PredefinedElementLengths)
{
    const std::pair<std::string, int> cases[] = {
        {"00", 20}, {"01", 16}, {"02", 16}, {"03", 16}, {"04", 18},   {"05", 0},  {"09", 0},  {"0A", -1}, {"10", 0},
        {"11", 8},  {"17", 8},  {"1X", 8},  {"20", 4},  {"21", 0},    {"31", 10}, {"36", 10}, {"37", 0},  {"30", 0},
        {"41", 16}, {"42", 0},  {"50", 0},  {"99", 0},  {F + "0", 1}, {"A1", -1}, {"0", -1},  {"", -1},
    };
    for (const auto &[start, length] : cases)
        EXPECT_EQ(AIElementLength(start), length) << start;
}

TEST(AIutils, FindsAIDataAndGTINByWalkingTheElementStrings)
{
    struct Case {
        std::string data, ai, expected;
    };
    const std::string gtin = "09501101530003";
    const Case cases[] = {
        {F + "01" + gtin + "15261231", "15", "261231"},
        {F + "01" + gtin + "15261231", "01", gtin},
        // A variable-length element ends at the FNC1, which is not its data.
        {F + "10ABC" + F + "17270101", "10", "ABC"},
        {F + "10ABC" + F + "17270101", "17", "270101"},
        // The last variable element runs to the end.
        {F + "17270101" + "21XYZ", "21", "XYZ"},
        // 410 is skipped as a 16-character element string.
        {F + "4101234567890128" + "15261231", "15", "261231"},
        {F + "3103000123" + "15261231", "3103", "000123"},
        {F + "3103000123" + "15261231", "15", "261231"},
        {F + "7003261231235" + F + "10L1", "7003", "261231235"},
        // AI digits that stand inside another element's data are not found.
        {F + "01" + "00000015000000" + "10A", "15", ""},
        {F + "10X15Y", "15", ""},
        {F + "0112345", "01", "12345"},
        // Data that holds no element strings: nothing is found.
        {"HELLO15261231", "15", ""},
        {"", "01", ""},
        {F, "10", ""},
        // DataBar Expanded data carries no leading FNC1.
        {"01" + gtin + "3103000123", "3103", "000123"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindAIData(c.data, c.ai), c.expected) << c.ai << " in " << c.data;

    EXPECT_EQ(FindGTIN(F + "01" + gtin + "15261231"), gtin);
    EXPECT_EQ(FindGTIN(F + "10ABC" + F + "02" + gtin), gtin);
    EXPECT_EQ(FindGTIN("01" + gtin), gtin);
    // A GTIN that the data cuts short is no GTIN: a partial key would look
    // up another item.
    EXPECT_EQ(FindGTIN(F + "01" + gtin.substr(0, 13)), "");
    EXPECT_EQ(FindGTIN(F + "10X01" + gtin), "");
    EXPECT_EQ(FindGTIN(gtin), "");
}

TEST(AIutils, NextFNC1)
{
    const std::string data = "ab" + F + "cd" + F;
    EXPECT_EQ(NextFNC1(data, 1), 3);
    EXPECT_EQ(NextFNC1(data, 3), 3);
    EXPECT_EQ(NextFNC1(data, 4), 6);
    EXPECT_EQ(NextFNC1("abc", 1), 3);
}

// Days since 30 December 1899.
constexpr double kJan1st2026 = 46023;

TEST(AIutils, ParsesGS1DatesWithTheirCentury)
{
    struct Case {
        const char *text;
        double days;
    };
    const Case cases[] = {
        {"260101", kJan1st2026},
        {"261231", kJan1st2026 + 364},
        // Day 00: the month's last day.
        {"260200", kJan1st2026 + 31 + 27},
        {"240200", 45351},  // 29 February 2024
        // The century by the GS1 rule against 2026.
        {"760101", 64285},  // 2076
        {"770101", 28126},  // 1977
        // Hours and minutes alone are ignored; seconds come with both.
        {"2601011230", kJan1st2026},
        {"260101120000", kJan1st2026 + 0.5},
        {"260101123000", kJan1st2026 + 12.5 / 24},
        {"260101000001", kJan1st2026 + 1.0 / 86400},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(ParseGS1Date(c.text, true, 2026), c.days) << c.text;

    for (const char *bad : {"", "2601", "26010A", "261301", "260001", "260230", "230229", "260101240000",
                            "260101126000", "260101120060", "2601011230ZZ"})
        EXPECT_THROW(ParseGS1Date(bad, true, 2026), EGS1DateError) << bad;
    EXPECT_THROW(ParseGS1Date("260100", false, 2026), EGS1DateError);
    EXPECT_TRUE(GS1DateAllowsDayZero("17"));
    EXPECT_FALSE(GS1DateAllowsDayZero("7003"));
}

}  // namespace
