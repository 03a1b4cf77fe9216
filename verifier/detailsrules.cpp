/*
 * Turns a scan store and one chosen index into a TDetailsView: the tab texts, the grid of
 * percentages and grades, and the two bar series. It also provides the arithmetic the chart uses.
 * Reflectance levels become percentages of the reader's converter range after subtracting its
 * zero, while contrasts are divided by the span alone. TChartProjection computes the turn's sines
 * and cosines and the fitting scale once, so each Map call is only a rotation plus a scale and
 * offset; BarFaces uses it to build each bar's polygons.
 */
#include "detailsrules.h"

#include "Colors.h"
#include "ScanUtils.h"
#include "Tessera.h"
#include "TextFormat.h"
#include "settings.h"

#include <cmath>

TReflectanceScale ReflectanceScaleOf(const reader_record *reader)
{
    // A missing reader or an empty or inverted range falls back to the default scale, which also
    // keeps the percent functions from dividing by zero.
    if (!reader || reader->admax <= reader->admin)
        return {};
    // Example: admin 1000 and admax 61000 give zero 1000 and span 60000, so a level of 31000 is
    // 50%.
    return {static_cast<double>(reader->admin), static_cast<double>(reader->admax) - reader->admin};
}

double LevelPercent(double level, const TReflectanceScale &scale)
{
    return (level - scale.Zero) * 100 / scale.Span;
}

double ContrastPercent(double contrast, const TReflectanceScale &scale)
{
    // A contrast is a difference of two levels, so the zero cancels and only the span divides it.
    return contrast * 100 / scale.Span;
}

QString DecodeFailureText(uint32_t errors)
{
    if (errors == 0)
        return QStringLiteral("Decode OK");
    QString names = DecodeFlagNames(errors, QStringLiteral(", "));
    // Removes the last two characters, the length of the ", " separator passed above.
    names.chop(2);
    return names;
}

QString GradeMarkText(double grade, bool average)
{
    return FormatFloat(average ? QStringLiteral("0.#") : QStringLiteral("0"), grade);
}

