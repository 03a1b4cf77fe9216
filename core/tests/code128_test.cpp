// Code 128: symbols that libzint encodes (sets A, B, C and mixed, GS1-128,
// EAN-14, HIBC) scanned end to end must decode to exactly what was
// encoded; hand-made elements show the faults the decoder must catch.
#include "code128.h"
#include "linear_support.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace kestrel;
using namespace linear;

namespace {

// Function 1 stands in decoded text as byte 0x80; fewest_values treats 128 to 131 as the four
// functions.
const std::string FNC1 = "\x80";

// One libzint symbol: symbology is a libzint BARCODE_ constant, data is its input, expected the
// text the decoder must give.
struct c128_case {
    std::string name;
    int symbology;
    std::string data;
    std::string expected;   // the decoded text
};

void PrintTo(const c128_case &c, std::ostream *out)
{
    *out << scan_support::zint_name(c.symbology) << ' ' << scan_support::quoted(c.data);
}

// Weights 3 and 1 alternate from the rightmost digit. Example: "12" gives 2·3 + 1·1 = 7, so the
// digit is (10 − 7) mod 10 = 3.
char mod10_digit(const std::string &digits)
{
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i)
        sum += (digits[digits.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Each character's index in order is summed modulo 43. Example: "+A" gives 41 + 10 = 51, and 51
// mod 43 = 8, so '8'.
char mod43_char(const std::string &text)
{
    static const std::string order = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    int sum = 0;
    for (const char c : text)
        sum += static_cast<int>(order.find(c));
    return order[static_cast<size_t>(sum % 43)];
}

// A GS1 element string: its libzint input and the text the decoder gives:
// a leading function 1 and one after each variable-length field but the last.
struct gs1_field {
    std::string ai;
    std::string value;
    bool variable;
};

// libzint takes each AI in brackets; the expected text drops the brackets and, for {01 fixed, 10
// variable, 21 variable}, reads FNC1 "01…" "10…" FNC1 "21…".
c128_case gs1_case(const std::string &name, const std::vector<gs1_field> &fields)
{
    c128_case c{name, BARCODE_GS1_128, "", FNC1};
    for (size_t i = 0; i < fields.size(); ++i) {
        c.data += "[" + fields[i].ai + "]" + fields[i].value;
        c.expected += fields[i].ai + fields[i].value;
        if (fields[i].variable && i + 1 < fields.size())
            c.expected += FNC1;
    }
    return c;
}

std::vector<c128_case> all_cases()
{
    std::vector<c128_case> cases;
    // A fixed seed makes the same cases, with the same names, on every run.
    seeded rng(128);
    const std::string digits = "0123456789";
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -./+%$";
    const std::string controls = "\t\r\n\x1b\x1d\x01";
    const std::string printable = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                                  "abcdefghijklmnopqrstuvwxyz{|}~";
    auto plain = [&](const std::string &name, const std::string &data) {
        cases.push_back({name, BARCODE_CODE128, data, data});
    };
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        // Set A: capitals with control characters among them.
        std::string a = rng.from(upper, rng.between(4, 10));
        // One control character goes in at a random place, so the capitals cannot be read from set
        // B alone.
        a.insert(static_cast<size_t>(rng.between(0, static_cast<int>(a.size()))), rng.from(controls, 1));
        a += rng.from(controls, 1) + rng.from(upper, 2);
        plain("SetA_" + n, a);
        plain("SetB_" + n, rng.from(printable, rng.between(3, 18)));
        // An even count of digits, so set C packs them as whole pairs.
        plain("SetC_" + n, rng.from(digits, 2 * rng.between(2, 14)));
        // Mixed: letters, digit runs and control characters.
        plain("Mixed_" + n, rng.from("abcXYZ", rng.between(1, 4)) + rng.from(digits, rng.between(4, 9)) +
                                rng.from(controls, 1) + rng.from("qrs", 2) + rng.from(digits, rng.between(1, 5)));
    }
    plain("SingleDigitPair", "42");
    plain("ShiftInB", "ab\tcd");

    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        std::string gtin = rng.from(digits, 13);
        gtin += mod10_digit(gtin);
        std::string sscc = rng.from(digits, 17);
        sscc += mod10_digit(sscc);
        // Six digits "2d0d1d": the middle pair runs from 01 to 09 and the last from 10 to 19.
        const std::string date = "2" + std::to_string(rng.between(0, 9)) + "0" +
                                 std::to_string(rng.between(1, 9)) + "1" + std::to_string(rng.between(0, 9));
        const std::string lot = rng.from("ABC123xyz", rng.between(1, 8));
        const std::string serial = rng.from(digits + "XY", rng.between(1, 10));
        cases.push_back(gs1_case("GS1Fixed_" + n, {{"01", gtin, false}, {"17", date, false}}));
        cases.push_back(gs1_case("GS1Variable_" + n, {{"01", gtin, false}, {"10", lot, true}, {"21", serial, true}}));
        // A variable field first, so its FNC1 separator comes before the fixed fields.
        cases.push_back(gs1_case("GS1VariableFirst_" + n,
                                 {{"10", lot, true}, {"3103", rng.from(digits, 6), false}, {"00", sscc, false}}));
        cases.push_back(gs1_case("GS1CountAndOrder_" + n,
                                 {{"30", rng.from(digits, rng.between(1, 8)), true},
                                  {"400", rng.from("ORD-123", rng.between(2, 7)), true}}));

        const std::string ean14 = rng.from(digits, 13);
        // EAN-14 decodes as GS1 AI 01 with its mod 10 digit appended after the 13 given digits.
        cases.push_back({"EAN14_" + n, BARCODE_EAN14, ean14, FNC1 + "01" + ean14 + mod10_digit(ean14)});

        const std::string hibc = rng.from("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", rng.between(4, 12));
        // HIBC text starts with "+" and ends with the mod 43 character of everything before it.
        cases.push_back({"HIBC128_" + n, BARCODE_HIBC_128, hibc, "+" + hibc + mod43_char("+" + hibc)});
    }
    return cases;
}

// The fewest values (start, check and stop included) that encode text: the
// shortest way through the code sets, found by trying every one.
int fewest_values(const std::string &text)
{
    // best[i][s] is the fewest values that encode the first i characters and leave the reading in
    // set s.
    enum { A, B, C };
    constexpr int unreachable = 1 << 20;
    const size_t n = text.size();
    std::vector<std::array<int, 3>> best(n + 1, {unreachable, unreachable, unreachable});
    // The start value counts as one, whichever set it opens.
    best[0] = {1, 1, 1};
    auto in_set = [](unsigned char c, int set) {
        if (c >= 128 && c <= 131)
            return true;
        // Set A holds 0 to 95 and set B 32 to 127; the functions 128 to 131 are in both.
        return set == A ? c < 96 : c >= 32 && c < 128;
    };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t i = 0; i <= n; ++i) {
        // At each position, every set can be reached from any other for one more value.
        for (int pass = 0; pass < 2; ++pass)   // changing set costs one value
            for (int from = A; from <= C; ++from)
                for (int to = A; to <= C; ++to)
                    best[i][to] = std::min(best[i][to], best[i][from] + 1);
        if (i == n)
            break;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        for (int set = A; set <= B; ++set) {
            if (in_set(c, set))
                best[i + 1][set] = std::min(best[i + 1][set], best[i][set] + 1);
            else if (in_set(c, 1 - set))   // shift
                best[i + 1][set] = std::min(best[i + 1][set], best[i][set] + 2);
        }
        // Set C takes only FNC1 or a pair of digits; a pair moves two characters on for one value.
        if (c == 128)
            best[i + 1][C] = std::min(best[i + 1][C], best[i][C] + 1);
        else if (i + 1 < n && digit(text[i]) && digit(text[i + 1]))
            best[i + 2][C] = std::min(best[i + 2][C], best[i][C] + 1);
    }
    // Two more for the check and the stop. Example "42": best[2][C] = 2 from the start and one
    // pair, so 4 values; set B would need 1 + 2 + 2 = 5.
    return *std::min_element(best[n].begin(), best[n].end()) + 2;
}

