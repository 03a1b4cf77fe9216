// The main window as the operator works it: the scan selector and averaging
// count, Delete, the order in which a refresh brings the views up to date,
// the sounds, the status panels, and the window after start-up with a
// graded scan on show.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QStatusBar>
#include <QStringEncoder>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <stdexcept>

#include "DispBar.h"
#include "calibrate.h"
#include "clipped_texts.h"
#include "configure.h"
#include "contscandisplay.h"
#include "scancommands.h"
#include "scanroad_fixture.h"
#include "scansession.h"
#include "setuprules.h"
#include "summary.h"

namespace {

class MainWindow : public ScanRoadFixture {
protected:
    QStringList statusTexts;
    void FollowStatusPanel()
    {
        Program().CommandForm->PanelObserver = [this](int panel, const QString &text) {
            if (panel == 2)
                statusTexts << text;
        };
    }
};

} // namespace

TEST(MainWindowRules, SoundFollowsTheGradeAgainstThePassGrade)
{
    const struct {
        double pass, grade;
        const char *sound;
    } cases[] = {
        {1.5, 1.4, "fail"}, {1.5, 1.5, "warn"}, {1.5, 1.99, "warn"}, {1.5, 2.0, "pass"}, {0.45, 4.0, "pass"}, {3.5, 0.0, "fail"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SoundFor(c.pass, c.grade, QStringLiteral("fail"), QStringLiteral("warn"), QStringLiteral("pass")),
                  QString::fromLatin1(c.sound))
            << c.pass << " " << c.grade;
}

TEST_F(MainWindow, ScanControlsFollowTheStoreAndTheOperator)
{
    StartWith(true);
    Program().CommandForm->EAverageOver->setValue(3);
    EXPECT_EQ(tessera_data()->limit, 3);
    EXPECT_EQ(Program().Session().AverageOverRequest(), 3);
    for (int i = 0; i < 3; ++i)
        Scan();
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(Program().CommandForm->EThisScan->minimum(), 1);
    EXPECT_EQ(Program().CommandForm->EThisScan->maximum(), 3);
    EXPECT_EQ(Program().CommandForm->EThisScan->value(), 3);
    EXPECT_EQ(Program().CommandForm->PanLastScan->text(), QStringLiteral("3"));
    EXPECT_TRUE(Program().CommandForm->ActDelete->isEnabled());

    // Choosing another scan refreshes the views for it.
    FollowStatusPanel();
    Program().CommandForm->EThisScan->setValue(1);
    EXPECT_EQ(Program().Session().ScanPosition(), 1);
    EXPECT_EQ(statusTexts.value(0), QStringLiteral("Updating Summary..."));

    // Delete asks first; only Yes deletes the shown scan.
    prompter.answer = false;
    Program().CommandForm->ActDelete->trigger();
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(prompter.questions.last(), QStringLiteral("Are you sure you want to delete this scan?"));
    prompter.answer = true;
    Program().CommandForm->ActDelete->trigger();
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Program().CommandForm->EThisScan->maximum(), 2);
    EXPECT_EQ(Program().CommandForm->PanLastScan->text(), QStringLiteral("2"));

    // Clear empties the store and the selector; the operator's count stays.
    Program().CommandForm->ActClear->trigger();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Program().CommandForm->EThisScan->maximum(), 0);
    EXPECT_EQ(Program().CommandForm->EThisScan->value(), 0);
    EXPECT_EQ(Program().CommandForm->EAverageOver->value(), 3);
    EXPECT_FALSE(Program().CommandForm->ActDelete->isEnabled());
    EXPECT_FALSE(Program().CommandForm->ActPrint->isEnabled());
}

TEST_F(MainWindow, RefreshBringsTheViewsUpToDateInOrder)
{
    StartWith(true);
    Program().CommandForm->SetAverageOver(1);
    QStringList updated;
    for (TViewRefresh &view : Program().CommandForm->ViewRefreshes)
        view.Update = [&updated, name = view.Announcement](const polyscan *, int) { updated << name; };
    Scan();
    ASSERT_EQ(Count(), 1);

    FollowStatusPanel();
    Program().CommandForm->RefreshViews();
    const QStringList all = {QStringLiteral("Updating Summary..."),
                             QStringLiteral("Updating Details..."),
                             QStringLiteral("Updating Profile..."),
                             QStringLiteral("Updating Structure..."),
                             QStringLiteral("Updating Pass/Fail..."),
                             QStringLiteral("Updating Dimensional Analysis..."),
                             QStringLiteral("Updating Traditional Analysis..."),
                             QString()};
    EXPECT_EQ(statusTexts, all);

    // While calibrating only the summary, profile and structure follow.
    Program().CalibrateForm->show();
    statusTexts.clear();
    Program().CommandForm->RefreshViews();
    EXPECT_EQ(statusTexts, QStringList({QStringLiteral("Updating Summary..."), QStringLiteral("Updating Profile..."),
                                        QStringLiteral("Updating Structure..."), QString()}));
    Program().CalibrateForm->hide();

    // A fault in the dimensional analysis is told, and the refresh goes on.
    Program().CommandForm->ViewRefreshes[4].Update = [](const polyscan *, int) { throw std::range_error("element 7"); };
    updated.clear();
    Program().CommandForm->RefreshViews();
    EXPECT_TRUE(prompter.messages.contains(QStringLiteral(
        "An unhandled exception (std::range_error, \"element 7\") occurred whilst attempting Dimensional Analysis")))
        << prompter.messages.join(u'|').toStdString();
    EXPECT_EQ(updated.last(), QStringLiteral("Updating Traditional Analysis..."));
}

