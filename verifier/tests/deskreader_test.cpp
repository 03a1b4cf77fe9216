// The verifier with the built-in simulated reader as a new operator meets
// it: real message boxes, the reader poll running, scans taken with Get Scan.
// A full store refuses a scan once, and nothing the reader sees while a
// question is open comes back as a string of further questions.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

#include "calibrate.h"
#include "commandtable.h"
#include "contscandisplay.h"
#include "settings_fixture.h"
#include "simulated_reader.h"
#include "summary.h"

namespace {

// Answers every message box with OK once it has been open for holdMs, and
// records each box's text and the most boxes open at once.
class BoxAnswerer {
public:
    explicit BoxAnswerer(int holdMs) : holdMs_(holdMs)
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }
    QStringList texts;
    int mostOpen = 0;
    // Runs once a box has been answered, with the box's place in texts.
    std::function<void(int)> onAnswered;

private:
    void Look()
    {
        const auto boxes = QApplication::topLevelWidgets();
        int open = 0;
        QMessageBox *top = nullptr;
        for (QWidget *w : boxes)
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                ++open;
                top = box;
            }
        mostOpen = std::max(mostOpen, open);
        if (!top) {
            current_ = nullptr;
            return;
        }
        if (top != current_) {
            current_ = top;
            texts << top->text();
            shown_.start();
        }
        if (shown_.elapsed() >= holdMs_) {
            // OK, else Yes (Clear's question for scans not saved).
            QAbstractButton *ok = top->button(QMessageBox::Ok) ? top->button(QMessageBox::Ok) : top->button(QMessageBox::Yes);
            current_ = nullptr;
            const int answered = static_cast<int>(texts.size()) - 1;
            if (ok)
                ok->click();
            else
                top->reject();
            if (onAnswered)
                onAnswered(answered);
        }
    }
    int holdMs_;
    QTimer timer_;
    QMessageBox *current_ = nullptr;
    QElapsedTimer shown_;
};

class DeskReader : public SettingsFolders {
protected:
    void TearDown() override { simulated_reader::StopVerifier(); }
    static void Start(const QByteArray &readerIni = {}) { simulated_reader::StartVerifier(readerIni); }
    static int Count() { return simulated_reader::Count(); }
};

TEST_F(DeskReader, ElevenScansAskedForTheEleventhRefusedOnceThenClearAndClose)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Program().Session().AverageOver(), 10);
    BoxAnswerer answerer(300);
    for (int k = 1; k <= 10; ++k) {
        Program().CommandForm->ActGetScan->trigger();
        ASSERT_EQ(Count(), k) << answerer.texts.join(u'\n').toStdString();
    }
    EXPECT_TRUE(answerer.texts.isEmpty());
    EXPECT_EQ(Program().CommandForm->PanelText(2), QStringLiteral("Ready to scan"));

    Program().CommandForm->ActGetScan->trigger();
    EXPECT_EQ(answerer.texts, QStringList{QStringLiteral("You must clear this scan before you can scan another code")});
    EXPECT_EQ(Program().CommandForm->PanelText(2), QStringLiteral("Max scans reached"));
    // The desk reader scans only when asked: longer than its own scan
    // interval passes without another question.
    QTest::qWait(2500);
    EXPECT_EQ(answerer.texts.size(), 1);
    EXPECT_EQ(answerer.mostOpen, 1);
    EXPECT_EQ(Count(), 10);

    // Clear asks first: the scans were not saved.
    ASSERT_TRUE(Program().CommandForm->ActClear->isEnabled());
    Program().CommandForm->ActClear->trigger();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(answerer.texts.value(1), QStringLiteral("The scans have not been saved. Clear all scans?"));
    EXPECT_TRUE(Program().CommandForm->close());
    EXPECT_FALSE(Program().CommandForm->isVisible());
    EXPECT_EQ(answerer.texts.size(), 2);
}

