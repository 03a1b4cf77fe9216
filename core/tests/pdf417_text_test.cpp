// PDF417 high-level decoding from hand-made codeword lists: what libzint
// cannot make (MicroPDF417 macro headers, group separators 903 to 905, a
// wrong length descriptor, bad control codewords) and the corners of each
// compaction mode.
#include "pdf417_support.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// One hand-made codeword list with its symbol type. result is 0 on success or a negative error;
// text is checked only when result is 0.
struct plain_case {
    const char *name;
    int type;
    std::vector<int> codewords;
    int result;
    std::string text;
};

// The copy uses length, so embedded NUL bytes and bytes such as 0xFF are compared exactly.
std::string as_string(const char_array &text) { return std::string(text.bytes, static_cast<size_t>(text.length)); }

TEST(Pdf417Text, PlainDecoding)
{
    // PDF417 lists begin with the length descriptor, which counts itself. A text codeword is two
    // base-30 values, high·30 + low: {3, 28·30+1, 2·30+3} latches to mixed, then gives 1, 2, 3.
    // Byte mode 924 packs five codewords into six bytes, so 72·900 + 105 = 64905 = 0xFD89. Numeric
    // 902 reads 1·900 + 624 = 1524 and drops the leading 1. ECI codewords and their parameters
    // show as 0xFF bytes, a macro as 0x81 and reader initialisation as 0x82.
    const plain_case cases[] = {
        // Text compaction.
        {"alpha pairs", TYPE_PDF417, {2, 1}, 0, "AB"},
        {"a final punctuation shift outputs nothing", TYPE_PDF417, {3, 1, 29}, 0, "ABA"},
        {"lower latch, alpha shift", TYPE_PDF417, {3, 27 * 30 + 7, 27 * 30 + 8}, 0, "hI"},
        {"mixed latch and digits", TYPE_PDF417, {3, 28 * 30 + 1, 2 * 30 + 3}, 0, "123"},
        {"punctuation latch from mixed, back to alpha", TYPE_PDF417, {3, 28 * 30 + 25, 0 * 30 + 29}, 0, ";"},
        {"a shifted latch fails", TYPE_PDF417, {2, 29 * 30 + 29}, -6, ""},
        {"byte shift in text", TYPE_PDF417, {4, 1, 913, 200}, 0, "AB\xC8"},
        {"byte shift as the last codeword", TYPE_PDF417, {3, 1, 913}, 0, "AB"},
        {"byte shift of a codeword above 255", TYPE_PDF417, {4, 1, 913, 256}, -5, ""},
        // Byte compaction.
        {"901 with five codewords left: five bytes", TYPE_PDF417, {7, 901, 65, 66, 67, 68, 69}, 0, "ABCDE"},
        {"901 with six: a group of six bytes, then one",
         TYPE_PDF417,
         {8, 901, 0, 0, 0, 0, 65, 66},
         0,
         std::string("\0\0\0\0\0A", 6) + "B"},
        {"924 with five: six bytes", TYPE_PDF417, {7, 924, 0, 0, 0, 72, 105}, 0, std::string("\0\0\0\0\xFD\x89", 6)},
        {"924 with seven fails", TYPE_PDF417, {9, 924, 1, 2, 3, 4, 5, 6, 7}, -6, ""},
        {"a group worth more than six bytes", TYPE_PDF417, {7, 924, 899, 899, 899, 899, 899}, -6, ""},
        {"a tail codeword above 255", TYPE_PDF417, {3, 901, 300}, -6, ""},
        {"byte shift outside text", TYPE_PDF417, {4, 901, 913, 65}, -5, ""},
        // Numeric compaction.
        {"902: 1 and 624 make 1524, the 1 dropped", TYPE_PDF417, {4, 902, 1, 624}, 0, "524"},
        {"a group not led by 1", TYPE_PDF417, {3, 902, 5}, -6, ""},
        // Control codewords.
        {"wrong length descriptor", TYPE_PDF417, {5, 1, 2}, -3, ""},
        {"ECI 927, 3 inside the data", TYPE_PDF417, {5, 1, 927, 3, 1}, 0, "AB\xFF\xFF" "AB"},
        {"ECI 926 with two parameters", TYPE_PDF417, {5, 926, 1, 2, 1}, 0, "\xFF\xFF\xFF" "AB"},
        {"ECI 926 with a bad second parameter", TYPE_PDF417, {4, 926, 1, 900}, 0, "\xFF\xFF"},
        {"ECI 925 without its parameter", TYPE_PDF417, {2, 925}, 0, "\xFF"},
        {"reader initialisation", TYPE_PDF417, {3, 921, 1}, 0, "\x82" "AB"},
        {"macro: the rest as placeholders", TYPE_PDF417, {6, 1, 928, 5, 6, 7}, 0, "AB\x81\xFF\xFF\xFF"},
        {"906 is not supported", TYPE_PDF417, {3, 1, 906}, -5, ""},
        {"903 outside MicroPDF417", TYPE_PDF417, {3, 1, 903}, -5, ""},
        {"916 outside MicroPDF417", TYPE_PDF417, {3, 1, 916}, -5, ""},
        // MicroPDF417.
        {"916: format 05 header, numeric", TYPE_MICRO, {916, 1, 624}, 0, "[)>\x1E" "05\x1D" "524\x1E\x04"},
        {"917: format 06 header, text in mixed", TYPE_MICRO, {917, 1 * 30 + 2}, 0, "[)>\x1E" "06\x1D" "12\x1E\x04"},
        {"903: group separator, text alpha", TYPE_MICRO, {900, 1, 903, 1}, 0, "AB\x1D" "AB"},
        {"904: group separator, text mixed", TYPE_MICRO, {900, 1, 904, 1 * 30 + 2}, 0, "AB\x1D" "12"},
        {"905: group separator, numeric", TYPE_MICRO, {900, 1, 905, 1, 624}, 0, "AB\x1D" "524"},
        {"a first codeword below 900 starts byte mode", TYPE_MICRO, {65, 66}, 0, "\xFF" "B"},
        {"a latch first", TYPE_MICRO, {902, 1, 624}, 0, "524"},
        {"903 cannot come first", TYPE_MICRO, {903, 1}, -3, ""},
        {"908 cannot come first", TYPE_MICRO, {908, 1}, -3, ""},
        {"916 later is not supported", TYPE_MICRO, {900, 1, 916}, -5, ""},
        // Composite starts.
        {"CC-B must start with 920", TYPE_CC_B, {900, 1}, -4, ""},
        {"CC-B cannot start below 900", TYPE_CC_B, {65, 66}, -3, ""},
        {"CC-B cannot carry a macro header", TYPE_CC_B, {916, 1}, -3, ""},
        {"CC-C needs a byte latch after 920", TYPE_CC_C, {3, 920, 900}, -4, ""},
        {"CC-C: bytes up to the next control codeword", TYPE_CC_C, {6, 920, 901, 65, 66, 900}, 0, "AB"},
        {"CC-A has no plain decoding", TYPE_CC_A, {1, 2}, -3, ""},
    };
    // Each case decodes into a freshly initialised text, which is freed after the comparison.
    for (const plain_case &c : cases) {
        char_array text{};
        chararray_init(&text, 4);
        EXPECT_EQ(pdf417_decode_plain(&text, c.codewords.data(), static_cast<int>(c.codewords.size()), c.type),
                  c.result)
            << c.name;
        // A failed case's text is not compared here; the next test checks that a failure leaves
        // the text untouched.
        if (c.result == 0) {
            EXPECT_EQ(as_string(text), c.text) << c.name;
        }
        chararray_free(&text);
    }
}

