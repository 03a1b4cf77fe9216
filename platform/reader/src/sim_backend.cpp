// The simulated backend: readers from tests, from the ini file that
// QV_READER_SIM names, from "Reader.ini", or the built-in one.
#include "backend.h"
#include "ini_file.h"
#include "scenarios.h"
#include "sim_state.h"
#include "symbol_render.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <strings.h>
#include <unistd.h>

namespace qv::reader {

namespace {

// One scenario's defaults: the device record, the identifying values, scan timing and how many
// scans the reader makes unprompted; port_from_section takes any of them that the section leaves
// out.
struct ScenarioDefaults {
    const char *name;
    int family;
    uint16_t serial;
    uint16_t firmware;
    uint16_t resolution;
    uint16_t wavelength;
    int32_t sample_nm;
    uint16_t samples;
    int32_t type;
    int32_t motive;
    int interval_ms;
    int timeout_ms;
    long long auto_scans;  // -1: scans on its own without end
};

// What each scenario's reader is like unless Reader.ini says otherwise.
// A reader's window (NumOfSamples x SizeOfSample) holds the symbols it is
// made for with their quiet zones, and its samples are coarse enough that
// a quiet zone of 11 modules ends within the core's element time-out (256
// samples with the shipped decode settings), as the quiet zones of a real
// device's symbols do.
constexpr ScenarioDefaults kScenarios[] = {
    // The desk reader scans when the operator asks (the verifier's Get Scan):
    // a window of 102.4 mm, which holds the example symbols (a Code 128 of
    // eleven characters at X = 330 um needs 55 mm) with their quiet zones.
    {"verifier", 1, 0x1A01, 0x0215, 100, 660, 25000, 4096, 2, 1, 2000, 1000, 0},
    {"fast", 1, 0x1A02, 0x0310, 100, 650, 25000, 2048, 3, 4, 20, 1000, -1},
    // The fixed reader over the conveyor: 2048 samples (the profile its gap
    // test reads) over 81.9 mm across the web.
    {"inline", 3, 0x3C01, 0x0310, 125, 650, 40000, 2048, 3, 4, 5, 1000, -1},
    {"pharmacode", 2, 0x2B01, 0x0215, 100, 660, 20000, 2048, 2, 1, 2000, 1000, -1},
    {"replay", 1, 0x1A03, 0x0215, 100, 660, 12500, 0, 2, 1, 1000, 1000, -1},
    {"queue", 1, 0x1A04, 0x0310, 100, 660, 25000, 2048, 2, 3, 0, 0, -1},
    {"none", 1, 0x1A05, 0x0215, 100, 660, 12500, 2048, 2, 1, 1000, 1000, -1},
};

// Looks the name up ignoring case, so "Inline" and "INLINE" both find the inline row; a name not
// in kScenarios aborts the whole port with invalid_argument, which ports() turns into a settings
// error.
const ScenarioDefaults &scenario_defaults(const std::string &name)
{
    for (const auto &d : kScenarios) {
        if (strcasecmp(d.name, name.c_str()) == 0)
            return d;
    }
    throw std::invalid_argument("Scenario: unknown \"" + name + "\"");
}

constexpr int32_t kCertifiedOn = 1704067200;  // 2024-01-01
constexpr int32_t kDay = 86400;

// Reads an integer key, using the fallback when the key is absent, and rejects anything outside
// [lo, hi] before the cast, so a narrowing cast such as to uint16_t never wraps; for example
// Family = 300 throws instead of becoming 44.
template <typename T>
T in_range(const IniSection &s, const char *key, long long fallback, long long lo, long long hi)
{
    const long long v = s.integer(key, fallback);
    if (v < lo || v > hi)
        throw std::invalid_argument("[" + s.name + "] " + key + ": out of range");
    return static_cast<T>(v);
}

// Builds one port from one ini section; index is the section's position and keeps defaults
// distinct between ports of the same scenario (SerialNumber d.serial + index, Id family * 256 +
// index, so the third verifier section gets Id 258).
Port port_from_section(const IniSection &s, int index)
{
    // Scenario is read first because every later default comes from its row; a missing key means
    // "verifier".
    const std::string scenario = s.text("Scenario", "verifier");
    const ScenarioDefaults &d = scenario_defaults(scenario);

    Port port;
    // Without a Port key the section's own name is the port name.
    port.name = s.text("Port", s.name);
    reader_record &r = port.record;
    r.SerialNumber = in_range<uint16_t>(s, "SerialNumber", d.serial + index, 0, 0xFFFF);
    r.FirmwareVers = in_range<uint16_t>(s, "FirmwareVers", d.firmware, 0, 0xFFFF);
    r.ProgChecksum = in_range<uint16_t>(s, "ProgChecksum", 0x5A3C, 0, 0xFFFF);
    r.BootCheckSum = in_range<uint16_t>(s, "BootCheckSum", 0xC3A5, 0, 0xFFFF);
    r.Resolution = in_range<uint16_t>(s, "Resolution", d.resolution, 0, 0xFFFF);
    r.Wavelength = in_range<uint16_t>(s, "Wavelength", d.wavelength, 0, 0xFFFF);
    r.SizeOfSample = in_range<int32_t>(s, "SizeOfSample", d.sample_nm, INT32_MIN, INT32_MAX);
    r.NumOfSamples = in_range<uint16_t>(s, "NumOfSamples", d.samples, 0, READER_MAX_SAMPLES);
    r.ReaderType = in_range<int32_t>(s, "ReaderType", d.type, INT32_MIN, INT32_MAX);
    r.MotivePower = in_range<int32_t>(s, "MotivePower", d.motive, INT32_MIN, INT32_MAX);
    r.admin = in_range<uint16_t>(s, "admin", 0, 0, 0xFFFF);
    r.admax = in_range<uint16_t>(s, "admax", 65280, 0, 0xFFFF);
    r.CertifiedOn = in_range<int32_t>(s, "CertifiedOn", kCertifiedOn, INT32_MIN, INT32_MAX);
    const std::string by = s.text("CertifiedBy", "Simulator");
    // Copies at most one byte less than the field, so a long CertifiedBy is cut short instead of
    // overrunning the record.
    std::strncpy(r.CertifiedBy, by.c_str(), sizeof r.CertifiedBy - 1);

    // The raw scale is fixed here so the calibration values below and the source's samples use the
    // same offset and gain.
    RawScale scale;
    scale.offset = s.number("RawOffset", 24);
    scale.gain = s.number("RawGain", 200);

    // The calibration the device holds.
    const std::string cal = s.text("Calibration", "good");
    // lastcal is set relative to the moment the ports are enumerated, so "good" stays one hour old
    // and "expired" 400 days old however long ago the settings were written.
    const int32_t now = static_cast<int32_t>(std::time(nullptr));
    // dark and white are the raw values that reflectance 0 and 1 map to under this port's scale;
    // the calibration cases below pick either these or the A/D limits admin and admax.
    const uint16_t dark = render::raw16_of_reflectance(0, scale.offset, scale.gain);
    const uint16_t white = render::raw16_of_reflectance(1, scale.offset, scale.gain);
    // "none" reports the full A/D span with lastcal -1, "faulty" keeps the dark end at admin, and
    // "ambient" keeps the white end at admax; each of them, like "good", can then be overridden
    // field by field.
    if (strcasecmp(cal.c_str(), "none") == 0) {
        r.calmin = r.admin;
        r.calmax = r.admax;
        r.lastcal = -1;
    } else if (strcasecmp(cal.c_str(), "good") == 0 || strcasecmp(cal.c_str(), "expired") == 0) {
        r.calmin = dark;
        r.calmax = white;
        r.lastcal = strcasecmp(cal.c_str(), "good") == 0 ? now - 3600 : now - 400 * kDay;
    } else if (strcasecmp(cal.c_str(), "faulty") == 0) {
        r.calmin = r.admin;
        r.calmax = white;
        r.lastcal = now - 3600;
    } else if (strcasecmp(cal.c_str(), "ambient") == 0) {
        r.calmin = dark;
        r.calmax = r.admax;
        r.lastcal = now - 3600;
    } else {
        throw std::invalid_argument("[" + s.name + "] Calibration: unknown \"" + cal + "\"");
    }
    // The explicit calmin, calmax and lastcal keys are applied after the Calibration case so they
    // replace whatever that case chose.
    r.calmin = in_range<uint16_t>(s, "calmin", r.calmin, 0, 0xFFFF);
    r.calmax = in_range<uint16_t>(s, "calmax", r.calmax, 0, 0xFFFF);
    r.lastcal = in_range<int32_t>(s, "lastcal", r.lastcal, INT32_MIN, INT32_MAX);

    DeviceBehaviour &b = port.behaviour;
    b.activate_result = in_range<int>(s, "ActivateResult", 0, INT32_MIN, INT32_MAX);
    b.start_result = in_range<int>(s, "StartResult", 0, INT32_MIN, INT32_MAX);
    b.info_result = in_range<int>(s, "InfoResult", 0, INT32_MIN, INT32_MAX);
    b.calib_result = in_range<int>(s, "CalibResult", 0, INT32_MIN, INT32_MAX);
    b.getscan_available = s.integer("GetScan", 1) != 0;
    b.getscan_timeout_ms = in_range<int>(s, "GetScanTimeout", d.timeout_ms, 0, 600000);
    // Only the inline scenario derives its interval from ScanRate in scans per second: 200 gives
    // 1000 / 200 = 5 ms; a rate of 0 or below keeps the table's interval, and an explicit
    // ScanInterval still wins.
    int interval = d.interval_ms;
    if (strcasecmp(d.name, "inline") == 0) {
        const double rate = s.number("ScanRate", 200);
        if (rate > 0)
            interval = static_cast<int>(1000.0 / rate);
    }
    b.scan_interval_ms = in_range<int>(s, "ScanInterval", interval, 0, 600000);
    b.scan_count = s.integer("ScanCount", -1);
    b.auto_scans = s.integer("AutoScans", d.auto_scans);
    b.split = in_range<std::size_t>(s, "Split", 0, 0, READER_MAX_SAMPLES);

    const int family = in_range<int>(s, "Family", d.family, 0, 255);
    // Id is computed before State because the named states below replace it with an error code.
    port.id = in_range<int>(s, "Id", family * 256 + index, INT32_MIN, INT32_MAX);
    port.needs_rescan = s.integer("NeedsRescan", 0) != 0;
    // State "norecord" keeps a valid id but clears has_record; any text other than the named
    // states must parse as a negative integer, which becomes the port's id as an error code.
    const std::string state = s.text("State", "ok");
    if (strcasecmp(state.c_str(), "inactive") == 0) {
        port.id = READER_ERR_INACTIVE;
    } else if (strcasecmp(state.c_str(), "unknown") == 0) {
        port.id = READER_ERR_UNKNOWN;
    } else if (strcasecmp(state.c_str(), "inuse") == 0) {
        port.id = READER_ERR_IN_USE;
    } else if (strcasecmp(state.c_str(), "norecord") == 0) {
        port.has_record = false;
    } else if (strcasecmp(state.c_str(), "ok") != 0) {
        const long long code = parse_integer(state);
        if (code >= 0)
            throw std::invalid_argument("[" + s.name + "] State: a port's code is below 0");
        port.id = static_cast<int>(code);
    }
    // Only a usable port gets a source factory; the lambda holds its own copies of the section,
    // record and scale, so the source is built later from the values as they stood here.
    if (port.id >= 0 && port.has_record) {
        const IniSection section = s;
        const reader_record record = r;
        port.make_source = [scenario, section, record, scale] {
            return make_scenario_source(scenario, section, record, scale);
        };
    }
    return port;
}

// The reader that the program finds when no Reader.ini exists.
IniSection builtin_section()
{
    // The executable's name picks the scenario; any other program gets no Scenario key and so
    // falls back to "verifier" in port_from_section, with "SIM1" as its port name.
    const std::string program = program_name();
    IniSection s;
    s.name = "SIM1";
    if (program.find("runwatch") != std::string::npos)
        s.values.emplace_back("Scenario", "inline");
    else if (program.find("tovrin") != std::string::npos)
        s.values.emplace_back("Scenario", "pharmacode");
    return s;
}

class SimBackend : public Backend {
public:
    // Fills out with the ports to offer: ports set by the test interface come first and skip all
    // files; otherwise QV_READER_SIM, when set and non-empty, replaces settings_path and must name
    // a readable file.
    int ports(const std::string &settings_path, std::vector<Port> &out, std::string &message) override
    {
        out.clear();
        if (sim_state::test_ports(out))
            return READER_OK;
        std::string path = settings_path;
        bool required = false;
        // A missing file that the environment variable names is reported as an error, while a
        // missing settings_path quietly falls back to the built-in reader.
        if (const char *env = std::getenv("QV_READER_SIM"); env && *env) {
            path = env;
            required = true;
        }
        IniFile ini;
        try {
            std::error_code ec;
            if (required || (!path.empty() && std::filesystem::exists(path, ec)))
                ini = read_ini_file(path);
            else
                ini.sections.push_back(builtin_section());
            int index = 0;
            for (const IniSection &s : ini.sections)
                out.push_back(port_from_section(s, index++));
        } catch (const std::exception &e) {
            out.clear();
            message = "Reader settings \"" + path + "\": " + e.what();
            return READER_ERR_SETTINGS;
        }
        return READER_OK;
    }
};

}  // namespace

// A single static backend per process, created on first use.
Backend &sim_backend()
{
    static SimBackend backend;
    return backend;
}

// Returns the running executable's file name in lower case, or an empty string when /proc/self/exe
// cannot be read.
std::string program_name()
{
    char buffer[4096];
    // readlink does not terminate the buffer, so the name is built from the n bytes it reports;
    // one byte is left unused and paths longer than that are cut.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string name = std::filesystem::path(std::string(buffer, static_cast<size_t>(n))).filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

}  // namespace qv::reader
