// The summary view's colour and text rules and the drawing heights.
#include <gtest/gtest.h>

#include "bardraw.h"
#include "summaryrules.h"

#include <string>
#include <vector>

namespace {

// A view with just what the rules read.
struct ViewFixture {
    // The view holds pointers into this fixture's own members, so a fixture must outlive any call
    // that reads its view; a copied fixture's view would still point into the original.
    int32_t symbology = SYMB_EAN;
    traditional_params traditional{};
    std::string textBytes;
    char_array text{};
    std::vector<int32_t> values;
    int_array chars{};
    scan_analysis view{};

    // Data and values are moved into the members before the body runs, so the data() pointers
    // taken below refer to the members' own buffers and not to the arguments. The default ratio of
    // 2.5 is what the ITF captions show as "2.5:1".
    ViewFixture(int symb, double x, double ratio = 2.5, std::string data = {}, std::vector<int32_t> vals = {})
        : symbology(symb), textBytes(std::move(data)), values(std::move(vals))
    {
        traditional.x_dimension = static_cast<float>(x);
        traditional.ratio = static_cast<float>(ratio);
        // Length and capacity both equal the byte count; the rules get no room beyond the data.
        text.length = text.capacity = static_cast<int32_t>(textBytes.size());
        text.bytes = textBytes.data();
        chars.length = chars.capacity = static_cast<int32_t>(values.size());
        chars.values = values.data();
        view.symbology = &symbology;
        view.traditional = &traditional;
        view.text = &text;
        view.chars = &chars;
    }
};

// The micro sign followed by "m", used to build every expected micrometre caption.
const QString um = QStringLiteral("\u00B5m");

} // namespace

// With a pass grade of 1.5, 1.49 fails, 1.5 to 1.99 warn and 2.0 to 4.0 pass; 4.1 and -0.1 fall
// outside every range and stay neutral. For the gain, 0.05 passes, -0.07 and 0.1 warn, 0.11 and
// -1.0 fail, and 1.5 is neutral.
TEST(SummaryRules, RangeColourLaterMatchWins)
{
    struct Case { double grade; int state; };
    // Pass grade 1.5: equal to P is a warning, P + 0.5 a pass.
    for (const Case &c : {Case{0.0, bsFail}, Case{1.49, bsFail}, Case{1.5, bsWarning}, Case{1.99, bsWarning},
                          Case{2.0, bsPass}, Case{4.0, bsPass}, Case{4.1, bsNeutral}, Case{-0.1, bsNeutral}})
        EXPECT_EQ(GradeState(1.5, c.grade), c.state) << c.grade;
    // Bar gain with a tolerance of 10 %.
    for (const Case &c : {Case{0.0, bsPass}, Case{0.05, bsPass}, Case{-0.07, bsWarning}, Case{0.1, bsWarning},
                          Case{0.11, bsFail}, Case{-1.0, bsFail}, Case{1.5, bsNeutral}})
        EXPECT_EQ(GainState(0.1, c.grade), c.state) << c.grade;
    // State 7 with a default-constructed second argument is expected to give the colour with red
    // and blue at 0x80 and green at 0.
    EXPECT_EQ(StateColour(7, {}), QColor(0x80, 0x00, 0x80));
}

