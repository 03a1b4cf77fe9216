// The result views' rules over small hand-made stores, where a table of
// cases shows each rule's edges: the pass/fail verdict and its quiet-zone
// allowance, the structure and details texts, the profile's grade bands and
// the traditional verdict and gauge.
#include <gtest/gtest.h>

#include <QColor>

#include <cmath>
#include <vector>

#include "detailsrules.h"
#include "dimensionalrules.h"
#include "passfailrules.h"
#include "profilerules.h"
#include "Colors.h"
#include "TextFormat.h"
#include "settings.h"
#include "settings_fixture.h"
#include "traditionalrules.h"

namespace {

// A store of `count` scans with every record the views read, all zero but
// what a test sets.
struct FakeStore {
    // Builds a store of count scans plus one extra view record: views[0] and its decode, grade,
    // traditional and text records are reached only through store.views, while slot i reads
    // views[i + 1]. So in the tests below index 0 of grades and params is the average's record,
    // and index i + 1 is scan i's record.
    explicit FakeStore(int count, int limit)
    {
        // Decodes, element lists and slots need one entry per scan. Every per-view vector needs
        // count + 1 entries, because view 0 has no slot.
        const size_t n = static_cast<size_t>(count);
        decodes.resize(n);
        lists.resize(n);
        views.resize(n + 1);
        params.resize(n + 1);
        grades.resize(n + 1);
        traditional.resize(n + 1);
        texts.resize(n + 1);
        slots.resize(n);
        // The loop runs to i <= n so the extra view is wired too. Each view gets its own records
        // but shares the one symbology field. Every view starts with decode grade 4, the top of
        // the grade bands tested below, so no rule sees a failed decode unless a test lowers it.
        for (size_t i = 0; i <= n; ++i) {
            views[i].decodability = &params[i];
            views[i].grades = &grades[i];
            views[i].traditional = &traditional[i];
            views[i].text = &texts[i];
            views[i].symbology = &symbology;
            grades[i].decode = 4;
        }
        // Slot i points at its own decode and element list and at view i + 1. The 0xFFFF group is
        // the untouched default; with it, scan 1 of 1 reads as Row 1 in the details line, while a
        // group of 2 reads as Row 3.
        for (size_t i = 0; i < n; ++i) {
            slots[i].decode = &decodes[i];
            slots[i].elements = &lists[i];
            slots[i].view = &views[i + 1];
            slots[i].group = 0xFFFF;
        }
        // The converter spans 0 to 10000 unless a test moves it, so a stored value of 7000 shows
        // as 70 %.
        reader.admin = 0;
        reader.admax = 10000;
        // Count, capacity and limit are narrowed to the store's 16-bit fields. A count below the
        // limit tells the rules that more scans are still to come.
        store.count = static_cast<uint16_t>(count);
        store.capacity = static_cast<uint16_t>(count);
        store.limit = static_cast<uint16_t>(limit);
        store.slots = slots.data();
        store.views = views.data();
        store.reader = &reader;
    }
    // A margin status of 2 is what the quiet-zone rules count as a failure. Side 0 prints as L and
    // side 1 as R, so FailMargin(1, 0) shows as 2L.
    void FailMargin(int scan, int side) { lists[static_cast<size_t>(scan)].margins[side].status = 2; }

