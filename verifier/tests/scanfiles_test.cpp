// Saving, auto-saving and loading scan files end to end: libzint symbols
// scanned through the simulated reader and the real core, saved with the
// summary view's plug-in results, loaded back; the auto-save names, the
// saved-file log command (a small shell script records its arguments) and
// the load failures. Messages go to a recording prompter.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <csignal>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QThread>

#include "TextFormat.h"
#include "calledrun.h"
#include "scancommands.h"
#include "scanfiles.h"
#include "scanroad_fixture.h"
#include "summary.h"
#include "textfile.h"
#include "v1samples.h"

namespace {

// A program that writes its arguments one per line to the file given.
QString WriteArgumentRecorder(const QString &program, const QString &record)
{
    QFile script(program);
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + QFile::encodeName(record) + "'\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return program;
}

QStringList Lines(const QByteArray &content)
{
    QStringList lines = QString::fromLocal8Bit(content).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString Joined(const QStringList &texts)
{
    return texts.join(u'|');
}

// What loading a converted version-1 file tells the operator.
QString OlderVersionMessage(const QString &file)
{
    return Format(QStringLiteral("The file \"%s\" was saved by an older version of the verifier software. "
                                 "\nThe information displayed about this scan may be incomplete."),
                  {file});
}

class ScanFiles : public ScanRoadFixture {
protected:
    void SetUp() override
    {
        ScanRoadFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWith(true));
        Settings().AutoSaveData = Qt::Unchecked;
    }
    void TearDown() override
    {
        SetAutoSaveChooser(nullptr);
        ScanRoadFixture::TearDown();
    }
    static TVerifierSettings &Settings() { return Program().Settings(); }
    // A complete set of scans of one code, each asked for (Get Scan): what
    // the saves meet is the operator's to see.
    void ScanSet(int scans, const char *data = "5901234123457")
    {
        Program().CommandForm->SetAverageOver(scans);
        for (int i = 0; i < scans; ++i)
            AskedScan(data);
        ASSERT_EQ(Count(), scans) << Joined(prompter.messages).toStdString();
    }
    static QString ViewText()
    {
        const char_array *text = tessera_data()->views[0].text;
        return text && text->bytes ? QString::fromLatin1(text->bytes, text->length) : QString();
    }
    QStringList Tabs() const
    {
        QStringList tabs;
        for (int i = 0; i < Program().SummaryForm->TCResults->count(); ++i)
            tabs << Program().SummaryForm->TCResults->tabText(i);
        return tabs;
    }
    // A file saved by the core with the given extra block.
    static void SaveWithBlock(const QString &path, const QByteArray &block)
    {
        ASSERT_EQ(tessera_save(QFile::encodeName(path).constData(), static_cast<int>(block.size()), block.constData()),
                  0);
    }
};

struct TPluginAnswer {
    int Result;
    const char *Description;
    const char *Output;
};

}  // namespace

