// The files a job leaves in its folder: the CSV line of each evaluated code,
// the HTML summary of the run and the notes. Texts are written in UTF-8
// (the summary says so in its head) with CR LF line ends; no program reads
// them back: they are for people and their spreadsheets.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The grid's header: the nine result columns, one per plug-in, "Filename".
QStringList GridHeader(const QStringList &pluginNames);
// The grid's header and the 25 measurement columns of the CSV file.
QStringList CsvHeader(const QStringList &pluginNames);

// One CSV cell. A cell that a spreadsheet would run as a formula gets a
// leading apostrophe (the suite's one rule, SpreadsheetSafeCell); then a
// cell holding a blank, a comma, a double quote or a control character is
// enclosed in double quotes with its double quotes doubled.
QString CsvCell(const QString &cell);
// The row as one CSV line ending with CR LF, in UTF-8.
QByteArray CsvLine(const QStringList &row);

// "0 (0%)" without codes, else "%d (%.1f%%)".
QString ShareText(int count, int codes);

struct TJobSummary {
    QString jobName;
    int labels = 0;
    int codes = 0;
    int passed = 0;
    int failed = 0;
    QString startTime;  // "yyyy-mm-dd hh:nn:ss"
    QString endTime;
    QStringList notes;  // empty: no notes
};

// The summary page, one item a line.
QByteArray SummaryHtml(const TJobSummary &summary);

// Text made safe inside HTML.
QString HtmlEscaped(const QString &text);

// The CSV file of a run.
class TJobCsv {
public:
    // Creates <folder><job>.csv with its header, in place of the file of an
    // earlier run (the "default" job's, whose folder every such run shares).
    bool Open(const QString &path, const QStringList &header);
    // Adds one line, whole, to the file (written through to the disk);
    // false (and ErrorText) when it could not be added: then the file is
    // as it was before.
    bool Append(const QStringList &row);
    void Close() { open_ = false; }
    // The reason of the last failure, e.g. "No space left on device".
    QString ErrorText() const { return error_; }

private:
    QString path_;
    QString error_;
    bool open_ = false;
};

// Writes the bytes as the whole file; false with *error on failure.
bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error);
// The notes lines, each ended by CR LF, as the whole file.
bool WriteNotes(const QString &path, const QStringList &notes, QString *error);
