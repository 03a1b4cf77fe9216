/*
 * Turns the core's analysis of a store of scans into the texts and bar states (neutral, pass,
 * warning, fail) that the summary view shows, and into the column widths it lays them out in.
 * SummaryBars is the entry point: for view 0, the average, and the chosen slot it builds each bar
 * through ShowXDimension, GainText, ShowMargin, StructureText and CheckCharacterBar. These map
 * measured values to states through RangeColour and its wrappers GradeState and GainState, and
 * StateColour turns states into colours. SummaryLongestTexts lists the widest texts those formats
 * produce so they can be measured once, and SummaryColumns splits a panel width by those
 * measurements. The only state is that table, built once.
 */
#include "summaryrules.h"

#include <algorithm>

#include "Colors.h"
#include "Gs1XDimension.h"
#include "ScanUtils.h"
#include "TextFormat.h"
#include "settings.h"
#include "tallymanutils.h"

namespace {

// The micro sign plus "m", used by every metric text here and by the longest-texts table, so the
// measured widths match what is shown.
const QString kMicrometres = QStringLiteral("\u00B5m");

// Both ends are inclusive, so a value on a shared boundary falls in both neighbouring ranges;
// RangeColour lets the later test win.
bool InRange(TRange range, double value)
{
    return value >= range.Low && value <= range.High;
}

// Sets the state to the message's kind and gives its text.
QString XDimensionWarning(int &state, int kind, const char *sign, int percent, double value, bool imperial)
{
    // The caller's state is overwritten, not combined: any state set earlier is lost.
    state = kind;
    const QString kindText = kind == bsWarning ? QStringLiteral("Warning") : QStringLiteral("Error");
    // Imperial values are micrometres divided by 25400 (micrometres per inch), with three
    // significant digits; metric values have no decimals. Any kind other than bsWarning is worded
    // "Error".
    QString text = imperial
                       ? Format(QStringLiteral("%s: %s %0.3g\""), {kindText, QString::fromLatin1(sign), value / 25400})
                       : Format(QStringLiteral("%s: %s %.0f %s"), {kindText, QString::fromLatin1(sign), value, kMicrometres});
    // A negative percent leaves the suffix off. With 75 the text becomes, for example, "Error: <
    // 248 µm/75%".
    if (percent >= 0)
        text = Format(QStringLiteral("%s/%d%%"), {text, percent});
    return text;
}

// An empty side gives the other side unchanged, so no stray "; " appears when there is only one
// note.
QString JoinNotes(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + QStringLiteral("; ") + b;
}

// A read of -2 that equals its computed value passes here; ShowCheckCharacters then treats -2 on
// both sides as "not checked".
bool CheckPasses(const check_result &check)
{
    return check.read == check.computed && check.read != -1;
}

// Only for source 1 and printable ASCII (32 to 126) is the value shown as a quoted character, for
// example 87 gives 'W'. Anything else is shown as a decimal number.
QString CheckValueText(const check_result &check, int value)
{
    if (check.source == 1 && value >= 32 && value <= 126)
        return u'\'' + QChar(value) + u'\'';
    return QString::number(value);
}

} // namespace

// A null view or a view with no symbology pointer gives NOSYMB, so callers can pass a missing
// view.
int ViewSymbology(const scan_analysis *view)
{
    return view && view->symbology ? *view->symbology : NOSYMB;
}

TStateColours StateColoursOf(const TVerifierSettings &s)
{
    return {ColorRefToQColor(static_cast<uint32_t>(s.PassColour)),
            ColorRefToQColor(static_cast<uint32_t>(s.WarnColour)),
            ColorRefToQColor(static_cast<uint32_t>(s.FailColour))};
}

// Any state outside the four known ones, such as the 4 that ShowMargin gives for an unknown
// status, is drawn purple.
QColor StateColour(int state, const TStateColours &colours)
{
    switch (state) {
    case bsNeutral: return QColor(0xC0, 0xC0, 0xC0);
    case bsPass: return colours.Pass;
    case bsWarning: return colours.Warning;
    case bsFail: return colours.Fail;
    default: return QColor(0x80, 0x00, 0x80);
    }
}

