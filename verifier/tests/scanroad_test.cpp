// The road of a scan end to end: the simulated reader's record, samples of
// a libzint symbol through the reader scan callback, the real core and its
// callbacks, and the summary view. Questions go to a recording prompter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QSpinBox>

#include <cstdlib>
#include <iostream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "DispBar.h"
#include "ScanUtils.h"
#include "as_user.h"
#include "calibrate.h"
#include "save_faults.h"
#include "scanfiles.h"
#include "scanroad_fixture.h"
#include "summary.h"
#include "unsavedsets.h"

namespace {

class ScanRoad : public ScanRoadFixture {};

}  // namespace

TEST_F(ScanRoad, ThreeScansOfAnEan13GiveAGradedSummary)
{
    StartWith(true);
    Program().CommandForm->SetAverageOver(3);
    for (int i = 0; i < 3; ++i)
        Scan();
    ASSERT_EQ(Count(), 3) << prompter.messages.join(u'|').toStdString();
    EXPECT_TRUE(Program().Session().CodeComplete());
    EXPECT_EQ(Program().Session().ScanCount(), 3);
    EXPECT_EQ(Program().CommandForm->PanelText(2), QStringLiteral("Ready to scan"));
    EXPECT_TRUE(TSummaryForm::BarText(Program().SummaryForm->SBGradeAv).startsWith(QStringLiteral("4.0/")))
        << TSummaryForm::BarText(Program().SummaryForm->SBGradeAv).toStdString();
    EXPECT_TRUE(TSummaryForm::BarText(Program().SummaryForm->SBRatioAv).endsWith(QStringLiteral("(100%)")))
        << TSummaryForm::BarText(Program().SummaryForm->SBRatioAv).toStdString();
    EXPECT_EQ(Program().SummaryForm->SBRatioAv->Caption(), QStringLiteral("X dimension (Magnification)"));
    // The rendering has no bar gain: what is measured stays within a sample
    // pitch's share of the module.
    const QString gain = TSummaryForm::BarText(Program().SummaryForm->SBGainAv).trimmed();
    bool isNumber = false;
    const int gainPercent = gain.section(u'%', 0, 0).toInt(&isNumber);
    EXPECT_TRUE(isNumber && std::abs(gainPercent) <= 3) << gain.toStdString();
    EXPECT_EQ(Program().Session().PluginResults().Items().value(0).Name, QStringLiteral("EAN-13"));

    // The fourth scan of a set of three is refused until Clear.
    AskedScan();
    EXPECT_EQ(Count(), 3);
    EXPECT_TRUE(
        prompter.messages.contains(QStringLiteral("You must clear this scan before you can scan another code")));
    EXPECT_EQ(Program().CommandForm->PanelText(2), QStringLiteral("Max scans reached"));
    // Clear ends what the set refused.
    Program().CommandForm->Action(TCommand::Clear)->trigger();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Program().CommandForm->PanelText(2), QString());
    Scan();
    EXPECT_EQ(Count(), 1);

    // Pictures of the main window and the summary on request, to look at their layout.
    const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (!shots.isEmpty()) {
        Program().CommandForm->show();
        Program().CommandForm->grab().save(shots + QStringLiteral("/command.png"));
        Program().SummaryForm->resize(900, 560);
        Program().SummaryForm->show();
        Program().SummaryForm->grab().save(shots + QStringLiteral("/summary.png"));
    }
}

TEST_F(ScanRoad, AveragingOverOneReplacesThePreviousScan)
{
    StartWith(true);
    Program().CommandForm->SetAverageOver(1);
    Scan();
    Scan("4006381333931");
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("4006381333931"));
}

// "Automatically clear scans": the scan after a full set starts a new set,
// but at a scan the operator asked for, a set nobody saved goes only when
// he says so (No refuses the scan and keeps the set); an auto-saved set
// goes without a question.
TEST_F(ScanRoad, AutoclearAsksBeforeASetNotSavedGoes)
{
    StartWith(true);
    TVerifierSettings &settings = Program().Settings();
    settings.Autoclear = true;
    Program().CommandForm->SetAverageOver(2);
    Scan();
    Scan();
    ASSERT_EQ(Count(), 2);
    const QStringList question{QStringLiteral("The scans have not been saved. Clear all scans?")};

    prompter.answer = false;
    AskedScan("4006381333931");
    EXPECT_EQ(prompter.questions, question);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("5901234123457"));
    EXPECT_EQ(Program().CommandForm->PanelText(2), QStringLiteral("Max scans reached"));
    EXPECT_TRUE(prompter.messages.isEmpty()) << "the answer was the operator's: no refusal box besides";

    prompter.answer = true;
    prompter.questions.clear();
    AskedScan("4006381333931");
    EXPECT_EQ(prompter.questions, question);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("4006381333931"));

    // Auto-saved sets count as saved.
    settings.AutoSaveDir = Path("auto");
    QDir().mkpath(settings.AutoSaveDir);
    settings.AutoSaveData = Qt::Checked;
    Scan("4006381333931");
    ASSERT_EQ(Count(), 2);
    ASSERT_FALSE(Program().Session().AutoSavedFile().isEmpty());
    prompter.questions.clear();
    AskedScan();
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("5901234123457"));
}

