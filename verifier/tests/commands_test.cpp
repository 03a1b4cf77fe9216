// The main window's commands as the operator reaches them: when each can be
// used, every short cut to its command, keys that throw scans away only
// where the operator meant them, views that come back after closing, the
// averaging count kept across a run, and the windows' saved places.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcutEvent>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "IniFiles.h"
#include "clipped_texts.h"
#include "commandtable.h"
#include "contscandisplay.h"
#include "details.h"
#include "dimensionalanalysis.h"
#include "helprouting.h"
#include "passfail.h"
#include "print.h"
#include "profile.h"
#include "readerinfo.h"
#include "scanfiles.h"
#include "scanroad_fixture.h"
#include "structure.h"
#include "summary.h"
#include "traditional.h"
#include "windowlayout.h"

namespace {

// Every rule-bearing command, enabled (E) or not (-), over the states.
TEST(CommandEnabling, FollowsTheStoreAndTheWindows)
{
    using C = TCommand;
    const C commands[] = {C::Save, C::SaveAsText, C::Print, C::Email, C::WriteCsv, C::Delete, C::Clear,
                          C::PreviousScan, C::Calibrate, C::GetScan, C::ContScanButton, C::Copy};
    struct Case {
        const char *name;
        TCommandState state;
        const char *enabled; // one letter per command above
    };
    TCommandState empty;
    TCommandState scans;
    scans.HasScans = true;
    TCommandState complete = scans;
    complete.CodeComplete = true;
    TCommandState calibrating = scans;
    calibrating.Calibrating = true;
    TCommandState csv = scans;
    csv.CsvFileNamed = true;
    TCommandState csvEmpty;
    csvEmpty.CsvFileNamed = true;
    TCommandState reader;
    reader.ReaderAvailable = true;
    TCommandState fast = reader;
    fast.FastReader = true;
    TCommandState running = fast;
    running.ContinuousRun = true;
    running.HasScans = true;
    TCommandState copy = scans;
    copy.CopyTextAvailable = true;
    const Case cases[] = {
        //                     Sv SaT Pr Em CSV Del Clr Prv Cal Get Cont Copy
        {"empty", empty,       "-" "-" "-" "-" "-" "-" "-" "-" "-" "E" "-" "-"},
        {"scans", scans,       "E" "E" "E" "E" "-" "E" "E" "E" "-" "E" "-" "-"},
        {"complete", complete, "E" "E" "E" "E" "-" "E" "E" "E" "-" "E" "-" "-"},
        {"calibrating", calibrating, "E" "-" "-" "E" "-" "E" "E" "E" "-" "E" "-" "-"},
        {"csv", csv,           "E" "E" "E" "E" "E" "E" "E" "E" "-" "E" "-" "-"},
        {"csv, empty", csvEmpty, "-" "-" "-" "-" "-" "-" "-" "-" "-" "E" "-" "-"},
        {"reader", reader,     "-" "-" "-" "-" "-" "-" "-" "-" "E" "E" "-" "-"},
        {"fast reader", fast,  "-" "-" "-" "-" "-" "-" "-" "-" "E" "E" "E" "-"},
        // Delete, Clear and Calibrate would change the store under the run.
        {"continuous run", running, "E" "E" "E" "E" "-" "-" "-" "E" "-" "-" "E" "-"},
        {"code to copy", copy, "E" "E" "E" "E" "-" "E" "E" "E" "-" "E" "-" "E"},
    };
    // As if every function were there, so that the rules alone show.
    for (int i = 0; i < kCommandCount; ++i)
        SetCommandFunctionAvailable(static_cast<TCommand>(i), true);
    for (const Case &c : cases) {
        const TCommandEnabling enabling = CommandEnabling(c.state);
        for (size_t i = 0; i < std::size(commands); ++i)
            EXPECT_EQ(enabling.enabled(commands[i]), c.enabled[i] == 'E')
                << c.name << ": " << CommandSpec(commands[i]).Caption.toStdString();
    }

    // Exit is there in every state: during a run it ends the run first.
    for (const Case &c : cases)
        EXPECT_TRUE(CommandEnabling(c.state).enabled(C::Exit)) << c.name;

    // E-mail and the batch button show only when they mean something.
    TCommandState email = scans;
    email.EmailConfigured = true;
    EXPECT_FALSE(CommandEnabling(scans).visible(C::Email));
    EXPECT_TRUE(CommandEnabling(email).visible(C::Email));
    TCommandState batch;
    batch.BatchMode = true;
    EXPECT_FALSE(CommandEnabling(empty).visible(C::BatchButton));
    EXPECT_TRUE(CommandEnabling(batch).visible(C::BatchButton));
    EXPECT_FALSE(CommandEnabling(scans).visible(C::ScanLogging));

    // A function that is not there yet keeps its command disabled in
    // every state.
    SetCommandFunctionAvailable(C::Save, false);
    EXPECT_FALSE(CommandEnabling(scans).enabled(C::Save));
    EXPECT_TRUE(CommandEnabling(scans).enabled(C::Print));
}

TEST(CommandTable, EveryCommandHasOneRowAndNoKeyServesTwo)
{
    QList<QKeySequence> keys;
    for (int i = 0; i < kCommandCount; ++i) {
        const TCommandSpec &spec = CommandSpec(static_cast<TCommand>(i));
        EXPECT_EQ(static_cast<int>(spec.Id), i);
        EXPECT_FALSE(spec.Caption.isEmpty()) << i;
        for (const QKeySequence &key : spec.Keys) {
            EXPECT_FALSE(keys.contains(key)) << key.toString().toStdString();
            keys << key;
        }
    }
    EXPECT_EQ(CommandTable().size(), kCommandCount);
}

// Records which action a key reaches, without running the command.
class ShortcutRecorder : public QObject {
public:
    QList<QAction *> reached;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Shortcut) {
            if (!static_cast<QShortcutEvent *>(event)->isAmbiguous())
                reached << static_cast<QAction *>(watched);
            return true;
        }
        return false;
    }
};

