// The simulated readers of each scenario, driven through the library as the
// programs drive them, read back with decoders of the tests' own.
#include "hostile_files.h"
#include "reader.h"
#include "reader_sim.h"
#include "scan_reading.h"
#include "symbol_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::vector<std::vector<uint8_t>> g_scans;
std::vector<uint8_t> g_current;
// How long the host stays in the callback at a scan's end (a question open).
int g_hold_ms = 0;

int scan_cb(const uint8_t *samples, int count)
{
    if (count > 0)
        g_current.insert(g_current.end(), samples, samples + count);
    else if (count == 0) {
        g_scans.push_back(g_current);
        g_current.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(g_hold_ms));
    }
    return 0;
}

std::vector<std::string> g_log;
int log_cb(const char *text)
{
    g_log.emplace_back(text);
    return 0;
}

int g_first_id = -1;
int enum_cb(int id, const char *, const reader_record *record)
{
    if (g_first_id < 0 && id >= 0 && record)
        g_first_id = id;
    return 0;
}

class Scenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("reader_scenario_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        g_scans.clear();
        g_log.clear();
        g_first_id = -1;
        g_hold_ms = 0;
        unsetenv("QV_READER_SIM");
    }
    void TearDown() override
    {
        reader_stop();
        fs::remove_all(dir);
    }
    std::string write(const std::string &name, const std::string &text)
    {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    // Activates the first reader of the ini text; the activation's result.
    int activate(const std::string &ini_text)
    {
        const std::string ini = write("Reader.ini", ini_text);
        if (reader_enumerate(log_cb, enum_cb, ini.c_str(), 0) < 1)
            return -999;
        const int rc = reader_activate(log_cb, "", ini.c_str(), g_first_id, 1);
        if (rc == 0) {
            EXPECT_EQ(reader_start(scan_cb), 0);
        }
        return rc;
    }
    reader_record info()
    {
        reader_record r{};
        EXPECT_EQ(reader_info(&r), 0);
        return r;
    }
    // Reflectance of each sample as the record's calibration gives it.
    static std::vector<double> reflectance(const std::vector<uint8_t> &raw, const reader_record &r)
    {
        std::vector<double> out;
        for (uint8_t v : raw)
            out.push_back((v * 256.0 - r.calmin) / (r.calmax - r.calmin));
        return out;
    }
    fs::path dir;
};

std::string ean13_text(const std::string &data) { return qv::render::encode(qv::render::kEan, data).text; }

TEST_F(Scenario, VerifierSymbolAlternatingDirection)
{
    ASSERT_EQ(activate("[Desk]\nScenario=verifier\nScanInterval=0\nDirection=alternate\nBarGain=30\n"), 0);
    const reader_record r = info();
    EXPECT_EQ(+r.NumOfSamples, 4096);
    EXPECT_LT(+r.FirmwareVers, 0x300);
    for (int k = 0; k < 4; ++k)
        ASSERT_EQ(reader_getscan(), 0);
    ASSERT_EQ(g_scans.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        ASSERT_EQ(g_scans[k].size(), 4096u);
        std::vector<double> edges = crossings(reflectance(g_scans[k], r), (0.03 + 0.88) / 2);
        if (k % 2)
            std::reverse(edges.begin(), edges.end());
        EXPECT_EQ(decode_ean13(edges), "5901234123457") << k;
    }
    EXPECT_NE(g_scans[0], g_scans[2]);  // every scan has its own noise
}

