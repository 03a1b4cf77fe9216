// GS1 DataBar read from libzint symbols through tessera_inch: DataBar-14,
// truncated, Limited and Expanded (one symbol per encodation method) in
// both directions, at several module sizes and ink spreads, must give
// exactly the encoded data: 14 digits, or the element string with the
// identifiers as digits and 0x80 after a variable-length field that another
// field follows.
#include "rendered_scan.h"
#include "rss.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rendered_scan;

namespace {

constexpr int kOmni = 29, kLimited = 30, kExpanded = 31, kStacked = 79, kStackedOmni = 80, kExpandedStacked = 81,
              kTruncated = 29;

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
                    out.push_back({b.name, b.symbology, b.data, b.text, b.tag, {x, gain, reversed}});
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
        const scan_decode *decode = read(symbol, {4.0, -0.2, true});
        ASSERT_NE(decode, nullptr) << k;
        ASSERT_EQ(scan_support::text_of(decode), "01900123456789083202009999") << k << " write " << kestrel::element_ring.write;
    }
}
}  // namespace
