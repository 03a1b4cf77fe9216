// PDF417 and MicroPDF417 rows scanned one row a scan through the core:
// every row of libzint symbols must read as the codewords libzint put
// there, forwards and backwards, in every row form; and the row records'
// checks, dump, shapes and element patterns.
#include "pdf417_support.h"

#include "core.h"
#include "decoders.h"
#include "scan_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using namespace kestrel;
using namespace pdf417_support;

namespace {

// Each test feeds single rows with every decoder but PDF417 disabled and a store that keeps one
// scan.
class Pdf417Rows : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(scan_support::start_core(), 0);
        // The store is limited to one scan, so each scan_line call replaces the previous result.
        ASSERT_EQ(tessera_scanupto(1), 1);
        // Only PDF417 is looked for: other decoders may claim a row's
        // elements before PDF417's turn comes.
        for (int s = 0; s < MAXSYMB; ++s)
            if (s != SYMB_PDF417)
                kestrel::engine().settings.symbology[s].enable_flags &= static_cast<uint8_t>(~SYMB_ENABLED);
    }

    // Scans one line; the decode of the scan (null when it was not counted).
    const scan_decode *scan_line(const qv::render::Symbol &symbol, const scan_plan &plan)
    {
        tessera_clear();
        tessera_thaw();
        if (scan_support::scan(row_samples(symbol, plan)) != 0)
            return nullptr;
        const polyscan *store = tessera_data();
        // The last filled slot holds the newest decode; an empty store gives null even when the
        // scan call succeeded.
        return store->count > 0 ? store->slots[store->count - 1].decode : nullptr;
    }
};

TEST_F(Pdf417Rows, EveryRowOfPdf417SymbolsReadsForwardsAndBackwards)
{
    struct symbol_case {
        int level;
        int columns;
        std::string data;
    };
    // The cases cover levels 0 to 8, 1 to 30 columns, and text or digit data, so rows cycle
    // through all three clusters.
    const symbol_case cases[] = {
        {0, 1, "A"}, {2, 3, "PDF417 rows"}, {5, 6, std::string(40, 'x') + "0123456789"}, {8, 2, "level eight"},
        {3, 12, "twelve columns of row data"}, {1, 30, std::string(120, 'w')},
    };
    for (const symbol_case &c : cases) {
        const zint_stacked z = pdf417_symbol(c.data, c.level, c.columns);
        ASSERT_TRUE(z.error.empty()) << z.error;
        const qv::render::Symbol symbol = as_symbol(z, BARCODE_PDF417);
        for (int r = 0; r < z.rows; ++r)
            for (const bool reversed : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.columns << " columns, row " << r << (reversed ? " reversed" : ""));
                const scan_decode *decode = scan_line(symbol, {r, reversed});
                ASSERT_NE(decode, nullptr);
                EXPECT_EQ(decode->symbology, SYMB_PDF417);
                EXPECT_EQ(record_of(decode->chars), expected_standard_row(z, r));
                // tag1 records the row form, and the backwards flag must agree with it. No bit of
                // DECODE_BAD_SCAN_MASK may be set on a clean row.
                EXPECT_EQ(decode->chars.tag1, reversed ? FORM_STANDARD_REVERSE : FORM_STANDARD);
                EXPECT_EQ((decode->dflags & DFLAG_BACKWARDS) != 0, reversed);
                EXPECT_EQ(decode->errors & DECODE_BAD_SCAN_MASK, 0u) << std::hex << decode->errors;
            }
    }
}

TEST_F(Pdf417Rows, EveryRowOfEveryMicroSizeReads)
{
    for (const micro_sample &m : one_symbol_per_micro_size()) {
        const zint_stacked &z = m.symbol;
        const qv::render::Symbol symbol = as_symbol(z, BARCODE_MICROPDF417);
        // One-column rows read forwards only: no row form reads them from
        // their right RAP.
        for (int r = 0; r < z.rows; ++r)
            for (const bool reversed : {false, true}) {
                if (reversed && z.columns == 1)
                    continue;
                SCOPED_TRACE(testing::Message() << "size " << m.size << ", row " << r << (reversed ? " reversed" : ""));
                // The minimum bar count is set before every scan so that the short rows of narrow
                // micro sizes are counted.
                kestrel::engine().settings.general.minbars = 20;
                const scan_decode *decode = scan_line(symbol, {r, reversed});
                ASSERT_NE(decode, nullptr);
                EXPECT_EQ(decode->symbology, SYMB_PDF417);
                EXPECT_EQ(record_of(decode->chars), expected_micro_row(z, r));
                EXPECT_EQ((decode->dflags & DFLAG_BACKWARDS) != 0, reversed);
                EXPECT_EQ(decode->errors & DECODE_BAD_SCAN_MASK, 0u) << std::hex << decode->errors;
            }
    }
    // The helper is expected to supply exactly 34 samples, one per MicroPDF417 size, so a dropped
    // size fails here.
    EXPECT_EQ(one_symbol_per_micro_size().size(), 34u);
}

