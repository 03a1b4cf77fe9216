// What the library asks of a reader backend: the ports it can see, each with
// the reader record, the device's own behaviour and a source of scans. The
// simulated backend reads them from "Reader.ini" (or from tests); a driver for
// a real device would implement the same two interfaces.
#ifndef QV_READER_BACKEND_H
#define QV_READER_BACKEND_H

#include "reader_sim.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::reader {

using Clock = std::chrono::steady_clock;
using reader_sim::ScanEvent;

// The scans of one activated reader, in order.
class ScanSource {
public:
    virtual ~ScanSource() = default;
    // The next scan when the source has one now; false when it has none (the
    // reader sees nothing, the queue is empty, a recording has ended).
    virtual bool next(ScanEvent &event) = 0;
    // Blocks until a scan may be there or the deadline passes; sources that
    // make their scans on demand return at once.
    virtual void wait(Clock::time_point /*deadline*/) {}
    // Ends a wait() that another thread is in.
    virtual void interrupt() {}
    // Whether next() can ever give another scan without waiting.
    virtual bool on_demand() const { return true; }
    // What the scans will show that the settings did not ask for (empty:
    // nothing), for the reader log at activation.
    virtual std::string warning() const { return {}; }
};

// How the device behaves beyond its record.
struct DeviceBehaviour {
    int activate_result = 0;
    int start_result = 0;
    int info_result = 0;
    int calib_result = 0;
    bool getscan_available = true;
    int getscan_timeout_ms = 1000;
    int scan_interval_ms = 0;   // time between scans of a scanning device
    long long scan_count = -1;  // scans it delivers in all (-1 without end)
    // Scans it makes on its own, one each scan_interval_ms, for reader_poll
    // (-1 without end). Once they are used up, or with 0, it is a desk reader
    // that scans only when asked: reader_getscan scans at once.
    long long auto_scans = -1;
    std::size_t split = 0;      // pieces of this many samples (0: whole scans)
};

struct Port {
    int id = 0;                 // below 0: unusable, the code tells why
    std::string name;
    bool has_record = true;     // answers with its record at a plain enumeration
    bool needs_rescan = false;  // gives its record only to a rescan of all ports
    reader_record record{};     // calibration as the device holds it
    DeviceBehaviour behaviour;
    std::function<std::unique_ptr<ScanSource>()> make_source;
};

class Backend {
public:
    virtual ~Backend() = default;
    // The ports seen through the settings file. Returns 0 or a code, with a
    // line for the log in message.
    virtual int ports(const std::string &settings_path, std::vector<Port> &out, std::string &message) = 0;
};

// The simulated backend: test readers when set, else the ini files.
Backend &sim_backend();

// The program's executable name, lower case (chooses the built-in reader).
std::string program_name();

}  // namespace qv::reader

#endif
