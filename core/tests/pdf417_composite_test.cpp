// Composite symbols that libzint encodes (CC-A, CC-B and CC-C over EAN/UPC,
// GS1 DataBar and GS1-128): the composite component's rows scanned one row a scan and
// averaged decode to the element string that was encoded, and the linear
// part still reads as its own symbology.
#include "pdf417_support.h"

#include "core.h"
#include "engine.h"
#include "scan_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace kestrel;
using namespace pdf417_support;

namespace {

// One instantiation's inputs and expectations. In `expected`, the byte 0x80 stands where one
// encoded field ends before the next AI, as in "10ABC123\x80" "21XY"; where the first AI is
// fixed-length, as with [17], nothing is inserted.
struct composite_case {
    std::string name;
    int symbology;        // libzint's composite symbology
    int component;        // 1 CC-A, 2 CC-B, 3 CC-C
    std::string primary;  // the linear part
    std::string data;     // the composite component, GS1 brackets
    std::string expected; // its element string
    // The engine symbology constant that the last row must be reported as once only that decoder
    // is enabled; it is checked at the very end of the test.
    int linear;           // the linear part's symbology here
};

using scan_support::printable;

// gtest prints a parameter with this in failure messages; the component number maps to a letter,
// so 2 gives 'A' + 1 = 'B'.
void PrintTo(const composite_case &c, std::ostream *out)
{
    *out << scan_support::zint_name(c.symbology) << " CC-" << static_cast<char>('A' + c.component - 1) << " primary "
         << scan_support::quoted(c.primary) << " component " << scan_support::quoted(c.data);
}

class Pdf417Composite : public testing::TestWithParam<composite_case> {
protected:
    void SetUp() override { ASSERT_EQ(scan_support::start_core(), 0); }

    // Turns on one symbology and turns off every other one, changing only the SYMB_ENABLED bit of
    // each entry's flags.
    static void only(int symbology)
    {
        for (int s = 0; s < MAXSYMB; ++s) {
            uint8_t &flags = kestrel::engine().settings.symbology[s].enable_flags;
            // The complement is cast to uint8_t so that the mask keeps every other flag bit of the
            // entry intact.
            flags = s == symbology ? (flags | SYMB_ENABLED) : (flags & static_cast<uint8_t>(~SYMB_ENABLED));
        }
    }

    // The decode of one scan line into an emptied store, or null.
    const scan_decode *scan_once(const qv::render::Symbol &symbol, const scan_plan &plan)
    {
        // The store is emptied and limited to one scan before the line is fed, so slot 0 can only
        // hold this line's decode.
        tessera_clear();
        tessera_scanupto(1);
        tessera_thaw();
        // Null covers both a failed scan and a scan that stored nothing.
        if (scan_support::scan(row_samples(symbol, plan)) != 0 || tessera_data()->count == 0)
            return nullptr;
        return tessera_data()->slots[0].decode;
    }
};

TEST_P(Pdf417Composite, ComponentRowsAverageToTheEncodedElementString)
{
    const composite_case &c = GetParam();
    zint_options o;
    // For a composite symbology, option_1 selects the component: 1 to 3 for CC-A to CC-C.
    o.option_1 = c.component;
    o.input_mode = GS1_MODE;
    o.primary = c.primary;
    const zint_stacked z = zint_encode_stacked(c.symbology, c.data, o);
    ASSERT_TRUE(z.error.empty()) << z.error;
    const qv::render::Symbol symbol = as_symbol(z, c.symbology);
    // The minimum bar count is lowered to 20 so that the composite's narrow component rows are
    // counted as scans.
    kestrel::engine().settings.general.minbars = 20;

    // The component's rows are the rows that read as PDF417.
    only(SYMB_PDF417);
    // With only PDF417 enabled, a row that decodes belongs to the component, and the linear rows
    // fall away; `micro` ends up reflecting the last such row.
    std::vector<int> rows;
    bool micro = false;
    for (int r = 0; r < z.rows; ++r)
        if (const scan_decode *decode = scan_once(symbol, {r})) {
            rows.push_back(r);
            micro = pdf417_scan_is_micro(&decode->chars) != 0;
        }
    ASSERT_GE(rows.size(), 3u);
    // CC-A and CC-B must read as MicroPDF417-form rows and CC-C as standard PDF417 rows.
    EXPECT_EQ(micro, c.component != 3);

    // Each component row is scanned once, reversed when odd. Rows that are multiples of 3 are
    // scanned a second time in the other direction; row 3, for example, gives {3, reversed} and
    // {3, forwards}. Averaging therefore sees duplicate rows in both directions.
    std::vector<scan_plan> plans;
    for (const int r : rows) {
        plans.push_back({r, r % 2 == 1});
        if (r % 3 == 0)
            plans.push_back({r, r % 2 == 0});
    }
    // A fixed seed mixes the row order reproducibly, so the averaged result must not depend on the
    // rows arriving top to bottom.
    std::shuffle(plans.begin(), plans.end(), std::mt19937(24723));
    tessera_clear();
    // The limit is one more than the number of plans, so no scan is turned away for lack of room.
    tessera_scanupto(static_cast<int>(plans.size()) + 1);
    for (const scan_plan &plan : plans) {
        tessera_thaw();
        EXPECT_EQ(scan_support::scan(row_samples(symbol, plan)), 0) << "row " << plan.row;
    }
    const polyscan *store = tessera_data();
    // The first view holds the result averaged over all stored scans.
    const scan_analysis &average = store->views[0];
    EXPECT_EQ(printable(std::string(average.text->bytes, static_cast<size_t>(average.text->length))),
              printable(c.expected));
    const symbol_shape s = shape_of(average.chars->tag2);
    EXPECT_TRUE(s.composite);
    EXPECT_EQ(s.micro, micro);
    // Duplicate scans must not inflate the row count: it must equal the number of distinct
    // component rows, not the number of plans.
    EXPECT_EQ(store->pdf417_rows, static_cast<int>(rows.size()));
    // The text tag depends on the shape. A micro symbol with 2 or more columns gives 8 plus its
    // columns, so 3 columns give 11. A one-column micro symbol gives -1, and a standard symbol
    // gives 13.
    EXPECT_EQ(average.text->tag, micro ? (s.columns >= 2 ? 8 + s.columns : -1) : 13);

    // The linear part (the last row) reads as its own symbology.
    only(c.linear);
    // The bottom row is scanned alone, with only the linear symbology enabled.
    const scan_decode *linear = scan_once(symbol, {z.rows - 1});
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->symbology, c.linear);
}

