// The reader library's operations as the programs call them, on readers set
// in code and on readers described in ini files.
#include "as_user.h"
#include "calibration.h"
#include "filesave.h"
#include "hostile_files.h"
#include "reader.h"
#include "reader_sim.h"
#include "save_faults.h"
#include "symbol_render.h"
#include "unicode_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace qv::reader_sim;

namespace {

// What the callbacks saw.
struct Seen {
    std::vector<int> counts;       // every scan callback's count
    std::vector<uint8_t> samples;  // the samples delivered
    std::vector<std::string> log;
    struct Port {
        int id;
        std::string name;
        bool record;
        uint16_t serial;
    };
    std::vector<Port> ports;
    int stop_log_after = -1;
    std::function<void(int)> in_scan;
};
Seen *seen = nullptr;

int log_cb(const char *text)
{
    seen->log.emplace_back(text);
    return seen->stop_log_after >= 0 && static_cast<int>(seen->log.size()) > seen->stop_log_after;
}

int enum_cb(int id, const char *port, const reader_record *record)
{
    seen->ports.push_back({id, port, record != nullptr, record ? record->SerialNumber : uint16_t{0}});
    return 0;
}

int scan_cb(const uint8_t *samples, int count)
{
    seen->counts.push_back(count);
    if (count > 0)
        seen->samples.insert(seen->samples.end(), samples, samples + count);
    if (seen->in_scan)
        seen->in_scan(count);
    return 0;
}

class ReaderApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        seen = &s;
        dir = fs::temp_directory_path()
              / ("reader_api_" + std::to_string(::getpid()) + "_"
                 + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        unsetenv("QV_READER_SIM");
        clear_queue();
    }
    void TearDown() override
    {
        reader_stop();
        clear_test_readers();
        clear_queue();
        unsetenv("QV_READER_SIM");
        fs::remove_all(dir);
        seen = nullptr;
    }
    std::string write(const std::string &name, const std::string &text)
    {
        const fs::path p = dir / name;
        std::ofstream(p) << text;
        return p.string();
    }
    // One test reader, activated and started.
    void start(TestReader r = TestReader())
    {
        set_test_readers({r});
        ASSERT_EQ(reader_activate(log_cb, "", "", r.id, 1), 0);
        ASSERT_EQ(reader_start(scan_cb), 0);
    }
    Seen s;
    fs::path dir;
};

TEST_F(ReaderApi, EnumerationListsEveryPortAndCountsReadersWithRecords)
{
    const std::string ini = write("Reader.ini", R"(
[COM1]
SerialNumber=$1234
FirmwareVers=0x0320
Family=4
[COM2]
State=inactive
[COM3]
State=unknown
[COM4]
State=inuse
[COM5]
State=norecord
[USB1]
Port=USB-A
NeedsRescan=1
)");
    EXPECT_EQ(reader_enumerate(log_cb, enum_cb, ini.c_str(), 0), 1);
    ASSERT_EQ(s.ports.size(), 6u);
    EXPECT_EQ(s.ports[0].id, 4 * 256 + 0);
    EXPECT_TRUE(s.ports[0].record);
    EXPECT_EQ(s.ports[0].serial, 0x1234);
    EXPECT_EQ(s.ports[1].id, -115);
    EXPECT_EQ(s.ports[2].id, -111);
    EXPECT_EQ(s.ports[3].id, -106);
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(s.ports[static_cast<size_t>(i)].record);
    EXPECT_GE(s.ports[4].id, 0);
    EXPECT_FALSE(s.ports[4].record);
    EXPECT_EQ(s.ports[5].name, "USB-A");
    EXPECT_FALSE(s.ports[5].record);

    // A rescan of all ports finds the reader that a plain enumeration misses.
    s.ports.clear();
    EXPECT_EQ(reader_enumerate(nullptr, enum_cb, ini.c_str(), 1), 2);
    EXPECT_TRUE(s.ports[5].record);
    EXPECT_EQ(observed().rescan, 1);

    // Unusable ports cannot be activated; their code comes back.
    EXPECT_EQ(reader_activate(log_cb, "", ini.c_str(), -106, 1), -106);
    EXPECT_EQ(reader_activate(log_cb, "", ini.c_str(), 77, 1), READER_ERR_UNKNOWN);
    EXPECT_EQ(reader_activate(log_cb, "", ini.c_str(), s.ports[4].id, 1), READER_ERR_UNKNOWN);
    EXPECT_EQ(reader_info(nullptr), READER_ERR_NOT_ACTIVE);
    // The reader behind a rescan-only port activates.
    EXPECT_EQ(reader_activate(log_cb, "", ini.c_str(), s.ports[5].id, 33), 0);
    EXPECT_EQ(observed().flags, 33);
}

TEST_F(ReaderApi, SettingsFileChoice)
{
    // No file: one built-in reader.
    EXPECT_EQ(reader_enumerate(log_cb, enum_cb, (dir / "absent.ini").c_str(), 0), 1);
    // QV_READER_SIM names the file that counts.
    const std::string given = write("Reader.ini", "[A]\n[B]\n[C]\n");
    const std::string other = write("other.ini", "[X]\n[Y]\n");
    setenv("QV_READER_SIM", other.c_str(), 1);
    s.ports.clear();
    EXPECT_EQ(reader_enumerate(log_cb, enum_cb, given.c_str(), 0), 2);
    EXPECT_EQ(s.ports[0].name, "X");
    // ... and it must exist.
    setenv("QV_READER_SIM", (dir / "missing.ini").c_str(), 1);
    EXPECT_EQ(reader_enumerate(log_cb, enum_cb, given.c_str(), 0), READER_ERR_SETTINGS);
    unsetenv("QV_READER_SIM");
    // A value that is no number is refused with the key named in the log.
    const std::string bad = write("bad.ini", "[A]\nResolution=wide\n");
    s.log.clear();
    EXPECT_EQ(reader_enumerate(log_cb, enum_cb, bad.c_str(), 0), READER_ERR_SETTINGS);
    ASSERT_FALSE(s.log.empty());
    EXPECT_NE(s.log.back().find("Resolution"), std::string::npos);
    // No enumeration callback, and a log callback that asks to stop.
    EXPECT_EQ(reader_enumerate(log_cb, nullptr, given.c_str(), 0), READER_ERR_ARGUMENT);
    s.stop_log_after = 1;
    s.ports.clear();
    EXPECT_EQ(reader_enumerate(log_cb, enum_cb, given.c_str(), 0), READER_ERR_CANCELLED);
    EXPECT_LT(s.ports.size(), 3u);
}

// A Reader.ini an editor saved as Unicode (UTF-8 or UTF-16 with a
// byte-order mark) describes its readers, the first section too; one with
// letters that Windows-1252 lacks is refused with the reason in the log.
TEST_F(ReaderApi, UnicodeSettingsFilesReadAsWhatTheyHold)
{
    const std::string text = "[COM1]\r\nSerialNumber=$1234\r\nCertifiedBy=J\xC3\xB6rg\r\n[COM2]\r\nState=inactive\r\n";
    const std::pair<const char *, std::string> forms[] = {
        {"UTF-8", qvtest::kUtf8Mark}, {"UTF-16LE", qvtest::kUtf16LEMark}, {"UTF-16BE", qvtest::kUtf16BEMark}};
    for (const auto &[to, mark] : forms) {
        SCOPED_TRACE(to);
        const std::string ini = write("Reader.ini", qvtest::Converted("UTF-8", to, text, mark));
        s.ports.clear();
        EXPECT_EQ(reader_enumerate(log_cb, enum_cb, ini.c_str(), 0), 1);
        ASSERT_EQ(s.ports.size(), 2u);
        EXPECT_EQ(s.ports[0].name, "COM1");
        EXPECT_EQ(s.ports[0].serial, 0x1234);
        EXPECT_EQ(s.ports[1].id, -115);
    }
    const std::string ini = write("Reader.ini", qvtest::Converted("UTF-8", "UTF-16LE",
                                                                  text
                                                                      + "Port=\xC5\x81\xC3\xB3"
                                                                        "d\xC5\xBA\r\n",
                                                                  qvtest::kUtf16LEMark));
    s.log.clear();
    EXPECT_EQ(reader_enumerate(log_cb, enum_cb, ini.c_str(), 0), READER_ERR_SETTINGS);
    ASSERT_FALSE(s.log.empty());
    EXPECT_NE(s.log.back().find("it is UTF-16 text, and line 6 holds letters that Windows-1252 lacks (\xC5\x81, "
                                "\xC5\xBA)"),
              std::string::npos)
        << s.log.back();
}

