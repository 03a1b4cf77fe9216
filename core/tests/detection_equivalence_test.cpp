// The element-detection passes and the histogram thresholds against their
// reference loops (detection_reference.h): element for element, over scans
// of libzint symbols, blank, flat and noisy lines, 8- and 16-bit samples,
// settings away from the defaults and decodes that stop a pass early.
#include "detection_reference.h"
#include "test_symbols.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

struct pushed {
    int width;
    int32_t source;
    int mark;
    bool operator==(const pushed &) const = default;
};

std::vector<pushed> stream;
int decode_at = -1;  // the element whose push completes a decode (-1 none)

int record(uint16_t width, int32_t source, int mark, const detection_context &)
{
    stream.push_back({width, source, mark});
    return static_cast<int>(stream.size()) - 1 == decode_at ? 0 : 1;
}

struct outcome {
    std::vector<pushed> elements;
    int result;
    int accumulator;
};

outcome run(bool reference, int pass, const std::vector<uint16_t> &x, int accumulator, int carried, int stop)
{
    stream.clear();
    decode_at = stop;
    engine().passes.accumulator = accumulator;
    engine().passes.carried_fraction = carried;
    detection_context context;
    const int n = static_cast<int>(x.size());
    const int result =
        reference ? reference::run_pass(pass, x.data(), n, context) : run_pass(pass, x.data(), n, context);
    return {stream, result, engine().passes.accumulator};
}

struct named_scan {
    std::string name;
    std::vector<uint16_t> samples;
};

