// GS1 DataBar's quiet zone is light: a reading never takes a bar for it.
// A dark element taken as the quiet zone puts the reading one element out
// of step with the symbol and measures the quiet zone on that bar: the
// guard bar of a blurred symbol read backwards, a dark border beyond a cut
// quiet zone, the dark ground of a negative image (whose DataBar-14 then
// reads as other data).
#include "conformance_cards.h"
#include "rendered_scan.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int OMNI_ELEMENTS = 46;   // quiet zone, 44 elements, quiet zone

// The symbol's elements from its first bar to its last (libzint's leading
// guard space belongs to the quiet zone).
std::vector<int> bar_to_bar(int symbology, const std::string &data)
{
    const auto encoded = scan_support::encode_row(symbology, data);
    const auto first = std::find(encoded.modules.begin(), encoded.modules.end(), 1);
    const auto last = std::find(encoded.modules.rbegin(), encoded.modules.rend(), 1).base();
    return scan_support::run_lengths(std::vector<uint8_t>(first, last));
}

// The slot of one scan through the core, or null when it was refused.
const scan_slot *scanned(const std::vector<uint8_t> &samples, double sample_um)
{
    EXPECT_EQ(scan_support::start_core(), 0);
    scan_support::reader = scan_support::test_reader(sample_um);
    tessera_thaw();
    scan_support::scan(samples);
    const polyscan *store = tessera_data();
    return store->count == 0 ? nullptr : &store->slots[0];
}

// Scans drawn as a reader of about four samples a module draws them (spot
// sigma 0.35 module, noise 1.5 %, contrast 0.55) on which blur narrowed the
// guard's space of a DataBar-14 read backwards to 0.7 module: its guard bar
// answered the probe as a quiet zone, and the symbol read with 45 elements
// and a trailing quiet zone of one module.
TEST(DataBarQuietZone, BackwardReadWithANarrowGuardSpaceEndsInTheQuietZone)
{
    const std::vector<int> widths = bar_to_bar(BARCODE_DBAR_OMN, "0950110153001");
    struct blurred {
        uint32_t seed;
        double x;
    };
    for (const blurred b : {blurred{17, 4.0}, blurred{36, 4.0}, blurred{139, 4.0}, blurred{203, 4.0},
                            blurred{359, 4.0}, blurred{332, 3.7}}) {
        SCOPED_TRACE("seed " + std::to_string(b.seed) + " x " + std::to_string(b.x));
        scan_support::scan_params o;
        o.x = b.x;
        o.spot_um = 10.0 * 2.3548 * 0.35 * o.x;   // 10 um samples
        o.noise = 0.015;
        o.light = 0.65;
        o.dark = 0.10;
        o.reversed = true;
        o.seed = b.seed;
        o.start = 400 + 0.37 * b.seed;
        const scan_slot *slot = scanned(scan_support::render(widths, o), 82.5);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(scan_support::text_of(slot->decode), "09501101530010");
        EXPECT_NE(slot->decode->dflags & DFLAG_BACKWARDS, 0);
        EXPECT_EQ(slot->decode->element_count, OMNI_ELEMENTS);
        for (const margin_info &margin : slot->elements->margins) {
            EXPECT_GE(margin.measured, margin.required);
            EXPECT_EQ(margin.status, 3);   // the scan's ends: unbounded
        }
    }
}

// A DataBar-14 card whose leading quiet zone is cut short against a dark
// border, read from either end: the border is no quiet zone, and what is
// left of the light one is less than the 9 modules a DataBar reading needs,
// so the scan is refused. (The border answered for the quiet zone, the
// paper beyond it passed for its light, and the symbol read with 47
// elements.)
TEST(DataBarQuietZone, DarkBorderAtACutQuietZoneIsNotTakenForIt)
{
    conformance::card c;
    c.symbology = SYMB_RSS;
    c.modules = bar_to_bar(BARCODE_DBAR_OMN, "0950110153001");
    c.bounded = true;
    for (const double cut : {0.5, 1.0, 2.0, 4.0})
        for (const bool backwards : {false, true}) {
            SCOPED_TRACE("quiet zone " + std::to_string(cut) + (backwards ? " backwards" : ""));
            c.leading_qz = cut;
            std::vector<uint8_t> samples = conformance::render(c);
            // Paper beyond the border: the border is a frame line round
            // the label.
            const auto paper = static_cast<uint8_t>(std::lround(c.space * 255));
            samples.insert(samples.begin(), 200, paper);
            samples.insert(samples.end(), 200, paper);
            if (backwards)
                std::reverse(samples.begin(), samples.end());
            const scan_slot *slot = scanned(samples, conformance::SAMPLE_UM);
            EXPECT_EQ(slot, nullptr) << "read with " << slot->decode->element_count << " elements";
        }
    // The same card with its quiet zone whole reads.
    c.leading_qz = 15;
    const scan_slot *slot = scanned(conformance::render(c), conformance::SAMPLE_UM);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->decode->element_count, OMNI_ELEMENTS);
    EXPECT_EQ(scan_support::text_of(slot->decode), "09501101530010");
}

// Light bars on a dark ground: DataBar's reading does not know the colours
// swapped, and DataBar-14 read from the dark ground gave other data. Each
// variant is refused; the same symbols printed dark on light read.
TEST(DataBarQuietZone, NegativeImageIsNotReadAsOtherData)
{
    struct variant {
        int zint;
        const char *data;
        const char *text;
    };
    for (const variant v : {variant{BARCODE_DBAR_OMN, "0950110153001", "09501101530010"},
                            variant{BARCODE_DBAR_LTD, "0950110153001", "09501101530010"},
                            variant{BARCODE_DBAR_EXP, "[01]12345678901231", "0112345678901231"}})
        for (const bool reversed : {false, true})
            for (const bool negative : {true, false}) {
                SCOPED_TRACE(std::string(v.data) + (reversed ? " reversed" : "") + (negative ? " negative" : ""));
                rendered_scan::start();
                scan_support::scan_params s = rendered_scan::across(3.9, 0.0, reversed);
                s.negative = negative;
                const scan_decode *decode = rendered_scan::read(rendered_scan::encode(v.zint, v.data), s);
                if (negative) {
                    EXPECT_EQ(decode, nullptr) << scan_support::text_of(decode);
                } else {
                    ASSERT_NE(decode, nullptr);
                    EXPECT_EQ(scan_support::text_of(decode), v.text);
                }
            }
}

}  // namespace