TEST_F(ReaderApi, AScanArrivesWholeThenEnds)
{
    start();
    std::vector<uint8_t> scan(3000);
    for (size_t i = 0; i < scan.size(); ++i)
        scan[i] = static_cast<uint8_t>(i * 7);
    push_scan(scan);
    push_scan(std::vector<uint8_t>(10, 99));
    // Each poll delivers at most one scan.
    EXPECT_EQ(reader_poll(), 0);
    EXPECT_EQ(s.counts, (std::vector<int>{3000, 0}));
    EXPECT_EQ(s.samples, scan);
    EXPECT_EQ(reader_poll(), 0);
    EXPECT_EQ(s.counts, (std::vector<int>{3000, 0, 10, 0}));
    EXPECT_EQ(reader_poll(), 0);
    EXPECT_EQ(s.counts.size(), 4u);
    // Nothing queued: getscan times out.
    EXPECT_EQ(reader_getscan(), READER_TIMEOUT);
    // More than a callback holds is cut to its size.
    push_scan(std::vector<uint8_t>(9000, 1));
    EXPECT_EQ(reader_getscan(), 0);
    EXPECT_EQ(s.counts[4], READER_MAX_SAMPLES);
}

TEST_F(ReaderApi, CodesThroughTheCallbackAndFromGetScan)
{
    TestReader r;
    r.split = 1000;
    start(r);
    push_event({{}, READER_SCAN_ERROR, 0});
    push_event({{}, 0, -5});
    push_scan(std::vector<uint8_t>(2500, 5));
    EXPECT_EQ(reader_getscan(), 0);
    EXPECT_EQ(s.counts, (std::vector<int>{-2}));
    EXPECT_EQ(reader_getscan(), -5);
    EXPECT_EQ(s.counts.size(), 1u);
    // A splitting device delivers its scan in pieces.
    EXPECT_EQ(reader_getscan(), 0);
    EXPECT_EQ(s.counts, (std::vector<int>{-2, 1000, 1000, 500, 0}));
}

TEST_F(ReaderApi, GetScanWaitsForAScanUpToItsTimeOut)
{
    TestReader r;
    r.getscan_timeout_ms = 2000;
    start(r);
    std::thread pusher([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        push_scan(std::vector<uint8_t>(2048, 7));
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(reader_getscan(), 0);
    pusher.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    EXPECT_EQ(s.counts, (std::vector<int>{2048, 0}));

    // A stop from another thread ends the wait.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reader_stop();
    });
    EXPECT_EQ(reader_getscan(), READER_ERR_NOT_ACTIVE);
    stopper.join();
}

TEST_F(ReaderApi, WrongOrderAndUnavailableOperations)
{
    EXPECT_EQ(reader_start(scan_cb), READER_ERR_NOT_ACTIVE);
    EXPECT_EQ(reader_poll(), READER_ERR_NOT_ACTIVE);
    EXPECT_EQ(reader_getscan(), READER_ERR_NOT_ACTIVE);
    EXPECT_EQ(reader_uncal(), READER_ERR_NOT_ACTIVE);
    EXPECT_EQ(reader_calib(1, 2, 0.1f, 0.9f, "x", 0, ""), READER_ERR_NOT_ACTIVE);
    EXPECT_EQ(reader_stop(), 0);

    TestReader r;
    r.getscan_available = false;
    r.start_result = -120;
    set_test_readers({r});
    ASSERT_EQ(reader_activate(log_cb, "", "", r.id, 1), 0);
    EXPECT_EQ(reader_getscan(), READER_ERR_NOT_AVAILABLE);
    EXPECT_EQ(reader_start(scan_cb), -120);
    EXPECT_EQ(reader_poll(), READER_ERR_NOT_STARTED);
    EXPECT_EQ(reader_start(nullptr), READER_ERR_ARGUMENT);

    TestReader f;
    f.activate_result = -130;
    f.info_result = -131;
    set_test_readers({f});
    EXPECT_EQ(reader_activate(log_cb, "", "", f.id, 1), -130);
    f.activate_result = 0;
    set_test_readers({f});
    ASSERT_EQ(reader_activate(log_cb, "", "", f.id, 1), 0);
    reader_record rec;
    EXPECT_EQ(reader_info(&rec), -131);
}

TEST_F(ReaderApi, CallsInsideTheScanCallback)
{
    start();
    push_scan(std::vector<uint8_t>(100, 1));
    push_scan(std::vector<uint8_t>(100, 2));
    int nested_poll = 1, nested_getscan = 1, info = 1;
    s.in_scan = [&](int count) {
        if (count > 0) {
            reader_record r;
            info = reader_info(&r);
            nested_poll = reader_poll();
            nested_getscan = reader_getscan();
        }
    };
    EXPECT_EQ(reader_poll(), 0);
    // Nested calls deliver nothing: the second scan is still queued.
    EXPECT_EQ(s.counts, (std::vector<int>{100, 0}));
    EXPECT_EQ(info, 0);
    EXPECT_EQ(nested_poll, 0);
    EXPECT_EQ(nested_getscan, READER_TIMEOUT);
    EXPECT_EQ(queued_events(), 1u);

    // A stop inside the callback ends the scan there: no end-of-scan call.
    s.in_scan = [](int count) {
        if (count > 0)
            reader_stop();
    };
    EXPECT_EQ(reader_getscan(), 0);
    EXPECT_EQ(s.counts, (std::vector<int>{100, 0, 100}));
    EXPECT_EQ(reader_getscan(), READER_ERR_NOT_ACTIVE);
}

// The core's calibration of a 16-bit sample, as the record's values ask.
double core_reflectance(const reader_record &r, double sample16)
{
    double v = sample16 <= r.calmin ? 0 : (sample16 - r.calmin) * (r.admax - r.admin) / (r.calmax - r.calmin);
    return std::min(v, 65280.0) / r.admax;
}

TEST_F(ReaderApi, CalibrationMapsTheCardOntoItsReflectancesAndIsKeptPerSerial)
{
    start();  // uncalibrated: calmin = admin, calmax = admax
    reader_record before;
    ASSERT_EQ(reader_info(&before), 0);
    EXPECT_EQ(before.calmin, before.admin);
    EXPECT_EQ(before.calmax, before.admax);

    // A calibration card of 3 % and 88 % scanned raw by a device with raw = 24 + 200 R.
    qv::render::RenderParams p;
    p.dark = 0.03;
    p.light = 0.88;
    p.x_dimension_um = 500;
    p.sampling.noise = 0;
    p.symbol_start = 300;
    const auto raw = qv::render::render(qv::render::kEan, "590123412345", p).raw;
    const auto [lo, hi] = std::minmax_element(raw.begin(), raw.end());
    ASSERT_EQ(reader_uncal(), 0);
    const std::string log = write("Calibration.LOG", "");
    ASSERT_EQ(reader_calib(static_cast<uint16_t>(*lo * 256), static_cast<uint16_t>(*hi * 256), 0.03f, 0.88f,
                           log.c_str(), 1700000000, "EAN/UPC: \"5901234123457\" (X dim=500.000000) op\\host"),
              0);
    reader_record after;
    ASSERT_EQ(reader_info(&after), 0);
    EXPECT_EQ(+after.lastcal, 1700000000);
    EXPECT_GT(after.calmin, after.admin);
    EXPECT_LT(after.calmax, after.admax);
    // Raw samples of known reflectance now read as that reflectance in the core.
    for (double R : {0.03, 0.2, 0.5, 0.88})
        EXPECT_NEAR(core_reflectance(after, (24 + 200 * R) * 256), R, 0.005) << R;

    // The line stands in the file, and a new activation brings the calibration back.
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    EXPECT_NE(line.find("7E57"), std::string::npos);
    EXPECT_NE(line.find("EAN/UPC: \"5901234123457\" (X dim=500.000000) op\\host"), std::string::npos);
    reader_stop();
    ASSERT_EQ(reader_activate(log_cb, log.c_str(), "", 0x100, 1), 0);
    reader_record again;
    ASSERT_EQ(reader_info(&again), 0);
    EXPECT_EQ(again.calmin, after.calmin);
    EXPECT_EQ(again.calmax, after.calmax);
    EXPECT_EQ(+again.lastcal, 1700000000);

    // A reader of another serial does not take it.
    TestReader other;
    other.record.SerialNumber = 0x0BAD;
    set_test_readers({other});
    ASSERT_EQ(reader_activate(log_cb, log.c_str(), "", other.id, 1), 0);
    ASSERT_EQ(reader_info(&again), 0);
    EXPECT_EQ(again.calmin, again.admin);

    // Calibrating again over a calibration in force (no reader_uncal) gives the same values.
    ASSERT_EQ(reader_activate(log_cb, log.c_str(), "", other.id, 1), 0);
    reader_record cal = after;
    const auto calibrated16 = [&](double R) {
        return static_cast<uint16_t>(std::lround(core_reflectance(cal, (24 + 200 * R) * 256) * cal.admax));
    };
    set_test_readers({TestReader()});
    ASSERT_EQ(reader_activate(log_cb, log.c_str(), "", 0x100, 1), 0);
    ASSERT_EQ(reader_calib(calibrated16(0.03), calibrated16(0.88), 0.03f, 0.88f, log.c_str(), 1700000100, "again"), 0);
    ASSERT_EQ(reader_info(&again), 0);
    EXPECT_NEAR(again.calmin, after.calmin, 40);
    EXPECT_NEAR(again.calmax, after.calmax, 40);
}

