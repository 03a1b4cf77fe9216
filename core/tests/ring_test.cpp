// The element ring: arithmetic modulo 4096, overrun stamps and the
// small-element filter.
#include "core.h"
#include "detection.h"
#include "profile_maker.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kestrel;

namespace {

class Ring : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine().settings = default_settings();
        ring_reset();
        reset_detection_state();
    }
    void TearDown() override
    {
        engine().element_sink = nullptr;
        engine().settings = default_settings();
    }

    // Widths and marks from the first cell to the write position.
    static std::vector<std::pair<int, int>> cells()
    {
        std::vector<std::pair<int, int>> out;
        for (ring_pos p = 0; p != engine().element_ring.write; p = ring_step(p, 1))
            out.emplace_back(ring_width_at(p), ring_mark_at(p));
        return out;
    }
};

TEST_F(Ring, ArithmeticWrapsAtTheRingsEnd)
{
    for (int i = 0; i < RING_SIZE + 4; ++i)
        ASSERT_EQ(ring_push_element(static_cast<uint16_t>(i % 1000 + 1), i, i % 2), i % RING_SIZE);
    EXPECT_EQ(engine().element_ring.write, 4);
    // Cells 4094, 4095, 0 and 1 hold the elements 4094, 4095, 4096 and 4097.
    EXPECT_EQ(ring_sum(4094, 4), 95 + 96 + 97 + 98);
    EXPECT_EQ(ring_sum(-2, 4), 95 + 96 + 97 + 98);
    EXPECT_EQ(ring_source_at(1), 4097);
    EXPECT_EQ(ring_mark_at(4095), 1);
    EXPECT_EQ(ring_sum(3, 0), 0);
    EXPECT_EQ(ring_sum(3, -5), 0);

    EXPECT_EQ(ring_distance(2, 4090), 8);
    EXPECT_EQ(ring_distance(4090, 2), 4088);
    EXPECT_EQ(ring_distance(7, 7), 0);
    EXPECT_EQ(ring_distance(2 + RING_SIZE, 4090 - RING_SIZE), 8);
    EXPECT_EQ(ring_pending(4090), 10);
    EXPECT_EQ(ring_pending(4), 0);
    EXPECT_EQ(ring_step(4095, 3), 2);
    EXPECT_EQ(ring_step(1, -3), 4094);
}

TEST_F(Ring, SumIsCappedAt65535)
{
    ring_push_element(40000, 0, MARK_LIGHT);
    ring_push_element(40000, 1, MARK_DARK);
    ring_push_element(5, 2, MARK_LIGHT);
    EXPECT_EQ(ring_sum(0, 3), 65535);
    EXPECT_EQ(ring_sum(1, 2), 40005);
}

