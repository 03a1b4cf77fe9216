#include "scancsv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include "CommaText.h"
#include "Execute.h"
#include "SafeSave.h"
#include "ScanUtils.h"
#include "TextFormat.h"
#include "Win1252.h"
#include "configure.h"
#include "forms.h"
#include "printing.h"
#include "scanfiles.h"
#include "scanroad.h"
#include "settings.h"
#include "summary.h"
#include "textfile.h"

namespace {

// The report generator writes one line; a minute is far beyond what that
// takes, and a hung run must not hold the scan road for ever.
constexpr int kTallymanTimeoutMs = 60000;

// Every cell but the whole numbers goes through the suite's formula rule
// (a decoded text, a plug-in output or a file name is data, and a measure
// formatted from a real number may read "-nan"), as csv-template.txt does
// through TMCsvSafe, so that both routes write the same line.
QString Cell(const QString &text)
{
    return SpreadsheetSafeCell(text);
}

QString Quoted(const QString &text)
{
    QString doubled = Cell(text);
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

QString ScanFileField(const QString &scanFile, const TVerifierSettings &settings)
{
    return settings.StoreDataPathEnabled() ? scanFile : QFileInfo(scanFile).fileName();
}

QString ExceptionText(const std::exception &e)
{
    return Win1252ToString(e.what());
}

} // namespace

const QStringList &CsvColumnNames()
{
    static const QStringList names = {
        QStringLiteral("Code"), QStringLiteral("Product"), QStringLiteral("Job Reference"), QStringLiteral("Filename"),
        QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Aperture"), QStringLiteral("Wavelength"),
        QStringLiteral("Number of Scans"), QStringLiteral("Code Type"), QStringLiteral("Bars + Spaces"),
        QStringLiteral("Average Grade"), QStringLiteral("Average Gain"), QStringLiteral("Tolerance"),
        QStringLiteral("W:N Ratio/Mag"), QStringLiteral("Structure Pass"), QStringLiteral("Structure Fail"),
        QStringLiteral("Check Digit Pass"), QStringLiteral("Check Digit Fail"), QStringLiteral("Left Margin Pass"),
        QStringLiteral("Left Margin Fail"), QStringLiteral("Right Margin Pass"), QStringLiteral("Right Margin Fail"),
        QStringLiteral("Min Reflectance"), QStringLiteral("Max Reflectance"), QStringLiteral("Threshold"),
        QStringLiteral("Symbol Contrast"), QStringLiteral("Minimum Edge Contrast"), QStringLiteral("Modulation"),
        QStringLiteral("Defects"), QStringLiteral("PCS"), QStringLiteral("Decodability")};
    return names;
}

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
    const polyscan *store = inputs.Store;
    const scan_analysis *view = AverageView(store);
    const traditional_params *trad = view ? view->traditional : nullptr;
    const reader_record *reader = store ? store->reader : nullptr;
    const int symbology = ViewSymbology(view);
    const double x = trad ? trad->x_dimension : 0.0;

    QString ratio;
    if (symbology == SYMB_EAN)
        ratio = Format(QStringLiteral("%.1f%%"), {x / 3.3});
    else if (symbology != SYMB_C128)
        ratio = Format(QStringLiteral("%3.1f."), {trad ? static_cast<double>(trad->ratio) : 0.0});

