// Every box, question and dialog the scan road can show, each met in a run
// nobody attends: the reader sends its scans by itself, nobody asked for
// them. None may wait: what it would say is in the status bar (and on
// standard error), the set is kept, and the next scans are taken.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

#include "IniFiles.h"
#include "calledrun.h"
#include "configure.h"
#include "pluginhost.h"
#include "save_faults.h"
#include "scanfiles.h"
#include "scanroad_fixture.h"
#include "settingskeys.h"
#include "summary.h"
#include "unsavedsets.h"

namespace {

// A modal window still open a while after it was shown waits on somebody:
// it is named, and ended, so that the test goes on.
class ModalWatch : public QObject {
public:
    // Holds the title of each top-level modal window that was still visible 3000 ms after it
    // showed. The loop expects it to stay empty.
    QStringList waited;

protected:
    // Installed on the application object, so it sees the Show event of every object. It never
    // consumes an event: each one goes on to the base filter, and the window still shows.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only a widget's Show event starts a watch. Other objects and other event types pass
        // straight through.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            // Only a top-level modal window can hold up the run. The single shot takes the widget
            // as its context, so if the widget is destroyed before 3000 ms the call is dropped.
            if (widget->isWindow() && widget->isModal())
                QTimer::singleShot(3000, widget, [this, window = QPointer<QWidget>(widget)] {
                    // The QPointer becomes null if the window was deleted meanwhile. A window
                    // already hidden was answered in time, so nothing is recorded; a box shown and
                    // closed within two seconds leaves waited empty.
                    if (!window || !window->isVisible())
                        return;
                    // The title is what the failure message shows, joined with '|'.
                    waited << window->windowTitle();
                    // A QDialog is ended with done(Rejected), so its exec() returns as if
                    // cancelled and the scan road's code goes on. Any other modal window is only
                    // closed.
                    if (auto *dialog = qobject_cast<QDialog *>(window.data()))
                        dialog->done(QDialog::Rejected);
                    else
                        window->close();
                });
        }
        // The base filter returns false, so the Show event still reaches the widget.
        return QObject::eventFilter(watched, event);
    }
};

// Each test starts the verifier through Start, so that every line the status bar shows is kept in
// told and can be searched with Told.
class NobodyAttends : public ScanRoadFixture {
protected:
    // The status bar's lines of the row (both panels that a scan writes).
    QStringList told;
    // Starts the verifier with the fixture's prompter and the given reader record, then keeps each
    // non-empty text written to panel 1 or above. Panel 0 and cleared panels are left out. A fatal
    // failure only returns from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // the test.
    void Start(const reader_record &record)
    {
        // The observer is set only after a successful start, so no panel text from a failed start
        // reaches told.
        ASSERT_NO_FATAL_FAILURE(verifier_scans::StartVerifier(prompter, record));
        Program().CommandForm->PanelObserver = [this](int panel, const QString &text) {
            if (panel > 0 && !text.isEmpty())
                told << text;
        };
    }
    // True when any kept line contains part as a substring. An empty part matches every kept line,
    // which is why the row loop asks only for non-empty expected texts.
    bool Told(const QString &part) const
    {
        for (const QString &line : told)
            if (line.contains(part))
                return true;
        return false;
    }
    // Counts only plain files directly in the folder, not subfolders. A folder that does not exist
    // gives 0.
    static qsizetype FilesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files).size(); }
    // The code on the summary's bar code panel, which tells which set is on show.
    static QString Shown() { return Program().SummaryForm->PanBarCode->text(); }
};

// A log command that answers after a while: longer than the time-out.
QString WriteSleeper(const QString &path)
{
    // Writes a shell script that replaces itself with a 30-second sleep, far longer than the 300
    // ms time-out its row sets.
    QFile file(path);
    // A failed open is reported without stopping, and the path is still returned.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexec sleep 30\n");
    file.close();
    // Owner read, write and execute, so the verifier can run the script as its log command.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

}  // namespace