// The pharmacode reader sees the code between its margins (12 X of
// 500 um), and beyond them the carton's print in the bars' colour, so that
// each margin ends with an edge inside the scan; Surround=-1 lets the
// margins run to the scan's ends.
TEST_F(Scenario, PharmacodeReader)
{
    struct Case {
        const char *keys;
        bool marginsEnded;
    };
    for (const Case c : {Case{"", true}, Case{"Surround=-1\n", false}}) {
        reader_stop();
        g_scans.clear();
        ASSERT_EQ(activate(std::string("[P]\nScenario=pharmacode\nScanInterval=0\nData=3458\n") + c.keys), 0);
        const reader_record r = info();
        ASSERT_EQ(reader_getscan(), 0);
        ASSERT_EQ(g_scans.size(), 1u);
        const std::vector<double> refl = reflectance(g_scans[0], r);
        EXPECT_EQ(refl.front() < 0.45, c.marginsEnded) << c.keys;
        EXPECT_EQ(refl.back() < 0.45, c.marginsEnded) << c.keys;
        std::vector<double> e = crossings(refl, 0.45);
        const double um = r.SizeOfSample / 1000.0;
        if (c.marginsEnded) {
            ASSERT_GE(e.size(), 4u);
            EXPECT_NEAR((e[1] - e[0]) * um, 6000, 100) << "leading margin";
            EXPECT_NEAR((e[e.size() - 1] - e[e.size() - 2]) * um, 6000, 100) << "trailing margin";
            e = std::vector<double>(e.begin() + 1, e.end() - 1);
        }
        ASSERT_EQ(e.size() % 2, 0u) << c.keys;
        long value = 0;
        const size_t bars = e.size() / 2;
        for (size_t i = 0; i < bars; ++i) {
            if ((e[2 * i + 1] - e[2 * i]) * um > 1000)
                value += 1L << (bars - 1 - i);
        }
        EXPECT_EQ(value + (1L << bars) - 1, 3458) << c.keys;
    }
}

TEST_F(Scenario, FastReaderComesOnAndOffTheCode)
{
    ASSERT_EQ(activate("[F]\nScenario=fast\nScanInterval=0\nOnScans=3\nOffScans=2\n"), 0);
    const reader_record r = info();
    EXPECT_GE(+r.FirmwareVers, 0x300);
    for (int k = 0; k < 8; ++k)
        ASSERT_EQ(reader_getscan(), 0);
    for (size_t k = 0; k < 8; ++k) {
        const auto e = crossings(reflectance(g_scans[k], r), 0.455);
        if (k % 5 < 3)
            EXPECT_EQ(decode_ean13(e), "5901234123457") << k;
        else
            EXPECT_TRUE(e.empty()) << k;
    }
}

// The conveyor as a fixed reader over a real line sees it: the scan line
// lies across the web, so a scan crosses a label's whole symbol with both
// quiet zones, or plain label, or the liner of the gap from end to end; a
// symbol cut by the window's ends never comes. Its defaults suit a new
// job's defaults: the gap reads as the trained gap (TrMean 115, TrStdDev 4,
// samples 512 to 1536) and the symbol's X lies within the fixed scanners'
// range (495 to 667 um).
TEST_F(Scenario, ConveyorOfLabelsAndGapsAcrossTheWeb)
{
    ASSERT_EQ(activate("[Line]\nScenario=inline\nScanInterval=0\n"), 0);
    const reader_record r = info();
    EXPECT_EQ((g_first_id >> 8) & 0xFF, 3);  // the inline verifier's family
    const double pitch = r.SizeOfSample / 1000.0;
    const double x = 577.5;
    // Kinds of scan: 'g' gap, 'd' a whole symbol decoded, 'l' plain label,
    // '?' anything else (bars that do not read as a whole symbol).
    std::string kinds;
    std::vector<std::string> decoded;
    for (int k = 0; k < 700; ++k) {
        ASSERT_EQ(reader_getscan(), 0);
        const std::vector<uint8_t> &raw = g_scans.back();
        ASSERT_EQ(raw.size(), 2048u);
        double mean = 0, squares = 0;
        for (size_t i = 512; i <= 1536; ++i)
            mean += raw[i];
        mean /= 1025;
        for (size_t i = 512; i <= 1536; ++i)
            squares += (raw[i] - mean) * (raw[i] - mean);
        const bool gap = 0.9 * 115 < mean && mean < 1.1 * 115 && std::sqrt(squares / 1024) < 1.5 * 4;
        const std::vector<double> refl = reflectance(raw, r);
        const std::vector<double> edges = crossings(refl, 0.5);
        const std::string text = decode_ean13(edges);
        char kind = '?';
        if (gap) {
            kind = 'g';
            // The liner fills the whole window, not only the gap test's part.
            EXPECT_TRUE(edges.empty()) << k;
        } else if (edges.empty()) {
            kind = 'l';
        } else if (edges.size() == 60 && text.size() == 13 && std::isdigit(static_cast<unsigned char>(text[0]))) {
            kind = 'd';
            // Both quiet zones (11 and 7 modules) lie inside the window.
            EXPECT_GE(edges.front() * pitch, 11 * x) << k;
            EXPECT_GE((2047 - edges.back()) * pitch, 7 * x) << k;
            if (decoded.empty() || decoded.back() != text)
                decoded.push_back(text);
        }
        kinds.push_back(kind);
    }
    EXPECT_EQ(kinds.find('?'), std::string::npos) << kinds;
    // Labels pass in order, their data counting up.
    ASSERT_GE(decoded.size(), 3u) << kinds;
    EXPECT_EQ(decoded[0], ean13_text("590123412345"));
    EXPECT_EQ(decoded[1], ean13_text("590123412346"));
    EXPECT_EQ(decoded[2], ean13_text("590123412347"));
    // Each label: plain label, its symbol in one run of scans enough for a
    // code, plain label again; a gap of a few scans before the next label.
    const size_t first_d = kinds.find('d');
    const size_t end_d = kinds.find_first_not_of('d', first_d);
    const size_t next_d = kinds.find('d', end_d);
    ASSERT_NE(next_d, std::string::npos);
    EXPECT_GE(end_d - first_d, 40u) << "scans over one symbol";
    const std::string between = kinds.substr(end_d, next_d - end_d);
    const size_t g = between.find('g');
    ASSERT_NE(g, std::string::npos) << between;
    const size_t after_g = between.find_first_not_of('g', g);
    EXPECT_EQ(between.substr(0, g).find_first_not_of('l'), std::string::npos) << between;
    EXPECT_EQ(between.substr(after_g).find_first_not_of('l'), std::string::npos) << between;
    EXPECT_GE(after_g - g, 3u) << between;
    EXPECT_LE(after_g - g, 10u) << "a gap of a few millimetres: " << between;
}

