/*
 * Builds the advanced setup dialog: a scrollable picture of captured scan rows, with draggable
 * left and right lines, a training box and a floating list of analysis lines over it, plus a menu
 * and a button row for scan, load, save, export, analyse, train, reset and graph. TSetupWindow
 * keeps the state in a TSetupPresenter. Each action first copies the edit fields into the
 * presenter with TakeEdits, then calls the presenter, and Refresh writes the presenter's state
 * back into the widgets. Scanning runs CaptureScans on a QThread that queues each row back to the
 * GUI thread, and CaptureEnded joins and deletes that thread. TGraphWindow plots the samples of
 * one row.
 */
#include "SetupForm.h"

#include "SafeSave.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QThread>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

// The picture with the sample window's lines and the training box. Mouse
// work goes to the presenter; the view only draws.
class TPictureView : public QWidget {
public:
    // changed runs after every mouse move, so the window can refresh its status line from the
    // presenter.
    TPictureView(TSetupPresenter &presenter, std::function<void()> changed)
        : presenter_(presenter), changed_(std::move(changed))
    {
        // Without tracking, mouseMoveEvent would fire only while a button is held, and the status
        // text would stop following the pointer.
        setMouseTracking(true);
    }

    void Refresh()
    {
        // With no picture the view shrinks to a one-pixel strip kPictureWidth wide, so the scroll
        // area keeps its width.
        image_ = presenter_.HasPicture() ? DisplayImage(presenter_.Picture()) : QImage();
        setFixedSize(image_.isNull() ? QSize(kPictureWidth, 1) : image_.size());
        update();
    }
    // released gets the presenter's list line for the current row (negative when there is none);
    // scrolled gets a pixel offset for the vertical scroll bar.
    std::function<void(int)> released;
    std::function<void(int)> scrolled;  // by that many pixels

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (image_.isNull())
            return;
        // Picture pixels and widget pixels coincide, so the presenter's box and line x values are
        // drawn as they are.
        p.drawImage(0, 0, image_);
        const QRect box = presenter_.Box();
        if (!box.isNull()) {
            p.setPen(QPen(Qt::yellow, 1, Qt::DashLine));
            p.drawRect(box);
        }
        if (presenter_.LinesShown()) {
            // Only the part shown in the scroll area counts, so the labels stay in sight when the
            // picture is scrolled down.
            const QRect visible = visibleRegion().boundingRect();
            for (const auto &[x, name] : {std::pair{presenter_.Left(), "Left"}, std::pair{presenter_.Right(), "Right"}}) {
                p.setPen(QPen(Qt::magenta, 1));
                p.drawLine(x, 0, x, height());
                const QString text = QString::fromLatin1(name);
                const QRect label = p.fontMetrics().boundingRect(text).adjusted(-3, -2, 3, 2);
                // The name stays beside its line at the top of what is seen.
                const QRect at(x + 3, visible.top() + 3, label.width(), label.height());
                p.fillRect(at, Qt::white);
                p.setPen(Qt::black);
                p.drawText(at, Qt::AlignCenter, text);
            }
        }
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // A press with no picture, or with another button, leaves the old drag state alone.
        if (!presenter_.HasPicture() || e->button() != Qt::LeftButton)
            return;
        const int x = e->position().toPoint().x();
        drag_ = None;
        // Left is tested first, so when both lines lie within 3 pixels of the press, the left line
        // is dragged; a press away from both lines starts a box at the press point.
        if (presenter_.LinesShown() && std::abs(x - presenter_.Left()) <= 3)
            drag_ = LeftLine;
        else if (presenter_.LinesShown() && std::abs(x - presenter_.Right()) <= 3)
            drag_ = RightLine;
        else
            drag_ = Box;
        from_ = e->position().toPoint();
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        const QPoint at = e->position().toPoint();
        // Every move is reported, held button or not, so the mouse text stays current; only a
        // left-button drag changes lines or box.
        presenter_.MoveMouse(at);
        if (e->buttons() & Qt::LeftButton) {
            if (drag_ == LeftLine)
                presenter_.SetLines(at.x(), presenter_.Right());
            else if (drag_ == RightLine)
                presenter_.SetLines(presenter_.Left(), at.x());
            else if (drag_ == Box)
                presenter_.DragBox(from_, at);
            update();
        }
        changed_();
    }
    void wheelEvent(QWheelEvent *e) override
    {
        // A wheel notch is 120 units, so one notch up (+120) scrolls 10 pixels up; a partial delta
        // under 120 gives 0 notches and scrolls nothing, but the event is still accepted.
        const int notches = e->angleDelta().y() / 120;
        if (notches != 0 && scrolled)
            scrolled(-10 * notches);
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // Ending the drag here means the next move without a press changes nothing; the window
        // then selects the matching list line.
        drag_ = None;
        if (released)
            released(presenter_.ListLineOfCurrentRow());
    }