// The tests run in the order fail, warning, pass, and each match overwrites the last. Narrower
// ranges nested inside wider ones must therefore come later. A value outside every range stays
// neutral.
int RangeColour(TRange fail, TRange warning, TRange pass, double value)
{
    int state = bsNeutral;
    if (InRange(fail, value))
        state = bsFail;
    if (InRange(warning, value))
        state = bsWarning;
    if (InRange(pass, value))
        state = bsPass;
    return state;
}

// Example with passGrade 1.5: grades 0 up to just under 1.5 fail, 1.5 up to just under 2.0 warn,
// and 2.0 to 4 pass. A boundary value takes the later range, so 1.5 warns. Grades below 0 or above
// 4 stay neutral.
int GradeState(double passGrade, double grade)
{
    return RangeColour({0, passGrade}, {passGrade, passGrade + 0.5}, {passGrade + 0.5, 4}, grade);
}

// Works in percent. Tolerance 0.1 gives t = 10: gain 0.07 (7) warns, 0.04 passes, and 0.5 fails. A
// gain beyond ±100% is neutral, and tolerance 0 passes only a gain of exactly 0.
int GainState(double tolerance, double gain)
{
    const double t = tolerance * 100;
    const double g = gain * 100;
    return RangeColour({-100, 100}, {-t, t}, {-t / 2, t / 2}, g);
}