TEST_F(NobodyAttends, NoBoxOfTheScanRoadWaitsAndTheRunGoesOn)
{
    // A plain Scan() reads good, so rows compare Shown() with it; other is a second, different
    // code.
    const QString good = QStringLiteral("5901234123457"), other = QStringLiteral("4006381333931");
    // Where sets that cannot be saved are kept. It is emptied before each row, so FilesIn counts
    // only that row's sets.
    const QString unsaved = UnsavedSetsFolder();
    // The loop uses a row's parts in this order: reader on the record before the start, arrange on
    // the running settings, run, then the told check, then check.
    struct Row {
        const char *name;
        // The reader's record, changed from a calibrated one.
        std::function<void(reader_record &)> reader;
        // The settings and files of the row, once the verifier runs.
        std::function<void(TVerifierSettings &)> arrange;
        // The reader's own scans.
        std::function<void()> run;
        // A part of a line of the status bar; empty: none expected.
        QString told;
        // The run went on and kept its sets.
        std::function<void()> check;
    };
    // Leaves the calibrated record unchanged.
    const auto none = [](reader_record &) {};
    // Builds a run that sets the averaging count and takes n scans of good. For example, scans(2,
    // 3) puts two scans into a set of three, so the set stays unfinished with Count() at 2.
    const auto scans = [this](int n, int averaging = 1) {
        return [this, n, averaging] {
            Program().CommandForm->SetAverageOver(averaging);
            for (int i = 0; i < n; ++i)
                Scan();
        };
    };
    // Blank paper and the symbol, twice, into a set of three.
    const auto blankThenGood = [this] {
        Program().CommandForm->SetAverageOver(3);
        for (int i = 0; i < 2; ++i) {
            verifier_scans::ScanBlank();
            Scan();
        }
    };
    // Turns auto-save on with Autoclear, names files without the symbol's number, and aims them at
    // folder.
    const auto autoSave = [](TVerifierSettings &s, const QString &folder) {
        s.Autoclear = true;
        s.AutoSaveData = Qt::Checked;
        s.UseNumberAsFilename = false;
        s.AutoSaveDir = folder;
    };
    const std::vector<Row> rows = {
        {"decode failure box (DecodeFailDialog)", none,
         [](TVerifierSettings &s) {
             // The failure box is turned on and manual entry off. The row expects the box's text
             // in the status bar instead of a box.
             s.DecodeFailDialog = true;
             s.DecodeFailManual = false;
         },
         blankThenGood, QStringLiteral("Decode of this barcode failed. It may be incorrectly printed"),
         [this] { EXPECT_EQ(Count(), 2); }},
        {"decode failure entry (DecodeFailManual)", none,
         [this](TVerifierSettings &s) {
             // With manual entry on, the prompter is given a code to answer with. Shown() still
             // being good proves that the entry's 12345670 was never taken.
             s.DecodeFailManual = true;
             // Were it asked, the entry would give this code.
             prompter.manualCode = QStringLiteral("12345670");
             prompter.manualSymbology = SYMB_EAN;
         },
         blankThenGood, QStringLiteral("\"Decode Failed!\" was not shown"),
         [this, good] {
             EXPECT_EQ(Count(), 2);
             EXPECT_EQ(Shown(), good);
         }},
        {"auto-save into a missing folder", none,
         [this, autoSave](TVerifierSettings &s) { autoSave(s, Path("missing/auto")); }, scans(3),
         QStringLiteral("Scans auto-save could not take are kept as ") + unsaved,
         [this, unsaved] {
             // Three one-scan sets each fail to auto-save into the missing folder, so there are
             // three files in the unsaved folder. The session's auto-saved file points into it.
             EXPECT_TRUE(Told(QStringLiteral("Autosave of file \"") + Path("missing/auto")));
             EXPECT_EQ(FilesIn(unsaved), 3);
             EXPECT_EQ(Count(), 1);
             EXPECT_TRUE(Program().Session().AutoSavedFile().startsWith(unsaved));
         }},
        {"auto-save into a folder where a file is", none,
         [this, autoSave](TVerifierSettings &s) {
             // A plain file where the folder should be makes the save fail with -102.
             WriteFile(Path("a-file"), "x");
             autoSave(s, Path("a-file"));
         },
         scans(2), QStringLiteral("failed (-102): Not a directory"), [unsaved] { EXPECT_EQ(FilesIn(unsaved), 2); }},
        {"auto-save's Save As (AutoSaveDialog)", none,
         [this, autoSave](TVerifierSettings &s) {
             autoSave(s, Path("auto"));
             QDir().mkpath(Path("auto"));
             s.AutoSaveDialog = true;
             // The chooser fails the test if it is called. The check then confirms that asked.scn
             // is absent and that the three sets went straight into auto.
             SetAutoSaveChooser([this](const QString &, const QString &) {
                 ADD_FAILURE() << "the Save As dialog was shown";
                 return Path("auto/asked.scn");
             });
         },
         scans(3), QString(),
         [this] {
             EXPECT_EQ(FilesIn(Path("auto")), 3);
             EXPECT_FALSE(QFile::exists(Path("auto/asked.scn")));
         }},
        {"log command that is missing", none,
         [this, autoSave](TVerifierSettings &s) {
             autoSave(s, Path("auto"));
             QDir().mkpath(Path("auto"));
             // A log command path that does not exist, run after each auto-save. The failure is
             // told, yet both files are still saved.
             s.LogCommand = Path("missing/log");
             s.LogAutoSave = true;
         },
         scans(2), QStringLiteral("Program not found: ") + Path("missing/log"),
         [this] { EXPECT_EQ(FilesIn(Path("auto")), 2); }},
        {"log command that hangs", none,
         [this, autoSave](TVerifierSettings &s) {
             autoSave(s, Path("auto"));
             QDir().mkpath(Path("auto"));
             s.LogCommand = WriteSleeper(Path("sleeper"));
             s.LogAutoSave = true;
             // Cuts the run time-out to 300 ms so the sleeper is given up on. The check sets it
             // back to 0 before the next row.
             SetCalledRunTimeoutMs(300);
         },
         scans(2), QStringLiteral("the command gave no answer within"),
         [this] {
             // Done first in the check, so the short time-out does not outlast this row.
             SetCalledRunTimeoutMs(0);
             EXPECT_EQ(FilesIn(Path("auto")), 2);
         }},
        {"CSV log that cannot be written, auto-save off", none,
         [this](TVerifierSettings &s) {
             // The CSV log is on while data auto-save stays off. Its file lies in a folder that
             // does not exist.
             s.AutoSaveEnable = Qt::Checked;
             s.CSVviaTallyman = false;
             s.AutoSaveFile = Path("missing/codes.csv");
         },
         scans(2), QStringLiteral("while auto-saving"), [this] { EXPECT_EQ(Count(), 1); }},
        {"Auto Print without a printer", none,
         [this](TVerifierSettings &s) {
             // Points printing at a server that is not there. It is unset after every row.
             qputenv("CUPS_SERVER", QFile::encodeName(Path("no-print-server")));
             s.AutoPrint = true;
         },
         scans(2), QStringLiteral("Sorry, an error occurred whilst trying to print"),
         [this] { EXPECT_EQ(Count(), 1); }},
        {"Auto Print of a custom report that fails", none,
         [this](TVerifierSettings &s) {
             // A custom report with a template file that does not exist makes the report run fail.
             s.AutoPrint = true;
             s.PrintReport = false;
             s.CustomReport = true;
             s.TallymanReportTemplate = Path("no such template.txt");
         },
         scans(2), QStringLiteral("tallyman failed"), [this] { EXPECT_EQ(Count(), 1); }},
        {"expired calibration, scans after it allowed", [](reader_record &r) { r.lastcal -= 400 * 24 * 3600; },
         [](TVerifierSettings &s) { s.AllowKeepUncal = true; }, scans(2, 3),
         QStringLiteral("Reader calibration expired. The scan is kept"), [this] { EXPECT_EQ(Count(), 2); }},
        {"expired calibration, scans after it not allowed", [](reader_record &r) { r.lastcal -= 400 * 24 * 3600; },
         [](TVerifierSettings &s) { s.AllowKeepUncal = false; }, scans(2, 3),
         QStringLiteral("Reader calibration expired. The scan is not kept"),
         [this] {
             // With expired calibration not allowed, both scans are dropped, and panel 2 says why.
             EXPECT_EQ(Count(), 0);
             EXPECT_EQ(Program().CommandForm->PanelText(2), QStringLiteral("Cancelled (calibration expired)"));
         }},
        {"reader never calibrated", [](reader_record &r) { r = verifier_scans::ReaderRecord(false, 0x1234); },
         [](TVerifierSettings &s) { s.AllowKeepUncal = true; }, scans(2, 3),
         QStringLiteral("The reader is not calibrated. The scan is not kept"), [this] { EXPECT_EQ(Count(), 0); }},
        {"scan of another code", none, [](TVerifierSettings &) {},
         [this, other] {
             // Set of three: good, other, good. The mismatched scan is refused, so Count() is 2.
             Program().CommandForm->SetAverageOver(3);
             Scan();
             Scan(other.toLatin1().constData());
             Scan();
         },
         QStringLiteral("Scans do not match"), [this] { EXPECT_EQ(Count(), 2); }},
        {"a full set, Autoclear off", none, [](TVerifierSettings &s) { s.Autoclear = false; },
         [this, other] {
             // A set of two is filled with good while Autoclear is off. Both scans of the other
             // code are refused, and the good set stays on show.
             Program().CommandForm->SetAverageOver(2);
             Scan();
             Scan();
             Scan(other.toLatin1().constData());
             Scan(other.toLatin1().constData());
         },
         QStringLiteral("You must clear this scan before you can scan another code"),
         [this, good] {
             EXPECT_EQ(Count(), 2);
             EXPECT_EQ(Shown(), good);
         }},
        {"another reader's set on show", none, [](TVerifierSettings &) {},
         [this, other] {
             // One good scan starts a set of three. The scans from reader 0xBEEF then start a new
             // set of other, and the earlier unfinished set is kept as one file in the unsaved
             // folder.
             Program().CommandForm->SetAverageOver(3);
             Scan();
             SwitchReader(0xBEEF);
             Scan(other.toLatin1().constData());
             Scan(other.toLatin1().constData());
         },
         QStringLiteral("Scans nobody saved are kept in"),
         [this, other, unsaved] {
             EXPECT_EQ(Count(), 2);
             EXPECT_EQ(Shown(), other);
             EXPECT_EQ(FilesIn(unsaved), 1);
         }},
        {"static reflectance of a laser reader", [](reader_record &r) { r.ReaderType = 3; },
         [](TVerifierSettings &) { Program().Session().StaticReflectanceOn = true; }, scans(2, 3), QString(),
         [this] {
             // A known reader type must not give the unknown-type line.
             EXPECT_FALSE(Told(QStringLiteral("Unknown reader type")));
             EXPECT_EQ(Count(), 2);
         }},
        {"static reflectance of an unknown reader", [](reader_record &r) { r.ReaderType = 0; },
         [](TVerifierSettings &) { Program().Session().StaticReflectanceOn = true; }, scans(2, 3),
         QStringLiteral("Unknown reader type (0)"), [this] { EXPECT_EQ(Count(), 2); }},
        {"a reader error", none, [](TVerifierSettings &) {},
         [this] {
             // A callback with no scan and code -5 stands for a reader error. The scan after it is
             // still taken, so Count() is 1.
             Program().CommandForm->SetAverageOver(3);
             TCommandForm::ReaderScanCallback(nullptr, -5);
             Scan();
         },
         QStringLiteral("Unexpected error from reader: -5"), [this] { EXPECT_EQ(Count(), 1); }},
        {"Fieldbook's pop-up (Enter User Data)", none,
         [](TVerifierSettings &s) {
             // Loads the plug-ins from the program folder and gives Fieldbook a check with one
             // box, then enables Fieldbook alone. Its pop-up must be closed, with its description
             // named in the status bar.
             LoadPlugins(s, QStringLiteral(QV_PROGRAM_DIR));
             const QString ini = QDir(s.PluginSettingsFolder()).filePath(QStringLiteral("Fieldbook.ini"));
             WriteFile(ini, "[GeneralInfo]\r\nDescription=Line check\r\n[CheckBoxes]\r\nLIA=Label is applied\r\n"
                            "[DesiredState]\r\nLIA=1\r\n");
             s.PluginEnabled.clear();
             EnablePlugin(s, QStringLiteral("Fieldbook"));
         },
         scans(3), QStringLiteral("\"Line check\" was closed unanswered"), [this] { EXPECT_EQ(Count(), 1); }},
        {"a plug-in's message box", none,
         [](TVerifierSettings &s) {
             // A plug-in whose runner opens a warning box with exec(). The watch or the verifier
             // must end it, and its text must reach the status bar.
             s.PluginNames = {QStringLiteral("Boxing")};
             s.PluginEnabled.insert(QStringLiteral("Boxing"), true);
             Program().Session().PluginResults().Runner = [](const QString &, const QByteArray &, int, bool,
                                                             const TPluginRun &) {
                 QMessageBox box(QMessageBox::Warning, QStringLiteral("Boxing"), QStringLiteral("Label missing"),
                                 QMessageBox::Ok);
                 box.exec();
                 return TPluginRun{};
             };
         },
         scans(2), QStringLiteral("\"Boxing\" was closed unanswered: nobody attends this run: Label missing"),
         [this] { EXPECT_EQ(Count(), 1); }},
        {"a second start's messages", none, [](TVerifierSettings &) {},
         [this] {
             Program().CommandForm->SetAverageOver(3);
             Scan();
             // Files handed over by a second start: two at once, then one that is missing. Both
             // messages go to the status bar, and the scan after them still counts.
             Program().CommandForm->WMOpen({Path("one.scn"), Path("two.scn")});
             Program().CommandForm->WMOpen({Path("missing.scn")});
             Scan();
         },
         QStringLiteral("Please open one file at a time"),
         [this] {
             EXPECT_TRUE(Told(QStringLiteral("could not be found")));
             EXPECT_EQ(Count(), 2);
         }},
    };

    // Every row starts from a fresh verifier and is checked in the same way.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QDir(unsaved).removeRecursively();
        // A calibrated record for reader 0x1234, which the row may then change.
        reader_record record = Record(true, 0x1234);
        row.reader(record);
        ASSERT_NO_FATAL_FAILURE(Start(record));
        TVerifierSettings &settings = Program().Settings();
        // Both decode-failure prompts are turned off before arrange, so only the rows that turn
        // them on meet them.
        settings.DecodeFailDialog = false;
        settings.DecodeFailManual = false;
        // Watches the windows shown during arrange and run. The filter is removed once queued
        // events are processed.
        ModalWatch modals;
        qApp->installEventFilter(&modals);
        row.arrange(settings);
        told.clear();
        row.run();
        // Lets queued work, and any watch timer due by then, run before the checks.
        QApplication::processEvents();
        qApp->removeEventFilter(&modals);
        // Nothing may reach the prompter's boxes: every message must go to the status bar.
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
        EXPECT_TRUE(prompter.questions.isEmpty()) << prompter.questions.join(u'|').toStdString();
        EXPECT_TRUE(modals.waited.isEmpty()) << modals.waited.join(u'|').toStdString();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a window waits";
        // An empty expected text means the row expects no particular line, not that no line was
        // written.
        if (!row.told.isEmpty()) {
            EXPECT_TRUE(Told(row.told)) << told.join(u'|').toStdString();
        }
        row.check();
        // Undoes what a row sets outside the settings: the chooser and the print server.
        SetAutoSaveChooser(nullptr);
        qunsetenv("CUPS_SERVER");
        // Each row from the settings of a first start, and empty folders.
        const QString settingsFile = settings.UserIniPath;
        verifier_scans::StopVerifier();
        QFile::remove(settingsFile);
        // Empties auto, so FilesIn(auto) counts only the next row's files.
        QDir(Path("auto")).removeRecursively();
    }
}