// The store and the plug-in results come back as they were saved; plug-ins
// with a saved result are not run again, an enabled one without is.
TEST_F(ScanFiles, SavedScanLoadsBackWithItsPluginResults)
{
    const QMap<QString, TPluginAnswer> answers = {
        {QStringLiteral("Alpha"), {1, "Alpha & Co passed", "first\tline"}},
        {QStringLiteral("Beta"), {-1, "Beta failed", "bad, \"quoted\" = yes"}},
    };
    QStringList runs;
    Program().Session().PluginResults().Runner = [&](const QString &name, const QByteArray &, int, bool,
                                                     const TPluginRun &) {
        runs << name;
        const TPluginAnswer answer = answers.value(name, TPluginAnswer{2, "Gamma passed", "late"});
        return TPluginRun{answer.Result, QString::fromLatin1(answer.Description), QString::fromLatin1(answer.Output)};
    };
    Settings().PluginNames = {QStringLiteral("Alpha"), QStringLiteral("Beta")};
    Settings().PluginEnabled = {{QStringLiteral("Alpha"), true}, {QStringLiteral("Beta"), true}};
    ScanSet(2);
    ASSERT_EQ(runs, QStringList({QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    const QList<TPluginResultItem> items = Program().Session().PluginResults().Items();
    const QStringList tabs = Tabs();
    ASSERT_EQ(items.size(), 3);
    const float grade = tessera_data()->views[0].grades->scan_grade;

    const QString path = Path("saved scan.scn");
    ASSERT_TRUE(SaveScan(Program(), path, false, TScanSave::Manual)) << Joined(prompter.messages).toStdString();
    Program().CommandForm->ClearScans();
    Program().CommandForm->SetAverageOver(5);
    ASSERT_EQ(Count(), 0);
    ASSERT_TRUE(Program().Session().PluginResults().Items().isEmpty());

    runs.clear();
    Settings().PluginNames << QStringLiteral("Gamma");
    Settings().PluginEnabled[QStringLiteral("Gamma")] = true;
    QString error;
    ASSERT_TRUE(Program().CommandForm->LoadScan(path, error)) << Joined(prompter.messages).toStdString();
    EXPECT_TRUE(prompter.messages.isEmpty()) << Joined(prompter.messages).toStdString();
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(ViewText(), QStringLiteral("5901234123457"));
    EXPECT_EQ(tessera_data()->views[0].grades->scan_grade, grade);
    EXPECT_EQ(Program().Session().AverageOver(), 2);
    EXPECT_EQ(Program().CommandForm->EAverageOver->value(), 2);
    EXPECT_EQ(Program().CommandForm->EAverageOver->minimum(), 2);
    EXPECT_EQ(Program().CommandForm->EAverageOver->maximum(), tessera_data()->capacity - 1);
    EXPECT_EQ(Program().Session().ScanCount(), 2);
    EXPECT_EQ(Program().Session().CurrentScanFile(), path);
    EXPECT_EQ(Program().CommandForm->PanelText(1), path);
    EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("5901234123457"));

    EXPECT_EQ(runs, QStringList({QStringLiteral("Gamma")}));
    const QList<TPluginResultItem> loaded = Program().Session().PluginResults().Items();
    ASSERT_EQ(loaded.size(), 4);
    EXPECT_EQ(loaded[0].Name, QStringLiteral("EAN-13"));
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded[i].Name, items[i].Name);
        EXPECT_EQ(loaded[i].Output, items[i].Output);
        EXPECT_EQ(loaded[i].Result, items[i].Result);
    }
    EXPECT_EQ(loaded[3].Name, QStringLiteral("Gamma"));
    EXPECT_EQ(Tabs().mid(0, 3), tabs);
}

// A block of two lines (no results line) lists the saved plug-ins as
// undetermined; a block of one line lists none of them.
TEST_F(ScanFiles, ShortExtraBlocksLeaveResultsUndeterminedOrAbsent)
{
    ScanSet(1);
    const QString path = Path("short.scn");
    SaveWithBlock(path, "EAN-13,\"Alpha passed\"\nEAN-13=5901234123457,Alpha=ok\n");
    QString error;
    ASSERT_TRUE(Program().CommandForm->LoadScan(path, error)) << Joined(prompter.messages).toStdString();
    const QList<TPluginResultItem> items = Program().Session().PluginResults().Items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].Name, QStringLiteral("Alpha"));
    EXPECT_EQ(items[1].Output, QStringLiteral("ok"));
    EXPECT_EQ(items[1].CheckState(), 2);
    EXPECT_EQ(Tabs(), QStringList({QStringLiteral("EAN-13"), QStringLiteral("Alpha passed")}));

    SaveWithBlock(path, "EAN-13,\"Alpha passed\"\n");
    ASSERT_TRUE(Program().CommandForm->LoadScan(path, error));
    ASSERT_EQ(Program().Session().PluginResults().Items().size(), 1);
    EXPECT_EQ(Program().Session().PluginResults().Items()[0].Name, QStringLiteral("EAN-13"));
    EXPECT_EQ(Tabs(), QStringList({QStringLiteral("EAN-13")}));
}