// A set whose auto-save failed (its folder on a full disk) counts as not
// saved: with "Automatically clear scans" over a single-scan store, each
// next scan the operator asks for asks before that set goes, every time,
// and No keeps it. Once the disk has room again the new set is saved, and
// the set after it takes its place unasked.
TEST_F(ScanRoad, AutoclearAsksEveryTimeBeforeASetWhoseAutoSaveFailedGoes)
{
    // The disk first: the core saves through its own copy of the save
    // routine, which only a real full disk reaches.
    const QString folder = Path("auto");
    QDir().mkpath(folder);
    qvtest::FullDisk disk(QFile::encodeName(folder).toStdString());
    if (!disk.Why().empty())
        GTEST_SKIP() << disk.Why();
    StartWith(true);
    TVerifierSettings &settings = Program().Settings();
    settings.Autoclear = true;
    settings.AutoSaveDir = folder;
    settings.AutoSaveData = Qt::Checked;
    Program().CommandForm->SetAverageOver(1);
    const QStringList question{QStringLiteral("The scans have not been saved. Clear all scans?")};
    const auto autoSaveFailed = [this] {
        return prompter.messages.size() == 1 && prompter.messages[0].startsWith(QStringLiteral("Autosave of file \""))
               && prompter.messages[0].endsWith(QStringLiteral("failed (-104): No space left on device"));
    };

    AskedScan();
    ASSERT_EQ(Count(), 1);
    ASSERT_TRUE(autoSaveFailed()) << prompter.messages.join(u'|').toStdString();
    EXPECT_TRUE(Program().Session().AutoSavedFile().isEmpty());
    for (int i = 0; i < 2; ++i) {
        prompter.answer = false;
        prompter.questions.clear();
        AskedScan("4006381333931");
        EXPECT_EQ(prompter.questions, question) << "attempt " << i;
        EXPECT_EQ(Count(), 1);
        EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("5901234123457"));
        EXPECT_EQ(Program().CommandForm->PanelText(2), QStringLiteral("Max scans reached"));
    }
    prompter.answer = true;
    prompter.questions.clear();
    prompter.messages.clear();
    AskedScan("4006381333931");
    EXPECT_EQ(prompter.questions, question);
    EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("4006381333931"));
    EXPECT_TRUE(autoSaveFailed()) << "the new set's auto-save failed too: "
                                  << prompter.messages.join(u'|').toStdString();

    // Room again: the set that was not saved is still asked for; the new
    // one is saved, and the scan after it takes its place unasked.
    disk.Free();
    prompter.questions.clear();
    prompter.messages.clear();
    AskedScan();
    EXPECT_EQ(prompter.questions, question);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
    ASSERT_FALSE(Program().Session().AutoSavedFile().isEmpty());
    prompter.questions.clear();
    AskedScan("4006381333931");
    EXPECT_TRUE(prompter.questions.isEmpty()) << prompter.questions.join(u'|').toStdString();
    EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("4006381333931"));
}

