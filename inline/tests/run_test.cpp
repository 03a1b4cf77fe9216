// Headless runs of a job over the simulated conveyor: labels carrying
// libzint-encoded EAN-13 symbols pass under the fixed reader's scan line
// with gaps between them. The run must find each label,
// read each code as what was encoded, and leave its rows, CSV file, HTML
// summary and scan sets in the job folder.
#include "ActionsRecording.h"
#include "FileLock.h"
#include "HeldDatabase.h"
#include "JobFolders.h"
#include "JobLog.h"
#include "RunThread.h"
#include "queue_reader.h"
#include "save_faults.h"

#include "Clock.h"
#include "Win1252.h"
#include "as_user.h"
#include "filesave.h"
#include "heldfolder.h"
#include "lock_holder.h"
#include "test_symbols.h"

#include <kestrel.h>
#include <reader.h>
#include <reader_sim.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>
#include <thread>

#include <fcntl.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Stops the run after a number of reader calls, as an operator would.
class StoppingReader : public IRunReader {
public:
    explicit StoppingReader(int scans) : left_(scans) {}
    TRunThread *thread = nullptr;
    int GetScan() override
    {
        if (left_-- <= 0) {
            thread->Stop();
            return READER_TIMEOUT;
        }
        return reader_getscan();
    }

private:
    int left_;
};

class RecordingHost : public IRunHost {
public:
    QStringList statuses, messages, log;
    QString summary;
    void SetStatus(const QString &text) override { statuses += text; }
    void ShowMessage(const QString &text) override { messages += text; }
    void LogLine(const QString &text) override { log += text; }
    void LogTimeOuts(int count) override { ShowTimeOutLine(log, count); }
    void SummaryWritten(const QString &path) override { summary = path; }
};

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ConveyorRun : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QStringLiteral("/Jobs/");
        QDir().mkpath(folder + QStringLiteral("job1"));
        const std::string ini = (dir.path() + QStringLiteral("/Reader.ini")).toStdString();
        std::ofstream(ini) << "[Line]\nScenario=inline\nScanInterval=0\nData=978014300723\nIncrement=1\n"
                              "LabelLength=80\nGapLength=40\nBeltSpeed=100\nScanRate=200\n";
        unsetenv("QV_READER_SIM");
        ASSERT_GE(reader_enumerate(nullptr, queue_reader::Enumerated, ini.c_str(), 0), 1);
        ASSERT_GE(queue_reader::FoundId(), 0);
        ASSERT_EQ(reader_activate(nullptr, "", ini.c_str(), queue_reader::FoundId(), 1), 0);
        ASSERT_EQ(reader_info(&reader), 0);
        ASSERT_EQ(StartInlineCore(QV_TESSERA_INI, reader), 0);
        ASSERT_EQ(reader_start(TScanFeed::ReaderScanCallback), 0);
    }
    void TearDown() override { reader_stop(); }

    TJobOptions Options()
    {
        TJobOptions o;  // the gap as a new job expects it (the conveyor's liner)
        o.ScanningEnv = 1;
        o.SaveAll = 2;
        o.JobPath = folder;
        o.DBFileName = DefaultDatabasePath(folder);
        return o;
    }

    TReaderInfo reader{};
};

}  // namespace

TEST_F(ConveyorRun, FindsEachLabelAndWritesTheJobFiles)
{
    TJobOptions o = Options();
    o.Duplicate = false;  // duplicate checking on
    o.Sequential = true;  // the labels count up by one ...
    o.Delta = 1;
    o.MaskRight = 1;  // ... before the EAN check digit
    o.CodesPerLabel = 1;
    TRunSetup setup;
    setup.jobName = QStringLiteral("job1");
    setup.jobFolder = folder + QStringLiteral("job1/");
    setup.savingAllowed = true;
    setup.options = o;
    setup.reader = reader;
    setup.pluginNames = {QStringLiteral("isbn")};
    setup.pluginsLoaded = true;
    ASSERT_EQ(tessera_plugins_init(QV_PROGRAM_DIR, 0, dir.path().toUtf8().constData()), 0);

    RecordingHost host;
    StoppingReader scans(800);  // a label passes every 240 scans
    TRunThread run(setup, scans, host);
    scans.thread = &run;
    std::vector<QStringList> rows;
    QObject::connect(
        &run, &TRunThread::RowReady, &run,
        [&rows](int number, const QStringList &row) {
            EXPECT_EQ(QString::number(number), row[0]);
            rows.push_back(row);
        },
        Qt::DirectConnection);
    const ScopedClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    run.start();
    ASSERT_TRUE(run.wait(60000));
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(u'\n').toStdString();

    // Three labels pass whole; each code reads as libzint encoded it.
    QStringList expected;
    for (const char *data : {"978014300723", "978014300724", "978014300725"})
        expected += QString::fromStdString(scan_support::encode_row(BARCODE_EANX, data).text);
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const QStringList &row = rows[static_cast<size_t>(i)];
        ASSERT_EQ(row.size(), 36);
        EXPECT_EQ(row[0], QString::number(i + 1));
        EXPECT_EQ(row[1], QString::number(i + 1)) << "label number";
        EXPECT_EQ(row[2], expected[i]);
        EXPECT_EQ(row[3], QStringLiteral("EAN-13"));
        EXPECT_EQ(row[8], QStringLiteral("Pass")) << row.join(u',').toStdString();
        EXPECT_TRUE(row[9].startsWith(QStringLiteral("Passed: "))) << "isbn: " << row[9].toStdString();
        EXPECT_EQ(row[10], QStringLiteral("%1.scn").arg(i + 1, 6, 10, QLatin1Char('0')));
        EXPECT_EQ(row[11], QStringLiteral("05:06:07"));
        EXPECT_EQ(row[12], QStringLiteral("2026-03-04"));
        EXPECT_EQ(row[13], QStringLiteral("3C01"));
        EXPECT_GE(row[4].toInt(), 20) << "scans averaged";
    }

    // The CSV file: the header, then each row as the window got it.
    const QByteArray csv = ReadFile(setup.jobFolder + QStringLiteral("job1.csv"));
    QByteArray want =
        "No.,Label No.,Message,Symbology,No. of Scans,Overall Grade,Gain (%),Tolerance (%),Info,isbn,Filename,"
        "Time,Date,Serial number,Aperture,Wavelength (nm),WNR,X-dim (\xC2\xB5m),Rmin,Symbol Contrast,Edge Contrast,"
        "Modulation,Defects,Decodability,Decode,Rmin (%),Rmax (%),Symbol Contrast (%),Edge Contrast (%),"
        "Modulation (%),Defects (%),Decodability (%),Magnification,Magnification OK,Light Margins OK,"
        "Check Digit(s) OK\r\n";
    for (const QStringList &row : rows)
        want += CsvLine(row);
    EXPECT_EQ(csv, want);

    // Python's csv module reads it back: 36 fields a line, the messages intact.
    const std::string command = std::string(QV_PYTHON)
                                + " -c \"import csv,sys;r=list(csv.reader(open(sys.argv[1],encoding='utf-8',"
                                  "newline='')));print(len(r),set(map(len,r)),r[1][2],r[3][2],r[0][17])\" "
                                + (setup.jobFolder + QStringLiteral("job1.csv")).toStdString();
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    EXPECT_EQ(std::string(line),
              "4 {36} " + expected[0].toStdString() + " " + expected[2].toStdString() + " X-dim (\xC2\xB5m)\n");

    // The summary, byte for byte.
    const QByteArray html = ReadFile(setup.jobFolder + QStringLiteral("job1.html"));
    EXPECT_EQ(html, "<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<style type=\"text/css\">\r\n  td {\r\n    "
                    "word-wrap: break-word;\r\n  }\r\n"
                    "</style>\r\n</head>\r\n<title>Qelvar Inline Verifier Summary - Job: job1</title>\r\n<body>\r\n"
                    "<h3 align=center>Qelvar Inline Verifier Summary</h3>\r\n"
                    "<table border=1 align=center rules=rows cellpadding=5 width=400>\r\n"
                    "<tr><th align=left>Job name <td align=right>job1\r\n"
                    "<tr><th align=left>Number of labels <td align=right>3\r\n"
                    "<tr><th align=left>Number of codes <td align=right>3\r\n"
                    "<tr><th align=left>Passed codes <td align=right>3 (100.0%)\r\n"
                    "<tr><th align=left>Failed codes <td align=right>0 (0.0%)\r\n"
                    "<tr><th align=left>Start time <td align=right>2026-03-04 05:06:07\r\n"
                    "<tr><th align=left>End time <td align=right>2026-03-04 05:06:07\r\n"
                    "<tr><th align=left>Duplicates checked since <td align=right>2026-03-04 05:06:07\r\n"
                    "</table>\r\n</body>\r\n</html>\r\n");
    EXPECT_EQ(host.summary, setup.jobFolder + QStringLiteral("job1.html"));
    EXPECT_FALSE(QFile::exists(setup.jobFolder + QStringLiteral("job1.txt")));

    // Each scan set loads back and decodes as the code did; tallyman reads it.
    const QString templ = dir.path() + QStringLiteral("/report.txt");
    {
        QFile t(templ);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("%Code%;%NumScans%;%Symbology%\n");
    }
    for (int i = 0; i < 3; ++i) {
        const QStringList &row = rows[static_cast<size_t>(i)];
        const QString scn = setup.jobFolder + row[10];
        unsigned extra = 0;
        ASSERT_EQ(tessera_load(scn.toUtf8().constData(), &extra, nullptr), 0) << scn.toStdString();
        const polyscan *store = tessera_data();
        ASSERT_EQ(QString::number(store->count), row[4]);
        const char_array *text = store->views[0].text;
        EXPECT_EQ(QString::fromLatin1(text->bytes, text->length), expected[i]);

        const std::string tally =
            std::string(QV_TALLYMAN) + " -c " + QV_TESSERA_INI + " -t " + templ.toStdString() + " " + scn.toStdString();
        FILE *out = popen(tally.c_str(), "r");
        ASSERT_NE(out, nullptr);
        char report[256] = {};
        ASSERT_NE(fgets(report, sizeof report, out), nullptr);
        EXPECT_EQ(pclose(out), 0);
        EXPECT_EQ(std::string(report), (expected[i] + u';' + row[4] + QStringLiteral(";EAN-13\r\n")).toStdString());
    }
    EXPECT_EQ(host.statuses.front(), QStringLiteral("Initializing database..."));
    EXPECT_EQ(host.statuses[1],
              QStringLiteral("Running (reader 3C01, job: job1; duplicates checked since 2026-03-04 05:06:07)"));
    EXPECT_EQ(host.statuses.back(), QStringLiteral("Stopped (reader 3C01, job: job1)"));
}