private:
    enum Drag { None, Box, LeftLine, RightLine };
    TSetupPresenter &presenter_;
    std::function<void()> changed_;
    QImage image_;
    Drag drag_ = None;
    QPoint from_;
};

QPoint KeptWithin(QPoint wanted, QSize size, QSize area)
{
    // Clamps the top-left corner so a rectangle of size stays inside area; wanted (500, 10), size
    // 200x100 and area 600x400 give (400, 10). When size exceeds area, the max puts it at 0.
    return {std::max(0, std::min(wanted.x(), area.width() - size.width())),
            std::max(0, std::min(wanted.y(), area.height() - size.height()))};
}

// X ticks every 256 samples and y ticks every 32 over 0..255, the whole range of a uint8_t sample.
TGraphWindow::TGraphWindow(const std::array<uint8_t, kPictureWidth> &samples, int row, QWidget *parent)
    : QDialog(parent)
{
    const QString title = QStringLiteral("Scan %1").arg(row);
    setWindowTitle(title);
    auto *series = new QLineSeries;
    series->setName(title);
    for (int x = 0; x < kPictureWidth; ++x)
        series->append(x, samples[static_cast<size_t>(x)]);
    auto *chart = new QChart;
    chart->addSeries(series);
    chart->setTitle(title);
    chart->legend()->hide();
    auto *xAxis = new QValueAxis;
    xAxis->setRange(0, kPictureWidth - 1);
    xAxis->setTitleText(QStringLiteral("Sample"));
    xAxis->setLabelFormat(QStringLiteral("%d"));
    xAxis->setTickType(QValueAxis::TicksDynamic);
    xAxis->setTickAnchor(0);
    xAxis->setTickInterval(256);
    auto *yAxis = new QValueAxis;
    yAxis->setRange(0, 255);
    yAxis->setTitleText(QStringLiteral("Value"));
    yAxis->setLabelFormat(QStringLiteral("%d"));
    yAxis->setTickType(QValueAxis::TicksDynamic);
    yAxis->setTickAnchor(0);
    yAxis->setTickInterval(32);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    series->attachAxis(xAxis);
    series->attachAxis(yAxis);
    auto *view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    resize(800, 450);
}

