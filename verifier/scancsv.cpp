#include "scancsv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

#include "CommaText.h"
#include "Execute.h"
#include "SafeSave.h"
#include "ScanUtils.h"
#include "TextFormat.h"
#include "Win1252.h"
#include "calledrun.h"
#include "scanfiles.h"
#include "scanprompter.h"
#include "scansession.h"
#include "settings.h"
#include "verifierservices.h"

namespace {

QString ScanFileField(const QString &scanFile, const TVerifierSettings &settings)
{
    return settings.StoreDataPathEnabled() ? scanFile : QFileInfo(scanFile).fileName();
}

QString ExceptionText(const std::exception &e)
{
    return Win1252ToString(e.what());
}

}  // namespace

QChar ListSeparator(const QLocale &locale)
{
    return locale.decimalPoint() == QStringLiteral(",") ? u';' : u',';
}

QString CsvHeaderLine(QChar separator)
{
    QStringList quoted;
    for (const QString &name : CsvColumnNames())
        quoted << Format(QStringLiteral("\"%s\""), {name});
    return quoted.join(separator) + QStringLiteral("\r\n");
}

QString CsvLineText(const TReportInputs &inputs, const TVerifierSettings &settings, const QString &scanFile,
                    QChar separator)
{
    TSimpleCsvInputs line;
    line.Product = PluginOutput(inputs.Items, QString::fromLatin1(kProductPlugin));
    line.JobReference = PluginOutput(inputs.Items, QString::fromLatin1(kJobReferencePlugin));
    line.ScanFile = ScanFileField(scanFile, settings);
    line.AnsiGrades = settings.IsAnsiStandard();
    line.Locale = inputs.Locale;
    return SimpleCsvLine(SimpleCsvValues(inputs.Store, line), separator);
}

void WriteDirectCSV(const QString &csvFile, const QString &scanFile, const TReportInputs &inputs,
                    const TVerifierSettings &settings, QChar separator)
{
    QString text;
    if (QFileInfo(csvFile).size() == 0)
        text = CsvHeaderLine(separator);
    text += CsvLineText(inputs, settings, scanFile, separator);
    // The header and the line are added whole or not at all: a full disk
    // leaves the file as it was, never with half a line.
    const qvsave::Result added = AppendBytes(csvFile, StringToWin1252(text));
    if (!added)
        throw std::runtime_error(
            StringToWin1252(Format(added.step == qvsave::Step::Create ? QStringLiteral("Cannot open file \"%s\". %s")
                                                                      : QStringLiteral("Cannot write file \"%s\". %s"),
                                   {csvFile, ReasonText(added)}))
                .toStdString());
}

TTallymanCSVCall BuildTallymanCSVArgs(const QString &csvFile, const QString &scanFile,
                                      const TVerifierSettings &settings, const QString &programFolder, QChar separator,
                                      const QString &readFrom)
{
    const QString folder = programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';
    const QString templateFile = folder + QStringLiteral("csv-template.txt");
    // The column names the saved scan file only: a temporary copy that
    // tallyman reads is gone once the line is written.
    const QString scanField = scanFile.isEmpty() ? QString() : ScanFileField(scanFile, settings);
    const QString input = readFrom.isEmpty() ? scanFile : readFrom;
    // A new CSV file starts with the template's column names; an existing
    // file is never overwritten.
    if (!QFileInfo::exists(csvFile))
        CopyFileBytes(folder + QStringLiteral("example-csv-headers.txt"), csvFile);

    TTallymanCSVCall call;
    if (settings.DebugTallyman)
        call.Arguments << QStringLiteral("-v");
    call.Arguments << QStringLiteral("-t") << templateFile << QStringLiteral("-a") << QStringLiteral("-n")
                   << QStringLiteral("-s") << QStringLiteral("CSVScanFile=") + scanField;
    call.Shown = Format(QStringLiteral("-t \"%s\" -a -n -s CSVScanFile=\"%s\""), {templateFile, scanField});
    // What the direct line takes from the settings and the locale reaches
    // the template as tags of its own, only where it differs from the
    // template's defaults (a comma, grades with their letters).
    if (separator != u',') {
        call.Arguments << QStringLiteral("-s") << QStringLiteral("CSVSep=") + separator;
        call.Shown += QStringLiteral(" -s CSVSep=\"") + separator + u'"';
    }
    if (!settings.IsAnsiStandard()) {
        call.Arguments << QStringLiteral("-s") << QStringLiteral("CSVGrades=ISO");
        call.Shown += QStringLiteral(" -s CSVGrades=ISO");
    }
    call.Arguments << QStringLiteral("-o") << csvFile << input;
    call.Shown += Format(QStringLiteral(" -o \"%s\" \"%s\""), {csvFile, input});
    if (settings.DebugTallyman)
        call.Shown.prepend(QStringLiteral("-v "));
    return call;
}

