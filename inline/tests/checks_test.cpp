// The rules applied to the average of a code, and between codes.
#include "InlineChecks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A view of an average as the core fills it, built from a few values.
struct View {
    int32_t symbology;
    std::string text;
    // Each test overwrites only the field it is about, and the other values here stay as they are
    // for every case.
    float x = 330;
    float ratio = 2.5f;
    float grade = 4.0f;
    uint16_t aperture = 150;
    // A first pair that matches and a second pair of -2, which the CheckCharsOK cases treat as no
    // add-on check, so the check characters pass unless a test sets them.
    check_result checks[2] = {{5, 5, 0}, {-2, -2, 0}};

    char_array chars{};
    traditional_params traditional{};
    profile_grades grades{};
    scan_analysis view{};

    View(int32_t s, std::string t) : symbology(s), text(std::move(t)) {}
    const scan_analysis *operator->() { return get(); }
    // Rebuilds every pointer on each call, so fields changed after construction reach the result;
    // the result points into this View and is valid only while the View lives and its text is
    // unchanged.
    const scan_analysis *get()
    {
        chars = {static_cast<int32_t>(text.size()), static_cast<int32_t>(text.size()), text.data(), -1};
        traditional.x_dimension = x;
        traditional.ratio = ratio;
        grades.scan_grade = grade;
        view.symbology = &symbology;
        view.text = &chars;
        view.checks = checks;
        view.traditional = &traditional;
        view.grades = &grades;
        view.aperture = aperture;
        return &view;
    }
};

// Used as the GS1-128 text in the cases: C128 with this leading byte before the digits counts as
// GS1-128, while plain "ABC" does not.
const std::string kGs1128 = std::string("\x80") + "0112345678901231";

}  // namespace

TEST(XDimensionInRange, LimitsOfEachScanningEnvironment)
{
    struct Case {
        int32_t symbology;
        std::string text;
        bool gs1;
        int env;
        float x;
        bool ok;
    };
    const Case cases[] = {
        {SYMB_EAN, "5901234123457", true, 1, 245.85f, true},
        {SYMB_EAN, "5901234123457", true, 0, 245.85f, false},
        {SYMB_EAN, "5901234123457", true, 0, 494.5f, true},
        {SYMB_EAN, "5901234123457", true, 2, 166, true},
        {SYMB_EAN, "5901234123457", true, 2, 665, true},
        {SYMB_EAN, "5901234123457", true, 2, 667, false},
        {SYMB_EAN, "5901234123457", false, 3, 349, false},  // custom 350..600
        {SYMB_EAN, "5901234123457", false, 3, 600, true},
        {SYMB_C128, kGs1128, false, 0, 1021, true},  // 1016 x 1.005 = 1021.08; GS1-128 without GS1 rules too
        {SYMB_C128, kGs1128, true, 0, 1022, false},
        {SYMB_C128, kGs1128, true, 1, 249.5f, true},
        {SYMB_C128, kGs1128, true, 1, 498, false},
        {SYMB_C128, kGs1128, true, 3, 349.5f, true},  // custom less 0.5
        {SYMB_C128, kGs1128, true, 3, 603, true},     // custom x 1.005
        {SYMB_C128, "ABC", true, 0, 100, true},
        {SYMB_C128, "ABC", true, 3, 100, false},
        {SYMB_ITF, "15400141288763", true, 0, 494.5f, true},
        {SYMB_ITF, "15400141288763", true, 2, 498, false},
        {SYMB_ITF, "15400141288763", false, 2, 498, true},  // not ITF-14 without GS1 rules
        {SYMB_ITF, "123456", true, 2, 2000, true},
        {SYMB_C39, "ABC", true, 3, 2000, true},
    };
    for (const Case &c : cases) {
        View v(c.symbology, c.text);
        v.x = c.x;
        // The last two arguments are the custom range that environment 3 uses; per the cases it
        // accepts 349.5 and 603 but not 349, and C128 "ABC" at 100 passes in environment 0 but
        // fails against it.
        EXPECT_EQ(XDimensionInRange(v.get(), c.gs1, c.env, 350, 600), c.ok)
            << c.symbology << " env " << c.env << " x " << c.x << " gs1 " << c.gs1;
    }
}

