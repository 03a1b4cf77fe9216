#include "scanfiles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>
#include <exception>

#include "Execute.h"
#include "ScanUtils.h"
#include "TextFormat.h"
#include "Win1252.h"
#include "commandform.h"
#include "configure.h"
#include "scancsv.h"
#include "scanprompter.h"
#include "scansession.h"
#include "settings.h"
#include "textfile.h"
#include "verifierservices.h"

namespace {

// The core returns the extra block's length within this capacity.
constexpr unsigned kExtraCapacity = 65536;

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

} // namespace

QByteArray PluginResultsBlock(const TPluginResults &results)
{
    QStringList lines, values;
    const QStringList &captions = results.Captions();
    const QList<TPluginResultItem> &items = results.Items();
    for (int i = 0; i < items.size(); ++i) {
        lines << VisibleText(items[i].Text(), false);
        if (i > 0)
            values << items[i].Name + u'=' + QString::number(items[i].Result);
    }
    const QString block = CommaText(captions) + u'\n' + CommaText(lines) + u'\n' + CommaText(values) + u'\n';
    return StringToWin1252(block);
}

TSavedPluginResults ParsePluginResultsBlock(const QByteArray &block)
{
    QStringList lines = Win1252ToString(block).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);

    TSavedPluginResults saved;
    if (lines.size() < 2)
        return saved;
    saved.Captions = SplitCommaText(lines[0]);

    QHash<QString, int> results;
    if (lines.size() >= 3)
        for (const QString &value : SplitCommaText(lines[2])) {
            const qsizetype equals = value.lastIndexOf(u'=');
            if (equals >= 0)
                results.insert(value.left(equals), value.mid(equals + 1).trimmed().toInt());
        }

    const QStringList items = SplitCommaText(lines[1]);
    for (int i = 0; i < items.size(); ++i) {
        const QString text = VisibleToText(items[i]);
        const qsizetype equals = text.indexOf(u'=');
        TPluginResultItem item;
        item.Name = equals < 0 ? text : text.left(equals);
        item.Output = equals < 0 ? QString() : text.mid(equals + 1);
        if (i > 0) {
            item.Result = results.value(item.Name, 0);
            item.Description = saved.Captions.value(i).replace(QStringLiteral("&&"), QStringLiteral("&"));
        }
        saved.Items << item;
    }
    return saved;
}

bool SaveScan(TVerifierServices &services, const QString &path, bool runLogCommand)
{
    const QByteArray block = PluginResultsBlock(services.Session().PluginResults());
    const int result = tessera_save(QFile::encodeName(path).constData(), static_cast<int>(block.size()), block.constData());
    if (result != 0) {
        ScanPrompter().Message(Format(QStringLiteral("Autosave of file \"%s\" failed (%d)"), {path, result}));
        return false;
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
        const TCapturedRun run = ExecuteCaptured(command, LogCommandArguments(settings.LogParameters, file));
        if (!run.Started)
            ScanPrompter().Message(Format(QStringLiteral("An error occurred whilst running %s %s: %s"),
                                          {command, parameters, run.ErrorText}));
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
        name = Format(QStringLiteral("%s%.8x%s"),
                      {folder, static_cast<unsigned>(settings.AutoSaveNum), kScanExtension});
        // Past 7FFFFFFF the number goes on as the file name's eight digits do.
        settings.AutoSaveNum = static_cast<int>(static_cast<unsigned>(settings.AutoSaveNum) + 1u);
    } while (QFileInfo::exists(name));
    return name;
}

void TCommandForm::AutoSave()
{
    TVerifierSettings &settings = services_.Settings();
    try {
        QString saved;
        if (settings.AutoSaveEnabled()) {
            const QString name = AutoSaveFileName(tessera_data(), settings);
            if (!name.isEmpty()) {
                SetStatusPanel(Format(QStringLiteral("Autosaving \"%s\"..."), {name}));
                if (SaveScan(services_, name, settings.LogAutoSave)) {
                    saved = name;
                    session_.SetAutoSavedFile(name);
                }
            }
        }
        if (settings.SimpleCSVEnabled() && !settings.AutoSaveFile.isEmpty())
            WriteScanCSV(services_, settings.AutoSaveFile, saved);
    } catch (const std::exception &error) {
        ScanPrompter().Message(
            Format(QStringLiteral("Error \"%s\" while auto-saving"), {QString::fromLocal8Bit(error.what())}));
    }
    try {
        if (settings.AutoPrint) {
            SetStatusPanel(QStringLiteral("Autoprinting..."));
            PrintScan();
        }
    } catch (const std::exception &error) {
        ScanPrompter().Message(
            Format(QStringLiteral("Error \"%s\" while auto-printing"), {QString::fromLocal8Bit(error.what())}));
    }
}

