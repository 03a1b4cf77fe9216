/*
 * Builds what the profile chart shows for one scan and the arithmetic the chart needs under the
 * mouse. ProfileView reads a scan slot of the polyscan store into a TProfileView: the two title
 * lines, the reflectance samples, the threshold, RMin and RMax levels, and the defect, modulation
 * and margin series graded against the pass grade. TProfileFrame maps samples and percents to
 * pixels and back. ProfileDrag, PannedFrame and ProfileSeriesAt use that frame to turn mouse moves
 * into a zoom, an undo, a pan or a series hit. ZoomWidth and ZoomTrackPosition convert between the
 * track bar's 0..1000 and the number of samples shown.
 */
#include "profilerules.h"

#include "Colors.h"
#include "ScanUtils.h"
#include "TextFormat.h"
#include "detailsrules.h"
#include "settings.h"
#include "summaryrules.h"

#include <algorithm>
#include <cmath>

namespace {

double Tenths(double grade)
{
    return std::floor(grade * 10 + 0.5) / 10;
}

// Adds the amount to each channel and caps it at 255; the colour's own alpha is not carried into
// the result.
QColor Lightened(const QColor &colour, int amount)
{
    return {std::min(colour.red() + amount, 255), std::min(colour.green() + amount, 255),
            std::min(colour.blue() + amount, 255)};
}

} // namespace

// The ratio is a fraction of the symbol contrast, with steps at 0.15, 0.2, 0.25 and 0.3.
// Fractional grades rise linearly inside each band: 0.18 gives 3 - (-0.02 / 0.05) = 3.4, while
// exactly 0.2 gives 3.
double DefectGrade(double ratio, bool fractional)
{
    if (ratio <= 0.15)
        return 4;
    if (ratio <= 0.2)
        return fractional ? Tenths(3 - (ratio - 0.2) / 0.05) : 3;
    if (ratio <= 0.25)
        return fractional ? Tenths(2 - (ratio - 0.25) / 0.05) : 2;
    if (ratio <= 0.3)
        return fractional ? Tenths(1 - (ratio - 0.3) / 0.05) : 1;
    return 0;
}

// Fractional grades interpolate inside each band: a contrast of 62 gives 3 + 7/15 = 3.47, shown as
// 3.5. Below 20 they run from 0 upward, so 10 gives 0.5.
double StaticContrastGrade(int contrast, bool fractional)
{
    if (contrast >= 70)
        return 4;
    if (contrast >= 55)
        return fractional ? Tenths(3 + (contrast - 55) / 15.0) : 3;
    if (contrast >= 40)
        return fractional ? Tenths(2 + (contrast - 40) / 15.0) : 2;
    if (contrast >= 20)
        return fractional ? Tenths(1 + (contrast - 20) / 20.0) : 1;
    return fractional ? Tenths(contrast / 20.0) : 0;
}

QString StaticContrastText(int contrast, bool fractional, const TVerifierSettings &settings)
{
    return Format(QStringLiteral("Contrast=%d%%, %s"),
                  {contrast, settings.GradeText(fractional ? 1 : 0, StaticContrastGrade(contrast, fractional))});
}