// The bit in decode->errors that marks a symbol packed in more values than needed; the oracle
// tolerates it.
constexpr uint32_t SUBOPTIMAL_PACKING = 0x2;

class Code128Oracle : public testing::TestWithParam<c128_case> {};

TEST_P(Code128Oracle, DecodesExactlyWhatWasEncoded)
{
    const c128_case &c = GetParam();
    const qv::render::Symbol symbol = encode(c.symbology, c.data);
    start_core();
    for (const variant &v : variants(symbol, false)) {
        SCOPED_TRACE(describe(v));
        const scan_decode *decode = scan(render(symbol, v));
        ASSERT_NE(decode, nullptr);
        EXPECT_EQ(decode->symbology, SYMB_C128);
        EXPECT_EQ(printable(text_of(decode)), printable(c.expected));
        // Besides the wavelength flag, only the packing flag may be set.
        EXPECT_EQ(decode->errors & ~(DECODE_ERR_WAVELENGTH | SUBOPTIMAL_PACKING), 0u) << std::hex << decode->errors;
        // libzint does not always pack best: a symbol is flagged only when
        // fewer values would have done, and never when it is packed best.
        const int fewest = fewest_values(text_of(decode));
        if (decode->errors & SUBOPTIMAL_PACKING) {
            EXPECT_LT(fewest, decode->chars.length);
        }
        if (fewest == decode->chars.length) {
            EXPECT_EQ(decode->errors & SUBOPTIMAL_PACKING, 0u);
        }
        EXPECT_EQ((decode->dflags & DFLAG_BACKWARDS) != 0, v.reversed);
        // tag2 is 1 for a forward read and 2 for a reversed one.
        EXPECT_EQ(decode->chars.tag2, v.reversed ? 2 : 1);
        ASSERT_GE(decode->chars.length, 4);
        // The first value must be one of the starts 103, 104 and 105.
        EXPECT_GE(decode->chars.values[0], 103);
        EXPECT_LE(decode->chars.values[0], 105);
        EXPECT_EQ(decode->chars.values[decode->chars.length - 1], C128_STOP);
        // The mandatory check was computed and agrees; the second is none.
        EXPECT_NE(decode->checks[0].computed, -2);
        // checks_of formats read/computed pairs; the second check must read -2/-2.
        EXPECT_EQ(checks_of(decode->checks),
                  std::to_string(decode->checks[0].computed) + "/" + std::to_string(decode->checks[0].computed) +
                      " -2/-2");
        // Every character was measured again from the profile.
        const char_measure *cm = tessera_data()->slots[0].measure;
        // The measure holds one more character than the decoded values.
        EXPECT_EQ(cm->char_count, decode->chars.length + 1);
        EXPECT_GT(tessera_data()->slots[0].view->decodability->decodability, 0.3f);
    }
}