// A reader that scans by itself: what it delivers while a question is open
// is dropped, and after the answer the store has not grown.
TEST_F(DeskReader, ScansWhileAModalQuestionIsOpenAreDropped)
{
    ASSERT_NO_FATAL_FAILURE(Start("[SIM1]\nScenario=verifier\nAutoScans=5\nScanInterval=60\n"));
    BoxAnswerer answerer(600);
    // A question of the operator's own making, outside any scan.
    QTimer::singleShot(0, [] { ScanPrompter().Message(QStringLiteral("Paused")); });
    QTest::qWait(900);
    EXPECT_EQ(answerer.texts, QStringList{QStringLiteral("Paused")});
    EXPECT_EQ(answerer.mostOpen, 1);
    // The reader's five scans fell inside the question and are gone.
    QTest::qWait(300);
    EXPECT_EQ(Count(), 0);
    // Asked now, it scans, and the scan is taken.
    Program().CommandForm->ActGetScan->trigger();
    EXPECT_EQ(Count(), 1);
}

// Get Scan pressed while the window still works on a scan (here while the
// plug-ins run on the complete code) is dropped without a message.
TEST_F(DeskReader, GetScanDuringAScanIsDropped)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Program().CommandForm->SetAverageOver(1);
    Program().Settings().PluginNames = {QStringLiteral("Impatient")};
    Program().Settings().PluginEnabled.insert(QStringLiteral("Impatient"), true);
    int runs = 0;
    Program().Session().PluginResults().Runner = [&](const QString &, const QByteArray &, int, bool,
                                                     const TPluginRun &) {
        ++runs;
        Program().CommandForm->ActGetScan->trigger();
        return TPluginRun{};
    };
    BoxAnswerer answerer(50);
    Program().CommandForm->ActGetScan->trigger();
    QTest::qWait(200);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(answerer.texts, QStringList());
}

// A fast reader that scans without end, the averaging count at 10 and
// "Automatically clear scans" off, as a new operator has it: the eleventh
// scan is refused in the status bar, with no box (nobody asked for it),
// and a menu command comes through while the reader scans on.
TEST_F(DeskReader, AFastReadersRefusalsLeaveTheMenusInReach)
{
    ASSERT_NO_FATAL_FAILURE(Start("[SIM1]\nScenario=fast\nOnScans=10\nOffScans=20\n"));
    // Continuous scanning off, as the operator switches it.
    if (Program().CommandForm->ActContScan->isChecked())
        Program().CommandForm->ActContScan->trigger();
    ASSERT_FALSE(Program().Session().ContScanButtonDown);
    QMenu *edit = Program().CommandForm->findChild<QMenu *>(QStringLiteral("MEdit"));
    ASSERT_NE(edit, nullptr);

    const QString refusal = QStringLiteral("You must clear this scan before you can scan another code");
    BoxAnswerer answerer(300);
    QElapsedTimer waited;
    waited.start();
    // Generous bounds: this is no benchmark of the window.
    while (Program().CommandForm->PanelText(1) != refusal && waited.elapsed() < 20000)
        QTest::qWait(20);
    ASSERT_EQ(Program().CommandForm->PanelText(1), refusal);
    EXPECT_TRUE(answerer.texts.isEmpty()) << answerer.texts.join(u'|').toStdString();
    EXPECT_EQ(Count(), 10);

    // The operator goes for Edit > Clear: its question comes at once.
    QElapsedTimer sinceClick;
    edit->popup(Program().CommandForm->mapToGlobal(QPoint(20, 20)));
    QTimer::singleShot(150, [&] {
        QAction *clear = Program().CommandForm->Action(TCommand::Clear);
        if (edit->isVisible()) {
            sinceClick.start();
            QTest::mouseClick(edit, Qt::LeftButton, {}, edit->actionGeometry(clear).center());
        }
    });
    qint64 questionAfterMs = -1;
    answerer.onAnswered = [&](int) {
        if (questionAfterMs < 0 && sinceClick.isValid())
            questionAfterMs = sinceClick.elapsed();
    };
    waited.restart();
    while (questionAfterMs < 0 && waited.elapsed() < 20000)
        QTest::qWait(20);
    EXPECT_EQ(answerer.texts, QStringList{QStringLiteral("The scans have not been saved. Clear all scans?")});
    // Answered after the box's own 300 ms: the question came within a second.
    EXPECT_GE(questionAfterMs, 0);
    EXPECT_LT(questionAfterMs, 1300);
    EXPECT_EQ(answerer.mostOpen, 1);
    Program().ReaderInfoForm->Control().StopPolling();
}

