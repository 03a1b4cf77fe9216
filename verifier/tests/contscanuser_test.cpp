// Continuous scanning as the operator starts it: the verifier finds the
// simulated fast reader of Reader.ini, the continuous-scan button shows the
// window, Start runs the engine and Stop ends it.
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "IniFiles.h"
#include "Tessera.h"
#include "commandtable.h"
#include "contscandisplay.h"
#include "scanroad.h"
#include "settings_fixture.h"
#include "simulated_reader.h"
#include "splash.h"
#include "unsavedsets.h"

class ContinuousScanUser : public SettingsFolders {
protected:
    void Start(int onScans, int offScans)
    {
        const QByteArray ini = QByteArrayLiteral("[FAST]\nScenario=fast\nAutoScans=0\nScanInterval=0\nGetScanTimeout=50\n")
                               + "OnScans=" + QByteArray::number(onScans) + "\nOffScans=" + QByteArray::number(offScans) + "\n";
        ASSERT_NO_FATAL_FAILURE(simulated_reader::StartVerifier(ini));
        ASSERT_TRUE(Program().CommandForm->ActContScan->isEnabled());
        // The button is down from the last session: up and down again, as
        // the operator brings the window.
        if (Program().CommandForm->ActContScan->isChecked())
            Program().CommandForm->ActContScan->trigger();
        Program().CommandForm->ActContScan->trigger();
        ASSERT_TRUE(Program().ContinuousScanForm->isVisible());
    }
    void TearDown() override { simulated_reader::StopVerifier(); }
};

namespace {

// Answers the scan road's questions without a screen.
struct Answers : TScanPrompter {
    QStringList questions, messages;
    bool answer = true;
    void Message(const QString &text) override { messages << text; }
    bool Question(const QString &text) override
    {
        questions << text;
        return answer;
    }
};

// Runs the event loop until the condition holds or the time is up.
bool WaitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QTest::qWait(10);
    return condition();
}

// Whether a run was seen under way: a run goes on inside the event loop, so
// it is looked for from a timer there.
class RunSeen {
public:
    RunSeen()
    {
        QObject::connect(&probe_, &QTimer::timeout,
                         [this] { seen = seen || Program().ContinuousScanForm->ScanRunning(); });
        probe_.start(5);
    }
    bool seen = false;

private:
    QTimer probe_;
};

// Counts the runs' results while it lives (the pass/fail grid is filled
// once for each); `each` runs with the count after each.
class ResultsCounted {
public:
    explicit ResultsCounted(std::function<void(int)> each = {}) : previous_(ViewHooks().RefreshPluginGrid)
    {
        ViewHooks().RefreshPluginGrid = [this, each = std::move(each)] {
            ++count;
            if (each)
                each(count);
            if (previous_)
                previous_();
        };
    }
    ~ResultsCounted() { ViewHooks().RefreshPluginGrid = previous_; }
    ResultsCounted(const ResultsCounted &) = delete;
    ResultsCounted &operator=(const ResultsCounted &) = delete;
    int count = 0;

private:
    std::function<void()> previous_;
};

// A fast reader that scans by itself, without end, as the operator meets it.
const QByteArray kScanningReader = "[FAST]\nScenario=fast\nOnScans=20\nOffScans=10\nScanInterval=2\n";

}  // namespace

TEST_F(ContinuousScanUser, StartRunsAndTheViewsShowTheAverage)
{
    ASSERT_NO_FATAL_FAILURE(Start(20, 10));
    Program().ContinuousScanForm->BStartStop->click();
    EXPECT_FALSE(Program().ContinuousScanForm->ScanRunning());
    EXPECT_EQ(Program().ContinuousScanForm->BStartStop->text(), u"Start");
    ASSERT_GE(simulated_reader::Count(), 10);
    EXPECT_EQ(CountedTextToString(*tessera_data()->views[0].text), u"5901234123457");
    EXPECT_EQ(Program().Session().ScanPosition(), simulated_reader::Count());
    EXPECT_TRUE(Program().CommandForm->Action(TCommand::Clear)->isEnabled());
}