TEST(CheckCharsOK, PairsThatCountPerSymbology)
{
    struct Case {
        int32_t symbology;
        check_result first, second;
        bool ok;
    };
    // The cases show which pairs decide: EAN and RSS also need the second pair to match unless it
    // is -2, Code 128 looks at the first pair only, and -1 in the first pair fails as not read.
    const Case cases[] = {
        {SYMB_EAN, {7, 7, 0}, {-2, -2, 0}, true},                                                // no add-on check
        {SYMB_EAN, {7, 7, 0}, {1, 2, 0}, false},                                                 // add-on check wrong
        {SYMB_EAN, {7, 7, 0}, {2, 2, 0}, true},    {SYMB_EAN, {-1, -1, 0}, {-2, -2, 0}, false},  // not read
        {SYMB_RSS, {3, 3, 0}, {4, 5, 0}, false},   {SYMB_C93, {3, 3, 0}, {4, 4, 0}, true},
        {SYMB_C128, {3, 3, 0}, {4, 5, 0}, true},  // only the first pair
        {SYMB_ITF, {3, 4, 0}, {-2, -2, 0}, false},
    };
    for (const Case &c : cases) {
        View v(c.symbology, "12345678");
        v.checks[0] = c.first;
        v.checks[1] = c.second;
        EXPECT_EQ(CheckCharsOK(v.get()), c.ok) << c.symbology << " " << c.first.read << "/" << c.second.read;
    }
}

TEST(GradePasses, GS1MinimumsAndThePassGrade)
{
    struct Case {
        int32_t symbology;
        std::string text;
        bool gs1;
        float grade;
        uint16_t aperture;
        bool ok;
    };
    // GS1 codes under GS1 rules pass from 1.5 whatever the pass grade of 3.5 given below; ITF-14
    // passes from 0.5 only with an aperture above 250; without GS1 rules, or for other codes, the
    // grade must reach 3.5, which 3.5 itself does.
    const Case cases[] = {
        {SYMB_EAN, "5901234123457", true, 1.5f, 150, true},  // even with pass grade 3.5
        {SYMB_EAN, "5901234123457", true, 1.4f, 150, false},  {SYMB_EAN, "5901234123457", false, 1.5f, 150, false},
        {SYMB_ITF, "15400141288763", true, 0.5f, 251, true},  // ITF-14, wide aperture
        {SYMB_ITF, "15400141288763", true, 0.5f, 250, false}, {SYMB_ITF, "15400141288763", true, 1.5f, 250, true},
        {SYMB_ITF, "123456", true, 1.5f, 250, false},         {SYMB_C128, kGs1128, true, 1.5f, 150, true},
        {SYMB_C128, "ABC", true, 3.4f, 150, false},           {SYMB_C39, "ABC", true, 3.5f, 150, true},
    };
    for (const Case &c : cases) {
        View v(c.symbology, c.text);
        v.grade = c.grade;
        v.aperture = c.aperture;
        EXPECT_EQ(GradePasses(v.get(), c.gs1, 3.5f), c.ok) << c.symbology << " " << c.text << " " << c.grade;
    }
}

TEST(RatioOK, WideToNarrowLimits)
{
    struct Case {
        int32_t symbology;
        std::string text;
        bool gs1;
        float ratio;
        bool ok;
    };
    // Code 39 passes at 1.95 and fails at 1.9; ITF-14 fails at 2.2 only under GS1 rules; a plain
    // ITF passes at 2.0 and EAN at 9.0.
    const Case cases[] = {
        {SYMB_C39, "ABC", true, 1.95f, true},
        {SYMB_C39, "ABC", true, 1.9f, false},
        {SYMB_CBAR, "A1B", true, 3.16f, false},
        {SYMB_ITF, "15400141288763", true, 2.2f, false},
        {SYMB_ITF, "15400141288763", false, 2.2f, true},
        {SYMB_ITF, "123456", true, 2.0f, true},
        {SYMB_EAN, "5901234123457", true, 9.0f, true},
    };
    for (const Case &c : cases) {
        View v(c.symbology, c.text);
        v.ratio = c.ratio;
        EXPECT_EQ(RatioOK(v.get(), c.gs1), c.ok) << c.symbology << " " << c.ratio;
    }
}

