// The renderer against an independent model of the optics, and against
// decoders of its own scans.
#include "symbol_render.h"
#include "scan_reading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>

using namespace qv::render;

namespace {

// The reflectance a sample sees, integrated the slow way: the modules as
// stretches of dark and light, each seen through a Gaussian spot at points
// spread across the sample's travel.
double oracle_sample(const std::vector<uint8_t> &modules, bool reversed, double origin_um, double x_um,
                     double dark, double light, double centre_um, double pitch_um, double spot_um)
{
    // The spot size is taken as the Gaussian's full width at half maximum; 2.354820045 is 2√(2 ln
    // 2), the ratio of that width to the standard deviation.
    const double sigma = spot_um / 2.354820045;
    // The sample is averaged over 32 points across its pitch, not taken at one point.
    const int m = 32;
    const size_t n = modules.size();
    double sum = 0;
    for (int j = 0; j < m; ++j) {
        // Point j sits in the middle of the j-th of m equal slices of the pitch around the
        // sample's centre; with a pitch of 25 um the first point is 12.5 − 0.39 um before the
        // centre.
        const double at = centre_um - pitch_um / 2 + pitch_um * (j + 0.5) / m;
        auto seen = [&](double a, double b) {  // share of the spot over [a, b)
            // The difference of the two erfc terms is the Gaussian's cumulative share up to b
            // minus that up to a.
            return 0.5 * (std::erfc((a - at) / (sigma * std::sqrt(2.0))) - std::erfc((b - at) / (sigma * std::sqrt(2.0))));
        };
        // The ±1e12 bounds stand in for the infinite light surround on both sides of the symbol.
        double v = light * (seen(-1e12, origin_um) + seen(origin_um + n * x_um, 1e12));
        for (size_t i = 0; i < n; ++i) {
            // In a reversed scan, module i in scan order is module n − 1 − i of the row.
            const uint8_t dark_module = modules[reversed ? n - 1 - i : i];
            const double a = origin_um + i * x_um;
            // This skips modules whose share of the spot is negligible. The extra x_um allows for
            // the module's half width around its centre, so a module with an edge near the point
            // is still counted.
            if (std::abs(a + x_um / 2 - at) > 10 * sigma + x_um)
                continue;
            v += (dark_module ? dark : light) * seen(a, a + x_um);
        }
        sum += v;
    }
    // The mean over the m points is the sample's reflectance.
    return sum / m;
}

// Element boundaries of a module row in scan order, in modules.
std::vector<int> boundaries(const std::vector<uint8_t> &modules, bool reversed)
{
    // The row is copied so that reversing it leaves the caller's row unchanged.
    std::vector<uint8_t> m(modules);
    if (reversed)
        std::reverse(m.begin(), m.end());
    // The result holds both outer ends as well as every change of colour. For modules 1,1,0,1 it
    // gives {0,2,3,4}.
    std::vector<int> out{0};
    for (size_t i = 1; i < m.size(); ++i) {
        if (m[i] != m[i - 1])
            out.push_back(static_cast<int>(i));
    }
    out.push_back(static_cast<int>(m.size()));
    return out;
}

// A row of one encoded symbol, with `row` indexing `Symbol::rows` and the X dimension in
// micrometres.
struct Case {
    const char *name;
    int symbology;
    const char *data;
    int row;
    double x_um;
};

// gtest finds this overload to print each parameter in failure messages.
void PrintTo(const std::tuple<Case, bool> &param, std::ostream *out)
{
    const auto &[c, reversed] = param;
    *out << c.name << " \"" << c.data << "\" row " << c.row << " X " << c.x_um << " um"
         << (reversed ? " reversed" : " forward");
}

class RenderModel : public ::testing::TestWithParam<std::tuple<Case, bool>> {};

TEST_P(RenderModel, ReflectanceAndEdgesFollowTheModules)
{
    const auto [c, reversed] = GetParam();
    const Symbol symbol = encode(c.symbology, c.data);
    ASSERT_LT(c.row, static_cast<int>(symbol.rows.size()));
    const auto &modules = symbol.rows[static_cast<size_t>(c.row)].modules;

    RenderParams p;
    p.x_dimension_um = c.x_um;
    p.row = c.row;
    p.dark = 0.06;
    p.light = 0.82;
    p.reversed = reversed;
    // At 25 um a sample, the smallest X in kCases (250 um) gives 10 samples a module.
    p.sampling.sample_pitch_nm = 25000;  // 5 or more samples per module for every case
    p.sampling.spot_um = 100;
    p.sampling.noise = 0;
    const double per_module = c.x_um / 25.0;
    ASSERT_GE(per_module, 5.0);
    // symbol_start is in samples: 15 modules of quiet zone, plus a fractional 0.37 that moves the
    // symbol off the sample grid.
    p.symbol_start = 15 * per_module + 0.37;
    // This covers the symbol's width plus 15 modules on each side.
    p.sampling.sample_count = static_cast<int>((symbol.width + 30) * per_module);
    const Profile profile = render(symbol, p);
    // Raw samples are turned back into reflectance with the offset and gain the sampling used.
    const std::vector<double> r = calibrated(profile.raw, p.sampling.raw_offset, p.sampling.raw_gain);

    // Calibrated reflectance within 1 % of the model at every sample.
    double worst = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        // The model works in micrometres, so sample positions are multiplied by the 25 um pitch.
        // The spot of 100 matches p.sampling.spot_um.
        const double expect = oracle_sample(modules, reversed, p.symbol_start * 25.0, c.x_um, p.dark, p.light,
                                            static_cast<double>(i) * 25.0, 25.0, 100);
        worst = std::max(worst, std::abs(r[i] - expect));
    }
    EXPECT_LT(worst, 0.01) << c.name;

