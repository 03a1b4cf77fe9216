// The summary's states, its bars and the report inputs worked out from the
// store, the plug-in results and the settings, against what the windows
// showed for the stored test scans before these values were computed
// without them (each row as the summary, the pass/fail view and the report
// inputs read it then), in two settings: metric with the GS1 rules, and
// imperial, ANSI, general retail without them.
#include <gtest/gtest.h>

#include "DispBar.h"
#include "Tessera.h"
#include "passfail.h"
#include "reportvalues.h"
#include "scanroad_fixture.h"
#include "summary.h"

namespace {

// Replays stored scan files in two settings and checks, row by row of a fixed table, that the
// summary bars, summary states, pass/fail texts and report inputs computed from the store agree
// with the table and with what the live windows display. Each row names a settings variant, a scan
// file and a zero-based scan index, followed by the captions and state numbers expected for every
// bar. The test loads a file only when the file or the variant differs from the previous row,
// selects the scan, refreshes the views, then calls SummaryBars, SummaryStates and
// ReportInputsFor. Rows that share a file and variant sit together, so reordering them only adds
// reloads.
struct Bar {
    // Expected caption of one bar segment, as UTF-8.
    const char *text;
    // Expected state number, compared with both the computed state and the state read back from
    // the bar.
    int state;
};
// A bar whose label also varies, checked against the computed label and the bar's own caption,
// e.g. "Grade (Pass=1.5)".
struct LabelledBar {
    const char *label;
    const char *text;
    int state;
};
// Expected SummaryStates fields; the ratio label here is on one line, e.g. "X dimension
// (Magnification) (Error: < 248 µm/75%)", while the bar label in the same row breaks before
// "(Error".
struct States {
    int ratio;
    const char *ratioLabel;
    const char *ratioCaption;
    int check;
    int structure;
};
// One table row: which scan to select under which settings, and everything the summary, pass/fail
// view and report inputs should give for it.
struct Shown {
    // Passed to UseVariant; the table holds 0 and 1.
    int variant;
    const char *file;
    // Zero-based; the session is given index + 1.
    int index;
    LabelledBar grade;
    Bar gain;
    LabelledBar ratio;
    LabelledBar check;
    // The six bars for the selected scan alone, each compared with its computed text and its
    // window bar.
    Bar gradeScan, gainScan, ratioScan, structureScan, leftScan, rightScan;
    // Compared with both the computed structure tip and the structure bar's tooltip.
    const char *structureTip;
    States states;
    const char *captions;  // joined by "|"
    const char *symbologyCaption;
    const char *checkCaption;
    const char *checkText;
    // Expected size of the computed PluginStates; the table holds 0, 1 and 2.
    int pluginEntries;
    // Expected pass/fail Misc text, which may be empty.
    const char *misc;
    // Expected pass/fail verdict text.
    const char *verdict;
};

// clang-format off
const Shown kShown[] = {
    {0, "/core/tests/data/golden.scn", 0, {"Grade (Pass=1.5)","0.0/05/660",3}, {"  1% (± 0.0%)",3}, {"X dimension (Magnification)\n(Error: < 248 µm/75%)","0 µm (0%)",3}, {"Check Character","OK (5)",1}, {"0.0",3}, {"  1% (±25.0%)",1}, {"0 µm (0%)",3}, {"Error",3}, {"OK:    =12 ( >=10)",1}, {"OK:    = 7 ( >= 7)",1}, "$80000000: Error", {3, "X dimension (Magnification) (Error: < 248 µm/75%)", "0 µm (0%)", 1, 3}, "EAN/UPC (3)|descA", "EAN/UPC (3)", "Check Character", "OK (5)", 1, "Fail! X dimension (Magnification) (Error: < 248 µm/75%): 0 µm (0%). Structure fail: ", "Fail"},
    {0, "/core/tests/data/golden.scn", 1, {"Grade (Pass=1.5)","0.0/05/660",3}, {"  1% (± 0.0%)",3}, {"X dimension (Magnification)\n(Error: < 248 µm/75%)","0 µm (0%)",3}, {"Check Character","OK (5)",1}, {"0.0",3}, {"  0% (± 0.0%)",1}, {"n/a",0}, {"Error",3}, {"Not checked",0}, {"Not checked",0}, "$10040000: Error", {3, "X dimension (Magnification) (Error: < 248 µm/75%)", "0 µm (0%)", 1, 3}, "EAN/UPC (3)|descA", "EAN/UPC (3)", "Check Character", "OK (5)", 1, "Fail! X dimension (Magnification) (Error: < 248 µm/75%): 0 µm (0%). Structure fail: ", "Fail"},
    {0, "/core/tests/data/golden_crlf.scn", 0, {"Grade (Pass=1.5)","0.0/05/660",3}, {"  1% (± 0.0%)",3}, {"X dimension (Magnification)\n(Error: < 248 µm/75%)","0 µm (0%)",3}, {"Check Character","OK (5)",1}, {"0.0",3}, {"  1% (±25.0%)",1}, {"0 µm (0%)",3}, {"Error",3}, {"OK:    =12 ( >=10)",1}, {"OK:    = 7 ( >= 7)",1}, "$80000000: Error", {3, "X dimension (Magnification) (Error: < 248 µm/75%)", "0 µm (0%)", 1, 3}, "EAN/UPC (3)|descA", "EAN/UPC (3)", "Check Character", "OK (5)", 1, "Fail! X dimension (Magnification) (Error: < 248 µm/75%): 0 µm (0%). Structure fail: ", "Fail"},
    {0, "/core/tests/data/golden_crlf.scn", 1, {"Grade (Pass=1.5)","0.0/05/660",3}, {"  1% (± 0.0%)",3}, {"X dimension (Magnification)\n(Error: < 248 µm/75%)","0 µm (0%)",3}, {"Check Character","OK (5)",1}, {"0.0",3}, {"  0% (± 0.0%)",1}, {"n/a",0}, {"Error",3}, {"Not checked",0}, {"Not checked",0}, "$10040000: Error", {3, "X dimension (Magnification) (Error: < 248 µm/75%)", "0 µm (0%)", 1, 3}, "EAN/UPC (3)|descA", "EAN/UPC (3)", "Check Character", "OK (5)", 1, "Fail! X dimension (Magnification) (Error: < 248 µm/75%): 0 µm (0%). Structure fail: ", "Fail"},
    {0, "/core/tests/data/older_forms.scn", 0, {"Grade (Pass=1.5)","0.0/05/660",3}, {"  1% (± 0.0%)",3}, {"X dimension (Magnification)\n(Error: < 248 µm/75%)","0 µm (0%)",3}, {"Check Character","OK (5)",1}, {"0.0",3}, {"  1% (±25.0%)",1}, {"0 µm (0%)",3}, {"Error",3}, {"OK:    =12 ( >=10)",1}, {"OK:    = 7 ( >= 7)",1}, "$02000000: Error", {3, "X dimension (Magnification) (Error: < 248 µm/75%)", "0 µm (0%)", 1, 3}, "EAN/UPC (3)", "EAN/UPC (3)", "Check Character", "OK (5)", 0, "Fail! X dimension (Magnification) (Error: < 248 µm/75%): 0 µm (0%). Structure fail: ", "Fail"},
    {0, "/core/tests/data/older_forms.scn", 1, {"Grade (Pass=1.5)","0.0/05/660",3}, {"  1% (± 0.0%)",3}, {"X dimension (Magnification)\n(Error: < 248 µm/75%)","0 µm (0%)",3}, {"Check Character","OK (5)",1}, {"0.0",3}, {"  0% (± 0.0%)",1}, {"n/a",0}, {"Error",3}, {"Not checked",0}, {"Not checked",0}, "$10040000: Error", {3, "X dimension (Magnification) (Error: < 248 µm/75%)", "0 µm (0%)", 1, 3}, "EAN/UPC (3)", "EAN/UPC (3)", "Check Character", "OK (5)", 0, "Fail! X dimension (Magnification) (Error: < 248 µm/75%): 0 µm (0%). Structure fail: ", "Fail"},
    {0, "/report_generator/tests/data/c128.scn", 0, {"Grade (Pass=1.5)","2.6/05/660",1}, {"  5% (±33.0%)",1}, {"X dimension","254 µm",0}, {"Check Character","OK ('f')",1}, {"4.0",1}, {"  5% (±20.0%)",1}, {"254 µm",0}, {"OK",1}, {"OK:    =10 ( >=10)",1}, {"OK:    =11 ( >=10)",1}, "$00000000: OK", {0, "X dimension", "254 µm", 1, 1}, "Code 128|Product lookup|Operator data", "Code 128", "Check Character", "OK ('f')", 2, "Data Content error. ", "Pass"},
    {0, "/report_generator/tests/data/c128.scn", 1, {"Grade (Pass=1.5)","2.6/05/660",1}, {"  5% (±33.0%)",1}, {"X dimension","254 µm",0}, {"Check Character","OK ('f')",1}, {"3.0",1}, {"  5% (±20.0%)",1}, {"254 µm",0}, {"OK",1}, {"OK:    =10 ( >=10)",1}, {"OK:    =11 ( >=10)",1}, "$00000000: OK", {0, "X dimension", "254 µm", 1, 1}, "Code 128|Product lookup|Operator data", "Code 128", "Check Character", "OK ('f')", 2, "Data Content error. ", "Pass"},
    {0, "/report_generator/tests/data/c128.scn", 2, {"Grade (Pass=1.5)","2.6/05/660",1}, {"  5% (±33.0%)",1}, {"X dimension","254 µm",0}, {"Check Character","OK ('f')",1}, {"1.0",3}, {"  5% (±20.0%)",1}, {"254 µm",0}, {"OK",1}, {"OK:    =10 ( >=10)",1}, {"OK:    =11 ( >=10)",1}, "$00000000: OK", {0, "X dimension", "254 µm", 1, 1}, "Code 128|Product lookup|Operator data", "Code 128", "Check Character", "OK ('f')", 2, "Data Content error. ", "Pass"},
    {0, "/report_generator/tests/data/ean.scn", 0, {"Grade (Pass=1.5)","0.0/05/660",3}, {"  1% (±30.5%)",1}, {"X dimension (Magnification)","330 µm (100%)",1}, {"Check Character","OK ('7')",1}, {"2.5",1}, {"  1% (±25.0%)",1}, {"330 µm (100%)",1}, {"OK",1}, {"OK:    =12 ( >=10)",1}, {"OK:    = 7 ( >= 7)",1}, "$00000000: OK", {1, "X dimension (Magnification)", "330 µm (100%)", 1, 1}, "EAN-13", "EAN-13", "Check Character", "OK ('7')", 0, "", "Fail"},
    {0, "/report_generator/tests/data/ean.scn", 1, {"Grade (Pass=1.5)","0.0/05/660",3}, {"  1% (±30.5%)",1}, {"X dimension (Magnification)","330 µm (100%)",1}, {"Check Character","OK ('7')",1}, {"0.0",3}, {"  2% (±30.0%)",1}, {"340 µm (103%)",1}, {"Error",3}, {"Error: =10 ( < 10)",3}, {"OK:    = 8 ( >= 7)",1}, "$01400000: Error", {1, "X dimension (Magnification)", "330 µm (100%)", 1, 3}, "EAN-13", "EAN-13", "Check Character", "OK ('7')", 0, "Structure fail: ", "Fail"},
    {1, "/core/tests/data/golden.scn", 0, {"Grade (Pass=1.5)","0.0/05/660 (F)",3}, {"  1% (± 0.0%)",3}, {"X dimension (Magnification)\n(Error: < 0.00974\"/75%)","0.000013\" (0%)",3}, {"Check Character","OK (5)",1}, {"F (0.0)",3}, {"  1% (±25.0%)",1}, {"0.000013\" (0%)",3}, {"Error",3}, {"OK:    =12 ( >=10)",1}, {"OK:    = 7 ( >= 7)",1}, "$80000000: Error", {3, "X dimension (Magnification) (Error: < 0.00974\"/75%)", "0.000013\" (0%)", 1, 3}, "EAN/UPC (3)|descA", "EAN/UPC (3)", "Check Character", "OK (5)", 1, "Fail! X dimension (Magnification) (Error: < 0.00974\"/75%): 0.000013\" (0%). Structure fail: ", "Fail"},
    {1, "/core/tests/data/golden.scn", 1, {"Grade (Pass=1.5)","0.0/05/660 (F)",3}, {"  1% (± 0.0%)",3}, {"X dimension (Magnification)\n(Error: < 0.00974\"/75%)","0.000013\" (0%)",3}, {"Check Character","OK (5)",1}, {"F (0.0)",3}, {"  0% (± 0.0%)",1}, {"n/a",0}, {"Error",3}, {"Not checked",0}, {"Not checked",0}, "$10040000: Error", {3, "X dimension (Magnification) (Error: < 0.00974\"/75%)", "0.000013\" (0%)", 1, 3}, "EAN/UPC (3)|descA", "EAN/UPC (3)", "Check Character", "OK (5)", 1, "Fail! X dimension (Magnification) (Error: < 0.00974\"/75%): 0.000013\" (0%). Structure fail: ", "Fail"},
    {1, "/core/tests/data/golden_crlf.scn", 0, {"Grade (Pass=1.5)","0.0/05/660 (F)",3}, {"  1% (± 0.0%)",3}, {"X dimension (Magnification)\n(Error: < 0.00974\"/75%)","0.000013\" (0%)",3}, {"Check Character","OK (5)",1}, {"F (0.0)",3}, {"  1% (±25.0%)",1}, {"0.000013\" (0%)",3}, {"Error",3}, {"OK:    =12 ( >=10)",1}, {"OK:    = 7 ( >= 7)",1}, "$80000000: Error", {3, "X dimension (Magnification) (Error: < 0.00974\"/75%)", "0.000013\" (0%)", 1, 3}, "EAN/UPC (3)|descA", "EAN/UPC (3)", "Check Character", "OK (5)", 1, "Fail! X dimension (Magnification) (Error: < 0.00974\"/75%): 0.000013\" (0%). Structure fail: ", "Fail"},
    {1, "/core/tests/data/golden_crlf.scn", 1, {"Grade (Pass=1.5)","0.0/05/660 (F)",3}, {"  1% (± 0.0%)",3}, {"X dimension (Magnification)\n(Error: < 0.00974\"/75%)","0.000013\" (0%)",3}, {"Check Character","OK (5)",1}, {"F (0.0)",3}, {"  0% (± 0.0%)",1}, {"n/a",0}, {"Error",3}, {"Not checked",0}, {"Not checked",0}, "$10040000: Error", {3, "X dimension (Magnification) (Error: < 0.00974\"/75%)", "0.000013\" (0%)", 1, 3}, "EAN/UPC (3)|descA", "EAN/UPC (3)", "Check Character", "OK (5)", 1, "Fail! X dimension (Magnification) (Error: < 0.00974\"/75%): 0.000013\" (0%). Structure fail: ", "Fail"},
    {1, "/core/tests/data/older_forms.scn", 0, {"Grade (Pass=1.5)","0.0/05/660 (F)",3}, {"  1% (± 0.0%)",3}, {"X dimension (Magnification)\n(Error: < 0.00974\"/75%)","0.000013\" (0%)",3}, {"Check Character","OK (5)",1}, {"F (0.0)",3}, {"  1% (±25.0%)",1}, {"0.000013\" (0%)",3}, {"Error",3}, {"OK:    =12 ( >=10)",1}, {"OK:    = 7 ( >= 7)",1}, "$02000000: Error", {3, "X dimension (Magnification) (Error: < 0.00974\"/75%)", "0.000013\" (0%)", 1, 3}, "EAN/UPC (3)", "EAN/UPC (3)", "Check Character", "OK (5)", 0, "Fail! X dimension (Magnification) (Error: < 0.00974\"/75%): 0.000013\" (0%). Structure fail: ", "Fail"},
    {1, "/core/tests/data/older_forms.scn", 1, {"Grade (Pass=1.5)","0.0/05/660 (F)",3}, {"  1% (± 0.0%)",3}, {"X dimension (Magnification)\n(Error: < 0.00974\"/75%)","0.000013\" (0%)",3}, {"Check Character","OK (5)",1}, {"F (0.0)",3}, {"  0% (± 0.0%)",1}, {"n/a",0}, {"Error",3}, {"Not checked",0}, {"Not checked",0}, "$10040000: Error", {3, "X dimension (Magnification) (Error: < 0.00974\"/75%)", "0.000013\" (0%)", 1, 3}, "EAN/UPC (3)", "EAN/UPC (3)", "Check Character", "OK (5)", 0, "Fail! X dimension (Magnification) (Error: < 0.00974\"/75%): 0.000013\" (0%). Structure fail: ", "Fail"},
    {1, "/report_generator/tests/data/c128.scn", 0, {"Grade (Pass=1.5)","2.6/05/660 (B)",1}, {"  5% (±33.0%)",1}, {"X dimension","0.01\"",0}, {"Check Character","OK ('f')",1}, {"A (4.0)",1}, {"  5% (±20.0%)",1}, {"0.01\"",0}, {"OK",1}, {"OK:    =10 ( >=10)",1}, {"OK:    =11 ( >=10)",1}, "$00000000: OK", {0, "X dimension", "0.01\"", 1, 1}, "Code 128|Product lookup|Operator data", "Code 128", "Check Character", "OK ('f')", 2, "Data Content error. ", "Pass"},
    {1, "/report_generator/tests/data/c128.scn", 1, {"Grade (Pass=1.5)","2.6/05/660 (B)",1}, {"  5% (±33.0%)",1}, {"X dimension","0.01\"",0}, {"Check Character","OK ('f')",1}, {"B (3.0)",1}, {"  5% (±20.0%)",1}, {"0.01\"",0}, {"OK",1}, {"OK:    =10 ( >=10)",1}, {"OK:    =11 ( >=10)",1}, "$00000000: OK", {0, "X dimension", "0.01\"", 1, 1}, "Code 128|Product lookup|Operator data", "Code 128", "Check Character", "OK ('f')", 2, "Data Content error. ", "Pass"},
    {1, "/report_generator/tests/data/c128.scn", 2, {"Grade (Pass=1.5)","2.6/05/660 (B)",1}, {"  5% (±33.0%)",1}, {"X dimension","0.01\"",0}, {"Check Character","OK ('f')",1}, {"D (1.0)",3}, {"  5% (±20.0%)",1}, {"0.01\"",0}, {"OK",1}, {"OK:    =10 ( >=10)",1}, {"OK:    =11 ( >=10)",1}, "$00000000: OK", {0, "X dimension", "0.01\"", 1, 1}, "Code 128|Product lookup|Operator data", "Code 128", "Check Character", "OK ('f')", 2, "Data Content error. ", "Pass"},
    {1, "/report_generator/tests/data/ean.scn", 0, {"Grade (Pass=1.5)","0.0/05/660 (F)",3}, {"  1% (±30.5%)",1}, {"X dimension (Magnification)","0.013\" (100%)",1}, {"Check Character","OK ('7')",1}, {"B (2.5)",1}, {"  1% (±25.0%)",1}, {"0.013\" (100%)",1}, {"OK",1}, {"OK:    =12 ( >=10)",1}, {"OK:    = 7 ( >= 7)",1}, "$00000000: OK", {1, "X dimension (Magnification)", "0.013\" (100%)", 1, 1}, "EAN-13", "EAN-13", "Check Character", "OK ('7')", 0, "", "Fail"},
    {1, "/report_generator/tests/data/ean.scn", 1, {"Grade (Pass=1.5)","0.0/05/660 (F)",3}, {"  1% (±30.5%)",1}, {"X dimension (Magnification)","0.013\" (100%)",1}, {"Check Character","OK ('7')",1}, {"F (0.0)",3}, {"  2% (±30.0%)",1}, {"0.0134\" (103%)",1}, {"Error",3}, {"Error: =10 ( < 10)",3}, {"OK:    = 8 ( >= 7)",1}, "$01400000: Error", {1, "X dimension (Magnification)", "0.013\" (100%)", 1, 3}, "EAN-13", "EAN-13", "Check Character", "OK ('7')", 0, "Structure fail: ", "Fail"},
};
// clang-format on

QString U(const char *text)
{
    // The table's literals contain UTF-8 characters such as µ and ±, so they are decoded as UTF-8
    // to match the computed strings.
    return QString::fromUtf8(text);
}

// Every field follows from the variant: 0 gives ApplyGenSpec true, ScanningEnv 1 and Units 2; 1
// gives ApplyGenSpec false, ScanningEnv 0 and Units 1; StandardIsAnsi takes the variant value as
// is. The test applies it just before loading a file.
void UseVariant(TVerifierSettings &settings, int variant)
{
    settings.StandardIsAnsi = variant;
    settings.ApplyGenSpec = variant == 0;
    settings.ScanningEnv = variant == 0 ? 1 : 0;
    settings.Units = variant == 0 ? 2 : 1;
}

// The same expected value is checked against the computed text and against what the bar displays,
// so a failure shows which of the two diverges; where carries the row and bar into each message.
void ExpectBar(const TBarText &computed, const TDisplayBar *bar, const Bar &shown, const std::string &where)
{
    EXPECT_EQ(computed.Caption, U(shown.text)) << where;
    EXPECT_EQ(computed.State, shown.state) << where;
    EXPECT_EQ(TSummaryForm::BarText(bar), U(shown.text)) << where;
    EXPECT_EQ(TSummaryForm::BarState(bar), shown.state) << where;
}

// Checks the label both as computed and as the bar's caption, then the segment through the plain
// overload.
void ExpectBar(const QString &label, const TBarText &computed, const TDisplayBar *bar, const LabelledBar &shown,
               const std::string &where)
{
    EXPECT_EQ(label, U(shown.label)) << where;
    EXPECT_EQ(bar->Caption(), U(shown.label)) << where;
    ExpectBar(computed, bar, Bar{shown.text, shown.state}, where);
}

// Uses the shared fixture's program and scan helpers unchanged.
class SummaryStatesFromData : public ScanRoadFixture {};

}  // namespace