// Works in two stages. The GenSpec ladder sets a message and state for non-EAN views, then the
// switch sets the caption and adds the EAN and wide/narrow ratio checks. Both notes end up in
// LabelNote. A view without traditional data gives x and ratio 0.
TBarText ShowXDimension(const TXDimensionInput &input)
{
    using namespace gs1x;
    TBarText out;
    const scan_analysis *view = input.View;
    const int symbology = ViewSymbology(view);
    const double x = view && view->traditional ? view->traditional->x_dimension : 0.0;
    const double ratio = view && view->traditional ? view->traditional->ratio : 0.0;
    const bool imperial = input.Imperial;

    QString xText;
    // X is in micrometres; 0 or below means no measurement and shows "n/a".
    if (x <= 0)
        xText = QStringLiteral("n/a");
    else if (imperial)
        xText = Format(QStringLiteral("%0.3g\""), {x / 25400});
    else
        xText = Format(QStringLiteral("%0.f %s"), {x, kMicrometres});

    QString message;
    // The GenSpec ladder skips EAN, whose own ladder below decides alone. The first matching
    // branch sets the message and state.
    if (input.GenSpec && symbology != SYMB_EAN) {
        xText += Format(QStringLiteral(" (%.0f%%)"), {x / 10.16});
        const bool itf = symbology == SYMB_ITF;
        if (x >= AtLeast(kGs1128Smallest)) {
            // When x is at least the GS1-128 smallest: scanning environment 0 warns above the
            // outside-general largest, and other environments warn below the general smallest.
            // Otherwise x passes up to the general largest. Above that, ITF warns up to 1224.28
            // and fails beyond, while other symbologies fail.
            if (x >= kOutsideGeneralLargest + 0.5 && input.ScanningEnv == 0)
                message = XDimensionWarning(out.State, bsWarning, ">", -1, kOutsideGeneralLargest, imperial);
            else if (x < AtLeast(kGeneralSmallest) && input.ScanningEnv != 0)
                message = XDimensionWarning(out.State, bsWarning, "<", -1, kGeneralSmallest, imperial);
            else if (x <= AtMost(kGeneralLargest))
                out.State = bsPass;
            else if (itf && x <= 1224.28)
                message = XDimensionWarning(out.State, bsWarning, ">", -1, kGeneralLargest, imperial);
            else if (itf)
                message = XDimensionWarning(out.State, bsFail, ">", -1, 1225, imperial);
            else
                message = XDimensionWarning(out.State, bsFail, ">", -1, kGeneralLargest, imperial);
        } else if (!itf && x >= 169.5) {
            // Below the GS1-128 smallest, a non-ITF symbol still only warns from 169.5 upwards;
            // ITF fails at any size here.
            message = XDimensionWarning(out.State, bsWarning, "<", -1, kGs1128Smallest, imperial);
        } else if (!itf) {
            message = XDimensionWarning(out.State, bsFail, "<", -1, 170, imperial);
        } else {
            message = XDimensionWarning(out.State, bsFail, "<", -1, kGs1128Smallest, imperial);
        }
    }

    QString ratioNote;
    switch (symbology) {
    // The caption adds x divided by 3.3 as a percentage. Example: x = 250 in environment 0 is not
    // below 247.5 and not above 660.5, but is under 263.5, so it warns "< 264" with 80%. A missing
    // x (0) fails.
    case SYMB_EAN:
        out.Caption = Format(QStringLiteral("%s (%.0f%%)"), {xText, x / 3.3});
        if (x < 247.5)
            message = XDimensionWarning(out.State, bsFail, "<", 75, 247.5, imperial);
        else if (x > 670.5)
            message = XDimensionWarning(out.State, bsFail, ">", 200, 660, imperial);
        else if (x >= 660.5)
            message = XDimensionWarning(out.State, bsWarning, ">", 200, 660, imperial);
        else if (x < AtLeast(kGeneralSmallest) && input.ScanningEnv == 2)
            message = XDimensionWarning(out.State, bsWarning, "<", 150, kGeneralSmallest, imperial);
        else if (x >= 263.5)
            out.State = bsPass;
        else
            message = XDimensionWarning(out.State, bsWarning, "<", 80, 264, imperial);
        break;
    // A stacked symbol's module is its X dimension too; it has no wide
    // elements to give a ratio.
    case SYMB_PDF417:
    case SYMB_C128:
    case SYMB_RSS:
    case SYMB_C93:
        out.Caption = xText;
        break;
    // MSI shows its ratio but has no ratio check, so its state comes only from the GenSpec ladder.
    case SYMB_MSI:
        out.Caption = Format(QStringLiteral("%3.1f:1, %s"), {ratio, xText});
        break;
    // Example: a GenSpec ITF view with ratio 2.1 fails with "W:N < 2.25:1". That state replaces
    // any warning from the GenSpec ladder, while the ladder's message is kept in front of the
    // ratio note.
    case SYMB_C39:
    case SYMB_ITF:
    case SYMB_CBAR:
        out.Caption = Format(QStringLiteral("%3.1f:1, %s"), {ratio, xText});
        if (input.GenSpec && ratio < 2.25) {
            out.State = bsFail;
            ratioNote = QStringLiteral("W:N < 2.25:1");
        } else if (ratio < 1.95) {
            out.State = bsFail;
            ratioNote = QStringLiteral("W:N < 2.0:1");
        }
        // A ratio can't be both low and high, so at most one ratio note is set. From 3.05 the
        // state goes through MaxState with bsWarning, while from 3.15 it is set to fail outright.
        if (ratio >= 3.15) {
            out.State = bsFail;
            ratioNote = QStringLiteral("W:N > 3.1:1");
        } else if (ratio >= 3.05) {
            out.State = MaxState(out.State, bsWarning);
            ratioNote = QStringLiteral("W:N > 3.0:1");
        }
        break;
    // An unknown symbology still keeps whatever state and message the GenSpec ladder set.
    default:
        out.Caption = QStringLiteral("n/a");
        break;
    }
    out.LabelNote = JoinNotes(message, ratioNote);
    return out;
}

// The labels match the caption shapes ShowXDimension produces for each symbology. The ratio
// symbologies use the short "X dim" form.
QString RatioBarLabel(int symbology)
{
    switch (symbology) {
    case SYMB_EAN: return QStringLiteral("X dimension (Magnification)");
    case SYMB_C128:
    case SYMB_RSS:
    case SYMB_C93:
    case SYMB_PDF417: return QStringLiteral("X dimension");
    case SYMB_C39:
    case SYMB_ITF:
    case SYMB_CBAR:
    case SYMB_MSI: return QStringLiteral("W/N Ratio, X dim");
    // Without a symbology the row keeps its own name over its "n/a".
    default: return QStringLiteral("W/N Ratio, X dimension");
    }
}

