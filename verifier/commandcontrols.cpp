// The main window's scan controls: the tool bars of this window's own
// commands, the scan selector and averaging count, the status bar's panel
// widths, and the sounds of a refreshed scan.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSoundEffect>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "TextFormat.h"
#include "commandform.h"
#include "printing.h"
#include "scancommands.h"
#include "scanprompter.h"
#include "scansession.h"
#include "settings.h"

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
    CreateCommands();
    ActPrinterSetup = Action(TCommand::PrinterSetup);
    ActPrint = Action(TCommand::Print);
    ActDelete = Action(TCommand::Delete);
    ActClear = Action(TCommand::Clear);
    ActContScan = Action(TCommand::ContScanButton);
    ActContScan->setEnabled(false);
    ConnectCommands();

    // The tool bars share the one tool-bar area; Qt's own pop-up menu on it
    // shows or hides each.
    TBFile = CreateToolBar(QStringLiteral("File"), QStringLiteral("TBFile"), TToolBar::File);
    TBHelp = CreateToolBar(QStringLiteral("Help"), QStringLiteral("TBHelp"), TToolBar::Help);
    addToolBarBreak();
    TBWindows = CreateToolBar(QStringLiteral("Windows"), QStringLiteral("TBWindows"), TToolBar::Windows);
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
    // The count is taken when it is whole (Enter, the box losing the focus,
    // its arrows), not at each digit: a "1" on the way to "10" would cut the
    // set, or ask about cutting it while the operator is still typing.
    EAverageOver->setKeyboardTracking(false);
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
    connect(EAverageOver, &QSpinBox::valueChanged, this, &TCommandForm::ChooseAverageOver);

    CreateMenus();
    statusBar()->installEventFilter(this);
    SyncScanControls();

    // The window is a strip of tool bars over the status bar; the results
    // show in the views' own windows. Under the strip, hidden until
    // Shift+Alt+F10, the debug panel's test buttons, each one a debug key's.
    auto *client = new QWidget;
    auto *clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    auto *strip = new QWidget;
    strip->setFixedHeight(4);
    clientLayout->addWidget(strip);
    PDebug = new QWidget;
    PDebug->setObjectName(QStringLiteral("PDebug"));
    auto *debug = new QHBoxLayout(PDebug);
    debug->setContentsMargins(4, 2, 4, 2);
    const std::pair<const char *, int> tests[] = {{"Text Window", Qt::Key_F1},
                                                  {"Test Dialog", Qt::Key_F2},
                                                  {"CSV Window", Qt::Key_F3},
                                                  {"Print Form", Qt::Key_F7},
                                                  {"Form Count", Qt::Key_F9}};
    for (const auto &[caption, key] : tests) {
        auto *button = new QPushButton(QString::fromLatin1(caption), PDebug);
        connect(button, &QPushButton::clicked, this, [this, key = key] { DebugKey(key); });
        debug->addWidget(button);
    }
    debug->addStretch(1);
    PDebug->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    PDebug->hide();
    clientLayout->addWidget(PDebug);
    setCentralWidget(client);
}

void TCommandForm::SyncScanControls()
{
    if (!EThisScan)
        return;
    const QSignalBlocker blockScan(EThisScan);
    const QSignalBlocker blockAverage(EAverageOver);
    EThisScan->setRange(session_.ScanCount() > 0 ? 1 : 0, session_.ScanCount());
    EThisScan->setValue(session_.ScanPosition());
    EAverageOver->setRange(
        session_.AverageOverMinimum(),
        std::max({session_.AverageOverMaximum(), session_.AverageOver(), session_.AverageOverMinimum()}));
    // A number being typed stays until it is whole: a scan that arrives
    // meanwhile leaves the count, and the digits with it.
    if (EAverageOver->value() != session_.AverageOver())
        EAverageOver->setValue(session_.AverageOver());
    PanLastScan->setText(QString::number(session_.ScanCount()));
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
    if (!LoadScanAsking(services_, file, error) && !error.isEmpty())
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
    session_.SelectScan(position);
    if (ViewsReady)
        RefreshViews();
}

void TCommandForm::DeleteScan()
{
    if (session_.ScanPosition() <= 0)
        return;
    if (!ScanPrompter().Confirm(QStringLiteral("Are you sure you want to delete this scan?")))
        return;
    session_.DeleteShownScan();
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
    ShowPanelText(1, panelTexts_[1]);
}

bool TCommandForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == statusBar() && event->type() == QEvent::Resize)
        FitInfoPanel();
    return QMainWindow::eventFilter(watched, event);
}
