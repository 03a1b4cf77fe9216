// The simple CSV file. The direct line of a hand-built store against the
// line written out in full, separators and quoting read back by Python's csv
// module; the route through tallyman with the shipped templates on libzint
// symbols scanned through the simulated reader and the real core: the
// header is the example header file, each row is what tallyman writes for
// the same scan, and the decoded data is what libzint encoded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Execute.h"
#include "SafeSave.h"
#include "ScanUtils.h"
#include "TextFormat.h"
#include "as_user.h"
#include "hostile_cells.h"
#include "printing.h"
#include "report_store.h"
#include "save_faults.h"
#include "scancommands.h"
#include "scancsv.h"
#include "scanfiles.h"
#include "scanroad_fixture.h"
#include "settings.h"
#include "textfile.h"
#include "textreport.h"

namespace {

const bool kUtc = UseUtcForStoreTimes();

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rows as Python's csv module reads them with the delimiter.
QList<QStringList> PythonRows(const QString &path, QChar delimiter)
{
    QProcess python;
    python.start(QStringLiteral(QV_PYTHON3),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2], strict=True))))\n"),
                  path, QString(delimiter)});
    python.waitForFinished(30000);
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue &field : row.toArray())
            fields << field.toString();
        rows << fields;
    }
    return rows;
}

QString BinFolder()
{
    return QFileInfo(QStringLiteral(QV_VERIFIER_PROGRAM)).absolutePath();
}

const QByteArray kHeader =
    "\"Code\",\"Product\",\"Job Reference\",\"Filename\",\"Date\",\"Time\",\"Aperture\",\"Wavelength\",\"Number of "
    "Scans\",\"Code Type\",\"Bars + Spaces\",\"Average Grade\",\"Average Gain\",\"Tolerance\",\"W:N Ratio/Mag\","
    "\"Structure Pass\",\"Structure Fail\",\"Check Digit Pass\",\"Check Digit Fail\",\"Left Margin Pass\",\"Left Margin "
    "Fail\",\"Right Margin Pass\",\"Right Margin Fail\",\"Min Reflectance\",\"Max Reflectance\",\"Threshold\",\"Symbol "
    "Contrast\",\"Minimum Edge Contrast\",\"Modulation\",\"Defects\",\"PCS\",\"Decodability\"\r\n";

class DirectCsv : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kUtc); }
    QString File(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }
    QTemporaryDir folder;
    ReportStore store;
    TVerifierSettings settings;
};

TEST_F(DirectCsv, NewFileStartsWithTheHeaderAndTakesOneLinePerCall)
{
    const QString csv = File("scans.csv");
    const QString scan = QStringLiteral("/data/scans/5901234123457.scn");
    WriteDirectCSV(csv, scan, store.Inputs(), settings, u',');
    WriteDirectCSV(csv, scan, store.Inputs(), settings, u',');
    // Margins: scan 2's left state 5 fails here (the printed lists pass it);
    // its negative image still passes the structure count.
    const QByteArray line = "\"5901234123457\",\"\",\"JOB-7\",\"/data/scans/5901234123457.scn\",\"14/11/2023\","
                            "\"22:13\",150,660,2,\"EAN/UPC\",58,C (1.5), 12,21.5,100.0%,2,0,1,1,1,1,1,1, 5,82,44,77, 0,"
                            "73,13,85,62\r\n";
    EXPECT_EQ(ReadAll(csv).toStdString(), (kHeader + line + line).toStdString());
    const QList<QStringList> rows = PythonRows(csv, u',');
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], CsvColumnNames());
    EXPECT_EQ(rows[1].size(), 32);
    EXPECT_EQ(rows[2], rows[1]);
}

