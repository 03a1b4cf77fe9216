/*
 * Turns a scan store into the traditional analysis: failure reasons, the gauge lamp, bar gain and
 * PCS texts, per-character deviation lines, print-gain chart bars and a printable report.
 * TraditionalView and TraditionalReportText both look up one scan's slot and the average view,
 * views[0]. DeviationLines walks the decoded widths character by character and hands each span to
 * DeviationLine. DeviationLine compares the measured widths with nominal ones built from the
 * symbology's pattern bits, in units set by the scale that ScaleOf derives from the reader's
 * sample size.
 */
#include "traditionalrules.h"

#include "ReaderBindings.h"
#include "ScanUtils.h"
#include "Tessera.h"
#include "TextFormat.h"
#include "Version.h"
#include "detailsrules.h"
#include "settings.h"
#include "summaryrules.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

const QString kMicro = QStringLiteral("\u00B5m");
const QString kPlusMinus = QStringLiteral("\u00B1");
const QString kDeviationPattern = QStringLiteral(" +000; -000;  000");

// These symbologies have narrow and wide elements; their pattern bits mark the wide ones.
bool TwoWidthSymbology(int s)
{
    return s == SYMB_C39 || s == SYMB_ITF || s == SYMB_CBAR || s == SYMB_MSI;
}

// These symbologies have elements that are whole numbers of modules; their pattern bits are read
// as module runs.
bool ModularSymbology(int s)
{
    return s == SYMB_EAN || s == SYMB_C128 || s == SYMB_RSS || s == SYMB_C93;
}

// The 1/13-module correction of EAN/UPC digits 1, 2, 7 and 8 (their bars
// differ from the module grid), for a dark run; a light run takes the other
// sign.
double EanThirteenth(uint32_t value)
{
    // The low four bits of value are the digit and the next four its set. Sets 0 and 3 take -1/13
    // for digits 1 and 2 and +1/13 for 7 and 8; sets 1 and 2 take the opposite signs; any other
    // set or digit gives 0. For example, value 0x17 (set 1, digit 7) gives -1/13.
    const uint32_t set = (value >> 4) & 0xF, digit = value & 0xF;
    const bool low = digit == 1 || digit == 2, high = digit == 7 || digit == 8;
    if (set == 0 || set == 3)
        return low ? -1.0 / 13 : high ? 1.0 / 13 : 0;
    if (set == 1 || set == 2)
        return low ? 1.0 / 13 : high ? -1.0 / 13 : 0;
    return 0;
}

double OutputFactor(const TDeviationOptions &o)
{
    // The factor applies only when the scale is not 1 and units are imperial; otherwise deviations
    // keep their own unit.
    return o.Scale != 1 && o.Imperial ? 0.3937007874015748 : 1;
}

} // namespace

QStringList TraditionalFailures(const scan_analysis &view)
{
    QStringList reasons;
    // A view without traditional parameters is judged on zeroed ones.
    const traditional_params t = view.traditional ? *view.traditional : traditional_params{};
    const double g = t.bar_gain, tol = t.print_tolerance;
    // Gain is judged against the tolerance: 0.12 against 0.10 gives 1.2 and Bar Growth, -0.12
    // gives Bar Shrinkage, and anything within ±1 gives neither. Without a positive tolerance
    // every gain is a failure, named by its sign.
    if (tol > 0) {
        if (g / tol > 1)
            reasons << QStringLiteral("Bar Growth");
        else if (g / tol < -1)
            reasons << QStringLiteral("Bar Shrinkage");
    } else {
        reasons << (g > 0 ? QStringLiteral("Bar Growth") : QStringLiteral("Bar Shrinkage"));
    }
    if (t.pcs < t.min_pcs)
        reasons << Format(QStringLiteral("PCS=%3.0f%% (<%3.0f%%)."), {t.pcs * 100.0, t.min_pcs * 100.0});
    // A missing grade set counts as bad structure, as does a decode grade below 4.
    if (!view.grades || view.grades->decode < 4)
        reasons << QStringLiteral("Bad structure");
    return reasons;
}

