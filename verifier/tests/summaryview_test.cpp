// The summary view's plug-in tabs and its mouse and keys, on a scanned
// EAN-13 with plug-ins that the test plays.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>

#include "DispBar.h"
#include "scanroad_fixture.h"
#include "structure.h"
#include "summary.h"

namespace {

// One recorded call of the plug-in runner, kept so a test can check whether the call asked for
// display and what earlier result it was handed as input.
struct RunCall {
    QString name;
    bool display;
    TPluginRun input;
};

// Stands in for the plug-in "Fake": its runner records each call in calls and replies with the
// next entry of answers.
class SummaryView : public ScanRoadFixture {
protected:
    // Kept in call order, so index 0 is the run made by the scan and index 1 is a later More Info
    // run.
    QList<RunCall> calls;
    // The plug-in "Fake" answers with the next of these results.
    QList<TPluginRun> answers;
    // Must be called before Scan(), so that the scan's plug-in run already goes through this
    // runner. enabled sets Fake's switch in the settings.
    void StartWithPlugin(bool enabled)
    {
        StartWith(true);
        Program().Settings().PluginNames = {QStringLiteral("Fake")};
        Program().Settings().PluginEnabled.insert(QStringLiteral("Fake"), enabled);
        // Every call is recorded, whatever its name. Once answers is used up, the runner returns a
        // default TPluginRun.
        Program().Session().PluginResults().Runner = [this](const QString &name, const QByteArray &, int, bool display,
                                                            const TPluginRun &input) {
            calls.append({name, display, input});
            return answers.isEmpty() ? TPluginRun{} : answers.takeFirst();
        };
        Program().CommandForm->SetAverageOver(1);
    }
};

} // namespace

// The image index of a result tab, traced from the cases. Tab 0 gives 3, whatever item 0 holds.
// Tabs 1 to 3 follow their item's Result: -1 gives 0, 2 gives 1 and 0 gives 2. Tab 4, past the
// last item, and tab -1 both give 4.
TEST(SummaryRules, ResultTabImages)
{
    const QList<TPluginResultItem> items = {{QStringLiteral("EAN-13"), {}, 0, {}},
                                            {QStringLiteral("A"), {}, -1, {}},
                                            {QStringLiteral("B"), {}, 2, {}},
                                            {QStringLiteral("C"), {}, 0, {}}};
    const struct {
        int tab, image;
    } cases[] = {{0, 3}, {1, 0}, {2, 1}, {3, 2}, {4, 4}, {-1, 4}};
    for (const auto &c : cases)
        EXPECT_EQ(TSummaryForm::ResultImageIndex(c.tab, items), c.image) << c.tab;
}

TEST_F(SummaryView, MoreInfoRunsThePluginAgainWithItsWindow)
{
    StartWithPlugin(true);
    // The first answer serves the scan's run and the second serves the More Info run.
    answers = {{1, QStringLiteral("Fake & check"), QStringLiteral("out")}, {-1, QStringLiteral("Fake said more"), QStringLiteral("out2")}};
    Scan();
    // Two items: the decoded EAN-13 entry and Fake's result.
    ASSERT_EQ(Program().Session().PluginResults().Items().size(), 2);
    // The tab shows "&&" so that Qt draws a literal ampersand instead of taking "&" as a shortcut
    // marker.
    EXPECT_EQ(Program().SummaryForm->TCResults->tabText(1), QStringLiteral("Fake && check"));
    ASSERT_EQ(calls.size(), 1);
    // The run made by the scan does not ask the plug-in to display anything.
    EXPECT_FALSE(calls[0].display);

    Program().SummaryForm->TCResults->setCurrentIndex(1);
    EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("out"));
    // More Info reruns the current tab's plug-in with display on and hands it that tab's stored
    // result. The reply then replaces the item's Result, the tab text and the panel text, and its
    // -1 maps to image 0.
    Program().SummaryForm->BMoreInfo->click();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[1].display);
    EXPECT_EQ(calls[1].input.Output, QStringLiteral("out"));
    EXPECT_EQ(calls[1].input.Description, QStringLiteral("Fake & check"));
    EXPECT_EQ(Program().Session().PluginResults().Items()[1].Result, -1);
    EXPECT_EQ(Program().SummaryForm->TCResults->tabText(1), QStringLiteral("Fake said more"));
    EXPECT_EQ(Program().SummaryForm->PanBarCode->text(), QStringLiteral("out2"));
    EXPECT_EQ(TSummaryForm::ResultImageIndex(1, Program().Session().PluginResults().Items()), 0);
}

