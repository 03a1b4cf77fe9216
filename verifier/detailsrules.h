// What the details view shows for the store and one chosen scan: the grid
// of grades and percentages, the two bar series and the three texts of the
// tab row. The standard report reads the same grid cells.
#pragma once

#include <QColor>
#include <QList>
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
