// Continuous scanning as the operator starts it: the verifier finds the
// simulated fast reader of Reader.ini, the continuous-scan button shows the
// window, Start runs the engine and Stop ends it.
#include <QAction>
#include <QPushButton>
#include <QTimer>

#include <QCheckBox>

#include "Tessera.h"
#include "commandtable.h"
#include "scanroad.h"
#include "contscandisplay.h"
#include "settings_fixture.h"
#include "simulated_reader.h"

class ContinuousScanUser : public SettingsFolders {
protected:
    void Start(int onScans, int offScans)
    {
        const QByteArray ini = QByteArrayLiteral("[FAST]\nScenario=fast\nAutoScans=0\nScanInterval=0\nGetScanTimeout=50\n")
                               + "OnScans=" + QByteArray::number(onScans) + "\nOffScans=" + QByteArray::number(offScans) + "\n";
        ASSERT_NO_FATAL_FAILURE(simulated_reader::StartVerifier(ini));
        ASSERT_TRUE(CommandForm->ActContScan->isEnabled());
        // The button is down from the last session: up and down again, as
        // the operator brings the window.
        if (CommandForm->ActContScan->isChecked())
            CommandForm->ActContScan->trigger();
        CommandForm->ActContScan->trigger();
        ASSERT_TRUE(ContinuousScanForm->isVisible());
    }
    void TearDown() override { simulated_reader::StopVerifier(); }
};

TEST_F(ContinuousScanUser, StartRunsAndTheViewsShowTheAverage)
{
    ASSERT_NO_FATAL_FAILURE(Start(20, 10));
    ContinuousScanForm->BStartStop->click();
    EXPECT_FALSE(ContinuousScanForm->ScanRunning());
    EXPECT_EQ(ContinuousScanForm->BStartStop->text(), u"Start");
    ASSERT_GE(simulated_reader::Count(), 10);
    EXPECT_EQ(CountedTextToString(*tessera_data()->views[0].text), u"5901234123457");
    EXPECT_EQ(CommandForm->ScanPosition, simulated_reader::Count());
    EXPECT_TRUE(CommandForm->Action(TCommand::Clear)->isEnabled());
}

TEST_F(ContinuousScanUser, StopEndsARunWithoutAverage)
{
    ASSERT_NO_FATAL_FAILURE(Start(1000000, 0));
    bool runningSeen = false, clearEnabled = true, loadEnabled = true;
    QTimer::singleShot(0, ContinuousScanForm, [&] {
        runningSeen = ContinuousScanForm->ScanRunning();
        clearEnabled = CommandForm->Action(TCommand::Clear)->isEnabled();
        loadEnabled = CommandForm->Action(TCommand::Load)->isEnabled();
        EXPECT_EQ(ContinuousScanForm->BStartStop->text(), u"Stop");
        ContinuousScanForm->BStartStop->click();
    });
    ContinuousScanForm->BStartStop->click();
    EXPECT_TRUE(runningSeen);
    EXPECT_FALSE(clearEnabled) << "nothing changes the store under a run";
    EXPECT_FALSE(loadEnabled);
    EXPECT_FALSE(ContinuousScanForm->ScanRunning());
    EXPECT_EQ(simulated_reader::Count(), 0);
    EXPECT_EQ(ContinuousScanForm->BStartStop->text(), u"Start");
}

// With "Retrigger" the runs repeat; the button reads Stop through all of
// them, and Stop ends the repeat, not only the run under way.
TEST_F(ContinuousScanUser, StopEndsTheRetriggeredRuns)
{
    ASSERT_NO_FATAL_FAILURE(Start(20, 10));
    ContinuousScanForm->CBRetrigger->setChecked(true);
    int averaged = 0;
    const auto refresh = ViewHooks().RefreshPluginGrid;
    ViewHooks().RefreshPluginGrid = [&] {
        ++averaged;
        if (refresh)
            refresh();
    };
    QString captionInSecondRun;
    int averagedAtStop = -1;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A stop that is not kept would repeat without end: end it here.
        if (averaged >= 3)
            ContinuousScanForm->CBRetrigger->setChecked(false);
        if (averaged >= 1 && ContinuousScanForm->ScanRunning() && averagedAtStop < 0) {
            captionInSecondRun = ContinuousScanForm->BStartStop->text();
            averagedAtStop = averaged;
            ContinuousScanForm->BStartStop->click();
        }
    });
    poll.start();
    ContinuousScanForm->BStartStop->click();
    poll.stop();
    ViewHooks().RefreshPluginGrid = refresh;
    EXPECT_EQ(averagedAtStop, 1);
    EXPECT_EQ(averaged, 1) << "no run after the stop";
    EXPECT_EQ(captionInSecondRun, u"Stop");
    EXPECT_FALSE(ContinuousScanForm->ScanRunning());
    EXPECT_EQ(ContinuousScanForm->BStartStop->text(), u"Start");
    EXPECT_TRUE(CommandForm->Action(TCommand::Load)->isEnabled());
}