// Settings that make the symbol with its quiet zones wider than the
// reader's window, or place it partly outside, are named in the log: those
// scans would show faults the settings did not ask for.
TEST_F(Scenario, ASymbolTheWindowCutsIsNamedInTheLog)
{
    const struct {
        const char *ini;
        const char *logged;  // nullptr: no warning
    } cases[] = {
        {"[A]\nSymbology=Code128\nData=QELVAR-0042\n", nullptr},
        {"[A]\nSymbology=Code128\nData=QELVAR-0042\nSizeOfSample=12500\n",
         "A: the symbol with its quiet zones needs 55.1 mm, the reader's window (4096 samples of 12500 nm) holds "
         "51.2 mm: every scan cuts its quiet zones"},
        {"[A]\nSymbology=Code128\nData=QELVAR-0042\nNumOfSamples=0\nSizeOfSample=12500\n", nullptr},
        {"[A]\nPosition=100\n",
         "A: Position and Jitter move the symbol's quiet zones out of the reader's window: scans cut them"},
        {"[A]\nJitter=2000\n",
         "A: Position and Jitter move the symbol's quiet zones out of the reader's window: scans cut them"},
        {"[A]\nScenario=inline\n", nullptr},
        {"[A]\nScenario=inline\nXDim=800\n",
         "A: the symbol with its quiet zones needs 93.6 mm, the reader's window (2048 samples of 40000 nm) holds "
         "81.9 mm: every scan cuts its quiet zones"},
    };
    for (const auto &c : cases) {
        g_log.clear();
        g_first_id = -1;
        ASSERT_EQ(activate(c.ini), 0) << c.ini;
        const bool warned = std::find(g_log.begin(), g_log.end(), std::string(c.logged ? c.logged : "")) != g_log.end();
        EXPECT_EQ(warned, c.logged != nullptr) << c.ini << ::testing::PrintToString(g_log);
        if (!c.logged) {
            for (const std::string &line : g_log)
                EXPECT_EQ(line.find("cut"), std::string::npos) << c.ini << line;
        }
        reader_stop();
    }
}