std::vector<uint16_t> words(const std::vector<uint8_t> &bytes)
{
    std::vector<uint16_t> w(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        w[i] = static_cast<uint16_t>(bytes[i] << 8);
    return w;
}

// Symbols through the simulated print and reader, lines without symbols,
// and shapes at the ends of the sample range.
std::vector<named_scan> scans()
{
    std::vector<named_scan> out;
    struct symbol {
        int symbology;
        const char *data;
    };
    const symbol symbols[] = {{BARCODE_EANX, "590123412345"},   {BARCODE_CODE128, "Kestrel-0815"},
                              {BARCODE_CODE39, "QV-39"},        {BARCODE_ITF14, "1234567890123"},
                              {BARCODE_CODABAR, "A40156B"},     {BARCODE_DBAR_OMN, "0950110153001"},
                              {BARCODE_MSI_PLESSEY, "1234567"}, {BARCODE_UPCE, "0123456"}};
    struct print {
        double x, bar_gain;
        bool reversed;
        double spot_um, noise, light, dark;
        bool negative;
        double start;
    };
    const print prints[] = {
        {4.0, 0.0, false, 0, 0, 0.85, 0.05, false, 400.25},  {2.5, 0.2, false, 30, 0.01, 0.8, 0.1, false, 300.5},
        {6.3, -0.2, true, 60, 0.03, 0.7, 0.2, false, 250.0}, {8.0, 0.0, false, 50, 0.02, 0.7, 0.2, false, 220.75},
        {3.1, 0.4, false, 90, 0.05, 0.6, 0.3, true, 500.0},  {1.6, 0.0, true, 0, 0.0, 0.9, 0.02, false, 800.0},
    };
    for (const symbol &s : symbols) {
        const auto row = scan_support::encode_row(s.symbology, s.data);
        if (!row.error.empty())
            continue;
        int k = 0;
        for (const print &p : prints) {
            scan_support::scan_params o;
            o.x = p.x;
            o.bar_gain = p.bar_gain;
            o.reversed = p.reversed;
            o.spot_um = p.spot_um;
            o.noise = p.noise;
            o.light = p.light;
            o.dark = p.dark;
            o.negative = p.negative;
            o.start = p.start;
            o.seed = static_cast<uint32_t>(k + 1);
            const auto bytes = scan_support::render(scan_support::run_lengths(row.modules), o);
            out.push_back({std::string(s.data) + "/" + std::to_string(k), words(bytes)});
            ++k;
        }
    }

    std::mt19937 random(7);
    // 16-bit samples: a symbol with fine noise in the low bits.
    for (int k = 0; k < 3; ++k) {
        std::vector<uint16_t> w = out[static_cast<size_t>(k) * 6 + 1].samples;
        for (uint16_t &v : w)
            v = static_cast<uint16_t>(std::clamp<int>(v + static_cast<int>(random() % 1024) - 512, 0, 65535));
        out.push_back({"16-bit " + std::to_string(k), w});
    }
    // Lines without a symbol: paper, noise at several strengths, marks.
    for (int amplitude : {0, 256, 2000, 20000, 65535}) {
        std::vector<uint16_t> w(2048);
        for (uint16_t &v : w)
            v = static_cast<uint16_t>(
                std::clamp<int>(52000 + static_cast<int>(random() % (2 * amplitude + 1)) - amplitude, 0, 65535));
        out.push_back({"noise " + std::to_string(amplitude), w});
    }
    {
        std::vector<uint16_t> w(2048, 50000);
        for (int i = 0; i < 2048; ++i)
            if ((i / 37) % 5 == 0 || (i > 900 && i < 1000))
                w[static_cast<size_t>(i)] = static_cast<uint16_t>(3000 + (i * 7919) % 700);
        out.push_back({"marks", w});
    }
    // The ends of the range, ramps and very short lines.
    {
        std::vector<uint16_t> w(1500);
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = (i / 9) % 2 ? 65535 : 0;
        out.push_back({"full swing", w});
        std::vector<uint16_t> ramp(1200);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = static_cast<uint16_t>((i * 613) % 65536);
        out.push_back({"saw", ramp});
    }
    for (int n : {1, 2, 3, 6, 7, 11, 40}) {
        std::vector<uint16_t> w(static_cast<size_t>(n));
        for (uint16_t &v : w)
            v = static_cast<uint16_t>(random() % 65536);
        out.push_back({"short " + std::to_string(n), w});
    }
    return out;
}

struct settings_case {
    const char *name;
    void (*apply)(core_settings &);
};

const settings_case settings_cases[] = {
    {"defaults", [](core_settings &) {}},
    {"short time-out", [](core_settings &g) { g.timeout = 300; }},
    {"time-out of a few samples",
     [](core_settings &g) {
         g.timeout = 70;
         g.timerdiv = 16;
     }},
    {"timerdiv 1", [](core_settings &g) { g.timerdiv = 1; }},
    {"timerdiv 64, time-out at once",
     [](core_settings &g) {
         g.timerdiv = 64;
         g.timeout = 40;
     }},
    {"steep thresholds",
     [](core_settings &g) {
         g.threshold = 200;
         g.hithresh = 250;
         g.lothresh = 120;
         g.stupidthresh = 90;
     }},
    {"negative and huge thresholds",
     [](core_settings &g) {
         g.threshold = -(1 << 24);
         g.hithresh = -10;
         g.lothresh = 65535;
         g.stupidthresh = -50;
     }},
    {"huge threshold", [](core_settings &g) { g.threshold = 1 << 24; }},
    {"largest inflection threshold of 16-bit slopes, and the next",
     [](core_settings &g) {
         g.threshold = 128;  // passes 1 and 2 in 16 bits, pass 3 (256) in 32
         g.search_w = 1;     // a single step must move more than the threshold
         g.hithresh = 60;
     }},
    {"inflection threshold just past 16-bit slopes", [](core_settings &g) { g.threshold = 129; }},
    {"zero thresholds",
     [](core_settings &g) {
         g.threshold = 0;
         g.search_w = 0;
         g.stupidthresh = 150;
     }},
    {"wide search",
     [](core_settings &g) {
         g.search_w = 40;
         g.lothresh = 3;
     }},
    {"slope search by pairs of steps, shortest search",
     [](core_settings &g) {
         g.search_w = 3;
         g.lothresh = 5;
     }},
    {"slope search by pairs of steps, odd search, both slope passes",
     [](core_settings &g) {
         g.search_w = 7;
         g.lothresh = 12;
         g.hithresh = 20;
     }},
    {"level detector: low factor, offset 0, decay 2",
     [](core_settings &g) {
         g.factor = 90;
         g.offset = 0;
         g.avgedecay = 2;
     }},
    {"level detector: high factor, negative offset, long decay",
     [](core_settings &g) {
         g.factor = 300;
         g.offset = -3;
         g.avgedecay = 100;
     }},
    {"level detector: large offset, decay 0",
     [](core_settings &g) {
         g.factor = 150;
         g.offset = 20;
         g.avgedecay = 0;
     }},
};

class DetectionEquivalence : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine().settings = default_settings();
        ring_reset();
        reset_detection_state();
        engine().element_sink = record;
    }
    void TearDown() override
    {
        allow_wide_level_detector(true);
        engine().element_sink = nullptr;
        engine().settings = default_settings();
        reset_detection_state();
    }
};