TSetupWindow::TSetupWindow(const TJobOptions &options, const reader_record &record, IRunReader &reader,
                           QWidget *parent)
    : QDialog(parent), presenter_(options, record), reader_(reader)
{
    setWindowTitle(QStringLiteral("Advanced Setup"));
    // Extra flags give the dialog minimize and maximize buttons, and it opens maximized.
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setWindowState(Qt::WindowMaximized);
    auto *layout = new QVBoxLayout(this);

    auto *menu = new QMenuBar(this);
    layout->setMenuBar(menu);
    // Makes a window-wide action; the tooltip falls back to the text when the hint is empty.
    // Picture actions are collected so that Refresh can enable them only while a picture exists
    // and no capture runs.
    const auto action = [this](const QString &text, const QString &hint, QKeySequence key, auto slot, bool picture) {
        auto *a = new QAction(text, this);
        a->setToolTip(hint.isEmpty() ? text : hint);
        a->setStatusTip(hint);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        if (picture)
            pictureActions_ += a;
        return a;
    };
    // Scan is not a picture action: it must stay enabled because it doubles as Cancel while
    // capturing.
    QAction *scan = action(QStringLiteral("&Scan"), QStringLiteral("Start scanning"), {}, &TSetupWindow::Scan, false);
    QAction *save = action(QStringLiteral("&Save..."), {}, QKeySequence(Qt::CTRL | Qt::Key_S),
                           [this] {
                               const QString path = QFileDialog::getSaveFileName(
                                   this, QString(), QString(), QStringLiteral("Bitmap Files (*.bmp)"));
                               if (!path.isEmpty())
                                   SaveTo(path);
                           },
                           false);
    QAction *load = action(QStringLiteral("&Load..."), {}, QKeySequence(Qt::CTRL | Qt::Key_L),
                           [this] {
                               const QString path = QFileDialog::getOpenFileName(
                                   this, QString(), QString(), QStringLiteral("Bitmap Files (*.bmp)"));
                               if (!path.isEmpty())
                                   LoadFrom(path);
                           },
                           false);
    QAction *exportCapture = action(QStringLiteral("&Export..."), {}, {},
                                    [this] {
                                        const QString path = QFileDialog::getSaveFileName(
                                            this, QString(), QDir::homePath() + QStringLiteral("/capture"),
                                            QStringLiteral("Capture Files (*.cap)"));
                                        if (!path.isEmpty())
                                            ExportTo(path);
                                    },
                                    true);
    QAction *analyse = action(QStringLiteral("&Analyse"), QStringLiteral("Analyse the picture"), {},
                              &TSetupWindow::Analyse, true);
    QAction *train =
        action(QStringLiteral("&Train"), QStringLiteral("Train for gap detection"), {}, &TSetupWindow::Train, true);
    QAction *reset = action(QStringLiteral("&Reset Picture"), QStringLiteral("Clean picture to original state"), {},
                            &TSetupWindow::ResetPicture, true);
    QAction *edges = action(QStringLiteral("&Detect Edges"), {}, {}, &TSetupWindow::DetectEdges, true);
    QAction *graph =
        action(QStringLiteral("Graph"), {}, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G), &TSetupWindow::Graph, true);
    // close() goes through closeEvent, so Exit also cancels a running capture.
    QAction *exit = action(QStringLiteral("E&xit"), {}, QKeySequence(Qt::CTRL | Qt::Key_Q), &QDialog::close, false);
    QMenu *file = menu->addMenu(QStringLiteral("&File"));
    file->addActions({load, save, exportCapture});
    file->addSeparator();
    file->addAction(exit);
    QMenu *picture = menu->addMenu(QStringLiteral("&Picture"));
    picture->addActions({scan, analyse, train, reset, graph});

    auto *controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Number of Scans:")));
    scans_ = new QLineEdit(presenter_.scansText);
    // Three characters keep the scan count at three digits; the width fits four digits plus
    // margin.
    scans_->setMaxLength(3);
    scans_->setFixedWidth(scans_->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    controls->addWidget(scans_);
    // The button triggers the same action and follows its enabled state, so menu and button can
    // never disagree.
    const auto button = [controls](QAction *a) {
        auto *b = new QPushButton(a->text());
        b->setToolTip(a->toolTip());
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::enabledChanged, b, &QPushButton::setEnabled);
        controls->addWidget(b);
        return b;
    };
    scanButton_ = button(scan);
    analyseButton_ = button(analyse);
    trainButton_ = button(train);
    resetButton_ = button(reset);
    edgesButton_ = button(edges);
    edgesButton_->hide();
    noise_ = new QLineEdit(presenter_.noiseText);
    noise_->hide();
    controls->addWidget(noise_);
    advanced_ = new QCheckBox(QStringLiteral("Advanced"));
    controls->addWidget(advanced_);
    controls->addStretch();
    layout->addLayout(controls);

    advancedPanel_ = new QGroupBox;
    auto *panel = new QHBoxLayout(advancedPanel_);
    auto *trainFor = new QGroupBox(QStringLiteral("Train for"));
    auto *trainForLayout = new QHBoxLayout(trainFor);
    gap_ = new QRadioButton(QStringLiteral("Gap"));
    black_ = new QRadioButton(QStringLiteral("Black mark"));
    trainForLayout->addWidget(gap_);
    trainForLayout->addWidget(black_);
    panel->addWidget(trainFor);
    const auto edit = [panel](const char *caption, const QString &text, int maxLength) {
        panel->addWidget(new QLabel(QString::fromLatin1(caption)));
        auto *e = new QLineEdit(text);
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
        panel->addWidget(e);
        return e;
    };
    mean_ = edit("Mean:", presenter_.meanText, 0);
    mean_->setObjectName(QStringLiteral("mean"));
    stdDev_ = edit("Std. Dev.:", presenter_.stdDevText, 2);
    blackLength_ = edit("Black mark length:", presenter_.blackText, 0);
    panel->addStretch();
    layout->addWidget(advancedPanel_);
    (presenter_.trainGap ? gap_ : black_)->setChecked(true);
    advancedPanel_->setVisible(false);
    // Mean and standard deviation apply to gap training, black mark length to black mark training.
    // The lambda runs once for the start state, then on each toggle of gap_; checking black_
    // unchecks gap_, which toggles it too.
    const auto choose = [this] {
        mean_->setEnabled(gap_->isChecked());
        stdDev_->setEnabled(gap_->isChecked());
        blackLength_->setEnabled(!gap_->isChecked());
    };
    choose();
    connect(gap_, &QRadioButton::toggled, this, choose);
    connect(advanced_, &QCheckBox::toggled, advancedPanel_, &QWidget::setVisible);

    scroll_ = new QScrollArea;
    scroll_->verticalScrollBar()->setSingleStep(10);
    view_ = new TPictureView(presenter_, [this] { status_->setText(presenter_.MouseText()); });
    scroll_->setWidget(view_);
    layout->addWidget(scroll_, 1);
    // As a child of the viewport, the list floats over the picture instead of joining the layout,
    // and stays put while the picture scrolls.
    list_ = new QListWidget(scroll_->viewport());
    list_->hide();
    // The list can be dragged aside to see the rows it covers; it stays in
    // the picture area as that changes.
    list_->viewport()->installEventFilter(this);
    // Viewport resizes re-place the list, so it stays inside the picture area.
    scroll_->viewport()->installEventFilter(this);
    view_->scrolled = [this](int pixels) {
        scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->value() + pixels);
    };
    view_->released = [this](int line) {
        if (line >= 0 && list_->isVisible())
            list_->setCurrentRow(line);
    };
    // Double-clicking a line makes it the presenter's choice and opens the graph of its row.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
        presenter_.ChooseListLine(list_->currentRow());
        Graph();
    });

    auto *statusBar = new QStatusBar;
    status_ = new QLabel;
    statusBar->addWidget(status_, 1);
    layout->addWidget(statusBar);
    // Brings every widget in line with the presenter before the dialog is shown.
    Refresh();
}