TEST_F(DirectCsv, SemicolonListSeparatorQuotesAndSymbologyColumns)
{
    EXPECT_EQ(ListSeparator(QLocale(QLocale::German, QLocale::Germany)), u';');
    EXPECT_EQ(ListSeparator(QLocale(QLocale::English, QLocale::UnitedStates)), u',');

    struct Case {
        const char *name;
        int symbology;
        QByteArray text;
        QString code, type, ratio;
    };
    const Case cases[] = {
        {"Code 128 leaves the ratio empty; a quote is doubled", SYMB_C128, "AB\"C;D", QStringLiteral("AB\"C;D"),
         QStringLiteral("Code 128"), QString()},
        {"ITF writes the ratio with a full stop", SYMB_ITF, "12345670", QStringLiteral("12345670"), QStringLiteral("ITF"),
         QStringLiteral("2.5.")},
        {"a control character is shown by name", SYMB_C39, "A\tB", QStringLiteral("A«HT»B"), QStringLiteral("Code 39"),
         QStringLiteral("2.5.")},
        {"no symbology", NOSYMB, "", QString(), QStringLiteral("Unknown"), QStringLiteral("2.5.")},
    };
    settings.StoreDataPath = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString csv = File("semicolon.csv");
        QFile::remove(csv);
        store.symbology = c.symbology;
        store.text = c.text;
        WriteDirectCSV(csv, QStringLiteral("/data/a \"quoted\" name.scn"), store.Inputs(), settings, u';');
        const QByteArray bytes = ReadAll(csv);
        EXPECT_TRUE(bytes.startsWith(QByteArray(kHeader).replace("\",\"", "\";\"")));
        const QList<QStringList> rows = PythonRows(csv, u';');
        ASSERT_EQ(rows.size(), 2);
        ASSERT_EQ(rows[1].size(), 32);
        EXPECT_EQ(rows[1][0], c.code);
        EXPECT_EQ(rows[1][3], QStringLiteral("a \"quoted\" name.scn"));
        EXPECT_EQ(rows[1][9], c.type);
        EXPECT_EQ(rows[1][14], c.ratio);
    }
}

TEST_F(DirectCsv, AFileThatCannotBeOpenedThrows)
{
    EXPECT_THROW(WriteDirectCSV(File("no/such/folder.csv"), QString(), store.Inputs(), settings, u','),
                 std::runtime_error);
}

// The CSV line added and the text report replaced or added to, under a
// failing save: the old file stays as it was, the failure is raised with
// the reason, and no temporary file is left.
TEST_F(DirectCsv, FailedSavesKeepTheOldFiles)
{
    TTextReportWriter writer;
    const QString csv = File("scans.csv"), report = File("report.txt");
    qvtest::ExpectFailedSavesKeepOldFiles({
        {"a direct CSV line", csv.toStdString(), std::string(kHeader.constData()) + "\"old\"\r\n", true,
         [&](std::string &message) {
             return qvtest::Returned(
                 [&] { WriteDirectCSV(csv, QStringLiteral("/data/x.scn"), store.Inputs(), settings, u','); }, message);
         }},
        {"a text report replaced", report.toStdString(), "old report\r\n", false,
         [&](std::string &message) {
             return qvtest::Returned([&] { writer.Write(report, false, store.Inputs(), settings); }, message);
         }},
        {"a text report added to", report.toStdString(), "old report\r\n", true,
         [&](std::string &message) {
             return qvtest::Returned([&] { writer.Write(report, true, store.Inputs(), settings); }, message);
         }},
    });
}

// ---------------------------------------------------------------- real scans

class CsvRoute : public ScanRoadFixture {
protected:
    void SetUp() override
    {
        // The settings folders of this test alone: tests run side by side.
        ScanRoadFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        ASSERT_NO_FATAL_FAILURE(StartWith(true));
        Program().CommandForm->SetAverageOver(1);
        settings().Autoclear = true;
        settings().CSVviaTallyman = true;
        settings().DebugTallyman = false;
        settings().AutoSaveEnable = Qt::Unchecked;
        settings().AutoSaveData = Qt::Unchecked;
        settings().StoreDataPath = true;
        SetReportGeneratorProgram(BinFolder() + QStringLiteral("/tallyman"));
        settings().AutoSaveFile = File("codes.csv");
    }
    void TearDown() override
    {
        SetReportGeneratorProgram(QString());
        ScanRoadFixture::TearDown();
    }
    TVerifierSettings &settings() { return Program().Settings(); }
    QString File(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }
    // What tallyman writes for the scan file with the CSV template.
    QByteArray TallymanLine(const QString &scan, const QString &scanField)
    {
        const TCapturedRun run = ExecuteCaptured(
            BinFolder() + QStringLiteral("/tallyman"),
            {QStringLiteral("-t"), BinFolder() + QStringLiteral("/csv-template.txt"), QStringLiteral("-n"),
             QStringLiteral("-s"), QStringLiteral("CSVScanFile=") + scanField, scan},
            60000);
        EXPECT_EQ(run.ExitCode, 0) << run.Output.constData();
        return run.Output;
    }
    QTemporaryDir folder;
};

