// TPassFailForm: the large verdict for the averaged result. It draws what
// PassFailView and the summary's states give it.
#pragma once

#include <QWidget>

#include <kestrel.h>

#include "passfailrules.h"

class QLabel;
class QTableWidget;

class TPassFailForm : public QWidget {
public:
    explicit TPassFailForm(QWidget *parent = nullptr);

    void UpdatePassFail(const polyscan *store, const TSummaryStates &summary);
    // Refills the grid from the summary's plug-in results and refreshes the
    // findings line.
    void RefreshPluginGrid(const TSummaryStates &summary);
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
    bool target_ = false;
    bool modeSet_ = false;
    const polyscan *store_ = nullptr;
    TPassFailView shown_;
    TSummaryStates summary_;
    QList<int> pluginStates_;
};