    const TScanCounts counts = CsvScanCounts(store);
    const TReportProfile p = ReportProfile(store);
    const QStringList cells = {
        Quoted(CountedTextToVisible(view ? view->text : nullptr, false)),
        Quoted(PluginOutput(inputs.Items, QStringLiteral("lookup"))),
        Quoted(PluginOutput(inputs.Items, QString::fromLatin1(kJobReferencePlugin))),
        Quoted(ScanFileField(scanFile, settings)),
        Quoted(StoreDateText(store, inputs.Locale)),
        Quoted(StoreTimeText(store, inputs.Locale)),
        Format(QStringLiteral("%d"), {view ? static_cast<int>(view->aperture) : 0}),
        Format(QStringLiteral("%d"), {reader ? static_cast<int>(reader->Wavelength) : 0}),
        Format(QStringLiteral("%d"), {store ? static_cast<int>(store->count) : 0}),
        Quoted(CsvSymbologyName(symbology)),
        Format(QStringLiteral("%d"), {BarsAndSpaces(store)}),
        Cell(settings.GradeText(1, OverallGrade(view))),
        Cell(Format(QStringLiteral("%3.0f"), {trad ? trad->bar_gain * 100.0 : 0.0})),
        Cell(Format(QStringLiteral("%4.1f"), {trad ? trad->print_tolerance * 100.0 : 0.0})),
        Cell(ratio),
        QString::number(counts.StructurePass),
        QString::number(counts.StructureFail),
        QString::number(counts.CheckPass),
        QString::number(counts.CheckFail),
        QString::number(counts.LeftPass),
        QString::number(counts.LeftFail),
        QString::number(counts.RightPass),
        QString::number(counts.RightFail),
        Cell(Format(QStringLiteral("%2.0f"), {p.Rmin * 100})),
        Cell(Format(QStringLiteral("%2.0f"), {p.Rmax * 100})),
        Cell(Format(QStringLiteral("%2.0f"), {p.Threshold * 100})),
        Cell(Format(QStringLiteral("%2.0f"), {p.SymbolContrast * 100 - 0.5})),
        Cell(Format(QStringLiteral("%2.0f"), {p.ECmin * 100 - 0.5})),
        Cell(Format(QStringLiteral("%2.0f"), {p.Modulation * 100 - 0.5})),
        Cell(Format(QStringLiteral("%2.0f"), {p.Defects * 100 + 0.5})),
        Cell(Format(QStringLiteral("%2.0f"), {p.PCS * 100})),
        Cell(Format(QStringLiteral("%2.0f"), {p.Decodability * 100 - 0.5})),
    };
    return cells.join(separator) + QStringLiteral("\r\n");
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
                                      const TVerifierSettings &settings, const QString &programFolder)
{
    const QString folder = programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';
    const QString templateFile = folder + QStringLiteral("csv-template.txt");
    const QString scanField = ScanFileField(scanFile, settings);
    // A new CSV file starts with the template's column names; an existing
    // file is never overwritten.
    if (!QFileInfo::exists(csvFile))
        CopyFileBytes(folder + QStringLiteral("example-csv-headers.txt"), csvFile);

    TTallymanCSVCall call;
    if (settings.DebugTallyman)
        call.Arguments << QStringLiteral("-v");
    call.Arguments << QStringLiteral("-t") << templateFile << QStringLiteral("-a") << QStringLiteral("-n")
                   << QStringLiteral("-s") << QStringLiteral("CSVScanFile=") + scanField << QStringLiteral("-o")
                   << csvFile << scanFile;
    call.Shown = Format(QStringLiteral("-t \"%s\" -a -n -s CSVScanFile=\"%s\" -o \"%s\" \"%s\""),
                        {templateFile, scanField, csvFile, scanFile});
    if (settings.DebugTallyman)
        call.Shown.prepend(QStringLiteral("-v "));
    return call;
}

void WriteCSVViaTallyman(const QString &csvFile, const QString &scanFile)
{
    const TVerifierSettings &settings = ConfigureDlg->Settings;
    QString scan = scanFile;
    // The temporary scan goes whatever happens below.
    struct TRemoveAfterwards {
        QString path;
        ~TRemoveAfterwards()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } temporary;
    if (scan.isEmpty()) {
        scan = TempScanFileName();
        temporary.path = scan;
        if (!SaveScan(scan, false))
            return;
    }
    const QString program = ReportGeneratorProgram();
    const TTallymanCSVCall call = BuildTallymanCSVArgs(csvFile, scan, settings, QFileInfo(program).absolutePath());
    const TCapturedRun run = ExecuteCaptured(program, call.Arguments, kTallymanTimeoutMs);
    QString failure;
    if (!run.Started)
        failure = run.ErrorText;
    else if (run.TimedOut)
        failure = Format(QStringLiteral("no answer within %d seconds"), {kTallymanTimeoutMs / 1000});
    else if (run.ExitCode != 0)
        failure = Format(QStringLiteral("returned %d"), {run.ExitCode});
    if (settings.DebugTallyman)
        ShowCalledRun(program, call.Shown, run.Started ? run.ExitCode : -1, run.Output);
    if (!failure.isEmpty())
        ScanPrompter().Message(Format(QStringLiteral("An error occurred whilst creating CSV file %s via %s %s: %s"),
                                      {csvFile, program, call.Shown, failure}));
}

void WriteScanCSV(const QString &csvFile, const QString &scanFile)
{
    const TVerifierSettings &settings = ConfigureDlg->Settings;
    if (settings.CSVviaTallyman) {
        WriteCSVViaTallyman(csvFile, scanFile);
        return;
    }
    WriteDirectCSV(csvFile, scanFile, ReportInputsFromSummary(tessera_data(), SummaryForm, settings), settings, ListSeparator());
}

void WriteToCSVCommand(const QString &currentScanFile)
{
    const QString csvFile = ConfigureDlg->Settings.AutoSaveFile;
    const polyscan *store = tessera_data();
    if (csvFile.isEmpty() || !store || store->count == 0)
        return;
    try {
        WriteScanCSV(csvFile, currentScanFile);
    } catch (const std::exception &e) {
        ScanPrompter().Message(ExceptionText(e));
    }
}
