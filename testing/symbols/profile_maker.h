// Reflectance profiles of printed symbols as a reader would sample them, for
// the detection tests and benchmarks: libzint encodes the symbol, the
// module pattern becomes an ideal profile, which is blurred, sampled and
// given noise. Not scan_support::render: levels in 8-bit units, a Gaussian
// blur in modules and noise from its own generator, which the detection
// tests' expectations rest on; it counts x in samples per module as the
// renderer's scans do.
#pragma once

#include "test_symbols.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace profile_maker {

// Element widths in modules, first a bar, alternating, last a bar.
struct symbol_pattern {
    std::string name;
    std::vector<int> modules;
};

// Encodes data with libzint and reads the widths of row 0 between its
// light margins.
inline symbol_pattern encode(int symbology, const std::string &data, const std::string &name)
{
    std::vector<uint8_t> modules = scan_support::encode(symbology, data).rows.front().modules;
    const auto first = std::find(modules.begin(), modules.end(), 1);
    const auto last = std::find(modules.rbegin(), modules.rend(), 1).base();
    return symbol_pattern{name, first < last ? scan_support::run_lengths({first, last}) : std::vector<int>{}};
}

inline symbol_pattern code128() { return encode(BARCODE_CODE128, "Kestrel-042", "Code128"); }
inline symbol_pattern ean13() { return encode(BARCODE_EANX, "590123412345", "EAN13"); }
inline symbol_pattern itf() { return encode(BARCODE_C25INTER, "0123456789", "ITF"); }

struct print {
    double x = 8;             // samples per module, as scan_support::scan_params counts them
    double blur = 0;          // Gaussian sigma in modules (spot and ink spread)
    double noise = 0;         // standard deviation in 8-bit units
    int dark = 30;            // 8-bit reflectance of bars
    int light = 220;          // of spaces and quiet zones
    double quiet_zone = 10;   // modules on each side
    double phase = 0.37;      // where the first sample falls in a sample interval
    uint32_t seed = 1;
};

// Sampled 8-bit profile of the symbol with its quiet zones. Each sample
// averages the blurred profile over one sample interval.
inline std::vector<uint8_t> sample(const symbol_pattern &symbol, const print &pr)
{
    constexpr int fine = 16;   // sub-samples per sample
    const double spm = pr.x;
    double total_modules = 2 * pr.quiet_zone;
    for (int m : symbol.modules)
        total_modules += m;
    const int n = static_cast<int>(std::ceil(total_modules * spm));

    // Ideal profile on the fine grid.
    std::vector<double> ideal(static_cast<size_t>(n) * fine);
    std::vector<double> edges;   // module positions of the edges
    double at = pr.quiet_zone;
    for (int m : symbol.modules) {
        edges.push_back(at);
        at += m;
    }
    edges.push_back(at);
    for (size_t k = 0; k < ideal.size(); ++k) {
        const double u = (static_cast<double>(k) + 0.5) / fine / spm + pr.phase / spm;
        const auto it = std::upper_bound(edges.begin(), edges.end(), u);
        const long index = it - edges.begin();   // 0: before the symbol; odd: inside a bar
        ideal[k] = (index % 2 == 1) ? pr.dark : pr.light;
    }

    // Gaussian blur.
    std::vector<double> blurred = ideal;
    const double sigma = pr.blur * spm * fine;
    if (sigma > 0.01) {
        const int radius = static_cast<int>(std::ceil(3.5 * sigma));
        std::vector<double> kernel(2 * radius + 1);
        double sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += kernel[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
        for (double &k : kernel)
            k /= sum;
        const long size = static_cast<long>(ideal.size());
        for (long k = 0; k < size; ++k) {
            double v = 0;
            for (int i = -radius; i <= radius; ++i)
                v += kernel[i + radius] * ideal[std::clamp<long>(k + i, 0, size - 1)];
            blurred[k] = v;
        }
    }

    // Sampling, noise (sum of uniforms from a fixed generator) and 8 bits.
    uint32_t state = pr.seed * 2654435761u + 12345u;
    auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1u << 24);
    };
    std::vector<uint8_t> out(n);
    for (int s = 0; s < n; ++s) {
        double v = 0;
        for (int f = 0; f < fine; ++f)
            v += blurred[static_cast<size_t>(s) * fine + f];
        v /= fine;
        if (pr.noise > 0) {
            double g = -6;
            for (int i = 0; i < 12; ++i)
                g += uniform();
            v += g * pr.noise;
        }
        out[s] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
    return out;
}

}  // namespace profile_maker