TEST(PluginResultsBlock, ReadsTheThreeLines)
{
    struct Case {
        const char *name;
        QByteArray block;
        QStringList captions;
        QStringList names, outputs;
        QList<int> results;
    };
    const QList<Case> cases = {
        {"three lines",
         "EAN-13,A,B\nEAN-13=123,A=x=y,\"B=two words\"\nA=3,B=-1\n",
         {"EAN-13", "A", "B"},
         {"EAN-13", "A", "B"},
         {"123", "x=y", "two words"},
         {0, 3, -1}},
        {"results by name, not by place",
         "E,A,B\nE=1,A=a,B=b\nB=-2,A=5\n",
         {"E", "A", "B"},
         {"E", "A", "B"},
         {"1", "a", "b"},
         {0, 5, -2}},
        {"two lines", "E,A\nE=1,A=a\n", {"E", "A"}, {"E", "A"}, {"1", "a"}, {0, 0}},
        {"line ends of CR LF, no final line end", "E,A\r\nE=1,A=a\r\nA=1", {"E", "A"}, {"E", "A"}, {"1", "a"}, {0, 1}},
        {"control names made text again",
         "E,A\n\"E=1\xABGS\xBB\x32\",A=a\xABHT\xBB\x62\nA=1\n",
         {"E", "A"},
         {"E", "A"},
         {QStringLiteral("1\x1D") + u'2', "a\tb"},
         {0, 1}},
        {"one line", "E,A\n", {}, {}, {}, {}},
        {"empty", "", {}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TSavedPluginResults saved = ParsePluginResultsBlock(c.block);
        EXPECT_EQ(saved.Captions, c.captions);
        QStringList names, outputs;
        QList<int> results;
        for (const TPluginResultItem &item : saved.Items) {
            names << item.Name;
            outputs << item.Output;
            results << item.Result;
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(outputs, c.outputs);
        EXPECT_EQ(results, c.results);
    }
}

// Each failure tells the operator once, through the prompter, and leaves
// the caller no second message to show; the scans in hand stay, also when
// the core had begun to read a corrupt file into the store.
TEST_F(ScanFiles, LoadFailuresAreReportedOnce)
{
    ScanSet(1);
    const QString saved = Path("good.scn");
    ASSERT_TRUE(SaveScan(Program(), saved, false, TScanSave::Manual));
    QByteArray good = ReadFile(saved);
    ASSERT_FALSE(good.isEmpty());

    const QString newer = Path("newer.scn");
    WriteFile(newer, "!?\nQelvar Verifier Saved Scan\n");
    const QString corrupt = Path("corrupt.scn");
    WriteFile(corrupt, good.left(good.size() / 3));
    const QString missing = Path("missing.scn");

    struct Case {
        QString file;
        QString message;
        bool notUnderstood;
    };
    const QList<Case> cases = {
        {missing, Format(QStringLiteral("The file \"%s\" could not be found"), {missing}), false},
        {newer,
         QStringLiteral("This scan file cannot be opened, because it was saved by a newer version of the Qelvar Linear "
                        "Verifier software. \n"),
         false},
        {corrupt, Format(QStringLiteral("The file \"%s\" is not a valid saved scan ("), {corrupt}), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        Program().CommandForm->ClearScans();
        ScanSet(1);
        Program().CommandForm->SetInfoPanel(QString());
        prompter.messages.clear();
        QString error;
        EXPECT_FALSE(Program().CommandForm->LoadScan(c.file, error));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_EQ(prompter.messages.size(), 1) << Joined(prompter.messages).toStdString();
        EXPECT_TRUE(prompter.messages[0].startsWith(c.message)) << prompter.messages[0].toStdString();
        EXPECT_EQ(Count(), 1);
        EXPECT_EQ(ViewText(), QStringLiteral("5901234123457"));
        EXPECT_EQ(Program().Session().ScanCount(), Count());
        EXPECT_EQ(Program().CommandForm->PanelText(1),
                  c.notUnderstood ? QStringLiteral("Cannot understand file") : QString());
        EXPECT_TRUE(Program().Session().CurrentScanFile().isEmpty());
    }
}

// Files that are no regular file are refused at once (a FIFO would hang
// the verifier, /dev/zero would never end), with the load failure's
// message and its reason.
TEST_F(ScanFiles, SpecialFilesAreRefusedNotWaitedOn)
{
    const QString fifo = Path("fifo.scn");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = Path("folder.scn");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &file : {fifo, QStringLiteral("/dev/zero"), folder}) {
        SCOPED_TRACE(file.toStdString());
        prompter.messages.clear();
        QString error;
        EXPECT_FALSE(Program().CommandForm->LoadScan(file, error));
        ASSERT_EQ(prompter.messages.size(), 1) << Joined(prompter.messages).toStdString();
        EXPECT_EQ(prompter.messages[0],
                  Format(QStringLiteral("The file \"%s\" cannot be opened: not a regular file"), {file}));
    }
}

// A scan after a loaded file grades its own samples: the grading's shared
// histogram once cleared itself through the samples the load had freed.
TEST_F(ScanFiles, ScanAfterALoadedFileGradesLikeTheFirst)
{
    ScanSet(1);
    const decode_params first = *tessera_data()->slots[0].view->decodability;
    const QString saved = Path("first.scn");
    ASSERT_TRUE(SaveScan(Program(), saved, false, TScanSave::Manual));
    QString error;
    ASSERT_TRUE(Program().CommandForm->LoadScan(saved, error)) << error.toStdString();
    Program().CommandForm->ClearScans();
    ScanSet(1);
    const decode_params again = *tessera_data()->slots[0].view->decodability;
    EXPECT_EQ(again.global_threshold, first.global_threshold);
    EXPECT_EQ(again.rmin, first.rmin);
    EXPECT_EQ(again.rmax, first.rmax);
}

// A save keeps a read-only scan as it was and says so; through a link it
// replaces the file the link names and the link stays.
TEST_F(ScanFiles, SavesKeepReadOnlyFilesAndLinks)
{
    ScanSet(1);
    const QString locked = Path("locked.scn");
    WriteFile(locked, "kept");
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    prompter.messages.clear();
    EXPECT_FALSE(SaveScan(Program(), locked, true, TScanSave::Manual));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0],
              Format(QStringLiteral("Save of file \"%s\" failed (-102): Permission denied"), {locked}))
        << prompter.messages[0].toStdString();
    EXPECT_EQ(ReadFile(locked), QByteArray("kept"));

    const QString target = Path("target.scn"), link = Path("link.scn");
    WriteFile(target, "old");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_TRUE(SaveScan(Program(), link, false, TScanSave::Manual));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(ReadFile(target).startsWith("!?\n"));
}