// "Clear existing scan" over a single-scan store does what a good scan
// would. Without "Automatically clear scans" a good scan replaces the last
// unasked, and so does a scan that does not decode: the store empties.
// With it, a set neither saved nor auto-saved (its auto-save failed too)
// goes at a scan the operator asked for only after the question, and No
// keeps it; at the reader's own scan nothing is asked: the set is kept in
// the operator's folder of unsaved sets first. A saved or auto-saved set
// goes unasked.
TEST_F(ScanRoad, AFailedDecodeClearsAnUnsavedScanAsAGoodScanWould)
{
    StartWith(true);
    TVerifierSettings &settings = Program().Settings();
    settings.DecodeFailClear = true;
    settings.DecodeFailDialog = false;
    settings.DecodeFailManual = false;
    Program().CommandForm->SetAverageOver(1);
    // A file where the auto-save folder should be: the save fails.
    ASSERT_NO_FATAL_FAILURE(WriteFile(Path("not-a-folder"), "x"));
    const QString question = QStringLiteral("The scans have not been saved. Clear all scans?");
    const QDir unsaved(UnsavedSetsFolder());
    enum class Kept { Unsaved, Saved, AutoSaved, AutoSaveFailed };
    const struct {
        const char *name;
        Kept kept;
        bool autoclear, askedFor, answer, asked, cleared, keptUnsaved;
    } cases[] = {
        {"unsaved, asked for, No", Kept::Unsaved, true, true, false, true, false, false},
        {"unsaved, asked for, Yes", Kept::Unsaved, true, true, true, true, true, false},
        {"unsaved, reader's own", Kept::Unsaved, true, false, false, false, true, true},
        {"unsaved, Autoclear off, asked for", Kept::Unsaved, false, true, false, false, true, false},
        {"unsaved, Autoclear off, reader's own", Kept::Unsaved, false, false, false, false, true, false},
        {"auto-save failed, asked for, No", Kept::AutoSaveFailed, true, true, false, true, false, false},
        {"auto-save failed, asked for, Yes", Kept::AutoSaveFailed, true, true, true, true, true, false},
        {"auto-save failed, reader's own", Kept::AutoSaveFailed, true, false, false, false, true, true},
        {"saved", Kept::Saved, true, true, false, false, true, false},
        {"auto-saved", Kept::AutoSaved, true, false, false, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Program().CommandForm->ClearScans();
        Program().Session().SetCurrentScanFile(QString());
        Program().Session().SetAutoSavedFile(QString());
        settings.Autoclear = c.autoclear;
        settings.AutoSaveData = c.kept == Kept::AutoSaved || c.kept == Kept::AutoSaveFailed ? Qt::Checked : Qt::Unchecked;
        settings.AutoSaveDir = c.kept == Kept::AutoSaveFailed ? Path("not-a-folder/auto") : Path("auto");
        QDir().mkpath(Path("auto"));
        // The operator's scan: a set whose auto-save failed stays unsaved.
        AskedScan();
        ASSERT_EQ(Count(), 1) << prompter.messages.join(u'|').toStdString();
        if (c.kept == Kept::Saved) {
            ASSERT_TRUE(SaveScan(Program(), Path("kept.scn"), false, TScanSave::Manual));
            Program().Session().SetCurrentScanFile(Path("kept.scn"));
        }
        ASSERT_EQ(Program().Session().ScansUnsaved(), c.kept == Kept::Unsaved || c.kept == Kept::AutoSaveFailed);
        prompter.questions.clear();
        prompter.messages.clear();
        prompter.answer = c.answer;
        const qsizetype keptBefore = unsaved.entryList(QDir::Files).size();
        if (c.askedFor) {
            const TAskedForScan asked;
            verifier_scans::ScanBlank();
        } else {
            verifier_scans::ScanBlank();
        }
        EXPECT_TRUE(Program().CommandForm->PanelText(1).startsWith(QStringLiteral("Decode of this barcode failed."))
                    || Program().CommandForm->PanelText(1).startsWith(QStringLiteral("Scans nobody saved are kept in")))
            << Program().CommandForm->PanelText(1).toStdString();
        EXPECT_EQ(prompter.questions, c.asked ? QStringList{question} : QStringList());
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
        EXPECT_EQ(Count(), c.cleared ? 0 : 1);
        if (!c.cleared) {
            EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("5901234123457"));
        }
        EXPECT_EQ(unsaved.entryList(QDir::Files).size(), keptBefore + (c.keptUnsaved ? 1 : 0));
    }
}

namespace {

// The visible code of the set a stored-scan file holds, and its count
// (the file is loaded into the core's store).
QString CodeOfFile(const QString &file, int &count)
{
    char extra[65536];
    unsigned length = sizeof extra;
    count = -1;
    if (tessera_load(QFile::encodeName(file).constData(), &length, extra) != 0)
        return QStringLiteral("(does not load)");
    count = tessera_data()->count;
    return CountedTextToVisible(tessera_data()->views[0].text, false);
}

}  // namespace

