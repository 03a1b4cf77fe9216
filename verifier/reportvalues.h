// The values that the printed standard report, the text report and the
// direct CSV line share with the result views: each is worked out here once,
// from the store, the settings and the plug-in results, by the same rules
// that the summary view shows, so that a report never tells a different
// story from the screen.
#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <kestrel.h>

#include "SimpleCsv.h"
#include "pluginresults.h"
#include "summaryrules.h"

class TVerifierSettings;

// What a report reads besides the store and the settings: the plug-in
// results (item 0 the code, each with the description its tab shows), the
// summary's symbology caption and its check-character bar.
struct TReportInputs {
    const polyscan *Store = nullptr;
    QList<TPluginResultItem> Items;
    QStringList Captions;      // the result tabs' captions, by item index
    QString SymbologyCaption;  // the summary's first tab
    QString CheckCaption = QStringLiteral("Check Character");
    QString CheckText;         // the check bar's value
    QLocale Locale = QLocale::system();
};

// The caption of the result tab of that index (the plug-in's description).
QString ResultCaption(const TReportInputs &inputs, qsizetype index);

// From the store, the plug-in results and the settings (only the store
// without results); the captions read as the summary's tabs show them.
TReportInputs ReportInputsFor(const polyscan *store, const TPluginResults *results, const TVerifierSettings &settings);

// The overall grade of view 0 (its profile grades' scan grade), 0 without.
double OverallGrade(const scan_analysis *view);
// "Fail" when the pass grade is above the grade, else "Pass".
QString PassFailWord(double passGrade, double grade);
// "Software Version" of the printed report: the note up to its first ";"
// with " (UI)", and the rest trimmed with " (core)".
QStringList NoteVersionLines(const polyscan *store);

// The print quality standard by the store's fractional-grade flags, and the
// symbology standard of view 0's symbology.
QString QualityStandardText(unsigned flags);
QString SymbologyStandardText(int symbology);
// The visible output of the plug-in result of that name, empty without one.
QString PluginOutput(const QList<TPluginResultItem> &items, const QString &name);
