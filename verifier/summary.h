// TSummaryForm: the verifier's main result view. For the core's store and
// one chosen scan it shows the average (view 0) and that scan side by side,
// and the plug-in results of the code as tabs (the results model holds
// them; this view draws them).
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

#include <kestrel.h>

#include "pluginresults.h"
#include "summaryrules.h"
#include "verifierservices.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTabBar;
class TDisplayBar;

class TSummaryForm : public QWidget, public TSummaryService {
    Q_OBJECT
public:
    // services: the settings, the calibration window's presence, the main
    // window's hint panel and the views the bars open.
    TSummaryForm(TVerifierServices &services, TPluginResults &results, QWidget *parent = nullptr);

    void UpdateSummary(const polyscan *store, int index) override;
    void ClearSummary() override;

    // ---- what the Copy command copies ----
    // A result is shown (a tab chosen and its text not empty).
    bool CopyAvailable() const override;
    // The shown result's text as the operator reads it, and the chosen
    // tab's caption.
    QString CopyText() const override;
    QString CopyCaption() const override;

    // ---- plug-in results ----
    // The results this view shows (the program's one model).
    TPluginResults &Results() const { return results_; }
    // "More Info...": the selected plug-in runs again with its window.
    void BMoreInfoClick();
    // A tab's image: 0 failed, 1 passed, 2 not applicable, 3 the code's
    // tab, 4 a tab without a result.
    static int ResultImageIndex(int tab, const QList<TPluginResultItem> &items);

    // ---- controls ----
    QTabBar *TCResults = nullptr;
    QLabel *PanBarCode = nullptr;
    QPushButton *BMoreInfo = nullptr;
    QWidget *PSummaryDisplay = nullptr;
    QLabel *LAverage = nullptr;
    QLabel *LThisScan = nullptr;
    TDisplayBar *SBGradeAv = nullptr, *SBGainAv = nullptr, *SBRatioAv = nullptr, *SBCheck = nullptr,
                *SBStructAv = nullptr, *SBLeftMarginAv = nullptr, *SBRightMarginAv = nullptr;
    TDisplayBar *SBGradeThis = nullptr, *SBGainThis = nullptr, *SBRatioThis = nullptr, *SBStructThis = nullptr,
                *SBLeftMarginThis = nullptr, *SBRightMarginThis = nullptr;
    QLabel *PanNoOfBars = nullptr, *PAperture = nullptr, *PDateTime = nullptr, *PReaderInfo = nullptr;
    // The plug-in results as lists, shown on request (Shift+Alt+F4).
    QWidget *PHidden = nullptr;
    QListWidget *LBPluginResults = nullptr, *LBPluginReturns = nullptr;

    // A bar's shown text and colour (segment 1 for the value bars).
    static QString BarText(const TDisplayBar *bar);
    static QColor BarColour(const TDisplayBar *bar);
    // A bar's state (TBarState) as the last update set it.
    static int BarState(const TDisplayBar *bar);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Keeps the window at least as large as its parts at their narrowest,
    // wrapped texts included, so that nothing overlaps.
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetBar(TDisplayBar *bar, const TBarText &text);
    // Every bar and panel empty; the tabs stay as the model has them.
    void ClearBars();
    // Places the bars for the display panel's width.
    void PSummaryDisplayResize();
    void SetListBar(const QString &ok, const QString &failed, int warningFlag, TDisplayBar *bar);
    void ShowAperture(const polyscan *store, int index);
    void ShowSelectedResult();
    void TCResultsGetImageIndex();
    void FillHiddenLists();
    // A mouse button on a bar or panel: the right one names the control and
    // opens its help, the left one on a structure or grade bar opens the
    // view behind it.
    void MouseDownAllPanels(QWidget *control, Qt::MouseButton button);
    // The tabs follow the model: all anew, or their captions in place.
    void ReplaceTabs();
    void SyncTabs();
    // After the plug-ins ran: the tab the operator had chosen, if it is
    // still there.
    void SelectChosenTab();
    TStateColours Colours() const;

    TVerifierServices &services_;
    TPluginResults &results_;
    QString codeText_;
    QString selectedName_;
    QString ratioCaption_;
    // What the longest texts need (set once from the font), and the ratio
    // row's extra height for its second label line.
    TSummaryNeeds needs_;
    int ratioExtra_ = 0;
    int RowTop(int row) const;
    int RowHeight(int row) const;
};
