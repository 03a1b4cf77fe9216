// ITF: symbols that libzint encodes (with and without check digit, ITF-14,
// Leitcode, Identcode) scanned end to end at several ratios must decode to
// exactly what was encoded; hand-made elements show the faults the reading
// must catch, among them pairs that begin like a stop.
#include "linear_support.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <string>
#include <vector>

using namespace kestrel;
using namespace linear;

namespace {

char mod10_digit(const std::string &digits)
{
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i)
        sum += (digits[digits.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The Deutsche Post check digit: weights 4 and 9 from the left.
char post_digit(const std::string &digits)
{
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i)
        sum += (digits[i] - '0') * (i % 2 == 0 ? 4 : 9);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

struct itf_case {
    std::string name;
    int symbology;
    std::string data;
    int option_2;
    std::string expected;   // the decoded text
    bool gs1_check;         // the last digit is a GS1 check digit
    int mode;               // tessera_inch mode: bit 0 GS1 rules
};

void PrintTo(const itf_case &c, std::ostream *out) { *out << c.name; }

std::vector<itf_case> all_cases()
{
    std::vector<itf_case> cases;
    seeded rng(25);
    const std::string digits = "0123456789";
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        const std::string even = rng.from(digits, 2 * rng.between(1, 10));
        cases.push_back({"Even_" + n, BARCODE_C25INTER, even, 0, even, false, 0});
        // libzint puts a 0 in front of an odd count.
        const std::string odd = rng.from(digits, 2 * rng.between(1, 8) + 1);
        cases.push_back({"Odd_" + n, BARCODE_C25INTER, odd, 0, "0" + odd, false, 0});
        const std::string checked = rng.from(digits, 2 * rng.between(1, 8) + 1);
        cases.push_back({"Check_" + n, BARCODE_C25INTER, checked, 1, checked + mod10_digit(checked), true, 0});
        const std::string gtin = rng.from(digits, 13);
        cases.push_back({"ITF14_" + n, BARCODE_ITF14, gtin, 0, gtin + mod10_digit(gtin), true, i % 2});
        const std::string leit = rng.from(digits, 13);
        cases.push_back({"Leitcode_" + n, BARCODE_DPLEIT, leit, 0, leit + post_digit(leit), false, 0});
        const std::string ident = rng.from(digits, 11);
        cases.push_back({"Identcode_" + n, BARCODE_DPIDENT, ident, 0, ident + post_digit(ident), false, 0});
    }
    return cases;
}

class ItfOracle : public testing::TestWithParam<itf_case> {};

TEST_P(ItfOracle, DecodesExactlyWhatWasEncoded)
{
    const itf_case &c = GetParam();
    const qv::render::Symbol symbol = encode(c.symbology, c.data, {.option_2 = c.option_2});
    start_core();
    engine().settings.symbology[SYMB_ITF].cdmthd[0] = c.gs1_check ? 1 : 0;
    for (const variant &v : variants(symbol, true)) {
        SCOPED_TRACE(describe(v));
        const scan_decode *decode = scan(render(symbol, v), c.mode);
        ASSERT_NE(decode, nullptr);
        EXPECT_EQ(decode->symbology, SYMB_ITF);
        EXPECT_EQ(text_of(decode), c.expected);
        EXPECT_EQ(decode->errors & ~DECODE_ERR_WAVELENGTH, 0u) << std::hex << decode->errors;
        EXPECT_EQ((decode->dflags & DFLAG_BACKWARDS) != 0, v.reversed);
        ASSERT_EQ(decode->chars.length, static_cast<int>(c.expected.size()) / 2 + 2);
        EXPECT_EQ(decode->chars.values[0], 10);
        EXPECT_EQ(decode->chars.values[1], (c.expected[0] - '0') * 16 + (c.expected[1] - '0'));
        EXPECT_EQ(decode->chars.values[decode->chars.length - 1], 11);
        const int16_t check = c.gs1_check ? c.expected.back() : -2;
        EXPECT_EQ(decode->checks[0].read, check);
        EXPECT_EQ(decode->checks[0].computed, check);
        const scan_slot &slot = tessera_data()->slots[0];
        EXPECT_EQ(slot.measure->char_count, decode->chars.length);
        EXPECT_GT(slot.view->decodability->decodability, 0.1f);
        // ITF-14 under GS1 rules is measured by ranking the widths within
        // each pair, which reports no ratio.
        if (c.symbology == BARCODE_ITF14 && c.mode == 1) {
            EXPECT_EQ(slot.view->decodability->ratio, 0.0f);
            EXPECT_EQ(slot.view->decodability->gain, 0.0f);
        } else {
            EXPECT_GT(slot.view->decodability->ratio, 1.5f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Symbols, ItfOracle, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<itf_case> &info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Hand-made symbols

// Element widths (modules, ratio 3) of start, digit pairs and stop, from the
// pattern table.
std::vector<double> widths_of_digits(const std::string &digits)
{
    std::vector<int> values{10};
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        values.push_back((digits[i] - '0') * 16 + (digits[i + 1] - '0'));
    values.push_back(11);
    std::vector<double> widths;
    for (const int v : values) {
        element_item item;
        itf_char_pattern(&item, v);
        for (int e = item.element_count - 1; e >= 0; --e)
            widths.push_back(item.pattern >> e & 1 ? 3 : 1);
    }
    return widths;
}

struct ItfElements : ring_decode {
    void SetUp() override
    {
        ring_decode::SetUp();
        only(SYMB_ITF);
    }
};

// Every pair here begins, in one direction or the other, with elements that
// read as an end pattern against the pair before it: a stop (wide bar,
// narrow space, narrow bar) forwards, a start (four narrow) backwards.
TEST_F(ItfElements, PairsThatBeginLikeAnEndPatternDoNotCutTheSymbolShort)
{
    for (const std::string digits : {"0012", "1234", "001800", "8090", "3600", "00361800", "5612"}) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(digits + (reversed ? " reversed" : ""));
            SetUp();
            ASSERT_EQ(read(widths_of_digits(digits), reversed), DECODE_DONE);
            EXPECT_EQ(text(), digits);
            EXPECT_EQ(itf_validate(&decode->chars), 0);
        }
    }
}

// The quiet zone after the end pattern is a setting; without one the
// reading asks for three modules, and a stop without them is none. With
// class 1 (the two elements before it) the pair 56, which begins like a
// stop, ends the reading there with the wide space after it for a quiet
// zone: "1234" is part of the symbol, and a two-pair ITF without the
// quiet zones its standard asks is refused.
TEST_F(ItfElements, TheStopNeedsItsQuietZone)
{
    struct quiet_case {
        int struc;
        double quiet;   // modules after the stop, then more elements
        const char *digits;
        bool decodes;
    };
    for (const quiet_case c : {quiet_case{0x09, 10, "123456", true}, quiet_case{0x09, 4.5, "123456", true},
                               quiet_case{0x09, 2, "123456", false}, quiet_case{0x19, 2, "123456", false},
                               quiet_case{0x19, 2, "234076", true}, quiet_case{0x39, 9, "123456", false}}) {
        SCOPED_TRACE("struc " + std::to_string(c.struc) + ", quiet " + std::to_string(c.quiet) + ", " + c.digits);
        SetUp();
        engine().settings.symbology[SYMB_ITF].struc = static_cast<uint8_t>(c.struc);
        std::vector<double> widths = widths_of_digits(c.digits);
        widths.push_back(c.quiet);
        widths.insert(widths.end(), 13, 1);
        const bool decoded = read(widths) == DECODE_DONE;
        EXPECT_EQ(decoded, c.decodes);
        if (decoded) {
            EXPECT_EQ(text(), c.digits);
        }
    }
}

// Two digit pairs between a start and a stop are a handful of elements
// that the bars of other symbols spell (a UPC-A's bars with one of its
// 4-module spaces for a quiet zone read as an ITF '2541'): such a short
// ITF needs nearly the 10 modules of quiet zone of its standard on both
// sides. Longer ITFs keep reading with the narrower quiet zones that the
// analysis then grades.
TEST_F(ItfElements, AShortItfNeedsTheQuietZonesOfItsStandard)
{
    struct quiet_case {
        const char *digits;
        double quiet;  // modules on both sides
        bool decodes;
    };
    for (const quiet_case c : {quiet_case{"1234", 10, true}, quiet_case{"1234", 5, false}, quiet_case{"12", 5, false},
                               quiet_case{"123456", 5, true}}) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.digits) + " quiet " + std::to_string(c.quiet) + (reversed ? " reversed" : ""));
            SetUp();
            std::vector<double> widths = widths_of_digits(c.digits);
            if (reversed)
                std::reverse(widths.begin(), widths.end());
            // Bars of a neighbouring print beyond each quiet zone.
            for (const double w : {3.0, 1.0})
                feed(w, w == 3.0 ? MARK_LIGHT : MARK_DARK);
            feed(c.quiet, MARK_LIGHT);
            for (size_t i = 0; i < widths.size(); ++i)
                feed(widths[i], i % 2 == 0 ? MARK_DARK : MARK_LIGHT);
            feed(c.quiet, MARK_LIGHT);
            feed(1, MARK_DARK);
            const bool decoded = feed(30, MARK_TIMEOUT, 1) == DECODE_DONE;
            EXPECT_EQ(decoded, c.decodes);
            if (decoded) {
                EXPECT_EQ(text(), c.digits);
            }
        }
    }
}