TGaugeLamp GainGauge(double gain, double tolerance)
{
    // r is the gain as a multiple of the tolerance, or ±2 (a failing zone) when there is no
    // positive tolerance. For example, 0.07 against 0.10 gives 0.7, zone 3 and a warning; -0.3
    // gives zone 2 and a pass; 1.5 gives zone 4 and a fail.
    const double r = tolerance > 0 ? gain / tolerance : gain > 0 ? 2 : -2;
    if (r >= -0.5 && r <= 0.5)
        return {2, bsPass};
    if (r > 0.5 && r <= 1)
        return {3, bsWarning};
    if (r >= -1 && r < -0.5)
        return {1, bsWarning};
    // NaN falls here too: an unmeasured gain is no pass.
    return {r > 1 ? 4 : 0, bsFail};
}

QString DeviationsHeading(const TDeviationOptions &o)
{
    // The unit in brackets follows the same choice as DeviationLine: percent of X dimension for
    // module deviations, ten-thousandths of an inch for imperial with a scale, microns otherwise.
    const QString start = QStringLiteral("Char    (gain %) : Deviations (");
    if (o.Modules)
        return start + QStringLiteral("% of X dim)");
    if (o.Imperial && o.Scale != 1)
        return start + QStringLiteral("0.0001\")");
    return start + kMicro + u')';
}

QString DeviationLine(const QString &name, const element_item &item, int symbology, std::span<const uint16_t> widths,
                      const TDeviationOptions &o)
{
    // The line starts with the name padded to 7 and the gain as a percent with two decimals.
    QString line = Format(QStringLiteral("%-7s (%6.2f) :"), {name, item.gain * 100.0});
    const double u = item.module_width;
    // count is the number of widths this character can use, at most its advance, and own is how
    // many of them belong to its pattern. The rest, after the pattern for two-width symbologies
    // and before it for modular ones, are printed only as module counts.
    const int count = std::min<int>(item.advance, static_cast<int>(widths.size()));
    const int own = std::min<int>(item.element_count, count);
    // measured scales a raw width by Scale/32, the same factor nominal widths get from u, so the
    // two compare directly.
    const auto measured = [&](int i) { return widths[static_cast<size_t>(i)] * o.Scale / 32; };
    // An element without a module width has no nominal width worth a
    // deviation: its line ends at the gain.
    if (!(u > 0) || !std::isfinite(u))
        return line;
    const double k = OutputFactor(o);
    struct Element {
        double measured;
        double nominal; // < 0: none
        int modules;
    };
    QList<Element> elements;
    const auto deviation = [&](const Element &e) {
        // In module mode the difference goes back to raw units and becomes a percent of u. For
        // example, a raw width of 352 against u 320 at scale 1 is 11 against 10, a deviation of
        // 10. Otherwise the deviation is the plain difference times OutputFactor.
        const double d = o.Modules ? (e.measured - e.nominal) * 100 / u * 32 / o.Scale : k * (e.measured - e.nominal);
        return FormatFloat(kDeviationPattern, d);
    };
    const uint32_t bits = static_cast<uint32_t>(item.pattern);
    if (TwoWidthSymbology(symbology)) {
        for (int i = 0; i < own; ++i) {
            // Pattern bits are read from the highest of the own bits down, a set bit meaning wide;
            // a wide element's nominal width is the ratio times the narrow one.
            const bool wide = (bits >> (own - 1 - i)) & 1u;
            const double narrow = u * o.Scale / 32;
            elements.append({measured(i), wide ? item.ratio * narrow : narrow, 0});
        }
        for (int i = 0; i < own; ++i)
            line += deviation(elements[i]);
        // Widths past the pattern get no deviation, only their width in modules in brackets, which
        // is the raw width over u.
        for (int i = own; i < count; ++i) {
            elements.append({measured(i), -1, 0});
            line += FormatFloat(QStringLiteral(" [0.0]"), measured(i) * 32 / o.Scale / u);
        }
    } else if (ModularSymbology(symbology)) {
        // Runs of equal module bits from the lowest are the pattern's
        // elements from its last one backwards.
        QList<Element> pattern(own, Element{0, 0, 0});
        const int modules = std::clamp<int>(item.modules, 0, 32);
        int element = own - 1;
        // Seven modules with bits 0111001, read from bit 0, give runs of set 1, clear 2, set 3 and
        // clear 1, so the elements from the first are 1, 3, 2 and 1 modules. The module count is
        // clamped to the 32 bits of the pattern.
        for (int m = 0; m < modules && element >= 0;) {
            const bool set = (bits >> m) & 1u;
            int run = 1;
            while (m + run < modules && (((bits >> (m + run)) & 1u) != 0) == set)
                ++run;
            // For EAN a set run gets its EanThirteenth correction and a clear run the opposite
            // one; a 2-module set run of digit 1 in set 0 has a nominal width of 2 - 1/13 modules.
            const double c = symbology == SYMB_EAN ? (set ? 1 : -1) * EanThirteenth(item.value) : 0;
            pattern[element] = {0, (run + c) * u * o.Scale / 32, run};
            m += run;
            --element;
        }
        const int before = count - own;
        // For EAN five spaces are inserted when bit 0 of the pattern and the advance differ in
        // being odd.
        if (symbology == SYMB_EAN && (bits & 1u) != (static_cast<uint32_t>(item.advance) & 1u))
            line += QStringLiteral("     ");
        // The widths ahead of the pattern come first in the line as bracketed module counts, then
        // each pattern element with its deviation.
        for (int i = 0; i < before; ++i) {
            elements.append({measured(i), -1, 0});
            line += FormatFloat(QStringLiteral("[0.0]"), measured(i) * 32 / o.Scale / u);
        }
        for (int j = 0; j < own; ++j) {
            Element e = pattern[j];
            e.measured = measured(before + j);
            elements.append(e);
            line += deviation(e);
        }
    } else {
        return line;
    }
    // Detailed mode appends, for every element in line order, its module count, measured width and
    // nominal width, with -1 for an element that has none; two-width elements show 0 modules.
    if (o.Detailed) {
        line += QStringLiteral(" : ");
        for (const Element &e : std::as_const(elements))
            line = Format(QStringLiteral("%s %d (%f,%f)"), {line, e.modules, e.measured, e.nominal < 0 ? -1.0 : e.nominal});
    }
    return line;
}

