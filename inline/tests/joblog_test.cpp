// The job's files: CSV cells and lines, the summary page, the duplicates
// database, and the job options as the settings file gives them.
#include "DuplicateStore.h"
#include "JobLog.h"
#include "JobOptions.h"

#include "CSVUtils.h"
#include "IniFiles.h"
#include "SetupFormRules.h"
#include "hostile_cells.h"
#include "save_faults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cerrno>
#include <deque>

TEST(JobLog, CsvCellsQuotedAndFormulasGuarded)
{
    struct Case {
        const char *cell, *written;
    };
    const Case cases[] = {
        {"5901234123457", "5901234123457"},
        {"A,B", "\"A,B\""},
        {"Fail - Grade; WNR", "\"Fail - Grade; WNR\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"tab\there", "\"tab\there\""},
        {"", ""},
        {"-1", "-1"},  // a number stays a number
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"=1+2", "'=1+2"},
        {"+A1", "'+A1"},
        {"-A1", "'-A1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"=A1 B", "\"'=A1 B\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CsvCell(QString::fromLatin1(c.cell)), QString::fromLatin1(c.written)) << c.cell;
    EXPECT_EQ(CsvLine({QStringLiteral("1"), QStringLiteral("A,B"), QString(QChar(0xB5))}),
              QByteArray("1,\"A,B\",\xC2\xB5\r\n"));
}

// The suite's formula rule on every cell of the job's CSV line, read back as
// a CSV reader splits the line.
TEST(JobLog, CsvLinesNeutraliseFormulasAsEveryCsvFileDoes)
{
    for (const qvtest::HostileCell &c : qvtest::HostileCells()) {
        QByteArray line = CsvLine({QStringLiteral("7"), QString::fromStdString(c.value)});
        ASSERT_TRUE(line.endsWith("\r\n"));
        line.chop(2);
        const std::vector<std::string> cells = SplitCSV("\"", ",", line.toStdString());
        ASSERT_EQ(cells.size(), 2u) << c.value;
        EXPECT_EQ(cells[1], c.cell) << c.value;
    }
}

// Every file of a job under a failing save: the CSV file started and added
// to, the summary, the notes, the training picture.
TEST(JobLog, FailedSavesKeepTheOldFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + u'/';
    auto path = [&](const char *name) { return (folder + QLatin1String(name)).toStdString(); };
    const QStringList header{QStringLiteral("No."), QStringLiteral("Message")};
    QImage picture(8, 2, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    auto told = [](bool ok, const QString &error, std::string &message) {
        message = error.toStdString();
        return ok;
    };
    // A run's CSV file, opened before the line that cannot be added.
    TJobCsv running;
    ASSERT_TRUE(running.Open(QString::fromStdString(path("running.csv")), header));
    qvtest::ExpectFailedSavesKeepOldFiles({
        {"a new run's CSV file", path("named.csv"), "No.,Message\r\n1,old\r\n", false,
         [&](std::string &message) {
             TJobCsv csv;
             const bool ok = csv.Open(QString::fromStdString(path("named.csv")), header);
             return told(ok, csv.ErrorText(), message);
         }},
        {"a CSV line", path("running.csv"), "No.,Message\r\n1,old\r\n", true,
         [&](std::string &message) {
             const bool ok = running.Append(2, {QStringLiteral("2"), QStringLiteral("new")});
             return told(ok, running.ErrorText(), message);
         }},
        {"the summary", path("job.html"), "<html>old</html>\r\n", false,
         [&](std::string &message) {
             QString error;
             TJobSummary s;
             s.jobName = QStringLiteral("job");
             return told(WriteWholeFile(QString::fromStdString(path("job.html")), SummaryHtml(s), &error), error,
                         message);
         }},
        {"the notes", path("named.txt"), "old note\r\n", false,
         [&](std::string &message) {
             QString error;
             return told(WriteNotes(QString::fromStdString(path("named.txt")), {QStringLiteral("new")}, &error), error,
                         message);
         }},
        {"the training picture", path("picture.bmp"), "old picture", false,
         [&](std::string &message) {
             QString error;
             return told(SavePicture(picture, QString::fromStdString(path("picture.bmp")), &error), error, message);
         }},
    });

    // The settings file made when missing: none at all rather than a cut one.
    const QString settings = folder + QStringLiteral("runwatch.ini");
    const std::vector<std::string> before = qvtest::FolderNames(dir.path().toStdString());
    {
        const qvtest::SaveFault fault(qvsave::Step::Sync, "/runwatch.ini");
        QString message;
        EXPECT_FALSE(EnsureJobSettingsFile(settings, &message));
        EXPECT_FALSE(message.isEmpty());
    }
    EXPECT_EQ(qvtest::FolderNames(dir.path().toStdString()), before);
}

// A CSV file whose disk fills and frees again: the lines it could not take
// are kept and go in, in their order, as soon as it takes lines again (all
// at once, or as many as the disk has room for, one by one); the lines it
// still lacks are counted from the first of their codes, and the summary
// says so.
TEST(JobLog, CsvLinesKeptOverAFullDiskGoInInOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/job.csv");
    const std::string target = QFile::encodeName(path).toStdString();
    // The outcome of each write to the file, in turn (0: written); later
    // writes succeed.
    std::deque<int> writes;
    qvsave::testing::SetFault([&](qvsave::Step step, const std::string &at) {
        if (step != qvsave::Step::Write || at != target || writes.empty())
            return 0;
        const int error = writes.front();
        writes.pop_front();
        return error;
    });
    const qvtest::SaveFaultsEnd faultsEnd;
    const auto row = [](int code) { return QStringList{QString::number(code), QStringLiteral("code %1").arg(code)}; };

    TJobCsv csv;
    ASSERT_TRUE(csv.Open(path, {QStringLiteral("No."), QStringLiteral("Message")}));
    EXPECT_TRUE(csv.Append(1, row(1)));
    // The disk is full: codes 2 to 4 are kept.
    writes = {ENOSPC, ENOSPC, ENOSPC, ENOSPC, ENOSPC};
    EXPECT_FALSE(csv.Append(2, row(2)));
    EXPECT_FALSE(csv.Append(3, row(3)));
    EXPECT_FALSE(csv.Append(4, row(4)));
    EXPECT_TRUE(writes.empty()) << "each try writes the kept lines whole, then one by one";
    EXPECT_EQ(csv.Kept(), 3);
    EXPECT_EQ(csv.FirstKeptCode(), 2);
    EXPECT_EQ(csv.ErrorText(), QStringLiteral("No space left on device"));
    // Room for two lines, not for all four at once.
    writes = {ENOSPC, 0, 0, ENOSPC};
    EXPECT_FALSE(csv.Append(5, row(5)));
    EXPECT_EQ(csv.Kept(), 2);
    EXPECT_EQ(csv.FirstKeptCode(), 4);
    // Room again: the rest goes in before the next line.
    EXPECT_TRUE(csv.Append(6, row(6)));
    EXPECT_EQ(csv.Kept(), 0);
    EXPECT_TRUE(csv.ErrorText().isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("No.,Message\r\n1,\"code 1\"\r\n2,\"code 2\"\r\n3,\"code 3\"\r\n"
                                         "4,\"code 4\"\r\n5,\"code 5\"\r\n6,\"code 6\"\r\n"));
    file.close();

    // Full to the end: the lines kept are missing, from their first code.
    writes = {ENOSPC, ENOSPC, ENOSPC, ENOSPC, ENOSPC};
    EXPECT_FALSE(csv.Append(7, row(7)));
    EXPECT_FALSE(csv.Append(8, row(8)));
    EXPECT_FALSE(csv.Flush());
    EXPECT_EQ(csv.Kept(), 2);
    EXPECT_EQ(csv.FirstKeptCode(), 7);
    EXPECT_EQ(MissingRowsText(csv.Missing(), csv.MissingCodes()), QStringLiteral("2 (codes 7 to 8)"));
    EXPECT_TRUE(MissingRowsText(0, {}).isEmpty());
    TJobSummary s;
    s.jobName = QStringLiteral("job");
    s.codes = 8;
    s.passed = 8;
    s.missingRows = 2;
    s.missingCodes = {{7, 8}};
    EXPECT_TRUE(SummaryHtml(s).contains("<tr><th align=left>Number of codes <td align=right>8\r\n"
                                        "<tr><th align=left>Rows missing from the CSV file <td align=right>"
                                        "2 (codes 7 to 8)\r\n"
                                        "<tr><th align=left>Passed codes <td align=right>8 (100.0%)\r\n"))
        << SummaryHtml(s).toStdString();
    s.missingRows = 0;
    EXPECT_FALSE(SummaryHtml(s).contains("missing"));
}

// Over a disk that stays full only so many lines are kept (the first of the
// outage); the later ones are counted as missing, from their first code,
// with the reason. Freed, the disk takes the kept lines, and the file lacks
// only those not kept; a later outage adds its own.
TEST(JobLog, CsvLinesKeptOverAFullDiskAreBounded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/job.csv");
    const std::string target = QFile::encodeName(path).toStdString();
    bool full = false;
    qvsave::testing::SetFault([&](qvsave::Step step, const std::string &at) {
        return step == qvsave::Step::Write && at == target && full ? ENOSPC : 0;
    });
    const qvtest::SaveFaultsEnd faultsEnd;
    const auto row = [](int code) { return QStringList{QString::number(code)}; };

    TJobCsv csv;
    csv.SetKeptLimit(3);
    ASSERT_TRUE(csv.Open(path, {QStringLiteral("No.")}));
    EXPECT_TRUE(csv.Append(1, row(1)));
    full = true;
    for (int code = 2; code <= 10; ++code)
        EXPECT_FALSE(csv.Append(code, row(code)));
    EXPECT_EQ(csv.Kept(), 3);
    EXPECT_EQ(csv.FirstKeptCode(), 2);
    EXPECT_EQ(csv.Dropped(), 6);
    EXPECT_EQ(csv.Missing(), 9);
    EXPECT_EQ(csv.FirstMissingCode(), 2);
    EXPECT_EQ(MissingRowsText(csv.Missing(), csv.MissingCodes()), QStringLiteral("9 (codes 2 to 10)"));
    EXPECT_EQ(csv.MissingReason(), QStringLiteral("No space left on device"));

    full = false;
    EXPECT_TRUE(csv.Append(11, row(11)));
    EXPECT_EQ(csv.Kept(), 0);
    EXPECT_EQ(csv.Missing(), 6);
    EXPECT_EQ(csv.FirstMissingCode(), 5);
    // Code 11 is in the file: the missing rows are a range, not all "from
    // code 5 on".
    EXPECT_EQ(MissingRowsText(csv.Missing(), csv.MissingCodes()), QStringLiteral("6 (codes 5 to 10)"));
    EXPECT_EQ(csv.MissingReason(), QStringLiteral("No space left on device; at most 3 rows kept"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("No.\r\n1\r\n2\r\n3\r\n4\r\n11\r\n"));
    file.close();

    full = true;
    EXPECT_FALSE(csv.Append(12, row(12)));
    EXPECT_EQ(csv.Missing(), 7);
    EXPECT_EQ(csv.FirstMissingCode(), 5);
    EXPECT_EQ(MissingRowsText(csv.Missing(), csv.MissingCodes()), QStringLiteral("7 (codes 5 to 10, 12)"));
    EXPECT_EQ(csv.MissingReason(), QStringLiteral("No space left on device"));
}

// How the summary words the rows a CSV file lacks and the time a line sent
// nothing: counts and codes with thousands separators, as a long job has
// them.
TEST(JobLog, MissingRowsAndSilencesAreWorded)
{
    struct Missing {
        int count;
        std::vector<std::pair<int, int>> codes;
        const char *text;
    };
    const Missing missing[] = {
        {86522, {{5279, 91800}}, "86,522 (codes 5,279 to 91,800)"},
        {1, {{7, 7}}, "1 (code 7)"},
        {4, {{3, 4}, {9, 9}, {12, 12}}, "4 (codes 3 to 4, 9, 12)"},
        {0, {}, ""},
    };
    for (const Missing &m : missing)
        EXPECT_EQ(MissingRowsText(m.count, m.codes), QString::fromLatin1(m.text));

    const std::pair<int, const char *> durations[] = {
        {0, "0 s"}, {59, "59 s"}, {62, "1 min 2 s"}, {3600, "1 h 0 min 0 s"}, {90061, "25 h 1 min 1 s"}};
    for (const auto &[seconds, text] : durations)
        EXPECT_EQ(DurationText(seconds), QString::fromLatin1(text));

    TJobSummary s;
    EXPECT_TRUE(SilenceText(s).isEmpty());
    EXPECT_FALSE(SummaryHtml(s).contains("sent nothing"));
    s.silences.count = 3;
    s.silences.seconds = 75;
    s.silences.longest = 62;
    s.silences.longestFrom = QStringLiteral("2026-03-04 05:06:07");
    s.silences.longestTo = QStringLiteral("2026-03-04 05:07:09");
    EXPECT_TRUE(SummaryHtml(s).contains("<tr><th align=left>Time the line sent nothing <td align=right>1 min 15 s in 3 "
                                        "times; the longest 1 min 2 s, from 2026-03-04 05:06:07 to 2026-03-04 "
                                        "05:07:09\r\n"))
        << SummaryHtml(s).toStdString();
}

// How the summary words the pauses (who made them) and the codes the
// duplicates database could not check; neither row without them.
TEST(JobLog, PausesAndUncheckedCodesAreWorded)
{
    const QDateTime t0(QDate(2026, 3, 4), QTime(5, 6, 7));
    struct Pauses {
        std::vector<std::pair<int, int>> spans;  // from and to, milliseconds after t0
        int remote;
        const char *text;
    };
    const Pauses pauses[] = {
        {{}, 0, ""},
        {{{0, 18000}}, 0, "18 s, from 2026-03-04 05:06:07 to 2026-03-04 05:06:25"},
        {{{0, 18000}}, 1, "18 s, from 2026-03-04 05:06:07 to 2026-03-04 05:06:25, by a remote command"},
        // The duration agrees with the times shown (before: 4.2 s read "4 s"
        // from 07 to 12).
        {{{900, 5100}}, 0, "5 s, from 2026-03-04 05:06:07 to 2026-03-04 05:06:12"},
        {{{100, 900}}, 0, "0 s, from 2026-03-04 05:06:07 to 2026-03-04 05:06:07"},
        {{{0, 5000}, {60000, 122000}, {200000, 200000}},
         2,
         "1 min 7 s in 3 times; the longest 1 min 2 s, from 2026-03-04 05:07:07 to 2026-03-04 05:08:09; 2 of them by a "
         "remote command"},
    };
    for (const Pauses &p : pauses) {
        SCOPED_TRACE(p.text);
        TJobSummary s;
        for (const auto &[from, to] : p.spans)
            s.pauses.Add(t0.addMSecs(from), t0.addMSecs(to));
        s.remotePauses = p.remote;
        EXPECT_EQ(PauseText(s), QString::fromLatin1(p.text));
        const QByteArray row = "<tr><th align=left>Time paused <td align=right>" + QByteArray(p.text) + "\r\n";
        EXPECT_EQ(SummaryHtml(s).contains(row), !p.spans.empty()) << SummaryHtml(s).toStdString();
    }

    TJobSummary s;
    EXPECT_TRUE(UncheckedCodesText(s).isEmpty());
    EXPECT_FALSE(SummaryHtml(s).contains("duplicates"));
    for (const int code : {2, 3, 5, 1200, 1201})
        AddCode(s.uncheckedRanges, code);
    s.uncheckedCodes = 5;
    s.uncheckedReason = QStringLiteral("database or disk is full; disk I/O error <&>");
    EXPECT_EQ(UncheckedCodesText(s),
              QStringLiteral("5 (codes 2 to 3, 5, 1,200 to 1,201): database or disk is full; disk I/O error <&>"));
    EXPECT_TRUE(
        SummaryHtml(s).contains("<tr><th align=left>Codes not checked for duplicates <td align=right>5 (codes 2 "
                                "to 3, 5, 1,200 to 1,201): database or disk is full; disk I/O error "
                                "&lt;&amp;&gt;\r\n"))
        << SummaryHtml(s).toStdString();
}

// The summary and the notes a full disk held back at a job's end are written
// later into the folder the job held, though its path names another folder
// by then (a link to a private one): before, they followed the path.
TEST(JobLog, EndFilesWrittenLaterGoIntoTheFolderTheJobHeld)
{
    QTemporaryDir dir;
    const QString job = dir.filePath(QStringLiteral("Lot7")), away = job + QStringLiteral(".away"),
                  priv = dir.filePath(QStringLiteral("private"));
    ASSERT_TRUE(QDir().mkpath(job) && QDir().mkpath(priv));
    auto held = std::make_shared<qvsave::HeldFolder>();
    ASSERT_TRUE(held->Open(QFile::encodeName(job).toStdString()));
    TJobSummary summary;
    summary.jobName = QStringLiteral("Lot7");
    summary.notes = QStringList{QStringLiteral("line 4")};
    TJobEndFiles files(job + QStringLiteral("/Lot7"), summary, held);
    {
        const qvtest::SaveFault full(qvsave::Step::Write, "");
        EXPECT_EQ(
            files.Write(),
            (QStringList{QStringLiteral("Could not write the summary %1/Lot7.html: No space left on device").arg(job),
                         QStringLiteral("Could not write the notes %1/Lot7.txt: No space left on device").arg(job)}));
    }
    ASSERT_TRUE(QDir().rename(job, away));
    ASSERT_TRUE(QFile::link(priv, job));
    EXPECT_TRUE(files.Write().isEmpty());
    EXPECT_TRUE(files.SummaryWritten());
    EXPECT_EQ(QDir(away).entryList(QDir::Files),
              (QStringList{QStringLiteral("Lot7.html"), QStringLiteral("Lot7.txt")}));
    EXPECT_TRUE(QDir(priv).isEmpty());
}

TEST(JobLog, HeaderNamesPluginColumnsAndIsNeverQuoted)
{
    const QStringList h = CsvHeader({QStringLiteral("isbn"), QStringLiteral("Rebate")});
    ASSERT_EQ(h.size(), 9 + 2 + 1 + 25);
    EXPECT_EQ(h.mid(8, 5), (QStringList{QStringLiteral("Info"), QStringLiteral("isbn"), QStringLiteral("Rebate"),
                                        QStringLiteral("Filename"), QStringLiteral("Time")}));
    EXPECT_EQ(h.back(), QStringLiteral("Check Digit(s) OK"));
}

// Every file of a job is text for people, in UTF-8: the header's micro
// sign, an accented message, the job's name and its notes; the summary
// names its charset before its first text.
TEST(JobLog, FilesAreUtf8)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lot = QString::fromUtf8("Lot \xC3\xA9t\xC3\xA9");  // "Lot été"
    const QByteArray lotBytes = "Lot \xC3\xA9t\xC3\xA9";
    auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    auto isUtf8 = [](const QByteArray &bytes) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(bytes);
        return !text.isEmpty() && !decoder.hasError();
    };

    const QString csvPath = dir.filePath(lot + QStringLiteral(".csv"));
    TJobCsv csv;
    ASSERT_TRUE(csv.Open(csvPath, CsvHeader({})));
    ASSERT_TRUE(csv.Append(1, {QStringLiteral("1"), lot + QString::fromUtf8(" \xE2\x82\xAC")}));  // " €"
    const QByteArray csvBytes = read(csvPath);
    EXPECT_TRUE(csvBytes.contains(",WNR,X-dim (\xC2\xB5m),Rmin,")) << csvBytes.toStdString();
    EXPECT_TRUE(csvBytes.endsWith("\r\n1,\"" + lotBytes + " \xE2\x82\xAC\"\r\n")) << csvBytes.toStdString();
    EXPECT_TRUE(isUtf8(csvBytes));

    const QString notesPath = dir.filePath(QStringLiteral("job.txt"));
    ASSERT_TRUE(WriteNotes(notesPath, {lot, QStringLiteral("ok")}, nullptr));
    EXPECT_EQ(read(notesPath), lotBytes + "\r\nok\r\n");

    TJobSummary s;
    s.jobName = lot;
    s.notes = {lot};
    const QByteArray html = SummaryHtml(s);
    EXPECT_TRUE(isUtf8(html));
    EXPECT_TRUE(html.startsWith("<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n")) << html.toStdString();
    EXPECT_TRUE(html.contains("Summary - Job: " + lotBytes + "</title>")) << html.toStdString();
    EXPECT_TRUE(html.contains("\r\n" + lotBytes + "<br>\r\n")) << html.toStdString();
}

TEST(JobLog, SummarySharesAndEscapes)
{
    EXPECT_EQ(ShareText(0, 0), QStringLiteral("0 (0%)"));
    EXPECT_EQ(ShareText(2, 3), QStringLiteral("2 (66.7%)"));
    EXPECT_EQ(ShareText(1, 3), QStringLiteral("1 (33.3%)"));

    TJobSummary s;
    s.jobName = QStringLiteral("<b>&job");
    s.startTime = QStringLiteral("2026-01-02 03:04:05");
    s.endTime = s.startTime;
    s.notes = {QStringLiteral("line <1>"), QStringLiteral("line 2")};
    const QByteArray html = SummaryHtml(s);
    EXPECT_TRUE(html.contains("<title>Qelvar Inline Verifier Summary - Job: &lt;b&gt;&amp;job</title>\r\n"));
    EXPECT_TRUE(html.contains("<tr><th align=left>Number of codes <td align=right>0\r\n"
                              "<tr><th align=left>Passed codes <td align=right>0 (0%)\r\n"
                              "<tr><th align=left>Failed codes <td align=right>0 (0%)\r\n"));
    EXPECT_TRUE(html.contains("<tr><th colspan=2 align=center>Notes\r\n<tr><td colspan=2>\r\n"
                              "line &lt;1&gt;<br>\r\nline 2<br>\r\n</table>\r\n</body>\r\n</html>\r\n"));
    EXPECT_FALSE(html.contains("<b>"));
}

// Each run starts its CSV file anew, in place of an earlier run's (the
// "default" job's folder serves every run of it).
TEST(JobLog, CsvFileStartsAnewEachRun)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/default.csv");
    const QStringList header{QStringLiteral("No."), QStringLiteral("Message")};
    for (const char *message : {"X", "Y"}) {
        TJobCsv csv;
        ASSERT_TRUE(csv.Open(path, header));
        ASSERT_TRUE(csv.Append(1, {QStringLiteral("1"), QString::fromLatin1(message)}));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("No.,Message\r\n1,Y\r\n"));
    // A folder that cannot take the file fails to open.
    TJobCsv none;
    EXPECT_FALSE(none.Open(dir.path() + QStringLiteral("/missing/x.csv"), header));
}

