// The Save, Load and Batch mode commands end to end: libzint symbols
// scanned through the simulated reader and the real core, saved and loaded
// through the commands (their dialogs answered by the test), the question
// before loaded scans replace unsaved ones, and a batch folder with the
// report the real report generator writes over it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTabBar>

#include "ScanUtils.h"
#include "TextFormat.h"
#include "commandtable.h"
#include "configure.h"
#include "printing.h"
#include "scancommands.h"
#include "scanfiles.h"
#include "scanroad_fixture.h"
#include "settings.h"
#include "summary.h"
#include "textfile.h"

namespace {

QString BinFolder()
{
    return QFileInfo(QStringLiteral(QV_VERIFIER_PROGRAM)).absolutePath();
}

class ScanCommands : public ScanRoadFixture {
protected:
    void SetUp() override
    {
        ScanRoadFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWith(true));
        Settings().AutoSaveData = Qt::Unchecked;
        Settings().AutoSaveEnable = Qt::Unchecked;
    }
    void TearDown() override
    {
        SetScanFileDialogs({});
        SetReportGeneratorProgram(QString());
        ScanRoadFixture::TearDown();
    }
    static TVerifierSettings &Settings() { return Program().Settings(); }
    // A fresh complete set of scans of one code.
    void ScanSet(int scans, const char *data)
    {
        Program().CommandForm->ClearScans();
        Program().CommandForm->SetAverageOver(scans);
        for (int i = 0; i < scans; ++i)
            Scan(data);
        ASSERT_EQ(Count(), scans) << prompter.messages.join(u'|').toStdString();
    }
    static QString ViewText()
    {
        const char_array *text = tessera_data()->views[0].text;
        return text && text->bytes ? QString::fromLatin1(text->bytes, text->length) : QString();
    }
    // What the summary shows of the plug-in results: tab captions, then
    // each item's name, output and result.
    static QStringList PluginResults()
    {
        QStringList shown;
        for (int i = 0; i < Program().SummaryForm->TCResults->count(); ++i)
            shown << Program().SummaryForm->TCResults->tabText(i);
        for (const TPluginResultItem &item : Program().Session().PluginResults().Items())
            shown << item.Name + u'=' + item.Output + u'/' + QString::number(item.Result);
        return shown;
    }
    // A saved file of another code than the one scanned later.
    QString SavedOtherCode()
    {
        ScanSet(1, "4006381333931");
        const QString file = Path("other.scn");
        EXPECT_TRUE(SaveScan(Program(), file, false, TScanSave::Manual));
        return file;
    }
};

} // namespace

// Save, Clear, then Load through the commands: the same code, grade and
// plug-in results, the file named in panel 1, the dialogs starting in the
// folder of the last file, and Clear asking nothing about saved scans.
TEST_F(ScanCommands, SaveThenLoadShowsTheSameScans)
{
    Program().Session().PluginResults().Runner = [](const QString &name, const QByteArray &, int, bool,
                                                    const TPluginRun &) {
        return TPluginRun{name == QStringLiteral("Alpha") ? 1 : -1, name + QStringLiteral(" said"),
                          QStringLiteral("out, \"quoted\"")};
    };
    Settings().PluginNames = {QStringLiteral("Alpha"), QStringLiteral("Beta")};
    Settings().PluginEnabled = {{QStringLiteral("Alpha"), true}, {QStringLiteral("Beta"), true}};
    ScanSet(2, "5901234123457");
    const QStringList results = PluginResults();
    ASSERT_EQ(Program().Session().PluginResults().Items().size(), 3);
    const float grade = tessera_data()->views[0].grades->scan_grade;
    const QString expectedName = ScanFileName(tessera_data(), Settings().AppendDateAndTime, Settings().PermitNonASCII);

    QDir().mkpath(Path("lots/a"));
    const QString file = Path("lots/a/first.scn");
    QStringList saveOffers, loadFolders;
    TScanFileDialogs dialogs;
    dialogs.Save = [&](const QString &folder, const QString &name) {
        saveOffers << folder + u'|' + name;
        return file;
    };
    dialogs.Load = [&](const QString &folder) {
        loadFolders << folder;
        return file;
    };
    SetScanFileDialogs(dialogs);

    ASSERT_TRUE(Program().CommandForm->Action(TCommand::Save)->isEnabled());
    Program().CommandForm->Action(TCommand::Save)->trigger();
    ASSERT_TRUE(QFileInfo::exists(file)) << prompter.messages.join(u'|').toStdString();
    ASSERT_EQ(saveOffers.size(), 1);
    EXPECT_TRUE(saveOffers[0].endsWith(u'|' + expectedName)) << saveOffers[0].toStdString();
    EXPECT_EQ(Program().Session().CurrentScanFile(), file);
    EXPECT_EQ(Program().CommandForm->PanelText(1), file);
    EXPECT_EQ(QDir::cleanPath(Settings().FieldbookPath), Path("lots/a"));

    Program().CommandForm->ClearCommand();
    EXPECT_TRUE(prompter.questions.isEmpty()) << prompter.questions.join(u'|').toStdString();
    ASSERT_EQ(Count(), 0);

    Program().CommandForm->Action(TCommand::Load)->trigger();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
    EXPECT_EQ(loadFolders, QStringList{Path("lots/a")});
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(ViewText(), QStringLiteral("5901234123457"));
    EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("5901234123457"));
    EXPECT_EQ(tessera_data()->views[0].grades->scan_grade, grade);
    EXPECT_EQ(PluginResults(), results);
    EXPECT_EQ(Program().Session().CurrentScanFile(), file);
    EXPECT_EQ(Program().CommandForm->PanelText(1), file);

    // The save dialog keeps the file's name and starts in its folder.
    Program().CommandForm->Action(TCommand::Save)->trigger();
    ASSERT_EQ(saveOffers.size(), 2);
    EXPECT_EQ(saveOffers[1], Path("lots/a") + QStringLiteral("|first.scn"));
}

