// GS1 DataBar read from libzint symbols through tessera_inch: DataBar-14,
// truncated, Limited and Expanded (one symbol per encodation method) in
// both directions, at several module sizes and ink spreads, must give
// exactly the encoded data: 14 digits, or the element string with the
// identifiers as digits and 0x80 after a variable-length field that another
// field follows.
#include "rendered_scan.h"
#include "rss.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

using namespace rendered_scan;

namespace {

constexpr int kOmni = 29, kLimited = 30, kExpanded = 31, kStacked = 79, kStackedOmni = 80, kExpandedStacked = 81;

// The element string a GS1 data text stands for: "[01]123..." without the
// brackets, 0x80 after each variable-length field that is not the last.
std::string element_string(const std::string &gs1)
{
    // Identifiers of fixed length that this test uses (their data lengths).
    auto fixed = [](const std::string &ai) {
        static const char *const fixed_ais[] = {"00", "01", "02", "11", "12", "13", "15", "16", "17", "20",
                                                "31", "32", "33", "34", "35", "36", "41"};
        for (const char *f : fixed_ais)
            if (ai.compare(0, 2, f) == 0)
                return true;
        return false;
    };
    std::string out;
    size_t i = 0;
    while (i < gs1.size()) {
        const size_t close = gs1.find(']', i);
        const std::string ai = gs1.substr(i + 1, close - i - 1);
        const size_t next = gs1.find('[', close);
        const std::string data = gs1.substr(close + 1, next == std::string::npos ? std::string::npos : next - close - 1);
        out += ai + data;
        if (next != std::string::npos && !fixed(ai))
            out += '\x80';
        i = next == std::string::npos ? gs1.size() : next;
    }
    return out;
}

struct rss_case {
    std::string name;
    int symbology;
    std::string data;
    std::string text;   // expected
    int tag;
    scan_params scan;
};

void PrintTo(const rss_case &c, std::ostream *out)
{
    *out << c.name << " x " << c.scan.x << " gain " << c.scan.bar_gain << (c.scan.reversed ? " reversed" : "");
}

std::vector<rss_case> linear_cases()
{
    struct base {
        std::string name;
        int symbology;
        std::string data;
        std::string text;
        int tag;
    };
    // DataBar-14 and Limited: the 13 digits and the check digit.
    std::vector<base> bases = {
        {"omni", kOmni, "0950110153001", "09501101530010", 0},
        {"omni_large", kOmni, "9999999999999", "99999999999997", 0},
        {"omni_zero", kOmni, "0000000000000", "00000000000000", 0},
        {"limited", kLimited, "1501234567890", "15012345678907", 0},
        {"limited_low", kLimited, "0000000000123", "00000000001236", 0},
    };
    // Expanded, one symbol per encodation method.
    const std::vector<std::pair<std::string, std::string>> expanded = {
        {"exp_method1", "[01]98898765432106[10]ABC123"},
        {"exp_method1_plain", "[01]12345678901231"},
        {"exp_method0", "[10]LOT-42/x"},
        {"exp_method0_numeric", "[21]1234567890123[90]X"},
        {"exp_3103", "[01]90012345678908[3103]012233"},
        {"exp_3202", "[01]90012345678908[3202]009999"},
        {"exp_3203", "[01]90012345678908[3203]022767"},
        {"exp_392x", "[01]90012345678908[3922]795"},
        {"exp_393x", "[01]90012345678908[3932]0401234"},
        {"exp_310x_11", "[01]90012345678908[3100]012345[11]100731"},
        {"exp_320x_13", "[01]90012345678908[3201]012345[13]100731"},
        {"exp_310x_15", "[01]90012345678908[3102]012345[15]100731"},
        {"exp_320x_17", "[01]90012345678908[3203]012345[17]991231"},
        {"exp_310x_nodate", "[01]90012345678908[3100]012345"},
        {"exp_iso646", "[01]98898765432106[21]a!b%c&d"},
    };
    for (const auto &[name, data] : expanded)
        bases.push_back({name, kExpanded, data, element_string(data), 0});
    std::vector<rss_case> out;
    for (const base &b : bases)
        for (const bool reversed : {false, true})
            for (const double x : {3.9, 7.5})
                for (const double gain : {-0.2, 0.0, 0.2})
                    out.push_back({b.name, b.symbology, b.data, b.text, b.tag, across(x, gain, reversed)});
    return out;
}

class DataBarOracle : public testing::TestWithParam<rss_case> {};

TEST_P(DataBarOracle, DecodesExactlyWhatWasEncoded)
{
    const rss_case &c = GetParam();
    start();
    const auto symbol = encode(c.symbology, c.data);
    const scan_decode *decode = read(symbol, c.scan);
    ASSERT_NE(decode, nullptr);
    EXPECT_EQ(decode->symbology, SYMB_RSS);
    EXPECT_EQ(scan_support::text_of(decode), c.text);
    EXPECT_EQ(decode->text.tag, c.tag);
    EXPECT_EQ((decode->dflags & DFLAG_BACKWARDS) != 0, c.scan.reversed);
    EXPECT_EQ(decode->errors & DECODE_BAD_SCAN_MASK, 0u) << std::hex << decode->errors;
    for (const check_result &check : decode->checks)
        EXPECT_EQ(check.read, check.computed);
    EXPECT_GE(decode->checks[0].computed, 0);
}

INSTANTIATE_TEST_SUITE_P(Linear, DataBarOracle, testing::ValuesIn(linear_cases()));

}  // namespace