INSTANTIATE_TEST_SUITE_P(Symbols, Code128Oracle, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<c128_case> &info) { return info.param.name; });


// ---------------------------------------------------------------------------
// Hand-made symbols

// Element widths (modules) of character values, as the pattern table draws
// them; the short variant's start and end as its two and one elements.
std::vector<double> widths_of_values(const std::vector<int> &values)
{
    // The pattern bits become runs of equal bits, one element per run. Example: bits 11010010000
    // give 2 1 1 2 1 4.
    std::vector<double> widths;
    for (const int v : values) {
        element_item item;
        c128_char_pattern(&item, v);
        // The short start and end are drawn as fixed widths, not from the pattern table.
        if (v == C128_SHORT_START) {
            widths.insert(widths.end(), {1, 1});
            continue;
        }
        if (v == C128_SHORT_END) {
            widths.push_back(2);
            continue;
        }
        // light starts at -1, so the first bit never closes an empty run.
        int run = 0, light = -1;
        for (int m = item.modules - 1; m >= 0; --m) {
            const int bit = item.pattern >> m & 1;
            if (bit != light && run > 0) {
                widths.push_back(run);
                run = 0;
            }
            light = bit;
            ++run;
        }
        // The last run has no bit after it to close it, so it is pushed here.
        widths.push_back(run);
    }
    return widths;
}

