// The reader window with the real windows of the program: the choice among
// several readers, the main window's reader commands and start-up.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "IniFiles.h"
#include "commandform.h"
#include "commandline.h"
#include "configure.h"
#include "qt_test_app.h"
#include "reader_sim.h"
#include "readerinfo.h"
#include "scanroad.h"
#include "settings_fixture.h"
#include "test_readers.h"
#include "verifier_program.h"

namespace {

using qv::reader_sim::TestReader;

// Runs the action once the next modal window is up.
void WhenModal(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start();
}

// The messages the verifier gives (such as an activated reader's missing
// calibration), kept in place of message boxes.
struct Messages : TScanPrompter {
    QStringList shown;
    void Message(const QString &text) override { shown << text; }
};

class Windows : public SettingsFolders {
protected:
    void SetUp() override
    {
        SettingsFolders::SetUp();
        qv::reader_sim::clear_test_readers();
    }
    void TearDown() override
    {
        StopProgram();
        reader_stop();
        qv::reader_sim::clear_test_readers();
        SetScanPrompter(nullptr);
    }
    // For tests that activate one of these readers, whose records hold no
    // calibration; the others see the message boxes themselves.
    void KeepMessages() { SetScanPrompter(&messages); }
    Messages messages;
};

TEST_F(Windows, TwoReadersOpenTheReaderWindowAndTheChoiceIsActivated)
{
    qv::reader_sim::set_test_readers({Reader("COM1", 0x100, 0x1111), Reader("COM2", 0x101, 0x2222)});
    KeepMessages();
    StartProgram({"/S3"});
    Program().CommandForm->ModifierSource = [] { return Qt::KeyboardModifiers(); };

    int rows = -1;
    bool activateEnabledBefore = true;
    WhenModal([&](QWidget *modal) {
        ASSERT_EQ(modal, Program().ReaderInfoForm);
        EXPECT_EQ(Program().ReaderInfoForm->windowTitle(), "Reader Info");
        EXPECT_EQ(Program().ReaderInfoForm->PageIndex(), 0);
        rows = static_cast<int>(Program().ReaderInfoForm->Control().Items().size());
        activateEnabledBefore = Program().ReaderInfoForm->ActivateButton()->isEnabled();
        Program().ReaderInfoForm->Control().Select(1);
        Program().ReaderInfoForm->ActivateButton()->click();
    });
    Program().CommandForm->InitialiseVerifier();

    EXPECT_EQ(rows, 2);
    EXPECT_FALSE(activateEnabledBefore);
    EXPECT_FALSE(Program().ReaderInfoForm->isVisible());
    EXPECT_EQ(Program().ReaderInfoForm->result(), QDialog::Accepted);
    EXPECT_EQ(Program().Session().ActiveReader.SerialNumber, 0x2222);
    // Told at the activation without a box (a station may start unattended).
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
    EXPECT_TRUE(Program().CommandForm->ActCalibrate->isEnabled());
    EXPECT_EQ(Program().ReaderInfoForm->DetailText(0), "2222");
    EXPECT_TRUE(Program().ReaderInfoForm->Control().PollTimer().isActive());
}

TEST_F(Windows, StartUpActivatesTheOnlyReaderWithoutAWindow)
{
    qv::reader_sim::set_test_readers({Reader("COM1", 0x100, 0x1A2B)});
    KeepMessages();
    StartProgram({"/S3"});
    Program().CommandForm->ModifierSource = [] { return Qt::KeyboardModifiers(); };
    QStringList told;
    Program().CommandForm->PanelObserver = [&told](int panel, const QString &text) {
        if (panel == 1)
            told << text;
    };
    Program().CommandForm->InitialiseVerifier();
    Program().CommandForm->PanelObserver = nullptr;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Program().Session().ActiveReader.SerialNumber, 0x1A2B);
    EXPECT_EQ(Program().CommandForm->PanelText(1), "Reader 1A2B activated");
    // The simulated reader's record holds no calibration: the status bar
    // says so at the activation, and no box waits.
    EXPECT_TRUE(told.contains("Reader 1A2B has not been calibrated")) << told.join(u'|').toStdString();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'|').toStdString();
    EXPECT_TRUE(Program().CommandForm->isVisible());
    EXPECT_TRUE(Program().CommandForm->windowTitle().startsWith("Qelvar Linear Verifier "));

    // Reset Reader activates the chosen reader again; with Shift the window opens.
    Program().CommandForm->ResetReader(false);
    EXPECT_EQ(Program().CommandForm->PanelText(2), "Ready to scan");
    bool shown = false;
    WhenModal([&](QWidget *modal) {
        shown = modal == Program().ReaderInfoForm;
        Program().ReaderInfoForm->reject();
    });
    Program().CommandForm->ModifierSource = [] { return Qt::KeyboardModifiers(Qt::ShiftModifier); };
    Program().CommandForm->ActResetReader->trigger();
    EXPECT_TRUE(shown);
}

