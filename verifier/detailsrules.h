// What the details view shows for the store and one chosen scan: the grid
// of grades and percentages, the two bar series and the three texts of the
// tab row. The standard report reads the same grid cells.
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <kestrel.h>

class TVerifierSettings;

// The core's one reflectance scale (the reader's converter range; the full
// 16-bit range less one byte without a usable record): levels are offset
// by its zero, contrasts and edge differences are not.
struct TReflectanceScale {
    double Zero = 0;
    double Span = 65280;
};
TReflectanceScale ReflectanceScaleOf(const reader_record *reader);
double LevelPercent(double level, const TReflectanceScale &scale);
double ContrastPercent(double contrast, const TReflectanceScale &scale);

// The failure text at the end of the scan line: "Decode OK", or the names
// of the set error bits joined by ", ".
QString DecodeFailureText(uint32_t errors);

// The chart's two bar series by their titles; each bar's mark shows its
// grade, the average's with its tenth where it has one ("0.#"), the
// scan's whole ("0").
inline const QString kAverageSeriesTitle = QStringLiteral("Average Bar Graph");
inline const QString kScanSeriesTitle = QStringLiteral("Individual Bar Graph");
QString GradeMarkText(double grade, bool average);

// The chart turned in three dimensions (the hidden panel's "Allow
// Rotation"): the rotation turns it about its upright axis and the
// elevation tilts it towards the viewer, in degrees from 270 (a quarter
// turn) to 360 (face on), in steps of 15.
struct TChartTurn {
    int Rotation = 330;
    int Elevation = 330;
};
inline constexpr int kTurnMinimum = 270, kTurnMaximum = 360, kTurnStep = 15;

// The chart's box (values across, rows up, a depth into the page) turned
// and drawn without perspective, scaled to fit the area as large as it
// goes. Face on, the front of the box is the area itself.
class TChartProjection {
public:
    // depth: the box's depth as a share of the smaller of the area's sides.
    TChartProjection(const TChartTurn &turn, const QRectF &area, double depth);
    // x from 0 to 1 across the values, y from 0 to 1 up the rows, z from
    // 0 (front) to 1 (back).
    QPointF Map(double x, double y, double z) const;

private:
    QPointF Turned(double x, double y, double z) const;
    double width_, height_, depth_;
    double cosR_, sinR_, cosE_, sinE_;
    double scale_ = 1;
    QPointF offset_;
};

// The faces of one bar as the turned chart shows them: its front, its top
// and its right end (back edges up and to the right of the front ones,
// empty face on).
struct TBarFaces {
    QPolygonF Front, Top, Side;
};
TBarFaces BarFaces(const TChartProjection &projection, double x0, double x1, double y0, double y1);

// One bar of a series: its label, value (grade) and colour (invalid: the
// series' own).
struct TGradeBar {
    QString Label;
    double Value = 0;
    QColor Colour;
};

struct TDetailsView {
    QString CodeText;
    QString EncodationText;
    QString ScanLine;
    QString ScanChoice = QStringLiteral("Show individual scan");
    // SGDetails: 12 rows of 5 columns, row 0 the headings, column 0 the
    // captions.
    QList<QStringList> Grid;
    QList<TGradeBar> AverageSeries;
    QList<TGradeBar> ScanSeries; // empty with fewer than two scans
};

// The grid with its captions and empty cells.
QList<QStringList> EmptyDetailsGrid();
TDetailsView DetailsView(const polyscan *store, int index, const TVerifierSettings &settings);