class Commands : public ScanRoadFixture {
protected:
    void ActivateMainWindow()
    {
        Program().CommandForm->show();
        Program().CommandForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Program().CommandForm));
        Program().CommandForm->setFocus();
    }
    // Sends the key to the focused widget of the main window.
    static void Press(const QKeySequence &key)
    {
        const QKeyCombination combination = key[0];
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : Program().CommandForm;
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    }
};

// Wherever the main window's focus is: on the window, or in the scan
// selector ("Display scan") or the averaging count, which keep the focus
// after a click; but Ctrl+A in those number boxes selects their digits, to
// type a number over them.
TEST_F(Commands, EveryShortCutReachesItsCommand)
{
    StartWith(true);
    ASSERT_NO_FATAL_FAILURE(ActivateMainWindow());
    ShortcutRecorder recorder;
    for (int i = 0; i < kCommandCount; ++i) {
        QAction *action = Program().CommandForm->Action(static_cast<TCommand>(i));
        ASSERT_NE(action, nullptr) << i;
        action->setEnabled(true);
        action->setVisible(true);
        action->installEventFilter(&recorder);
    }
    TCommandForm &form = *Program().CommandForm;
    for (QWidget *focus : {static_cast<QWidget *>(&form), static_cast<QWidget *>(form.EThisScan),
                           static_cast<QWidget *>(form.EAverageOver)}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        const bool numberBox = focus != &form;
        for (const TCommandSpec &spec : CommandTable()) {
            for (const QKeySequence &key : spec.Keys) {
                focus->setFocus();
                recorder.reached.clear();
                if (numberBox && key == QKeySequence(QKeySequence::SelectAll)) {
                    auto *box = static_cast<QAbstractSpinBox *>(focus);
                    QLineEdit *edit = box->findChild<QLineEdit *>();
                    edit->deselect();
                    Press(key);
                    EXPECT_TRUE(recorder.reached.isEmpty()) << key.toString().toStdString();
                    EXPECT_EQ(edit->selectedText(), edit->text());
                    EXPECT_FALSE(edit->text().isEmpty());
                    continue;
                }
                Press(key);
                ASSERT_EQ(recorder.reached.size(), 1) << key.toString().toStdString();
                EXPECT_EQ(recorder.reached.first(), form.Action(spec.Id)) << key.toString().toStdString();
            }
        }
    }
    // A Ctrl key that is no command still reaches the box: Ctrl+Z undoes
    // a number typed there.
    form.EAverageOver->setFocus();
    form.EAverageOver->selectAll();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_4);
    EXPECT_EQ(form.EAverageOver->text(), QStringLiteral("4"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(form.EAverageOver->text(), QStringLiteral("4"));
}

// Answers every modal window while it lives, as an operator who presses
// Enter: a message box at its default button, any other window closed; and
// records what each was.
class EnterPresser {
public:
    EnterPresser()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget *window = QApplication::activeModalWidget();
            if (!window)
                return;
            if (auto *box = qobject_cast<QMessageBox *>(window)) {
                seen << box->text();
                defaults << (box->defaultButton() ? box->defaultButton()->text().remove(u'&') : QString());
                QTest::keyClick(box, Qt::Key_Return);
            } else {
                seen << window->windowTitle();
                defaults << QString();
                window->close();
            }
        });
        timer_.start(20);
    }
    QStringList seen, defaults;

