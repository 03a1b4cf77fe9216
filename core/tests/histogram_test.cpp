// Histogram thresholds and reflectance extremes.
#include "histogram.h"

#include <gtest/gtest.h>

#include <map>

using namespace kestrel;

namespace {

histogram make(const std::map<int, uint32_t> &counts)
{
    histogram h = histogram_new();
    for (const auto &[bin, count] : counts)
        h[bin] = count;
    return h;
}

uint32_t total(const histogram &h)
{
    uint64_t t = 0;
    for (uint32_t c : h)
        t += c;
    return static_cast<uint32_t>(t);
}

TEST(Histogram, NewIsZeroed)
{
    const histogram h = histogram_new();
    ASSERT_EQ(h.size(), static_cast<size_t>(HISTOGRAM_BINS));
    EXPECT_EQ(total(h), 0u);
}

TEST(Histogram, OtsuSplitsTwoSeparatedPeaksInTheMiddle)
{
    // Every t from 1000 to 2999 gives the same variance: the middle wins.
    const histogram h = make({{1000, 50}, {3000, 50}});
    EXPECT_EQ(otsu_threshold(h.data(), HISTOGRAM_BINS, total(h)), 2000);

    // Peaks as 8-bit samples leave them: 40 and 200, shifted by 8.
    const histogram p = make({{40 << 8, 700}, {(40 << 8) + 256, 80}, {200 << 8, 900}, {201 << 8, 60}});
    EXPECT_EQ(otsu_threshold(p.data(), HISTOGRAM_BINS, total(p)), ((40 << 8) + 256 + (200 << 8) - 1 + 1) / 2);
}

// Two splits whose between-class variances are equal as numbers (1600 / 3)
// but reached through different means: compared exactly they tie, and the
// answer is the middle of the first and the last.
TEST(Histogram, OtsuTiesAreExact)
{
    const histogram h = make({{0, 1}, {10, 2}, {20, 1}});
    EXPECT_EQ(otsu_threshold(h.data(), HISTOGRAM_BINS, total(h)), 10);
    const histogram k = make({{3, 3}, {13, 6}, {23, 3}});
    EXPECT_EQ(otsu_threshold(k.data(), HISTOGRAM_BINS, total(k)), 13);
}

TEST(Histogram, DegenerateHistogramsDoNotDivideByZero)
{
    const histogram empty = histogram_new();
    const histogram one = make({{777, 40}});
    for (auto threshold : {otsu_threshold, variance_threshold}) {
        EXPECT_EQ(threshold(empty.data(), HISTOGRAM_BINS, 0), 0);
        EXPECT_EQ(threshold(one.data(), HISTOGRAM_BINS, 40), 777);
        EXPECT_EQ(threshold(one.data(), 1, 40), 0);
        EXPECT_EQ(threshold(one.data(), 0, 40), 0);
        EXPECT_EQ(threshold(nullptr, HISTOGRAM_BINS, 40), 0);
    }
    // A total that disagrees with the counts still gives a bin inside them.
    const histogram two = make({{100, 5}, {300, 5}});
    const int t = otsu_threshold(two.data(), HISTOGRAM_BINS, 3);
    EXPECT_GE(t, 0);
    EXPECT_LT(t, HISTOGRAM_BINS);
}

TEST(Histogram, VarianceThresholdSplitsFoldedBins)
{
    // 257 x j folds onto bin j exactly; every split from 11 to 200 leaves two
    // classes of one value each (sum 0): the middle, 106, scaled back.
    const histogram h = make({{10 * 257, 30}, {200 * 257, 50}});
    EXPECT_EQ(variance_threshold(h.data(), HISTOGRAM_BINS, total(h)), 65535 * 106 / 255);

    // With 256 bins nothing is folded.
    const histogram s = make({{10, 1}, {20, 1}});
    EXPECT_EQ(variance_threshold(s.data(), 256, 2), 16);

    // A wide and a narrow class: the sums are unweighted, so every split
    // from 41 to 180 gives the same 66.7 + 1; the middle is 111.
    const histogram w = make({{20, 5}, {30, 5}, {40, 5}, {180, 10}, {182, 10}});
    EXPECT_EQ(variance_threshold(w.data(), 256, 35), 111);

    // Two bins folding onto one: no split, the middle of the extremes.
    const histogram f = make({{0, 3}, {100, 3}});
    EXPECT_EQ(variance_threshold(f.data(), HISTOGRAM_BINS, 6), 50);
}

TEST(Histogram, ExtremesPlain)
{
    const histogram empty = histogram_new();
    const extremes e = extremes_plain(empty.data());
    EXPECT_EQ(e.low, 0);
    EXPECT_EQ(e.high, 0);
    const histogram h = make({{5, 1}, {70, 2}, {65535, 0}});
    const extremes x = extremes_plain(h.data());
    EXPECT_EQ(x.low, 5);
    EXPECT_EQ(x.high, 70);
    const histogram top = make({{65535, 1}});
    EXPECT_EQ(extremes_plain(top.data()).low, 65535);
}

TEST(Histogram, ExtremesByCountTakeBinsPartly)
{
    const histogram h = make({{10, 2}, {20, 3}, {100, 4}, {200, 1}});
    struct { int64_t m; int low, high; } cases[] = {
        {3, 13, 133},    // 10, 10, 20 -> 13.3; 200, 100, 100 -> 133.3
        {2, 10, 150},    // 150 exactly
        {1, 10, 200},
        {0, 10, 200},    // at least one sample
        {-4, 10, 200},
        {100, 68, 68},   // more than there are: all ten samples
    };
    for (const auto &c : cases) {
        const extremes e = extremes_by_count(h.data(), c.m);
        EXPECT_EQ(e.low, c.low) << c.m;
        EXPECT_EQ(e.high, c.high) << c.m;
    }
    // Samples at both ends of the range, the empty bins between them.
    const histogram ends = make({{1, 1}, {65534, 2}});
    struct {
        int64_t m;
        int low, high;
    } end_cases[] = {
        {1, 1, 65534},
        {2, 32768, 65534},  // 1, 65534 -> 32767.5 up
        {3, 43690, 43690},  // all three: 43689.67
    };
    for (const auto &c : end_cases) {
        const extremes e = extremes_by_count(ends.data(), c.m);
        EXPECT_EQ(e.low, c.low) << c.m;
        EXPECT_EQ(e.high, c.high) << c.m;
    }
    // Rounding of halves: (10 + 11) / 2 = 10.5 goes up.
    const histogram r = make({{10, 1}, {11, 1}});
    EXPECT_EQ(extremes_by_count(r.data(), 2).low, 11);
    EXPECT_EQ(extremes_by_count(histogram_new().data(), 5).high, 0);
}

TEST(Histogram, ExtremesAroundThresholdTakeWholeBins)
{
    const histogram h = make({{10, 2}, {20, 3}, {100, 4}, {200, 1}});
    // Half of the five samples on each side: whole bins until 2.5 are taken.
    extremes e = extremes_around_threshold(h.data(), 50, 500);
    EXPECT_EQ(e.high, 120);   // 200 + 4 x 100 over 5
    EXPECT_EQ(e.low, 16);     // 2 x 10 + 3 x 20 over 5
    // Three per cent: the first bin on each side is enough.
    e = extremes_around_threshold(h.data(), 50, 30);
    EXPECT_EQ(e.high, 200);
    EXPECT_EQ(e.low, 10);
    // The threshold's own bin counts as above it.
    e = extremes_around_threshold(h.data(), 100, 1000);
    EXPECT_EQ(e.high, 120);
    EXPECT_EQ(e.low, 16);
    // A class without samples: its mean over a count of 1.
    e = extremes_around_threshold(h.data(), 250, 30);
    EXPECT_EQ(e.high, 0);
    EXPECT_EQ(e.low, 10);
}

}  // namespace