// When the slot is missing or the store has no views, the view keeps only the first title line.
// Each later early return leaves whatever has been filled so far.
TProfileView ProfileView(const polyscan *store, int index, const TVerifierSettings &settings)
{
    TProfileView view;
    view.Title << QStringLiteral("Scan Reflectance Profile");
    const scan_slot *slot = ScanSlot(store, index);
    if (!slot || !store->views)
        return view;
    const reader_record *reader = store->reader;
    // This is 0 when there is no reader or the size is not positive, which makes TopAxisTitle
    // report a length of 0.
    view.SampleLength = reader && reader->SizeOfSample > 0 ? reader->SizeOfSample * 1e-6 : 0;
    const bool fractional = store->flags & POLYSCAN_FRACGRADES;
    const double pass = settings.PassGradeFor(&store->views[0]);
    const scan_analysis *scan = slot->view;

    const bool reversed = slot->decode && (slot->decode->dflags & DFLAG_BACKWARDS);
    QString line = CountedTextToVisible(scan ? scan->text : nullptr, false);
    // A single-scan store shows only " - " after the text. Otherwise the position of the scan
    // among the count is added.
    line += store->limit < 2 ? QStringLiteral(" - ")
                             : Format(QStringLiteral(" - Scan %d of %d "), {index + 1, static_cast<int>(store->count)});
    view.Title << line + (reversed ? QStringLiteral("Backwards") : QStringLiteral("Forwards"));

    const TReflectanceScale scale = ReflectanceScaleOf(reader);
    if (const scan_profile *profile = slot->profile; profile && profile->samples) {
        // Samples are read from reserved_count on, and a negative count is treated as 0. The
        // number read is clamped to what the capacity leaves: reserved 4, capacity 100 and
        // sample_count 200 give 96 samples.
        const int first = std::max(profile->reserved_count, 0);
        const int count = std::clamp(profile->sample_count, 0, std::max(profile->capacity - first, 0));
        view.SampleCount = count;
        for (int x = 0; x < count; ++x)
            view.Reflectance.append({static_cast<double>(x), LevelPercent(profile->samples[first + x], scale)});
    }
    const decode_params *d = scan ? scan->decodability : nullptr;
    if (!d)
        return view;
    const double shown = view.SampleCount;
    // Each level is a horizontal line from sample 0 to the sample count. Without samples, both of
    // its ends sit at 0.
    const auto level = [&](double v) { return QList<QPointF>{{0, LevelPercent(v, scale)}, {shown, LevelPercent(v, scale)}}; };
    view.Threshold = level(d->global_threshold);
    view.RMin = level(d->rmin);
    view.RMax = level(d->rmax);
    view.StaticMin = static_cast<int>(std::lround(LevelPercent(d->rmin, scale)));
    view.StaticMax = static_cast<int>(std::lround(LevelPercent(d->rmax, scale)));

    const scan_analysis &average = store->views[0];
    // This colour is set only when both grade records exist: light red when the pass grade is
    // above the scan's defects grade, light green otherwise.
    if (scan->grades && average.grades)
        view.DefectsColour = pass > scan->grades->defects ? QColor(255, 128, 128) : QColor(128, 255, 128);

    const char_measure *measure = slot->measure;
    if (!measure || !measure->bars || measure->bar_count < 1)
        return view;
    // bar_count + 1 records: the two quiet zones and the elements between,
    // never more than the slot holds.
    const int n = std::min<int>(measure->bar_count, static_cast<int>(slot->cells) - 1);
    if (n < 1)
        return view;
    const bar_info *bars = measure->bars;

    double leftZone = 0, rightZone = 0;
    if (const element_list *list = slot->elements; list && list->item_count > 0 && list->items) {
        // The left zone uses the first item's module width and the right zone the last item's.
        // Without elements both stay 0, so no Margins stairs are added and the outer defect
        // stretches have zero width.
        leftZone = list->margins[0].required * static_cast<double>(list->items[0].module_width) / 32;
        rightZone = list->margins[1].required * static_cast<double>(list->items[list->item_count - 1].module_width) / 32;
    }
    // Defects and modulation are on the contrast scale the core grades them
    // on: differences of levels over the symbol contrast.
    const double sc = d->symbol_contrast;
    const auto ratioOf = [&](double difference) { return sc > 0 ? difference / sc : 0.0; };
    const TStateColours colours = StateColoursOf(settings);
    // Elements alternate between light and dark, so every even index shares the shade of bars[0].
    const bool firstLight = bars[0].extreme > bars[1].extreme;
    const auto defectPoint = [&](int e, double x) {
        const double ratio = ratioOf(bars[e].ern);
        const double grade = DefectGrade(ratio, fractional);
        // With a pass grade of 1.5, a grade of 2 is Pass, 1.8 is Warning and 1.2 is Fail. A grade
        // of 4 is always Pass.
        const QColor base = grade == 4 || grade >= pass + 0.5 ? colours.Pass : grade >= pass ? colours.Warning : colours.Fail;
        const bool light = (e % 2 == 0) == firstLight;
        // Light elements are lightened by 192 and dark ones by 128, so they are told apart on the
        // chart.
        view.Defects.append({{x, ratio * 100}, Lightened(base, light ? 192 : 128)});
    };
    // A width that is not finite counts as 0 here, so a broken record adds no length.
    const auto width = [&](int e) { return std::isfinite(bars[e].width) ? static_cast<double>(bars[e].width) : 0.0; };

    // The series opens with a zero point at t - a. Because each defect point stands over the
    // stretch up to it, the first element's value covers the part of it inside the left quiet
    // zone.
    const double a = std::min(width(0), leftZone);
    double t = bars[0].start + width(0);
    const double t0 = t;
    view.Defects.append({{t - a, 0}, {}});
    defectPoint(0, t);
    // The margin stairs stand at 100 from sample 0 to where the required left zone begins. They
    // are added only when that zone fits before the first edge.
    if (leftZone > 0 && leftZone < t)
        view.Margins << QPointF(0, 100) << QPointF(t - leftZone, 0);
    for (int e = 1; e < n; ++e) {
        // A record with a width that is not finite gets no point and does not move t.
        if (!std::isfinite(bars[e].width))
            continue;
        t += bars[e].width;
        defectPoint(e, t);
    }
    const double b = std::min(width(n), rightZone);
    // The last record covers at most the required right zone, and a closing zero point ends the
    // inverted stairs.
    defectPoint(n, t + b);
    view.Defects.append({{t + b, 0}, {}});
    // Stands at 100 from the end of the required right zone to the last sample, only when the zone
    // fits inside the samples.
    if (rightZone > 0 && rightZone < view.SampleCount - t)
        view.Margins << QPointF(t + rightZone, 100) << QPointF(view.SampleCount, 0);

    // This is the level difference between neighbours j and j+1 as a percent of the symbol
    // contrast. It is 0 when the contrast is not positive.
    const auto modulation = [&](int j) {
        return ratioOf(std::abs(static_cast<double>(bars[j + 1].extreme) - bars[j].extreme)) * 100;
    };
    view.Modulation.append({t0 - a, modulation(0)});
    double edge = t0;
    // Point j sits at the end of element j. Edges whose widths are not finite are passed over, as
    // in the defects loop above.
    for (int j = 0; j < n; ++j) {
        view.Modulation.append({edge, modulation(j)});
        if (j + 1 < n && std::isfinite(bars[j + 1].width))
            edge += bars[j + 1].width;
    }
    view.Modulation.append({t + b - width(n), modulation(n - 1)});
    return view;
}