// A line: a reader that scans by itself, "Automatically clear scans" on,
// nobody at the window. A set nobody saved is not asked about (no box
// waits): it is saved in the operator's folder of unsaved sets, which is
// made his alone whatever the umask and named once in the status bar, and
// the new scan starts the next set. Each file holds the set it kept.
TEST_F(ScanRoad, AReaderScanningByItselfKeepsEachSetNobodySavedAndGoesOn)
{
    StartWith(true);
    TVerifierSettings &settings = Program().Settings();
    TCommandForm &form = *Program().CommandForm;
    settings.Autoclear = true;
    settings.AutoSaveData = Qt::Unchecked;
    const QString folder = UnsavedSetsFolder().chopped(1);
    const mode_t umaskBefore = ::umask(0);
    form.SetAverageOver(1);
    Scan();
    Scan("4006381333931");
    ::umask(umaskBefore);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("4006381333931"));
    EXPECT_EQ(form.PanelText(1), QStringLiteral("Scans nobody saved are kept in ") + folder);
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0700u);
    EXPECT_EQ(made.st_uid, ::geteuid());
    Scan();
    EXPECT_EQ(form.PanelText(1), QStringLiteral("Decoded!")) << "the folder is named once";

    // A set of two goes whole.
    form.SetAverageOver(2);
    Scan();
    ASSERT_EQ(Count(), 2);
    Scan("4006381333931");
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(prompter.questions.isEmpty()) << prompter.questions.join(u'|').toStdString();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();

    QMap<QString, int> kept;
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Time | QDir::Reversed)) {
        int count = 0;
        const QString code = CodeOfFile(folder + u'/' + name, count);
        kept[code + u'/' + QString::number(count)] += 1;
    }
    const QMap<QString, int> expected{{QStringLiteral("5901234123457/1"), 1},
                                      {QStringLiteral("4006381333931/1"), 1},
                                      {QStringLiteral("5901234123457/2"), 1}};
    EXPECT_EQ(kept, expected) << QStringList(kept.keys()).join(u'|').toStdString();
}

// When the set cannot be kept (the folder of unsaved sets is no folder,
// others can write it, it is another operator's), nothing is lost and no
// box waits: the new scan is refused, the set stays on show, and the
// status bar says why. Once the folder is right the next scan is taken.
TEST_F(ScanRoad, ASetThatCannotBeKeptStaysAndNoBoxWaits)
{
    StartWith(true);
    TVerifierSettings &settings = Program().Settings();
    TCommandForm &form = *Program().CommandForm;
    settings.Autoclear = true;
    settings.AutoSaveData = Qt::Unchecked;
    form.SetAverageOver(1);
    const QString folder = UnsavedSetsFolder().chopped(1);
    enum class Place { File, OpenFolder, OthersFolder };
    const struct {
        const char *name;
        Place place;
        QString reason;
    } cases[] = {
        {"a file at its name", Place::File, QStringLiteral("The folder %1 cannot be made or opened: Not a directory")},
        {"others can write it", Place::OpenFolder, QStringLiteral("Other users can write the folder %1 (mode 0777)")},
        {"another operator's", Place::OthersFolder,
         QStringLiteral("The folder %1 belongs to another user (uid ") + QString::number(qvtest::kThirdUser) + u')'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.place == Place::OthersFolder && ::geteuid() != 0) {
            std::cout << "skipped: giving a folder to another user needs root\n";
            continue;
        }
        form.ClearScans();
        Program().Session().SetAutoSavedFile(QString());
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        QDir().mkpath(folder.section(u'/', 0, -2));
        switch (c.place) {
        case Place::File: ASSERT_NO_FATAL_FAILURE(WriteFile(folder, "x")); break;
        case Place::OpenFolder:
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
            break;
        case Place::OthersFolder: ASSERT_TRUE(qvtest::MakeFolderOf(QFile::encodeName(folder).toStdString())); break;
        }
        Scan();
        ASSERT_EQ(Count(), 1);
        prompter.questions.clear();
        prompter.messages.clear();
        Scan("4006381333931");
        EXPECT_EQ(Count(), 1);
        EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("5901234123457"));
        EXPECT_EQ(form.PanelText(1), QStringLiteral("Scans not saved stay: ") + c.reason.arg(folder));
        EXPECT_EQ(form.PanelText(2), QStringLiteral("Max scans reached"));
        EXPECT_TRUE(prompter.questions.isEmpty()) << prompter.questions.join(u'|').toStdString();
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();

        QFile::remove(folder);
        QDir(folder).removeRecursively();
        Scan("4006381333931");
        EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("4006381333931"));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
    }
}

