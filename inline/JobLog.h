// The files a job leaves in its folder: the CSV line of each evaluated code,
// the HTML summary of the run and the notes. Texts are written in UTF-8
// (the summary says so in its head) with CR LF line ends; no program reads
// them back: they are for people and their spreadsheets.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "heldfolder.h"

// The permission bits of every file a job writes into its folder (CSV
// file, summary, notes, scan sets), whatever the umask: the operator's
// alone to change, as the folder is (JobFolders.h).
inline constexpr int kJobFileMode = 0644;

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

// Times of one kind within a run (the line's silences, its pauses): their
// sum in seconds, how many, and the longest with its start and end.
struct TTimeSpans {
    int seconds = 0;
    int count = 0;
    int longest = 0;
    QString longestFrom, longestTo;  // "yyyy-mm-dd hh:nn:ss"
    void Add(const QDateTime &from, const QDateTime &to);
};
// "45 s, from ... to ..." for one, else "1 min 2 s in 3 times; the longest
// 45 s, from ... to ..."; empty for none.
QString TimeSpansText(const TTimeSpans &spans);
// Whole seconds from one time to a later one, as their stamps read (the
// seconds each shows, not the milliseconds between them); 0 for an unset
// start, or a clock set back meanwhile.
int SecondsBetween(const QDateTime &from, const QDateTime &to);
// "yyyy-mm-dd hh:nn:ss", as the summary gives times.
QString SummaryStamp(const QDateTime &time);

// Adds a code to ranges of codes (first to last) that grow in order.
void AddCode(std::vector<std::pair<int, int>> &ranges, int code);

struct TJobSummary {
    QString jobName;
    int labels = 0;
    int codes = 0;
    int passed = 0;
    int failed = 0;
    QString startTime;  // "yyyy-mm-dd hh:nn:ss"
    QString endTime;
    QStringList notes;  // empty: no notes
    // Codes whose CSV lines the file lacks (a full disk), and the ranges of
    // their codes, first to last, in order.
    int missingRows = 0;
    std::vector<std::pair<int, int>> missingCodes;
    // The times the line sent nothing (no scan for at least
    // kSilenceSeconds, TSilences).
    TTimeSpans silences;
    // The times the job was paused (the last up to the job's end when it
    // ended paused), and how many of them a remote command began.
    TTimeSpans pauses;
    int remotePauses = 0;
    // Codes the duplicates database could not check (each failed with
    // "Database Error"), the ranges of their codes and why.
    int uncheckedCodes = 0;
    std::vector<std::pair<int, int>> uncheckedRanges;
    QString uncheckedReason;
    // Since when the codes checked for duplicates go back (a start empties
    // the default database); empty without duplicate checking or unknown.
    QString duplicatesSince;
    // Labels that passed with no readable code, and the ranges of their
    // numbers.
    int labelsWithoutCode = 0;
    std::vector<std::pair<int, int>> labelsWithoutCodeRanges;
};

// A line that sends no scan for this long has stopped: the status and the
// summary say so.
inline constexpr int kSilenceSeconds = 5;
// "45 s", "1 min 2 s", "2 h 0 min 5 s".
QString DurationText(int seconds);
// What the summary says of the times the line sent nothing; empty when
// there were none.
QString SilenceText(const TJobSummary &summary);
// What the summary says of the pauses; empty when there were none.
QString PauseText(const TJobSummary &summary);
// What the summary and the notes say of the codes the duplicates database
// could not check, e.g. "12 (codes 5 to 16): database or disk is full";
// empty when it checked every code.
QString UncheckedCodesText(const TJobSummary &summary);

// The summary page, one item a line.
QByteArray SummaryHtml(const TJobSummary &summary);

// Text made safe inside HTML.
QString HtmlEscaped(const QString &text);

// The CSV file of a run. It is the file the run made: another file at its
// name (one put there, or the file moved away and brought back as a copy)
// takes no row, and the rows written to the run's file are counted as
// missing once it is no longer at its name.
class TJobCsv {
public:
    TJobCsv() = default;
    ~TJobCsv();
    TJobCsv(const TJobCsv &) = delete;
    TJobCsv &operator=(const TJobCsv &) = delete;

    // Creates <folder><job>.csv with its header, in place of the file of an
    // earlier run (the "default" job's, whose folder every such run shares).
    bool Open(const QString &path, const QStringList &header);
    // Adds the line of that code, whole, to the file (written through to
    // the disk), after the lines kept before it. A line the file cannot
    // take now (a full disk, another file at its name) is kept, and the
    // kept lines go in, in their order, as soon as the file takes lines
    // again (a file removed from its name is made anew, with its header):
    // false (and ErrorText) while lines are kept.
    bool Append(int code, const QStringList &row);
    // Tries the kept lines again (and looks whether the file at the name
    // is still the run's); true when none is left.
    bool Flush();
    void Close() { open_ = false; }
    // The lines not in the file yet, and the code of the first of them.
    int Kept() const { return static_cast<int>(kept_.size()); }
    int FirstKeptCode() const { return kept_.empty() ? 0 : kept_.front().code; }
    // The reason of the last failure, e.g. "No space left on device".
    QString ErrorText() const { return error_; }
    // What to say, each once, after the file's name, of what became of the
    // run's file since the last call: "was removed: ...", "is no longer
    // the job's own file (...): ...", "is held by a file that is not the
    // job's: ...", "is made anew: ...".
    QStringList TakeLostNotices() { return std::exchange(lostNotice_, QStringList()); }