namespace {

// A duplicates database that broke during the run.
class BrokenStore : public IDuplicateStore {
public:
    bool CheckAndAdd(const QString &) override { throw TDuplicateError("database disk image is malformed"); }
};

// Stops the run once the reader's queue is empty.
class QueueReader : public IRunReader {
public:
    TRunThread *thread = nullptr;
    bool remoteStop = false;  // the stop comes as a remote command
    QString notes;            // the job's notes as the stop gives them
    int GetScan() override
    {
        if (qv::reader_sim::queued_events() == 0) {
            thread->Stop(remoteStop, notes);
            return READER_TIMEOUT;
        }
        return reader_getscan();
    }
};

std::vector<uint8_t> Gap()
{
    std::vector<uint8_t> v(2048);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>(30 + (i % 3));
    return v;
}

std::vector<uint8_t> Blank()
{
    return std::vector<uint8_t>(2048, 215);
}

// Labels of one code each, in the reader's queue: a gap, then fourteen
// scans of the code; a gap after the last.
void PushLabels(const std::vector<std::string> &codes)
{
    using namespace qv::reader_sim;
    for (const std::string &code : codes) {
        for (int i = 0; i < 12; ++i)
            push_scan(Gap());
        // An empty code: a label with no symbol the reader can read.
        for (int i = 0; i < 14; ++i)
            push_scan(code.empty() ? Blank() : queue_reader::EanScan(code, 300 + 20 * i));
    }
    push_scan(Gap());
}

// The codes of five labels, one a label.
const std::vector<std::string> kFiveLabels = {"590123412345", "400638133393", "501234567890", "978014300723",
                                              "978014300724"};

// The summary's rows of labels, codes, passed and failed codes.
QByteArray CountRows(int labels, int codes, const char *passed, const char *failed)
{
    return "<tr><th align=left>Number of labels <td align=right>" + QByteArray::number(labels)
           + "\r\n<tr><th align=left>Number of codes <td align=right>" + QByteArray::number(codes)
           + "\r\n<tr><th align=left>Passed codes <td align=right>" + passed
           + "\r\n<tr><th align=left>Failed codes <td align=right>" + failed + "\r\n";
}

// One job over the reader's queue: its setup (the queue's gap, a retail
// scanning environment), the host it talks to and the rows it hands over.
struct QueueJob {
    QTemporaryDir dir;
    TRunSetup setup;
    RecordingHost host;
    std::vector<QStringList> rows;
    // At most that many CSV lines kept over a full disk (0: the file's own
    // bound); called with each code's number before its CSV line.
    int csvKeptLimit = 0;
    std::function<void(int code)> beforeCsvLine;

    QueueJob(const QString &name, const TReaderInfo &reader)
    {
        setup.jobName = name;
        setup.jobFolder = dir.path() + QStringLiteral("/");
        setup.reader = reader;
        setup.options.TrMean = 30;
        setup.options.TrStdDev = 4;
        setup.options.ScanningEnv = 1;
    }

    // Runs the job until the queue is empty.
    void Run(QueueReader &scans, std::unique_ptr<IDuplicateStore> store = nullptr, TActionStep *actions = nullptr)
    {
        TRunThread run(setup, scans, host);
        scans.thread = &run;
        run.SetActionStep(actions);
        if (store)
            run.SetDuplicateStore(std::move(store));
        if (csvKeptLimit > 0)
            run.SetCsvKeptLimit(csvKeptLimit);
        QObject::connect(
            &run, &TRunThread::RowReady, &run,
            [this](int code, const QStringList &row) {
                rows.push_back(row);
                if (beforeCsvLine)
                    beforeCsvLine(code);
            },
            Qt::DirectConnection);
        run.start();
        EXPECT_TRUE(run.wait(60000));
        reader_stop();
        qv::reader_sim::clear_test_readers();
    }
};

}  // namespace

// Labels of two codes fed through the reader's queue: partial scans at each
// symbol's edges, blank label between the codes, reader time-outs and a
// "nothing yet" callback. With the duplicates database broken during the
// run, every code fails with "Database Error", the operator is told once,
// and the run goes on.
TEST(QueueRun, LabelsOfTwoCodesAndABrokenDatabase)
{
    {
        using namespace qv::reader_sim;
        TReaderInfo reader{};
        ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));

        const std::vector<std::string> codes = {"590123412345", "400638133393"};
        const auto code = [](const std::string &data) {
            push_scan(queue_reader::EanScan(data, 2048 - 400));  // entering the window: cut off
            for (int i = 0; i < 14; ++i)
                push_scan(queue_reader::EanScan(data, 300 + 20 * i));
            push_scan(queue_reader::EanScan(data, -600));  // leaving it
        };
        for (int label = 0; label < 3; ++label) {
            for (int i = 0; i < 4; ++i)
                push_scan(Gap());
            push_event({{}, READER_SCAN_NOTHING, READER_TIMEOUT});
            push_event({{}, 0, READER_TIMEOUT});
            for (int i = 0; i < 2; ++i)
                push_scan(Blank());
            code(codes[0]);
            for (int i = 0; i < 2; ++i)
                push_scan(Blank());
            code(codes[1]);
            push_scan(Blank());
        }
        push_scan(Gap());

        QueueJob job(QStringLiteral("default"), reader);
        job.setup.options.Duplicate = false;
        job.setup.options.CodesPerLabel = 2;
        job.setup.options.SaveAll = 0;
        const QString expectedMessage = QStringLiteral("database disk image is malformed");
        std::unique_ptr<IDuplicateStore> store = std::make_unique<BrokenStore>();
        QueueReader scans;
        job.Run(scans, std::move(store));
        const std::vector<QStringList> &rows = job.rows;
        const RecordingHost &host = job.host;
        const TRunSetup &setup = job.setup;

        const QString a = QStringLiteral("5901234123457"), b = QStringLiteral("4006381333931");
        ASSERT_EQ(rows.size(), 6u) << host.log.join(u'\n').toStdString();
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i][1], QString::number(i / 2 + 1)) << "label of code " << i + 1;
            EXPECT_EQ(rows[i][2], i % 2 ? b : a);
            EXPECT_EQ(rows[i][8], QStringLiteral("Fail - Database Error")) << rows[i].join(u',').toStdString();
            EXPECT_EQ(rows[i][9], QStringLiteral("n/a"));
        }
        EXPECT_EQ(host.messages, QStringList{expectedMessage});
        // Time-outs in a row rise in one log line; the last is the one that
        // stopped the run. The run's end names the codes left unchecked.
        const QString unchecked =
            QStringLiteral("Codes not checked for duplicates: 6 (codes 1 to 6): ") + expectedMessage;
        const QStringList log = {QStringLiteral("TimeOut count: 2"), expectedMessage,
                                 QStringLiteral("TimeOut count: 7"), unchecked};
        EXPECT_EQ(host.log, log);

        // The summary of the "default" job, and its notes.
        const QByteArray html = ReadFile(setup.jobFolder + QStringLiteral("default.html"));
        EXPECT_TRUE(html.contains(CountRows(3, 6, "0 (0.0%)", "6 (100.0%)"))) << html.toStdString();
        EXPECT_TRUE(html.contains("<tr><th align=left>Codes not checked for duplicates <td align=right>6 (codes 1 to "
                                  "6): database disk image is malformed\r\n"))
            << html.toStdString();
        EXPECT_EQ(ReadFile(setup.jobFolder + QStringLiteral("default.txt")), unchecked.toUtf8() + "\r\n");
    }
}

// A duplicates database that cannot be opened when the run starts (a file
// that is no database, a folder that cannot be made) ends the run before it
// takes a scan: the message, naming the job and the database with the
// error's own text, goes to the operator who started it, or to the log for
// a remote start, and to the status panel; no CSV file, no summary. SQLite's
// text alone names neither (before: "\"pragma journal_mode=wal\": file is
// not a database", and on a full disk "... database or disk is full").
TEST(QueueRun, DatabaseThatCannotBeOpenedEndsTheRun)
{
    struct Case {
        const char *name;
        bool defaultDatabase;
        const char *path;  // in the job's folder
        QString message;
        // "shared" is a sticky folder anyone may write (a job root that runs
        // jobs) and "shared/Database" a link to another folder, which must
        // stay empty.
        bool linkOnTheWay = false;
        // "shared/Database" is a folder anyone may write, the database in it
        // a link to a file in another folder, which must stay empty.
        bool databaseIsALink = false;
    };
    const Case cases[] = {
        {"no database", false, "corrupt.sqlite3",
         QStringLiteral("Job 'job' not started: the duplicates database \"%1\": \"pragma journal_mode=wal\": file "
                        "is not a database")},
        {"folder is a file", true, "file/Database/inline.sqlite3",
         QStringLiteral("Job 'job' not started: Cannot open the duplicates database \"%1\"")},
        {"a link below a shared folder", true, "shared/Database/inline.sqlite3",
         QStringLiteral("Job 'job' not started: Cannot open the duplicates database \"%1\""), true},
        {"the database a link in a shared folder", true, "shared/Database/inline.sqlite3",
         QStringLiteral("Job 'job' not started: Cannot open the duplicates database \"%1\""), false, true},
    };
    for (const Case &c : cases) {
        for (const bool remote : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (remote ? ", remote" : ", window"));
            using namespace qv::reader_sim;
            TReaderInfo reader{};
            ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));
            push_scan(Gap());
            for (int i = 0; i < 14; ++i)
                push_scan(queue_reader::EanScan("590123412345", 300 + 20 * i));
            push_scan(Gap());
            const size_t queued = queued_events();

            QueueJob job(QStringLiteral("job"), reader);
            job.setup.remoteStart = remote;
            TJobOptions &o = job.setup.options;
            o.Duplicate = false;
            o.DefDB = c.defaultDatabase;
            o.DBFileName = job.setup.jobFolder + QLatin1String(c.path);
            QFile junk(job.setup.jobFolder + QLatin1String(c.defaultDatabase ? "file" : c.path));
            ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
            junk.write(QByteArray(4096, 'x'));
            junk.close();
            const QString elsewhere = job.setup.jobFolder + QStringLiteral("elsewhere");
            if (c.linkOnTheWay) {
                const QString shared = job.setup.jobFolder + QStringLiteral("shared");
                ASSERT_TRUE(QDir().mkpath(shared) && QDir().mkpath(elsewhere));
                ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
                ASSERT_TRUE(QFile::link(elsewhere, shared + QStringLiteral("/Database")));
            }
            if (c.databaseIsALink) {
                const QString shared = job.setup.jobFolder + QStringLiteral("shared/Database");
                ASSERT_TRUE(QDir().mkpath(shared) && QDir().mkpath(elsewhere));
                ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
                ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/victim.sqlite3"),
                                        shared + QStringLiteral("/inline.sqlite3")));
            }
            QueueReader scans;
            TRunThread run(job.setup, scans, job.host);
            scans.thread = &run;
            run.start();
            ASSERT_TRUE(run.wait(60000));
            EXPECT_FALSE(run.Started());
            EXPECT_EQ(queued_events(), queued) << "the run took scans";
            reader_stop();
            clear_test_readers();

            const RecordingHost &host = job.host;
            const QStringList told = remote ? host.log : host.messages;
            ASSERT_EQ(told.size(), 1) << (host.messages + host.log).join(u'\n').toStdString();
            EXPECT_TRUE(told[0].startsWith(c.message.arg(o.DBFileName))) << told[0].toStdString();
            if (c.linkOnTheWay) {
                EXPECT_TRUE(told[0].endsWith(QStringLiteral("a link in a folder that other users can write is not "
                                                            "followed")))
                    << told[0].toStdString();
                EXPECT_TRUE(QDir(elsewhere).isEmpty());
            }
            if (c.databaseIsALink) {
                EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "the database was made through the link";
            }
            if (remote) {
                EXPECT_TRUE(host.messages.isEmpty());
            } else {
                // Logged too: the box may find another one up, and then only
                // the status panel shows it.
                EXPECT_EQ(host.log, host.messages);
            }
            EXPECT_EQ(host.statuses, (QStringList{QStringLiteral("Initializing database..."), told[0]}));
            EXPECT_TRUE(host.summary.isEmpty());
            for (const char *file : {"job.csv", "job.html"})
                EXPECT_FALSE(QFile::exists(job.setup.jobFolder + QLatin1String(file))) << file;
        }
    }
}

