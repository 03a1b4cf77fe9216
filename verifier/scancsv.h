// The simple CSV file: one line per verified code, written by the verifier
// itself (the direct line) or by the report generator with the CSV
// template. TScanCSVForm keeps its place among the verifier's windows; the
// work is done by the functions below.
#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "reportvalues.h"

class TVerifierSettings;

class TScanCSVForm : public QWidget {
public:
    explicit TScanCSVForm(QWidget *parent = nullptr) : QWidget(parent, Qt::Window)
    {
        setObjectName(QStringLiteral("ScanCSVForm"));
    }
};

// The 32 column names of the direct line.
const QStringList &CsvColumnNames();

// The locale's list separator: ";" where the decimal separator is a comma,
// else ",".
QChar ListSeparator(const QLocale &locale = QLocale::system());

// The header line and one line of the direct route, each ended by CR LF.
QString CsvHeaderLine(QChar separator);
QString CsvLineText(const TReportInputs &inputs, const TVerifierSettings &settings, const QString &scanFile,
                    QChar separator);

// Opens or creates the file, writes the header when it is empty, then the
// line. Throws std::runtime_error when the file cannot be opened.
void WriteDirectCSV(const QString &csvFile, const QString &scanFile, const TReportInputs &inputs,
                    const TVerifierSettings &settings, QChar separator);

// The report generator's arguments for one CSV line, and the same as the
// text shown when debugging. Copies the example header file to a CSV file
// that does not exist yet.
struct TTallymanCSVCall {
    QStringList Arguments;
    QString Shown;
};
TTallymanCSVCall BuildTallymanCSVArgs(const QString &csvFile, const QString &scanFile, const TVerifierSettings &settings,
                                     const QString &programFolder);

// The report generator's route: the scan saved to a private temporary file
// when none is given, the generator run (bounded in time), its failure
// reported, its call shown in the text window when debugging.
void WriteCSVViaTallyman(const QString &csvFile, const QString &scanFile);

// The route the settings choose, for the current store and summary view.
void WriteScanCSV(const QString &csvFile, const QString &scanFile);

// The Write to CSV command: the CSV file of the settings, the current scan
// file; nothing without scans or without a CSV file.
void WriteToCSVCommand(const QString &currentScanFile);
