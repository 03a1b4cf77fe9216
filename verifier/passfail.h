// TPassFailForm: the large verdict for the averaged result. It draws what
// PassFailView gives it over the summary's states, and the plug-in results
// (the results model's) as a grid.
#pragma once

#include <QWidget>

#include <kestrel.h>

#include "passfailrules.h"

class TPluginResults;

class QLabel;
class QTableWidget;

class TPassFailForm : public QWidget {
public:
    explicit TPassFailForm(TPluginResults &results, QWidget *parent = nullptr);

    // The verdict for the store, the chosen scan (index) giving the
    // structure state.
    void UpdatePassFail(const polyscan *store, int index);
    // Refills the grid from the plug-in results and refreshes the findings
    // line.
    void RefreshPluginGrid();
    void ClearPassFail();
    void ClearPluginGrid();
    // true: "Voduvu Retail Stores".
    void SetTargetMode(bool on);
    bool TargetMode() const { return target_; }
    const TPassFailView &Shown() const { return shown_; }

    QLabel *PCode = nullptr;
    QTableWidget *SGPluginResults = nullptr;
    QWidget *PPassFailGrade = nullptr;
    QLabel *PPassFail = nullptr;
    QLabel *LGrade = nullptr;
    QLabel *PMisc = nullptr;
    QLabel *PMargins = nullptr;
    QLabel *LInstruct = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Draw();
    void PlacePanels();
    TSummaryStates States() const;
    TPluginResults &results_;
    bool target_ = false;
    bool modeSet_ = false;
    const polyscan *store_ = nullptr;
    int index_ = 0;
    TPassFailView shown_;
    // The plug-in states the grid shows, by row.
    QList<int> gridStates_;
};
