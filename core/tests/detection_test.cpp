// Reader input, the detection passes and the element ring.
#include "core.h"
#include "detection.h"
#include "profile_maker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

struct element {
    int width;
    int32_t source;
    int mark;
    ring_pos position;
    detection_context context;
};

// Every element the passes hand on, stored in the ring as feed_element
// would, with a result the test may choose.
std::vector<element> seen;
std::function<int(const element &)> answer;

int record(uint16_t width, int32_t source, int mark, const detection_context &context)
{
    const ring_pos position = ring_push_element(width, source, mark);
    seen.push_back({width, source, mark, position, context});
    if (position == NO_POSITION)
        return 5;
    return answer ? answer(seen.back()) : 1;
}

class Detection : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine().settings = default_settings();
        ring_reset();
        reset_detection_state();
        seen.clear();
        answer = nullptr;
        engine().element_sink = record;
        ensure_input_buffer();
        engine().input.filled = 0;
        engine().host.thawed = 1;
    }
    void TearDown() override
    {
        engine().element_sink = nullptr;
        engine().host.thawed = 0;
        engine().settings = default_settings();
    }

    static std::vector<uint16_t> words(const std::vector<uint8_t> &bytes, bool backwards = false)
    {
        std::vector<uint16_t> w(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i)
            w[i] = static_cast<uint16_t>(bytes[backwards ? bytes.size() - 1 - i : i] << 8);
        return w;
    }

    static std::vector<element> with_mark(int mark)
    {
        std::vector<element> out;
        for (const element &e : seen)
            if (e.mark == mark)
                out.push_back(e);
        return out;
    }
};

// --- The passes against printed symbols -----------------------------------

struct print_case {
    const char *name;
    double blur;    // modules
    double noise;   // 8-bit units
    int dark, light;
};

// Sharp and clean; a soft print; the same at the lowest grade-C symbol
// contrast (43 %); and a worn one (still grade C: modulation and defects).
const print_case sharp{"sharp", 0, 0, 30, 220};
const print_case soft{"soft", 0.25, 1, 30, 220};
const print_case low_contrast{"low_contrast", 0.25, 1, 100, 210};
const print_case worn{"worn", 0.4, 2, 100, 210};

struct pass_case {
    int pass;
    print_case print;
    double max_spm;        // the finest sampling the detector's thresholds allow
    double min_spm = 4;    // the coarsest
};

// Each family has the range its thresholds are made for: the inflection
// passes need steep edges (their slope test is per sample, so fine sampling
// of a soft edge or a low contrast falls below it, and noise in a dark bar
// passes it), pass 6 a contrast above its 100 levels, and pass 4 keeps its
// first thresholds, which a heavy blur pulls off the element middles. Pass 5
// starts from those thresholds too: on a worn, coarsely sampled print the
// first narrow space of a symbol stays below them.
const pass_case pass_cases[] = {
    {1, sharp, 12},        {1, soft, 12},        {1, low_contrast, 8},
    {2, sharp, 12},        {2, soft, 11},        {2, low_contrast, 11},
    {3, sharp, 12},        {3, soft, 8},
    {4, sharp, 12},        {4, soft, 12},        {4, low_contrast, 12},
    {5, sharp, 12},        {5, soft, 12},        {5, low_contrast, 12}, {5, worn, 12, 7.5},
    {6, sharp, 12},        {6, soft, 12},
    {7, sharp, 12},        {7, soft, 12},        {7, low_contrast, 12},
    {8, sharp, 12},        {8, soft, 12},        {8, low_contrast, 12}, {8, worn, 12},
    {9, sharp, 12},        {9, soft, 12},        {9, low_contrast, 12}, {9, worn, 12},
};

void PrintTo(const pass_case &c, std::ostream *os)
{
    *os << "pass " << c.pass << ", " << c.print.name << " print, " << c.min_spm << " to " << c.max_spm
        << " samples per module";
}

class PassOnSymbols : public Detection, public ::testing::WithParamInterface<pass_case> {};

// A decoder reading edge to similar edge needs every pair of neighbouring
// elements within half a module; one reading single widths (two-width
// symbologies, wide elements 2.5 to 3 modules) three quarters of a module.
constexpr double pair_tolerance = 0.45;
constexpr double single_tolerance = 0.75;