    // Element edges where the modules put them, within a tenth of a module.
    const std::vector<double> found = crossings(r, (p.dark + p.light) / 2);
    const std::vector<int> edges = boundaries(modules, reversed);
    // The first and the last boundary are inner edges only when the row begins or ends with a bar.
    std::vector<double> expected;
    for (size_t k = 0; k < edges.size(); ++k) {
        const bool outer = k == 0 || k + 1 == edges.size();
        // For the first boundary this looks at the first module in scan order, and for the last at
        // the last one. It then maps that scan-order index back to the row's index.
        const size_t module = k == 0 ? 0 : static_cast<size_t>(edges[k] - 1);
        // A row that begins or ends with a space merges with the light surround, so that outer
        // boundary gives no crossing.
        const bool touches_bar = modules[reversed ? modules.size() - 1 - module : module] != 0;
        if (!outer || touches_bar)
            expected.push_back(p.symbol_start + edges[k] * per_module);
    }
    ASSERT_EQ(found.size(), expected.size()) << c.name;
    for (size_t k = 0; k < found.size(); ++k)
        EXPECT_NEAR(found[k], expected[k], 0.1 * per_module) << c.name << " edge " << k;

    // The renderer's own account of the edges agrees.
    const std::vector<double> told = module_edges(symbol, p);
    // module_edges reports every boundary, both outer ones included, so it is compared with
    // `edges` and not with `expected`.
    ASSERT_EQ(told.size(), edges.size());
    for (size_t k = 0; k < told.size(); ++k)
        EXPECT_NEAR(told[k], p.symbol_start + edges[k] * per_module, 1e-9);
}

// With 25 um samples these X dimensions give 13.2, 10, 20, 13.2, 10.16 and 20 samples a module.
// Combined with forward and reversed, they make 12 instances.
const Case kCases[] = {
    {"EAN-13 with a 5-digit add-on", kEan, "590123412345+12345", 0, 330},
    {"GS1-128", kGs1_128, "[01]09501101530003[17]140704", 0, 250},
    {"ITF-14", kItf14, "1540014128876", 0, 500},
    {"DataBar stacked row", kDataBarStacked, "0950110153000", 2, 330},
    {"PDF417 row", kPdf417, "Qelvar 417", 1, 254},
    {"Pharmacode", kPharmacode, "1234", 0, 500},
};

INSTANTIATE_TEST_SUITE_P(Symbols, RenderModel, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto &info) {
                             // gtest test names may hold only letters, digits and underscores, so
                             // every other character becomes '_'.
                             std::string n = std::get<0>(info.param).name;
                             for (char &ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n + (std::get<1>(info.param) ? "_reversed" : "_forward");
                         });

TEST(Render, Ean13DecodesThroughBlurInkSpreadNoiseAndUnevenSpeedBothWays)
{
    const Symbol symbol = encode(kEan, "590123412345");
    // encode appends the check digit, 7 here.
    ASSERT_EQ(symbol.text, "5901234123457");
    for (bool reversed : {false, true}) {
        RenderParams p;
        p.bar_gain_um = 40;
        p.reversed = reversed;
        p.sampling.sample_pitch_nm = 25000;
        p.sampling.sample_count = 2048;
        p.sampling.spot_um = 150;
        p.sampling.noise = 0.02;
        p.sampling.seed = 7;
        p.sampling.speed_variation = 0.15;
        p.symbol_start = 400.6;
        // With 2048 samples of 25 um, the scan spans 51.2 mm.
        const std::vector<double> r = calibrated(render(symbol, p).raw, 24, 200);
        std::vector<double> edges = crossings(r, (p.dark + p.light) / 2);
        // After reversal the crossing positions decrease, so the widths decode_ean13_at forms come
        // out negative. It uses only their ratios within a character, so the decode still works.
        if (reversed)
            std::reverse(edges.begin(), edges.end());
        EXPECT_EQ(decode_ean13(edges), "5901234123457") << (reversed ? "reversed" : "forward");
    }
}

