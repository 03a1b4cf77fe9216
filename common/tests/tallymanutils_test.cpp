/*
 * Checks the tallyman utility routines against scan records put together by hand. FakeScan links
 * one scan's decode record, character values, decoded text, two check results and traditional
 * parameters into a scan_slot and the scan_analysis view it points to. MarginStore builds a
 * polyscan whose slots carry only left and right margins. Each test builds its records, passes the
 * slot, view or store to one routine and compares the text or number it returns. The records point
 * into the helper's own members, so a helper must stay alive and in place while a routine reads
 * it.
 */
#include "tallymanutils.h"

#include "ScanUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One scan's records as the core links them, for the routines that read
// them.
struct FakeScan {
    // Each count and capacity is set from the owned storage, so the routine reads exactly the
    // values and bytes passed in. elements goes only into decode.element_count, which the EAN
    // naming rows vary, and x goes only into the traditional x dimension that the magnification
    // tests read.
    FakeScan(int symbology, const QByteArray &text, std::vector<int32_t> values, int elements = 0, float x = 0)
        : symbologyValue(symbology), textBytes(text), charValues(std::move(values))
    {
        decode.element_count = static_cast<uint16_t>(elements);
        chars.length = static_cast<int32_t>(charValues.size());
        chars.capacity = chars.length;
        chars.values = charValues.data();
        textArray.length = static_cast<int32_t>(textBytes.size());
        textArray.capacity = textArray.length;
        textArray.bytes = textBytes.data();
        textArray.tag = -1;
        checks[0] = {-2, -2, 0};
        checks[1] = {-2, -2, 0};
        traditional.x_dimension = x;
        // The view holds the members' addresses, not copies, so a member changed after
        // construction is what the routine sees; a copied or moved FakeScan would still point at
        // the old object.
        view.symbology = &symbologyValue;
        view.chars = &chars;
        view.text = &textArray;
        view.checks = checks;
        view.traditional = &traditional;
        // SymbologyName is given this slot, while GetMagnification and MagnificationOK take the
        // view directly.
        slot.decode = &decode;
        slot.view = &view;
    }
    int32_t symbologyValue;
    QByteArray textBytes;
    std::vector<int32_t> charValues;
    scan_decode decode{};
    int_array chars{};
    char_array textArray{};
    check_result checks[2];
    traditional_params traditional{};
    scan_analysis view{};
    scan_slot slot{};
};

// A store whose scans carry only margins.
struct MarginStore {
    // Takes one (measured, status) pair per scan for each side. right is indexed by left's
    // positions, so it must hold at least as many entries, and any extra ones are ignored.
    explicit MarginStore(std::vector<std::pair<float, int>> left, std::vector<std::pair<float, int>> right)
    {
        // Both vectors get their final size before any address is taken, which keeps the element
        // pointers stored in slotRecords valid.
        elements.resize(left.size());
        slotRecords.resize(left.size());
        for (size_t i = 0; i < left.size(); ++i) {
            elements[i].margins[0].measured = left[i].first;
            elements[i].margins[0].status = left[i].second;
            elements[i].margins[1].measured = right[i].first;
            elements[i].margins[1].status = right[i].second;
            slotRecords[i].elements = &elements[i];
        }
        store.count = static_cast<uint16_t>(left.size());
        store.slots = slotRecords.data();
    }
    std::vector<element_list> elements;
    std::vector<scan_slot> slotRecords;
    polyscan store{};
};

} // namespace

