/*
 * Tests TReaderControl against a stub host and the simulated readers, plus the free helpers for
 * reader details and GetScan failure text. Each fixture test loads simulated readers, calls
 * EnumerateReaders or ActivateReader, then checks three things: what the simulator observed
 * (flags, id, file paths), what StubHost recorded, and the control's log. The stub's onModal and
 * onInfoPanel hooks let a test act in the middle of an enumeration, as an operator would. TearDown
 * destroys the control before stopping the reader and clearing the simulator, so each test starts
 * with no readers and an empty scan queue.
 */
#include "readercontrol.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstring>
#include <functional>

#include "qt_test_app.h"
#include "reader_sim.h"
#include "settings_fixture.h"
#include "test_readers.h"

namespace {

using qv::reader_sim::TestReader;

// Records what the reader side asks of the windows.
class StubHost : public TReaderHost {
public:
    // Tests set this to true to say the window is already open, so enumeration does not ask for
    // the modal window.
    bool ReaderWindowVisible() override { return windowVisible; }
    void ShowReaderWindowModal() override
    {
        // Counts each request to show the window; onModal runs afterwards so a test can act while
        // the window would be up.
        ++modalShown;
        if (onModal)
            onModal();
    }
    void SetInfoPanel(const QString &text) override
    {
        // Only the latest panel text is kept, and the hook runs after it is stored, so the
        // re-entry test acts on the first log line written during enumeration.
        panel1 = text;
        if (onInfoPanel)
            onInfoPanel();
    }
    void ShowMessage(const QString &text) override { messages << text; }
    void ReaderActivated(const TReaderInfo &info) override
    {
        // Keeps the info of the last activated reader, while activations counts every activation.
        activated = info;
        ++activations;
    }
    bool ContinuousScanRunning() override { return continuousScan; }
    Qt::KeyboardModifiers KeyboardModifiers() override { return modifiers; }
    // Never reports termination, so no test exercises shutdown paths.
    bool Terminating() override { return false; }

    bool windowVisible = false;
    bool continuousScan = false;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    int modalShown = 0;
    int activations = 0;
    TReaderInfo activated{};
    QString panel1;
    QStringList messages;
    std::function<void()> onModal, onInfoPanel;
};

// A global is needed because the scan callback is a plain function with no context; SetUp resets
// it after installing the callback.
int g_scanPieces = 0;
int CountingScanCallback(const uint8_t *, int count)
{
    // Only deliveries carrying data count, so a call with zero samples does not look like a scan.
    if (count > 0)
        ++g_scanPieces;
    return 0;
}

class ReaderChoice : public SettingsFolders {
protected:
    void SetUp() override
    {
        SettingsFolders::SetUp();
        // The trailing slash matters: the first test expects the reader settings path to be this
        // folder plus "/Reader.ini".
        settings_.UserFolder = Path("config") + u'/';
        settings_.CalibFile = Path("shared/Calibration.LOG");
        // The control is built only after both paths are set, and the first test checks it hands
        // exactly these paths to the reader.
        control_ = std::make_unique<TReaderControl>(host_, settings_);
        control_->SetScanCallback(CountingScanCallback);
        g_scanPieces = 0;
    }
    void TearDown() override
    {
        // The control goes first, then the reader is stopped and the simulator's readers and
        // queued scans are cleared, so nothing carries into the next test.
        control_.reset();
        reader_stop();
        qv::reader_sim::clear_test_readers();
        qv::reader_sim::clear_queue();
    }
    // Counts exact whole-line matches; indented lines such as "    Reader.Enumerate returns 1" are
    // the ones that stay in the log only.
    int LogCount(const QString &line) const { return static_cast<int>(control_->Log().count(line)); }