private:
    QTimer timer_;
};

// The averaging count typed into its box counts once it is whole: "10"
// typed over "3" (Ctrl+A selects it) keeps three scans nobody saved, as
// does Backspace back to "1" until Enter; Enter on "1" asks before it cuts
// them, and an Enter on that question (meant for the number, or not)
// answers No.
TEST_F(Commands, TheAveragingCountTypedCountsWhenItIsWhole)
{
    StartWith(true);
    TCommandForm &form = *Program().CommandForm;
    form.SetAverageOver(3);
    for (int i = 0; i < 3; ++i)
        Scan();
    ASSERT_EQ(Count(), 3);
    ASSERT_NO_FATAL_FAILURE(ActivateMainWindow());
    QLineEdit *edit = form.EAverageOver->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    form.EAverageOver->setFocus();
    // The question as the operator meets it: a box on screen.
    SetScanPrompter(nullptr);
    EnterPresser operatorAt;
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("3"));

    QTest::keyClicks(edit, QStringLiteral("10"));
    EXPECT_EQ(edit->text(), QStringLiteral("10"));
    EXPECT_EQ(Program().Session().AverageOver(), 3) << "taken at a digit";
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(Program().Session().AverageOver(), 10);
    EXPECT_EQ(Count(), 3);

    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("1"));
    EXPECT_EQ(Program().Session().AverageOver(), 10);
    EXPECT_TRUE(operatorAt.seen.isEmpty()) << operatorAt.seen.join(u'|').toStdString();

    QTest::keyClick(edit, Qt::Key_Return);
    SetScanPrompter(&prompter);
    EXPECT_EQ(operatorAt.seen, QStringList{QStringLiteral("The scans have not been saved. Clear all scans?")});
    EXPECT_EQ(operatorAt.defaults, QStringList{QStringLiteral("No")});
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(Program().Session().AverageOver(), 10);
    EXPECT_EQ(form.EAverageOver->value(), 10);
}

