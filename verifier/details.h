// TDetailsView: the scan reflectance profile parameters of the average and
// of one chosen scan, drawn from DetailsView.
#pragma once

#include <QWidget>

#include <kestrel.h>

#include "detailsrules.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QSlider;
class QTabBar;
class QTableWidget;
class TIniFile;

// Two horizontal bar series of grades (0 to 4) over one label column, face
// on or turned in three dimensions.
class TGradeChart : public QWidget {
public:
    explicit TGradeChart(QWidget *parent = nullptr);
    void SetSeries(const QList<TGradeBar> &average, const QList<TGradeBar> &scan, bool scanInFront);
    void SetTurn(bool turned, const TChartTurn &turn);
    bool Turned() const { return turned_; }
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<TGradeBar> average_, scan_;
    bool scanInFront_ = false;
    bool turned_ = false;
    TChartTurn turn_;
};

class TDetailsForm : public QWidget {
public:
    explicit TDetailsForm(QWidget *parent = nullptr);
    // Its own keys (the average or the scan in front, the graph's width),
    // written with the settings as the program ends.
    void SaveState(TIniFile &ini) const;

    void UpdateDetails(const polyscan *store, int index);
    void ClearDetails();
    const TDetailsView &Shown() const { return shown_; }

    QTabBar *TCCode = nullptr;
    QLabel *PanBarCode = nullptr;
    TGradeChart *Chart1 = nullptr;
    QRadioButton *ShowAverage = nullptr;
    QRadioButton *ShowScan = nullptr;
    QTableWidget *SGDetails = nullptr;
    // Hidden until Shift+Alt+F4: turning the chart in three dimensions.
    QWidget *PHidden = nullptr;
    QCheckBox *CBAllowRotation = nullptr;
    QSlider *TrackBar1 = nullptr;  // rotation
    QSlider *TrackBar2 = nullptr;  // elevation
    // Shows or hides the hidden panel; the window grows or shrinks by its
    // height.
    void ToggleHiddenPanel();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void TCCodeChange();
    void ToggleAverage();
    // The box ticked: the chart turns and the track bars show.
    void CBAllowRotationClick();
    void TrackBarChange();
    void Draw();
    // Widens and heightens the grid to its texts.
    void FitGrid();
    TDetailsView shown_;
};
