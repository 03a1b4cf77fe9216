// Reed-Solomon correction over GF(929) against libzint's codewords: the
// check symbols, correction within the unused-error-correction capacity at
// every level, refusal beyond it, and the quality figures' cases.
#include "pdf417_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

using namespace kestrel;
using namespace pdf417_support;

namespace {

// Each byte is one mt19937 output reduced mod 256, so all 256 byte values can occur, including 0.
std::string random_bytes(std::mt19937 &random, size_t n)
{
    std::string data(n, '\0');
    for (char &c : data)
        c = static_cast<char>(random() % 256);
    return data;
}

// For levels 0 to 8, libzint must report 2 << level check codewords (2 at level 0, 512 at level
// 8). Recomputing them with rs_encode over the data part must give the same values.
TEST(Pdf417Ecc, CheckSymbolsAreLibzintsAtEveryLevel)
{
    std::mt19937 random(929);
    for (int level = 0; level <= 8; ++level) {
        // Data length and column count grow with the level so that every level yields a valid
        // symbol.
        const zint_stacked z = pdf417_symbol(random_bytes(random, 40 + 20 * level), level, 1 + level * 3);
        ASSERT_TRUE(z.error.empty()) << z.error;
        ASSERT_EQ(z.ec, 2 << level);
        const int n = static_cast<int>(z.codewords.size());
        std::vector<int> check(static_cast<size_t>(z.ec));
        // The data part is everything before the final `ec` codewords.
        rs_encode(z.codewords.data(), n - z.ec, z.ec, check.data());
        EXPECT_TRUE(std::equal(check.begin(), check.end(), z.codewords.end() - z.ec)) << "level " << level;
    }
}

// Damages a copy: `erasures` positions become -1, `errors` others get
// another value.
std::vector<int> damage(std::vector<int> word, int erasures, int errors, std::mt19937 &random)
{
    // A shuffled index permutation makes erased and substituted positions distinct. The first
    // `erasures` indices are erased and the next `errors` indices are changed, so erasures +
    // errors must not exceed the word length.
    std::vector<size_t> at(word.size());
    std::iota(at.begin(), at.end(), 0);
    std::shuffle(at.begin(), at.end(), random);
    for (int i = 0; i < erasures; ++i)
        word[at[static_cast<size_t>(i)]] = -1;
    for (int i = erasures; i < erasures + errors; ++i) {
        int &v = word[at[static_cast<size_t>(i)]];
        // Adding 1 to 928 modulo 929 always yields a different value in 0..928; for example, 928 +
        // 1 + 0 wraps to 0.
        v = (v + 1 + static_cast<int>(random() % 928)) % 929;
    }
    return word;
}

TEST(Pdf417Ecc, ErasuresAndErrorsWithinCapacityRestoreLibzintsCodewords)
{
    std::mt19937 random(15438);
    for (int level = 0; level <= 8; ++level) {
        const zint_stacked z = pdf417_symbol(random_bytes(random, 60 + 25 * level), level, 4 + level * 2);
        ASSERT_TRUE(z.error.empty()) << z.error;
        const int n = static_cast<int>(z.codewords.size());
        const int ec = z.ec;
        for (int trial = 0; trial < 12; ++trial) {
            // Substitutions s and erasures e with e + 2s within the capacity
            // (ec - 3, or ec - 2 beyond three substitutions).
            int errors = static_cast<int>(random() % (ec / 2 + 1));
            int capacity = errors > 3 ? ec - 2 : std::max(ec - 3, 0);
            while (2 * errors > capacity)
                capacity = --errors > 3 ? ec - 2 : std::max(ec - 3, 0);
            // Erasures are drawn from 0 to the capacity left after substitutions, which count
            // double.
            const int erasures = static_cast<int>(random() % (capacity - 2 * errors + 1));
            std::vector<int> word = damage(z.codewords, erasures, errors, random);
            // The -1 sentinel shows whether rs_correct wrote the figure.
            float unused = -1;
            ASSERT_EQ(rs_correct(word.data(), false, n, ec, erasures, &unused), 0)
                << "level " << level << ": " << erasures << " erasures, " << errors << " errors";
            EXPECT_EQ(word, z.codewords);
            // The figure is the unused share of the capacity. For example, capacity 5 with 1
            // erasure and 1 substitution gives (5 - 1 - 2) / 5 = 0.4. With capacity 0 (ec = 2 at
            // level 0), a clean word scores 1.
            const float expected = capacity == 0 ? 1.0f : float(capacity - erasures - 2 * errors) / float(capacity);
            EXPECT_FLOAT_EQ(unused, expected);
        }
    }
}

TEST(Pdf417Ecc, BeyondCapacityFailsAndLeavesTheVectorUntouched)
{
    std::mt19937 random(24728);
    for (int level = 0; level <= 8; ++level) {
        const zint_stacked z = pdf417_symbol(random_bytes(random, 80), level, 6);
        ASSERT_TRUE(z.error.empty()) << z.error;
        const int n = static_cast<int>(z.codewords.size());
        const int ec = z.ec;
        for (int trial = 0; trial < 6; ++trial) {
            // Still decodable (within the syndromes) but past what the
            // unused error correction allows.
            const int errors = static_cast<int>(random() % (ec / 2 + 1));
            const int capacity = errors > 3 ? ec - 2 : std::max(ec - 3, 0);
            // `least` is the first erasure count over the capacity. `most` keeps erasures +
            // 2·errors within ec, so the syndromes could still locate the damage. The trial is
            // skipped when the range is empty.
            const int least = std::max(0, capacity - 2 * errors + 1);
            const int most = ec - 2 * errors;
            if (least > most)
                continue;
            const int erasures = least + static_cast<int>(random() % (most - least + 1));
            const std::vector<int> damaged = damage(z.codewords, erasures, errors, random);
            std::vector<int> word = damaged;
            float unused = -1;
            EXPECT_EQ(rs_correct(word.data(), false, n, ec, erasures, &unused), -1)
                << "level " << level << ": " << erasures << " erasures, " << errors << " errors";
            // On refusal, the damaged codewords must be left exactly as given and the figure set
            // to 0.
            EXPECT_EQ(word, damaged);
            EXPECT_EQ(unused, 0.0f);
        }
        // Far beyond: every codeword erased.
        std::vector<int> all(static_cast<size_t>(n), -1);
        // With all n codewords erased, correction fails. A null figure pointer is accepted here.
        EXPECT_EQ(rs_correct(all.data(), false, n, ec, n, nullptr), -1);
        EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](int v) { return v == -1; }));
    }
}

