// Profile grading on analytic profiles: flat bars and spaces at known
// reflectances, weak elements, dips and a known blur give their closed-form
// measures; grades fall on the right side of every band limit.
#include "aperture.h"
#include "average.h"
#include "core.h"
#include "engine.h"
#include "grading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace kestrel;

namespace {

// A profile drawn element by element: a light quiet zone, then bars and
// spaces, then a light quiet zone. Each change of level may pass through
// two ramp samples at one and two thirds, as a real spot draws it.
class profile_builder {
public:
    explicit profile_builder(bool ramps = true) : ramps(ramps) {}

    profile_builder &run(int n, int level)
    {
        if (ramps && !s.empty() && s.back() != level) {
            const int from = s.back();
            s.push_back(static_cast<uint16_t>(from + (level - from) / 3));
            s.push_back(static_cast<uint16_t>(from + 2 * (level - from) / 3));
        }
        s.insert(s.end(), static_cast<size_t>(n), static_cast<uint16_t>(level));
        return *this;
    }
    profile_builder &samples(std::initializer_list<int> values)
    {
        for (int v : values)
            s.push_back(static_cast<uint16_t>(v));
        return *this;
    }
    int size() const { return static_cast<int>(s.size()); }

    std::vector<uint16_t> s;

private:
    bool ramps;
};

constexpr int LIGHT = 50000, DARK = 10000;   // contrast 40000 of the 65280 scale

class ProfileGrading : public testing::Test {
protected:
    void SetUp() override
    {
        engine().settings = default_settings();
        store.reset(tessera_newpolyscan(2));
        slot = &store->slots[0];
        reader.admin = 0;
        reader.admax = 65280;
    }

    // Bars and spaces of the given widths (samples, first a bar) at the given
    // levels between two quiet zones of 60 samples.
    void symbol(profile_builder &b, const std::vector<int> &widths, const std::vector<int> &levels)
    {
        b.run(60, LIGHT);
        first = b.size() + (b.s.size() > 0 ? 2 : 0);
        for (size_t i = 0; i < widths.size(); ++i)
            b.run(widths[i], levels[i]);
        end = b.size();
        b.run(60, LIGHT);
        elements = static_cast<int>(widths.size()) + 1;
    }