TEST_F(Scenario, ReplayOfRecordedScans)
{
    const std::string file = (dir / "scans.txt").string();
    {
        std::ofstream out(file);
        out << "# two scans\n";
        qv::reader_sim::write_replay_scan(out, {1, 2, 3});
        out << "10, 20,30\n";
    }
    ASSERT_EQ(activate("[R]\nScenario=replay\nScanInterval=0\nGetScanTimeout=0\nReplayFile=" + file + "\n"), 0);
    EXPECT_EQ(reader_getscan(), 0);
    EXPECT_EQ(reader_getscan(), 0);
    EXPECT_EQ(reader_getscan(), READER_TIMEOUT);
    EXPECT_EQ(g_scans, (std::vector<std::vector<uint8_t>>{{1, 2, 3}, {10, 20, 30}}));

    ASSERT_EQ(activate("[R]\nScenario=replay\nScanInterval=0\nLoop=1\nReplayFile=" + file + "\n"), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(reader_getscan(), 0);
    EXPECT_EQ(g_scans.back(), (std::vector<uint8_t>{1, 2, 3}));

    std::ofstream(dir / "bad.txt") << "1 2 300\n";
    g_log.clear();
    EXPECT_EQ(activate("[R]\nScenario=replay\nReplayFile=" + (dir / "bad.txt").string() + "\n"),
              READER_ERR_SETTINGS);
    EXPECT_NE(g_log.back().find("300"), std::string::npos);
}

// Recorded files as operators and tools write them: every line end, blank
// and comment lines, blanks, tabs and commas in any number between samples,
// and the samples that are refused with their line.
TEST_F(Scenario, ReplayFilesOfEveryLayoutGiveTheirScans)
{
    using Scans = std::vector<std::vector<uint8_t>>;
    std::string long_line, long_then_bad;
    std::vector<uint8_t> first_samples;
    for (int i = 0; i < READER_MAX_SAMPLES + 100; ++i) {
        long_line += std::to_string(i % 256) + (i % 3 == 0 ? "," : " ");
        if (first_samples.size() < READER_MAX_SAMPLES)
            first_samples.push_back(static_cast<uint8_t>(i % 256));
    }
    long_then_bad = long_line + "x\n";
    struct Case {
        const char *what;
        std::string text;
        Scans scans;
        const char *error = nullptr;  // the end of the log line when the file is refused
    };
    const Case cases[] = {
        {"LF", "1 2 3\n4 5\n", {{1, 2, 3}, {4, 5}}},
        {"CR LF", "1 2\r\n3\r\n", {{1, 2}, {3}}},
        {"CR", "1 2\r3\r", {{1, 2}, {3}}},
        {"line ends mixed, blank lines between", "1\r\n\r\n2\n\r3\n\n\n", {{1}, {2}, {3}}},
        {"no end on the last line", "9 8", {{9, 8}}},
        {"blank and comment lines", "\n  \t \n   # note 999\n#x\n7\n", {{7}}},
        {"commas, tabs and blanks in any number", " ,1,,2 ,\t3 , \n,,,\n\t4\t\n", {{1, 2, 3}, {4}}},
        {"vertical tab and form feed", "1\v2\f3\n", {{1, 2, 3}}},
        {"signs and leading zeros", "+5 -0 007 0255 000\n", {{5, 0, 7, 255, 0}}},
        {"one sample a line", "0\n255\n17\n", {{0}, {255}, {17}}},
        {"a NUL ends a sample's digits", std::string("1\0" "2 3\n", 6) + std::string("\0\n", 2), {{1, 3}, {0}}},
        {"a scan longer than one callback", long_line + "\n5\n", {first_samples, {5}}},
        {"empty", "", {}},
        {"only comments", "# a\r\n# b\r\n", {}},
        {"above 255", "1 2 300\n", {}, "line 1: not a sample: \"300\""},
        {"a letter, after blank and comment lines", "5\n\n# c\n1 x2\n", {}, "line 4: not a sample: \"x2\""},
        {"hexadecimal", "0x10\n", {}, "line 1: not a sample: \"0x10\""},
        {"a sign alone", "1 + 2\n", {}, "line 1: not a sample: \"+\""},
        {"negative", "-1\n", {}, "line 1: not a sample: \"-1\""},
        {"beyond a long", "99999999999999999999\n", {}, "line 1: not a sample: \"99999999999999999999\""},
        {"a decimal point", "1.5\n", {}, "line 1: not a sample: \"1.5\""},
        {"line count over CR LF", "1 2\r\n3 4a\r\n", {}, "line 2: not a sample: \"4a\""},
        {"line count over CR", "1\r2\r\r-3\r", {}, "line 4: not a sample: \"-3\""},
        {"a comment sign after a comma", ",# x\n", {}, "line 1: not a sample: \"#\""},
        {"a comment sign after a vertical tab", "\v#\n", {}, "line 1: not a sample: \"#\""},
        {"a fault beyond the samples a scan keeps", long_then_bad, {}, "line 1: not a sample: \"x\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write("replay.txt", c.text);
        g_scans.clear();
        g_log.clear();
        const int rc = activate("[R]\nScenario=replay\nScanInterval=0\nGetScanTimeout=0\nReplayFile=" + file + "\n");
        if (c.error) {
            EXPECT_EQ(rc, READER_ERR_SETTINGS);
            ASSERT_FALSE(g_log.empty());
            const std::string expected = "R: replay file \"" + file + "\" " + c.error;
            EXPECT_EQ(g_log.back(), expected);
            continue;
        }
        ASSERT_EQ(rc, 0);
        for (size_t k = 0; k < c.scans.size(); ++k)
            EXPECT_EQ(reader_getscan(), 0);
        EXPECT_EQ(reader_getscan(), READER_TIMEOUT);
        EXPECT_EQ(g_scans, c.scans);
        reader_stop();
    }
}

// The reader settings file and the replay file it names: what is no regular
// file, or is far longer than any real one, is refused at once with the
// reason in the log, never read without end.
TEST_F(Scenario, FilesTheSettingsNameAreRefusedWhenNoRegularFileOrFarTooLong)
{
    const qvread::Limits replay{size_t{256} << 20, size_t{1} << 20}, settings{size_t{1} << 20, size_t{64} << 10};
    struct Reader {
        const char *what;
        qvread::Limits limits;
        std::function<int(const std::string &)> run;
    };
    const Reader readers[] = {
        {"the replay file", replay,
         [&](const std::string &path) { return activate("[R]\nScenario=replay\nReplayFile=" + path + "\n"); }},
        {"the reader settings file", settings,
         [&](const std::string &path) { return reader_enumerate(log_cb, enum_cb, path.c_str(), 0); }},
    };
    for (const Reader &reader : readers) {
        const fs::path folder = dir / reader.what;
        fs::create_directories(folder);
        for (const qvtest::HostileFile &file : qvtest::HostileFiles(folder.string(), reader.limits)) {
            SCOPED_TRACE(std::string(reader.what) + ": " + file.what);
            g_log.clear();
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(reader.run(file.path), READER_ERR_SETTINGS);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
            ASSERT_FALSE(g_log.empty());
            EXPECT_NE(g_log.back().find(file.reason), std::string::npos) << g_log.back();
            EXPECT_NE(g_log.back().find(file.path), std::string::npos) << g_log.back();
        }
    }
}

// Every number of the settings is refused when it is not one, NaN and the
// infinities included (they pass any check made with < and >); and a file
// with CR, LF or CR LF line ends reads the same.
TEST_F(Scenario, SettingsRefuseNonNumbersAndReadEveryLineEnd)
{
    struct Case {
        const char *key;
        const char *value;
    };
    const Case refused[] = {
        {"XDim", "nan"},    {"XDim", "inf"},  {"XDim", "-infinity"}, {"XDim", "0"},    {"XDim", "-5"},
        {"XDim", "NAN(1)"}, {"Noise", "nan"}, {"QuietLeft", "inf"},  {"Dark", "-nan"}, {"BarGain", "1e999"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        g_log.clear();
        EXPECT_EQ(activate(std::string("[R]\nScenario=verifier\n") + c.key + "=" + c.value + "\n"),
                  READER_ERR_SETTINGS);
        ASSERT_FALSE(g_log.empty());
        EXPECT_NE(g_log.back().find(c.key), std::string::npos) << g_log.back();
        reader_stop();
    }
    for (const char *end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(end == std::string("\r") ? "CR" : end == std::string("\n") ? "LF" : "CR LF");
        const std::string e = end;
        g_scans.clear();
        ASSERT_EQ(activate("; a comment" + e + "[R]" + e + "Scenario=verifier" + e + "Data=4006381333931" + e
                           + "ScanInterval=0" + e + "SerialNumber=0x1234" + e),
                  0);
        const reader_record r = info();
        EXPECT_EQ(r.SerialNumber, 0x1234);
        ASSERT_EQ(reader_getscan(), 0);
        ASSERT_EQ(g_scans.size(), 1u);
        EXPECT_EQ(decode_ean13(crossings(reflectance(g_scans[0], r), (0.03 + 0.88) / 2)), "4006381333931");
        reader_stop();
    }
}

TEST_F(Scenario, CalibrationStatesTheProgramsCheck)
{
    const long now = static_cast<long>(std::time(nullptr));
    struct {
        const char *state;
        bool uncalibrated, valid, expired, ambient;
    } cases[] = {
        {"none", true, false, false, false},   {"good", false, true, false, false},
        {"expired", false, true, true, false}, {"faulty", false, false, false, false},
        {"ambient", false, false, false, true},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(activate(std::string("[C]\nCalibration=") + c.state + "\n"), 0) << c.state;
        const reader_record r = info();
        EXPECT_EQ(+r.calmin == r.admin && r.calmax == r.admax, c.uncalibrated) << c.state;
        EXPECT_EQ(r.admin < r.calmin && r.calmax < r.admax, c.valid) << c.state;
        if (c.valid) {
            EXPECT_EQ(now - r.lastcal > 300L * 86400, c.expired) << c.state;
        }
        EXPECT_EQ(+r.calmax >= r.admax && r.admin < r.calmin, c.ambient) << c.state;
    }
    // A calibration that makes 0 % and 100 % what the device's raw scale says.
    ASSERT_EQ(activate("[C]\nRawOffset=30\nRawGain=180\n"), 0);
    const reader_record r = info();
    EXPECT_EQ(+r.calmin, 30 * 256);
    EXPECT_EQ(+r.calmax, 210 * 256);
}

TEST_F(Scenario, ForcedResults)
{
    EXPECT_EQ(activate("[E]\nActivateResult=-150\n"), -150);
    ASSERT_EQ(activate("[E]\nGetScan=0\n"), 0);
    EXPECT_EQ(reader_getscan(), READER_ERR_NOT_AVAILABLE);
    ASSERT_EQ(activate("[E]\nInfoResult=-151\nCalibResult=-604\n"), 0);
    reader_record r;
    EXPECT_EQ(reader_info(&r), -151);
    EXPECT_EQ(reader_calib(100, 200, 0.1f, 0.9f, (dir / "c.log").c_str(), 0, ""), -604);
    const std::string ini = write("Reader.ini", "[E]\nStartResult=-152\n");
    ASSERT_EQ(reader_enumerate(log_cb, enum_cb, ini.c_str(), 0), 1);
    ASSERT_EQ(reader_activate(log_cb, "", ini.c_str(), g_first_id, 1), 0);
    EXPECT_EQ(reader_start(scan_cb), -152);
    // A symbol that cannot be encoded stops the activation, with the reason in the log.
    g_log.clear();
    EXPECT_EQ(activate("[E]\nSymbology=EAN13\nData=ABC\n"), READER_ERR_SETTINGS);
    EXPECT_FALSE(g_log.empty());
}

TEST_F(Scenario, ScansComeAtTheReadersPace)
{
    ASSERT_EQ(activate("[T]\nScenario=verifier\nAutoScans=-1\nScanInterval=150\nGetScanTimeout=50\n"), 0);
    EXPECT_EQ(reader_poll(), 0);
    EXPECT_TRUE(g_scans.empty());  // not due yet
    EXPECT_EQ(reader_getscan(), READER_TIMEOUT);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(reader_poll(), 0);
    EXPECT_EQ(g_scans.size(), 1u);
    EXPECT_EQ(reader_poll(), 0);
    EXPECT_EQ(g_scans.size(), 1u);
}

// A desk reader scans when the operator asks, or its set number of times on
// its own; what it saw while the host was busy with a scan is lost.
TEST_F(Scenario, TheDeskReaderScansWhenAskedOrItsSetNumberOfTimes)
{
    using namespace std::chrono_literals;
    // The verifier's reader by default: nothing on its own, a scan at once when asked.
    ASSERT_EQ(activate("[D]\nScenario=verifier\nScanInterval=20\n"), 0);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(reader_poll(), 0);
    EXPECT_TRUE(g_scans.empty());
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(reader_getscan(), 0);
    EXPECT_EQ(g_scans.size(), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1000ms);

    // Two scans on its own, then only when asked.
    g_scans.clear();
    ASSERT_EQ(activate("[D]\nScenario=verifier\nScanInterval=20\nAutoScans=2\n"), 0);
    for (int k = 0; k < 10; ++k) {
        std::this_thread::sleep_for(25ms);
        EXPECT_EQ(reader_poll(), 0);
    }
    EXPECT_EQ(g_scans.size(), 2u);
    EXPECT_EQ(reader_getscan(), 0);
    EXPECT_EQ(g_scans.size(), 3u);

    // A reader scanning without end, its host held for ten of its intervals
    // by one scan: the next scan comes at the reader's pace afterwards, not
    // at once.
    g_scans.clear();
    ASSERT_EQ(activate("[D]\nScenario=verifier\nScanInterval=40\nAutoScans=-1\n"), 0);
    std::this_thread::sleep_for(45ms);
    g_hold_ms = 400;
    EXPECT_EQ(reader_poll(), 0);
    g_hold_ms = 0;
    ASSERT_EQ(g_scans.size(), 1u);
    EXPECT_EQ(reader_poll(), 0);
    EXPECT_EQ(g_scans.size(), 1u);
    std::this_thread::sleep_for(45ms);
    EXPECT_EQ(reader_poll(), 0);
    EXPECT_EQ(g_scans.size(), 2u);
}

// The example settings shipped with the programs: as it stands it gives one
// reader that activates and scans, and so does each of its commented-out
// examples once its lines are uncommented.
TEST_F(Scenario, TheExampleSettingsFileAndEachOfItsExamplesWork)
{
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/platform/reader/Reader.ini.example");
    ASSERT_TRUE(in);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::string whole;
    for (const std::string &line : lines)
        whole += line + "\n";
    ASSERT_EQ(activate(whole), 0);
    EXPECT_EQ(reader_getscan(), 0);
    EXPECT_EQ(g_scans.size(), 1u);

    int examples = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(";[", 0) != 0)
            continue;
        std::string section;
        for (size_t k = i; k < lines.size() && lines[k].rfind(";", 0) == 0 && lines[k].size() > 1 &&
                           lines[k][1] != ' ';
             ++k)
            section += lines[k].substr(1) + "\n";
        ++examples;
        g_scans.clear();
        g_first_id = -1;
        ASSERT_EQ(activate(section), 0) << section;
        EXPECT_EQ(reader_getscan(), 0) << section;
        EXPECT_EQ(g_scans.size(), 1u) << section;
    }
    EXPECT_GE(examples, 5);
}

TEST_F(Scenario, BuiltInReaderWhenNoSettingsFileExists)
{
    ASSERT_EQ(reader_enumerate(log_cb, enum_cb, (dir / "Reader.ini").c_str(), 0), 1);
    ASSERT_EQ(reader_activate(log_cb, "", (dir / "Reader.ini").c_str(), g_first_id, 1), 0);
    const reader_record r = info();
    EXPECT_EQ(+r.NumOfSamples, 4096);  // this test program gets the verifier's reader
    EXPECT_TRUE(r.admin < r.calmin && r.calmax < r.admax);
    EXPECT_FALSE(fs::exists(dir / "Reader.ini"));
}

}  // namespace
