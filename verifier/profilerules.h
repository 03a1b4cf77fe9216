// What the scan reflectance profile view draws for one scan of the store:
// the samples as percentages, the level lines, the shaded areas outside the
// required quiet zones, the defect of each element (coloured by the grade
// it earns) and the modulation at each edge; and the static reflectance
// panel's grade and statistics.
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <kestrel.h>

class TVerifierSettings;

// The grade of one element's defect ratio (ern over the symbol contrast).
double DefectGrade(double ratio, bool fractional);
// The grade of a static contrast in percent.
double StaticContrastGrade(int contrast, bool fractional);
// "Contrast=%d%%, %s" for the static panel.
QString StaticContrastText(int contrast, bool fractional, const TVerifierSettings &settings);

struct TColouredPoint {
    QPointF Point;
    QColor Colour; // invalid: the series' colour
};

struct TProfileView {
    QStringList Title;         // the caption, then the scan's text and direction
    QList<QPointF> Reflectance;
    QList<QPointF> RMin, RMax, Threshold;
    QList<QPointF> Margins;    // stairs
    QList<TColouredPoint> Defects; // inverted stairs, a colour per point
    QColor DefectsColour = QColor(255, 255, 128);
    QList<QPointF> Modulation;
    int SampleCount = 0;
    double SampleLength = 0;   // millimetres per sample, 0 unknown
    int StaticMin = 100, StaticMax = 0; // the levels' rounded percentages
};
TProfileView ProfileView(const polyscan *store, int index, const TVerifierSettings &settings);

// The statistics of the samples from first up to, not including, last.
struct TStretchStatistics {
    int Count = 0;
    int Minimum = 0, Maximum = 0;
    double Mean = 0, Deviation = 0;
    QString Text; // "%d: %f (%f)"
};
TStretchStatistics StretchStatistics(const QList<QPointF> &reflectance, double first, double last);

// "Millimetres (Overall length: %fmm)" or the inch form, for the shown
// sample range.
QString TopAxisTitle(double from, double to, double sampleLength, bool imperial);

// ---- the chart under the mouse ----

// Where the chart shows its samples: the plot rectangle in pixels and the
// sample range across it (the left axis is always 0 to 100 %).
struct TProfileFrame {
    QRectF Plot;
    double From = 0, To = 1;
    double X(double sample) const;
    double Y(double percent) const;
    // The sample under a pixel column.
    double SampleAt(double x) const;
};

// The number of samples in view for the zoom track bar's position (0 to
// 1000), and the position that shows a given number of samples.
double ZoomWidth(int sampleCount, int trackPosition);
int ZoomTrackPosition(int sampleCount, double shownWidth);

// A drag with the left button: to the right (at least kZoomMinimumPixels,
// and not as far up) a box that zooms to the samples across it, never less
// than one sample and never beyond the profile; as far to the left or up the
// undo of every zoom; anything shorter both ways is a click. Only the
// samples across the box count: the left axis stays 0 to 100 %.
inline constexpr int kZoomMinimumPixels = 16;
enum class TDragAction { None, Zoom, Undo };
struct TProfileDrag {
    TDragAction Action = TDragAction::None;
    double From = 0, To = 0;
};
TProfileDrag ProfileDrag(const TProfileFrame &frame, int sampleCount, QPointF start, QPointF end);

// A drag with the right button moves the samples in view with the mouse,
// keeping their number and staying within the profile: the new range for a
// drag of dx pixels from a view that started at the given range.
TProfileFrame PannedFrame(const TProfileFrame &start, int sampleCount, double dx);

// The series and point under the mouse, the top-most drawn first: the four
// lines within a few pixels of one of their segments (the nearer point of
// the segment), then the defects and modulation areas (when shown) and the
// margins over their stretch (the point that ends it). Nothing: an empty
// title.
struct TSeriesHit {
    QString Title;
    int Index = -1;
};
TSeriesHit ProfileSeriesAt(const TProfileView &view, const TProfileFrame &frame, QPointF pos, bool defects,
                           bool modulation);
// "%s: %d" for the status bar.
QString SeriesClickText(const TSeriesHit &hit);