// A version-1 file goes through the converter in the program folder, which
// is waited for; without the converter the operator is told.
TEST_F(ScanFiles, OlderScanFilesGoThroughTheConverter)
{
    ScanSet(1);
    const QString saved = Path("converted.scn");
    ASSERT_TRUE(SaveScan(Program(), saved, false, TScanSave::Manual));
    Program().CommandForm->ClearScans();
    const QString old = Path("version1.scn");
    WriteFile(old, QByteArray("\0\0\x1b\0\x1aQelvar Verifier Saved Scan", 31));

    const QString converter = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("transmute"));
    QFile::remove(converter);
    QString error;
    EXPECT_FALSE(Program().CommandForm->LoadScan(old, error));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith(Format(QStringLiteral("Error executing Transmute.EXE %s "), {old})))
        << prompter.messages[0].toStdString();
    EXPECT_EQ(Count(), 0);

    // The converter takes its time: the file must be read only after it ended.
    struct Remove {
        QString file;
        ~Remove() { QFile::remove(file); }
    } removeConverter{converter};
    {
        QFile script(converter);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n[ \"$1\" = '" + QFile::encodeName(old) + "' ] || exit 1\nsleep 0.5\ncp '"
                     + QFile::encodeName(saved) + "' \"$2\"\necho \"$2\" > '" + QFile::encodeName(Path("temp.txt"))
                     + "'\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    prompter.messages.clear();
    ASSERT_TRUE(Program().CommandForm->LoadScan(old, error)) << Joined(prompter.messages).toStdString();
    EXPECT_EQ(prompter.messages, QStringList({OlderVersionMessage(old)}));
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(ViewText(), QStringLiteral("5901234123457"));
    EXPECT_EQ(Program().Session().CurrentScanFile(), old);
    const QString temporary = QString::fromLocal8Bit(ReadFile(Path("temp.txt"))).trimmed();
    EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(QStringLiteral("SCN"))) << temporary.toStdString();
    EXPECT_FALSE(QFileInfo::exists(temporary));
}

