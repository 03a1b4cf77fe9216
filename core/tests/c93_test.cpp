// Code 93 read from libzint symbols through tessera_inch: full-ASCII data
// in both directions, at several module sizes and ink spreads, must give
// exactly the encoded bytes with both check characters verified.
#include "decoders.h"
#include "rendered_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rendered_scan;

namespace {

struct c93_case {
    std::string data;
    scan_params scan;
};

std::vector<c93_case> cases()
{
    // Every shift kind: ($) controls, (%) punctuation and the grave accent,
    // (/) punctuation, (+) small letters; plain characters in between.
    const std::vector<std::string> data = {
        "CODE 93",
        "Tessera-93 $/+%.",
        "a`b~{|}\x7f\x1b!:;@[",
        std::string("\x01\x1a\t\r\n\x1f", 6) + "lower case",
        "0123456789",
    };
    std::vector<c93_case> out;
    for (const std::string &d : data)
        for (const bool reversed : {false, true})
            for (const double x : {3.9, 7.5})
                for (const double gain : {-0.2, 0.0, 0.2})
                    out.push_back({d, across(x, gain, reversed)});
    return out;
}

void PrintTo(const c93_case &c, std::ostream *out)
{
    *out << scan_support::quoted(c.data) << ' ';
    PrintTo(c.scan, out);
}

class Code93Oracle : public testing::TestWithParam<c93_case> {};

TEST_P(Code93Oracle, DecodesExactlyWhatWasEncoded)
{
    const c93_case &c = GetParam();
    start();
    const auto symbol = encode(qv::render::kCode93, c.data);
    const scan_decode *decode = read(symbol, c.scan);
    ASSERT_NE(decode, nullptr);
    EXPECT_EQ(scan_support::text_of(decode), c.data);
    expect_framed(decode, SYMB_C93, 47, 48, c.scan.reversed);
    for (const check_result &check : decode->checks) {
        EXPECT_EQ(check.read, check.computed);
        EXPECT_GE(check.computed, 0);
    }
    EXPECT_EQ(decode->errors & DECODE_BAD_SCAN_MASK, 0u) << std::hex << decode->errors;
    // Every character measured, the stop with its termination bar.
    expect_measured_as_decoded(decode);
}

INSTANTIATE_TEST_SUITE_P(FullAscii, Code93Oracle, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<c93_case> &info) {
                             return scan_support::name_part(info.param.data) + "_"
                                    + scan_support::name_part(info.param.scan);
                         });

// The text side on its own: shift pairs, and what stands for a pair whose
// second value is no letter.
TEST(Code93Format, ShiftPairs)
{
    struct row {
        std::vector<int> data;   // between start and check C
        std::string text;
    };
    const std::vector<row> rows = {
        {{44, 32}, "`"},                 // (%)W: the grave accent
        {{44, 30, 44, 31}, std::string("\0@", 2)},   // (%)U, (%)V
        {{43, 10, 43, 35}, "\x01\x1a"},  // ($)A, ($)Z
        {{45, 10, 45, 35}, "!:"},        // (/)A, (/)Z
        {{46, 10, 46, 35}, "az"},        // (+)A, (+)Z
        {{46, 5}, "\xff"},               // a shift before a digit
        {{38, 36, 42}, " -%"},
    };
    for (const row &r : rows) {
        std::vector<int> v = {47};
        v.insert(v.end(), r.data.begin(), r.data.end());
        v.insert(v.end(), {0, 0, 48});   // check C, check K, stop
        int_array chars{static_cast<int32_t>(v.size()), static_cast<int32_t>(v.size()), v.data(), 0, 0};
        char_array text{};
        kestrel::chararray_init(&text, 64);
        EXPECT_EQ(kestrel::c93_format(&text, &chars), 0);
        EXPECT_EQ(std::string(text.bytes, text.bytes + text.length), r.text);
        kestrel::chararray_free(&text);
    }
}

// A symbol whose check characters are wrong never decodes (both checks are
// mandatory once the settings verify them) and whose structure is broken
// fails validation.
TEST(Code93Checks, ComputedOverTheDataAndCheckC)
{
    // "TEST93" with its check characters as ISO/IEC and AIM give them: C = "+", K = "6".
    std::vector<int> v = {47, 29, 14, 28, 29, 9, 3, 41, 6, 48};
    int_array chars{10, 10, v.data(), 0, 0};
    EXPECT_EQ(kestrel::c93_check_c_compute(&chars, nullptr), 41);
    EXPECT_EQ(kestrel::c93_check_k_compute(&chars, nullptr), 6);
    EXPECT_EQ(kestrel::c93_validate(&chars), 0);
    v[4] = 47;
    EXPECT_EQ(kestrel::c93_validate(&chars), ERR_UNEXPECTED_START_STOP);
    v[4] = -1;
    EXPECT_EQ(kestrel::c93_validate(&chars), ERR_BAD_CHAR);
}

}  // namespace
