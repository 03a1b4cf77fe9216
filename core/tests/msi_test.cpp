// MSI read from libzint symbols through tessera_inch with each check-digit
// option: the digits the settings verify are checked and left out of the
// text, every other digit stays in it.
#include "c93_msi.h"
#include "rendered_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rendered_scan;

namespace {

// libzint's MSI check options (option_2).
enum zint_msi { NONE = 0, MOD10 = 1, MOD10_MOD10 = 2, MOD11 = 3, MOD11_MOD10 = 4 };

struct msi_case {
    std::string data;
    int option;       // zint_msi
    int cdmthd[2];    // the decode settings
    std::string text;
    bool checks_pass;  // the verified checks read what they compute
    bool refused;      // no MOD 10 digit last: the mandatory check fails
    scan_params scan;
};

std::vector<msi_case> cases()
{
    // 80523: MOD 10 digit 4, MOD 11 digit 8 (weights 2..7 from the right:
    // sum 80, 11 - 80 mod 11 = 8); with both, 8052383 (MOD 10 over 805238).
    // 1234567: 4, 4.
    struct base {
        std::string data;
        int option;
        int c0, c1;
        std::string text;
        bool pass;
        bool refused = false;
    };
    const std::vector<base> bases = {
        {"80523", MOD10, 1, 0, "80523", true},
        // Without a MOD 10 digit last the symbol fails the check MSI always
        // carries (80523 gives 4, its MOD 11 digit is 8; 3141592 gives 4):
        // refused, whatever the settings verify.
        {"80523", MOD11, 0, 1, "", false, true},
        {"80523", MOD11_MOD10, 1, 1, "80523", true},
        {"1234567", MOD11_MOD10, 1, 1, "1234567", true},
        // Read with the check-digit settings off, every digit stays.
        {"80523", MOD10, 0, 0, "805234", false},
        {"80523", MOD11_MOD10, 0, 0, "8052383", false},
        {"31415926", NONE, 0, 0, "", false, true},
        // Two MOD 10 digits: the outer one verified, the inner one is data.
        {"80523", MOD10_MOD10, 1, 0, "805234", true},
    };
    std::vector<msi_case> out;
    for (const base &b : bases)
        for (const bool reversed : {false, true})
            for (const double x : {3.9, 7.5})
                for (const double gain : {-0.2, 0.2})
                    out.push_back({b.data, b.option, {b.c0, b.c1}, b.text, b.pass, b.refused, across(x, gain, reversed)});
    return out;
}

const char *option_name(int option)
{
    switch (option) {
    case NONE: return "NoCheck";
    case MOD10: return "Mod10";
    case MOD10_MOD10: return "Mod10Mod10";
    case MOD11: return "Mod11";
    case MOD11_MOD10: return "Mod11Mod10";
    }
    return "UnknownCheck";
}

// The check digits the decode settings verify: "verify10", "verify10_11", "verifyNone".
std::string verified(const msi_case &c)
{
    if (!c.cdmthd[0] && !c.cdmthd[1])
        return "verifyNone";
    return std::string("verify") + (c.cdmthd[0] ? "10" : "") + (c.cdmthd[0] && c.cdmthd[1] ? "_" : "")
           + (c.cdmthd[1] ? "11" : "");
}

void PrintTo(const msi_case &c, std::ostream *out)
{
    *out << '"' << c.data << "\" " << option_name(c.option) << ' ' << verified(c) << ' ';
    PrintTo(c.scan, out);
}

class MsiOracle : public testing::TestWithParam<msi_case> {};

TEST_P(MsiOracle, DecodesTheDataDigits)
{
    const msi_case &c = GetParam();
    start();
    kestrel::engine().settings.symbology[SYMB_MSI].cdmthd[0] = c.cdmthd[0];
    kestrel::engine().settings.symbology[SYMB_MSI].cdmthd[1] = c.cdmthd[1];
    const auto symbol = encode(qv::render::kMsi, c.data, {.option_2 = c.option});
    const scan_decode *decode = read(symbol, c.scan);
    if (c.refused) {
        EXPECT_EQ(decode, nullptr) << scan_support::text_of(decode);
        EXPECT_EQ(kestrel::engine().decoder.check_refused, SYMB_MSI);
        return;
    }
    ASSERT_NE(decode, nullptr);
    EXPECT_EQ(scan_support::text_of(decode), c.text);
    expect_framed(decode, SYMB_MSI, 123, 125, c.scan.reversed);
    if (c.checks_pass) {
        for (int i = 0; i < 2; ++i) {
            if (c.cdmthd[i]) {
                EXPECT_EQ(decode->checks[i].read, decode->checks[i].computed) << i;
            }
        }
        // The MOD 10 check is the symbology's mandatory one: a symbol
        // without its digit is reported with a check-character error.
        if (c.cdmthd[0]) {
            EXPECT_EQ(decode->errors & DECODE_BAD_SCAN_MASK, 0u) << std::hex << decode->errors;
        }
    }
    // Start, digits and stop measured with their own decodability.
    expect_measured_as_decoded(decode);
}

INSTANTIATE_TEST_SUITE_P(CheckOptions, MsiOracle, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<msi_case> &info) {
                             const msi_case &c = info.param;
                             return c.data + "_" + option_name(c.option) + "_" + verified(c) + "_"
                                    + scan_support::name_part(c.scan);
                         });

