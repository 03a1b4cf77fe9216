// Code 39: symbols that libzint encodes (with and without check character,
// LOGMARS, HIBC, Code 32, full ASCII) scanned end to end at several ratios
// must decode to exactly what was encoded; hand-made elements show how
// stops are found.
#include "linear_support.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <string>
#include <vector>

using namespace kestrel;
using namespace linear;

namespace {

const std::string mod43_order = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

char mod43_char(const std::string &text)
{
    int sum = 0;
    for (const char c : text)
        sum += static_cast<int>(mod43_order.find(c));
    return mod43_order[static_cast<size_t>(sum % 43)];
}

// Code 32: eight digits and their check digit as a number in base 32.
std::string code32_text(const std::string &eight)
{
    int sum = 0;
    for (size_t i = 0; i < 8; ++i) {
        const int d = eight[i] - '0';
        sum += i % 2 == 0 ? d : (2 * d) / 10 + (2 * d) % 10;
    }
    long number = std::stol(eight + std::to_string(sum % 10));
    const std::string alphabet = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";
    std::string out(6, '0');
    for (int i = 5; i >= 0; --i) {
        out[static_cast<size_t>(i)] = alphabet[static_cast<size_t>(number % 32)];
        number /= 32;
    }
    return out;
}

struct c39_case {
    std::string name;
    int symbology;
    std::string data;
    int option_2;
    std::string expected;   // the decoded text
    bool check;             // the symbol carries a MOD 43 check character
};

void PrintTo(const c39_case &c, std::ostream *out) { *out << c.name; }

std::vector<c39_case> all_cases()
{
    std::vector<c39_case> cases;
    seeded rng(39);
    const std::string alphabet = mod43_order;
    const std::string capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        const std::string plain = rng.from(alphabet, rng.between(1, 12));
        cases.push_back({"Plain_" + n, BARCODE_CODE39, plain, 0, plain, false});
        const std::string checked = rng.from(alphabet, rng.between(1, 12));
        cases.push_back({"Check_" + n, BARCODE_CODE39, checked, 1, checked + mod43_char(checked), true});
        const std::string logmars = rng.from(capitals, rng.between(3, 10));
        cases.push_back({"LOGMARS_" + n, BARCODE_LOGMARS, logmars, i % 2, logmars + (i % 2 ? std::string(1, mod43_char(logmars)) : ""),
                         i % 2 == 1});
        const std::string hibc = rng.from(capitals, rng.between(3, 10));
        cases.push_back({"HIBC39_" + n, BARCODE_HIBC_39, hibc, 0, "+" + hibc + mod43_char("+" + hibc), true});
        const std::string eight = rng.from("0123456789", 8);
        cases.push_back({"Code32_" + n, BARCODE_CODE32, eight, 0, code32_text(eight), false});
        // Full ASCII is not interpreted: a small letter stays a "+" pair.
        std::string lower = rng.from("abcxyz", rng.between(1, 4)), pairs;
        for (const char c : lower)
            pairs += "+" + std::string(1, static_cast<char>(c - 'a' + 'A'));
        cases.push_back({"FullAscii_" + n, BARCODE_EXCODE39, "K" + lower + "9", 0, "K" + pairs + "9", false});
    }
    return cases;
}

class Code39Oracle : public testing::TestWithParam<c39_case> {};

