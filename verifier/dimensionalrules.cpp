/*
 * Builds the TDimensionalView that the form displays from one scan slot's records. It checks the
 * slot, then works out each character's nominal element widths: from module patterns for modular
 * symbologies, and from a narrow width and ratio for the rest. It then builds a table with a
 * left-margin row, one row per character and a right-margin row. Each character row holds
 * decodability, character width, a threshold cell and symbology-specific element columns. The same
 * pass fills the chart bars, the row captions and the element list for the drawing. TScanRecords
 * bundles the slot, the scaling and the per-row element offsets that every helper reads.
 */
#include "dimensionalrules.h"

#include "ScanUtils.h"
#include "Tessera.h"
#include "TextFormat.h"
#include "settings.h"
#include "summaryrules.h"
#include "traditionalrules.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr uint32_t kEanAddOnGuard = 46;
constexpr uint32_t kItfStart = 10;
constexpr uint32_t kC128Stop = 106;
constexpr uint32_t kC128StopBackwards = 107;

// Rounds to one decimal, halves up: 3.46 becomes 35.1, floored to 35, giving 3.5.
double Tenths(double grade)
{
    return std::floor(grade * 10 + 0.5) / 10;
}

// These symbologies take their nominal widths from module patterns (NominalFromModules); the
// others use NominalFromRatio.
bool Modular(int s)
{
    return s == SYMB_EAN || s == SYMB_C128 || s == SYMB_RSS || s == SYMB_C93;
}

// A width that is not a number counts as none: it never reaches an integer
// conversion.
int Trunc(double value)
{
    // Truncates toward zero, so -3.7 gives -3. The value is clamped to the int range first so that
    // the cast is always defined.
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(value), -2147483647.0, 2147483647.0));
}

int Round(double value)
{
    // Finite values are rounded through RoundHalfEven; anything else gives 0.
    return std::isfinite(value) ? static_cast<int>(RoundHalfEven(value)) : 0;
}

// A plain cell that shows its lines on screen and joined in print.
TDimCell TextCell(const QStringList &lines, int state = bsNeutral, bool bold = false)
{
    TDimCell cell;
    cell.Lines = lines;
    cell.State = state;
    cell.Bold = bold;
    return cell;
}

// A cell shown on screen as measured, nominal and difference lines, and in print as "measured
// (nominal)".
TDimCell DeviationCell(int measured, int nominal, const QString &label)
{
    TDimCell cell;
    cell.Deviation = true;
    cell.Measured = measured;
    cell.Nominal = nominal;
    cell.Label = label;
    return cell;
}

// The rows the scan's records hold, with what each row reads.
struct TScanRecords {
    // Rows counts the character rows, which can be one fewer than the char records (see
    // DimensionalView). Scale turns samples into displayed units, and K is a further factor
    // applied only when values are shown. Offsets[r] is the index in the bar records of row r's
    // first element.
    const scan_slot *Slot = nullptr;
    int Symbology = -1;
    int Rows = 0;
    int Bars = 0; // bar_info records held
    double Scale = 1;
    double K = 1;
    std::vector<int> Offsets;

    const element_item &Item(int r) const { return Slot->elements->items[r]; }
    const char_info &Char(int r) const { return Slot->measure->chars[r]; }
    bool C128Stop(int r) const { return Symbology == SYMB_C128 && Item(r).value == kC128Stop; }
    // The width of the row's element j in samples (0 outside the records).
    double SampleWidth(int r, int j) const
    {
        // j may fall outside the row; RSS passes -1 to reach the previous element. Indices outside
        // the records and non-finite widths both count as 0.
        const int e = Offsets[static_cast<size_t>(r)] + j;
        if (e < 0 || e >= Bars)
            return 0;
        const float w = Slot->measure->bars[e].width;
        return std::isfinite(w) ? w : 0.0;
    }
    int W(int r, int j) const { return Trunc(SampleWidth(r, j) * Scale); }
    int Shown(double value) const { return Round(K * value); }
    // The row's decodability, the lower of the pair for the Code 128 stop.
    double Decodability(int r) const
    {
        // A Code 128 stop takes two char records and one row, so its decodability is the lower of
        // the two.
        double d = Char(r).decodability;
        if (C128Stop(r) && r + 1 < Slot->measure->char_count)
            d = std::min<double>(d, Char(r + 1).decodability);
        return d;
    }
};

