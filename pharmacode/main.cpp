// Tovrin, the pharmacode verifier.
#include <QApplication>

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

    TTovrinDecodeForm form;
    QObject::connect(&instance.Own(), &TSingleInstance::CommandLineReceived, &form, [&form](const QStringList &words) {
        form.OpenCommandLine(words);
        form.showNormal();
        form.raise();
        form.activateWindow();
    });
    form.show();
    form.StartUp(arguments);
    return QApplication::exec();
}
