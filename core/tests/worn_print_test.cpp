// Worn prints: symbols scanned at 3 to 5 samples a module through a reader
// spot of nearly a module, with ink spread, noise and little contrast. On
// such a print the edge after the first bar a scan meets lands late: the
// bar measures up to twice its width and the space after it a tenth or two
// of a module, their sum as printed. The decoders judge a symbol without
// that edge. And an ITF's wide space, widened by the blur, is no quiet
// zone for a reading of part of the symbol.
//
// The rendered scans are symbols that libzint encodes, each drawn at the
// phase and with the noise seed of a scan that once read wrong or not at
// all.
#include "core.h"
#include "engine.h"
#include "linear_support.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <string>
#include <utility>
#include <vector>

using namespace kestrel;
using namespace linear;

namespace {

// ---------------------------------------------------------------------------
// Elements pushed into the ring

struct first_edge_case {
    const char *name;
    int zint;
    int symbology;
    const char *data;
    const char *text;  // what the decode gives
};

struct FirstEdgeLate : ring_decode {};

// Each symbol with the edge after the first bar in scan order moved 0.8
// module into the space after it (the bar 1.8 narrow elements wide, the
// space 0.2), read from its start and from its end: a Code 93 start or
// termination bar, an ITF start or stop. (The Code 39 and Codabar
// characters from libzint, wide elements of two modules, take a bar of 1.8
// for a wide one: their worn scans are among the rendered ones.)
TEST_F(FirstEdgeLate, TheSymbolReadsFromEitherEnd)
{
    const std::vector<first_edge_case> cases = {
        {"Code 93", BARCODE_CODE93, SYMB_C93, "KESTREL-93", "KESTREL-93"},
        {"ITF", BARCODE_C25INTER, SYMB_ITF, "12345678", "12345678"},
    };
    for (const first_edge_case &c : cases) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reversed ? " from its end" : " from its start"));
            SetUp();
            only(c.symbology);
            std::vector<double> widths = widths_of(encode(c.zint, c.data));
            if (reversed)
                std::reverse(widths.begin(), widths.end());
            widths[0] += 0.8;
            widths[1] -= 0.8;
            ASSERT_EQ(read(widths), DECODE_DONE);
            EXPECT_EQ(decode->symbology, c.symbology);
            EXPECT_EQ(text(), c.text);
            EXPECT_EQ((decode->dflags & DFLAG_BACKWARDS) != 0, reversed);
        }
    }
}

// An MSI symbol is judged on every element: in a symbol of 0 bits the
// first bar and space, its start, are its only wide bar and narrow space.
TEST_F(FirstEdgeLate, AnMsiOfZeroBitsReads)
{
    const std::vector<double> widths = widths_of(encode(BARCODE_MSI_PLESSEY, "000000", {.option_2 = 1}));
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "from its end" : "from its start");
        SetUp();
        only(SYMB_MSI);
        ASSERT_EQ(read(widths, reversed), DECODE_DONE);
        EXPECT_EQ(decode->symbology, SYMB_MSI);
        EXPECT_EQ(text(), "0000000");
    }
}

// ---------------------------------------------------------------------------
// Rendered scans

constexpr double PITCH_UM = 41.25;  // the reader's sample pitch

struct worn_scan {
    const char *name;
    int zint;
    int symbology;
    const char *data;
    bool reversed;
    double x;        // samples a module
    double start;    // sample where the scan meets the symbol
    double spot_um;  // reader spot, full width at half maximum
    uint32_t seed;   // noise
    double spread;   // modules every bar gains
    double noise;
    double light, dark;
};

std::string described(const worn_scan &c)
{
    return std::string(c.name) + " \"" + c.data + "\"" + (c.reversed ? " reversed" : "");
}

class WornPrints : public testing::Test {
protected:
    void SetUp() override
    {
        engine().settings = default_settings();
        scan_support::reader = scan_support::test_reader(PITCH_UM);
        ASSERT_EQ(scan_support::start_core(), 0);
        ASSERT_EQ(tessera_thaw(), 0);
    }

    static std::vector<uint8_t> draw(const worn_scan &c)
    {
        scan_support::scan_params p;
        p.x = c.x;
        p.pitch_um = PITCH_UM;
        p.start = c.start;
        p.samples = 2048;
        p.quiet = 12;
        p.reversed = c.reversed;
        p.bar_gain = c.spread;
        p.spot_um = c.spot_um;
        p.noise = c.noise;
        p.seed = c.seed;
        p.light = c.light;
        p.dark = c.dark;
        return scan_support::render(encode(c.zint, c.data), p);
    }