TEST_F(Pdf417Rows, AScanLineDriftingIntoTheNextRowChangesClusterWhereItCrosses)
{
    const zint_stacked z = pdf417_symbol("rows that a scan line crosses", 2, 5);
    ASSERT_TRUE(z.error.empty()) << z.error;
    const qv::render::Symbol symbol = as_symbol(z, BARCODE_PDF417);
    // Each line starts in row r and switches to row r + 1 at module 17·(2 + column), after the
    // 17-module start pattern, the left indicator and `column` data codewords. For example, with 5
    // columns and r = 1 the switch is at module 51. The record keeps upper entries 0..2 and takes
    // lower entries from 3 on.
    for (int r = 0; r + 1 < z.rows; ++r) {
        // Varying the column with r moves the crossing point across the row from one case to the
        // next.
        const int column = r % z.columns;   // the first data column read in row r + 1
        scan_plan plan{r, false, r + 1, 17 * (2 + column)};
        const scan_decode *decode = scan_line(symbol, plan);
        ASSERT_NE(decode, nullptr) << "row " << r;
        const std::vector<int32_t> upper = expected_standard_row(z, r), lower = expected_standard_row(z, r + 1);
        std::vector<int32_t> expected(upper.begin(), upper.begin() + 2 + column);
        expected.insert(expected.end(), lower.begin() + 2 + column, lower.end());
        EXPECT_EQ(record_of(decode->chars), expected) << "row " << r;
    }
}

TEST_F(Pdf417Rows, AnUnreadableCodewordFailsTheRowOrStaysAsASkip)
{
    const zint_stacked z = pdf417_symbol("one codeword spoilt", 1, 4);
    ASSERT_TRUE(z.error.empty()) << z.error;
    qv::render::Symbol symbol = as_symbol(z, BARCODE_PDF417);
    // The second data codeword of row 1 becomes widths 1,1,1,1,1,1,1,10:
    // no pattern has a pair of 11 modules.
    std::vector<uint8_t> &modules = symbol.rows[1].modules;
    // Module 51 starts entry 3, after the start pattern, left indicator and first data codeword.
    // The first seven modules alternate 1,0,… and the last ten are 0.
    const size_t at = 17 * 3;
    for (size_t i = 0; i < 17; ++i)
        modules[at + i] = i < 7 ? (i % 2 == 0) : 0;
    EXPECT_EQ(scan_line(symbol, {1, false}), nullptr);   // struc 9: the row fails

    // With struc 8, the row is kept with a skip entry instead of failing.
    kestrel::engine().settings.symbology[SYMB_PDF417].struc = 8;
    const scan_decode *decode = scan_line(symbol, {1, false});
    ASSERT_NE(decode, nullptr);
    std::vector<int32_t> expected = expected_standard_row(z, 1);
    // A skip entry of -9 stands for eight elements passed over; the dump prints it as ?08.
    expected[3] = -9;   // eight elements passed over
    EXPECT_EQ(record_of(decode->chars), expected);
    const std::string text = scan_support::text_of(decode);
    EXPECT_NE(text.find(",?08,"), std::string::npos) << text;
    // The kept row still fails validation because of the skip.
    EXPECT_EQ(pdf417_validate(&decode->chars), ERR_BAD_CHAR);
}

TEST_F(Pdf417Rows, ASingleScanShowsItsCodewords)
{
    const zint_stacked z = pdf417_symbol("dump", 0, 2);
    ASSERT_TRUE(z.error.empty()) << z.error;
    // Row 1 of a two-column symbol holds codewords 2 and 3 (row 0 holds 0 and 1); its cluster is
    // 3, hence the "3:" prefixes.
    const scan_decode *decode = scan_line(as_symbol(z, BARCODE_PDF417), {1, false});
    ASSERT_NE(decode, nullptr);
    char expected[128];
    const int level = level_of(z.ec);
    std::snprintf(expected, sizeof expected, "START,3:%03d,3:%03d,3:%03d,3:%03d,STOP\n",
                  left_indicator(1, z.rows, z.columns, level), z.codewords[2], z.codewords[3],
                  right_indicator(1, z.rows, z.columns, level));
    EXPECT_EQ(scan_support::text_of(decode), expected);
    // A plain standard-row dump leaves the text tag at -1 and chars.tag2 at 0.
    EXPECT_EQ(decode->text.tag, -1);
    EXPECT_EQ(decode->chars.tag2, 0);
}

