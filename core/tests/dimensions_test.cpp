// Dimensions, quiet zones and the measuring aperture: libzint symbols drawn
// at a known X dimension and ink spread give them back; every EAN/UPC form
// meets the ISO/IEC 15420 quiet zones; apertures follow the ISO/IEC 15416
// and GS1 tables.
#include "aperture.h"
#include "core.h"
#include "dimensions.h"
#include "scan_support.h"
#include "symbology.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace kestrel;
using namespace scan_support;

namespace {

const scan_slot &last_scan()
{
    const polyscan *store = tessera_data();
    return store->slots[0];
}

// ---------------------------------------------------------------------------
// X dimension and bar gain

struct size_case {
    double samples_per_module;
    double sample_um;
    double bar_gain;   // modules per bar
};

void PrintTo(const size_case &c, std::ostream *out)
{
    *out << c.samples_per_module << " samples of " << c.sample_um << " um a module, bar gain " << c.bar_gain;
}

class XDimension : public testing::TestWithParam<size_case> {};

TEST_P(XDimension, RenderedSymbolGivesItsXAndGainBack)
{
    const size_case c = GetParam();
    reader = test_reader(c.sample_um);
    ASSERT_EQ(start_core(), 0);
    const encoded symbol = encode_row(BARCODE_EANX, "590123412345");
    scan_params options;
    options.x = c.samples_per_module;
    options.bar_gain = c.bar_gain;
    options.spot_um = 12;
    ASSERT_EQ(tessera_thaw(), 0);
    ASSERT_EQ(scan(render(run_lengths(symbol.modules), options)), 0);
    const scan_slot &slot = last_scan();
    ASSERT_EQ(slot.decode->symbology, SYMB_EAN);
    const traditional_params &t = *slot.view->traditional;
    const double x = c.samples_per_module * c.sample_um;
    EXPECT_NEAR(t.x_dimension, x, 0.01 * x);
    // The edges come from the detection passes, which place them to a few
    // hundredths of a module.
    EXPECT_NEAR(t.bar_gain, c.bar_gain, 0.05) << "X " << t.x_dimension;
    EXPECT_EQ(slot.elements->item_count, 15);
    // The print tolerance follows the magnification.
    EXPECT_FLOAT_EQ(t.print_tolerance, print_tolerance(&t, SYMB_EAN, t.x_dimension));
}

INSTANTIATE_TEST_SUITE_P(EanSizes, XDimension,
                         testing::Values(size_case{4.0, 82.5, 0.0}, size_case{4.0, 82.5, 0.15},
                                         size_case{4.0, 82.5, -0.12}, size_case{6.0, 50.0, 0.1},
                                         size_case{3.0, 110.0, 0.0}, size_case{5.5, 60.0, -0.2}),
                         [](const testing::TestParamInfo<size_case> &info) {
                             const size_case &c = info.param;
                             return name_part(c.samples_per_module) + "x" + name_part(c.sample_um) + "um_gain"
                                    + name_part(c.bar_gain);
                         });

// Exact element widths (width units) of an EAN-13 with an add-on, drawn from
// the decoder's own element patterns, bars wider by gain modules each: the
// regression gives gain and module width back exactly, and an add-on printed
// at another module width is flagged.
TEST(ModuleRegression, ExactWidthsGiveGainAndModuleWidth)
{
    engine().settings = default_settings();
    struct exact_case {
        double gain;
        double add_on_scale;   // add-on module width / main module width
        bool flagged;
    };
    for (const exact_case c : {exact_case{0.1, 1.0, false}, exact_case{-0.15, 1.0, false},
                               exact_case{0.0, 1.05, false}, exact_case{0.0, 1.2, true}}) {
        SCOPED_TRACE(testing::Message() << c.gain << " " << c.add_on_scale);
        std::unique_ptr<polyscan, void (*)(polyscan *)> store(tessera_newpolyscan(1), tessera_freepolyscan);
        scan_slot &slot = store->slots[0];
        scan_decode &d = *slot.decode;
        // Digits without the 1/13-module correction of 1, 2, 7 and 8.
        const std::vector<int> values = {42,   0x15, 0x19, 0x10, 0x13, 0x14, 0x15, 43,   0x36, 0x39, 0x30, 0x33, 0x34,
                                         0x35, 44,   46,   0x14, 47,   0x13, 47,   0x10, 47,   0x16, 47,   0x09};
        d.symbology = SYMB_EAN;
        d.chars.length = 0;
        for (int v : values)
            intarray_append(&d.chars, v);
        d.errors = 0;

        const double module = 160;   // width units
        std::vector<uint16_t> widths = {static_cast<uint16_t>(11 * module)};
        bool dark = true;
        for (int v : values) {
            element_item item{};
            symbologies[SYMB_EAN].char_pattern(&item, v);
            const bool add_on = widths.size() > 60;
            const double m = add_on ? module * c.add_on_scale : module;
            if (v == 46) {
                widths.push_back(static_cast<uint16_t>(9 * module));   // the gap before the add-on
                dark = !dark;
            }
            // Runs of the pattern, first module in the highest bit, set bits light.
            int run = 0;
            bool light = ((item.pattern >> (item.modules - 1)) & 1) != 0;
            for (int b = item.modules - 1; b >= -1; --b) {
                const bool bit_light = b >= 0 && ((item.pattern >> b) & 1) != 0;
                if (b >= 0 && bit_light == light) {
                    ++run;
                    continue;
                }
                ASSERT_EQ(!light, dark);
                const double gain = (light ? -c.gain : c.gain) * m;
                widths.push_back(static_cast<uint16_t>(std::lround(run * m + gain)));
                dark = !dark;
                light = bit_light;
                run = 1;
            }
        }
        widths.push_back(static_cast<uint16_t>(5 * module));
        d.element_count = static_cast<uint16_t>(widths.size() - 1);
        std::copy(widths.begin(), widths.end(), d.widths);

        const float sample_size = 2.0f;   // nanometres per width unit
        measure_dimensions(&slot, sample_size);
        const traditional_params &t = *slot.view->traditional;
        EXPECT_EQ(slot.elements->item_count, 25);
        if (c.add_on_scale == 1.0) {
            EXPECT_NEAR(t.bar_gain, c.gain, 1e-4);
            EXPECT_NEAR(t.module_width, module, 1e-2);
        }
        EXPECT_NEAR(t.x_dimension, module * sample_size * 0.001, 1e-3);
        EXPECT_EQ((d.errors & 0x20) != 0, c.flagged);
    }
}

// ---------------------------------------------------------------------------
// Quiet zones of the EAN/UPC forms (ISO/IEC 15420)

struct zone_case {
    int symbology;
    std::string data;
    int leading, trailing;   // required modules, in the symbol's reading order
    bool reversed;
};

std::string name_of(const zone_case &c)
{
    std::string n = (c.symbology == BARCODE_UPCA ? "UPCA_" : c.symbology == BARCODE_UPCE ? "UPCE_" : "EAN_") + c.data;
    for (char &ch : n)
        if (ch == '+')
            ch = '_';
    return n + (c.reversed ? "_reversed" : "");
}

void PrintTo(const zone_case &c, std::ostream *out)
{
    *out << zint_name(c.symbology) << ' ' << scan_support::quoted(c.data) << " quiet zones " << c.leading << " and "
         << c.trailing << (c.reversed ? " reversed" : "");
}

class QuietZones : public testing::TestWithParam<zone_case> {
protected:
    // The symbol between dark regions that leave the given quiet zones.
    std::vector<uint8_t> draw(const zone_case &c, int left, int right)
    {
        const encoded symbol = encode_row(c.symbology, c.data, c.data.find('+') != std::string::npos ? 9 : 0);
        std::vector<int> widths = {12, left};
        for (int w : run_lengths(symbol.modules))
            widths.push_back(w);
        widths.push_back(right);
        widths.push_back(12);
        scan_params options;
        options.start = 200;
        options.spot_um = 12;
        options.reversed = c.reversed;
        return render(widths, options);
    }
};

TEST_P(QuietZones, RequiredZonesAreMetAndShortOnesInfringe)
{
    const zone_case c = GetParam();
    reader = test_reader();
    ASSERT_EQ(start_core(), 0);

    // One module more than required on each side: adequate and bounded.
    // The margins follow the symbol's reading order, whichever way it was
    // scanned: the leading one is on the symbol's left.
    const int left = c.leading, right = c.trailing;
    ASSERT_EQ(tessera_thaw(), 0);
    ASSERT_EQ(scan(draw(c, left + 1, right + 1)), 0);
    const scan_slot &slot = last_scan();
    ASSERT_EQ(slot.decode->symbology, SYMB_EAN);
    const margin_info *m = slot.elements->margins;
    const bool unexpected_add_on = (slot.decode->errors & 0x20) != 0;   // EAN-8 with an add-on
    EXPECT_EQ(m[0].required, c.leading);
    EXPECT_EQ(m[1].required, c.trailing);
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        EXPECT_EQ(m[side].status, 0);
        // The grading window keeps no more of a quiet zone than required.
        EXPECT_GE(m[side].measured, m[side].required);
        EXPECT_LE(m[side].measured, m[side].required + 1);
    }
    EXPECT_EQ(slot.decode->errors & DECODE_ERR_QUIET_ZONE, 0u);
    EXPECT_EQ(slot.view->grades->decode, unexpected_add_on ? 0 : 4);