QStringList DeviationLines(const polyscan *store, int index, const TDeviationOptions &o)
{
    QStringList lines;
    const scan_slot *slot = ScanSlot(store, index);
    // Any missing part of the slot gives no lines rather than an error.
    if (!slot || !slot->view || !slot->elements || !slot->decode)
        return lines;
    const int symbology = slot->decode->symbology;
    QStringList names;
    GetStructureList(names, symbology, slot->view->chars);
    // Characters are taken only while both a name and an element item exist.
    const int n = std::min<int>({static_cast<int>(names.size()), static_cast<int>(slot->elements->item_count)});
    int first = 1; // element 0 is the leading quiet zone
    const int total = slot->decode->element_count;
    for (int c = 0; c < n; ++c) {
        const element_item &item = slot->elements->items[c];
        // Each character takes item.advance widths from where the previous one ended. Near the end
        // its span shrinks, down to none once first passes element_count, and the start pointer is
        // held inside the array.
        const int available = std::clamp(total - first, 0, static_cast<int>(item.advance));
        const std::span<const uint16_t> widths(slot->decode->widths + std::min(first, total),
                                               static_cast<size_t>(available));
        lines << DeviationLine(names[c], item, symbology, widths, o);
        first += item.advance;
    }
    return lines;
}

QList<TGainBar> PrintGainBars(const polyscan *store, int index)
{
    QList<TGainBar> bars;
    const scan_slot *slot = ScanSlot(store, index);
    if (!slot || !slot->view || !slot->elements)
        return bars;
    QStringList names;
    GetStructureList(names, slot->decode ? slot->decode->symbology : -1, slot->view->chars);
    const int n = std::min<int>(static_cast<int>(names.size()), slot->elements->item_count);
    const double t = slot->view->traditional ? slot->view->traditional->print_tolerance : 0;
    for (int c = 0; c < n; ++c) {
        const double g = slot->elements->items[c].gain;
        // Without a positive tolerance the ratio is ±999 and fails by sign, with a zero gain
        // giving 999. A ratio within ±0.5 is a pass, beyond ±1 a fail, and in between a warning. A
        // NaN ratio fails every comparison and would land on warning, so it is forced to fail.
        const double r = t > 0 ? g / t : g < 0 ? -999 : 999;
        const int state = r >= -0.5 && r <= 0.5 ? bsPass : r > 1 || r < -1 ? bsFail : bsWarning;
        // The bar value is the gain as a percent, matching the chart's -100 to 100 scale.
        bars.append({names[c], g * 100, std::isnan(r) ? bsFail : state});
    }
    return bars;
}