// Start, data, check (start plus position-weighted data, modulo 103), stop.
std::vector<int> with_check(int start, const std::vector<int> &data, int check_start = -1)
{
    // Example: start 104 with data {33, 34, 35, 17, 18} sums to 104 + 33 + 68 + 105 + 68 + 90 =
    // 468, and 468 mod 103 = 56.
    std::vector<int> values{start};
    int sum = check_start >= 0 ? check_start : start;
    for (size_t i = 0; i < data.size(); ++i) {
        values.push_back(data[i]);
        sum += data[i] * static_cast<int>(i + 1);
    }
    values.push_back(sum % 103);
    // Only the short start closes with the short end; every other start ends with the normal stop.
    values.push_back(start == C128_SHORT_START ? C128_SHORT_END : C128_STOP);
    return values;
}

struct Code128Elements : ring_decode {
    void SetUp() override
    {
        ring_decode::SetUp();
        only(SYMB_C128);
    }
};

// Code 128's check character is part of every symbol: a changed one means a
// character was taken for another, whatever cdmthd says. The driver names
// the reason for the undecodable scan.
TEST_F(Code128Elements, AChangedCheckCharacterIsRefusedWhateverTheSettings)
{
    std::vector<int> values = with_check(104, {33, 34, 35, 17, 18});   // "ABC12"
    // The good check is kept so each round can restore it before changing it again.
    const int good = values[values.size() - 2];
    for (const bool reversed : {false, true}) {
        for (const int cdmthd : {0, 1}) {
            SCOPED_TRACE(std::string(reversed ? "reversed" : "forward") + " cdmthd " + std::to_string(cdmthd));
            SetUp();
            engine().settings.symbology[SYMB_C128].cdmthd[0] = cdmthd;
            values[values.size() - 2] = good;
            ASSERT_EQ(read(widths_of_values(values), reversed), DECODE_DONE);
            EXPECT_EQ(text(), "ABC12");
            // -1 means no check was refused.
            EXPECT_EQ(engine().decoder.check_refused, -1);

            SetUp();
            engine().settings.symbology[SYMB_C128].cdmthd[0] = cdmthd;
            // Adding 7 modulo 103 keeps a valid value that is always different from good.
            values[values.size() - 2] = (good + 7) % 103;
            EXPECT_NE(read(widths_of_values(values), reversed), DECODE_DONE);
            EXPECT_EQ(engine().decoder.check_refused, SYMB_C128);
        }
    }
}

TEST_F(Code128Elements, ACharacterWiderOrNarrowerByMoreThanAThirdEndsTheReading)
{
    const std::vector<int> values = with_check(104, {33, 34, 35, 36, 37});   // "ABCDE"
    struct jump {
        double scale;
        bool decodes;
    };
    // A third either way is the limit, so 1.25 and 0.8 still read while 1.45 and 0.7 end the
    // reading.
    for (const jump j : {jump{1.0, true}, jump{1.25, true}, jump{0.8, true}, jump{1.45, false}, jump{0.7, false}}) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::to_string(j.scale) + (reversed ? " reversed" : " forward"));
            SetUp();
            std::vector<double> widths = widths_of_values(values);
            // The third character, "B".
            for (int e = 12; e < 18; ++e)
                widths[static_cast<size_t>(e)] *= j.scale;
            EXPECT_EQ(read(widths, reversed) == DECODE_DONE, j.decodes);
            if (j.decodes) {
                EXPECT_EQ(text(), "ABCDE");
            }
        }
    }
}

