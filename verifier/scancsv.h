// The simple CSV file: one line per verified code, written by the verifier
// itself (the direct line) or by the report generator with the CSV
// template. TScanCSVForm keeps its place among the verifier's windows; the
// work is done by the functions below.
#pragma once

class TVerifierServices;

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "SimpleCsv.h"
#include "reportvalues.h"

class TVerifierSettings;

class TScanCSVForm : public QWidget {
public:
    explicit TScanCSVForm(QWidget *parent = nullptr) : QWidget(parent, Qt::Window)
    {
        setObjectName(QStringLiteral("ScanCSVForm"));
    }
};

// The locale's list separator: ";" where the decimal separator is a comma,
// else ",".
QChar ListSeparator(const QLocale &locale = QLocale::system());

// The header line and one line of the direct route, each ended by CR LF.
QString CsvHeaderLine(QChar separator);
QString CsvLineText(const TReportInputs &inputs, const TVerifierSettings &settings, const QString &scanFile,
                    QChar separator);

// Opens or creates the file, writes the header when it is empty, then the
// line, added whole through the file's folder held (another operator's
// folder refused with its owner). Throws std::runtime_error when the file
// cannot be opened or written.
void WriteDirectCSV(const QString &csvFile, const QString &scanFile, const TReportInputs &inputs,
                    const TVerifierSettings &settings, QChar separator);

// The report generator's arguments for one CSV line written to
// `outputFile` (a private file of the verifier's, which adds the line to
// the CSV file itself), and the same as the text shown when debugging.
struct TTallymanCSVCall {
    QStringList Arguments;
    QString Shown;
};
// The separator and the grading standard reach the template as the user
// tags CSVSep and CSVGrades=ISO where they differ from its defaults (a
// comma, grades with their letters). scanFile is the saved scan file the
// line names (empty: none, as the direct line); tallyman reads readFrom
// when given (a temporary copy of the unsaved store), else scanFile.
TTallymanCSVCall BuildTallymanCSVArgs(const QString &outputFile, const QString &scanFile,
                                      const TVerifierSettings &settings, const QString &programFolder,
                                      QChar separator = u',', const QString &readFrom = QString());

// Tallyman's own reason for a failed run: its messages (one a line on its
// standard error), without the trace lines of -v.
QString TallymanReason(const QByteArray &output);

// The report generator's route: the scan saved to a private temporary file
// when none is given, the generator run (bounded in time) to write the line
// into a private file, its failure reported with the generator's own
// reason, its call shown in the text window when debugging; the line added
// to the CSV file (after the example header file's names when the file is
// new) as the direct line is, and nothing added when the run failed. True
// when the line was written; throws as WriteDirectCSV when the CSV file
// cannot take it.
bool WriteCSVViaTallyman(TVerifierServices &services, const QString &csvFile, const QString &scanFile);

// The route the settings choose, for the current store and summary view;
// true when the line was written (a CSV file that cannot take it throws).
bool WriteScanCSV(TVerifierServices &services, const QString &csvFile, const QString &scanFile);

// The Write to CSV command: the CSV file of the settings, the current scan
// file; nothing without scans or without a CSV file. The text for the main
// window's status bar when the line was written (where it went), else
// empty (a failure was told the operator).
QString WriteToCSVCommand(TVerifierServices &services, const QString &currentScanFile);