TEST_F(ContinuousScanUser, StopEndsARunWithoutAverage)
{
    ASSERT_NO_FATAL_FAILURE(Start(1000000, 0));
    bool runningSeen = false, clearEnabled = true, loadEnabled = true;
    QTimer::singleShot(0, Program().ContinuousScanForm, [&] {
        runningSeen = Program().ContinuousScanForm->ScanRunning();
        clearEnabled = Program().CommandForm->Action(TCommand::Clear)->isEnabled();
        loadEnabled = Program().CommandForm->Action(TCommand::Load)->isEnabled();
        EXPECT_EQ(Program().ContinuousScanForm->BStartStop->text(), u"Stop");
        Program().ContinuousScanForm->BStartStop->click();
    });
    Program().ContinuousScanForm->BStartStop->click();
    EXPECT_TRUE(runningSeen);
    EXPECT_FALSE(clearEnabled) << "nothing changes the store under a run";
    EXPECT_FALSE(loadEnabled);
    EXPECT_FALSE(Program().ContinuousScanForm->ScanRunning());
    EXPECT_EQ(simulated_reader::Count(), 0);
    EXPECT_EQ(Program().ContinuousScanForm->BStartStop->text(), u"Start");
}

// With "Retrigger" the runs repeat; the button reads Stop through all of
// them, and Stop ends the repeat, not only the run under way.
TEST_F(ContinuousScanUser, StopEndsTheRetriggeredRuns)
{
    ASSERT_NO_FATAL_FAILURE(Start(20, 10));
    // Each next run may clear the result before it.
    Answers answers;
    SetScanPrompter(&answers);
    Program().ContinuousScanForm->CBRetrigger->setChecked(true);
    ResultsCounted results;
    const int &averaged = results.count;
    QString captionInSecondRun;
    int averagedAtStop = -1;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A stop that is not kept would repeat without end: end it here.
        if (averaged >= 3)
            Program().ContinuousScanForm->CBRetrigger->setChecked(false);
        if (averaged >= 1 && Program().ContinuousScanForm->ScanRunning() && averagedAtStop < 0) {
            captionInSecondRun = Program().ContinuousScanForm->BStartStop->text();
            averagedAtStop = averaged;
            Program().ContinuousScanForm->BStartStop->click();
        }
    });
    poll.start();
    Program().ContinuousScanForm->BStartStop->click();
    poll.stop();
    EXPECT_EQ(averagedAtStop, 1);
    EXPECT_EQ(averaged, 1) << "no run after the stop";
    EXPECT_EQ(captionInSecondRun, u"Stop");
    EXPECT_FALSE(Program().ContinuousScanForm->ScanRunning());
    EXPECT_EQ(Program().ContinuousScanForm->BStartStop->text(), u"Start");
    EXPECT_TRUE(Program().CommandForm->Action(TCommand::Load)->isEnabled());
    SetScanPrompter(nullptr);
}

// A fast reader that scans by itself starts the runs of its codes, and with
// "Retrigger" ticked their repeat: Stop ends that repeat for good, between
// its runs or during one, also when pressed twice; the reader's next codes
// start nothing and no result comes, until the operator's own Start.
TEST_F(ContinuousScanUser, StopEndsAReaderDrivenRetriggerRepeatForGood)
{
    for (const int presses : {1, 2}) {
        SCOPED_TRACE(presses);
        ASSERT_NO_FATAL_FAILURE(simulated_reader::StartVerifier(kScanningReader));
        Answers answers;
        SetScanPrompter(&answers);
        Program().ContinuousScanForm->CBRetrigger->setChecked(true);
        // Up at the last test's end: down again, as the operator brings it.
        if (!Program().CommandForm->ActContScan->isChecked())
            Program().CommandForm->ActContScan->trigger();
        ASSERT_TRUE(Program().Session().ContScanButtonDown);
        const ResultsCounted results;
        // Pressed from within the repeat, which runs inside the event loop,
        // as the operator's click comes: during the second run.
        bool pressed = false;
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, [&] {
            if (pressed || results.count < 1 || !Program().ContinuousScanForm->ScanRunning())
                return;
            pressed = true;
            for (int i = 0; i < presses; ++i)
                Program().ContinuousScanForm->BStartStop->click();
        });
        press.start(5);
        ASSERT_TRUE(WaitFor([&pressed] { return pressed && !Program().ContinuousScanForm->Busy(); }, 20000));
        press.stop();
        const int atStop = results.count;
        RunSeen run;
        // A stop that is not kept would repeat without end: end it here.
        QTimer::singleShot(1200, Program().ContinuousScanForm,
                           [] { Program().ContinuousScanForm->CBRetrigger->setChecked(false); });
        QTest::qWait(1500);
        EXPECT_FALSE(run.seen) << "a run started after the Stop";
        EXPECT_EQ(results.count, atStop);
        EXPECT_EQ(Program().ContinuousScanForm->BStartStop->text(), u"Start");

        // The operator's Start runs again.
        Program().ContinuousScanForm->CBRetrigger->setChecked(false);
        Program().ContinuousScanForm->BStartStop->click();
        EXPECT_GT(results.count, atStop);
        Program().ContinuousScanForm->RequestStop();
        Program().ReaderInfoForm->Control().StopPolling();
        Program().CommandForm->ActContScan->setChecked(false);
        SetScanPrompter(nullptr);
        simulated_reader::StopVerifier();
    }
}