TEST_F(CsvRoute, TallymanRowsFollowTheExampleHeaderAndMatchTallymansOwnOutput)
{
    const QString csv = settings().AutoSaveFile;
    const QString one = File("first.scn"), two = File("second.scn");
    Scan("5901234123457");
    ASSERT_TRUE(SaveScan(Program(), one, false, TScanSave::Manual));
    WriteScanCSV(Program(), csv, one);
    Scan("4006381333931");
    ASSERT_TRUE(SaveScan(Program(), two, false, TScanSave::Manual));
    settings().StoreDataPath = false;
    WriteScanCSV(Program(), csv, two);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'\n').toStdString();

    const QByteArray header = ReadAll(BinFolder() + QStringLiteral("/example-csv-headers.txt"));
    EXPECT_EQ(header.toStdString(), kHeader.toStdString());
    EXPECT_EQ(ReadAll(csv).toStdString(),
              (header + TallymanLine(one, one) + TallymanLine(two, QStringLiteral("second.scn"))).toStdString());

    const QList<QStringList> rows = PythonRows(csv, u',');
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], CsvColumnNames());
    EXPECT_EQ(rows[1].size(), 32);
    EXPECT_EQ(rows[1][0], QStringLiteral("5901234123457"));
    EXPECT_EQ(rows[1][3], one);
    EXPECT_EQ(rows[2][0], QStringLiteral("4006381333931"));
    EXPECT_EQ(rows[2][3], QStringLiteral("second.scn"));
}

// Tallyman reads an unsaved store from a private temporary copy, removed
// at once; the line names the saved scan file or nothing, as the direct
// line does: never the copy that is gone.
TEST_F(CsvRoute, WithoutASavedFileATemporaryScanIsMadeAndRemoved)
{
    Scan("5901234123457");
    const QString temporary = TempScanFileName();
    // Private to this user, and not in the shared temporary folder itself.
    const QFileInfo folderInfo(QFileInfo(temporary).absolutePath());
    EXPECT_NE(folderInfo.absoluteFilePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_EQ(folderInfo.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    WriteScanCSV(Program(), settings().AutoSaveFile, QString());
    EXPECT_FALSE(QFile::exists(temporary));
    const QList<QStringList> rows = PythonRows(settings().AutoSaveFile, u',');
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1][0], QStringLiteral("5901234123457"));
    EXPECT_EQ(rows[1][3], QString());
}

// Each complete code's line, auto-saved or not, through either route: the
// file name column holds the auto-saved file (whole path or name alone) or
// nothing.
TEST_F(CsvRoute, BothRoutesNameTheAutoSavedFileOrNothing)
{
    settings().AutoSaveEnable = Qt::Checked;
    settings().AutoSaveDir = File("auto");
    ASSERT_TRUE(QDir().mkpath(settings().AutoSaveDir));
    const struct {
        bool tallyman, autoSave, path;
    } cases[] = {
        {true, false, true}, {false, false, true}, {true, true, true},
        {false, true, true}, {true, true, false},  {false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Format(QStringLiteral("tallyman %d, auto-save %d, path %d"),
                            {c.tallyman ? 1 : 0, c.autoSave ? 1 : 0, c.path ? 1 : 0})
                         .toStdString());
        settings().CSVviaTallyman = c.tallyman;
        settings().AutoSaveData = c.autoSave ? Qt::Checked : Qt::Unchecked;
        settings().StoreDataPath = c.path;
        QFile::remove(settings().AutoSaveFile);
        Program().Session().SetAutoSavedFile(QString());
        Scan("5901234123457");
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
        const QString saved = Program().Session().AutoSavedFile();
        ASSERT_EQ(saved.isEmpty(), !c.autoSave);
        const QList<QStringList> rows = PythonRows(settings().AutoSaveFile, ListSeparator());
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[1][3], c.autoSave ? (c.path ? saved : QFileInfo(saved).fileName()) : QString());
    }
}