// Splits the character's measured total width into modules, then turns each run of equal pattern
// bits, read from the lowest bit up, into one element from the last element backwards. For
// example, bits 11011 over 5 modules of 2 samples give widths 4, 2 and 4 from the end. A set bit
// marks a space, since bar stores its inverse.
TCharInfo NominalFromModules(const TScanRecords &s, int r, const QString &text)
{
    TCharInfo info;
    const element_item &item = s.Item(r);
    info.ElementWidths.assign(item.advance, 0);
    const bool stop = s.C128Stop(r);
    const double w = s.Char(r).total_width;
    const int modules = stop ? 11 : item.modules;
    // A pattern without modules has no module width: its nominal widths stay 0.
    if (modules <= 0 || !std::isfinite(w))
        return info;
    const double module = w / modules;
    // A thirteenth of a module, in scaled and truncated units; for example, a 26-unit module gives
    // 2.
    const int thirteenth = Trunc(module * s.Scale / 13);
    const bool ean = s.Symbology == SYMB_EAN;
    // For the add-on guard, element 0 is sized from the total width of the character two rows
    // earlier, times 9/7 or 7/7 depending on the text and the decode's element count.
    if (ean && item.value == kEanAddOnGuard && r >= 2 && item.advance > 0) {
        const int elements = s.Slot->decode->element_count;
        const int n = text.startsWith(u'0') && (elements == 74 || elements == 92) ? 9 : 7;
        info.ElementWidths[0] = Trunc(n * static_cast<double>(s.Char(r - 2).total_width) / 7 * s.Scale);
    }
    const uint32_t bits = static_cast<uint32_t>(item.pattern);
    const int patternModules = std::clamp<int>(item.modules, 0, 32);
    int element = item.advance - 1;
    // Elements before firstOwn do not come from this pattern; the loop stops there, and they keep
    // 0 unless set above.
    const int firstOwn = item.advance - std::min<int>(item.element_count, item.advance);
    std::vector<bool> bar(item.advance, false);
    for (int m = 0; m < patternModules && element >= firstOwn;) {
        const bool set = (bits >> m) & 1u;
        int run = 1;
        while (m + run < patternModules && (((bits >> (m + run)) & 1u) != 0) == set)
            ++run;
        info.ElementWidths[static_cast<size_t>(element)] = Trunc(run * module * s.Scale);
        bar[static_cast<size_t>(element)] = !set;
        m += run;
        --element;
    }
    // For the listed values, a thirteenth of a module is added to even-positioned elements and
    // taken from odd ones, with the signs reversed for the minus set.
    if (ean) {
        const uint32_t v = item.value;
        const bool plus = v == 7 || v == 8 || v == 17 || v == 18 || v == 49 || v == 50;
        const bool minus = v == 1 || v == 2 || v == 23 || v == 24 || v == 55 || v == 56;
        for (size_t p = 0; p < info.ElementWidths.size(); ++p) {
            const int sign = p % 2 == 0 ? 1 : -1;
            if (plus)
                info.ElementWidths[p] += sign * thirteenth;
            else if (minus)
                info.ElementWidths[p] -= sign * thirteenth;
        }
    }
    // BarSum counts only this pattern's own bar elements.
    for (size_t p = static_cast<size_t>(firstOwn); p < info.ElementWidths.size(); ++p)
        if (bar[p])
            info.BarSum += info.ElementWidths[p];
    // The stop's width is scaled by 13/11 to match its 11-module split above.
    info.CharWidth = stop ? Trunc(w * s.Scale * 13 / 11) : Trunc(w * s.Scale);
    return info;
}

// Gives each element of the pattern a narrow or a wide nominal width. Bits are read from the
// highest of element_count bits down, so element j uses bit count-1-j. For example, narrow 4 with
// ratio 2.5 gives wide elements 10.
TCharInfo NominalFromRatio(const TScanRecords &s, int r)
{
    TCharInfo info;
    const element_item &item = s.Item(r);
    info.ElementWidths.assign(std::max<int>(item.advance, item.element_count), 0);
    const decode_params *d = s.Slot->view->decodability;
    double narrow = d ? d->narrow : 0, ratio = d ? d->ratio : 0;
    // Without a decoder narrow width, the mean of the character's narrow bars and narrow spaces is
    // used, with a ratio of 2.5.
    if (narrow == 0) {
        const char_info &c = s.Char(r);
        narrow = (c.stats[STAT_NARROW_BARS].mean + c.stats[STAT_NARROW_SPACES].mean) / 2.0;
        ratio = 2.5;
    }
    const int count = std::min<int>(item.element_count, 32);
    const uint32_t bits = static_cast<uint32_t>(item.pattern);
    for (int j = 0; j < count; ++j) {
        const bool wide = (bits >> (count - 1 - j)) & 1u;
        info.ElementWidths[static_cast<size_t>(j)] = wide ? Trunc(ratio * narrow * s.Scale) : Trunc(narrow * s.Scale);
    }
    info.CharWidth = Trunc(s.Scale * s.Char(r).total_width);
    return info;
}

