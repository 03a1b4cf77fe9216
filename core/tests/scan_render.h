// Scans of symbols that libzint encodes, drawn through the platform's symbol
// renderer as a reader samples them: the outside oracle of the decode tests
// and benchmarks. Widths and positions here are in modules and samples.
#pragma once

#include "kestrel.h"
#include "symbol_render.h"

#include <zint.h>

#include <cstdint>
#include <string>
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
    try {
        qv::render::EncodeOptions options;
        options.option_2 = option_2;
        const qv::render::Symbol symbol = qv::render::encode(symbology, data, options);
        out.modules = symbol.rows.back().modules;
        out.text = symbol.text;
    } catch (const qv::render::EncodeError &e) {
        out.error = e.what();
    }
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
    double spot = 0.0;         // reader spot, full width at half maximum in samples
    double noise = 0.0;        // standard deviation of added noise, reflectance units
    double bar_gain = 0.0;     // every bar wider by this many modules
    uint32_t seed = 1;
    double light = 0.85;       // reflectances
    double dark = 0.05;
    bool negative = false;     // light bars on a dark ground
};

// Samples of a symbol of the given element widths (modules, first a bar)
// on a light ground.
inline std::vector<uint8_t> render(const std::vector<int> &widths, const render_options &o)
{
    constexpr double pitch_um = 10.0;
    qv::render::Symbol symbol;
    symbol.symbology = qv::render::kEan;
    qv::render::ModuleRow row;
    for (size_t i = 0; i < widths.size(); ++i)
        row.modules.insert(row.modules.end(), static_cast<size_t>(widths[i]), i % 2 == 0 ? 1 : 0);
    symbol.width = static_cast<int>(row.modules.size());
    symbol.rows.push_back(row);

    qv::render::RenderParams p;
    p.x_dimension_um = o.x * pitch_um;
    p.symbol_start = o.reversed ? o.samples - 1 - o.start - symbol.width * o.x : o.start;
    p.dark = o.dark;
    p.light = o.light;
    p.bar_gain_um = o.bar_gain * p.x_dimension_um;
    p.reversed = o.reversed;
    p.negative = o.negative;
    p.sampling.sample_pitch_nm = pitch_um * 1000;
    p.sampling.sample_count = o.samples;
    p.sampling.spot_um = o.spot * pitch_um;
    p.sampling.noise = o.noise;
    p.sampling.seed = o.seed;
    return qv::render::render(symbol, p).raw;
}

// A reader record of a reader that samples every sample_um micrometres; its
// calibration maps the renderer's raw samples one to one.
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
