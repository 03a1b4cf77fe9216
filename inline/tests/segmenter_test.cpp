// The grouping of conveyor scans into codes and labels, from tables of
// scans: 'g' a scan of the gap, 'a'/'b' decodes of two different codes,
// '.' a scan that decoded nothing.
#include "Segmenter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

TScanFacts Fact(char c)
{
    TScanFacts f;
    f.gap = c == 'g';
    if (c == 'a' || c == 'b') {
        f.decoded = true;
        f.symbology = 0;
        f.values = c == 'a' ? std::vector<int32_t>{5, 9, 0, 1} : std::vector<int32_t>{5, 9, 0, 2};
    }
    return f;
}

struct Outcome {
    std::vector<int> finished;   // scans each finished code is averaged over, in order
    std::vector<int> labelEnds;  // indexes of the scans that ended a label
    std::vector<int> keptSlots;  // slot of every kept scan, in order
};

Outcome Feed(TSegmenter &s, const std::string &scans)
{
    Outcome o;
    for (size_t i = 0; i < scans.size(); ++i) {
        const TSegmentStep step = s.Next(Fact(scans[i]));
        if (step.finishOver > 0)
            o.finished.push_back(step.finishOver);
        if (step.labelEnd)
            o.labelEnds.push_back(static_cast<int>(i));
        if (step.keepAt >= 0)
            o.keptSlots.push_back(step.keepAt);
    }
    return o;
}

std::string Repeat(char c, int n)
{
    return std::string(static_cast<size_t>(n), c);
}

}  // namespace

struct SegmentCase {
    const char *name;
    std::string scans;
    std::vector<int> finished;
    std::vector<int> labelEnds;
};

// E = 2, M = 3, A = 1: a code needs 2E + M + A = 8 scans. Three gap scans
// stay within M undecoded scans, so only the gap test ends a code there.
TEST(Segmenter, GroupsScansIntoCodesAndLabels)
{
    const std::string gap = Repeat('g', 3);
    const std::vector<SegmentCase> cases = {
        // The gap scan is the 11th since the start: more than 10, the label
        // ends and the code finishes over group - 2E - mismatches.
        {"gap at 11 scans", Repeat('a', 10) + gap, {10 - 4}, {10}},
        // The gap scan is the 10th: no label end, the code stays open.
        {"gap at 10 scans", Repeat('a', 9) + gap, {}, {}},
        {"short code dropped", Repeat('.', 5) + Repeat('a', 7) + gap, {}, {12}},
        {"shortest code kept", Repeat('.', 4) + Repeat('a', 8) + gap, {8 - 4}, {12}},
        // M undecoded scans inside a code stay in it ...
        {"M bad scans stay", Repeat('a', 10) + Repeat('.', 3) + Repeat('a', 5) + gap, {18 - 4}, {18}},
        // ... the (M + 1)th ends it over group - 2E - M scans.
        {"M+1 bad scans end the code", Repeat('a', 10) + Repeat('.', 4) + gap, {13 - 4 - 3}, {14}},
        // A second code: its first M reads count as strays of the first
        // code (and fall in the tail that finishing drops); the (M + 1)th
        // finishes the first code and begins the second.
        {"two codes on one label", Repeat('a', 12) + Repeat('b', 12) + gap, {15 - 4 - 3, 9 - 4}, {24}},
        // A single stray read keeps the code's data.
        {"stray read", Repeat('a', 6) + "b" + Repeat('a', 6) + gap, {13 - 4}, {13}},
        // A long gap ends its label once.
        {"long gap", Repeat('a', 12) + Repeat('g', 30) + Repeat('a', 12) + gap, {8, 8}, {12, 54}},
    };
    for (const auto &c : cases) {
        TSegmenter s(2, 3, 1);
        const Outcome o = Feed(s, c.scans);
        EXPECT_EQ(o.finished, c.finished) << c.name;
        EXPECT_EQ(o.labelEnds, c.labelEnds) << c.name;
    }
}

TEST(Segmenter, DropsTheFirstEdgeScansAndKeepsAtMost49)
{
    TSegmenter s(2, 3, 1);
    const Outcome o = Feed(s, Repeat('a', 60));
    // The code's 2nd to 49th scans are kept in slots 0 to 47; the 50th and
    // later are not.
    ASSERT_EQ(o.keptSlots.size(), 48u);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(o.keptSlots[static_cast<size_t>(i)], i);
    EXPECT_EQ(s.GroupCount(), 49);
    const Outcome end = Feed(s, "g");
    EXPECT_EQ(end.finished, std::vector<int>{49 - 4});
}

TEST(Segmenter, PauseDropsTheCodeInHand)
{
    TSegmenter s(2, 3, 1);
    Feed(s, Repeat('a', 20));
    s.DropCode();
    const Outcome o = Feed(s, Repeat('a', 3) + "g");
    EXPECT_TRUE(o.finished.empty());
    EXPECT_EQ(o.labelEnds, std::vector<int>{3});
}

// The gap statistics against Python's statistics module.
TEST(GapStatistics, MatchesPythonsMeanAndStdev)
{
    std::mt19937 random(7);
    std::vector<uint8_t> profile(2048);
    for (auto &v : profile)
        v = static_cast<uint8_t>(100 + random() % 30);
    const std::string path = testing::TempDir() + "gap_profile.txt";
    {
        std::ofstream out(path);
        for (uint8_t v : profile)
            out << int(v) << '\n';
    }
    const std::string command = std::string(QV_PYTHON) + " -c \"import statistics;v=[int(x) for x in open('" + path
                                + "')][512:1537];print(repr(statistics.mean(v)),repr(statistics.stdev(v)))\"";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    double mean = 0, stdev = 0;
    ASSERT_EQ(fscanf(pipe, "%lf %lf", &mean, &stdev), 2);
    pclose(pipe);
    const TGapStats s = GapStatistics(profile, 512, 1536);
    EXPECT_NEAR(s.mean, mean, 1e-9);
    EXPECT_NEAR(s.deviation, stdev, 1e-9);

    // An empty or reversed window, or one that leaves the profile, gives 0.
    for (auto [left, right] : {std::pair{600, 600}, std::pair{700, 600}, std::pair{0, 2048}}) {
        const TGapStats none = GapStatistics(profile, left, right);
        EXPECT_EQ(none.mean, 0) << left << ".." << right;
        EXPECT_EQ(none.deviation, 0) << left << ".." << right;
    }
}

TEST(GapStatistics, GapWindowIsTenPercentOfTheTrainedMean)
{
    TJobOptions o;
    o.TrMean = 100;
    o.TrStdDev = 4;
    struct Case {
        double mean, deviation;
        bool gap;
    };
    for (const Case c : {Case{100, 1, true}, Case{90.01, 5.99, true}, Case{90, 1, false}, Case{110.5, 1, false},
                         Case{109.9, 6, false}}) {
        EXPECT_EQ(LooksAtGap({c.mean, c.deviation}, o), c.gap) << c.mean << " " << c.deviation;
    }
}
