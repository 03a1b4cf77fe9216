// Sources of simulated scans: what a reader sees in each scenario.
#ifndef QV_READER_SCENARIOS_H
#define QV_READER_SCENARIOS_H

#include "backend.h"
#include "ini_file.h"

#include <deque>
#include <mutex>
#include <condition_variable>

namespace qv::reader {

struct RawScale {
    double offset = 24;  // raw sample of reflectance 0
    double gain = 200;   // raw units per reflectance 1
};

// The source for a port's Scenario key; throws std::invalid_argument,
// std::runtime_error or render::EncodeError when the settings make no scans.
std::unique_ptr<ScanSource> make_scenario_source(const std::string &scenario, const IniSection &section,
                                                 const reader_record &record, RawScale scale);

// The test queue, shared by every reader that takes its scans from it.
class TestQueue {
public:
    static TestQueue &instance();
    void push(ScanEvent event);
    bool pop(ScanEvent &event);
    void wait(Clock::time_point deadline);
    void interrupt();
    std::size_t size();
    void clear();

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<ScanEvent> events_;
    unsigned long long interrupts_ = 0;
};

std::unique_ptr<ScanSource> make_queue_source();

}  // namespace qv::reader

#endif