// A version-1 file (laid out byte by byte by the converter's tests' own
// writer) goes through the real converter and its scans show; a file the
// converter refuses is reported with the converter's reason, and nothing
// of it is shown.
TEST_F(ScanFiles, VersionOneFilesConvertAndShowTheirScans)
{
    Program().CommandForm->ConverterProgram = QStringLiteral(QV_TRANSMUTE_PROGRAM);
    v1::File f = v1::OneScan();
    f.limit = 2;
    f.scans.push_back(f.scans[0]);
    const std::vector<uint8_t> bytes = v1::Version1(f);
    const QString old = Path("version1.scn");
    WriteFile(old, QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size())));

    QString error;
    ASSERT_TRUE(Program().CommandForm->LoadScan(old, error)) << Joined(prompter.messages).toStdString();
    EXPECT_EQ(prompter.messages, QStringList({OlderVersionMessage(old)}));
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(ViewText(), QStringLiteral("5901234123457"));
    EXPECT_EQ(tessera_data()->slots[1].profile->sample_count, 2);
    EXPECT_EQ(Program().Session().CurrentScanFile(), old);

    // Cut short: the converter refuses it and says why.
    const QString cut = Path("cut.scn");
    WriteFile(cut, QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size() - 1)));
    prompter.messages.clear();
    EXPECT_FALSE(Program().CommandForm->LoadScan(cut, error));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith(Format(
        QStringLiteral("The file \"%s\" is not a valid saved scan (1)\nThe file \"%s\" is cut short"), {cut, cut})))
        << prompter.messages[0].toStdString();
    // The scans loaded before stay on show, still as that file's.
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(ViewText(), QStringLiteral("5901234123457"));
    EXPECT_EQ(Program().Session().CurrentScanFile(), old);
}

TEST_F(ScanFiles, NumberedAutoSaveNamesSkipExistingFiles)
{
    TVerifierSettings &settings = Settings();
    settings.AutoSaveDialog = false;
    settings.UseNumberAsFilename = false;
    settings.AutoSaveDir = Path("auto");
    QDir().mkpath(settings.AutoSaveDir);
    settings.AutoSaveNum = 255;
    EXPECT_EQ(AutoSaveFileName(nullptr, settings), Path("auto/000000FF.scn"));
    EXPECT_EQ(settings.AutoSaveNum, 256);

    WriteFile(Path("auto/00000100.scn"), "taken");
    WriteFile(Path("auto/00000101.scn"), "taken");
    EXPECT_EQ(AutoSaveFileName(nullptr, settings), Path("auto/00000102.scn"));
    EXPECT_EQ(settings.AutoSaveNum, 259);

    settings.AutoSaveNum = 0x7FFFFFFF;
    EXPECT_EQ(AutoSaveFileName(nullptr, settings), Path("auto/7FFFFFFF.scn"));
    EXPECT_EQ(AutoSaveFileName(nullptr, settings), Path("auto/80000000.scn"));
}

TEST_F(ScanFiles, NumberAndTimeNamesGetASuffixWhenTaken)
{
    ScanSet(1);
    TVerifierSettings &settings = Settings();
    settings.AutoSaveDialog = false;
    settings.UseNumberAsFilename = true;
    settings.AutoSaveDir = Path("auto") + u'/';
    QDir().mkpath(settings.AutoSaveDir);
    const QString first = AutoSaveFileName(tessera_data(), settings);
    const QString base = first.chopped(4);
    EXPECT_TRUE(first.endsWith(QStringLiteral(".scn")));
    EXPECT_TRUE(QFileInfo(base).fileName().startsWith(QStringLiteral("5901234123457-")));
    EXPECT_EQ(QFileInfo(first).absolutePath(), Path("auto"));
    WriteFile(first, "taken");
    EXPECT_EQ(AutoSaveFileName(tessera_data(), settings), base + QStringLiteral("-1.scn"));
    WriteFile(base + QStringLiteral("-1.scn"), "taken");
    EXPECT_EQ(AutoSaveFileName(tessera_data(), settings), base + QStringLiteral("-2.scn"));
}

// A complete code is auto-saved; the log command gets the saved file as one
// argument even with blanks in its path. A dialog that is cancelled saves
// nothing.
TEST_F(ScanFiles, AutoSaveAfterACompleteCodeRunsTheLogCommand)
{
    TVerifierSettings &settings = Settings();
    settings.AutoSaveData = Qt::Checked;
    settings.UseNumberAsFilename = false;
    settings.AutoSaveDir = Path("auto saves");
    QDir().mkpath(settings.AutoSaveDir);
    settings.AutoSaveNum = 10;
    settings.LogCommand = WriteArgumentRecorder(Path("log command"), Path("arguments.txt"));
    settings.LogParameters = QStringLiteral("-f %s -x");
    settings.LogAutoSave = true;
    ScanSet(2);
    const QString saved = Path("auto saves/0000000A.scn");
    EXPECT_TRUE(QFileInfo::exists(saved)) << Joined(prompter.messages).toStdString();
    EXPECT_EQ(Lines(ReadFile(Path("arguments.txt"))), QStringList({QStringLiteral("-f"), saved, QStringLiteral("-x")}));
    EXPECT_EQ(settings.AutoSaveNum, 11);
    EXPECT_TRUE(prompter.messages.isEmpty()) << Joined(prompter.messages).toStdString();

    QFile::remove(Path("arguments.txt"));
    settings.AutoSaveDialog = true;
    QStringList offered;
    SetAutoSaveChooser([&](const QString &folder, const QString &name) {
        offered << folder << name;
        return QString();
    });
    Program().CommandForm->ClearScans();
    ScanSet(1);
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0], Path("auto saves") + u'/');
    EXPECT_TRUE(offered[1].startsWith(QStringLiteral("5901234123457-"))) << offered[1].toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("arguments.txt")));
    EXPECT_EQ(QDir(Path("auto saves")).entryList(QDir::Files).size(), 1);
}

