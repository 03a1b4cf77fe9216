// What the traditional analysis view and its text report show: the verdict
// by bar gain, PCS and structure, the five-lamp gauge, the per-character
// deviations from nominal and the print gain chart.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <kestrel.h>

#include <span>

class TVerifierSettings;

// The reasons a view fails the traditional measures; empty when it passes.
QStringList TraditionalFailures(const scan_analysis &view);

// The lit gauge zone (0 shrinkage fail, 1 shrinkage warn, 2 pass, 3 growth
// warn, 4 growth fail) and its state (TBarState) for a gain and tolerance.
struct TGaugeLamp {
    int Zone = 2;
    int State = 0;
};
TGaugeLamp GainGauge(double gain, double tolerance);

// How the deviations are written.
struct TDeviationOptions {
    double Scale = 1;        // micrometres per sample (1: samples)
    bool Modules = false;    // percent of the X dimension
    bool Imperial = false;   // with a scale: 0.0001 inch
    bool Detailed = false;
};
// The heading of the deviations.
QString DeviationsHeading(const TDeviationOptions &options);
// One character's line: its name and gain, then its elements. widths: the
// character's `advance` element widths (1/32 sample) in reading order.
QString DeviationLine(const QString &name, const element_item &item, int symbology, std::span<const uint16_t> widths,
                      const TDeviationOptions &options);
// Every character's line of one scan (the heading not included).
QStringList DeviationLines(const polyscan *store, int index, const TDeviationOptions &options);

struct TGainBar {
    QString Label;
    double Value = 0; // print gain, percent
    int State = 0;
};
QList<TGainBar> PrintGainBars(const polyscan *store, int index);

struct TTraditionalView {
    TGaugeLamp Lamp;
    bool Pass = true;
    QString Verdict;
    QStringList Reasons;
    QString BarGain;
    QString Pcs;
    bool ModuleDeviationsForced = false; // no sample size: percent of X
    QStringList Deviations;              // heading first
    QList<TGainBar> Chart;
};
TTraditionalView TraditionalView(const polyscan *store, int index, const TVerifierSettings &settings,
                                 bool moduleDeviations, bool detailed);

// "%s: %.0f%% (%.0f %s) Tol: ..." of a view's bar gain (the dimensional
// analysis writes the same line).
QString BarGainText(const scan_analysis &view, bool imperial, const QString &tolerancePrefix);

// The plain-text report of one scan.
QStringList TraditionalReportText(const polyscan *store, int index, const TVerifierSettings &settings,
                                  const QDateTime &now);
