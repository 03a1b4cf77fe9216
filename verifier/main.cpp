// The verifier program: one instance per user, its windows created in their
// order, then the main window's message loop.
#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QProcessEnvironment>
#include <QProxyStyle>

#include <cstdio>

#include "EndSignals.h"
#include "SingleInstance.h"
#include "TextFormat.h"
#include "commandform.h"
#include "commandline.h"
#include "helprouting.h"
#include "verifierprogram.h"

namespace {

// Hints show after a pause of 1.5 s.
class HintPauseStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay)
            return 1500;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

int main(int argc, char *argv[])
{
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given << QFile::decodeName(argv[i]);
    switch (ChooseStartPlatform(given, QProcessEnvironment::systemEnvironment())) {
    case TStartPlatform::NoDisplay: std::fprintf(stderr, "%s\n", kNoDisplayText); return 1;
    case TStartPlatform::Offscreen: qputenv("QT_QPA_PLATFORM", "offscreen"); break;
    case TStartPlatform::AsSet: break;
    }
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Qelvar Linear Verifier"));
    app.setQuitOnLastWindowClosed(false);
    const QStringList arguments = app.arguments().mid(1);

    // A verifier already runs for this user: it takes the command line.
    // Not "/P": it prints here, asks nothing, and its exit code says
    // whether it printed; handed over, it would print (or ask, or show a
    // box) on the operator's screen and end 0 at once. Nor does it claim
    // the instance: a start meanwhile must not hand over to it.
    TSingleInstance instance;
    // Until its windows are there, a command line handed over waits.
    instance.SetBusy([] { return QStringLiteral("it is starting"); });
    QString beside;
    if (!ParseCommandLineArguments(arguments).PrintAndExit) {
        switch (instance.Claim(HandOverArguments(arguments))) {
        case TSingleInstance::Outcome::HandedOver:
            if (!instance.HandOverNote().isEmpty())
                std::fprintf(stderr, "%s\n",
                             qUtf8Printable(QStringLiteral("The verifier that runs takes this command line once it is "
                                                           "idle; now %1.")
                                                .arg(instance.HandOverNote())));
            return 0;
        case TSingleInstance::Outcome::Alone:
            beside =
                QStringLiteral("Runs beside another verifier of this user, which %1.").arg(instance.BesideReason());
            std::fprintf(stderr, "%s\n", qUtf8Printable(beside));
            break;
        case TSingleInstance::Outcome::First: break;
        }
    }

    // Numbers and dates show in the user's forms; the windows are made
    // under English rules.
    const QLocale user = QLocale::system();
    FormatSettings().DecimalSeparator = user.decimalPoint().at(0);
    FormatSettings().ThousandSeparator = user.groupSeparator().isEmpty() ? QChar(u',') : user.groupSeparator().at(0);
    QLocale::setDefault(QLocale(QLocale::English));
    app.setStyle(new HintPauseStyle);

    TconHTMLHelp help;
    SetApplicationHelp(&help);

    int result = 0;
    {
        // Caught until the program has written what it writes at its end.
        TEndSignals endSignals;
        // A continuous run waits in the reader for its next scan, up to a
        // second at a slow reader, where no event comes: the signal ends
        // that wait (and the reader, as the end would) at once.
        TEndSignals::SetWake(&TCommandForm::EndReaderWait);
        TVerifierProgram program(arguments);
        QLocale::setDefault(user);
        TCommandForm *form = program.CommandForm;
        bool closed = false;
        QObject::connect(
            form, &TCommandForm::Closed, &app,
            [form, &closed] {
                closed = true;
                QCoreApplication::exit(form->ExitCode);
            },
            Qt::QueuedConnection);
        // A shutdown, a logout or Ctrl+C ends the verifier as Exit does,
        // also one that came at a box while the program was made.
        endSignals.OnReceived(form, [form](int signal) { form->EndUnasked(TEndSignals::Name(signal)); });

        form->InitialiseVerifier();
        form->ServeLaterStarts(instance);
        if (!beside.isEmpty())
            form->SetInfoPanel(beside);
        // Closed at a start-up box (a signal): an exit asked for before the
        // event loop runs would not end it.
        result = closed ? form->ExitCode : app.exec();
        instance.Refusal = {};
        instance.SetBusy([] { return QStringLiteral("it has ended"); });
    }
    SetApplicationHelp(nullptr);
    return result;
}
