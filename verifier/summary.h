// TSummaryForm: the verifier's main result view. For the core's store and
// one chosen scan it shows the average (view 0) and that scan side by side,
// and it runs the enabled plug-ins on a complete code and keeps their
// results.
#pragma once

class TVerifierProgram;

#include <QStringList>
#include <QWidget>

#include <functional>

#include <kestrel.h>

#include "passfailrules.h"
#include "summaryrules.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTabBar;
class TDisplayBar;

// One plug-in result as the lists keep it; item 0 is the code itself.
struct TPluginResultItem {
    QString Name;
    QString Output;
    int Result = 0;
    QString Description;
    // 1 checked (passed), 0 unchecked (failed), 2 grayed (not applicable).
    int CheckState() const { return Result > 0 ? 1 : Result < 0 ? 0 : 2; }
    QString Text() const { return Name + u'=' + Output; }
};

// Runs one plug-in: its result, description and output.
struct TPluginRun {
    int Result = 0;
    QString Description;
    QString Output;
};

class TSummaryForm : public QWidget {
    Q_OBJECT
public:
    explicit TSummaryForm(TVerifierProgram &program, QWidget *parent = nullptr);

    void UpdateSummary(const polyscan *store, int index);
    void ClearSummary();

    // ---- plug-in results ----
    void ResetPluginResults(const polyscan *store);
    void ResetAndRunPlugins(const polyscan *store);
    // A loaded scan's results: the enabled plug-ins without a saved result
    // run with display, unless runMissing is false (nobody to answer them).
    void RefreshPluginResults(const polyscan *store, bool runMissing = true);
    const QList<TPluginResultItem> &PluginResultItems() const { return items_; }
    // The item's index, or -1.
    int SetPluginResult(const QString &name, int result, const QString &output, const QString &description);
    // run false: no plug-in is called, the results stay as they are.
    void RunEnabledPlugins(bool display, int symbology, const QByteArray &data, bool run = true);
    // How a plug-in runs (tests give their own): its output and description
    // start as input's (empty for a new code).
    std::function<TPluginRun(const QString &name, const QByteArray &data, int symbology, bool display,
                             const TPluginRun &input)>
        PluginRunner;
    // "More Info...": the selected plug-in runs again with its window.
    void BMoreInfoClick();
    // A tab's image: 0 failed, 1 passed, 2 not applicable, 3 the code's
    // tab, 4 a tab without a result.
    static int ResultImageIndex(int tab, const QList<TPluginResultItem> &items);
    // The code the plug-in results belong to. A new set of scans moves it
    // on, so results of a plug-in that was still running for an older code
    // are dropped instead of being kept with the next one.
    quint64 CodeGeneration() const { return generation_; }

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
    // What the pass/fail view reads of this view.
    TSummaryStates States() const;

    // Results read back with a saved scan: the tabs' captions and the items
    // (item 0 the code). Any plug-in still running answers for another code.
    void SetSavedPluginResults(const QStringList &captions, const QList<TPluginResultItem> &items);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Keeps the window at least as large as its parts at their narrowest,
    // wrapped texts included, so that nothing overlaps.
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TVerifierProgram &program_;
    void SetBar(TDisplayBar *bar, const TBarText &text);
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
    void AddTabFor(int index, const QString &name, const QString &description);
    TStateColours Colours() const;

    QList<TPluginResultItem> items_;
    QString codeText_;
    QString selectedName_;
    QString ratioCaption_;
    quint64 generation_ = 0;
    // What the longest texts need (set once from the font), and the ratio
    // row's extra height for its second label line.
    TSummaryNeeds needs_;
    int ratioExtra_ = 0;
    int RowTop(int row) const;
    int RowHeight(int row) const;
};