// Before any file was chosen the Save, Load and Save As Text dialogs start
// in the "Saved Scans" folder (made when missing), not in the folder the
// program was started from; then each starts where a file was last chosen.
TEST_F(ScanCommands, DialogsStartInSavedScansThenWhereAFileWasLastChosen)
{
    ScanSet(1, "5901234123457");
    const QString savedScans = GetSavedScansFolder();
    ASSERT_EQ(Settings().FieldbookPath, savedScans) << "the data folder's default";
    QDir(savedScans).removeRecursively();
    ASSERT_NE(QDir::cleanPath(savedScans), QDir::cleanPath(QDir::currentPath()));

    QString chosen;
    QStringList starts;
    TScanFileDialogs dialogs;
    dialogs.Save = [&](const QString &folder, const QString &) {
        starts << QStringLiteral("save ") + folder;
        return chosen;
    };
    dialogs.Load = [&](const QString &folder) {
        starts << QStringLiteral("load ") + folder;
        return chosen;
    };
    SetScanFileDialogs(dialogs);
    TSaveAsTextSteps text;
    text.ChooseFile = [&](const QString &start) {
        starts << QStringLiteral("text ") + start;
        return chosen;
    };
    text.AskReplace = [](const QString &) { return static_cast<int>(QMessageBox::Yes); };
    auto openAll = [&] {
        starts.clear();
        Program().CommandForm->Action(TCommand::Save)->trigger();
        Program().CommandForm->Action(TCommand::Load)->trigger();
        SaveAsTextCommand(Program(), text);
        return starts;
    };

    // All cancelled: each offered the Saved Scans folder, which is there now.
    EXPECT_EQ(openAll(), QStringList({QStringLiteral("save ") + savedScans, QStringLiteral("load ") + savedScans,
                                      QStringLiteral("text ") + savedScans}));
    EXPECT_TRUE(QFileInfo(savedScans).isDir());

    // A scan file saved elsewhere: the scan dialogs follow it, and so does
    // Save As Text while it has no file of its own.
    QDir().mkpath(Path("lots/b"));
    chosen = Path("lots/b/one.scn");
    Program().CommandForm->Action(TCommand::Save)->trigger();
    ASSERT_TRUE(QFileInfo::exists(chosen)) << prompter.messages.join(u'|').toStdString();
    chosen.clear();
    EXPECT_EQ(openAll(),
              QStringList({QStringLiteral("save ") + Path("lots/b"), QStringLiteral("load ") + Path("lots/b"),
                           QStringLiteral("text ") + Path("lots/b")}));

    // A text report written elsewhere: Save As Text starts with that file,
    // the scan dialogs stay where the scan file went.
    QDir().mkpath(Path("reports"));
    chosen = Path("reports/lot.txt");
    ASSERT_TRUE(SaveAsTextCommand(Program(), text));
    chosen.clear();
    EXPECT_EQ(openAll(),
              QStringList({QStringLiteral("save ") + Path("lots/b"), QStringLiteral("load ") + Path("lots/b"),
                           QStringLiteral("text ") + Path("reports/lot.txt")}));

    // A data folder that has gone since: the Saved Scans folder again.
    QDir(Path("lots")).removeRecursively();
    QDir(savedScans).removeRecursively();
    EXPECT_EQ(openAll().mid(0, 2),
              QStringList({QStringLiteral("save ") + savedScans, QStringLiteral("load ") + savedScans}));
}

