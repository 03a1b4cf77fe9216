// Symbols that libzint encodes, drawn through the platform's symbol renderer
// as a reader samples them: the outside oracle of the decode tests and the
// benchmarks. One record places every scan: widths in modules, positions in
// samples, and the sample pitch that turns both into micrometres.
#pragma once

#include "kestrel.h"
#include "symbol_render.h"

#include <zint.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace scan_support {

// Encodes data with libzint (BARCODE_* symbology); the options as libzint
// takes them. Throws qv::render::EncodeError when libzint refuses.
inline qv::render::Symbol encode(int symbology, const std::string &data, const qv::render::EncodeOptions &options = {})
{
    return qv::render::encode(symbology, data, options);
}

// The last row of a symbol as encode makes it, or libzint's reason to refuse.
struct encoded {
    std::vector<uint8_t> modules;   // 1 dark, left to right, no quiet zones
    std::string text;               // libzint's human-readable text
    std::string error;              // libzint's error text when it refused
};

// encode's last row; option_2 as libzint takes it (the EAN/UPC add-on gap).
encoded encode_row(int symbology, const std::string &data, int option_2 = 0);

// The UPC-A number (number system, ten digits) that the six digits of a
// UPC-E symbol stand for.
std::string upce_to_upca(const std::string &six, char system);

// Run lengths in modules, the first a bar.
std::vector<int> run_lengths(const std::vector<uint8_t> &modules);

// A symbol of one row of these element widths (modules, first a bar).
qv::render::Symbol symbol_of(const std::vector<int> &widths);

// Where and how one scan crosses a symbol. The first three fields come first
// so that case tables can write {x, bar_gain, reversed}.
struct scan_params {
    double x = 4.0;             // samples per module
    double bar_gain = 0.0;      // ink spread: every bar wider by this many modules
    bool reversed = false;      // the scan crosses the symbol from its end
    int row = -1;               // row of a stacked symbol (-1: the last row)
    double pitch_um = 10.0;     // sample pitch: micrometres from one sample to the next
    double start = 400.0;       // sample coordinate where the scan meets the symbol (fraction: phase)
    int samples = 2048;         // samples in the scan (0: start's margin again after the quiet zone)
    double quiet = 12.0;        // quiet zone on each side, modules
    double spot_um = 0.0;       // reader spot, full width at half maximum (0: none)
    double noise = 0.0;         // standard deviation of added noise, reflectance units
    uint32_t seed = 1;
    double light = 0.85;        // reflectances
    double dark = 0.05;
    bool negative = false;      // light bars on a dark ground
    std::vector<qv::render::Defect> defects = {};   // marks printed over the scan line
};

// The renderer's parameters for a scan placed as s says.
qv::render::RenderParams render_params(const qv::render::Symbol &symbol, const scan_params &s);

// The raw samples of the scan.
std::vector<uint8_t> render(const qv::render::Symbol &symbol, const scan_params &s);

// The raw samples of a scan across a symbol of these element widths
// (modules, first a bar); `start` is where the scan meets the first element
// in its own direction, reversed or not.
std::vector<uint8_t> render(const std::vector<int> &widths, const scan_params &s);

// A reader record of a reader that samples every sample_um micrometres; its
// calibration maps the renderer's raw samples one to one.
reader_record test_reader(double sample_um = 82.5);

// Printable form of a text with bytes outside ASCII as \xNN.
std::string printable(const std::string &text);

// What parameterised tests show of their cases: a readable test name and a
// GetParam() line with the symbol's data instead of the bytes of a struct.

// The printable form in double quotes; past `limit` bytes cut with "..."
// and followed by the full length, so that a long symbol stays one short line.
std::string quoted(const std::string &text, size_t limit = 40);

// libzint's name of a symbology without "BARCODE_" ("EANX", "DBAR_STK"), or
// its number when libzint has no name for it.
std::string zint_name(int symbology);

// Text as part of a test name: its runs of letters and digits joined by '_'.
std::string name_part(std::string_view text);

// A number as part of a test name: 3.9 as "3_9", -0.2 as "m0_2".
std::string name_part(double value);

// A scan as part of a test name: "x3_9_gainm0_2", "_reversed" when it is.
std::string name_part(const scan_params &s);

// A scan in a test's log: "x 3.9 gain -0.2", " reversed" when it is.
void PrintTo(const scan_params &s, std::ostream *out);

}  // namespace scan_support
