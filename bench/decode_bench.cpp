// One 2048-sample EAN-13 scan end to end through tessera_inch: detection,
// decoding, completion and analysis, counted into a store of one scan.
// Target: at least 10,000 scans a second on one core.
#include "kestrel.h"
#include "scan_render.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const reader_record reader = scan_support::test_reader(41.25);

const reader_record *on_decoded(scan_decode *) { return &reader; }
int on_note(char *) { return 0; }
int on_averaged(int) { return 0; }

std::vector<uint8_t> ean13_scan(bool degraded)
{
    const auto symbol = scan_support::zint_encode(BARCODE_EANX, "590123412345");
    scan_support::render_options options;
    options.x = 8.0;   // 95 modules in the middle of the scan
    options.start = (2048 - 95 * options.x) / 2;
    if (degraded) {
        options.spot = 5.0;
        options.noise = 0.02;
        options.bar_gain = 0.2;
        options.light = 0.7;
        options.dark = 0.2;
    }
    return scan_support::render(scan_support::run_lengths(symbol.modules), options);
}

void scan_through_the_core(benchmark::State &state, bool degraded)
{
    const std::vector<uint8_t> samples = ean13_scan(degraded);
    if (tessera_init(nullptr, on_decoded, on_note, on_averaged, nullptr) != 0) {
        state.SkipWithError("the core did not start");
        return;
    }
    tessera_scanupto(1);
    for (auto _ : state) {
        tessera_thaw();
        tessera_inch(samples.data(), static_cast<int>(samples.size()), 0, 0);
        if (tessera_inch(nullptr, 0, 0, 0) != 0) {
            state.SkipWithError("the scan did not decode");
            break;
        }
    }
    const polyscan *store = tessera_data();
    if (store->count != 1 || store->slots[0].decode->symbology != SYMB_EAN)
        state.SkipWithError("no EAN-13 counted");
    state.counters["scans/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CleanEan13Scan(benchmark::State &state) { scan_through_the_core(state, false); }
void BM_DegradedEan13Scan(benchmark::State &state) { scan_through_the_core(state, true); }

}  // namespace

BENCHMARK(BM_CleanEan13Scan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DegradedEan13Scan)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
