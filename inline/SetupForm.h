// The advanced setup window and its scan graph: thin windows over
// TSetupPresenter. A capture runs on a thread of its own and can be
// cancelled; the window stays responsive meanwhile.
#pragma once

#include "SetupFormRules.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <optional>

class QCheckBox;
class QLineEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QThread;
class QWidget;
class QGroupBox;
class TPictureView;

// One scan as a line graph: "Scan %d", samples 0 to 2047 against values 0
// to 255. Escape closes it.
class TGraphWindow : public QDialog {
    Q_OBJECT
public:
    TGraphWindow(const std::array<uint8_t, kPictureWidth> &samples, int row, QWidget *parent = nullptr);
};

// Where a child of that size, wanted with its top left corner there, lies
// when kept inside an area of that size: moved back in where it would
// stick out, at the top left corner when it is larger than the area.
QPoint KeptWithin(QPoint wanted, QSize size, QSize area);

class TSetupWindow : public QDialog {
    Q_OBJECT
public:
    // reader: where captures come from (the reader library's, with the scan
    // feed started by the main window).
    TSetupWindow(const TJobOptions &options, const reader_record &record, IRunReader &reader,
                 QWidget *parent = nullptr);
    ~TSetupWindow() override;

    TSetupPresenter &Presenter() { return presenter_; }
    // The training values as the window leaves them, for the settings file.
    void TakeTrainingValues(TJobOptions &options);

    // The actions (public for the main window's tests and this one's).
    void Scan();
    void CancelCapture();
    bool Capturing() const { return captureThread_ != nullptr; }
    void Analyse();
    void Train();
    void ResetPicture();
    void DetectEdges();
    void Graph();
    bool SaveTo(const QString &path);
    bool LoadFrom(const QString &path);
    bool ExportTo(const QString &path);

Q_SIGNALS:
    void CaptureFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void TakeEdits();
    void Refresh();
    void PlaceList();
    void Message(const QString &text);
    void CaptureEnded();

    TSetupPresenter presenter_;
    IRunReader &reader_;
    QLineEdit *scans_ = nullptr;
    QPushButton *scanButton_ = nullptr;
    QPushButton *analyseButton_ = nullptr;
    QPushButton *trainButton_ = nullptr;
    QPushButton *resetButton_ = nullptr;
    QPushButton *edgesButton_ = nullptr;
    QLineEdit *noise_ = nullptr;
    QCheckBox *advanced_ = nullptr;
    QGroupBox *advancedPanel_ = nullptr;
    QRadioButton *gap_ = nullptr;
    QRadioButton *black_ = nullptr;
    QLineEdit *mean_ = nullptr;
    QLineEdit *stdDev_ = nullptr;
    QLineEdit *blackLength_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    TPictureView *view_ = nullptr;
    QListWidget *list_ = nullptr;
    // The analysis list as the mouse drags it within the picture area: its
    // place once dragged (none: where an analysis puts it), and the drag.
    std::optional<QPoint> listAt_;
    bool listPressed_ = false;
    bool listDragging_ = false;
    QPoint dragFrom_;
    QPoint listFrom_;
    QLabel *status_ = nullptr;
    QList<QAction *> pictureActions_;
    QThread *captureThread_ = nullptr;
    std::atomic<bool> cancel_ = false;
};