// Widest narrow or narrowest wide element of a kind (bars, spaces or both)
// against its nominal width.
TDimCell ExtremeCell(const TScanRecords &s, const TCharInfo &info, int r, bool wide, int kind)
{
    // kind 1 keeps even-indexed elements and kind 2 odd ones. For narrow elements the largest
    // measured width wins; for wide ones the smallest. A tie keeps the first, and the label gives
    // the winner's 1-based position.
    const element_item &item = s.Item(r);
    const int count = std::min<int>(item.element_count, 32);
    const uint32_t bits = static_cast<uint32_t>(item.pattern);
    int chosen = -1, best = 0;
    for (int j = 0; j < count; ++j) {
        if (kind == 1 && j % 2 != 0)
            continue;
        if (kind == 2 && j % 2 == 0)
            continue;
        if ((((bits >> (count - 1 - j)) & 1u) != 0) != wide)
            continue;
        const int w = s.W(r, j);
        if (chosen < 0 || (wide ? w < best : w > best)) {
            chosen = j;
            best = w;
        }
    }
    // No element of the asked kind yields an empty cell.
    if (chosen < 0)
        return {};
    const int nominal = chosen < static_cast<int>(info.ElementWidths.size()) ? info.ElementWidths[static_cast<size_t>(chosen)] : 0;
    return DeviationCell(s.Shown(best), s.Shown(nominal), Format(QStringLiteral("(%d)"), {chosen + 1}));
}

TDimCell EdgeCell(const TScanRecords &s, const TCharInfo &info, int r, int j)
{
    // Measures element j plus element j+1 against the sum of their nominal widths; a nominal
    // outside the row counts as 0.
    const auto e = [&](int i) {
        return i >= 0 && i < static_cast<int>(info.ElementWidths.size()) ? info.ElementWidths[static_cast<size_t>(i)] : 0;
    };
    return DeviationCell(s.Shown(s.W(r, j) + s.W(r, j + 1)), s.Shown(e(j) + e(j + 1)), QString());
}

