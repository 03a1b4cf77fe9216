// What the dimensional analysis view shows for one scan: each character's
// measured widths against nominal widths built from its pattern, as grid
// cells with their colours, the decodability chart and the element drawing;
// the printed page writes the same cells.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <kestrel.h>

#include <vector>

class TVerifierSettings;

// The grade and state (TBarState) of a decodability percentage.
double DecodabilityGrade(double percent, bool fractional);
int DecodabilityState(double percent, bool fractional, double passGrade);
// A character's measured width against its nominal width: fail outside 90
// to 110 %, warn outside 95 to 105 %.
int CharWidthState(double measured, double nominal);

// The nominal widths of one character row (micrometres, or samples without
// a sample size), each truncated; the character width; the nominal sum of
// its bars.
struct TCharInfo {
    int CharWidth = 0;
    int BarSum = 0;
    std::vector<int> ElementWidths;
};

// A grid cell: text lines, or a measured width against its nominal one.
struct TDimCell {
    QStringList Lines;
    bool Deviation = false;
    int Measured = 0;
    int Nominal = 0;
    QString Label;
    int State = 0;      // bsNeutral: no fill
    bool Bold = false;
    // On screen: the lines, or "MW:", "CW:" and "Dev:" lines.
    QStringList ScreenLines() const;
    // On paper: one line (the Codabar thresholds two).
    QString PrintText() const;
};

struct TDimElement {
    int Width = 0;  // rounded samples
    int Group = 0;  // 0 "LM", 1.. the character rows, last "RM"
    bool Dark = false;
};

struct TDimensionalView {
    bool Shown = false;
    QString Message;   // why nothing is shown
    QString Units;     // "Dimensions in ..." or "Dimensionless measurements"
    QString BarGain;
    QString CodeText; // view 0's visible text, for the printed document's name
    QStringList Headings;
    // Grid rows 1 on: "LM", the characters, "RM"; each as wide as Headings.
    QList<QList<TDimCell>> Rows;
    QStringList RowNames;
    QStringList Selections; // the label text per grid row from 1
    int SelectedRow = 1;    // grid row
    struct Bar {
        QString Label;
        double Value = 0;
        int State = 0;
    };
    QList<Bar> Chart;
    QList<TDimElement> Elements;
    QStringList GroupNames;
    bool Ean = false;
    QList<TCharInfo> Infos;
};

TDimensionalView DimensionalView(const polyscan *store, int index, const TVerifierSettings &settings);