TEST_F(ReaderApi, CalibrationFailures)
{
    TestReader r;
    start(r);
    // The file cannot be opened.
    EXPECT_EQ(reader_calib(7680, 51200, 0.03f, 0.88f, (dir / "no" / "such" / "file").c_str(), 1, "x"),
              READER_ERR_CALIB_OPEN);
    EXPECT_EQ(reader_calib(7680, 51200, 0.03f, 0.88f, "", 1, "x"), READER_ERR_CALIB_OPEN);
    // Values without meaning.
    const std::string log = (dir / "Calibration.LOG").string();
    EXPECT_EQ(reader_calib(51200, 7680, 0.03f, 0.88f, log.c_str(), 1, "x"), READER_ERR_ARGUMENT);
    EXPECT_EQ(reader_calib(7680, 51200, 0.88f, 0.03f, log.c_str(), 1, "x"), READER_ERR_ARGUMENT);
    EXPECT_FALSE(fs::exists(log));
    reader_record rec;
    ASSERT_EQ(reader_info(&rec), 0);
    EXPECT_EQ(+rec.lastcal, -1);
    // A device that fails to store it.
    r.calib_result = READER_ERR_INFO_WRITE;
    set_test_readers({r});
    ASSERT_EQ(reader_activate(log_cb, log.c_str(), "", r.id, 1), 0);
    EXPECT_EQ(reader_calib(7680, 51200, 0.03f, 0.88f, log.c_str(), 1, "x"), READER_ERR_INFO_WRITE);
}

// A calibration run that records nothing ends as well: the reader goes on
// with the calibration it had, not with the raw scans of the run (which
// every program would take as an uncalibrated reader).
TEST_F(ReaderApi, ACalibrationThatIsNotRecordedLeavesTheOneBeforeInForce)
{
    const std::string log = write("Calibration.LOG", "7E57 lastcal=1700000000 calmin=6000 calmax=52000 "
                                                     "admin=0 admax=65280; before\n");
    const struct {
        const char *what;
        std::string path;
        float card_min, card_max;
        uint16_t rmin, rmax;
        bool raw;  // the scans were taken raw (reader_uncal), as the calibration window takes them
        int calib_result;
        int code;
        const char *reason;  // a text the library's reason holds
    } cases[] = {
        {"a log that cannot be opened", (dir / "no" / "such" / "Calibration.LOG").string(), 0.03f, 0.88f, 7680, 51200,
         true, 0, READER_ERR_CALIB_OPEN, "No such file or directory"},
        {"no log named", "", 0.03f, 0.88f, 7680, 51200, true, 0, READER_ERR_CALIB_OPEN, "No such file"},
        {"card values without meaning", log, 0.95f, 0.88f, 7680, 51200, true, 0, READER_ERR_ARGUMENT,
         "give no calibration of reader 7E57"},
        // calmin below 0 and calmax above 65535, clamped: calmin = admin.
        {"card values 90 % and 91 %", log, 0.90f, 0.91f, 7680, 51200, true, 0, READER_ERR_ARGUMENT,
         "(calmin=0 calmax=65535, not within admin=0 < calmin < calmax < admax=65280)"},
        // Scans one step apart under the calibration in force: calmin = calmax.
        {"scans without contrast", log, 0.0f, 1.0f, 30000, 30001, false, 0, READER_ERR_ARGUMENT,
         "(calmin=27140 calmax=27140,"},
        // Raw scans 100 counts apart for a card of 3 % and 88 %: the whole
        // reflectance range within half a step of the 8-bit samples.
        {"scans that give a span below one sample step", log, 0.03f, 0.88f, 30000, 30100, true, 0, READER_ERR_ARGUMENT,
         "(calmin=29996 calmax=30114, a span of 118, less than one sample step (256))"},
        {"a device that fails to store it", log, 0.03f, 0.88f, 7680, 51200, true, READER_ERR_INFO_WRITE,
         READER_ERR_INFO_WRITE, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestReader r;
        r.calib_result = c.calib_result;
        set_test_readers({r});
        ASSERT_EQ(reader_activate(log_cb, log.c_str(), "", r.id, 1), 0);
        if (c.raw) {
            ASSERT_EQ(reader_uncal(), 0);
            reader_record raw;
            ASSERT_EQ(reader_info(&raw), 0);
            ASSERT_EQ(raw.calmin, raw.admin);
        }
        EXPECT_EQ(reader_calib(c.rmin, c.rmax, c.card_min, c.card_max, c.path.c_str(), 1700000100, "x"), c.code);
        std::string reason(400, '\0');
        reason.resize(static_cast<size_t>(std::min(reader_calib_reason(reason.data(), 400), 399)));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        reader_record after;
        ASSERT_EQ(reader_info(&after), 0);
        EXPECT_EQ(after.calmin, 6000);
        EXPECT_EQ(after.calmax, 52000);
        EXPECT_EQ(+after.lastcal, 1700000000);
        // Nor does the next activation find it.
        ASSERT_EQ(reader_activate(log_cb, log.c_str(), "", r.id, 1), 0);
        ASSERT_EQ(reader_info(&after), 0);
        EXPECT_EQ(after.calmin, 6000);
    }
    EXPECT_EQ(qvtest::FileBytes(log).find("1700000100"), std::string::npos);
}

// A line of the reader's that would not calibrate it (edited by hand,
// written by a faulty calibration, or by a reader of another A/D range
// with the same serial number) is not taken: the line before it stands,
// and the activation's log names the skipped line and why. The reader's
// own record decides, not the line's values. A line far longer than any
// calibration's (a hand edit, a pasted report) costs that line alone. Lines
// of other readers are not looked at.
TEST_F(ReaderApi, CalibrationLogLinesThatWouldNotCalibrateTheReaderAreSkippedAndNamed)
{
    const std::string good = "7E57 lastcal=1700000000 calmin=6000 calmax=52000 admin=0 admax=65280; good\n";
    const char *const impossible = "values no reader can have";
    const char *const range = "another A/D range than the reader's";
    const struct {
        const char *what;
        std::string line;
        const char *why;
    } cases[] = {
        {"calmin above calmax", "7E57 lastcal=1700000100 calmin=52000 calmax=6000 admin=0 admax=65280; x", impossible},
        {"calmin equal to calmax", "7E57 lastcal=1700000100 calmin=6000 calmax=6000 admin=0 admax=65280; x",
         impossible},
        {"calmin at admin", "7E57 lastcal=1700000100 calmin=0 calmax=52000 admin=0 admax=65280; x", impossible},
        {"calmax at admax", "7E57 lastcal=1700000100 calmin=6000 calmax=65280 admin=0 admax=65280; x", impossible},
        {"uncalibrated values", "7E57 lastcal=1700000100 calmin=0 calmax=65280 admin=0 admax=65280; x", impossible},
        {"an A/D range upside down", "7E57 lastcal=1700000100 calmin=6000 calmax=52000 admin=65280 admax=0; x",
         impossible},
        {"values beyond 16 bits", "7E57 lastcal=1700000100 calmin=6000 calmax=70000 admin=0 admax=80000; x",
         impossible},
        // A line with the reader's serial and range, whose span no reader
        // can have: every sample would read as 0 % or 100 %.
        {"a span of one count", "7E57 lastcal=1700000100 calmin=30000 calmax=30001 admin=0 admax=65280; x",
         "values no reader can have (line 3, calmin=30000 calmax=30001 admin=0 admax=65280: a span of 1, less than "
         "one sample step (256))"},
        {"a span just short of one sample step",
         "7E57 lastcal=1700000100 calmin=30000 calmax=30255 admin=0 admax=65280; x", "values no reader can have"},
        {"a narrow range of its own", "7E57 lastcal=1700000100 calmin=31000 calmax=39000 admin=30000 admax=40000; x",
         range},
        {"the full 16 bits", "7E57 lastcal=1700000100 calmin=1 calmax=65534 admin=0 admax=65535; x", range},
        {"admin above the reader's", "7E57 lastcal=1700000100 calmin=6000 calmax=52000 admin=100 admax=65280; x",
         range},
        // It would win over every real calibration to come.
        {"dated long after now", "7E57 lastcal=2147000000 calmin=7000 calmax=50000 admin=0 admax=65280; x",
         "dated after now"},
        {"dated an hour after now",
         "7E57 lastcal=" + std::to_string(std::time(nullptr) + 3600)
             + " calmin=7000 calmax=50000 admin=0 admax=65280; x",
         "dated after now"},
        // No calibration is made in the future, however near: a line dated
        // a few minutes ahead would outweigh every calibration made before
        // its date comes.
        {"dated 290 s after now, values at the top of the range",
         "7E57 lastcal=" + std::to_string(std::time(nullptr) + 290)
             + " calmin=65000 calmax=65279 admin=0 admax=65280; x",
         "dated after now"},
        {"longer than 64 KiB",
         "7E57 lastcal=1700000100 calmin=7000 calmax=50000 admin=0 admax=65280; " + std::string(size_t{64} << 10, 'x'),
         "longer than 64 KiB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string log =
            write("Calibration.LOG", good + "0BAD lastcal=5 calmin=9 calmax=9 admin=0 admax=1; x\n" + c.line + "\n");
        s.log.clear();
        TestReader r;
        set_test_readers({r});
        ASSERT_EQ(reader_activate(log_cb, log.c_str(), "", r.id, 1), 0);
        reader_record rec;
        ASSERT_EQ(reader_info(&rec), 0);
        EXPECT_EQ(rec.calmin, 6000);
        EXPECT_EQ(rec.calmax, 52000);
        EXPECT_EQ(rec.admin, 0);
        EXPECT_EQ(rec.admax, 65280);
        EXPECT_EQ(+rec.lastcal, 1700000000);
        const std::string named = "TEST1: calibration log \"" + log + "\": 1 line skipped: " + c.why;
        EXPECT_EQ(
            std::count_if(s.log.begin(), s.log.end(), [&](const std::string &l) { return l.rfind(named, 0) == 0; }), 1)
            << ::testing::PrintToString(s.log);
        EXPECT_EQ(std::count_if(s.log.begin(), s.log.end(),
                                [](const std::string &l) { return l.find("skipped") != std::string::npos; }),
                  1);
    }
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); 0 when unknown.
long StatusKiB(const std::string &field)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    }
    return 0;
}