// The default duplicates database holds the codes of one run: a start
// empties it, but not while another running job uses it (another Runwatch
// on the same job root), whose codes would no longer be found. Before, the
// second start emptied it under the first job.
TEST(DuplicatesDatabase, DefaultOneIsEmptiedOnlyWhenNoRunningJobUsesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Database/inline.sqlite3"));
    {
        TDuplicateStore first(path, true);
        EXPECT_FALSE(first.SharedWithRunningJob());
        EXPECT_FALSE(first.CheckAndAdd(QStringLiteral("a")));
        // A second job starts meanwhile (an flock belongs to its open file:
        // in one process as in two).
        TDuplicateStore second(path, true);
        EXPECT_TRUE(second.SharedWithRunningJob());
        EXPECT_TRUE(second.CheckAndAdd(QStringLiteral("a")));
        EXPECT_FALSE(second.CheckAndAdd(QStringLiteral("b")));
        EXPECT_TRUE(first.CheckAndAdd(QStringLiteral("b")));
    }
    {
        // No job uses it: emptied.
        TDuplicateStore next(path, true);
        EXPECT_FALSE(next.SharedWithRunningJob());
        EXPECT_FALSE(next.CheckAndAdd(QStringLiteral("a")));
    }
    // A job of another process uses it.
    LockHolder other(path + QStringLiteral(".lock"), true);
    ASSERT_TRUE(other.Held());
    TDuplicateStore shared(path, true);
    EXPECT_TRUE(shared.SharedWithRunningJob());
    EXPECT_TRUE(shared.CheckAndAdd(QStringLiteral("a")));
}

// The lock of a running job's folder and of the duplicates database: an
// flock belongs to the open file, so two holders in one process keep each
// other out as two processes do; shared holders share; a link at the lock
// file's name is not followed (nothing is made where it leads); a removed
// lock file goes with its exclusive holder.
TEST(FileLock, HoldersOfOneFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.lock"));
    using Mode = TFileLock::Mode;
    using Outcome = TFileLock::Outcome;
    {
        TFileLock first, second;
        EXPECT_EQ(first.Take(path, Mode::Exclusive, true), Outcome::Taken);
        EXPECT_EQ(second.Take(path, Mode::Exclusive, true), Outcome::Held);
        EXPECT_EQ(second.Take(path, Mode::Shared), Outcome::Held);
        first.Release();
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(second.Take(path, Mode::Exclusive, true), Outcome::Taken);
        EXPECT_TRUE(QFile::exists(path));
    }
    EXPECT_FALSE(QFile::exists(path)) << "released with its holder";
    {
        TFileLock first, second, third;
        EXPECT_EQ(first.Take(path, Mode::Shared), Outcome::Taken);
        EXPECT_EQ(second.Take(path, Mode::Shared), Outcome::Taken);
        EXPECT_EQ(third.Take(path, Mode::Exclusive), Outcome::Held);
    }
    EXPECT_TRUE(QFile::exists(path)) << "a lock file kept for shared holders";

    const QString link = dir.filePath(QStringLiteral("link.lock"));
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(target, link));
    TFileLock linked;
    EXPECT_EQ(linked.Take(link, Mode::Exclusive, true), Outcome::Failed);
    EXPECT_EQ(linked.Error(), QStringLiteral("Too many levels of symbolic links"));
    EXPECT_FALSE(QFileInfo::exists(target));

    // Another operator plants a FIFO at the name, or makes the folder on the
    // way a link (the job root is shared): the lock fails at once, opens no
    // FIFO to wait for a writer and makes no file where the link leads.
    const QString shared = dir.filePath(QStringLiteral("shared"));
    const QString victim = dir.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/job")) && QDir().mkpath(victim));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    const QString fifo = shared + QStringLiteral("/job/fifo.lock");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    TFileLock planted;
    EXPECT_EQ(planted.Take(fifo, Mode::Exclusive, true), Outcome::Failed);
    EXPECT_EQ(planted.Error(), QStringLiteral("not a regular file"));
    ASSERT_TRUE(QFile::link(victim, shared + QStringLiteral("/linked")));
    EXPECT_EQ(planted.Take(shared + QStringLiteral("/linked/job.lock"), Mode::Exclusive, true), Outcome::Failed);
    EXPECT_EQ(planted.Error(), QStringLiteral("a link in a folder that other users can write is not followed"));
    EXPECT_TRUE(QDir(victim).isEmpty());
}

// The default database's folder is held while the store lives: swapped for
// a link to a private folder between its judgement and SQLite's open (the
// save routine's hook on the walk), the database, its -wal, -shm and lock
// file are made in the folder that was judged, and nothing where the link
// leads. Before, SQLite opened the database by name after the walk.
TEST(DuplicatesDatabase, FolderSwappedAfterItWasJudgedTakesNoFile)
{
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.filePath(QStringLiteral("Database"))).toStdString();
    const std::string away = folder + ".away",
                      priv = QFile::encodeName(dir.filePath(QStringLiteral("private"))).toStdString();
    ASSERT_EQ(::mkdir(priv.c_str(), 0700), 0);
    int seen = 0;
    qvsave::testing::SetFakeStatus([&](const std::string &path, qvsave::testing::Status real) {
        // Seen once at the name, once opened: then swapped.
        if (path == folder && ++seen == 2 && ::rename(folder.c_str(), away.c_str()) == 0)
            (void)::symlink(priv.c_str(), folder.c_str());
        return real;
    });
    {
        TDuplicateStore store(QFile::decodeName(folder.c_str()) + QStringLiteral("/inline.sqlite3"), true);
        qvsave::testing::SetFakeStatus(nullptr);
        EXPECT_FALSE(store.CheckAndAdd(QStringLiteral("code 1")));
        EXPECT_TRUE(store.CheckAndAdd(QStringLiteral("code 1")));
        EXPECT_TRUE(QFile::exists(QFile::decodeName(away.c_str()) + QStringLiteral("/inline.sqlite3-wal")));
    }
    qvsave::testing::SetFakeStatus(nullptr);
    EXPECT_GE(seen, 2);
    EXPECT_TRUE(QDir(QFile::decodeName(priv.c_str())).isEmpty())
        << QDir(QFile::decodeName(priv.c_str()))
               .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
               .join(u' ')
               .toStdString();
    EXPECT_TRUE(QFile::exists(QFile::decodeName(away.c_str()) + QStringLiteral("/inline.sqlite3")));
}

// The default database's folder decides which codes count as duplicates:
// one that another user owns (he made it first, open to all, with his
// codes in it) or that others can write is refused with the reason, and a
// FIFO at the lock file's name is named as such; nothing is written there.
TEST(DuplicatesDatabase, FolderAnotherOperatorCanFillIsRefused)
{
    struct Case {
        const char *what;
        mode_t mode;
        bool his;
        const char *fifo;  // planted at that name, when given
        QString reason;    // after the folder
    };
    const unsigned other = qvtest::OtherOperator();
    const QString his =
        QStringLiteral(" belongs to another user (uid %1); ").arg(other) + QLatin1String(kDatabaseRefusalFix);
    const QString open = QStringLiteral(" (mode %1); take their write permission away (chmod go-w) once its files are "
                                        "checked, or choose another job folder or duplicates database in the setup "
                                        "dialog");
    const std::vector<Case> cases = {
        {"his folder", 0777, true, nullptr, his},
        {"his folder, closed to others", 0755, true, nullptr, his},
        {"the operator's, others may write", 0777, false, nullptr, open.arg(QStringLiteral("0777"))},
        {"the operator's, the group may write", 0775, false, nullptr, open.arg(QStringLiteral("0775"))},
        {"a FIFO at the lock file", 0755, false, "inline.sqlite3.lock", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Database"));
        const QString path = folder + QStringLiteral("/inline.sqlite3");
        const QByteArray native = QFile::encodeName(folder);
        ASSERT_EQ(::mkdir(native.constData(), 0700), 0);
        ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(folder + u'/' + QLatin1String(c.fifo)).constData(), 0666), 0);
        }
        std::unique_ptr<qvtest::FakeOwnerOf> his;
        if (c.his)
            his = std::make_unique<qvtest::FakeOwnerOf>(native.toStdString(), other);
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QString failure;
        try {
            TDuplicateStore store(path, true);
        } catch (const TDuplicateError &e) {
            failure = QString::fromStdString(e.what());
        }
        const QString expected =
            c.fifo  ? QStringLiteral("Cannot lock the duplicates database \"%1\": not a regular file").arg(path)
            : c.his ? QStringLiteral("Cannot open the duplicates database \"%1\": the folder %2").arg(path, folder)
                          + c.reason
                    : QStringLiteral("Cannot open the duplicates database \"%1\": other users can write the folder %2")
                              .arg(path, folder)
                          + c.reason;
        EXPECT_EQ(failure, expected);
        if (!c.fifo) {
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        }
    }
}

// At the database's names in its own folder stands something that is no
// regular file of the operator's with one name: the store is refused,
// naming the file and why and what to do, and nothing is written through
// it; the default database and one chosen in Setup alike. The -shm (the
// WAL index) too, which SQLite's own VFS opens by name: before, a second
// name of another file there had that file overwritten with 32 KiB of
// index, and a FIFO there gave "disk I/O error (Invalid argument)".
TEST(DuplicatesDatabase, WhatIsNoPlainFileAtTheDatabasesNamesIsRefused)
{
    struct Case {
        const char *what;
        const char *name;
        const char *why;
    };
    const std::vector<Case> cases = {
        {"a FIFO as the database", "inline.sqlite3", "inline.sqlite3 is not a regular file"},
        {"a second name of a private database", "inline.sqlite3", "inline.sqlite3 has another name (a link)"},
        {"a second name of a private file as the -wal", "inline.sqlite3-wal",
         "inline.sqlite3-wal has another name (a link)"},
        {"a FIFO as the -shm", "inline.sqlite3-shm", "inline.sqlite3-shm is not a regular file"},
        {"a second name of a private file as the -shm", "inline.sqlite3-shm",
         "inline.sqlite3-shm has another name (a link)"},
        {"a symbolic link as the -shm", "inline.sqlite3-shm", "inline.sqlite3-shm is a symbolic link"},
        // SQLite's own open of these said only "unable to open database
        // file".
        {"a symbolic link as the -wal", "inline.sqlite3-wal", "inline.sqlite3-wal is a symbolic link of yours"},
        {"a folder as the -wal", "inline.sqlite3-wal", "inline.sqlite3-wal is a folder of yours"},
    };
    for (const bool defaultDatabase : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (defaultDatabase ? ", default database" : ", chosen database"));
            QTemporaryDir dir;
            const QString folder = dir.filePath(QStringLiteral("Database")),
                          priv = dir.filePath(QStringLiteral("private"));
            ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(priv));
            const QByteArray at = QFile::encodeName(folder + u'/' + QLatin1String(c.name)),
                             mine = QFile::encodeName(priv + QStringLiteral("/mine"));
            std::ofstream(mine.toStdString()) << "";
            const std::string what = c.what;
            if (what.find("FIFO") != std::string::npos) {
                ASSERT_EQ(::mkfifo(at.constData(), 0666), 0);
            } else if (what.find("symbolic") != std::string::npos) {
                ASSERT_EQ(::symlink(mine.constData(), at.constData()), 0);
            } else if (what.find("folder") != std::string::npos) {
                ASSERT_EQ(::mkdir(at.constData(), 0755), 0);
            } else {
                ASSERT_EQ(::link(mine.constData(), at.constData()), 0);
            }
            QString failure;
            try {
                TDuplicateStore store(folder + QStringLiteral("/inline.sqlite3"), defaultDatabase);
                store.CheckAndAdd(QStringLiteral("code 1"));
            } catch (const TDuplicateError &e) {
                failure = QString::fromStdString(e.what());
            }
            EXPECT_TRUE(failure.endsWith(
                QStringLiteral(": %1; %2").arg(QLatin1String(c.why), QLatin1String(kDatabaseRefusalFix))))
                << failure.toStdString();
            EXPECT_EQ(QFileInfo(QFile::decodeName(mine)).size(), 0);
            // The refused open left no empty -wal of its own.
            if (std::string_view(c.name) != "inline.sqlite3-wal") {
                EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/inline.sqlite3-wal")));
            }
        }
    }
}