QList<TDimCell> ElementCells(const TScanRecords &s, const QList<TCharInfo> &infos, int r, int columns)
{
    // columns is the number of element columns. Any cell a case does not fill stays a default,
    // empty cell.
    QList<TDimCell> cells(columns);
    const element_item &item = s.Item(r);
    const TCharInfo &info = infos[r];
    const int count = item.element_count;
    const bool lastRow = r == s.Rows - 1;
    const auto gap = [&] {
        // The intercharacter gap is the row's last element; it is not shown on the last row.
        return TextCell({Format(QStringLiteral("ICG: %.0f"), {s.K * s.W(r, item.advance - 1)})});
    };
    switch (s.Symbology) {
    case SYMB_EAN: {
        // Guards carry their punctuation values: '*' the start, '+' the
        // centre, '.' the add-on guard (its gap first), '/' the delineator.
        const uint32_t v = item.value;
        const bool guard = v >= 42 && v <= 47;
        // The number of pair columns depends on the guard: 6, 2 or 1, or count-2 for a character.
        const int n = v == '+' ? 6 : v == '.' ? 2 : v == '/' ? 1 : count - 2;
        for (int c = 0; c < std::min(std::max(n, 0), columns); ++c) {
            if (!guard) {
                // Characters with values below 32 start their pairs at element 1.
                cells[c] = EdgeCell(s, info, r, c + (v < 32 ? 1 : 0));
                continue;
            }
            if (v == '.' && c == 0) {
                const int gapNominal = info.ElementWidths.empty() ? 0 : info.ElementWidths[0];
                cells[c] = DeviationCell(s.Shown(s.W(r, 0)), s.Shown(gapNominal), QString());
                continue;
            }
            // Guard pairs are measured against a neighbour's character width times q/7. The next
            // character is used for '*' and '.' and for the '+' pairs after the third; otherwise
            // the previous one. For example, '+' with c = 3 measures elements 1 and 2 against row
            // r+1, and a neighbour width of 140 with q = 2 gives a nominal 40.
            const bool next = v == '*' || v == '.' || (v == '+' && c > 2);
            const int neighbour = next ? r + 1 : r - 1;
            // A missing neighbour leaves that column empty.
            if (neighbour < 0 || neighbour >= s.Rows)
                continue;
            const int q = v == '.' ? 3 : 2;
            const int nominal = infos[neighbour].CharWidth * q / 7;
            const int j = v == '*' || v == '.' ? c + 1 : v == '+' && c > 2 ? c - 2 : c;
            cells[c] = DeviationCell(s.Shown(s.W(r, j) + s.W(r, j + 1)), s.Shown(nominal), QString());
        }
        break;
    }
    case SYMB_C128: {
        // The backward stop gets no pair columns, the stop count-1 and other characters count-2.
        const int n = item.value == kC128StopBackwards ? 0 : item.value == kC128Stop ? count - 1 : count - 2;
        for (int c = 0; c < std::min(std::max(n, 0), columns); ++c)
            cells[c] = EdgeCell(s, info, r, c);
        break;
    }
    case SYMB_C93: {
        const int n = count - 2;
        for (int c = 0; c < std::min(std::max(n, 0), columns); ++c)
            cells[c] = EdgeCell(s, info, r, c);
        break;
    }
    case SYMB_RSS: {
        // The value's low 24 bits, signed: -3 and -2 mark the finder's
        // neighbours measured against the characters beside them.
        int32_t low = static_cast<int32_t>(item.value & 0xFFFFFFu);
        if (low & 0x800000)
            low -= 0x1000000;
        const auto widthOf = [&](int row) { return row >= 0 && row < s.Rows ? infos[row].CharWidth : 0; };
        if (low == -3 && columns >= 2) {
            const int firstNext = r + 1 < s.Rows && !infos[r + 1].ElementWidths.empty() ? infos[r + 1].ElementWidths[0] : 0;
            // The first pair includes the previous element, index -1. Both nominals derive from
            // the next character's width, and e2 adds that character's first nominal element.
            cells[0] = DeviationCell(s.Shown(s.W(r, -1) + s.W(r, 0)), s.Shown(widthOf(r + 1) / 13.0), QStringLiteral("(e1)"));
            cells[1] = DeviationCell(s.Shown(s.W(r, 0) + s.W(r, 1)), s.Shown(widthOf(r + 1) / 26.0 + firstNext),
                                     QStringLiteral("(e2)"));
            break;
        }
        if (low == -2 && columns >= 2) {
            // Both nominals derive from the previous character's width, as 1/13 and 5/26 of it.
            cells[0] = DeviationCell(s.Shown(s.W(r, 0) + s.W(r, 1)), s.Shown(widthOf(r - 1) / 13.0), QStringLiteral("(sum)"));
            cells[1] = DeviationCell(s.Shown(s.W(r, 1) + s.W(r, 2)), s.Shown(5.0 * widthOf(r - 1) / 26),
                                     QStringLiteral("(b2+margin)"));
            break;
        }
        const int_array *values = s.Slot->view->chars;
        // With the high bit set in the character value, pairs are taken from the end of the row.
        // For example, with count 8, column 0 measures elements 6 and 7.
        const bool mirrored = values && values->values && r < values->length && (values->values[r] & 0x80000000u);
        const int n = count - 1;
        for (int c = 0; c < std::min(std::max(n, 0), columns); ++c)
            cells[c] = EdgeCell(s, info, r, mirrored ? count - c - 2 : c);
        break;
    }
    case SYMB_C39:
        if (columns > 0)
            cells[0] = ExtremeCell(s, info, r, false, 0);
        if (columns > 1)
            cells[1] = ExtremeCell(s, info, r, true, 0);
        if (columns > 2 && !lastRow)
            cells[2] = gap();
        break;
    case SYMB_ITF:
    case SYMB_MSI:
        if (columns > 0)
            cells[0] = ExtremeCell(s, info, r, false, 0);
        // The ITF start row has no "Smallest Wide" cell.
        if (columns > 1 && !(s.Symbology == SYMB_ITF && item.value == kItfStart))
            cells[1] = ExtremeCell(s, info, r, true, 0);
        break;
    case SYMB_CBAR:
        // Fills nothing unless all five element columns exist.
        if (columns >= 5) {
            cells[0] = ExtremeCell(s, info, r, false, 1);
            cells[1] = ExtremeCell(s, info, r, true, 1);
            cells[2] = ExtremeCell(s, info, r, false, 2);
            cells[3] = ExtremeCell(s, info, r, true, 2);
            if (!lastRow)
                cells[4] = gap();
        }
        break;
    default: break;
    }
    return cells;
}

