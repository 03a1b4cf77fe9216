#include "contscandisplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "SafeSave.h"
#include "pluginresults.h"
#include "readercontrol.h"
#include "scanroad.h"
#include "scansession.h"
#include "settings.h"

namespace {
constexpr int kPictureWidth = 768;
// The main window's height with its menu, three tool bars and status bar.
constexpr int kBelowTheMainWindow = 160;
}

TContinuousScanForm::TContinuousScanForm(const TVerifierSettings &settings, TScanSession &session,
                                         TMainWindowService &mainWindow, TReaderControl *readers, QWidget *parent)
    : QWidget(parent, Qt::Window), settings_(settings), session_(session), mainWindow_(mainWindow), readers_(readers)
{
    setObjectName(QStringLiteral("ContinuousScanForm"));
    setWindowTitle(QStringLiteral("Continuous Scan"));
    BStartStop = new QPushButton(QStringLiteral("Start"));
    CBStretch = new QCheckBox(QStringLiteral("Stretch"));
    CBStretch->setChecked(true);
    CBRetrigger = new QCheckBox(QStringLiteral("Retrigger"));
    BSaveBitmap = new QPushButton(QStringLiteral("Save Bitmap..."));
    BDebugTrace = new QPushButton(QStringLiteral("Debug"));
    Picture = new QLabel;
    Picture->setMinimumSize(kPictureWidth / 2, 120);
    Picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TraceList = new QListWidget;
    TraceList->hide();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BStartStop);
    buttons->addWidget(CBStretch);
    buttons->addWidget(CBRetrigger);
    buttons->addStretch();
    buttons->addWidget(BSaveBitmap);
    buttons->addWidget(BDebugTrace);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Picture, 1);
    layout->addWidget(TraceList);
    image_ = QImage(kPictureWidth, 200, QImage::Format_RGB32);
    image_.fill(Qt::black);
    // Until the operator places it (Save Positions), the window opens in
    // the screen's right half, beside the summary and clear of the main
    // window's menus and tool bars.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        move(room.left() + room.width() / 2, room.top() + kBelowTheMainWindow);
    }

    connect(BStartStop, &QPushButton::clicked, this, [this] {
        // The operator's own Start lifts a stop for good.
        if (!Busy())
            halted_ = false;
        BStartStopClick();
    });
    connect(CBStretch, &QCheckBox::toggled, this, [this] { ShowImage(); });
    connect(BDebugTrace, &QPushButton::clicked, this, [this] {
        const bool show = !TraceList->isVisible();
        const int grow = TraceList->sizeHint().height();
        TraceList->setVisible(show);
        resize(width(), height() + (show ? grow : -grow));
    });
    connect(BSaveBitmap, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                          QStringLiteral("Bitmap images (*.bmp);;All files (*)"));
        if (file.isEmpty())
            return;
        QString error;
        if (!SaveImageFile(image_,
                           file.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive) || file.contains(u'.')
                               ? file
                               : file + QStringLiteral(".bmp"),
                           "BMP", &error))
            ScanPrompter().Message(error);
    });
}

void TContinuousScanForm::StartScan()
{
    if (running_ || repeating_ || startQueued_ || halted_)
        return;
    // The run pulls scans from the reader itself: it must not begin inside
    // the reader's own callback.
    startQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        startQueued_ = false;
        // The button may have come up since the scan asked for the run.
        if (!running_ && !repeating_ && !halted_ && session_.ContScanButtonDown)
            BStartStopClick();
    });
}

void TContinuousScanForm::BStartStopClick()
{
    // Between the runs of a repeat the button is as much a Stop as during
    // one: a click there must not start a second repeat inside this one.
    if (running_ || repeating_) {
        if (CBRetrigger->isChecked())
            Halt();
        else
            RequestStop();
        return;
    }
    // A run starts from an empty store; scans nobody saved go only when the
    // operator says so, as with Clear.
    if (!mainWindow_.ClearCommand())
        return;
    TReaderControl *control = readers_;
    if (control)
        control->StopPolling();
    TraceList->clear();
    ContScanTrace(QStringLiteral("Start"));
    repeating_ = true;
    stopped_ = false;
    do {
        // Each run ends with "Start"; while runs repeat the button stops them.
        BStartStop->setText(QStringLiteral("Stop"));
        RunContinuousScan();
        QApplication::processEvents();
        // The stop request ends the repeat too, not only the run it ended.
        // The next run starts from an empty store, and nobody is there to
        // be asked: a result nobody saved is saved first, and when it cannot
        // be, it stays on show and the repeat ends.
    } while (CBRetrigger->isChecked() && !stopped_ && session_.ContScanButtonDown && mainWindow_.ClearUnasked());
    repeating_ = false;
    stopRequested_ = false;
    stopped_ = false;
    BStartStop->setText(QStringLiteral("Start"));
    if (control)
        control->PollTimer().start();
    mainWindow_.ContinuousRunEnded();
}