    // A scan of a worn print gives the symbol printed, or nothing.
    void expect_printed_or_nothing(const worn_scan &c, const std::string &printed)
    {
        SCOPED_TRACE(described(c));
        const scan_decode *decode = scan(draw(c));
        if (decode) {
            EXPECT_EQ(decode->symbology, c.symbology);
            EXPECT_EQ(text_of(decode), printed);
        }
    }
};

// 3 samples a module, a spot of 0.95 module, bars a quarter module wider,
// contrast 0.6; and a Code 93 at 5 samples a module, spot 0.9, spread 0.15.
// Each was refused for its first bar and space (an ITF, a Code 39 and a
// Codabar as no two-width print, a Code 93 for its termination bar), one
// ITF read as its first eight digits (see the next test). Each reads.
TEST_F(WornPrints, ReadWhatWasPrinted)
{
    const std::vector<worn_scan> cases = {
        {"ITF", BARCODE_C25INTER, SYMB_ITF, "839490082769", false, 3, 848.9049, 117.5625, 405700557, 0.25, 0.02, 0.75,
         0.15},
        {"ITF", BARCODE_C25INTER, SYMB_ITF, "82303310594206", true, 3, 821.8212, 117.5625, 107958825, 0.25, 0.02, 0.75,
         0.15},
        {"Code 39", BARCODE_CODE39, SYMB_C39, "UAF", false, 3, 928.2398, 117.5625, 392305128, 0.25, 0.02, 0.75, 0.15},
        {"Codabar", BARCODE_CODABAR, SYMB_CBAR, "B7707+/37498D", false, 3, 823.2999, 117.5625, 39933482, 0.25, 0.02,
         0.75, 0.15},
        {"Code 93", BARCODE_CODE93, SYMB_C93, "0JH%XAZCB0", true, 3, 833.9203, 117.5625, 214759138, 0.25, 0.02, 0.75,
         0.15},
        {"Code 93", BARCODE_CODE93, SYMB_C93, "E$/5F% A$W", true, 5, 707.1048, 185.625, 274840478, 0.15, 0.02, 0.75,
         0.15},
    };
    for (const worn_scan &c : cases) {
        SCOPED_TRACE(described(c));
        const scan_decode *decode = scan(draw(c));
        ASSERT_NE(decode, nullptr);
        EXPECT_EQ(decode->symbology, c.symbology);
        EXPECT_EQ(text_of(decode), c.data);
    }
}

// 3 samples a module, a spot of 1.2 modules, bars a fifth of a module
// wider, contrast 0.4, each ITF read from its end. A wide space inside the
// symbol, blurred wider than its neighbours and more than four times the
// narrowest elements, followed by a narrow bar, a narrow space and a wide
// bar, read as a quiet zone and a stop: the symbol was read from there to
// its start, the first six or eight of its digits. A scan gives the symbol
// or nothing.
TEST_F(WornPrints, AWideSpaceInsideAnItfIsNoQuietZone)
{
    const std::vector<worn_scan> cases = {
        {"ITF", BARCODE_C25INTER, SYMB_ITF, "9093781247399118", true, 3, 794.8570, 148.5, 1033354335, 0.2, 0.025, 0.65,
         0.25},
        {"ITF", BARCODE_C25INTER, SYMB_ITF, "9896215920104979", true, 3, 795.2564, 148.5, 842763720, 0.2, 0.025, 0.65,
         0.25},
        {"ITF", BARCODE_C25INTER, SYMB_ITF, "5743148182583486", true, 3, 795.2203, 148.5, 795638679, 0.2, 0.025, 0.65,
         0.25},
    };
    for (const worn_scan &c : cases)
        expect_printed_or_nothing(c, c.data);
}

