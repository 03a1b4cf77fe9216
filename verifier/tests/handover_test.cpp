// A later start's file as the running verifier's window takes it: through
// the real instance socket from the built program, never in the middle of
// what the window is doing (the calibration window, the print dialog, the
// exit question), and loaded once the window is idle.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPrintDialog>
#include <QTimer>

#include "SingleInstance.h"
#include "calibrate.h"
#include "later_start.h"
#include "scanroad_fixture.h"
#include "scansession.h"

namespace {

class HandOver : public ScanRoadFixture {
protected:
    // The window serves later starts as the program's does; a scan nobody
    // saved is in the store.
    void StartServing()
    {
        ASSERT_NO_FATAL_FAILURE(StartWith(true));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/report_generator/tests/data/ean.scn"), file));
        // In the test's runtime folder, known once the fixture has set it.
        instance = std::make_unique<TSingleInstance>();
        ASSERT_EQ(instance->Claim({}), TSingleInstance::Outcome::First);
        Program().CommandForm->ServeLaterStarts(*instance);
    }
    void TearDown() override
    {
        if (later && later->state() != QProcess::NotRunning) {
            later->kill();
            later->waitForFinished(5000);
        }
        instance.reset();
        ScanRoadFixture::TearDown();
    }
    // A later start hands the file over; true once it has ended, what it
    // said in laterErrors.
    bool HandTheFileOver()
    {
        later = StartLaterVerifier({QStringLiteral("/S3"), file});
        const bool ended = RunEventsUntil([this] { return later->state() == QProcess::NotRunning; }, 20000);
        LaterStartErrors(*later, laterErrors);
        return ended && later->exitStatus() == QProcess::NormalExit && later->exitCode() == 0;
    }
    QString Shown() const { return Program().Session().CurrentScanFile(); }
    bool Loaded() const { return Shown() == file; }

    const QString file = Path("handed.scn");
    std::unique_ptr<TSingleInstance> instance;
    std::unique_ptr<QProcess> later;
    QString laterErrors;
};

}  // namespace

// The calibration window takes the reader's scans as its own: a file
// loaded meanwhile would stand in their place, and its OK would judge the
// file's scans as the reader's calibration.
TEST_F(HandOver, AFileWaitsWhileTheCalibrationWindowIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(StartServing());
    Program().CommandForm->Calibrate();
    ASSERT_TRUE(Program().CalibrateForm->isVisible());
    Scan();
    ASSERT_EQ(Count(), 1);

    ASSERT_TRUE(HandTheFileOver()) << laterErrors.toStdString();
    EXPECT_TRUE(laterErrors.contains(QStringLiteral(
        "The verifier that runs takes this command line once it is idle; now the calibration window is open.")))
        << laterErrors.toStdString();
    RunEventsUntil([this] { return Loaded(); }, 1000);
    EXPECT_FALSE(Loaded());
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Program().CommandForm->PanelText(1),
              QStringLiteral("\"%1\" opens once the verifier is idle: the calibration window is open").arg(file));

    Program().CalibrateForm->CancelBtnClick();
    EXPECT_TRUE(RunEventsUntil([this] { return Loaded(); }, 5000));
}

// The print dialog prints the set it was opened for: a file handed over
// meanwhile is loaded once it has closed.
TEST_F(HandOver, AFileWaitsUnderThePrintDialog)
{
    ASSERT_NO_FATAL_FAILURE(StartServing());
    Program().Settings().PrintReport = true;
    Scan();
    bool handedUnder = false, loadedUnder = true, printed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog || handedUnder)
            return;
        handedUnder = true;
        HandTheFileOver();
        RunEventsUntil([this] { return Loaded(); }, 1000);
        loadedUnder = Loaded();
        dialog->reject();
    });
    watch.start(50);
    QTimer::singleShot(0, [&] {
        Program().CommandForm->ActPrint->trigger();
        printed = true;
    });
    ASSERT_TRUE(RunEventsUntil([&] { return printed; }, 40000));
    ASSERT_TRUE(handedUnder);
    EXPECT_TRUE(laterErrors.contains(QStringLiteral("now a dialog is open."))) << laterErrors.toStdString();
    EXPECT_FALSE(loadedUnder);
    EXPECT_TRUE(RunEventsUntil([this] { return Loaded(); }, 5000));
}

namespace {

// The exit question, up while a later start comes.
struct ExitQuestionPrompter : RecordingPrompter {
    std::function<void()> meanwhile;
    TAnswer YesNoCancel(const QString &text) override
    {
        questions << text;
        if (meanwhile)
            meanwhile();
        return TAnswer::Cancel;
    }
};

}  // namespace

// A window whose exit question is up is on its way out: a later start does
// not leave its file there (to be loaded under the question, or lost with
// the window), but runs as a verifier of its own and says why.
TEST_F(HandOver, ALaterStartRunsBesideAWindowThatIsClosing)
{
    ASSERT_NO_FATAL_FAILURE(StartServing());
    ExitQuestionPrompter asking;
    SetScanPrompter(&asking);
    Scan();
    const QString beside = QStringLiteral("Runs beside another verifier of this user, which is closing.");
    asking.meanwhile = [&] {
        later = StartLaterVerifier({QStringLiteral("/S3"), file});
        RunEventsUntil([&] { return LaterStartErrors(*later, laterErrors).contains(beside); }, 20000);
    };
    bool closed = true, done = false;
    QTimer::singleShot(0, [&] {
        closed = Program().CommandForm->close();
        done = true;
    });
    ASSERT_TRUE(RunEventsUntil([&] { return done; }, 40000));
    ASSERT_EQ(asking.questions.size(), 1);
    EXPECT_FALSE(closed) << "the question was answered Cancel";
    EXPECT_TRUE(laterErrors.contains(beside)) << laterErrors.toStdString();
    EXPECT_EQ(later->state(), QProcess::Running) << "it runs on its own";
    RunEventsUntil([this] { return Loaded(); }, 1000);
    EXPECT_FALSE(Loaded());
    EXPECT_EQ(Count(), 1);
    SetScanPrompter(&prompter);
}

// Last of all: the box it leaves behind keeps the next scans out for a
// moment. A box a scan brings up (a plug-in's answer to its code) holds a file
// handed over meanwhile: the later start and the status bar name the box
// as what the file waits for, not the scan it came with.
TEST_F(HandOver, AFileWaitingUnderABoxOfAScanNamesTheBox)
{
    ASSERT_NO_FATAL_FAILURE(StartServing());
    Program().CommandForm->ClearScans();
    AnswerCodesWithABox();
    bool handedUnder = false, scanned = false;
    QString panel;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!handedUnder) {
            handedUnder = true;
            HandTheFileOver();
            panel = Program().CommandForm->PanelText(1);
        }
        box->accept();
    });
    watch.start(50);
    // The operator's own scan: one the reader sends by itself shows no box.
    QTimer::singleShot(0, [&] {
        AskedScan();
        scanned = true;
    });
    ASSERT_TRUE(RunEventsUntil([&] { return scanned; }, 40000));
    ASSERT_TRUE(handedUnder) << "no box came with the scan";
    EXPECT_TRUE(laterErrors.contains(QStringLiteral("now a dialog is open."))) << laterErrors.toStdString();
    EXPECT_EQ(panel, QStringLiteral("\"%1\" opens once the verifier is idle: a dialog is open").arg(file));
}