QString LabelWithNote(const QString &label, const QString &note)
{
    return note.isEmpty() ? label : label + QStringLiteral(" (") + note + u')';
}

// Each status gives a fixed text with the measured and required margins. An unknown status gives
// state 4, which StateColour draws purple.
TBarText ShowMargin(const margin_info &margin)
{
    const double m = margin.measured;
    const int n = margin.required;
    switch (margin.status) {
    case 0: return {Format(QStringLiteral("OK:    =%2.0f ( >=%2d)"), {m, n}), bsPass, {}};
    case 1: return {QStringLiteral("Scan too slow"), bsFail, {}};
    case 2: return {Format(QStringLiteral("Error: =%2.0f ( < %2d)"), {m, n}), bsFail, {}};
    case 3: return {Format(QStringLiteral("OK:   >=%2.0f ( >=%2d)"), {m, n}), bsPass, {}};
    case 4: return {Format(QStringLiteral("Warning: =%2.1f ( <=%2d)"), {m, n}), bsWarning, {}};
    case 5: return {QStringLiteral("Not checked"), bsNeutral, {}};
    default: return {Format(QStringLiteral("failure (%d)"), {static_cast<int>(margin.status)}), 4, {}};
    }
}

// checks[0] and checks[1] are the two check characters; checkMode picks Code 39's single check and
// MSI's second check. When both pass, the result depends only on symbology and mode. Otherwise the
// first failing check is reported as a fail.
TBarText ShowCheckCharacters(int symbology, const check_result checks[2], int checkMode)
{
    const check_result &first = checks[0];
    const check_result &second = checks[1];
    const auto read = [](const check_result &c) { return CheckValueText(c, c.read); };
    const auto computed = [](const check_result &c) { return CheckValueText(c, c.computed); };
    const auto error = [&](const QString &format, const check_result &c) {
        return TBarText{Format(format, {read(c), computed(c)}), bsFail, {}};
    };
    // Code 39 has one check, chosen by the mode.
    const check_result &chosen = checks[checkMode == 1 ? 1 : 0];

    // Two -2 reads pass CheckPasses but mean nothing was checked, hence a warning instead of a
    // pass.
    if (CheckPasses(first) && CheckPasses(second)) {
        if (first.read == -2 && second.read == -2)
            return {QStringLiteral("Not Checked!"), bsWarning, {}};
        if (second.read == -2)
            return {Format(QStringLiteral("OK (%s)"), {read(first)}), bsPass, {}};
        TBarText out;
        // A negative mode shows a passing result as neutral. For Code 39, any mode other than 0 or
        // 1 leaves the caption empty.
        out.State = checkMode >= 0 ? bsPass : bsNeutral;
        if (symbology == SYMB_C39)
            out.Caption = checkMode == 0 || checkMode == 1 ? Format(QStringLiteral("OK (%s)"), {read(chosen)}) : QString();
        else if (symbology == SYMB_MSI && checkMode < 1)
            out.Caption = Format(QStringLiteral("Mod10 Symbol CD OK (%d)"), {static_cast<int>(first.read)});
        else
            out.Caption = Format(QStringLiteral("OK (%s, %s)"), {read(first), read(second)});
        return out;
    }
    // Example: Code 39 in mode 1 whose checks[1] reads 5 but computes 7 gives "Error (r5, x7)", a
    // fail.
    if (symbology == SYMB_C39) {
        if (CheckPasses(chosen))
            return {Format(QStringLiteral("OK (%s)"), {read(chosen)}), bsPass, {}};
        return error(QStringLiteral("Error (r%s, x%s)"), chosen);
    }
    if (symbology == SYMB_MSI) {
        if (!CheckPasses(first))
            return {Format(QStringLiteral("Mod10 Symbol CD error (r%d, x%d)"),
                           {static_cast<int>(first.read), static_cast<int>(first.computed)}),
                    bsFail, {}};
        // MSI with mode below 1 ignores the second check even when it fails.
        if (checkMode < 1 || CheckPasses(second))
            return {Format(QStringLiteral("Mod10 Symbol CD OK (%d)"), {static_cast<int>(first.read)}), bsPass, {}};
        return {Format(QStringLiteral("Mod11 Data CD error (r%d, x%d)"),
                       {static_cast<int>(second.read), static_cast<int>(second.computed)}),
                bsFail, {}};
    }
    if (!CheckPasses(first))
        return error(QStringLiteral("Error (r%s, x%s)"), first);
    // Reached only when the first check passes, so the second one failed; for EAN that is reported
    // as the add-on parity.
    return error(symbology == SYMB_EAN ? QStringLiteral("Addon Parity (r%s, x%s)") : QStringLiteral("Error (r%s, x%s)"),
                 second);
}