TEST_P(Code39Oracle, DecodesExactlyWhatWasEncoded)
{
    const c39_case &c = GetParam();
    const qv::render::Symbol symbol = encode(c.symbology, c.data, {.option_2 = c.option_2});
    start_core();
    // The check character is optional: evaluated where the symbol has one.
    engine().settings.symbology[SYMB_C39].cdmthd[0] = c.check ? 1 : 0;
    for (const variant &v : variants(symbol, true)) {
        SCOPED_TRACE(describe(v));
        const scan_decode *decode = scan(render(symbol, v));
        ASSERT_NE(decode, nullptr);
        EXPECT_EQ(decode->symbology, SYMB_C39);
        EXPECT_EQ(text_of(decode), c.expected);
        EXPECT_EQ(decode->errors & ~DECODE_ERR_WAVELENGTH, 0u) << std::hex << decode->errors;
        EXPECT_EQ((decode->dflags & DFLAG_BACKWARDS) != 0, v.reversed);
        ASSERT_EQ(decode->chars.length, static_cast<int>(c.expected.size()) + 2);
        EXPECT_EQ(decode->chars.values[0], '*');
        EXPECT_EQ(decode->chars.values[decode->chars.length - 1], '*');
        if (c.check) {
            EXPECT_EQ(decode->checks[0].read, c.expected.back());
            EXPECT_EQ(decode->checks[0].computed, c.expected.back());
            EXPECT_EQ(decode->checks[0].source, 1u);
        } else {
            EXPECT_EQ(decode->checks[0].read, -2);
            EXPECT_EQ(decode->checks[0].computed, -2);
        }
        EXPECT_EQ(decode->checks[1].computed, -2);
        const scan_slot &slot = tessera_data()->slots[0];
        EXPECT_EQ(slot.measure->char_count, decode->chars.length);
        EXPECT_GT(slot.view->decodability->decodability, 0.1f);
        EXPECT_GT(slot.view->decodability->ratio, 1.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Symbols, Code39Oracle, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<c39_case> &info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Hand-made symbols

// Element widths (modules, ratio 3) of characters with one narrow gap
// between them, from the pattern table.
std::vector<double> widths_of_text(const std::string &characters)
{
    std::vector<double> widths;
    for (size_t i = 0; i < characters.size(); ++i) {
        element_item item;
        c39_char_pattern(&item, static_cast<unsigned char>(characters[i]));
        EXPECT_EQ(item.element_count, 9) << characters[i];
        for (int e = 8; e >= 0; --e)
            widths.push_back(item.pattern >> e & 1 ? 3 : 1);
        if (i + 1 < characters.size())
            widths.push_back(1);
    }
    return widths;
}

struct Code39Elements : ring_decode {
    void SetUp() override
    {
        ring_decode::SetUp();
        only(SYMB_C39);
    }
};

// An undecodable character: nine equal elements, after a gap of `gap`
// modules.
std::vector<double> with_garbage(std::vector<double> widths, double gap = 1)
{
    widths.push_back(gap);
    widths.insert(widths.end(), 9, 2);
    return widths;
}

TEST_F(Code39Elements, TheReadingEndsAtAStopOrFallsBackToTheLastOneFound)
{
    struct stop_case {
        const char *name;
        std::vector<double> widths;
        int struc;
        std::string text;       // forward; empty: no decode
        int validation;
        // The scan crossing the other end first (garbage met first is
        // skipped: without a quiet-zone class the gap before the stop will
        // do); empty: no decode.
        std::string backwards;
    };
    const std::vector<stop_case> cases = {
        // The first stop ends the reading, but one narrow space is no quiet
        // zone after it: "AB" inside "*AB*CD*" is no symbol either way.
        // A stop ends a symbol only with its quiet zone after it: "AB" inside
        // "*AB*CD*", or a stop with garbage one narrow space after it, is no
        // symbol. Garbage beyond a quiet zone of 10 modules is not part of it.
        {"first stop ends the reading", widths_of_text("*AB*CD*"), 0x09, "", 0, ""},
        {"reading on to the last stop", widths_of_text("*AB*CD*"), 0x01, "AB*CD", ERR_UNEXPECTED_START_STOP, "AB*CD"},
        {"garbage right after two stops", with_garbage(widths_of_text("*AB*CD*")), 0x01, "", 0, ""},
        {"garbage after two stops", with_garbage(widths_of_text("*AB*CD*"), 10), 0x01, "AB*CD", ERR_UNEXPECTED_START_STOP, "AB*CD"},
        {"garbage after one stop", with_garbage(widths_of_text("*AB*"), 10), 0x01, "AB", 0, "AB"},
        {"garbage before any stop", with_garbage(widths_of_text("*AB")), 0x01, "", 0, ""},
        // An undecodable character kept is data the symbol may not hold.
        {"garbage kept without bit 0", with_garbage(widths_of_text("*AB")), 0x00, "", 0, ""},
        {"last value must be a stop", with_garbage(widths_of_text("*AB")), 0x04, "", 0, ""},
        // Elements that run out (glare, the edge of the picture) before a
        // stop leave the data of a symbol that is not there.
        {"no stop before the quiet zone", widths_of_text("*AB"), 0x09, "", 0, ""},
    };
    for (const stop_case &c : cases) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reversed ? " reversed" : ""));
            SetUp();
            engine().settings.symbology[SYMB_C39].struc = static_cast<uint8_t>(c.struc);
            const std::string expected = reversed ? c.backwards : c.text;
            const int result = read(c.widths, reversed);
            if (expected.empty()) {
                EXPECT_NE(result, DECODE_DONE);
                continue;
            }
            ASSERT_EQ(result, DECODE_DONE);
            EXPECT_EQ(printable(text()), printable(expected));
            EXPECT_EQ(c39_validate(&decode->chars), c.validation);
        }
    }
}

TEST_F(Code39Elements, DollarDelimitedSymbolsKeepTheirDollars)
{
    ASSERT_EQ(read(widths_of_text("$AB$")), DECODE_DONE);
    EXPECT_EQ(text(), "$AB$");
    EXPECT_EQ(c39_validate(&decode->chars), ERR_NO_START);
    engine().settings.symbology[SYMB_C39].flags = 0x1;
    EXPECT_EQ(c39_validate(&decode->chars), 0);
}

TEST_F(Code39Elements, AChangedCheckCharacterIsRecordedButNeverRejects)
{
    // *AB+* with the MOD 43 check on: + is read, L (10 + 11) computed.
    engine().settings.symbology[SYMB_C39].cdmthd[0] = 1;
    ASSERT_EQ(read(widths_of_text("*AB+*")), DECODE_DONE);
    EXPECT_EQ(text(), "AB+");
    EXPECT_EQ(decode->checks[0].read, '+');
    EXPECT_EQ(decode->checks[0].computed, 'L');
}

TEST_F(Code39Elements, TheProbeRefusesACharacterOfHalfTheFirstOnesWidth)
{
    std::vector<double> widths = widths_of_text("*ABC*");
    feed(20, MARK_LIGHT);
    for (size_t i = 0; i < widths.size(); ++i)
        feed(i >= 10 && i < 19 ? widths[i] * 0.45 : widths[i], i % 2 == 0 ? MARK_DARK : MARK_LIGHT);
    EXPECT_EQ(c39_probe(0, engine().settings.symbology[SYMB_C39].start), 0);

    SetUp();
    feed(20, MARK_LIGHT);
    for (size_t i = 0; i < widths.size(); ++i)
        feed(i >= 10 && i < 19 ? widths[i] * 0.6 : widths[i], i % 2 == 0 ? MARK_DARK : MARK_LIGHT);
    EXPECT_EQ(c39_probe(0, engine().settings.symbology[SYMB_C39].start), 1);
}

}  // namespace
