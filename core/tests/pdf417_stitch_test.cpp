// PDF417 and MicroPDF417 symbols that libzint encodes, scanned one row a
// scan through the core (some rows twice, some backwards, some scan lines
// drifting across two rows, in a shuffled order) and averaged: the average
// must hold exactly the encoded data, the row count and the descriptor.
#include "pdf417_support.h"

#include "core.h"
#include "decoders.h"
#include "scan_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>

using namespace kestrel;
using namespace pdf417_support;

namespace {

// Test fixture that starts the core with only PDF417 decoding left enabled. plans_for chooses the
// scan lines, and scan_all feeds them through the core into a fresh store, which the tests then
// read back.
class Pdf417Stitch : public testing::Test {
protected:
    void SetUp() override
    {
        // SetUp uses ASSERT, so a core that fails to start ends the test before any setting is
        // touched.
        ASSERT_EQ(scan_support::start_core(), 0);
        // This clears the SYMB_ENABLED bit of every symbology except SYMB_PDF417, and keeps the
        // other flag bits as they were.
        for (int s = 0; s < MAXSYMB; ++s)
            if (s != SYMB_PDF417)
                kestrel::engine().settings.symbology[s].enable_flags &= static_cast<uint8_t>(~SYMB_ENABLED);
        // A one-column MicroPDF417 row has 21 elements.
        kestrel::engine().settings.general.minbars = 20;
    }

    // The scans of a symbol: every row once, then a row read twice or
    // backwards every few rows, and scan lines crossing into the next row.
    static std::vector<scan_plan> plans_for(const zint_stacked &z, bool micro, uint32_t seed)
    {
        // Seeding the generator makes both the drifting column and the shuffle order repeat from
        // run to run for a given seed; the tests below pass 417 and 24728.
        std::mt19937 random(seed);
        std::vector<scan_plan> plans;
        // A one-column MicroPDF417 symbol is never scanned backwards here; wider micro symbols and
        // all standard symbols can be.
        const bool can_reverse = !micro || z.columns > 1;
        for (int r = 0; r < z.rows; ++r) {
            // Every row gets one scan, and rows 1, 4, 7 and so on (r % 3 == 1) are read backwards.
            plans.push_back({r, can_reverse && r % 3 == 1});
            // Rows 2, 6, 10 and so on get a second scan, which is backwards only when r % 8 == 2.
            // So row 2 is read a second time reversed, while row 6 is read twice forwards.
            if (r % 4 == 2)
                plans.push_back({r, can_reverse && r % 8 == 2});
            // Drifting scans are added only for standard PDF417, on rows 3, 8, 13 and so on, and
            // only when a next row exists to drift into.
            if (!micro && r % 5 == 3 && r + 1 < z.rows) {
                // The generator is drawn from here before the shuffle, so the drifting columns
                // also change the shuffled order.
                const int column = static_cast<int>(random() % static_cast<unsigned>(z.columns));
                // PDF417 codewords are 17 modules wide, so the switch lands on a codeword
                // boundary. Column 0 switches at module 34, just after the start pattern and the
                // left indicator; column 2 switches at module 68.
                plans.push_back({r, false, r + 1, 17 * (2 + column)});
            }
        }
        // Shuffling presents the rows to the core in no row order, so the averaging cannot rely on
        // arrival order.
        std::shuffle(plans.begin(), plans.end(), random);
        return plans;
    }