    // A disk that stays full would have the kept lines fill the memory: at
    // most this many are kept (a few MB), the first ones of the outage. The
    // lines that come while that many wait are not kept: the file will lack
    // them, and they count as missing.
    static constexpr int kMaxKept = 5000;
    // Tests: a smaller bound.
    void SetKeptLimit(int lines) { keptLimit_ = lines; }
    // Lines not kept for the bound, and the code of the first of them.
    int Dropped() const { return dropped_; }
    // The lines the file lacks (kept, not kept, and written to a file of
    // the run's that is no longer at its name), the code of the first of
    // them, the ranges of their codes (first to last, in order: later
    // lines may be in the file again) and why.
    int Missing() const { return Kept() + dropped_ + lost_; }
    int FirstMissingCode() const;
    std::vector<std::pair<int, int>> MissingCodes() const;
    QString MissingReason() const;

private:
    struct TLine {
        int code;
        QByteArray bytes;
    };
    // The file at the name is the one the run made (held open, fd_).
    bool Own() const;
    // The file at the name is no longer the run's: its rows are lost, and
    // a file removed from its name is made anew when lines wait. False
    // while no file of the run's is at the name.
    bool TakeBack();
    bool Create();

    QString path_;
    QByteArray header_;
    QString error_;
    bool open_ = false;
    int fd_ = -1;
    bool foreign_ = false;  // another file holds the name
    std::deque<TLine> kept_;
    int keptLimit_ = kMaxKept;
    int dropped_ = 0;
    int firstDropped_ = 0;
    std::vector<std::pair<int, int>> droppedCodes_;  // ranges, in order
    QString droppedReason_;
    // The rows in the run's file now, and those lost with a file of the
    // run's that left its name.
    std::vector<std::pair<int, int>> writtenCodes_;
    int written_ = 0;
    std::vector<std::pair<int, int>> lostCodes_;
    int lost_ = 0;
    QString lostReason_;
    QStringList lostNotice_;
};

// What the summary and the notes say of a CSV file that lacks the lines of
// `missing` codes, those of the ranges (first to last) given, e.g.
// "86,522 (codes 5,279 to 91,800)"; empty when none is missing.
QString MissingRowsText(int missing, const std::vector<std::pair<int, int>> &codes);
// The same for other things numbered in ranges: "3 (labels 2 to 4)".
QString CountedRangesText(int missing, const std::vector<std::pair<int, int>> &ranges, const QString &what);

// The folder by whose name a job's files are written: the held folder's
// descriptor name ("/proc/self/fd/N/") when the job holds it, else `folder`
// (with its trailing separator).
QString WrittenIn(const std::shared_ptr<const qvsave::HeldFolder> &held, const QString &folder);

// The summary and the notes of an ended job (TJobSummary::notes, with the
// rows the CSV file lacks named): what its folder cannot take at the end (a
// full disk) is kept and written by a later Write, as soon as it can.
class TJobEndFiles {
public:
    // base: the job's files without their extension; `folder`: the job's
    // folder held, in which they are written (none: by base).
    TJobEndFiles(QString base, TJobSummary summary, std::shared_ptr<const qvsave::HeldFolder> folder = {});
    // Writes the files not written yet: the failures, one text each
    // ("Could not write the summary <base>.html: <reason>"); empty once
    // both are written.
    QStringList Write();
    bool SummaryWritten() const { return summaryWritten_; }
    QString SummaryPath() const { return base_ + QStringLiteral(".html"); }
    // The job's folder, with its trailing separator.
    QString Folder() const;
    // The files not written yet go by this base instead (the earlier run's
    // files kept under names of their own, KeepEarlierRun).
    void MoveTo(QString base) { base_ = std::move(base); }
    void MoveTo(QString base, std::shared_ptr<const qvsave::HeldFolder> folder)
    {
        base_ = std::move(base);
        folder_ = std::move(folder);
    }
    QString JobName() const { return summary_.jobName; }
    // The name by which the file `fileName` of the job's folder is written.
    QString WrittenAs(const QString &fileName) const;

private:
    QString base_;
    std::shared_ptr<const qvsave::HeldFolder> folder_;
    TJobSummary summary_;
    bool summaryWritten_ = false;
    bool notesWritten_ = false;
};

// The "default" job runs again and again in one folder: before a run makes
// its files, the earlier run's CSV file, summary and notes there
// (`writtenIn`: the folder as WrittenIn gives it) are kept under names of
// their own, "<name> <yyyy-MM-dd HH.mm.ss>" after the CSV file's last change
// (the earlier run's end), " (2)" and on added where such names are taken;
// nothing is replaced. Empty, or why they could not be kept (nothing more
// is moved then); *keptAs: the new name without extension, empty when
// there was nothing to keep.
QString KeepEarlierRun(const QString &writtenIn, const QString &name, QString *keptAs);

// The summary of a job that ended without its end (the program or the
// computer stopped: a power cut), from the rows of its CSV file at
// `csvPath` (read as the bounded read reads: a regular file, opened
// without waiting, a line at a time): codes, labels, passed and failed
// ones; the end time is `lastWritten` (the file's last change), the start
// unknown; the notes say how it was made. False when the file cannot be
// read.
bool SummaryFromCsv(const QString &jobName, const std::string &csvPath, const QString &lastWritten,
                    const QString &madeAt, TJobSummary &summary);

// Writes the bytes as the whole file, mode kJobFileMode; false with *error
// on failure.
bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error);
// The notes lines, each ended by CR LF, as the whole file.
bool WriteNotes(const QString &path, const QStringList &notes, QString *error);