// A full auto-save folder: the disk refuses the set, it is kept in the
// operator's folder instead, and the run goes on (the boxes of this kind
// stopped a line at its first set).
TEST_F(NobodyAttends, AFullAutoSaveDiskKeepsEachSetInUnsavedScans)
{
    const QString folder = Path("auto");
    QDir().mkpath(folder);
    // Makes the auto-save folder a full disk. A non-empty Why() says it could not be made, and the
    // test is skipped.
    qvtest::FullDisk disk(QFile::encodeName(folder).toStdString());
    if (!disk.Why().empty())
        GTEST_SKIP() << disk.Why();
    QDir(UnsavedSetsFolder()).removeRecursively();
    ASSERT_NO_FATAL_FAILURE(Start(Record(true, 0x1234)));
    TVerifierSettings &settings = Program().Settings();
    settings.Autoclear = true;
    settings.AutoSaveData = Qt::Checked;
    settings.AutoSaveDir = folder;
    Program().CommandForm->SetAverageOver(1);
    // Three one-scan sets, each refused with -104 and kept in the unsaved folder: three files, and
    // Count() is 1.
    for (int i = 0; i < 3; ++i)
        Scan();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
    EXPECT_TRUE(Told(QStringLiteral("failed (-104): No space left on device"))) << told.join(u'|').toStdString();
    EXPECT_EQ(FilesIn(UnsavedSetsFolder()), 3);
    EXPECT_EQ(Count(), 1);
}