// Each row sets the symbology, text, character values, element count and the gs1 flag passed to
// SymbologyName. EAN and UPC are told apart by element count and text, and an empty text is still
// named from the count alone. ITF is named ITF-14 only with gs1 set and the 14-character text. The
// Code 128 row whose text starts with a 0x80 byte is GS1-128 even with gs1 off, while the other
// Code 128 rows stay Code 128 with gs1 on.
TEST(SymbologyName, NamesEveryCase)
{
    struct Case {
        int symbology;
        QByteArray text;
        std::vector<int32_t> values;
        int elements;
        bool gs1;
        const char *expected;
    };
    // In the RSS rows without a recognised finder, the name reports the count of values and the
    // second value as eight hex digits, so -16 shows as FFFFFFF0. With 47 elements, the unknown
    // finder name reports 46. A symbology without a name is reported by its number.
    const Case cases[] = {
        {NOSYMB, "", {}, 0, true, "Not decoded"},
        {SYMB_EAN, "0012345678905", {}, 60, false, "UPC-A"},
        {SYMB_EAN, "4012345678901", {}, 60, false, "EAN-13"},
        {SYMB_EAN, "001234567890512345", {}, 92, false, "UPC-A+5"},
        {SYMB_EAN, "401234567890112345", {}, 92, false, "EAN-13+5"},
        {SYMB_EAN, "00123456789052", {}, 74, false, "UPC-A+2"},
        {SYMB_EAN, "40123456789012", {}, 74, false, "EAN-13+2"},
        {SYMB_EAN, "01234565", {}, 34, false, "UPC-E"},
        {SYMB_EAN, "12345670", {}, 44, false, "EAN-8"},
        {SYMB_EAN, "", {}, 48, false, "UPC-E+2"},
        {SYMB_EAN, "", {}, 58, false, "EAN-8+2"},
        {SYMB_EAN, "", {}, 66, false, "UPC-E+5"},
        {SYMB_EAN, "", {}, 76, false, "EAN-8+5"},
        {SYMB_EAN, "", {}, 61, false, "EAN/UPC (60)"},
        {SYMB_C39, "ABC", {36, 1, 2}, 0, false, "Code 39 Trioptic"},
        {SYMB_C39, "ABC", {10, 11, 12}, 0, false, "Code 39"},
        {SYMB_ITF, "12345678901231", {}, 0, true, "ITF-14"},
        {SYMB_ITF, "12345678901231", {}, 0, false, "ITF"},
        {SYMB_ITF, "123456", {}, 0, true, "ITF"},
        {SYMB_CBAR, "A123B", {}, 0, false, "Codabar"},
        {SYMB_C128, "\x80" "0112345678901231", {105, 102}, 0, false, "GS1-128"},
        {SYMB_C128, "ABC", {104, 33}, 0, true, "Code 128"},
        {SYMB_C128, "", {}, 0, true, "Code 128"},
        {SYMB_RSS, "", {1, 2}, 0, false, "GS1 Databar (RSS): no finder(2,00000002)"},
        {SYMB_RSS, "", {1, -16, 5}, 0, false, "GS1 Databar (RSS): no finder(3,FFFFFFF0)"},
        {SYMB_RSS, "", {1, 2, static_cast<int32_t>(0x80000001u)}, 0, false, "GS1 Databar (RSS-14)"},
        {SYMB_RSS, "", {1, 2, static_cast<int32_t>(0x88000001u)}, 0, false, "GS1 Databar (RSS) Limited"},
        {SYMB_RSS, "", {1, 2, static_cast<int32_t>(0x90000001u)}, 0, false, "GS1 Databar (RSS) Expanded"},
        {SYMB_RSS, "", {1, 2, static_cast<int32_t>(0x98000001u)}, 47, false,
         "GS1 Databar (RSS): unknown finder type 98000001 (46 elements)"},
        {SYMB_MSI, "1234", {}, 0, false, "MSI Plessey"},
        {SYMB_C93, "CODE93", {}, 0, false, "Code 93"},
        {SYMB_PDF417, "", {}, 0, false, "Unknown symbology (8)"},
        {42, "", {}, 0, false, "Unknown symbology (42)"},
    };
    for (const Case &c : cases) {
        FakeScan scan(c.symbology, c.text, c.values, c.elements);
        EXPECT_EQ(SymbologyName(&scan.slot, c.gs1).toStdString(), c.expected) << c.expected;
    }
}

// Character values 208, 12, 34, 209 with gs1 set give a Kraft Tassimo name, and the first check
// record picks the suffix. A read equal to the computed value gives (A). A read one above it gives
// (B), and so does a read of 0 against 102. Any other pair, such as 50 against 40, gives no
// suffix.
TEST(SymbologyName, TellsTheKraftVariantsByTheirCheckCharacter)
{
    struct Case {
        int16_t read, computed;
        const char *expected;
    };
    const Case cases[] = {{40, 40, "Kraft Tassimo C128 (A)"},
                          {41, 40, "Kraft Tassimo C128 (B)"},
                          {0, 102, "Kraft Tassimo C128 (B)"},
                          {50, 40, "Kraft Tassimo C128"}};
    for (const Case &c : cases) {
        FakeScan scan(SYMB_C128, "1234", {208, 12, 34, 209});
        scan.checks[0] = {c.read, c.computed, 0};
        EXPECT_EQ(SymbologyName(&scan.slot, true).toStdString(), c.expected);
    }
}

