// The detection passes over one 2048-sample scan of an EAN-13 symbol, as a
// reader delivers it: each pass alone and the default passes together; and
// each pass over a line of blank paper.
// Elements go into the ring only, so the figures leave out the decoders.
#include "core.h"
#include "detection.h"
#include "profile_maker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace kestrel;

namespace {

constexpr int SCAN_SAMPLES = 2048;

// 12 samples per module, the symbol in the middle of the scan.
const std::vector<uint16_t> &scan()
{
    static const std::vector<uint16_t> samples = [] {
        profile_maker::print pr;
        pr.x = 12;
        pr.blur = 0.25;
        pr.noise = 1;
        pr.quiet_zone = (SCAN_SAMPLES / pr.x - 95) / 2;
        const auto bytes = profile_maker::sample(profile_maker::ean13(), pr);
        std::vector<uint16_t> words(SCAN_SAMPLES, static_cast<uint16_t>(pr.light << 8));
        for (size_t i = 0; i < bytes.size() && i < words.size(); ++i)
            words[i] = static_cast<uint16_t>(bytes[i] << 8);
        return words;
    }();
    return samples;
}

// Blank paper: the light level with the reader's noise (1 % of the scale),
// in which the level passes follow every new peak and trough and each
// element ends at the time-out.
const std::vector<uint16_t> &blank()
{
    static const std::vector<uint16_t> samples = [] {
        std::mt19937 random(5);
        std::normal_distribution<double> noise(0, 2.5);
        std::vector<uint16_t> words(SCAN_SAMPLES);
        for (uint16_t &w : words)
            w = static_cast<uint16_t>(std::clamp(static_cast<int>(std::lround(220 + noise(random))), 0, 255) << 8);
        return words;
    }();
    return samples;
}

int elements = 0;

int into_ring(uint16_t width, int32_t source, int mark, const detection_context &)
{
    ring_push_element(width, source, mark);
    ++elements;
    return 1;
}

void run(benchmark::State &state, int flags, const std::vector<uint16_t> &samples = scan())
{
    engine().settings = default_settings();
    engine().element_sink = into_ring;
    elements = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(detection_passes(flags, samples.data(), SCAN_SAMPLES, 0));
        benchmark::ClobberMemory();
    }
    state.counters["elements"] = benchmark::Counter(elements, benchmark::Counter::kAvgIterations);
    state.counters["per_sample"] = benchmark::Counter(
        SCAN_SAMPLES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    engine().element_sink = nullptr;
}

void BM_Pass(benchmark::State &state) { run(state, 1 << state.range(0)); }
BENCHMARK(BM_Pass)->DenseRange(1, 9)->Unit(benchmark::kMicrosecond);

// Each pass over a line without a symbol.
void BM_BlankPass(benchmark::State &state) { run(state, 1 << state.range(0), blank()); }
BENCHMARK(BM_BlankPass)->DenseRange(1, 9)->Unit(benchmark::kMicrosecond);

// Passes 5, 1, 4 and 6 (dflags 114): the target is under 50 microseconds.
void BM_DefaultPasses(benchmark::State &state) { run(state, DETECT_DEFAULT_PASSES); }
BENCHMARK(BM_DefaultPasses)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