// The log command runs after each auto-save while the window takes no
// input: one that hangs is ended at the time-out (with what it started,
// in a session of its own too), the operator is told why, and the set
// counts as saved.
TEST_F(ScanFiles, AHungLogCommandIsEndedAtItsTimeOutAndSaidSo)
{
    struct TRestore {
        ~TRestore() { SetCalledRunTimeoutMs(0); }
    } restore;
    SetCalledRunTimeoutMs(1000);
    TVerifierSettings &settings = Settings();
    settings.AutoSaveData = Qt::Checked;
    settings.UseNumberAsFilename = false;
    settings.AutoSaveDir = Path("auto");
    QDir().mkpath(settings.AutoSaveDir);
    settings.LogCommand = Path("log command");
    // The shell waits on its child: both must go, and so must what it
    // started in a session of its own.
    WriteFile(settings.LogCommand, "#!/bin/sh\nsetsid sh -c 'echo $$ > \"$0.session\"; exec sleep 30' \"$1\" &\n"
                                   "sleep 30\necho late > \"$1.late\"\n");
    QFile::setPermissions(settings.LogCommand,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    settings.LogParameters = QStringLiteral("%s");
    settings.LogAutoSave = true;

    QElapsedTimer took;
    took.start();
    ScanSet(1);
    EXPECT_LT(took.elapsed(), 20000);
    const QString saved = Path("auto/00000000.scn");
    EXPECT_TRUE(QFileInfo::exists(saved));
    EXPECT_EQ(Program().Session().AutoSavedFile(), saved);
    EXPECT_EQ(prompter.messages,
              QStringList{Format(QStringLiteral("An error occurred whilst running %s \"%s\": the command gave no "
                                                "answer within 1 s and was ended"),
                                 {settings.LogCommand, saved})});
    EXPECT_FALSE(QFileInfo::exists(saved + QStringLiteral(".late")));
    const pid_t session = ReadFile(saved + QStringLiteral(".session")).trimmed().toInt();
    ASSERT_GT(session, 0);
    // Gone, or a zombie that its new parent has yet to collect.
    auto running = [session] {
        const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(session));
        const qsizetype close = stat.lastIndexOf(')');
        return close >= 0 && stat.mid(close + 2, 1) != "Z";
    };
    for (int wait = 0; wait < 200 && running(); ++wait)
        QThread::msleep(10);
    EXPECT_FALSE(running()) << "the command's process in a session of its own still runs";
    ::kill(session, SIGKILL);
}