// The result is the x dimension as a percent of a nominal value. 330 for EAN gives 100%, so 330 is
// the EAN nominal. 508 for ITF with gs1 gives 50%, a nominal of 1016, the same value that gives
// 100% for the 0x80-led Code 128 text. ITF without gs1, Code 128 without that text, and no
// symbology all give 0.
TEST(Magnification, ComputesPercentOfTheNominalXDimension)
{
    FakeScan ean(SYMB_EAN, "4012345678901", {}, 60, 330.0f);
    EXPECT_NEAR(GetMagnification(&ean.view, false), 100.0, 1e-4);
    FakeScan itf(SYMB_ITF, "12345678901231", {}, 0, 508.0f);
    EXPECT_NEAR(GetMagnification(&itf.view, true), 50.0, 1e-4);
    EXPECT_EQ(GetMagnification(&itf.view, false), 0.0);
    FakeScan gs1(SYMB_C128, "\x80" "01", {}, 0, 1016.0f);
    EXPECT_NEAR(GetMagnification(&gs1.view, false), 100.0, 1e-4);
    FakeScan plain(SYMB_C128, "01", {}, 0, 1016.0f);
    EXPECT_EQ(GetMagnification(&plain.view, true), 0.0);
    FakeScan none(NOSYMB, "", {}, 0, 330.0f);
    EXPECT_EQ(GetMagnification(&none.view, true), 0.0);
}

TEST(Magnification, AcceptsXDimensionsUpToEachLimitInclusive)
{
    struct Case {
        int symbology;
        QByteArray text;
        bool gs1;
        float x;
        bool ok;
    };
    const QByteArray itf14 = "12345678901231";
    const QByteArray gs1128 = "\x80" "0112345678901231";
    const Case cases[] = {
        {SYMB_EAN, "4012345678901", false, 245.84f, false},
        {SYMB_EAN, "4012345678901", false, 245.85f, true},
        {SYMB_EAN, "4012345678901", false, 666.6f, true},
        {SYMB_EAN, "4012345678901", false, 666.61f, false},
        {SYMB_ITF, itf14, true, 494.49f, false},
        {SYMB_ITF, itf14, true, 494.5f, true},
        {SYMB_ITF, itf14, true, 1021.08f, true},
        {SYMB_ITF, itf14, true, 1021.09f, false},
        {SYMB_ITF, itf14, false, 100.0f, true}, // no GS1 rules: no ITF-14 limits
        {SYMB_C128, gs1128, false, 249.49f, false},
        {SYMB_C128, gs1128, false, 249.5f, true},
        {SYMB_C128, gs1128, false, 1021.08f, true},
        {SYMB_C128, gs1128, false, 1021.09f, false},
        {SYMB_C128, "ABC", true, 10.0f, true},
        {SYMB_C39, "ABC", true, 10.0f, true},
        {NOSYMB, "", true, 0.0f, true},
    };
    for (const Case &c : cases) {
        FakeScan scan(c.symbology, c.text, {}, 60, c.x);
        EXPECT_EQ(MagnificationOK(&scan.view, c.gs1), c.ok) << c.symbology << " at " << c.x;
    }
}

// Each threshold belongs to the higher letter: 0.45 is D while 0.449 is F, and the same holds at
// 1.45, 2.45 and 3.45.
TEST(ANSIGradeLetter, SwitchesAtEachThreshold)
{
    const std::pair<float, const char *> cases[] = {
        {0.0f, "F"}, {0.449f, "F"}, {0.45f, "D"}, {1.449f, "D"}, {1.45f, "C"}, {2.449f, "C"},
        {2.45f, "B"}, {3.449f, "B"}, {3.45f, "A"}, {4.0f, "A"}};
    for (const auto &[grade, letter] : cases)
        EXPECT_EQ(ANSIGradeLetter(grade).toStdString(), letter) << grade;
}

// Both 0xFFFF and -1 name the transmitted light mode and 0 is unknown; any other wavelength prints
// as the plain number. Polarity is negative whenever the negative image bit is set, even alongside
// other bits.
TEST(ReaderTexts, NameWavelengthAndPolarity)
{
    EXPECT_EQ(WavelengthText(0), QStringLiteral("Unknown"));
    EXPECT_EQ(WavelengthText(0xFFFF), QStringLiteral("Transmitted light mode"));
    EXPECT_EQ(WavelengthText(-1), QStringLiteral("Transmitted light mode"));
    EXPECT_EQ(WavelengthText(660), QStringLiteral("660"));
    EXPECT_EQ(PolarityText(DECODE_ERR_NEGATIVE_IMAGE | 1), QStringLiteral("Negative"));
    EXPECT_EQ(PolarityText(DECODE_BAD_SCAN_MASK), QStringLiteral("Positive"));
}