TEST_F(Code128Elements, ToleranceTakesTheNearestRowForDataButNeverAStartOrStop)
{
    const std::vector<int> values = with_check(104, {33, 34, 35, 36, 37});
    std::vector<double> widths = widths_of_values(values);
    // "B" (231113 → 2 3 1 1 1 3): pairs 5 4 2 2 become 5 5 2 2, a key no
    // character has.
    widths[14] += 1;
    widths[15] -= 1;
    EXPECT_NE(read(widths), DECODE_DONE);

    // Tolerant, the key takes a data row: another character than the one
    // printed, which the check character then refuses.
    SetUp();
    engine().settings.symbology[SYMB_C128].flags = 0x40;
    EXPECT_NE(read(widths), DECODE_DONE);
    // The tolerant read still fails, but now through the check character.
    EXPECT_EQ(engine().decoder.check_refused, SYMB_C128);

    // A start whose edges fit no row is not guessed.
    SetUp();
    engine().settings.symbology[SYMB_C128].flags = 0x40;
    std::vector<double> bad_start = widths_of_values(values);
    // Start B 211214 as 211142: edges 3 2 2 5, a key no character has,
    // next to start B's 3 2 3 3.
    bad_start[3] = 1;
    bad_start[4] = 4;
    bad_start[5] = 2;
    EXPECT_NE(read(bad_start), DECODE_DONE);
}

TEST_F(Code128Elements, TheShortVariantReadsOnlyWhenItsEndIsAccepted)
{
    // 208, four set C values, the check counting the start as 209, 209.
    const std::vector<int> values = with_check(C128_SHORT_START, {12, 34, 56, 78}, 209);
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "forward");
        SetUp();
        // Flags 0x14 let the short variant read; 0x4 alone does not.
        engine().settings.symbology[SYMB_C128].flags = 0x14;
        ASSERT_EQ(read(widths_of_values(values), reversed), DECODE_DONE);
        EXPECT_EQ(decode->symbology, SYMB_C128);
        EXPECT_EQ(text(), "12345678");
        ASSERT_EQ(decode->chars.length, 7);
        EXPECT_EQ(decode->chars.values[0], C128_SHORT_START);
        EXPECT_EQ(decode->chars.values[6], C128_SHORT_END);
        // The short variant tags 5 forward and 6 reversed, where the normal start tags 1 and 2.
        EXPECT_EQ(decode->chars.tag2, reversed ? 6 : 5);
        EXPECT_EQ(decode->checks[0].read, decode->checks[0].computed);
        EXPECT_EQ(c128_validate(&decode->chars), 0);

        SetUp();
        engine().settings.symbology[SYMB_C128].flags = 0x4;   // probed, but its end not accepted
        EXPECT_NE(read(widths_of_values(values), reversed), DECODE_DONE);
    }
}

