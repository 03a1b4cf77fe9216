// EAN/UPC reads that the check digit cannot tell from the symbol, on
// elements pushed into the ring: digits of the other parity, two digits
// each close to another reading, a UPC-E met from its end that also reads
// forwards out of step.
#include "linear_support.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <string>
#include <vector>

using namespace linear;
using namespace kestrel;

namespace {

struct EanReading : ring_decode {
    void SetUp() override
    {
        ring_decode::SetUp();
        only(SYMB_EAN);
    }
};

std::vector<double> widths_of(int symbology, const std::string &data)
{
    std::vector<double> widths;
    for (const int w : scan_support::run_lengths(scan_support::encode_row(symbology, data).modules))
        widths.push_back(w);
    return widths;
}

// Elements of the k-th right-half digit of an EAN-13 (bar, space, bar,
// space), in the elements from its first bar.
size_t right_digit(int k)
{
    return 32 + 4 * static_cast<size_t>(k);
}

// A right-half 1 (2 2 2 1 modules) turned by t towards a 7 (1 3 1 2): both
// edge distances stay, the bars narrow; at t = 0.5 the bar width lies on
// the limit between the two. (The decoder's bar width, in sixteenths of a
// module, reads 50 at t = 0.4, a 1 a tenth of a module from the limit,
// and 48 at t = 0.47, a 7 closer still.)
void one_towards_seven(std::vector<double> &widths, int k, double t)
{
    const size_t at = right_digit(k);
    widths[at] = 2 - t;
    widths[at + 1] = 2 + t;
    widths[at + 2] = 2 - t;
    widths[at + 3] = 1 + t;
}

// The check digit stands for one digit read wrong. A 1 and a 7 whose bar
// widths both lie within an eighth of a module of the limit between them
// may have been printed the other way round; in places of the same weight
// the swap keeps the check digit, and the read is refused. One such digit,
// or two whose swap breaks the check digit, read.
TEST_F(EanReading, TwoDigitsThatMaySwapUnderTheCheckDigitAreRefused)
{
    struct swap_case {
        const char *data;  // 13 digits
        int one, seven;    // right-half digits (0 to 5) printed 1 and 7
        double t_one, t_seven;
        bool reads;
    };
    const std::vector<swap_case> cases = {
        {"5901234812733", 1, 3, 0.4, 1.0, true},    // the 7 clear
        {"5901234812733", 1, 3, 0.4, 0.47, false},  // 5901234872133 as likely
        {"5901234812733", 1, 3, 0.47, 0.4, false},  // read as 5901234872133, which holds
        {"5901234812733", 1, 3, 0.0, 0.47, true},   // the 1 clear
        {"5901234817233", 1, 2, 0.4, 0.47, true},   // weights 1 and 3: the swap fails the check
    };
    for (const swap_case &c : cases) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.data) + " " + std::to_string(c.t_one) + " " + std::to_string(c.t_seven)
                         + (reversed ? " reversed" : ""));
            SetUp();
            std::vector<double> widths = widths_of(BARCODE_EANX, std::string(c.data, 12));
            one_towards_seven(widths, c.one, c.t_one);
            one_towards_seven(widths, c.seven, c.t_seven);
            const bool read_it = read(widths, reversed) == DECODE_DONE;
            EXPECT_EQ(read_it, c.reads);
            if (read_it) {
                EXPECT_EQ(text(), c.data);
            }
        }
    }
}

// Every right-half digit is of number set C; one that reads with the
// parity of sets A or B is a digit the line mismeasured, whatever value
// it gives. (A blurred line read three so, and two other digits, as an
// EAN-13 whose check digit held.)
TEST_F(EanReading, ARightHalfDigitOfTheOtherParityIsNoDigit)
{
    std::vector<double> widths = widths_of(BARCODE_EANX, "590123412345");
    ASSERT_EQ(read(widths), DECODE_DONE);
    EXPECT_EQ(text(), "5901234123457");
    // The right-half 1 (2 2 2 1) drawn as 1 2 2 2: a 1 of number set B,
    // read backwards.
    const size_t at = right_digit(0);
    ASSERT_EQ(widths[at + 3], 1);
    std::swap(widths[at], widths[at + 3]);
    for (const bool reversed : {false, true}) {
        SetUp();
        EXPECT_NE(read(widths, reversed), DECODE_DONE) << (reversed ? "reversed" : "forward");
    }
}

// A UPC-E met from its end (six-element guard first) also reads forwards
// one element out of step, its digits each taking an element of the next,
// and for these symbols the digits read so keep a parity pattern and a
// check digit of their own: the symbol, read from its end, is the one
// whose digits each span 7 modules.
TEST_F(EanReading, AUpceMetFromItsEndIsNotReadOutOfStep)
{
    for (const char *data : {"0091978", "0014540", "0021980", "0973728", "0943590"}) {
        SCOPED_TRACE(data);
        SetUp();
        const std::vector<double> widths = widths_of(BARCODE_UPCE, data);
        ASSERT_EQ(read(widths), DECODE_DONE);
        const std::string forward = text();
        SetUp();
        ASSERT_EQ(read(widths, true), DECODE_DONE);
        EXPECT_EQ(text(), forward);
        EXPECT_TRUE(decode->dflags & DFLAG_BACKWARDS);
    }
}

}  // namespace