// An empty store passes and reports 999 for both worst margins. Only status 2 fails a side, while
// statuses 0, 1, 3, 4 and 5 pass. The worst margin is the smallest measured value of any status:
// 9.4 on the left and 10.2 on the right.
TEST(Margins, FailOnStateTwoAndKeepTheSmallest)
{
    MarginStore none({}, {});
    EXPECT_TRUE(LightMarginOK(&none.store));
    EXPECT_EQ(WorstLeftMargin(&none.store), 999.0);
    EXPECT_EQ(WorstRightMargin(&none.store), 999.0);

    MarginStore leftFails({{12.5f, 0}, {9.4f, 2}, {11.0f, 1}}, {{10.5f, 3}, {10.2f, 4}, {14.0f, 5}});
    EXPECT_FALSE(LightMarginOK(&leftFails.store));
    EXPECT_FALSE(AllLeftMarginsOK(&leftFails.store));
    EXPECT_TRUE(AllRightMarginsOK(&leftFails.store));
    EXPECT_FLOAT_EQ(WorstLeftMargin(&leftFails.store), 9.4f);
    EXPECT_FLOAT_EQ(WorstRightMargin(&leftFails.store), 10.2f);

    MarginStore rightFails({{12.5f, 0}}, {{3.0f, 2}});
    EXPECT_FALSE(LightMarginOK(&rightFails.store));
    EXPECT_TRUE(AllLeftMarginsOK(&rightFails.store));
    EXPECT_FALSE(AllRightMarginsOK(&rightFails.store));
}

TEST(FormatTradDeviations, MeasuresTwoWidthCharactersAgainstNarrowAndWide)
{
    // Code 39 "A": wide bar, 3 narrow, wide space ... (pattern 100001001),
    // then the gap to the next character.
    element_item a{};
    a.advance = 10;
    a.element_count = 9;
    a.pattern = 0x109;
    a.module_width = 64; // narrow: two samples
    a.ratio = 3.0f;
    // Narrow is 64 samples and wide is three times that, 192. With 32 as the last argument, each
    // deviation is the width minus its nominal: 200 wide gives +8, 60 narrow gives -4 and 190 wide
    // gives -2. The tenth width, 66, is the gap, shown as 66/64 = 1.03 narrow widths, [1.0].
    const std::vector<uint16_t> widths = {200, 60, 64, 70, 64, 190, 64, 64, 195, 66};
    EXPECT_EQ(FormatTradDeviations(a, SYMB_C39, widths, 32).toStdString(),
              " +008 -004  000 +006  000 -002  000  000 +003 [1.0]");
    // Half the output unit halves the deviations; the gap stays in narrow widths.
    EXPECT_EQ(FormatTradDeviations(a, SYMB_C39, widths, 16).toStdString(),
              " +004 -002  000 +003  000 -001  000  000 +002 [1.0]");
    // Code 39 is handled here, but PDF417 gives an empty text.
    EXPECT_TRUE(FormatTradDeviations(a, SYMB_PDF417, widths, 32).isEmpty());
}

TEST(FormatTradDeviations, CorrectsEanDigitsByParitySet)
{
    // Module width one sample; with a size factor of 416 an output unit is
    // 1/13 of a module... times 32: a module is 416 units, 1/13 module 32.
    auto digit = [](uint32_t value, int pattern, uint16_t advance) {
        // One EAN digit of four elements over seven modules, each module 32 samples wide, with the
        // given value and pattern.
        element_item item{};
        item.advance = advance;
        item.element_count = 4;
        item.pattern = pattern;
        item.modules = 7;
        item.value = value;
        item.module_width = 32;
        return item;
    };
    // Digit 1 of set A (odd parity): space 2, bar 2, space 2, bar 1; spaces
    // are 1/13 module wider, bars 1/13 narrower.
    EXPECT_EQ(FormatTradDeviations(digit(0x11, 0x66, 4), SYMB_EAN, std::vector<uint16_t>{66, 62, 67, 30}, 416)
                  .toStdString(),
              " -006 +006 +007 +006");
    // Digit 1 of set B (even parity): space 1, bar 2, space 2, bar 2; the
    // correction runs the other way.
    EXPECT_EQ(FormatTradDeviations(digit(0x01, 0x4C, 4), SYMB_EAN, std::vector<uint16_t>{30, 66, 62, 67}, 416)
                  .toStdString(),
              " +006 -006 +006 +007");
    // Digit 0 has no correction.
    EXPECT_EQ(FormatTradDeviations(digit(0x10, 0x72, 4), SYMB_EAN, std::vector<uint16_t>{96, 64, 32, 32}, 416)
                  .toStdString(),
              "  000  000  000  000");
    // An element before the character (the guard gap), and an odd element
    // count against an even last module: five blanks first.
    EXPECT_EQ(FormatTradDeviations(digit(0x11, 0x66, 5), SYMB_EAN, std::vector<uint16_t>{40, 66, 62, 67, 30}, 416)
                  .toStdString(),
              "     [1.3] -006 +006 +007 +006");
}