namespace {
TEST(DataBarRing, ManyScans)
{
    start();
    const auto symbol = encode(kExpanded, "[01]90012345678908[3202]009999");
    for (int k = 0; k < 120; ++k) {
        // A scan of k far-apart bars moves the ring on by about 2k cells.
        std::vector<uint8_t> junk(3000, 200);
        for (int b = 0; b < k; ++b)
            for (int i = 0; i < 4; ++i)
                junk[static_cast<size_t>(100 + 20 * b + i)] = 20;
        scan_support::scan(junk);
        tessera_thaw();
        const scan_decode *decode = read(symbol, across(4.0, -0.2, true));
        ASSERT_NE(decode, nullptr) << k;
        ASSERT_EQ(scan_support::text_of(decode), "01900123456789083202009999") << k << " write " << kestrel::engine().element_ring.write;
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// Stacked symbols: one row a scan, joined when the scans are averaged.

namespace {

// The rows of a symbol that carry data (the separator rows are one module
// high).
std::vector<int> data_rows(const qv::render::Symbol &symbol)
{
    std::vector<int> rows;
    for (size_t r = 0; r < symbol.rows.size(); ++r)
        if (symbol.rows[r].height != 1.0)
            rows.push_back(static_cast<int>(r));
    return rows;
}

std::string view_text()
{
    const char_array *t = tessera_data()->views[0].text;
    return std::string(t->bytes, t->bytes + t->length);
}

struct stacked_case {
    int symbology;
    std::string data;
    int columns;       // Expanded Stacked: pairs a row
    std::string text;  // the joined text
    unsigned reversed;   // bit r: row r is scanned from its end
};

void PrintTo(const stacked_case &c, std::ostream *out)
{
    *out << c.symbology << " " << c.data << " columns " << c.columns << " reversed " << c.reversed;
}

class StackedRows : public testing::TestWithParam<stacked_case> {};

// Every row alone is an incomplete text ending "|"; averaged over the
// scans of all rows, the store's view holds the symbol's data.
TEST_P(StackedRows, JoinedByAveraging)
{
    const stacked_case &c = GetParam();
    start(8);
    const auto symbol = encode(c.symbology, c.data, {.option_2 = c.columns});
    const std::vector<int> rows = data_rows(symbol);
    ASSERT_GE(rows.size(), 2u);
    for (size_t i = 0; i < rows.size(); ++i) {
        scan_params scan = across();
        scan.row = rows[i];
        scan.reversed = (c.reversed >> i) & 1;
        const scan_decode *decode = read(symbol, scan);
        ASSERT_NE(decode, nullptr) << "row " << rows[i];
        EXPECT_EQ(decode->symbology, SYMB_RSS);
        const std::string text = scan_support::text_of(decode);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '|') << text;
        // Expanded Stacked prints some rows right to left, so only the
        // DataBar-14 rows tell the scan's direction.
        if (c.symbology != kExpandedStacked) {
            EXPECT_EQ((decode->dflags & DFLAG_BACKWARDS) != 0, scan.reversed) << "row " << rows[i];
        }
        if (i + 1 < rows.size()) {
            EXPECT_EQ(view_text().back(), '|') << view_text();
        }
    }
    EXPECT_EQ(view_text(), c.text);
    EXPECT_EQ(*tessera_data()->views[0].symbology, SYMB_RSS);
    EXPECT_EQ(tessera_data()->flags & POLYSCAN_COMBINED_NONZERO, 0);
    // The joined values pass the symbol's checks.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(tessera_data()->views[0].checks[i].read, tessera_data()->views[0].checks[i].computed) << i;
}

std::vector<stacked_case> stacked_cases()
{
    std::vector<stacked_case> out;
    for (const int symbology : {kStacked, kStackedOmni})
        for (const unsigned reversed : {0u, 1u, 2u, 3u})
            out.push_back({symbology, "0950110153001", 0, "09501101530010", reversed});
    const std::vector<std::string> expanded = {
        "[01]98898765432106[3202]012345[15]991231",
        "[01]90012345678908[3103]012233",
        "[10]LOT-42/xyz[21]A1B2C3D4E5",
        "[01]98898765432106[10]ABC123[21]0123456789",
    };
    for (const std::string &data : expanded)
        for (const int columns : {1, 2, 3})
            for (const unsigned reversed : {0u, 5u, 0xAu})
                if (columns < 3 || data.size() > 30)   // three pairs a row: one row for the short one
                    out.push_back({kExpandedStacked, data, columns, element_string(data), reversed});
    return out;
}

INSTANTIATE_TEST_SUITE_P(DataBar, StackedRows, testing::ValuesIn(stacked_cases()));

// The upper row alone, then the lower row of another scan.
TEST(StackedRow, UpperRowAloneThenJoined)
{
    start(4);
    const auto symbol = encode(kStacked, "0950110153001");
    const std::vector<int> rows = data_rows(symbol);
    const scan_decode *upper = read(symbol, across(3.9, 0, false, rows.front()));
    ASSERT_NE(upper, nullptr);
    const int32_t *v = upper->chars.values;
    ASSERT_EQ(upper->chars.length, 5);
    EXPECT_NE(v[0] & kestrel::RSS_DARK, 0u);   // the upper row's guard
    char expected[80];
    std::snprintf(expected, sizeof expected, "GS1 Databar upper, %d:%d:%d|", v[1] & 0xFFFFFF, v[2] & 0xFFFFFF,
                  v[3] & 0xFFFFFF);
    EXPECT_EQ(scan_support::text_of(upper), expected);
    EXPECT_EQ(upper->text.tag, 4);
    EXPECT_NE(tessera_data()->flags & POLYSCAN_COMBINED_NONZERO, 0);   // incomplete

    const scan_decode *lower = read(symbol, across(3.9, 0, true, rows.back()));
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->chars.values[0] & kestrel::RSS_DARK, 0u);
    EXPECT_EQ(scan_support::text_of(lower).rfind("GS1 Databar lower, ", 0), 0u);
    EXPECT_EQ(view_text(), "09501101530010");
    EXPECT_EQ(tessera_data()->views[0].text->tag, 0);
}

// rss_combine_scans on rows that cannot be joined: the first group stands.
TEST(StackedRow, RowsThatDoNotJoin)
{
    using namespace kestrel;
    auto row = [](bool upper, int finder) {
        return std::vector<int32_t>{static_cast<int32_t>(RSS_GUARD | (upper ? RSS_DARK : 0)), 100,
                                    static_cast<int32_t>(RSS_FINDER | static_cast<uint32_t>(finder)),
                                    static_cast<int32_t>(RSS_REVERSED | 200), static_cast<int32_t>(RSS_GUARD)};
    };
    struct group {
        std::vector<int32_t> values;
        int32_t symbology = SYMB_RSS;
        int_array chars{};
        char_array text{};
        check_result checks[2]{};
        scan_analysis view{};
        void bind()
        {
            chars = {static_cast<int32_t>(values.size()), static_cast<int32_t>(values.size()), values.data(), 0, 0};
            chararray_init(&text, 8);
            view.symbology = &symbology;
            view.chars = &chars;
            view.text = &text;
            view.checks = checks;
        }
    };
    struct row_case {
        std::vector<std::vector<int32_t>> rows;
        int result;
    };
    std::vector<int32_t> short_upper = row(true, 1);
    short_upper.pop_back();
    const std::vector<row_case> cases = {
        {{row(true, 1), row(true, 2)}, -9},   // two upper rows, no lower
        {{short_upper, row(false, 2)}, -10},  // an upper row without its closing guard
        {{row(true, 1), {static_cast<int32_t>(RSS_GUARD), 1, 2, 3}}, -11},
    };
    for (const row_case &rc : cases) {
        std::vector<group> groups(rc.rows.size());
        std::vector<scan_analysis> views;
        for (size_t g = 0; g < groups.size(); ++g) {
            groups[g].values = rc.rows[g];
            groups[g].bind();
            views.push_back(groups[g].view);
        }
        group out;
        out.values = {};
        out.bind();
        intarray_init(out.view.chars, 8);
        std::vector<int> used(groups.size(), 0);
        EXPECT_EQ(rss_combine_scans(&out.view, used.data(), views.data(), static_cast<int>(views.size())), rc.result);
        EXPECT_EQ(out.view.chars->length, static_cast<int>(rc.rows[0].size()));   // the first group copied
        intarray_free(out.view.chars);
        chararray_free(&out.text);
        for (group &g : groups)
            chararray_free(&g.text);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Composite symbols: the linear part, and the component's data bits.

namespace {

struct composite_case {
    std::string name;
    int symbology;
    std::string primary;
    std::string text;
    int tag;   // the linkage flag's tag
};

void PrintTo(const composite_case &c, std::ostream *out) { *out << c.name; }

class CompositeLinear : public testing::TestWithParam<composite_case> {};

TEST_P(CompositeLinear, LinearRowCarriesItsDataAndTheLinkage)
{
    const composite_case &c = GetParam();
    const auto symbol = encode(c.symbology, "[21]A12345678", {.primary = c.primary});
    ASSERT_FALSE(symbol.rows.empty());
    for (const bool reversed : {false, true}) {
        start();
        const scan_decode *decode = read(symbol, across(3.9, 0.0, reversed));
        ASSERT_NE(decode, nullptr) << reversed;
        EXPECT_EQ(scan_support::text_of(decode), c.text) << reversed;
        EXPECT_EQ(decode->text.tag, c.tag) << reversed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    DataBar, CompositeLinear,
    testing::Values(composite_case{"omni", 132, "0950110153001", "09501101530010", 8},
                    composite_case{"limited", 133, "1501234567890", "15012345678907", 7},
                    composite_case{"expanded", 134, "[01]98898765432106[3202]012345", element_string("[01]98898765432106[3202]012345"), 8}),
    [](const testing::TestParamInfo<composite_case> &info) { return info.param.name; });

std::vector<uint8_t> pack(const std::string &bits)
{
    std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            out[i / 8] = static_cast<uint8_t>(out[i / 8] | (0x80 >> (i % 8)));
    return out;
}

// Component bit strings as libzint encodes them (CC-A, with its padding),
// and the element strings they carry.
TEST(CompositeData, EncodationMethods)
{
    struct vector_case {
        std::string gs1, bits;
    };
    const std::vector<vector_case> cases = {
        {"[90]1234B", "011010110010101010110100001000010010000100001000010000100001000010000100001000"},
        {"[21]ab!%/ _12[8005]123456",
         "000111110000001001011010101101111101000111010101111010011111100111110110000010101111111000010001000000010000101110011010100000000100001000"},
        {"[11]991231[10]ABC", "101001010111111111000001000001000011000100010000100001000010000100001000010000"},
        {"[17]991231", "101001010111111111100000111100000010000100001000010000100001000010000100001000"},
        {"[17]991231[21]AB", "101001010111111111111110000000001101000001000010010000100001000010000100001000"},
        {"[10]ABC1", "101100001000001000011000100011000100001000010000100001000010000100001000010000"},
        {"[10]12345[21]XYZ*,-./",
         "101100101010101101100100100111110000110111111000111001111010111011111100111101111110001000010000100001000010"},
        {"[90]1B[21]A", "111010000010000000001111000010000000100001000010000100001000010000100001000010"},
        {"[90]1BX[10]A", "111100000100001011111111001001100001000000010000100001000010000100001000010000"},
        {"[90]1Bab[21]A", "110100000100000010010110101011011011110000100000001000010000100001000010000100"},
        {"[90]999Z", "111001111111111001111100100000010000100001000010000100001000010000100001000010"},
        {"[90]A12[8004]Z", "111011111110000000000000000010101000001111000011100100100001000010000100001000"},
    };
    for (const vector_case &c : cases) {
        const std::vector<uint8_t> bits = pack(c.bits);
        char text[kestrel::RSS_COMPOSITE_TEXT_SIZE];
        EXPECT_EQ(kestrel::rss_decode_composite(bits.data(), static_cast<int>(c.bits.size()), text, sizeof text), 1)
            << c.gs1;
        EXPECT_EQ(std::string(text), element_string(c.gs1)) << c.gs1;
    }
}

// The output is bounded: a string that does not fit fails whole.
TEST(CompositeData, OutputThatDoesNotFitFails)
{
    const std::string bits = "000111110000001001011010101101111101000111010101111010011111100111110110000010101111111000010001000000010000101110011010100000000100001000";
    const std::vector<uint8_t> packed = pack(bits);
    const std::string expected = element_string("[21]ab!%/ _12[8005]123456");
    char text[64];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(kestrel::rss_decode_composite(packed.data(), static_cast<int>(bits.size()), text,
                                            static_cast<int>(expected.size())), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(kestrel::rss_decode_composite(packed.data(), static_cast<int>(bits.size()), text,
                                            static_cast<int>(expected.size()) + 1), 1);
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(kestrel::rss_decode_composite(packed.data(), 0, text, sizeof text), 0);
}

}  // namespace


// ---------------------------------------------------------------------------
// Measurement

namespace {

// Every element of an ideal row measures whole modules: decodability 1 for
// every character, finder and guard; the entries are the decode's values.
TEST(DataBarMeasure, IdealRowsDecodeWithFullMargin)
{
    struct row_case {
        int symbology;
        std::string data;
        bool reversed;
    };
    const std::vector<row_case> cases = {
        {kOmni, "0950110153001", false},
        {kOmni, "0950110153001", true},
        {kLimited, "1501234567890", false},
        {kExpanded, "[01]98898765432106[3202]012345[15]991231", true},
    };
    for (const row_case &c : cases) {
        start();
        const auto symbol = encode(c.symbology, c.data);
        const scan_decode *decode = read(symbol, across(7.5, 0.0, c.reversed));
        ASSERT_NE(decode, nullptr) << c.data;
        const char_measure *cm = tessera_data()->slots[0].measure;
        ASSERT_EQ(cm->char_count, decode->chars.length) << c.data;
        for (int i = 0; i < cm->char_count; ++i) {
            EXPECT_NEAR(cm->chars[i].decodability, 1.0f, 0.05f) << c.data << " entry " << i;
            EXPECT_EQ(cm->chars[i].value & 0xFFFFFFu, static_cast<uint32_t>(decode->chars.values[i]) & 0xFFFFFFu)
                << c.data << " entry " << i;
        }
        EXPECT_NEAR(tessera_data()->slots[0].view->decodability->decodability, 1.0f, 0.05f);
    }
}

// Moving one inner edge of the first character by a fraction d of a module
// leaves it 1 - 2d of its margin; the other entries keep theirs.
TEST(DataBarMeasure, MovedEdgeTakesItsShareOfTheMargin)
{
    const auto symbol = encode(kOmni, "0950110153001");
    const qv::render::Elements e = qv::render::elements_of(symbol.rows[0]);
    // Elements 2 to 9 form the first character (element 0 is the guard's
    // space): the edge after its bar that the widest space follows.
    ASSERT_EQ(e.first_dark, false);
    int bar = 3;
    for (int i = 3; i <= 7; i += 2)
        if (e.widths[static_cast<size_t>(i + 1)] > e.widths[static_cast<size_t>(bar + 1)])
            bar = i;
    ASSERT_GE(e.widths[static_cast<size_t>(bar + 1)], 2);
    double edge_modules = 0;
    for (int i = 0; i <= bar; ++i)
        edge_modules += e.widths[static_cast<size_t>(i)];
    const double x = 7.5;
    for (const double d : {0.1, 0.2, 0.3, 0.4}) {
        start();
        scan_params s = across(x);
        // A dark stretch after the bar widens it into the space.
        qv::render::Defect spot;
        spot.position_um = edge_modules * x * PITCH_UM;
        spot.width_um = d * x * PITCH_UM;
        spot.reflectance = 0.05;
        s.defects = {spot};
        const scan_decode *decode = read(symbol, s);
        ASSERT_NE(decode, nullptr) << d;
        EXPECT_EQ(scan_support::text_of(decode), "09501101530010");
        const char_measure *cm = tessera_data()->slots[0].measure;
        ASSERT_EQ(cm->char_count, 8);
        EXPECT_NEAR(cm->chars[1].decodability, 1 - 2 * d, 0.05) << d;
        for (const int i : {0, 2, 3, 4, 5, 6, 7})
            EXPECT_NEAR(cm->chars[i].decodability, 1.0f, 0.05f) << d << " entry " << i;
    }
}

}  // namespace

namespace {

// The measure of one row of a symbol as the profile would give it: the
// row's elements (modules x 10) between wide light quiet zones.
std::vector<char_info> measure_row(const qv::render::Symbol &symbol, int row)
{
    const qv::render::Elements e = qv::render::elements_of(symbol.rows[static_cast<size_t>(row)]);
    std::vector<float> widths = {120};
    size_t i = 0;
    if (!e.first_dark)
        widths[0] += 10.0f * static_cast<float>(e.widths[i++]);
    for (; i < e.widths.size(); ++i)
        widths.push_back(10.0f * static_cast<float>(e.widths[i]));
    if (widths.size() % 2 == 0)
        widths.back() += 120;   // a trailing space joins the quiet zone
    else
        widths.push_back(120);
    std::vector<bar_info> bars(widths.size());
    for (size_t k = 0; k < widths.size(); ++k)
        bars[k].width = widths[k];
    std::vector<char_info> chars(1024);
    char_measure cm{0, chars.data(), static_cast<uint16_t>(bars.size() - 1), bars.data()};
    decode_params params{};
    const int n = kestrel::rss_measure(&cm, &params, 0);
    chars.resize(static_cast<size_t>(std::max(n, 0)));
    return chars;
}

// The characters of stacked rows are voted on within one set of scans: a
// value read once stands until another has outvoted it; a new set starts
// the votes afresh, so one symbol's reads never outvote the next one's.
TEST(DataBarMeasure, StackedVotesBelongToOneSetOfScans)
{
    start(8);
    const auto a = encode(kStacked, "0950110153001");
    const auto b = encode(kStacked, "1234567890128");
    const uint32_t a1 = measure_row(a, 0).at(1).value, b1 = measure_row(b, 0).at(1).value;
    ASSERT_NE(a1, b1);

    polyscan *store = tessera_data();
    kestrel::rss_init();
    store->count = 1;   // a set under way
    EXPECT_EQ(measure_row(a, 0).at(1).value, a1);
    EXPECT_EQ(measure_row(b, 0).at(1).value, a1);   // one read against one
    EXPECT_EQ(measure_row(b, 0).at(1).value, b1);   // outvoted
    EXPECT_EQ(measure_row(a, 0).at(1).value, b1);

    // A whole symbol read in one scan clears the stacked votes.
    const auto whole = encode(kOmni, "0950110153001");
    EXPECT_EQ(measure_row(whole, 0).size(), 8u);
    EXPECT_EQ(measure_row(b, 0).at(1).value, b1);

    // The store cleared for the next symbol: its first read stands against
    // every vote of the one before.
    EXPECT_EQ(measure_row(b, 0).at(1).value, b1);
    EXPECT_EQ(measure_row(b, 0).at(1).value, b1);
    store->count = 0;
    EXPECT_EQ(measure_row(a, 0).at(1).value, a1);
}

// A DataBar-14 whose re-reading fails its mod 79 check yields no entries.
TEST(DataBarMeasure, ParityFailureMeasuresNothing)
{
    start();
    const auto good = encode(kOmni, "0950110153001");
    ASSERT_EQ(measure_row(good, 0).size(), 8u);
    // The left half of one symbol with the right half of another.
    const auto other = encode(kOmni, "1234567890128");
    qv::render::Symbol mixed = good;
    for (size_t m = 48; m < mixed.rows[0].modules.size(); ++m)
        mixed.rows[0].modules[m] = other.rows[0].modules[m];
    EXPECT_EQ(measure_row(mixed, 0).size(), 0u);
}

// The bit buffer refuses a write past its room: the decode fails with an
// error code instead of a cut text.
TEST(DataBarBits, WritesBeyondTheBufferFail)
{
    kestrel::rss_bit_buffer buffer;
    kestrel::bits_write(buffer, 0, 12, 0xABC);
    EXPECT_EQ(kestrel::bits_read(buffer.bytes, 12, 0, 12), 0xABC);
    EXPECT_EQ(kestrel::bits_read(buffer.bytes, 12, 4, 8), 0xBC);
    EXPECT_FALSE(buffer.overflow);
    kestrel::bits_write(buffer, kestrel::RSS_BIT_LIMIT - 4, 8, 0xFF);
    EXPECT_TRUE(buffer.overflow);
    kestrel::rss_bit_buffer wide;
    kestrel::bits_write(wide, 0, 17, 1);
    EXPECT_TRUE(wide.overflow);
}

}  // namespace