// The disk that holds "Unsaved Scans" running low is said once, before it
// refuses: on a disk of 256 KB, the first set kept says so, the next do not.
TEST_F(NobodyAttends, TheDiskOfUnsavedScansRunningLowIsSaidOnce)
{
    // chopped(1) drops the folder's trailing separator, so absolutePath gives the folder that
    // holds "Unsaved Scans". The small disk is made there.
    const QString documents = QFileInfo(UnsavedSetsFolder().chopped(1)).absolutePath();
    QDir().mkpath(documents);
    qvtest::FullDisk disk(QFile::encodeName(documents).toStdString());
    if (!disk.Why().empty())
        GTEST_SKIP() << disk.Why();
    disk.Free();
    ASSERT_NO_FATAL_FAILURE(Start(Record(true, 0x1234)));
    Program().Settings().Autoclear = true;
    Program().CommandForm->SetAverageOver(1);
    told.clear();
    // Codes alternate good, other, good. Each new code moves the set before it into the unsaved
    // folder, so three scans leave two files.
    for (int i = 0; i < 3; ++i)
        Scan(i % 2 ? "4006381333931" : "5901234123457");
    // Repeated identical lines count once. Exactly one distinct "runs low" line must appear.
    QStringList low;
    for (const QString &line : told)
        if (line.contains(QStringLiteral("runs low")) && !low.contains(line))
            low << line;
    ASSERT_EQ(low.size(), 1) << told.join(u'|').toStdString();
    // The line names the folder without its trailing separator.
    EXPECT_TRUE(low[0].contains(UnsavedSetsFolder().chopped(1))) << low[0].toStdString();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
    EXPECT_EQ(FilesIn(UnsavedSetsFolder()), 2);
}