// A change of the averaging count keeps the file the scans it keeps were
// saved or auto-saved to, also a lower count that cuts the set (a wheel
// notch, or a number typed and Tab): the first of its scans are in that
// file. Clear and Exit ask nothing about them, and a signal does not save
// them again beside the set's own file (where Quarry and tallyman would
// count them twice).
TEST_F(ScanRoad, ACountThatKeepsTheScansKeepsTheirFile)
{
    StartWith(true);
    TVerifierSettings &settings = Program().Settings();
    TCommandForm &form = *Program().CommandForm;
    const QString autoFolder = Path("auto");
    QDir().mkpath(autoFolder);
    settings.AutoSaveDir = autoFolder;
    enum class Kept { Saved, AutoSaved };
    enum class Way { More, FewerToTheScansHeld, FewerCuts };
    const struct {
        const char *name;
        Kept kept;
        int scans;
        Way way;
        bool stillSaved;
    } cases[] = {
        {"saved, more", Kept::Saved, 3, Way::More, true},
        {"saved, fewer down to the scans held", Kept::Saved, 2, Way::FewerToTheScansHeld, true},
        {"saved, fewer cuts", Kept::Saved, 3, Way::FewerCuts, true},
        {"auto-saved, more", Kept::AutoSaved, 3, Way::More, true},
        {"auto-saved, fewer cuts", Kept::AutoSaved, 3, Way::FewerCuts, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        form.ClearScans();
        settings.AutoSaveData = c.kept == Kept::AutoSaved ? Qt::Checked : Qt::Unchecked;
        form.SetAverageOver(3);
        for (int i = 0; i < c.scans; ++i)
            Scan();
        if (c.kept == Kept::Saved) {
            ASSERT_TRUE(SaveScan(Program(), Path("kept.scn"), false, TScanSave::Manual));
            Program().Session().SetCurrentScanFile(Path("kept.scn"));
        }
        ASSERT_FALSE(Program().Session().ScansUnsaved());
        if (c.way == Way::More)
            form.Action(TCommand::AverageMore)->trigger();
        else
            form.Action(TCommand::AverageFewer)->trigger();
        EXPECT_EQ(Count(), c.way == Way::FewerCuts ? 2 : c.scans);
        EXPECT_EQ(Program().Session().ScansUnsaved(), !c.stillSaved);
        prompter.questions.clear();
        prompter.answer = false;
        form.Action(TCommand::Clear)->trigger();
        EXPECT_EQ(prompter.questions.size(), c.stillSaved ? 0 : 1);
    }

    // The auto-saved set after a higher or a lower count, ended by a
    // signal: no second file beside the first, nor among the unsaved sets.
    for (const TCommand way : {TCommand::AverageMore, TCommand::AverageFewer}) {
        SCOPED_TRACE(way == TCommand::AverageMore ? "more, then a signal" : "fewer, then a signal");
        verifier_scans::StopVerifier();
        StartWith(true);
        TCommandForm &window = *Program().CommandForm;
        Program().Settings().AutoSaveDir = autoFolder;
        Program().Settings().AutoSaveData = Qt::Checked;
        window.ClearScans();
        window.SetAverageOver(2);
        Scan();
        Scan();
        const QStringList autoSaved = QDir(autoFolder).entryList(QDir::Files);
        window.Action(way)->trigger();
        window.EndUnasked(QStringLiteral("SIGTERM"));
        QApplication::processEvents();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(QDir(autoFolder).entryList(QDir::Files), autoSaved);
        EXPECT_EQ(QDir(UnsavedSetsFolder()).entryList(QDir::Files), QStringList());
    }
}

// Calibrate, then Cancel before any scan: the averaging count comes back,
// and from then on stays what the operator sets.
TEST_F(ScanRoad, AfterACancelledCalibrationTheCountIsWhatTheOperatorSets)
{
    StartWith(true);
    TCommandForm &form = *Program().CommandForm;
    form.SetAverageOver(3);
    form.Calibrate();
    ASSERT_TRUE(Program().CalibrateForm->isVisible());
    EXPECT_EQ(Program().Session().AverageOver(), 10);
    Program().CalibrateForm->CancelBtnClick();
    EXPECT_EQ(form.EAverageOver->value(), 3);
    for (const int count : {5, 7}) {
        form.EAverageOver->setValue(count);
        EXPECT_EQ(form.EAverageOver->value(), count);
        EXPECT_EQ(Program().Session().AverageOverRequest(), count);
    }
    form.Action(TCommand::Clear)->trigger();
    EXPECT_EQ(form.EAverageOver->value(), 7);
}

// What throws a held set of three away besides Clear: a lower averaging
// count (from the menu's key or typed into the box) cuts it, Calibrate
// empties the store. A set neither saved nor auto-saved goes only after
// the question Clear asks, and then whole, as it says; No keeps the set
// and the averaging count. A saved or auto-saved set goes unasked (a lower
// count cuts it as before), and a higher count loses nothing.
TEST_F(ScanRoad, WhatThrowsASetAwayAsksFirstWhenNobodySavedIt)
{
    StartWith(true);
    TVerifierSettings &settings = Program().Settings();
    settings.AutoSaveDir = Path("auto");
    QDir().mkpath(settings.AutoSaveDir);
    TCommandForm &form = *Program().CommandForm;
    const QString question = QStringLiteral("The scans have not been saved. Clear all scans?");
    enum class Way { Fewer, TypedOne, More, Calibrate };
    enum class Kept { Unsaved, Saved, AutoSaved };
    const struct {
        const char *name;
        Way way;
        Kept kept;
        bool answer, asked;
        int left, averaging;  // averaging -1: the calibration's own
    } cases[] = {
        {"fewer, unsaved, No", Way::Fewer, Kept::Unsaved, false, true, 3, 3},
        {"fewer, unsaved, Yes", Way::Fewer, Kept::Unsaved, true, true, 0, 2},
        {"fewer, auto-saved", Way::Fewer, Kept::AutoSaved, false, false, 2, 2},
        {"typed 1, unsaved, No", Way::TypedOne, Kept::Unsaved, false, true, 3, 3},
        {"typed 1, unsaved, Yes", Way::TypedOne, Kept::Unsaved, true, true, 0, 1},
        {"typed 1, saved", Way::TypedOne, Kept::Saved, false, false, 1, 1},
        {"more, unsaved", Way::More, Kept::Unsaved, false, false, 3, 4},
        {"calibrate, unsaved, No", Way::Calibrate, Kept::Unsaved, false, true, 3, 3},
        {"calibrate, unsaved, Yes", Way::Calibrate, Kept::Unsaved, true, true, 0, -1},
        {"calibrate, auto-saved", Way::Calibrate, Kept::AutoSaved, false, false, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        form.ClearScans();
        settings.AutoSaveData = c.kept == Kept::AutoSaved ? Qt::Checked : Qt::Unchecked;
        form.SetAverageOver(3);
        for (int i = 0; i < 3; ++i)
            Scan();
        ASSERT_EQ(Count(), 3) << prompter.messages.join(u'|').toStdString();
        if (c.kept == Kept::Saved) {
            ASSERT_TRUE(SaveScan(Program(), Path("kept.scn"), false, TScanSave::Manual));
            Program().Session().SetCurrentScanFile(Path("kept.scn"));
        }
        ASSERT_EQ(Program().Session().ScansUnsaved(), c.kept == Kept::Unsaved);
        prompter.questions.clear();
        prompter.answer = c.answer;
        switch (c.way) {
        case Way::Fewer: form.Action(TCommand::AverageFewer)->trigger(); break;
        case Way::TypedOne: form.EAverageOver->setValue(1); break;
        case Way::More: form.Action(TCommand::AverageMore)->trigger(); break;
        case Way::Calibrate: form.Calibrate(); break;
        }
        EXPECT_EQ(prompter.questions, c.asked ? QStringList{question} : QStringList());
        EXPECT_EQ(Count(), c.left);
        EXPECT_EQ(form.PanLastScan->text(), QString::number(c.left));
        if (c.left == 3) {
            EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("5901234123457"));
        }
        if (c.averaging >= 0) {
            EXPECT_EQ(form.EAverageOver->value(), c.averaging);
            EXPECT_EQ(Program().Session().AverageOver(), c.averaging);
        }
        EXPECT_EQ(Program().CalibrateForm->isVisible(), c.way == Way::Calibrate && c.left == 0);
        if (Program().CalibrateForm->isVisible())
            Program().CalibrateForm->CancelBtnClick();
    }
}

// An auto-save folder that another operator made first in a shared folder
// (his, in a sticky 1777 folder) gets neither the scans nor the CSV rows, and the operator is
// told whose it is; his own folder there takes both. Real owners need
// root (the test acts as the operator, the other is another uid).
TEST_F(ScanRoad, AnAutoSaveFolderOfAnotherOperatorTakesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const QString his = Path("shared/scans"), own = Path("shared/mine");
    ASSERT_TRUE(QDir().mkpath(own));
    // Shared as a station shares it: everyone may make his folder there,
    // and only its owner may rename it away.
    ASSERT_EQ(::chmod(QFile::encodeName(Path("shared")).constData(), 01777), 0);
    ASSERT_TRUE(qvtest::MakeFolderOf(QFile::encodeName(his).toStdString()));
    StartWith(true);
    TVerifierSettings &settings = Program().Settings();
    Program().CommandForm->SetAverageOver(1);
    settings.Autoclear = true;
    settings.AutoSaveData = Qt::Checked;
    settings.AutoSaveEnable = Qt::Checked;
    settings.CSVviaTallyman = false;
    for (const bool hisFolder : {true, false}) {
        SCOPED_TRACE(hisFolder ? "his folder" : "own folder");
        const QString folder = hisFolder ? his : own;
        settings.AutoSaveDir = folder;
        settings.AutoSaveFile = folder + QStringLiteral("/codes.csv");
        prompter.messages.clear();
        AskedScan();
        ASSERT_EQ(Count(), 1);
        const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (hisFolder) {
            EXPECT_TRUE(names.isEmpty()) << names.join(u'|').toStdString();
            EXPECT_TRUE(Program().Session().AutoSavedFile().isEmpty());
            const QString owner =
                QStringLiteral("the folder %1 belongs to another user (uid %2)").arg(folder).arg(qvtest::kThirdUser);
            ASSERT_EQ(prompter.messages.size(), 2) << prompter.messages.join(u'|').toStdString();
            EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("Autosave of file \"") + folder))
                << prompter.messages[0].toStdString();
            EXPECT_TRUE(prompter.messages[0].endsWith(QStringLiteral("\" failed: ") + owner))
                << prompter.messages[0].toStdString();
            EXPECT_EQ(prompter.messages[1], QStringLiteral("Error \"Cannot open file \"%1\". %2\" while auto-saving")
                                                .arg(settings.AutoSaveFile, owner));
        } else {
            EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
            EXPECT_EQ(names.size(), 2) << names.join(u'|').toStdString();
            EXPECT_TRUE(names.contains(QStringLiteral("codes.csv")));
            EXPECT_FALSE(Program().Session().AutoSavedFile().isEmpty());
        }
        Program().CommandForm->ClearScans();
    }
}