// 3 samples a module, a spot of 0.85 to 0.95 module, bars a quarter or
// more of a module wider. The edge after the first bar landed late: the
// start guard's space measured a tenth of a module, and the ink-spread
// correction that takes the guard's space and bar for a module each took
// more than half a module off every bar sum of the left half. Ones and
// sevens (twos and eights) swapped there in threes, the check digit still
// holding: "1771017231167" read as "1717077231167", an EAN-8 "77772299" as
// "71112299", UPC-Es as other data. A scan gives the symbol or nothing.
TEST_F(WornPrints, AGuardSpaceLostSwapsNoDigits)
{
    const std::vector<worn_scan> cases = {
        {"EAN-13", BARCODE_EANX, SYMB_EAN, "177101723116", false, 3, 882.2064, 105.1875, 914813594, 0.3, 0.015, 0.7,
         0.2},
        {"EAN-13", BARCODE_EANX, SYMB_EAN, "177101723116", false, 3, 881.8223, 117.5625, 847618617, 0.25, 0.015, 0.75,
         0.25},
        {"EAN-8", BARCODE_EANX, SYMB_EAN, "7777229", false, 3, 924.4207, 111.375, 808789066, 0.25, 0.02, 0.8, 0.3},
        {"UPC-E", BARCODE_UPCE, SYMB_EAN, "0161110", false, 3, 947.7265, 105.1875, 85403637, 0.25, 0.025, 0.75, 0.25},
    };
    const std::vector<std::string> printed = {"1771017231167", "1771017231167", "77772299", "0016000001114"};
    for (size_t i = 0; i < cases.size(); ++i)
        expect_printed_or_nothing(cases[i], printed[i]);
}

// 3 samples a module, a spot of 0.95 module, bars 0.3 module wider. Twenty
// elements of a UPC-A read as a one-column MicroPDF417 row "[32]3:297,[48]"
// (a RAP, a codeword of the RAP's cluster, a RAP): its RAPs lie 16 apart,
// which no size has in one column. A scan gives the UPC-A or nothing.
TEST_F(WornPrints, NoMicroPdf417RowOfNoSizeInsideAUpcA)
{
    expect_printed_or_nothing({"UPC-A", BARCODE_UPCA, SYMB_EAN, "23649951824", false, 3, 882.1685, 117.5625, 379095278,
                               0.3, 0.015, 0.75, 0.25},
                              "0236499518249");
}

// 3 samples a module, a spot of 0.85 to 0.95 module, bars a fifth to a
// quarter of a module wider, contrast 0.5. Each read as other data with the
// check digit holding, its changed digits not doubtful by their own widths:
// - Noise moved the edge between two digits by half a module: one digit
//   measured 6.5 modules, the next 7.4, and an edge distance of each,
//   against its own seven modules, crossed a limit the other way round
//   from the other's (an EAN-13 "8824522409002" read from its end as
//   "9823722409002", a UPC-E "0551467" from its end as other data).
//   Against the module of their run both lie where they were printed.
// - The guard space after the first bar a scan meets measured a fifth or a
//   third of a module and the centre guard's space half of one: the ink-spread
//   correction of the left half took a module off every bar sum, ones and
//   sevens (twos and eights) swapped in twos and fours (a UPC-A "076877..."
//   read as "016211...", a UPC-E "547021" as "541081"), where the digits
//   that their edge distances alone name show bars as printed.
// A scan gives the symbol or nothing.
TEST_F(WornPrints, NoDigitsSwapWithTheCheckDigitHolding)
{
    const std::vector<std::pair<worn_scan, std::string>> cases = {
        {{"EAN-13", BARCODE_EANX, SYMB_EAN, "882452240900", true, 3, 881.8125, 117.5625, 1070501752, 0.25, 0.025, 0.7,
          0.2},
         "8824522409002"},
        {{"UPC-E", BARCODE_UPCE, SYMB_EAN, "0551467", true, 3, 947.9769, 105.1875, 786944325, 0.25, 0.025, 0.7, 0.2},
         "0055146000070"},
        {{"UPC-A", BARCODE_UPCA, SYMB_EAN, "76877185899", false, 3, 881.7824, 105.1875, 981461553, 0.2, 0.025, 0.75,
          0.25},
         "0768771858991"},
        {{"UPC-E", BARCODE_UPCE, SYMB_EAN, "0547021", false, 3, 948.1735, 111.375, 201923489, 0.25, 0.025, 0.75, 0.25},
         "0054100007025"},
    };
    for (const auto &[scan, printed] : cases)
        expect_printed_or_nothing(scan, printed);
}

// 3 samples a module, a spot of 0.85 module, bars a quarter module wider,
// contrast 0.5. Twenty elements of an ITF between two of its wide spaces
// read as the one-column MicroPDF417 row "[24]6:544,[24]", of a size and
// cluster that exist: the wide spaces, 3.06 of its narrowest elements,
// passed for 3 modules of quiet zone. A scan gives the ITF or nothing.
TEST_F(WornPrints, NoMicroPdf417RowBetweenTheWideSpacesOfAnItf)
{
    expect_printed_or_nothing({"ITF", BARCODE_C25INTER, SYMB_ITF, "8656696824731505", false, 3, 795.2731, 105.1875,
                               107033662, 0.25, 0.015, 0.7, 0.2},
                              "8656696824731505");
}

}  // namespace