TEST_F(CsvRoute, DebuggingShowsTheCallAndItsOutputInTheTextWindow)
{
    settings().DebugTallyman = true;
    Scan("5901234123457");
    const QString scan = File("debug.scn");
    ASSERT_TRUE(SaveScan(Program(), scan, false, TScanSave::Manual));
    WriteScanCSV(Program(), settings().AutoSaveFile, scan);
    ASSERT_TRUE(Program().TextFileForm->isVisible());
    const QString label = Program().TextFileForm->LFileName->text();
    EXPECT_TRUE(label.startsWith(QStringLiteral("Called ") + BinFolder() + QStringLiteral("/tallyman -v -t \"")))
        << label.toStdString();
    // Tallyman writes the line into a private file; the verifier adds it.
    EXPECT_TRUE(label.endsWith(Format(QStringLiteral("-o \"%s\" \"%s\": returned 0"),
                                      {PrivateTempFileName(QStringLiteral("csv-line.csv")), scan})))
        << label.toStdString();
    EXPECT_EQ(PythonRows(settings().AutoSaveFile, u',').size(), 2);
    // -v: tallyman names the scan file it reads.
    EXPECT_TRUE(Program().TextFileForm->Memo->toPlainText().contains(QStringLiteral("debug.scn")))
        << Program().TextFileForm->Memo->toPlainText().toStdString();
}

TEST_F(CsvRoute, AFailingReportGeneratorIsReported)
{
    const QString program = File("failing-tallyman");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho 'no template' >&2\nexit 3\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    SetReportGeneratorProgram(program);
    Scan("5901234123457");
    EXPECT_FALSE(WriteScanCSV(Program(), settings().AutoSaveFile, File("x.scn")));
    // The generator's own reason, not its command line and exit code.
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(
        prompter.messages[0].toStdString(),
        ("An error occurred whilst creating CSV file " + settings().AutoSaveFile + ": no template").toStdString());
}

// A CSV template whose script fails gives no line: the operator reads
// the script's failure, and the CSV file keeps only what it held, however
// often Write to CSV is tried again (tallyman once appended an empty row
// each time). The program folder here is one of the test's own, with the
// real tallyman behind it, so that its csv-template.txt can fail.
TEST_F(CsvRoute, AFailedTemplateScriptAddsNoRow)
{
    const QString programFolder = File("program");
    ASSERT_TRUE(QDir().mkpath(programFolder));
    const QString program = programFolder + QStringLiteral("/tallyman");
    QFile wrapper(program);
    ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
    wrapper.write("#!/bin/sh\nexec '" + QFile::encodeName(BinFolder()) + "/tallyman' \"$@\"\n");
    wrapper.close();
    wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::copy(BinFolder() + QStringLiteral("/example-csv-headers.txt"),
                            programFolder + QStringLiteral("/example-csv-headers.txt")));
    QFile failing(programFolder + QStringLiteral("/csv-template.txt"));
    ASSERT_TRUE(failing.open(QIODevice::WriteOnly));
    failing.write("%beginscript%\nvar i: Integer;\nbegin\n  TMWrite(TMGetTagResult('CSVCode') + ',');\n"
                  "  i := 0;\n  TMWrite(IntToStr(1 div i));\nend.\n%endscript%\n");
    failing.close();
    SetReportGeneratorProgram(program);

    Scan("5901234123457");
    const QString scan = File("current.scn");
    ASSERT_TRUE(SaveScan(Program(), scan, false, TScanSave::Manual));
    const QString csv = settings().AutoSaveFile;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        prompter.messages.clear();
        EXPECT_EQ(WriteToCSVCommand(Program(), scan), QString());
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("An error occurred whilst creating CSV file ") + csv
                                                    + QStringLiteral(": Error executing script: ")))
            << prompter.messages[0].toStdString();
        // Not even the header: the file is made with its first line.
        EXPECT_FALSE(QFileInfo::exists(csv));
    }

    // With the shipped template the same command adds the line.
    ASSERT_TRUE(QFile::remove(failing.fileName()));
    ASSERT_TRUE(QFile::copy(BinFolder() + QStringLiteral("/csv-template.txt"), failing.fileName()));
    prompter.messages.clear();
    EXPECT_EQ(WriteToCSVCommand(Program(), scan), QStringLiteral("CSV line added to ") + csv);
    const QList<QStringList> rows = PythonRows(csv, u',');
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1][0], QStringLiteral("5901234123457"));
}