TEST_F(ScanRoad, UncalibratedReaderAsksOnlyWhenKeepingIsAllowed)
{
    StartWith(false);
    Program().CommandForm->SetAverageOver(3);
    Program().Settings().AllowKeepUncal = false;
    AskedScan();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(prompter.questions.value(0), QStringLiteral("The reader is not calibrated. "));
    EXPECT_EQ(Program().CommandForm->PanelText(2), QStringLiteral("Cancelled (uncalibrated)"));

    Program().Settings().AllowKeepUncal = true;
    prompter.answer = true;
    AskedScan();
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(prompter.questions.value(1),
              QStringLiteral("The reader is not calibrated. Are you sure you want to keep this scan?"));
}

TEST_F(ScanRoad, UndecodableScanEnteredByHand)
{
    StartWith(true);
    Program().CommandForm->SetAverageOver(1);
    Program().Settings().DecodeFailManual = true;
    prompter.manualCode = QStringLiteral("12345670");
    prompter.manualSymbology = SYMB_EAN;
    {
        const TAskedForScan asked;
        verifier_scans::ScanBlank();
    }
    EXPECT_EQ(Program().CommandForm->PanelText(1), QStringLiteral("Decode of this barcode failed."));
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("12345670"));
}

// An MSI symbol printed with a wrong MOD 10 digit is no decode, and the
// operator learns why: the check character, not an unknown symbology.
TEST_F(ScanRoad, ARefusedCheckCharacterIsNamedToTheOperator)
{
    StartWith(true);
    Program().CommandForm->SetAverageOver(1);
    Program().Settings().DecodeFailManual = false;
    Program().Settings().DecodeFailDialog = true;
    {
        const TAskedForScan asked;
        verifier_scans::ScanSymbol(qv::render::kMsi, "12345675");
    }
    const QString reason = QStringLiteral("Decode of this barcode failed.\nIncorrect Check Character");
    EXPECT_EQ(Program().CommandForm->PanelText(1), reason);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages.first().endsWith(QStringLiteral("\nIncorrect Check Character")))
        << prompter.messages.first().toStdString();

    prompter.messages.clear();
    verifier_scans::ScanSymbol(qv::render::kMsi, "12345674");
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
}

