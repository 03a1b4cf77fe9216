// TDetailsView: the scan reflectance profile parameters of the average and
// of one chosen scan, drawn from DetailsView.
#pragma once

#include <QWidget>

#include <kestrel.h>

#include "detailsrules.h"

class QLabel;
class QRadioButton;
class QTabBar;
class QTableWidget;

// Two horizontal bar series of grades (0 to 4) over one label column.
class TGradeChart : public QWidget {
public:
    explicit TGradeChart(QWidget *parent = nullptr);
    void SetSeries(const QList<TGradeBar> &average, const QList<TGradeBar> &scan, bool scanInFront);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<TGradeBar> average_, scan_;
    bool scanInFront_ = false;
};

class TDetailsForm : public QWidget {
public:
    explicit TDetailsForm(QWidget *parent = nullptr);
    ~TDetailsForm() override;

    void UpdateDetails(const polyscan *store, int index);
    void ClearDetails();
    const TDetailsView &Shown() const { return shown_; }

    QTabBar *TCCode = nullptr;
    QLabel *PanBarCode = nullptr;
    TGradeChart *Chart1 = nullptr;
    QRadioButton *ShowAverage = nullptr;
    QRadioButton *ShowScan = nullptr;
    QTableWidget *SGDetails = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void TCCodeChange();
    void ToggleAverage();
    void Draw();
    // Widens and heightens the grid to its texts.
    void FitGrid();
    TDetailsView shown_;
};