// Since when a database's codes go back, for the status bar and the
// summary: a start empties the default database (its codes from then on),
// but not under a running job that uses it (that job's start stands); a
// chosen database keeps the time it was made; an older one of codes
// without that record says nothing rather than something wrong.
TEST(DuplicatesDatabase, SaysSinceWhenItsCodesGoBack)
{
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("Database/inline.sqlite3"));
    const QString chosen = dir.filePath(QStringLiteral("chosen.sqlite3"));
    const QString older = dir.filePath(QStringLiteral("older.sqlite3"));
    {
        TDuplicateStore first(own, true, QStringLiteral("2026-01-01 08:00:00"));
        EXPECT_EQ(first.CheckedSince(), QStringLiteral("2026-01-01 08:00:00"));
        first.CheckAndAdd(QStringLiteral("a"));
        TDuplicateStore shared(own, true, QStringLiteral("2026-01-01 09:00:00"));
        EXPECT_TRUE(shared.SharedWithRunningJob());
        EXPECT_EQ(shared.CheckedSince(), QStringLiteral("2026-01-01 08:00:00"));
    }
    TDuplicateStore next(own, true, QStringLiteral("2026-01-02 07:00:00"));
    EXPECT_EQ(next.CheckedSince(), QStringLiteral("2026-01-02 07:00:00"));
    EXPECT_FALSE(next.CheckAndAdd(QStringLiteral("a")));

    {
        TDuplicateStore made(chosen, false, QStringLiteral("2025-05-05 05:05:05"));
        made.CheckAndAdd(QStringLiteral("b"));
    }
    TDuplicateStore again(chosen, false, QStringLiteral("2026-01-02 07:00:00"));
    EXPECT_EQ(again.CheckedSince(), QStringLiteral("2025-05-05 05:05:05"));
    EXPECT_TRUE(again.CheckAndAdd(QStringLiteral("b")));

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(older).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table main (message text unique); insert into main values ('c')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    TDuplicateStore old(older, false, QStringLiteral("2026-01-02 07:00:00"));
    EXPECT_EQ(old.CheckedSince(), QString());
}

// A kernel of 64 KiB pages maps the WAL index only at multiples of 64 KiB:
// the index's 32 KiB regions are mapped two at a time there, and a log of
// more frames than the first two regions index (8158) is written and read
// back whole. Before, the second region was mapped at 32 KiB and the
// write failed ("disk I/O error").
TEST(DuplicatesDatabase, TheWalIndexKeepsToTheKernelsPageSize)
{
    static std::vector<off_t> offsets;
    offsets.clear();
    const THeldDatabaseMapper pickyKernel = [](void *at, size_t length, int protection, int flags, int fd,
                                               off_t offset) -> void * {
        offsets.push_back(offset);
        if (offset % 65536 != 0) {
            errno = EINVAL;
            return MAP_FAILED;
        }
        return ::mmap(at, length, protection, flags, fd, offset);
    };
    SetHeldDatabasePaging(65536, pickyKernel);
    QTemporaryDir dir;
    qvsave::HeldFolder folder;
    ASSERT_TRUE(folder.Open(QFile::encodeName(dir.path()).toStdString()));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(folder.Name("big.sqlite3").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              HeldDatabaseVfs()),
              SQLITE_OK);
    const char *const statements[] = {
        "pragma page_size=512",
        "pragma journal_mode=wal",
        "pragma wal_autocheckpoint=0",
        "create table t (b blob)",
        ("with recursive n(i) as (select 1 union all select i + 1 from n where i < 12000) "
         "insert into t select randomblob(400) from n"),
    };
    for (const char *sql : statements) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }
    sqlite3_stmt *count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select count(*) from t", -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 12000);
    sqlite3_finalize(count);
    sqlite3_close(db);
    SetHeldDatabasePaging(0, nullptr);
    // The log outgrew the first two regions' frames (8158), so the second
    // group was mapped.
    EXPECT_NE(std::find(offsets.begin(), offsets.end(), 65536), offsets.end());
}

// The WAL index lives in the -shm the store opened and judged itself: two
// stores of one database (two jobs on one job root) see each other's codes
// at once, the index is in that file (not in memory), and the last store
// to close takes the -wal and -shm away, as SQLite's own VFS does; a store
// opened after another program's connection (the sqlite3 shell's, the
// system's VFS) shares the database with it too.
TEST(DuplicatesDatabase, StoresOfOneDatabaseShareTheIndexTheyJudged)
{
    for (const bool defaultDatabase : {true, false}) {
        SCOPED_TRACE(defaultDatabase ? "default database" : "chosen database");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Database/dup.sqlite3"));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Database"))));
        {
            TDuplicateStore first(path, defaultDatabase);
            TDuplicateStore second(path, defaultDatabase);
            EXPECT_FALSE(first.CheckAndAdd(QStringLiteral("a")));
            EXPECT_TRUE(second.CheckAndAdd(QStringLiteral("a")));
            EXPECT_FALSE(second.CheckAndAdd(QStringLiteral("b")));
            EXPECT_TRUE(first.CheckAndAdd(QStringLiteral("b")));
            EXPECT_GE(QFileInfo(path + QStringLiteral("-shm")).size(), 32768);
            // Another program's connection through the system's VFS.
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
                      SQLITE_OK);
            sqlite3_busy_timeout(db, 5000);
            EXPECT_EQ(sqlite3_exec(db, "insert into main values ('c')", nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(db);
            sqlite3_close(db);
            EXPECT_TRUE(first.CheckAndAdd(QStringLiteral("c")));
        }
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
        if (!defaultDatabase) {
            // A chosen database keeps its codes across jobs.
            TDuplicateStore next(path, false);
            EXPECT_TRUE(next.CheckAndAdd(QStringLiteral("c")));
        }
    }
}

// README's all-users folder (root's and the group's, 3775) holds a
// database the operator chose in Setup (his, 0644); the other operator of
// the group puts empty files of his (0666) at its -wal and -shm, which the
// sticky bit keeps the operator from removing. The operator's store is
// refused, naming the file and its owner, and neither reads nor writes
// them; his database keeps its codes. Before, a chosen database was opened
// by its path through SQLite's own VFS, which took the other operator's
// files as its log and index: every code of the job went where he reads
// them, and a log of his decided which codes were duplicates.
TEST(DuplicatesDatabase, AnotherOperatorsFilesBesideAChosenDatabaseDecideNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the two operators need real uids: root switches to uids 65534 and 4242";
    const struct {
        const char *what;
        std::vector<const char *> his;
        const char *refused;  // the file named
    } cases[] = {
        {"his -wal and -shm", {"-wal", "-shm"}, "dup.sqlite3-wal"},
        {"his -shm", {"-shm"}, "dup.sqlite3-shm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString all = dir.filePath(QStringLiteral("all"));
        const QByteArray native = QFile::encodeName(all);
        ASSERT_EQ(::mkdir(native.constData(), 0755), 0);
        ASSERT_EQ(::chown(native.constData(), 0, qvtest::kSecondGroup), 0);
        ASSERT_EQ(::chmod(native.constData(), 03775), 0);
        const QString database = all + QStringLiteral("/dup.sqlite3");
        // The operator's database with a code of an earlier job.
        const int made = qvtest::RunAsSecondUser([&] {
            try {
                TDuplicateStore store(database, false);
                return store.CheckAndAdd(QStringLiteral("earlier job")) ? 1 : 0;
            } catch (const TDuplicateError &) {
                return 2;
            }
        });
        if (made == -1)
            GTEST_SKIP() << "this system does not let root switch to uid 65534";
        ASSERT_EQ(made, 0);
        ASSERT_EQ(::chmod(QFile::encodeName(database).constData(), 0644), 0);
        // The other operator's empty files beside it.
        ASSERT_EQ(qvtest::RunAsUser(qvtest::kThirdUser, qvtest::kSecondGroup,
                                    [&] {
                                        for (const char *suffix : c.his) {
                                            const QByteArray file = QFile::encodeName(database) + suffix;
                                            const int fd = ::open(file.constData(), O_CREAT | O_EXCL | O_WRONLY, 0666);
                                            if (fd < 0 || ::fchmod(fd, 0666) != 0)
                                                return 1;
                                            ::close(fd);
                                        }
                                        return 0;
                                    }),
                  0);
        // The operator's next job: refused, and nothing of it in his files.
        const QString expected =
            QStringLiteral("Cannot open the duplicates database \"%1\": %2 belongs to another user "
                           "(uid %3); %4")
                .arg(database)
                .arg(QLatin1String(c.refused))
                .arg(qvtest::kThirdUser)
                .arg(QLatin1String(kDatabaseRefusalFix));
        const int wrong = qvtest::RunAsSecondUser([&] {
            try {
                TDuplicateStore store(database, false);
                store.CheckAndAdd(QStringLiteral("code 1"));
                return 1;
            } catch (const TDuplicateError &e) {
                return QString::fromStdString(e.what()) == expected && e.Refused() ? 0 : 2;
            }
        });
        EXPECT_EQ(wrong, 0) << "1: the job ran on his files, 2: not refused with the file and its owner";
        for (const char *suffix : c.his)
            EXPECT_EQ(QFileInfo(database + QLatin1String(suffix)).size(), 0) << suffix;
        // Removed by their owner, the operator's database is his again,
        // with its codes.
        for (const char *suffix : c.his)
            ASSERT_TRUE(QFile::remove(database + QLatin1String(suffix)));
        EXPECT_EQ(qvtest::RunAsSecondUser([&] {
                      try {
                          TDuplicateStore store(database, false);
                          return store.CheckAndAdd(QStringLiteral("earlier job")) ? 0 : 1;
                      } catch (const TDuplicateError &) {
                          return 2;
                      }
                  }),
                  0);
    }
}

// A database file without its table (the empty file that a start on a full
// disk left, or a database of other tables) is set up again, the default
// one and a chosen one. Before, the table was made only in a new file, and
// every later job with duplicate checking was refused: "no such table".
TEST(DuplicatesDatabase, FileWithoutItsTableIsSetUpAgain)
{
    for (const bool defaultDatabase : {true, false}) {
        for (const bool otherTable : {false, true}) {
            SCOPED_TRACE(std::string(defaultDatabase ? "default" : "chosen")
                         + (otherTable ? ", other table" : ", empty"));
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("inline.sqlite3"));
            ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
            if (otherTable) {
                sqlite3 *db = nullptr;
                ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
                EXPECT_EQ(sqlite3_exec(db, "create table other (x text)", nullptr, nullptr, nullptr), SQLITE_OK);
                sqlite3_close(db);
            }
            for (int start = 0; start < 2; ++start) {
                try {
                    TDuplicateStore store(path, defaultDatabase);
                    EXPECT_EQ(store.CheckAndAdd(QStringLiteral("a")), !defaultDatabase && start == 1);
                    EXPECT_TRUE(store.CheckAndAdd(QStringLiteral("a")));
                } catch (const TDuplicateError &e) {
                    ADD_FAILURE() << e.what();
                }
            }
        }
    }
}