TEST(DuplicateStore, DefaultEmptiedChosenKeptCorruptFails)
{
    QTemporaryDir dir;
    const QString def = DefaultDatabasePath(dir.path() + QStringLiteral("/"));
    {
        TDuplicateStore db(def, true);  // creates Database/
        EXPECT_FALSE(db.CheckAndAdd(QStringLiteral("A")));
        EXPECT_TRUE(db.CheckAndAdd(QStringLiteral("A")));
        EXPECT_FALSE(db.CheckAndAdd(QStringLiteral("B")));
    }
    {
        TDuplicateStore db(def, true);  // a new run of the default database
        EXPECT_FALSE(db.CheckAndAdd(QStringLiteral("A")));
    }
    const QString chosen = dir.path() + QStringLiteral("/mine.sqlite3");
    {
        TDuplicateStore db(chosen, false);
        EXPECT_FALSE(db.CheckAndAdd(QStringLiteral("0034012345000000001")));
    }
    {
        TDuplicateStore db(chosen, false);  // a chosen database keeps its texts
        EXPECT_TRUE(db.CheckAndAdd(QStringLiteral("0034012345000000001")));
    }
    const QString corrupt = dir.path() + QStringLiteral("/corrupt.sqlite3");
    {
        QFile f(corrupt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    EXPECT_THROW(TDuplicateStore(corrupt, false), TDuplicateError);
    EXPECT_THROW(TDuplicateStore(dir.path() + QStringLiteral("/no/such/folder/x.sqlite3"), false), TDuplicateError);
}

TEST(JobOptions, DefaultsRangesAndUnfinishableCodes)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/runwatch.ini");
    QStringList plugins;
    QString warning;
    {
        const TJobOptions o = ReadJobOptions(TIniFile(path), QStringLiteral("/jobs"), plugins, &warning);
        EXPECT_EQ(o.JobPath, QStringLiteral("/jobs/"));
        EXPECT_EQ(o.DBFileName, QStringLiteral("/jobs/Database/inline.sqlite3"));
        EXPECT_FLOAT_EQ(o.PassGrade, 1.5f);
        EXPECT_EQ(o.EdgeDiscard, 2);
        EXPECT_TRUE(warning.isEmpty());
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[JobOptions]\r\nGradeIndex=0\r\nDefDB=1\r\nDBFileName=/elsewhere.sqlite3\r\nScanningEnv=7\r\n"
            "EdgeDiscard=20\r\nMaxMismatch=9\r\nMinScanAverage=2\r\n[Plugins]\r\nisbn=\r\nRebate=\r\n");
    f.close();
    {
        const TJobOptions o = ReadJobOptions(TIniFile(path), QStringLiteral("/jobs"), plugins, &warning);
        EXPECT_FLOAT_EQ(o.PassGrade, 3.5f);
        EXPECT_EQ(o.DBFileName, QStringLiteral("/jobs/Database/inline.sqlite3"));  // DefDB=1 ignores the file name
        EXPECT_EQ(o.ScanningEnv, 3);
        EXPECT_EQ(plugins, (QStringList{QStringLiteral("isbn"), QStringLiteral("Rebate")}));
        // 2 x 20 + 9 + 2 = 51 scans: more than a code can hold.
        EXPECT_EQ(o.EdgeDiscard, 2);
        EXPECT_EQ(o.MaxMismatch, 3);
        EXPECT_EQ(o.MinScanAverage, 1);
        EXPECT_TRUE(warning.contains(QStringLiteral("EdgeDiscard=20")));
    }
    for (const char *keys : {"EdgeDiscard=0", "MinScanAverage=0", "MaxMismatch=-1"}) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[JobOptions]\r\n") + keys + "\r\nEdgeDiscard=3\r\n");
        f.close();
        warning.clear();
        const TJobOptions o = ReadJobOptions(TIniFile(path), QStringLiteral("/jobs"), plugins, &warning);
        EXPECT_EQ(o.EdgeDiscard, 2) << keys;
        EXPECT_FALSE(warning.isEmpty()) << keys;
    }
}

