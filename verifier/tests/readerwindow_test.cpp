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
#include "forms.h"
#include "qt_test_app.h"
#include "reader_sim.h"
#include "readerinfo.h"
#include "scanroad.h"
#include "settings_fixture.h"
#include "test_readers.h"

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
        DestroyVerifierForms();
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
    CreateVerifierForms({"/S3"});
    CommandForm->ModifierSource = [] { return Qt::KeyboardModifiers(); };

    int rows = -1;
    bool activateEnabledBefore = true;
    WhenModal([&](QWidget *modal) {
        ASSERT_EQ(modal, ReaderInfoForm);
        EXPECT_EQ(ReaderInfoForm->windowTitle(), "Reader Info");
        EXPECT_EQ(ReaderInfoForm->PageIndex(), 0);
        rows = static_cast<int>(ReaderInfoForm->Control().Items().size());
        activateEnabledBefore = ReaderInfoForm->ActivateButton()->isEnabled();
        ReaderInfoForm->Control().Select(1);
        ReaderInfoForm->ActivateButton()->click();
    });
    CommandForm->InitialiseVerifier();

    EXPECT_EQ(rows, 2);
    EXPECT_FALSE(activateEnabledBefore);
    EXPECT_FALSE(ReaderInfoForm->isVisible());
    EXPECT_EQ(ReaderInfoForm->result(), QDialog::Accepted);
    EXPECT_EQ(CommandForm->ActiveReader.SerialNumber, 0x2222);
    EXPECT_EQ(messages.shown, QStringList{"Reader 2222 has not been calibrated"});
    EXPECT_TRUE(CommandForm->ActCalibrate->isEnabled());
    EXPECT_EQ(ReaderInfoForm->DetailText(0), "2222");
    EXPECT_TRUE(ReaderInfoForm->Control().PollTimer().isActive());
}

TEST_F(Windows, StartUpActivatesTheOnlyReaderWithoutAWindow)
{
    qv::reader_sim::set_test_readers({Reader("COM1", 0x100, 0x1A2B)});
    KeepMessages();
    CreateVerifierForms({"/S3"});
    CommandForm->ModifierSource = [] { return Qt::KeyboardModifiers(); };
    CommandForm->InitialiseVerifier();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(CommandForm->ActiveReader.SerialNumber, 0x1A2B);
    EXPECT_EQ(CommandForm->PanelText(1), "Reader 1A2B activated");
    // The simulated reader's record holds no calibration.
    EXPECT_EQ(messages.shown, QStringList{"Reader 1A2B has not been calibrated"});
    EXPECT_TRUE(CommandForm->isVisible());
    EXPECT_TRUE(CommandForm->windowTitle().startsWith("Qelvar Linear Verifier "));

    // Reset Reader activates the chosen reader again; with Shift the window opens.
    CommandForm->ResetReader(false);
    EXPECT_EQ(CommandForm->PanelText(2), "Ready to scan");
    bool shown = false;
    WhenModal([&](QWidget *modal) {
        shown = modal == ReaderInfoForm;
        ReaderInfoForm->reject();
    });
    CommandForm->ModifierSource = [] { return Qt::KeyboardModifiers(Qt::ShiftModifier); };
    CommandForm->ActResetReader->trigger();
    EXPECT_TRUE(shown);
}

TEST_F(Windows, NoReaderAtStartUpShowsTheWindowUnlessAFileWasNamed)
{
    qv::reader_sim::set_test_readers({Reader("COM1", -115, 0)});
    CreateVerifierForms({"/S3"});
    CommandForm->ModifierSource = [] { return Qt::KeyboardModifiers(); };
    QString status;
    WhenModal([&](QWidget *modal) {
        status = ReaderInfoForm->Control().StatusText();
        static_cast<QDialog *>(modal)->reject();
    });
    CommandForm->InitialiseVerifier();
    EXPECT_EQ(status, "No readers found!");
    EXPECT_EQ(CommandForm->PanelText(1), "No readers found!");
    EXPECT_FALSE(CommandForm->ActCalibrate->isEnabled());
}

TEST_F(Windows, SettingsAreReadAtCreationAndWrittenAtTheEnd)
{
    qv::reader_sim::set_test_readers({Reader("COM1", -115, 0)});
    CreateVerifierForms({"/S3", "/P"});
    EXPECT_FALSE(VerifierCommandLine().PrintAndExit);
    EXPECT_EQ(VerifierCommandLine().SplashLevel, 3);
    EXPECT_EQ(CommandForm->AverageOver, 10);
    const QString file = ConfigureDlg->Settings.UserIniPath;
    CommandForm->AverageOverRequest = 4;
    CommandForm->ContScanSetting = false;
    CommandForm->close();
    DestroyVerifierForms();
    const TIniFile ini(file);
    EXPECT_EQ(ini.ReadInteger("Application", "ScanUpTo", 0), 4);
    EXPECT_FALSE(ini.ReadBool("Command", "ContScan", true));
}

TEST_F(Windows, HandedOverCommandLineReplacesTheOwn)
{
    qv::reader_sim::set_test_readers({Reader("COM1", -115, 0)});
    CreateVerifierForms({"/S3"});
    QStringList shown;
    CommandForm->WMOpen({"/S1", "/P", QString()});
    EXPECT_EQ(VerifierCommandLine().SplashLevel, 1);
    EXPECT_FALSE(VerifierCommandLine().PrintAndExit);
    EXPECT_TRUE(CommandForm->isVisible());

    WhenModal([&](QWidget *modal) {
        shown << static_cast<QMessageBox *>(modal)->text();
        static_cast<QDialog *>(modal)->accept();
    });
    CommandForm->WMOpen({Path("missing.scn")});
    EXPECT_EQ(VerifierCommandLine().CommandLineFile, Path("missing.scn"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "The file \"" + Path("missing.scn") + "\" could not be found");

    // A print handed over is the running instance's, which has its
    // operator: it tells in a box, and goes on asking (as on Exit).
    WhenModal([&](QWidget *modal) {
        shown << static_cast<QMessageBox *>(modal)->text();
        static_cast<QDialog *>(modal)->accept();
    });
    CommandForm->WMOpen({Path("missing.scn"), "/P"});
    EXPECT_EQ(shown.size(), 2);
    EXPECT_FALSE(CommandForm->Unattended);
}

TEST_F(Windows, ReaderWindowListStyleAndLog)
{
    qv::reader_sim::set_test_readers({Reader("COM1", 0x100, 0x1111), Reader("COM2", 0x101, 0x2222)});
    CreateVerifierForms({"/S3"});
    TReaderInfoForm &form = *ReaderInfoForm;
    form.show();
    form.Control().EnumerateReaders(true); // visible: nothing is activated
    EXPECT_EQ(CommandForm->ActiveReader.SerialNumber, 0);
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