TEST(Render, PharmacodeReadsBackItsValueStandardAndInverse)
{
    // Bars from left to right: wide bars count 2^k with k from the last bar.
    auto value = [](const std::vector<double> &widths_in_modules) {
        long v = 0;
        const size_t n = widths_in_modules.size();
        for (size_t i = 0; i < n; ++i) {
            if (widths_in_modules[i] > 2)
                v += 1L << (n - 1 - i);
        }
        return v + (1L << n) - 1;
    };
    for (bool reversed : {false, true}) {
        RenderParams p;
        p.x_dimension_um = 500;
        p.reversed = reversed;
        p.sampling.sample_pitch_nm = 20000;
        p.sampling.noise = 0.01;
        p.symbol_start = 300;
        const std::vector<double> r = calibrated(render(kPharmacode, "1234", p).raw, 24, 200);
        // Pairing crossings into bars relies on the profile being light at both ends, so each bar
        // gives a falling and a rising crossing.
        const std::vector<double> e = crossings(r, 0.45);
        ASSERT_EQ(e.size() % 2, 0u);
        std::vector<double> bars;
        for (size_t i = 0; i + 1 < e.size(); i += 2)
            bars.push_back((e[i + 1] - e[i]) / 25.0);
        // Each pair is taken in increasing order, so widths stay positive; only the bars' order
        // needs reversing.
        if (reversed)
            std::reverse(bars.begin(), bars.end());
        EXPECT_EQ(value(bars), 1234);
    }
}

TEST(Render, InkSpreadWidensEveryBarByTheGain)
{
    RenderParams p;
    p.sampling.sample_pitch_nm = 10000;
    p.sampling.sample_count = 4096;
    p.sampling.noise = 0;
    p.symbol_start = 400;
    const Symbol symbol = encode(kCode128, "QELVAR");
    // Edges pair into bars because the profile starts light. At 10 um a sample, widths in samples
    // times 10 give micrometres.
    auto mean_bar = [&](double gain) {
        p.bar_gain_um = gain;
        const auto e = crossings(render(symbol, p).reflectance, (p.dark + p.light) / 2);
        double sum = 0;
        for (size_t i = 0; i + 1 < e.size(); i += 2)
            sum += e[i + 1] - e[i];
        return sum / static_cast<double>(e.size() / 2) * 10.0;  // um
    };
    // A gain of g um adds g to each bar's width, within 2 um; a negative gain thins the bars.
    EXPECT_NEAR(mean_bar(50) - mean_bar(0), 50, 2);
    EXPECT_NEAR(mean_bar(-40) - mean_bar(0), -40, 2);
}

TEST(Render, NegativeImageSwapsDarkAndLight)
{
    RenderParams p;
    p.sampling.noise = 0;
    const Symbol symbol = encode(kCode39, "NEG");
    const Profile positive = render(symbol, p);
    p.negative = true;
    const Profile negative = render(symbol, p);
    // With noise off, the negative image at each sample is dark + light minus the positive one.
    for (size_t i = 0; i < positive.reflectance.size(); ++i)
        ASSERT_NEAR(positive.reflectance[i] + negative.reflectance[i], p.dark + p.light, 1e-9) << i;
}

TEST(Render, NoiseIsSeededAndOfTheAskedSize)
{
    RenderParams p;
    p.sampling.noise = 0.02;
    p.sampling.seed = 11;
    const Symbol symbol = encode(kEan, "590123412345");
    // The same seed must give identical raw scans, and another seed different ones.
    const Profile a = render(symbol, p), b = render(symbol, p);
    EXPECT_EQ(a.raw, b.raw);
    p.sampling.seed = 12;
    EXPECT_NE(render(symbol, p).raw, a.raw);

    // Over the flat stretch before the quiet zone ends the spread is the noise.
    const std::vector<double> flat(a.reflectance.begin(), a.reflectance.begin() + 150);
    // The sample standard deviation (divisor n − 1) of a flat stretch measures the noise alone.
    const double mean = std::accumulate(flat.begin(), flat.end(), 0.0) / flat.size();
    double var = 0;
    for (double v : flat)
        var += (v - mean) * (v - mean);
    EXPECT_NEAR(std::sqrt(var / (flat.size() - 1)), 0.02, 0.004);
    EXPECT_NEAR(mean, p.light, 0.006);
}

