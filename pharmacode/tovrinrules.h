// What Tovrin's windows show, as pure functions of the scan, the settings
// and the product list: the main window's display bars and code picture,
// the HTML report, the dimensions window's chart and grids, and the
// reflectance profile. The windows only draw these.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <vector>

#include "productlist.h"
#include "tovrinscan.h"

// One segment of a display bar.
struct TSegment {
    QString text;
    QColor colour;  // invalid: the button face
};

struct TMainDisplay {
    bool empty = true;     // nothing to show: the display is cleared
    bool canSave = false;  // Save and Print
    TSegment standardBits, standardValue;
    TSegment inverseBits, inverseValue;
    TSegment barGain;
    TSegment barWide, barNarrow, barRatio;
    TSegment space, wideSpace, wideSpaceCount;
    TSegment product;
    TSegment structure;
    // The code drawn at 1 pixel per 100 um: dark rectangles (x, width), and
    // where the blank after the end margin starts (-1: none).
    std::vector<std::pair<int, int>> bars;
    int blankFrom = -1;
    QString standardValueText;  // default name of a saved file
};

// The product list is looked up only when it has a file name.
TMainDisplay PresentMainDisplay(const TTovrinScan &scan, int shortestCode, const TProductList *products);

// The product bar's text for the report and the scan file's LookupValue.
QString ProductText(const TTovrinScan &scan, const TProductList *products);

struct TReportInput {
    const TTovrinScan *scan = nullptr;
    int shortestCode = 3;
    QString productText;
};
// 0 "Unknown", 1 "Wand", 2 "CCD", 3 "Laser", others "Unknown".
QString ReportReaderTypeName(int type);
// The HTML report, one entry per line; the texts it takes from files and
// the operator are escaped.
QStringList BuildReport(const TReportInput &input);

struct TDeviationBar {
    QString label;
    double value = 0;
    QColor colour;
};
std::vector<TDeviationBar> DeviationBars(const TTovrinScan &scan);
// Header row and one row per record; cells as the grid shows them.
std::vector<QStringList> BarGridRows(const TTovrinScan &scan);
// Header row and the five element types' minimum, nominal, maximum.
std::vector<QStringList> NominalGridRows(int codeType);

// Reflectance in percent of each sample of the scan.
std::vector<double> ReflectanceProfile(const TTovrinScan &scan);
