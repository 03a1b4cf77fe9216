#include "printing.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "Execute.h"
#include "SafeSave.h"
#include "ScanUtils.h"
#include "TextFormat.h"
#include "Win1252.h"
#include "scancsv.h"
#include "scanfiles.h"
#include "tallymanutils.h"
#include "scanprompter.h"
#include "settings.h"
#include "verifierservices.h"
#include "viewprinting.h"

namespace {

// Windows' numbers for a print request that found no file and one that
// found no program to print with, kept so that the message reads as it
// always has.
constexpr int kShellFileNotFound = 2;
constexpr int kShellNoAssociation = 31;
// The report generator could not be started: there is no exit code.
constexpr int kNotStarted = -1;

QString ExceptionText(const std::exception &e)
{
    return Win1252ToString(e.what());
}

// The message handler a document's start holds Qt's warnings back from.
QtMessageHandler heldBackFrom = nullptr;

void HoldBackPainterStart(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QPainter::begin")))
        return;
    if (heldBackFrom)
        heldBackFrom(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}

void RunPainter(const std::function<void(QPainter &, QPrinter &)> &painter, QPainter &canvas, QPrinter &printer)
{
    if (painter)
        painter(canvas, printer);
}

void NewPage(QPrinter &printer)
{
    if (!printer.newPage())
        throw std::runtime_error("The printer could not start a new page");
}

// The standard report, profile and dimensional analysis pages on the open
// document.
void DrawPages(QPainter &canvas, QPrinter &printer, const TVerifierSettings &settings)
{
    const TPrintPainters &painters = PrintPainters();
    if (settings.PrintReport) {
        RunPainter(painters.StandardReport, canvas, printer);
        if (settings.PrintProfile || settings.PrintDimensional)
            NewPage(printer);
    }
    if (settings.PrintProfile) {
        RunPainter(painters.Profile, canvas, printer);
        if (settings.PrintDimensional)
            NewPage(printer);
    }
    if (settings.PrintDimensional)
        RunPainter(painters.DimensionalAnalysis, canvas, printer);
}

// The pages on one document. The painter's destructor ends the document
// however the drawing ends.
void PrintPages(QPrinter &printer, const TVerifierSettings &settings)
{
    QPainter canvas;
    BeginPrinterDocument(canvas, printer);
    DrawPages(canvas, printer, settings);
}

// The pages and then the traditional report on one document, for a file:
// a page that fails is told and the traditional report still follows, as
// it does on a printer. What the traditional report raises reaches the
// caller.
bool PrintOneDocument(QPrinter &printer, const TVerifierSettings &settings, bool pages, bool traditional)
{
    QPainter canvas;
    try {
        BeginPrinterDocument(canvas, printer);
    } catch (const std::exception &e) {
        TellPrintFailure(ExceptionText(e));
        return false;
    }
    bool printed = true;
    if (pages) {
        try {
            DrawPages(canvas, printer, settings);
        } catch (const std::exception &e) {
            TellPrintFailure(ExceptionText(e));
            printed = false;
        }
    }
    if (traditional) {
        if (pages)
            NewPage(printer);
        PrintPainters().TraditionalReport(canvas, printer);
    }
    return printed;
}

// The document of a print to a file, held in memory and then saved whole
// through the save routine: Qt writes a PDF straight into the chosen file
// and tells nothing of a write that failed, so a full disk left a cut-off
// file in the old one's place. The printer's file is put back afterwards,
// however the printing ends; what the traditional report raises reaches
// the caller, and nothing is saved then.
bool PrintOneFile(QPrinter &printer, const TVerifierSettings &settings, bool pages, bool traditional)
{
    const QString target = printer.outputFileName();
    const int memory = ::memfd_create("qelvar-print", MFD_CLOEXEC);
    if (memory < 0) {
        TellPrintFailure(
            Format(QStringLiteral("Could not write \"%s\": %s"), {target, QString::fromLocal8Bit(std::strerror(errno))}));
        return false;
    }
    struct TPutBack {
        QPrinter &printer;
        QString file;
        QPrinter::OutputFormat format;
        int memory;
        ~TPutBack()
        {
            printer.setOutputFileName(file);
            if (printer.outputFormat() != format)
                printer.setOutputFormat(format);
            ::close(memory);
        }
    } putBack{printer, target, printer.outputFormat(), memory};
    printer.setOutputFileName(QStringLiteral("/proc/self/fd/%1").arg(memory));
    printer.setOutputFormat(QPrinter::PdfFormat);
    const bool printed = PrintOneDocument(printer, settings, pages, traditional);

    QByteArray document;
    struct stat status {};
    if (::fstat(memory, &status) == 0 && status.st_size > 0) {
        document.resize(static_cast<qsizetype>(status.st_size));
        qsizetype got = 0;
        while (got < document.size()) {
            const ssize_t n = ::pread(memory, document.data() + got, static_cast<size_t>(document.size() - got), got);
            if (n <= 0)
                break;
            got += n;
        }
        document.truncate(got);
    }
    // A document that never began was told already.
    if (document.isEmpty())
        return false;
    // Only a whole PDF takes the old file's place.
    if (!document.trimmed().endsWith("%%EOF")) {
        TellPrintFailure(Format(QStringLiteral("Could not write \"%s\": the document was not finished"), {target}));
        return false;
    }
    QString error;
    if (!SaveFileBytes(target, document, &error)) {
        TellPrintFailure(error);
        return false;
    }
    return printed;
}

bool AnyPageKind(const TVerifierSettings &settings)
{
    return settings.PrintReport || settings.PrintProfile || settings.PrintDimensional;
}

// Puts a widget's enabled state back when printing ends, however it ends.
class TDisabledMeanwhile {
public:
    explicit TDisabledMeanwhile(QAction *action) : action_(action), was_(action && action->isEnabled())
    {
        if (action_)
            action_->setEnabled(false);
    }
    ~TDisabledMeanwhile()
    {
        if (action_)
            action_->setEnabled(was_);
    }
    TDisabledMeanwhile(const TDisabledMeanwhile &) = delete;
    TDisabledMeanwhile &operator=(const TDisabledMeanwhile &) = delete;

private:
    QAction *action_;
    bool was_;
};

QStringList CustomReportArguments(const QString &templateFile, const QString &extension, const QString &scanFile,
                                  bool debug)
{
    QStringList arguments;
    if (debug)
        arguments << QStringLiteral("-v");
    arguments << QStringLiteral("-t") << templateFile << QStringLiteral("-e") << extension << scanFile;
    return arguments;
}

// The report generator's output: the scan file's name with the extension in
// place of its own, the dot added when the setting leaves it out (as the
// generator itself does).
QString CustomReportOutputFile(const QString &scanFile, const QString &extension)
{
    const qsizetype slash = scanFile.lastIndexOf(u'/');
    const qsizetype dot = scanFile.lastIndexOf(u'.');
    const QString stem = dot > slash ? scanFile.left(dot) : scanFile;
    if (extension.isEmpty() || extension.startsWith(u'.'))
        return stem + extension;
    return stem + u'.' + extension;
}

// How the run is shown when debugging: the command line as the operator
// would type it.
QString ShownArguments(const TVerifierSettings &settings, const QString &scanFile)
{
    QString text = Format(QStringLiteral("-t \"%s\" -e %s \"%s\""),
                          {settings.TallymanReportTemplate, settings.TallymanOutputFileExt, scanFile});
    if (settings.DebugTallyman)
        text.prepend(QStringLiteral("-v "));
    return text;
}

// Hands the output file to the system's print command. The file is removed
// only once the command has taken it; false when the command did not take it.
bool PrintOutputFile(const QString &output)
{
    int result = 0;
    int lastError = 0;
    if (!QFile::exists(output)) {
        result = kShellFileNotFound;
        lastError = ENOENT;
    } else {
        const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
        const TCapturedRun run = lp.isEmpty() ? TCapturedRun{} : ExecuteCaptured(lp, {output});
        if (!run.Started) {
            result = kShellNoAssociation;
            lastError = ENOENT;
        } else if (run.ExitCode != 0) {
            result = run.ExitCode;
        }
    }
    if (result != 0) {
        ScanPrompter().Message(
            Format(QStringLiteral("ShellExecute(0, 'print', %s...) failed: %d, %d"), {output, result, lastError}));
        return false;
    }
    ScanPrompter().Message(Format(QStringLiteral("Printing custom report via \"%s\""), {output}));
    QFile::remove(output);
    return true;
}

}  // namespace

TPrintPainters &PrintPainters()
{
    static TPrintPainters painters;
    return painters;
}

QPrinter &VerifierPrinter()
{
    // The printer goes with the event loop: the platform's print support
    // must still be there when it is taken down.
    static std::unique_ptr<QPrinter> printer;
    if (!printer) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { printer.reset(); });
    }
    return *printer;
}

