// A reader's activation over a shared calibration log that another operator
// filled with lines of the reader's serial that no reader can take: two
// million of them (some 123 MB, below the log's 256 MiB cap), as every
// activation of the verifier, Tovrin and Runwatch reads it, and the same
// log filled up to its cap. Each iteration activates the reader afresh with
// a log callback that keeps every line it gets, as the programs show them.
// The activation must take under 5 s (a program's whole delay), its log
// hold a line a reason, and the resident memory grow by less than 50 MB;
// otherwise the benchmark is marked with an error.
#include "reader.h"
#include "reader_sim.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr double kLimitSeconds = 5;
constexpr long kLimitKiB = 50 * 1000;

std::vector<std::string> g_log;

int KeepLine(const char *text)
{
    g_log.emplace_back(text);
    return 0;
}

long StatusKiB(const char *field)
{
    std::ifstream in("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    }
    return 0;
}

// A log of one good line and then lines no reader can take, `lines` of them
// or as many as `bytes` holds; with `calibrate`, lines that calibrate the
// reader instead, each dated after the one before, the last in force.
std::string Log(const char *name, size_t lines, size_t bytes, bool calibrate = false)
{
    const std::string path = "/tmp/qv_calibration_bench_" + std::to_string(::getpid()) + "_" + name;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    size_t written = 0;
    const std::string good = "7E57 lastcal=1700000000 calmin=6000 calmax=52000 admin=0 admax=65280; good\n";
    written += std::fwrite(good.data(), 1, good.size(), f);
    for (size_t i = 0; i < lines; ++i) {
        char line[96];
        const int n = std::snprintf(line, sizeof line, "7E57 lastcal=%zu calmin=%u calmax=%u admin=0 admax=65280; x\n",
                                    1700000001 + i, calibrate ? 6000u : 5u, calibrate ? 52000u : 6u);
        if (written + static_cast<size_t>(n) > bytes)
            break;
        written += std::fwrite(line, 1, static_cast<size_t>(n), f);
    }
    std::fclose(f);
    return path;
}

void Activate(benchmark::State &state, const std::string &log)
{
    qv::reader_sim::set_test_readers({qv::reader_sim::TestReader()});
    double seconds = 0;
    long growth = 0;
    for (auto _ : state) {
        g_log.clear();
        g_log.shrink_to_fit();
        const long before = StatusKiB("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5";
        const auto start = std::chrono::steady_clock::now();
        const int rc = reader_activate(KeepLine, log.c_str(), "", 0x100, 1);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        growth = std::max(growth, StatusKiB("VmHWM") - before);
        reader_record r{};
        if (rc != 0 || reader_info(&r) != 0 || r.calmin != 6000) {
            state.SkipWithError("the good line is not in force");
            break;
        }
        reader_stop();
    }
    qv::reader_sim::clear_test_readers();
    std::remove(log.c_str());
    const double mean = seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["mean_seconds"] = mean;
    state.counters["log_lines"] = static_cast<double>(g_log.size());
    state.counters["peak_growth_KiB"] = static_cast<double>(growth);
    if (mean >= kLimitSeconds)
        state.SkipWithError(("an activation took " + std::to_string(mean) + " s").c_str());
    else if (growth >= kLimitKiB)
        state.SkipWithError(("the memory grew by " + std::to_string(growth) + " KiB").c_str());
    else if (g_log.size() > 3)
        state.SkipWithError(("the activation said " + std::to_string(g_log.size()) + " lines").c_str());
}

void ActivationOverTwoMillionLinesNoReaderCanTake(benchmark::State &state)
{
    Activate(state, Log("2M", 2000000, size_t{256} << 20));
}
BENCHMARK(ActivationOverTwoMillionLinesNoReaderCanTake)->Unit(benchmark::kMillisecond)->Iterations(3);

// Lines that calibrate, each newer than the last: the last stands.
void ActivationOverTwoMillionLinesThatCalibrate(benchmark::State &state)
{
    Activate(state, Log("2Mgood", 2000000, size_t{256} << 20, true));
}
BENCHMARK(ActivationOverTwoMillionLinesThatCalibrate)->Unit(benchmark::kMillisecond)->Iterations(3);

void ActivationOverALogAtItsCap(benchmark::State &state)
{
    Activate(state, Log("cap", SIZE_MAX, size_t{256} << 20));
}
BENCHMARK(ActivationOverALogAtItsCap)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
