// The summary view's colour and text rules, kept apart from the window so
// that they can be checked on their own: grade ranges, the X dimension
// against the GS1 limits, quiet zones, check characters, the list bars and
// the symbology names the view shows.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <kestrel.h>

#include <utility>

class TVerifierSettings;

// The symbology of a view, NOSYMB without one.
int ViewSymbology(const scan_analysis *view);

// Bar states; the colour comes from the settings.
enum TBarState { bsNeutral = 0, bsPass = 1, bsWarning = 2, bsFail = 3 };

struct TStateColours {
    QColor Pass = Qt::green;
    QColor Warning = Qt::yellow;
    QColor Fail = Qt::red;
};
// Silver for neutral, the settings' colours for the others, purple for
// anything else.
QColor StateColour(int state, const TStateColours &colours);
// The pass, warning and fail colours of the settings.
TStateColours StateColoursOf(const TVerifierSettings &settings);
inline int MaxState(int a, int b) { return a > b ? a : b; }

struct TRange {
    double Low;
    double High;
};
// Neutral, then fail, warning and pass in turn when the value lies in that
// range (inclusive): a later match wins, so a grade equal to the pass grade
// shows as a warning.
int RangeColour(TRange fail, TRange warning, TRange pass, double value);

// The grade bar's ranges for pass grade P.
int GradeState(double passGrade, double grade);
// The bar gain bar's ranges for the tolerance (fractions).
int GainState(double tolerance, double gain);

// What a bar shows: its caption, its state, and for the ratio bar the note
// that goes into the bar's label.
struct TBarText {
    QString Caption;
    int State = bsNeutral;
    QString LabelNote;
};

struct TXDimensionInput {
    const scan_analysis *View = nullptr;
    bool GenSpec = false;  // the GS1 rules apply to the view
    bool Imperial = false;
    int ScanningEnv = 1;   // 0 General Retail, 1 Automatic, 2 Fixed Scanners
};
TBarText ShowXDimension(const TXDimensionInput &input);
// The ratio bar's label for the average by view 0's symbology.
QString RatioBarLabel(int symbology);
// The label with the note in brackets, when there is one.
QString LabelWithNote(const QString &label, const QString &note);

TBarText ShowMargin(const margin_info &margin);

// M: the check option of the symbology (Part of the settings; -1 unchecked).
TBarText ShowCheckCharacters(int symbology, const check_result checks[2], int checkMode);

// A stitched PDF417 symbol has no check character; its error correction
// takes the bar: the label, and the codeword yield and unused error
// correction with their grades, the lower grade giving the state.
QString Pdf417QualityLabel(const pdf417_quality &quality);
TBarText ShowPdf417Quality(const pdf417_quality &quality, double passGrade);

// The widths of the list bar's second and third segments.
std::pair<int, int> ListBarWidths(int barWidth, const QString &okText, const QString &failedText);

// The longest texts each part of the summary's bars can show: the label
// column (each line of a label; the ratio bar's note stands on a second
// line), the average's value segments and the scan's bars.
struct TSummaryLongestTexts {
    QStringList Labels;
    QStringList AverageValues;
    QStringList ScanValues;
};
const TSummaryLongestTexts &SummaryLongestTexts();

// The room those texts need, in pixels, with the bars' insets.
struct TSummaryNeeds {
    int Label = 0;
    int AverageValue = 0;
    int ScanBar = 0;
};

// Where the summary's bars go in a display panel of the given width: the
// scan's bars in a column at the right (196 pixels from the right edge
// while the average's bars have room, else as narrow as their texts
// allow), the average's bars from the left edge to 12 pixels before them,
// with their captions in a column of 258 pixels while the values have room,
// narrower (down to what the captions need) when they do not.
struct TSummaryColumns {
    int LabelColumn = 0;
    int LeftWidth = 0;
    int LeftValueWidth = 0; // the value segment of the four upper average bars
    int RightLeft = 0;
    int RightWidth = 0;
    int RightValueWidth = 0;
};
TSummaryColumns SummaryColumns(int panelWidth, const TSummaryNeeds &needs);
// The narrowest display panel in which every longest text fits.
int SummaryMinimumWidth(const TSummaryNeeds &needs);

// The symbology name as the summary view's tab and the scan road's
// questions show it. Stitched PDF417 rows are named by the symbol that the
// stitching found (PDF417, MicroPDF417 or a composite's 2D component).
QString SummarySymbologyName(const scan_analysis *view, const scan_decode *decode, bool genSpec);

// "%d %s%s" (or imperial "%.4f\"%s") of an aperture.
QString ApertureText(int aperture, bool imperial);

// The bar gain bar: "gain% (±tolerance%)" and its state.
TBarText GainText(const scan_analysis *view);
// The structure bar of one scan: its decode's errors judged (a negative
// image fails even without errors), and the bar's tool tip.
TBarText StructureText(const scan_decode &decode, const scan_analysis *view);
QString StructureTip(const scan_decode &decode, const TBarText &structure);

// The check character bar of the store's average: a stitched PDF417 symbol's
// error correction, else its check characters by the check option (none
// shown when the option is off and the GS1 rules do not apply).
struct TCheckBar {
    QString Label = QStringLiteral("Check Character");
    TBarText Bar;
};
TCheckBar CheckCharacterBar(const polyscan *store, const TVerifierSettings *settings);

// What the summary's value bars show for the store and the scan of that
// index: the average's bars (grade, gain, ratio, check character) and the
// scan's. settings may be null (the built-in pass grade of 1.5, metric
// units, the automatic scanning environment, no GS1 rules and no check
// option); calibrating shows "n/a" for the grades.
struct TSummaryBars {
    QString GradeLabel = QStringLiteral("Grade");
    TBarText GradeAverage;
    TBarText GainAverage;
    // The ratio bar's label: its note goes on a line of its own.
    QString RatioLabel = QStringLiteral("W/N Ratio, X dimension");
    TBarText RatioAverage;
    QString CheckLabel = QStringLiteral("Check Character");
    TBarText Check;
    TBarText GradeScan;
    TBarText GainScan;
    TBarText RatioScan;
    // Neutral and empty when the scan has no decode (or no elements).
    TBarText StructureScan;
    QString StructureScanTip;
    TBarText LeftMarginScan;
    TBarText RightMarginScan;
    // The structure list bar's failed segment shows as a warning when the
    // average's decode grade is 4 or more.
    bool StructureFailuresWarn = false;
};
// Empty bars for no store, an index outside it or a store without views.
TSummaryBars SummaryBars(const polyscan *store, int index, const TVerifierSettings *settings, bool calibrating);