// How far the resident memory's peak rises (MiB, at most 250) while `work`
// runs in a child process of its own; -1 when this system cannot tell.
int PeakGrowthMiB(const std::function<void()> &work)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // "5" resets the peak to what is resident now.
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.flush();
        const long start = StatusKiB("VmRSS");
        if (!clear || start <= 0)
            ::_exit(255);
        work();
        ::_exit(static_cast<int>(std::min(250L, std::max(0L, (StatusKiB("VmHWM") - start) / 1024))));
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

// Whoever may write the shared log may fill it, up to its size, with lines
// of the reader's serial that no reader can take, of any count, length and
// date: each reason is named once with its count and its first line,
// whatever the count, the reading's memory stays that of a line, and the
// good line among them stays in force. The activation's log gains a line a reason,
// not a line a skipped line (each of which a program shows and passes its
// event loop for).
TEST_F(ReaderApi, AnyCountOfLinesNoReaderCanTakeIsNamedOnceAndCostsNoMemory)
{
    const std::string good = "7E57 lastcal=1700000000 calmin=6000 calmax=52000 admin=0 admax=65280; good\n";
    const long soon = static_cast<long>(std::time(nullptr)) + 290;
    const struct Row {
        const char *what;
        std::vector<std::pair<std::string, size_t>> lines;  // each line and how often it stands
        std::vector<std::string> named;                     // after "calibration log "<log>": "
    } rows[] = {
        {"a million lines of values no reader can have",
         {{"7E57 lastcal=1700000100 calmin=5 calmax=6 admin=0 admax=65280; x", 1000000}},
         {"1,000,000 lines skipped: values no reader can have (the first: line 2, calmin=5 calmax=6 admin=0 "
          "admax=65280: a span of 1, less than one sample step (256))"}},
        {"lines of every fault, thousands of each",
         {{"7E57 lastcal=1700000100 calmin=9 calmax=9 admin=0 admax=65280; x", 3000},
          {"7E57 lastcal=1700000100 calmin=31000 calmax=39000 admin=30000 admax=40000; x", 2000},
          {"7E57 lastcal=" + std::to_string(soon) + " calmin=65000 calmax=65279 admin=0 admax=65280; x", 1500},
          {"7E57 lastcal=-9000000000 calmin=7000 calmax=50000 admin=0 admax=65280; x", 1000},
          {"7E57 lastcal=1700000100 calmin=7000 calmax=50000 admin=0 admax=65280; " + std::string(70000, 'x'), 20},
          {"0BAD lastcal=1700000100 calmin=5 calmax=6 admin=0 admax=65280; another reader's", 5000}},
         {"20 lines skipped: longer than 64 KiB (the first: line 7502)",
          "3,000 lines skipped: values no reader can have (the first: line 2, calmin=9 calmax=9 admin=0 admax=65280: "
          "not within admin < calmin < calmax < admax)",
          "2,000 lines skipped: another A/D range than the reader's (the first: line 3002, calmin=31000 calmax=39000 "
          "admin=30000 admax=40000; the reader's: admin=0 admax=65280)",
          "1,500 lines skipped: dated after now (the first: line 5002, lastcal=" + std::to_string(soon) + ")",
          "1,000 lines skipped: a date out of range (the first: line 6502, lastcal=-9000000000)"}},
        {"50 MB in lines of half a MiB",
         {{"7E57 lastcal=1700000100 calmin=7000 calmax=50000 admin=0 admax=65280; "
               + std::string(size_t{512} << 10, 'x'),
           100}},
         {"100 lines skipped: longer than 64 KiB (the first: line 2)"}},
        {"one line dated 290 s ahead, values at the top of the range",
         {{"7E57 lastcal=" + std::to_string(soon) + " calmin=65000 calmax=65279 admin=0 admax=65280; x", 1}},
         {"1 line skipped: dated after now (line 2, lastcal=" + std::to_string(soon) + ")"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string log = (dir / "Calibration.LOG").string();
        {
            std::ofstream out(log, std::ios::binary | std::ios::trunc);
            out << good;
            for (const auto &[line, times] : row.lines) {
                for (size_t i = 0; i < times; ++i)
                    out << line << '\n';
            }
        }
        const auto found = [&](std::vector<std::string> *problems) {
            return qv::reader::find_calibration(log, default_record(), problems);
        };
        const int growth = PeakGrowthMiB([&] {
            std::vector<std::string> problems;
            found(&problems);
        });
        if (growth >= 0) {
            EXPECT_LT(growth, 16) << "MiB for a log of " << fs::file_size(log) << " bytes";
        }
        std::vector<std::string> problems;
        const auto c = found(&problems);
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->calmin, 6000);
        std::vector<std::string> expected;
        for (const std::string &named : row.named)
            expected.push_back("calibration log \"" + log + "\": " + named);
        EXPECT_EQ(problems, expected);

        s.log.clear();
        set_test_readers({TestReader()});
        ASSERT_EQ(reader_activate(log_cb, log.c_str(), "", 0x100, 1), 0);
        EXPECT_EQ(s.log.size(), row.named.size() + 2) << ::testing::PrintToString(s.log);
        reader_stop();
    }
}

// What the library says of the calibration in force.
reader_calib_origin Origin()
{
    reader_calib_origin origin{};
    EXPECT_EQ(reader_calib_from(&origin), 0);
    return origin;
}

// A line of the verifier's, of the test reader, by `who`.
std::string LogLine(long date, unsigned calmin, const std::string &who, unsigned calmax = 52000)
{
    return "7E57 lastcal=" + std::to_string(date) + " calmin=" + std::to_string(calmin)
           + " calmax=" + std::to_string(calmax)
           + " admin=0 admax=65280; EAN/UPC: \"5012345678900\" (X dim=330.000000) " + who + "\n";
}

// The calibration in force is the newest of both logs, whatever the order
// of the lines (whoever may write the shared log can add a line of any
// date at its end) and whatever is left of the shared log; on one date the
// own log's (one calibration, recorded in both). The library names the line
// in force, and whether it is the operator's own latest.
TEST_F(ReaderApi, TheNewestDateWinsWithinALogAndAcrossBoth)
{
    fs::create_directories(dir / "shared");
    fs::create_directories(dir / "mine");
    const std::string shared = (dir / "shared" / "Calibration.LOG").string(),
                      own = (dir / "mine" / "Calibration.LOG").string(),
                      settings = (dir / "mine" / "Reader.ini").string();
    const long today = 1700000000, yearBefore = today - 365 * 86400;
    const std::string none = "(none)";
    const struct {
        const char *what;
        std::string shared, own;  // none: no file
        unsigned calmin;          // in force; 0: the reader's own, uncalibrated
        const std::string *log;   // the log of the line in force
        int line;
        bool mine;
        int32_t ownLastcal;
    } cases[] = {
        {"an older-dated line appended after the operator's latest",
         LogLine(today, 6000, "me") + LogLine(yearBefore, 7000, "other"), LogLine(today, 6000, "me"), 6000, &own, 1,
         true, int32_t(today)},
        {"an older-dated line appended to the own log", "",
         LogLine(today, 6000, "me") + LogLine(yearBefore, 7000, "me"), 6000, &own, 1, true, int32_t(today)},
        {"the shared log emptied", "", LogLine(today, 6000, "me"), 6000, &own, 1, true, int32_t(today)},
        {"the shared log removed", none, LogLine(today, 6000, "me"), 6000, &own, 1, true, int32_t(today)},
        {"another operator's newer calibration", LogLine(today, 6000, "me") + LogLine(today + 60, 7000, "other"),
         LogLine(today, 6000, "me"), 7000, &shared, 2, false, int32_t(today)},
        {"two lines of one date: the later", LogLine(today, 7000, "other") + LogLine(today, 8000, "other"), none, 8000,
         &shared, 2, false, -1},
        {"no line anywhere", "", none, 0, nullptr, 0, true, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &[path, text] : {std::pair{shared, c.shared}, std::pair{own, c.own}}) {
            fs::remove(path);
            if (text != none)
                std::ofstream(path) << text;
        }
        s.log.clear();
        set_test_readers({TestReader()});
        ASSERT_EQ(reader_activate(log_cb, shared.c_str(), settings.c_str(), 0x100, 1), 0);
        reader_record rec;
        ASSERT_EQ(reader_info(&rec), 0);
        EXPECT_EQ(rec.calmin, c.calmin ? c.calmin : rec.admin);
        const reader_calib_origin origin = Origin();
        EXPECT_EQ(origin.found, c.log ? 1 : 0);
        EXPECT_EQ(origin.own, c.mine ? 1 : 0);
        EXPECT_EQ(origin.own_lastcal, c.ownLastcal);
        if (!c.log)
            continue;
        EXPECT_EQ(std::string(origin.log), *c.log);
        EXPECT_EQ(origin.line, c.line);
        EXPECT_EQ(+origin.lastcal, +rec.lastcal);
        const std::string note = std::string(origin.note);
        EXPECT_EQ(note, std::string("EAN/UPC: \"5012345678900\" (X dim=330.000000) ") + (c.mine ? "me" : "other"));
        // The reader's log says where the calibration came from.
        std::string said = "TEST1: calibration from \"" + *c.log + "\" line " + std::to_string(c.line);
        EXPECT_EQ(
            std::count_if(s.log.begin(), s.log.end(), [&](const std::string &l) { return l.rfind(said, 0) == 0; }), 1)
            << ::testing::PrintToString(s.log);
        if (!c.mine) {
            EXPECT_NE(s.log[s.log.size() - 2].find(", not your own latest calibration"), std::string::npos)
                << s.log[s.log.size() - 2];
        }
    }
}

// Another operator's line dated ahead of the operator's calibration was
// written before it, and outweighs it neither while its date lies ahead
// (skipped, named) nor once its date has come: whether the shared log took
// the operator's line after it (it stands before his line), or could not
// take it (his own line says how far ahead the shared log's lines went when
// he calibrated). A calibration another operator makes after his, dated
// after it, is in force for him.
TEST_F(ReaderApi, ALineDatedAheadDoesNotOutweighTheCalibrationMadeAfterIt)
{
    const int32_t now = static_cast<int32_t>(std::time(nullptr)), ahead = now + 2;
    const struct Case {
        const char *what;
        bool sharedTakesIt;
    } cases[] = {{"the shared log takes his line", true}, {"the shared log cannot take it", false}};
    const auto paths = [&](const Case &c) {
        const fs::path folder = dir / (c.sharedTakesIt ? "a" : "b");
        return std::tuple{(folder / "shared" / "Calibration.LOG").string(),
                          (folder / "mine" / "Calibration.LOG").string(), (folder / "mine" / "Reader.ini").string()};
    };
    // What the operator's activation puts in force: whose line, and what the
    // reader's log says of the other operator's line.
    const auto activate = [&](const Case &c, std::string *named) {
        const auto [shared, own, settings] = paths(c);
        s.log.clear();
        EXPECT_EQ(reader_activate(log_cb, shared.c_str(), settings.c_str(), 0x100, 1), 0);
        reader_record rec{};
        reader_info(&rec);
        const reader_calib_origin origin = Origin();
        *named = "";
        for (const std::string &line : s.log) {
            if (line.find("skipped") != std::string::npos)
                *named += line;
        }
        // Copied first: the record is packed, and a reference may not bind
        // to its fields.
        const int32_t lastcal = rec.lastcal, ownLatest = origin.own;
        return std::pair{lastcal, ownLatest};
    };
    set_test_readers({TestReader()});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto [shared, own, settings] = paths(c);
        fs::create_directories(fs::path(shared).parent_path());
        fs::create_directories(fs::path(own).parent_path());
        qvtest::PutFile(shared, LogLine(now - 600, 6000, "me") + LogLine(ahead, 9000, "other"));
        qvtest::PutFile(own, LogLine(now - 600, 6000, "me"));
        if (!c.sharedTakesIt) {
            // A second name of the log, in a folder others may write: no
            // line is added to it.
            fs::permissions(fs::path(shared).parent_path(), fs::perms::all | fs::perms::sticky_bit);
            fs::create_hard_link(shared, fs::path(shared).parent_path() / "second name");
        }
        ASSERT_EQ(reader_activate(log_cb, shared.c_str(), settings.c_str(), 0x100, 1), 0);
        ASSERT_EQ(reader_uncal(), 0);
        ASSERT_EQ(reader_calib(7680, 51200, 0.03f, 0.88f, shared.c_str(), now, "me"), 0);
        // His line in the shared log tells, where it stands, what was there before it.
        EXPECT_EQ(qvtest::FileBytes(shared).find("ahead=" + std::to_string(ahead) + ";") != std::string::npos,
                  c.sharedTakesIt);
        std::string named;
        EXPECT_EQ(activate(c, &named), std::pair(now, 1));
        EXPECT_NE(named.find("1 line skipped: dated after now (line 2, lastcal=" + std::to_string(ahead) + ")"),
                  std::string::npos)
            << named;
    }
    // Its date has come.
    while (std::time(nullptr) <= ahead)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string named;
        EXPECT_EQ(activate(c, &named), std::pair(now, 1));
        EXPECT_NE(named.find("1 line skipped: dated after your latest calibration but written before it (line 2, "
                             "lastcal="
                             + std::to_string(ahead) + "; yours: lastcal=" + std::to_string(now) + ")"),
                  std::string::npos)
            << named;
        // A calibration made after his, dated after it.
        const auto [shared, own, settings] = paths(c);
        const int32_t later = static_cast<int32_t>(std::time(nullptr));
        std::ofstream(shared, std::ios::app) << LogLine(later, 8000, "other");
        EXPECT_EQ(activate(c, &named), std::pair(later, 0));
    }
}

