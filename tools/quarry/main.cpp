// quarry: the scan file data extractor. With parameters it runs them as
// console commands and ends: exit code 0 when every command succeeded,
// 1 otherwise (the errors are on the standard error), and then, where a
// display can show it and a terminal started it, the window opens apart
// from the terminal. Without parameters it opens its window.
#include "QuarryMain.h"
#include "QuarryProgram.h"

#include "AppFolders.h"
#include "DecodeSettingsFile.h"
#include "EndSignals.h"
#include "Execute.h"
#include "TextFormat.h"

#include <kestrel.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcessEnvironment>

#include <cstdio>

#include <unistd.h>

namespace {

// The core without host callbacks; plug-in results are read from the
// files, no plug-in is loaded. Failures are returned as texts: loading
// then fails file by file.
QStringList StartCore()
{
    QStringList messages;
    const QString settings = DecodeSettingsFile(QString::fromLatin1(kDefaultDecodeSettings), ProgramFolder());
    const int init = tessera_init(QFile::encodeName(settings).constData(), nullptr, nullptr, nullptr, nullptr);
    if (init != 0)
        messages.append(Format(QStringLiteral("Tessera init (%s) failed: code %d"), {settings, init}));
    const int plugins = tessera_plugins_init(nullptr, 0, nullptr);
    if (plugins != 0)
        messages.append(Format(QStringLiteral("Tessera plugins init failed: code %d"), {plugins}));
    return messages;
}

void Write(std::FILE *file, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file);
    std::fflush(file);
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc > 1) {
        QCoreApplication application(argc, argv);
        QStringList errors;
        TConsoleOutput console{[](const QString &text) { Write(stdout, text); },
                               [&errors](const QString &text) {
                                   errors.append(text);
                                   Write(stderr, text);
                               },
                               isatty(fileno(stdout)) != 0};
        for (const QString &message : StartCore())
            console.Err(message + u'\n');
        TQuarryProgram program;
        for (const QString &message : program.Start())
            console.Err(message + u'\n');
        QStringList parameters = QCoreApplication::arguments();
        parameters.removeFirst();
        const bool ok = RunQuarryCommandLine(parameters, program.Module, program.List, console);
        QStringList unsaved;
        const bool saved = program.Finish(&unsaved);
        for (const QString &error : unsaved)
            console.Err(QStringLiteral("Error: ") + error + u'\n');
        // The window goes on in a process of its own, apart from the
        // terminal: the shell has the console run's status at once, and the
        // window reads the list and settings the run saved, and shows what
        // went wrong.
        if (WindowAfterConsole(ok, DisplayAvailable(QProcessEnvironment::systemEnvironment()), StartedFromTerminal())) {
            qputenv(kConsoleFailureVariable, ConsoleFailureStatus(errors).toUtf8());
            StartDetached(QCoreApplication::applicationFilePath(), {});
        }
        return ok && saved ? 0 : 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scan File Data Extractor"));
    // Caught until the list and the settings are saved on the way out.
    TEndSignals endSignals;
    const QStringList coreMessages = StartCore();
    TQuarryProgram program;
    const QStringList messages = program.Start();
    TQuarryMainForm form(program);
    // A shutdown, a logout or Ctrl+C ends the window as Exit does, with
    // nothing shown: what went wrong goes to standard error.
    bool unasked = false;
    endSignals.OnReceived(&form, [&form, &unasked](int) {
        unasked = true;
        TEndSignals::CloseMainWindow(&form);
    });
    if (const QString failure = TakeConsoleFailureStatus(); !failure.isEmpty())
        form.Status(failure);
    for (const QString &message : coreMessages + messages)
        QMessageBox::information(&form, form.windowTitle(), message);
    // Ended at a box above: the window is not shown again, and a quit
    // asked for before the event loop runs would not end it.
    int code = 0;
    if (!unasked) {
        form.show();
        code = QApplication::exec();
    }
    QStringList errors;
    if (!program.Finish(&errors)) {
        if (unasked)
            Write(stderr, errors.join(u'\n') + u'\n');
        else
            QMessageBox::warning(nullptr, form.windowTitle(), errors.join(u'\n'));
        return code != 0 ? code : 1;
    }
    return code;
}
