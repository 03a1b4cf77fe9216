// What the pass/fail and structure views show, worked out from the store,
// the settings and the summary view's bar states: the views only draw it.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <kestrel.h>

#include "summaryrules.h"

class TPluginResults;
class TVerifierSettings;

// The summary's bars and plug-in results as the pass/fail verdict reads them:
// states, never colours, so that two equal colour settings cannot change a
// verdict.
struct TSummaryStates {
    int Ratio = bsNeutral;       // the average's ratio bar
    QString RatioLabel;
    QString RatioCaption;
    int Check = bsNeutral;       // the check character bar
    int StructureThis = bsNeutral;
    // The plug-in items after the code (1 passed, 0 failed, 2 not
    // applicable), with their descriptions and outputs.
    QList<int> PluginStates;
    QStringList PluginDescriptions;
    QStringList PluginOutputs;
};

// The states for the store, the scan of that index and the plug-in
// results (none: no plug-in entries), as the summary's bars show them.
TSummaryStates SummaryStates(const polyscan *store, int index, const TPluginResults *results,
                             const TVerifierSettings &settings);

// Scans with a failed margin that an average may still hold: none when a
// single infringement fails the code, else trunc((4 - P) x count / 4).
int AllowedMarginFailures(double passGrade, int count, bool failOnSingle);

struct TQuietZoneVerdict {
    QString Text;
    bool Pass = true;
};
TQuietZoneVerdict ShowQuietZones(const polyscan *store, double passGrade, bool failOnSingle, bool target);

struct TMiscFinding {
    bool Shown = false; // false: everything is OK (the standard mode hides it)
    QString Text;
    int State = bsNeutral;
};
// warnings: "Pass/Fail shows warnings in" (0 fail, 1 warning, 2 pass).
TMiscFinding ShowMisc(const TSummaryStates &summary, bool target, int warnings);

struct TPassFailView {
    QString Caption = QStringLiteral("Pass/Fail");
    QString Code;
    QString Verdict;
    QString Grade;
    int VerdictState = bsNeutral;
    // false while scans are missing: the verdict panel keeps the window
    // colour.
    bool VerdictColoured = false;
    TQuietZoneVerdict Margins;
    TMiscFinding Misc;
    QString Instruction = QStringLiteral("Scan a Code.");
};
TPassFailView PassFailView(const polyscan *store, const TVerifierSettings &settings, bool target,
                           const TSummaryStates &summary);

struct TStructureView {
    QString Header;
    QStringList Errors;
};
TStructureView StructureView(const polyscan *store, int index);