// Fills the fourth column: bar sums for EAN and Code 128, reference thresholds for the others.
// Symbologies not listed get an empty cell.
TDimCell ThresholdCell(const TScanRecords &s, const QList<TCharInfo> &infos, int r)
{
    const char_info &c = s.Char(r);
    const element_item &item = s.Item(r);
    switch (s.Symbology) {
    case SYMB_EAN: {
        // Only these values of c.value modulo 16 get a bar-sum cell.
        const uint32_t v = c.value % 16;
        if (v == 1 || v == 2 || v == 7 || v == 8)
            return DeviationCell(s.Shown(Trunc(c.bar_sum * s.Scale)), s.Shown(infos[r].BarSum),
                                 Format(QStringLiteral("%s %f"), {QStringLiteral("Mods:"), item.bar_modules}));
        return {};
    }
    case SYMB_C128: {
        double measured = c.bar_sum;
        // The stop's measured bar sum also includes element 6 of the row.
        if (s.C128Stop(r))
            measured += s.SampleWidth(r, 6);
        return DeviationCell(s.Shown(Trunc(measured * s.Scale)), s.Shown(infos[r].BarSum),
                             Format(QStringLiteral("%s %.0f"), {QStringLiteral("Mods:"), item.bar_modules}));
    }
    case SYMB_ITF: {
        const decode_params *d = s.Slot->view->decodability;
        const int bars = s.Slot->measure->bar_count;
        // ITF shows no threshold when the decoder has no narrow width and the bar count is 78 to
        // 87; otherwise it falls through to the reference threshold.
        if (d && d->narrow == 0 && bars >= 78 && bars <= 87)
            return {};
        [[fallthrough]];
    }
    case SYMB_C39:
    case SYMB_MSI: return TextCell({Format(QStringLiteral("%d"), {Trunc(c.reference_threshold * s.Scale)})});
    case SYMB_CBAR:
        return TextCell({Format(QStringLiteral("Bar: %d"), {Trunc(c.reference_threshold * s.Scale)}),
                         Format(QStringLiteral("Space: %d"), {Trunc(c.second_threshold * s.Scale)})});
    default: return {};
    }
}

// Measured is the margin element's scaled width. Nominal is built from the margin's width,
// measured and required values, and is 0 when measured is zero or not finite. Both are also stored
// on the cell so the printed page can show them.
TDimCell MarginCell(const TScanRecords &s, const margin_info &margin, double elementWidth)
{
    const TBarText bar = ShowMargin(margin);
    const int nominal = margin.measured != 0 && std::isfinite(margin.measured)
                            ? Round(s.K * margin.width / margin.measured * margin.required * s.Scale / 32)
                            : 0;
    const int measured = Round(s.K * elementWidth * s.Scale);
    TDimCell cell = TextCell({Format(QStringLiteral("%s %d (%f)"), {QStringLiteral("MW:"), measured,
                                                                    static_cast<double>(margin.measured)}),
                              Format(QStringLiteral("%s %d (%d)"), {QStringLiteral("CW:"), nominal,
                                                                    static_cast<int>(margin.required)}),
                              bar.Caption},
                             bar.State);
    cell.Measured = measured;
    cell.Nominal = nominal;
    return cell;
}

} // namespace

// v is a percentage. Bands at 62, 50, 37, 25 and 20 give grades 4 down to 0. With fractional
// grades the position inside a band adds tenths: for example, 56 gives 3 + 6/12 = 3.5.
double DecodabilityGrade(double v, bool fractional)
{
    if (v >= 62)
        return 4;
    if (v >= 50)
        return fractional ? Tenths(3 + (v - 50) / 12) : 3;
    if (v >= 37)
        return fractional ? Tenths(2 + (v - 37) / 13) : 2;
    if (v >= 25)
        return fractional ? Tenths(1 + (v - 25) / 12) : 1;
    if (v >= 20)
        return fractional ? Tenths((v - 20) / 5) : 0;
    return 0;
}