TEST_F(Commands, KeysThatThrowScansAwayActOnlyOnTheMainWindow)
{
    StartWith(true);
    Program().CommandForm->SetAverageOver(3);
    Scan();
    Scan();
    ASSERT_EQ(Count(), 2);
    ASSERT_NO_FATAL_FAILURE(ActivateMainWindow());
    ShortcutRecorder getScan;
    Program().CommandForm->ActGetScan->installEventFilter(&getScan);

    // Typing in the averaging count's box: the box takes digits only, so G
    // is Get Scan there.
    QLineEdit *box = Program().CommandForm->EAverageOver->findChild<QLineEdit *>();
    ASSERT_NE(box, nullptr);
    box->setFocus();
    Press(QKeySequence(Qt::Key_G));
    Program().CommandForm->ActGetScan->removeEventFilter(&getScan);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(getScan.reached, QList<QAction *>{Program().CommandForm->ActGetScan});
    EXPECT_TRUE(prompter.questions.isEmpty());

    // On the main window Delete is Clear, which asks first for scans that
    // are not saved.
    Program().CommandForm->setFocus();
    prompter.answer = false;
    Press(QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(Count(), 2);
    ASSERT_EQ(prompter.questions.size(), 1);
    EXPECT_EQ(prompter.questions.last(), QStringLiteral("The scans have not been saved. Clear all scans?"));
    prompter.answer = true;
    Press(QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(Count(), 0);

    // Scans that were saved (or loaded) go without a question.
    Scan();
    Program().Session().SetCurrentScanFile(QStringLiteral("/tmp/saved.scn"));
    prompter.questions.clear();
    Program().CommandForm->Action(TCommand::Clear)->trigger();
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(prompter.questions.isEmpty());
}

// A scan file named on the command line, or handed over by a second start,
// is a saved set as after Load: Exit asks nothing about it.
TEST_F(Commands, AFileFromTheCommandLineOrAHandOverIsSaved)
{
    StartWith(true);
    Scan();
    Scan();
    const QString file = Path("handed.scn");
    ASSERT_TRUE(SaveScan(Program(), file, false, TScanSave::Manual));
    verifier_scans::StopVerifier();

    for (const bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver ? "handed over" : "command line");
        tessera_clear();
        verifier_scans::SetReader(Record(true, 0x1234));
        SetScanPrompter(&prompter);
        prompter.questions.clear();
        StartProgram(handedOver ? QStringList{QStringLiteral("/S3")} : QStringList{QStringLiteral("/S3"), file});
        Program().Settings().DecodeBeep = false;
        Program().Settings().PluginNames.clear();
        Program().CommandForm->InitialiseVerifier();
        if (handedOver)
            Program().CommandForm->WMOpen({file});
        EXPECT_EQ(Count(), 2);
        EXPECT_EQ(Program().Session().CurrentScanFile(), file);
        EXPECT_FALSE(Program().Session().ScansUnsaved());
        Program().CommandForm->close();
        EXPECT_FALSE(Program().CommandForm->isVisible());
        EXPECT_TRUE(prompter.questions.isEmpty()) << prompter.questions.join(u'|').toStdString();
        verifier_scans::StopVerifier();
    }
}

// Delete is Clear wherever the focus is in the main window, the scan
// selector (which keeps the focus after a click or a scan) and the
// averaging count included; only a text field keeps Delete for its text.
TEST_F(Commands, DeleteClearsWhereverTheFocusIsButInATextField)
{
    StartWith(true);
    TCommandForm &form = *Program().CommandForm;
    // A text field as a tool bar may hold one.
    auto *field = new QLineEdit(QStringLiteral("abc"));
    form.TBScanControl->addWidget(field);
    form.PDebug->show();
    ASSERT_NO_FATAL_FAILURE(ActivateMainWindow());
    struct Case {
        QString name;
        QWidget *focus;
        bool clears;
    };
    QList<Case> cases = {
        {QStringLiteral("the window"), &form, true},
        {QStringLiteral("scan selector"), form.EThisScan, true},
        {QStringLiteral("averaging count"), form.EAverageOver, true},
        {QStringLiteral("a text field"), field, false},
    };
    // Every other control of the window that can hold the focus.
    for (QWidget *control : form.findChildren<QWidget *>()) {
        // A number box's own edit is the box.
        const bool listed = std::any_of(cases.begin(), cases.end(), [&](const Case &c) {
            return c.focus == control || (c.focus != &form && c.focus->isAncestorOf(control));
        });
        if (!listed && control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus
            && !control->focusProxy())
            cases.append({control->metaObject()->className() + (u' ' + control->objectName()), control, true});
    }
    ASSERT_GT(cases.size(), 5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Program().CommandForm->SetAverageOver(3);
        while (Count() < 2)
            Scan();
        ASSERT_EQ(Count(), 2);
        c.focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), c.focus);
        const QString selector = form.EThisScan->text();
        field->setText(QStringLiteral("abc"));
        field->setCursorPosition(0);
        prompter.questions.clear();
        Press(QKeySequence(Qt::Key_Delete));
        EXPECT_EQ(Count(), c.clears ? 0 : 2);
        EXPECT_EQ(prompter.questions.size(), c.clears ? 1 : 0) << "scans not saved are asked about";
        if (c.focus == form.EThisScan && Count() > 0) {
            EXPECT_EQ(form.EThisScan->text(), selector);
        }
        if (!c.clears) {
            EXPECT_EQ(field->text(), QStringLiteral("bc"));
        }
    }
}

// G is Get Scan wherever the focused control cannot take a "g": in the scan
// selector, which has the focus at start, and in the result windows (the
// main window's commands are its own); a control that takes letters keeps
// the key.
TEST_F(Commands, GScansWhereverTheFocusedControlCannotTakeIt)
{
    StartWith(true);
    ASSERT_NO_FATAL_FAILURE(ActivateMainWindow());
    ShortcutRecorder getScan;
    Program().CommandForm->ActGetScan->installEventFilter(&getScan);
    QLineEdit freeText;
    struct Case {
        const char *name;
        QWidget *window;
        QWidget *focus;
        bool scans;
    };
    const Case cases[] = {
        {"scan selector", Program().CommandForm, Program().CommandForm->EThisScan, true},
        {"summary", Program().SummaryForm, Program().SummaryForm, true},
        {"profile", Program().ProfileForm, Program().ProfileForm, true},
        {"details", Program().DetailsForm, Program().DetailsForm, true},
        {"an edit of its own", &freeText, &freeText, false},
    };
    for (const Case &c : cases) {
        c.window->show();
        c.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.window)) << c.name;
        c.focus->setFocus();
        getScan.reached.clear();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : c.window, Qt::Key_G);
        EXPECT_EQ(getScan.reached.size(), c.scans ? 1 : 0) << c.name;
    }
    EXPECT_EQ(freeText.text(), QStringLiteral("g"));
    Program().CommandForm->ActGetScan->removeEventFilter(&getScan);
}

