// The built "Fieldbook.qmx" through its entries, as hosts call it: in a
// console host (no QApplication: answers without a window) and on a GUI
// host's thread (the "Enter User Data" window, answered by the operator).
#include "plugin_windows.h"
#include "qmx_loader.h"
#include "qt_application.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <thread>

namespace {

// Writes a Fieldbook.ini with CRLF lines: description "Line check", tick boxes A and B (A ticked
// by default and required), and combo box C defaulting to "red". The general part defaults to
// ShowModal=1 and can be replaced by the caller. The path is returned as a std::string for the
// library's C entries.
std::string Settings(const QTemporaryDir &dir, const QByteArray &general = "ShowModal=1\r\n")
{
    const QString path = dir.filePath(QStringLiteral("Fieldbook.ini"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[GeneralInfo]\r\nDescription=Line check\r\n" + general
               + "[CheckBoxes]\r\nA=Label applied\r\nB=Boxed\r\n[DefaultChecked]\r\nA=1\r\n"
                 "[DesiredState]\r\nA=1\r\n[ComboBoxes]\r\nC=Colour\r\n[DefaultComboText]\r\nC=red\r\n");
    return path.toStdString();
}

TEST(FieldbookEntries, ConsoleHostGetsTheAnswersWithoutAWindow)
{
    // Loads the built Fieldbook.qmx library; no QApplication exists yet in this test, so the
    // plug-in has no window to show.
    const qmxtest::QmxLibrary fieldbook("Fieldbook");
    ASSERT_TRUE(fieldbook.has_extended());
    ASSERT_TRUE(fieldbook.has_classic());
    QTemporaryDir dir;
    const std::string ini = Settings(dir);
    EXPECT_EQ(fieldbook.configure(pcaLoadSettings, ini.c_str()), 0);
    // Without a QApplication, the show-dialog action answers 0 without opening anything, and an
    // unknown action such as 3 answers -1.
    EXPECT_EQ(fieldbook.configure(pcaShowDialog, ini.c_str()), 0);
    EXPECT_EQ(fieldbook.configure(3, ini.c_str()), -1);

    // With no window the answer comes at once from the defaults: A is ticked as required, so the
    // result is 1.
    qmxtest::Call call = fieldbook.extended(4, "ABC", "host", "");
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.description, "Line check");
    EXPECT_EQ(call.output, "A=1,B=0,C=\"red\"");
    // A stored answer shown again reads back as stored.
    call = fieldbook.extended(4, "ABC", "host", "A=0,B=1,C=\"say \"\"hi\"\"\"", 1);
    EXPECT_EQ(call.result, -1);
    EXPECT_EQ(call.output, "A=0,B=1,C=\"say \"\"hi\"\"\"");
    // A small buffer: the copy keeps size - 1 characters.
    EXPECT_EQ(fieldbook.extended(4, "ABC", "", "", 0, 8).output, "A=1,B=0");

    // The classic entry always answers -1 with the incompatibility text, whatever it is given.
    const qmxtest::Call classic = fieldbook.classic(4, "ABC", "d", "o", 0);
    EXPECT_EQ(classic.result, -1);
    EXPECT_EQ(classic.description, "Error!");
    EXPECT_EQ(classic.output, "This plugin is not compatible with your current verifier software version.");

    // Reset deletes the settings file, and after that a scan has no definitions and answers an
    // empty output.
    EXPECT_EQ(fieldbook.configure(pcaReset, ini.c_str()), 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(ini)));
    EXPECT_EQ(fieldbook.extended(4, "ABC", "host", "").output, "");
}

TEST(FieldbookEntries, WorkerThreadOfAGuiHostGetsNoWindow)
{
    qv_test::EnsureApplication("fieldbook_plugin_tests");
    const qmxtest::QmxLibrary fieldbook("Fieldbook");
    QTemporaryDir dir;
    const std::string ini = Settings(dir);
    ASSERT_EQ(fieldbook.configure(pcaLoadSettings, ini.c_str()), 0);
    qmxtest::Call call;
    // Even with a QApplication present, a call on a thread other than the GUI thread gets no
    // window and answers from the defaults; the check below finds no top-level widget.
    std::thread worker([&] { call = fieldbook.extended(4, "ABC", "", "", 0); });
    worker.join();
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.output, "A=1,B=0,C=\"red\"");
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