// Within 5 % of nominal passes, within 10 % warns, anything else fails. For example, with nominal
// 100, 93 warns and 89 fails.
int CharWidthState(double measured, double nominal)
{
    // In hundredths, so that exactly 90 % of the nominal width is 90 %.
    const double m = measured * 100;
    if (m < 90 * nominal || m > 110 * nominal)
        return bsFail;
    if (m < 95 * nominal || m > 105 * nominal)
        return bsWarning;
    return bsPass;
}

// Grades below passGrade fail. Grade 4, or half a grade or more above passGrade, passes; the rest
// warn. For example, with passGrade 1.5, grade 1.8 warns and grade 2.0 passes.
int DecodabilityState(double percent, bool fractional, double passGrade)
{
    const double grade = DecodabilityGrade(percent, fractional);
    if (grade < passGrade)
        return bsFail;
    if (grade == 4 || grade >= passGrade + 0.5)
        return bsPass;
    return bsWarning;
}

QStringList TDimCell::ScreenLines() const
{
    if (!Deviation)
        return Lines;
    // The third line gives the signed difference measured minus nominal, followed by the cell's
    // label.
    return {Format(QStringLiteral("%s %d"), {QStringLiteral("MW:"), Measured}),
            Format(QStringLiteral("%s %d"), {QStringLiteral("CW:"), Nominal}),
            Format(QStringLiteral("%s %d %s"), {QStringLiteral("Dev:"), Measured - Nominal, Label})};
}

QString TDimCell::PrintText() const
{
    if (Deviation)
        return Format(QStringLiteral("%d (%d)"), {Measured, Nominal});
    return Lines.join(u'\n');
}

