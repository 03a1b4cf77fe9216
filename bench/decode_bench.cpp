// One 2048-sample scan end to end through tessera_inch: detection,
// decoding, completion and analysis, counted into a store of one scan.
// EAN-13 clean and degraded, Code 128 and ITF-14 clean; and lines without
// a symbol (blank paper, a few stray marks), which run every default pass.
// Target: at least 10,000 scans a second on one core.
#include "kestrel.h"
#include "test_symbols.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const reader_record reader = scan_support::test_reader(41.25);

const reader_record *on_decoded(scan_decode *)
{
    return &reader;
}
int on_note(char *)
{
    return 0;
}
int on_averaged(int)
{
    return 0;
}

std::vector<uint8_t> ean13_scan(bool degraded)
{
    const auto symbol = scan_support::encode_row(BARCODE_EANX, "590123412345");
    scan_support::scan_params options;
    options.x = 8.0;  // 95 modules in the middle of the scan
    options.start = (2048 - 95 * options.x) / 2;
    if (degraded) {
        options.spot_um = 50;
        options.noise = 0.02;
        options.bar_gain = 0.2;
        options.light = 0.7;
        options.dark = 0.2;
    }
    return scan_support::render(scan_support::run_lengths(symbol.modules), options);
}

// A clean scan of another symbol at the EAN-13's X, in the middle of the scan.
std::vector<uint8_t> clean_scan(int symbology, const char *data)
{
    const auto symbol = scan_support::encode_row(symbology, data);
    scan_support::scan_params options;
    options.x = 8.0;
    options.start = (2048 - static_cast<double>(symbol.modules.size()) * options.x) / 2;
    return scan_support::render(scan_support::run_lengths(symbol.modules), options);
}

// Each iteration hands the scan to the core and ends it. symbology: what
// the scan must decode to, or NOSYMB for a line that must not decode.
void scan_through_the_core(benchmark::State &state, const std::vector<uint8_t> &samples, int symbology)
{
    if (tessera_init(nullptr, on_decoded, on_note, on_averaged, nullptr) != 0) {
        state.SkipWithError("the core did not start");
        return;
    }
    tessera_scanupto(1);
    const bool symbol = symbology != NOSYMB;
    for (auto _ : state) {
        tessera_thaw();
        tessera_inch(samples.data(), static_cast<int>(samples.size()), 0, 0);
        if ((tessera_inch(nullptr, 0, 0, 0) == 0) != symbol) {
            state.SkipWithError(symbol ? "the scan did not decode" : "a line without a symbol decoded");
            break;
        }
    }
    const polyscan *store = tessera_data();
    if (symbol && (store->count != 1 || store->slots[0].decode->symbology != symbology))
        state.SkipWithError("the symbol was not counted");
    state.counters[symbol ? "scans/s" : "lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A line that holds no symbol: the paper's light level with the reader's
// noise, and with marks a few modules wide scattered over it when marks is set.
std::vector<uint8_t> line_without_symbol(bool marks)
{
    std::vector<int> widths;
    if (marks)
        widths = {3, 20, 1, 35, 6, 9, 2, 40, 4};  // bars and gaps, modules
    else
        widths = {1};
    scan_support::scan_params options;
    options.x = 8.0;
    options.noise = 0.01;
    options.start = marks ? 500 : 2100;  // the single module of blank paper lies outside the scan
    return scan_support::render(widths, options);
}

void BM_BlankLine(benchmark::State &state)
{
    scan_through_the_core(state, line_without_symbol(false), NOSYMB);
}
void BM_LineWithMarks(benchmark::State &state)
{
    scan_through_the_core(state, line_without_symbol(true), NOSYMB);
}

void BM_CleanEan13Scan(benchmark::State &state)
{
    scan_through_the_core(state, ean13_scan(false), SYMB_EAN);
}
void BM_DegradedEan13Scan(benchmark::State &state)
{
    scan_through_the_core(state, ean13_scan(true), SYMB_EAN);
}
void BM_Code128Scan(benchmark::State &state)
{
    scan_through_the_core(state, clean_scan(BARCODE_CODE128, "Kestrel-0815"), SYMB_C128);
}
void BM_Itf14Scan(benchmark::State &state)
{
    scan_through_the_core(state, clean_scan(BARCODE_ITF14, "1234567890123"), SYMB_ITF);
}

}  // namespace

BENCHMARK(BM_CleanEan13Scan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DegradedEan13Scan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Code128Scan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Itf14Scan)->Unit(benchmark::kMicrosecond);
// Lines without a symbol: the target is 10 microseconds.
BENCHMARK(BM_BlankLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineWithMarks)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