// Low when the space available is below kUnsavedDiskLowBytes, or below room for a thousand sets.
// Exactly the floor with 1-byte sets is not low. 999 MiB against 1000 × 1 MiB is low. 1000 MiB
// against 1000 × 173 KiB (about 169 MiB) is not. 0 and 0 fall below the floor.
TEST(UnsavedDisk, IsLowBelowAFloorOrTheRoomOfAThousandSets)
{
    const struct {
        qint64 available, set;
        bool low;
    } cases[] = {
        {kUnsavedDiskLowBytes - 1, 1, true},
        {kUnsavedDiskLowBytes, 1, false},
        {999LL * 1024 * 1024, 1024 * 1024, true},
        {1000LL * 1024 * 1024, 173 * 1024, false},
        {0, 0, true},
    };
    // Each failing case prints its available and set sizes.
    for (const auto &c : cases)
        EXPECT_EQ(UnsavedDiskLow(c.available, c.set), c.low) << c.available << " " << c.set;
}

// The plug-ins enabled are configured as the program starts, at a station
// that restarts by itself with nobody there too: the lookup's question
// about a source it cannot open ("... Do you want to try to access this
// database the next time ...?"), asked before the main window shows, waits
// on no one; it is named, and the source stays in the settings for the
// next start.
TEST_F(NobodyAttends, APlugInsQuestionAtTheStartWaitsOnNobody)
{
    // Started first so that status lines are kept in told.
    ASSERT_NO_FATAL_FAILURE(Start(Record(true, 0x1234)));
    // Fresh settings with only the program folder set. The dialog configures the enabled plug-ins
    // from them.
    TVerifierSettings settings;
    settings.ProgramFolder = QStringLiteral(QV_PROGRAM_DIR "/");
    const QString missing = QDir::temp().filePath(QStringLiteral("qv-no-such-folder/items.csv"));
    {
        // Locates the same settings files the dialog will use. It enables lookup in the user
        // settings and points lookup's database at a file in a folder that does not exist.
        TVerifierSettings located;
        located.ProgramFolder = settings.ProgramFolder;
        TSettingsHost quiet;
        located.LocateSettingsFiles(quiet);
        TIniFile(located.UserIniPath).WriteBool(QString::fromLatin1(kSectionPlugins), QStringLiteral("lookup"), true);
        WriteFile(QDir(located.PluginSettingsFolder()).filePath(QStringLiteral("lookup.ini")),
                  "[Database]\r\nLocalFileName=" + missing.toUtf8() + "\r\n");
    }
    // Every 3000 ms, closes any modal window in front and records it. Such a window could only be
    // there if a box ran its own event loop during configuring.
    bool waited = false;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (QWidget *front = QApplication::activeModalWidget()) {
            waited = true;
            front->close();
        }
    });
    watchdog.start(3000);
    // Configuring happens inside the constructor, so the watchdog is stopped as soon as it
    // returns.
    TConfigureDlg dialog(settings, nullptr);
    watchdog.stop();
    EXPECT_FALSE(waited) << "a box waited at the start";
    EXPECT_TRUE(Told(QStringLiteral("An error occurred whilst trying to initialise database")))
        << told.join(u'|').toStdString();
    // The missing source is still written in lookup.ini, ready for the next start.
    EXPECT_NE(ReadFile(QDir(settings.PluginSettingsFolder()).filePath(QStringLiteral("lookup.ini")))
                  .indexOf(missing.toUtf8()),
              -1);
}