// Returns a view with Shown false and an empty Message when any needed record is missing. Messages
// are set only for the two count checks.
TDimensionalView DimensionalView(const polyscan *store, int index, const TVerifierSettings &settings)
{
    TDimensionalView view;
    const scan_slot *slot = ScanSlot(store, index);
    if (!slot || !slot->decode || !slot->elements || !slot->measure || !slot->view || !store->views)
        return view;
    TScanRecords s;
    s.Slot = slot;
    s.Symbology = slot->decode->symbology;
    const element_list &list = *slot->elements;
    const char_measure &measure = *slot->measure;
    if (s.Symbology == SYMB_RSS && measure.char_count != list.item_count) {
        view.Message = QStringLiteral("Reference Decode Algorithm error");
        return view;
    }
    // Code 128's stop takes two char records but one row, hence one row fewer.
    s.Rows = measure.char_count - (s.Symbology == SYMB_C128 && measure.char_count > 0 ? 1 : 0);
    if (list.item_count < s.Rows) {
        view.Message = Format(QStringLiteral("Not decoded: CharCount (%d) > Scan.sip[num (%d)].tsp.cc (%d)"),
                              {s.Rows, index, static_cast<int>(list.item_count)});
        return view;
    }
    if (!measure.chars || (s.Rows > 0 && !list.items))
        return view;
    // From here on the view is marked shown, even for the symbologies that get no rows.
    view.Shown = true;
    view.CodeText = CountedTextToVisible(store->views[0].text, false);
    const bool fractional = store->flags & POLYSCAN_FRACGRADES;
    const double pass = settings.PassGradeFor(&store->views[0]);
    const bool imperial = settings.UnitsSystem() == 1;
    // Scale is the sample size divided by 1000 when known, else 1. For example, a size of 2500
    // turns a 10-sample element into 25. K applies only for imperial units with a known size.
    const double size = store->reader ? store->reader->SizeOfSample : 0;
    s.Scale = size > 0 ? size / 1000 : 1;
    s.K = s.Scale != 1 && imperial ? 0.3937007874015748 : 1;
    view.Units = size > 0 ? (imperial ? QStringLiteral("Dimensions in 0.0001\"") : QStringLiteral("Dimensions in \u00B5m"))
                          : QStringLiteral("Dimensionless measurements");
    // Bars covers indices 0 through the smaller of bar_count and cells-1, and is never negative.
    s.Bars = measure.bars ? std::min<int>(measure.bar_count, static_cast<int>(slot->cells) - 1) + 1 : 0;
    s.Bars = std::max(s.Bars, 0);

    QStringList names;
    GetStructureList(names, s.Symbology, slot->view->chars);
    // Missing structure names are padded with "?" so every row has a name.
    while (names.size() < s.Rows)
        names << QStringLiteral("?");
    const QString text = CountedTextToString(slot->decode->text);
    // Offsets start at 1 because element 0 lies before the first character. Each row then begins
    // after the previous row's elements; for example, advances 6 and 4 give offsets 1, 7 and 11.
    s.Offsets.assign(static_cast<size_t>(s.Rows) + 1, 1);
    for (int r = 0; r < s.Rows; ++r)
        s.Offsets[static_cast<size_t>(r) + 1] = s.Offsets[static_cast<size_t>(r)] + s.Item(r).advance;
    for (int r = 0; r < s.Rows; ++r)
        view.Infos << (Modular(s.Symbology) ? NominalFromModules(s, r, text) : NominalFromRatio(s, r));
    view.Ean = s.Symbology == SYMB_EAN;
    view.BarGain = BarGainText(*slot->view, imperial, QStringLiteral("Tol:"));

    // Headings and the element columns by symbology.
    const QString edge = QStringLiteral("Edge-Edge");
    QStringList elementHeadings;
    QString thresholdHeading;
    switch (s.Symbology) {
    case SYMB_EAN:
    case SYMB_C128:
        elementHeadings = QStringList(6, edge);
        thresholdHeading = QStringLiteral("Sum of bars");
        break;
    case SYMB_C39:
        elementHeadings = {QStringLiteral("Largest Narrow"), QStringLiteral("Smallest Wide"), QStringLiteral("Intercharacter Gap")};
        thresholdHeading = QStringLiteral("Ref. Threshold");
        break;
    case SYMB_ITF:
    case SYMB_MSI:
        elementHeadings = {QStringLiteral("Largest Narrow"), QStringLiteral("Smallest Wide")};
        thresholdHeading = QStringLiteral("Ref. Threshold");
        break;
    case SYMB_CBAR:
        elementHeadings = {QStringLiteral("Widest Narrow Bar"), QStringLiteral("Narrowest Wide Bar"),
                           QStringLiteral("Widest Narrow Space"), QStringLiteral("Narrowest Wide Space"),
                           QStringLiteral("Intercharacter Gap")};
        thresholdHeading = QStringLiteral("Ref. Threshold");
        break;
    case SYMB_C93: elementHeadings = QStringList(4, edge); break;
    case SYMB_RSS: {
        int n = 0;
        const int_array *values = slot->view->chars;
        // The element-column count comes from bits 27 and 28 of the third character value, used
        // only when its high bit is set: both bits give 0, bit 27 alone 12, else 6. Otherwise
        // there are none.
        if (values && values->values && values->length > 2 && (values->values[2] & 0x80000000u)) {
            const bool b27 = values->values[2] & (1 << 27), b28 = values->values[2] & (1 << 28);
            n = b27 && b28 ? 0 : b27 ? 12 : 6;
        }
        elementHeadings = QStringList(n, edge);
        break;
    }
    // Falls back to four columns and a single unnamed, empty row.
    default:
        // Nothing more to show for other symbologies.
        view.Headings = {QString(), QStringLiteral("Decodability"), QStringLiteral("Char. Width"), QString()};
        view.Rows = {QList<TDimCell>(4)};
        view.RowNames = {QString()};
        return view;
    }
    view.Headings = QStringList{QString(), QStringLiteral("Decodability"), QStringLiteral("Char. Width"), thresholdHeading} +
                    elementHeadings;
    const int columns = static_cast<int>(view.Headings.size());
    // The first four columns are name, decodability, character width and threshold.
    const int elementColumns = columns - 4;

    // "LM".
    QList<TDimCell> lm(columns);
    // The left margin is measured from element 0.
    lm[2] = MarginCell(s, list.margins[0], s.Bars > 0 ? static_cast<double>(measure.bars[0].width) : 0.0);
    view.Rows << lm;
    view.RowNames << QStringLiteral("LM");
    view.Selections << QStringLiteral("Left quiet zone");

    // A missing record gives zero parameters.
    const traditional_params t = slot->view->traditional ? *slot->view->traditional : traditional_params{};
    const double x = t.x_dimension, g = t.bar_gain, ratio = t.ratio;
    int lowest = -1;
    double lowestValue = 0;
    for (int r = 0; r < s.Rows; ++r) {
        const element_item &item = s.Item(r);
        QList<TDimCell> row(columns);
        const bool stop = s.C128Stop(r);
        const double decodability = s.Decodability(r);
        // Tracks the row with the lowest decodability, counting negatives as 0; ties keep the
        // earlier row.
        if (lowest < 0 || std::max(decodability, 0.0) < lowestValue) {
            lowest = r;
            lowestValue = std::max(decodability, 0.0);
        }
        const int state = DecodabilityState(decodability * 100, fractional, pass);
        // A Code 128 stop shows both of its records' percentages.
        row[1] = stop && r + 1 < measure.char_count
                     ? TextCell({Format(QStringLiteral("%.1f%%, %.1f%%"),
                                        {s.Char(r).decodability * 100.0, s.Char(r + 1).decodability * 100.0})},
                                state, true)
                     : TextCell({Format(QStringLiteral("%.1f%%"), {decodability * 100})}, state, true);
        // The nominal character width from the pattern; an odd element
        // count ends on a bar or a space, which the bar gain widens or
        // narrows.
        const int e = item.element_count;
        double nominal;
        // Modular: modules times x, with an odd element count adding or removing g*x by the
        // pattern bit at that count. Otherwise: wide elements count ratio modules, plus g*x for an
        // odd count. For example, 9 modules with 3 wide, ratio 2.5 and x 10 give (7.5 + 6) * 10 =
        // 135.
        if (Modular(s.Symbology)) {
            nominal = item.modules * x;
            if (e % 2 == 1)
                nominal += (((static_cast<uint32_t>(item.pattern) >> std::min(e, 31)) & 1u) ? -g : g) * x;
        } else {
            const uint32_t mask = item.modules >= 32 ? 0xFFFFFFFFu : (1u << item.modules) - 1;
            const int wide = std::popcount(static_cast<uint32_t>(item.pattern) & mask);
            nominal = (wide * ratio + (item.modules - wide)) * x + (e % 2 == 1 ? g * x : 0);
        }
        // Infos[r].CharWidth is the measured total width, scaled, which is compared here with the
        // nominal from the traditional parameters.
        const double m = view.Infos[r].CharWidth;
        const int widthState = CharWidthState(m, nominal);
        row[2] = TextCell({QString::number(Round(s.K * m))}, widthState);
        row[3] = ThresholdCell(s, view.Infos, r);
        const QList<TDimCell> elements = ElementCells(s, view.Infos, r, elementColumns);
        for (int c = 0; c < elementColumns; ++c)
            row[4 + c] = elements[c];
        // The stop row carries no name in column 0 or in RowNames.
        if (!stop)
            row[0] = TextCell({names[r]});
        view.Rows << row;
        view.RowNames << (stop ? QString() : names[r]);
        view.Selections << Format(QStringLiteral("Character: %s Decodability: %.1f%%"), {names[r], decodability * 100});
        view.Chart.append({names[r], decodability * 100, state});
    }
    QList<TDimCell> rm(columns);
    rm[2] = MarginCell(s, list.margins[1], s.Bars > 0 ? static_cast<double>(measure.bars[s.Bars - 1].width) : 0.0);
    view.Rows << rm;
    view.RowNames << QStringLiteral("RM");
    view.Selections << QStringLiteral("Right quiet zone");
    // Grid rows count from 1 with the left margin first, so character r is row r+2; for example, a
    // lowest row of 3 selects row 5. With no characters the left margin is selected.
    view.SelectedRow = lowest >= 0 ? lowest + 2 : 1;

    // The drawing: "LM", each row's elements, "RM".
    view.GroupNames << QStringLiteral("LM") << names.mid(0, s.Rows) << QStringLiteral("RM");
    const decode_params *d = slot->view->decodability;
    // The first element is dark when its extreme is below the global threshold; add then
    // alternates dark and light for every element.
    bool dark = s.Bars > 0 && d && measure.bars[0].extreme < d->global_threshold;
    const auto add = [&](int e, int group) {
        const float w = e < s.Bars ? measure.bars[e].width : 0.0f;
        view.Elements.append({std::isfinite(w) ? Round(w) : 0, group, dark});
        dark = !dark;
    };
    // Element 0 goes to the left margin group. Each row then takes its elements up to, but not
    // including, the last element, which goes to the right margin group Rows+1.
    if (s.Bars > 0)
        add(0, 0);
    for (int r = 0; r < s.Rows; ++r)
        for (int j = 0; j < s.Item(r).advance && s.Offsets[static_cast<size_t>(r)] + j < s.Bars - 1; ++j)
            add(s.Offsets[static_cast<size_t>(r)] + j, r + 1);
    if (s.Bars > 1)
        add(s.Bars - 1, s.Rows + 1);
    return view;
}
