/*
 * Test support that builds scanner sample lines from zint-encoded symbols and drives the core the
 * way a host would. zint_encode reads a symbol's bottom row of modules, run_lengths turns them
 * into alternating widths, and render turns widths into 8-bit reflectance samples with optional
 * bar gain, blur, noise and reversal. start_core resets the shared answers and call counters,
 * registers the callbacks its bit mask picks and leaves a store of one scan. scan feeds samples,
 * then ends the pass with a null feed. Each callback counts its call and returns what answers
 * holds.
 */
#include "scan_support.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace scan_support {

// start_core resets answers and calls, so a test sets its answers after starting the core.
host_answers answers;
host_calls calls;
reader_record reader = test_reader();

encoded zint_encode(int symbology, const std::string &data, int option_2)
{
    encoded out;
    zint_symbol *symbol = ZBarcode_Create();
    symbol->symbology = symbology;
    if (option_2)
        symbol->option_2 = option_2;
    const int error = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(data.data()),
                                      static_cast<int>(data.size()));
    EXPECT_LT(error, ZINT_ERROR) << data << ": " << symbol->errtxt;
    if (error < ZINT_ERROR && symbol->rows > 0) {
        // Only the last row is read; bit i of a row sits in byte i / 8 at bit i % 8.
        const int row = symbol->rows - 1;
        for (int i = 0; i < symbol->width; ++i)
            out.modules.push_back(symbol->encoded_data[row][i / 8] >> (i % 8) & 1);
        out.text = reinterpret_cast<const char *>(symbol->text);
    }
    ZBarcode_Delete(symbol);
    return out;
}

std::vector<int> run_lengths(const std::vector<uint8_t> &modules)
{
    std::vector<int> widths;
    // The first module always opens a run, so the widths start with whatever colour the modules
    // start with: 1,1,0,1 gives 2,1,1.
    uint8_t colour = 1;
    for (const uint8_t m : modules) {
        if (widths.empty() || m != colour) {
            widths.push_back(0);
            colour = m;
        }
        ++widths.back();
    }
    return widths;
}

std::vector<uint8_t> render(const std::vector<int> &widths, const render_options &options)
{
    return render(std::vector<double>(widths.begin(), widths.end()), options);
}

std::vector<uint8_t> render(const std::vector<double> &widths, const render_options &o)
{
    // Bar edges in sample coordinates (bars first, alternating).
    std::vector<std::pair<double, double>> bars;
    // Even-indexed widths are bars. With start 10 and x 3, widths {2,1,1} give bars [10,16] and
    // [19,22] before gain, which widens each side by bar_gain * x / 2.
    double at = o.start;
    for (size_t i = 0; i < widths.size(); ++i) {
        const double w = widths[i] * o.x;
        if (i % 2 == 0) {
            const double grow = o.bar_gain * o.x / 2;
            bars.emplace_back(at - grow, at + w + grow);
        }
        at += w;
    }
    // Each sample integrates the reflectance over its own interval.
    std::vector<double> line(o.samples, o.light);
    for (int i = 0; i < o.samples; ++i) {
        // Sample i covers [i - 0.5, i + 0.5]; a sample half covered by bar lies midway between
        // light and dark, and coverage is capped at 1.
        const double lo = i - 0.5, hi = i + 0.5;
        double dark = 0;
        for (const auto &[from, to] : bars)
            dark += std::max(0.0, std::min(hi, to) - std::max(lo, from));
        line[i] = o.light - (o.light - o.dark) * std::min(dark, 1.0);
    }
    if (o.blur > 0) {
        // The Gaussian kernel reaches three sigma; indices past either end clamp to the end
        // samples.
        const int reach = static_cast<int>(std::ceil(3 * o.blur));
        std::vector<double> kernel(2 * reach + 1);
        double total = 0;
        for (int k = -reach; k <= reach; ++k)
            total += kernel[k + reach] = std::exp(-0.5 * k * k / (o.blur * o.blur));
        std::vector<double> blurred(o.samples);
        for (int i = 0; i < o.samples; ++i) {
            double s = 0;
            for (int k = -reach; k <= reach; ++k)
                s += kernel[k + reach] * line[std::clamp(i + k, 0, o.samples - 1)];
            blurred[i] = s / total;
        }
        line.swap(blurred);
    }
    std::mt19937 random(o.seed);
    // The distribution needs a positive sigma, so 1.0 stands in when noise is off, and then no
    // values are drawn.
    std::normal_distribution<double> gauss(0.0, o.noise > 0 ? o.noise : 1.0);
    std::vector<uint8_t> samples(o.samples);
    for (int i = 0; i < o.samples; ++i) {
        const double v = line[i] + (o.noise > 0 ? gauss(random) : 0.0);
        samples[i] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
    // Reversal comes after noise, so a seed gives the same values, mirrored.
    if (o.reversed)
        std::reverse(samples.begin(), samples.end());
    return samples;
}

reader_record test_reader(double sample_um)
{
    reader_record r{};
    r.SerialNumber = 4711;
    r.Resolution = 100;
    r.Wavelength = 660;
    // SizeOfSample holds sample_um times 1000.
    r.SizeOfSample = static_cast<int32_t>(sample_um * 1000);
    r.NumOfSamples = 2048;
    r.calmin = 0;
    r.calmax = 65280;
    r.admin = 0;
    r.admax = 65280;
    return r;
}

namespace {

const reader_record *on_decoded(scan_decode *)
{
    ++calls.decoded;
    // A null reader tells the core to drop the scan and thaw.
    return answers.decoded ? &reader : nullptr;
}

int on_note(char *note)
{
    ++calls.note;
    // At most TESSERA_NOTE_SIZE - 1 characters are copied; a nonzero answers.note refuses the
    // scan.
    std::strncpy(note, answers.note_text.c_str(), TESSERA_NOTE_SIZE - 1);
    return answers.note;
}

int on_averaged(int bits)
{
    ++calls.averaged;
    calls.last_averaging_bits = bits;
    return answers.averaged;
}

int on_failed(scan_decode *)
{
    ++calls.failed;
    return answers.failed;
}

}  // namespace

int start_core(unsigned with)
{
    answers = host_answers{};
    calls = host_calls{};
    // Bits 1, 2, 4 and 8 choose the decoded, note, averaged and failed callbacks; a cleared bit
    // passes null.
    const int started = tessera_init(nullptr, (with & 1) ? on_decoded : nullptr, (with & 2) ? on_note : nullptr,
                                     (with & 4) ? on_averaged : nullptr, (with & 8) ? on_failed : nullptr);
    // Tests that share a process start from an empty store of one scan.
    tessera_clear();
    tessera_scanupto(1);
    return started;
}

int scan(const std::vector<uint8_t> &samples, int detect_flags, int mode)
{
    // A nonzero result from the feed is returned without the closing feed; otherwise the null,
    // zero-length feed ends the scan and its result is returned.
    const int fed = tessera_inch(samples.data(), static_cast<int>(samples.size()), detect_flags, mode);
    if (fed != 0)
        return fed;
    return tessera_inch(nullptr, 0, detect_flags, mode);
}

std::string text_of(const scan_decode *decode)
{
    return std::string(decode->text.bytes, decode->text.bytes + decode->text.length);
}

}  // namespace scan_support
