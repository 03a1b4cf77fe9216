// Runwatch, the inline verifier: verifies the labels that pass a fixed
// reader on a production line.
#include "Actions.h"
#include "ActionsPrompt.h"
#include "DeviceWatch.h"
#include "EndSignals.h"
#include "HintHidePause.h"
#include "JobOptions.h"
#include "MainForm.h"
#include "MainFormRules.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qelvar Inline Verifier"));
    THintHidePause hints;
    app.installEventFilter(&hints);

    // One Runwatch per user: a second start brings the first to the front;
    // one that the first does not answer runs beside it and says so.
    TSingleInstance instance(QStringLiteral("OnlineVerifierInstance"));
    QString beside;
    switch (instance.Claim(QApplication::arguments().mid(1))) {
    case TSingleInstance::Outcome::HandedOver: return 0;
    case TSingleInstance::Outcome::Alone:
        beside = QStringLiteral("Runs beside another Runwatch of this user, which %1.").arg(instance.BesideReason());
        qWarning("%s", qUtf8Printable(beside));
        break;
    case TSingleInstance::Outcome::First: break;
    }

    // Caught from here on: until the window exists, a signal closes the
    // box in front (the start-up's below end the program) and waits for
    // the window.
    TEndSignals endSignals;
    QString jobRoot;
    const TRunwatchFolders folders = RunwatchFolders(&jobRoot);
    // A UserConfig.ini that may not choose is told on standard error now
    // and in the log window once it exists.
    QStringList refusals;
    const QString settingsPath =
        ChooseJobSettingsFile(folders.user, folders.common, QFileInfo(QApplication::applicationFilePath()).baseName(),
                              qEnvironmentVariable("USER"), [&refusals](const QString &text) {
                                  qWarning("%s", qUtf8Printable(text));
                                  refusals << text;
                              });
    // Told in the log window with the start-up's other warnings.
    if (!beside.isEmpty())
        refusals << beside;
    QString message;
    if (!EnsureJobSettingsFile(settingsPath, &message)) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), message, QMessageBox::Abort);
        return 1;
    }

    // The failure actions: the action lines of the gap-sensor interface,
    // the label printer, the operator's prompt.
    TFtdiDevice device;
    TActionLines lines(device);
    TCupsPrinter printer;
    TActionPrompt prompt;
    TForm1 form([&](IRunwatchView &view) {
        auto presenter = std::make_unique<TRunwatch>(folders, jobRoot, settingsPath, view,
                                                     TRunwatchActions{&lines, &printer, &prompt});
        presenter->AddSettingsWarnings(refusals);
        return presenter;
    });
    QObject::connect(&instance, &TSingleInstance::CommandLineReceived, &form, [&form](const QStringList &) {
        form.showNormal();
        form.raise();
        form.activateWindow();
    });
    // A shutdown, a logout or Ctrl+C ends a running job as STOP! does, then
    // the program.
    endSignals.OnReceived(&form, [&form](int signal) { form.EndUnasked(TEndSignals::Name(signal)); });
    TDeviceWatch devices;
    QObject::connect(&devices, &TDeviceWatch::DeviceChanged, &form.Presenter(), &TRunwatch::DeviceChanged);
    form.show();
    return QApplication::exec();
}
