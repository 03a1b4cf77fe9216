// The test interface of the simulated reader.
#include "reader_sim.h"

#include "fileread.h"
#include "scenarios.h"
#include "sim_state.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <ostream>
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

namespace {

// What stands between samples: commas, and the blanks that split the words
// of a line.
bool separates(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\v' || c == '\f'; }

// A word's sample, or -1 when it is none: decimal 0 to 255, a sign and
// leading zeros allowed. A NUL ends the digits (what follows it is not
// looked at), as it always has.
int sample_value(std::string_view word)
{
    size_t i = 0;
    const bool negative = word[0] == '-';
    if (negative || word[0] == '+')
        ++i;
    const size_t digits = i;
    int value = 0;
    for (; i < word.size() && word[i] != '\0'; ++i) {
        if (word[i] < '0' || word[i] > '9')
            return -1;
        value = std::min(value * 10 + (word[i] - '0'), 256);
    }
    if ((digits > 0 && i == digits) || value > 255 || (negative && value != 0))
        return -1;
    return value;
}

// Hands each scan of the text to `sink` (sample() for each sample kept,
// end_scan() after each scan); throws at the first word that is no sample.
template <class Sink>
void parse_replay(std::string_view text, const std::string &path, Sink &sink)
{
    size_t number = 0;
    qvread::ForEachLine(text, [&](std::string_view line) {
        ++number;
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#')
            return;
        size_t kept = 0;
        for (size_t i = 0; i < line.size();) {
            if (separates(line[i])) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < line.size() && !separates(line[end]))
                ++end;
            const std::string_view word = line.substr(i, end - i);
            const int v = sample_value(word);
            if (v < 0)
                throw std::runtime_error("replay file \"" + path + "\" line " + std::to_string(number) +
                                         ": not a sample: \"" + std::string(word) + "\"");
            // A scan holds at most what one callback delivers.
            if (kept < READER_MAX_SAMPLES) {
                sink.sample(static_cast<uint8_t>(v));
                ++kept;
            }
            i = end;
        }
        if (kept > 0)
            sink.end_scan(kept);
    });
}

}  // namespace

ReplayScans read_replay_file(const std::string &path)
{
    // A line holds one scan of at most READER_MAX_SAMPLES values of up to
    // four characters; a day of recorded scans stays far below the size.
    std::string text;
    const qvread::Result read = qvread::ReadFile(path, text, {size_t{256} << 20, size_t{1} << 20});
    if (!read)
        throw std::runtime_error("cannot read replay file \"" + path + "\": " + read.Reason());
    // Counted first, then stored in arrays of exactly that size: growing
    // them as the scans came would hold up to three times their size at
    // once, and a file of one-sample lines has as many scans as samples.
    struct Count {
        size_t samples = 0, scans = 0;
        void sample(uint8_t) { ++samples; }
        void end_scan(size_t) { ++scans; }
    } count;
    parse_replay(text, path, count);
    ReplayScans scans;
    scans.samples.reserve(count.samples);
    scans.lengths.reserve(count.scans);
    struct Store {
        ReplayScans &out;
        void sample(uint8_t v) { out.samples.push_back(v); }
        void end_scan(size_t n) { out.lengths.push_back(static_cast<uint16_t>(n)); }
    } store{scans};
    parse_replay(text, path, store);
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