TEST_F(Commands, EveryResultWindowComesBackFromItsCommand)
{
    StartWith(true);
    const std::pair<TCommand, QWidget *> views[] = {
        {TCommand::Summary, Program().SummaryForm},
        {TCommand::Details, Program().DetailsForm},
        {TCommand::Profile, Program().ProfileForm},
        {TCommand::PassFail, Program().PassFailForm},
        {TCommand::Structure, Program().StructureForm},
        {TCommand::Dimensional, Program().DimensionalAnalysisForm},
        {TCommand::Traditional, Program().TraditionalAnalysisForm},
    };
    for (const auto &[command, window] : views) {
        window->show();
        window->close();
        ASSERT_FALSE(window->isVisible());
        Program().CommandForm->Action(command)->trigger();
        EXPECT_TRUE(window->isVisible()) << window->objectName().toStdString();
        // A minimised one comes back as it was.
        window->showMinimized();
        Program().CommandForm->Action(command)->trigger();
        EXPECT_FALSE(window->isMinimized()) << window->objectName().toStdString();
    }
    // Close All closes the five views it names.
    Program().CommandForm->Action(TCommand::CloseAll)->trigger();
    for (QWidget *window :
         {static_cast<QWidget *>(Program().SummaryForm), static_cast<QWidget *>(Program().DetailsForm),
          static_cast<QWidget *>(Program().ProfileForm), static_cast<QWidget *>(Program().PassFailForm),
          static_cast<QWidget *>(Program().DimensionalAnalysisForm)})
        EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
    EXPECT_TRUE(Program().StructureForm->isVisible());
}

TEST_F(Commands, MenusHoldTheirCommandsAndFollowTheStore)
{
    StartWith(true);
    QStringList titles;
    for (QAction *menu : Program().CommandForm->menuBar()->actions())
        titles << menu->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&View", "&Options", "&Help"}));
    for (const TCommandSpec &spec : CommandTable()) {
        if (spec.Menu == TMenu::None)
            continue;
        const QMenu *menu = Program().CommandForm->menuBar()->actions()[static_cast<int>(spec.Menu) - 1]->menu();
        EXPECT_TRUE(menu->actions().contains(Program().CommandForm->Action(spec.Id))) << spec.Caption.toStdString();
    }
    // Each tool bar can be hidden from the tool-bar area's own menu.
    std::unique_ptr<QMenu> popup(Program().CommandForm->createPopupMenu());
    QStringList bars;
    for (QAction *item : popup->actions())
        if (!item->isSeparator())
            bars << item->text();
    EXPECT_EQ(bars.size(), 4);
    for (const char *bar : {"File", "Windows", "Scan Control", "Help"})
        EXPECT_TRUE(bars.contains(QString::fromLatin1(bar))) << bar;

    // The File menu's commands follow the store as it fills and empties.
    QAction *print = Program().CommandForm->Action(TCommand::Print);
    EXPECT_FALSE(print->isEnabled());
    Program().CommandForm->SetAverageOver(1);
    Scan();
    EXPECT_TRUE(print->isEnabled());
    EXPECT_TRUE(Program().CommandForm->Action(TCommand::Clear)->isEnabled());
    Program().CommandForm->ClearScans();
    EXPECT_FALSE(print->isEnabled());

    // Copy names the result tab it copies.
    Scan();
    auto *edit = Program().CommandForm->findChild<QMenu *>(QStringLiteral("MEdit"));
    ASSERT_NE(edit, nullptr);
    Q_EMIT edit->aboutToShow();
    EXPECT_TRUE(Program().CommandForm->Action(TCommand::Copy)->isEnabled());
    EXPECT_EQ(Program().CommandForm->Action(TCommand::Copy)->text(),
              QStringLiteral("&Copy ")
                  + Program().SummaryForm->TCResults->tabText(Program().SummaryForm->TCResults->currentIndex()));
}

// The File menu's report commands reach the reports: Write to CSV adds the
// shown code's line to the named CSV file, and stays off without one.
TEST_F(Commands, WriteToCsvAddsTheShownCodesLine)
{
    StartWith(true);
    TVerifierSettings &settings = Program().Settings();
    settings.CSVviaTallyman = false;
    settings.AutoSaveFile.clear();
    Program().CommandForm->SetAverageOver(1);
    Scan();
    QAction *write = Program().CommandForm->Action(TCommand::WriteCsv);
    Program().CommandForm->UpdateCommands();
    EXPECT_FALSE(write->isEnabled());
    EXPECT_TRUE(Program().CommandForm->Action(TCommand::SaveAsText)->isEnabled());

    settings.AutoSaveFile = Path("codes.csv");
    Program().CommandForm->UpdateCommands();
    ASSERT_TRUE(write->isEnabled());
    write->trigger();
    EXPECT_TRUE(ReadFile(settings.AutoSaveFile).contains("5901234123457")) << ReadFile(settings.AutoSaveFile).constData();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'\n').toStdString();
}