QString BarGainText(const scan_analysis &view, bool imperial, const QString &tolerancePrefix)
{
    const traditional_params t = view.traditional ? *view.traditional : traditional_params{};
    const double g = t.bar_gain, tol = t.print_tolerance, x = t.x_dimension;
    // Gain and tolerance times the X dimension give widths in microns; imperial divides by 25400
    // to give inches with four decimals.
    if (imperial)
        return Format(QStringLiteral("%s: %.0f%% (%.4f\") %s %s%.1f%% (%s%.4f\")"),
                      {QStringLiteral("Average Bar Gain"), g * 100, g * x / 25400, tolerancePrefix, kPlusMinus,
                       tol * 100, kPlusMinus, tol * x / 25400});
    return Format(QStringLiteral("%s: %.0f%% (%.0f %s) %s %s%.1f%% (%s%.0f %s)"),
                  {QStringLiteral("Average Bar Gain"), g * 100, g * x, kMicro, tolerancePrefix, kPlusMinus, tol * 100,
                   kPlusMinus, tol * x, kMicro});
}

namespace {

QString PcsText(const scan_analysis &view)
{
    const traditional_params t = view.traditional ? *view.traditional : traditional_params{};
    return Format(QStringLiteral("%.0f%% (min %.0f%%)"), {t.pcs * 100.0, t.min_pcs * 100.0});
}

double ScaleOf(const polyscan *store)
{
    // The scale is the sample size over 1000, or 1 when there is no reader or no positive size; a
    // scale of 1 also forces module deviations in the view and in the report.
    const double size = store && store->reader ? store->reader->SizeOfSample : 0;
    return size > 0 ? size / 1000 : 1;
}

} // namespace

TTraditionalView TraditionalView(const polyscan *store, int index, const TVerifierSettings &settings,
                                 bool moduleDeviations, bool detailed)
{
    TTraditionalView view;
    const scan_slot *slot = ScanSlot(store, index);
    // Without a slot, a scan view or the views array, an empty view is returned.
    if (!slot || !slot->view || !store->views)
        return view;
    const scan_analysis &average = store->views[0];
    const scan_analysis &scan = *slot->view;
    const double scale = ScaleOf(store);
    view.ModuleDeviationsForced = scale == 1;
    const bool imperial = settings.UnitsSystem() == 1;
    const traditional_params t = average.traditional ? *average.traditional : traditional_params{};
    // The lamp and the failure reasons come from the average view; the bar gain text and the
    // second PCS come from this scan, and scan numbers show from 1.
    view.Lamp = GainGauge(t.bar_gain, t.print_tolerance);
    view.BarGain = BarGainText(scan, imperial, QStringLiteral("Tol:"));
    view.Pcs = Format(QStringLiteral("PCS: Avge=%s. Scan %d=%s"), {PcsText(average), index + 1, PcsText(scan)});
    view.Reasons = TraditionalFailures(average);
    view.Pass = view.Reasons.isEmpty();
    view.Verdict = view.Pass ? QStringLiteral("Pass") : QStringLiteral("Fail");
    // Module deviations are on when asked for or forced, and the same options drive the heading
    // and the lines, so their units agree.
    const TDeviationOptions options{scale, moduleDeviations || view.ModuleDeviationsForced, imperial, detailed};
    view.Deviations << DeviationsHeading(options);
    view.Deviations << DeviationLines(store, index, options);
    view.Chart = PrintGainBars(store, index);
    return view;
}