TEST_F(SummaryStatesFromData, EqualWhatTheWindowsShowed)
{
    ASSERT_NO_FATAL_FAILURE(StartWith(true));
    TVerifierSettings &settings = Program().Settings();
    // Empty and -1 match no row, so the first row always loads its file.
    QString loaded;
    int loadedVariant = -1;
    for (const Shown &row : kShown) {
        // Prefix for every failure message, e.g. "/report_generator/tests/data/c128.scn #2 in
        // settings 1".
        const std::string where =
            std::string(row.file) + " #" + std::to_string(row.index) + " in settings " + std::to_string(row.variant);
        // Settings are applied before loading, so a change of variant reloads even the same file,
        // as when the table returns to golden.scn under variant 1.
        if (loaded != U(row.file) || loadedVariant != row.variant) {
            UseVariant(settings, row.variant);
            QString error;
            // Each table path begins with "/", so it joins directly onto the source directory.
            ASSERT_TRUE(Program().CommandForm->LoadScan(QStringLiteral(QV_SOURCE_DIR) + U(row.file), error)) << where;
            loaded = U(row.file);
            loadedVariant = row.variant;
        }
        const polyscan *store = tessera_data();
        // An out-of-range row stops the test before the scan is selected or the store is read at
        // that index.
        ASSERT_LT(row.index, store->count) << where;
        // SelectScan counts from 1, so row index 0 selects scan 1; RefreshViews then redraws the
        // windows so the widget reads below reflect the selected scan.
        Program().Session().SelectScan(row.index + 1);
        Program().CommandForm->RefreshViews();

        const TSummaryForm &view = *Program().SummaryForm;
        // Computed from the store and settings alone, then compared bar by bar with the row and
        // the summary window.
        const TSummaryBars bars = SummaryBars(store, row.index, &settings, false);
        ExpectBar(bars.GradeLabel, bars.GradeAverage, view.SBGradeAv, row.grade, where + " average grade");
        ExpectBar(bars.GainAverage, view.SBGainAv, row.gain, where + " average gain");
        ExpectBar(bars.RatioLabel, bars.RatioAverage, view.SBRatioAv, row.ratio, where + " average ratio");
        ExpectBar(bars.CheckLabel, bars.Check, view.SBCheck, row.check, where + " check character");
        ExpectBar(bars.GradeScan, view.SBGradeThis, row.gradeScan, where + " scan grade");
        ExpectBar(bars.GainScan, view.SBGainThis, row.gainScan, where + " scan gain");
        ExpectBar(bars.RatioScan, view.SBRatioThis, row.ratioScan, where + " scan ratio");
        ExpectBar(bars.StructureScan, view.SBStructThis, row.structureScan, where + " scan structure");
        ExpectBar(bars.LeftMarginScan, view.SBLeftMarginThis, row.leftScan, where + " left quiet zone");
        ExpectBar(bars.RightMarginScan, view.SBRightMarginThis, row.rightScan, where + " right quiet zone");
        EXPECT_EQ(bars.StructureScanTip, U(row.structureTip)) << where;
        EXPECT_EQ(view.SBStructThis->toolTip(), U(row.structureTip)) << where;

        // The states also depend on the session's plug-in results, whose entries are counted
        // against pluginEntries.
        const TSummaryStates states = SummaryStates(store, row.index, &Program().Session().PluginResults(), settings);
        EXPECT_EQ(states.Ratio, row.states.ratio) << where;
        EXPECT_EQ(states.RatioLabel, U(row.states.ratioLabel)) << where;
        EXPECT_EQ(states.RatioCaption, U(row.states.ratioCaption)) << where;
        EXPECT_EQ(states.Check, row.states.check) << where;
        EXPECT_EQ(states.StructureThis, row.states.structure) << where;
        EXPECT_EQ(states.PluginStates.size(), row.pluginEntries) << where;
        // The pass/fail view's texts as shown after the refresh, not recomputed here.
        EXPECT_EQ(Program().PassFailForm->Shown().Misc.Text, U(row.misc)) << where;
        EXPECT_EQ(Program().PassFailForm->Shown().Verdict, U(row.verdict)) << where;

        // Report inputs take no scan index, so every row of one file and variant in the table
        // expects the same captions and check texts.
        const TReportInputs inputs = ReportInputsFor(store, &Program().Session().PluginResults(), settings);
        EXPECT_EQ(inputs.Captions.join(u'|'), U(row.captions)) << where;
        EXPECT_EQ(inputs.SymbologyCaption, U(row.symbologyCaption)) << where;
        EXPECT_EQ(inputs.CheckCaption, U(row.checkCaption)) << where;
        EXPECT_EQ(inputs.CheckText, U(row.checkText)) << where;
        // One report item for each plug-in result item in the session.
        EXPECT_EQ(inputs.Items.size(), Program().Session().PluginResults().Items().size()) << where;
    }
}