using plugin_windows::Button;

// Finds the shown entry window by its object name through plugin_windows::Shown.
QDialog *FieldbookWindow()
{
    return static_cast<QDialog *>(plugin_windows::Shown(QStringLiteral("TFieldbookForm")));
}

// The window is modal: placed where the settings file says (a file of the
// folder all users share, another operator's), far off the screen or far
// larger than it, it could not be seen or clicked and would hold the host.
// It opens whole on a screen instead.
TEST(FieldbookEntries, AWindowPlacedOffTheScreenByItsFileOpensOnIt)
{
    qv_test::EnsureApplication("fieldbook_plugin_tests");
    const qmxtest::QmxLibrary fieldbook("Fieldbook");
    // The third placement uses the int limits, so Left + Width and Top + Height would overflow if
    // they were added as they stand.
    const std::pair<const char *, QByteArray> places[] = {
        {"far off", "Left=-30000\r\nTop=-30000\r\nWidth=400\r\nHeight=300\r\n"},
        {"far larger", "Left=20000\r\nTop=20000\r\nWidth=20000\r\nHeight=20000\r\n"},
        {"the ends of an int", "Left=2147483647\r\nTop=-2147483648\r\nWidth=-2147483648\r\nHeight=2147483647\r\n"},
    };
    for (const auto &[name, place] : places) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const std::string ini = Settings(dir);
        {
            QFile file(QString::fromStdString(ini));
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("[Position]\r\n" + place);
        }
        ASSERT_EQ(fieldbook.configure(pcaLoadSettings, ini.c_str()), 0);
        QRect placed, room;
        // A zero-delay timer fires inside the modal window's event loop, which runs while
        // extended() blocks. Clicking OK is what lets that call return. An ASSERT failure here
        // only leaves the lambda.
        QTimer::singleShot(0, [&] {
            QDialog *window = FieldbookWindow();
            ASSERT_NE(window, nullptr);
            placed = window->geometry();
            room = window->screen()->availableGeometry();
            Button(window, QStringLiteral("OK"))->click();
        });
        EXPECT_EQ(fieldbook.extended(4, "ABC", "", "", 0).result, 1);
        // The whole frame must lie within the screen's available area, not just its corner.
        EXPECT_TRUE(room.contains(placed))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    }
}