// Exit (Ctrl+Q) stays in reach during a run: it ends the run, and the window
// closes once the run has returned.
TEST_F(ContinuousScanUser, ExitEndsARunAndCloses)
{
    ASSERT_NO_FATAL_FAILURE(Start(1000000, 0));
    Program().CommandForm->show();
    int closed = 0;
    QObject::connect(Program().CommandForm, &TCommandForm::Closed, [&closed] { ++closed; });
    bool exitEnabled = false;
    QTimer::singleShot(0, Program().ContinuousScanForm, [&] {
        exitEnabled = Program().CommandForm->Action(TCommand::Exit)->isEnabled();
        Program().CommandForm->Action(TCommand::Exit)->trigger();
    });
    Program().ContinuousScanForm->BStartStop->click();
    EXPECT_TRUE(exitEnabled);
    EXPECT_FALSE(Program().ContinuousScanForm->ScanRunning());
    EXPECT_TRUE(WaitFor([&] { return closed > 0; }, 5000));
    EXPECT_FALSE(Program().CommandForm->isVisible());
    EXPECT_EQ(simulated_reader::Count(), 0);
}

// A run's average stays on show while the reader scans on: the scans that
// follow start no run over it ("Max scans reached") until it is cleared.
TEST_F(ContinuousScanUser, AResultStaysUntilClearedWhileTheReaderScansOn)
{
    ASSERT_NO_FATAL_FAILURE(simulated_reader::StartVerifier(kScanningReader));
    Answers answers;
    SetScanPrompter(&answers);
    ASSERT_TRUE(Program().Session().ContScanButtonDown) << "continuous scanning is on for a fast reader";
    EXPECT_TRUE(Program().ContinuousScanForm->isVisible()) << "the button down shows its window";

    ASSERT_TRUE(
        WaitFor([] { return simulated_reader::Count() >= 10 && !Program().ContinuousScanForm->ScanRunning(); }, 20000));
    const int averaged = simulated_reader::Count();
    EXPECT_EQ(Program().Session().AverageOver(), averaged) << "the averaging count shows the run's set";
    QTest::qWait(1000);
    EXPECT_EQ(simulated_reader::Count(), averaged);
    EXPECT_FALSE(Program().ContinuousScanForm->ScanRunning());
    EXPECT_EQ(Program().CommandForm->PanelText(2), QStringLiteral("Max scans reached"));

    // Cleared (after the question for scans not saved), the next code runs.
    RunSeen run;
    Program().CommandForm->Action(TCommand::Clear)->trigger();
    EXPECT_EQ(answers.questions, QStringList{QStringLiteral("The scans have not been saved. Clear all scans?")});
    EXPECT_TRUE(WaitFor([&run] { return run.seen; }, 5000));
    EXPECT_TRUE(WaitFor([] { return simulated_reader::Count() >= 10; }, 20000));
    Program().ContinuousScanForm->RequestStop();
    Program().ReaderInfoForm->Control().StopPolling();
    Program().CommandForm->ActContScan->setChecked(false);
    SetScanPrompter(nullptr);
}