// Continuous scanning turned off while the fast reader scans on, with a
// run's result on show: the scans the full set refuses say so in the
// status bar, never in a box (nobody asked for them).
TEST_F(DeskReader, AFullSetsRefusalIsSaidOnceWhileTheReaderScansOn)
{
    ASSERT_NO_FATAL_FAILURE(Start("[SIM1]\nScenario=fast\n"));
    ASSERT_TRUE(Program().Session().ContScanButtonDown);
    QElapsedTimer waited;
    waited.start();
    while ((Count() < 10 || Program().ContinuousScanForm->ScanRunning()) && waited.elapsed() < 20000)
        QTest::qWait(20);
    const int result = Count();
    ASSERT_GE(result, 10) << "no run's result";
    Program().CommandForm->ActContScan->trigger();
    ASSERT_FALSE(Program().Session().ContScanButtonDown);

    QStringList progress;
    Program().CommandForm->PanelObserver = [&progress](int panel, const QString &text) {
        if (panel == 2)
            progress << text;
    };
    BoxAnswerer answerer(100);
    // Twenty scans of the symbol and ten of paper come every 0.6 s or so:
    // some five passes.
    QTest::qWait(3500);
    EXPECT_TRUE(answerer.texts.isEmpty()) << answerer.texts.join(u'|').toStdString();
    EXPECT_EQ(Program().CommandForm->PanelText(1),
              QStringLiteral("You must clear this scan before you can scan another code"));
    EXPECT_GE(progress.count(QStringLiteral("Max scans reached")), 2) << progress.join(u'|').toStdString();
    EXPECT_EQ(Program().CommandForm->PanelText(2), QStringLiteral("Max scans reached"));
    EXPECT_EQ(Count(), result);
    Program().ReaderInfoForm->Control().StopPolling();
    Program().CommandForm->PanelObserver = nullptr;
}

// The calibration window is where the calibration scans are taken, with a
// desk reader too: its Get Scan button has the focus, and G, Ctrl+G and the
// button scan; the window is centred, clear of the main window's bars.
TEST_F(DeskReader, CalibrationScansAreTakenFromTheCalibrationWindow)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    BoxAnswerer answerer(50);
    Program().CommandForm->Action(TCommand::Calibrate)->trigger();
    ASSERT_TRUE(Program().CalibrateForm->isVisible());
    Program().CalibrateForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Program().CalibrateForm));
    EXPECT_EQ(QApplication::focusWidget(), Program().CalibrateForm->BGetScan);
    const QRect screen = Program().CalibrateForm->screen()->availableGeometry();
    EXPECT_LE((Program().CalibrateForm->geometry().center() - screen.center()).manhattanLength(), 4);
    EXPECT_FALSE(Program().CalibrateForm->geometry().intersects(Program().CommandForm->frameGeometry()));

    QTest::keyClick(Program().CalibrateForm->BGetScan, Qt::Key_G);
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(Program().CalibrateForm->OKBtn->isEnabled());
    QTest::keyClick(Program().CalibrateForm->BGetScan, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(Count(), 2);
    Program().CalibrateForm->BGetScan->click();
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(Program().CalibrateForm->EMin->text(), QStringLiteral("3"));
    EXPECT_TRUE(answerer.texts.isEmpty()) << answerer.texts.join(u'|').toStdString();
    Program().CalibrateForm->CancelBtn->click();
    EXPECT_FALSE(Program().CalibrateForm->isVisible());
}

} // namespace