QStringList TraditionalReportText(const polyscan *store, int index, const TVerifierSettings &settings,
                                  const QDateTime &now)
{
    QStringList lines;
    const scan_slot *slot = ScanSlot(store, index);
    if (!slot || !slot->view || !store->views)
        return lines;
    const scan_analysis &average = store->views[0];
    const scan_analysis &scan = *slot->view;
    // %-18.18s pads or cuts a label to exactly 18 characters.
    const QString label = QStringLiteral("%-18.18s : %s");
    lines << Format(QStringLiteral("Qelvar Linear Verifier Version %s"), {OwnVersionText(4)}) << QString();
    lines << QStringLiteral("Qelvar Ltd") << QStringLiteral("Unit 4, Kestrel Court") << QStringLiteral("Cambridge CB4 1ZX")
          << QString();
    lines << Format(QStringLiteral("%-18.18s : %.0fmil %1.3fmm"),
                    {QStringLiteral("Aperture"), average.aperture / 25.0, average.aperture / 1000.0});
    const reader_record *reader = store->reader;
    lines << Format(QStringLiteral("%-18.18s : %s %d nm"),
                    {QStringLiteral("Reader Type"), ReaderTypeName(reader ? reader->ReaderType : 0),
                     reader ? static_cast<int>(reader->Wavelength) : 0});
    lines << Format(label, {QStringLiteral("Dimensions"), QString()}) << QString();
    lines << Format(QStringLiteral("%-18.18s : %d"), {QStringLiteral("Scan number"), index + 1});
    // Date and time are those passed in as now, in the default locale's short format.
    lines << Format(label, {QStringLiteral("Date"), QLocale().toString(now.date(), QLocale::ShortFormat)});
    lines << Format(label, {QStringLiteral("Time"), QLocale().toString(now.time(), QLocale::ShortFormat)}) << QString();
    lines << Format(label, {QStringLiteral("Symbology"),
                            SummarySymbologyName(&average, slot->decode, settings.GenSpecApplies(&average))});
    lines << Format(label, {QStringLiteral("Code"),
                            VisibleText(average.text ? CountedTextToString(*average.text) : QString(), false)})
          << QString();
    lines << QStringLiteral("TRADITIONAL EVALUATION") << QString();
    // The Symbol line judges this scan alone, while the on-screen verdict judges the average view.
    lines << Format(label, {QStringLiteral("Symbol"), TraditionalFailures(scan).isEmpty() ? QStringLiteral("OK")
                                                                                          : QStringLiteral("Fail")})
          << QString();
    const traditional_params t = scan.traditional ? *scan.traditional : traditional_params{};
    lines << Format(QStringLiteral("%-18.18s %.2f   min %.2f"), {QStringLiteral("PCS"), t.pcs, t.min_pcs});
    const TReflectanceScale reflectance = ReflectanceScaleOf(reader);
    const decode_params d = scan.decodability ? *scan.decodability : decode_params{};
    lines << Format(QStringLiteral("%-18.18s %-2.0f%%    min %2d%%"),
                    {QStringLiteral("Light (RMax)"), LevelPercent(d.rmax, reflectance), 0});
    lines << Format(QStringLiteral("%-18.18s %-2.0f%%    max %2d%%"),
                    {QStringLiteral("Dark  (RMin)"), LevelPercent(d.rmin, reflectance), 0})
          << QString();
    lines << Format(QStringLiteral("%-12.12s: %.0f%% (%.0f %s) Tol: %s%.0f%% (%s%.0f %s)"),
                    {QStringLiteral("Bar Gain"), t.bar_gain * 100.0, t.bar_gain * t.x_dimension, kMicro, kPlusMinus,
                     t.print_tolerance * 100.0, kPlusMinus, t.print_tolerance * t.x_dimension, kMicro});
    lines << Format(QStringLiteral("%-12.12s %-3.0f"), {QStringLiteral("Module Z"), t.x_dimension});
    const double size = ViewSymbology(&average) == SYMB_EAN ? t.x_dimension / 3.3 : t.x_dimension / 10.16;
    lines << Format(QStringLiteral("%-12.12s %-3.0f%%"), {QStringLiteral("Size"), size});
    lines << QString() << QString() << QStringLiteral("----------------------") << QString();
    const double scale = ScaleOf(store);
    // The printed deviations are never detailed and use module mode only when the scale is 1.
    lines << DeviationLines(store, index, {scale, scale == 1, settings.UnitsSystem() == 1, false});
    return lines;
}
