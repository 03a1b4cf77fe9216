#include "scancsv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>

#include "BoundedRead.h"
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

namespace {

// The CSV file's folder, held for one line: the line goes into the folder
// judged, whatever its path holds meanwhile.
struct TCsvTarget {
    QString File;
    std::string Name;
    qvsave::HeldFolder Folder;
};

[[noreturn]] void ThrowCsvFailure(const QString &csvFile, bool opening, const QString &reason)
{
    throw std::runtime_error(StringToWin1252(Format(opening ? QStringLiteral("Cannot open file \"%s\". %s")
                                                            : QStringLiteral("Cannot write file \"%s\". %s"),
                                                    {csvFile, reason}))
                                 .toStdString());
}

// A folder another operator made first (in a shared folder) would give him
// the operator's rows to read and change: refused with its owner.
void HoldCsvFolder(const QString &csvFile, TCsvTarget &target)
{
    target.File = csvFile;
    target.Name = NameInFolder(csvFile);
    const QString refused = HoldKeptFolder(QFileInfo(csvFile).absolutePath(), target.Folder);
    if (!refused.isEmpty())
        ThrowCsvFailure(csvFile, true, refused);
}

// The CSV file's size in the held folder; -1 when there is none.
qint64 CsvFileSize(const TCsvTarget &target)
{
    struct stat st;
    return ::fstatat(target.Folder.Fd(), target.Name.c_str(), &st, 0) == 0 ? static_cast<qint64>(st.st_size) : -1;
}

// The bytes are added whole or not at all: a full disk leaves the file as
// it was, never with half a line.
void AppendCsv(const TCsvTarget &target, const QByteArray &bytes)
{
    const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
    // A new file is made as the operator's alone to change, whatever his
    // umask, as his stored scans are.
    qvsave::Options own;
    own.newMode = 0644;
    const qvsave::Result added =
        CsvFileSize(target) < 0 ? target.Folder.Save(target.Name, view, own) : target.Folder.Append(target.Name, view);
    if (!added)
        ThrowCsvFailure(target.File, added.step == qvsave::Step::Create, ReasonText(added));
}

void WriteDirectLine(const TCsvTarget &target, const QString &scanFile, const TReportInputs &inputs,
                     const TVerifierSettings &settings, QChar separator)
{
    QString text;
    if (CsvFileSize(target) <= 0)
        text = CsvHeaderLine(separator);
    text += CsvLineText(inputs, settings, scanFile, separator);
    AppendCsv(target, StringToWin1252(text));
}

}  // namespace

void WriteDirectCSV(const QString &csvFile, const QString &scanFile, const TReportInputs &inputs,
                    const TVerifierSettings &settings, QChar separator)
{
    TCsvTarget target;
    HoldCsvFolder(csvFile, target);
    WriteDirectLine(target, scanFile, inputs, settings, separator);
}