TEST_F(ItfElements, APairWithThreeWideBarsIsUndecodable)
{
    std::vector<double> widths = widths_of_digits("123456");
    // The bars of "56" (5 = 10100) get a third wide bar.
    widths[4 + 20 + 8] = 3;
    const ring_pos end = push(widths);
    int_array chars{};
    intarray_init(&chars, 64);
    EXPECT_EQ(itf_scan(&chars, 0, end, 1, 0x09), 0);

    // Kept as -1 when undecodable pairs do not fail the reading.
    ASSERT_NE(itf_scan(&chars, 0, end, 1, 0x08), 0);
    char_array text{};
    chararray_init(&text, 64);
    itf_format(&text, &chars);
    EXPECT_EQ(printable(std::string(text.bytes, text.bytes + text.length)), printable("1234\xFF\xFF"));
    EXPECT_EQ(itf_validate(&chars), ERR_BAD_CHAR);
    chararray_free(&text);
    intarray_free(&chars);
}

TEST_F(ItfElements, APairFailingAfterTheStopEndsTheReadingThere)
{
    engine().settings.symbology[SYMB_ITF].struc = 0x01;   // reading on past the first end
    std::vector<double> widths = widths_of_digits("123456");
    widths.push_back(10);
    widths.insert(widths.end(), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    ASSERT_EQ(read(widths), DECODE_DONE);
    EXPECT_EQ(text(), "123456");
    EXPECT_EQ(decode->element_count, static_cast<int>(widths_of_digits("123456").size()) + 1);
}

TEST(ItfCharacters, ValidationOfTheValues)
{
    struct validate_case {
        const char *name;
        std::vector<int> values;
        int code;
    };
    const std::vector<validate_case> cases = {
        {"good", {10, 0x12, 0x34, 11}, 0},
        {"too short", {10, 11}, ERR_NO_DATA},
        {"no start", {11, 0x12, 11}, ERR_NO_START},
        {"no stop", {10, 0x12, 10}, ERR_NO_STOP},
        {"undecodable pair", {10, -1, 11}, ERR_BAD_CHAR},
        {"first digit above 9", {10, 0xA1, 11}, ERR_BAD_DIGIT},
        {"second digit above 9", {10, 0x1A, 11}, ERR_BAD_DIGIT},
    };
    for (const validate_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> values = c.values;
        const int_array chars{static_cast<int32_t>(values.size()), static_cast<int32_t>(values.size()), values.data(), 1, 0};
        EXPECT_EQ(itf_validate(&chars), c.code);
    }
}

// Scanned at 3 samples a module through a spot of 0.85 module, with ink
// spread of a fifth of a module, noise and a contrast of 0.45, a narrow
// element measures anything from 1 to 4 samples: the narrow elements of a
// symbol are no longer within a factor of 2.3 of each other, and the
// symbol, every pair read, was refused as no two-width print. Each line
// gives the symbol or nothing, and the lines listed give the symbol.
TEST(ItfLowResolution, BlurredAndSpreadAtThreeSamplesAModuleReads)
{
    struct symbol_case {
        const char *data;
        std::vector<int> reading;  // looks (below) that must read
    };
    const std::vector<symbol_case> cases = {
        {"1234567890", {0, 1, 2, 5, 6, 7}}, {"0987654321", {0, 1, 2, 5, 6, 7}},
        {"55443322", {0, 2, 3, 5, 6, 7}},   {"13579024", {0, 2, 3, 5, 6, 7}},
        {"246801357913", {1, 2, 3, 7}},     {"00112233445566", {0, 1, 2, 4, 5, 6, 7}},
    };
    start_core();
    for (const symbol_case &c : cases) {
        const qv::render::Symbol symbol = encode(BARCODE_C25INTER, c.data);
        // Look k: bars wider (k odd) or narrower by 0.2 module, read from
        // the end (bit 1), the symbol shifted by a third of a sample (bit 2).
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(std::string(c.data) + " look " + std::to_string(k));
            scan_support::scan_params s;
            s.x = 3;
            s.bar_gain = (k & 1) ? 0.2 : -0.2;
            s.reversed = k & 2;
            s.pitch_um = scan_support::reader.SizeOfSample / 1000.0;
            s.start = (2048 - symbol.width * 3) / 2 + 0.37 * (k >> 2);
            s.quiet = 12;
            s.spot_um = 0.85 * 3 * s.pitch_um;
            s.noise = 0.03;
            s.seed = static_cast<uint32_t>(100 + k);
            s.light = 0.62;
            s.dark = 0.17;
            const scan_decode *decode = scan(scan_support::render(symbol, s));
            const bool must = std::find(c.reading.begin(), c.reading.end(), k) != c.reading.end();
            if (!decode) {
                EXPECT_FALSE(must);
                continue;
            }
            EXPECT_EQ(decode->symbology, SYMB_ITF);
            EXPECT_EQ(text_of(decode), c.data);
        }
    }
}

}  // namespace