bool TContinuousScanForm::RunContinuousScan()
{
    return RunContinuousScan([this](int) { return CancelCheck(); });
}

bool TContinuousScanForm::RunContinuousScan(const TContScanCancel &cancel)
{
    const TContScanSettings settings = ReadContScanSettings(settings_.UserIniPath);
    tessera_clear();
    running_ = true;
    mainWindow_.UpdateCommands();
    // A stop request counts whoever checks for the operator's stop.
    const auto stopCheck = [this, &cancel](int collected) {
        if (stopRequested_) {
            stopRequested_ = false;
            return true;
        }
        return cancel && cancel(collected);
    };
    // What the operator is to know (a code too short to average) shows in
    // the main window, which is there when the trace is not.
    bool ok = RunContinuousScanEngine(
        stopCheck, settings, [this](const QString &line) { ContScanTrace(line); },
        [this](const QString &notice) { mainWindow_.SetInfoPanel(notice); });
    TMainWindowService *form = &mainWindow_;
    // The main window stopped the run and throws its scans away.
    const bool clear = clearWhenDone_;
    clearWhenDone_ = false;
    if (clear)
        ok = false;
    if (ok) {
        // The run's end is the run's: its plug-ins and auto-save ask nobody.
        const TNobodyAttends unattended;
        const polyscan *store = tessera_data();
        // The averaging count shows the run's set, which is not the
        // operator's choice of a count.
        TScanSession &session = session_;
        session.SetAverageOverMaximum(std::max<int>(store->count, session.AverageOverMinimum()));
        session.ShowAverageOver(session.AverageOverMaximum());
        form->UpdateScanCount();
        session_.PluginResults().ResetAndRun(store);
        if (ViewHooks().RefreshPluginGrid)
            ViewHooks().RefreshPluginGrid();
        form->AutoSave();
    } else {
        session_.SetCodeComplete(false);
    }
    if (settings_.DecodeBeep)
        QApplication::beep();
    running_ = false;
    if (clear) {
        form->RestoreAverageOver();
        form->ClearScans();
    } else if (!ok) {
        // The views are not to go on showing the result of an earlier run
        // over the empty store.
        form->UpdateScanCount();
    }
    form->UpdateCommands();
    if (!repeating_)
        BStartStop->setText(QStringLiteral("Start"));
    return ok;
}

bool TContinuousScanForm::CancelCheck()
{
    QApplication::processEvents();
    if (!stopRequested_)
        return false;
    stopRequested_ = false;
    return true;
}

void TContinuousScanForm::ContScanTrace(const QString &line)
{
    if (!TraceList->isVisible())
        return;
    static QElapsedTimer counter;
    if (!counter.isValid())
        counter.start();
    TraceList->addItem(QStringLiteral("[%1] ").arg(counter.nsecsElapsed() / 1000) + line);
    TraceList->setCurrentRow(TraceList->count() - 1);
}

void TContinuousScanForm::ShowScanLine(const uint8_t *samples, int n)
{
    if (image_.height() < 2)
        return;
    // Every row moves up by one; the bottom row is the new scan.
    const qsizetype stride = image_.bytesPerLine();
    std::memmove(image_.bits(), image_.bits() + stride, stride * (image_.height() - 1));
    auto *row = reinterpret_cast<QRgb *>(image_.scanLine(image_.height() - 1));
    for (int x = 0; x < kPictureWidth; ++x) {
        const uint8_t v = samples[qint64(n + 1) * x / kPictureWidth];
        row[x] = qRgb(v, v, v);
    }
    ShowImage();
}

void TContinuousScanForm::ShowImage()
{
    const QPixmap pixmap = QPixmap::fromImage(image_);
    Picture->setPixmap(CBStretch->isChecked() ? pixmap.scaled(Picture->size()) : pixmap);
}

void TContinuousScanForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int height = std::max(2, Picture->height());
    if (height != image_.height()) {
        QImage grown(kPictureWidth, height, QImage::Format_RGB32);
        grown.fill(Qt::black);
        image_ = grown;
    }
}
