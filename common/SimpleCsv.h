// The simple CSV file of the verifier: one line of 32 columns per verified
// code. The verifier writes the line itself (its direct route) and the
// report generator gives the same columns as tags for csv-template.txt, so
// both take every value from here and the two routes write the same line.
// The store values the printed and text reports share with the line live
// here too.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <kestrel.h>

// View 0 (the average), the reference scan (scan 1 when the store names
// none); null when the store lacks them.
const scan_analysis *AverageView(const polyscan *store);
const scan_slot *ReferenceSlot(const polyscan *store);

// Bars and spaces of the reference scan's character measurement
// (bar_count - 1), -1 without one.
int BarsAndSpaces(const polyscan *store);

// The store's time in local time, as the short date and time forms.
QString StoreDateText(const polyscan *store, const QLocale &locale);
QString StoreTimeText(const polyscan *store, const QLocale &locale);

// The symbology name of the CSV line's "Code Type" column.
QString CsvSymbologyName(int symbology);

// Reflectances of view 0 as fractions of the reader's calibrated span.
struct TReportProfile {
    double Rmin = 0, Rmax = 0, Threshold = 0, SymbolContrast = 0, ECmin = 0;
    double Modulation = 0, Defects = 0, Decodability = 0, PCS = 0;
    bool HasDecodability = false;
};
TReportProfile ReportProfile(const polyscan *store);

// Per-scan counts of the CSV line (structure by error bits alone, checks,
// margins with state 5 failing).
struct TScanCounts {
    int StructurePass = 0, StructureFail = 0;
    int CheckPass = 0, CheckFail = 0;
    int LeftPass = 0, LeftFail = 0;
    int RightPass = 0, RightFail = 0;
};
TScanCounts CsvScanCounts(const polyscan *store);

// The plug-ins whose results fill the "Product" and "Job Reference" columns.
inline constexpr const char *kProductPlugin = "lookup";
inline constexpr const char *kJobReferencePlugin = "JobRef";

// The 32 column names, in order.
const QStringList &CsvColumnNames();
// The report generator's tag of a column: "CSV" and the column name's
// letters and digits ("CSVBarsSpaces" for "Bars + Spaces").
QString SimpleCsvTag(int column);

// What the line takes besides the store: the two plug-in outputs as shown,
// the Filename column, and the grades as letter and number (the ANSI
// standard) or as the number alone.
struct TSimpleCsvInputs {
    QString Product;
    QString JobReference;
    QString ScanFile;
    bool AnsiGrades = true;
    QLocale Locale = QLocale::system();
};

// The 32 values of the line, as they stand before quoting and the formula
// rule.
QStringList SimpleCsvValues(const polyscan *store, const TSimpleCsvInputs &inputs);
// True for the text columns that the line encloses in double quotes.
bool SimpleCsvQuoted(int column);
// A value as its column writes it: the whole numbers as they are, every
// other cell through the suite's formula rule, the text columns quoted
// (inner double quotes doubled).
QString SimpleCsvCell(int column, const QString &value);
// The line of the values, separated by separator and ended by CR LF.
QString SimpleCsvLine(const QStringList &values, QChar separator);