// The short variant through the whole analysis: the check its symbols carry
// shows no check-character error; a check counted from 208 is wrong and
// refused whatever the settings say.
TEST(Code128ShortVariant, AValidSymbolNeverShowsACheckCharacterError)
{
    struct check_case {
        int check_start;
        bool valid;
    };
    for (const check_case c : {check_case{209, true}, check_case{208, false}}) {
        for (const int cdmthd : {0, 1}) {
            SCOPED_TRACE("check from " + std::to_string(c.check_start) + ", cdmthd " + std::to_string(cdmthd));
            start_core();
            engine().settings.symbology[SYMB_C128].flags = 0x14;
            engine().settings.symbology[SYMB_C128].cdmthd[0] = cdmthd;
            // The set C pairs 01, 23, 45 and 67 make the text "01234567".
            const std::vector<double> widths = widths_of_values(with_check(C128_SHORT_START, {1, 23, 45, 67}, c.check_start));
            qv::render::Symbol symbol;
            qv::render::ModuleRow row;
            for (size_t i = 0; i < widths.size(); ++i)
                row.modules.insert(row.modules.end(), static_cast<size_t>(widths[i]), i % 2 == 0 ? 1 : 0);
            symbol.width = static_cast<int>(row.modules.size());
            symbol.rows = {row};
            for (const bool reversed : {false, true}) {
                variant v;
                v.reversed = reversed;
                const scan_decode *decode = scan(render(symbol, v));
                if (!c.valid) {
                    // A check counted from 208 gives no decode at all, for either cdmthd.
                    EXPECT_EQ(decode, nullptr);
                    continue;
                }
                ASSERT_NE(decode, nullptr);
                EXPECT_EQ(text_of(decode), "01234567");
                EXPECT_EQ(decode->errors & DECODE_ERR_CHECK_CHAR, c.valid ? 0u : DECODE_ERR_CHECK_CHAR);
                EXPECT_EQ(decode->errors & DECODE_ERR_REFERENCE_DECODE, 0u);
                // Seven characters: the start, four data values, the check and the end.
                EXPECT_EQ(tessera_data()->slots[0].measure->char_count, 7);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Text, packing and validation of character values

int_array values_array(std::vector<int> &values, int tag2 = 1)
{
    // Length and capacity are both the vector's size; the array points into the vector, which must
    // outlive it.
    return int_array{static_cast<int32_t>(values.size()), static_cast<int32_t>(values.size()), values.data(), 1, tag2};
}

struct format_case {
    const char *name;
    std::vector<int> values;   // start and data; check and stop are added
    std::string text;
    int code;
    // The value text.tag must hold after formatting.
    int tag;
};

TEST(Code128Format, CodeSetsShiftsFunctionsAndPacking)
{
    const std::vector<format_case> cases = {
        {"1234 in set B", {104, 17, 18, 19, 20}, "1234", ERR_SUBOPTIMAL_PACKING, 0},
        {"1234 in set C", {105, 12, 34}, "1234", 0, 0},
        {"12 in set B", {104, 17, 18}, "12", 0, 0},
        {"set A controls and capitals", {103, 65, 33, 73, 77}, "\x01" "A\x09\x0D", 0, 0},
        {"shift from B to A", {104, 65, 66, 98, 73, 67, 68}, "ab\tcd", 0, 0},
        {"shift from A to B", {103, 73, 98, 65, 73}, "\ta\t", 0, 0},
        {"C then B", {105, 12, 34, 100, 33}, "1234A", 0, 0},
        {"B then C", {104, 33, 99, 12, 34}, "A1234", 0, 0},
        {"functions in B", {104, 102, 97, 96, 100, 33}, "\x80\x81\x82\x83" "A", 0, 0},
        {"function 4 in A", {103, 101, 33}, "\x83" "A", 0, 0},
        {"undecodable in C", {105, 12, -1, 34}, "12\xFF\xFF" "34", 0, 0},
        {"GS1 ending on a change to B from C", {105, 102, 1, 12, 100}, "\x80" "0112", 0, 9},
        {"GS1 ending on a change to A from C", {105, 102, 1, 12, 101}, "\x80" "0112", 0, 8},
        {"GS1 ending on a change to C from B", {104, 102, 33, 99}, "\x80" "A", 0, 8},
    };
    for (const format_case &c : cases) {
        SCOPED_TRACE(c.name);
        engine().settings = default_settings();
        std::vector<int> values = c.values;
        int sum = values[0];
        for (size_t i = 1; i < values.size(); ++i)
            sum += std::max(values[i], 0) * static_cast<int>(i);
        values.push_back(sum % 103);
        values.push_back(C128_STOP);
        const int_array chars = values_array(values);
        char_array text{};
        chararray_init(&text, 64);
        // Reset, so the comparison sees only what c128_format sets.
        text.tag = 0;
        // Of these cases, only "1234 in set B", with four set B values where set C needs two,
        // expects ERR_SUBOPTIMAL_PACKING.
        EXPECT_EQ(c128_format(&text, &chars), c.code);
        EXPECT_EQ(printable(std::string(text.bytes, text.bytes + text.length)), printable(c.text));
        EXPECT_EQ(text.tag, c.tag);
        // The packing test is a setting.
        engine().settings.symbology[SYMB_C128].flags = 0x2;
        // With flags 0x2 the same values return 0 in every case, the set B one included.
        EXPECT_EQ(c128_format(&text, &chars), 0);
        chararray_free(&text);
    }
}

TEST(Code128Format, PackedTextsFormatBackToThemselvesInNoMoreValuesThanNeeded)
{
    engine().settings = default_settings();
    seeded rng(4711);
    // rng.between(0, 6) draws from all seven pieces: digits, capitals, small letters, controls,
    // function 1, the other functions and punctuation.
    const std::string pieces[] = {"0123456789", "ABCXYZ", "abcxyz", "\t\r\x01\x1d", "\x80", "\x81\x82\x83", " !~"};
    for (int round = 0; round < 400; ++round) {
        std::string data;
        const int parts = rng.between(1, 6);
        for (int p = 0; p < parts; ++p) {
            const std::string &piece = pieces[static_cast<size_t>(rng.between(0, 6))];
            data += rng.from(piece, rng.between(1, 7));
        }
        SCOPED_TRACE(printable(data));
        char_array text{};
        chararray_init(&text, 64);
        for (const char c : data)
            chararray_append(&text, c);
        int_array values{};
        intarray_init(&values, 64);
        const int count = c128_encode(&text, &values);
        ASSERT_EQ(count, values.length);
        // The encoder can never use fewer values than the shortest path through the sets.
        EXPECT_GE(count, fewest_values(data));
        // More than three values means data between the start, the check and the stop.
        EXPECT_EQ(c128_validate(&values), count > 3 ? 0 : ERR_TOO_SHORT);

        char_array again{};
        chararray_init(&again, 64);
        EXPECT_EQ(c128_format(&again, &values), 0);   // its own packing is never sub-optimal
        EXPECT_EQ(printable(std::string(again.bytes, again.bytes + again.length)), printable(data));
        // The check is the value just before the stop.
        EXPECT_EQ(c128_check_compute(&values, nullptr), values.values[count - 2]);
        chararray_free(&again);
        intarray_free(&values);
        chararray_free(&text);
    }
}

TEST(Code128Validate, StructureOfTheValues)
{
    struct validate_case {
        const char *name;
        std::vector<int> values;
        int tag2;
        int code;
    };
    // tag2 says how the values were met: with 2, stop value 107 passes; the short variant needs
    // 208, 209 and seven values in all.
    const std::vector<validate_case> cases = {
        {"good", {104, 33, 34, 101, 106}, 1, 0},
        {"stop met backwards", {104, 33, 34, 101, 107}, 2, 0},
        {"undecodable", {104, 33, -1, 101, 106}, 1, ERR_BAD_CHAR},
        {"no stop", {104, 33, 34, 101, 99}, 1, ERR_NO_STOP},
        {"no start", {33, 33, 34, 101, 106}, 1, ERR_NO_START},
        {"start inside", {104, 33, 105, 101, 106}, 1, ERR_UNEXPECTED_START_STOP},
        {"too short", {104, 1, 106}, 1, ERR_TOO_SHORT},
        {"short variant", {208, 1, 2, 3, 4, 5, 209}, 5, 0},
        {"short variant without its end", {208, 1, 2, 3, 4, 5, 106}, 5, ERR_NO_STOP},
        {"short variant without its start", {104, 1, 2, 3, 4, 5, 209}, 6, ERR_NO_START},
        {"short variant of six values", {208, 1, 2, 3, 4, 209}, 5, ERR_TOO_SHORT},
    };
    for (const validate_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> values = c.values;
        const int_array chars = values_array(values, c.tag2);
        EXPECT_EQ(c128_validate(&chars), c.code);
    }
}

}  // namespace