// Labels that pass the reader with no code it can read (a conveyor whose
// data count up into a wrong check digit, labels printed blank): each is
// counted as a label and named in the summary, and the log says so at the
// first. Before, nothing counted them and the summary said "Passed codes
// 2 (100.0%)" over five labels.
TEST(QueueRun, LabelsWithoutAReadableCodeAreCountedAndNamed)
{
    TReaderInfo reader{};
    ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));
    PushLabels({"590123412345", "", "400638133393", "", ""});
    QueueJob job(QStringLiteral("blank"), reader);
    QueueReader scans;
    job.Run(scans);
    ASSERT_EQ(job.rows.size(), 2u) << job.host.log.join(u'\n').toStdString();
    const QByteArray html = ReadFile(job.setup.jobFolder + QStringLiteral("blank.html"));
    EXPECT_TRUE(html.contains("<tr><th align=left>Number of labels <td align=right>5\r\n")) << html.toStdString();
    EXPECT_TRUE(html.contains("<tr><th align=left>Labels without a readable code <td align=right>3 (labels 2, 4 to "
                              "5)\r\n"))
        << html.toStdString();
    EXPECT_EQ(job.host.log.filter(QStringLiteral("passed without a readable code")),
              QStringList{QStringLiteral("Label 2 passed without a readable code (the summary counts such labels)")});
}

// The "default" job's runs share its folder: each run's CSV file, summary
// and notes are its own, and the earlier run's are kept under names of
// their own (by the time of its end), none replaced. Before, each run
// started the CSV file anew and took away the notes of the run before.
TEST(QueueRun, DefaultJobKeepsEachEarlierRunsFiles)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/default/");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Run {
        std::string data;
        QString notes;
        QByteArray notesFile;  // after the run; empty: no file
    };
    const Run runs[] = {
        {"590123412345", QStringLiteral("first run"), "first run\r\n"},
        {"400638133393", QString(), QByteArray()},
        {"501234567890", QStringLiteral("third run"), "third run\r\n"},
    };
    const auto kept = [&folder](const QString &pattern) {
        return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
    };
    QStringList texts;
    for (const Run &r : runs) {
        SCOPED_TRACE(r.data);
        TReaderInfo reader{};
        ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));
        PushLabels({r.data});

        QueueJob job(QStringLiteral("default"), reader);
        job.setup.jobFolder = folder;
        QueueReader scans;
        scans.notes = r.notes;
        job.Run(scans);
        ASSERT_EQ(job.rows.size(), 1u) << job.host.log.join(u'\n').toStdString();
        EXPECT_TRUE(job.host.messages.isEmpty()) << job.host.messages.join(u'\n').toStdString();

        const QString text = QString::fromStdString(scan_support::encode_row(BARCODE_EANX, r.data).text);
        texts += text;
        const QList<QByteArray> lines = ReadFile(folder + QStringLiteral("default.csv")).split('\n');
        ASSERT_EQ(lines.size(), 3) << "the header, this run's code and the end";
        EXPECT_TRUE(lines[0].startsWith("No.,Label No.,Message,"));
        EXPECT_TRUE(lines[1].startsWith("1,1," + text.toLatin1() + ",EAN-13,")) << lines[1].toStdString();
        EXPECT_EQ(QFile::exists(folder + QStringLiteral("default.txt")), !r.notesFile.isEmpty());
        EXPECT_EQ(ReadFile(folder + QStringLiteral("default.txt")), r.notesFile);
        EXPECT_TRUE(
            ReadFile(folder + QStringLiteral("default.html")).contains(CountRows(1, 1, "1 (100.0%)", "0 (0.0%)")));
        EXPECT_EQ(kept(QStringLiteral("default *.csv")).size(), texts.size() - 1);
        EXPECT_EQ(kept(QStringLiteral("default *.html")).size(), texts.size() - 1);
    }
    // Each earlier run's rows, summary and notes, once each.
    QByteArray keptRows, keptNotes;
    for (const QString &name : kept(QStringLiteral("default *.csv")))
        keptRows += ReadFile(folder + name);
    for (const QString &name : kept(QStringLiteral("default *.txt")))
        keptNotes += ReadFile(folder + name);
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(keptRows.count(",1," + texts[run].toLatin1() + ","), 1) << keptRows.toStdString();
    EXPECT_FALSE(keptRows.contains(texts[2].toLatin1()));
    EXPECT_EQ(keptNotes, "first run\r\n");
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^default \\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d( \\(\\d\\))?\\.csv$"))
            .match(kept(QStringLiteral("default *.csv")).value(0))
            .hasMatch())
        << kept(QStringLiteral("default *.csv")).join(u' ').toStdString();
}

// The "default" job's folder swapped for a link to a private folder before
// a run starts: the run keeps the earlier notes of the folder it holds
// under a name of their own, leaves the private folder's file of that name
// alone, and writes its files in the folder it holds. Before, the old
// notes were removed by their path.
TEST(QueueRun, DefaultJobKeepsTheEarlierNotesOfTheFolderItHolds)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/default/"),
                  away = dir.path() + QStringLiteral("/default.away/"), priv = dir.path() + QStringLiteral("/private/");
    for (const QString &f : {folder, priv})
        ASSERT_TRUE(QDir().mkpath(f));
    for (const QString &f : {folder, priv})
        std::ofstream(QFile::encodeName(f + QStringLiteral("default.txt")).toStdString()) << "notes\r\n";
    auto held = std::make_shared<qvsave::HeldFolder>();
    ASSERT_TRUE(held->Open(QFile::encodeName(folder).toStdString()));
    ASSERT_TRUE(QDir().rename(folder, away));
    ASSERT_TRUE(QFile::link(priv.chopped(1), folder.chopped(1)));

    TReaderInfo reader{};
    ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));
    PushLabels({"590123412345"});
    QueueJob job(QStringLiteral("default"), reader);
    job.setup.jobFolder = folder;
    job.setup.folder = held;
    QueueReader scans;
    job.Run(scans);
    ASSERT_EQ(job.rows.size(), 1u) << job.host.log.join(u'\n').toStdString();
    EXPECT_EQ(ReadFile(priv + QStringLiteral("default.txt")), "notes\r\n");
    EXPECT_EQ(QDir(priv).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("default.txt")});
    EXPECT_FALSE(QFile::exists(away + QStringLiteral("default.txt")));
    const QStringList keptNotes = QDir(away).entryList({QStringLiteral("default *.txt")}, QDir::Files);
    ASSERT_EQ(keptNotes.size(), 1);
    EXPECT_EQ(ReadFile(away + keptNotes[0]), "notes\r\n");
    EXPECT_TRUE(QFile::exists(away + QStringLiteral("default.csv")));
    EXPECT_TRUE(QFile::exists(away + QStringLiteral("default.html")));
}

// A reader error in the scan callback stops the reader: the run ends with
// "Scan failure (%d)" in the log and a message, and still writes its
// summary.
TEST(QueueRun, ReaderErrorEndsTheRun)
{
    using namespace qv::reader_sim;
    TReaderInfo reader{};
    ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));
    push_scan(Gap());
    push_event({{}, READER_SCAN_ERROR, 0});
    push_scan(Gap());

    QueueJob job(QStringLiteral("line 4"), reader);
    QueueReader scans;
    job.Run(scans);
    const RecordingHost &host = job.host;
    const TRunSetup &setup = job.setup;

    const QString failure = QStringLiteral("Scan failure (%1)").arg(READER_ERR_NOT_ACTIVE);
    EXPECT_EQ(host.log, QStringList{failure});
    EXPECT_EQ(host.messages, QStringList{failure});
    EXPECT_EQ(queued_events(), 1u);  // the scan after the error was never taken
    const QByteArray html = ReadFile(setup.jobFolder + QStringLiteral("line 4.html"));
    EXPECT_TRUE(html.contains(CountRows(0, 0, "0 (0%)", "0 (0%)"))) << html.toStdString();
}

// A code too short to finish leaves its kept scans behind in the code's
// store. With three edge scans dropped, the next code's first kept scan can
// be one that decoded nothing: the scans of the dropped code must not fill
// the new code's store, or its average would read as the old code.
TEST(QueueRun, DroppedCodeLeavesNothingBehind)
{
    using namespace qv::reader_sim;
    TReaderInfo reader{};
    ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));
    const std::string a = "590123412345", b = "400638133393";
    const auto symbol = [](const std::string &data, int i) { push_scan(queue_reader::EanScan(data, 300 + 20 * i)); };
    for (int i = 0; i < 12; ++i)
        push_scan(Gap());
    for (int i = 0; i < 8; ++i)  // 8 scans: below 2E + M + A = 10, dropped at the gap
        symbol(a, i);
    for (int i = 0; i < 5; ++i)
        push_scan(Gap());
    for (int i = 0; i < 6; ++i)
        push_scan(Blank());
    symbol(b, 0);
    symbol(b, 1);
    push_scan(Blank());  // the code's third scan: its first kept one
    for (int i = 2; i < 13; ++i)
        symbol(b, i);
    push_scan(Gap());

    QueueJob job(QStringLiteral("job"), reader);
    job.setup.options.EdgeDiscard = 3;
    QueueReader scans;
    job.Run(scans);
    const std::vector<QStringList> &rows = job.rows;

    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], QString::fromStdString(scan_support::encode_row(BARCODE_EANX, b).text));
    EXPECT_EQ(rows[0][4], QStringLiteral("8"));  // 14 scans less 2E
}

// A failure of a run's start or end goes to the log, and is a message box
// too for the operator who started or stopped it at the window. For a
// remote command's start or stop it is no box: one would hold up every
// later command until someone at the line closed it.
TEST(QueueRun, FailuresOfARemoteStartOrStopAreLogged)
{
    for (const bool remote : {false, true}) {
        for (const char *broken : {"job.csv", "job.html"}) {
            SCOPED_TRACE(std::string(remote ? "remote, " : "window, ") + broken);
            using namespace qv::reader_sim;
            TReaderInfo reader{};
            ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));
            push_scan(Gap());
            QueueJob job(QStringLiteral("job"), reader);
            job.setup.remoteStart = remote;
            // A folder where the file would go.
            ASSERT_TRUE(QDir().mkpath(job.setup.jobFolder + QLatin1String(broken)));
            QueueReader scans;
            scans.remoteStop = remote;
            job.Run(scans);

            const bool atStart = QLatin1String(broken).endsWith(QLatin1String(".csv"));
            const QString failure = atStart ? QStringLiteral("Could not access .csv file!")
                                            : QStringLiteral("Could not write the summary ");
            const RecordingHost &host = job.host;
            const QString told = (host.messages + host.log).join(u'\n');
            EXPECT_EQ(host.messages.filter(failure).size(), remote ? 0 : 1) << told.toStdString();
            EXPECT_EQ(host.log.filter(failure).size(), 1) << told.toStdString();
            if (remote) {
                EXPECT_TRUE(host.messages.isEmpty()) << told.toStdString();
            }
            if (atStart) {
                EXPECT_TRUE(host.log.filter(failure).value(0).contains(job.setup.jobFolder + QLatin1String(broken)))
                    << "the log names the file";
            }
        }
    }
}