// Splits the room beyond 266 pixels between the two texts by weight. A text of one or two
// characters weighs 3, any other its length, so an empty text weighs 0. Example: a bar 366 wide
// with "OK" (3) and "Failed" (6) gives room 100 and {33, 67}.
std::pair<int, int> ListBarWidths(int barWidth, const QString &okText, const QString &failedText)
{
    const auto weight = [](const QString &text) {
        const int n = static_cast<int>(text.size());
        return n == 1 || n == 2 ? 3 : n;
    };
    const int a = weight(okText);
    const int b = weight(failedText);
    // Two empty texts return {0, 0}, which also keeps the division below from dividing by zero.
    if (a + b == 0)
        return {0, 0};
    const int room = std::max(0, barWidth - 266);
    const int second = room * a / (a + b);
    return {second, room - second};
}

const TSummaryLongestTexts &SummaryLongestTexts()
{
    // Built once on the first call. Each entry mirrors the widest output of a format above, for
    // example "4.0/99/65535 (A)" for the average grade caption with its ANSI letter. A format
    // change needs a matching change here, or the measured widths fall short.
    static const TSummaryLongestTexts texts = [] {
        const QString um = kMicrometres;
        TSummaryLongestTexts t;
        t.Labels = {QStringLiteral("Grade (Pass=4.0)"), QStringLiteral("Average Bar Gain (tolerance)"),
                    QStringLiteral("X dimension (Magnification)"), QStringLiteral("W/N Ratio, X dim"),
                    QStringLiteral("Check Character"), QStringLiteral("Error Correction (level 8)"),
                    QStringLiteral("Structure"), QStringLiteral("Left quiet zone"), QStringLiteral("Right quiet zone"),
                    // The X dimension notes, on the ratio bar's second line.
                    QStringLiteral("(Error: > 1225 ") + um + QStringLiteral("; W:N < 2.25:1)"),
                    QStringLiteral("(Warning: > 1016 ") + um + QStringLiteral("; W:N > 3.0:1)"),
                    QStringLiteral("(Error: < 247.5 ") + um + QStringLiteral("/75%)"),
                    QStringLiteral("(Warning: > 0.0402\"; W:N > 3.0:1)")};
        t.AverageValues = {QStringLiteral("4.0/99/65535 (A)"), QStringLiteral("-100% (\u00B1100.0%)"),
                           QStringLiteral("3.1:1, 1225 ") + um + QStringLiteral(" (121%)"),
                           QStringLiteral("3.1:1, 0.0482\" (121%)"),
                           QStringLiteral("1234 ") + um + QStringLiteral(" (374%)"),
                           QStringLiteral("Mod10 Symbol CD error (r88, x88)"),
                           QStringLiteral("Mod11 Data CD error (r88, x88)"),
                           QStringLiteral("Addon Parity (r'W', x'W')"), QStringLiteral("Error (r'W', x'W')"),
                           QStringLiteral("Yield 100% (4.0), UEC 100% (4.0)")};
        t.ScanValues = {QStringLiteral("4.0"), QStringLiteral("-100% (\u00B1100.0%)"),
                        QStringLiteral("3.1:1, 1225 ") + um + QStringLiteral(" (121%)"),
                        QStringLiteral("3.1:1, 0.0482\" (121%)"), QStringLiteral("Negative Image"),
                        QStringLiteral("Warning: =99.9 ( <=99)"), QStringLiteral("Error: =99 ( < 99)"),
                        QStringLiteral("OK:   >=99 ( >=99)"), QStringLiteral("Scan too slow")};
        return t;
    }();
    return texts;
}

