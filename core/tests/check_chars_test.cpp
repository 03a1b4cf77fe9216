// Check characters and the per-character measures shared by the decoders.
#include "char_measure.h"
#include "decoders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrel;

namespace {

struct values {
    int_array a{};
    explicit values(std::initializer_list<int> v)
    {
        intarray_init(&a, 64);
        for (int x : v)
            intarray_append(&a, x);
    }
    ~values() { intarray_free(&a); }
};

struct text {
    char_array a{};
    explicit text(const std::string &s)
    {
        chararray_init(&a, 64);
        for (char c : s)
            chararray_append(&a, c);
    }
    ~text() { chararray_free(&a); }
};

TEST(CheckCharacters, ComputeAndReadOperations)
{
    const text none("");
    {
        const values v({'*', 'A', 'B', '+', '*'});
        EXPECT_EQ(c39_mod43_compute(&v.a, &none.a), 'L');   // (10 + 11) mod 43 = 21
        EXPECT_EQ(chars_before_last(&v.a, &none.a), '+');
    }
    {
        const values v({10, 1, 2, 3, 4, 4, 11});   // MSI 1234 with its MOD 10 digit
        EXPECT_EQ(msi_mod10_compute(&v.a, &none.a), 4);
    }
    {
        const text t("4006381333931");   // weighted sum 89
        EXPECT_EQ(ean_check_compute(nullptr, &t.a), '1');
        EXPECT_EQ(ean_check_read(nullptr, &t.a), '1');
    }
    {
        const text t("5901234123457 12");   // the check digit ignores the add-on
        EXPECT_EQ(ean_check_read(nullptr, &t.a), '7');
        EXPECT_EQ(ean_check_compute(nullptr, &t.a), '7');
    }
    {
        const text t("\xFF" "901234123457");
        EXPECT_EQ(ean_check_compute(nullptr, &t.a), -1);
    }
    {
        // A UPC-E whose parity pattern gives no check digit: the digit is
        // still computed from the data digits, so the missing one differs.
        const text t("012582000008" "\xFF");
        EXPECT_EQ(ean_check_compute(nullptr, &t.a), '2');
        EXPECT_EQ(ean_check_read(nullptr, &t.a), -1);
    }
    {
        // Add-on parity: "12" is 12 mod 4 = 0, both digits odd (set A).
        const values v({42, 1, 2, 3, 4, 5, 6, 43, 7, 8, 9, 0, 1, 2, 44, 46, 0x11, 47, 0x12});
        EXPECT_EQ(ean_addon_parity_read(&v.a, &none.a), 0);
        EXPECT_EQ(ean_addon_parity_compute(&v.a, &none.a), 0);
        const values main_only({42, 1, 2, 3, 4, 5, 6, 43, 7, 8, 9, 0, 1, 2, 44});
        EXPECT_EQ(ean_addon_parity_read(&main_only.a, &none.a), CHECK_NOT_APPLICABLE);
    }
    {
        const values too_few({104, 33});
        EXPECT_EQ(c128_check_compute(&too_few.a, &none.a), -1);
        EXPECT_EQ(weighted_mod_sum(0, nullptr, 20, 47), -1);
    }
}

TEST(CheckCharacters, EvaluationRejectsOnlyMandatoryChecksTheSettingsEnable)
{
    const check_char_desc mandatory{c39_mod43_compute, chars_before_last, CHECK_MANDATORY, "m"};
    const check_char_desc optional{c39_mod43_compute, chars_before_last, 0, "o"};
    const values wrong({'*', 'A', 'B', '+', '*'});
    check_result r{};
    EXPECT_EQ(check_pair_on_chars(&r, &mandatory, 1, &wrong.a), -1);
    EXPECT_EQ(check_pair_on_chars(&r, &mandatory, 0, &wrong.a), 0);
    EXPECT_TRUE(check_failed(r));
    EXPECT_EQ(check_pair_on_chars(&r, &optional, 1, &wrong.a), 0);
    EXPECT_TRUE(check_failed(r));
    EXPECT_EQ(check_pair_on_chars(&r, &optional, 0, &wrong.a), 0);
    EXPECT_EQ(r.read, -2);
    EXPECT_FALSE(check_failed(r));
    const values right({'*', 'A', 'B', 'L', '*'});
    EXPECT_EQ(check_pair_on_chars(&r, &mandatory, 1, &right.a), 0);
    EXPECT_FALSE(check_failed(r));
}

TEST(CharacterMeasures, ElementStatisticsAndThresholdMargins)
{
    element_stats s{};
    width_mean_add(s.means[STAT_NARROW_BARS], 1.0f);
    width_mean_add(s.means[STAT_NARROW_SPACES], 1.0f);
    width_mean_add(s.means[STAT_WIDE_BARS], 3.0f);
    element_stats_finish(s);
    EXPECT_FLOAT_EQ(element_stats_ratio(s), 3.0f);   // wide bars counted twice
    EXPECT_FLOAT_EQ(element_stats_narrow(s), 1.0f);
    EXPECT_EQ(threshold_margin(2.0f, 1.0f, 2.0f), 0.0f);
    EXPECT_EQ(element_stats_bar_gain(s, 0.0f), 0.0f);

    // A Code 39 shaped character: nine elements, three wide of ratio 3.
    const float widths[9] = {1, 1, 3, 1, 1, 3, 3, 1, 1};
    char_info info{};
    element_stats total{};
    measure_two_width_char(&info, &total, widths, 9, 8, [](int pattern, const element_stats &) { return pattern; });
    EXPECT_EQ(static_cast<int>(info.value), 0b001001100);
    EXPECT_FLOAT_EQ(info.reference_threshold, 15.0f / 8);
    EXPECT_FLOAT_EQ(two_width_decodability(&info, 1.0f, 3.0f), 1.0f);
    const float worn[9] = {1.5f, 1, 3, 1, 1, 3, 3, 1, 1};
    measure_two_width_char(&info, nullptr, worn, 9, 8, [](int pattern, const element_stats &) { return pattern; });
    EXPECT_NEAR(two_width_decodability(&info, 1.0f, 3.0f), (15.5f / 8 - 1.5f) / (15.5f / 8 - 1.0f), 1e-5);

    const pattern_row rows[] = {{2, 20}, {5, 50}, {9, 90}};
    ASSERT_NE(lookup_pattern(5, rows, 3), nullptr);
    EXPECT_EQ(lookup_pattern(5, rows, 3)->value, 50);
    EXPECT_EQ(lookup_pattern(6, rows, 3), nullptr);
}

// EAN/UPC digits measured edge to similar edge in a profile: an ideal print
// decodes with full decodability, and each value matches its pattern.
TEST(CharacterMeasures, EanMeasureOfAnIdealEan13)
{
    char_measure cm{};
    std::vector<bar_info> bars(64);
    std::vector<char_info> chars(1024);
    cm.bars = bars.data();
    cm.chars = chars.data();
    // Element widths of EAN-13 "0012345678905": set A left digits and set C
    // right digits share the widths of set A.
    const int a[10][4] = {{3, 2, 1, 1}, {2, 2, 2, 1}, {2, 1, 2, 2}, {1, 4, 1, 1}, {1, 1, 3, 2},
                          {1, 2, 3, 1}, {1, 1, 1, 4}, {1, 3, 1, 2}, {1, 2, 1, 3}, {3, 1, 1, 2}};
    const int digits[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 5};
    std::vector<float> w = {10, 1, 1, 1};
    for (int k = 0; k < 6; ++k)
        for (int e : a[digits[k]])
            w.push_back(static_cast<float>(e));
    for (int i = 0; i < 5; ++i)
        w.push_back(1);
    for (int k = 6; k < 12; ++k)
        for (int e : a[digits[k]])
            w.push_back(static_cast<float>(e));
    for (float f : {1.0f, 1.0f, 1.0f, 10.0f})
        w.push_back(f);
    ASSERT_EQ(w.size(), 61u);
    for (size_t i = 0; i < w.size(); ++i)
        bars[i].width = w[i] * 4;
    cm.bar_count = 60;
    decode_params params{};
    ASSERT_EQ(ean_measure(&cm, &params, 60), 15);
    EXPECT_EQ(static_cast<int>(chars[0].value), 42);
    EXPECT_EQ(static_cast<int>(chars[7].value), 43);
    EXPECT_EQ(static_cast<int>(chars[14].value), 44);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(static_cast<int>(chars[1 + k].value), digits[k] | 0x10) << k;
    for (int k = 6; k < 12; ++k)
        EXPECT_EQ(static_cast<int>(chars[2 + k].value), digits[k] | 0x30) << k;
    // Digits 1, 2, 7 and 8 are bounded by their bar-width test: an ideal
    // one lies a module from its threshold.
    for (int i = 0; i < 15; ++i) {
        const int v = static_cast<int>(chars[i].value);
        const bool bounded = i != 0 && i != 7 && i != 14 && ((v & 0xF) == 1 || (v & 0xF) == 2 || (v & 0xF) == 7 || (v & 0xF) == 8);
        EXPECT_NEAR(chars[i].decodability, bounded ? 0.8666667f : 1.0f, 1e-5) << i;
    }
}

}  // namespace