// Write to CSV through the real tallyman into a file it cannot open: the
// operator reads tallyman's reason; a line written says where it went.
TEST_F(CsvRoute, WriteToCsvTellsWhereTheLineWentOrWhyNot)
{
    Scan("5901234123457");
    const QString scan = File("current.scn");
    ASSERT_TRUE(SaveScan(Program(), scan, false, TScanSave::Manual));
    for (const bool viaTallyman : {true, false}) {
        SCOPED_TRACE(viaTallyman ? "tallyman" : "direct");
        settings().CSVviaTallyman = viaTallyman;
        settings().AutoSaveFile = File(viaTallyman ? "via.csv" : "direct.csv");
        EXPECT_EQ(WriteToCSVCommand(Program(), scan), QStringLiteral("CSV line added to ") + settings().AutoSaveFile);
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'\n').toStdString();
        EXPECT_EQ(PythonRows(settings().AutoSaveFile, u',').size(), 2);
    }

    // A CSV file in a folder that does not exist cannot be made: the reason,
    // not tallyman's command line.
    settings().AutoSaveFile = File("no/such/folder/codes.csv");
    for (const bool viaTallyman : {true, false}) {
        SCOPED_TRACE(viaTallyman ? "tallyman" : "direct");
        settings().CSVviaTallyman = viaTallyman;
        prompter.messages.clear();
        EXPECT_EQ(WriteToCSVCommand(Program(), scan), QString());
        EXPECT_EQ(prompter.messages,
                  QStringList{Format(QStringLiteral("Cannot open file \"%s\". No such file or directory"),
                                     {settings().AutoSaveFile})});
    }
}

namespace {

// Exchanges the two folders as the user `uid` does (both in a folder he
// may write); 0 when done.
int ExchangeAs(uid_t uid, const QString &a, const QString &b)
{
    return qvtest::RunAsUser(uid, uid, [&] {
        return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                           RENAME_EXCHANGE)
                       == 0
                   ? 0
                   : 1;
    });
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

}  // namespace