TEST_P(PassOnSymbols, ElementWidthsAreModuleWidthsInWidthUnits)
{
    const pass_case &c = GetParam();
    const profile_maker::symbol_pattern symbols[] = {profile_maker::code128(), profile_maker::ean13(),
                                                     profile_maker::itf()};
    for (double spm : {4.0, 5.3, 7.5, 10.7, 12.0}) {
        if (spm > c.max_spm || spm < c.min_spm)
            continue;
        for (const auto &symbol : symbols) {
            profile_maker::print pr;
            pr.x = spm;
            pr.blur = c.print.blur;
            pr.noise = c.print.noise;
            pr.dark = c.print.dark;
            pr.light = c.print.light;
            const auto bytes = profile_maker::sample(symbol, pr);
            for (bool backwards : {false, true}) {
                SCOPED_TRACE(symbol.name + " at " + std::to_string(spm) + " samples per module" +
                             (backwards ? ", backwards" : ""));
                seen.clear();
                const auto samples = words(bytes, backwards);
                detection_passes(1 << c.pass, samples.data(), static_cast<int>(samples.size()), 0);

                ASSERT_EQ(seen.front().mark, MARK_PASS_START);
                ASSERT_EQ(seen.back().mark, MARK_PASS_END);
                std::vector<element> found;
                for (const element &e : seen)
                    if (e.mark == MARK_DARK || e.mark == MARK_LIGHT)
                        found.push_back(e);
                std::vector<int> modules = symbol.modules;
                if (backwards)
                    std::reverse(modules.begin(), modules.end());
                // The quiet zone before the symbol, then its elements.
                ASSERT_EQ(found.size(), modules.size() + 1);
                for (size_t i = 0; i < found.size(); ++i)
                    ASSERT_EQ(found[i].mark, i % 2 == 0 ? MARK_LIGHT : MARK_DARK) << "element " << i;
                const double unit = spm * engine().settings.general.timerdiv;
                for (size_t i = 0; i < modules.size(); ++i) {
                    const double w = found[i + 1].width / unit;
                    EXPECT_NEAR(w, modules[i], single_tolerance) << "element " << i;
                    if (i + 1 < modules.size()) {
                        EXPECT_NEAR(w + found[i + 2].width / unit, modules[i] + modules[i + 1],
                                    pair_tolerance)
                            << "elements " << i << " and " << i + 1;
                    }
                }
                // Sources lie inside the samples and never run backwards.
                for (size_t i = 1; i < found.size(); ++i) {
                    EXPECT_GE(found[i].source, found[i - 1].source);
                    EXPECT_LT(found[i].source, static_cast<int32_t>(samples.size()));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PassOnSymbols, ::testing::ValuesIn(pass_cases),
                         [](const ::testing::TestParamInfo<pass_case> &info) {
                             return "pass" + std::to_string(info.param.pass) + "_" + info.param.print.name;
                         });

// Without blur and at whole samples per module the edges fall on sample
// boundaries. The inflection pass and pass 9 (threshold in the middle) must
// then measure every element exactly; pass 8's threshold lies 40 % of the
// way up, so its falling crossings fall 0.6 into their interval (f = 12,
// 12.8 cut) and its rising ones 0.4 (f = 19, 19.2 cut): bars come out 7
// units narrower and spaces 7 wider.
TEST_F(Detection, SharpPrintWidthsAreExact)
{
    const auto symbol = profile_maker::ean13();
    profile_maker::print pr;
    pr.x = 6;
    pr.phase = 0;
    const auto samples = words(profile_maker::sample(symbol, pr));
    for (int pass : {1, 8, 9}) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        seen.clear();
        detection_passes(1 << pass, samples.data(), static_cast<int>(samples.size()), 0);
        std::vector<element> found;
        for (const element &e : seen)
            if (e.mark == MARK_DARK || e.mark == MARK_LIGHT)
                found.push_back(e);
        ASSERT_EQ(found.size(), symbol.modules.size() + 1);
        const int bias = pass == 8 ? 7 : 0;
        for (size_t i = 0; i < symbol.modules.size(); ++i) {
            const int expected = symbol.modules[i] * 6 * 32;
            EXPECT_EQ(found[i + 1].width, found[i + 1].mark == MARK_DARK ? expected - bias : expected + bias)
                << "element " << i;
        }
    }
}

// A crossing between two samples splits the interval by linear
// interpolation. Pass 8's levels come from the middle third (samples 20 to
// 39): 40 and 240, so its threshold is 40 + 200 x 40 % = 120 (30720).
TEST_F(Detection, CrossingFractionSplitsTheSampleInterval)
{
    std::vector<uint8_t> bytes(60, 240);
    for (int i = 25; i < 35; ++i)
        bytes[i] = 40;
    bytes[25] = 90;
    bytes[35] = 200;
    const auto samples = words(bytes);
    detection_passes(1 << 8, samples.data(), static_cast<int>(samples.size()), 0);
    const auto light = with_mark(MARK_LIGHT);
    const auto dark = with_mark(MARK_DARK);
    ASSERT_EQ(light.size(), 1u);
    ASSERT_EQ(dark.size(), 1u);
    // Falling from 240 (sample 24) to 90: f = 32 x (120 - 90) / 150 = 6.4,
    // cut to 6; the 25 samples before count 800 units.
    EXPECT_EQ(light[0].width, 800 + 32 - 6);
    EXPECT_EQ(light[0].source, 25);
    // Rising from 40 (sample 34) to 200: f = 32 x 80 / 160 = 16; the bar is
    // the 6 carried over, 9 samples and the 16 before the crossing.
    EXPECT_EQ(dark[0].width, 6 + 9 * 32 + 32 - 16);
    EXPECT_EQ(dark[0].source, 35);
    // The rest of the scan closes as the unfinished element: 16 + 24 samples.
    EXPECT_EQ(with_mark(MARK_TIMEOUT).at(0).width, 16 + 24 * 32);
}

// --- The walk over the passes ---------------------------------------------

TEST_F(Detection, DefaultPassesRunInDetectionOrder)
{
    engine().settings.general.dflags = 0;
    for (int detect_flags : {0, DETECT_REPORT_UNDECODABLE}) {
        SCOPED_TRACE(detect_flags);
        seen.clear();
        const uint8_t samples[4] = {200, 200, 200, 200};
        ASSERT_EQ(tessera_inch(samples, 4, detect_flags, 0), 0);
        tessera_inch(nullptr, 0, detect_flags, 0);
        const auto starts = with_mark(MARK_PASS_START);
        const auto ends = with_mark(MARK_PASS_END);
        ASSERT_EQ(starts.size(), 4u);
        ASSERT_EQ(ends.size(), 4u);
        const int order[] = {5, 1, 4, 6};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(starts[i].context.pass_bit, 1 << order[i]);
            EXPECT_EQ(ends[i].context.passes_left, 3 - i);
            EXPECT_EQ(starts[i].context.flags, detect_flags | DETECT_DEFAULT_PASSES);
        }
    }
}

TEST_F(Detection, PassBitsAndDetectionOrderChooseThePasses)
{
    engine().settings.general.dflags = 0;
    const int order[ORDER_LENGTH] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    std::copy(order, order + ORDER_LENGTH, engine().settings.dorder);
    const uint16_t samples[3] = {100, 100, 100};
    detection_passes((1 << 2) | (1 << 7) | (1 << 9), samples, 3, 0);
    std::vector<int> bits;
    for (const element &e : with_mark(MARK_PASS_START))
        bits.push_back(e.context.pass_bit);
    EXPECT_EQ(bits, (std::vector<int>{1 << 9, 1 << 7, 1 << 2}));
    EXPECT_EQ(seen.back().context.passes_left, 0);
}

TEST_F(Detection, DecodeAtAPassEndStopsTheWalk)
{
    answer = [](const element &e) { return e.mark == MARK_PASS_END ? 0 : 1; };
    const uint16_t samples[] = {0x8000, 0x8000, 0x8000};
    EXPECT_EQ(detection_passes(DETECT_DEFAULT_PASSES, samples, 3, 0), 0);
    // Pass 5 only: its start, its elements, its end and the final end.
    std::vector<int> marks;
    for (const element &e : seen)
        marks.push_back(e.mark);
    EXPECT_EQ(marks, (std::vector<int>{MARK_PASS_START, MARK_PASS_END, MARK_PASS_END}));
    EXPECT_EQ(seen[1].context.passes_left, 3);
    EXPECT_EQ(seen[2].context.passes_left, 0);
    EXPECT_EQ(seen[2].context.pass_bit, 1 << 5);
    EXPECT_EQ(engine().element_ring.write, 3);
}

TEST_F(Detection, DecodeInsideAPassEndsItAtOnce)
{
    std::vector<uint8_t> bytes(40, 220);
    for (int i = 10; i < 20; ++i)
        bytes[i] = 20;
    const auto samples = words(bytes);
    // Decoded at the first bar (dark element).
    answer = [](const element &e) { return e.mark == MARK_DARK ? 0 : 1; };
    EXPECT_EQ(detection_passes((1 << 8) | (1 << 9), samples.data(), 40, 0), 0);
    std::vector<int> marks;
    for (const element &e : seen)
        marks.push_back(e.mark);
    EXPECT_EQ(marks, (std::vector<int>{MARK_PASS_START, MARK_LIGHT, MARK_DARK, MARK_PASS_END}));
    EXPECT_EQ(seen.back().context.passes_left, 0);
}

TEST_F(Detection, ResultIsTheLastPassEnd)
{
    answer = [](const element &e) { return e.mark == MARK_PASS_END ? 3 + e.context.passes_left : 1; };
    const uint16_t samples[] = {1, 2, 3};
    EXPECT_EQ(detection_passes(DETECT_DEFAULT_PASSES, samples, 3, 0), 3);
}

// A flat run: one time-out element after 256 samples (timerdiv 32, timeout
// 8192), then nothing until the next edge, whose element starts from the
// time-out width.
TEST_F(Detection, FlatRunClosesOneTimeOutElement)
{
    std::vector<uint8_t> bytes(300, 200);
    bytes.resize(340, 20);
    const auto samples = words(bytes);
    for (int pass = 1; pass <= 9; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        seen.clear();
        reset_detection_state();
        detection_passes(1 << pass, samples.data(), static_cast<int>(samples.size()), 0);
        const auto timeouts = with_mark(MARK_TIMEOUT);
        ASSERT_GE(timeouts.size(), 1u);
        EXPECT_EQ(timeouts[0].width, 8192);
        EXPECT_EQ(timeouts[0].source, 255);
        ASSERT_EQ(seen[1].mark, MARK_TIMEOUT);
        // The edge into the bar closes the light element.
        ASSERT_EQ(seen[2].mark, MARK_LIGHT);
        EXPECT_GE(seen[2].width, 8192 - 32);
        EXPECT_LE(seen[2].width, 8192 + 32);
        // Passes 8 and 9 close the element the samples end in as well.
        EXPECT_EQ(timeouts.size(), pass >= 8 ? 2u : 1u);
    }
}

TEST_F(Detection, SlopePassWithThresholdZeroFindsNothing)
{
    engine().settings.general.hithresh = 0;
    std::vector<uint8_t> bytes(60, 220);
    for (int i = 20; i < 40; ++i)
        bytes[i] = 20;
    const auto samples = words(bytes);
    detection_passes(1 << 6, samples.data(), 60, 0);
    std::vector<int> marks;
    for (const element &e : seen)
        marks.push_back(e.mark);
    EXPECT_EQ(marks, (std::vector<int>{MARK_PASS_START, MARK_PASS_END}));
    EXPECT_EQ(seen.back().context.passes_left, 0);
}

// Scans shorter than pass 8's middle third or pass 9's tenths stay inside
// their samples (the sanitizer build checks the reads).
TEST_F(Detection, ThresholdPassesOnVeryShortScans)
{
    for (int n = 0; n <= 12; ++n) {
        SCOPED_TRACE(n);
        std::vector<uint16_t> samples(n);
        for (int i = 0; i < n; ++i)
            samples[i] = i % 2 ? 0xC000 : 0x2000;
        seen.clear();
        detection_passes((1 << 8) | (1 << 9), samples.data(), n, 0);
        ASSERT_EQ(with_mark(MARK_PASS_END).size(), 2u);
        for (const element &e : seen)
            EXPECT_LE(e.source, n);
        if (n >= 2) {
            // Alternating samples: a crossing at every sample.
            EXPECT_GE(with_mark(MARK_DARK).size(), 1u);
        }
    }
}

// --- The input exports ----------------------------------------------------

TEST_F(Detection, NewSamplesReplaceTheBuffer)
{
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    const uint8_t three[3] = {9, 8, 7};
    EXPECT_EQ(tessera_inch(five, 5, 0, 0), 0);
    EXPECT_EQ(engine().input.filled, 5);
    EXPECT_EQ(tessera_inch(three, 3, 0, 0), 0);
    EXPECT_EQ(engine().input.filled, 3);
    EXPECT_EQ(engine().input.cells[0], 9 << 8);
    EXPECT_EQ(engine().input.cells[2], 7 << 8);
    EXPECT_TRUE(seen.empty());

    tessera_inch(nullptr, 0, 0, 0);
    // Every pass ran over the three samples: their ends lie at sample 3 and
    // each pass's widths add up to three sample intervals.
    const auto ends = with_mark(MARK_PASS_END);
    ASSERT_EQ(ends.size(), 4u);
    int sum = 0;
    for (const element &e : seen) {
        if (e.mark != MARK_PASS_START)
            sum += e.width;
        if (e.mark == MARK_PASS_END) {
            EXPECT_EQ(e.source, 3);
            EXPECT_EQ(sum, 3 * 32);
            sum = 0;
        }
    }
    EXPECT_EQ(engine().input.filled, 0);
}

TEST_F(Detection, SecondEndOfScanReturnsMinusOne)
{
    const uint8_t samples[4] = {10, 20, 30, 40};
    tessera_inch(samples, 4, 0, 0);
    EXPECT_NE(tessera_inch(samples, 0, 0, 0), -1);
    const size_t count = seen.size();
    EXPECT_EQ(tessera_inch(samples, 0, 0, 0), -1);
    EXPECT_EQ(tessera_inch(samples, -3, 0, 0), -1);
    EXPECT_EQ(seen.size(), count);
    // New samples allow the next end of scan.
    tessera_inch(samples, 4, 0, 0);
    EXPECT_NE(tessera_inch(samples, 0, 0, 0), -1);
}

TEST_F(Detection, SixteenBitSamplesAreKeptAsTheyCome)
{
    const uint16_t samples[3] = {0x1234, 0xFFFF, 0};
    EXPECT_EQ(tessera_inwd(samples, 3, 0, 0), 0);
    EXPECT_EQ(engine().input.cells[0], 0x1234);
    EXPECT_EQ(engine().input.cells[1], 0xFFFF);
    EXPECT_EQ(engine().input.cells[2], 0);
}

TEST_F(Detection, ModeBitZeroSetsGenspec)
{
    const uint8_t samples[1] = {1};
    tessera_inch(samples, 1, 0, 0);
    EXPECT_EQ(engine().settings.general.genspec, 0);
    tessera_inch(samples, 1, 0, 0xF);
    EXPECT_EQ(engine().settings.general.genspec, 1);
}

TEST_F(Detection, RefusedCallsStoreNothing)
{
    const uint8_t kept[2] = {5, 6};
    ASSERT_EQ(tessera_inch(kept, 2, 0, 0), 0);
    std::vector<uint8_t> big(INPUT_CELLS + 1, 99);
    std::vector<uint16_t> big_words(INPUT_CELLS + 1, 99);
    engine().settings.general.genspec = 7;

    EXPECT_LT(tessera_inch(big.data(), INPUT_CELLS + 1, 0, 1), 0);
    EXPECT_LT(tessera_inwd(big_words.data(), INPUT_CELLS + 1, 0, 1), 0);
    EXPECT_LT(tessera_inch(nullptr, 5, 0, 1), 0);
    EXPECT_LT(tessera_inwd(nullptr, 5, 0, 1), 0);
    engine().host.thawed = 0;
    EXPECT_EQ(tessera_inch(big.data(), 10, 0, 1), -1);
    EXPECT_EQ(tessera_inch(nullptr, 0, 0, 1), -1);

    EXPECT_EQ(engine().input.filled, 2);
    EXPECT_EQ(engine().input.cells[0], 5 << 8);
    EXPECT_EQ(engine().input.cells[2], 0);
    EXPECT_EQ(engine().settings.general.genspec, 7);
    EXPECT_TRUE(seen.empty());

    // The full buffer is accepted.
    engine().host.thawed = 1;
    EXPECT_EQ(tessera_inch(big.data(), INPUT_CELLS, 0, 1), 0);
    EXPECT_EQ(engine().input.filled, INPUT_CELLS);
}

}  // namespace
