// PDF417 and MicroPDF417 symbols that libzint encodes, scanned one row a
// scan through the core (some rows twice, some backwards, some scan lines
// drifting across two rows, in a shuffled order) and averaged: the average
// must hold exactly the encoded data, the row count and the descriptor.
#include "pdf417_support.h"

#include "core.h"
#include "scan_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace kestrel;
using namespace pdf417_support;

namespace {

class Pdf417Stitch : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(scan_support::start_core(), 0);
        for (int s = 0; s < MAXSYMB; ++s)
            if (s != SYMB_PDF417)
                kestrel::settings.symbology[s].enable_flags &= static_cast<uint8_t>(~SYMB_ENABLED);
        // A one-column MicroPDF417 row has 21 elements.
        kestrel::settings.general.minbars = 20;
    }

    // The scans of a symbol: every row once, then a row read twice or
    // backwards every few rows, and scan lines crossing into the next row.
    static std::vector<scan_plan> plans_for(const zint_stacked &z, bool micro, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::vector<scan_plan> plans;
        const bool can_reverse = !micro || z.columns > 1;
        for (int r = 0; r < z.rows; ++r) {
            plans.push_back({r, can_reverse && r % 3 == 1});
            if (r % 4 == 2)
                plans.push_back({r, can_reverse && r % 8 == 2});
            if (!micro && r % 5 == 3 && r + 1 < z.rows) {
                const int column = static_cast<int>(random() % static_cast<unsigned>(z.columns));
                plans.push_back({r, false, r + 1, 17 * (2 + column)});
            }
        }
        std::shuffle(plans.begin(), plans.end(), random);
        return plans;
    }

    // Scans every plan into an empty store; the store after the last
    // averaging.
    const polyscan *scan_all(const zint_stacked &z, int symbology, const std::vector<scan_plan> &plans)
    {
        tessera_clear();
        tessera_scanupto(static_cast<int>(plans.size()) + 1);
        const qv::render::Symbol symbol = as_symbol(z, symbology);
        for (const scan_plan &plan : plans) {
            tessera_thaw();
            EXPECT_EQ(scan_support::scan(row_samples(symbol, plan)), 0) << "row " << plan.row;
        }
        const polyscan *store = tessera_data();
        EXPECT_EQ(store->count, static_cast<int>(plans.size()));
        return store;
    }
};

std::string text_of(const scan_analysis &view) { return std::string(view.text->bytes, static_cast<size_t>(view.text->length)); }

std::string printable(const std::string &text)
{
    std::string out;
    for (const unsigned char c : text) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, c >= 32 && c < 127 ? "%c" : "\\x%02X", c);
        out += buffer;
    }
    return out;
}

struct pdf417_case {
    std::string name;
    std::string data;
    zint_options options;
    std::string prefix;   // what the decoded text carries before the data
};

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
    for (int level = 0; level <= 8; ++level) {
        const int k = level % 5;
        pdf417_case c;
        c.name = std::string(kinds[k]) + "_level" + std::to_string(level);
        c.data = datas[k];
        c.options.option_1 = level;
        c.options.option_2 = 1 + (level * 7) % 16;
        cases.push_back(c);
    }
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
    const zint_stacked z = zint_encode_stacked(BARCODE_PDF417, c.data, c.options);
    ASSERT_TRUE(z.error.empty()) << z.error;
    const polyscan *store = scan_all(z, BARCODE_PDF417, plans_for(z, false, 417));

    std::string expected = c.prefix + c.data;
    const int data_count = z.codewords[0];
    const auto macro = std::find(z.codewords.begin(), z.codewords.begin() + data_count, 928);
    if (macro != z.codewords.begin() + data_count)
        expected += "\x81" + std::string(static_cast<size_t>(z.codewords.begin() + data_count - macro - 1), '\xFF');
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
    EXPECT_EQ(store->pdf417->ec_level, level_of(z.ec));
    // Every scan carries the symbol's descriptor now.
    for (int i = 0; i < store->count; ++i)
        EXPECT_EQ(store->slots[i].decode->chars.tag2, average.chars->tag2);
}

INSTANTIATE_TEST_SUITE_P(Pdf417, Pdf417StitchOracle, testing::ValuesIn(pdf417_cases()),
                         [](const testing::TestParamInfo<pdf417_case> &info) { return info.param.name; });

// Data that takes libzint to each of the 34 MicroPDF417 sizes.
struct micro_case {
    int size;
    std::string data;
    int columns;
};

std::vector<micro_case> micro_cases()
{
    std::vector<micro_case> cases;
    std::vector<bool> found(34, false);
    for (int columns = 1; columns <= 4; ++columns)
        for (int n = 1; n <= 250; ++n) {
            std::string data;
            for (int i = 0; i < n; ++i)
                data += static_cast<char>(i % 3 == 0 ? 'A' + i % 26 : i % 3 == 1 ? '0' + i % 10 : 128 + i % 100);
            zint_options o;
            o.option_2 = columns;
            const zint_stacked z = zint_encode_stacked(BARCODE_MICROPDF417, data, o);
            if (!z.error.empty())
                break;
            const int size = micro_size_of(z);
            if (size >= 0 && !found[static_cast<size_t>(size)]) {
                found[static_cast<size_t>(size)] = true;
                cases.push_back({size, data, columns});
            }
        }
    std::sort(cases.begin(), cases.end(), [](const micro_case &a, const micro_case &b) { return a.size < b.size; });
    return cases;
}

class MicroPdf417StitchOracle : public Pdf417Stitch, public testing::WithParamInterface<micro_case> {};

TEST_P(MicroPdf417StitchOracle, AveragedRowsDecodeToWhatWasEncoded)
{
    const micro_case &c = GetParam();
    zint_options o;
    o.option_2 = c.columns;
    const zint_stacked z = zint_encode_stacked(BARCODE_MICROPDF417, c.data, o);
    ASSERT_TRUE(z.error.empty()) << z.error;
    ASSERT_EQ(micro_size_of(z), c.size);
    const polyscan *store = scan_all(z, BARCODE_MICROPDF417, plans_for(z, true, 24728));

    const scan_analysis &average = store->views[0];
    EXPECT_EQ(printable(text_of(average)), printable(c.data));
    EXPECT_EQ(average.text->tag, 0);
    EXPECT_EQ(average.chars->tag2, micropdf417_sizes[c.size]);
    EXPECT_EQ(store->pdf417_rows, z.rows);
    EXPECT_FLOAT_EQ(store->pdf417->codeword_yield, 1.0f);
    EXPECT_FLOAT_EQ(store->pdf417->unused_ec, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(AllSizes, MicroPdf417StitchOracle, testing::ValuesIn(micro_cases()),
                         [](const testing::TestParamInfo<micro_case> &info) {
                             return "size" + std::to_string(info.param.size);
                         });

}  // namespace
