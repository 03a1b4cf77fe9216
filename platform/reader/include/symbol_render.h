// Symbol renderer: what a verifier reader sees when its scan line crosses a
// printed barcode.
//
// A symbol is encoded by libzint into modules (one row for linear symbols,
// several for stacked ones; a scan crosses one chosen row). The row becomes a
// piecewise-constant reflectance line (bars, spaces, quiet zones, the surround
// beyond them, ink spread, spots and voids), which is then sampled through the
// reader's optics: a Gaussian spot whose full width at half maximum is the
// reader's Resolution, integrated over each sample's travel (the sample
// pitch), with optional uneven scan speed and seeded noise. The result is the
// raw 8-bit samples that the device delivers: raw = offset + gain x reflectance.
//
// Coordinates: sample i is centred at sample coordinate i; a position in
// micrometres u lies at sample coordinate u / pitch (pitch = SizeOfSample / 1000).
// Pure functions, thread-safe, no global state.
#ifndef QV_SYMBOL_RENDER_H
#define QV_SYMBOL_RENDER_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::render {

// libzint symbology numbers (BARCODE_*), repeated here so that callers need
// not include zint.h.
enum Symbology : int {
    kCode39 = 8,
    kEan = 13,          // EAN-13, EAN-8; "+nn" or "+nnnnn" adds an add-on
    kGs1_128 = 16,
    kCodabar = 18,
    kCode128 = 20,
    kItf = 3,           // Interleaved 2 of 5
    kUpcA = 34,
    kUpcE = 37,
    kMsi = 47,
    kPharmacode = 51,
    kPdf417 = 55,
    kMicroPdf417 = 84,
    kDataBar = 29,
    kDataBarLimited = 30,
    kDataBarExpanded = 31,
    kDataBarStacked = 79,
    kCode93 = 25,
    kItf14 = 89,
    // Composites: a 2D component (CC-A, CC-B or CC-C rows of PDF417 kind)
    // over a linear symbol; EncodeOptions::primary holds the linear data.
    kEanCC = 130,
    kGs1_128CC = 131,
    kDataBarCC = 132,
};

// Whether the symbology is a composite (the primary is its linear part).
bool is_composite(int symbology);

// Fails with the libzint error text.
class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct EncodeOptions {
    int option_1 = -1;  // libzint option_1..3 (-1: libzint's default)
    int option_2 = 0;
    int option_3 = 0;
    int input_mode = 0; // libzint input_mode (GS1 data takes "[01]..." anyway)
    std::string primary{}; // composites: the linear part's data
};

// One row of modules: 1 dark, 0 light, left to right.
struct ModuleRow {
    std::vector<uint8_t> modules;
    double height = 0;  // in X as libzint gives it (0: linear symbol)
};

struct Symbol {
    int symbology = 0;
    std::string text;   // human-readable text from libzint (may be empty)
    std::vector<ModuleRow> rows;
    int width = 0;      // modules per row
};

// Encodes data with libzint. Throws EncodeError.
Symbol encode(int symbology, std::string_view data, const EncodeOptions &options = {});

// A row's elements as run lengths in modules, the first one a bar when the row
// starts dark (first_dark tells).
struct Elements {
    bool first_dark = true;
    std::vector<int> widths;
};
Elements elements_of(const ModuleRow &row);

// A local print defect: a spot (dark) in a space or a void (light) in a bar.
struct Defect {
    double position_um = 0;  // from the symbol's left edge, in the symbol's own direction
    double width_um = 0;
    double reflectance = 0;  // fraction 0..1 over that stretch
};

// A piecewise-constant reflectance along the scan line (micrometres).
struct ReflectanceLine {
    double initial = 0;  // reflectance before the first step
    struct Step {
        double position_um;
        double reflectance;  // from this position on
    };
    std::vector<Step> steps;  // ascending positions
    double at(double position_um) const;
};