TEST_F(Commands, TheAveragingCountReadAtStartIsShownAndWrittenBack)
{
    TVerifierSettings located;
    RecordingHost host;
    Locate(located, host);
    TIniFile(located.UserIniPath).WriteInteger(QStringLiteral("Application"), QStringLiteral("ScanUpTo"), 3);
    StartWith(true);
    EXPECT_EQ(Program().CommandForm->EAverageOver->value(), 3);
    EXPECT_EQ(tessera_data()->limit, 3);
    verifier_scans::StopVerifier();
    EXPECT_EQ(TIniFile(located.UserIniPath).ReadInteger(QStringLiteral("Application"), QStringLiteral("ScanUpTo"), 0), 3);
}

TEST(WindowLayout, PlacesComeBackOnTheScreenTheyWereSavedOn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Verifier.ini"));
    const QSize big(1920, 1080);
    TWindowPlace saved;
    saved.Bounds = QRect(100, 200, 700, 400);
    saved.State = psMaximised;
    saved.Visible = true;
    saved.ZOrder = 3;
    TWindowPlace offScreen = saved;
    offScreen.Bounds = QRect(-900, 3000, 700, 400);
    {
        TIniFile ini(path);
        WriteScreenSize(ini, QStringLiteral("Windows"), big);
        WriteWindowPlace(ini, QStringLiteral("Windows"), QStringLiteral("Summary"), saved);
        WriteWindowPlace(ini, QStringLiteral("Windows"), QStringLiteral("Details"), offScreen);
    }
    const TIniFile ini(path);
    TWindowPlace defaults;
    defaults.Bounds = QRect(0, 0, 640, 380);
    defaults.Visible = false;
    defaults.ZOrder = 7;

    // The same screen: the saved places.
    ASSERT_EQ(LayoutSection(ini, big), QStringLiteral("Windows"));
    const TWindowPlace summary = ReadWindowPlace(ini, QStringLiteral("Windows"), QStringLiteral("Summary"), defaults, big);
    EXPECT_EQ(summary.Bounds, saved.Bounds);
    EXPECT_EQ(summary.State, psMaximised);
    EXPECT_TRUE(summary.Visible);
    EXPECT_EQ(summary.ZOrder, 3);
    // Saved off the screen: back on it, keeping its size.
    const TWindowPlace details = ReadWindowPlace(ini, QStringLiteral("Windows"), QStringLiteral("Details"), defaults, big);
    EXPECT_EQ(details.Bounds, QRect(0, 0, 700, 400));
    // Another screen size looks for the saved size's own section, which
    // holds nothing: every window takes its default.
    const QSize small(1280, 1024);
    const QString other = LayoutSection(ini, small);
    EXPECT_EQ(other, QStringLiteral("Windows-1920x1080"));
    const TWindowPlace fallback = ReadWindowPlace(ini, other, QStringLiteral("Summary"), defaults, small);
    EXPECT_EQ(fallback.Bounds, defaults.Bounds);
    EXPECT_FALSE(fallback.Visible);
    // No [Windows] at all: the screen is taken as the saved one.
    QTemporaryDir empty;
    EXPECT_EQ(LayoutSection(TIniFile(empty.filePath(QStringLiteral("none.ini"))), small), QStringLiteral("Windows"));
}

TEST(WindowLayout, DefaultsPutTheSummaryUnderTheMainWindowAndShowTheFrontMostLast)
{
    const QSize screen(1280, 1024);
    const QList<TWindowPlace> places = DefaultResultPlaces(QRect(0, 0, 640, 120), screen, {}, {}, {});
    ASSERT_EQ(places.size(), kLayoutWindows - 1);
    const TWindowPlace &summary = places[2];
    EXPECT_EQ(summary.Bounds, QRect(0, 120, 640, 380));
    EXPECT_TRUE(summary.Visible);
    EXPECT_EQ(places[3].State, psMaximised); // pass/fail
    EXPECT_EQ(places[3].Bounds, QRect(0, 120, 1280, 1024 - 120));
    for (int i = 0; i < places.size(); ++i)
        EXPECT_EQ(places[i].Visible, i == 2) << kLayoutPrefixes[i + 1];

    QList<TWindowPlace> shown(3);
    shown[0].Visible = true;
    shown[0].ZOrder = 2;
    shown[1].Visible = false;
    shown[1].ZOrder = 9;
    shown[2].Visible = true;
    shown[2].ZOrder = 5;
    EXPECT_EQ(ShowOrder(shown), QList<int>({2, 0}));
}

