#include "scanfiles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <exception>

#include "Execute.h"
#include "SafeSave.h"
#include "ScanUtils.h"
#include "Tessera.h"
#include "TextFormat.h"
#include "calledrun.h"
#include "scanprompter.h"
#include "scansession.h"
#include "settings.h"
#include "verifierservices.h"

namespace {

const QString kScanExtension = QStringLiteral(".scn");

TAutoSaveChooser &AutoSaveChooser()
{
    static TAutoSaveChooser chooser;
    return chooser;
}

QString ChooseWithDialog(const QString &folder, const QString &name)
{
    QFileDialog dialog(QApplication::activeWindow(), QString(), folder, QStringLiteral("Scan files (*.scn)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("scn"));
    dialog.selectFile(name);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                   : QString();
}

}  // namespace

QString ScanSaveFailureText(TScanSave kind, const QString &path, int result, int error)
{
    QString format;
    switch (kind) {
    case TScanSave::Manual: format = QStringLiteral("Save of file \"%s\" failed (%d): %s"); break;
    case TScanSave::Auto: format = QStringLiteral("Autosave of file \"%s\" failed (%d): %s"); break;
    case TScanSave::Temporary:
        format = QStringLiteral("Saving the scans to the temporary file \"%s\" failed (%d): %s");
        break;
    }
    return Format(format, {path, result, ScanSaveReason(result, error)});
}

bool SaveScan(TVerifierServices &services, const QString &path, bool runLogCommand, TScanSave kind)
{
    // The auto-save folder may have been made first by another operator
    // (in a shared folder): the scans would be his to read and replace.
    if (kind == TScanSave::Auto) {
        const QString refused = ForeignFolderRefusal(QFileInfo(path).absolutePath());
        if (!refused.isEmpty()) {
            ScanPrompter().Message(Format(QStringLiteral("Autosave of file \"%s\" failed: %s"), {path, refused}));
            return false;
        }
    }
    const QByteArray block = PluginResultsBlock(services.Session().PluginResults());
    errno = 0;
    const int result =
        tessera_save(QFile::encodeName(path).constData(), static_cast<int>(block.size()), block.constData());
    const int error = errno;
    if (result != 0) {
        ScanPrompter().Message(ScanSaveFailureText(kind, path, result, error));
        return false;
    }
    // The scans are kept from here on, before the log command runs: ended
    // meanwhile (a signal), the program must not save them a second time.
    switch (kind) {
    case TScanSave::Manual: services.Session().SetCurrentScanFile(path); break;
    case TScanSave::Auto: services.Session().SetAutoSavedFile(path); break;
    case TScanSave::Temporary: break;
    }
    if (runLogCommand && !services.Settings().LogCommand.isEmpty())
        RunLogCommand(services.Settings(), path);
    return true;
}

QStringList LogCommandArguments(const QString &parameters, const QString &file)
{
    QStringList arguments;
    // The parameters are the operator's pattern: only the file's placeholder
    // is filled, as text, so that any other "%" reaches the command as typed.
    for (QString argument : SplitCommandLine(parameters))
        arguments << argument.replace(QStringLiteral("%s"), file);
    return arguments;
}

void RunLogCommand(const TVerifierSettings &settings, const QString &file)
{
    const QString &command = settings.LogCommand;
    QString parameters = settings.LogParameters;
    try {
        parameters = QString(settings.LogParameters).replace(QStringLiteral("%s"), u'"' + file + u'"');
        // The window takes no input while the command runs (after every
        // auto-save): one that hangs is ended, and the operator told why.
        const TCapturedRun run =
            ExecuteCaptured(command, LogCommandArguments(settings.LogParameters, file), CalledRunTimeoutMs());
        QString failure;
        if (!run.Started)
            failure = run.ErrorText;
        else if (run.TimedOut)
            failure = Format(QStringLiteral("the command gave no answer within %d s and was ended"),
                             {CalledRunTimeoutMs() / 1000});
        else if (run.Ended)
            failure = QStringLiteral("the command was ended with the verifier");
        if (!failure.isEmpty())
            ScanPrompter().Message(
                Format(QStringLiteral("An error occurred whilst running %s %s: %s"), {command, parameters, failure}));
        if (settings.DebugTallyman) {
            ShowCalledRun(command, parameters, run.Started ? run.ExitCode : -1, run.Output);
        }
    } catch (const std::exception &error) {
        ScanPrompter().Message(Format(QStringLiteral("An error occurred whilst running %s %s: %s"),
                                      {command, parameters, QString::fromLocal8Bit(error.what())}));
    }
}

void SetAutoSaveChooser(TAutoSaveChooser chooser)
{
    AutoSaveChooser() = std::move(chooser);
}

QString AutoSaveFileName(const polyscan *store, TVerifierSettings &settings)
{
    const QString folder = settings.AutoSaveFolder();
    if (settings.AutoSaveDialog) {
        const QString name = ScanFileName(store, true, settings.PermitNonASCII);
        const TAutoSaveChooser &chooser = AutoSaveChooser();
        return chooser ? chooser(folder, name) : ChooseWithDialog(folder, name);
    }
    if (settings.UseNumberAsFilename) {
        const QString base = folder + ScanFileName(store, true, settings.PermitNonASCII);
        QString name = base + kScanExtension;
        for (int n = 1; QFileInfo::exists(name); ++n)
            name = base + u'-' + QString::number(n) + kScanExtension;
        return name;
    }
    QString name;
    do {
        name =
            Format(QStringLiteral("%s%.8x%s"), {folder, static_cast<unsigned>(settings.AutoSaveNum), kScanExtension});
        // Past 7FFFFFFF the number goes on as the file name's eight digits do.
        settings.AutoSaveNum = static_cast<int>(static_cast<unsigned>(settings.AutoSaveNum) + 1u);
    } while (QFileInfo::exists(name));
    return name;
}
