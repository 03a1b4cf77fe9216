// Codabar: symbols that libzint encodes, with and without check character,
// scanned end to end at several ratios must decode to exactly what was
// encoded, start and stop letters included; hand-made elements show the
// gaps and characters the reading and the measure must refuse.
#include "linear_support.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <string>
#include <vector>

using namespace kestrel;
using namespace linear;

namespace {

const std::string codabar_order = "0123456789-$:/.+ABCD";

// The check character before the stop: the indexes of all characters,
// start and stop included, sum to a multiple of 16.
char check_of(const std::string &symbol)
{
    int sum = 0;
    for (const char c : symbol)
        sum += static_cast<int>(codabar_order.find(c));
    return codabar_order[static_cast<size_t>((16 - sum % 16) % 16)];
}

struct cbar_case {
    std::string name;
    std::string data;      // start, data, stop as libzint takes them
    bool check;
    std::string expected;  // the decoded text
};

void PrintTo(const cbar_case &c, std::ostream *out)
{
    *out << scan_support::quoted(c.data) << (c.check ? " with check character" : "");
}

std::vector<cbar_case> all_cases()
{
    std::vector<cbar_case> cases;
    seeded rng(18);
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i);
        const std::string ends = rng.from("ABCD", 2);
        const std::string body = rng.from("0123456789-$:/.+", rng.between(1, 14));
        const std::string data = ends.substr(0, 1) + body + ends.substr(1);
        cases.push_back({"Plain_" + n, data, false, data});
        const std::string checked_body = ends.substr(0, 1) + rng.from("0123456789-$:/.+", rng.between(1, 14));
        cases.push_back({"Check_" + n, checked_body + ends.substr(1), true,
                         checked_body + check_of(checked_body + ends.substr(1)) + ends.substr(1)});
    }
    return cases;
}

class CodabarOracle : public testing::TestWithParam<cbar_case> {};

