/*
 * Writes a job's records: the CSV file with one row per code, kept at its name by TJobCsv, and at
 * the job's end an HTML summary and a notes file through TJobEndFiles, together with the texts
 * those show. TJobCsv makes the file with its header and holds it open. Each Flush first checks
 * that the file at the path is still the held one; when it is not, TakeBack counts the rows
 * written to it as lost and makes the file anew once the name is free. Rows that cannot be written
 * wait in kept_ up to a limit, and rows beyond it are dropped and counted; MissingCodes and
 * MissingReason report both kinds as merged code ranges. KeepEarlierRun moves an earlier run's
 * files aside, and SummaryFromCsv rebuilds a summary from a CSV file alone.
 */
#include "JobLog.h"

#include "CSVUtils.h"
#include "CommaText.h"
#include "SafeSave.h"
#include "TextFormat.h"
#include "fileread.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Column titles that come after the grid's columns, in the CSV file only; the strings are UTF-8
// and CsvHeader reads them as such.
const char *const kMeasurementHeader[] = {
    "Time",
    "Date",
    "Serial number",
    "Aperture",
    "Wavelength (nm)",
    "WNR",
    "X-dim (\xC2\xB5m)",
    "Rmin",
    "Symbol Contrast",
    "Edge Contrast",
    "Modulation",
    "Defects",
    "Decodability",
    "Decode",
    "Rmin (%)",
    "Rmax (%)",
    "Symbol Contrast (%)",
    "Edge Contrast (%)",
    "Modulation (%)",
    "Defects (%)",
    "Decodability (%)",
    "Magnification",
    "Magnification OK",
    "Light Margins OK",
    "Check Digit(s) OK",
};

}  // namespace

// Column titles for each code: nine fixed ones, then one per plugin in the given order, then
// Filename. CsvHeader starts from this list, so the CSV's first columns match the grid's, and
// SummaryFromCsv relies on positions 1 (Label No.) and 8 (Info).
QStringList GridHeader(const QStringList &pluginNames)
{
    QStringList h{QStringLiteral("No."),       QStringLiteral("Label No."),     QStringLiteral("Message"),
                  QStringLiteral("Symbology"), QStringLiteral("No. of Scans"),  QStringLiteral("Overall Grade"),
                  QStringLiteral("Gain (%)"),  QStringLiteral("Tolerance (%)"), QStringLiteral("Info")};
    h += pluginNames;
    h += QStringLiteral("Filename");
    return h;
}

QStringList CsvHeader(const QStringList &pluginNames)
{
    QStringList h = GridHeader(pluginNames);
    for (const char *text : kMeasurementHeader)
        h += QString::fromUtf8(text);
    return h;
}