// A wrong MOD 10 digit rejects the decode once the setting verifies it; the
// MOD 11 digit is optional and only recorded.
TEST(MsiChecks, VerifiedDigitsAgainstTheData)
{
    auto values = [](std::vector<int> digits) {
        digits.insert(digits.begin(), 123);
        digits.push_back(125);
        return digits;
    };
    std::vector<int> v = values({8, 0, 5, 2, 3, 8, 3});
    int_array chars{static_cast<int32_t>(v.size()), static_cast<int32_t>(v.size()), v.data(), 0, 0};
    auto &msi = kestrel::engine().settings.symbology[SYMB_MSI];
    msi.cdmthd[0] = 1;
    msi.cdmthd[1] = 1;
    EXPECT_EQ(kestrel::msi_mod10_compute(&chars, nullptr), 3);   // over 805238
    EXPECT_EQ(kestrel::msi_mod11_compute(&chars, nullptr), 8);
    EXPECT_EQ(kestrel::msi_mod11_read(&chars, nullptr), 8);
    EXPECT_EQ(kestrel::msi_validate(&chars), 0);

    // MOD 11 alone: its digit is the last one.
    msi.cdmthd[0] = 0;
    std::vector<int> w = values({8, 0, 5, 2, 3, 8});
    int_array only11{static_cast<int32_t>(w.size()), static_cast<int32_t>(w.size()), w.data(), 0, 0};
    EXPECT_EQ(kestrel::msi_mod11_compute(&only11, nullptr), 8);
    EXPECT_EQ(kestrel::msi_mod11_read(&only11, nullptr), 8);

    // A sum that is a multiple of 11 gives 0, not 11.
    std::vector<int> z = values({3, 1, 0});   // 1x2 + 3x3 = 11
    int_array zero{static_cast<int32_t>(z.size()), static_cast<int32_t>(z.size()), z.data(), 0, 0};
    EXPECT_EQ(kestrel::msi_mod11_compute(&zero, nullptr), 0);

    // Structure.
    v[3] = 12;
    EXPECT_EQ(kestrel::msi_validate(&chars), ERR_BAD_DIGIT);
    v[3] = 125;
    EXPECT_EQ(kestrel::msi_validate(&chars), ERR_UNEXPECTED_START_STOP);
    v[0] = 1;
    v[3] = 5;
    EXPECT_EQ(kestrel::msi_validate(&chars), ERR_NO_START);
}

// Digits read forwards and backwards from hand-made widths: a digit whose
// bit pairs disagree by more than a third is undecodable.
TEST(MsiDigit, PairsMustAgree)
{
    kestrel::ring_reset();
    auto push = [](std::vector<int> widths) {
        for (size_t i = 0; i < widths.size(); ++i)
            kestrel::ring_push_element(static_cast<uint16_t>(widths[i] * 32), 0, i % 2 == 0 ? kestrel::MARK_DARK : kestrel::MARK_LIGHT);
    };
    // 1 = 0001: (1,2) (1,2) (1,2) (2,1) in units of 10, read forwards.
    push({10, 20, 10, 20, 10, 20, 20, 10});
    EXPECT_EQ(kestrel::msi_decode_digit(0, 1), 1);
    // The same digit met from its end: space first, least significant bit
    // first.
    kestrel::ring_reset();
    push({10, 20, 20, 10, 20, 10, 20, 10});
    EXPECT_EQ(kestrel::msi_decode_digit(0, 2), 1);
    kestrel::ring_reset();
    push({10, 20, 20, 10, 10, 35, 20, 10});   // one pair of 45 against 30
    EXPECT_EQ(kestrel::msi_decode_digit(0, 1), -1);
}

}  // namespace
