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

#include <fcntl.h>
#include <sys/stat.h>

#include "AppFolders.h"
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

// tessera_save's code for a file it could not make.
constexpr int kSaveCannotCreate = -102;

QString SaveFailureFormat(TScanSave kind, bool withResult)
{
    switch (kind) {
    case TScanSave::Manual: break;
    case TScanSave::Auto:
        return withResult ? QStringLiteral("Autosave of file \"%s\" failed (%d): %s")
                          : QStringLiteral("Autosave of file \"%s\" failed: %s");
    case TScanSave::Temporary:
        return withResult ? QStringLiteral("Saving the scans to the temporary file \"%s\" failed (%d): %s")
                          : QStringLiteral("Saving the scans to the temporary file \"%s\" failed: %s");
    }
    return withResult ? QStringLiteral("Save of file \"%s\" failed (%d): %s")
                      : QStringLiteral("Save of file \"%s\" failed: %s");
}

}  // namespace

QString ScanSaveFailureText(TScanSave kind, const QString &path, int result, int error)
{
    return Format(SaveFailureFormat(kind, true), {path, result, ScanSaveReason(result, error)});
}

bool SaveScan(TVerifierServices &services, const QString &path, bool runLogCommand, TScanSave kind)
{
    // The folder may have been made first by another operator (in a shared
    // folder): the scans would be his to read and replace.
    qvsave::HeldFolder folder;
    bool foreign = false;
    // The folders the verifier keeps scans in (the auto-save's, "Saved
    // Scans") are judged whatever named them; a folder the operator chose
    // for one Save is his choice.
    const QString target = QFileInfo(path).absolutePath();
    const bool kept = kind == TScanSave::Auto
                      || (kind == TScanSave::Manual && QFileInfo(target) == QFileInfo(SavedScansFolder().chopped(1)));
    const QString refused = kept ? HoldKeptFolder(target, folder, &foreign) : HoldOwnFolder(target, folder, &foreign);
    if (!refused.isEmpty()) {
        // A folder that is not there (or not reachable) fails where the
        // core's file would have: with its code, as every failed write.
        ScanPrompter().Message(foreign ? Format(SaveFailureFormat(kind, false), {path, refused})
                                       : Format(SaveFailureFormat(kind, true), {path, kSaveCannotCreate, refused}));
        return false;
    }
    return SaveScanIn(services, folder, path, runLogCommand, kind);
}

bool SaveScanIn(TVerifierServices &services, const qvsave::HeldFolder &folder, const QString &path, bool runLogCommand,
                TScanSave kind)
{
    const QByteArray block = PluginResultsBlock(services.Session().PluginResults());
    // The core names the file by the held folder's own name: the folder
    // judged, not whatever its path holds by the time the core writes.
    const std::string target = folder.Name(NameInFolder(path));
    errno = 0;
    const int result = tessera_save(target.c_str(), static_cast<int>(block.size()), block.constData());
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

namespace {

// Whether a name is taken: in the held folder when there is one.
bool Taken(const QString &name, const qvsave::HeldFolder *folder)
{
    if (!folder || !folder->IsOpen())
        return QFileInfo::exists(name);
    struct stat st;
    return ::fstatat(folder->Fd(), NameInFolder(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

QString AutoSaveFileName(const polyscan *store, TVerifierSettings &settings, const qvsave::HeldFolder *folder)
{
    const QString folderPath = settings.AutoSaveFolder();
    if (settings.AutoSaveDialog) {
        const QString name = ScanFileName(store, true, settings.PermitNonASCII);
        const TAutoSaveChooser &chooser = AutoSaveChooser();
        return chooser ? chooser(folderPath, name) : ChooseWithDialog(folderPath, name);
    }
    if (settings.UseNumberAsFilename) {
        const QString base = folderPath + ScanFileName(store, true, settings.PermitNonASCII);
        QString name = base + kScanExtension;
        for (int n = 1; Taken(name, folder); ++n)
            name = base + u'-' + QString::number(n) + kScanExtension;
        return name;
    }
    QString name;
    do {
        name = Format(QStringLiteral("%s%.8x%s"),
                      {folderPath, static_cast<unsigned>(settings.AutoSaveNum), kScanExtension});
        // Past 7FFFFFFF the number goes on as the file name's eight digits do.
        settings.AutoSaveNum = static_cast<int>(static_cast<unsigned>(settings.AutoSaveNum) + 1u);
    } while (Taken(name, folder));
    return name;
}

QString TAutoSaveTarget::Choose(const polyscan *store, TVerifierSettings &settings)
{
    folder_.Close();
    chosen_.clear();
    if (!settings.AutoSaveDialog && HoldKeptFolder(settings.AutoSaveFolder(), folder_).isEmpty()) {
        chosen_ = AutoSaveFileName(store, settings, &folder_);
        return chosen_;
    }
    folder_.Close();
    return AutoSaveFileName(store, settings);
}

QString TAutoSaveTarget::ChooseUnasked(const polyscan *store, TVerifierSettings &settings)
{
    const bool dialog = settings.AutoSaveDialog;
    settings.AutoSaveDialog = false;
    const QString file = Choose(store, settings);
    settings.AutoSaveDialog = dialog;
    return file;
}

bool TAutoSaveTarget::Save(TVerifierServices &services, const QString &path, bool runLogCommand)
{
    const bool held = folder_.IsOpen() && !chosen_.isEmpty() && path == chosen_;
    const bool saved = held ? SaveScanIn(services, folder_, path, runLogCommand, TScanSave::Auto)
                            : SaveScan(services, path, runLogCommand, TScanSave::Auto);
    folder_.Close();
    chosen_.clear();
    return saved;
}
