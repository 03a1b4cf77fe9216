// Test support for the decode road: symbols encoded by libzint (the outside
// oracle), drawn as a reader would sample them, and a small host that
// counts its callbacks.
#pragma once

#include "kestrel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scan_support {

struct encoded {
    std::vector<uint8_t> modules;   // 1 dark, left to right, no quiet zones
    std::string text;               // libzint's human-readable text
};

// Encodes data with libzint (BARCODE_* symbology); fails the test on error.
encoded zint_encode(int symbology, const std::string &data, int option_2 = 0);

// Run lengths in modules, the first a bar.
std::vector<int> run_lengths(const std::vector<uint8_t> &modules);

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
std::vector<uint8_t> render(const std::vector<double> &widths, const render_options &options);
std::vector<uint8_t> render(const std::vector<int> &widths, const render_options &options);

// A reader record of a reader that samples every sample_um micrometres.
reader_record test_reader(double sample_um = 82.5);

// The host: counts callbacks and answers as told.
struct host_answers {
    bool decoded = true;     // return the reader record (else null)
    int note = 0;
    int averaged = 0;
    int failed = 0;
    std::string note_text = "host";
};

struct host_calls {
    int decoded = 0;
    int note = 0;
    int averaged = 0;
    int failed = 0;
    int last_averaging_bits = -1;
};

extern host_answers answers;
extern host_calls calls;
extern reader_record reader;

// tessera_init with the four counting callbacks (a null slot for each one
// `with` leaves out: bit 0 decoded, 1 note, 2 averaged, 3 failed).
int start_core(unsigned with = 0xF);

// One scan through tessera_inch: the samples, then the end of the scan.
int scan(const std::vector<uint8_t> &samples, int detect_flags = 0, int mode = 0);

// The decoded text of a scan_decode as a string.
std::string text_of(const scan_decode *decode);

}  // namespace scan_support