// Pause drops the scans collected for the code in hand: thirteen scans of a
// code, a pause, four more scans of it and the gap give no code, where
// seventeen scans without the pause give one.
TEST(QueueRun, PauseDropsTheCodeInHand)
{
    for (const bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "paused" : "not paused");
        using namespace qv::reader_sim;
        TReaderInfo reader{};
        ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));
        const std::string a = "590123412345";
        for (int i = 0; i < 12; ++i)
            push_scan(Gap());
        for (int i = 0; i < 17; ++i)
            push_scan(queue_reader::EanScan(a, 300 + 10 * i));
        push_scan(Gap());

        QueueJob job(QStringLiteral("job"), reader);
        // Pauses the run at its 25th scan (the code's 13th); the operator
        // continues once the run waits.
        class PausingReader : public QueueReader {
        public:
            bool pause = false;
            std::thread operatorThread;
            int calls = 0;
            int GetScan() override
            {
                if (pause && ++calls == 25) {
                    thread->Pause();
                    operatorThread = std::thread([this] {
                        while (!thread->Paused())
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        thread->Continue();
                    });
                }
                return QueueReader::GetScan();
            }
        } scans;
        scans.pause = pause;
        job.Run(scans);
        if (scans.operatorThread.joinable())
            scans.operatorThread.join();
        EXPECT_EQ(job.rows.size(), pause ? 0u : 1u);
    }
}

// The run drives the failure actions: with a delay of two, three failing
// codes send one printer command and switch the lines once, after the
// second code; the prompt that came up is closed when the run ends. A
// failure the host hears of for every code with an action pending.
TEST(QueueRun, FailedCodesTriggerTheirActions)
{
    using namespace qv::reader_sim;
    TReaderInfo reader{};
    ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));
    PushLabels({"590123412345", "400638133393", "501234567890"});

    QueueJob job(QStringLiteral("job"), reader);
    TJobOptions &o = job.setup.options;
    o.ScansPerCode = 40;  // more than a code holds: every code fails
    o.HardAct = o.SoftAct = true;
    o.ActionDelay = 2;
    o.PrnLang = 1;
    o.Line1Def = kLineLow;
    o.Line1Act = kLineHigh;
    job.setup.linesPresent = true;

    TRecordingActionDevice device;
    TActionLines lines(device);
    ASSERT_TRUE(lines.Open(o).ok);
    device.ClearCalls();
    TRecordingPrinter printer;
    TRecordingPrompt prompt;
    TActionStep actions({&lines, &printer, &prompt, {}});
    QueueReader scans;
    job.Run(scans, nullptr, &actions);

    ASSERT_EQ(job.rows.size(), 3u) << job.host.log.join(u'\n').toStdString();
    for (const QStringList &row : job.rows)
        EXPECT_EQ(row[8], QStringLiteral("Fail - Insufficient no. of scans per code"));
    EXPECT_EQ(printer.jobs, std::vector<QByteArray>{QByteArray::fromHex("1b2a316104")});
    EXPECT_EQ(device.Calls(), (QStringList{"rts 0", "dtr 1"}));
    EXPECT_EQ(prompt.shows, 1);
    EXPECT_EQ(prompt.closes, 1);
    EXPECT_EQ(actions.Counter(), 1);
}

// A failure while a job takes scans is a box for the operator who started
// it. In a job a remote command started it goes to the log and the status
// panel, as no one at the line answers a box: a scan set that cannot be
// saved and a broken duplicates database leave the run going on, a reader
// error ends it.
TEST(QueueRun, FailuresDuringARemoteJobAreLoggedAndShownInTheStatus)
{
    enum class Fault { ScanSet, Database, Reader };
    struct Case {
        const char *name;
        Fault fault;
        const char *failure;  // the beginning of the text
    };
    const Case cases[] = {
        {"scan set", Fault::ScanSet, "Could not save the scan set "},
        {"database", Fault::Database, "database disk image is malformed"},
        {"reader", Fault::Reader, "Scan failure ("},
    };
    for (const Case &c : cases) {
        for (const bool remote : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (remote ? ", remote" : ", window"));
            using namespace qv::reader_sim;
            TReaderInfo reader{};
            ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));
            PushLabels({"590123412345", "400638133393"});
            if (c.fault == Fault::Reader) {
                push_event({{}, READER_SCAN_ERROR, 0});
                push_scan(Gap());
            }

            QueueJob job(QStringLiteral("job"), reader);
            job.setup.remoteStart = remote;
            job.setup.savingAllowed = true;
            job.setup.options.SaveAll = 2;
            std::unique_ptr<IDuplicateStore> store;
            if (c.fault == Fault::Database) {
                job.setup.options.Duplicate = false;
                store = std::make_unique<BrokenStore>();
            }
            // A folder where the first scan set would go.
            if (c.fault == Fault::ScanSet) {
                ASSERT_TRUE(QDir().mkpath(job.setup.jobFolder + QStringLiteral("000001.scn")));
            }
            QueueReader scans;
            scans.remoteStop = remote;
            job.Run(scans, std::move(store));

            const RecordingHost &host = job.host;
            const QString told = (host.messages + host.log).join(u'\n');
            // The failure's own lines (the summary's line at the end names
            // the codes the database left unchecked with its text).
            QStringList failures;
            for (const QString &line : host.log)
                if (line.startsWith(QLatin1String(c.failure)))
                    failures += line;
            ASSERT_EQ(failures.size(), 1) << told.toStdString();
            EXPECT_TRUE(failures[0].startsWith(QLatin1String(c.failure))) << failures[0].toStdString();
            if (remote) {
                EXPECT_TRUE(host.messages.isEmpty()) << told.toStdString();
                EXPECT_TRUE(host.statuses.contains(failures[0])) << host.statuses.join(u'\n').toStdString();
            } else {
                EXPECT_EQ(host.messages, failures);
            }
            ASSERT_EQ(job.rows.size(), 2u) << told.toStdString();
            if (c.fault == Fault::ScanSet) {
                EXPECT_TRUE(failures[0].contains(job.setup.jobFolder + QStringLiteral("000001.scn")));
                EXPECT_EQ(job.rows[0][9], QStringLiteral("n/a"));
                EXPECT_EQ(job.rows[1][9], QStringLiteral("000002.scn"));
            }
            // The run ended as a run does: its summary is written.
            EXPECT_FALSE(host.summary.isEmpty());
        }
    }
}

// The disk under a run's CSV file fills and frees again: no row is lost,
// each goes in in its place, and the log says when the kept ones went in. A
// disk that stays full to the end leaves the summary and the notes saying
// how many rows the file lacks and from which code on (before, the file
// kept a silent gap while the summary counted every code).
TEST(QueueRun, RowsKeptOverAFullDisk)
{
    const qvtest::SaveFaultsEnd faultsEnd;
    const std::vector<std::string> &data = kFiveLabels;
    for (const bool freed : {true, false}) {
        SCOPED_TRACE(freed ? "the disk frees again" : "the disk stays full");
        using namespace qv::reader_sim;
        TReaderInfo reader{};
        ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));
        PushLabels(data);

        QueueJob job(QStringLiteral("job"), reader);
        const QString csv = job.setup.jobFolder + QStringLiteral("job.csv");
        const std::string target = QFile::encodeName(csv).toStdString();
        // The writes to the file in turn: the header, code 1, then the full
        // disk (code 2, codes 2 and 3 whole and then one by one); freed,
        // codes 2 to 4 go in together.
        std::atomic<int> writes = 0;
        qvsave::testing::SetFault([&, freed](qvsave::Step step, const std::string &at) {
            if (step != qvsave::Step::Write || at != target)
                return 0;
            const int n = ++writes;
            return n >= 3 && (!freed || n <= 5) ? ENOSPC : 0;
        });
        QueueReader scans;
        scans.notes = QStringLiteral("shift 2");
        scans.remoteStop = true;
        job.Run(scans);
        qvsave::testing::SetFault(nullptr);

        ASSERT_EQ(job.rows.size(), data.size()) << job.host.log.join(u'\n').toStdString();
        const QString full = QStringLiteral("Could not write to %1: No space left on device").arg(csv);
        EXPECT_EQ(job.host.messages, QStringList{full});
        EXPECT_EQ(job.host.log.count(full), 1) << job.host.log.join(u'\n').toStdString();
        const QList<QByteArray> lines = ReadFile(csv).split('\n');
        const QByteArray html = ReadFile(job.setup.jobFolder + QStringLiteral("job.html"));
        const QByteArray notes = ReadFile(job.setup.jobFolder + QStringLiteral("job.txt"));
        EXPECT_TRUE(html.contains("<tr><th align=left>Number of codes <td align=right>5\r\n")) << html.toStdString();
        if (freed) {
            ASSERT_EQ(lines.size(), 7) << "the header, five rows and the end";
            for (int code = 1; code <= 5; ++code)
                EXPECT_TRUE(lines[code].startsWith(QByteArray::number(code) + ',')) << lines[code].toStdString();
            EXPECT_TRUE(
                job.host.log.contains(QStringLiteral("The 3 rows kept from code 2 on are written to %1").arg(csv)))
                << job.host.log.join(u'\n').toStdString();
            EXPECT_FALSE(html.contains("missing")) << html.toStdString();
            EXPECT_EQ(notes, "shift 2\r\n");
        } else {
            ASSERT_EQ(lines.size(), 3) << "the header, code 1 and the end";
            EXPECT_TRUE(lines[1].startsWith("1,"));
            EXPECT_TRUE(html.contains("<tr><th align=left>Rows missing from the CSV file <td align=right>"
                                      "4 (codes 2 to 5)\r\n"))
                << html.toStdString();
            const QString said =
                QStringLiteral("Rows missing from job.csv: 4 (codes 2 to 5) (No space left on device)");
            EXPECT_EQ(notes, "shift 2\r\n" + said.toUtf8() + "\r\n");
            EXPECT_TRUE(html.contains(said.toUtf8() + "<br>")) << html.toStdString();
            EXPECT_TRUE(job.host.log.contains(said)) << job.host.log.join(u'\n').toStdString();
        }
    }
}

// Under umask 002 every file a job leaves in its folder (CSV file, scan
// sets, summary, notes) is the operator's alone to change, 0644, as its
// folder is 0755: the other operator of his group could otherwise empty
// the CSV file or rewrite a scan set in place. Before, they were 0664.
TEST(QueueRun, JobFilesAreTheOperatorsAloneWhateverTheUmask)
{
    using namespace qv::reader_sim;
    TReaderInfo reader{};
    ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));
    PushLabels({kFiveLabels[0], kFiveLabels[1]});
    QueueJob job(QStringLiteral("job"), reader);
    job.setup.savingAllowed = true;
    job.setup.options.SaveAll = 2;
    QueueReader scans;
    scans.notes = QStringLiteral("shift 2");
    scans.remoteStop = true;
    const mode_t old = ::umask(002);
    job.Run(scans);
    ::umask(old);
    const QFileInfoList files = QDir(job.setup.jobFolder).entryInfoList(QDir::Files);
    QStringList names;
    for (const QFileInfo &file : files) {
        names += file.fileName();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file.filePath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u) << file.fileName().toStdString();
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("000001.scn"), QStringLiteral("000002.scn"), QStringLiteral("job.csv"),
                                  QStringLiteral("job.html"), QStringLiteral("job.txt")}));
}