TChartProjection::TChartProjection(const TChartTurn &turn, const QRectF &area, double depth)
    : width_(std::max(area.width(), 1.0)), height_(std::max(area.height(), 1.0)),
      depth_(std::max(depth, 0.0) * std::min(width_, height_))
{
    const double pi = std::acos(-1.0);
    // Angles are measured from face on: a slider at 360 gives 0 radians, and 270 gives a quarter
    // turn; the default of 330 gives 30 degrees.
    const double rotation = (kTurnMaximum - std::clamp(turn.Rotation, kTurnMinimum, kTurnMaximum)) * pi / 180;
    const double elevation = (kTurnMaximum - std::clamp(turn.Elevation, kTurnMinimum, kTurnMaximum)) * pi / 180;
    cosR_ = std::cos(rotation);
    sinR_ = std::sin(rotation);
    cosE_ = std::cos(elevation);
    sinE_ = std::sin(elevation);
    // The turned box's outline, fitted into the area and centred in it.
    double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
    // The bits of the corner index choose x, y and z, so the loop covers all eight corners of the
    // unit box.
    for (int corner = 0; corner < 8; ++corner) {
        const QPointF p = Turned(corner & 1, (corner >> 1) & 1, (corner >> 2) & 1);
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    // The 1e-9 floor keeps a flat outline from causing a division by zero.
    const double w = std::max(right - left, 1e-9), h = std::max(bottom - top, 1e-9);
    // A single scale for both axes, the smaller of the two fits, keeps the box's proportions; the
    // offset centres the leftover space. Face on, both angles are zero, w and h equal the area's
    // sides, and the scale is 1.
    scale_ = std::min(area.width() / w, area.height() / h);
    offset_ = QPointF(area.left() + (area.width() - w * scale_) / 2 - left * scale_,
                      area.top() + (area.height() - h * scale_) / 2 - top * scale_);
}

QPointF TChartProjection::Turned(double x, double y, double z) const
{
    // Model units: pixels of the face-on chart, y downwards as drawn.
    const double mx = x * width_, my = (1 - y) * height_, mz = z * depth_;
    // About the upright axis: the back goes to the right.
    const double rx = mx * cosR_ + mz * sinR_;
    const double rz = -mx * sinR_ + mz * cosR_;
    // About the across axis: the back goes up.
    const double ry = my * cosE_ - rz * sinE_;
    // rz is dropped, so the view has no perspective; depth shows only through the rotations.
    return {rx, ry};
}

QPointF TChartProjection::Map(double x, double y, double z) const
{
    return Turned(x, y, z) * scale_ + offset_;
}

TBarFaces BarFaces(const TChartProjection &projection, double x0, double x1, double y0, double y1)
{
    const auto p = [&projection](double x, double y, double z) { return projection.Map(x, y, z); };
    TBarFaces faces;
    // Front[1] to Front[2] is the bar's right edge at the front, which the chart uses for the
    // mark's thickness.
    faces.Front << p(x0, y0, 0) << p(x1, y0, 0) << p(x1, y1, 0) << p(x0, y1, 0);
    faces.Top << p(x0, y1, 0) << p(x1, y1, 0) << p(x1, y1, 1) << p(x0, y1, 1);
    faces.Side << p(x1, y0, 0) << p(x1, y0, 1) << p(x1, y1, 1) << p(x1, y1, 0);
    return faces;
}

QList<QStringList> EmptyDetailsGrid()
{
    QList<QStringList> grid;
    grid << QStringList{QStringLiteral(" "), QStringLiteral("Average"), QStringLiteral("%"), QStringLiteral("This scan"),
                        QStringLiteral("%")};
    // The heading row plus these eleven captions make 12 rows; the fill functions below address
    // rows by these positions.
    for (const char *caption : {"OVERALL", "RMin", "RMax", "Threshold", "Reflectance Margin", "Symbol Contrast",
                                "Edge Contrast", "Modulation", "Defects", "Decodability", "Decode"})
        grid << QStringList{QString::fromLatin1(caption), {}, {}, {}, {}};
    return grid;
}

namespace {

// Column 2 or 4 for one view.
void FillPercentages(QList<QStringList> &grid, int column, const scan_analysis &view, const TReflectanceScale &scale,
                     bool fractional)
{
    const decode_params *p = view.decodability;
    if (!p)
        return;
    // Fractional stores show one decimal with no adjustment; otherwise whole percentages, with 0.5
    // taken off the contrasts, modulation and decodability and added to defects.
    const int d = fractional ? 1 : 0;
    const double a = fractional ? 0 : 0.5;
    const auto r = [d](double x) {
        const double factor = d == 1 ? 10.0 : 1.0;
        return static_cast<double>(RoundHalfEven(x * factor)) / factor;
    };
    const auto cell = [d](double x) { return Format(QStringLiteral("%.*f%%"), {d, x}); };
    grid[2][column] = cell(r(LevelPercent(p->rmin, scale)));
    grid[3][column] = cell(r(LevelPercent(p->rmax, scale)));
    grid[4][column] = cell(r(LevelPercent(p->global_threshold, scale)));
    const double margin = p->threshold_margin;
    // NaN or a margin beyond ±0.5 shows "--"; otherwise the cell ranges from -50% to 50%.
    grid[5][column] = std::isnan(margin) || margin > 0.5 || margin < -0.5 ? QStringLiteral("--") : cell(r(margin * 100));
    grid[6][column] = cell(r(ContrastPercent(p->symbol_contrast, scale) - a));
    grid[7][column] = cell(r(ContrastPercent(p->ecmin, scale) - a));
    grid[8][column] = cell(r(static_cast<double>(p->modulation) * 100) - a);
    grid[9][column] = cell(r(static_cast<double>(p->defects) * 100) + a);
    grid[10][column] = cell(r(static_cast<double>(p->decodability) * 100) - a);
}

void FillGrades(QList<QStringList> &grid, int column, const scan_analysis &view, int decimals,
                const TVerifierSettings &settings)
{
    // Without grades the column stays empty, just as a missing decodability record leaves its
    // percentage column empty.
    const profile_grades *g = view.grades;
    if (!g)
        return;
    // The row numbers follow EmptyDetailsGrid's captions; RMax, Threshold and Reflectance Margin
    // (rows 3 to 5) have no grade.
    const std::pair<int, float> rows[] = {{1, g->scan_grade},      {2, g->rmin},       {6, g->symbol_contrast},
                                          {7, g->ecmin},           {8, g->modulation}, {9, g->defects},
                                          {10, g->decodability},   {11, g->decode}};
    for (const auto &[row, grade] : rows)
        grid[row][column] = settings.GradeText(decimals, grade);
}

QList<TGradeBar> Series(const scan_analysis &view, double passGrade, const TVerifierSettings &settings)
{
    const profile_grades *g = view.grades;
    if (!g)
        return {};
    // Decode comes first, so it is drawn at the bottom and the Overall Grade at the top.
    QList<TGradeBar> bars = {{QStringLiteral("Decode"), g->decode, {}},
                             {QStringLiteral("Decodability"), g->decodability, {}},
                             {QStringLiteral("Defects"), g->defects, {}},
                             {QStringLiteral("Modulation"), g->modulation, {}},
                             {QStringLiteral("Min. Edge Contrast"), g->ecmin, {}},
                             {QStringLiteral("Symbol Contrast"), g->symbol_contrast, {}},
                             {QStringLiteral("Min. Reflectance"), g->rmin, {}}};
    const bool pass = g->scan_grade >= passGrade;
    // Only the overall bar gets its own colour, the pass colour when scan_grade reaches passGrade
    // and the fail colour otherwise; the other bars keep an invalid colour and take the series'
    // colour.
    bars.append({QStringLiteral("Overall Grade"), g->scan_grade,
                 ColorRefToQColor(static_cast<uint32_t>(pass ? settings.PassColour : settings.FailColour))});
    return bars;
}

} // namespace

TDetailsView DetailsView(const polyscan *store, int index, const TVerifierSettings &settings)
{
    TDetailsView view;
    view.Grid = EmptyDetailsGrid();
    const scan_slot *slot = ScanSlot(store, index);
    // Without a slot or views, the caption grid and empty texts are returned.
    if (!slot || !store->views)
        return view;
    // views[0] supplies the average columns and the average series.
    const scan_analysis &average = store->views[0];
    const scan_analysis *scan = slot->view;
    const bool fractional = store->flags & POLYSCAN_FRACGRADES;
    const int symbology = slot->decode ? slot->decode->symbology : -1;

    // Labels show an ampersand as it is: the texts are not doubled.
    if (slot->decode) {
        QStringList items;
        GetStructureList(items, symbology, &slot->decode->chars);
        view.EncodationText = items.join(u' ');
    }
    // The scan view's text is preferred, then the decode's text.
    view.CodeText = CountedTextToVisible(scan ? scan->text : slot->decode ? &slot->decode->text : nullptr, false);
    QString family = SymbologyFamilyName(symbology);
    // Numbers outside 0 to 8 replace the family name with their value.
    if (symbology < 0 || symbology > 8)
        family = Format(QStringLiteral("Unknown (%d)"), {symbology});
    const bool reverse = slot->decode && (slot->decode->dflags & DFLAG_BACKWARDS);
    // A scan outside any group of rows is the symbol's one row.
    view.ScanLine = Format(QStringLiteral("%s - Scan %d of %d: Row %d (%s). %s"),
                           {family, index + 1, static_cast<int>(store->limit), slot->group == 0xFFFF ? 1 : slot->group + 1,
                            reverse ? QStringLiteral("Reverse") : QStringLiteral("Forward"),
                            DecodeFailureText(slot->decode ? slot->decode->errors : 0)});
    view.ScanChoice = Format(QStringLiteral("Show scan %d of %d"), {index + 1, static_cast<int>(store->limit)});

    const TReflectanceScale scale = ReflectanceScaleOf(store->reader);
    FillPercentages(view.Grid, 2, average, scale, fractional);
    // Average grades always show one decimal; the scan's grades show one only for fractional
    // stores.
    FillGrades(view.Grid, 1, average, 1, settings);
    if (scan) {
        FillPercentages(view.Grid, 4, *scan, scale, fractional);
        FillGrades(view.Grid, 3, *scan, fractional ? 1 : 0, settings);
    }
    // One pass grade, taken from the average, colours the overall bar of both series.
    const double pass = settings.PassGradeFor(&average);
    view.AverageSeries = Series(average, pass, settings);
    // With fewer than two scans the scan series stays empty, so the chart shows only the average.
    if (store->count >= 2 && scan)
        view.ScanSeries = Series(*scan, pass, settings);
    return view;
}
