// TProfileForm: the reflectance profile of one scan as a chart drawn from
// ProfileView, with zoom (by the track bar or a box dragged with the mouse),
// scrolling, the static reflectance panel and the printed page.
#pragma once

class TScanSession;

#include <QWidget>

#include <functional>

#include <kestrel.h>

#include "profilerules.h"

class QCheckBox;
class QLabel;
class QMenu;
class QPrinter;
class QPushButton;
class QScrollBar;
class QSlider;
class QStatusBar;
class QToolBar;
class TIniFile;

class TProfileChart : public QWidget {
public:
    explicit TProfileChart(QWidget *parent = nullptr);
    void SetView(const TProfileView &view);
    // The shown sample range.
    void SetRange(double from, double to);
    double From() const { return from_; }
    double To() const { return to_; }
    bool ShowDefects = false;
    bool ShowModulation = false;
    bool Imperial = false;
    // The title's two lines above the chart (always when printing).
    bool ShowTitle = false;
    // Draws the chart into the rectangle: the title and no legend when
    // printing (in black and white when mono), the legend otherwise.
    void Draw(QPainter &painter, const QRect &area, bool printing, bool mono) const;
    // Where the chart on screen shows its samples.
    TProfileFrame Frame() const;

    // What the mouse does, told to the window: a box dragged with the left
    // button (zoom or undo), the samples in view moved with the right
    // button, a press with the left button on a series, a double click.
    std::function<void(const TProfileDrag &drag)> Zoomed;
    std::function<void(double from, double to)> Scrolled;
    std::function<void(const TSeriesHit &hit)> SeriesClicked;
    std::function<void()> DoubleClicked;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QRect PlotRect(const QRect &area, const QFontMetrics &fm, bool printing) const;
    TProfileView view_;
    double from_ = 0, to_ = 1;
    // The mouse's drag: the button, where it started, the range then, and
    // where it is now.
    Qt::MouseButton dragButton_ = Qt::NoButton;
    QPoint dragStart_, dragNow_;
    TProfileFrame dragFrame_;
};

class TProfileForm : public QWidget {
public:
    // session: the static reflectance's switch and the active reader.
    explicit TProfileForm(TScanSession &session, QWidget *parent = nullptr);
    // Its own keys (the static reflectance, defects and modulation shown),
    // written with the settings as the program ends.
    void SaveState(TIniFile &ini) const;

    void ShowScanProfile(const polyscan *store, int index);
    void ClearProfile();
    // value: percent; live: a wand's reading.
    void UpdateStaticPanel(int value, bool live, bool fractional);
    // Fills the page of the open printer document.
    void PrintProfile(QPainter &painter, QPrinter &printer);
    const TProfileView &Shown() const { return shown_; }
    bool StaticReflectanceOn() const;

    TProfileChart *ProfileChart = nullptr;
    QPushButton *BUnZoom = nullptr;
    QSlider *ZoomFactor = nullptr;
    QPushButton *BPrint = nullptr;
    QPushButton *BCopy = nullptr;
    QCheckBox *CBShowReflectance = nullptr;
    QCheckBox *CBDefects = nullptr;
    QCheckBox *CBModulation = nullptr;
    QScrollBar *ZoomPosition = nullptr;
    QWidget *PStatic = nullptr;
    QLabel *LMin = nullptr, *LRefl = nullptr, *LMax = nullptr;
    QPushButton *BResetMinMax = nullptr;
    QLabel *PGrade = nullptr;
    QLabel *PStatistics = nullptr;
    // The two tool bars on their control bar, and the pop-up menu that
    // shows or hides each.
    QWidget *ControlBar = nullptr;
    QToolBar *TBGraphControl = nullptr;
    QToolBar *TBStatic = nullptr;
    QMenu *PMToolBars = nullptr;
    // Hidden: three panels of diagnostic texts.
    QStatusBar *StatusBar = nullptr;
    QString StatusText() const;

    // The pop-up menu's ticks follow the tool bars as it opens.
    void PMToolBarsPopup();
    void ProfileChartDblClick();
    void ProfileChartClickSeries(const TSeriesHit &hit);
    // After a zoom or its undo with the mouse: the track bar, the scroll bar
    // and the statistics follow the samples in view.
    void ProfileChartZoom();
    // After the samples in view were moved with the mouse.
    void ProfileChartScroll();
    // The scroll bar follows the samples in view.
    void UpdateZoomPos();

private:
    TScanSession &session_;
    void UnZoom();
    void ZoomFactorChange();
    void ZoomPositionChange();
    void ResetStaticPanel();
    void UpdateStatistics();
    void SetStatusText(const QString &text);
    QLabel *statusPanels_[3] = {};
    TProfileView shown_;
    bool fractional_ = false;
    int staticMin_ = 100, staticMax_ = 0;
    bool scrolling_ = false;
};
