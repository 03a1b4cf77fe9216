// Headless runs of a job over the simulated conveyor: labels carrying
// libzint-encoded EAN-13 symbols pass the fixed reader with gaps between
// them, partial scans at each symbol's edges. The run must find each label,
// read each code as what was encoded, and leave its rows, CSV file, HTML
// summary and scan sets in the job folder.
#include "JobLog.h"
#include "RunThread.h"

#include "Clock.h"
#include "Win1252.h"

#include <kestrel.h>
#include <reader.h>
#include <reader_sim.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>

namespace {

reader_record g_record{};
const reader_record *Decoded(scan_decode *) { return &g_record; }
int Note(char *note)
{
    std::snprintf(note, TESSERA_NOTE_SIZE, "Inline");
    return 0;
}
int Averaged(int) { return 0; }
int Failed(scan_decode *) { return 1; }

int g_id = -1;
int Enumerated(int id, const char *, const reader_record *record)
{
    if (g_id < 0 && id >= 0 && record && ((id >> 8) & 0xFF) == 3)
        g_id = id;
    return 0;
}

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
        std::ofstream(ini) << "[Line]\nScenario=inline\nScanInterval=0\nData=590123412345\nIncrement=1\n"
                              "LabelLength=80\nGapLength=40\nBeltSpeed=100\nScanRate=200\n";
        unsetenv("QV_READER_SIM");
        ASSERT_GE(reader_enumerate(nullptr, Enumerated, ini.c_str(), 0), 1);
        ASSERT_GE(g_id, 0);
        ASSERT_EQ(reader_activate(nullptr, "", ini.c_str(), g_id, 1), 0);
        ASSERT_EQ(reader_info(&reader), 0);
        g_record = reader;
        ASSERT_EQ(tessera_init("tessera.ini", Decoded, Note, Averaged, Failed), 0);
        ASSERT_EQ(reader_start(TScanFeed::ReaderScanCallback), 0);
    }
    void TearDown() override { reader_stop(); }

    TJobOptions Options()
    {
        TJobOptions o;
        o.TrMean = 48;  // the conveyor's gap: reflectance 0.12 in raw samples
        o.TrStdDev = 4;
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
    o.Duplicate = false;      // duplicate checking on
    o.Sequential = true;      // the labels count up by one ...
    o.Delta = 1;
    o.MaskRight = 1;          // ... before the EAN check digit
    o.CodesPerLabel = 1;
    o.EdgeDiscard = 6;        // the scans whose window cuts a quiet zone
    TRunSetup setup;
    setup.jobName = QStringLiteral("job1");
    setup.jobFolder = folder + QStringLiteral("job1/");
    setup.savingAllowed = true;
    setup.options = o;
    setup.reader = reader;

    RecordingHost host;
    StoppingReader scans(800);  // a label passes every 240 scans
    TRunThread run(setup, scans, host);
    scans.thread = &run;
    std::vector<QStringList> rows;
    QObject::connect(&run, &TRunThread::RowReady, &run,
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
    const QStringList expected = {QStringLiteral("5901234123457"), QStringLiteral("5901234123464"),
                                  QStringLiteral("5901234123471")};
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const QStringList &row = rows[static_cast<size_t>(i)];
        ASSERT_EQ(row.size(), 35);
        EXPECT_EQ(row[0], QString::number(i + 1));
        EXPECT_EQ(row[1], QString::number(i + 1)) << "label number";
        EXPECT_EQ(row[2], expected[i]);
        EXPECT_EQ(row[3], QStringLiteral("EAN-13"));
        EXPECT_EQ(row[8], QStringLiteral("Pass")) << row.join(u',').toStdString();
        EXPECT_EQ(row[9], QStringLiteral("%1.scn").arg(i + 1, 6, 10, QLatin1Char('0')));
        EXPECT_EQ(row[10], QStringLiteral("05:06:07"));
        EXPECT_EQ(row[11], QStringLiteral("2026-03-04"));
        EXPECT_EQ(row[12], QStringLiteral("3C01"));
        EXPECT_GE(row[4].toInt(), 20) << "scans averaged";
    }

    // The CSV file: the header, then each row as the window got it.
    const QByteArray csv = ReadFile(setup.jobFolder + QStringLiteral("job1.csv"));
    QByteArray want =
        "No.,Label No.,Message,Symbology,No. of Scans,Overall Grade,Gain (%),Tolerance (%),Info,Filename,"
        "Time,Date,Serial number,Aperture,Wavelength (nm),WNR,X-dim (\xB5m),Rmin,Symbol Contrast,Edge Contrast,"
        "Modulation,Defects,Decodability,Decode,Rmin (%),Rmax (%),Symbol Contrast (%),Edge Contrast (%),"
        "Modulation (%),Defects (%),Decodability (%),Magnification,Magnification OK,Light Margins OK,"
        "Check Digit(s) OK\r\n";
    for (const QStringList &row : rows)
        want += CsvLine(row);
    EXPECT_EQ(csv, want);

    // Python's csv module reads it back: 35 fields a line, the messages intact.
    const std::string command = "python3 -c \"import csv,sys;r=list(csv.reader(open(sys.argv[1],encoding='cp1252',"
                                "newline='')));print(len(r),set(map(len,r)),r[1][2],r[3][2],r[0][16])\" " +
                                (setup.jobFolder + QStringLiteral("job1.csv")).toStdString();
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    EXPECT_EQ(std::string(line), "4 {35} 5901234123457 5901234123471 X-dim (\xC2\xB5m)\n");

    // The summary, byte for byte.
    const QByteArray html = ReadFile(setup.jobFolder + QStringLiteral("job1.html"));
    const QByteArray start = QByteArray("<tr><th align=left>Start time <td align=right>2026-03-04 05:06:07\r\n");
    EXPECT_EQ(html,
              "<html>\r\n<head>\r\n<style type=\"text/css\">\r\n  td {\r\n    word-wrap: break-word;\r\n  }\r\n"
              "</style>\r\n</head>\r\n<title>Qelvar Inline Verifier Summary - Job: job1</title>\r\n<body>\r\n"
              "<h3 align=center>Qelvar Inline Verifier Summary</h3>\r\n"
              "<table border=1 align=center rules=rows cellpadding=5 width=400>\r\n"
              "<tr><th align=left>Job name <td align=right>job1\r\n"
              "<tr><th align=left>Number of labels <td align=right>3\r\n"
              "<tr><th align=left>Number of codes <td align=right>3\r\n"
              "<tr><th align=left>Passed codes <td align=right>3 (100.0%)\r\n"
              "<tr><th align=left>Failed codes <td align=right>0 (0.0%)\r\n" + start +
              "<tr><th align=left>End time <td align=right>2026-03-04 05:06:07\r\n"
              "</table>\r\n</body>\r\n</html>\r\n");
    EXPECT_EQ(host.summary, setup.jobFolder + QStringLiteral("job1.html"));
    EXPECT_FALSE(QFile::exists(setup.jobFolder + QStringLiteral("job1.txt")));

    // Each scan set loads back and decodes as the code did.
    for (int i = 0; i < 3; ++i) {
        const QString scn = setup.jobFolder + rows[static_cast<size_t>(i)][9];
        unsigned extra = 0;
        ASSERT_EQ(tessera_load(scn.toUtf8().constData(), &extra, nullptr), 0) << scn.toStdString();
        const polyscan *store = tessera_data();
        ASSERT_EQ(QString::number(store->count), rows[static_cast<size_t>(i)][4]);
        const char_array *text = store->views[0].text;
        EXPECT_EQ(QString::fromLatin1(text->bytes, text->length), expected[i]);
    }
    EXPECT_EQ(host.statuses.front(), QStringLiteral("Initializing database..."));
    EXPECT_EQ(host.statuses[1], QStringLiteral("Running (reader 3C01, job: job1)"));
    EXPECT_EQ(host.statuses.back(), QStringLiteral("Stopped (reader 3C01, job: job1)"));
}