const char *const kNoPrinterText = "No printer is set up: README.md, \"Printing, sounds, charts, mail and updates\", "
                                   "shows how to add one to CUPS (lpadmin)";

bool PrinterMissing(const QPrinter &printer)
{
    return printer.printerName().isEmpty() && printer.outputFileName().isEmpty();
}

void BeginPrinterDocument(QPainter &painter, QPrinter &printer)
{
    if (PrinterMissing(printer))
        throw std::runtime_error(kNoPrinterText);
    heldBackFrom = qInstallMessageHandler(HoldBackPainterStart);
    const bool begun = painter.begin(&printer);
    qInstallMessageHandler(heldBackFrom);
    heldBackFrom = nullptr;
    if (!begun)
        throw std::runtime_error("The printer could not start the document");
}

QString PrintJobTitle()
{
    const polyscan *store = tessera_data();
    const char_array *text = store && store->views ? store->views[0].text : nullptr;
    return QStringLiteral("Barcode Verification Report") + QStringLiteral(" - ") + CountedTextToVisible(text, false);
}

void TellPrintFailure(const QString &reason)
{
    ScanPrompter().Message(QStringLiteral("Sorry, an error occurred whilst trying to print:\n") + reason);
}

bool PrintScanDocuments(TVerifierServices &services)
{
    const TVerifierSettings &settings = services.Settings();
    QPrinter &printer = VerifierPrinter();
    printer.setDocName(PrintJobTitle());
    bool printed = true;
    const bool traditional = settings.PrintTraditional && PrintPainters().TraditionalReport;
    if (AnyPageKind(settings) || traditional) {
        if (PrinterMissing(printer)) {
            // Said once for all the documents that go to the printer.
            TellPrintFailure(QString::fromLatin1(kNoPrinterText));
            printed = false;
        } else if (!printer.outputFileName().isEmpty()) {
            printed = PrintOneFile(printer, settings, AnyPageKind(settings), traditional);
        } else {
            if (AnyPageKind(settings)) {
                try {
                    PrintPages(printer, settings);
                } catch (const std::exception &e) {
                    TellPrintFailure(ExceptionText(e));
                    printed = false;
                }
            }
            if (traditional)
                PrintPaintedDocument(printer, PrintPainters().TraditionalReport);
        }
    }
    if (settings.CustomReport && !PrintCustomReport(services))
        printed = false;
    return printed;
}