// Every pass, every scan, every settings case: the same elements, result
// and accumulator as the reference loops, from a clean start and from an
// accumulator that a pass mark left behind.
TEST_F(DetectionEquivalence, PassesMatchTheReferenceElementForElement)
{
    const std::vector<named_scan> corpus = scans();
    ASSERT_GT(corpus.size(), 60u);
    size_t elements = 0;
    for (const settings_case &c : settings_cases) {
        engine().settings = default_settings();
        c.apply(engine().settings.general);
        for (const named_scan &scan : corpus) {
            // The level passes (4 and 5) also with their detector for any
            // processor (as -4 and -5).
            for (const int listed : {1, 2, 3, 4, 5, 6, 7, 8, 9, -4, -5}) {
                const int pass = std::abs(listed);
                allow_wide_level_detector(listed > 0);
                for (const auto &[accumulator, carried] : {std::pair{0, 0}, std::pair{45, 13}}) {
                    const outcome want = run(true, pass, scan.samples, accumulator, carried, -1);
                    const outcome got = run(false, pass, scan.samples, accumulator, carried, -1);
                    ASSERT_EQ(got.elements, want.elements) << c.name << ", " << scan.name << ", pass " << listed;
                    ASSERT_EQ(got.result, want.result) << c.name << ", " << scan.name << ", pass " << listed;
                    ASSERT_EQ(got.accumulator, want.accumulator) << c.name << ", " << scan.name << ", pass " << listed;
                    elements += want.elements.size();
                }
            }
        }
    }
    EXPECT_GT(elements, 100000u);  // the corpus does exercise the passes
}

// Random lines of few levels, so that steps are often flat and samples
// often sit at a threshold, where the level passes take whole blocks, the
// slope after an edge and the arming at once. Passes 4 and 5, both copies
// of the detector, with and without a running average, and with the
// time-out near.
TEST_F(DetectionEquivalence, LevelPassesMatchTheReferenceOnRandomLines)
{
    std::mt19937 random(45);
    const int levels[] = {0, 9000, 16000, 16256, 26000, 34000, 34304, 42000, 50000, 65535};
    size_t elements = 0;
    for (const settings_case &c : {settings_cases[0], settings_cases[1], settings_cases[2]}) {
        for (const int decay : {1, 2, 8}) {
            engine().settings = default_settings();
            c.apply(engine().settings.general);
            engine().settings.general.avgedecay = decay;
            for (int line = 0; line < 300; ++line) {
                std::vector<uint16_t> x(static_cast<size_t>(std::uniform_int_distribution<int>(2, 200)(random)));
                // Runs of one level, of two levels at random, or ramps.
                size_t i = 0;
                while (i < x.size()) {
                    const int run = std::uniform_int_distribution<int>(1, 24)(random);
                    const int a = levels[std::uniform_int_distribution<int>(0, 9)(random)];
                    const int b = levels[std::uniform_int_distribution<int>(0, 9)(random)];
                    const int shape = std::uniform_int_distribution<int>(0, 2)(random);
                    for (int k = 0; k < run && i < x.size(); ++k, ++i) {
                        const int v = shape == 0 ? a : shape == 1 ? (random() % 2 ? a : b) : a + (b - a) * k / run;
                        x[i] = static_cast<uint16_t>(v);
                    }
                }
                for (const int listed : {4, 5, -4, -5}) {
                    const int pass = std::abs(listed);
                    allow_wide_level_detector(listed > 0);
                    const outcome want = run(true, pass, x, 0, 0, -1);
                    const outcome got = run(false, pass, x, 0, 0, -1);
                    ASSERT_EQ(got.elements, want.elements)
                        << c.name << ", decay " << decay << ", line " << line << ", pass " << listed;
                    ASSERT_EQ(got.accumulator, want.accumulator)
                        << c.name << ", decay " << decay << ", line " << line << ", pass " << listed;
                    elements += want.elements.size();
                }
            }
        }
    }
    EXPECT_GT(elements, 20000u);
}

// An edge at the last sample of a line, wherever it falls in the level
// passes' blocks of sixteen: the pass ends there, its end mark carrying
// only the edge's fraction. The line is exactly as long as its samples, so
// that a read past the end shows under the sanitizers.
TEST_F(DetectionEquivalence, LevelPassesEndOnAnEdgeInTheLastSample)
{
    for (int n = 2; n <= 80; ++n) {
        for (const auto &[level, last] : {std::pair{50000, 10000}, std::pair{10000, 50000}}) {
            std::vector<uint16_t> line(static_cast<size_t>(n), static_cast<uint16_t>(level));
            line.back() = static_cast<uint16_t>(last);
            for (const int listed : {4, 5, -4, -5}) {
                const int pass = std::abs(listed);
                allow_wide_level_detector(listed > 0);
                const outcome want = run(true, pass, line, 0, 0, -1);
                const outcome got = run(false, pass, line, 0, 0, -1);
                ASSERT_FALSE(want.elements.empty());
                EXPECT_EQ(got.elements, want.elements) << "n " << n << ", last " << last << ", pass " << listed;
                EXPECT_EQ(got.accumulator, want.accumulator) << "n " << n << ", last " << last << ", pass " << listed;
            }
        }
    }
}

