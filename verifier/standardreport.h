// The printed standard report: the one-page summary of the scan store (a
// centred header, the code summary, pass/fail and reflectance profile
// boxes, four footer lines), drawn on any paint device in its own units.
#pragma once

class TVerifierServices;

#include <QSize>
#include <QString>

#include "reportvalues.h"

class QPainter;
class QPrinter;
class TVerifierSettings;

// Page geometry in device units, fixed for the whole page.
struct TReportGeometry {
    int Width = 0;  // W
    int Left = 0;   // L
    int Column = 0; // C
    int Unit = 0;   // U
    int Indent = 0; // T
    int Top = 0;    // first Y
};
// A page wider than high takes its width from the height, so the report
// keeps its portrait proportions.
TReportGeometry ReportGeometry(QSize page);

// The top of a text line (from 1) of a band of the summary box, below the
// box top: n - 1 lines of height h centred in a band n units high.
int ReportRowY(int band, int line, int unit, int lineHeight);
QString ReportPercentText(double fraction, double offset);
QString ReportGradeText(const TVerifierSettings &settings, double grade);

void PrintStandardReport(QPainter &painter, QSize page, const TReportInputs &inputs,
                         const TVerifierSettings &settings);

// The painter of PrintPainters(): the current store and summary view.
void PrintStandardReportPage(TVerifierServices &services, QPainter &painter, QPrinter &printer);