namespace {
// The scan's column: 196 pixels from the right edge, 4 of them a margin,
// while the average's bars have room; 12 pixels between the two columns.
constexpr int kScanColumn = 192, kRightMargin = 4, kColumnGap = 12, kSegmentGap = 4, kLabelColumn = 258;
} // namespace

// Example: panel 800 with needs Label 200, AverageValue 250 and ScanBar 150 gives averageRoom 330
// and RightWidth 192. RightLeft is 604 and LeftWidth 592, the label column is held at 258, and
// LeftValueWidth is 330. As the panel narrows, the scan column shrinks first, down to ScanBar,
// then the label column, down to needs.Label.
TSummaryColumns SummaryColumns(int panelWidth, const TSummaryNeeds &needs)
{
    TSummaryColumns c;
    const int averageRoom = panelWidth - kRightMargin - kColumnGap - needs.Label - needs.AverageValue - kSegmentGap;
    c.RightWidth = std::max(needs.ScanBar, std::min(kScanColumn, averageRoom));
    c.RightLeft = std::max(0, panelWidth - c.RightWidth - kRightMargin);
    c.RightValueWidth = std::max(0, c.RightWidth - 2 * kSegmentGap);
    c.LeftWidth = std::max(0, c.RightLeft - kColumnGap);
    c.LabelColumn = std::max(needs.Label, std::min(kLabelColumn, c.LeftWidth - needs.AverageValue - kSegmentGap));
    c.LeftValueWidth = std::max(0, c.LeftWidth - c.LabelColumn - kSegmentGap);
    return c;
}

// At exactly this width the layout above gives RightWidth = ScanBar (when ScanBar is at most 192),
// LabelColumn = Label and LeftValueWidth = AverageValue, so every part just fits.
int SummaryMinimumWidth(const TSummaryNeeds &needs)
{
    return needs.Label + needs.AverageValue + kSegmentGap + kColumnGap + needs.ScanBar + kRightMargin;
}

QString SummarySymbologyName(const scan_analysis *view, const scan_decode *decode, bool genSpec)
{
    const int symbology = ViewSymbology(view);
    const char_array *text = view ? view->text : nullptr;
    const int_array *chars = view ? view->chars : nullptr;
    // Two Code 128 cases get their own names: a first text byte of 0x80, or a first character
    // value of 208 with a length other than 7. All other Code 128 views fall through to
    // SymbologyName.
    if (symbology == SYMB_C128) {
        if (text && text->length > 0 && text->bytes && static_cast<unsigned char>(text->bytes[0]) == 0x80)
            return QStringLiteral("GS1-128");
        if (chars && chars->length > 0 && chars->values && chars->values[0] == 208 && chars->length != 7)
            return QStringLiteral("Kraft Tassimo C128");
    }
    // The number is the decoded text's length, for example 14 characters give "ITF-14".
    if (symbology == SYMB_ITF && genSpec)
        return Format(QStringLiteral("ITF-%d"), {text ? static_cast<int>(text->length) : 0});
    if (symbology == SYMB_PDF417) {
        // The second tag holds the stitched symbol's descriptor: bit 0
        // MicroPDF417 rows, bit 1 a composite's component; 0 before any
        // stitching.
        const uint32_t descriptor = chars ? static_cast<uint32_t>(chars->tag2) : 0;
        // An all-ones descriptor is also shown as plain PDF417.
        if (descriptor == 0 || descriptor == 0xFFFFFFFFu)
            return QStringLiteral("PDF417");
        if (descriptor & 0x2)
            return descriptor & 0x1 ? QStringLiteral("GS1 Composite (CC-A/B)") : QStringLiteral("GS1 Composite (CC-C)");
        return descriptor & 0x1 ? QStringLiteral("MicroPDF417") : QStringLiteral("PDF417");
    }
    // SymbologyName takes a slot, so a zeroed temporary carries the view and decode. The
    // const_casts only satisfy its non-const pointer type.
    scan_slot slot{};
    slot.decode = const_cast<scan_decode *>(decode);
    slot.view = const_cast<scan_analysis *>(view);
    return SymbologyName(&slot, genSpec);
}