// A decode completed by an element ends the pass at once: at the first
// element, at a time-out element, at an edge in the middle and at the last.
TEST_F(DetectionEquivalence, PassesStopWhereTheReferenceStops)
{
    const std::vector<named_scan> corpus = scans();
    for (const settings_case &c : {settings_cases[0], settings_cases[1], settings_cases[2]}) {
        engine().settings = default_settings();
        c.apply(engine().settings.general);
        for (size_t k = 0; k < corpus.size(); k += 3) {
            const named_scan &scan = corpus[k];
            for (int pass = 1; pass <= 9; ++pass) {
                const outcome full = run(true, pass, scan.samples, 0, 0, -1);
                const int count = static_cast<int>(full.elements.size());
                std::vector<int> stops = {0, count / 2, count - 1};
                for (int i = 0; i < count; ++i)
                    if (full.elements[static_cast<size_t>(i)].mark == MARK_TIMEOUT) {
                        stops.push_back(i);
                        break;
                    }
                for (int stop : stops) {
                    if (stop < 0 || stop >= count)
                        continue;
                    const outcome want = run(true, pass, scan.samples, 0, 0, stop);
                    const outcome got = run(false, pass, scan.samples, 0, 0, stop);
                    ASSERT_EQ(want.result, 0) << scan.name << ", pass " << pass << ", stop " << stop;
                    ASSERT_EQ(got.elements, want.elements)
                        << c.name << ", " << scan.name << ", pass " << pass << ", stop " << stop;
                    ASSERT_EQ(got.result, want.result) << c.name << ", " << scan.name << ", pass " << pass;
                    ASSERT_EQ(got.accumulator, want.accumulator) << c.name << ", " << scan.name << ", pass " << pass;
                }
            }
        }
    }
}

histogram histogram_of(const std::vector<uint16_t> &x)
{
    histogram h = histogram_new();
    for (uint16_t v : x)
        ++h[v];
    return h;
}

// Otsu's threshold from the samples, and both thresholds with their
// approximate comparisons, against the exact whole-histogram walks: 8-bit
// levels, 16-bit spreads, two equal peaks (a tie), one level, empty.
TEST_F(DetectionEquivalence, HistogramThresholdsMatchTheExactWalks)
{
    std::mt19937 random(11);
    std::vector<std::vector<uint16_t>> sets;
    for (const named_scan &scan : scans())
        sets.push_back(scan.samples);
    for (int k = 0; k < 200; ++k) {
        std::vector<uint16_t> x(static_cast<size_t>(1 + random() % 3000));
        const int levels = 1 + static_cast<int>(random() % 6);
        std::vector<int> centre(static_cast<size_t>(levels)), spread(static_cast<size_t>(levels));
        for (int l = 0; l < levels; ++l) {
            centre[static_cast<size_t>(l)] = static_cast<int>(random() % 65536);
            spread[static_cast<size_t>(l)] = k % 3 == 0 ? 0 : static_cast<int>(random() % 4000);
        }
        for (uint16_t &v : x) {
            const size_t l = random() % static_cast<size_t>(levels);
            const int s = spread[l];
            const int value = centre[l] + (s ? static_cast<int>(random() % (2 * s + 1)) - s : 0);
            v = static_cast<uint16_t>(std::clamp(value, 0, 65535) & (k % 2 ? 0xFF00 : 0xFFFF));
        }
        sets.push_back(x);
    }
    std::vector<uint16_t> tie(1000, 10000);
    std::fill(tie.begin() + 500, tie.end(), 50000);
    sets.push_back(tie);
    sets.push_back({});

    for (size_t k = 0; k < sets.size(); ++k) {
        const std::vector<uint16_t> &x = sets[k];
        const histogram h = histogram_of(x);
        const auto total = static_cast<uint32_t>(x.size());
        const int want = reference::otsu_threshold(h.data(), HISTOGRAM_BINS, total);
        ASSERT_EQ(otsu_threshold_of_samples(x.data(), static_cast<int>(x.size())), want) << "set " << k;
        ASSERT_EQ(otsu_threshold(h.data(), HISTOGRAM_BINS, total), want) << "set " << k;

        uint32_t folded[256] = {};
        for (uint16_t v : x)
            ++folded[v >> 8];
        ASSERT_EQ(variance_threshold(folded, 256, total), reference::variance_threshold(folded, 256, total))
            << "set " << k;
        ASSERT_EQ(variance_threshold(h.data(), HISTOGRAM_BINS, total),
                  reference::variance_threshold(h.data(), HISTOGRAM_BINS, total))
            << "set " << k;
    }
}

}  // namespace
