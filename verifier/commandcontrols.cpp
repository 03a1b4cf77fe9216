// The main window's scan controls: the tool bars of this window's own
// commands, the scan selector and averaging count, the status bar's panel
// widths, and the sounds of a refreshed scan.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QLabel>
#include <QLayout>
#include <QSignalBlocker>
#include <QSoundEffect>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

#include "TextFormat.h"
#include "commandform.h"
#include "configure.h"
#include "forms.h"
#include "printing.h"
#include "scanroad.h"
#include "summary.h"

namespace {

// Panels 0 and 2 and the status bar's own frame take this much of its
// width; panel 1 has the rest.
constexpr int kFixedPanelsWidth = 396;

} // namespace

QString SoundFor(double passGrade, double grade, const QString &failSound, const QString &warnSound,
                 const QString &passSound)
{
    if (passGrade > grade)
        return failSound;
    if (passGrade + 0.5 > grade)
        return warnSound;
    return passSound;
}

void TCommandForm::CreateScanControls()
{
    auto action = [this](const QString &caption, const QKeySequence &key, const QString &hint) {
        auto *a = new QAction(caption, this);
        if (!key.isEmpty())
            a->setShortcut(key);
        if (!hint.isEmpty()) {
            a->setStatusTip(hint);
            a->setToolTip(QString(caption).remove(u'&'));
        }
        addAction(a);
        return a;
    };
    ActPrinterSetup = action(QStringLiteral("Printer Se&tup"), {}, QStringLiteral("Set up Windows printer"));
    ActPrint = action(QStringLiteral("&Print"), QKeySequence(Qt::CTRL | Qt::Key_P), QStringLiteral("Print a report of the code"));
    ActDelete = action(QStringLiteral("&Delete"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
                       QStringLiteral("Delete the currently displayed scan"));
    ActClear = action(QStringLiteral("&Clear"), QKeySequence(Qt::Key_Delete), QStringLiteral("Clear - delete all scans"));
    ActContScan = action(QStringLiteral("&C"), {},
                         QStringLiteral("When using a high-speed verifier, scan continuously to capture the whole "
                                        "height of the bar code"));
    ActContScan->setToolTip(QStringLiteral("Continuous Scan mode"));
    ActContScan->setCheckable(true);
    ActContScan->setEnabled(false);
    connect(ActPrint, &QAction::triggered, this, [this] { PrintCommand(*this, ActPrint); });
    connect(ActPrinterSetup, &QAction::triggered, this, [this] { PrinterSetup(this); });
    connect(ActDelete, &QAction::triggered, this, &TCommandForm::DeleteScan);
    connect(ActClear, &QAction::triggered, this, &TCommandForm::ClearScans);
    connect(ActContScan, &QAction::toggled, this, [this](bool down) {
        ContScanButtonDown = down;
        if (ContScanButtonEnabled)
            ContScanSetting = down;
        if (!down)
            StopContinuousScan();
    });

    TBFile = addToolBar(QStringLiteral("File"));
    TBFile->setObjectName(QStringLiteral("TBFile"));
    TBFile->addAction(ActPrinterSetup);
    TBFile->addAction(ActPrint);

    TBWindows = addToolBar(QStringLiteral("Windows"));
    TBWindows->setObjectName(QStringLiteral("TBWindows"));
    TBWindows->addAction(ActCalibrate);
    TBWindows->addAction(ActReaderInfo);
    TBWindows->addAction(ActResetReader);
    TBWindows->addAction(ActGetScan);
    TBWindows->addAction(ActContScan);

    addToolBarBreak();
    TBScanControl = addToolBar(QStringLiteral("Scan Control"));
    TBScanControl->setObjectName(QStringLiteral("TBScanControl"));
    TBScanControl->addWidget(new QLabel(QStringLiteral(" Display scan ")));
    EThisScan = new QSpinBox;
    EThisScan->setObjectName(QStringLiteral("EThisScan"));
    EThisScan->setRange(0, 0);
    TBScanControl->addWidget(EThisScan);
    TBScanControl->addWidget(new QLabel(QStringLiteral(" of ")));
    EAverageOver = new QSpinBox;
    EAverageOver->setObjectName(QStringLiteral("EAverageOver"));
    TBScanControl->addWidget(EAverageOver);
    TBScanControl->addWidget(new QLabel(QStringLiteral(" Last scan ")));
    PanLastScan = new QLabel(QStringLiteral("0"));
    PanLastScan->setObjectName(QStringLiteral("PanLastScan"));
    PanLastScan->setFrameShape(QFrame::StyledPanel);
    PanLastScan->setAlignment(Qt::AlignCenter);
    PanLastScan->setMinimumWidth(PanLastScan->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 8);
    TBScanControl->addWidget(PanLastScan);
    TBScanControl->addSeparator();
    TBScanControl->addAction(ActDelete);
    TBScanControl->addAction(ActClear);

    connect(EThisScan, &QSpinBox::valueChanged, this, &TCommandForm::SelectScan);
    connect(EAverageOver, &QSpinBox::valueChanged, this, [this](int count) { SetAverageOver(count); });

    statusBar()->installEventFilter(this);
    SyncScanControls();

    // The window is a strip of tool bars over the status bar; the results
    // show in the views' own windows.
    auto *client = new QWidget;
    client->setFixedHeight(4);
    setCentralWidget(client);
}

void TCommandForm::PlaceWindows()
{
    // Until positions are saved: this window at the top left of the
    // screen, 640 wide, and the summary under it.
    ensurePolished();
    if (layout())
        layout()->activate();
    const QSize strip(640, std::max(minimumSizeHint().height(), sizeHint().height()));
    setGeometry(QRect(QPoint(0, 0), strip));
    const QRect frame = frameGeometry();
    if (SummaryForm) {
        SummaryForm->setGeometry(frame.left(), frame.bottom() + 1, 640, 380);
        SummaryForm->show();
    }
}

void TCommandForm::SyncScanControls()
{
    if (!EThisScan)
        return;
    const QSignalBlocker blockScan(EThisScan);
    const QSignalBlocker blockAverage(EAverageOver);
    EThisScan->setRange(ScanCount > 0 ? 1 : 0, ScanCount);
    EThisScan->setValue(ScanPosition);
    EAverageOver->setRange(AverageOverMinimum, std::max({AverageOverMaximum, AverageOver, AverageOverMinimum}));
    EAverageOver->setValue(AverageOver);
    PanLastScan->setText(QString::number(ScanCount));
}

void TCommandForm::DropFiles(const QStringList &files)
{
    if (files.size() != 1) {
        if (!files.isEmpty())
            ScanPrompter().Message(QStringLiteral("Please drag files one at a time."));
        return;
    }
    const QString &file = files.first();
    if (!file.endsWith(QStringLiteral(".scn"), Qt::CaseInsensitive)) {
        ScanPrompter().Message(Format(QStringLiteral("Don't know how to open \"%s\""), {file}));
        return;
    }
    QString error;
    if (!LoadScan(file, error) && !error.isEmpty())
        ScanPrompter().Message(error);
}

void TCommandForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TCommandForm::dropEvent(QDropEvent *event)
{
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls())
        files << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    event->acceptProposedAction();
    DropFiles(files);
}

void TCommandForm::SelectScan(int position)
{
    ScanPosition = position;
    if (ViewsReady)
        RefreshViews();
}

void TCommandForm::DeleteScan()
{
    if (ScanPosition <= 0)
        return;
    if (!ScanPrompter().Confirm(QStringLiteral("Are you sure you want to delete this scan?")))
        return;
    tessera_delscan(ScanPosition - 1);
    UpdateScanCount();
}

void TCommandForm::PlaySound(const QString &file)
{
    if (file.isEmpty())
        return;
    if (!sound_)
        sound_ = new QSoundEffect(this);
    sound_->stop();
    sound_->setSource(QUrl::fromLocalFile(file));
    sound_->play();
}

void TCommandForm::FitInfoPanel()
{
    panels_[1]->setFixedWidth(std::max(0, statusBar()->contentsRect().width() - kFixedPanelsWidth));
}

bool TCommandForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == statusBar() && event->type() == QEvent::Resize)
        FitInfoPanel();
    return QMainWindow::eventFilter(watched, event);
}
