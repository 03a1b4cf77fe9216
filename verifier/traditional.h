// TTraditionalAnalysisForm: the traditional print quality measures of a
// code (bar gain, PCS, structure) drawn from TraditionalView, and the text
// report that prints on its own document.
#pragma once

#include <QWidget>

#include <kestrel.h>

#include "traditionalrules.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPainter;
class QPrinter;
class QPushButton;

// The five lamps of the bar gain gauge.
class TGainGauge : public QWidget {
public:
    explicit TGainGauge(QWidget *parent = nullptr);
    // zone < 0: every lamp at rest.
    void Light(int zone, const QColor &colour);
    QSize minimumSizeHint() const override { return {200, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int zone_ = -1;
    QColor colour_;
};

// The print gain of each character as bars from -100 to 100 %.
class TGainChart : public QWidget {
public:
    explicit TGainChart(QWidget *parent = nullptr);
    void SetBars(const QList<TGainBar> &bars)
    {
        bars_ = bars;
        update();
    }
    QSize minimumSizeHint() const override { return {240, 160}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<TGainBar> bars_;
};

class TTraditionalAnalysisForm : public QWidget {
public:
    explicit TTraditionalAnalysisForm(QWidget *parent = nullptr);

    void ShowTraditionalAnalysis(const polyscan *store, int index);
    void ClearTraditionalAnalysis();
    // The report of the scan shown, one printed line per text line, on the
    // open document from a fresh page.
    void PrintTraditionalReport(QPainter &painter, QPrinter &printer);
    const TTraditionalView &Shown() const { return shown_; }

    TGainGauge *Gauge = nullptr;
    QLabel *LReasons = nullptr;
    QLabel *PPassFailGrade = nullptr;
    QLabel *LPCS = nullptr;
    QLabel *LBarGain = nullptr;
    QPushButton *BBPrint = nullptr;
    QPlainTextEdit *MDeviations = nullptr;
    QWidget *PHidden = nullptr;
    QCheckBox *CBModuleDeviations = nullptr;
    QCheckBox *CBDetailed = nullptr;
    TGainChart *PrintChart = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Redisplay();
    const polyscan *store_ = nullptr;
    int index_ = -1;
    TTraditionalView shown_;
};

// Prints report lines as a text file on the open document, from a fresh
// page: one line per printed line in a fixed font, pages as they fill.
void PrintTextLines(QPainter &painter, QPrinter &printer, const QStringList &lines);
