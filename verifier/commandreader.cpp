// The main window's reader commands, and its answers to the reader side.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include "TextFormat.h"
#include "commandform.h"
#include "scanroad.h"
#include "scansession.h"

void TCommandForm::CreateReaderActions()
{
    auto action = [this](const QString &caption, const QList<QKeySequence> &keys, const QString &hint,
                         void (TCommandForm::*handler)()) {
        auto *a = new QAction(caption, this);
        a->setShortcuts(keys);
        a->setStatusTip(hint);
        addAction(a);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    ActCalibrate = action(QStringLiteral("&Calibrate"), {QKeySequence(Qt::Key_F2)},
                          QStringLiteral("Calibrate using test symbol"), &TCommandForm::Calibrate);
    ActReaderInfo = action(QStringLiteral("Show Reader &Info"), {QKeySequence(Qt::Key_F3)},
                           QStringLiteral("Displays information about reader"), &TCommandForm::ShowReaderInfo);
    ActGetScan = action(QStringLiteral("Get Scan"), {QKeySequence(Qt::CTRL | Qt::Key_G), QKeySequence(Qt::Key_G)},
                        QStringLiteral("Triggers the reader to scan"), &TCommandForm::GetScan);
    ActResetReader = new QAction(QStringLiteral("&Reset Reader"), this);
    ActResetReader->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F3));
    ActResetReader->setStatusTip(QStringLiteral("Try this if no response from reader"));
    addAction(ActResetReader);
    connect(ActResetReader, &QAction::triggered, this,
            [this] { ResetReader(KeyboardModifiers().testFlag(Qt::ShiftModifier)); });
    ActNextReader = new QAction(QStringLiteral("&Next Reader"), this);
    ActNextReader->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    addAction(ActNextReader);
    connect(ActNextReader, &QAction::triggered, this, [this] { ResetReader(true); });
    ActCalibrate->setEnabled(false);
}

void TCommandForm::ResetReader(bool choose)
{
    if (choose) {
        ShowReaderWindowModal();
        TReaderInfo fresh{};
        GetReaderInfo(fresh);
        SetContScanButton(fresh.FirmwareVers >= 0x300);
    } else {
        services_.ReaderControl->ActivateSelected();
        GetReaderInfo(session_.ActiveReader);
        if (ReaderInfoAvailable())
            SetStatusPanel(QStringLiteral("Ready to scan"));
        // Also when the activation failed: no reader, no continuous scanning.
        SetContScanButton(session_.ActiveReader.FirmwareVers >= 0x300);
    }
    ActCalibrate->setEnabled(ReaderInfoAvailable());
}

void TCommandForm::ShowReaderInfo()
{
    ShowReaderWindowModal();
    ActCalibrate->setEnabled(ReaderInfoAvailable());
    TReaderInfo fresh{};
    GetReaderInfo(fresh);
    SetContScanButton(fresh.FirmwareVers >= 0x300);
}

void TCommandForm::GetScan()
{
    if (KeyboardModifiers().testFlag(Qt::ShiftModifier))
        services_.Windows.ContinuousScan->show();
    // Get Scan pressed while the window still works on the last scan: the
    // reader is busy with it, and the press is dropped as a scan would be.
    if (ContinuousScanRunning() || ScanInHand())
        return;
    const TAskedForScan asked;
    const QString failure = GetScanFailureText(reader_getscan());
    if (!failure.isEmpty())
        ShowMessage(failure);
}

void TCommandForm::Calibrate()
{
    if (!ReaderInfoAvailable())
        return;
    // Calibration starts from an empty store, cleared as Clear clears it: No
    // keeps scans nobody saved (and calibration waits).
    if (!ClearCommand())
        return;
    services_.Windows.Calibrate->setWindowTitle(
        Format(QStringLiteral("%s : %.4x"), {QStringLiteral("Calibrate"), ReaderSerial()}));
    services_.Windows.Calibrate->show();
    // The calibration scans are taken from there (its Get Scan has the focus).
    services_.Windows.Calibrate->raise();
    services_.Windows.Calibrate->activateWindow();
}

bool TCommandForm::ReaderWindowVisible()
{
    return services_.Windows.ReaderInfo && services_.Windows.ReaderInfo->isVisible();
}

void TCommandForm::ShowReaderWindowModal()
{
    if (services_.Windows.ReaderInfo)
        services_.Windows.ReaderInfo->exec();
}

void TCommandForm::ShowMessage(const QString &text)
{
    if (Unattended) {
        TUnattendedPrompter().Message(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    box.exec();
}

void TCommandForm::ReaderActivated(const TReaderInfo &info)
{
    session_.ActiveReader = info;
    // Continuous scanning follows the reader now activated (from the reader
    // window, Reset Reader or the calibration's Cancel), not the one the
    // program started with.
    SetContScanButton(info.FirmwareVers >= 0x300);
    // A reader is activated at the start too, when a station restarts with
    // nobody there: its calibration's state is told, never asked about
    // (each scan the operator asks for warns again).
    if (services_.Calibration) {
        const TNobodyAttends told;
        services_.Calibration->CheckCalibration(info);
    }
}

bool TCommandForm::ContinuousScanRunning()
{
    return services_.ContinuousRunning();
}

Qt::KeyboardModifiers TCommandForm::KeyboardModifiers()
{
    return ModifierSource ? ModifierSource() : QGuiApplication::queryKeyboardModifiers();
}

bool TCommandForm::Terminating()
{
    return closing_ || QCoreApplication::closingDown();
}