TEST_F(Ring, WidthsAgreeWithinTheFactor)
{
    struct { int a, b; double x; int result; } cases[] = {
        {10, 15, 1.5, 0},  {9, 15, 1.5, -1}, {22, 15, 1.5, 0}, {23, 15, 1.5, -1},
        {15, 15, 1.0, 0},  {0, 0, 1.5, 0},   {0, 1, 1.5, -1},  {100, 50, 2.0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(widths_agree(c.a, c.b, c.x), c.result) << c.a << " " << c.b << " " << c.x;
}

// A holder of a position learns when the ring has come round over it.
TEST_F(Ring, OverrunOnceTheRingCameRound)
{
    for (int i = 0; i < 10; ++i)
        ring_push_element(100, i, i % 2);
    const ring_pos kept = 3;
    const ring_stamp stamp = ring_stamp_of(kept);
    for (int i = 0; i < RING_SIZE - 8; ++i)
        ring_push_element(100, i, i % 2);
    // 4095 cells from the kept one to the write position: still intact.
    EXPECT_EQ(ring_pending(kept), RING_SIZE - 1);
    EXPECT_FALSE(ring_overrun(stamp));
    ring_push_element(100, 0, 0);
    // Now the distance would read 0 and the next push rewrites the cell.
    EXPECT_TRUE(ring_overrun(stamp));
    ring_push_element(100, 0, 0);
    EXPECT_TRUE(ring_overrun(stamp));
    // The write position itself, kept while nothing follows it.
    const ring_stamp at_write = ring_stamp_of(engine().element_ring.write);
    EXPECT_FALSE(ring_overrun(at_write));
}

// A noisy pass can close more than 4096 elements; a position kept from its
// start must show up as overrun rather than as a short distance.
TEST_F(Ring, OnePassLongerThanTheRing)
{
    std::vector<uint16_t> samples(INPUT_CELLS);
    for (int i = 0; i < INPUT_CELLS; ++i)
        samples[i] = i % 2 ? 0xE000 : 0x1000;
    ring_stamp start = -1;
    static ring_stamp *start_stamp;
    start_stamp = &start;
    engine().element_sink = [](uint16_t width, int32_t source, int mark, const detection_context &) {
        const ring_pos p = ring_push_element(width, source, mark);
        if (mark == MARK_PASS_START)
            *start_stamp = ring_stamp_of(p);
        return 1;
    };
    detection_passes(1 << 9, samples.data(), INPUT_CELLS, 0);
    EXPECT_GT(engine().element_ring.written, RING_SIZE);
    EXPECT_TRUE(ring_overrun(start));
}

// --- The small-element filter ---------------------------------------------

struct push {
    int width;
    int mark;
    bool stored;
};

struct filter_case {
    const char *name;
    std::vector<push> pushes;
    std::vector<std::pair<int, int>> ring;   // width and mark of every cell
};

const int D = MARK_DARK, L = MARK_LIGHT, T = MARK_TIMEOUT, S = MARK_PASS_START, E = MARK_PASS_END;

TEST_F(Ring, SmallElementsFoldIntoTheirNeighbours)
{
    const filter_case cases[] = {
        {"a narrow space inside a bar",
         {{100, D, true}, {10, L, false}, {120, D, false}, {200, L, true}},
         {{230, D}, {200, L}}},
        {"noise of several narrow elements",
         {{100, D, true}, {10, L, false}, {5, D, false}, {8, L, false}, {50, D, false}, {200, L, true}},
         {{173, D}, {200, L}}},
        {"a narrow element after a pass start goes to the next element",
         {{0, S, true}, {10, L, false}, {100, D, true}},
         {{0, S}, {110, D}}},
        {"a pass end breaks off the fold",
         {{100, D, true}, {10, L, false}, {30, E, true}, {50, D, true}},
         {{110, D}, {30, E}, {50, D}}},
        {"a time-out breaks off the fold",
         {{100, D, true}, {10, L, false}, {8192, T, true}, {50, D, true}},
         {{110, D}, {8192, T}, {50, D}}},
        {"equal colours in a row",
         {{100, D, true}, {10, D, false}, {50, L, true}},
         {{110, D}, {50, L}}},
        {"widths saturate",
         {{65530, L, true}, {10, D, false}, {10, L, false}},
         {{65535, L}}},
        {"at the width itself the element stands",
         {{100, D, true}, {32, L, true}, {100, D, true}},
         {{100, D}, {32, L}, {100, D}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ring_reset();
        engine().settings.general.smallbar = 32;
        for (const push &p : c.pushes)
            EXPECT_EQ(ring_push_element(static_cast<uint16_t>(p.width), 0, p.mark) != NO_POSITION, p.stored);
        EXPECT_EQ(cells(), c.ring);
    }
}

TEST_F(Ring, NothingIsMergedWithoutSmallbar)
{
    for (int smallbar : {0, -5}) {
        ring_reset();
        engine().settings.general.smallbar = smallbar;
        for (int i = 0; i < 6; ++i)
            EXPECT_NE(ring_push_element(1, i, i % 2), NO_POSITION);
        EXPECT_EQ(engine().element_ring.write, 6);
    }
}

// One-sample spots (a dropout in a space, a speck in a bar, one in the
// quiet zone): with the filter on, the ring holds the clean print's
// elements, still alternating, with every width kept.
TEST_F(Ring, FilterRestoresTheCleanElementsOfASpottedPrint)
{
    const auto symbol = profile_maker::code128();
    profile_maker::print pr;
    pr.x = 8;
    const auto clean = profile_maker::sample(symbol, pr);
    auto flat = [&](size_t i) {
        for (size_t k = i - 3; k <= i + 3; ++k)
            if (clean[k] != clean[i])
                return false;
        return true;
    };
    auto spotted = clean;
    spotted[40] = 30;
    int spots = 1;
    for (size_t i = 300; i < 600 && spots < 5; i += 7) {
        // Spots take the other level, so pass 8's levels stay as they were.
        if (flat(i)) {
            spotted[i] = clean[i] > 125 ? 30 : 220;
            ++spots;
        }
    }
    ASSERT_EQ(spots, 5);

    engine().element_sink = [](uint16_t width, int32_t source, int mark, const detection_context &) {
        ring_push_element(width, source, mark);
        return 1;
    };
    auto run = [](const std::vector<uint8_t> &bytes) {
        ring_reset();
        reset_detection_state();
        std::vector<uint16_t> samples(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i)
            samples[i] = static_cast<uint16_t>(bytes[i] << 8);
        detection_passes(1 << 8, samples.data(), static_cast<int>(samples.size()), 0);
        return cells();
    };
    engine().settings.general.smallbar = 3 * 32;   // three samples, under half a module
    const auto expected = run(clean);
    engine().settings.general.smallbar = 0;
    ASSERT_EQ(run(spotted).size(), expected.size() + 2 * 5);
    engine().settings.general.smallbar = 3 * 32;
    const auto filtered = run(spotted);
    EXPECT_EQ(filtered, expected);
    for (size_t i = 1; i + 3 < filtered.size(); ++i)
        EXPECT_NE(filtered[i].second, filtered[i + 1].second) << "cell " << i;
}

}  // namespace