    // Two modules short on the leading side: an infringement.
    ASSERT_EQ(tessera_thaw(), 0);
    ASSERT_EQ(scan(draw(c, left - 2, right + 1)), 0);
    m = last_scan().elements->margins;   // the scan's records may have changed places
    EXPECT_EQ(m[0].status, 2) << m[0].measured;
    EXPECT_EQ(m[1].status, 0) << m[1].measured;
    EXPECT_NE(slot.decode->errors & DECODE_ERR_QUIET_ZONE, 0u);
    EXPECT_EQ(slot.view->grades->decode, 0);
}

std::vector<zone_case> zone_cases()
{
    std::vector<zone_case> cases;
    for (const bool reversed : {false, true}) {
        for (const std::string add_on : {"", "+12", "+54321"}) {
            const int after = add_on.empty() ? 0 : 5;
            cases.push_back({BARCODE_EANX, "590123412345" + add_on, 11, after ? after : 7, reversed});
            cases.push_back({BARCODE_UPCA, "03600029145" + add_on, 9, after ? after : 9, reversed});
            cases.push_back({BARCODE_EANX, "9638507" + add_on, 7, after ? after : 7, reversed});
            // Number systems 0 and 1, with parity patterns that look like EAN-13 and UPC-A.
            for (const std::string upce : {"0123456", "1123450", "1123451", "0123453"})
                cases.push_back({BARCODE_UPCE, upce + add_on, 9, after ? after : 7, reversed});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllForms, QuietZones, testing::ValuesIn(zone_cases()),
                         [](const testing::TestParamInfo<zone_case> &info) { return name_of(info.param); });

TEST(QuietZoneStatus, Table)
{
    engine().settings = default_settings();
    struct status_case {
        float measured;
        uint16_t required;
        float tolerance;
        uint16_t width;
        int bounded;
        int status;
    };
    const uint16_t timeout = engine().settings.general.timeout;
    const status_case cases[] = {
        {9.6f, 10, 0.5f, 300, 1, 4},     // short by less than the tolerance
        {9.4f, 10, 0.5f, 300, 1, 2},     // infringement
        {9.5f, 10, 0.5f, 300, 1, 2},     // short by exactly the tolerance
        {9.4f, 10, 0.5f, timeout, 1, 1}, // short, but the zone ran into the time-out
        {10.0f, 10, 0.5f, 300, 1, 0},
        {12.0f, 10, 0.5f, 300, 0, 3},    // adequate, not bounded in the scan
        {12.0f, 10, 0.5f, timeout, 1, 3},
        {0.0f, 10, 0.5f, 0, 1, 5},       // not measured
    };
    for (const status_case &c : cases) {
        margin_info m{};
        m.measured = c.measured;
        m.required = c.required;
        m.tolerance = c.tolerance;
        m.width = c.width;
        EXPECT_EQ(quiet_zone_status(m, c.bounded), c.status) << c.measured << " " << c.width;
    }
}

TEST(PrintTolerance, BySymbologyAndMagnification)
{
    struct tolerance_case {
        int symbology;
        float ratio;
        float x;
        double tolerance;
    };
    const tolerance_case cases[] = {
        {SYMB_EAN, 0, 330, 0.305},
        {SYMB_EAN, 0, 329, 0.305},   // M = 100 still
        {SYMB_EAN, 0, 264, 1 - 900.0 / (13 * 80)},
        {SYMB_EAN, 0, 660, 0.47 - 216.0 / (13 * 200)},
        {SYMB_EAN, 0, 200, 0},
        {SYMB_C39, 2.5f, 250, (12 * 2.5 - 8) / 81},
        {SYMB_C39, 3.4f, 250, (12 * 3.0 - 8) / 81},   // N at most 3
        {SYMB_ITF, 2.5f, 250, (18 * 2.5 - 21) / 80},
        {SYMB_CBAR, 3.0f, 250, (5 * 3.0 - 8) / 20},
        {SYMB_C128, 0, 250, 0.33},
        {SYMB_MSI, 2, 200, 0.1875},
        {SYMB_MSI, 2, 450, 0.3},
        {SYMB_MSI, 2, 501, 1.0 / 3},
        {SYMB_C93, 0, 250, (0.45 * 250 - 25) / 250},
        {SYMB_C93, 0, 150, 0.3},
        {NOSYMB, 0, 250, -1},
    };
    for (const tolerance_case &c : cases) {
        traditional_params t{};
        t.ratio = c.ratio;
        EXPECT_NEAR(print_tolerance(&t, c.symbology, c.x), c.tolerance, 1e-6) << c.symbology << " " << c.x;
    }
}

// ---------------------------------------------------------------------------
// Measuring aperture

TEST(Aperture, ChoiceFollowsTheSymbologyAndX)
{
    struct aperture_case {
        int symbology;
        std::string text;
        float x;
        int mode;
        int aperture;
    };
    const std::string itf14 = "10012345678902", gs1 = std::string(1, '\x80') + "0112345678901231";
    const aperture_case cases[] = {
        // ISO/IEC 15416 by X.
        {SYMB_C39, "A", 99, 0, 0},
        {SYMB_C39, "A", 100, 0, 75},
        {SYMB_C39, "A", 179.9f, 0, 75},
        {SYMB_C39, "A", 180, 0, 125},
        {SYMB_C93, "A", 330, 0, 250},
        {SYMB_CBAR, "A", 634, 0, 250},
        {SYMB_PDF417, "A", 635, 0, 500},
        {SYMB_MSI, "1", 500, 0, 200},
        {SYMB_MSI, "1", 250, 0, 125},   // never wider than X asks for
        {SYMB_MSI, "1", 120, 0, 75},
        // EAN/UPC by scanning environment.
        {SYMB_EAN, "", 330, 0, 150},
        {SYMB_EAN, "", 330, 2, 250},
        {SYMB_EAN, "", 600, 4, 250},
        {SYMB_EAN, "", 400, 4, 150},
        // ITF-14 under GS1 rules.
        {SYMB_ITF, itf14, 500, 1, 250},
        {SYMB_ITF, itf14, 640, 1, 500},
        {SYMB_ITF, itf14, 400, 1, 150},
        {SYMB_ITF, itf14, 400, 1 | 4, 250},
        {SYMB_ITF, itf14, 400, 0, 250},   // not under GS1 rules: by X
        // GS1-128 and plain Code 128.
        {SYMB_C128, gs1, 150, 1, 75},
        {SYMB_C128, "ABC", 150, 1, 75},
        {SYMB_C128, gs1, 90, 1, 0},
        {SYMB_C128, gs1, 0, 1, 250},
        {SYMB_C128, gs1, 400, 1, 150},
        {SYMB_C128, gs1, 400, 1 | 4, 250},
        {SYMB_C128, gs1, 400, 1 | 2, 250},
        // GS1 DataBar.
        {SYMB_RSS, "", 90, 0, 0},
        {SYMB_RSS, "", 150, 0, 75},
        {SYMB_RSS, "", 300, 0, 150},
        {SYMB_RSS, "", 500, 0, 250},
        {NOSYMB, "", 300, 0, 0},
    };
    for (const aperture_case &c : cases) {
        int32_t symbology = c.symbology;
        char_array text{};
        text.bytes = const_cast<char *>(c.text.data());
        text.length = static_cast<int32_t>(c.text.size());
        traditional_params t{};
        t.x_dimension = c.x;
        scan_analysis view{};
        view.symbology = &symbology;
        view.text = &text;
        view.traditional = &t;
        EXPECT_EQ(choose_aperture(&view, c.mode), c.aperture)
            << c.symbology << " X " << c.x << " mode " << c.mode << " text " << c.text.size();
    }
}

TEST(Aperture, FilterLengthReachesTheAperture)
{
    engine().settings = default_settings();
    reader_record r = test_reader(10.0);   // Resolution 100, samples 10 um apart
    EXPECT_EQ(aperture_samples(&r, 250), 7);
    EXPECT_EQ(effective_aperture(100, 10.0, 7), 250);
    EXPECT_EQ(aperture_samples(&r, 100), 1);
    // Beyond the table every further sample adds one pitch.
    EXPECT_EQ(aperture_samples(&r, 600), 15 + 10);
    EXPECT_EQ(effective_aperture(100, 10.0, 25), 600);
    EXPECT_EQ(aperture_samples(&r, 5000), MAX_APERTURE_FILTER);
    // A fixed filter length wins.
    engine().settings.general.nfilt = 4;
    EXPECT_EQ(aperture_samples(&r, 250), 4);
    engine().settings.general.nfilt = 0;

    // A pitch below one micrometre is a pitch, not a division by zero.
    r.SizeOfSample = 500;
    EXPECT_EQ(aperture_samples(&r, 500), 15);
    EXPECT_EQ(aperture_samples(&r, 503), 21);   // 500 + 0.5 x 6 reaches 503
    EXPECT_EQ(aperture_samples(&r, 600), MAX_APERTURE_FILTER);
    r.Resolution = 80;   // no table
    EXPECT_GE(aperture_samples(&r, 250), 1);
    EXPECT_LE(aperture_samples(&r, 250), MAX_APERTURE_FILTER);
}

// Every scan of a set is smoothed alike: the aperture the first good scan
// left in view 0 gives its own filter length back, table or no table.
TEST(Aperture, LaterScansOfASetUseTheFirstScansLength)
{
    engine().settings = default_settings();
    for (const int resolution : {100, 75, 125, 200, 150, 80, 60, 113})
        for (const double pitch : {6.35, 10.0, 25.0, 42.3, 82.5})
            for (const double wanted : {75.0, 150.0, 250.0, 500.0}) {
                reader_record r = test_reader(pitch);
                r.Resolution = static_cast<uint16_t>(resolution);
                const int n = aperture_samples(&r, wanted);
                const double effective = effective_aperture(resolution, r.SizeOfSample * 0.001, n);
                for (const uint16_t kept : {static_cast<uint16_t>(effective), static_cast<uint16_t>(std::lround(effective))})
                    EXPECT_EQ(aperture_samples(&r, kept), n)
                        << "resolution " << resolution << " pitch " << pitch << " aperture " << wanted;
            }
}

TEST(Aperture, FilterIsAMovingMeanAndNeverOverruns)
{
    uint16_t samples[8] = {100, 200, 300, 400, 500, 600, 700, 800};
    scan_profile p{};
    p.samples = samples;
    p.capacity = 8;
    p.sample_count = 8;
    aperture_filter(&p, 2);
    const uint16_t mean2[8] = {100, 150, 250, 350, 450, 550, 650, 750};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(samples[i], mean2[i]) << i;

    // Longer than the profile (and than the 32-sample limit): clamped.
    uint16_t three[3] = {30, 60, 90};
    p.samples = three;
    p.capacity = 3;
    p.sample_count = 3;
    aperture_filter(&p, 100);
    EXPECT_EQ(three[0], 30);
    EXPECT_EQ(three[1], 40);
    EXPECT_EQ(three[2], 60);
}

}  // namespace