// The percentages are the X dimension over a reference: 330 µm for EAN, so 250/330 = 75.8 shows as
// 76% and 665/330 shows as 202%. For ITF-14 and GS1-128 the reference is 1016 µm, so 600 shows as
// 59% and 800 as 79%.
TEST(SummaryRules, XDimensionAgainstGs1Limits)
{
    struct Case {
        int symbology;
        double x;
        std::string data;
        bool genSpec;
        int env;
        QString caption;
        int state;
        QString note;
    };
    // The leading 0x80 byte marks GS1-128 data; the SymbologyNames test shows the same byte giving
    // the "GS1-128" name.
    const std::string itf14 = "12345678901231";
    const std::string gs1128 = std::string("\x80") + "0112345678901231";
    // Rounding goes the operator's way: 263.5 µm shows as 264 µm (80%) and passes, while 240 fails
    // below 248 µm. With EAN, env 2 raises the warning bound to 495 µm; with ITF, env 0 warns
    // above 495 µm. Without genSpec or a symbology, the caption is bare and the state neutral.
    const std::vector<Case> cases = {
        {SYMB_EAN, 250, "", true, 1, "250 " + um + " (76%)", bsWarning, "Warning: < 264 " + um + "/80%"},
        {SYMB_EAN, 330, "", true, 1, "330 " + um + " (100%)", bsPass, ""},
        {SYMB_EAN, 263.5, "", true, 1, "264 " + um + " (80%)", bsPass, ""},
        {SYMB_EAN, 240, "", true, 1, "240 " + um + " (73%)", bsFail, "Error: < 248 " + um + "/75%"},
        {SYMB_EAN, 665, "", true, 1, "665 " + um + " (202%)", bsWarning, "Warning: > 660 " + um + "/200%"},
        {SYMB_EAN, 700, "", true, 1, "700 " + um + " (212%)", bsFail, "Error: > 660 " + um + "/200%"},
        {SYMB_EAN, 400, "", true, 2, "400 " + um + " (121%)", bsWarning, "Warning: < 495 " + um + "/150%"},
        {SYMB_ITF, 1100, itf14, true, 1, "2.5:1, 1100 " + um + " (108%)", bsWarning, "Warning: > 1016 " + um},
        {SYMB_ITF, 1300, itf14, true, 1, "2.5:1, 1300 " + um + " (128%)", bsFail, "Error: > 1225 " + um},
        {SYMB_ITF, 600, itf14, true, 0, "2.5:1, 600 " + um + " (59%)", bsWarning, "Warning: > 495 " + um},
        {SYMB_ITF, 200, itf14, true, 1, "2.5:1, 200 " + um + " (20%)", bsFail, "Error: < 250 " + um},
        {SYMB_C128, 1100, gs1128, true, 1, "1100 " + um + " (108%)", bsFail, "Error: > 1016 " + um},
        {SYMB_C128, 200, gs1128, true, 1, "200 " + um + " (20%)", bsWarning, "Warning: < 250 " + um},
        {SYMB_C128, 150, gs1128, true, 1, "150 " + um + " (15%)", bsFail, "Error: < 170 " + um},
        {SYMB_C128, 800, gs1128, true, 1, "800 " + um + " (79%)", bsPass, ""},
        {SYMB_C128, 200, "abc", false, 1, "200 " + um, bsNeutral, ""},
        {NOSYMB, 200, "", false, 1, "n/a", bsNeutral, ""},
        // A PDF417's module is its X dimension, in either units.
        {SYMB_PDF417, 250, "Lot 4711/B", false, 1, "250 " + um, bsNeutral, ""},
        {SYMB_PDF417, 0, "Lot 4711/B", false, 1, "n/a", bsNeutral, ""},
    };
    // Each case builds its own fixture inside the loop, so the view's pointers are valid for the
    // call. The third field is false here; below, setting it to true switches to inch captions.
    for (const Case &c : cases) {
        ViewFixture f(c.symbology, c.x, 2.5, c.data);
        const TBarText out = ShowXDimension({&f.view, c.genSpec, false, c.env});
        EXPECT_EQ(out.Caption, c.caption) << c.symbology << ' ' << c.x;
        EXPECT_EQ(out.State, c.state) << c.symbology << ' ' << c.x;
        EXPECT_EQ(out.LabelNote, c.note) << c.symbology << ' ' << c.x;
    }
    // 254 µm is exactly 0.01 inch, and 254/330 gives 77%. A PDF417 of 250 µm shows 0.00984 inch,
    // with no percentage.
    ViewFixture imperial(SYMB_EAN, 254);
    EXPECT_EQ(ShowXDimension({&imperial.view, true, true, 1}).Caption, QStringLiteral("0.01\" (77%)"));
    ViewFixture stacked(SYMB_PDF417, 250);
    EXPECT_EQ(ShowXDimension({&stacked.view, false, true, 1}).Caption, QStringLiteral("0.00984\""));
}