TSetupWindow::~TSetupWindow()
{
    // The capture thread posts into this window, so it must end before the window goes.
    CancelCapture();
}

// Must run before any presenter call that reads the edits, or the presenter would work on stale
// text.
void TSetupWindow::TakeEdits()
{
    presenter_.scansText = scans_->text();
    presenter_.meanText = mean_->text();
    presenter_.stdDevText = stdDev_->text();
    presenter_.blackText = blackLength_->text();
    presenter_.noiseText = noise_->text();
    presenter_.trainGap = gap_->isChecked();
}

void TSetupWindow::Refresh()
{
    // Only the three training fields are written back; the scan count and noise edits keep what
    // the operator typed.
    mean_->setText(presenter_.meanText);
    stdDev_->setText(presenter_.stdDevText);
    blackLength_->setText(presenter_.blackText);
    for (QAction *a : pictureActions_)
        a->setEnabled(presenter_.HasPicture() && !Capturing());
    view_->Refresh();
    status_->setText(presenter_.MouseText());
    // The list is rebuilt each time, and an empty list is hidden so it covers nothing.
    list_->clear();
    list_->addItems(presenter_.List());
    list_->setVisible(!presenter_.List().isEmpty());
    PlaceList();
}

void TSetupWindow::PlaceList()
{
    if (list_->isHidden())
        return;
    const QSize area = scroll_->viewport()->size();
    // Width is the widest item plus 30 and height is 200, each capped 20 below the area. In an
    // 800x600 area with a 150-pixel item the list is 180x200 and by default sits at (10, 390).
    const QSize size(std::min(list_->sizeHintForColumn(0) + 30, area.width() - 20), std::min(200, area.height() - 20));
    list_->resize(size);
    // 10 pixels from the left and from the bottom of the picture area,
    // unless the operator dragged it elsewhere.
    list_->move(KeptWithin(listAt_.value_or(QPoint(10, area.height() - 10 - size.height())), size, area));
    list_->raise();
}