    StubHost host_;
    TVerifierSettings settings_;
    std::unique_ptr<TReaderControl> control_;
};

TEST_F(ReaderChoice, OneReaderIsActivatedWithoutTheWindow)
{
    qv::reader_sim::set_test_readers({Reader("COM1", 0x100, 0x1A2B)});
    control_->EnumerateReaders(true);

    EXPECT_EQ(host_.modalShown, 0);
    EXPECT_EQ(host_.activations, 1);
    EXPECT_EQ(host_.activated.SerialNumber, 0x1A2B);
    EXPECT_EQ(control_->Selected(), 0);
    EXPECT_TRUE(control_->PollTimer().isActive());
    // One activated reader starts the poll at a 50 ms interval; without Shift it is activated with
    // flags 1 and no rescan.
    EXPECT_EQ(control_->PollTimer().interval(), 50);
    EXPECT_EQ(qv::reader_sim::observed().flags, 1);
    EXPECT_EQ(qv::reader_sim::observed().rescan, 0);
    EXPECT_EQ(qv::reader_sim::observed().id, 0x100);
    EXPECT_EQ(qv::reader_sim::observed().settings_path, (Path("config") + "/Reader.ini").toStdString());
    EXPECT_EQ(qv::reader_sim::observed().calibration_path, settings_.CalibFile.toStdString());
    EXPECT_EQ(LogCount("    Reader.Enumerate returns 1"), 1);
    EXPECT_EQ(control_->Log().last(), "Reader 1A2B activated");
    EXPECT_EQ(host_.panel1, "Reader 1A2B activated");
    // A reader with a record is captioned by its serial as four hex digits, then its port in
    // brackets.
    EXPECT_EQ(control_->Items()[0].Caption, "1A2B (COM1)");
    EXPECT_EQ(control_->Details().value(0), "1A2B");
}

TEST_F(ReaderChoice, SeveralReadersOpenTheWindowForAChoice)
{
    qv::reader_sim::set_test_readers({Reader("COM1", 0x100, 0x1111), Reader("COM2", 0x101, 0x2222)});
    host_.panel1 = "old";
    // Even without interactive mode, two readers open the window for a choice, clear panel 1 and
    // leave the poll off until one is activated.
    control_->EnumerateReaders(false);
    EXPECT_EQ(host_.modalShown, 1);
    EXPECT_EQ(host_.activations, 0);
    EXPECT_FALSE(control_->PollTimer().isActive());
    EXPECT_EQ(host_.panel1, "");
    EXPECT_EQ(control_->Items().size(), 2);

    // The operator's choice.
    control_->Select(1);
    EXPECT_TRUE(control_->CanActivate());
    EXPECT_TRUE(control_->ActivateSelected());
    EXPECT_EQ(host_.activated.SerialNumber, 0x2222);
    EXPECT_EQ(qv::reader_sim::observed().id, 0x101);

    // Visible already: nothing more is shown.
    host_.windowVisible = true;
    control_->EnumerateReaders(true);
    EXPECT_EQ(host_.modalShown, 1);
}

TEST_F(ReaderChoice, NoReaderSaysSoAndSuggestsARescan)
{
    // Each case gives the readers present, whether enumeration is interactive, the status text
    // expected and how many modal windows it should open.
    struct Case {
        std::vector<TestReader> readers;
        bool interactive;
        const char *status;
        int modal;
    };
    TestReader bare = Reader("COM3", 0x100, 0x3333);
    // A reader that answers with an id but has no record.
    bare.has_record = false;
    const Case cases[] = {
        {{}, true, "No readers found!", 1},
        {{}, false, "No readers found!", 0},
        {{Reader("COM1", -115, 0)}, true, "No readers found!", 1},
        {{bare}, false, "No readers found! Press Shift+Enumerate to re-scan all COM ports.", 0},
    };
    for (const Case &c : cases) {
        // Only the modal count is reset per case; activations must stay at zero through all four.
        host_.modalShown = 0;
        // An empty case is simulated as one inactive port (-115) rather than an empty list.
        if (c.readers.empty())
            qv::reader_sim::set_test_readers({Reader("COM9", -115, 0)});
        else
            qv::reader_sim::set_test_readers(c.readers);
        control_->EnumerateReaders(c.interactive);
        EXPECT_EQ(control_->StatusText(), c.status);
        EXPECT_EQ(host_.panel1, "No readers found!");
        EXPECT_EQ(host_.modalShown, c.modal) << c.status;
        EXPECT_EQ(host_.activations, 0);
    }
}

TEST_F(ReaderChoice, ShiftRescansAndActivatesWithFlags33)
{
    qv::reader_sim::set_test_readers({Reader("COM1", 0x100, 0x1A2B)});
    host_.modifiers = Qt::ShiftModifier;
    control_->EnumerateReaders(true);
    // Shift held at enumeration makes the simulator rescan (rescan 1) and activate with flags 33.
    EXPECT_EQ(qv::reader_sim::observed().rescan, 1);
    EXPECT_EQ(qv::reader_sim::observed().flags, 33);

    host_.modifiers = Qt::NoModifier;
    // Modifiers are read again at each activation: none gives flags 1, while Shift with Control
    // still gives 33.
    EXPECT_TRUE(control_->ActivateReader(0));
    EXPECT_EQ(qv::reader_sim::observed().flags, 1);
    host_.modifiers = Qt::ShiftModifier | Qt::ControlModifier;
    EXPECT_TRUE(control_->ActivateReader(0));
    EXPECT_EQ(qv::reader_sim::observed().flags, 33);
}

TEST_F(ReaderChoice, ListItemsByWhatThePortsAnswer)
{
    TestReader bare = Reader("COM8", 0x100, 0);
    bare.has_record = false;
    // Negative ids are port states, captioned by port: -115 Inactive, -111 Unknown, -106 In use,
    // and any other code as the number, e.g. "COM4 (-5)". Positive ids show the id in decimal
    // (0x1FF as "511") with a picture that depends on the id.
    qv::reader_sim::set_test_readers({Reader("COM1", -115, 0), Reader("COM2", -111, 0), Reader("COM3", -106, 0),
                                      Reader("COM4", -5, 0), Reader("COM5", 0x1FF, 0x00AB),
                                      Reader("COM6", 0x400, 0xBEEF), Reader("COM7", 0x2FF, 0x0102), bare});
    // The window is visible, so nothing is activated and the whole list stays for inspection.
    host_.windowVisible = true;
    control_->EnumerateReaders(true);
    struct Expected {
        const char *caption;
        const char *id;
        const char *serial;
        int picture;
    };
    const Expected expected[] = {
        {"COM1 (Inactive)", "-115", "-", 5}, {"COM2 (Unknown)", "-111", "-", 4}, {"COM3 (In use)", "-106", "-", 3},
        {"COM4 (-5)", "-5", "-", 6},         {"00AB (COM5)", "511", "00AB", 0},  {"BEEF (COM6)", "1024", "BEEF", 7},
        {"0102 (COM7)", "767", "0102", 1},   {"COM8", "256", "????", 2},
    };
    ASSERT_EQ(control_->Items().size(), 8);
    for (int i = 0; i < 8; ++i) {
        const TReaderListItem &item = control_->Items()[i];
        EXPECT_EQ(item.Caption, expected[i].caption) << i;
        EXPECT_EQ(item.Port, QString("COM%1").arg(i + 1)) << i;
        EXPECT_EQ(item.IdText, expected[i].id) << i;
        EXPECT_EQ(item.Serial, expected[i].serial) << i;
        EXPECT_EQ(item.Picture, expected[i].picture) << i;
    }
    EXPECT_TRUE(control_->UnidentifiedPortListed());
    // Index 3 is the -5 port and cannot be activated; index 7, the record-less reader, can.
    control_->Select(3);
    EXPECT_FALSE(control_->CanActivate());
    control_->Select(7);
    EXPECT_TRUE(control_->CanActivate());
    // Indented lines stay in the log; the others also show in panel 1.
    EXPECT_EQ(LogCount("    Reader.Enumerate returns 3"), 1);
    EXPECT_NE(host_.panel1, "Reader.Enumerate returns 3");
    EXPECT_EQ(control_->StatusText(), "Reader.Enumerate returns 3");
}

// A reader whose settings name a file it cannot read says which file and
// why on the line that ends the activation, the one the panel shows.
TEST_F(ReaderChoice, AReplayFileThatCannotBeReadIsNamedWhenNoReaderIsFound)
{
    // The simulator reads Reader.ini from the user folder; this section names a replay file that
    // does not exist.
    QDir().mkpath(Path("config"));
    const QString replay = Path("config/no-such-scans.txt");
    QFile ini(Path("config/Reader.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(("[SIM1]\nScenario=replay\nReplayFile=" + replay + "\n").toUtf8());
    ini.close();
    host_.windowVisible = true;
    control_->EnumerateReaders(true);
    ASSERT_EQ(control_->Items().size(), 1);
    // The section is still listed, but activation fails and the ending line carries the code, the
    // section name and the system's reason.
    EXPECT_FALSE(control_->ActivateReader(0));
    const QString expected =
        "Reader not found! (-105: SIM1: cannot read replay file \"" + replay + "\": No such file or directory)";
    EXPECT_EQ(control_->Log().last(), expected);
    EXPECT_EQ(host_.panel1, expected);
}

TEST_F(ReaderChoice, ActivationFailuresKeepTheirCodes)
{
    TestReader refused = Reader("COM1", 0x100, 0x1111);
    // -105 makes activation itself fail; -103 lets activation pass but fails the start.
    refused.activate_result = -105;
    TestReader unstarted = Reader("COM2", 0x101, 0x2222);
    unstarted.start_result = -103;
    qv::reader_sim::set_test_readers({refused, unstarted});
    host_.windowVisible = true;
    control_->EnumerateReaders(true);

    EXPECT_FALSE(control_->ActivateReader(0));
    EXPECT_EQ(control_->Log().last(), "Reader not found! (-105: COM1: activation failed (-105))");
    EXPECT_EQ(host_.panel1, "Reader not found! (-105: COM1: activation failed (-105))");

    EXPECT_FALSE(control_->ActivateReader(1));
    // A start failure is reported through ShowMessage with the quoted caption and code, and leaves
    // the poll off.
    EXPECT_EQ(host_.messages, QStringList{"Cannot start reader \"2222 (COM2)\" (-103)"});
    EXPECT_EQ(control_->Log().last(), "Cannot start reader \"2222 (COM2)\" (-103)");
    EXPECT_EQ(host_.activations, 0);
    EXPECT_FALSE(control_->PollTimer().isActive());
    // An index past the two listed items is refused.
    EXPECT_FALSE(control_->ActivateReader(5));
}

TEST_F(ReaderChoice, EnumerationIsNotReenteredFromItsOwnLog)
{
    qv::reader_sim::set_test_readers({Reader("COM1", 0x100, 0x1111), Reader("COM2", 0x101, 0x2222)});
    host_.windowVisible = true;
    int nested = 0;
    // Runs on every panel write; the counter lets only the first call try to re-enter.
    host_.onInfoPanel = [&] {
        // The operator presses Enumerate and Activate while the library logs.
        if (nested++ > 0)
            return;
        // During enumeration the control reports Busy, ignores the nested EnumerateReaders (the
        // log line appears once) and refuses activation.
        EXPECT_TRUE(control_->Busy());
        control_->EnumerateReaders(true);
        EXPECT_FALSE(control_->ActivateReader(0));
    };
    control_->EnumerateReaders(true);
    EXPECT_GT(nested, 0);
    EXPECT_EQ(LogCount("    Reader.Enumerate returns 2"), 1);
    EXPECT_EQ(control_->Items().size(), 2);
    EXPECT_EQ(host_.activations, 0);
}

TEST_F(ReaderChoice, PollDeliversScansUnlessAContinuousScanRuns)
{
    qv::reader_sim::set_test_readers({Reader("COM1", 0x100, 0x1111)});
    // One reader, even without interactive mode, is activated and the poll started.
    control_->EnumerateReaders(false);
    ASSERT_TRUE(control_->PollTimer().isActive());

    // Pumps the event loop for the given milliseconds so the 50 ms poll timer gets to fire.
    auto spin = [](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    host_.continuousScan = true;
    // One 100-byte scan is queued; while a continuous scan runs, 200 ms of polling leaves it in
    // the queue.
    qv::reader_sim::push_scan(std::vector<uint8_t>(100, 200));
    spin(200);
    EXPECT_EQ(g_scanPieces, 0);
    EXPECT_EQ(qv::reader_sim::queued_events(), 1u);

    host_.continuousScan = false;
    spin(300);
    // Once the continuous scan stops, the queued scan arrives as exactly one callback with data.
    EXPECT_EQ(g_scanPieces, 1);
    EXPECT_EQ(qv::reader_sim::queued_events(), 0u);

    // A new enumeration stops the poll first.
    host_.windowVisible = true;
    control_->EnumerateReaders(true);
    EXPECT_FALSE(control_->PollTimer().isActive());
}

TEST(ReaderDetails, ValuesByUnits)
{
    TReaderInfo info{};
    info.SerialNumber = 0x1A2B;
    info.FirmwareVers = 0x0310;
    info.ProgChecksum = 0x5A3C;
    info.BootCheckSum = 0xC3;
    info.Resolution = 100;
    info.Wavelength = 660;
    info.SizeOfSample = 12500;
    info.NumOfSamples = 4096;
    info.ReaderType = 2;
    info.MotivePower = 2;
    info.calmin = 0x10;
    info.calmax = 0xFFF0;
    info.admin = 0;
    info.admax = 0xFFFF;
    info.lastcal = -1;
    info.CertifiedOn = 0;
    std::strcpy(info.CertifiedBy, "QA line 2");

    const QStringList metric = ReaderDetailValues(info, 0);
    EXPECT_EQ(metric, QStringList({"1A2B", "0310", "5A3C", "00C3", QString::fromUtf8("100 µm"), "660 nm.",
                                   QString::fromUtf8("12.500 µm."), "4096", "CCD", "Hand (Clocked)", "$0010,$FFF0",
                                   "$0000,$FFFF", "Never", "QA line 2", "???", "The reader's own"}));
    // Every value has a caption, 16 in all.
    EXPECT_EQ(ReaderDetailCaptions().size(), metric.size());

    const QStringList imperial = ReaderDetailValues(info, 1);
    // Lengths in inches, a wavelength in nanometres still.
    EXPECT_EQ(imperial.mid(4, 3), QStringList({"4 thou", "660 nm.", "0.000492\""}));
    // An unrecognised unit code 7 replaces these three values with fixed words.
    EXPECT_EQ(ReaderDetailValues(info, 7).mid(4, 3), QStringList({"Unknown", "Measurement", "System!"}));

    struct Motive {
        int power;
        const char *text;
    };
    // MotivePower 2 reads "Hand (Clocked)"; 5 and -1 both fall to "not detected".
    for (const Motive &m : {Motive{0, "Unknown"}, Motive{1, "Hand"}, Motive{3, "Clocked"}, Motive{4, "Motor"},
                            Motive{5, "not detected"}, Motive{-1, "not detected"}}) {
        info.MotivePower = m.power;
        EXPECT_EQ(ReaderDetailValues(info, 0)[9], m.text);
    }
    info.CertifiedOn = -1;
    EXPECT_EQ(ReaderDetailValues(info, 0)[14], "???");
    info.lastcal = 1704067200;
    info.CertifiedOn = 1704067200;
    EXPECT_NE(ReaderDetailValues(info, 0)[12], "Never");
    // Equal timestamps give the same text for last calibration and certification.
    EXPECT_EQ(ReaderDetailValues(info, 0)[12], ReaderDetailValues(info, 0)[14]);
}

TEST(ReaderCommands, GetScanFailures)
{
    // Zero gives empty text; -701 and -101 have sentences of their own.
    EXPECT_EQ(GetScanFailureText(0), "");
    EXPECT_EQ(GetScanFailureText(-701), "GetScan is not implemented for this reader");
    EXPECT_EQ(GetScanFailureText(-101), "You must activate a reader first");
    // A code is never shown bare.
    EXPECT_EQ(GetScanFailureText(-4), "GetScan failed: -4 (no scan came within the reader's time-out)");
    EXPECT_EQ(GetScanFailureText(-103), "GetScan failed: -103 (the reader was not started)");
    // A code with no known reason is shown with just the prefix and number.
    EXPECT_EQ(GetScanFailureText(-100), "GetScan failed: -100");
}

}  // namespace
