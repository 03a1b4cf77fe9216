// Scans of symbols that libzint encodes, drawn as a reader samples them:
// the outside oracle of the decode tests and benchmarks. Header only.
#pragma once

#include "kestrel.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace scan_support {

struct encoded {
    std::vector<uint8_t> modules;   // 1 dark, left to right, no quiet zones
    std::string text;               // libzint's human-readable text
    std::string error;              // libzint's error text when it refused
};

// Encodes data with libzint (BARCODE_* symbology); option_2 as libzint
// takes it (the EAN/UPC add-on gap).
inline encoded zint_encode(int symbology, const std::string &data, int option_2 = 0)
{
    encoded out;
    zint_symbol *symbol = ZBarcode_Create();
    symbol->symbology = symbology;
    if (option_2)
        symbol->option_2 = option_2;
    const int error = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(data.data()),
                                      static_cast<int>(data.size()));
    if (error >= ZINT_ERROR)
        out.error = symbol->errtxt;
    if (error < ZINT_ERROR && symbol->rows > 0) {
        const int row = symbol->rows - 1;
        for (int i = 0; i < symbol->width; ++i)
            out.modules.push_back(symbol->encoded_data[row][i / 8] >> (i % 8) & 1);
        out.text = reinterpret_cast<const char *>(symbol->text);
    }
    ZBarcode_Delete(symbol);
    return out;
}

// Run lengths in modules, the first a bar.
inline std::vector<int> run_lengths(const std::vector<uint8_t> &modules)
{
    std::vector<int> widths;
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

struct render_options {
    double x = 4.0;            // samples per module
    double start = 400.0;      // sample coordinate of the symbol's first bar
    int samples = 2048;
    bool reversed = false;     // the scan crosses the symbol from its end
    double blur = 0.0;         // Gaussian spot, standard deviation in samples
    double noise = 0.0;        // standard deviation of added noise, 8-bit units
    double bar_gain = 0.0;     // every bar wider by this many modules
    uint32_t seed = 1;
    double light = 215.0;
    double dark = 20.0;
};

// Samples of a symbol of the given element widths (modules, first a bar)
// on a light ground.
inline std::vector<uint8_t> render(const std::vector<double> &widths, const render_options &o)
{
    // Bar edges in sample coordinates (bars first, alternating).
    std::vector<std::pair<double, double>> bars;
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
        const double lo = i - 0.5, hi = i + 0.5;
        double dark = 0;
        for (const auto &[from, to] : bars)
            dark += std::max(0.0, std::min(hi, to) - std::max(lo, from));
        line[i] = o.light - (o.light - o.dark) * std::min(dark, 1.0);
    }
    if (o.blur > 0) {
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
    std::normal_distribution<double> gauss(0.0, o.noise > 0 ? o.noise : 1.0);
    std::vector<uint8_t> samples(o.samples);
    for (int i = 0; i < o.samples; ++i) {
        const double v = line[i] + (o.noise > 0 ? gauss(random) : 0.0);
        samples[i] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
    if (o.reversed)
        std::reverse(samples.begin(), samples.end());
    return samples;
}

inline std::vector<uint8_t> render(const std::vector<int> &widths, const render_options &options)
{
    return render(std::vector<double>(widths.begin(), widths.end()), options);
}

// A reader record of a reader that samples every sample_um micrometres.
inline reader_record test_reader(double sample_um = 82.5)
{
    reader_record r{};
    r.SerialNumber = 4711;
    r.Resolution = 100;
    r.Wavelength = 660;
    r.SizeOfSample = static_cast<int32_t>(sample_um * 1000);
    r.NumOfSamples = 2048;
    r.calmin = 0;
    r.calmax = 65280;
    r.admin = 0;
    r.admax = 65280;
    return r;
}

}  // namespace scan_support
