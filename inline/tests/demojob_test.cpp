// Runwatch as a new operator first meets it: no Reader.ini (the built-in
// simulated conveyor), a job settings file of nothing but defaults, the
// verifier's settings naming the decode settings by their bare name, and the
// program started from some other working folder. The core starts on the
// program folder's file, and the demo job passes its good labels, one code
// per label, each label counted. A label printed with a fault fails for
// that fault and no other.
#include "MainFormRules.h"

#include "IniFiles.h"
#include "qt_test_app.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <iterator>

namespace {

class TestView : public IRunwatchView {
public:
    QStringList messages;
    void Changed() override {}
    void ShowMessage(const QString &text, Box) override { messages += text; }
    std::optional<QString> AskJobName() override { return QStringLiteral("demo"); }
    std::optional<QString> AskNotes() override { return std::nullopt; }
    void OpenDocument(const QString &) override {}
};

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class DemoJob : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TRunwatchFolders folders;
    QString settings;
    QString startFolder;
    TestView view;
    std::unique_ptr<TRunwatch> runwatch;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        unsetenv("QV_READER_SIM");
        for (const char *sub : {"user", "common", "documents", "elsewhere"})
            QDir().mkpath(dir.filePath(QString::fromLatin1(sub)));
        folders.user = dir.filePath(QStringLiteral("user/"));
        folders.common = dir.filePath(QStringLiteral("common/"));
        folders.documents = dir.filePath(QStringLiteral("documents/"));
        // The program folder holds "tessera.ini" and no "online_tessera.ini".
        folders.program = QStringLiteral(QV_PROGRAM_DIR "/");
        ASSERT_TRUE(QFile::exists(folders.program + QStringLiteral("tessera.ini")));
        ASSERT_FALSE(QFile::exists(folders.program + QStringLiteral("online_tessera.ini")));
        settings = folders.user + QStringLiteral("Runwatch.ini");
        // Nothing but defaults, except a port of its own for the command
        // server so that tests running side by side do not meet.
        std::ofstream(settings.toStdString()) << "[JobOptions]\nServerPortNo=" << FreePort() << "\n";
        // As the verifier saves its settings.
        SetVerifierSettings("[Application]\nSetwise=tessera.ini\n");
        startFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.filePath(QStringLiteral("elsewhere"))));
    }
    void TearDown() override
    {
        runwatch.reset();
        QDir::setCurrent(startFolder);
    }

    void SetVerifierSettings(const char *text) const
    {
        std::ofstream((folders.user + QStringLiteral("Verifier.ini")).toStdString()) << text;
    }
    void SetReader(const std::string &text) const
    {
        std::ofstream((folders.user + QStringLiteral("Reader.ini")).toStdString()) << text;
    }
    void Open()
    {
        runwatch = std::make_unique<TRunwatch>(folders, folders.InlineJobs(), settings, view);
        runwatch->Activate();
    }

    // README's Reader.ini for calibrating the verifier's simulated reader:
    // Reader.ini.example with the calibration code as its Data.
    static std::string CalibrationReaderIni()
    {
        std::ifstream example(QV_PROGRAM_DIR "/Reader.ini.example");
        EXPECT_TRUE(example.good());
        std::string text((std::istreambuf_iterator<char>(example)), std::istreambuf_iterator<char>());
        const size_t data = text.find("\nData=5901234123457\n");
        EXPECT_NE(data, std::string::npos);
        if (data != std::string::npos)
            text.replace(data, 20, "\nData=5012345678900\n");
        return text;
    }

    // Runs a job until it has handed over this many rows, then stops it.
    std::vector<QStringList> RunJob(size_t rows)
    {
        runwatch->Go();
        EXPECT_TRUE(runwatch->Running()) << runwatch->Status().toStdString();
        const auto enough = [&] { return runwatch->Rows().size() >= rows && !runwatch->Rows()[rows - 1].isEmpty(); };
        EXPECT_TRUE(QTest::qWaitFor(enough, 60000)) << runwatch->Status().toStdString();
        runwatch->Stop();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !runwatch->Running(); }, 60000));
        std::vector<QStringList> out(runwatch->Rows().begin(), runwatch->Rows().end());
        out.resize(std::min(out.size(), rows));
        return out;
    }
};