// The disabled check comes first. If the operator declines, nothing runs; if they accept, the
// plug-in is enabled and run. A plug-in that is enabled but missing from PluginNames gets a
// message instead and is not run.
TEST_F(SummaryView, MoreInfoForAPluginThatIsGoneOrDisabled)
{
    StartWithPlugin(true);
    answers = {{1, QStringLiteral("Fake check"), QStringLiteral("out")}};
    Scan();
    Program().SummaryForm->TCResults->setCurrentIndex(1);

    Program().Settings().PluginEnabled.insert(QStringLiteral("Fake"), false);
    prompter.answer = false;
    Program().SummaryForm->BMoreInfo->click();
    EXPECT_EQ(prompter.questions.last(), QStringLiteral("Plugin \"Fake\" has been disabled. It must be enabled to display "
                                                        "more information. Do you want to enable it now?"));
    EXPECT_EQ(calls.size(), 1);
    prompter.answer = true;
    Program().SummaryForm->BMoreInfo->click();
    EXPECT_TRUE(Program().Settings().PluginEnabled.value(QStringLiteral("Fake")));
    EXPECT_EQ(calls.size(), 2);

    // Fake is still enabled here, so only the missing name stops the run.
    Program().Settings().PluginNames.clear();
    Program().SummaryForm->BMoreInfo->click();
    EXPECT_EQ(prompter.messages.last(), QStringLiteral("Plugin \"Fake\" has not been installed on this system. There is "
                                                       "no more information to display"));
    EXPECT_EQ(calls.size(), 2);
}

// Fake is disabled, so the scan leaves only the EAN-13 entry among the plug-in results.
TEST_F(SummaryView, MouseAndKeys)
{
    StartWithPlugin(false);
    Scan();
    // The right button names the control in the hint panel.
    Q_EMIT Program().SummaryForm->SBGainAv->MouseDown(Program().SummaryForm->SBGainAv, Qt::RightButton, Qt::NoModifier,
                                                      QPoint());
    // Panel 0 of the command form receives the control's objectName.
    EXPECT_EQ(Program().CommandForm->PanelText(0), Program().SummaryForm->SBGainAv->objectName());
    // The left button on a structure bar opens the structure view.
    EXPECT_FALSE(Program().StructureForm->isVisible());
    Q_EMIT Program().SummaryForm->SBStructThis->MouseDown(Program().SummaryForm->SBStructThis, Qt::LeftButton,
                                                          Qt::NoModifier, QPoint());
    EXPECT_TRUE(Program().StructureForm->isVisible());

    // Shift+Alt+F4 shows the result lists and hides them again.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F4, Qt::ShiftModifier | Qt::AltModifier);
    QApplication::sendEvent(Program().SummaryForm, &key);
    ASSERT_TRUE(Program().SummaryForm->PHidden->isVisibleTo(Program().SummaryForm));
    ASSERT_EQ(Program().SummaryForm->LBPluginResults->count(), 1);
    EXPECT_EQ(Program().SummaryForm->LBPluginResults->item(0)->text(), QStringLiteral("EAN-13=5901234123457"));
    QApplication::sendEvent(Program().SummaryForm, &key);
    EXPECT_FALSE(Program().SummaryForm->PHidden->isVisibleTo(Program().SummaryForm));
}