TEST(Pdf417Ecc, UnusedErrorCorrectionCases)
{
    std::mt19937 random(7);
    struct unused_case {
        const char *name;
        int level;
        bool micro;
        int erasures;
        int errors;
        int result;
        float figure;
    };
    // Worked figures. Level 3 has ec = 16: up to three substitutions leave capacity 13, so 2
    // erasures and 1 substitution leave 9/13. Four substitutions raise the capacity to 14 and
    // leave 6/14. Level 0 has ec = 2, so capacity max(-1, 0) = 0 and one erasure fails. Level 1
    // has ec = 4, so capacity 1 and one erasure leaves 0 while still succeeding.
    const unused_case cases[] = {
        {"clean, 16 codewords", 3, false, 0, 0, 0, 1.0f},
        {"two erasures and a substitution, 16", 3, false, 2, 1, 0, 9.0f / 13},
        {"four substitutions, 16", 3, false, 0, 4, 0, 6.0f / 14},
        {"two codewords leave nothing for an erasure", 0, false, 1, 0, -1, 0.0f},
        {"two codewords, clean", 0, false, 0, 0, 0, 1.0f},
        {"micro four codewords with an erasure", 1, true, 1, 0, 0, 0.0f},
        {"micro four codewords, clean", 1, true, 0, 0, 0, 1.0f},
    };
    for (const unused_case &c : cases) {
        // Every case encodes the same text. The damaged positions still vary because `random` is
        // shared across cases.
        const zint_stacked z = pdf417_symbol("unused error correction", c.level, 5);
        ASSERT_TRUE(z.error.empty()) << z.error;
        std::vector<int> word = damage(z.codewords, c.erasures, c.errors, random);
        float unused = -1;
        EXPECT_EQ(rs_correct(word.data(), c.micro, static_cast<int>(word.size()), z.ec, c.erasures, &unused),
                  c.result)
            << c.name;
        EXPECT_FLOAT_EQ(unused, c.figure) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(word, z.codewords) << c.name;
        }
    }
}

TEST(Pdf417Ecc, AnErasedCodewordThatWasZeroIsRestored)
{
    // Text "AAAA" puts codewords 0 into the data; erasing one of them leaves
    // every syndrome zero, which is still a correction of one erasure.
    const zint_stacked z = pdf417_symbol("AAAAAAAA", 2, 3);
    ASSERT_TRUE(z.error.empty()) << z.error;
    // The search begins after the first codeword, so the erased zero lies beyond it.
    const auto zero = std::find(z.codewords.begin() + 1, z.codewords.end(), 0);
    ASSERT_NE(zero, z.codewords.end());
    std::vector<int> word = z.codewords;
    word[static_cast<size_t>(zero - z.codewords.begin())] = -1;
    float unused = -1;
    EXPECT_EQ(rs_correct(word.data(), false, static_cast<int>(word.size()), z.ec, 1, &unused), 0);
    EXPECT_EQ(word, z.codewords);
    // Level 2 gives ec = 8 and capacity 5; one erasure leaves 4/5.
    EXPECT_FLOAT_EQ(unused, 4.0f / 5);
}

TEST(Pdf417Ecc, FieldOperations)
{
    EXPECT_EQ(gf_alpha(0), 1);
    // 3 is the field's generator. Its order is 928, so exponent 928 returns to 1 and negative
    // exponents wrap, making -1 the same as 927.
    EXPECT_EQ(gf_alpha(1), 3);
    EXPECT_EQ(gf_alpha(928), 1);
    EXPECT_EQ(gf_alpha(-1), gf_alpha(927));
    EXPECT_EQ(gf_mul(gf_alpha(927), 3), 1);
    // Division by zero returns -1 rather than a field element.
    EXPECT_EQ(gf_div(5, 0), -1);
    EXPECT_EQ(gf_div(0, 5), 0);
    EXPECT_EQ(gf_mul(gf_div(5, 7), 7), 5);
    // Here gf_pow(0, 0) yields 0, not 1.
    EXPECT_EQ(gf_pow(0, 0), 0);
    EXPECT_EQ(gf_pow(7, 0), 1);
    EXPECT_EQ(gf_pow(3, 928), 1);
    EXPECT_EQ(gf_add(928, 1), 0);
    EXPECT_EQ(gf_sub(0, 1), 928);
    EXPECT_EQ(gf_neg(0), 0);
    // 3 generates the whole multiplicative group.
    std::set<int> powers;
    for (int i = 0; i < 928; ++i)
        powers.insert(gf_alpha(i));
    // 928 distinct powers are every nonzero element of GF(929).
    EXPECT_EQ(powers.size(), 928u);
}

}  // namespace