// Wraps the vector's storage without copying it. The vector must outlive the view and must not be
// resized while the view is in use.
int_array view_of(std::vector<int32_t> &values)
{
    return int_array{static_cast<int32_t>(values.size()), static_cast<int32_t>(values.size()), values.data(), 0, 0};
}

// L5 and R13 are 8 apart, the gap that passes for micro rows. CW is codeword 100 in cluster 3, as
// make_codeword_entry takes a value and then a cluster.
const int32_t L5 = make_rap_entry(5, RAP_LEFT_RIGHT), R13 = make_rap_entry(13, RAP_LEFT_RIGHT),
              C21 = make_rap_entry(21, RAP_CENTRE), CW = make_codeword_entry(100, 3);

TEST(Pdf417Records, Validation)
{
    struct validation_case {
        const char *name;
        std::vector<int32_t> record;
        int flags;
        int expected;
    };
    const validation_case cases[] = {
        {"five entries", {ENTRY_START, CW, CW, CW, ENTRY_STOP}, 0, 0},
        {"four entries", {ENTRY_START, CW, CW, ENTRY_STOP}, 0, ERR_TOO_SHORT},
        {"start in the middle", {ENTRY_START, CW, ENTRY_START, CW, CW, ENTRY_STOP}, 0, ERR_UNEXPECTED_START_STOP},
        {"no stop", {ENTRY_START, CW, CW, CW, CW}, 0, ERR_NO_STOP},
        {"no start", {CW, CW, CW, CW, ENTRY_STOP}, 0, ERR_NO_START},
        {"a skip", {ENTRY_START, CW, -9, CW, ENTRY_STOP}, 0, ERR_BAD_CHAR},
        {"micro, RAPs 8 apart", {L5, CW, R13}, 0, 0},
        {"micro, three columns", {L5, CW, C21, CW, CW, make_rap_entry(37, RAP_LEFT_RIGHT)}, 0, 0},
        {"micro, RAPs 12 apart", {L5, CW, make_rap_entry(17, RAP_LEFT_RIGHT)}, 0, ERR_BAD_CHAR},
        {"micro, RAPs 12 apart, offset check off", {L5, CW, make_rap_entry(17, RAP_LEFT_RIGHT)}, FLAG_SKIP_RAP_OFFSET, 0},
        {"micro, centre RAP on the right", {L5, CW, make_rap_entry(13, RAP_CENTRE)}, 0, ERR_BAD_CHAR},
        {"micro, centre RAP on the right, kind check off", {L5, CW, make_rap_entry(13, RAP_CENTRE)}, FLAG_SKIP_RAP_KIND, 0},
    };
    for (const validation_case &c : cases) {
        // Each case sets its own flags, and they are reset to 0 afterwards so later checks run
        // with the default checks on.
        kestrel::engine().settings.symbology[SYMB_PDF417].flags = c.flags;
        std::vector<int32_t> values = c.record;
        const int_array record = view_of(values);
        EXPECT_EQ(pdf417_validate(&record), c.expected) << c.name;
    }
    kestrel::engine().settings.symbology[SYMB_PDF417].flags = 0;
    // Unread codewords a micro row may carry: 0, 1, 2, 2, 3 by length.
    std::vector<int32_t> two_columns{L5, -1, -1, R13};
    // A two-column micro row of four entries may carry one unread codeword: two fail unless
    // FLAG_SKIP_UNREAD_LIMIT is set, and replacing one with a read codeword passes.
    int_array record = view_of(two_columns);
    EXPECT_FALSE(pdf417_micro_row_ok(&record, 0));
    EXPECT_TRUE(pdf417_micro_row_ok(&record, FLAG_SKIP_UNREAD_LIMIT));
    two_columns[1] = CW;
    EXPECT_TRUE(pdf417_micro_row_ok(&record, 0));
}

TEST(Pdf417Records, Dump)
{
    std::vector<int32_t> values{ENTRY_START, make_codeword_entry(5, 0), make_codeword_entry(100, 6), L5,
                                make_rap_entry(7, RAP_CENTRE), make_rap_entry(3, 3), ENTRY_RAP_UNREAD, ENTRY_NO_VOTE,
                                ENTRY_MISREAD, ENTRY_UNREAD, -9, ENTRY_STOP};
    const int_array record = view_of(values);
    char_array text{};
    chararray_init(&text, 4);
    EXPECT_EQ(pdf417_dump_codewords(&text, &record), 0);
    EXPECT_EQ(std::string(text.bytes, static_cast<size_t>(text.length)),
              "START,0:005,6:100,[05]|07|0x00006003(3)[?],?U?,?M?,???,?08,STOP\n");
    EXPECT_EQ(text.tag, -1);
    chararray_free(&text);
}