TEST(FieldbookEntries, OperatorAnswersInTheEnterUserDataWindow)
{
    qv_test::EnsureApplication("fieldbook_plugin_tests");
    const qmxtest::QmxLibrary fieldbook("Fieldbook");
    QTemporaryDir dir;
    const std::string ini = Settings(dir);
    ASSERT_EQ(fieldbook.configure(pcaLoadSettings, ini.c_str()), 0);

    bool seen = false;
    qmxtest::Call nested;
    QTimer::singleShot(0, [&] {
        QDialog *window = FieldbookWindow();
        ASSERT_NE(window, nullptr);
        seen = true;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Line check"));
        const QLabel *code = window->findChild<QLabel *>(QStringLiteral("PCode"));
        ASSERT_NE(code, nullptr);
        // The raw byte 0x80 is shown as a superscript one, and the group separator 0x1d is shown
        // as «GS».
        EXPECT_EQ(code->text(), QString::fromUtf8("\u00b9" "01\u00abGS\u00bb10"));
        // For a new scan (display 0) Cancel is hidden.
        EXPECT_FALSE(Button(window, QStringLiteral("Cancel"))->isVisible());
        // A second scan while the operator has not answered is refused.
        nested = fieldbook.extended(4, "X", "", "", 0);
        // Row 1 of the tick list is box B.
        window->findChild<QListWidget *>(QStringLiteral("CLBInfo"))->item(1)->setCheckState(Qt::Checked);
        window->findChild<QComboBox *>(QStringLiteral("C"))->setEditText(QStringLiteral("blue"));
        const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
        if (!shots.isEmpty())
            window->grab().save(QDir(shots).filePath(QStringLiteral("fieldbook_entry.png")));
        // Without Cancel, Escape does not close it; OK does.
        window->reject();
        EXPECT_TRUE(window->isVisible());
        Button(window, QStringLiteral("OK"))->click();
    });
    const qmxtest::Call call = fieldbook.extended(4, std::string("\x80" "01\x1d" "10"), "", "", 0);
    EXPECT_TRUE(seen);
    EXPECT_EQ(nested.result, -1);
    EXPECT_EQ(nested.output, "Previous scan not OK'ed");
    EXPECT_EQ(nested.description, "Not OK'ed");
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.description, "Line check");
    EXPECT_EQ(call.output, "A=1,B=1,C=\"blue\"");

    // Shown again for a stored scan: the stored answers, and Cancel keeps
    // the stored text.
    QTimer::singleShot(0, [&] {
        QDialog *window = FieldbookWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->findChild<QComboBox *>(QStringLiteral("C"))->currentText(), QStringLiteral("green"));
        EXPECT_EQ(window->findChild<QListWidget *>(QStringLiteral("CLBInfo"))->item(0)->checkState(), Qt::Unchecked);
        Button(window, QStringLiteral("Cancel"))->click();
    });
    const qmxtest::Call shown = fieldbook.extended(4, "X", "d", "A=0,B=0,C=\"green\"", 1);
    EXPECT_EQ(shown.result, 0);
    EXPECT_EQ(shown.output, "A=0,B=0,C=\"green\"");
}

TEST(FieldbookEntries, SetupWindowOpensOnlyOnTheGuiThread)
{
    qv_test::EnsureApplication("fieldbook_plugin_tests");
    const qmxtest::QmxLibrary fieldbook("Fieldbook");
    QTemporaryDir dir;
    const std::string ini = Settings(dir);
    // A worker thread: the settings load, no window.
    int workerAnswer = 1;
    std::thread worker([&] { workerAnswer = fieldbook.configure(pcaShowDialog, ini.c_str()); });
    worker.join();
    EXPECT_EQ(workerAnswer, 0);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), QStringLiteral("TFieldbookSetupDlg"));

    // The GUI thread: "Set Up User Data" with the file's definitions; OK
    // saves them, and the next scan uses the new description.
    bool seen = false;
    // On the GUI thread, configure blocks in the setup window until this timer clicks OK.
    QTimer::singleShot(0, [&] {
        QWidget *window = plugin_windows::Shown(QStringLiteral("TFieldbookSetupDlg"));
        ASSERT_NE(window, nullptr);
        seen = true;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Set Up User Data"));
        const QListWidget *ticks = window->findChild<QListWidget *>(QStringLiteral("CLBSettings"));
        ASSERT_NE(ticks, nullptr);
        EXPECT_EQ(ticks->count(), 2);
        EXPECT_EQ(ticks->item(0)->text(), QStringLiteral("A=Label applied"));
        // The description's edit is found by its current text, "Line check".
        for (QLineEdit *edit : window->findChildren<QLineEdit *>())
            if (edit->text() == QStringLiteral("Line check"))
                edit->setText(QStringLiteral("Lot check"));
        Button(window, QStringLiteral("OK"))->click();
    });
    EXPECT_EQ(fieldbook.configure(pcaShowDialog, ini.c_str()), 0);
    EXPECT_TRUE(seen);
    qmxtest::Call call;
    // Scanning on a worker thread avoids the modal entry window, while still reading the
    // description that OK just saved.
    std::thread scan([&] { call = fieldbook.extended(4, "ABC", "", "", 0); });  // no window there
    scan.join();
    EXPECT_EQ(call.description, "Lot check");
}

}  // namespace

// InitGoogleTest removes gtest's own flags from the arguments; RUN_ALL_TESTS returns 0 only when
// every test passes.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