TEST_F(DemoJob, DefaultsPassEveryGoodLabel)
{
    Open();
    ASSERT_TRUE(runwatch->ReaderPresent()) << runwatch->Status().toStdString();
    EXPECT_EQ(runwatch->Status(), QStringLiteral("Ready (reader 3C01)"));
    EXPECT_TRUE(runwatch->Actions().go);
    const std::vector<QStringList> rows = RunJob(4);
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 0; i < rows.size(); ++i) {
        const QStringList &row = rows[i];
        const std::string text = row.join(u',').toStdString();
        EXPECT_EQ(row[1], QString::number(i + 1)) << "one label per code: " << text;
        EXPECT_EQ(row[3], QStringLiteral("EAN-13")) << text;
        EXPECT_EQ(row[8], QStringLiteral("Pass")) << text;
        EXPECT_TRUE(row[5].endsWith(QStringLiteral("(A)"))) << text;
        EXPECT_GE(row[4].toInt(), 20) << "scans averaged: " << text;
    }
    // The labels count up from the conveyor's first data.
    EXPECT_EQ(rows[0][2], QStringLiteral("5901234123457"));
    EXPECT_EQ(rows[1][2], QStringLiteral("5901234123464"));
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join(u'\n').toStdString();
}

// Each fault is printed on every label; the conveyor runs as fast as the
// run takes its scans.
TEST_F(DemoJob, ALabelPrintedWithAFaultFailsForThatFaultOnly)
{
    const struct {
        const char *reader;
        const char *info;
    } cases[] = {
        // Too small for the fixed scanners of general distribution.
        {"XDim=330\n", "Fail - Magnification"},
        // A void in the middle of the widest bar (modules 32 to 36):
        // Defects grade F.
        {"Defects=19335:600:0.35\n", "Fail - Grade"},
        // A dark frame 5 modules left of the symbol: its left quiet zone
        // fails, which grades each scan F.
        {"Surround=0.03\nQuietLeft=5\n", "Fail - Grade; Left margin"},
    };
    for (const auto &c : cases) {
        SetReader(std::string("[Line]\nScenario=inline\nScanInterval=0\n") + c.reader);
        Open();
        ASSERT_TRUE(runwatch->ReaderPresent()) << c.reader << runwatch->Status().toStdString();
        const std::vector<QStringList> rows = RunJob(3);
        ASSERT_EQ(rows.size(), 3u) << c.reader;
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string text = rows[i].join(u',').toStdString();
            EXPECT_EQ(rows[i][8], QString::fromLatin1(c.info)) << c.reader << text;
            EXPECT_EQ(rows[i][1], QString::number(i + 1)) << c.reader << text;
        }
        runwatch.reset();
        QDir(folders.InlineJobs()).removeRecursively();
    }
}

// The decode settings the verifier names by their bare name lie in the
// program folder, wherever Runwatch was started; a file that cannot be used
// is named with the reason, and no job can start.
TEST_F(DemoJob, BareDecodeSettingsNameLiesInTheProgramFolder)
{
    const struct {
        const char *verifier;
        QString status;
    } cases[] = {
        {"[Application]\nSetwise=tessera.ini\n", QStringLiteral("Ready (reader 3C01)")},
        // The verifier's default, before it has saved its settings.
        {"", QStringLiteral("Ready (reader 3C01)")},
        {"[Application]\nSetwise=" QV_TESSERA_INI "\n", QStringLiteral("Ready (reader 3C01)")},
        {"[Application]\nSetwise=missing.ini\n",
         QStringLiteral("Could not initialise core code! (decode settings \"" QV_PROGRAM_DIR
                        "/missing.ini\": no such file)")},
    };
    // A file of that name in the working folder is not the one meant.
    std::ofstream("missing.ini") << "[Version]\nfileformat=4\n";
    for (const auto &c : cases) {
        SetVerifierSettings(c.verifier);
        Open();
        EXPECT_EQ(runwatch->Status(), c.status) << c.verifier;
        const bool ready = c.status.startsWith(QStringLiteral("Ready"));
        EXPECT_EQ(runwatch->ReaderPresent(), ready) << c.verifier;
        EXPECT_EQ(runwatch->Actions().go, ready) << c.verifier;
        EXPECT_EQ(runwatch->Actions().advancedSetup, ready) << c.verifier;
        if (!ready) {
            EXPECT_TRUE(runwatch->LogLines().contains(c.status.section(u'(', 1).chopped(1))) << c.verifier;
        }
        runwatch.reset();
    }
}