// The job's CSV file taken from its folder during the job (moved away or
// removed, and another file put at its name or not): the job names the
// file as no longer its own, and how (a file moved away is not said to be
// removed, as it was before), writes no row into the other file, makes the file anew
// when its name is free, and the summary and the notes count every row the
// job wrote and lost with its file. Before, the rows went on into whatever
// file stood at the name (or a new one without its header), and the
// summary named none of the rows that went with the job's file.
TEST(QueueRun, CsvFileTakenFromTheJobIsNamedAndItsRowsCounted)
{
    const std::vector<std::string> &data = kFiveLabels;
    for (const auto &how : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
        const bool replaced = how.first, removed = how.second;
        SCOPED_TRACE(replaced ? "another file put in its place" : removed ? "removed" : "moved away");
        using namespace qv::reader_sim;
        TReaderInfo reader{};
        ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));
        PushLabels(data);

        QueueJob job(QStringLiteral("job"), reader);
        const QString csv = job.setup.jobFolder + QStringLiteral("job.csv");
        QTemporaryDir away;
        const QString taken = away.filePath(QStringLiteral("taken.csv"));
        job.beforeCsvLine = [&](int code) {
            if (code != 3)
                return;
            if (removed) {
                ASSERT_EQ(::unlink(QFile::encodeName(csv).constData()), 0);
            } else {
                ASSERT_EQ(::rename(QFile::encodeName(csv).constData(), QFile::encodeName(taken).constData()), 0);
            }
            if (replaced)
                std::ofstream(QFile::encodeName(csv).toStdString()) << "his rows\r\n";
        };
        QueueReader scans;
        scans.remoteStop = true;
        job.Run(scans);

        ASSERT_EQ(job.rows.size(), data.size()) << job.host.log.join(u'\n').toStdString();
        // The rows the job wrote went with its file.
        if (!removed) {
            const QList<QByteArray> gone = ReadFile(taken).split('\n');
            ASSERT_EQ(gone.size(), 4) << "the header, codes 1 and 2, the end";
        }
        const QString lost = csv
                             + QStringLiteral(" %1: the rows the job wrote to it, 2 (codes 1 to 2), are not in the "
                                              "file at its name");
        const QByteArray html = ReadFile(job.setup.jobFolder + QStringLiteral("job.html"));
        const QByteArray notes = ReadFile(job.setup.jobFolder + QStringLiteral("job.txt"));
        if (replaced) {
            EXPECT_EQ(ReadFile(csv), "his rows\r\n");
            EXPECT_EQ(job.host.messages.mid(0, 2),
                      (QStringList{lost.arg(QStringLiteral("is no longer the job's own file (another file took its "
                                                           "name)")),
                                   csv
                                       + QStringLiteral(" is held by a file that is not the job's: no row is written "
                                                        "there")}))
                << job.host.messages.join(u'\n').toStdString();
            EXPECT_TRUE(html.contains("<tr><th align=left>Rows missing from the CSV file <td align=right>"
                                      "5 (codes 1 to 5)\r\n"))
                << html.toStdString();
            EXPECT_TRUE(notes.startsWith("Rows missing from job.csv: 5 (codes 1 to 5) (another file took the file's "
                                         "name during the job; the file at its name is not the job's own)"))
                << notes.toStdString();
        } else {
            EXPECT_EQ(job.host.messages,
                      (QStringList{lost.arg(removed ? QStringLiteral("was removed")
                                                    : QStringLiteral("was renamed or moved away")),
                                   csv + QStringLiteral(" is made anew: it holds the rows from code 3 on")}));
            const QList<QByteArray> lines = ReadFile(csv).split('\n');
            ASSERT_EQ(lines.size(), 5) << "the header, codes 3 to 5, the end";
            EXPECT_TRUE(lines[0].startsWith("No.,"));
            for (int code = 3; code <= 5; ++code)
                EXPECT_TRUE(lines[code - 2].startsWith(QByteArray::number(code) + ','))
                    << lines[code - 2].toStdString();
            EXPECT_TRUE(html.contains("<tr><th align=left>Rows missing from the CSV file <td align=right>"
                                      "2 (codes 1 to 2)\r\n"))
                << html.toStdString();
            EXPECT_EQ(notes,
                      removed ? "Rows missing from job.csv: 2 (codes 1 to 2) (the file was removed during the job)\r\n"
                              : "Rows missing from job.csv: 2 (codes 1 to 2) (the file was renamed or moved away "
                                "during the job)\r\n");
        }
    }
}

// Over a full disk the run keeps a bounded number of CSV rows (here one),
// so that a disk that stays full does not fill the memory: the rows beyond
// are not kept but counted, the log says from which code on, and the
// summary and the notes name every row the file lacks. Freed, the disk
// takes the kept rows and the later ones. Before, every row was kept for
// as long as the disk stayed full.
TEST(QueueRun, RowsKeptOverAFullDiskAreBounded)
{
    const qvtest::SaveFaultsEnd faultsEnd;
    const std::vector<std::string> data = {"590123412345", "400638133393", "501234567890", "978014300723",
                                           "978014300724"};
    for (const bool freed : {true, false}) {
        SCOPED_TRACE(freed ? "the disk frees at code 5" : "the disk stays full");
        using namespace qv::reader_sim;
        TReaderInfo reader{};
        ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));
        PushLabels(data);

        QueueJob job(QStringLiteral("job"), reader);
        const QString csv = job.setup.jobFolder + QStringLiteral("job.csv");
        const std::string target = QFile::encodeName(csv).toStdString();
        std::atomic<bool> full = false;
        job.csvKeptLimit = 1;
        job.beforeCsvLine = [&full, freed](int code) {
            if (code == 2)
                full = true;
            if (code == 5 && freed)
                full = false;
        };
        qvsave::testing::SetFault([&](qvsave::Step step, const std::string &at) {
            return step == qvsave::Step::Write && at == target && full ? ENOSPC : 0;
        });
        QueueReader scans;
        scans.notes = QStringLiteral("shift 3");
        scans.remoteStop = true;
        job.Run(scans);
        qvsave::testing::SetFault(nullptr);

        ASSERT_EQ(job.rows.size(), data.size()) << job.host.log.join(u'\n').toStdString();
        const QList<QByteArray> lines = ReadFile(csv).split('\n');
        const QByteArray html = ReadFile(job.setup.jobFolder + QStringLiteral("job.html"));
        const QByteArray notes = ReadFile(job.setup.jobFolder + QStringLiteral("job.txt"));
        EXPECT_TRUE(html.contains("<tr><th align=left>Number of codes <td align=right>5\r\n")) << html.toStdString();
        const QString dropped =
            QStringLiteral("%1 will lack the rows from code 3 on: at most 1 rows are kept while it cannot be written")
                .arg(csv);
        EXPECT_EQ(job.host.log.count(dropped), 1) << job.host.log.join(u'\n').toStdString();
        QString said;
        if (freed) {
            ASSERT_EQ(lines.size(), 5) << "the header, codes 1, 2 and 5, and the end";
            for (const int i : {1, 2, 3})
                EXPECT_TRUE(lines[i].startsWith(QByteArray::number(i == 3 ? 5 : i) + ',')) << lines[i].toStdString();
            // Code 5 is in the file: the rows missing are those of a range,
            // not all from code 3 on.
            said = QStringLiteral(
                "Rows missing from job.csv: 2 (codes 3 to 4) (No space left on device; at most 1 rows kept)");
        } else {
            ASSERT_EQ(lines.size(), 3) << "the header, code 1 and the end";
            said = QStringLiteral("Rows missing from job.csv: 4 (codes 2 to 5) (No space left on device)");
        }
        EXPECT_TRUE(html.contains("<tr><th align=left>Rows missing from the CSV file <td align=right>"
                                  + QByteArray(freed ? "2 (codes 3 to 4)" : "4 (codes 2 to 5)") + "\r\n"))
            << html.toStdString();
        EXPECT_EQ(notes, "shift 3\r\n" + said.toUtf8() + "\r\n");
        EXPECT_TRUE(job.host.log.contains(said)) << job.host.log.join(u'\n').toStdString();
    }
}