TTallymanCSVCall BuildTallymanCSVArgs(const QString &outputFile, const QString &scanFile,
                                      const TVerifierSettings &settings, const QString &programFolder, QChar separator,
                                      const QString &readFrom)
{
    const QString folder = programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';
    const QString templateFile = folder + QStringLiteral("csv-template.txt");
    // The column names the saved scan file only: a temporary copy that
    // tallyman reads is gone once the line is written.
    const QString scanField = scanFile.isEmpty() ? QString() : ScanFileField(scanFile, settings);
    const QString input = readFrom.isEmpty() ? scanFile : readFrom;

    TTallymanCSVCall call;
    if (settings.DebugTallyman)
        call.Arguments << QStringLiteral("-v");
    call.Arguments << QStringLiteral("-t") << templateFile << QStringLiteral("-n") << QStringLiteral("-s")
                   << QStringLiteral("CSVScanFile=") + scanField;
    call.Shown = Format(QStringLiteral("-t \"%s\" -n -s CSVScanFile=\"%s\""), {templateFile, scanField});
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
    call.Arguments << QStringLiteral("-o") << outputFile << input;
    call.Shown += Format(QStringLiteral(" -o \"%s\" \"%s\""), {outputFile, input});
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

namespace {

// A file of the process's own, removed when the line is done.
struct TRemoveAfterwards {
    QString path;
    ~TRemoveAfterwards()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

bool WriteTallymanLine(TVerifierServices &verifier, const TCsvTarget &target, const QString &scanFile)
{
    const TVerifierSettings &settings = verifier.Settings();
    const QString &csvFile = target.File;
    const auto tell = [&](const QString &reason) {
        ScanPrompter().Message(
            Format(QStringLiteral("An error occurred whilst creating CSV file %s: %s"), {csvFile, reason}));
        return false;
    };
    QString scan;
    // The temporary scan goes whatever happens below.
    TRemoveAfterwards temporary;
    if (scanFile.isEmpty()) {
        scan = TempScanFileName();
        temporary.path = scan;
        if (!SaveScan(verifier, scan, false, TScanSave::Temporary))
            return false;
    }
    // Tallyman writes the line into a private file of ours; the verifier
    // adds it to the CSV file through the folder it judged and holds, so
    // that the line goes nowhere else whatever the folder's path holds by
    // then, and a run that failed adds nothing.
    TRemoveAfterwards line{PrivateTempFileName(QStringLiteral("csv-line.csv"))};
    if (line.path.isEmpty())
        return tell(QStringLiteral("no private temporary folder could be made"));
    QFile::remove(line.path);
    const QString program = ReportGeneratorProgram();
    const TTallymanCSVCall call =
        BuildTallymanCSVArgs(line.path, scanFile, settings, QFileInfo(program).absolutePath(), ListSeparator(), scan);
    const TCapturedRun run = ExecuteCaptured(program, call.Arguments, CalledRunTimeoutMs());
    if (settings.DebugTallyman)
        ShowCalledRun(program, call.Shown, run.Started ? run.ExitCode : -1, run.Output);
    if (!run.Started) {
        ScanPrompter().Message(Format(QStringLiteral("An error occurred whilst creating CSV file %s via %s %s: %s"),
                                      {csvFile, program, call.Shown, run.ErrorText}));
        return false;
    }
    // A run that failed tells the operator tallyman's own reason (such as
    // an input it could not read), not its command line.
    if (run.TimedOut)
        return tell(Format(QStringLiteral("the report generator gave no answer within %d seconds"),
                           {CalledRunTimeoutMs() / 1000}));
    if (run.Ended)
        return tell(QStringLiteral("the report generator was ended with the verifier"));
    if (run.ExitCode != 0) {
        const QString reason = TallymanReason(run.Output);
        return tell(reason.isEmpty()
                        ? Format(QStringLiteral("the report generator failed (exit code %d)"), {run.ExitCode})
                        : reason);
    }
    qvread::Limits whole;
    whole.maxLine = 0;
    QByteArray bytes;
    QString error;
    if (!ReadFileBytes(line.path, bytes, &error, whole))
        return tell(error);
    // A new CSV file starts with the template's column names; an existing
    // file is only added to.
    QByteArray header;
    if (CsvFileSize(target) < 0)
        ReadFileBytes(QFileInfo(program).absolutePath() + QStringLiteral("/example-csv-headers.txt"), header, nullptr,
                      whole);
    AppendCsv(target, header + bytes);
    return true;
}

}  // namespace

bool WriteCSVViaTallyman(TVerifierServices &verifier, const QString &csvFile, const QString &scanFile)
{
    TCsvTarget target;
    HoldCsvFolder(csvFile, target);
    return WriteTallymanLine(verifier, target, scanFile);
}

bool WriteScanCSV(TVerifierServices &services, const QString &csvFile, const QString &scanFile)
{
    TCsvTarget target;
    HoldCsvFolder(csvFile, target);
    const TVerifierSettings &settings = services.Settings();
    if (settings.CSVviaTallyman)
        return WriteTallymanLine(services, target, scanFile);
    WriteDirectLine(target, scanFile, ReportInputsFor(tessera_data(), &services.Session().PluginResults(), settings),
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