// The newcomer's recipe for calibrating the verifier's simulated reader
// (README): Reader.ini copied from Reader.ini.example, with the calibration
// code as its Data. That reader is a desk reader, not the conveyor's:
// Runwatch finds no reader it can run, and its log says why and what the
// conveyor needs.
TEST_F(DemoJob, TheVerifiersDeskReaderIsNoConveyorAndTheLogSaysWhy)
{
    SetReader(CalibrationReaderIni());
    Open();
    EXPECT_EQ(runwatch->Status(), QStringLiteral("Reader not found!"));
    EXPECT_FALSE(runwatch->ReaderPresent());
    const QString why =
        QStringLiteral(
            "Reader not found! The cause: no inline reader (family 3) among the readers found: SIM1 (family 1). "
            "Runwatch takes the first reader of family 3, the conveyor's: with the simulated readers "
            "a section with Scenario=inline in \"")
        + folders.user + QStringLiteral("Reader.ini\" (a desk reader, Scenario=verifier, is the verifier's)");
    EXPECT_TRUE(runwatch->LogLines().contains(why)) << runwatch->LogLines().join(u'\n').toStdString();
}

// README's advice for Runwatch with that file, as README words it: give
// [SIM1] Scenario=inline, delete its line XDim=330 and set a twelve-digit
// Data. The conveyor's labels then pass, one code a label. The first edit
// alone (all that README once said) keeps the desk reader's 330 um symbol,
// and every code fails "Magnification" under the fixed scanners'
// X-dimension limits; the thirteen digits of the calibration recipe (what
// README kept) make the conveyor count up in the check digit, and only
// every tenth label carries a readable code: Runwatch counts the others.
TEST_F(DemoJob, ReadmesAdviceForRunwatchOnTheCalibrationReaderIniPassesItsLabels)
{
    std::ifstream readme(QV_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme.good());
    std::string words;
    for (std::string word; readme >> word;)
        words += word + ' ';
    ASSERT_NE(words.find("For Runwatch, give `[SIM1]` `Scenario=inline`, delete its line `XDim=330` and set "
                         "`Data=501234567890` (twelve digits)"),
              std::string::npos);

    const struct {
        bool deleteXDim;
        bool twelveDigits;
        const char *info;
    } cases[] = {{true, true, "Pass"}, {false, true, "Fail - Magnification"}, {true, false, "Pass"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.info) + (c.twelveDigits ? ", twelve digits" : ", thirteen digits"));
        std::string text = CalibrationReaderIni();
        const size_t scenario = text.find("\nScenario=verifier\n");
        ASSERT_NE(scenario, std::string::npos);
        // Only the conveyor's pace besides: the run takes its scans as fast
        // as it can.
        text.replace(scenario, 19, "\nScenario=inline\nScanInterval=0\n");
        const size_t xdim = text.find("\nXDim=330\n");
        ASSERT_NE(xdim, std::string::npos);
        if (c.deleteXDim)
            text.erase(xdim, 9);
        const size_t data = text.find("\nData=5012345678900\n");
        ASSERT_NE(data, std::string::npos);
        if (c.twelveDigits)
            text.replace(data, 20, "\nData=501234567890\n");
        SetReader(text);
        Open();
        ASSERT_TRUE(runwatch->ReaderPresent()) << runwatch->Status().toStdString();
        const std::vector<QStringList> rows = RunJob(3);
        ASSERT_EQ(rows.size(), 3u);
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i][8], QString::fromLatin1(c.info)) << rows[i].join(u',').toStdString();
            if (c.twelveDigits) {
                EXPECT_EQ(rows[i][1], QString::number(i + 1)) << "one code a label";
            }
        }
        EXPECT_EQ(runwatch->FailedText().contains(QStringLiteral("labels without a readable code")), !c.twelveDigits)
            << runwatch->FailedText().toStdString();
        runwatch.reset();
        QDir(folders.InlineJobs()).removeRecursively();
    }
}

}  // namespace
