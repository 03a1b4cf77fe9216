/*
 * A calibration dialog over a TCalibration that holds the sample values and makes every decision;
 * each showing creates a new one. SyncControls copies the model into the up-downs, the edits and
 * the in-force note. The arrows and edit focus changes write back into the model, and a change
 * stands only after TCalibration's setup-password check. Showing sets the averaging count to 10
 * and closing restores it. ScanArrived enables OK, which hands the store to TCalibration::Ok,
 * whose answer cancels, keeps the window open or closes it.
 */
#include "calibrate.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "configure.h"
#include "helprouting.h"
#include "scanprompter.h"
#include "scansession.h"
#include "setuprules.h"

TCalibrateForm::TCalibrateForm(TVerifierSettings &settings, TScanSession &session, TMainWindowService &mainWindow,
                               QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      settings_(settings), session_(session), mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("CalibrateForm"));
    setWindowTitle(QStringLiteral("Calibrate"));
    SetHelpKeyword(this, QStringLiteral("calibration.html"));
    auto *group = new QGroupBox(QStringLiteral("Sample Reflectance"));
    auto *grid = new QGridLayout(group);
    // Builds one labelled row: an edit for the value and a 0 to 100 up-down beside it, spaced 0 so
    // they read as one control. The starting positions are replaced by the stored sample values
    // when the window is shown.
    const auto row = [&](int r, const QString &caption, QLineEdit *&edit, QSpinBox *&upDown, int position) {
        auto *label = new QLabel(caption);
        edit = new QLineEdit(QString::number(position));
        upDown = new QSpinBox;
        upDown->setRange(0, 100);
        upDown->setValue(position);
        // The up-down is joined to its edit: only its arrows show, so the
        // value is not drawn twice.
        if (auto *own = upDown->findChild<QLineEdit *>())
            own->hide();
        // Tab skips the arrows, so the keyboard reaches only the edit; the width is the arrows'
        // own plus a small margin.
        upDown->setFocusPolicy(Qt::NoFocus);
        upDown->setFixedWidth(upDown->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 6);
        label->setBuddy(edit);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(caption) + 4);
        // Focus entering and leaving the edit reaches eventFilter, where a typed change goes
        // through the password check.
        edit->installEventFilter(this);
        auto *joined = new QHBoxLayout;
        joined->setSpacing(0);
        joined->addWidget(edit);
        joined->addWidget(upDown);
        grid->addWidget(label, r, 0);
        grid->addLayout(joined, r, 1);
    };
    row(0, QStringLiteral("Mi&nimum"), EMin, UDMin, 3);
    row(1, QStringLiteral("Ma&ximum"), EMax, UDMax, 88);
    auto *hint =
        new QLabel(QStringLiteral("Set the values above to the minimum and maximum reflectances written on the "
                                  "calibration code. Scan the calibration code carefully 10 times. Then click \"OK\""));
    hint->setWordWrap(true);
    // A line of the group's log, shown as the text it is.
    LInForce = new QLabel;
    LInForce->setObjectName(QStringLiteral("LInForce"));
    LInForce->setTextFormat(Qt::PlainText);
    LInForce->setWordWrap(true);
    LInForce->setFrameShape(QFrame::StyledPanel);
    LInForce->hide();
    OKBtn = new QPushButton(QStringLiteral("OK"));
    // Stays disabled until ScanArrived reports a calibration scan, and showEvent disables it again
    // on each showing.
    OKBtn->setEnabled(false);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));
    HelpBtn = new QPushButton(QStringLiteral("&Help"));
    BGetScan = new QPushButton(QStringLiteral("&Get Scan"));
    BGetScan->setToolTip(QStringLiteral("Triggers the reader to scan"));
    BGetScan->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BGetScan);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(LInForce);
    layout->addWidget(hint);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(OKBtn, &QPushButton::clicked, this, &TCalibrateForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TCalibrateForm::CancelBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpForActiveWindow(); });
    // calibration_ is null until the first showing, so arrow changes before then do nothing.
    connect(UDMin, &QSpinBox::valueChanged, this, [this](int v) {
        if (calibration_)
            UpDownChanging(UDMin, calibration_->Min, EMin, v);
    });
    connect(UDMax, &QSpinBox::valueChanged, this, [this](int v) {
        if (calibration_)
            UpDownChanging(UDMax, calibration_->Max, EMax, v);
    });
}

// Falls back to the on-screen dialogs; showEvent hands the prompter to the new TCalibration, so
// SetPrompter takes effect at the next showing.
TSetupPrompter &TCalibrateForm::Prompter() const
{
    return prompter_ ? *prompter_ : ScreenSetupPrompter();
}