// A log whose last line lacks its end (a power cut, a hand edit) takes the
// next calibration on a line of its own, and the next activation puts that
// calibration in force; a log that ends its lines gains no empty one.
TEST_F(ReaderApi, ACalibrationStartsOnALineOfItsOwn)
{
    fs::create_directories(dir / "mine");
    const std::string shared = (dir / "Calibration.LOG").string(), own = (dir / "mine" / "Calibration.LOG").string(),
                      settings = (dir / "mine" / "Reader.ini").string();
    const std::string old = "7E57 lastcal=1700000000 calmin=6000 calmax=52000 admin=0 admax=65280; old";
    const struct {
        const char *what;
        std::string before;
        const char *between;  // what comes between the log as it was and the new line
    } cases[] = {
        {"no line end", old, "\n"}, {"cut inside the values", old + "\n7E57 lastcal=17000", "\n"},
        {"LF", old + "\n", ""},     {"CR LF", old + "\r\n", ""},
        {"CR", old + "\r", ""},     {"an empty log", "", ""},
    };
    int32_t when = 1700000100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::PutFile(shared, c.before);
        fs::remove(own);
        set_test_readers({TestReader()});
        ASSERT_EQ(reader_activate(log_cb, shared.c_str(), settings.c_str(), 0x100, 1), 0);
        ASSERT_EQ(reader_uncal(), 0);
        ASSERT_EQ(reader_calib(7680, 51200, 0.03f, 0.88f, shared.c_str(), when, "op"), 0);
        reader_record calibrated;
        ASSERT_EQ(reader_info(&calibrated), 0);
        // The own log holds the line alone.
        const std::string line = qvtest::FileBytes(own);
        ASSERT_EQ(line.rfind("7E57 lastcal=" + std::to_string(when) + " ", 0), 0u) << line;
        EXPECT_EQ(qvtest::FileBytes(shared), c.before + c.between + line);
        // Found in the shared log alone too.
        fs::remove(own);
        ASSERT_EQ(reader_activate(log_cb, shared.c_str(), settings.c_str(), 0x100, 1), 0);
        reader_record again;
        ASSERT_EQ(reader_info(&again), 0);
        EXPECT_EQ(again.calmin, calibrated.calmin);
        EXPECT_EQ(+again.lastcal, when);
        when += 100;
    }
}