TEST(SummaryRules, WideNarrowRatio)
{
    struct Case { int symbology; double ratio; bool genSpec; int state; QString note; };
    // For Code 39, 3.1 only warns against a 3.0 bound, while 3.2 and 1.9 fail. A genSpec ITF fails
    // below 2.25. MSI at 3.5 gets no note.
    for (const Case &c : {Case{SYMB_C39, 3.1, false, bsWarning, "W:N > 3.0:1"}, Case{SYMB_C39, 3.2, false, bsFail, "W:N > 3.1:1"},
                          Case{SYMB_C39, 1.9, false, bsFail, "W:N < 2.0:1"}, Case{SYMB_C39, 2.5, false, bsNeutral, ""},
                          Case{SYMB_ITF, 2.1, true, bsFail, "W:N < 2.25:1"}, Case{SYMB_MSI, 3.5, false, bsNeutral, ""}}) {
        // The X dimension is 600 µm with the same 14 digits for every symbology, so only the ratio
        // and symbology vary.
        ViewFixture f(c.symbology, 600, c.ratio, "12345678901231");
        const TBarText out = ShowXDimension({&f.view, c.genSpec, false, 1});
        EXPECT_EQ(out.State, c.state) << c.ratio;
        EXPECT_EQ(out.LabelNote, c.note) << c.ratio;
    }
    EXPECT_EQ(LabelWithNote("X dimension", "Error: < 170 " + um), "X dimension (Error: < 170 " + um + ")");
    EXPECT_EQ(RatioBarLabel(SYMB_EAN), "X dimension (Magnification)");
    // Every row is named: a PDF417 shows its X dimension, and without a
    // symbology the row keeps its own name.
    EXPECT_EQ(RatioBarLabel(SYMB_PDF417), "X dimension");
    EXPECT_EQ(RatioBarLabel(NOSYMB), "W/N Ratio, X dimension");
}

TEST(SummaryRules, CheckCharacters)
{
    // The captions print each result's first field as r and its second as x. When the third field
    // is 1, the values are printed as characters, so 65 and 66 appear as 'A' and 'B'.
    struct Case { int symbology; check_result a; check_result b; int mode; QString caption; int state; };
    // -2 in both results gives "Not Checked!", and a second result of -2 is left out of an OK
    // caption. A second mismatch is "Addon Parity" for EAN but a plain error for Code 128. Mode -1
    // yields an empty, neutral caption. For MSI, mode 0 reports only the Mod10 symbol check, while
    // mode 1 also reports a Mod11 data error.
    const std::vector<Case> cases = {
        {SYMB_EAN, {-2, -2, 0}, {-2, -2, 0}, 0, "Not Checked!", bsWarning},
        {SYMB_EAN, {7, 7, 0}, {-2, -2, 0}, 0, "OK (7)", bsPass},
        {SYMB_EAN, {7, 7, 0}, {3, 3, 0}, 0, "OK (7, 3)", bsPass},
        {SYMB_EAN, {7, 5, 0}, {3, 3, 0}, 0, "Error (r7, x5)", bsFail},
        {SYMB_EAN, {7, 7, 0}, {3, 4, 0}, 0, "Addon Parity (r3, x4)", bsFail},
        {SYMB_C128, {7, 7, 0}, {3, 4, 0}, 0, "Error (r3, x4)", bsFail},
        {SYMB_C39, {65, 66, 1}, {12, 12, 0}, 1, "OK (12)", bsPass},
        {SYMB_C39, {65, 66, 1}, {12, 12, 0}, 0, "Error (r'A', x'B')", bsFail},
        {SYMB_C39, {5, 5, 0}, {6, 6, 0}, -1, "", bsNeutral},
        {SYMB_MSI, {4, 4, 0}, {9, 9, 0}, 0, "Mod10 Symbol CD OK (4)", bsPass},
        {SYMB_MSI, {4, 4, 0}, {9, 2, 0}, 1, "Mod11 Data CD error (r9, x2)", bsFail},
        {SYMB_MSI, {4, 4, 0}, {9, 2, 0}, 0, "Mod10 Symbol CD OK (4)", bsPass},
        {SYMB_MSI, {4, 1, 0}, {9, 9, 0}, 1, "Mod10 Symbol CD error (r4, x1)", bsFail},
        {SYMB_ITF, {-1, -1, 0}, {-2, -2, 0}, 0, "Error (r-1, x-1)", bsFail},
    };
    for (const Case &c : cases) {
        const check_result checks[2] = {c.a, c.b};
        const TBarText out = ShowCheckCharacters(c.symbology, checks, c.mode);
        EXPECT_EQ(out.Caption, c.caption) << c.symbology << ' ' << c.a.read << ' ' << c.b.read;
        EXPECT_EQ(out.State, c.state) << c.symbology << ' ' << c.a.read << ' ' << c.b.read;
    }
}

