// Scans of symbols that libzint encodes, drawn by the platform's symbol
// renderer one row at a time and read through tessera_inch: the outside
// oracle of the Code 93, MSI and GS1 DataBar tests.
#pragma once

#include "scan_support.h"
#include "symbol_render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rendered_scan {

// The core measures with the aperture that the X dimension asks for (the
// test reader samples every 82.5 um): 3.9 and 7.5 samples a module keep it
// near 0.4 X, where the measured widths are true to the print.
struct scan_params {
    double x = 3.9;            // samples per module
    double bar_gain = 0.0;     // ink spread: every bar wider by this fraction of a module
    bool reversed = false;     // the scan crosses the row from right to left
    int row = -1;              // row of a stacked symbol (-1: the last row)
    double spot = 0.0;         // reader spot (full width at half maximum) in modules; the
                               // analysis applies the measuring aperture itself
    double phase = 0.0;        // fraction of a sample where the symbol starts
};

constexpr double PITCH_UM = 10.0;   // sample pitch of the drawn scans

inline qv::render::Symbol encode(int symbology, const std::string &data, int option_1 = -1, int option_2 = 0)
{
    qv::render::EncodeOptions options;
    options.option_1 = option_1;
    options.option_2 = option_2;
    return qv::render::encode(symbology, data, options);
}

// The raw samples of one row of the symbol as the scan crosses it.
inline std::vector<uint8_t> draw(const qv::render::Symbol &symbol, const scan_params &s)
{
    qv::render::RenderParams p;
    p.x_dimension_um = s.x * PITCH_UM;
    p.row = s.row < 0 ? static_cast<int>(symbol.rows.size()) - 1 : s.row;
    p.reversed = s.reversed;
    p.bar_gain_um = s.bar_gain * p.x_dimension_um;
    p.symbol_start = 300 + s.phase;
    p.quiet_left_modules = 12;
    p.quiet_right_modules = 12;
    p.sampling.sample_pitch_nm = PITCH_UM * 1000;
    p.sampling.spot_um = s.spot * p.x_dimension_um;
    p.sampling.sample_count = static_cast<int>(600 + symbol.width * s.x + 24 * s.x);
    return qv::render::render(symbol, p).raw;
}

// Starts the core with a store of `slots` scans.
inline void start(int slots = 1)
{
    ASSERT_EQ(scan_support::start_core(), 0);
    ASSERT_EQ(tessera_thaw(), 0);
    if (slots != 1)
        tessera_scanupto(slots);
}

// Reads one drawn row through the core; the newest slot's decode, or null
// when the scan was not stored.
inline const scan_decode *read(const qv::render::Symbol &symbol, const scan_params &s)
{
    const int decoded_before = scan_support::calls.decoded;
    scan_support::scan(draw(symbol, s));
    tessera_thaw();
    const polyscan *store = tessera_data();
    if (scan_support::calls.decoded == decoded_before || store->count == 0)
        return nullptr;
    return store->slots[store->count - 1].decode;
}

// A decode of a symbology framed by its start and stop values, read in the
// direction the scan crossed it.
inline void expect_framed(const scan_decode *decode, int symbology, int start_value, int stop_value, bool reversed)
{
    EXPECT_EQ(decode->symbology, symbology);
    ASSERT_GE(decode->chars.length, 4);
    EXPECT_EQ(decode->chars.values[0], start_value);
    EXPECT_EQ(decode->chars.values[decode->chars.length - 1], stop_value);
    EXPECT_EQ((decode->dflags & DFLAG_BACKWARDS) != 0, reversed);
}

// Every character of the first slot's decode measured from the profile to
// the value it decoded to, with some decodability.
inline void expect_measured_as_decoded(const scan_decode *decode)
{
    const char_measure *cm = tessera_data()->slots[0].measure;
    ASSERT_EQ(cm->char_count, decode->chars.length);
    for (int i = 0; i < cm->char_count; ++i) {
        EXPECT_EQ(static_cast<int>(cm->chars[i].value), decode->chars.values[i]) << i;
        EXPECT_GT(cm->chars[i].decodability, 0.0f) << i;
    }
}

}  // namespace rendered_scan