// Quotes a cell only when it holds a space, comma, double quote, control character or DEL, and
// doubles each quote inside it: a "b" becomes "a ""b""". The test is made on what
// SpreadsheetSafeCell returns, not on the cell as given.
QString CsvCell(const QString &cell)
{
    QString c = SpreadsheetSafeCell(cell);
    bool quote = false;
    for (const QChar ch : c) {
        if (ch == u' ' || ch == u',' || ch == u'"' || ch.unicode() < 0x20 || ch.unicode() == 0x7F) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return c;
    c.replace(u'"', QStringLiteral("\"\""));
    return u'"' + c + u'"';
}

// One CSV record: each cell goes through CsvCell, the cells are joined by commas, and the line is
// UTF-8 ended by CRLF, the same line end TJobCsv::Open gives the header.
QByteArray CsvLine(const QStringList &row)
{
    QStringList cells;
    cells.reserve(row.size());
    for (const QString &cell : row)
        cells += CsvCell(cell);
    return cells.join(u',').toUtf8() + "\r\n";
}

// A count with its share of all codes, to one decimal: 3 of 8 codes gives 3 (37.5%). With no codes
// it gives 0 (0%) without dividing by zero.
QString ShareText(int count, int codes)
{
    if (codes == 0)
        return QStringLiteral("0 (0%)");
    return Format(QStringLiteral("%d (%.1f%%)"), {count, static_cast<double>(count) / codes * 100.0});
}

QString HtmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// The summary page, one CRLF-ended UTF-8 line per entry. The rows for missing CSV rows, labels
// without a code, silences, pauses, the duplicates date and unchecked codes appear only when they
// have something to show. The job name and each note are HTML-escaped.
QByteArray SummaryHtml(const TJobSummary &s)
{
    const QString job = HtmlEscaped(s.jobName);
    QStringList lines{
        QStringLiteral("<html>"),
        QStringLiteral("<head>"),
        QStringLiteral("<meta charset=\"utf-8\">"),
        QStringLiteral("<style type=\"text/css\">"),
        QStringLiteral("  td {"),
        QStringLiteral("    word-wrap: break-word;"),
        QStringLiteral("  }"),
        QStringLiteral("</style>"),
        QStringLiteral("</head>"),
        QStringLiteral("<title>Qelvar Inline Verifier Summary - Job: ") + job + QStringLiteral("</title>"),
        QStringLiteral("<body>"),
        QStringLiteral("<h3 align=center>Qelvar Inline Verifier Summary</h3>"),
        QStringLiteral("<table border=1 align=center rules=rows cellpadding=5 width=400>"),
        QStringLiteral("<tr><th align=left>Job name <td align=right>") + job,
        QStringLiteral("<tr><th align=left>Number of labels <td align=right>") + QString::number(s.labels),
        QStringLiteral("<tr><th align=left>Number of codes <td align=right>") + QString::number(s.codes),
    };
    if (s.missingRows > 0)
        lines += QStringLiteral("<tr><th align=left>Rows missing from the CSV file <td align=right>")
                 + MissingRowsText(s.missingRows, s.missingCodes);
    if (s.labelsWithoutCode > 0)
        lines += QStringLiteral("<tr><th align=left>Labels without a readable code <td align=right>")
                 + CountedRangesText(s.labelsWithoutCode, s.labelsWithoutCodeRanges, QStringLiteral("label"));
    lines << QStringLiteral("<tr><th align=left>Passed codes <td align=right>") + ShareText(s.passed, s.codes)
          << QStringLiteral("<tr><th align=left>Failed codes <td align=right>") + ShareText(s.failed, s.codes)
          << QStringLiteral("<tr><th align=left>Start time <td align=right>") + s.startTime
          << QStringLiteral("<tr><th align=left>End time <td align=right>") + s.endTime;
    if (s.silences.count > 0)
        lines += QStringLiteral("<tr><th align=left>Time the line sent nothing <td align=right>") + SilenceText(s);
    if (s.pauses.count > 0)
        lines += QStringLiteral("<tr><th align=left>Time paused <td align=right>") + PauseText(s);
    if (!s.duplicatesSince.isEmpty())
        lines += QStringLiteral("<tr><th align=left>Duplicates checked since <td align=right>") + s.duplicatesSince;
    if (s.uncheckedCodes > 0)
        lines += QStringLiteral("<tr><th align=left>Codes not checked for duplicates <td align=right>")
                 + HtmlEscaped(UncheckedCodesText(s));
    // All notes share one cell spanning both columns, with one line per note ended by <br>.
    if (!s.notes.isEmpty()) {
        lines += QStringLiteral("<tr><th colspan=2 align=center>Notes");
        lines += QStringLiteral("<tr><td colspan=2>");
        for (const QString &line : s.notes)
            lines += HtmlEscaped(line) + QStringLiteral("<br>");
    }
    lines += QStringLiteral("</table>");
    lines += QStringLiteral("</body>");
    lines += QStringLiteral("</html>");
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

// Closes the descriptor Create opened to hold the file; -1 means none is held.
TJobCsv::~TJobCsv()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Keeps the path and the header line for TakeBack, which makes the file again with the same
// header. open_ records whether the first Create worked; Append and Flush write nothing while it
// is false.
bool TJobCsv::Open(const QString &path, const QStringList &header)
{
    path_ = path;
    header_ = header.join(u',').toUtf8() + "\r\n";
    open_ = Create();
    return open_;
}

// Writes the header as the whole file with kJobFileMode, then opens the file read-only without
// following a link, so Own can later compare it with whatever is at the path. On success error_
// and foreign_ are cleared.
bool TJobCsv::Create()
{
    qvsave::Options options;
    options.forceMode = kJobFileMode;
    const qvsave::Result result = SaveBytes(path_, header_, options);
    if (!result) {
        error_ = ReasonText(result);
        return false;
    }
    // Held open, the file tells itself apart from any other at its name
    // (its inode stays its own while it is open).
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    error_.clear();
    foreign_ = false;
    return true;
}

// True only while the held file still has a name (st_nlink above zero) and the path, not followed
// if it is a link, leads to the same device and inode. A removed, renamed or replaced file fails
// this test.
bool TJobCsv::Own() const
{
    struct stat held {};
    struct stat named {};
    return fd_ >= 0 && ::fstat(fd_, &held) == 0 && held.st_nlink > 0
           && ::lstat(QFile::encodeName(path_).constData(), &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

// Called by Flush when Own fails. removed is true only when nothing at all is at the path; any
// other lstat failure counts as the name being taken.
bool TJobCsv::TakeBack()
{
    struct stat named {};
    const bool removed = ::lstat(QFile::encodeName(path_).constData(), &named) != 0 && errno == ENOENT;
    // The file the job holds tells whether it is gone or lies under
    // another name (renamed in its folder, moved elsewhere).
    struct stat held {};
    const bool elsewhere = fd_ >= 0 && ::fstat(fd_, &held) == 0 && held.st_nlink > 0;
    // The rows written to the lost file move from writtenCodes_ to lostCodes_ and from written_ to
    // lost_, so MissingCodes reports them. This happens once per held file, because fd_ is -1
    // afterwards.
    if (fd_ >= 0) {
        // The rows written so far went with the run's file.
        ::close(fd_);
        fd_ = -1;
        const QString rows = written_ > 0 ? QStringLiteral(": the rows the job wrote to it, %1, are not in the file at "
                                                           "its name")
                                                .arg(MissingRowsText(written_, writtenCodes_))
                                          : QString();
        lostNotice_ += (!removed    ? QStringLiteral("is no longer the job's own file (another file took its name)")
                        : elsewhere ? QStringLiteral("was renamed or moved away")
                                    : QStringLiteral("was removed"))
                       + rows;
        lostReason_ = !removed    ? QStringLiteral("another file took the file's name during the job")
                      : elsewhere ? QStringLiteral("the file was renamed or moved away during the job")
                                  : QStringLiteral("the file was removed during the job");
        lostCodes_.insert(lostCodes_.end(), writtenCodes_.begin(), writtenCodes_.end());
        lost_ += written_;
        writtenCodes_.clear();
        written_ = 0;
    }
    if (!removed) {
        // Not written: the file is not the job's. The rows wait for the
        // name to be free again.
        if (!std::exchange(foreign_, true))
            lostNotice_ += QStringLiteral("is held by a file that is not the job's: no row is written there");
        error_ = QStringLiteral("the file at its name is not the job's own");
        return false;
    }
    foreign_ = false;
    // With no row waiting, no file is made and false is returned; Flush then still succeeds, and
    // the next Append makes the file. On a new file the notice names the first waiting code, since
    // the rows before it went with the lost file.
    if (kept_.empty() || !Create())
        return false;
    lostNotice_ += QStringLiteral("is made anew: it holds the rows from code %1 on").arg(kept_.front().code);
    return true;
}

// The row goes to the back of kept_, and Flush tries to write every waiting row. When kept_ is
// already full and Flush still fails, the row is dropped instead: its code is recorded in
// droppedCodes_, the first dropped code is kept apart, and the reason names the limit. Returns
// false whenever the row is not yet in the file, whether it waits or was dropped.
bool TJobCsv::Append(int code, const QStringList &row)
{
    if (!open_)
        return false;
    if (Kept() >= keptLimit_ && !Flush()) {
        if (dropped_++ == 0)
            firstDropped_ = code;
        AddCode(droppedCodes_, code);
        droppedReason_ = QStringLiteral("%1; at most %2 rows kept").arg(error_).arg(keptLimit_);
        return false;
    }
    kept_.push_back({code, CsvLine(row)});
    return Flush();
}

// The lowest missing code from MissingCodes, or 0 when no row is missing.
int TJobCsv::FirstMissingCode() const
{
    const std::vector<std::pair<int, int>> codes = MissingCodes();
    return codes.empty() ? 0 : codes.front().first;
}

// Dropped, lost and still-waiting codes as sorted ranges, with overlapping or touching ranges
// merged. Dropped (5,5), lost (1,3) and waiting codes 4 to 4 sort to (1,3), (4,4), (5,5) and join
// into (1,5).
std::vector<std::pair<int, int>> TJobCsv::MissingCodes() const
{
    std::vector<std::pair<int, int>> codes = droppedCodes_;
    codes.insert(codes.end(), lostCodes_.begin(), lostCodes_.end());
    // The kept lines are the newest codes but for those dropped while they
    // waited, which follow on from them.
    if (!kept_.empty())
        codes.emplace_back(kept_.front().code, kept_.back().code);
    std::sort(codes.begin(), codes.end());
    std::vector<std::pair<int, int>> joined;
    for (const auto &range : codes) {
        if (!joined.empty() && range.first <= joined.back().second + 1)
            joined.back().second = std::max(joined.back().second, range.second);
        else
            joined.push_back(range);
    }
    return joined;
}

// Joins the reasons behind missing rows without repeats: the last lost-file reason, then either
// the current write error while rows wait, or the last drop's reason when none waits.
QString TJobCsv::MissingReason() const
{
    QStringList reasons;
    if (lost_ > 0)
        reasons += lostReason_;
    if (!kept_.empty() || dropped_ > 0) {
        const QString reason = kept_.empty() ? droppedReason_ : error_;
        if (!reasons.contains(reason))
            reasons += reason;
    }
    return reasons.join(QStringLiteral("; "));
}

// Returns true when no row is left waiting. Without an open file, or while the name cannot be
// taken back, the rows stay in kept_, and the result only says whether any wait.
bool TJobCsv::Flush()
{
    if (!open_)
        return kept_.empty();
    // Whatever came at the name meanwhile takes no row, and the rows of a
    // file of the run's that left it are counted as missing.
    if (!Own() && !TakeBack())
        return kept_.empty();
    if (kept_.empty())
        return true;
    // Each line whole or not at all: a full disk leaves no half line that
    // the next one would run on from. The lines kept over a full disk go
    // in with one write through to the disk; when the disk has room for
    // fewer, as many as it takes, in order.
    if (kept_.size() > 1) {
        QByteArray all;
        for (const TLine &line : kept_)
            all += line.bytes;
        if (AppendBytes(path_, all)) {
            for (const TLine &line : kept_)
                AddCode(writtenCodes_, line.code);
            written_ += static_cast<int>(kept_.size());
            kept_.clear();
            error_.clear();
            return true;
        }
    }
    // When the single write of all lines failed, or only one line waits, lines go one at a time
    // from the front. The first failure stops the loop and leaves that line and the rest waiting,
    // in order, for the next Flush.
    while (!kept_.empty()) {
        const qvsave::Result result = AppendBytes(path_, kept_.front().bytes);
        if (!result) {
            error_ = ReasonText(result);
            return false;
        }
        AddCode(writtenCodes_, kept_.front().code);
        ++written_;
        kept_.pop_front();
    }
    error_.clear();
    return true;
}

namespace {

// Every count and code number in the texts below goes through this Format pattern.
QString Count(int n)
{
    return Format(QStringLiteral("%.0n"), {n});
}

}  // namespace

QString MissingRowsText(int missing, const std::vector<std::pair<int, int>> &codes)
{
    return CountedRangesText(missing, codes, QStringLiteral("code"));
}

// Text for a count and its code ranges, each range shown as one number or "first to last". The
// singular is used only when the ranges hold a single code: 4 with (3,5) and (9,9) reads like "4
// (codes 3 to 5, 9)", and 1 with (7,7) like "1 (code 7)". Empty for zero or less.
QString CountedRangesText(int missing, const std::vector<std::pair<int, int>> &codes, const QString &what)
{
    if (missing <= 0)
        return {};
    QStringList ranges;
    for (const auto &[first, last] : codes)
        ranges += first == last ? Count(first) : QStringLiteral("%1 to %2").arg(Count(first), Count(last));
    const bool one = codes.size() == 1 && codes.front().first == codes.front().second;
    return QStringLiteral("%1 (%2 %3)")
        .arg(Count(missing), one ? what : what + u's', ranges.join(QStringLiteral(", ")));
}

// Clamps a negative time to 0 and leaves out leading units that are zero: 3725 gives "1 h 2 min 5
// s", 65 gives "1 min 5 s", 5 gives "5 s".
QString DurationText(int seconds)
{
    seconds = std::max(seconds, 0);
    const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1 h %2 min %3 s").arg(Count(h)).arg(m).arg(s);
    if (m > 0)
        return QStringLiteral("%1 min %2 s").arg(m).arg(s);
    return QStringLiteral("%1 s").arg(s);
}

// Extends the last range when the code follows its end by one, else starts a new range: adding 4
// to (1,3) gives (1,4), and adding 6 then gives (1,4), (6,6). Codes that come out of order or
// repeat start new ranges, which MissingCodes later sorts and merges.
void AddCode(std::vector<std::pair<int, int>> &ranges, int code)
{
    if (!ranges.empty() && ranges.back().second == code - 1)
        ranges.back().second = code;
    else
        ranges.emplace_back(code, code);
}

// An invalid from gives 0, and a to before from gives 0 rather than a negative span.
int SecondsBetween(const QDateTime &from, const QDateTime &to)
{
    // Between the whole seconds the summary shows (SummaryStamp): from
    // 14:38:57.9 to 14:39:02.1 is 5 s, as the two times read.
    return from.isValid() ? static_cast<int>(std::max<qint64>(0, to.toSecsSinceEpoch() - from.toSecsSinceEpoch())) : 0;
}

QString SummaryStamp(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Adds each span to the total and counts it. The first span always becomes the longest, even at 0
// s, and a later one replaces it only when strictly longer, so among equal spans the earliest is
// named.
void TTimeSpans::Add(const QDateTime &from, const QDateTime &to)
{
    const int span = SecondsBetween(from, to);
    seconds += span;
    if (count++ == 0 || span > longest) {
        longest = span;
        longestFrom = SummaryStamp(from);
        longestTo = SummaryStamp(to);
    }
}

// One span reads "<total>, from A to B". Several read as total, count and the longest with its
// times: 30 s and 90 s give "2 min 0 s in 2 times; the longest 1 min 30 s, from ...". Empty when
// there were none.
QString TimeSpansText(const TTimeSpans &spans)
{
    if (spans.count <= 0)
        return {};
    const QString longest = QStringLiteral("from %1 to %2").arg(spans.longestFrom, spans.longestTo);
    if (spans.count == 1)
        return QStringLiteral("%1, %2").arg(DurationText(spans.seconds), longest);
    return QStringLiteral("%1 in %2 times; the longest %3, %4")
        .arg(DurationText(spans.seconds), Count(spans.count), DurationText(spans.longest), longest);
}

QString SilenceText(const TJobSummary &s)
{
    return TimeSpansText(s.silences);
}

// Adds how many pauses a remote command made, only when there were pauses at all; with a single
// pause, that pause is the remote one.
QString PauseText(const TJobSummary &s)
{
    const QString text = TimeSpansText(s.pauses);
    if (text.isEmpty() || s.remotePauses <= 0)
        return text;
    if (s.pauses.count == 1)
        return text + QStringLiteral(", by a remote command");
    return text + QStringLiteral("; %1 of them by a remote command").arg(Count(s.remotePauses));
}

QString UncheckedCodesText(const TJobSummary &s)
{
    if (s.uncheckedCodes <= 0)
        return {};
    return QStringLiteral("%1: %2").arg(MissingRowsText(s.uncheckedCodes, s.uncheckedRanges), s.uncheckedReason);
}

// notesWritten_ starts true when there are no notes, so Write never makes an empty notes file.
TJobEndFiles::TJobEndFiles(QString base, TJobSummary summary, std::shared_ptr<const qvsave::HeldFolder> folder)
    : base_(std::move(base)), folder_(std::move(folder)), summary_(std::move(summary)),
      notesWritten_(summary_.notes.isEmpty())
{}

// With a held folder, the name its Name returns for an empty string; without one, the folder path
// as given.
QString WrittenIn(const std::shared_ptr<const qvsave::HeldFolder> &held, const QString &folder)
{
    return held ? QString::fromStdString(held->Name(std::string())) : folder;
}

QString TJobEndFiles::WrittenAs(const QString &fileName) const
{
    return WrittenIn(folder_, Folder()) + fileName;
}

// base_ up to and including its last slash. When base_ has no slash this is empty, and Write then
// takes all of base_ as the file name.
QString TJobEndFiles::Folder() const
{
    return base_.left(base_.lastIndexOf(u'/') + 1);
}

// May be called again after a failure: a file already written is skipped, so only the failed ones
// are tried again. The messages name the files by base_, the path as given.
QStringList TJobEndFiles::Write()
{
    QStringList failures;
    QString error;
    const QString name = base_.mid(base_.lastIndexOf(u'/') + 1);
    if (!summaryWritten_) {
        summaryWritten_ = WriteWholeFile(WrittenAs(name + QStringLiteral(".html")), SummaryHtml(summary_), &error);
        if (!summaryWritten_)
            failures += QStringLiteral("Could not write the summary %1.html: %2").arg(base_, error);
    }
    if (!notesWritten_) {
        notesWritten_ = WriteNotes(WrittenAs(name + QStringLiteral(".txt")), summary_.notes, &error);
        if (!notesWritten_)
            failures += QStringLiteral("Could not write the notes %1.txt: %2").arg(base_, error);
    }
    return failures;
}

// error is set only on failure, and only when a pointer is given.
bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    qvsave::Options options;
    options.forceMode = kJobFileMode;
    const qvsave::Result result = SaveBytes(path, bytes, options);
    if (!result && error)
        *error = ReasonText(result);
    return static_cast<bool>(result);
}

// Each note becomes one CRLF-ended UTF-8 line, and the whole file is written at once.
bool WriteNotes(const QString &path, const QStringList &notes, QString *error)
{
    QByteArray bytes;
    for (const QString &line : notes)
        bytes += line.toUtf8() + "\r\n";
    return WriteWholeFile(path, bytes, error);
}

// Moves an earlier run's name.csv, name.html and name.txt in writtenIn to a new base name made of
// the name and a timestamp, so the new run can use the names. Returns empty when there was nothing
// to keep or everything moved. keptAs is cleared first, and it is set whenever a free base was
// found, even when a later rename fails and the returned text says which one.
QString KeepEarlierRun(const QString &writtenIn, const QString &name, QString *keptAs)
{
    keptAs->clear();
    static const char *const kExtensions[] = {".csv", ".html", ".txt"};
    const int folder = ::open(QFile::encodeName(writtenIn).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return QStringLiteral("%1: %2").arg(writtenIn, QString::fromLocal8Bit(std::strerror(errno)));
    const auto file = [](const QString &base, const char *extension) {
        return QFile::encodeName(base + QLatin1String(extension));
    };
    // Only the files an earlier run wrote (regular files) are its; dated by
    // the CSV file, else by whichever of the others is there.
    const auto regular = [folder](const QByteArray &name, struct stat &st) {
        return ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    };
    struct stat st {};
    bool found = false;
    // The first of .csv, .html and .txt that is a regular file stops the loop, leaving its stat in
    // st for the timestamp.
    for (const char *extension : kExtensions) {
        if (regular(file(name, extension), st)) {
            found = true;
            break;
        }
    }
    QString why;
    if (found) {
        const QString stamp =
            QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
        QString base;
        // Tries "name stamp", then "name stamp (2)" up to (999). A candidate is free only when
        // fstatat finds none of its three files; any failure counts as the file being absent.
        for (int n = 1; base.isEmpty() && n < 1000; ++n) {
            const QString candidate = name + u' ' + stamp + (n > 1 ? QStringLiteral(" (%1)").arg(n) : QString());
            struct stat taken {};
            bool free = true;
            for (const char *extension : kExtensions)
                free =
                    free && ::fstatat(folder, file(candidate, extension).constData(), &taken, AT_SYMLINK_NOFOLLOW) != 0;
            if (free)
                base = candidate;
        }
        for (const char *extension : kExtensions) {
            if (base.isEmpty() || !why.isEmpty())
                break;
            const QByteArray from = file(name, extension);
            struct stat one {};
            if (!regular(from, one))
                continue;
            // RENAME_NOREPLACE makes the move fail rather than overwrite a file that took the new
            // name after the check. A file that is gone meanwhile (ENOENT) is skipped, and the
            // first other failure stops the renames.
            if (::renameat2(folder, from.constData(), folder, file(base, extension).constData(), RENAME_NOREPLACE) != 0
                && errno != ENOENT)
                why = QStringLiteral("%1 cannot be kept as %2: %3")
                          .arg(name + QLatin1String(extension), base + QLatin1String(extension),
                               QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (base.isEmpty())
            why = QStringLiteral("no free name for %1 %2").arg(name, stamp);
        else
            *keptAs = base;
    }
    ::close(folder);
    return why;
}

// Rebuilds a summary when only the CSV file is left: the start time is unknown and the end is
// lastWritten. The header line and empty lines are skipped, and lines with fewer than nine fields
// are ignored. Every other line counts as one code. The label count is the highest Label No. seen
// (0 when the field is not a number), and a code is failed when its ninth field starts with
// "Fail", else passed. Returns false with s partly filled when the file could not be read; the
// note is added only on success.
bool SummaryFromCsv(const QString &jobName, const std::string &csvPath, const QString &lastWritten,
                    const QString &madeAt, TJobSummary &s)
{
    s = TJobSummary();
    s.jobName = jobName;
    s.startTime = QStringLiteral("unknown");
    s.endTime = lastWritten;
    // A long job's file is read a line at a time: its size costs the time
    // to read it, never the memory.
    qvread::Limits limits;
    limits.maxBytes = std::numeric_limits<size_t>::max();
    bool header = true;
    const qvread::Result read = qvread::ForEachFileLine(csvPath, limits, [&](std::string_view line, bool) {
        if (std::exchange(header, false) || line.empty())
            return;
        const std::vector<std::string> fields = SplitCSV("\"", ",", line);
        if (fields.size() < 9)
            return;
        ++s.codes;
        s.labels = std::max(s.labels, QString::fromStdString(fields[1]).toInt());
        if (QString::fromStdString(fields[8]).startsWith(QStringLiteral("Fail")))
            ++s.failed;
        else
            ++s.passed;
    });
    if (!read)
        return false;
    s.notes += QStringLiteral("The job ended without its end (Runwatch or the computer stopped, a power cut): this "
                              "summary was made from its CSV file at Runwatch's next start, %1")
                   .arg(madeAt);
    return true;
}