TEST(SequenceCheck, RepeatsStepsAndDirections)
{
    struct Case {
        const char *name;
        int maskLeft, maskRight, delta, direction, repeat;
        std::vector<std::string> texts;
        std::vector<std::string> errors;
    };
    // Masks drop characters from each end before the number is compared: with 3 left and 1 right,
    // "AB-0105X" gives 105 and "AB-0110Y" gives 110, a step of 5 that matches delta.
    const std::vector<Case> cases = {
        {"repeat 2", 0, 0, 1, 0, 2, {"0001", "0001", "0002", "0002"}, {"", "", "", ""}},
        {"repeat broken", 0, 0, 1, 0, 2, {"0001", "0002"}, {"", "Repeat error"}},
        {"decrementing", 0, 0, 1, 1, 0, {"0011", "0010"}, {"", ""}},
        {"wrong step", 0, 0, 1, 0, 0, {"0011", "0013"}, {"", "Sequential error"}},
        {"masks", 3, 1, 5, 0, 0, {"AB-0105X", "AB-0110Y"}, {"", ""}},
        {"shorter than the masks", 3, 3, 1, 0, 0, {"ABC123DEF", "ABC12"}, {"", "Sequential error"}},
        {"not a number", 0, 0, 1, 0, 0, {"12", "1x"}, {"", "Sequential error"}},
        // SSCCs differ in their last of 18 digits: exact, where doubles would not be.
        {"SSCC", 2, 0, 1, 0, 0, {"00340123450000000017", "00340123450000000018"}, {"", ""}},
        {"SSCC off by one", 2, 0, 1, 0, 0, {"00340123450000000017", "00340123450000000019"}, {"", "Sequential error"}},
        {"SSCC far apart", 2, 0, 1, 0, 0, {"00999999999999999999", "00100000000000000000"}, {"", "Sequential error"}},
    };
    // Check takes the 1-based code number and the text and returns an empty string when the code
    // follows, else the error text; one check runs over all texts of a case, so it carries the
    // previous value.
    for (const Case &c : cases) {
        TSequenceCheck check(c.maskLeft, c.maskRight, c.delta, c.direction, c.repeat);
        for (size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(check.Check(static_cast<int>(i) + 1, QString::fromStdString(c.texts[i])).toStdString(),
                      c.errors[i])
                << c.name << " code " << i + 1;
    }
}

TEST(LabelCheck, ALabelMustHoldItsCodes)
{
    // Two codes per label: label 1 holds 2, label 2 only 1, label 3 holds 3.
    TLabelCheck check(2);
    EXPECT_TRUE(check.Check(1, 1));
    EXPECT_TRUE(check.Check(1, 2));
    // LabelEnded gets the number of codes the ended label held; label 2 ended with 1 of the 2
    // codes per label.
    check.LabelEnded(2);
    EXPECT_TRUE(check.Check(2, 1));
    check.LabelEnded(1);
    EXPECT_FALSE(check.Check(3, 1));  // after an incomplete label
    EXPECT_TRUE(check.Check(3, 2));
    EXPECT_FALSE(check.Check(3, 3));  // one too many
}

// The first interval becomes the reference and later ones may differ by a quarter of it: 100
// allows 75 to 125. A failing interval drops the times so far, so 400 starts anew, 460 - 400 = 60
// is the new reference, and 40 is below 60 × 0.75 = 45.
TEST(TimingCheck, AnIntervalMoreThanAQuarterOffFails)
{
    TTimingCheck t;
    EXPECT_TRUE(t.Check(0));
    EXPECT_TRUE(t.Check(100));   // reference 100
    EXPECT_TRUE(t.Check(225));   // 125: at the limit
    EXPECT_FALSE(t.Check(351));  // 126: off, starts over
    EXPECT_TRUE(t.Check(400));
    EXPECT_TRUE(t.Check(460));   // new reference 60
    EXPECT_FALSE(t.Check(500));  // 40
}