// The start-up ends, and the splash closes on its time, while a run goes
// on: the run is not run inside the start-up's wait for the splash. Its
// codes are too short to average (10 good scans, less twice 3 at the
// edges, are fewer than 10), and the main window says so.
TEST_F(ContinuousScanUser, StartUpEndsAndTheSplashClosesWhileARunGoesOn)
{
    qv_test::EnsureApplication("verifier_test");
    Answers answers;
    SetScanPrompter(&answers);
    QElapsedTimer started;
    started.start();
    // The run goes on inside the event loop: what happens meanwhile is
    // looked at from a timer there, and after a while continuous scanning
    // goes off (else neither the run nor a start-up waiting on it ends).
    qint64 stoppedAt = -1, splashGoneAt = -1;
    bool runSeen = false, noticeSeen = false;
    QTimer stopper;
    stopper.setSingleShot(true);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        stoppedAt = started.elapsed();
        Program().CommandForm->ActContScan->setChecked(false);
    });
    stopper.start(8000);
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!ProgramRunning() || stoppedAt >= 0)
            return;
        runSeen = runSeen || Program().ContinuousScanForm->ScanRunning();
        noticeSeen =
            noticeSeen || Program().CommandForm->PanelText(1).startsWith(QStringLiteral("Not enough scans to average"));
        if (splashGoneAt < 0 && Program().CommandForm->Splash() && !Program().CommandForm->Splash()->isVisible())
            splashGoneAt = started.elapsed();
    });
    probe.start(5);
    ASSERT_NO_FATAL_FAILURE(simulated_reader::StartVerifier(
        "[FAST]\nScenario=fast\nOnScans=10\nOffScans=20\nScanInterval=2\n", {QStringLiteral("/S2")}));
    const qint64 startUp = started.elapsed();
    ASSERT_NE(Program().CommandForm->Splash(), nullptr);
    while (stoppedAt < 0)
        QTest::qWait(20);
    probe.stop();
    EXPECT_LT(startUp, 6000);
    EXPECT_TRUE(runSeen);
    EXPECT_TRUE(noticeSeen);
    EXPECT_GE(splashGoneAt, 0) << "the splash went before continuous scanning was switched off";
    Program().ReaderInfoForm->Control().StopPolling();
    SetScanPrompter(nullptr);
}

// README's steps: a fast reader written into Reader.ini and Reset Reader
// (Ctrl+F3). Continuous scanning follows the reader at once, the menu item
// and its key included, and is on as wanted by default; an Exit with no
// choice of the operator's writes no choice into the settings file.
TEST_F(ContinuousScanUser, ResetReaderToAFastReaderBringsTheModeAtOnceAndNoChoiceIsWritten)
{
    ASSERT_NO_FATAL_FAILURE(simulated_reader::StartVerifier());
    TCommandForm &form = *Program().CommandForm;
    QAction *mode = form.Action(TCommand::ContScanMode);
    ASSERT_FALSE(mode->isEnabled()) << "the built-in desk reader is not fast";
    ASSERT_FALSE(form.ActContScan->isEnabled());

    QFile ini(Program().Settings().ReaderSettingsFile());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[SIM1]\nScenario=fast\nAutoScans=0\n");
    ini.close();
    form.ModifierSource = [] { return Qt::KeyboardModifiers(); };
    form.ActResetReader->trigger();
    EXPECT_GE(Program().Session().ActiveReader.FirmwareVers, 0x300);
    EXPECT_TRUE(mode->isEnabled());
    EXPECT_TRUE(form.ActContScan->isEnabled());
    EXPECT_TRUE(form.ActContScan->isChecked());
    EXPECT_TRUE(mode->isChecked());
    EXPECT_TRUE(Program().ContinuousScanForm->isVisible());

    const QString settings = Program().Settings().UserIniPath;
    form.close();
    EXPECT_FALSE(TIniFile(settings).ValueExists(QStringLiteral("Command"), QStringLiteral("ContScan")));
}