// Tallyman's own reason for a failed run: its messages (one a line on its
// standard error), without the trace lines of -v.
QString TallymanReason(const QByteArray &output)
{
    static const QStringList trace = {QStringLiteral("InitOpts OK"),  QStringLiteral("  Tessera ini: "),
                                      QStringLiteral("  Template: "), QStringLiteral("  Input: "),
                                      QStringLiteral("  Output: "),   QStringLiteral("InitTm OK"),
                                      QStringLiteral("Done")};
    QStringList lines;
    for (const QString &line : QString::fromLocal8Bit(output).split(u'\n')) {
        const QString text = line.trimmed();
        if (text.isEmpty()
            || std::any_of(trace.begin(), trace.end(), [&](const QString &t) { return line.startsWith(t); }))
            continue;
        lines << text;
    }
    return lines.join(u' ');
}

bool WriteCSVViaTallyman(TVerifierServices &verifier, const QString &csvFile, const QString &scanFile)
{
    const TVerifierSettings &settings = verifier.Settings();
    QString scan;
    // The temporary scan goes whatever happens below.
    struct TRemoveAfterwards {
        QString path;
        ~TRemoveAfterwards()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } temporary;
    if (scanFile.isEmpty()) {
        scan = TempScanFileName();
        temporary.path = scan;
        if (!SaveScan(verifier, scan, false, TScanSave::Temporary))
            return false;
    }
    const QString program = ReportGeneratorProgram();
    const TTallymanCSVCall call =
        BuildTallymanCSVArgs(csvFile, scanFile, settings, QFileInfo(program).absolutePath(), ListSeparator(), scan);
    const TCapturedRun run = ExecuteCaptured(program, call.Arguments, CalledRunTimeoutMs());
    if (settings.DebugTallyman)
        ShowCalledRun(program, call.Shown, run.Started ? run.ExitCode : -1, run.Output);
    if (!run.Started) {
        ScanPrompter().Message(Format(QStringLiteral("An error occurred whilst creating CSV file %s via %s %s: %s"),
                                      {csvFile, program, call.Shown, run.ErrorText}));
        return false;
    }
    // A run that failed tells the operator tallyman's own reason (such as
    // an output file it could not open), not its command line.
    QString reason;
    if (run.TimedOut)
        reason = Format(QStringLiteral("the report generator gave no answer within %d seconds"),
                        {CalledRunTimeoutMs() / 1000});
    else if (run.Ended)
        reason = QStringLiteral("the report generator was ended with the verifier");
    else if (run.ExitCode != 0) {
        reason = TallymanReason(run.Output);
        if (reason.isEmpty())
            reason = Format(QStringLiteral("the report generator failed (exit code %d)"), {run.ExitCode});
    }
    if (reason.isEmpty())
        return true;
    ScanPrompter().Message(
        Format(QStringLiteral("An error occurred whilst creating CSV file %s: %s"), {csvFile, reason}));
    return false;
}

bool WriteScanCSV(TVerifierServices &services, const QString &csvFile, const QString &scanFile)
{
    // A folder another operator made first (in a shared folder) would give
    // him the operator's rows to read and change.
    if (const QString refused = ForeignFolderRefusal(QFileInfo(csvFile).absolutePath()); !refused.isEmpty())
        throw std::runtime_error(
            StringToWin1252(Format(QStringLiteral("Cannot open file \"%s\". %s"), {csvFile, refused})).toStdString());
    const TVerifierSettings &settings = services.Settings();
    if (settings.CSVviaTallyman)
        return WriteCSVViaTallyman(services, csvFile, scanFile);
    WriteDirectCSV(csvFile, scanFile, ReportInputsFor(tessera_data(), &services.Session().PluginResults(), settings),
                   settings, ListSeparator());
    return true;
}

QString WriteToCSVCommand(TVerifierServices &services, const QString &currentScanFile)
{
    const QString csvFile = services.Settings().AutoSaveFile;
    const polyscan *store = tessera_data();
    if (csvFile.isEmpty() || !store || store->count == 0)
        return {};
    try {
        if (WriteScanCSV(services, csvFile, currentScanFile))
            return Format(QStringLiteral("CSV line added to %s"), {csvFile});
    } catch (const std::exception &e) {
        ScanPrompter().Message(ExceptionText(e));
    }
    return {};
}
