// Tovrin, the pharmacode verifier.
#include <QApplication>
#include <QLabel>

#include <cstdio>

#include "EndSignals.h"

#include "tovrininstance.h"
#include "tovrinwindows.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qelvar Tovrin Verifier"));
    const QStringList arguments = QApplication::arguments().mid(1);

    TTovrinInstance instance;
    switch (instance.Claim(arguments)) {
    case TTovrinInstance::Outcome::HandedOver: return 0;
    case TTovrinInstance::Outcome::VerifierRunning: return RefuseBesideVerifier();
    case TTovrinInstance::Outcome::Run: break;
    }
    const QString beside = instance.Beside();
    if (!beside.isEmpty())
        std::fprintf(stderr, "%s\n", qUtf8Printable(beside));

    // Caught until the window has written its settings on its way.
    TEndSignals endSignals;
    TTovrinDecodeForm form;
    // A shutdown, a logout or Ctrl+C ends Tovrin as Exit does.
    endSignals.OnReceived(&form, [&form](int signal) { form.EndUnasked(TEndSignals::Name(signal)); });
    QObject::connect(&instance.Own(), &TSingleInstance::CommandLineReceived, &form, [&form](const QStringList &words) {
        form.OpenCommandLine(words);
        form.showNormal();
        form.raise();
        form.activateWindow();
    });
    form.show();
    form.StartUp(arguments);
    if (!beside.isEmpty())
        form.StatusPanels[0]->setText(beside);
    // Closed at a start-up box (a signal): a quit asked for before the
    // event loop runs would not end it.
    if (!form.isVisible() && endSignals.Signal() != 0)
        return 0;
    return QApplication::exec();
}