TEST(LogCommandArguments, PutTheFileIntoEachArgumentWhole)
{
    const QString file = QStringLiteral("/data/scans/two words \"q\" 50%s.scn");
    struct Case {
        const char *parameters;
        QStringList arguments;
    };
    const QList<Case> cases = {
        {"%s", {file}},
        {"-f %s -x", {"-f", file, "-x"}},
        {"\"%s\"", {file}},
        {"--in=%s --log \"a b\"", {"--in=" + file, "--log", "a b"}},
        {"-q", {"-q"}},
        {"", {}},
        // Any other "%" is the operator's own text, not a format.
        {"-p 50% %d %s %%", {"-p", "50%", "%d", file, "%%"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parameters);
        EXPECT_EQ(LogCommandArguments(QString::fromLatin1(c.parameters), file), c.arguments);
    }
}

// A failed save says which save failed and why: the Save command is no
// autosave, and the operator learns the system's reason, not only the
// core's code.
TEST_F(ScanFiles, FailedSavesNameTheSaveAndTheReason)
{
    ScanSet(1);
    const QString locked = Path("locked.scn");
    WriteFile(locked, "kept");
    QFile::setPermissions(locked, QFileDevice::ReadOwner);
    const QString missing = Path("no such folder/scan.scn");
    struct TReset {
        ~TReset() { SetScanFileDialogs({}); }
    } reset;

    // The Save command, as the operator gives it.
    for (const QString &target : {locked, missing}) {
        TScanFileDialogs dialogs;
        dialogs.Save = [&](const QString &, const QString &) { return target; };
        SetScanFileDialogs(dialogs);
        prompter.messages.clear();
        SaveCommand(Program());
        ASSERT_EQ(prompter.messages.size(), 1) << Joined(prompter.messages).toStdString();
        const QString reason =
            target == locked ? QStringLiteral("Permission denied") : QStringLiteral("No such file or directory");
        EXPECT_EQ(prompter.messages[0],
                  Format(QStringLiteral("Save of file \"%s\" failed (-102): %s"), {target, reason}));
    }
    EXPECT_EQ(ReadFile(locked), QByteArray("kept"));

    // The automatic save after a complete code.
    TVerifierSettings &settings = Settings();
    settings.AutoSaveData = Qt::Checked;
    settings.AutoSaveDialog = true;
    SetAutoSaveChooser([&](const QString &, const QString &) { return locked; });
    prompter.messages.clear();
    Program().CommandForm->ClearScans();
    ScanSet(1);
    EXPECT_EQ(
        prompter.messages,
        QStringList({Format(QStringLiteral("Autosave of file \"%s\" failed (-102): Permission denied"), {locked})}));

    // What the core's codes other than a failed write mean.
    EXPECT_EQ(
        ScanSaveFailureText(TScanSave::Temporary, QStringLiteral("/tmp/SCN1.tmp"), -101, 0),
        QStringLiteral("Saving the scans to the temporary file \"/tmp/SCN1.tmp\" failed (-101): there are no scans "
                       "to save"));
    EXPECT_EQ(ScanSaveFailureText(TScanSave::Manual, QStringLiteral("x.scn"), -103, ENOSPC),
              QStringLiteral("Save of file \"x.scn\" failed (-103): No space left on device"));
}

// A manual Save at a name no scan may be written to says why in the save
// routine's own words: the same sentence Save As Text gives for that name
// (a FIFO is "not a regular file", never the system's "Invalid argument";
// a link where others may have put it is named so, never "Too many levels
// of symbolic links"). A scan file of the operator's own at the name is
// saved over.
TEST_F(ScanFiles, ARefusedSaveSaysWhyAsSaveAsTextDoes)
{
    ScanSet(1);
    const QString shared = Path("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    const QString fifo = Path("fifo.scn"), link = shared + QStringLiteral("/link.scn");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    WriteFile(Path("target.scn"), "kept");
    ASSERT_TRUE(QFile::link(Path("target.scn"), link));
    struct TReset {
        ~TReset() { SetScanFileDialogs({}); }
    } reset;
    struct Case {
        const char *what;
        QString file;
        QString reason;  // empty: saved
    };
    for (const Case &c : {Case{"a FIFO", fifo, QStringLiteral("not a regular file")},
                          Case{"a link in a folder that others can write", link,
                               QStringLiteral("a link in a folder that other users can write is not followed")},
                          Case{"the operator's own file there", shared + QStringLiteral("/own.scn"), QString()}}) {
        SCOPED_TRACE(c.what);
        if (c.reason.isEmpty())
            WriteFile(c.file, "old");
        TScanFileDialogs dialogs;
        dialogs.Save = [&](const QString &, const QString &) { return c.file; };
        SetScanFileDialogs(dialogs);
        prompter.messages.clear();
        SaveCommand(Program());
        if (c.reason.isEmpty()) {
            EXPECT_TRUE(prompter.messages.isEmpty()) << Joined(prompter.messages).toStdString();
            EXPECT_TRUE(ReadFile(c.file).startsWith("!?\n"));
            continue;
        }
        EXPECT_EQ(prompter.messages,
                  QStringList{Format(QStringLiteral("Save of file \"%s\" failed (-102): %s"), {c.file, c.reason})});
        prompter.messages.clear();
        TSaveAsTextSteps steps;
        steps.ChooseFile = [&](const QString &) { return c.file; };
        steps.AskReplace = [](const QString &) { return int(QMessageBox::Yes); };
        EXPECT_FALSE(SaveAsTextCommand(Program(), steps));
        EXPECT_EQ(prompter.messages,
                  QStringList{Format(QStringLiteral("Cannot open file \"%s\". %s"), {c.file, c.reason})});
    }
    EXPECT_EQ(ReadFile(Path("target.scn")), QByteArray("kept"));
}

// A failed save runs no log command; a log command that cannot run is
// reported.
TEST_F(ScanFiles, FailedSavesAndLogCommandsAreReported)
{
    ScanSet(1);
    TVerifierSettings &settings = Settings();
    settings.LogCommand = WriteArgumentRecorder(Path("log"), Path("arguments.txt"));
    const QString nowhere = Path("no such folder/scan.scn");
    EXPECT_FALSE(SaveScan(Program(), nowhere, true, TScanSave::Auto));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith(Format(QStringLiteral("Autosave of file \"%s\" failed (-"), {nowhere})))
        << prompter.messages[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("arguments.txt")));

    struct Case {
        QString command, parameters, message;
    };
    const QString file = Path("scan.scn");
    const QList<Case> cases = {
        {Path("no such program"), QStringLiteral("-f %s"),
         Format(QStringLiteral("An error occurred whilst running %s -f \"%s\": "), {Path("no such program"), file})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parameters.toStdString());
        prompter.messages.clear();
        settings.LogCommand = c.command;
        settings.LogParameters = c.parameters;
        EXPECT_TRUE(SaveScan(Program(), file, true, TScanSave::Manual));
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_TRUE(prompter.messages[0].startsWith(c.message)) << prompter.messages[0].toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Path("arguments.txt")));
}