TEST(Pdf417Text, DataChecksAndAFailureLeavesTheTextAlone)
{
    // The text is seeded with "before" and tag 5 so the test can tell whether a decode replaced
    // them or left them alone.
    char_array text{};
    chararray_init(&text, 16);
    chararray_appendf(&text, "before");
    text.tag = 5;
    // Wraps the vector as an int_array whose size and capacity are both the codeword count. The
    // two trailing fields are zero.
    auto decode = [&](std::vector<int> codewords, int32_t descriptor) {
        int_array cw{static_cast<int32_t>(codewords.size()), static_cast<int32_t>(codewords.size()), codewords.data(), 0, 0};
        return pdf417_decode_data(&text, &cw, descriptor);
    };
    // PDF417 of 1 column x 3 rows with 2 error-correction codewords: one
    // data codeword, the length descriptor.
    const int32_t tiny = pdf417_descriptor(1, 3, 2);
    // A descriptor of 1 counts only itself, so there is no data. Success still replaces the
    // earlier text with an empty one and resets the tag to 0.
    EXPECT_EQ(decode({1, 0, 0}, tiny), 0);
    EXPECT_EQ(as_string(text), "");
    EXPECT_EQ(text.tag, 0);

    // The text and tag are seeded again so the failures below can show they change neither.
    chararray_appendf(&text, "before");
    text.tag = 5;
    const int32_t small = pdf417_descriptor(1, 5, 2);   // three data codewords
    EXPECT_EQ(decode({3, 929, 1, 0, 0}, small), -3);     // a value outside 0..928
    EXPECT_EQ(decode({3, 906, 1, 0, 0}, small), -5);
    EXPECT_EQ(decode({4, 1, 1, 0, 0}, small), -3);       // wrong length descriptor
    // A descriptor of 0 or -1 names no symbol size and is rejected with -2, before any codeword is
    // read.
    EXPECT_EQ(decode({3, 1, 1, 0, 0}, 0), -2);
    EXPECT_EQ(decode({3, 1, 1, 0, 0}, -1), -2);
    EXPECT_EQ(decode({3, 1}, small), -3);                 // fewer codewords than data
    // None of the failing decodes above changed the text or its tag.
    EXPECT_EQ(as_string(text), "before");
    EXPECT_EQ(text.tag, 5);
    // A null text fails with -1, and a zero codeword count with -2.
    EXPECT_EQ(pdf417_decode_plain(nullptr, nullptr, 0, TYPE_PDF417), -1);
    int one = 1;
    EXPECT_EQ(pdf417_decode_plain(&text, &one, 0, TYPE_PDF417), -2);

    // MicroPDF417 1 x 11: 4 data codewords, the least a MicroPDF417 holds.
    const int32_t micro = micropdf417_sizes[17];
    // 900 latches to text, and each of the three 1s gives "AB". The seven trailing codewords are
    // the error correction, making 4 + 7 = 11.
    EXPECT_EQ(decode({900, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, micro), 0);
    EXPECT_EQ(as_string(text), "ABABAB");
    chararray_free(&text);
}

}  // namespace