// Runs `work` in a child process over a real full disk: a tmpfs of its own
// at `disk`, filled to the brim (the child has no other thread to keep it
// from a mount namespace of its own). What `work` returns, "skip: " and
// the reason when there is no such disk, or "failed: " and how the child
// ended.
std::string OnAFullDisk(const QString &disk, const std::function<std::string(qvtest::FullDisk &)> &work)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return "failed: no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "failed: no child";
    if (child == 0) {
        ::close(pipe[0]);
        std::string said;
        {
            qvtest::FullDisk full(disk.toStdString());
            said = full.Why().empty() ? work(full) : "skip: " + full.Why();
        }
        const ssize_t written = ::write(pipe[1], said.data(), said.size());
        ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(got));
    ::close(pipe[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "failed: the child ended with status " + std::to_string(status) + ": " + said;
    return said;
}

// A job over a real full disk: the disk is a folder of the test's own.
class FullDiskRun : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString disk;

    void SetUp() override
    {
        if (const std::string why = qvtest::NoPrivateTmpfs(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(dir.isValid());
        disk = dir.path() + QStringLiteral("/disk");
        ASSERT_TRUE(QDir().mkpath(disk));
    }
};

// A remote job in the disk's folder that takes no scan, to its end or to
// its refusal: whether it started, and what its host heard.
struct TStartOnly {
    bool started = false;
    RecordingHost host;
};
TStartOnly StartOnly(const QString &folder, const std::function<void(TRunSetup &)> &options = {})
{
    class NoScans : public IRunReader {
    public:
        int GetScan() override { return READER_TIMEOUT; }
    } scans;
    TRunSetup setup;
    setup.jobName = QStringLiteral("line 4");
    setup.jobFolder = folder + u'/';
    setup.remoteStart = true;
    if (options)
        options(setup);
    TStartOnly result;
    TRunThread run(setup, scans, result.host);
    run.start();
    run.wait();
    result.started = run.Started();
    return result;
}

// A job with duplicate checking on a real full disk (a tmpfs of the test's
// own under the job root, filled to the brim): its database cannot be set
// up, and the refusal names the job and the database with the reason.
// Before, SQLite's text alone ("... database or disk is full") said which
// neither.
TEST_F(FullDiskRun, JobRefusedOnAFullDiskNamesTheJobAndItsDatabase)
{
    const QString database = disk + QStringLiteral("/duplicates.sqlite3");
    const std::string said = OnAFullDisk(disk, [&](qvtest::FullDisk &) {
        const TStartOnly run = StartOnly(disk, [&database](TRunSetup &setup) {
            setup.options.Duplicate = false;
            setup.options.DefDB = false;
            setup.options.DBFileName = database;
        });
        return (run.started ? QStringLiteral("started") : run.host.log.join(u'\n')).toStdString();
    });
    if (said.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << said;
    const QString text = QString::fromStdString(said);
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("Job 'line 4' not started: the duplicates database \"%1\": ").arg(database)))
        << said;
    EXPECT_TRUE(text.contains(QStringLiteral("database or disk is full"))
                || text.contains(QStringLiteral("No space left on device")))
        << said;
}

// A job whose CSV file a real full disk cannot take does not start, and
// the status bar (all that a remote START! leaves in sight) says why: the
// file and the system's reason. Before, it said only "Error: Initialising
// file saving!".
TEST_F(FullDiskRun, JobWhoseCsvFileAFullDiskRefusesSaysWhyInTheStatus)
{
    const std::string said = OnAFullDisk(disk, [&](qvtest::FullDisk &) {
        const TStartOnly run = StartOnly(disk);
        return (run.started ? QStringLiteral("started") : run.host.statuses.join(u'\n')).toStdString();
    });
    if (said.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << said;
    EXPECT_EQ(QString::fromStdString(said).split(u'\n').constLast(),
              QStringLiteral("Error: Initialising file saving! (%1/line 4.csv: No space left on device)").arg(disk))
        << said;
}

// With duplicate checking, the disk under the duplicates database fills
// during the job (a real tmpfs, filled after code 1, freed after code 3,
// filled again after code 4): the codes the database could not check fail
// with "Database Error", and the summary, the notes and the log name how
// many, which ones and why, as the rows the CSV file lacks are named.
// Before, the summary gave only the share of failed codes.
TEST_F(FullDiskRun, CodesTheDuplicatesDatabaseCouldNotCheckAreNamed)
{
    const QString kSeparator = QStringLiteral("\n----\n");
    const std::string said = OnAFullDisk(disk, [&](qvtest::FullDisk &full) {
        using namespace qv::reader_sim;
        TReaderInfo reader{};
        queue_reader::Start(reader);
        PushLabels({"590123412345", "400638133393", "501234567890", "978014300723", "978014300724"});
        QueueJob job(QStringLiteral("job"), reader);
        job.setup.options.Duplicate = false;
        job.setup.options.DefDB = false;
        job.setup.options.DBFileName = disk + QStringLiteral("/duplicates.sqlite3");
        job.setup.options.SaveAll = 0;
        // Room for the database to be set up.
        full.Free();
        job.beforeCsvLine = [&full](int code) {
            if (code == 1 || code == 4)
                full.Fill();
            if (code == 3)
                full.Free();
        };
        QueueReader scans;
        scans.notes = QStringLiteral("shift 4");
        scans.remoteStop = true;
        job.Run(scans);
        QStringList infos;
        for (const QStringList &row : job.rows)
            infos += row.value(8);
        return QStringList{QString::fromUtf8(ReadFile(job.setup.jobFolder + QStringLiteral("job.html"))),
                           QString::fromUtf8(ReadFile(job.setup.jobFolder + QStringLiteral("job.txt"))),
                           infos.join(u'|'), job.host.log.join(u'\n')}
            .join(kSeparator)
            .toStdString();
    });
    if (said.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << said;
    const QStringList parts = QString::fromStdString(said).split(kSeparator);
    ASSERT_EQ(parts.size(), 4) << said;
    const QString &html = parts[0], &notes = parts[1], &infos = parts[2], &log = parts[3];
    EXPECT_EQ(infos, QStringLiteral("Pass|Fail - Database Error|Fail - Database Error|Pass|Fail - Database Error"))
        << said;
    const QString reason = QStringLiteral("database or disk is full");
    EXPECT_TRUE(html.contains(QStringLiteral("<tr><th align=left>Codes not checked for duplicates <td align=right>"
                                             "3 (codes 2 to 3, 5): ")
                              + reason + QStringLiteral("\r\n")))
        << html.toStdString();
    const QString line = QStringLiteral("Codes not checked for duplicates: 3 (codes 2 to 3, 5): ") + reason;
    EXPECT_EQ(notes, QStringLiteral("shift 4\r\n") + line + QStringLiteral("\r\n"));
    EXPECT_TRUE(log.split(u'\n').contains(line)) << log.toStdString();
}

// A line whose reader stops sending: every reader call times out (here
// after one second of the test's clock each). Time-outs never end the job
// nor take its failure action; once the line has sent nothing for five
// seconds the status says for how long and since when, a scan puts the
// running status back and the log says how long the line was silent, and
// the summary names that time. A silence to the job's end counts up to the
// end; a shorter one is no silence. Before, the status kept "Running" and
// the summary named no silence: 23 codes, 100 % passed, after a minute of
// nothing.
TEST(QueueRun, LineThatSendsNothingIsNamedInTheStatusAndTheSummary)
{
    struct Case {
        const char *name;
        size_t silentAt;  // the line goes silent when that many scans are left
        int seconds;      // for so long
        bool stopped;     // the job stops during the silence
    };
    const std::vector<std::string> data = {"590123412345", "400638133393"};
    const size_t label = 12 + 14;  // the scans of one label (PushLabels)
    const Case cases[] = {
        {"a minute between two labels", label + 1, 62, false},
        {"to the job's end", 0, 10, true},
        {"four seconds", label + 1, 4, false},
    };
    const QDateTime start(QDate(2026, 3, 4), QTime(5, 6, 7));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        using namespace qv::reader_sim;
        TReaderInfo reader{};
        ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));
        PushLabels(data);

        std::atomic<int> seconds = 0;
        const ScopedClock clock([&seconds, start] { return start.addSecs(seconds); });
        class SilentLine : public QueueReader {
        public:
            size_t silentAt = 0;
            int left = 0;
            std::atomic<int> *seconds = nullptr;
            int GetScan() override
            {
                if (qv::reader_sim::queued_events() == silentAt && left > 0) {
                    --left;
                    ++*seconds;
                    return READER_TIMEOUT;
                }
                return QueueReader::GetScan();
            }
        } scans;
        scans.silentAt = c.silentAt;
        scans.left = c.seconds;
        scans.seconds = &seconds;
        scans.remoteStop = true;
        QueueJob job(QStringLiteral("job"), reader);
        job.Run(scans);

        ASSERT_EQ(job.rows.size(), data.size()) << job.host.log.join(u'\n').toStdString();
        const QString running =
            QStringLiteral("Running (reader %1, job: job)").arg(reader.SerialNumber, 4, 16, QLatin1Char('0'));
        const QByteArray html = ReadFile(job.setup.jobFolder + QStringLiteral("job.html"));
        EXPECT_TRUE(html.contains(CountRows(2, 2, "2 (100.0%)", "0 (0.0%)"))) << html.toStdString();
        const QStringList silentStatuses = job.host.statuses.filter(QStringLiteral(": the line has sent nothing for "));
        if (c.seconds < kSilenceSeconds) {
            EXPECT_TRUE(silentStatuses.isEmpty()) << silentStatuses.join(u'\n').toStdString();
            EXPECT_FALSE(html.contains("sent nothing")) << html.toStdString();
            EXPECT_TRUE(job.host.log.filter(QStringLiteral("sent nothing")).isEmpty());
            continue;
        }
        // One status a second from the fifth on, each with the time so far.
        ASSERT_EQ(silentStatuses.size(), c.seconds - kSilenceSeconds + 1) << silentStatuses.join(u'\n').toStdString();
        EXPECT_EQ(silentStatuses.front(),
                  running + QStringLiteral(": the line has sent nothing for 5 s (since 05:06:07)"));
        const QString lasted = c.seconds == 62 ? QStringLiteral("1 min 2 s") : QStringLiteral("10 s");
        EXPECT_EQ(silentStatuses.back(),
                  running + QStringLiteral(": the line has sent nothing for %1 (since 05:06:07)").arg(lasted));
        const QString to = start.addSecs(c.seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        EXPECT_TRUE(job.host.log.contains(
            QStringLiteral("The line sent nothing from 2026-03-04 05:06:07 to %1 (%2)").arg(to, lasted)))
            << job.host.log.join(u'\n').toStdString();
        // The time-out that ends the queue's run counts on in that line.
        EXPECT_TRUE(job.host.log.contains(QStringLiteral("TimeOut count: %1").arg(c.seconds + (c.stopped ? 1 : 0))))
            << job.host.log.join(u'\n').toStdString();
        // Back to the running status once scans come again.
        const qsizetype back = job.host.statuses.lastIndexOf(silentStatuses.back());
        if (c.stopped)
            EXPECT_TRUE(job.host.statuses.mid(back + 1).filter(QStringLiteral("Running")).isEmpty());
        else
            EXPECT_EQ(job.host.statuses.value(back + 1), running);
        EXPECT_TRUE(html.contains("<tr><th align=left>Time the line sent nothing <td align=right>" + lasted.toUtf8()
                                  + ", from 2026-03-04 05:06:07 to " + to.toUtf8() + "\r\n"))
            << html.toStdString();
    }
}

// A scan set that cannot be saved is named with the core's result and the
// system's reason (before, only the number: "(error -102)"): a folder that
// stands at its name, a disk that takes no more (here a limit on the size
// of a file, which the run's smaller files stay within). Once a scan set
// is saved again, the status panel says that the job runs (before, the
// failure stayed there for the rest of the job).
TEST(QueueRun, ScanSetsThatCannotBeSavedSayWhy)
{
    struct Case {
        const char *name;
        std::vector<int> folderAt;  // codes whose scan set finds a folder at its name
        rlim_t fileSizeLimit;       // 0: none
        std::vector<int> failures;  // codes whose scan set fails
        std::vector<int> boxes;     // the failures said in a box: one while the saves fail
        const char *reason;
        bool remote = false;  // a remote command started the job: no box
    };
    const Case cases[] = {
        {"a folder at its name", {1}, 0, {1}, {1}, "Is a directory"},
        {"a full disk", {}, 8192, {1, 2, 3}, {1}, "File too large"},
        {"a save between two failures", {1, 3}, 0, {1, 3}, {1, 3}, "Is a directory"},
        {"a remote job that saves again", {1, 2}, 0, {1, 2}, {}, "Is a directory", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        using namespace qv::reader_sim;
        TReaderInfo reader{};
        ASSERT_NO_FATAL_FAILURE(queue_reader::Start(reader));
        PushLabels({"590123412345", "400638133393", "501234567890"});
        QueueJob job(QStringLiteral("job"), reader);
        job.setup.savingAllowed = true;
        job.setup.options.SaveAll = 2;
        job.setup.remoteStart = c.remote;
        const auto file = [&](int code) {
            return job.setup.jobFolder + QStringLiteral("%1.scn").arg(code, 6, 10, QLatin1Char('0'));
        };
        for (const int code : c.folderAt)
            ASSERT_TRUE(QDir().mkpath(file(code)));
        struct rlimit before {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        void (*const oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        if (c.fileSizeLimit) {
            struct rlimit limit = before;
            limit.rlim_cur = c.fileSizeLimit;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        QueueReader scans;
        job.Run(scans);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
        std::signal(SIGXFSZ, oldHandler);

        ASSERT_EQ(job.rows.size(), 3u) << job.host.log.join(u'\n').toStdString();
        const QStringList failed = job.host.log.filter(QStringLiteral("Could not save the scan set "));
        ASSERT_EQ(failed.size(), static_cast<qsizetype>(c.failures.size())) << failed.join(u'\n').toStdString();
        QStringList boxed;
        for (size_t i = 0; i < c.failures.size(); ++i) {
            const int code = c.failures[i];
            const QString &line = failed[static_cast<qsizetype>(i)];
            EXPECT_TRUE(line.startsWith(QStringLiteral("Could not save the scan set %1 (error -10").arg(file(code))))
                << line.toStdString();
            EXPECT_TRUE(line.endsWith(QStringLiteral("): ") + QLatin1String(c.reason))) << line.toStdString();
            EXPECT_EQ(job.rows[static_cast<size_t>(code - 1)][9], QStringLiteral("n/a"));
            if (std::find(c.boxes.begin(), c.boxes.end(), code) != c.boxes.end())
                boxed += line;
            else
                EXPECT_TRUE(job.host.statuses.contains(line)) << "a failure after the box is shown in the status bar";
        }
        EXPECT_EQ(job.host.messages, boxed);
        EXPECT_FALSE(job.host.summary.isEmpty()) << "the summary is within the limit";
        // Each case fails code 1: the codes that are not among the
        // failures are saved after one.
        const bool savedAgain = c.failures.size() < 3;
        const QString running = QStringLiteral("Running (reader %1, job: job)").arg(Hex4(reader.SerialNumber));
        const QStringList &statuses = job.host.statuses;
        const qsizetype shown = statuses.lastIndexOf(failed.back());
        if (shown >= 0) {
            EXPECT_EQ(statuses.value(shown + 1), c.failures.back() < 3 ? running : statuses.back())
                << statuses.join(u'\n').toStdString();
        }
        EXPECT_EQ(job.host.log.contains(QStringLiteral("Scan sets are saved again in %1").arg(job.setup.jobFolder)),
                  savedAgain)
            << job.host.log.join(u'\n').toStdString();
    }
}