bool TSetupWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A resize is not consumed: it falls through to the normal filter.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        PlaceList();
    if (watched != list_->viewport())
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only the left button arms a drag; the start points are kept in global coordinates so
        // moving the list does not shift them.
        listPressed_ = mouse->button() == Qt::LeftButton;
        listDragging_ = false;
        dragFrom_ = mouse->globalPosition().toPoint();
        listFrom_ = list_->pos();
        break;  // a click still chooses its line
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!listPressed_ || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPoint moved = mouse->globalPosition().toPoint() - dragFrom_;
        // Below the platform drag distance nothing moves, so a click with a slight jitter still
        // selects its line.
        if (!listDragging_ && moved.manhattanLength() < QApplication::startDragDistance())
            break;
        listDragging_ = true;
        // Once remembered, the place survives refreshes and resizes until the next analysis.
        listAt_ = KeptWithin(listFrom_ + moved, list_->size(), scroll_->viewport()->size());
        list_->move(*listAt_);
        return true;  // the drag moves the list, not its current line
    }
    case QEvent::MouseButtonRelease:
        listPressed_ = false;
        listDragging_ = false;
        break;
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

void TSetupWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    PlaceList();
}

void TSetupWindow::Message(const QString &text)
{
    QMessageBox::warning(this, windowTitle(), text);
}

void TSetupWindow::Scan()
{
    // While a capture runs, the same action is the Cancel button.
    if (Capturing()) {
        CancelCapture();
        return;
    }
    TakeEdits();
    QString error;
    const std::optional<int> count = presenter_.ScanCount(&error);
    if (!count) {
        Message(error);
        return;
    }
    // A count of zero is valid input that simply captures nothing, so no message is shown.
    if (*count == 0)
        return;
    presenter_.BeginCapture(*count);
    // Cleared before the thread starts; CaptureScans reads it to stop early.
    cancel_ = false;
    scanButton_->setText(QStringLiteral("&Cancel"));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Each row is queued to the GUI thread, so the presenter and the view are only ever touched
    // there.
    captureThread_ = QThread::create([this, n = *count] {
        CaptureScans(reader_, n, cancel_, [this](const TCaptureRow &row) {
            QMetaObject::invokeMethod(
                this,
                [this, row] {
                    presenter_.CaptureRow(row);
                    // The picture grows in sight now and then.
                    if (row.row % 50 == 49)
                        view_->Refresh();
                },
                Qt::QueuedConnection);
        });
    });
    // finished is emitted in the worker thread; the connection to this window queues CaptureEnded
    // onto the GUI thread.
    connect(captureThread_, &QThread::finished, this, &TSetupWindow::CaptureEnded);
    captureThread_->start();
    // Capturing() is now true, so this disables the picture actions for the run.
    Refresh();
}

