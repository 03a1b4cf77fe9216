// EAN/UPC decoded from scans of symbols that libzint encodes: every kind,
// every leading digit and UPC-E expansion, with and without add-ons, read
// forwards and backwards, must give exactly the encoded digits.
#include "scan_support.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <string>
#include <vector>

using namespace scan_support;

namespace {

// The order of these kinds must match the names array in name_of, which is indexed by the enum's
// integer value.
enum class kind { ean13, upca, ean8, upce };

struct ean_case {
    kind k;
    std::string data;    // without add-on
    std::string addon;   // "", 2 or 5 digits
    // The scan renders the symbol back to front when set, and the test expects DFLAG_BACKWARDS to
    // be set exactly then.
    bool reversed;
    bool worn = false;   // blurred by the reader's spot, noisy, bars printed wide
};

// Builds the gtest parameter name and the failure text, for example {upce, "0123450", "12", true}
// gives "UPCE_0123450_12_reversed"; worn cases add "_worn".
std::string name_of(const ean_case &c)
{
    static const char *names[] = {"EAN13", "UPCA", "EAN8", "UPCE"};
    return std::string(names[static_cast<int>(c.k)]) + "_" + c.data + (c.addon.empty() ? "" : "_" + c.addon) +
           (c.reversed ? "_reversed" : "") + (c.worn ? "_worn" : "");
}

// Weights run 3, 1, 3 and so on from the rightmost digit. For "03600029145" the sum is 58, giving
// '2'. The outer % 10 turns a sum that is a multiple of 10 into '0'.
char mod10(const std::string &digits)
{
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i)
        sum += (digits[digits.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Gives 2 directions × 3 add-ons × (10 EAN-13 + 1 UPC-A + 1 EAN-8 + 20 UPC-E) = 192 cases. EAN-13
// data has 12 digits and UPC-E data has 7, with libzint adding the check digit. The UPC-E last
// digit runs 0 to 9 for both number systems, so every expansion rule is reached.
std::vector<ean_case> all_cases()
{
    std::vector<ean_case> cases;
    const std::vector<std::string> addons = {"", "12", "54321"};
    for (const bool reversed : {false, true})
        for (const std::string &addon : addons) {
            for (int lead = 0; lead <= 9; ++lead)
                cases.push_back({kind::ean13, std::to_string(lead) + "90123412345", addon, reversed});
            cases.push_back({kind::upca, "03600029145", addon, reversed});
            cases.push_back({kind::ean8, "9638507", addon, reversed});
            for (const char system : {'0', '1'})
                for (int last = 0; last <= 9; ++last)
                    cases.push_back({kind::upce, std::string(1, system) + "12345" + std::to_string(last), addon, reversed});
        }
    return cases;
}

// Gives 2 × 2 × (10 + 10) = 80 worn cases, with UPC-E only in number system 1 and only the 5-digit
// add-on.
std::vector<ean_case> worn_cases()
{
    std::vector<ean_case> cases;
    for (const bool reversed : {false, true})
        for (const std::string &addon : {std::string(), std::string("54321")}) {
            for (int lead = 0; lead <= 9; ++lead)
                cases.push_back({kind::ean13, std::to_string(lead) + "90123412345", addon, reversed, true});
            for (int last = 0; last <= 9; ++last)
                cases.push_back({kind::upce, "112345" + std::to_string(last), addon, reversed, true});
        }
    return cases;
}

// gtest finds this by argument-dependent lookup when printing a failing parameter.
void PrintTo(const ean_case &c, std::ostream *out) { *out << name_of(c); }

class EanOracle : public testing::TestWithParam<ean_case> {};

TEST_P(EanOracle, DecodesExactlyWhatWasEncoded)
{
    const ean_case &c = GetParam();
    // EAN-13 and EAN-8 share BARCODE_EANX, and libzint tells them apart by data length.
    const int symbology = c.k == kind::upca ? BARCODE_UPCA : c.k == kind::upce ? BARCODE_UPCE : BARCODE_EANX;
    const std::string data = c.addon.empty() ? c.data : c.data + "+" + c.addon;
    // A 9-module add-on gap keeps every kind within its gap limits.
    const encoded symbol = encode_row(symbology, data, c.addon.empty() ? 0 : 9);
    ASSERT_FALSE(symbol.modules.empty());

    // libzint's text includes the check digit; the part before '+' is the main symbol, or the
    // whole text when there is no add-on.
    std::string main = symbol.text.substr(0, symbol.text.find('+'));
    std::string expected;
    int values = 0, tag = 0;
    switch (c.k) {
    case kind::ean13:
        expected = main;
        values = 15;
        tag = 3;
        break;
    case kind::upca:
        expected = "0" + main;
        values = 15;
        tag = 3;
        break;
    case kind::ean8:
        expected = main;
        values = 11;
        tag = 2;
        break;
    // main is the number system, six digits and the check digit. The check digit must equal mod10
    // of the 11-digit UPC-A expansion, and the expected text is that expansion in 13-digit form.
    case kind::upce: {
        ASSERT_EQ(main.size(), 8u) << main;
        const std::string upca = upce_to_upca(main.substr(1, 6), main[0]);
        ASSERT_EQ(mod10(upca), main[7]) << "libzint and the UPC-A expansion disagree";
        expected = "0" + upca + main[7];
        values = 8;
        tag = 1;
        break;
    }
    }
    // The add-on follows the main digits after one space, and it sets the value count on its own.
    if (!c.addon.empty()) {
        expected += " " + c.addon;
        values = c.addon.size() == 2 ? 19 : 25;
    }

    ASSERT_EQ(start_core(), 0);
    ASSERT_EQ(tessera_thaw(), 0);
    scan_params options;
    options.reversed = c.reversed;
    if (c.worn) {
        options.spot_um = 30;
        options.noise = 0.01;
        options.bar_gain = 0.15;
        // The seed is drawn from the case so each worn scan repeats. For data "5901234..." with
        // add-on "54321" it is 53 + 12 + 5 = 70.
        options.seed = static_cast<uint32_t>(c.data[0] + c.data.size() + c.addon.size());
    }
    EXPECT_EQ(scan(render(run_lengths(symbol.modules), options)), 0);
    const polyscan *store = tessera_data();
    ASSERT_EQ(store->count, 1);
    const scan_decode *decode = store->slots[0].decode;
    EXPECT_EQ(decode->symbology, SYMB_EAN);
    EXPECT_EQ(text_of(decode), expected);
    EXPECT_EQ(decode->text.tag, tag);
    ASSERT_EQ(decode->chars.length, values);
    EXPECT_EQ(decode->chars.values[0], 42);
    // Only add-on cases have more than 15 values, so these positions exist only then.
    if (values > 15) {
        EXPECT_EQ(decode->chars.values[15], 46);
        for (int i = 17; i < values; i += 2)
            EXPECT_EQ(decode->chars.values[i], 47) << i;
    }
    EXPECT_EQ((decode->dflags & DFLAG_BACKWARDS) != 0, c.reversed);
    EXPECT_EQ(decode->dflags & DFLAG_NEGATIVE_IMAGE, 0);
    // An EAN-8 with an add-on is reported as unexpected (0x20), which does
    // not make the scan bad; everything else must be clean.
    const uint32_t expected_errors = c.k == kind::ean8 && !c.addon.empty() ? 0x20u : 0u;
    // The wavelength bit is masked out and does not decide the result.
    EXPECT_EQ(decode->errors & ~DECODE_ERR_WAVELENGTH, expected_errors) << std::hex << decode->errors;
    EXPECT_EQ(decode->checks[0].read, decode->checks[0].computed);
}

// Both suites run the same test, and the "_worn" suffix keeps their names apart.
INSTANTIATE_TEST_SUITE_P(AllKinds, EanOracle, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<ean_case> &info) { return name_of(info.param); });
INSTANTIATE_TEST_SUITE_P(WornPrint, EanOracle, testing::ValuesIn(worn_cases()),
                         [](const testing::TestParamInfo<ean_case> &info) { return name_of(info.param); });

}  // namespace