bool PrintCommand(TVerifierServices &services, QAction *printAction, const TPrinterDialogStep &dialog)
{
    const polyscan *store = tessera_data();
    if (!store || store->count == 0)
        return false;
    TDisabledMeanwhile disabled(printAction);
    QPrinter &printer = VerifierPrinter();
    if (AnyPageKind(services.Settings())) {
        const bool accepted =
            dialog ? dialog(printer) : QPrintDialog(&printer, services.Windows.Main).exec() == QDialog::Accepted;
        if (!accepted)
            return false;
        if (printer.copyCount() == 0)
            printer.setCopyCount(1);
    }
    try {
        PrintScanDocuments(services);
    } catch (const std::exception &e) {
        // What the traditional report's own document raises reaches the
        // operator as the program reports any other failure.
        ScanPrompter().Message(ExceptionText(e));
    }
    return true;
}

void PrinterSetup(QWidget *parent, const TPrinterSetupStep &dialog)
{
    try {
        QPrinter &printer = VerifierPrinter();
        if (dialog) {
            dialog(printer);
        } else {
            // The printer and its page, chosen for later prints; the print
            // dialog would offer to print, and there is nothing to print here.
            QPageSetupDialog setup(&printer, parent);
            setup.exec();
        }
    } catch (const std::exception &e) {
        ScanPrompter().Message(QStringLiteral("Sorry, something went wrong trying to set up the printer.")
                               + QStringLiteral(":") + u'\n' + ExceptionText(e));
    }
}

bool PrintCustomReport(TVerifierServices &verifier)
{
    const TVerifierSettings &settings = verifier.Settings();
    const QString scanFile = TempScanFileName();
    // The temporary scan goes whatever happens below.
    struct TRemoveAfterwards {
        QString path;
        ~TRemoveAfterwards() { QFile::remove(path); }
    } removeScan{scanFile};
    if (!SaveScan(verifier, scanFile, false, TScanSave::Temporary))
        return false;

    const QString program = ReportGeneratorProgram();
    const TCapturedRun run =
        ExecuteCaptured(program,
                        CustomReportArguments(settings.TallymanReportTemplate, settings.TallymanOutputFileExt, scanFile,
                                              settings.DebugTallyman),
                        CalledRunTimeoutMs());
    // A generator that failed (or hung) made no report worth printing; one
    // whose script failed wrote the whole report, without what the script
    // gives, which is printed with the script's failure said.
    const bool whole = run.Started && !run.TimedOut && (run.ExitCode == 0 || run.ExitCode == kScriptFailedExit);
    bool printed = false;
    if (whole)
        printed = PrintOutputFile(CustomReportOutputFile(scanFile, settings.TallymanOutputFileExt));
    else
        ScanPrompter().Message(
            Format(QStringLiteral("%s failed (%d)!"), {program, run.Started ? run.ExitCode : kNotStarted}));
    if (whole && run.ExitCode == kScriptFailedExit)
        ScanPrompter().Message(Format(QStringLiteral("A script of the custom report failed: %s"),
                                      {TallymanReason(run.Output)}));
    if (settings.DebugTallyman)
        ShowCalledRun(program, ShownArguments(settings, scanFile), run.Started ? run.ExitCode : kNotStarted,
                      run.Output);
    return printed;
}