TEST_F(Commands, SavePositionsWritesWhatRestoreBringsBack)
{
    StartWith(true);
    Program().CommandForm->InitialiseVerifier();
    QApplication::processEvents();
    ASSERT_TRUE(Program().SummaryForm->isVisible());
    EXPECT_GE(Program().SummaryForm->y(), Program().CommandForm->y() + Program().CommandForm->frameGeometry().height());

    const QSize summarySize = Program().SummaryForm->minimumSize().expandedTo(QSize(700, 420));
    Program().SummaryForm->setGeometry(QRect(QPoint(120, 260), summarySize));
    Program().DetailsForm->show();
    const QSize detailsSize = Program().DetailsForm->minimumSize().expandedTo(QSize(600, 400));
    Program().DetailsForm->setGeometry(QRect(QPoint(40, 50), detailsSize));
    const QPoint summaryAt = Program().SummaryForm->pos();
    const QPoint detailsAt = Program().DetailsForm->pos();
    Program().CommandForm->Action(TCommand::SavePositions)->trigger();
    const TIniFile ini(Program().Settings().UserIniPath);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Windows"), QStringLiteral("Summary.Width"), 0), summarySize.width());
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Windows"), QStringLiteral("Details.Visible"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("Windows"), QStringLiteral("Profile.Visible"), true));

    Program().SummaryForm->move(0, 0);
    Program().SummaryForm->resize(summarySize + QSize(50, 50));
    Program().DetailsForm->hide();
    Program().CommandForm->RestoreWindowPositions();
    EXPECT_EQ(Program().SummaryForm->pos(), summaryAt);
    EXPECT_EQ(Program().SummaryForm->size(), summarySize);
    EXPECT_TRUE(Program().DetailsForm->isVisible());
    EXPECT_EQ(Program().DetailsForm->pos(), detailsAt);
    EXPECT_EQ(Program().DetailsForm->size(), detailsSize);
    EXPECT_FALSE(Program().ProfileForm->isVisible());
}

TEST_F(Commands, MainWindowWithItsMenusAndToolBars)
{
    StartWith(true);
    Program().CommandForm->InitialiseVerifier();
    QApplication::processEvents();
    EXPECT_EQ(ClippedTexts(Program().CommandForm), QStringList());
    const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (shots.isEmpty())
        return;
    Program().CommandForm->grab().save(QDir(shots).filePath(QStringLiteral("command-toolbars.png")));
    for (QAction *entry : Program().CommandForm->menuBar()->actions()) {
        QMenu *menu = entry->menu();
        Q_EMIT menu->aboutToShow();
        menu->adjustSize();
        menu->grab().save(QDir(shots).filePath(QStringLiteral("menu-%1.png").arg(menu->objectName())));
    }
}

// A tool button's hint shows in panel 0 while the pointer is over the
// button. Once the pointer is elsewhere the hint goes, also when the
// toolkit's own clearing on leaving never came (here: the pointer simply
// placed outside every window). A control's name that a right click on a
// summary bar put there is no hover hint and stays.
TEST_F(Commands, HoverHintsGoOnceThePointerHasLeft)
{
    StartWith(true);
    Program().CommandForm->show();
    QApplication::processEvents();
    QWidget *load = Program().CommandForm->TBFile->widgetForAction(Program().CommandForm->Action(TCommand::Load));
    ASSERT_NE(load, nullptr);
    const QString hint = QStringLiteral("Load scan data from disk");
    const QPoint away(-5000, -5000);
    ASSERT_EQ(QApplication::widgetAt(away), nullptr);
    auto hintAfterAWhile = [] {
        QTest::qWait(800);
        return Program().CommandForm->PanelText(0);
    };

    // The tip the toolkit sends as the pointer enters the button.
    auto enterButton = [&] {
        QStatusTipEvent tip(load->statusTip());
        QApplication::sendEvent(load, &tip);
    };
    QCursor::setPos(load->mapToGlobal(load->rect().center()));
    enterButton();
    EXPECT_EQ(Program().CommandForm->PanelText(0), hint);
    EXPECT_EQ(hintAfterAWhile(), hint);
    QCursor::setPos(away);
    EXPECT_EQ(hintAfterAWhile(), QString());

    // The pointer left without a word from the toolkit.
    enterButton();
    EXPECT_EQ(Program().CommandForm->PanelText(0), hint);
    EXPECT_EQ(hintAfterAWhile(), QString());

    Program().CommandForm->SetHintPanel(QStringLiteral("SBGradeAv"));
    EXPECT_EQ(hintAfterAWhile(), QStringLiteral("SBGradeAv"));
}

