// Scans of symbols that libzint encodes, drawn by the platform's symbol
// renderer one row at a time and read through tessera_inch: the outside
// oracle of the Code 93, MSI and GS1 DataBar tests.
#pragma once

#include "scan_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rendered_scan {

using scan_support::encode;
using scan_support::scan_params;

constexpr double PITCH_UM = 10.0;   // sample pitch of the drawn scans

// The core measures with the aperture that the X dimension asks for (the
// test reader samples every 82.5 um): x of 3.9 and 7.5 samples a module keep
// it near 0.4 X, where the measured widths are true to the print. The scan
// meets the symbol at sample 300 and ends 300 samples after its quiet zone
// of 12 modules; no spot blurs it (the analysis applies the measuring
// aperture itself).
inline scan_params across(double x = 3.9, double bar_gain = 0.0, bool reversed = false, int row = -1)
{
    return {.x = x, .bar_gain = bar_gain, .reversed = reversed, .row = row, .pitch_um = PITCH_UM,
            .start = 300, .samples = 0, .quiet = 12, .spot_um = 0};
}

// Starts the core with a store of `slots` scans.
inline void start(int slots = 1)
{
    ASSERT_EQ(scan_support::start_core(), 0);
    ASSERT_EQ(tessera_thaw(), 0);
    if (slots != 1)
        tessera_scanupto(slots);
}

// Reads one drawn row (placed as across places it) through the core; the newest slot's decode, or null
// when the scan was not stored.
inline const scan_decode *read(const qv::render::Symbol &symbol, const scan_params &s)
{
    const int decoded_before = scan_support::calls.decoded;
    scan_support::scan(scan_support::render(symbol, s));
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