TEST_P(CodabarOracle, DecodesExactlyWhatWasEncoded)
{
    const cbar_case &c = GetParam();
    const qv::render::Symbol symbol = encode(BARCODE_CODABAR, c.data, {.option_2 = c.check ? 1 : 0});
    start_core();
    engine().settings.symbology[SYMB_CBAR].cdmthd[0] = c.check ? 1 : 0;
    for (const variant &v : variants(symbol, true)) {
        SCOPED_TRACE(describe(v));
        const scan_decode *decode = scan(render(symbol, v));
        ASSERT_NE(decode, nullptr);
        EXPECT_EQ(decode->symbology, SYMB_CBAR);
        EXPECT_EQ(text_of(decode), c.expected);
        EXPECT_EQ(decode->errors & ~DECODE_ERR_WAVELENGTH, 0u) << std::hex << decode->errors;
        EXPECT_EQ((decode->dflags & DFLAG_BACKWARDS) != 0, v.reversed);
        ASSERT_EQ(decode->chars.length, static_cast<int>(c.expected.size()));
        const int16_t check = c.check ? c.expected[c.expected.size() - 2] : -2;
        EXPECT_EQ(decode->checks[0].read, check);
        EXPECT_EQ(decode->checks[0].computed, check);
        EXPECT_EQ(decode->checks[0].source, 1u);   // the values are characters
        const scan_slot &slot = tessera_data()->slots[0];
        EXPECT_EQ(slot.measure->char_count, decode->chars.length);
        // Thresholds midway between the narrow and wide elements keep half
        // the difference as margin at every ratio, ink spread included.
        EXPECT_GT(slot.view->decodability->decodability, 0.5f);
        EXPECT_GT(slot.view->decodability->ratio, 1.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Symbols, CodabarOracle, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<cbar_case> &info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Hand-made symbols

// Element widths (modules, ratio 3) of characters with gaps of gap modules
// between them, from the pattern table.
std::vector<double> widths_of_text(const std::string &characters, double gap = 1)
{
    std::vector<double> widths;
    for (size_t i = 0; i < characters.size(); ++i) {
        element_item item;
        cbar_char_pattern(&item, static_cast<unsigned char>(characters[i]));
        EXPECT_EQ(item.element_count, 7) << characters[i];
        for (int e = 6; e >= 0; --e)
            widths.push_back(item.pattern >> e & 1 ? 3 : 1);
        if (i + 1 < characters.size())
            widths.push_back(gap);
    }
    return widths;
}

struct CodabarElements : ring_decode {
    void SetUp() override
    {
        ring_decode::SetUp();
        only(SYMB_CBAR);
    }
};

TEST_F(CodabarElements, AGapWiderThanACharacterEndsTheReading)
{
    // "A" is 1+1+3+3+1+3+1 = 13 modules wide, the digits 11: a gap is
    // measured against the characters on both sides of it.
    struct gap_case {
        int index;      // the gap after this character
        double width;   // modules
        bool decodes;
    };
    for (const gap_case c : {gap_case{0, 10.5, true}, gap_case{0, 13.5, false}, gap_case{2, 10.5, true},
                             gap_case{2, 11.5, false}, gap_case{2, 0.3, false}}) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE("gap " + std::to_string(c.index) + " of " + std::to_string(c.width) +
                         (reversed ? " reversed" : ""));
            SetUp();
            std::vector<double> widths = widths_of_text("A1234B");
            widths[static_cast<size_t>(7 + 8 * c.index)] = c.width;
            const ring_pos end = push(widths, reversed);
            int_array chars{};
            intarray_init(&chars, 64);
            const int direction = cbar_probe(0, engine().settings.symbology[SYMB_CBAR].start);
            EXPECT_EQ(direction, reversed ? 2 : 1);
            const bool read = cbar_scan(&chars, 0, end, direction, engine().settings.symbology[SYMB_CBAR].struc) != 0;
            EXPECT_EQ(read, c.decodes);
            if (read) {
                EXPECT_EQ(chars.length, 6);
                EXPECT_EQ(chars.values[0], 'A');
                EXPECT_EQ(chars.values[5], 'B');
            }
            intarray_free(&chars);
        }
    }
}

TEST_F(CodabarElements, ACharacterWidthJumpEndsTheReading)
{
    std::vector<double> widths = widths_of_text("A1234B");
    for (int e = 16; e < 23; ++e)   // "2"
        widths[static_cast<size_t>(e)] *= 1.4;
    EXPECT_NE(read(widths), DECODE_DONE);
    SetUp();
    EXPECT_EQ(read(widths_of_text("A1234B")), DECODE_DONE);
    EXPECT_EQ(text(), "A1234B");
}

TEST(CodabarMeasure, ThreeWideBarsNeedThreeNarrowSpaces)
{
    engine().settings = default_settings();
    for (const char c : std::string(":/.+")) {
        for (const double space : {1.0, 2.5, 3.0}) {
            SCOPED_TRACE(std::string(1, c) + " with a space of " + std::to_string(space));
            std::vector<double> widths = widths_of_text(std::string("A") + c + "B");
            widths[8 + 3] = space;   // the character's second space
            std::vector<bar_info> bars(widths.size() + 2);
            bars[0].width = 40;
            for (size_t i = 0; i < widths.size(); ++i)
                bars[i + 1].width = static_cast<float>(widths[i] * 4);
            bars[widths.size() + 1].width = 40;
            std::vector<char_info> infos(1024);
            char_measure cm{0, infos.data(), static_cast<uint16_t>(widths.size() + 1), bars.data()};
            decode_params params{};
            ASSERT_EQ(cbar_measure(&cm, &params, 0), 3);
            // 8/3 of the narrowest space: wider is wide, and a three-bar
            // character has no wide space.
            const bool wide = space > 8.0 / 3.0;
            EXPECT_EQ(static_cast<int32_t>(infos[1].value), wide ? -1 : c);
            EXPECT_EQ(infos[1].decodability > 0, !wide);
            EXPECT_EQ(static_cast<int32_t>(infos[0].value), 'A');
            EXPECT_EQ(static_cast<int32_t>(infos[2].value), 'B');
        }
    }
}

TEST(CodabarCharacters, ValidationOfTheValues)
{
    struct validate_case {
        const char *name;
        std::string values;
        int code;
    };
    const std::vector<validate_case> cases = {
        {"good", "A12B", 0},
        {"too short", "AB", ERR_NO_DATA},
        {"no start", "112B", ERR_NO_START},
        {"no stop", "A121", ERR_NO_STOP},
        {"start inside", "A1C2B", ERR_UNEXPECTED_START_STOP},
    };
    for (const validate_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> values(c.values.begin(), c.values.end());
        const int_array chars{static_cast<int32_t>(values.size()), static_cast<int32_t>(values.size()), values.data(), 1, 0};
        EXPECT_EQ(cbar_validate(&chars), c.code);
    }
    std::vector<int> undecodable{'A', -1, 'B'};
    const int_array chars{3, 3, undecodable.data(), 1, 0};
    EXPECT_EQ(cbar_validate(&chars), ERR_BAD_CHAR);
}

}  // namespace