// Shared primary for the GS1-128 cases; the DataBar Expanded case appends a further AI to it.
const std::string gtin = "[01]03312345678903";

// The name lambda makes each case's `name` the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Composites, Pdf417Composite,
    testing::Values(composite_case{"CC_A_over_EAN13", BARCODE_EANX_CC, 1, "331234567890", "[21]A12345678", "21A12345678", SYMB_EAN},
                    composite_case{"CC_A_three_columns_over_EAN8", BARCODE_EANX_CC, 1, "1234567", "[21]A12345678",
                                   "21A12345678", SYMB_EAN},
                    composite_case{"CC_A_two_columns_over_UPCE", BARCODE_UPCE_CC, 1, "0123456", "[17]261231[10]AB1",
                                   "17261231" "10AB1", SYMB_EAN},
                    composite_case{"CC_B_over_EAN13", BARCODE_EANX_CC, 2, "331234567890",
                                   "[10]ABCDEFGHIJKLMNOPQRST[21]12345", "10ABCDEFGHIJKLMNOPQRST\x80" "2112345", SYMB_EAN},
                    composite_case{"CC_A_over_GS1_128", BARCODE_GS1_128_CC, 1, gtin, "[10]ABC123[21]XY",
                                   "10ABC123\x80" "21XY", SYMB_C128},
                    composite_case{"CC_B_over_GS1_128", BARCODE_GS1_128_CC, 2, gtin, "[10]ABC123", "10ABC123", SYMB_C128},
                    composite_case{"CC_A_over_DataBar", BARCODE_DBAR_OMN_CC, 1, "0331234567890", "[17]261231[10]LOT7",
                                   "17261231" "10LOT7", SYMB_RSS},
                    composite_case{"CC_B_over_DataBar_Limited", BARCODE_DBAR_LTD_CC, 2, "0331234567890",
                                   "[10]ABCDEFGHIJKLMNOP[21]98765", "10ABCDEFGHIJKLMNOP\x80" "2198765", SYMB_RSS},
                    composite_case{"CC_A_over_DataBar_Expanded", BARCODE_DBAR_EXP_CC, 1, gtin + "[3103]001750",
                                   "[21]SERIAL9", "21SERIAL9", SYMB_RSS},
                    composite_case{"CC_A_over_DataBar_Stacked", BARCODE_DBAR_STK_CC, 1, "0331234567890", "[11]991231",
                                   "11991231", SYMB_RSS},
                    composite_case{"CC_C_over_GS1_128", BARCODE_GS1_128_CC, 3, gtin,
                                   "[10]ABC123[21]XYZ[90]" + std::string(30, 'D'),
                                   "10ABC123\x80" "21XYZ\x80" "90" + std::string(30, 'D'), SYMB_C128}),
    [](const testing::TestParamInfo<composite_case> &info) { return info.param.name; });

}  // namespace