void TSetupWindow::CaptureEnded()
{
    // Taken first: delivering the rows below may deliver the thread's own
    // end as well, which must find the capture over.
    QThread *thread = std::exchange(captureThread_, nullptr);
    if (!thread)
        return;
    // The thread's function must have returned before the thread object is deleted.
    thread->wait();
    // The rows the thread queued come before its end.
    QCoreApplication::sendPostedEvents(this);
    delete thread;
    QApplication::restoreOverrideCursor();
    scanButton_->setText(QStringLiteral("&Scan"));
    // By now every queued row has reached the presenter, so the capture can be closed off.
    presenter_.EndCapture();
    Refresh();
    // Emitted only after the picture and the widgets show the whole capture.
    Q_EMIT CaptureFinished();
}

void TSetupWindow::CancelCapture()
{
    if (!captureThread_)
        return;
    // Setting the flag before waiting lets CaptureScans stop instead of running through all the
    // scans.
    cancel_ = true;
    // The reader call in hand ends within its time-out.
    captureThread_->wait();
    // Ends the capture at once; the thread's queued finished later finds captureThread_ null and
    // returns.
    CaptureEnded();
}

void TSetupWindow::Analyse()
{
    TakeEdits();
    // DecodeRowWithCore is handed to the presenter, which uses it to decode the picture's rows.
    const QString error = presenter_.Analyse(DecodeRowWithCore);
    if (!error.isEmpty())
        Message(error);
    // A new analysis shows its list in its own place.
    listAt_.reset();
    Refresh();
}

void TSetupWindow::Train()
{
    TakeEdits();
    // Nothing is refreshed when training fails.
    if (presenter_.Train())
        Refresh();
}

void TSetupWindow::ResetPicture()
{
    presenter_.Reset();
    Refresh();
}

void TSetupWindow::DetectEdges()
{
    TakeEdits();
    const QString error = presenter_.DetectEdges();
    if (!error.isEmpty())
        Message(error);
    Refresh();
}

void TSetupWindow::Graph()
{
    if (!presenter_.HasPicture())
        return;
    const int row = presenter_.GraphRow();
    // exec is modal, so the graph window lives on the stack and is gone when it returns.
    TGraphWindow graph(PictureRow(presenter_.Picture(), row), row, this);
    graph.exec();
}

bool TSetupWindow::SaveTo(const QString &path)
{
    QString error;
    // Returns whether the picture was written; on failure the error is shown instead.
    if (SavePicture(presenter_.Picture(), path, &error))
        return true;
    Message(error);
    return false;
}

bool TSetupWindow::LoadFrom(const QString &path)
{
    QString error;
    const QImage picture = LoadPicture(path, &error);
    if (picture.isNull()) {
        Message(error);
        return false;
    }
    // Refresh then shows the new picture and enables the picture actions.
    presenter_.SetPicture(picture);
    Refresh();
    return true;
}

bool TSetupWindow::ExportTo(const QString &path)
{
    QString error;
    // The export text combines the picture with the presenter's reader.
    if (SaveFileBytes(path, CaptureText(presenter_.Picture(), presenter_.Reader()), &error))
        return true;
    Message(error);
    return false;
}

void TSetupWindow::TakeTrainingValues(TJobOptions &options)
{
    // The fields may hold unapplied text, so they are taken before the values go into options.
    TakeEdits();
    presenter_.TakeTrainingValues(options);
}

void TSetupWindow::closeEvent(QCloseEvent *event)
{
    // CancelCapture returns at once when no capture runs, so calling it from both closeEvent and
    // reject is harmless.
    CancelCapture();
    QDialog::closeEvent(event);
}

void TSetupWindow::reject()
{
    // Escape and other rejections end a capture the same way a close does.
    CancelCapture();
    QDialog::reject();
}