// The record of the reader whose lines the calibration log tests write.
reader_record Reader2B07(uint16_t admax = 65535)
{
    reader_record r = default_record();
    r.SerialNumber = 0x2B07;
    r.admax = admax;
    return r;
}

}  // namespace

// The calibration log gains whole lines or nothing: a failed append leaves
// the lines before it as they were, and the failure comes back as a code.
TEST(CalibrationLog, AFailedAppendLeavesTheLogAsItWas)
{
    char pattern[] = "/tmp/calibration-log-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string log = std::string(pattern) + "/Calibration.LOG";
    const qv::reader::Calibration c{100, 60000, 0, 65535, 1700000000};
    qvtest::ExpectFailedSavesKeepOldFiles({
        {"the calibration log", log, "2B07 lastcal=1 calmin=1 calmax=2 admin=0 admax=65535; old\n", true,
         [&](std::string &message) {
             const int code = qv::reader::append_calibration(log, 0x2B07, c, "new");
             message = std::to_string(code);
             return code == READER_OK;
         },
         ""},
    });
    const auto found = qv::reader::find_calibration(log, Reader2B07());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->calmin, 100);
    std::remove(log.c_str());
    ::rmdir(pattern);
}

// In the operators' shared folder (group-writable) another operator may
// plant the log's name as a link to a file of the calibrating operator's:
// the calibration is refused, and the file the link names keeps its bytes.
TEST(CalibrationLog, ALinkPlantedInTheSharedFolderIsNotFollowed)
{
    char shared[] = "/tmp/calibration-shared-XXXXXX", home[] = "/tmp/calibration-home-XXXXXX";
    ASSERT_NE(::mkdtemp(shared), nullptr);
    ASSERT_NE(::mkdtemp(home), nullptr);
    ASSERT_EQ(::chmod(shared, 02770), 0);
    const std::string bashrc = std::string(home) + "/.bashrc", log = std::string(shared) + "/Calibration.LOG";
    qvtest::PutFile(bashrc, "export PATH\n");
    ASSERT_EQ(::symlink(bashrc.c_str(), log.c_str()), 0);
    const qv::reader::Calibration c{100, 60000, 0, 65535, 1700000000};
    EXPECT_EQ(qv::reader::append_calibration(log, 0x2B07, c, "victim"), READER_ERR_CALIB_OPEN);
    EXPECT_EQ(qvtest::FileBytes(bashrc), "export PATH\n");
    std::remove(log.c_str());
    std::remove(bashrc.c_str());
    ::rmdir(shared);
    ::rmdir(home);
}

// Two operators of one group, real uids, calibrate into the log in their
// shared folder (root's, the group's, 3775 or 2775): whoever was first,
// the other adds his calibration, and a log the first operator made with
// an older version (only he could write it) is shared from his next
// calibration on. A link the other operator planted is not followed, and a
// file that the group may not write takes no line.
namespace {

constexpr uid_t kFirst = qvtest::kSecondUser, kOther = qvtest::kThirdUser;
constexpr gid_t kGroup = qvtest::kSecondGroup;

int Calibrates(const std::string &log, uint16_t calmin, const char *who, int expected)
{
    ::umask(022);
    const qv::reader::Calibration c{calmin, 60000, 0, 65280, 1700000000 + calmin};
    std::string reason;
    const int code = qv::reader::append_calibration(log, 0x2B07, c, who, &reason);
    if (code == expected)
        return 0;
    std::fprintf(stderr, "as uid %u, %s: %d (%s), not %d\n", ::geteuid(), log.c_str(), code, reason.c_str(), expected);
    return 1;
}

int As(uid_t uid, const std::function<int()> &child)
{
    return qvtest::RunAsUser(uid, kGroup, child);
}

}  // namespace