    // Scans every plan into an empty store; the store after the last
    // averaging.
    const polyscan *scan_all(const zint_stacked &z, int symbology, const std::vector<scan_plan> &plans)
    {
        // The store is emptied first, so its counts and its average reflect only these plans.
        tessera_clear();
        tessera_scanupto(static_cast<int>(plans.size()) + 1);
        // The symbol is rendered once; each plan then cuts its own scan line from it.
        const qv::render::Symbol symbol = as_symbol(z, symbology);
        for (const scan_plan &plan : plans) {
            // tessera_thaw is called before every scan, not once for the whole loop.
            tessera_thaw();
            // EXPECT rather than ASSERT keeps the remaining plans scanning after a failed one, and
            // the message names the failing row.
            EXPECT_EQ(scan_support::scan(row_samples(symbol, plan)), 0) << "row " << plan.row;
        }
        // store->count must equal the number of plans, so every scan has to occupy its own slot.
        const polyscan *store = tessera_data();
        EXPECT_EQ(store->count, static_cast<int>(plans.size()));
        return store;
    }
};

// The string is built from the stored length, so NUL and high bytes in decoded data survive the
// copy.
std::string text_of(const scan_analysis &view) { return std::string(view.text->bytes, static_cast<size_t>(view.text->length)); }

using scan_support::printable;

struct pdf417_case {
    std::string name;
    std::string data;
    zint_options options;
    std::string prefix;   // what the decoded text carries before the data
};

// googletest finds this PrintTo overload by argument lookup and uses it to describe a parameter in
// failure output. The data is shortened through quoted(…, 24).
void PrintTo(const pdf417_case &c, std::ostream *out)
{
    const zint_options &o = c.options;
    *out << scan_support::quoted(c.data, 24) << " columns " << o.option_2;
    // option_1 defaults to -1 in zint_options, so the EC level is printed only when a case sets
    // it.
    if (o.option_1 >= 0)
        *out << ", EC level " << o.option_1;
    if (o.eci)
        *out << ", ECI " << o.eci;
    if (o.reader_init)
        *out << ", reader initialisation";
    if (o.structapp_count)
        *out << ", segment " << o.structapp_index << " of " << o.structapp_count << " id " << o.structapp_id;
}

// The list holds nine level cases, five column cases, then the ECI, reader-initialisation and
// macro cases: 17 in all.
std::vector<pdf417_case> pdf417_cases()
{
    std::vector<pdf417_case> cases;
    std::string bytes13, bytes24;
    for (int i = 0; i < 13; ++i)
        bytes13 += static_cast<char>(i * 41 + 200);
    for (int i = 0; i < 24; ++i)
        bytes24 += static_cast<char>(i * 97 + 3);
    const std::string digits = "1234567890123456789012345678901234567890123456789012345678";
    const std::string text = "Mixed Case, lower & UPPER; punct: <>@[\\]_`~!? {|} tab\there #1";
    const std::string datas[] = {text, bytes13, bytes24, digits, "ABC" + digits + "xyz" + bytes13};
    const char *kinds[] = {"text", "bytes13", "bytes24", "numeric58", "mixed"};
    // k cycles the five data kinds. Columns follow 1 + level*7 % 16, giving 1, 8, 15, 6, 13, 4,
    // 11, 2 and 9 for levels 0 to 8.
    for (int level = 0; level <= 8; ++level) {
        const int k = level % 5;
        pdf417_case c;
        c.name = std::string(kinds[k]) + "_level" + std::to_string(level);
        c.data = datas[k];
        c.options.option_1 = level;
        c.options.option_2 = 1 + (level * 7) % 16;
        cases.push_back(c);
    }
    // These cases fix EC level 2 and give columns 3, 8, 13, 18 and 23.
    for (int k = 0; k < 5; ++k) {
        pdf417_case c;
        c.name = std::string(kinds[k]) + "_columns" + std::to_string(3 + 5 * k);
        c.data = datas[k];
        c.options.option_1 = 2;
        c.options.option_2 = 3 + 5 * k;
        cases.push_back(c);
    }
    pdf417_case eci{"eci", "ECI data \xE9", {}, "\xFF\xFF"};
    eci.options.option_2 = 4;
    eci.options.eci = 3;
    eci.options.input_mode = DATA_MODE;
    cases.push_back(eci);
    pdf417_case init{"reader_initialisation", "PROGRAM", {}, "\x82"};
    init.options.option_2 = 3;
    init.options.reader_init = true;
    cases.push_back(init);
    // The macro case has an empty prefix; its marker is appended to the expected text by the test
    // from the codewords.
    pdf417_case macro{"macro", "segment two of three", {}, ""};
    macro.options.option_2 = 5;
    macro.options.structapp_index = 2;
    macro.options.structapp_count = 3;
    macro.options.structapp_id = "417";
    cases.push_back(macro);
    return cases;
}

class Pdf417StitchOracle : public Pdf417Stitch, public testing::WithParamInterface<pdf417_case> {};

TEST_P(Pdf417StitchOracle, AveragedRowsDecodeToWhatWasEncoded)
{
    const pdf417_case &c = GetParam();
    // The options go to libzint unchanged; the resulting codewords and the EC count are what the
    // expectations below are built from.
    const zint_stacked z = zint_encode_stacked(BARCODE_PDF417, c.data, c.options);
    ASSERT_TRUE(z.error.empty()) << z.error;
    const polyscan *store = scan_all(z, BARCODE_PDF417, plans_for(z, false, 417));

    std::string expected = c.prefix + c.data;
    // The first PDF417 codeword is the symbol length descriptor, so it counts the data codewords,
    // itself included, and bounds the search for codeword 928.
    const int data_count = z.codewords[0];
    const auto macro = std::find(z.codewords.begin(), z.codewords.begin() + data_count, 928);
    // When 928 occurs among the data codewords, the expected text gets "\x81" followed by one
    // '\xFF' per data codeword after it. For example, a 928 with five data codewords after it adds
    // "\x81" and five '\xFF'.
    if (macro != z.codewords.begin() + data_count)
        expected += "\x81" + std::string(static_cast<size_t>(z.codewords.begin() + data_count - macro - 1), '\xFF');
    // Slot 0 of views is the average that the assertions read.
    const scan_analysis &average = store->views[0];
    EXPECT_EQ(*average.symbology, SYMB_PDF417);
    EXPECT_EQ(printable(text_of(average)), printable(expected));
    EXPECT_EQ(average.text->tag, 0);
    EXPECT_EQ(average.chars->tag2, pdf417_descriptor(z.columns, z.rows, z.ec));
    EXPECT_EQ(store->pdf417_rows, z.rows);
    EXPECT_EQ(store->flags & POLYSCAN_COMBINED_NONZERO, 0);
    // Every row read cleanly: every codeword counted, no error correction used.
    EXPECT_FLOAT_EQ(store->pdf417->codeword_yield, 1.0f);
    EXPECT_FLOAT_EQ(store->pdf417->unused_ec, 1.0f);
    // level_of inverts ec = 2 << level; for example, 8 EC codewords give level 2.
    EXPECT_EQ(store->pdf417->ec_level, level_of(z.ec));
    // Every scan carries the symbol's descriptor now.
    for (int i = 0; i < store->count; ++i)
        EXPECT_EQ(store->slots[i].decode->chars.tag2, average.chars->tag2);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Pdf417, Pdf417StitchOracle, testing::ValuesIn(pdf417_cases()),
                         [](const testing::TestParamInfo<pdf417_case> &info) { return info.param.name; });

// Each of the 34 MicroPDF417 sizes. Finding data that takes libzint to
// every size encodes some 600 symbols, so it happens once, in the process
// that runs these cases, not while every test of this program registers.
const micro_sample &micro_sample_of_size(int size)
{
    // The function-local static builds the samples on first call only and keeps them for later
    // cases.
    static const std::vector<micro_sample> samples = one_symbol_per_micro_size();
    return samples.at(static_cast<size_t>(size));
}

class MicroPdf417StitchOracle : public Pdf417Stitch, public testing::WithParamInterface<int> {};

TEST_P(MicroPdf417StitchOracle, AveragedRowsDecodeToWhatWasEncoded)
{
    const micro_sample &c = micro_sample_of_size(GetParam());
    // Samples are sorted by size but hold only the sizes actually found, so indexing equals the
    // size only if none is missing; this check catches a gap.
    ASSERT_EQ(c.size, GetParam());
    zint_options o;
    o.option_2 = c.columns;
    const zint_stacked z = zint_encode_stacked(BARCODE_MICROPDF417, c.data, o);
    ASSERT_TRUE(z.error.empty()) << z.error;
    // Re-encoding with the sample's columns must land on the same size, or the descriptor check
    // below would compare against the wrong row.
    ASSERT_EQ(micro_size_of(z), c.size);
    // With micro set, plans_for adds no drifting scans.
    const polyscan *store = scan_all(z, BARCODE_MICROPDF417, plans_for(z, true, 24728));

    const scan_analysis &average = store->views[0];
    EXPECT_EQ(printable(text_of(average)), printable(c.data));
    EXPECT_EQ(average.text->tag, 0);
    EXPECT_EQ(average.chars->tag2, micropdf417_sizes[c.size]);
    EXPECT_EQ(store->pdf417_rows, z.rows);
    EXPECT_FLOAT_EQ(store->pdf417->codeword_yield, 1.0f);
    EXPECT_FLOAT_EQ(store->pdf417->unused_ec, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(AllSizes, MicroPdf417StitchOracle, testing::Range(0, 34),
                         [](const testing::TestParamInfo<int> &info) { return "size" + std::to_string(info.param); });

}  // namespace

namespace {

// A decode group's view over its own record, and an average view, for
// calling the stitcher directly.
struct view_holder {
    // scan_analysis holds pointers to these members. A holder must therefore stay put while its
    // view is in use, which is why copying is deleted and stitch keeps holders behind unique_ptr.
    int32_t symbology = SYMB_PDF417;
    int_array chars{};
    char_array text{};
    scan_analysis view{};

    explicit view_holder(const std::vector<int32_t> &record = {})
    {
        // Each record value is appended to chars in order; text starts empty.
        intarray_init(&chars, 16);
        chararray_init(&text, 16);
        for (const int32_t v : record)
            intarray_append(&chars, v);
        view.symbology = &symbology;
        view.chars = &chars;
        view.text = &text;
    }
    ~view_holder()
    {
        intarray_free(&chars);
        chararray_free(&text);
    }
    // A copy would free the same arrays twice, and its view would still point into the original.
    view_holder(const view_holder &) = delete;
    view_holder &operator=(const view_holder &) = delete;
};

struct stitch_run {
    int result = 0;
    // rows keeps -1 unless the stitcher writes it; marks gets one slot per record.
    int rows = -1;
    std::vector<int> marks;
    std::string text;
    std::vector<int32_t> matrix;
    int32_t descriptor = 0;
};

stitch_run stitch(const std::vector<std::vector<int32_t>> &records, const std::vector<int> &weights = {},
                  const std::string &text_before = "")
{
    // The views vector holds copies whose pointers lead into the holders, so the holders must
    // outlive the stitch_pdf417 call.
    std::vector<std::unique_ptr<view_holder>> holders;
    std::vector<scan_analysis> views;
    for (const auto &record : records) {
        holders.push_back(std::make_unique<view_holder>(record));
        views.push_back(holders.back()->view);
    }
    view_holder average;
    for (const char c : text_before)
        chararray_append(&average.text, c);
    // The 12345 sentinel shows whether the stitcher wrote a descriptor; the size-limit test
    // expects it unchanged.
    average.chars.tag2 = 12345;
    stitch_run run;
    run.marks.assign(records.size(), 0);
    // With no weights given, each record counts as one scan.
    std::vector<int> scans = weights.empty() ? std::vector<int>(records.size(), 1) : weights;
    run.result = stitch_pdf417(&average.view, &run.rows, run.marks.data(), views.data(), static_cast<int>(views.size()),
                               scans.data());
    run.text = std::string(average.text.bytes, static_cast<size_t>(average.text.length));
    run.matrix = record_of(average.chars);
    run.descriptor = average.chars.tag2;
    return run;
}

// A PDF417 symbol of `columns` columns and exactly `rows` rows.
zint_stacked symbol_of_rows(int level, int columns, int rows)
{
    // The search tries 1 to 399 'Q's and returns the first symbol with exactly these rows and
    // columns. If none fits it returns an empty result with rows 0, so callers assert on rows.
    for (int n = 1; n < 400; ++n) {
        const zint_stacked z = pdf417_symbol(std::string(static_cast<size_t>(n), 'Q'), level, columns);
        if (z.error.empty() && z.rows == rows && z.columns == columns)
            return z;
    }
    return {};
}

std::vector<std::vector<int32_t>> rows_of(const zint_stacked &z, std::vector<int> which)
{
    std::vector<std::vector<int32_t>> records;
    // Records come back in the order of `which`, each a clean scan as expected_standard_row builds
    // it.
    for (const int r : which)
        records.push_back(expected_standard_row(z, r));
    return records;
}

std::vector<int> all_rows(int rows)
{
    std::vector<int> r(static_cast<size_t>(rows));
    std::iota(r.begin(), r.end(), 0);
    return r;
}

TEST(Pdf417Stitcher, TwoGroupsOfDifferentKindsAreNotStitched)
{
    const std::vector<int32_t> micro{make_rap_entry(1, 1), make_codeword_entry(5, 0), make_rap_entry(9, 1)};
    const std::vector<int32_t> standard{ENTRY_START, 1, 2, 3, ENTRY_STOP};
    // A micro record with RAP entries and a standard record with START and STOP cannot be
    // stitched: the result is -1 and rows reads 1.
    const stitch_run run = stitch({micro, standard});
    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(run.rows, 1);
    // One standard group alone also gives -1.
    EXPECT_EQ(stitch({standard}).result, -1);
}

TEST(Pdf417Stitcher, TooFewGroupsShowTheFirstGroupsCodewords)
{
    // Ten rows, error-correction level 2 (8 codewords), 4 columns: at
    // least 10 - 8 / 4 = 8 groups are needed.
    const zint_stacked z = symbol_of_rows(2, 4, 10);
    ASSERT_EQ(z.rows, 10);
    // Seven groups are one short of the eight needed. The result is still 0, but the text is the
    // first group's codeword dump plus a line naming 7 groups and 10 rows.
    const stitch_run run = stitch(rows_of(z, {0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.rows, 10);
    view_holder first(expected_standard_row(z, 0));
    pdf417_dump_codewords(&first.text, &first.chars);
    EXPECT_EQ(run.text, std::string(first.text.bytes, static_cast<size_t>(first.text.length)) + ":0,std,count=7,rrc=10\n");
    EXPECT_EQ(run.descriptor, pdf417_descriptor(4, 10, 8));
    EXPECT_EQ(run.marks, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

    // All ten rows decode; the matrix is the symbol's.
    const stitch_run full = stitch(rows_of(z, all_rows(10)));
    EXPECT_EQ(full.result, 0);
    // Text compaction fits at most two characters per codeword, so the text must be a prefix of
    // twice the data codewords (the length descriptor excluded) in 'Q's.
    EXPECT_EQ(full.text, std::string(static_cast<size_t>(z.codewords[0] - 1) * 2, 'Q').substr(0, full.text.size()));
    EXPECT_EQ(full.text.find_first_not_of('Q'), std::string::npos);
    std::vector<int32_t> matrix;
    for (int r = 0; r < 10; ++r) {
        const std::vector<int32_t> row = expected_standard_row(z, r);
        matrix.insert(matrix.end(), row.begin(), row.end());
    }
    // The stitched matrix is the ten clean row records laid end to end, START and STOP entries
    // included.
    EXPECT_EQ(full.matrix, matrix);
}

TEST(Pdf417Stitcher, IncompleteRowIndicatorsGiveTheDiagnosticLine)
{
    // Rows 0, 3 and 6 are all cluster 0: their indicators tell rows part A
    // and the columns, never rows part B or the level.
    const zint_stacked z = symbol_of_rows(2, 4, 10);
    // The text already in the average ("old text") is replaced by the diagnostic line, and the
    // descriptor becomes 0.
    const stitch_run run = stitch(rows_of(z, {0, 3, 6}), {}, "old text");
    EXPECT_EQ(run.result, 2);
    EXPECT_EQ(run.text, "std,count:3,r0:1,r3:0,c:1,s:0");
    EXPECT_EQ(run.rows, 1);
    EXPECT_EQ(run.marks, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(run.descriptor, 0);
}

TEST(Pdf417Stitcher, ASizeBeyondTheSymbologysLimitsIsNotStitched)
{
    // Indicators that vote 30 columns by 40 rows: 1200 codewords.
    const auto row = [](int cluster, int left, int right) {
        return std::vector<int32_t>{ENTRY_START, make_codeword_entry(left, cluster), make_codeword_entry(7, cluster),
                                    make_codeword_entry(right, cluster), ENTRY_STOP};
    };
    // The indicators trace as follows. Row 0's left 13 gives (rows-1)/3 = 13, so 40 rows, and its
    // right 29 gives 30 columns. Row 1's left 6 gives level 2 with (rows-1)%3 = 0. Row 2 repeats
    // the same values.
    const stitch_run run = stitch({row(0, 13, 29), row(3, 6, 13), row(6, 29, 6)}, {}, "old text");
    EXPECT_EQ(run.result, 2);
    // An oversize vote leaves the average untouched: the old text and the 12345 sentinel both
    // remain.
    EXPECT_EQ(run.text, "old text");
    EXPECT_EQ(run.descriptor, 12345);
}

TEST(Pdf417Stitcher, ATiedCellIsAnErasureThatCorrectionRestores)
{
    // Level 3 gives 16 EC codewords; each row record has 7 entries (START, two indicators, three
    // codewords, STOP).
    const zint_stacked z = symbol_of_rows(3, 3, 8);
    ASSERT_EQ(z.rows, 8);
    std::vector<std::vector<int32_t>> records = rows_of(z, all_rows(8));
    std::vector<int32_t> misread = records[2];
    // Entry 3 of the row 2 record is data column 1. Adding 1 mod 900 keeps the wrong codeword in
    // range while keeping the right cluster.
    misread[3] = make_codeword_entry((entry_codeword(misread[3]) + 1) % 900, entry_cluster(misread[3]));
    records.push_back(misread);
    const stitch_run run = stitch(records);
    EXPECT_EQ(run.result, 0);
    // One clean vote against one misread ties, so the cell at row 2 × 7 entries + 3 is left
    // unread. Error correction still restores an all-'Q' text.
    EXPECT_EQ(run.matrix[static_cast<size_t>(2 * 7 + 3)], ENTRY_UNREAD);
    EXPECT_EQ(run.text.find_first_not_of('Q'), std::string::npos);
    EXPECT_FALSE(run.text.empty());
    // The heavier reading wins the cell.
    const stitch_run weighted = stitch(records, {1, 1, 3, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(weighted.matrix[static_cast<size_t>(2 * 7 + 3)], records[2][3]);
}

// A MicroPDF417 symbol's row records.
std::vector<std::vector<int32_t>> micro_rows(const zint_stacked &z, int from, int to)
{
    std::vector<std::vector<int32_t>> records;
    // The rows run from `from` up to but not including `to`.
    for (int r = from; r < to; ++r)
        records.push_back(expected_micro_row(z, r));
    return records;
}

TEST(Pdf417Stitcher, MicroRowsTiesAndTooFewGroups)
{
    zint_options o;
    o.option_2 = 2;
    const zint_stacked z = zint_encode_stacked(BARCODE_MICROPDF417, "MICRO STITCH", o);
    ASSERT_TRUE(z.error.empty());
    const int size = micro_size_of(z);
    ASSERT_GE(size, 0);
    const symbol_shape s = shape_of(micropdf417_sizes[size]);

    std::vector<std::vector<int32_t>> records = micro_rows(z, 0, z.rows);
    std::vector<int32_t> misread = records[1];
    // With two columns a micro record is left RAP, two codewords, right RAP, so entry 1 is the
    // first codeword.
    misread[1] = make_codeword_entry((entry_codeword(misread[1]) + 5) % 900, entry_cluster(misread[1]));
    records.push_back(misread);
    const stitch_run run = stitch(records);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.rows, z.rows);
    EXPECT_EQ(run.descriptor, micropdf417_sizes[size]);
    // Unlike the standard tie above, a tied micro cell reads ENTRY_NO_VOTE.
    EXPECT_EQ(run.matrix[static_cast<size_t>(s.entries + 1)], ENTRY_NO_VOTE);
    EXPECT_EQ(run.text, "MICRO STITCH");
    EXPECT_EQ(run.marks[0], s.first_rap);

    const stitch_run few = stitch(micro_rows(z, 0, z.rows - 1));
    EXPECT_EQ(few.result, 0);
    EXPECT_EQ(few.descriptor, 0);
    view_holder first(expected_micro_row(z, 0));
    pdf417_dump_codewords(&first.text, &first.chars);
    char line[64];
    // For an eight-row symbol this line reads ":0,micro,count=7,rrc=8".
    std::snprintf(line, sizeof line, ":0,micro,count=%d,rrc=%d\n", z.rows - 1, z.rows);
    EXPECT_EQ(few.text, std::string(first.text.bytes, static_cast<size_t>(first.text.length)) + line);

    // Rows of another length outvote nothing they do not agree on.
    std::vector<std::vector<int32_t>> mixed = micro_rows(z, 0, 3);
    // These three records have three entries each, shorter than the symbol's rows, and the stitch
    // returns 4.
    mixed.push_back({make_rap_entry(1, 1), 5, make_rap_entry(9, 1)});
    mixed.push_back({make_rap_entry(2, 1), 5, make_rap_entry(10, 1)});
    mixed.push_back({make_rap_entry(3, 1), 5, make_rap_entry(11, 1)});
    EXPECT_EQ(stitch(mixed).result, 4);
}

TEST(Pdf417Stitcher, FormatDecodesAStitchedMatrixAndLeavesAScanRowAlone)
{
    const zint_stacked z = symbol_of_rows(2, 4, 10);
    const stitch_run full = stitch(rows_of(z, all_rows(10)));
    view_holder matrix(full.matrix);
    // pdf417_format reads the descriptor from tag2, so it is copied over before the call.
    matrix.chars.tag2 = full.descriptor;
    EXPECT_EQ(pdf417_format(&matrix.text, &matrix.chars), 0);
    EXPECT_EQ(std::string(matrix.text.bytes, static_cast<size_t>(matrix.text.length)), full.text);

    view_holder row(expected_standard_row(z, 4));
    row.chars.tag2 = full.descriptor;
    // A single scanned row record gets format result 0 and keeps its existing text unchanged.
    chararray_appendf(&row.text, "row text");
    EXPECT_EQ(pdf417_format(&row.text, &row.chars), 0);
    EXPECT_EQ(std::string(row.text.bytes, static_cast<size_t>(row.text.length)), "row text");
}

}  // namespace

namespace {

TEST_F(Pdf417Stitch, QualityFiguresPlaceEachScanByItsRow)
{
    // Eight rows of 3 columns with 16 error-correction codewords; row 5 is
    // never read, rows 1 and 2 are read twice, in no order.
    const zint_stacked z = symbol_of_rows(3, 3, 8);
    ASSERT_EQ(z.rows, 8);
    // Row 5 is never planned, rows 1 and 2 appear twice, and rows 0, 4 and one read of 2 run
    // backwards.
    const std::vector<scan_plan> plans{{2}, {7}, {1}, {0, true}, {6}, {2, true}, {3}, {1}, {4, true}};
    const polyscan *store = scan_all(z, BARCODE_PDF417, plans);
    EXPECT_EQ(text_of(store->views[0]).find_first_not_of('Q'), std::string::npos);
    EXPECT_EQ(store->pdf417_rows, 8);
    const pdf417_quality &q = *store->pdf417;
    // Seven of the eight rows were read, so the yield is 7/8.
    EXPECT_FLOAT_EQ(q.codeword_yield, 7.0f / 8);
    // Three erasures of row 5 against a capacity of 13.
    EXPECT_FLOAT_EQ(q.unused_ec, 10.0f / 13);
    // 16 EC codewords means level 3, since 2 << 3 = 16.
    EXPECT_EQ(q.ec_level, 3);
    EXPECT_EQ(q.recommended_ec_level, 2);
}

}  // namespace