TEST_F(ScanRoad, AScanFromAnotherReaderIsRefused)
{
    StartWith(true, 0x1234);
    Program().CommandForm->SetAverageOver(3);
    Scan();
    ASSERT_EQ(Count(), 1) << prompter.messages.join(u'|').toStdString();
    SwitchReader(0xBEEF);
    AskedScan();
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(prompter.messages.contains(QStringLiteral("Serial numbers differ: BEEF (prev 1234)")))
        << prompter.messages.join(u'|').toStdString();
    EXPECT_EQ(Program().CommandForm->PanelText(2), QStringLiteral("Serial numbers differ"));
    // The refused scan leaves the core taking input: the first reader's next scan counts.
    SwitchReader(0x1234);
    Scan();
    EXPECT_EQ(Count(), 2);
}

// A second scan of another code that the operator asked for: Cancel
// removes it and the next scan is taken; OK keeps it and the combined decode
// grade is 0. One the reader sent by itself asks nothing and is not kept.
TEST_F(ScanRoad, AMismatchingScanIsKeptOnlyOnOk)
{
    enum class Answer { Cancel, Ok, Nobody };
    for (const Answer answer : {Answer::Cancel, Answer::Ok, Answer::Nobody}) {
        SCOPED_TRACE(answer == Answer::Ok ? "OK" : answer == Answer::Cancel ? "Cancel" : "nobody there");
        StartWith(true);
        Program().CommandForm->SetAverageOver(3);
        Scan();
        ASSERT_EQ(Count(), 1) << prompter.messages.join(u'|').toStdString();
        prompter.answer = answer == Answer::Ok;
        if (answer == Answer::Nobody) {
            Scan("4006381333931");
            EXPECT_TRUE(prompter.questions.isEmpty()) << prompter.questions.join(u'|').toStdString();
            EXPECT_EQ(Count(), 1);
            EXPECT_EQ(Program().CommandForm->PanelText(1),
                      QStringLiteral("Scans do not match: this \"4006381333931\" (EAN-13), first \"5901234123457\" "
                                     "(EAN-13). Not kept."));
            EXPECT_EQ(Program().CommandForm->PanelText(2), QStringLiteral("Scans do not match"));
            Scan();
            EXPECT_EQ(Count(), 2);
            Program().CommandForm->ClearScans();
            EXPECT_NE(Program().CommandForm->PanelText(2), QStringLiteral("Scans do not match"));
        } else {
            AskedScan("4006381333931");
            ASSERT_EQ(prompter.questions.size(), 1);
            EXPECT_TRUE(prompter.questions[0].startsWith(QStringLiteral(
                "Scans do not match: this \"4006381333931\" (EAN-13), first \"5901234123457\" (EAN-13). Keep?\n")))
                << prompter.questions[0].toStdString();
            EXPECT_TRUE(prompter.questions[0].endsWith(
                QStringLiteral("If you keep this scan, the overall Decode Grade will be 0.")));
            if (answer == Answer::Ok) {
                EXPECT_EQ(Count(), 2);
                EXPECT_EQ(tessera_data()->views[0].grades->decode, 0.0f);
            } else {
                EXPECT_EQ(Count(), 1);
                Scan();
                EXPECT_EQ(Count(), 2);
            }
        }
        TearDown();
        prompter = RecordingPrompter{};
        tessera_clear();
    }
}