namespace {

TEST(Pdf417Text, CompositeBitsStayWithinTheirBuffer)
{
    char_array text{};
    chararray_init(&text, 16);
    chararray_appendf(&text, "kept");
    // A CC-C byte string longer than the 2048 bytes the bit string holds.
    std::vector<int> codewords{0, 920, 901};
    // Pads the list to 2103 codewords with 65, which leaves 2100 byte codewords after 920 and 901.
    codewords.resize(2103, 65);
    // The length descriptor must count the whole list, or the decode would fail on the descriptor
    // instead of on the buffer.
    codewords[0] = static_cast<int>(codewords.size());
    EXPECT_EQ(pdf417_decode_composite(&text, codewords.data(), static_cast<int>(codewords.size()), TYPE_CC_C), -2);
    // A CC-A group worth more than its bits: one codeword is 9 bits.
    const int lone[] = {927};
    EXPECT_EQ(pdf417_decode_composite(&text, lone, 1, TYPE_CC_A), -3);
    // A plain decoding failure comes back unchanged.
    const int bad_start[] = {3, 900, 1};
    // Without 920 first, CC-C fails the same way as plain decoding does.
    EXPECT_EQ(pdf417_decode_composite(&text, bad_start, 3, TYPE_CC_C), -4);
    // None of the three failures above touched the text.
    EXPECT_EQ(std::string(text.bytes, static_cast<size_t>(text.length)), "kept");
    chararray_free(&text);
}

}  // namespace