TEST(Pdf417Records, MicroShapesOffsetsAndLeftRaps)
{
    struct shape_case {
        const char *name;
        std::vector<int32_t> record;
        int micro;
        int offset;
        int left;
    };
    // Left RAPs wrap within 1..52. Centre 3 with offset 8 gives 3 - 8 + 52 = 47. Offset 16 gives
    // 1, 17, 33. Offset 24 gives 1 and 25 with the right RAP unread. For standard rows, and for
    // five entries with no centre RAP, the result is not micro and both functions return -1.
    const shape_case cases[] = {
        {"one column", {L5, CW, R13}, 1, 8, 5},
        {"two columns", {L5, CW, CW, R13}, 1, 8, 5},
        {"three columns without left RAP", {CW, make_rap_entry(3, RAP_CENTRE), CW, CW, make_rap_entry(11, RAP_LEFT_RIGHT)}, 1, 8, 47},
        {"three columns, offset 16",
         {make_rap_entry(1, RAP_LEFT_RIGHT), CW, make_rap_entry(17, RAP_CENTRE), CW, CW, make_rap_entry(33, RAP_LEFT_RIGHT)}, 1, 16, 1},
        // Across two RAP columns an offset of 32 wraps: 40 to 52 is 12.
        {"four columns, CC-A",
         {make_rap_entry(40, RAP_LEFT_RIGHT), CW, CW, make_rap_entry(20, RAP_CENTRE), CW, CW, make_rap_entry(52, RAP_LEFT_RIGHT)}, 1, 32, 40},
        {"four columns, right RAP unread",
         {make_rap_entry(1, RAP_LEFT_RIGHT), CW, CW, make_rap_entry(25, RAP_CENTRE), CW, CW, ENTRY_RAP_UNREAD}, 1, 24, 1},
        {"standard row", {ENTRY_START, CW, CW, CW, ENTRY_STOP}, 0, -1, -1},
        {"five entries without a centre RAP", {CW, CW, CW, CW, R13}, 0, -1, -1},
    };
    for (const shape_case &c : cases) {
        std::vector<int32_t> values = c.record;
        const int_array record = view_of(values);
        EXPECT_EQ(pdf417_scan_is_micro(&record), c.micro) << c.name;
        EXPECT_EQ(pdf417_rap_offset(&record), c.offset) << c.name;
        EXPECT_EQ(pdf417_left_rap(&record, c.offset), c.left) << c.name;
    }
}

TEST(Pdf417Records, ElementPatterns)
{
    struct pattern_case {
        const char *name;
        int32_t value;
        int advance;
        int present;
        int modules;
        int32_t pattern;
        float bar_modules;
    };
    // `advance` is the element count the entry consumes; `present` is how many elements it
    // actually shows, which is 0 for unread, no-vote and skip entries. Codewords span 17 modules,
    // the stop with its final bar 18, and RAPs 10. A RAP outside 1..52 or an unread RAP has no
    // pattern and no bar modules.
    const pattern_case cases[] = {
        {"start", ENTRY_START, 8, 8, 17, 0x1FEA8, 11},
        {"stop with its bar", ENTRY_STOP, 9, 9, 18, 0x3FA29, 11},
        {"reversed stop", ENTRY_REVERSED_STOP, 9, 9, 18, 0x3FA29, 11},
        {"codeword 0, cluster 0", make_codeword_entry(0, 0), 8, 8, 17, 0x1D5C0, 8},
        {"RAP 1", make_rap_entry(1, RAP_LEFT_RIGHT), 6, 6, 10, 0x322, 4},
        {"RAP outside 1..52", make_rap_entry(53, RAP_LEFT_RIGHT), 6, 6, 10, 0, 0},
        {"unread RAP", ENTRY_RAP_UNREAD, 6, 0, 10, 0, 0},
        {"no vote", ENTRY_NO_VOTE, 8, 0, 17, 0, 0},
        {"unread", ENTRY_UNREAD, 8, 0, 17, 0, 0},
        {"eight elements skipped", -9, 8, 0, 17, 0, 0},
    };
    for (const pattern_case &c : cases) {
        element_item item;
        pdf417_char_pattern(&item, c.value);
        EXPECT_EQ(item.advance, c.advance) << c.name;
        EXPECT_EQ(item.element_count, c.present) << c.name;
        EXPECT_EQ(item.modules, c.modules) << c.name;
        EXPECT_EQ(item.pattern, c.pattern) << c.name;
        EXPECT_FLOAT_EQ(item.bar_modules, c.bar_modules) << c.name;
        // Each item must carry the entry value it was built from unchanged.
        EXPECT_EQ(static_cast<int32_t>(item.value), c.value) << c.name;
    }
}

}  // namespace
