// TProfileForm: the reflectance profile of one scan as a chart drawn from
// ProfileView, with zoom, the static reflectance panel and the printed page.
#pragma once

#include <QWidget>

#include <kestrel.h>

#include "profilerules.h"

class QCheckBox;
class QLabel;
class QPrinter;
class QPushButton;
class QScrollBar;
class QSlider;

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
    // Draws the chart into the rectangle: the title and no legend when
    // printing (in black and white when mono), the legend otherwise.
    void Draw(QPainter &painter, const QRect &area, bool printing, bool mono) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TProfileView view_;
    double from_ = 0, to_ = 1;
};

class TProfileForm : public QWidget {
public:
    explicit TProfileForm(QWidget *parent = nullptr);
    ~TProfileForm() override;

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

private:
    void UnZoom();
    void ZoomFactorChange();
    void ZoomPositionChange();
    void ResetStaticPanel();
    void UpdateStatistics();
    TProfileView shown_;
    bool fractional_ = false;
    int staticMin_ = 100, staticMax_ = 0;
    bool scrolling_ = false;
};