bool TCommandForm::LoadScan(const QString &file, QString &error)
{
    error.clear();
    // A file dropped on the window or handed over by a second start would
    // replace the store a continuous run is filling: its scans would be
    // collected and averaged as the code under the reader.
    if (ContinuousScanRunning())
        return false;
    TScanPrompter &prompter = ScanPrompter();
    if (!QFileInfo::exists(file)) {
        prompter.Message(Format(QStringLiteral("The file \"%s\" could not be found"), {file}));
        return false;
    }

    // The core reads a file into the store itself, so a file that does not
    // read may leave part of it there. The scans in hand are kept aside
    // first and come back whole: never part of a file on show as if it were
    // the file's, and never the operator's scans lost to a bad file.
    QTemporaryFile kept(QDir(QDir::tempPath()).filePath(QStringLiteral("SCNXXXXXX.tmp")));
    const polyscan *before = tessera_data();
    bool keptScans = false;
    if (before && before->count > 0 && kept.open()) {
        kept.close();
        const QByteArray block = PluginResultsBlock(session_.PluginResults());
        keptScans = tessera_save(QFile::encodeName(kept.fileName()).constData(), static_cast<int>(block.size()),
                                 block.constData()) == 0;
    }
    const QString keptFile = session_.CurrentScanFile(), keptAutoSave = session_.AutoSavedFile();
    auto notUnderstood = [&](int result, const QString &reason = QString()) {
        QString message = Format(QStringLiteral("The file \"%s\" is not a valid saved scan (%d)"), {file, result});
        if (!reason.isEmpty())
            message += u'\n' + reason;
        prompter.Message(message);
        unsigned keptLength = kExtraCapacity;
        QByteArray keptExtra(static_cast<qsizetype>(kExtraCapacity), '\0');
        if (!keptScans ||
            tessera_load(QFile::encodeName(kept.fileName()).constData(), &keptLength, keptExtra.data()) != 0)
            tessera_clear();
        UpdateScanCount();
        if (keptScans) {
            session_.SetCurrentScanFile(keptFile);
            session_.SetAutoSavedFile(keptAutoSave);
        }
        SetInfoPanel(QStringLiteral("Cannot understand file"));
        return false;
    };

    QByteArray extra(static_cast<qsizetype>(kExtraCapacity), '\0');
    unsigned length = kExtraCapacity;
    const int result = tessera_load(QFile::encodeName(file).constData(), &length, extra.data());
    if (result == -3) {
        prompter.Message(QStringLiteral("This scan file cannot be opened, because it was saved by a newer version of "
                                        "the Qelvar Linear Verifier software. \n"
                                        "Please visit the Qelvar web site for the latest version."));
        return false;
    }
    if (result == -2) {
        const QString tempFolder = QDir::tempPath();
        if (tempFolder.isEmpty() || !QFileInfo(tempFolder).isDir()) {
            error = QStringLiteral("No temporary folder for the conversion of an older scan file");
            return false;
        }
        QTemporaryFile converted(QDir(tempFolder).filePath(QStringLiteral("SCNXXXXXX.tmp")));
        if (!converted.open()) {
            error = converted.errorString();
            return false;
        }
        const QString convertedName = converted.fileName();
        converted.close();

        // The converter converts at its start and ends; its file is read
        // only once it has ended, and only when its exit code says it was
        // written whole. It tells why it refused a file on standard error.
        QProcess converter;
        converter.setProgram(ConverterProgram.isEmpty()
                                 ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("transmute"))
                                 : ConverterProgram);
        converter.setArguments({file, convertedName});
        converter.setStandardInputFile(QProcess::nullDevice());
        converter.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        converter.start();
        if (!converter.waitForStarted(-1)) {
            prompter.Message(Format(QStringLiteral("Error executing Transmute.EXE %s %s (%d)"),
                                    {file, convertedName, static_cast<int>(converter.error())}));
            return false;
        }
        converter.waitForFinished(-1);
        if (converter.exitStatus() != QProcess::NormalExit || converter.exitCode() != 0)
            return notUnderstood(converter.exitStatus() == QProcess::NormalExit ? converter.exitCode() : -1,
                                 QString::fromLocal8Bit(converter.readAllStandardError()).trimmed());

        length = kExtraCapacity;
        extra.fill('\0');
        const int loaded = tessera_load(QFile::encodeName(convertedName).constData(), &length, extra.data());
        if (loaded != 0)
            return notUnderstood(loaded);
        prompter.Message(Format(QStringLiteral("The file \"%s\" was saved by an older version of the verifier software. "
                                               "\nThe information displayed about this scan may be incomplete."),
                                {file}));
    } else if (result == -1) {
        prompter.Message(Format(QStringLiteral("The file \"%s\" cannot be opened"), {file}));
        return false;
    } else if (result != 0) {
        return notUnderstood(result);
    }

    const TSavedPluginResults saved =
        ParsePluginResultsBlock(extra.left(static_cast<qsizetype>(std::min(length, kExtraCapacity))));
    session_.PluginResults().SetSaved(saved.Captions, saved.Items);

    const polyscan *store = tessera_data();
    const bool busy = session_.AverageOverBusy;
    session_.AverageOverBusy = true;
    // A stored set may be larger than a set the operator can choose.
    session_.SetAverageOverMaximum(std::max<int>(store->capacity - 1, 1));
    session_.SetAveragingCount(store->limit, store->limit);
    SetAverageOver(store->limit);
    session_.AverageOverBusy = busy;
    // A plug-in run with display may open a window: not for a print that
    // nobody watches, which prints the results as the file holds them.
    session_.PluginResults().Refresh(store, !Unattended);
    session_.SetCurrentScanFile(file);
    SetInfoPanel(file);
    return true;
}