TEST(Render, SpotsAndVoidsChangeTheReflectanceWhereThePrintIsFaulty)
{
    RenderParams p;
    p.sampling.noise = 0;
    p.sampling.sample_pitch_nm = 10000;
    p.sampling.spot_um = 50;
    p.symbol_start = 300;
    const Symbol symbol = encode(kItf14, "1540014128876");  // starts with a narrow bar, 4 wide-ish elements
    const Elements e = elements_of(symbol.rows[0]);
    ASSERT_TRUE(e.first_dark);
    // Find a wide bar and a wide space (3 modules in ITF-14 at the default ratio).
    double at = 0, wide_bar = -1, wide_space = -1;
    for (size_t k = 0; k < e.widths.size(); ++k) {
        // Elements alternate in colour, so element k is dark when its parity matches first_dark:
        // even k for a row starting dark.
        const bool dark = (k % 2 == 0) == e.first_dark;
        // Only the first wide bar and the first wide space are kept, each at its middle, in
        // modules from the symbol's start.
        if (e.widths[k] >= 3 && dark && wide_bar < 0)
            wide_bar = at + e.widths[k] / 2.0;
        if (e.widths[k] >= 3 && !dark && wide_space < 0)
            wide_space = at + e.widths[k] / 2.0;
        at += e.widths[k];
    }
    ASSERT_GE(wide_bar, 0);
    ASSERT_GE(wide_space, 0);
    const double x = p.x_dimension_um;
    // Each defect starts 300 um before an element's middle and runs 600 um, with the reflectance
    // it gives. Positions are in micrometres from the symbol's start, as sample_at also assumes.
    p.defects = {{wide_space * x - 300, 600, 0.10}, {wide_bar * x - 300, 600, 0.70}};
    const Profile r = render(symbol, p);
    auto sample_at = [&](double modules) {
        // At 10 um a sample, a position in modules becomes a sample index as modules · X / 10
        // after symbol_start.
        return r.reflectance[static_cast<size_t>(std::lround(p.symbol_start + modules * x / 10.0))];
    };
    // The 50 um spot is small against the 600 um defect, so its middle shows the defect's
    // reflectance.
    EXPECT_NEAR(sample_at(wide_space), 0.10, 0.01);
    EXPECT_NEAR(sample_at(wide_bar), 0.70, 0.01);
}

TEST(Render, UnevenSpeedStretchesElementsWhereTheScanIsSlow)
{
    RenderParams p;
    p.sampling.noise = 0;
    p.sampling.sample_pitch_nm = 20000;
    p.sampling.sample_count = 4096;
    p.sampling.speed_variation = 0.3;
    p.sampling.speed_period = 1200;
    p.x_dimension_um = 500;  // a wide symbol so that the speed changes across it
    p.symbol_start = 200;
    const Symbol symbol = encode(kCode39, "SPEEDY");
    const auto e = crossings(render(symbol, p).reflectance, (p.dark + p.light) / 2);
    const Elements el = elements_of(symbol.rows[0]);
    // Each element has a crossing at both ends, so the row must begin and end with a bar.
    ASSERT_EQ(e.size(), el.widths.size() + 1);
    // The speed period, like the crossing positions, is counted in samples.
    const double w = 2 * M_PI / p.sampling.speed_period;
    for (size_t k = 0; k + 1 < e.size(); ++k) {
        const double mid = (e[k] + e[k + 1]) / 2;
        const double speed = 1 + 0.3 * std::cos(w * mid);
        // A module is 500 / 20 = 25 samples at nominal speed, and is shortened where the scan runs
        // fast. For example, a one-module element at speed 1.3 spans about 19.2 samples.
        const double expect = el.widths[k] * p.x_dimension_um / 20.0 / speed;
        EXPECT_NEAR(e[k + 1] - e[k], expect, 0.05 * expect + 0.3) << k;
    }
}

TEST(Render, EncodingFailuresSayWhy)
{
    EXPECT_THROW(encode(kEan, "12AB"), EncodeError);
    // A pharmacode value of 1 is refused.
    EXPECT_THROW(encode(kPharmacode, "1"), EncodeError);
    const Symbol s = encode(kEan, "590123412345");
    RenderParams p;
    p.row = 3;
    // An EAN symbol has fewer rows than row 3 needs, so rendering that row throws.
    EXPECT_THROW(render(s, p), std::out_of_range);
}

TEST(Render, SymbologyNames)
{
    EXPECT_EQ(symbology_by_name("EAN13"), kEan);
    EXPECT_EQ(symbology_by_name("gs1-128"), kGs1_128);
    EXPECT_EQ(symbology_by_name("DataBar Stacked"), kDataBarStacked);
    EXPECT_EQ(symbology_by_name("Pharmacode"), kPharmacode);
    // An unknown name gives −1.
    EXPECT_EQ(symbology_by_name("QR"), -1);
}

}  // namespace