QString Pdf417QualityLabel(const pdf417_quality &quality)
{
    // A negative level gives the label without its level.
    if (quality.ec_level < 0)
        return QStringLiteral("Error Correction");
    return Format(QStringLiteral("Error Correction (level %d)"), {static_cast<int>(quality.ec_level)});
}

TBarText ShowPdf417Quality(const pdf417_quality &quality, double passGrade)
{
    // The bar's state follows the lower of the yield and unused error-correction grades, so either
    // one can fail it. The fractions are shown as percentages.
    const double lower = std::min(quality.codeword_yield_grade, quality.unused_ec_grade);
    return {Format(QStringLiteral("Yield %.0f%% (%.1f), UEC %.0f%% (%.1f)"),
                   {quality.codeword_yield * 100.0, static_cast<double>(quality.codeword_yield_grade),
                    quality.unused_ec * 100.0, static_cast<double>(quality.unused_ec_grade)}),
            GradeState(passGrade, lower),
            {}};
}

// The aperture is in micrometres; imperial shows inches to four decimals. Both add
// ApertureNumberText's suffix.
QString ApertureText(int aperture, bool imperial)
{
    if (imperial)
        return Format(QStringLiteral("%.4f\"%s"), {aperture / 25400.0, ApertureNumberText(aperture)});
    return Format(QStringLiteral("%d %s%s"), {aperture, kMicrometres, ApertureNumberText(aperture)});
}

TBarText GainText(const scan_analysis *view)
{
    // A view without traditional data shows 0% gain with ±0.0% tolerance. GainState(0, 0) passes
    // that, because the pass range {-0, 0} holds 0.
    const double gain = view && view->traditional ? view->traditional->bar_gain : 0;
    const double tolerance = view && view->traditional ? view->traditional->print_tolerance : 0;
    return {Format(QStringLiteral("%3.0f%% (%s%4.1f%%)"), {gain * 100, QStringLiteral("\u00B1"), tolerance * 100}),
            GainState(tolerance, gain),
            {}};
}

TBarText StructureText(const scan_decode &decode, const scan_analysis *view)
{
    // Acceptable decode flags pass unless the image is negative. Otherwise a decode grade above 0
    // only warns and anything else fails.
    if (DecodeFlagsAcceptable(decode.errors))
        return decode.dflags & DFLAG_NEGATIVE_IMAGE ? TBarText{QStringLiteral("Negative Image"), bsFail, {}}
                                                    : TBarText{QStringLiteral("OK"), bsPass, {}};
    return view && view->grades && view->grades->decode > 0 ? TBarText{QStringLiteral("Warning"), bsWarning, {}}
                                                            : TBarText{QStringLiteral("Error"), bsFail, {}};
}

QString StructureTip(const scan_decode &decode, const TBarText &structure)
{
    // The error flags go in front as eight hex digits after "$", then the bar's caption.
    return Format(QStringLiteral("$%.08x: %s"), {decode.errors, structure.Caption});
}

TCheckBar CheckCharacterBar(const polyscan *store, const TVerifierSettings *settings)
{
    TCheckBar check;
    // A missing or empty store returns the default bar with no label.
    if (!store || !store->views || store->count <= 0)
        return check;
    const scan_analysis *average = &store->views[0];
    const int symbology = ViewSymbology(average);
    const int mode = settings ? settings->CheckCharacterMode(symbology) : 0;
    if (symbology == SYMB_PDF417 && store->pdf417) {
        check.Label = Pdf417QualityLabel(*store->pdf417);
        check.Bar = ShowPdf417Quality(*store->pdf417, settings ? settings->PassGradeFor(average) : 1.5);
    } else if ((mode < 0 && !(settings && settings->GenSpecApplies(average))) || !average->checks) {
        check.Bar = {QString(), bsNeutral, {}};
    } else {
        check.Bar = ShowCheckCharacters(symbology, average->checks, mode);
    }
    return check;
}