TEST(CalibrationLog, EveryOperatorOfTheGroupCalibratesWhoeverWasFirst)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two operators needs root (to switch to uids 65534 and 4242)";
    for (const mode_t sharedMode : {mode_t(03775), mode_t(02775)}) {
        SCOPED_TRACE(sharedMode);
        char sharedPattern[] = "/tmp/calibration-shared-XXXXXX", homePattern[] = "/tmp/calibration-home-XXXXXX";
        ASSERT_NE(::mkdtemp(sharedPattern), nullptr);
        ASSERT_NE(::mkdtemp(homePattern), nullptr);
        const std::string shared = sharedPattern, home = homePattern;
        const std::string log = shared + "/Calibration.LOG", notes = home + "/notes";
        qvtest::PutFile(notes, "mine\n");
        ASSERT_EQ(::chown(home.c_str(), kFirst, kGroup), 0);
        ASSERT_EQ(::chown(notes.c_str(), kFirst, kGroup), 0);
        ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
        ASSERT_EQ(::chown(shared.c_str(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(shared.c_str(), sharedMode), 0);
        // Root's file in the shared folder that anyone may write, but not
        // of the folder's group: not the group's log.
        qvtest::PutFile(shared + "/Root.LOG", "");
        ASSERT_EQ(::chown((shared + "/Root.LOG").c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod((shared + "/Root.LOG").c_str(), 0666), 0);

        const int first = As(kFirst, [&] { return Calibrates(log, 1000, "first", READER_OK); });
        if (first == -1) {
            std::system(("rm -rf '" + shared + "' '" + home + "'").c_str());
            GTEST_SKIP() << "this system does not let root switch to uid 65534";
        }
        int failures = 0;
        const auto run = [&](uid_t uid, const std::function<int()> &child) {
            const int result = As(uid, child);
            failures += result == 0 ? 0 : 1;
        };
        EXPECT_EQ(first, 0);
        run(kOther, [&] { return Calibrates(log, 2000, "other", READER_OK); });
        run(kFirst, [&] { return Calibrates(log, 3000, "first", READER_OK); });
        struct stat st;
        ASSERT_EQ(::stat(log.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kFirst);
        EXPECT_EQ(st.st_gid, kGroup);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        std::vector<std::string> problems;
        auto found = qv::reader::find_calibration(log, Reader2B07(65280), &problems);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->calmin, 3000);
        EXPECT_TRUE(problems.empty());
        const std::string lines = qvtest::FileBytes(log);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;

        // A log the first operator made before the log was shared.
        ASSERT_EQ(::unlink(log.c_str()), 0);
        run(kFirst, [&] {
            ::umask(022);
            return qvsave::Append(log, "2B07 lastcal=1 calmin=500 calmax=60000 admin=0 admax=65280; old\n") ? 0 : 1;
        });
        run(kOther, [&] { return Calibrates(log, 4000, "other", READER_ERR_CALIB_OPEN); });
        run(kFirst, [&] { return Calibrates(log, 5000, "first", READER_OK); });
        run(kOther, [&] { return Calibrates(log, 6000, "other", READER_OK); });
        found = qv::reader::find_calibration(log, Reader2B07(65280));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->calmin, 6000);

        // What the other operator planted, or no operator may write, takes nothing.
        const std::string linked = shared + "/Linked.LOG";
        run(kOther, [&] { return ::symlink(notes.c_str(), linked.c_str()) == 0 ? 0 : 1; });
        run(kFirst, [&] { return Calibrates(linked, 7000, "first", READER_ERR_CALIB_OPEN); });
        run(kOther, [&] { return Calibrates(shared + "/Root.LOG", 7000, "other", READER_ERR_CALIB_OPEN); });
        EXPECT_EQ(qvtest::FileBytes(notes), "mine\n");
        EXPECT_EQ(qvtest::FileBytes(shared + "/Root.LOG"), "");
        EXPECT_EQ(failures, 0) << "see the operators' runs above";
        std::system(("rm -rf '" + shared + "' '" + home + "'").c_str());
    }
}

namespace {

// The library's word on the last reader_calib.
std::string CalibReason()
{
    std::string reason(static_cast<size_t>(reader_calib_reason(nullptr, 0)), '\0');
    reader_calib_reason(reason.data(), static_cast<int>(reason.size()) + 1);
    return reason;
}

// One calibration of the test reader as the verifier makes it (scans
// taken raw), with the operator's reader settings in `settings_folder`,
// and the next activation: 0 when the calibration was taken and that
// activation puts it in force, else what went wrong (on standard error).
int CalibratesAndItStays(const std::string &log, const std::string &settings_folder, int32_t when,
                         const std::string &said)
{
    const std::string settings = settings_folder + "/Reader.ini";
    if (reader_activate(nullptr, log.c_str(), settings.c_str(), 0x100, 1) != 0 || reader_uncal() != 0)
        return 10;
    const int code = reader_calib(7680, 51200, 0.03f, 0.88f, log.c_str(), when, "op");
    const std::string reason = CalibReason();
    if (code != READER_OK || reason.find(said) == std::string::npos) {
        std::fprintf(stderr, "as uid %u: reader_calib %d, \"%s\" without \"%s\"\n", ::geteuid(), code, reason.c_str(),
                     said.c_str());
        return 11;
    }
    reader_record calibrated, again;
    reader_info(&calibrated);
    reader_stop();
    if (reader_activate(nullptr, log.c_str(), settings.c_str(), 0x100, 1) != 0 || reader_info(&again) != 0)
        return 12;
    if (again.calmin != calibrated.calmin || again.calmax != calibrated.calmax || again.lastcal != when) {
        std::fprintf(stderr, "as uid %u: activation gives calmin %u lastcal %d, not %u and %d\n", ::geteuid(),
                     again.calmin, again.lastcal, calibrated.calmin, when);
        return 13;
    }
    reader_stop();
    return 0;
}

}  // namespace

// What stands at the shared log's name may take no line (a FIFO, a folder,
// a file no one may write): the calibration goes into the operator's own
// log beside his reader settings, the library says so, and the next
// activation reads it. When that cannot take it either, the calibration
// fails with both reasons and the one before stays.
TEST(CalibrationLog, ACalibrationTheSharedLogCannotTakeGoesIntoTheOperatorsOwnLog)
{
    char sharedPattern[] = "/tmp/calibration-shared-XXXXXX", minePattern[] = "/tmp/calibration-mine-XXXXXX";
    ASSERT_NE(::mkdtemp(sharedPattern), nullptr);
    ASSERT_NE(::mkdtemp(minePattern), nullptr);
    const std::string shared = sharedPattern, mine = minePattern, log = shared + "/Calibration.LOG",
                      own = mine + "/Calibration.LOG";
    set_test_readers({TestReader()});
    const struct {
        const char *what;
        std::function<void()> plant;
        const char *reason;
    } cases[] = {
        {"a FIFO", [&] { ::mkfifo(log.c_str(), 0666); }, "not a regular file"},
        {"a folder", [&] { ::mkdir(log.c_str(), 0777); }, "Is a directory"},
    };
    int32_t when = 1700000100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + log + "' '" + own + "'").c_str());
        c.plant();
        const std::string said = "The calibration was recorded in your own calibration log \"" + own
                                 + "\", which every activation of your reader reads as well: the shared calibration "
                                   "log \""
                                 + log + "\" could not take it (" + c.reason + ").";
        EXPECT_EQ(CalibratesAndItStays(log, mine, when, said), 0);
        when += 100;
    }
    // A shared log that works again takes the next calibration, which wins
    // over the own log's older one.
    std::system(("rm -rf '" + log + "'").c_str());
    EXPECT_EQ(CalibratesAndItStays(log, mine, when, ""), 0);
    EXPECT_EQ(CalibReason(), "");
    EXPECT_NE(qvtest::FileBytes(log).find("lastcal=" + std::to_string(when)), std::string::npos);

    // The shared log takes it and the own log cannot: the calibration is in
    // force, and the library says which log lacks it.
    std::system(("rm -rf '" + log + "' '" + own + "'").c_str());
    ::mkdir(own.c_str(), 0777);
    EXPECT_EQ(CalibratesAndItStays(log, mine, when + 50,
                                   "The calibration was recorded in the shared calibration log \"" + log
                                       + "\" but not in your own calibration log \"" + own
                                       + "\" (Is a directory), which keeps your calibrations whatever another "
                                         "operator does to the shared one."),
              0);

    // Neither log takes it.
    std::system(("rm -rf '" + log + "' '" + own + "'").c_str());
    ::mkfifo(log.c_str(), 0666);
    ::mkdir(own.c_str(), 0777);
    ASSERT_EQ(reader_activate(nullptr, log.c_str(), (mine + "/Reader.ini").c_str(), 0x100, 1), 0);
    reader_record before;
    ASSERT_EQ(reader_info(&before), 0);
    ASSERT_EQ(reader_uncal(), 0);
    EXPECT_EQ(reader_calib(7680, 51200, 0.03f, 0.88f, log.c_str(), when + 100, "op"), READER_ERR_CALIB_OPEN);
    EXPECT_EQ(CalibReason(), "not a regular file; nor in your own calibration log \"" + own + "\": Is a directory");
    reader_record after;
    ASSERT_EQ(reader_info(&after), 0);
    EXPECT_EQ(after.calmin, before.calmin);
    EXPECT_EQ(+after.lastcal, +before.lastcal);
    reader_stop();
    clear_test_readers();
    std::system(("rm -rf '" + shared + "' '" + mine + "'").c_str());
}

// Two operators of one group, real uids: whatever the other operator put
// at the shared log's name first (his own log, 0644; a FIFO; a folder; a
// second name of the log in his own folder, which keeps the log from ever
// being written again), the operator calibrates, the calibration goes into
// his own log, and it stays in force at his next activation. None of it
// waits, and what the other operator put there keeps its bytes.
TEST(CalibrationLog, WhateverAnotherOperatorPutAtTheLogsNameTheOperatorsCalibrationStays)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two operators needs root (to switch to uids 65534 and 4242)";
    enum class Plant { HisLog, Fifo, Folder, SecondName, HisFolder };
    const struct {
        const char *what;
        Plant plant;
        const char *reason;
    } plants[] = {
        {"his log, made first, 0644", Plant::HisLog, "Permission denied"},
        {"a FIFO", Plant::Fifo, "not a regular file"},
        {"a folder", Plant::Folder, "Is a directory"},
        {"a second name of the log in his folder", Plant::SecondName, "the file has a second name"},
        // The shared folder set up as his, not root's: his log there is his
        // alone, and the reason names the folder and its owner.
        {"the shared folder his, his log in it", Plant::HisFolder, "the folder \""},
    };
    set_test_readers({TestReader()});
    for (const mode_t sharedMode : {mode_t(03775), mode_t(02775)}) {
        for (const auto &p : plants) {
            SCOPED_TRACE(std::string(p.what) + ", shared folder " + std::to_string(sharedMode));
            char sharedPattern[] = "/tmp/calibration-shared-XXXXXX", minePattern[] = "/tmp/calibration-mine-XXXXXX",
                 hisPattern[] = "/tmp/calibration-his-XXXXXX";
            ASSERT_NE(::mkdtemp(sharedPattern), nullptr);
            ASSERT_NE(::mkdtemp(minePattern), nullptr);
            ASSERT_NE(::mkdtemp(hisPattern), nullptr);
            const std::string shared = sharedPattern, mine = minePattern, his = hisPattern,
                              log = shared + "/Calibration.LOG";
            const auto cleanup = [&] { std::system(("rm -rf '" + shared + "' '" + mine + "' '" + his + "'").c_str()); };
            ASSERT_EQ(::chown(shared.c_str(), p.plant == Plant::HisFolder ? kOther : 0, kGroup), 0);
            ASSERT_EQ(::chmod(shared.c_str(), sharedMode), 0);
            ASSERT_EQ(::chown(mine.c_str(), kFirst, kGroup), 0);
            ASSERT_EQ(::chown(his.c_str(), kOther, kGroup), 0);
            const std::string hisLine = "7E57 lastcal=1700000000 calmin=9000 calmax=50000 admin=0 admax=65280; his\n";
            int planted = 0;
            switch (p.plant) {
            case Plant::HisLog:
                planted = As(kOther, [&] {
                    ::umask(022);
                    return qvsave::Append(log, hisLine) && ::chmod(log.c_str(), 0644) == 0 ? 0 : 1;
                });
                break;
            case Plant::Fifo:
                planted = As(kOther, [&] {
                    ::umask(0);
                    return ::mkfifo(log.c_str(), 0666);
                });
                break;
            case Plant::Folder: planted = As(kOther, [&] { return ::mkdir(log.c_str(), 0755); }); break;
            case Plant::HisFolder:
                planted = As(kOther, [&] { return qvsave::AppendGroupLog(log, hisLine) ? 0 : 1; });
                break;
            case Plant::SecondName:
                // The operator's calibration made the log; the other operator
                // may write it, and so link it.
                planted = As(kFirst, [&] { return CalibratesAndItStays(log, mine, 1700000000, ""); });
                if (planted == 0)
                    planted = As(kOther, [&] { return ::link(log.c_str(), (his + "/keep").c_str()); });
                break;
            }
            if (planted == -1) {
                cleanup();
                GTEST_SKIP() << "this system does not let root switch to uid 65534";
            }
            ASSERT_EQ(planted, 0);
            const std::string before = p.plant == Plant::Fifo || p.plant == Plant::Folder ? "" : qvtest::FileBytes(log);
            std::string said = std::string("could not take it (") + p.reason;
            if (p.plant == Plant::HisFolder)
                said += shared + "\" belongs to another user (uid " + std::to_string(kOther) + ")";
            EXPECT_EQ(As(kFirst, [&] { return CalibratesAndItStays(log, mine, 1700000500, said); }), 0);
            struct stat st;
            ASSERT_EQ(::lstat(log.c_str(), &st), 0);
            if (p.plant == Plant::Fifo)
                EXPECT_TRUE(S_ISFIFO(st.st_mode));
            else if (p.plant == Plant::Folder)
                EXPECT_TRUE(S_ISDIR(st.st_mode));
            else
                EXPECT_EQ(qvtest::FileBytes(log), before);
            cleanup();
        }
    }
    clear_test_readers();
}