TEST(SummaryRules, MarginsAndListBars)
{
    struct Case { int status; float measured; QString caption; int state; };
    // Measured 11.2 shows as "=11" but 10.5 keeps its decimal. Status 9, which no other case uses,
    // gives "failure (9)" with the bare state 4.
    for (const Case &c : {Case{0, 11.2f, "OK:    =11 ( >=11)", bsPass}, Case{2, 4.0f, "Error: = 4 ( < 11)", bsFail},
                          Case{3, 20, "OK:   >=20 ( >=11)", bsPass}, Case{4, 10.5f, "Warning: =10.5 ( <=11)", bsWarning},
                          Case{1, 0, "Scan too slow", bsFail}, Case{5, 0, "Not checked", bsNeutral},
                          Case{9, 0, "failure (9)", 4}}) {
        // Every case starts from a zeroed margin_info with a required margin of 11.
        margin_info m{};
        m.required = 11;
        m.measured = c.measured;
        m.status = c.status;
        const TBarText out = ShowMargin(m);
        EXPECT_EQ(out.Caption, c.caption);
        EXPECT_EQ(out.State, c.state);
    }
    // In these cases the filled bars share 300 of the 566: "1" against "2..9" weighs 3 to 4, so
    // the first gets 300 × 3/7 = 128.6, shown as 128, and the second gets the remaining 172.
    EXPECT_EQ(ListBarWidths(566, "1-3", ""), std::make_pair(300, 0));
    EXPECT_EQ(ListBarWidths(566, "1", "2..9"), std::make_pair(128, 172)); // one digit weighs as three
    EXPECT_EQ(ListBarWidths(566, "", ""), std::make_pair(0, 0));
}

TEST(SummaryRules, SymbologyNames)
{
    // Both fixtures hold the same character values; only the leading byte of the data and the
    // third argument differ, and those choose between the GS1 name and the Kraft name.
    ViewFixture gs1(SYMB_C128, 500, 0, std::string("\x80") + "01", {208, 1, 2});
    EXPECT_EQ(SummarySymbologyName(&gs1.view, nullptr, true), "GS1-128"); // before the Kraft names
    ViewFixture kraft(SYMB_C128, 500, 0, "ab", {208, 1, 2});
    EXPECT_EQ(SummarySymbologyName(&kraft.view, nullptr, false), "Kraft Tassimo C128");
    ViewFixture itf(SYMB_ITF, 500, 2.5, "12345678901231");
    EXPECT_EQ(SummarySymbologyName(&itf.view, nullptr, true), "ITF-14");
    EXPECT_EQ(SummarySymbologyName(&itf.view, nullptr, false), "ITF");
    ViewFixture none(NOSYMB, 0);
    EXPECT_EQ(SummarySymbologyName(&none.view, nullptr, false), "Not decoded");
}

TEST(BarDrawing, Heights)
{
    struct Case { int symbology; const char *group; int bottom; };
    // With a height of 200, symbology 0 ends its plain and edge-marked groups at 158, and its
    // "|||>" and digit groups at 148. Symbology 4, and -1, end at 170.
    for (const Case &c : {Case{0, "||", 158}, Case{0, "<||", 158}, Case{0, "||>", 158}, Case{0, "|||>", 148},
                          Case{0, "5", 148}, Case{4, "||", 170}, Case{-1, "||", 170}})
        EXPECT_EQ(BarBottom(c.symbology, QString::fromLatin1(c.group), 200), c.bottom) << c.group;

    // BarTop records an add-on in the flag it is given, and later calls read that flag. So after "
    // +" sets it, "7" also starts at 25; the order of these calls matters.
    bool addOn = false;
    EXPECT_EQ(BarTop(0, "LM", addOn, 200), 0);
    EXPECT_EQ(BarTop(0, " +", addOn, 200), 25);
    EXPECT_TRUE(addOn);
    EXPECT_EQ(BarTop(0, "7", addOn, 200), 25);
    bool other = false;
    // For symbology 4, " +" neither lowers the top nor sets the flag.
    EXPECT_EQ(BarTop(4, " +", other, 200), 0);
    EXPECT_FALSE(other);
}