bool TCalibrateForm::CheckCalibration(const TReaderInfo &reader)
{
    const QString problem = CalibrationProblem(reader, settings_, QDateTime::currentDateTime());
    // Told as the scan road tells an uncalibrated scan: both are about the
    // reader's calibration, and a reader is activated outside this window.
    if (!problem.isEmpty())
        ScanPrompter().Message(problem);
    return problem.isEmpty();
}

void TCalibrateForm::ScanArrived()
{
    OKBtn->setEnabled(true);
}

void TCalibrateForm::SyncControls()
{
    // setValue emits valueChanged; the flag makes UpDownChanging return at once, so copying the
    // model in neither asks for a password nor rewrites a text such as 3.5 as the whole number 4.
    syncing_ = true;
    UDMin->setValue(calibration_->Min.Position);
    UDMax->setValue(calibration_->Max.Position);
    EMin->setText(calibration_->Min.Text);
    EMax->setText(calibration_->Max.Text);
    const bool note = !calibration_->InForce.isEmpty();
    // isVisibleTo answers for the label even before the window is shown; the size is adjusted only
    // when the note's text or visibility changed.
    if (LInForce->text() != calibration_->InForce || LInForce->isVisibleTo(this) != note) {
        LInForce->setText(calibration_->InForce);
        LInForce->setVisible(note);
        // The window grows to hold the note, and shrinks without it.
        adjustSize();
    }
    syncing_ = false;
}

// An arrow click sets the position and rewrites the text and the edit as that whole number: from
// 3, one step up gives position 4 and text "4".
void TCalibrateForm::UpDownChanging(QSpinBox *upDown, TSampleValue &value, QLineEdit *edit, int position)
{
    if (syncing_)
        return;
    // When the password is refused, the arrows snap back to the stored position; the blocker keeps
    // that reset from coming back here.
    if (!calibration_->MayChangeSamples()) {
        const QSignalBlocker block(upDown);
        upDown->setValue(value.Position);
        return;
    }
    value.Position = position;
    value.Text = QString::number(position);
    edit->setText(value.Text);
}

bool TCalibrateForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && calibration_) {
        // Only EMin and EMax have this filter installed, so any edit other than EMin is EMax.
        TSampleValue &value = edit == EMin ? calibration_->Min : calibration_->Max;
        if (event->type() == QEvent::FocusIn) {
            calibration_->EditEntered(edit->text());
        } else if (event->type() == QEvent::FocusOut) {
            // TCalibration returns either the typed text or, when the change is refused, the text
            // held on entry; both the model and the edit take it.
            value.Text = calibration_->EditLeft(edit->text());
            edit->setText(value.Text);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Each showing discards the previous TCalibration and starts from the stored sample card, so leave
// given by a password does not carry over.
void TCalibrateForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Centred on the screen: in a corner it would cover the main window's
    // menus and tool bars.
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    BGetScan->setFocus();
    OKBtn->setEnabled(false);
    // The calibration's ten scans are not the operator's count, which comes
    // back when the window closes; the mark goes with the change, or every
    // count he sets afterwards would be taken as the program's.
    const bool busy = session_.AverageOverBusy;
    session_.AverageOverBusy = true;
    mainWindow_.SetAverageOver(10);
    session_.AverageOverBusy = busy;
    calibration_ = std::make_unique<TCalibration>(settings_, Prompter());
    calibration_->Show();
    SyncControls();
}

void TCalibrateForm::OKBtnClick()
{
    // Ignored before the first showing, when there is no calibration.
    if (!calibration_)
        return;
    // A change typed into an edit counts even when OK is pressed with the
    // keyboard before the edit loses the focus.
    calibration_->Min.Text = EMin->text();
    calibration_->Max.Text = EMax->text();
    switch (calibration_->Ok(tessera_data())) {
    // No scan in the store: handled as Cancel.
    case TCalibration::okCancel: CancelBtnClick(); return;
    // Ok may have rewritten an unreadable sample text as its position; SyncControls shows that,
    // and the window stays open for another try.
    case TCalibration::okStayOpen: SyncControls(); return;
    case TCalibration::okClose:
        SyncControls();
        // The scans are cleared whether the reader accepted, refused or failed the calibration: Ok
        // returns okClose for all three.
        mainWindow_.ClearScans();
        // Said after the clearing, which empties the panel.
        if (!calibration_->Accepted.isEmpty())
            mainWindow_.SetInfoPanel(calibration_->Accepted);
        close();
        return;
    }
}

void TCalibrateForm::CancelBtnClick()
{
    // Resets the reader and drops the calibration scans; closeEvent then restores the averaging
    // count.
    mainWindow_.ResetReader(false);
    mainWindow_.ClearScans();
    close();
}

void TCalibrateForm::closeEvent(QCloseEvent *event)
{
    // Cancel, OK and the title bar's close button all reach here, so the count set in showEvent is
    // put back.
    mainWindow_.RestoreAverageOver();
    QWidget::closeEvent(event);
}
