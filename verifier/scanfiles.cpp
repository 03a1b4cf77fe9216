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