// Takes the samples from round(first) up to, but not including, round(last), clipped to the list.
// An empty stretch returns the default statistics. The deviation divides by Count: values 10, 20
// and 30 give "3: 20.00 (8.16)".
TStretchStatistics StretchStatistics(const QList<QPointF> &reflectance, double first, double last)
{
    TStretchStatistics s;
    const int from = std::max(0, static_cast<int>(std::lround(first)));
    const int to = std::min(static_cast<int>(reflectance.size()), static_cast<int>(std::lround(last)));
    if (to <= from)
        return s;
    double sum = 0, low = 1e300, high = -1e300;
    for (int i = from; i < to; ++i) {
        const double v = reflectance[i].y();
        sum += v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    s.Count = to - from;
    s.Mean = sum / s.Count;
    double squares = 0;
    for (int i = from; i < to; ++i)
        squares += (reflectance[i].y() - s.Mean) * (reflectance[i].y() - s.Mean);
    s.Deviation = std::sqrt(squares / s.Count);
    s.Minimum = static_cast<int>(std::lround(low));
    s.Maximum = static_cast<int>(std::lround(high));
    s.Text = Format(QStringLiteral("%d: %.2f (%.2f)"), {s.Count, s.Mean, s.Deviation});
    return s;
}

// The length is the number of samples in view times sampleLength in millimetres. For example, 500
// samples at 0.01 give 5mm, which is shown as 0.20 inches.
QString TopAxisTitle(double from, double to, double sampleLength, bool imperial)
{
    if (imperial)
        return Format(QStringLiteral("Inches (Overall length: %.2f\")"), {(to - from) * sampleLength / 25.4});
    return Format(QStringLiteral("Millimetres (Overall length: %.2fmm)"), {(to - from) * sampleLength});
}

// ---- the chart under the mouse ----

double TProfileFrame::X(double sample) const
{
    // With Plot.left() 50, width 400 and samples 0 to 200, sample 50 maps to x = 150.
    return Plot.left() + (sample - From) / (To - From) * Plot.width();
}

double TProfileFrame::Y(double percent) const
{
    // Clamping keeps values outside 0..100 on the plot's edges, with 0% at the bottom.
    return Plot.bottom() - std::clamp(percent, 0.0, 100.0) / 100 * Plot.height();
}

double TProfileFrame::SampleAt(double x) const
{
    // This is the inverse of X, and it is not clamped to the plot.
    return From + (x - Plot.left()) / Plot.width() * (To - From);
}

double ZoomWidth(int sampleCount, int trackPosition)
{
    // A track position of 0 shows every sample and 1000 shows one. With 201 samples, position 500
    // shows 201 - 0.5 * 200 = 101.
    return std::round(sampleCount - trackPosition / 1000.0 * (sampleCount - 1));
}

int ZoomTrackPosition(int sampleCount, double shownWidth)
{
    if (sampleCount <= 1)
        return 0;
    // This is the inverse of ZoomWidth: 201 samples with 101 shown give 500. Stores with one
    // sample or none give 0.
    const double position = std::round((sampleCount - shownWidth) / (sampleCount - 1) * 1000);
    return static_cast<int>(std::clamp(position, 0.0, 1000.0));
}

TProfileDrag ProfileDrag(const TProfileFrame &frame, int sampleCount, QPointF start, QPointF end)
{
    const double dx = end.x() - start.x(), dy = end.y() - start.y();
    TProfileDrag drag;
    // Undo is checked first, so a drag up and to the right by the minimum also undoes. A shorter
    // drag to the right returns the default drag.
    if (dx <= -kZoomMinimumPixels || dy <= -kZoomMinimumPixels) {
        drag.Action = TDragAction::Undo;
        return drag;
    }
    if (dx < kZoomMinimumPixels || sampleCount <= 0 || frame.Plot.width() <= 0)
        return drag;
    const double count = sampleCount;
    double from = std::clamp(frame.SampleAt(start.x()), 0.0, count);
    double to = std::clamp(frame.SampleAt(end.x()), 0.0, count);
    // Zooms are kept at least one sample wide inside 0..count: 10.2 to 10.5 becomes 10.2 to 11.2,
    // and near the end of 200 samples, 199.8 becomes 199 to 200.
    if (to - from < 1) {
        to = std::min(from + 1, count);
        from = to - 1;
    }
    drag.Action = TDragAction::Zoom;
    drag.From = from;
    drag.To = to;
    return drag;
}

TProfileFrame PannedFrame(const TProfileFrame &start, int sampleCount, double dx)
{
    TProfileFrame frame = start;
    const double width = start.To - start.From;
    if (start.Plot.width() <= 0)
        return frame;
    // Dragging right shows earlier samples: with 100 samples over 400 pixels, a 40-pixel drag
    // moves the range back 10. The width is kept, and the start is clamped so the range stays
    // within the samples.
    const double from = start.From - dx / start.Plot.width() * width;
    frame.From = std::clamp(from, 0.0, std::max(sampleCount - width, 0.0));
    frame.To = frame.From + width;
    return frame;
}

namespace {

constexpr double kHitPixels = 3;

double SegmentDistance(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double length = QPointF::dotProduct(ab, ab);
    // The projection is clamped to the segment, and a segment of zero length measures to a.
    const double t = length > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length, 0.0, 1.0) : 0.0;
    const QPointF nearest = a + t * ab;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// The point of a line whose segment passes within reach of pos: the nearer
// end of that segment; -1 for none. Only the segments around the mouse's
// samples are looked at.
int LineHit(const QList<QPointF> &points, const TProfileFrame &frame, QPointF pos)
{
    const int n = static_cast<int>(points.size());
    if (n < 2)
        return -1;
    const auto screen = [&](int i) { return QPointF(frame.X(points[i].x()), frame.Y(points[i].y())); };
    // The window assumes the points' x values are their indices, as in the reflectance. Lines with
    // two points test their one segment. With 200 samples over 400 pixels, the reach is 4 * 0.5 +
    // 1 = 3 samples.
    int first = 0, last = n - 2;
    if (n > 2) {
        const double perPixel = (frame.To - frame.From) / std::max(frame.Plot.width(), 1.0);
        const double sample = frame.SampleAt(pos.x());
        const double reach = (kHitPixels + 1) * perPixel + 1;
        first = std::max(0, static_cast<int>(std::floor(sample - reach)));
        last = std::min(n - 2, static_cast<int>(std::ceil(sample + reach)));
    }
    int best = -1;
    double bestDistance = kHitPixels;
    for (int i = first; i <= last; ++i) {
        const QPointF a = screen(i), b = screen(i + 1);
        const double distance = SegmentDistance(pos, a, b);
        // The comparison uses <=, so a later segment at the same distance wins.
        if (distance <= bestDistance) {
            bestDistance = distance;
            const bool nearerA =
                std::hypot(pos.x() - a.x(), pos.y() - a.y()) <= std::hypot(pos.x() - b.x(), pos.y() - b.y());
            best = nearerA ? i : i + 1;
        }
    }
    return best;
}

}  // namespace

TSeriesHit ProfileSeriesAt(const TProfileView &view, const TProfileFrame &frame, QPointF pos, bool defects,
                           bool modulation)
{
    // Anything outside the plot, widened by the hit reach, finds nothing. The order below sets the
    // priority: the lines first, then defects, modulation and margins.
    if (!frame.Plot.adjusted(-kHitPixels, -kHitPixels, kHitPixels, kHitPixels).contains(pos)
        || frame.Plot.height() <= 0)
        return {};
    const std::pair<const char *, const QList<QPointF> *> lines[] = {
        {"Threshold", &view.Threshold}, {"RMax", &view.RMax}, {"RMin", &view.RMin}, {"Reflectance", &view.Reflectance}};
    for (const auto &[title, points] : lines)
        if (const int index = LineHit(*points, frame, pos); index >= 0)
            return {QString::fromLatin1(title), index};
    const double sample = frame.SampleAt(pos.x());
    // This percent is not clamped, so a mouse just under the plot gives a small negative value.
    const double percent = (frame.Plot.bottom() - pos.y()) / frame.Plot.height() * 100;
    if (defects) {
        // Inverted stairs: a point's value stands over the stretch up to it.
        for (int i = 1; i < view.Defects.size(); ++i) {
            const QPointF a = view.Defects[i - 1].Point, b = view.Defects[i].Point;
            // The hit is below the stair's top, and it reports the point at the stretch's end.
            if (a.x() <= sample && sample <= b.x() && percent <= b.y())
                return {QStringLiteral("Defects"), i};
        }
    }
    if (modulation) {
        for (int i = 0; i + 1 < view.Modulation.size(); ++i) {
            const QPointF a = view.Modulation[i], b = view.Modulation[i + 1];
            if (sample < a.x() || sample > b.x())
                continue;
            // This is the interpolated height of the segment; a vertical segment uses a's height.
            // The index reported is the nearer end.
            const double y = b.x() > a.x() ? a.y() + (b.y() - a.y()) * (sample - a.x()) / (b.x() - a.x()) : a.y();
            if (percent <= y)
                return {QStringLiteral("Modulation"), sample - a.x() <= b.x() - sample ? i : i + 1};
        }
    }
    // Stairs: a point's value stands over the stretch after it.
    for (int i = 0; i + 1 < view.Margins.size(); ++i) {
        const QPointF a = view.Margins[i], b = view.Margins[i + 1];
        // Margins are tested whether or not defects or modulation are shown.
        if (a.x() <= sample && sample <= b.x() && percent <= a.y())
            return {QStringLiteral("Margins"), i};
    }
    return {};
}

QString SeriesClickText(const TSeriesHit &hit)
{
    return Format(QStringLiteral("%s: %d"), {hit.Title, hit.Index});
}