    // Every view points at this one field, so changing it changes the symbology of every scan's
    // view at once.
    int32_t symbology = SYMB_EAN;
    std::vector<scan_decode> decodes;
    std::vector<element_list> lists;
    std::vector<scan_analysis> views;
    std::vector<decode_params> params;
    std::vector<profile_grades> grades;
    std::vector<traditional_params> traditional;
    std::vector<char_array> texts;
    std::vector<scan_slot> slots;
    reader_record reader{};
    polyscan store{};
};

TEST(PassFailRules, MarginFailuresAllowedByThePassGrade)
{
    struct Case {
        double pass;
        int count;
        bool single;
        int allowed;
    } cases[] = {{1.5, 10, false, 6}, {1.5, 10, true, 0}, {4.0, 10, false, 0}, {0.0, 5, false, 5}, {2.5, 3, false, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(AllowedMarginFailures(c.pass, c.count, c.single), c.allowed) << c.pass << ' ' << c.count;
}

TEST(PassFailRules, QuietZoneVerdictOverTheScans)
{
    // Ten scans at pass grade 1.5: six with a failed margin still pass,
    // the seventh fails the code.
    FakeStore six(10, 10);
    // Scans 0 to 5 each fail one margin, alternating left and right. Failing scan 1's left margin
    // as well gives seven failed margins on six scans. The allowance counts scans, not margins, so
    // the verdict stays OK.
    for (int n = 0; n < 6; ++n)
        six.FailMargin(n, n % 2);
    six.FailMargin(1, 0);
    TQuietZoneVerdict verdict = ShowQuietZones(&six.store, 1.5, false, false);
    EXPECT_TRUE(verdict.Pass);
    EXPECT_EQ(verdict.Text, QStringLiteral("Quiet zones:  1L  2L  2R 3L  4R 5L  6R OK"));
    // A failed margin on scan 10 makes seven failing scans, one more than the six allowed, and the
    // verdict turns to Error.
    six.FailMargin(9, 1);
    EXPECT_EQ(ShowQuietZones(&six.store, 1.5, false, false).Text.right(6), QStringLiteral(" Error"));
    // A single infringement fails when the setting says so.
    FakeStore one(10, 10);
    one.FailMargin(4, 1);
    EXPECT_EQ(ShowQuietZones(&one.store, 1.5, true, false).Text, QStringLiteral("Quiet zones:  5R Error"));
    // The fourth argument swaps the listing for the short target wording with no scan numbers.
    EXPECT_EQ(ShowQuietZones(&one.store, 1.5, true, true).Text, QStringLiteral("Quiet Zones:  FAIL"));

    // A limit of 1: the first scan's margins alone, no scan numbers.
    FakeStore single(1, 1);
    EXPECT_EQ(ShowQuietZones(&single.store, 1.5, false, false).Text, QStringLiteral("Quiet zones:  OK"));
    single.FailMargin(0, 0);
    EXPECT_EQ(ShowQuietZones(&single.store, 1.5, false, false).Text, QStringLiteral("Quiet zones:  Error"));
}

// The pass grade is 1.5 and each case sets only the average's grade (grades[0]). A grade equal to
// the pass grade passes, as the 1.5 case shows. The verdict is coloured only once the count
// reaches the limit.
TEST(PassFailRules, VerdictAndInstruction)
{
    TVerifierSettings settings;
    settings.PassGrade.Text = QStringLiteral("1.5");
    settings.StandardIsAnsi = 0;
    struct Case {
        int count, limit;
        double grade;
        bool target;
        const char *verdict, *grade_text, *instruction;
        bool coloured;
    } cases[] = {
        {3, 5, 2.0, false, "Pass", "Grade 2.0", "Scan 3 of 5. Please scan code 2 more times.", false},
        {4, 5, 1.0, false, "Fail", "Grade 1.0", "Scan 4 of 5. Please scan code once more.", false},
        {5, 5, 1.5, false, "Pass", "Grade 1.5", "To scan another code, press the 'Delete' key.", true},
        {1, 1, 1.4, true, "Print Quality: FAIL", "", "Scan a Code.", true},
    };
    // The instruction counts the scans still to do: 3 of 5 leaves "2 more times" and 4 of 5 leaves
    // "once more". Target mode on a full store of one gives the print-quality wording and no grade
    // text.
    for (const Case &c : cases) {
        FakeStore fake(c.count, c.limit);
        fake.grades[0].scan_grade = static_cast<float>(c.grade);
        const TPassFailView view = PassFailView(&fake.store, settings, c.target, {});
        EXPECT_EQ(view.Verdict, QString::fromLatin1(c.verdict));
        EXPECT_EQ(view.Grade, QString::fromLatin1(c.grade_text));
        EXPECT_EQ(view.Instruction, QString::fromLatin1(c.instruction));
        EXPECT_EQ(view.VerdictColoured, c.coloured);
        EXPECT_EQ(view.Caption, view.Verdict);
        EXPECT_EQ(view.VerdictState, c.grade < 1.5 ? bsFail : bsPass);
    }
}

// In standard mode, the third argument picks the state of a ratio warning: 0 fails it, 1 warns and
// 2 passes. Target mode folds everything into a single Format PASS or FAIL.
TEST(PassFailRules, FindingsLineReadsTheSummaryStates)
{
    TSummaryStates ratioWarning;
    ratioWarning.Ratio = bsWarning;
    ratioWarning.RatioLabel = QStringLiteral("W/N Ratio");
    ratioWarning.RatioCaption = QStringLiteral("2.1:1");
    // The target mode passes a warning.
    EXPECT_EQ(ShowMisc(ratioWarning, true, 1).Text, QStringLiteral("Format: PASS"));
    // The standard mode names it, in the colour the setting chooses.
    const int states[3] = {bsFail, bsWarning, bsPass};
    for (int warnings = 0; warnings < 3; ++warnings) {
        const TMiscFinding finding = ShowMisc(ratioWarning, false, warnings);
        EXPECT_TRUE(finding.Shown);
        EXPECT_EQ(finding.Text, QStringLiteral("Warning! W/N Ratio: 2.1:1. "));
        EXPECT_EQ(finding.State, states[warnings]);
    }
    // The findings come in a fixed order: ratio warning, check digit, plug-in data content, then
    // structure. Any failing finding makes the whole line fail, even when the setting would only
    // pass a warning.
    TSummaryStates everything = ratioWarning;
    everything.Check = bsFail;
    everything.StructureThis = bsFail;
    everything.PluginStates = {1, 0, 2};
    const TMiscFinding all = ShowMisc(everything, false, 2);
    EXPECT_EQ(all.Text, QStringLiteral("Warning! W/N Ratio: 2.1:1. CD Error. Data Content error. Structure fail: "));
    EXPECT_EQ(all.State, bsFail);
    EXPECT_EQ(ShowMisc(everything, true, 1).Text, QStringLiteral("Format: FAIL"));
    // All well: nothing shown in the standard mode.
    TSummaryStates good;
    good.Ratio = bsPass;
    good.Check = bsPass;
    good.PluginStates = {1, 2};
    EXPECT_FALSE(ShowMisc(good, false, 1).Shown);
    EXPECT_EQ(ShowMisc(good, true, 1).Text, QStringLiteral("Format: PASS"));
}

// Scan index 1 reports its two error bits by name, in ascending bit order. The header numbers
// scans from 1 and counts against the limit (3), not the count (2). An index past the count gives
// no header.
TEST(StructureRules, NamesTheSetErrorBits)
{
    FakeStore fake(2, 3);
    fake.decodes[1].errors = 0x80000 | 0x400000;
    const TStructureView view = StructureView(&fake.store, 1);
    EXPECT_EQ(view.Errors, QStringList({QStringLiteral("Incorrect Check Character"), QStringLiteral("Quiet zone infringement")}));
    EXPECT_EQ(view.Header, QStringLiteral("Scan 2 of 3: "));
    EXPECT_TRUE(StructureView(&fake.store, 0).Errors.isEmpty());
    EXPECT_TRUE(StructureView(&fake.store, 2).Header.isEmpty());
}

// A set bit is named rather than reported as an unknown number. Several bits are joined with a
// comma in ascending bit order.
TEST(DetailsRules, FailureTextNamesTheErrorBits)
{
    EXPECT_EQ(DecodeFailureText(0), QStringLiteral("Decode OK"));
    // Not "Unknown Decode Failure: 524288".
    EXPECT_EQ(DecodeFailureText(524288), QStringLiteral("Incorrect Check Character"));
    EXPECT_EQ(DecodeFailureText(0x400000 | 0x4000000), QStringLiteral("Quiet zone infringement, Negative Image"));
}

// The converter span is again 10000 but starts at 1000. So rmin 1500 is (1500 - 1000) / 10000 = 5
// %, rmax 8500 is 75 % and the threshold 5000 is 40 %.
TEST(DetailsRules, PercentCellsAreOnTheCoresScale)
{
    TVerifierSettings settings;
    settings.StandardIsAnsi = 0;
    FakeStore fake(1, 1);
    // The converter starts at 1000: levels are offset by it, contrasts are
    // not, as the core grades them (a contrast of 7000 in a span of 10000
    // is 70 %, an A).
    fake.reader.admin = 1000;
    fake.reader.admax = 11000;
    // Both the average's record and scan 0's record get the same values, so whichever one a cell
    // reads, the expected texts hold.
    for (size_t v : {size_t{0}, size_t{1}}) {
        decode_params &p = fake.params[v];
        p.rmin = 1500;
        p.rmax = 8500;
        p.global_threshold = 5000;
        p.symbol_contrast = 7000;
        p.ecmin = 3760;
        p.modulation = 0.376f;
        p.defects = 0.1f;
        p.decodability = 0.62f;
        p.threshold_margin = 0.6f;
    }
    TDetailsView view = DetailsView(&fake.store, 0, settings);
    EXPECT_EQ(view.Grid[2][2], QStringLiteral("5%"));
    EXPECT_EQ(view.Grid[3][2], QStringLiteral("75%"));
    EXPECT_EQ(view.Grid[4][2], QStringLiteral("40%"));
    EXPECT_EQ(view.Grid[5][2], QStringLiteral("--"));
    EXPECT_EQ(view.Grid[6][2], QStringLiteral("70%"));  // R(69.5), halves to even
    EXPECT_EQ(view.Grid[7][2], QStringLiteral("37%"));  // R(37.6 - 0.5)
    EXPECT_EQ(view.Grid[9][2], QStringLiteral("11%"));  // R(10) + 0.5, formatted
    // Fractional grades: one decimal and no half-grade allowance.
    fake.store.flags = POLYSCAN_FRACGRADES;
    fake.params[0].threshold_margin = -0.25f;
    view = DetailsView(&fake.store, 0, settings);
    EXPECT_EQ(view.Grid[6][2], QStringLiteral("70.0%"));
    EXPECT_EQ(view.Grid[8][2], QStringLiteral("37.6%"));
    EXPECT_EQ(view.Grid[5][2], QStringLiteral("-25.0%"));
    EXPECT_EQ(view.Grid[5][4], QStringLiteral("--"));
    // No reader record: the core's full range.
    fake.store.reader = nullptr;
    view = DetailsView(&fake.store, 0, settings);
    EXPECT_EQ(view.Grid[6][2], Format(QStringLiteral("%.1f%%"), {7000 * 100.0 / 65280}));
}

// The eight grades given fill the eight bars of a series. The average's overall grade of 2 is at
// or above the pass grade of 1.5, so its bar takes the pass colour. Scan 1's overall grade of 1
// shows as a whole "1".
TEST(DetailsRules, GradesSeriesAndScanLine)
{
    TVerifierSettings settings;
    settings.PassGrade.Text = QStringLiteral("1.5");
    settings.StandardIsAnsi = 0;
    FakeStore one(1, 1);
    one.grades[0] = {4, 4, 4, 3, 2, 4, 4, 2};
    one.grades[1] = {4, 4, 4, 1, 1, 4, 4, 1};
    one.decodes[0].symbology = SYMB_C128;
    one.decodes[0].dflags = 0x2;
    TDetailsView view = DetailsView(&one.store, 0, settings);
    // One scan: the average's bars only.
    ASSERT_EQ(view.AverageSeries.size(), 8);
    EXPECT_TRUE(view.ScanSeries.isEmpty());
    EXPECT_EQ(view.AverageSeries.last().Label, QStringLiteral("Overall Grade"));
    EXPECT_EQ(view.AverageSeries.last().Colour, ColorRefToQColor(static_cast<uint32_t>(settings.PassColour)));
    EXPECT_EQ(view.Grid[1][1], QStringLiteral("2.0"));
    EXPECT_EQ(view.Grid[1][3], QStringLiteral("1"));  // whole grades without the fractional flag
    EXPECT_EQ(view.ScanLine, QStringLiteral("Code 128 - Scan 1 of 1: Row 1 (Reverse). Decode OK"));
    EXPECT_EQ(view.ScanChoice, QStringLiteral("Show scan 1 of 1"));

    // With two scans the chart adds a scan series. An average of 1.4 is below 1.5, so its overall
    // bar takes the fail colour. Symbology 42 has no name, so it shows as Unknown (42).
    FakeStore two(2, 2);
    two.grades[0].scan_grade = 1.4f;
    two.decodes[1].symbology = 42;
    two.decodes[1].errors = 0x80000;
    two.slots[1].group = 2;
    view = DetailsView(&two.store, 1, settings);
    ASSERT_EQ(view.ScanSeries.size(), 8);
    EXPECT_EQ(view.AverageSeries.last().Colour, ColorRefToQColor(static_cast<uint32_t>(settings.FailColour)));
    EXPECT_EQ(view.ScanLine, QStringLiteral("Unknown (42) - Scan 2 of 2: Row 3 (Forward). Incorrect Check Character"));
    // The ANSI setting writes a grade as a letter with the number after it: 1.4 becomes "D (1.4)".
    settings.StandardIsAnsi = 1;
    EXPECT_EQ(DetailsView(&two.store, 1, settings).Grid[1][1], QStringLiteral("D (1.4)"));
}

// Fractional mode gives halves between the bands, such as 0.175 giving 3.5. Whole mode drops the
// half, so 3.5 becomes 3 and 2.5 becomes 2. Any ratio above 0.3 gives 0.
TEST(ProfileRules, GradeBands)
{
    struct Case {
        double ratio;
        double fractional, whole;
    } defects[] = {{0.15, 4, 4}, {0.175, 3.5, 3}, {0.2, 3, 3}, {0.225, 2.5, 2}, {0.3, 1, 1}, {0.31, 0, 0}};
    for (const Case &c : defects) {
        EXPECT_DOUBLE_EQ(DefectGrade(c.ratio, true), c.fractional) << c.ratio;
        EXPECT_DOUBLE_EQ(DefectGrade(c.ratio, false), c.whole) << c.ratio;
    }
    struct Contrast {
        int contrast;
        double fractional, whole;
    } contrasts[] = {{70, 4, 4}, {69, 3.9, 3}, {55, 3, 3}, {40, 2, 2}, {30, 1.5, 1}, {10, 0.5, 0}};
    for (const Contrast &c : contrasts) {
        EXPECT_DOUBLE_EQ(StaticContrastGrade(c.contrast, true), c.fractional) << c.contrast;
        EXPECT_DOUBLE_EQ(StaticContrastGrade(c.contrast, false), c.whole) << c.contrast;
    }
    TVerifierSettings settings;
    settings.StandardIsAnsi = 0;
    EXPECT_EQ(StaticContrastText(69, true, settings), QStringLiteral("Contrast=69%, 3.9"));
    EXPECT_EQ(StaticContrastText(69, false, settings), QStringLiteral("Contrast=69%, 3"));
}

// The statistics are the mean and the population deviation of the samples in range: 20 and 30 give
// 25.00 (5.00). An empty range counts 0, and a range wider than the data takes all four samples.
TEST(ProfileRules, StretchStatisticsAndTopAxis)
{
    const QList<QPointF> samples = {{0, 10}, {1, 20}, {2, 30}, {3, 40}};
    const TStretchStatistics s = StretchStatistics(samples, 0.6, 3.4);
    EXPECT_EQ(s.Count, 2); // samples 1 and 2
    EXPECT_EQ(s.Minimum, 20);
    EXPECT_EQ(s.Maximum, 30);
    EXPECT_EQ(s.Text, QStringLiteral("2: 25.00 (5.00)"));
    EXPECT_EQ(StretchStatistics(samples, 3, 3).Count, 0);
    EXPECT_EQ(StretchStatistics(samples, -5, 99).Count, 4);
    // The length is the sample span times the sample size: 1000 × 0.025 = 25.00 mm. In inches,
    // 1016 × 0.025 = 25.4 mm, which prints as 1.00".
    EXPECT_EQ(TopAxisTitle(0, 1000, 0.025, false), QStringLiteral("Millimetres (Overall length: 25.00mm)"));
    EXPECT_EQ(TopAxisTitle(0, 1016, 0.025, true), QStringLiteral("Inches (Overall length: 1.00\")"));
}

// The mouse on the profile chart: a plot 400 pixels wide from x = 100
// showing samples 0 to 1000, 2.5 samples a pixel.
TEST(ProfileRules, DragsZoomUndoOrDoNothing)
{
    // Pixel x maps to (x - 100) × 2.5, so a drag from 140 to 300 zooms to samples 100 to 500. A
    // drag to the left, or well upwards, undoes a zoom. A drag smaller than the minimum in width
    // does nothing. Ends past the plot are clamped to 0 and 1000.
    const TProfileFrame frame{QRectF(100, 50, 400, 200), 0, 1000};
    struct Case {
        const char *what;
        QPointF start, end;
        TDragAction action;
        double from, to;
    } cases[] = {
        {"a box to the lower right", {140, 60}, {300, 200}, TDragAction::Zoom, 100, 500},
        {"a box a little upwards still zooms", {140, 100}, {300, 90}, TDragAction::Zoom, 100, 500},
        {"to the left", {300, 60}, {260, 200}, TDragAction::Undo, 0, 0},
        {"upwards", {140, 200}, {300, 60}, TDragAction::Undo, 0, 0},
        {"a click", {140, 60}, {150, 70}, TDragAction::None, 0, 0},
        {"too narrow a box", {140, 60}, {150, 200}, TDragAction::None, 0, 0},
        {"beyond the plot stops at the profile's ends", {20, 60}, {700, 200}, TDragAction::Zoom, 0, 1000},
    };
    for (const Case &c : cases) {
        const TProfileDrag drag = ProfileDrag(frame, 1000, c.start, c.end);
        EXPECT_EQ(drag.Action, c.action) << c.what;
        if (c.action == TDragAction::Zoom) {
            EXPECT_DOUBLE_EQ(drag.From, c.from) << c.what;
            EXPECT_DOUBLE_EQ(drag.To, c.to) << c.what;
        }
    }
    // Zoomed in to two samples: a box never shows less than one, nor ends
    // beyond the last.
    const TProfileDrag narrow = ProfileDrag({QRectF(100, 50, 400, 200), 10, 12}, 1000, {150, 60}, {170, 200});
    EXPECT_DOUBLE_EQ(narrow.To - narrow.From, 1);
    EXPECT_DOUBLE_EQ(narrow.From, 10.25);
    const TProfileDrag end = ProfileDrag({QRectF(100, 50, 400, 200), 998, 1000}, 1000, {480, 60}, {500, 200});
    EXPECT_DOUBLE_EQ(end.From, 999);
    EXPECT_DOUBLE_EQ(end.To, 1000);

    // The track bar follows the zoom and gives it back.
    struct Track {
        int count;
        double width;
        int position;
    } tracks[] = {{1000, 1000, 0}, {1000, 1, 1000}, {1001, 501, 500}, {1001, 751, 250}, {1, 1, 0}};
    for (const Track &t : tracks) {
        EXPECT_EQ(ZoomTrackPosition(t.count, t.width), t.position) << t.count << " " << t.width;
        EXPECT_EQ(ZoomWidth(t.count, t.position), t.width) << t.count << " " << t.position;
    }

    // The right button moves the samples in view, keeping their number,
    // within the profile.
    const TProfileFrame zoomed{QRectF(100, 50, 400, 200), 100, 300};
    struct Pan {
        double dx, from;
    } pans[] = {{40, 80}, {-40, 120}, {2000, 0}, {-2000, 800}};
    for (const Pan &pan : pans) {
        const TProfileFrame moved = PannedFrame(zoomed, 1000, pan.dx);
        EXPECT_DOUBLE_EQ(moved.From, pan.from) << pan.dx;
        EXPECT_DOUBLE_EQ(moved.To - moved.From, 200) << pan.dx;
    }
}

// A click names the series under the mouse and the point: the plot is 200
// by 100 pixels, half a sample and one percent a pixel.
TEST(ProfileRules, ClickNamesTheSeriesAndPoint)
{
    // Each pixel is half a sample across, and y counts down from 100 %. So (20, 70) is sample 10
    // at 30 %, on the reflectance step's low side. A point between samples goes to the nearer one:
    // 20.8 is sample 10 and 21.2 is sample 11.
    TProfileView view;
    for (int x = 0; x < 100; ++x)
        view.Reflectance.append({static_cast<double>(x), x < 50 ? 30.0 : 70.0});
    view.RMin = {{0, 10}, {100, 10}};
    view.RMax = {{0, 90}, {100, 90}};
    view.Threshold = {{0, 50}, {100, 50}};
    view.Defects = {{{0, 0}, {}}, {{20, 5}, {}}, {{40, 3}, {}}, {{60, 0}, {}}};
    view.Modulation = {{60, 0}, {80, 40}, {100, 0}};
    view.Margins = {{0, 100}, {5, 0}};
    view.SampleCount = 100;
    const TProfileFrame frame{QRectF(0, 0, 200, 100), 0, 100};
    struct Case {
        QPointF at;
        bool defects, modulation;
        const char *series;
        int index;
    } cases[] = {
        {{20, 70}, false, false, "Reflectance", 10},
        {{20.8, 71}, false, false, "Reflectance", 10},
        {{21.2, 69}, false, false, "Reflectance", 11},
        {{30, 90}, false, false, "RMin", 0},
        {{150, 89}, false, false, "RMin", 1},
        {{150, 10}, false, false, "RMax", 1},
        // Where the threshold crosses the profile's step it is on top.
        {{99, 50}, false, false, "Threshold", 0},
        {{60, 98}, true, false, "Defects", 2},
        {{60, 98}, false, false, "", -1},
        {{160, 70}, false, true, "Modulation", 1},
        {{4, 40}, false, false, "Margins", 0},
        {{250, 70}, true, true, "", -1},
    };
    // Defects and modulation are hit only when their flags are on; with defects off, the same
    // point hits nothing. The margins series is hit at sample 2, where its line from 100 down to 0
    // passes 60 %. A point outside the plot hits nothing even with every series on.
    for (const Case &c : cases) {
        const TSeriesHit hit = ProfileSeriesAt(view, frame, c.at, c.defects, c.modulation);
        EXPECT_EQ(hit.Title, QString::fromLatin1(c.series)) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(hit.Index, c.index) << c.at.x() << "," << c.at.y();
    }
    EXPECT_EQ(SeriesClickText({QStringLiteral("Reflectance"), 10}), QStringLiteral("Reflectance: 10"));
}

namespace {

// Shoelace formula: the index wraps, so the last edge closes the polygon. The absolute value makes
// the result the same for either winding. An empty polygon never enters the loop and gives 0.
double Area(const QPolygonF &polygon)
{
    double twice = 0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2;
}

}  // namespace

// The details chart turned: face on its front is the area and its depth
// unseen; turned, its back goes up and to the right, the bars show their
// tops and right ends, and the whole box still fits the area; a quarter turn
// either way flattens the front.
TEST(DetailsRules, TurnedChartGeometry)
{
    // Angles of 360 and 360 face the chart head on. The unit cube's front maps onto the area, with
    // y going up, and depth moves no point. So a bar's front covers 0.75 of the width by 0.1 of
    // the height, which is 9000 square pixels, and its top and side have no area.
    const QRectF area(10, 20, 400, 300);
    const TChartProjection face({360, 360}, area, 0.25);
    EXPECT_EQ(face.Map(0, 0, 0), area.bottomLeft());
    EXPECT_EQ(face.Map(1, 1, 0), area.topRight());
    EXPECT_EQ(face.Map(0.5, 0.5, 1), face.Map(0.5, 0.5, 0));
    const TBarFaces flat = BarFaces(face, 0, 0.75, 0.1, 0.2);
    EXPECT_NEAR(Area(flat.Front), 0.75 * 400 * 0.1 * 300, 1e-6);
    EXPECT_NEAR(Area(flat.Top), 0, 1e-9);
    EXPECT_NEAR(Area(flat.Side), 0, 1e-9);

    // Turned 30 degrees each way, depth moves points up and to the right. Bit 0 of each corner
    // index picks x, bit 1 picks y and bit 2 picks z, so the loop covers all eight corners. The
    // bounding box must fit the area within 1e-6 for rounding.
    const TChartProjection turned({330, 330}, area, 0.25);
    const QPointF front = turned.Map(0, 0, 0), back = turned.Map(0, 0, 1);
    EXPECT_GT(back.x(), front.x());
    EXPECT_LT(back.y(), front.y());
    QPolygonF corners;
    for (int corner = 0; corner < 8; ++corner)
        corners << turned.Map(corner & 1, (corner >> 1) & 1, (corner >> 2) & 1);
    const QRectF outline = corners.boundingRect();
    EXPECT_TRUE(area.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(outline)) << outline.left() << " " << outline.top();
    // As large as it goes: it touches two opposite sides.
    EXPECT_TRUE(std::abs(outline.width() - area.width()) < 1e-6 || std::abs(outline.height() - area.height()) < 1e-6);
    const TBarFaces bar = BarFaces(turned, 0, 0.75, 0.1, 0.2);
    EXPECT_GT(Area(bar.Top), 1);
    EXPECT_GT(Area(bar.Side), 1);
    EXPECT_LT(Area(bar.Front), Area(flat.Front));
    EXPECT_GT(bar.Side.boundingRect().right(), bar.Front.boundingRect().right());
    EXPECT_LT(bar.Top.boundingRect().top(), bar.Front.boundingRect().top());

    // At 270 the front turns edge on and x stops moving the point. With the other angle at 270, y
    // stops moving it instead.
    const TChartProjection side({270, 360}, area, 0.25);
    EXPECT_NEAR(side.Map(0, 0.5, 0).x(), side.Map(1, 0.5, 0).x(), 1e-9);
    const TChartProjection above({360, 270}, area, 0.25);
    EXPECT_NEAR(above.Map(0.5, 0, 0).y(), above.Map(0.5, 1, 0).y(), 1e-9);
    // Beyond the track bars' range the turn stops at its ends.
    EXPECT_EQ(TChartProjection({400, 200}, area, 0.25).Map(0.3, 0.7, 0.5),
              TChartProjection({360, 270}, area, 0.25).Map(0.3, 0.7, 0.5));

    // The marks: the average's tenth where it has one, the scan's whole.
    struct Mark {
        double grade;
        bool average;
        const char *text;
    } marks[] = {{3.5, true, "3.5"}, {4, true, "4"}, {3.5, false, "4"}, {2.4, false, "2"}, {0, true, "0"}};
    for (const Mark &m : marks)
        EXPECT_EQ(GradeMarkText(m.grade, m.average), QString::fromLatin1(m.text)) << m.grade;
}

// With zero tolerance, a gain of 0 already counts as shrinkage and any positive gain as growth.
// With a tolerance of 0.2, a gain of exactly ±0.2 still passes. A low PCS is reported before a
// zero decode grade's bad structure.
TEST(TraditionalRules, VerdictReasons)
{
    struct Case {
        float gain, tolerance, pcs, minPcs, decode;
        QStringList reasons;
    } cases[] = {
        {0, 0, 0.9f, 0.75f, 4, {QStringLiteral("Bar Shrinkage")}},
        {0.1f, 0, 0.9f, 0.75f, 4, {QStringLiteral("Bar Growth")}},
        {0.1f, 0.2f, 0.9f, 0.75f, 4, {}},
        {0.2f, 0.2f, 0.9f, 0.75f, 4, {}},
        {-0.21f, 0.2f, 0.9f, 0.75f, 4, {QStringLiteral("Bar Shrinkage")}},
        {0, 0.2f, 0.5f, 0.75f, 0, {QStringLiteral("PCS= 50% (< 75%)."), QStringLiteral("Bad structure")}},
    };
    for (const Case &c : cases) {
        traditional_params t{};
        t.bar_gain = c.gain;
        t.print_tolerance = c.tolerance;
        t.pcs = c.pcs;
        t.min_pcs = c.minPcs;
        profile_grades g{};
        g.decode = c.decode;
        scan_analysis view{};
        view.traditional = &t;
        view.grades = &g;
        EXPECT_EQ(TraditionalFailures(view), c.reasons) << c.gain << ' ' << c.tolerance;
    }
}

// The zones run from 0 (shrinkage fail) through 2 (pass) to 4 (growth fail). A gain exactly at
// ±tolerance lands in warning zone 1 or 3. A NaN gain and a zero tolerance both fail in zone 0.
TEST(TraditionalRules, GaugeZones)
{
    struct Case {
        double gain, tolerance;
        int zone, state;
    } cases[] = {{0, 0, 0, bsFail},          {0.1, 0, 4, bsFail},         {0.1, 0.2, 2, bsPass},
                 {-0.1, 0.2, 2, bsPass},     {0.2, 0.2, 3, bsWarning},    {-0.2, 0.2, 1, bsWarning},
                 {0.21, 0.2, 4, bsFail},     {-0.21, 0.2, 0, bsFail},     {NAN, 0.2, 0, bsFail}};
    for (const Case &c : cases) {
        const TGaugeLamp lamp = GainGauge(c.gain, c.tolerance);
        EXPECT_EQ(lamp.Zone, c.zone) << c.gain << ' ' << c.tolerance;
        EXPECT_EQ(lamp.State, c.state) << c.gain << ' ' << c.tolerance;
    }
}

TEST(TraditionalRules, DeviationLineWithoutAModuleWidthStopsAtTheGain)
{
    element_item item{};
    item.advance = 4;
    item.element_count = 4;
    item.modules = 7;
    item.pattern = 0x0D;
    item.gain = 0.125f;
    const uint16_t widths[4] = {32, 64, 96, 32};
    EXPECT_EQ(DeviationLine(QStringLiteral("5"), item, SYMB_EAN, widths, {}), QStringLiteral("5       ( 12.50) :"));
    item.module_width = NAN;
    EXPECT_EQ(DeviationLine(QStringLiteral("5"), item, SYMB_EAN, widths, {}), QStringLiteral("5       ( 12.50) :"));
    EXPECT_EQ(DeviationsHeading({}), QStringLiteral("Char    (gain %) : Deviations (% of X dim)").replace(
                                         QStringLiteral("% of X dim"), QStringLiteral("\u00B5m")));
    EXPECT_EQ(DeviationsHeading({1, true, false, false}), QStringLiteral("Char    (gain %) : Deviations (% of X dim)"));
    EXPECT_EQ(DeviationsHeading({25, false, true, false}), QStringLiteral("Char    (gain %) : Deviations (0.0001\")"));
}

// Against a nominal of 100, widths from 95 to 105 pass and widths out to 90 and 110 warn, all
// bounds inclusive. Anything beyond fails. 2970 is exactly 90 % of 3300 and stays a warning.
TEST(DimensionalRules, CharacterWidthAndDecodabilityStates)
{
    struct Width {
        double measured;
        int state;
    } widths[] = {{90, bsWarning}, {89.9, bsFail}, {94.9, bsWarning}, {95, bsPass}, {105, bsPass},
                  {105.1, bsWarning}, {110, bsWarning}, {110.1, bsFail}};
    for (const Width &w : widths)
        EXPECT_EQ(CharWidthState(w.measured, 100), w.state) << w.measured;
    EXPECT_EQ(CharWidthState(2970, 3300), bsWarning); // exactly 90 % in micrometres
    struct Decodability {
        double percent;
        double fractional, whole;
    } grades[] = {{62, 4, 4}, {56, 3.5, 3}, {50, 3, 3}, {43.5, 2.5, 2}, {31, 1.5, 1}, {22.5, 0.5, 0}, {19, 0, 0}};
    for (const Decodability &d : grades) {
        EXPECT_DOUBLE_EQ(DecodabilityGrade(d.percent, true), d.fractional) << d.percent;
        EXPECT_DOUBLE_EQ(DecodabilityGrade(d.percent, false), d.whole) << d.percent;
    }
    // A grade below the pass grade fails, one within half a grade above it
    // warns.
    EXPECT_EQ(DecodabilityState(30, false, 1.45), bsFail);
    EXPECT_EQ(DecodabilityState(40, false, 1.45), bsPass);
    EXPECT_EQ(DecodabilityState(40, false, 1.75), bsWarning);
    EXPECT_EQ(DecodabilityState(55, false, 1.45), bsPass);
    EXPECT_EQ(DecodabilityState(70, false, 3.95), bsPass);
    EXPECT_EQ(DecodabilityState(70, false, 4.05), bsFail);
}

// The slot's measure lists three zeroed characters. The code shows nothing unless the element list
// agrees with that count, and the message quotes both counts.
TEST(DimensionalRules, RecordsThatDoNotAgreeShowNothing)
{
    TVerifierSettings settings;
    FakeStore fake(1, 1);
    char_info chars[3]{};
    char_measure measure{};
    measure.char_count = 3;
    measure.chars = chars;
    fake.slots[0].measure = &measure;
    // Fewer characters listed than measured.
    fake.decodes[0].symbology = SYMB_C39;
    fake.lists[0].item_count = 2;
    TDimensionalView view = DimensionalView(&fake.store, 0, settings);
    EXPECT_FALSE(view.Shown);
    EXPECT_EQ(view.Message, QStringLiteral("Not decoded: CharCount (3) > Scan.sip[num (0)].tsp.cc (2)"));
    // Code 128: the stop and termination bar are one row.
    fake.decodes[0].symbology = SYMB_C128;
    element_item items[2]{};
    fake.lists[0].items = items;
    EXPECT_TRUE(DimensionalView(&fake.store, 0, settings).Shown);
    // DataBar: the two counts must agree.
    fake.decodes[0].symbology = SYMB_RSS;
    view = DimensionalView(&fake.store, 0, settings);
    EXPECT_FALSE(view.Shown);
    EXPECT_EQ(view.Message, QStringLiteral("Reference Decode Algorithm error"));
    // A pattern without modules and widths that are not numbers: the
    // nominal widths stay 0, nothing converts a NaN.
    fake.decodes[0].symbology = SYMB_C128;
    chars[0].total_width = NAN;
    chars[1].total_width = 100;
    // Both items name a pattern with no modules, and the first character's width is NaN. One info
    // comes per item, and each keeps widths of 0.
    items[0] = {6, 6, 0x5F3, 11, 4, 12, 0, 0, 0, 0, 0, 0};
    items[1] = {6, 6, 0x5F3, 0, 4, 13, 0, 0, 0, 0, 0, 0};
    view = DimensionalView(&fake.store, 0, settings);
    ASSERT_TRUE(view.Shown);
    ASSERT_EQ(view.Infos.size(), 2);
    for (const TCharInfo &info : view.Infos) {
        EXPECT_EQ(info.CharWidth, 0);
        for (int w : info.ElementWidths)
            EXPECT_EQ(w, 0);
    }
}

} // namespace