TEST_F(MainWindow, InformationPanelTakesTheRestOfTheStatusBar)
{
    StartWith(true);
    Program().CommandForm->show();
    for (const int width : {640, 1000, 1400}) {
        Program().CommandForm->resize(width, Program().CommandForm->height());
        QApplication::processEvents();
        const int expected = Program().CommandForm->statusBar()->contentsRect().width() - 396;
        QLabel *info = nullptr;
        Program().CommandForm->SetInfoPanel(QStringLiteral("info"));
        for (QLabel *label : Program().CommandForm->statusBar()->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("info"))
                info = label;
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->width(), expected) << width;
    }
}

TEST_F(MainWindow, ContinuousScanButtonNeedsAFastReader)
{
    StartWith(true);
    Program().Session().ContScanSetting = true;
    Program().CommandForm->SetContScanButton(false);
    EXPECT_FALSE(Program().CommandForm->ActContScan->isEnabled());
    EXPECT_FALSE(Program().CommandForm->ActContScan->isChecked());
    Program().CommandForm->SetContScanButton(true);
    EXPECT_TRUE(Program().CommandForm->ActContScan->isEnabled());
    EXPECT_TRUE(Program().CommandForm->ActContScan->isChecked());
    // The operator's choice is kept as the setting.
    Program().CommandForm->ActContScan->setChecked(false);
    EXPECT_FALSE(Program().Session().ContScanSetting);
}

TEST_F(MainWindow, StartUpShowsTheSummaryUnderTheMainWindowWithAGradedScan)
{
    StartWith(true);
    Program().CommandForm->InitialiseVerifier();
    Program().CommandForm->SetAverageOver(1);
    Scan();
    ASSERT_EQ(Count(), 1);
    QApplication::processEvents();

    EXPECT_TRUE(Program().CommandForm->isVisible());
    ASSERT_TRUE(Program().SummaryForm->isVisible());
    EXPECT_GE(Program().SummaryForm->geometry().top(), Program().CommandForm->geometry().bottom());
    EXPECT_EQ(Program().SummaryForm->width(), 640);
    EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("5901234123457"));
    EXPECT_TRUE(TSummaryForm::BarText(Program().SummaryForm->SBGradeAv).startsWith(QStringLiteral("4.0/")));
    EXPECT_EQ(Program().CommandForm->PanelText(2), QStringLiteral("Ready to scan"));

    EXPECT_EQ(ClippedTexts(Program().CommandForm), QStringList());
    EXPECT_EQ(ClippedTexts(Program().SummaryForm), QStringList());

    // Pictures of both windows on request, to look at them.
    const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (!shots.isEmpty()) {
        Program().CommandForm->grab().save(QDir(shots).filePath(QStringLiteral("command.png")));
        Program().SummaryForm->grab().save(QDir(shots).filePath(QStringLiteral("summary.png")));
    }
}

TEST_F(MainWindow, DroppedFiles)
{
    StartWith(true);
    Program().CommandForm->DropFiles({QStringLiteral("/tmp/a.scn"), QStringLiteral("/tmp/b.scn")});
    EXPECT_EQ(prompter.messages.value(0), QStringLiteral("Please drag files one at a time."));
    Program().CommandForm->DropFiles({QStringLiteral("/tmp/report.txt")});
    EXPECT_EQ(prompter.messages.value(1), QStringLiteral("Don't know how to open \"/tmp/report.txt\""));
    // A scan file, whatever the case of its extension, goes to loading.
    const QString missing = QDir::temp().filePath(QStringLiteral("no-such-scan.SCN"));
    Program().CommandForm->DropFiles({missing});
    EXPECT_EQ(prompter.messages.value(2), QStringLiteral("The file \"%1\" could not be found").arg(missing));
    EXPECT_EQ(prompter.messages.size(), 3);
}