// The extension a save path gets when the operator typed none.
TEST(SavePath, GetsTheChosenFiltersExtensionWhenItHasNone)
{
    struct Case {
        const char *chosen;
        bool savedScanFilter;
        const char *path;
    };
    const Case cases[] = {
        {"/d/lot 4", true, "/d/lot 4.scn"},
        {"/d/lot 4", false, "/d/lot 4.txt"},
        {"/d/lot.4", true, "/d/lot.4"},
        {"/d/lot.scn", false, "/d/lot.scn"},
        {"/d.x/lot", true, "/d.x/lot.scn"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(SavePathWithExtension(QString::fromLatin1(c.chosen), c.savedScanFilter), QString::fromLatin1(c.path));
    }
}

// Loading from the menu or by a drop over scans that were never saved asks
// first: No keeps them, Yes loads the file. Saved and auto-saved scans go
// without a question.
TEST_F(ScanCommands, LoadingOverUnsavedScansAsksFirst)
{
    const QString other = SavedOtherCode();
    TScanFileDialogs dialogs;
    dialogs.Load = [&](const QString &) { return other; };
    SetScanFileDialogs(dialogs);
    const std::pair<const char *, std::function<void()>> routes[] = {
        {"menu", [] { Program().CommandForm->Action(TCommand::Load)->trigger(); }},
        {"drop", [&] { Program().CommandForm->DropFiles({other}); }},
    };
    for (const auto &[route, load] : routes) {
        SCOPED_TRACE(route);
        for (bool yes : {false, true}) {
            ASSERT_NO_FATAL_FAILURE(ScanSet(1, "5901234123457"));
            prompter.questions.clear();
            prompter.answer = yes;
            load();
            ASSERT_EQ(prompter.questions.size(), 1);
            EXPECT_TRUE(prompter.questions[0].startsWith(QStringLiteral("The scans have not been saved."))) << prompter.questions[0].toStdString();
            EXPECT_EQ(ViewText(), yes ? QStringLiteral("4006381333931") : QStringLiteral("5901234123457"));
            EXPECT_EQ(Program().Session().CurrentScanFile(), yes ? other : QString());
        }
    }

    // Loaded scans are saved ones; so are auto-saved ones.
    prompter.questions.clear();
    Program().CommandForm->DropFiles({other});
    Settings().AutoSaveDir = Path("auto");
    QDir().mkpath(Settings().AutoSaveDir);
    Settings().AutoSaveData = Qt::Checked;
    ASSERT_NO_FATAL_FAILURE(ScanSet(1, "5901234123457"));
    ASSERT_FALSE(Program().Session().AutoSavedFile().isEmpty());
    Program().CommandForm->DropFiles({other});
    EXPECT_TRUE(prompter.questions.isEmpty()) << prompter.questions.join(u'|').toStdString();
    EXPECT_EQ(ViewText(), QStringLiteral("4006381333931"));
}

// A batch folder collects the auto-saved scans of several codes and the
// report over them; afterwards the auto-save settings and their boxes are
// as before, also when the report cannot be made. Cancelling the folder
// leaves batch mode off.
TEST_F(ScanCommands, BatchFolderCollectsScansAndItsReport)
{
    TVerifierSettings &settings = Settings();
    QAction *batchMode = Program().CommandForm->Action(TCommand::BatchMode);
    QAction *batchButton = Program().CommandForm->Action(TCommand::BatchButton);
    QString chosen;
    TScanFileDialogs dialogs;
    dialogs.BatchFolder = [&](const QString &) { return chosen; };
    SetScanFileDialogs(dialogs);
    settings.AutoSaveDir = Path("usual");
    settings.LogAutoSave = true;
    settings.LogManualSave = true;

    batchMode->trigger();
    EXPECT_FALSE(batchMode->isChecked());
    EXPECT_FALSE(Program().CommandForm->BatchModeOn);
    EXPECT_EQ(settings.AutoSaveDir, Path("usual"));

    struct Case {
        const char *lot;
        QString generator;
        bool reported;
    };
    const Case cases[] = {
        {"Lot7", BinFolder() + QStringLiteral("/tallyman"), true},
        {"Lot8", Path("no such generator"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lot);
        SetReportGeneratorProgram(c.generator);
        prompter.messages.clear();
        chosen = Path(c.lot);
        QDir().mkpath(chosen);
        batchMode->trigger();
        ASSERT_TRUE(Program().CommandForm->BatchModeOn);
        EXPECT_TRUE(batchMode->isChecked());
        EXPECT_TRUE(batchButton->isVisible());
        EXPECT_TRUE(settings.AutoSaveEnabled());
        EXPECT_FALSE(settings.LogAutoSave);
        EXPECT_FALSE(settings.LogManualSave);
        for (QCheckBox *box : {Program().ConfigureDlg->CBAutoSaveEnable, Program().ConfigureDlg->CBLogAutoSave,
                               Program().ConfigureDlg->CBLogManualSave})
            EXPECT_FALSE(box->isEnabled());

        for (const char *code : {"5901234123457", "4006381333931"})
            ASSERT_NO_FATAL_FAILURE(ScanSet(1, code));
        EXPECT_EQ(QDir(chosen).entryList({QStringLiteral("*.scn")}, QDir::Files).size(), 2);

        batchButton->trigger();
        EXPECT_FALSE(Program().CommandForm->BatchModeOn);
        EXPECT_FALSE(batchMode->isChecked());
        EXPECT_FALSE(batchButton->isVisible());
        const QString report = chosen + u'/' + QString::fromLatin1(c.lot) + QStringLiteral(".html");
        EXPECT_EQ(BatchReportFile(chosen), report);
        const QByteArray written = ReadFile(report);
        if (c.reported) {
            EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
            EXPECT_TRUE(written.contains("5901234123457")) << written.toStdString();
            EXPECT_TRUE(written.contains("4006381333931")) << written.toStdString();
        } else {
            ASSERT_EQ(prompter.messages.size(), 1);
            EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("An error occurred whilst running ") + c.generator))
                << prompter.messages[0].toStdString();
        }
        EXPECT_EQ(settings.AutoSaveDir, Path("usual"));
        EXPECT_EQ(settings.AutoSaveData, Qt::Unchecked);
        EXPECT_TRUE(settings.LogAutoSave);
        EXPECT_TRUE(settings.LogManualSave);
        for (QCheckBox *box : {Program().ConfigureDlg->CBAutoSaveEnable, Program().ConfigureDlg->CBLogAutoSave,
                               Program().ConfigureDlg->CBLogManualSave})
            EXPECT_TRUE(box->isEnabled());
    }
}