// The other operator exchanges the operator's folder for his own (his,
// 0777) in the folder they share (one without the sticky bit), in the
// moment after the verifier judged the operator's folder and before the
// file is written, as a breakpoint there held it. The auto-save, the Save
// command and both routes of the CSV line still write into the operator's
// folder, wherever it went, and his folder takes nothing. Real users: root
// is the operator, uid 4242 the other one.
TEST_F(CsvRoute, AFolderExchangedAfterItsJudgementTakesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another operator's folder and his exchange need root (uid 4242)";
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    const QString lot = File("lot"), mine = lot + QStringLiteral("/scans"), his = lot + QStringLiteral("/his");
    ASSERT_TRUE(QDir().mkpath(mine));
    ASSERT_EQ(::chmod(QFile::encodeName(lot).constData(), 0777), 0);
    ASSERT_TRUE(qvtest::MakeFolderOf(QFile::encodeName(his).toStdString()));
    // Judged as a sticky folder, whose entries only their owners could
    // exchange: the exchange stands for one the judgement did not foresee.
    const std::string lotPath = QFileInfo(lot).canonicalFilePath().toStdString();
    qvsave::testing::SetFakeStatus([lotPath](const std::string &path, qvsave::testing::Status real) {
        return path == lotPath ? qvsave::testing::Status{real.owner, 01777} : real;
    });
    bool armed = false;
    int exchanged = -1;
    safesave_testing::SetFolderJudged([&](const QString &judged) {
        if (armed && QDir::cleanPath(judged) == mine) {
            armed = false;
            exchanged = ExchangeAs(qvtest::kThirdUser, mine, his);
        }
    });
    struct TReset {
        ~TReset()
        {
            safesave_testing::SetFolderJudged(nullptr);
            qvsave::testing::SetFakeStatus(nullptr);
            SetScanFileDialogs({});
        }
    } reset;
    Scan("5901234123457");
    settings().AutoSaveDialog = false;
    settings().UseNumberAsFilename = false;
    settings().AutoSaveDir = mine;
    settings().AutoSaveNum = 1;
    TScanFileDialogs dialogs;
    dialogs.Save = [&](const QString &, const QString &) { return mine + QStringLiteral("/saved.scn"); };
    SetScanFileDialogs(dialogs);
    struct Case {
        const char *what;
        const char *written;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"the auto-save", "00000001.scn",
         [&] {
             settings().AutoSaveData = Qt::Checked;
             Program().CommandForm->AutoSave();
             settings().AutoSaveData = Qt::Unchecked;
         }},
        {"the Save command", "saved.scn", [&] { SaveCommand(Program()); }},
        {"a direct CSV line", "direct.csv",
         [&] {
             settings().CSVviaTallyman = false;
             WriteScanCSV(Program(), mine + QStringLiteral("/direct.csv"), QString());
         }},
        {"a CSV line through tallyman", "routed.csv",
         [&] {
             settings().CSVviaTallyman = true;
             WriteScanCSV(Program(), mine + QStringLiteral("/routed.csv"), QString());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        prompter.messages.clear();
        armed = true;
        exchanged = -1;
        c.write();
        ASSERT_EQ(exchanged, 0) << "the folder was judged before the write";
        // Back in their places: the operator's folder at its name again.
        ASSERT_EQ(ExchangeAs(qvtest::kThirdUser, mine, his), 0);
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
        EXPECT_TRUE(Entries(mine).contains(QString::fromLatin1(c.written))) << Entries(mine).join(u' ').toStdString();
        EXPECT_TRUE(Entries(his).isEmpty()) << Entries(his).join(u' ').toStdString();
    }
    EXPECT_EQ(PythonRows(mine + QStringLiteral("/routed.csv"), u',').size(), 2);
}

// A folder another operator made first (his, 0777) takes none of the
// operator's files: the Save command, the auto-save and the CSV line are
// refused with its owner, and nothing is written there.
TEST_F(CsvRoute, AnotherOperatorsFolderTakesNoScanNorLine)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const QString his = File("his");
    ASSERT_TRUE(qvtest::MakeFolderOf(QFile::encodeName(his).toStdString()));
    const QString owner =
        QStringLiteral("the folder %1 belongs to another user (uid %2)").arg(his).arg(qvtest::kThirdUser);
    struct TReset {
        ~TReset() { SetScanFileDialogs({}); }
    } reset;
    TScanFileDialogs dialogs;
    dialogs.Save = [&](const QString &, const QString &) { return his + QStringLiteral("/saved.scn"); };
    SetScanFileDialogs(dialogs);
    Scan("5901234123457");
    settings().AutoSaveDialog = false;
    settings().UseNumberAsFilename = false;
    settings().AutoSaveDir = his;
    settings().AutoSaveNum = 1;
    settings().AutoSaveFile = his + QStringLiteral("/codes.csv");
    struct Case {
        const char *what;
        std::function<void()> write;
        QString message;
    };
    const Case cases[] = {
        {"the Save command", [&] { SaveCommand(Program()); },
         Format(QStringLiteral("Save of file \"%s/saved.scn\" failed: %s"), {his, owner})},
        {"the auto-save",
         [&] {
             settings().AutoSaveData = Qt::Checked;
             Program().CommandForm->AutoSave();
             settings().AutoSaveData = Qt::Unchecked;
         },
         Format(QStringLiteral("Autosave of file \"%s/00000001.scn\" failed: %s"), {his, owner})},
        {"Write to CSV", [&] { WriteToCSVCommand(Program(), QString()); },
         Format(QStringLiteral("Cannot open file \"%s/codes.csv\". %s"), {his, owner})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        prompter.messages.clear();
        c.write();
        EXPECT_EQ(prompter.messages, QStringList{c.message});
        EXPECT_TRUE(Entries(his).isEmpty()) << Entries(his).join(u' ').toStdString();
    }
}

// A folder of the operator's own where another operator could rename it,
// or the files in it, away (below a folder everyone can write, with no
// sticky bit) takes none of his scans or lines either, whatever route names
// it: Set Up refuses it, and so do the auto-save and Write to CSV when a
// settings file names it.
TEST_F(CsvRoute, AFolderOthersCouldEmptyTakesNoScanNorLine)
{
    const QString open = File("open"), mine = File("open/mine");
    ASSERT_TRUE(QDir().mkpath(mine));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    const QString why = KeptFolderRefusal(
        QStringLiteral("other users can write the folder %1 (mode 0777) and it has no sticky bit").arg(open));
    struct TReset {
        ~TReset() { SetScanFileDialogs({}); }
    } reset;
    TScanFileDialogs dialogs;
    dialogs.Save = [&](const QString &, const QString &) { return mine + QStringLiteral("/saved.scn"); };
    SetScanFileDialogs(dialogs);
    Scan("5901234123457");
    settings().AutoSaveDialog = false;
    settings().UseNumberAsFilename = false;
    settings().AutoSaveDir = mine;
    settings().AutoSaveNum = 1;
    settings().AutoSaveFile = mine + QStringLiteral("/codes.csv");
    struct Case {
        const char *what;
        std::function<void()> write;
        QString message;
    };
    const Case cases[] = {
        {"the auto-save",
         [&] {
             settings().AutoSaveData = Qt::Checked;
             Program().CommandForm->AutoSave();
             settings().AutoSaveData = Qt::Unchecked;
         },
         Format(QStringLiteral("Autosave of file \"%s/00000001.scn\" failed: %s"), {mine, why})},
        {"Write to CSV", [&] { WriteToCSVCommand(Program(), QString()); },
         Format(QStringLiteral("Cannot open file \"%s/codes.csv\". %s"), {mine, why})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        prompter.messages.clear();
        c.write();
        EXPECT_EQ(prompter.messages, QStringList{c.message});
        EXPECT_TRUE(Entries(mine).isEmpty()) << Entries(mine).join(u' ').toStdString();
    }
}

// A saved scan and a new CSV file are the operator's alone to change and
// every tool's to read whatever his umask (002 let his group rewrite a
// verification result in place).
TEST_F(CsvRoute, SavedScansAndLinesAreTheOperatorsWhateverTheUmask)
{
    const QString folder = File("lines");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct TReset {
        ~TReset() { SetScanFileDialogs({}); }
    } reset;
    Scan("5901234123457");
    for (const mode_t mask : {mode_t{002}, mode_t{000}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const QString scan = folder + QStringLiteral("/saved-%1.scn").arg(mask);
        const QString csv = folder + QStringLiteral("/codes-%1.csv").arg(mask);
        TScanFileDialogs dialogs;
        dialogs.Save = [&](const QString &, const QString &) { return scan; };
        SetScanFileDialogs(dialogs);
        settings().AutoSaveFile = csv;
        prompter.messages.clear();
        const mode_t before = ::umask(mask);
        SaveCommand(Program());
        WriteToCSVCommand(Program(), QString());
        ::umask(before);
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
        for (const QString &file : {scan, csv}) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
            EXPECT_EQ(st.st_mode & 07777, 0644u) << file.toStdString();
        }
    }
}

// The two routes write the same line for the same scan: the stored test
// scans loaded as the operator loads them, and symbols of the linear
// symbologies (a code that holds a double quote and one that reads as a
// formula among them) scanned through the simulated reader and saved, under
// both grading standards and both forms of the file name. The direct line
// is the reference; the new files also start with the same header.
TEST_F(CsvRoute, BothRoutesWriteTheSameLine)
{
    QStringList scans;
    for (const char *stored :
         {"core/tests/data/golden.scn", "core/tests/data/golden_crlf.scn", "core/tests/data/older_forms.scn",
          "report_generator/tests/data/ean.scn", "report_generator/tests/data/c128.scn"}) {
        const QString copy = File(QFileInfo(QString::fromLatin1(stored)).fileName().toLatin1().constData());
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/") + QString::fromLatin1(stored), copy)) << stored;
        scans << copy;
    }
    const struct {
        int zint;
        const char *data;
    } symbols[] = {
        {qv::render::kEan, "5901234123457"}, {qv::render::kCode128, "Say \"hi\", now"},
        {qv::render::kCode128, "=1+1"},      {qv::render::kItf, "12345670"},
        {qv::render::kCode39, "ABC-123"},    {qv::render::kCodabar, "A12345B"},
        {qv::render::kCode93, "CODE93"},     {qv::render::kUpcE, "01234565"},
    };
    int n = 0;
    for (const auto &symbol : symbols) {
        SCOPED_TRACE(symbol.data);
        verifier_scans::ScanSymbol(symbol.zint, symbol.data, 330, 0, 0, 4096);
        ASSERT_EQ(Count(), 1) << prompter.messages.join(u'|').toStdString();
        scans << File(("scanned" + std::to_string(n++) + ".scn").c_str());
        ASSERT_TRUE(SaveScan(Program(), scans.last(), false, TScanSave::Manual));
    }

    for (const QString &scan : scans) {
        SCOPED_TRACE(scan.toStdString());
        QString error;
        ASSERT_TRUE(Program().CommandForm->LoadScan(scan, error)) << error.toStdString();
        const struct {
            int standard;
            bool path;
        } variants[] = {{1, true}, {0, false}};
        for (const auto &[standard, path] : variants) {
            {
                SCOPED_TRACE(Format(QStringLiteral("standard %d, path %d"), {standard, path ? 1 : 0}).toStdString());
                settings().StandardIsAnsi = standard;
                settings().StoreDataPath = path;
                const QString direct = File("direct.csv"), routed = File("routed.csv");
                QFile::remove(direct);
                QFile::remove(routed);
                settings().CSVviaTallyman = false;
                ASSERT_TRUE(WriteScanCSV(Program(), direct, scan));
                settings().CSVviaTallyman = true;
                ASSERT_TRUE(WriteScanCSV(Program(), routed, scan));
                EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'\n').toStdString();
                const QByteArray written = ReadAll(direct);
                EXPECT_EQ(ReadAll(routed).toStdString(), written.toStdString());
                EXPECT_EQ(written.count('\n'), 2) << written.constData();
            }
        }
    }
}

TEST_F(CsvRoute, EachCompleteCodeAddsADirectLineWhenAutoSavingToCsv)
{
    settings().CSVviaTallyman = false;
    settings().AutoSaveEnable = Qt::Checked;
    Scan("5901234123457");
    Scan("4006381333931");
    const QList<QStringList> rows = PythonRows(settings().AutoSaveFile, ListSeparator());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], CsvColumnNames());
    EXPECT_EQ(rows[1][0], QStringLiteral("5901234123457"));
    EXPECT_EQ(rows[1][9], QStringLiteral("EAN/UPC"));
    EXPECT_EQ(rows[2][0], QStringLiteral("4006381333931"));
    // Nothing was saved as a scan file: the file name stays empty.
    EXPECT_EQ(rows[2][3], QString());
}

