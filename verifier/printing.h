// Printing the current scan store: the printed documents in their order
// (PrintScanDocuments), the Print command with its printer dialog,
// printer setup, and the custom report that the report generator makes and
// the system's print command prints.
//
// The pages themselves belong to the views that own them (standard report,
// profile, dimensional analysis, traditional analysis); each registers its
// painter in PrintPainters(). A page kind whose painter is not set prints an
// empty page in its place, so the document keeps its shape.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "calledrun.h"

class QAction;
class QPainter;
class QPrinter;
class QWidget;
class TVerifierServices;

struct TPrintPainters {
    // Each draws on the open printer document, starting on a fresh page.
    // The dimensional analysis may start further pages of its own.
    std::function<void(QPainter &, QPrinter &)> StandardReport;
    std::function<void(QPainter &, QPrinter &)> Profile;
    std::function<void(QPainter &, QPrinter &)> DimensionalAnalysis;
    // The traditional analysis report: a document of its own on a printer,
    // the last pages of the one document on a file (see
    // PrintScanDocuments); drawn from a fresh page, with pages of its own.
    std::function<void(QPainter &, QPrinter &)> TraditionalReport;
};
TPrintPainters &PrintPainters();

// The printer everything is printed on: the one the printer setup and the
// printer dialog choose. Needs the application object.
QPrinter &VerifierPrinter();

// "Barcode Verification Report - " and view 0's visible text.
QString PrintJobTitle();

// Nothing to print on: no printer is set up (Qt then falls back to a PDF
// document) and no file was chosen to print to.
bool PrinterMissing(const QPrinter &printer);
// What the operator is told then: that no printer is set up, and where
// README shows how to set one up.
extern const char *const kNoPrinterText;
// The operator's message of a print that failed, with its reason.
void TellPrintFailure(const QString &reason);
// Begins a document on the printer, or throws what keeps it from starting
// (kNoPrinterText without a printer). Qt's own warning of a start that
// failed is held back: the operator is told in the verifier's words.
void BeginPrinterDocument(QPainter &painter, QPrinter &printer);

// The printer dialog of the Print command: true when the operator prints.
using TPrinterDialogStep = std::function<bool(QPrinter &)>;
// The printer setup dialog; it may throw to report a failure.
using TPrinterSetupStep = std::function<void(QPrinter &)>;

// The documents of the store as the settings choose them, on the verifier's
// printer: the pages, the traditional report and the custom report. False
// when one of them failed (the operator was told why). Printed to a file
// (the print dialog's "Print to File (PDF)"), the pages and the traditional
// report are one document, in that order: a second document would write
// over the first. That document replaces the file only whole, through the
// save routine: a failed save (a full disk) keeps the earlier file and is
// told with its reason.
bool PrintScanDocuments(TVerifierServices &services);

// The Print command: nothing without scans; printAction (may be null) is
// disabled meanwhile. When a page kind is chosen the printer dialog comes
// first (an empty step shows QPrintDialog), over the main window. False
// when nothing was printed.
bool PrintCommand(TVerifierServices &services, QAction *printAction, const TPrinterDialogStep &dialog = {});

// The Printer Setup command: the printer and page setup dialog (an empty
// step shows QPageSetupDialog); it prints nothing.
void PrinterSetup(QWidget *parent, const TPrinterSetupStep &dialog = {});

// The custom report: the store saved to a temporary scan file, the report
// generator run on it with [Preferences] TallymanReportTemplate and
// TallymanOutputFileExt, and its output handed to the print command "lp".
// False when no report reached the print command.
bool PrintCustomReport(TVerifierServices &services);