TEST_F(Windows, NoReaderAtStartUpShowsTheWindowUnlessAFileWasNamed)
{
    qv::reader_sim::set_test_readers({Reader("COM1", -115, 0)});
    StartProgram({"/S3"});
    Program().CommandForm->ModifierSource = [] { return Qt::KeyboardModifiers(); };
    QString status;
    WhenModal([&](QWidget *modal) {
        status = Program().ReaderInfoForm->Control().StatusText();
        static_cast<QDialog *>(modal)->reject();
    });
    Program().CommandForm->InitialiseVerifier();
    EXPECT_EQ(status, "No readers found!");
    EXPECT_EQ(Program().CommandForm->PanelText(1), "No readers found!");
    EXPECT_FALSE(Program().CommandForm->ActCalibrate->isEnabled());
}

TEST_F(Windows, SettingsAreReadAtCreationAndWrittenAtTheEnd)
{
    qv::reader_sim::set_test_readers({Reader("COM1", -115, 0)});
    StartProgram({"/S3", "/P"});
    EXPECT_FALSE(VerifierCommandLine().PrintAndExit);
    EXPECT_EQ(VerifierCommandLine().SplashLevel, 3);
    EXPECT_EQ(Program().Session().AverageOver(), 10);
    const QString file = Program().Settings().UserIniPath;
    Program().Session().RememberAverageOver(4);
    // The operator turned continuous scanning off while a fast reader was
    // there: the choice is kept.
    Program().Session().ContScanButtonEnabled = true;
    Program().Session().ChooseContScan(false);
    Program().CommandForm->close();
    StopProgram();
    const TIniFile ini(file);
    EXPECT_EQ(ini.ReadInteger("Application", "ScanUpTo", 0), 4);
    EXPECT_FALSE(ini.ReadBool("Command", "ContScan", true));
}

TEST_F(Windows, HandedOverCommandLineReplacesTheOwn)
{
    qv::reader_sim::set_test_readers({Reader("COM1", -115, 0)});
    StartProgram({"/S3"});
    QStringList shown;
    Program().CommandForm->WMOpen({"/S1", "/P", QString()});
    EXPECT_EQ(VerifierCommandLine().SplashLevel, 1);
    EXPECT_FALSE(VerifierCommandLine().PrintAndExit);
    EXPECT_TRUE(Program().CommandForm->isVisible());

    // A file that is not there: whoever started it may be gone, and the
    // operator here busy; the status bar says so, with no box (a handed
    // print of it too).
    const QString notFound = "The file \"" + Path("missing.scn") + "\" could not be found";
    for (const QStringList &arguments : {QStringList{Path("missing.scn")}, QStringList{Path("missing.scn"), "/P"}}) {
        Program().CommandForm->SetInfoPanel(QString());
        Program().CommandForm->WMOpen(arguments);
        EXPECT_EQ(VerifierCommandLine().CommandLineFile, Path("missing.scn"));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(Program().CommandForm->PanelText(1).endsWith(notFound))
            << Program().CommandForm->PanelText(1).toStdString();
    }
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(Program().CommandForm->Unattended);
}

TEST_F(Windows, ReaderWindowListStyleAndLog)
{
    qv::reader_sim::set_test_readers({Reader("COM1", 0x100, 0x1111), Reader("COM2", 0x101, 0x2222)});
    StartProgram({"/S3"});
    TReaderInfoForm &form = *Program().ReaderInfoForm;
    form.show();
    form.Control().EnumerateReaders(true); // visible: nothing is activated
    EXPECT_EQ(Program().Session().ActiveReader.SerialNumber, 0);
    EXPECT_FALSE(form.IconView());
    form.StyleButton()->click();
    EXPECT_TRUE(form.IconView());
    EXPECT_EQ(form.StyleButton()->text(), "List View");
    form.StyleButton()->click();
    EXPECT_FALSE(form.IconView());
    EXPECT_EQ(form.StyleButton()->text(), "Icon View");
    EXPECT_TRUE(form.Control().LogText().endsWith("    Reader.Enumerate returns 2\r\n"));
    form.close();
}

} // namespace