TSummaryBars SummaryBars(const polyscan *store, int index, const TVerifierSettings *settings, bool calibrating)
{
    TSummaryBars bars;
    // An index outside the store returns empty bars, so callers need not check it. View 0 is the
    // average, and the slot at the index gives the chosen scan.
    if (!store || !store->views || index < 0 || index >= store->count)
        return bars;
    const scan_analysis *average = &store->views[0];
    const scan_slot &slot = store->slots[index];
    const scan_analysis *scan = slot.view;
    const bool imperial = settings && settings->UnitsSystem() == 1;
    // Without settings: scanning environment 1, metric units, pass grade 1.5 and no GenSpec.
    const int env = settings ? settings->ScanningEnv : 1;
    const auto genSpec = [&](const scan_analysis *view) { return settings && settings->GenSpecApplies(view); };
    const auto grade = [](const scan_analysis *view) { return view && view->grades ? view->grades->scan_grade : 0.0f; };
    // The fractional-grade flag sets the decimals only for the scan's grade text; the average
    // caption always uses one decimal.
    const int decimals = store->flags & POLYSCAN_FRACGRADES ? 1 : 0;

    const double pass = settings ? settings->PassGradeFor(scan) : 1.5;
    // While calibrating, both grades show "n/a" in neutral, and the average grade label is not
    // set.
    if (calibrating)
        bars.GradeScan = {QStringLiteral("n/a"), bsNeutral, {}};
    else
        bars.GradeScan = {settings ? settings->GradeText(decimals, grade(scan)) : QString::number(grade(scan)),
                          GradeState(pass, grade(scan)),
                          {}};
    bars.RatioScan = ShowXDimension({scan, genSpec(scan), imperial, env});
    bars.GainScan = GainText(scan);
    if (slot.elements) {
        bars.LeftMarginScan = ShowMargin(slot.elements->margins[0]);
        bars.RightMarginScan = ShowMargin(slot.elements->margins[1]);
    }
    if (slot.decode) {
        bars.StructureScan = StructureText(*slot.decode, scan);
        bars.StructureScanTip = StructureTip(*slot.decode, bars.StructureScan);
    }

    const double averagePass = settings ? settings->PassGradeFor(average) : 1.5;
    if (calibrating) {
        bars.GradeAverage = {QStringLiteral("n/a"), bsNeutral, {}};
    } else {
        // The label adds 0.05 before rounding to one decimal, so an average pass grade of 1.45
        // shows "(Pass=1.5)".
        bars.GradeLabel = QStringLiteral("Grade") + u' ' + Format(QStringLiteral("(Pass=%3.1f)"), {averagePass + 0.05});
        // Grade, aperture divided by 25 with at least two digits, and the reader's wavelength with
        // at least three digits. For example, grade 3.2 with aperture 150 and wavelength 660 gives
        // "3.2/06/660"; without a reader the wavelength part is "000".
        QString caption = Format(QStringLiteral("%3.1f/%.2d/%.3d"),
                                 {static_cast<double>(grade(average)), average->aperture / 25,
                                  store->reader ? static_cast<int>(store->reader->Wavelength) : 0});
        if (settings && settings->IsAnsiStandard())
            caption = Format(QStringLiteral("%s (%s)"), {caption, ANSIGradeLetter(grade(average))});
        bars.GradeAverage = {caption, GradeState(averagePass, grade(average)), {}};
    }
    const int symbology = ViewSymbology(average);
    bars.RatioAverage = ShowXDimension({average, genSpec(average), imperial, env});
    // The note goes on a line of its own under the label, so that the label
    // column stays narrow enough for the values beside it.
    bars.RatioLabel = bars.RatioAverage.LabelNote.isEmpty()
                          ? RatioBarLabel(symbology)
                          : RatioBarLabel(symbology) + u'\n' + u'(' + bars.RatioAverage.LabelNote + u')';
    bars.GainAverage = GainText(average);

    const TCheckBar check = CheckCharacterBar(store, settings);
    bars.CheckLabel = check.Label;
    bars.Check = check.Bar;
    // Set only when the average's decode grade is 4 or more; a view without grades leaves it
    // false.
    bars.StructureFailuresWarn = average->grades && average->grades->decode >= 4;
    return bars;
}