// With the debug setting the log command's title line and output go to
// the text window.
TEST_F(ScanFiles, DebuggedLogCommandShowsItsCallAndOutput)
{
    TVerifierSettings &settings = Settings();
    settings.DebugTallyman = true;
    settings.LogCommand = Path("log");
    WriteFile(settings.LogCommand, "#!/bin/sh\necho \"got $1\"\nexit 3\n");
    QFile::setPermissions(settings.LogCommand,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    settings.LogParameters = QStringLiteral("%s");
    const QString file = Path("a scan.scn");
    RunLogCommand(Program().Settings(), file);
    ASSERT_TRUE(Program().TextFileForm->isVisible());
    const QString shown =
        Program().TextFileForm->LFileName->text() + u'\n' + Program().TextFileForm->Memo->toPlainText();
    EXPECT_EQ(shown,
              Format(QStringLiteral("Called %s \"%s\": returned 3\ngot %s\n"), {settings.LogCommand, file, file}));
    EXPECT_TRUE(prompter.messages.isEmpty()) << Joined(prompter.messages).toStdString();
}

// A scan set saved and loaded in a folder with accented letters (inside
// Windows-1252 and beyond it), named with them too, by the Save command
// and by the automatic save; the core gets the names as the file system
// spells them.
TEST_F(ScanFiles, AccentedFoldersAndNames)
{
    const QString folder = Path("") + QStringLiteral("/Prüfé Łódź");
    ASSERT_TRUE(QDir().mkpath(folder));
    ScanSet(1);
    const QString saved = folder + QStringLiteral("/été.scn");
    ASSERT_TRUE(SaveScan(Program(), saved, false, TScanSave::Manual)) << Joined(prompter.messages).toStdString();
    Program().CommandForm->ClearScans();
    QString error;
    ASSERT_TRUE(Program().CommandForm->LoadScan(saved, error)) << error.toStdString();
    EXPECT_EQ(Count(), 1);

    TVerifierSettings &settings = Settings();
    settings.AutoSaveData = Qt::Checked;
    settings.AutoSaveDialog = false;
    settings.UseNumberAsFilename = false;
    settings.AutoSaveDir = folder + QStringLiteral("/auto été");
    QDir().mkpath(settings.AutoSaveDir);
    settings.AutoSaveNum = 1;
    prompter.messages.clear();
    Program().CommandForm->ClearScans();
    ScanSet(1);
    EXPECT_TRUE(prompter.messages.isEmpty()) << Joined(prompter.messages).toStdString();
    const QStringList autoSaved = QDir(settings.AutoSaveDir).entryList({QStringLiteral("*.scn")}, QDir::Files);
    ASSERT_EQ(autoSaved.size(), 1);
    Program().CommandForm->ClearScans();
    ASSERT_TRUE(Program().CommandForm->LoadScan(settings.AutoSaveDir + u'/' + autoSaved[0], error))
        << error.toStdString();
    EXPECT_EQ(Count(), 1);
}