TEST(StaticReflectance, GuardsAnEmptyCalibrationSpan)
{
    int percent = -1;
    EXPECT_FALSE(StaticReflectance(100, 5000, 5000, percent));
    ASSERT_TRUE(StaticReflectance(128, 0, 65536 - 256, percent));
    EXPECT_EQ(percent, 50);
    EXPECT_EQ(ScanModeBits(true, 1, 200), 7);
    EXPECT_EQ(ScanModeBits(true, 1, 124), 1);
    EXPECT_EQ(ScanModeBits(false, 2, 300), 2);
}

TEST_F(ScanRoad, EveryScanOfASetShowsItsOwnAnalysis)
{
    StartWith(true);
    Program().CommandForm->SetAverageOver(4);
    const double xs[] = {330, 300, 360, 264};
    for (const double x : xs)
        Scan("5901234123457", x);
    ASSERT_EQ(Count(), 4);
    for (int position = 1; position <= 4; ++position) {
        Program().CommandForm->SelectScan(position);
        EXPECT_EQ(TSummaryForm::BarText(Program().SummaryForm->SBGradeThis), QStringLiteral("A (4.0)")) << position;
        const QString x = TSummaryForm::BarText(Program().SummaryForm->SBRatioThis);
        const int magnification = qRound(xs[position - 1] / 3.3);
        EXPECT_TRUE(x.endsWith(QStringLiteral("(%1%)").arg(magnification))) << position << " " << x.toStdString();
    }
}
