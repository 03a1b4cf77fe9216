// The PDF417 pattern tables against what libzint prints: every codeword of
// every cluster, the 52 row address patterns in both kinds, and the
// MicroPDF417 sizes.
#include "pdf417_support.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using namespace kestrel;
using namespace pdf417_support;

namespace {

// Random symbols are made until every one of the 929 values has been seen in each of the 3
// clusters. Stopping early at 2787 pairs bounds the run, while the cap of 400 symbols bounds the
// worst case.
TEST(Pdf417Tables, EveryCodewordOfEveryClusterIsWhatLibzintPrints)
{
    std::mt19937 random(417);
    std::set<std::pair<int, int>> seen;
    for (int symbol = 0; symbol < 400 && seen.size() < 3u * 929; ++symbol) {
        // Levels run 0 to 8 and columns 1 to 20, so both ends of each range get exercised across
        // the random symbols.
        const int chosen_level = static_cast<int>(random() % 9), columns = 1 + static_cast<int>(random() % 20);
        // Each symbol carries 20 to 219 random bytes. Any byte value can appear, so every
        // compaction mode may be chosen.
        std::string data(20 + random() % 200, '\0');
        for (char &c : data)
            c = static_cast<char>(random() % 256);
        const zint_stacked z = pdf417_symbol(data, chosen_level, columns);
        // Symbols for which the helper reports an error make no pattern and are skipped. An
        // example is too many codewords for the chosen columns.
        if (!z.error.empty())
            continue;
        // The codeword list holds data and error correction only, rows times columns of them; the
        // row indicators are worked out separately below.
        ASSERT_EQ(static_cast<int>(z.codewords.size()), z.rows * z.columns);
        const int level = level_of(z.ec);
        for (int r = 0; r < z.rows; ++r) {
            const std::vector<int> widths = widths_of(z.modules[static_cast<size_t>(r)]);
            // A row is the start pattern (8 widths), a left indicator, the data columns and a
            // right indicator (8 each), then the stop pattern's 9 widths. For 2 columns that is 8
            // + 4·8 + 9 = 49 = 8·5 + 9.
            ASSERT_EQ(widths.size(), static_cast<size_t>(8 * (z.columns + 3) + 9));
            ASSERT_EQ(pack(widths, 0, 8), START_PATTERN);
            // Only the first 8 of the stop pattern's 9 widths are packed and compared.
            ASSERT_EQ(pack(widths, widths.size() - 9, 8), STOP_PATTERN);
            // Rows cycle through clusters 0, 3 and 6. Row 4, for example, is in cluster 3.
            const int cluster = 3 * (r % 3);
            for (int c = -1; c <= z.columns; ++c) {
                // Column -1 stands for the left indicator and column z.columns for the right one.
                // These are computed from the row, row count, columns and level, because they are
                // not in the codeword list.
                const int value = c < 0             ? left_indicator(r, z.rows, z.columns, level)
                                  : c == z.columns ? right_indicator(r, z.rows, z.columns, level)
                                                    : z.codewords[static_cast<size_t>(r * z.columns + c)];
                // Each codeword starts 8 widths past the one before it. The left indicator (c =
                // -1) starts at 8, just after the start pattern, and data column 0 starts at 16.
                const uint32_t printed = pack(widths, static_cast<size_t>(8 * (c + 2)), 8);
                ASSERT_EQ(pdf417_pattern_of(value, cluster), printed) << value << " in cluster " << cluster;
                seen.emplace(value, cluster);
            }
        }
    }
    // Indicator values count too, so the random symbols must together have reached all 2787 value
    // and cluster pairs.
    EXPECT_EQ(seen.size(), 3u * 929);
}

TEST(Pdf417Tables, PatternsAreSeventeenModulesInTheirClusterAndReadBackByTheirSums)
{
    // Each record holds the value, then the packed patterns for clusters 0, 3 and 6 in that order.
    const codeword_record *table = pdf417_codeword_patterns();
    for (int v = 0; v < 929; ++v) {
        EXPECT_EQ(table[v][0], static_cast<uint32_t>(v));
        for (int k = 0; k < 3; ++k) {
            const uint32_t p = table[v][k + 1];
            int sum = 0;
            int bars[4];
            for (int i = 0; i < 8; ++i) {
                // A pattern packs its 8 widths as 4-bit nibbles, the first width in the top
                // nibble.
                const int width = static_cast<int>(p >> (28 - 4 * i) & 0xF);
                ASSERT_GE(width, 1);
                ASSERT_LE(width, 6);
                sum += width;
                // Even positions are the bars; widths alternate bar and space, starting with a
                // bar.
                if (i % 2 == 0)
                    bars[i / 2] = width;
            }
            EXPECT_EQ(sum, 17);
            // The cluster is (b1 − b2 + b3 − b4) mod 9, kept non-negative. For 0x31111136 the
            // widths are 3,1,1,1,1,1,3,6 and the bars 3,1,1,3, so 3−1+1−3 = 0, which is cluster 0.
            // The widths sum to 17.
            EXPECT_EQ(((bars[0] - bars[1] + bars[2] - bars[3]) % 9 + 9) % 9, 3 * k);
            // Decoding the pattern through its pair sums, with the cluster given, must give back
            // the value the record is stored under.
            EXPECT_EQ(pdf417_value_of_sums(pattern_pair_sums(p, 8, 7), 3 * k), v);
        }
    }
    // Codeword 0 of cluster 0 as the standard shows it.
    EXPECT_EQ(table[0][1], 0x31111136u);
}

TEST(Pdf417Tables, RowAddressPatternsOfEveryMicroSizeAreWhatLibzintPrints)
{
    std::set<int> sizes_seen;
    std::set<std::pair<int, int>> raps_seen;
    // Exactly one sample symbol per MicroPDF417 size, whose index is m.size.
    for (const micro_sample &m : one_symbol_per_micro_size()) {
        const zint_stacked &z = m.symbol;
        const int cols = z.columns;
        const int size = m.size;
        const symbol_shape s = shape_of(micropdf417_sizes[size]);
        ASSERT_EQ(z.ec, s.ec);
        ASSERT_EQ(static_cast<int>(z.codewords.size()), cols * z.rows);
        sizes_seen.insert(size);
        for (int r = 0; r < z.rows; ++r) {
            const std::vector<int> widths = widths_of(z.modules[static_cast<size_t>(r)]);
            // The left RAP number of a row is reached from the size's first RAP by stepping r
            // rows.
            const int left = rap_number(s.first_rap, r);
            // The centre RAP is the left one moved on by the size's RAP offset.
            const int centre = rap_number(left, s.rap_offset);
            // The right RAP follows the centre RAP when there is one (3 or 4 columns); otherwise
            // it follows the left RAP directly.
            const int right = rap_number(cols >= 3 ? centre : left, s.rap_offset);
            // A RAP is 6 widths. The left one opens the row.
            EXPECT_EQ(pack(widths, 0, 6), rap_pattern_of(left, RAP_LEFT_RIGHT));
            // The right RAP is the 6 widths just before the single closing bar, hence size − 7.
            EXPECT_EQ(pack(widths, widths.size() - 7, 6), rap_pattern_of(right, RAP_LEFT_RIGHT));
            EXPECT_EQ(widths.back(), 1);   // the closing bar
            // RAPs are recorded by kind: 1 for the left and right kind, 2 for the centre kind.
            raps_seen.emplace(left, 1);
            raps_seen.emplace(right, 1);
            if (cols >= 3) {
                // The centre RAP follows the left RAP (6 widths) and one codeword (8) when there
                // are 3 columns, or two codewords (16) when there are 4.
                const size_t at = cols == 3 ? 6 + 8 : 6 + 16;
                EXPECT_EQ(pack(widths, at, 6), rap_pattern_of(centre, RAP_CENTRE));
                raps_seen.emplace(centre, 2);
            }
        }
    }
    // Sizes 0 to 33 are the non-composite ones, as the next test's check on i >= 34 shows.
    EXPECT_EQ(sizes_seen.size(), 34u);
    // 104 is 52 RAP numbers times the two kinds, so every pattern of both kinds must have been
    // printed by some size.
    EXPECT_EQ(raps_seen.size(), 104u);
}

TEST(Pdf417Tables, MicroSizesAndDescriptorsRoundTrip)
{
    // Entries from index 34 on are the composite sizes.
    for (int i = 0; i < MICRO_SIZE_COUNT; ++i) {
        const symbol_shape s = shape_of(micropdf417_sizes[i]);
        EXPECT_TRUE(s.micro);
        EXPECT_EQ(s.composite, i >= 34);
        EXPECT_TRUE(shape_is_valid(s)) << i;
        // Every row of the size names it: its first left RAP and the rows after.
        for (int g = s.first_rap; g < s.first_rap + s.rows; ++g) {
            // Several sizes can share a column setting, RAP offset and RAP, so the lookup may find
            // an earlier index. It must never find a later one.
            const int found = pdf417_micro_size_index(s.entries, s.rap_offset, g);
            ASSERT_GE(found, 0);
            EXPECT_LE(found, i);
        }
    }
    // A full PDF417 of 30 columns by 30 rows holds 900 codewords, under the 928 limit, with 512
    // for error correction.
    const symbol_shape s = shape_of(pdf417_descriptor(30, 30, 512));
    EXPECT_FALSE(s.micro);
    EXPECT_EQ(s.entries, 34);
    EXPECT_EQ(s.columns, 30);
    EXPECT_EQ(s.rows, 30);
    EXPECT_EQ(s.ec, 512);
    EXPECT_TRUE(shape_is_valid(s));
    // Sizes no symbol has: more than 928 codewords, rows or columns out of
    // range, an error correction that is no power of two or leaves no data.
    for (const auto &[c, r, ec] : std::vector<std::tuple<int, int, int>>{
             {30, 31, 8}, {31, 10, 8}, {5, 91, 8}, {5, 2, 8}, {5, 10, 12}, {2, 4, 8}, {5, 10, 1}})
        EXPECT_FALSE(shape_is_valid(shape_of(pdf417_descriptor(c, r, ec)))) << c << "x" << r << " ec " << ec;
}

}  // namespace