// Exit asks about scans nobody saved, as Clear does: Yes saves them first
// (and the window stays when the save is cancelled), No leaves them, Cancel
// stays. An auto-saved set counts as saved: no question.
TEST_F(MainWindow, ExitAsksAboutScansNotSaved)
{
    const QString exitQuestion = QStringLiteral("The scans have not been saved. Save them before you exit?");
    struct Case {
        const char *name;
        TAnswer answer;
        bool saveChosen;
        bool closes;
    };
    const Case cases[] = {
        {"yes", TAnswer::Yes, true, true},
        {"yes, save cancelled", TAnswer::Yes, false, false},
        {"no", TAnswer::No, false, true},
        {"cancel", TAnswer::Cancel, false, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString file = Path("exit") + QString::number(++n) + QStringLiteral(".scn");
        SetScanFileDialogs({[&](const QString &, const QString &) { return c.saveChosen ? file : QString(); }, {}, {}});
        StartWith(true);
        // The core outlives the windows: an earlier case's scans go.
        Program().CommandForm->ClearScans();
        Program().CommandForm->show();
        Scan();
        prompter.questions.clear();
        prompter.threeWay = c.answer;
        EXPECT_EQ(Program().CommandForm->close(), c.closes) << c.name;
        EXPECT_EQ(prompter.questions, QStringList{exitQuestion}) << c.name;
        EXPECT_EQ(QFileInfo::exists(file), c.saveChosen) << c.name;
        EXPECT_EQ(Program().CommandForm->isVisible(), !c.closes) << c.name;
        EXPECT_EQ(Count(), 1) << c.name << ": the scans stay until the program ends";
        verifier_scans::StopVerifier();
    }
    SetScanFileDialogs({});

    StartWith(true);
    TVerifierSettings &settings = Program().Settings();
    settings.AutoSaveDir = Path("auto");
    QDir().mkpath(settings.AutoSaveDir);
    settings.AutoSaveData = Qt::Checked;
    Program().CommandForm->SetAverageOver(1);
    Scan();
    ASSERT_FALSE(QDir(Path("auto")).entryList(QDir::Files).isEmpty());
    prompter.questions.clear();
    EXPECT_TRUE(Program().CommandForm->close());
    EXPECT_TRUE(prompter.questions.isEmpty());
}

// Setup's OK raising the minimum averaging count above the count in use
// moves the count only: scans that were saved or auto-saved stay saved, so
// Exit has nothing to ask about them.
TEST_F(MainWindow, RaisedMinimumAveragingCountLeavesSavedScansSaved)
{
    struct SilentSetup : TSetupPrompter {
        QStringList texts;
        bool AskPassword(const QString &caption, const QString &, QString &) override
        {
            texts << caption;
            return false;
        }
        void Message(const QString &text) override { texts << text; }
        TAnswer YesNoCancel(const QString &text) override
        {
            texts << text;
            return No;
        }
        bool OkNo(const QString &text) override
        {
            texts << text;
            return false;
        }
    };
    const struct {
        const char *name;
        bool autoSaved;  // else saved by Save
    } cases[] = {{"saved", false}, {"auto-saved", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Path(c.name) + QStringLiteral(".scn");
        SetScanFileDialogs({[&](const QString &, const QString &) { return file; }, {}, {}});
        StartWith(true);
        Program().CommandForm->ClearScans();
        TVerifierSettings &settings = Program().Settings();
        // The minimum a previous case left in the settings file is the count.
        const int count = settings.MinScanUpTo;
        Program().CommandForm->SetAverageOver(count);
        if (c.autoSaved) {
            settings.AutoSaveDir = Path("auto");
            QDir().mkpath(settings.AutoSaveDir);
            settings.AutoSaveData = Qt::Checked;
            for (int i = 0; i < count; ++i)
                Scan();
            ASSERT_FALSE(Program().CommandForm->Session().AutoSavedFile().isEmpty());
        } else {
            Scan();
            SaveCommand(Program());
            ASSERT_TRUE(QFileInfo::exists(file));
        }
        ASSERT_FALSE(Program().CommandForm->Session().ScansUnsaved());

        const int minimum = count + 2;
        SilentSetup setupPrompter;
        TConfigureDlg &setup = *Program().ConfigureDlg;
        setup.Prompter = &setupPrompter;
        setup.LoadControls();
        setup.SEMinScanUpTo->setValue(minimum);
        ASSERT_TRUE(setup.ApplyOk()) << setupPrompter.texts.join(u'|').toStdString();
        setup.Prompter = nullptr;

        EXPECT_EQ(Program().CommandForm->Session().AverageOver(), minimum);
        EXPECT_EQ(Program().CommandForm->EAverageOver->value(), minimum);
        EXPECT_EQ(tessera_data()->limit, minimum);
        EXPECT_EQ(Count(), c.autoSaved ? count : 1);
        EXPECT_FALSE(Program().CommandForm->Session().ScansUnsaved());
        prompter.questions.clear();
        EXPECT_TRUE(Program().CommandForm->close());
        EXPECT_TRUE(prompter.questions.isEmpty()) << prompter.questions.join(u'|').toStdString();
        verifier_scans::StopVerifier();
    }
    SetScanFileDialogs({});
}

// A status text longer than its panel (a handed-over file's reason, "Scans
// not saved stay: ...", "Scans do not match") is cut to what fits, with an
// ellipsis, and shows whole as the panel's tooltip; a text that fits has
// none. What the panel holds is the whole text.
TEST_F(MainWindow, AStatusTextTooLongForItsPanelShowsWholeAsItsTooltip)
{
    StartWith(true);
    TCommandForm &form = *Program().CommandForm;
    form.show();
    form.resize(640, form.height());
    QApplication::processEvents();
    const QString reason =
        QStringLiteral("\"/home/op/Documents/scans/line 4/5901234123457-20261216.scn\" opens once the "
                       "verifier is idle: a continuous scan runs");
    const struct {
        int panel;
        QString text;
        bool cut;
    } cases[] = {
        {1, reason, true},
        {1,
         QStringLiteral("Scans not saved stay: The folder /home/op/Documents/Unsaved Scans cannot be made or opened: "
                        "No space left on device"),
         true},
        {2, QStringLiteral("Scans do not match"), true},
        {2, QStringLiteral("Ready"), false},
        {1, QStringLiteral("Two\nlines"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        if (c.panel == 1)
            form.SetInfoPanel(c.text);
        else
            form.SetStatusPanel(c.text);
        EXPECT_EQ(form.PanelText(c.panel), c.text);
        const QLabel *label = nullptr;
        for (const QLabel *l : form.statusBar()->findChildren<QLabel *>())
            if (l->toolTip() == c.text || l->text() == QString(c.text).replace(u'\n', u' '))
                label = l;
        ASSERT_NE(label, nullptr);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
        EXPECT_EQ(label->toolTip(), c.cut ? c.text : QString());
        EXPECT_EQ(label->text().endsWith(QChar(0x2026)), c.cut) << label->text().toStdString();
    }
}

// A settings file that is there but cannot be read (UTF-16 with letters
// Windows-1252 lacks) leaves the defaults in force: the window says so at
// the start, with no box, as standard error does.
TEST_F(MainWindow, ASettingsFileNotReadIsSaidInTheWindowAtTheStart)
{
    QStringEncoder encode(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QString ini = Path("config/Qelvar/Verifier/Verifier.ini");
    WriteFile(ini, encode(QStringLiteral(
                       "[Application]\r\nScanUpTo=3\r\n[Preferences]\r\nPrintHeader=\u0141\u00f3d\u017a\r\n")));
    StartWith(true);
    Program().CommandForm->InitialiseVerifier();
    const QString said = Program().CommandForm->PanelText(1);
    EXPECT_TRUE(said.startsWith(QStringLiteral("Settings file \"%1\" not read: it is UTF-16 text").arg(ini)))
        << said.toStdString();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
}

// Each question whose Yes or OK changes a set or lets scans go has the
// cautious answer as its default: an Enter meant for something else keeps
// the set ("Scans do not match ... Keep?" among them).
TEST_F(MainWindow, QuestionsThatChangeASetDefaultToTheCautiousAnswer)
{
    StartWith(true);
    TScanPrompter screen;
    const struct {
        const char *name;
        std::function<void()> ask;
        QMessageBox::StandardButton cautious;
    } cases[] = {
        {"OK or Cancel", [&] { screen.OkCancel(QStringLiteral("Scans do not match: ... Keep?")); },
         QMessageBox::Cancel},
        {"question", [&] { screen.Question(QStringLiteral("Clear all scans?")); }, QMessageBox::No},
        {"confirmation", [&] { screen.Confirm(QStringLiteral("Delete this scan?")); }, QMessageBox::No},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QMessageBox::StandardButton found = QMessageBox::NoButton;
        bool seen = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || seen)
                return;
            seen = true;
            found = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
            box->reject();
        });
        look.start(10);
        c.ask();
        look.stop();
        ASSERT_TRUE(seen);
        EXPECT_EQ(found, c.cautious);
    }
}
