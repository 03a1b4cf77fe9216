// TDimensionalAnalysisForm: one scan's measured element widths against
// their nominal widths, character by character, drawn from
// DimensionalView; also its printed page.
#pragma once

#include <QWidget>

#include <kestrel.h>

#include "dimensionalrules.h"

class QLabel;
class QPainter;
class QPrinter;
class QPushButton;
class QTableWidget;

// The decodability of each character as bars (0 to 101 %).
class TDecodabilityChart : public QWidget {
public:
    explicit TDecodabilityChart(QWidget *parent = nullptr);
    void SetBars(const QList<TDimensionalView::Bar> &bars) { bars_ = bars; update(); }
    void Draw(QPainter &painter, const QRect &area, bool mono) const;
    QSize minimumSizeHint() const override { return {300, 150}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<TDimensionalView::Bar> bars_;
};

// The scan's elements, the selected character's highlighted.
class TElementDrawing : public QWidget {
public:
    explicit TElementDrawing(QWidget *parent = nullptr);
    void SetView(const TDimensionalView *view, int selectedGroup);
    // The group (0 "LM", 1.. rows, last "RM") under x.
    int GroupAt(int x) const;
    QSize minimumSizeHint() const override { return {300, 90}; }
    std::function<void(int group)> GroupClicked;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    const TDimensionalView *view_ = nullptr;
    int selected_ = -1;
};

class TDimensionalAnalysisForm : public QWidget {
public:
    explicit TDimensionalAnalysisForm(QWidget *parent = nullptr);

    void ShowDimensionalAnalysis(const polyscan *store, int index);
    void ClearDimensionalAnalysis();
    // Draws on the open printer document.
    void PrintDimensionalAnalysis(QPainter &painter, QPrinter &printer);
    const TDimensionalView &Shown() const { return shown_; }
    // Selects a grid row (1 "LM" to the last "RM").
    void SelectRow(int row);

    TDecodabilityChart *Chart1 = nullptr;
    TElementDrawing *PaintBox1 = nullptr;
    QLabel *CharDec = nullptr;
    QLabel *Dim = nullptr;
    QLabel *BarGain = nullptr;
    QPushButton *BPrint = nullptr;
    QTableWidget *StringGrid1 = nullptr;
    // The panel that holds the bar gain and "&Print".
    QWidget *Panel1 = nullptr;
    // Hidden until Shift+Alt+F4: Button1 tells the operator where "&Print"
    // is (Button1Click).
    QWidget *PDebug = nullptr;
    QPushButton *Button1 = nullptr;
    void Button1Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    TDimensionalView shown_;
    bool printing_ = false;
};
