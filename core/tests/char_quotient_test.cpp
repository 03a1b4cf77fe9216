// The counted quotients that the character reads use in place of divisions
// must give what the divisions give over the whole range of their operands:
// element widths of 16 bits, a module of up to 43690 width units (the sum of
// six widths over nine modules). Both quotients step only at multiples of
// the module, so each step's edges are tested for every module width.
#include "char_measure.h"

#include <gtest/gtest.h>

#include <climits>

using namespace kestrel;

namespace {

constexpr int WIDEST = 65535;
constexpr int LARGEST_MODULE = 6 * WIDEST / 9;

// What the reads computed by division: q / m truncated toward zero, -1 when
// it falls outside [0, n).
int divided_quotient(int q, int m, int n)
{
    const int quotient = q / m;
    return quotient >= 0 && quotient < n ? quotient : -1;
}

// (2 pair / m + 1) / 2 when from 2 to 5, else -1.
int divided_rounded_modules(int pair, int m)
{
    const int t = (pair * 2 / m + 1) / 2;
    return t >= 2 && t <= 5 ? t : -1;
}

TEST(CountedQuotient, TruncatesAsDivisionForEveryModuleWidth)
{
    for (const int n : {4, 6}) {
        for (int m = 1; m <= LARGEST_MODULE; ++m) {
            for (int k = -3; k <= n + 1; ++k) {
                for (int d = -1; d <= 1; ++d) {
                    const int q = k * m + d;
                    const int expected = divided_quotient(q, m, n);
                    const int counted = small_quotient(q, m, n);
                    if (counted != expected) {
                        ADD_FAILURE() << "q " << q << " m " << m << " n " << n << ": " << counted << " for "
                                      << expected;
                        return;
                    }
                }
            }
        }
    }
}

TEST(CountedQuotient, RoundsHalfUpAsDivisionForEveryModuleWidth)
{
    // EAN/UPC digits: four widths over seven modules.
    const int largest = 4 * WIDEST / 7;
    for (int m = 1; m <= largest; ++m) {
        for (int j = 0; j <= 7; ++j) {
            const int edge = (2 * j - 1) * m;  // where 2 pair reaches the rounded j
            for (int d = -2; d <= 2; ++d) {
                const int pair = edge / 2 + d;
                if (pair < 0 || pair > 2 * WIDEST)
                    continue;
                const int expected = divided_rounded_modules(pair, m);
                const int counted = rounded_modules_2_to_5(pair, m);
                if (counted != expected) {
                    ADD_FAILURE() << "pair " << pair << " m " << m << ": " << counted << " for " << expected;
                    return;
                }
            }
        }
    }
}

// Small modules, where rounding matters most, over every operand.
TEST(CountedQuotient, AgreesOverEveryOperandOfSmallModules)
{
    for (int m = 1; m <= 64; ++m) {
        for (int q = -8 * m; q <= 9 * m; ++q) {
            ASSERT_EQ(small_quotient(q, m, 4), divided_quotient(q, m, 4)) << "q " << q << " m " << m;
            ASSERT_EQ(small_quotient(q, m, 6), divided_quotient(q, m, 6)) << "q " << q << " m " << m;
            if (q >= 0) {
                ASSERT_EQ(rounded_modules_2_to_5(q, m), divided_rounded_modules(q, m)) << "pair " << q << " m " << m;
            }
        }
    }
}

}  // namespace
