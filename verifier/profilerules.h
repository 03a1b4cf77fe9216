// What the scan reflectance profile view draws for one scan of the store:
// the samples as percentages, the level lines, the shaded areas outside the
// required quiet zones, the defect of each element (coloured by the grade
// it earns) and the modulation at each edge; and the static reflectance
// panel's grade and statistics.
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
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