// How the reader samples a reflectance line.
struct SamplingParams {
    double sample_pitch_nm = 10000;  // SizeOfSample
    int sample_count = 2048;
    double first_sample_um = 0;      // line position of sample 0
    double spot_um = 100;            // Resolution: FWHM of the Gaussian spot (0: none)
    double speed_variation = 0;      // uneven hand speed: +-fraction of the nominal speed
    double speed_period = 500;       // samples per cycle of the speed variation
    double speed_phase = 0;          // radians
    double noise = 0;                // standard deviation of added noise, reflectance units
    uint64_t seed = 1;
    double raw_offset = 24;          // raw sample of reflectance 0
    double raw_gain = 200;           // raw units per reflectance 1 (raw of 100 % = offset + gain)
};

// Everything that places and prints one symbol row in a scan.
struct RenderParams {
    double x_dimension_um = 330;
    double symbol_start = 200;       // sample coordinate where the scan meets the symbol (fraction = phase)
    double quiet_left_modules = 11;  // light margin on the symbol's left
    double quiet_right_modules = 7;  // light margin on the symbol's right
    double dark = 0.05;              // reflectance of bars
    double light = 0.85;             // reflectance of spaces and quiet zones
    double surround = -1;            // reflectance beyond the quiet zones (-1: as the quiet zones)
    double bar_gain_um = 0;          // ink spread: every bar wider (negative: narrower) by this
    std::vector<Defect> defects;
    bool reversed = false;           // the scan crosses the symbol from right to left
    bool negative = false;           // light bars on a dark ground
    int row = 0;                     // row of a stacked symbol that the scan crosses
    SamplingParams sampling;
};

// A stretch of the scan line in one reflectance; later patches cover earlier ones.
struct Patch {
    double from_um;
    double to_um;
    double reflectance;
};
ReflectanceLine paint(double background, const std::vector<Patch> &patches);

// The patches that print a symbol row placed as params say: its quiet zones,
// its bars (ink spread applied), its defects.
std::vector<Patch> symbol_patches(const Symbol &symbol, const RenderParams &params);

// The reflectance line of a symbol row: its patches over the surround.
ReflectanceLine symbol_line(const Symbol &symbol, const RenderParams &params);

// Element boundaries of a row in sample coordinates, in scan order, as the
// modules and the placement say (no ink spread): the sample positions where
// each element starts, plus the end of the last one.
std::vector<double> module_edges(const Symbol &symbol, const RenderParams &params);

struct Profile {
    std::vector<uint8_t> raw;          // as the device delivers them
    std::vector<double> reflectance;   // what the optics saw (noise included), before quantising
};

// Samples a reflectance line.
Profile sample_line(const ReflectanceLine &line, const SamplingParams &sampling);

// Encoded symbol to samples.
Profile render(const Symbol &symbol, const RenderParams &params);

// Encode and render in one go. Throws EncodeError.
Profile render(int symbology, std::string_view data, const RenderParams &params,
               const EncodeOptions &options = {});

// Raw samples back to reflectance fractions with the device's offset and gain.
std::vector<double> calibrated(const std::vector<uint8_t> &raw, double raw_offset, double raw_gain);

// The 16-bit calibration values that map raw samples onto reflectance the way
// the reader record's calmin / calmax do (raw x 256 scale).
inline uint16_t raw16_of_reflectance(double reflectance, double raw_offset, double raw_gain)
{
    double v = (raw_offset + raw_gain * reflectance) * 256.0;
    return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v + 0.5);
}

// Symbology by a name as the simulated reader's settings write it
// ("EAN13", "GS1-128", "ITF14", "DataBarStacked", "PDF417", "Pharmacode",
// "DataBarCC", ...), case-insensitive; -1 when unknown.
int symbology_by_name(std::string_view name);

// The rows an operator's scans cross when sweeping a stacked symbol: every
// row that carries data, without the one-module separator rows; of a
// composite only its 2D component's rows (the linear part is a symbol of
// its own, read on its row). A linear symbol gives its one row.
std::vector<int> readable_rows(const Symbol &symbol);

}  // namespace qv::render

#endif