TEST(JobOptions, SettingsFileCreatedWhenMissing)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a/b/runwatch.ini");
    QString message;
    ASSERT_TRUE(EnsureJobSettingsFile(path, &message));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(message.isEmpty());
    // A folder that cannot be made: a file stands in its way.
    const QString blocked = path + QStringLiteral("/x.ini");
    EXPECT_FALSE(EnsureJobSettingsFile(blocked, &message));
    EXPECT_EQ(message, QStringLiteral("Configuration file not found, auto creation failed!\r\n(") + blocked + u')');
}

TEST(JobOptions, SettingsFileChosenPerUser)
{
    QTemporaryDir dir;
    const QString user = dir.path() + QStringLiteral("/user/");
    const QString common = dir.path() + QStringLiteral("/common/");
    QDir().mkpath(common);
    EXPECT_EQ(ChooseJobSettingsFile(user, common, QStringLiteral("/opt/bin/runwatch"), QStringLiteral("ann")),
              user + QStringLiteral("runwatch.ini"));
    QFile f(common + QStringLiteral("UserConfig.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[OnlineUsers]\r\nann=/cfg/ann.ini\r\n[Default]\r\nOnlineConfig=/cfg/all.ini\r\n");
    f.close();
    // Only a file that no one else can write chooses the settings file.
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    EXPECT_EQ(ChooseJobSettingsFile(user, common, QStringLiteral("runwatch"), QStringLiteral("ann")),
              QStringLiteral("/cfg/ann.ini"));
    EXPECT_EQ(ChooseJobSettingsFile(user, common, QStringLiteral("runwatch"), QStringLiteral("bob")),
              QStringLiteral("/cfg/all.ini"));
}

TEST(JobOptions, WrittenKeysReadBack)
{
    QTemporaryDir dir;
    TIniFile ini(dir.path() + QStringLiteral("/runwatch.ini"));
    TJobOptions o;
    o.Duplicate = false;
    o.RepeatCount = 3;
    o.ScanningEnv = 2;
    o.DefDB = false;
    o.DBFileName = QStringLiteral("/db/x.sqlite3");
    o.TrMean = 48;
    ASSERT_TRUE(WriteJobOptions(ini, o));
    ASSERT_TRUE(WriteTrainingKeys(ini, o));
    QStringList plugins;
    const TJobOptions r = ReadJobOptions(ini, QStringLiteral("/jobs"), plugins);
    EXPECT_FALSE(r.Duplicate);
    EXPECT_EQ(ini.ReadString(QStringLiteral("JobOptions"), QStringLiteral("Duplicate"), QString()),
              QStringLiteral("0"));
    EXPECT_EQ(r.RepeatCount, 3);
    EXPECT_EQ(r.ScanningEnv, 2);
    EXPECT_EQ(r.DBFileName, QStringLiteral("/db/x.sqlite3"));
    EXPECT_EQ(r.TrMean, 48);
    // Keys with no dialog control are not written.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("JobOptions"), QStringLiteral("EdgeDiscard")));
}