// README's recipe word for word: the shipped example copied as Reader.ini,
// Scenario=fast set in its [SIM1] section and nothing else changed, then
// Reset Reader. The reader scans by itself, so a run starts and its result
// comes with no key pressed.
TEST_F(ContinuousScanUser, TheExampleFileWithAFastScenarioGivesAResultWithNoKeyPressed)
{
    ASSERT_NO_FATAL_FAILURE(simulated_reader::StartVerifier());
    Answers answers;
    SetScanPrompter(&answers);
    TCommandForm &form = *Program().CommandForm;

    QFile example(QStringLiteral(QV_SOURCE_DIR "/platform/reader/Reader.ini.example"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QByteArray ini = example.readAll();
    const QByteArray section = "\n[SIM1]\n";
    const qsizetype sim1 = ini.indexOf(section);
    ASSERT_GE(sim1, 0);
    const QByteArray desk = "\nScenario=verifier\n";
    const qsizetype scenario = ini.indexOf(desk, sim1);
    ASSERT_GE(scenario, 0) << "[SIM1] names its scenario";
    ASSERT_EQ(ini.indexOf("\n[", sim1 + 1), -1) << "[SIM1] is the one live section";
    ini.replace(scenario, desk.size(), "\nScenario=fast\n");
    QFile reader(Program().Settings().ReaderSettingsFile());
    ASSERT_TRUE(reader.open(QIODevice::WriteOnly));
    reader.write(ini);
    reader.close();

    RunSeen run;
    form.ModifierSource = [] { return Qt::KeyboardModifiers(); };
    form.ActResetReader->trigger();
    ASSERT_TRUE(Program().Session().ContScanButtonDown);
    EXPECT_TRUE(WaitFor([&run] { return run.seen; }, 10000)) << "the reader never scanned by itself";
    ASSERT_TRUE(WaitFor(
        [] { return simulated_reader::Count() >= 10 && !Program().ContinuousScanForm->ScanRunning(); }, 20000));
    EXPECT_EQ(CountedTextToString(*tessera_data()->views[0].text), u"5901234123457");
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join(u'\n').toStdString();
    Program().ContinuousScanForm->RequestStop();
    Program().ReaderInfoForm->Control().StopPolling();
    Program().CommandForm->ActContScan->setChecked(false);
    SetScanPrompter(nullptr);
}

// With "Retrigger" the next run empties the store, and nobody is there to
// be asked: a result nobody saved is kept in the operator's folder of
// unsaved sets first, and the runs go on. When it cannot be kept (a file
// stands where the folder goes), the result stays on show, the repeat ends
// and the status bar says why; no box waits either way.
TEST_F(ContinuousScanUser, ARetriggeredRunKeepsEachResultNobodySavedAndGoesOn)
{
    const QString folder = UnsavedSetsFolder().chopped(1);
    for (const bool keepable : {true, false}) {
        SCOPED_TRACE(keepable ? "kept" : "a file where the folder goes");
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        if (!keepable) {
            ASSERT_NO_FATAL_FAILURE(WriteFile(folder, "x"));
        }
        ASSERT_NO_FATAL_FAILURE(Start(20, 10));
        Answers answers;
        SetScanPrompter(&answers);
        Program().ContinuousScanForm->CBRetrigger->setChecked(true);
        int averaged = 0;
        {
            const ResultsCounted results([&averaged](int count) {
                averaged = count;
                if (count >= 3)
                    Program().ContinuousScanForm->CBRetrigger->setChecked(false);
            });
            Program().ContinuousScanForm->BStartStop->click();
        }
        EXPECT_TRUE(answers.questions.isEmpty()) << answers.questions.join(u'|').toStdString();
        EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join(u'|').toStdString();
        EXPECT_EQ(averaged, keepable ? 3 : 1);
        EXPECT_GE(simulated_reader::Count(), 10) << "the last result is on show";
        EXPECT_EQ(Program().ContinuousScanForm->BStartStop->text(), u"Start");
        if (keepable) {
            const QStringList kept = QDir(folder).entryList(QDir::Files);
            EXPECT_EQ(kept.size(), 2);
            for (const QString &name : kept) {
                char extra[65536];
                unsigned length = sizeof extra;
                const QString file = folder + u'/' + name;
                ASSERT_EQ(tessera_load(QFile::encodeName(file).constData(), &length, extra), 0) << file.toStdString();
                EXPECT_GE(tessera_data()->count, 10);
                EXPECT_EQ(CountedTextToString(*tessera_data()->views[0].text), u"5901234123457");
            }
        } else {
            EXPECT_EQ(Program().CommandForm->PanelText(1),
                      QStringLiteral("Scans not saved stay: The folder %1 cannot be made or opened: Not a directory")
                          .arg(folder));
        }
        Program().CommandForm->ActContScan->setChecked(false);
        SetScanPrompter(nullptr);
        simulated_reader::StopVerifier();
    }
}

// With "Automatically clear scans" the reader's next pass starts a run over
// a result on show: nobody is asked, the result nobody saved is kept first,
// and the runs go on.
TEST_F(ContinuousScanUser, WithAutoclearTheNextPassKeepsAResultNobodySavedAndRuns)
{
    const QString folder = UnsavedSetsFolder().chopped(1);
    ASSERT_NO_FATAL_FAILURE(simulated_reader::StartVerifier(kScanningReader));
    Answers answers;
    SetScanPrompter(&answers);
    Program().Settings().Autoclear = true;
    const ResultsCounted results;
    EXPECT_TRUE(WaitFor([&results] { return results.count >= 3; }, 20000)) << results.count;
    Program().ContinuousScanForm->RequestStop();
    Program().ReaderInfoForm->Control().StopPolling();
    Program().CommandForm->ActContScan->setChecked(false);
    SetScanPrompter(nullptr);
    EXPECT_TRUE(answers.questions.isEmpty()) << answers.questions.join(u'|').toStdString();
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join(u'|').toStdString();
    EXPECT_GE(QDir(folder).entryList(QDir::Files).size(), 2);
}