    // Standard symbol: n elements of 8 samples, bars DARK, spaces LIGHT,
    // with the given overrides per element index (0 = first bar).
    void standard(profile_builder &b, std::vector<std::pair<int, int>> levels = {}, int n = 29)
    {
        std::vector<int> widths(static_cast<size_t>(n), 8), lv(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            lv[static_cast<size_t>(i)] = i % 2 == 0 ? DARK : LIGHT;
        for (auto [i, v] : levels)
            lv[static_cast<size_t>(i)] = v;
        symbol(b, widths, lv);
    }

    int analyse(const profile_builder &b)
    {
        scan_profile &p = *slot->profile;
        std::copy(b.s.begin(), b.s.end(), p.samples);
        p.sample_count = b.size();
        p.symbol_first = first;
        p.symbol_end = end;
        slot->decode->element_count = static_cast<uint16_t>(elements);
        slot->decode->dflags = 0;
        slot->decode->errors = 0;
        slot->elements->item_count = 0;
        return analyse_profile(slot);
    }

    const decode_params &params() const { return *slot->view->decodability; }

    struct store_deleter {
        void operator()(polyscan *p) const { tessera_freepolyscan(p); }
    };
    std::unique_ptr<polyscan, store_deleter> store;
    scan_slot *slot = nullptr;
    reader_record reader{};
    int first = 0, end = 0, elements = 0;
};

TEST_F(ProfileGrading, FlatBarsAndSpacesGiveFullContrast)
{
    profile_builder b;
    standard(b);
    ASSERT_EQ(analyse(b), 0);
    EXPECT_EQ(slot->measure->bar_count, elements);
    EXPECT_EQ(params().rmin, DARK);
    EXPECT_EQ(params().rmax, LIGHT);
    EXPECT_EQ(params().symbol_contrast, LIGHT - DARK);
    EXPECT_EQ(params().ecmin, LIGHT - DARK);
    EXPECT_FLOAT_EQ(params().modulation, 1.0f);
    EXPECT_FLOAT_EQ(params().defects, 0.0f);
    EXPECT_GT(params().global_threshold, DARK);
    EXPECT_LT(params().global_threshold, LIGHT);
    // Every inner element is 8 samples wide wherever its edges were placed.
    for (int i = 1; i < elements; ++i)
        EXPECT_NEAR(slot->measure->bars[i].width, 10.0, 0.01) << i;   // 8 samples and the two ramp samples

    profile_grades g{};
    grade_profile(&g, &params(), &reader, 0);
    EXPECT_EQ(g.rmin, 4);
    EXPECT_FLOAT_EQ(g.symbol_contrast, 3.4f);   // 61.3 %: 0.42 of the band, cut to tenths
    EXPECT_EQ(g.ecmin, 4);
    EXPECT_EQ(g.modulation, 4);
    EXPECT_EQ(g.defects, 4);
    EXPECT_EQ(g.decode, 4);
}

TEST_F(ProfileGrading, WeakSpaceSetsEdgeContrastAndModulation)
{
    profile_builder b;
    const int weak = 38000;
    standard(b, {{13, weak}});
    ASSERT_EQ(analyse(b), 0);
    EXPECT_EQ(slot->measure->bar_count, elements);
    EXPECT_EQ(params().symbol_contrast, LIGHT - DARK);
    EXPECT_EQ(params().ecmin, weak - DARK);
    EXPECT_FLOAT_EQ(params().modulation, static_cast<float>(weak - DARK) / (LIGHT - DARK));
}

TEST_F(ProfileGrading, DipInASpaceCountsAsDefect)
{
    struct dip_case {
        int newern;
        int left;    // depth below the space's level on the dip's left
        int right;   // on its right
        double defects;
    };
    // x = 0.075 SC = 3000: a dip deep enough on both sides counts whole by
    // either method; a dip shallow on one side counts 0.1 x 0.01 / 0.075 SC
    // by the dip method.
    const dip_case cases[] = {
        {0, 4000, 4000, 0.1},
        {1, 4000, 4000, 0.1},
        {0, 4000, 400, 0.1},
        {1, 4000, 400, 0.1 * 0.01 / 0.075},
    };
    for (const dip_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "newern " << c.newern << " right " << c.right);
        engine().settings.general.newern = c.newern;
        profile_builder b;
        b.run(60, LIGHT);
        first = b.size() + 2;
        for (int i = 0; i < 29; ++i) {
            if (i != 13) {
                b.run(8, i % 2 == 0 ? DARK : LIGHT);
                continue;
            }
            // The space rises to LIGHT, dips, and comes back to LIGHT - left + right.
            const int bottom = LIGHT - c.left;
            b.run(6, LIGHT).samples({LIGHT - c.left / 2, bottom, bottom + c.right / 2, bottom + c.right});
            b.run(4, bottom + c.right);
        }
        end = b.size();
        b.run(60, LIGHT);
        elements = 30;
        ASSERT_EQ(analyse(b), 0);
        EXPECT_NEAR(params().defects, c.defects, 0.0002);
    }
}

TEST_F(ProfileGrading, KnownBlurOfANarrowSpace)
{
    // A space of 3 samples among elements of 8, sharp edges, smoothed by a
    // moving average of 4: its peak is (3 LIGHT + DARK) / 4.
    profile_builder b(false);
    std::vector<int> widths(29, 8), levels(29);
    for (int i = 0; i < 29; ++i)
        levels[static_cast<size_t>(i)] = i % 2 == 0 ? DARK : LIGHT;
    widths[13] = 3;
    symbol(b, widths, levels);
    first -= 2;   // no ramp samples
    scan_profile &p = *slot->profile;
    std::copy(b.s.begin(), b.s.end(), p.samples);
    p.sample_count = b.size();
    aperture_filter(&p, 4);
    profile_builder filtered(false);
    filtered.s.assign(p.samples, p.samples + p.sample_count);
    ASSERT_EQ(analyse(filtered), 0);
    const int peak = (3 * LIGHT + DARK) / 4;
    EXPECT_EQ(params().rmax, LIGHT);
    EXPECT_EQ(params().rmin, DARK);
    EXPECT_EQ(params().ecmin, peak - DARK);
    EXPECT_FLOAT_EQ(params().modulation, static_cast<float>(peak - DARK) / (LIGHT - DARK));
}

TEST_F(ProfileGrading, NegativeImageFindsTheSameElements)
{
    profile_builder b;
    b.run(60, DARK);
    first = b.size() + 2;
    for (int i = 0; i < 29; ++i)
        b.run(8, i % 2 == 0 ? LIGHT : DARK);
    end = b.size();
    b.run(60, DARK);
    elements = 30;
    scan_profile &p = *slot->profile;
    std::copy(b.s.begin(), b.s.end(), p.samples);
    p.sample_count = b.size();
    p.symbol_first = first;
    p.symbol_end = end;
    slot->decode->element_count = 30;
    slot->decode->dflags = DFLAG_NEGATIVE;
    slot->decode->errors = 0;
    slot->elements->item_count = 0;
    ASSERT_EQ(analyse_profile(slot), 0);
    EXPECT_EQ(slot->measure->bar_count, 30);
    EXPECT_EQ(params().ecmin, LIGHT - DARK);
}

// The global threshold loses weak spaces; the variable thresholds find
// levels that give the decode's element count back. The candidate list of
// one (the only level below the weak space) and of three must both work;
// the determination still counts as failed.
TEST_F(ProfileGrading, VariableThresholdsRecoverWeakSpaces)
{
    struct vt_case {
        std::vector<std::pair<int, int>> weak;
        int understated;   // the decode claims this many elements fewer
        int elements;
    };
    const vt_case cases[] = {
        {{{13, 22000}}, 0, 29},                               // one candidate
        {{{9, 21000}, {13, 22000}, {17, 23000}}, 4, 41},      // three candidates
    };
    for (const vt_case &c : cases) {
        SCOPED_TRACE(c.weak.size());
        profile_builder b;
        standard(b, c.weak, c.elements);
        elements -= c.understated;
        EXPECT_EQ(analyse(b), -1);
        EXPECT_EQ(slot->measure->bar_count, elements);
        // The global threshold stays what the histogram gave.
        EXPECT_GT(params().global_threshold, 23000);
    }

    // Without the retry the global threshold's elements stay.
    engine().settings.general.varth = 0;
    profile_builder b;
    standard(b, {{13, 22000}});
    EXPECT_EQ(analyse(b), -1);
    EXPECT_EQ(slot->measure->bar_count, elements - 2);
}

TEST_F(ProfileGrading, EmptyProfileFailsWithNothingMeasured)
{
    slot->profile->sample_count = 0;
    EXPECT_EQ(analyse_profile(slot), -1);
    EXPECT_EQ(slot->measure->bar_count, 0);
    EXPECT_EQ(slot->elements->margins[0].status, 5);
    EXPECT_EQ(params().defects, 1.0f);
}

// The histogram is shared between profiles: what one profile counted must
// be gone before the next is counted, even when that profile's samples were
// refilled by the next scan or freed by a load in between.
TEST_F(ProfileGrading, NextProfileSeesOnlyItsOwnSamples)
{
    engine().settings.general.otsuthresh = 1;   // the threshold and extremes come from the histogram
    const auto fainter = [&] {
        profile_builder b;
        standard(b, {{0, 20000}, {2, 20000}, {4, 20000}, {6, 20000}, {1, 40000}, {3, 40000}, {5, 40000}});
        return b;
    };
    profile_builder b;
    standard(b);
    ASSERT_EQ(analyse(b), 0);
    const decode_params alone = params();

    const auto expect_alone = [&] {
        EXPECT_EQ(params().rmin, alone.rmin);
        EXPECT_EQ(params().rmax, alone.rmax);
        EXPECT_EQ(params().global_threshold, alone.global_threshold);
        EXPECT_EQ(params().ecmin, alone.ecmin);
    };
    {
        SCOPED_TRACE("samples refilled in place");
        analyse(fainter());
        ASSERT_EQ(analyse(b), 0);
        expect_alone();
    }
    {
        SCOPED_TRACE("samples freed");
        scan_slot *const kept = slot;
        {
            std::unique_ptr<polyscan, store_deleter> other(tessera_newpolyscan(2));
            slot = &other->slots[0];
            analyse(fainter());
        }
        slot = kept;
        ASSERT_EQ(analyse(b), 0);
        expect_alone();
    }
}

TEST(FindExtrema, PlateausKeepTheirDirection)
{
    const uint16_t s[] = {1, 5, 5, 5, 2, 2, 7, 3};
    extremum list[8];
    ASSERT_EQ(find_extrema(s, 8, list, 8), 3);
    EXPECT_EQ(list[0].kind, EXTREMUM_PEAK);
    EXPECT_EQ(list[0].index, 3);
    EXPECT_EQ(list[1].kind, EXTREMUM_TROUGH);
    EXPECT_EQ(list[1].index, 5);
    EXPECT_EQ(list[2].kind, EXTREMUM_PEAK);
    EXPECT_EQ(list[2].value, 7);
    EXPECT_EQ(find_extrema(s, 8, nullptr, 0), 3);
}

// ---------------------------------------------------------------------------
// Band limits

enum parameter { SC, ECMIN, RMIN, MODULATION, DECODABILITY, DEFECTS };

struct band_case {
    parameter p;
    double value;   // a fraction (SC and ECmin of the 65280 scale)
    float grade[3]; // with fracgrades 0, 1, 2
};

constexpr int SPAN = 65280;

uint16_t of_span(double fraction) { return static_cast<uint16_t>(std::lround(fraction * SPAN)); }

const band_case band_cases[] = {
    // Symbol contrast 70/55/40/20/15 %: exact limits of the integer scale.
    {SC, 0.70, {4, 4, 4}},
    {SC, 0.695, {3, 3.9f, 3.9f}},   // never lifted into an A
    {SC, 0.625, {3, 3.5f, 3.5f}},
    {SC, 0.55, {3, 3, 3}},
    {SC, 0.40, {2, 2, 2}},
    {SC, 0.399, {1, 1.9f, 1.9f}},
    {SC, 0.20, {1, 1, 1}},
    {SC, 0.175, {0, 0.5f, 0.5f}},
    {SC, 0.15, {0, 0, 0}},
    {SC, 0.149, {0, 0, 0}},
    // ECmin 15 %.
    {ECMIN, 0.15, {4, 4, 4}},
    {ECMIN, 0.1499, {0, 0, 0}},
    // Rmin at most half of Rmax (here of 0.8).
    {RMIN, 0.40, {4, 4, 4}},
    {RMIN, 0.41, {0, 0, 0}},
    // Modulation 0.70/0.60/0.50/0.40, tenths down to 0.30.
    {MODULATION, 0.70, {4, 4, 4}},
    {MODULATION, 0.6999, {3, 3.9f, 3.9f}},
    {MODULATION, 0.666, {3, 3.7f, 3.6f}},   // 0.66 of a band: rounded 0.7, cut 0.6
    {MODULATION, 0.60, {3, 3, 3}},
    {MODULATION, 0.50, {2, 2, 2}},
    {MODULATION, 0.40, {1, 1, 1}},
    {MODULATION, 0.35, {0, 0.5f, 0.5f}},
    {MODULATION, 0.30, {0, 0, 0}},
    {MODULATION, 0.2999, {0, 0, 0}},
    // Decodability 0.62/0.50/0.37/0.25, tenths down to 0.20.
    {DECODABILITY, 0.62, {4, 4, 4}},
    {DECODABILITY, 0.6199, {3, 3.9f, 3.9f}},
    {DECODABILITY, 0.50, {3, 3, 3}},
    {DECODABILITY, 0.37, {2, 2, 2}},
    {DECODABILITY, 0.25, {1, 1, 1}},
    {DECODABILITY, 0.2499, {0, 0.9f, 0.9f}},
    {DECODABILITY, 0.20, {0, 0, 0}},
    // Defects 0.15/0.20/0.25/0.30, lower is better.
    {DEFECTS, 0.15, {4, 4, 4}},
    {DEFECTS, 0.1501, {3, 3.9f, 3.9f}},
    {DEFECTS, 0.20, {3, 3, 3}},
    {DEFECTS, 0.25, {2, 2, 2}},
    {DEFECTS, 0.30, {1, 1, 1}},
    {DEFECTS, 0.3001, {0, 0, 0}},
};

TEST(GradeBands, EveryLimitGradesAsTheStandardSays)
{
    const reader_record reader{};   // admax 0: the full 8-bit scale, nothing divides by zero
    for (const band_case &c : band_cases)
        for (int fracgrades = 0; fracgrades <= 2; ++fracgrades) {
            SCOPED_TRACE(testing::Message() << "parameter " << c.p << " value " << c.value << " fracgrades "
                                            << fracgrades);
            engine().settings = default_settings();
            engine().settings.general.fracgrades = fracgrades;
            decode_params p{};
            p.rmin = of_span(0.1);
            p.rmax = of_span(0.8);
            p.symbol_contrast = of_span(0.7);
            p.ecmin = of_span(0.5);
            p.modulation = 0.9f;
            p.decodability = 0.9f;
            p.defects = 0.0f;
            float profile_grades::*field = nullptr;
            switch (c.p) {
            case SC: p.symbol_contrast = of_span(c.value); field = &profile_grades::symbol_contrast; break;
            case ECMIN: p.ecmin = of_span(c.value); field = &profile_grades::ecmin; break;
            case RMIN: p.rmin = of_span(c.value); field = &profile_grades::rmin; break;
            case MODULATION: p.modulation = static_cast<float>(c.value); field = &profile_grades::modulation; break;
            case DECODABILITY:
                p.decodability = static_cast<float>(c.value);
                field = &profile_grades::decodability;
                break;
            case DEFECTS: p.defects = static_cast<float>(c.value); field = &profile_grades::defects; break;
            }
            profile_grades g{};
            grade_profile(&g, &p, &reader, 0);
            EXPECT_FLOAT_EQ(g.*field, c.grade[fracgrades]);
            EXPECT_FLOAT_EQ(g.scan_grade, std::min(c.grade[fracgrades], 4.0f));
        }
}

// The reflectance scale runs from the reader's dark reference (admin, 0 %)
// to its light reference (admax, 100 %).
TEST(GradeBands, ScaleRunsFromAdminToAdmax)
{
    engine().settings = default_settings();
    reader_record reader{};
    reader.admin = 5000;
    reader.admax = 65000;   // span 60000
    decode_params p{};
    p.rmin = 35000;   // 50 % of the span above the dark reference
    p.rmax = 65000;
    p.symbol_contrast = 42000;   // exactly 70 %
    p.ecmin = 9000;              // exactly 15 %
    p.modulation = 1;
    p.decodability = 1;
    profile_grades g{};
    grade_profile(&g, &p, &reader, 0);
    EXPECT_EQ(g.rmin, 4);
    EXPECT_EQ(g.symbol_contrast, 4);
    EXPECT_EQ(g.ecmin, 4);
    p.rmin = 35001;
    p.symbol_contrast = 41999;
    p.ecmin = 8999;
    grade_profile(&g, &p, &reader, 0);
    EXPECT_EQ(g.rmin, 0);
    EXPECT_LT(g.symbol_contrast, 4);
    EXPECT_EQ(g.ecmin, 0);

    reader_record calibrated{};
    calibrated.admin = 5000;
    calibrated.admax = 65000;
    calibrated.calmin = 1000;
    calibrated.calmax = 61000;
    EXPECT_EQ(calibrate_sample(500, calibrated), 5000);
    EXPECT_EQ(calibrate_sample(1000, calibrated), 5000);
    EXPECT_EQ(calibrate_sample(31000, calibrated), 35000);
    EXPECT_EQ(calibrate_sample(61000, calibrated), 65000);
    EXPECT_EQ(calibrate_sample(65535, calibrated), 65280);
    const reflectance_scale scale = reflectance_scale_of(&calibrated);
    EXPECT_DOUBLE_EQ(print_contrast_signal(35000, 20000, scale), 0.5);
}

TEST(GradeBands, DecodeGradeAllowsOnlyLengthAndPacking)
{
    engine().settings = default_settings();
    EXPECT_EQ(decode_grade(0), 4);
    EXPECT_EQ(decode_grade(0x1 | 0x2), 4);
    for (uint32_t bit : {0x8u, 0x400000u, 0x4000000u, 0x8000000u, 0x20000000u, 0x40000000u, 0x80000000u})
        EXPECT_EQ(decode_grade(bit), 0) << std::hex << bit;
}

TEST(GradeBands, Pdf417QualityGrades)
{
    struct q_case {
        float yield, unused;
        int fracgrades;
        float yield_grade, unused_grade;
    };
    const q_case cases[] = {
        {0.68f, 0.62f, 1, 3, 4},
        {0.68f, 0.62f, 2, 3.5f, 4},
        {0.71f, 0.56f, 2, 4, 3.5f},
        {0.45f, 0.22f, 2, 0.5f, 0.4f},
        {0.30f, 0.10f, 2, 0, 0},
        {-0.1f, -1.0f, 2, -1, -1},
    };
    for (const q_case &c : cases) {
        engine().settings = default_settings();
        engine().settings.general.fracgrades = c.fracgrades;
        pdf417_quality q{};
        q.codeword_yield = c.yield;
        q.unused_ec = c.unused;
        grade_pdf417(&q);
        EXPECT_FLOAT_EQ(q.codeword_yield_grade, c.yield_grade) << c.yield;
        EXPECT_FLOAT_EQ(q.unused_ec_grade, c.unused_grade) << c.unused;
    }
}

}  // namespace