namespace {

// The operator's activation with his reader settings in `folder`: 0 when
// the calibration in force is of `when`, from a line whose note ends with
// `who`, his own latest or not as `own` says; else what differs (on
// standard error).
int InForce(const std::string &log, const std::string &folder, int32_t when, bool own, const std::string &who)
{
    if (reader_activate(nullptr, log.c_str(), (folder + "/Reader.ini").c_str(), 0x100, 1) != 0)
        return 20;
    reader_record r{};
    reader_calib_origin origin{};
    reader_info(&r);
    reader_calib_from(&origin);
    reader_stop();
    const std::string note = origin.note;
    if (r.lastcal != when || origin.found != 1 || origin.own != (own ? 1 : 0) || note.size() < who.size()
        || note.compare(note.size() - who.size(), who.size(), who) != 0 || r.calmin <= r.admin) {
        std::fprintf(stderr, "as uid %u: lastcal %d (not %d), from \"%s\" line %d, own %d, \"%s\"\n", ::geteuid(),
                     r.lastcal, when, origin.log, origin.line, origin.own, note.c_str());
        return 21;
    }
    return 0;
}

}  // namespace

// Two operators of one group, real uids, the shared folder as README sets
// it up: whatever the other operator does to the shared log after the
// operator's calibration (a line dated a year before appended after it,
// the log emptied, a line of the reader's serial and range with a span of
// one count dated after it, a last line without its end), the operator's
// latest calibration stays in force at his next activation, and his next
// calibration is read back from its own line. The other operator's newer
// calibration is in force for both (the station's reader is shared), named
// as not the operator's own latest.
TEST(CalibrationLog, WhatAnotherOperatorDoesToTheSharedLogLeavesTheOperatorsLatestInForce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two operators needs root (to switch to uids 65534 and 4242)";
    char sharedPattern[] = "/tmp/calibration-shared-XXXXXX", minePattern[] = "/tmp/calibration-mine-XXXXXX",
         hisPattern[] = "/tmp/calibration-his-XXXXXX";
    ASSERT_NE(::mkdtemp(sharedPattern), nullptr);
    ASSERT_NE(::mkdtemp(minePattern), nullptr);
    ASSERT_NE(::mkdtemp(hisPattern), nullptr);
    const std::string shared = sharedPattern, mine = minePattern, his = hisPattern, log = shared + "/Calibration.LOG";
    ASSERT_EQ(::chown(shared.c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 03775), 0);
    ASSERT_EQ(::chown(mine.c_str(), kFirst, kGroup), 0);
    ASSERT_EQ(::chown(his.c_str(), kOther, kGroup), 0);
    set_test_readers({TestReader()});
    const int32_t mineAt = static_cast<int32_t>(std::time(nullptr)) - 3600;
    const int first = As(kFirst, [&] { return CalibratesAndItStays(log, mine, mineAt, ""); });
    if (first == -1) {
        std::system(("rm -rf '" + shared + "' '" + mine + "' '" + his + "'").c_str());
        GTEST_SKIP() << "this system does not let root switch to uid 65534";
    }
    ASSERT_EQ(first, 0);
    // What the other operator may do to the group's log, with his editor or
    // a program of his.
    const auto appends = [&](const std::string &text) {
        return [&log, text] {
            std::ofstream out(log, std::ios::app);
            out << text;
            return out.flush() ? 0 : 1;
        };
    };
    const struct {
        const char *what;
        std::function<int()> does;
    } deeds[] = {
        {"a line dated a year before, appended", appends(LogLine(mineAt - 365 * 86400, 7000, "other"))},
        {"the log emptied", [&] { return ::truncate(log.c_str(), 0); }},
        {"a span of one count, dated after it", appends(LogLine(mineAt + 60, 30000, "other", 30001))},
        // At the top of the range, dated ahead of the moment it is read.
        {"a line dated 290 s after now", appends(LogLine(std::time(nullptr) + 290, 65000, "other", 65279))},
        {"a last line without its end", appends("7E57 lastcal=" + std::to_string(mineAt + 90) + " calmin=9000")},
    };
    for (const auto &deed : deeds) {
        SCOPED_TRACE(deed.what);
        EXPECT_EQ(As(kOther, deed.does), 0);
        EXPECT_EQ(As(kFirst, [&] { return InForce(log, mine, mineAt, true, "op"); }), 0);
    }
    // His next calibration, read back from the shared log alone.
    EXPECT_EQ(As(kFirst, [&] { return CalibratesAndItStays(log, mine, mineAt + 120, ""); }), 0);
    const auto found = qv::reader::find_calibration(log, default_record());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(+found->lastcal, mineAt + 120);
    // The other operator calibrates the station's reader after him: in
    // force for him too, named as not his own latest.
    EXPECT_EQ(As(kOther,
                 [&] {
                     if (reader_activate(nullptr, log.c_str(), (his + "/Reader.ini").c_str(), 0x100, 1) != 0
                         || reader_uncal() != 0)
                         return 1;
                     return reader_calib(7680, 51200, 0.03f, 0.88f, log.c_str(), mineAt + 180, "other\\station");
                 }),
              0);
    EXPECT_EQ(As(kFirst, [&] { return InForce(log, mine, mineAt + 180, false, "other\\station"); }), 0);
    EXPECT_EQ(As(kOther, [&] { return InForce(log, his, mineAt + 180, true, "other\\station"); }), 0);
    clear_test_readers();
    std::system(("rm -rf '" + shared + "' '" + mine + "' '" + his + "'").c_str());
}

// The calibration log is named by the programs' settings: what is no
// regular file, or is far too long, gives no calibration and a reason at
// once; a missing log is simply no calibration yet. CR, LF and CR LF each
// end a line. (A line too long costs that line only: above.)
TEST(CalibrationLog, ALogThatCannotBeReadGivesNoCalibrationAndSaysWhy)
{
    char pattern[] = "/tmp/calibration-log-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    for (const qvtest::HostileFile &file : qvtest::HostileFiles(pattern, {size_t{256} << 20, 0})) {
        SCOPED_TRACE(file.what);
        std::vector<std::string> problems;
        EXPECT_FALSE(qv::reader::find_calibration(file.path, Reader2B07(), &problems).has_value());
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(file.path), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find(file.reason), std::string::npos) << problems[0];
    }
    std::vector<std::string> problems;
    EXPECT_FALSE(qv::reader::find_calibration(std::string(pattern) + "/none.LOG", Reader2B07(), &problems).has_value());
    EXPECT_TRUE(problems.empty());
    const std::string log = std::string(pattern) + "/Calibration.LOG";
    for (const char *end : {"\n", "\r\n", "\r"}) {
        qvtest::PutFile(log, std::string("2B07 lastcal=1 calmin=1 calmax=2 admin=0 admax=65535; old") + end
                                 + "2B07 lastcal=2 calmin=100 calmax=60000 admin=0 admax=65535; new" + end);
        const auto found = qv::reader::find_calibration(log, Reader2B07());
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->calmin, 100);
    }
    std::system(("rm -rf '" + std::string(pattern) + "'").c_str());
}
