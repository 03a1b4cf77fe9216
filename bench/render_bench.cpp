// How long the simulated reader takes to render one scan.
#include "symbol_render.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qv::render;

RenderParams ean13_scan()
{
    RenderParams p;
    p.x_dimension_um = 330;
    p.bar_gain_um = 20;
    p.symbol_start = 500.3;
    p.sampling.sample_pitch_nm = 25000;
    p.sampling.sample_count = 2048;
    p.sampling.spot_um = 100;
    p.sampling.noise = 0.01;
    return p;
}

// A 2048-sample scan of an encoded EAN-13: the work done for every scan.
void BM_RenderEan13Scan(benchmark::State &state)
{
    const Symbol symbol = encode(kEan, "590123412345");
    RenderParams p = ean13_scan();
    for (auto _ : state) {
        ++p.sampling.seed;
        Profile profile = render(symbol, p);
        benchmark::DoNotOptimize(profile.raw.data());
    }
}
BENCHMARK(BM_RenderEan13Scan)->Unit(benchmark::kMicrosecond);

// The same with the encoding by libzint included, as a conveyor label does once.
void BM_EncodeAndRenderEan13Scan(benchmark::State &state)
{
    RenderParams p = ean13_scan();
    for (auto _ : state) {
        Profile profile = render(kEan, "590123412345", p);
        benchmark::DoNotOptimize(profile.raw.data());
    }
}
BENCHMARK(BM_EncodeAndRenderEan13Scan)->Unit(benchmark::kMicrosecond);

// With uneven hand speed every sample's kernel differs.
void BM_RenderEan13ScanUnevenSpeed(benchmark::State &state)
{
    const Symbol symbol = encode(kEan, "590123412345");
    RenderParams p = ean13_scan();
    p.sampling.speed_variation = 0.2;
    for (auto _ : state) {
        Profile profile = render(symbol, p);
        benchmark::DoNotOptimize(profile.raw.data());
    }
}
BENCHMARK(BM_RenderEan13ScanUnevenSpeed)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