TEST_F(CsvRoute, WriteToCsvUsesTheCurrentScanFile)
{
    settings().CSVviaTallyman = false;
    Scan("5901234123457");
    WriteToCSVCommand(Program(), QStringLiteral("/data/current.scn"));
    const QList<QStringList> rows = PythonRows(settings().AutoSaveFile, ListSeparator());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1][3], QStringLiteral("/data/current.scn"));
}

// Both routes of the CSV file put every cell through the suite's formula
// rule: a scan file named like a formula fills the Filename column, written
// directly and through tallyman with csv-template.txt, and both give the
// neutralised cell.
TEST_F(CsvRoute, BothRoutesNeutraliseFormulasAlike)
{
    Scan("5901234123457");
    settings().StoreDataPath = false;
    for (const qvtest::HostileCell &c : qvtest::HostileCells()) {
        SCOPED_TRACE(c.value);
        const QString scan = folder.filePath(QString::fromStdString(c.value));
        ASSERT_TRUE(SaveScan(Program(), scan, false, TScanSave::Manual));
        const QString direct = File("direct.csv"), routed = File("tallyman.csv");
        QFile::remove(direct);
        QFile::remove(routed);
        settings().CSVviaTallyman = false;
        WriteScanCSV(Program(), direct, scan);
        settings().CSVviaTallyman = true;
        WriteScanCSV(Program(), routed, scan);
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'\n').toStdString();
        for (const QString &csv : {direct, routed}) {
            const QList<QStringList> rows = PythonRows(csv, u',');
            ASSERT_EQ(rows.size(), 2) << csv.toStdString();
            ASSERT_EQ(rows[1].size(), 32);
            EXPECT_EQ(rows[1][3].toStdString(), c.cell) << csv.toStdString();
        }
    }
}

} // namespace