// Shift+Alt+F10 shows the main window's debug panel and the window grows
// by it, the tool bars keeping their room; its buttons are the debug keys'.
// The print layout window (Shift+Alt+F7, or its button) holds "Clear",
// which paints it white.
TEST_F(Commands, DebugPanelAndThePrintLayoutWindow)
{
    StartWith(true);
    Program().CommandForm->InitialiseVerifier();
    ASSERT_NO_FATAL_FAILURE(ActivateMainWindow());
    QApplication::processEvents();
    const int height = Program().CommandForm->height();
    const int barsBottom = Program().CommandForm->TBScanControl->geometry().bottom();
    ASSERT_TRUE(Program().CommandForm->PDebug->isHidden());
    Press(QKeySequence(QKeyCombination(Qt::SHIFT | Qt::ALT, Qt::Key_F10)));
    QApplication::processEvents();
    ASSERT_FALSE(Program().CommandForm->PDebug->isHidden());
    EXPECT_EQ(Program().CommandForm->height(), height + Program().CommandForm->PDebug->height());
    EXPECT_EQ(Program().CommandForm->TBScanControl->geometry().bottom(), barsBottom);
    EXPECT_EQ(ClippedTexts(Program().CommandForm), QStringList());

    QPushButton *printForm = nullptr;
    for (QPushButton *button : Program().CommandForm->PDebug->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Print Form"))
            printForm = button;
    ASSERT_NE(printForm, nullptr);
    printForm->click();
    TPrintForm &form = *Program().PrintForm;
    ASSERT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Test Form  'PRINT'"));
    EXPECT_EQ(form.BClear->text(), QStringLiteral("Clear"));
    EXPECT_EQ(form.ListBox1->count(), 0);
    QApplication::processEvents();
    // The form's own client area, clear of its controls: the window colour
    // until Clear, white after.
    const QPoint client(form.width() - 2, form.height() - 2);
    ASSERT_EQ(form.childAt(client), nullptr);
    const QColor before = form.grab().toImage().pixelColor(client);
    EXPECT_NE(before, QColor(Qt::white));
    QTest::mouseClick(form.BClear, Qt::LeftButton);
    QApplication::processEvents();
    const QImage cleared = form.grab().toImage();
    EXPECT_EQ(cleared.pixelColor(client), QColor(Qt::white));
    EXPECT_EQ(cleared.pixelColor(form.width() / 2, 2), QColor(Qt::white));
    EXPECT_TRUE(form.Label1->isVisible() && form.ListBox1->isVisible());
    form.hide();

    ASSERT_NO_FATAL_FAILURE(ActivateMainWindow());
    Press(QKeySequence(QKeyCombination(Qt::SHIFT | Qt::ALT, Qt::Key_F10)));
    QApplication::processEvents();
    EXPECT_TRUE(Program().CommandForm->PDebug->isHidden());
    EXPECT_EQ(Program().CommandForm->height(), height);
    // Shift+Alt+F7 brings the print layout window back.
    ASSERT_NO_FATAL_FAILURE(ActivateMainWindow());
    Press(QKeySequence(QKeyCombination(Qt::SHIFT | Qt::ALT, Qt::Key_F7)));
    EXPECT_TRUE(form.isVisible());
}

TEST_F(Commands, EveryWindowAndSetupPageHasItsHelpPage)
{
    StartWith(true);
    const QString folder = QFileInfo(QStringLiteral(QV_VERIFIER_PROGRAM)).absolutePath() + QStringLiteral("/help/");
    QStringList topics = {QString::fromLatin1(kHelpIndexPage)};
    for (const QWidget *window : Program().CommandForm->LayoutWindows())
        if (window != static_cast<const QWidget *>(Program().ContinuousScanForm))
            topics << HelpKeyword(window);
    topics << HelpKeyword(Program().ReaderInfoForm);
    for (int page = 0; page < TConfigureDlg::pgCount; ++page)
        topics << QStringLiteral("setup.html#") + TConfigureDlg::PageKeyword(static_cast<TConfigureDlg::TPage>(page));
    for (const QString &topic : topics) {
        ASSERT_FALSE(topic.isEmpty());
        QFile page(folder + topic.section(u'#', 0, 0));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << topic.toStdString();
        const QString anchor = topic.section(u'#', 1);
        if (!anchor.isEmpty()) {
            EXPECT_TRUE(page.readAll().contains(QStringLiteral("id=\"%1\"").arg(anchor).toUtf8())) << topic.toStdString();
        }
    }
}

} // namespace