// Batch mode greys the three save boxes and gives each back the state it
// had: a box the dialog had disabled stays so, the others come back.
TEST_F(ScanCommands, BatchModeGivesEachSaveBoxBackItsOwnState)
{
    TScanFileDialogs dialogs;
    QDir().mkpath(Path("lot"));
    dialogs.BatchFolder = [&](const QString &) { return Path("lot"); };
    SetScanFileDialogs(dialogs);
    SetReportGeneratorProgram(Path("no such generator"));
    TConfigureDlg &dialog = *Program().ConfigureDlg;
    const QList<QCheckBox *> boxes = {dialog.CBAutoSaveEnable, dialog.CBLogAutoSave, dialog.CBLogManualSave};
    for (QCheckBox *disabled : boxes) {
        SCOPED_TRACE(disabled->text().toStdString());
        for (QCheckBox *box : boxes)
            box->setEnabled(box != disabled);
        ASSERT_TRUE(SetBatchMode(Program(), true));
        for (QCheckBox *box : boxes)
            EXPECT_FALSE(box->isEnabled()) << box->text().toStdString();
        ASSERT_TRUE(SetBatchMode(Program(), false));
        for (QCheckBox *box : boxes)
            EXPECT_EQ(box->isEnabled(), box != disabled) << box->text().toStdString();
    }
}
