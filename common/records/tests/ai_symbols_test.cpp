// Random AI lists that libzint encodes as GS1-128 and GS1 DataBar Expanded,
// read through the core: the AI walk must find every element's data, and the
// GTIN, in the text the core decodes.
#include "AIutils.h"
#include "rendered_scan.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <random>
#include <string>
#include <vector>

namespace {

// One AI and its data as libzint's bracketed input takes them and as FindAIData must return them.
struct Element {
    std::string ai, data;
};

char CheckDigit(const std::string &digits)
{
    // GS1 modulo 10: weights 3 and 1 from the right.
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i)
        sum += (digits[digits.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    // The outer % 10 turns a sum that is already a multiple of 10 into check digit 0 rather than
    // 10; e.g. digits "1" give sum 3 and check digit 7.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Draws two or three distinct AIs from a fixed pool, in random order, so a list may lack any GTIN
// and variable elements may stand anywhere.
std::vector<Element> RandomElements(std::mt19937 &rng, size_t maxVariable)
{
    const auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('0' + rng() % 10);
        return s;
    };
    const auto text = [&](size_t n) {
        static const std::string chars = "ABCXYZ0123456789-./";
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += chars[rng() % chars.size()];
        return s;
    };
    const auto date = [&] {
        const int month = 1 + static_cast<int>(rng() % 12);
        // Days run 00 to 28 only, so every drawn date is valid in any month, February included.
        const int day = static_cast<int>(rng() % 29);  // 00: the month's end
        char buf[7];
        std::snprintf(buf, sizeof buf, "%02d%02d%02d", static_cast<int>(rng() % 100), month, day);
        return std::string(buf);
    };
    std::vector<Element> pool;
    std::string gtin = digits(13);
    // 13 random digits plus their check digit make the 14-digit GTIN, under AI 01 or 02 at random.
    pool.push_back({rng() % 2 ? "01" : "02", gtin + CheckDigit(gtin)});
    pool.push_back({"15", date()});
    pool.push_back({"17", date()});
    pool.push_back({"3103", digits(6)});
    pool.push_back({"20", digits(2)});
    // Variable lengths run from 1 to maxVariable.
    pool.push_back({"10", text(1 + rng() % maxVariable)});
    pool.push_back({"21", text(1 + rng() % maxVariable)});
    std::shuffle(pool.begin(), pool.end(), rng);
    // Shuffling before the cut picks a random subset; the pool holds only one 01 or 02, so at most
    // one GTIN is kept.
    pool.resize(2 + rng() % 2);
    return pool;
}

void CheckSymbols(int zintSymbology, size_t maxVariable, uint32_t seed)
{
    // A fixed seed makes each run draw the same twelve lists, so a failure repeats.
    std::mt19937 rng(seed);
    for (int round = 0; round < 12; ++round) {
        const std::vector<Element> elements = RandomElements(rng, maxVariable);
        std::string input;
        for (const Element &e : elements)
            input += "[" + e.ai + "]" + e.data;
        SCOPED_TRACE(input);
        rendered_scan::start();
        const scan_decode *decode =
            rendered_scan::read(rendered_scan::encode(zintSymbology, input), rendered_scan::across());
        ASSERT_NE(decode, nullptr);
        const std::string text = scan_support::text_of(decode);
        std::string gtin;
        for (const Element &e : elements) {
            EXPECT_EQ(FindAIData(text, e.ai), e.data) << e.ai << " in " << scan_support::printable(text);
            if (gtin.empty() && (e.ai == "01" || e.ai == "02"))
                gtin = e.data;
        }
        // The GTIN is the first 01 or 02 the walk meets.
        if (!gtin.empty())
            EXPECT_EQ(FindGTIN(text), gtin) << scan_support::printable(text);
        else
            EXPECT_EQ(FindGTIN(text), "");
    }
}

TEST(AIsInSymbols, Gs1_128)
{
    // Each symbology gets its own variable-length cap and seed, hence its own lists.
    CheckSymbols(BARCODE_GS1_128, 12, 128);
}

TEST(AIsInSymbols, DataBarExpanded)
{
    CheckSymbols(BARCODE_DBAR_EXP, 6, 29);
}

}  // namespace
