// The test interface of the simulated reader.
#include "reader_sim.h"

#include "fileread.h"
#include "scenarios.h"
#include "sim_state.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace qv::reader_sim {

namespace {

std::mutex g_mutex;
std::optional<std::vector<TestReader>> g_readers;
Observed g_observed;

}  // namespace

reader_record default_record()
{
    reader_record r{};
    r.SerialNumber = 0x7E57;
    r.FirmwareVers = 0x0310;
    r.ProgChecksum = 0x1234;
    r.BootCheckSum = 0x4321;
    r.Resolution = 100;
    r.Wavelength = 660;
    r.SizeOfSample = 25000;
    r.NumOfSamples = 2048;
    r.ReaderType = 2;
    r.MotivePower = 3;
    r.admin = 0;
    r.admax = 65280;
    r.calmin = r.admin;
    r.calmax = r.admax;
    r.lastcal = -1;
    r.CertifiedOn = 0;
    return r;
}

TestReader::TestReader() : record(default_record()) {}

void set_test_readers(const std::vector<TestReader> &readers)
{
    std::lock_guard lock(g_mutex);
    g_readers = readers;
}

void clear_test_readers()
{
    std::lock_guard lock(g_mutex);
    g_readers.reset();
}

void push_scan(const std::vector<uint8_t> &samples)
{
    ScanEvent e;
    e.samples = samples;
    push_event(e);
}

void push_event(const ScanEvent &event) { reader::TestQueue::instance().push(event); }
std::size_t queued_events() { return reader::TestQueue::instance().size(); }
void clear_queue() { reader::TestQueue::instance().clear(); }

Observed observed()
{
    std::lock_guard lock(g_mutex);
    return g_observed;
}

std::vector<std::vector<uint8_t>> read_replay_file(const std::string &path)
{
    // A line holds one scan of at most READER_MAX_SAMPLES values of up to
    // four characters; a day of recorded scans stays far below the size.
    std::string text;
    const qvread::Result read = qvread::ReadFile(path, text, {size_t{256} << 20, size_t{1} << 20});
    if (!read)
        throw std::runtime_error("cannot read replay file \"" + path + "\": " + read.Reason());
    std::vector<std::vector<uint8_t>> scans;
    int number = 0;
    for (const std::string_view view : qvread::SplitLines(text)) {
        std::string line(view);
        ++number;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        for (char &c : line) {
            if (c == ',' || c == '\r' || c == '\t')
                c = ' ';
        }
        std::istringstream values(line);
        std::vector<uint8_t> scan;
        std::string word;
        while (values >> word) {
            char *end = nullptr;
            const long v = std::strtol(word.c_str(), &end, 10);
            if (*end != '\0' || v < 0 || v > 255)
                throw std::runtime_error("replay file \"" + path + "\" line " + std::to_string(number) +
                                         ": not a sample: \"" + word + "\"");
            // A scan holds at most what one callback delivers.
            if (scan.size() < READER_MAX_SAMPLES)
                scan.push_back(static_cast<uint8_t>(v));
        }
        if (!scan.empty())
            scans.push_back(std::move(scan));
    }
    return scans;
}

void write_replay_scan(std::ostream &out, const std::vector<uint8_t> &samples)
{
    std::string line;
    line.reserve(samples.size() * 4);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i)
            line.push_back(' ');
        line += std::to_string(samples[i]);
    }
    line.push_back('\n');
    out << line;
}

}  // namespace qv::reader_sim

namespace qv::reader::sim_state {

bool test_ports(std::vector<Port> &out)
{
    std::lock_guard lock(reader_sim::g_mutex);
    if (!reader_sim::g_readers)
        return false;
    for (const reader_sim::TestReader &t : *reader_sim::g_readers) {
        Port p;
        p.id = t.id;
        p.name = t.port;
        p.has_record = t.has_record;
        p.record = t.record;
        p.behaviour.activate_result = t.activate_result;
        p.behaviour.start_result = t.start_result;
        p.behaviour.info_result = t.info_result;
        p.behaviour.calib_result = t.calib_result;
        p.behaviour.getscan_available = t.getscan_available;
        p.behaviour.getscan_timeout_ms = t.getscan_timeout_ms;
        p.behaviour.scan_interval_ms = 0;
        p.behaviour.split = t.split;
        if (t.id >= 0 && t.has_record)
            p.make_source = make_queue_source;
        out.push_back(std::move(p));
    }
    return true;
}

void observe_enumerate(int rescan, const char *settings_path)
{
    std::lock_guard lock(reader_sim::g_mutex);
    reader_sim::g_observed.rescan = rescan;
    reader_sim::g_observed.settings_path = settings_path ? settings_path : "";
}

void observe_activate(int id, int flags, const char *settings_path, const char *calibration_path)
{
    std::lock_guard lock(reader_sim::g_mutex);
    reader_sim::g_observed.id = id;
    reader_sim::g_observed.flags = flags;
    reader_sim::g_observed.settings_path = settings_path ? settings_path : "";
    reader_sim::g_observed.calibration_path = calibration_path ? calibration_path : "";
}

}  // namespace qv::reader::sim_state
