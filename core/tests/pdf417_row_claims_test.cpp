// Single MicroPDF417 rows scanned with the linear decoders enabled: rows
// in which the EAN/UPC decoder found a UPC-E whose parity pattern gives no
// check digit. Such a reading must not pass the check-digit tests (the
// UPC-E quiet-zone rule, or the check digit when it is enforced), so the
// row is left to PDF417 and reads as the codewords libzint put there.
#include "pdf417_support.h"

#include "core.h"
#include "decoders.h"
#include "scan_support.h"

#include <gtest/gtest.h>

using namespace kestrel;
using namespace pdf417_support;

namespace {

struct row_case {
    const char *data;
    int columns;
    int row;
    bool reversed;
    double samples_per_module;
    double phase;           // of the symbol's first edge, in samples
    bool narrow_quiet_zone; // the UPC-E found had a quiet zone of four modules or less
};

// Each of these read as "UPC-E" text ending in the byte 0xFF before the
// check digit of such a reading was computed from its data digits.
const row_case upce_rows[] = {
    {"4163736850016274596961891056243", 3, 2, true, 5.3, 0.88, true},
    {"7696397245104466943798756432258919582709527247562764", 3, 14, true, 5.3, 0.88, true},
    {"78067307327530331186370944335805", 3, 1, true, 5.3, 0.72, true},
    {"h*v_rRl4RZO)v~yshq'zyP_8", 4, 2, true, 5.3, 0.17, false},
    {">d*$.Nq4bp$^^ PJNti>DQ2b]vmtA=YI[_$$h~B(pupV^*2}N", 2, 21, false, 3.9, 0.98, true},
    {"utm3*F$yW\"wk$U*", 3, 9, false, 5.3, 0.30, true},
    {"[_#$'LTg6v1cXLT]Eh0.[h'M;y!$", 3, 18, true, 5.3, 0.88, true},
    {"QvRD^*i?L,\\zy|`.9m85^BvoKfEw-/kqG~a?L5;UEF`7~Hv^p09x+o9g`#", 1, 18, true, 2.5, 0.92, true},
    {"10410459533114288808046685444508373406750740010982774648", 3, 6, false, 5.3, 0.98, false},
};

// The reader's samples of one row, X = samples_per_module samples of
// 82.5 um through a 100 um spot, ten modules of quiet zone each side.
std::vector<uint8_t> row_scan(const qv::render::Symbol &symbol, const row_case &c)
{
    return pdf417_support::row_samples(symbol, {.row = c.row, .reversed = c.reversed}, c.samples_per_module, c.phase);
}

class Pdf417RowClaims : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(scan_support::start_core(), 0);
        ASSERT_EQ(tessera_scanupto(1), 1);
        engine().settings.general.minbars = 20;   // one-column MicroPDF417 rows have 21 elements
    }

    static void enable_only(std::initializer_list<int> symbologies)
    {
        for (int s = 0; s < MAXSYMB; ++s)
            engine().settings.symbology[s].enable_flags &= static_cast<uint8_t>(~SYMB_ENABLED);
        for (const int s : symbologies)
            engine().settings.symbology[s].enable_flags |= SYMB_ENABLED;
    }

    void expect_pdf417_row(const row_case &c)
    {
        zint_options o;
        o.option_2 = c.columns;
        const zint_stacked z = zint_encode_stacked(BARCODE_MICROPDF417, c.data, o);
        ASSERT_TRUE(z.error.empty()) << z.error;
        ASSERT_LT(c.row, z.rows);
        tessera_clear();
        tessera_thaw();
        ASSERT_EQ(scan_support::scan(row_scan(as_symbol(z, BARCODE_MICROPDF417), c)), 0);
        const polyscan *store = tessera_data();
        ASSERT_GT(store->count, 0);
        const scan_decode *decode = store->slots[store->count - 1].decode;
        ASSERT_EQ(decode->symbology, SYMB_PDF417) << "read as \"" << scan_support::text_of(decode) << "\"";
        EXPECT_EQ(record_of(decode->chars), expected_micro_row(z, c.row));
    }
};

}  // namespace

// Default settings (check digits not enforced): the UPC-E quiet-zone rule
// alone must turn the reading down where a quiet zone is narrow.
TEST_F(Pdf417RowClaims, AUpcEWithoutCheckDigitAndANarrowQuietZoneIsNotRead)
{
    enable_only({SYMB_EAN, SYMB_PDF417});
    for (const row_case &c : upce_rows) {
        if (!c.narrow_quiet_zone)
            continue;
        SCOPED_TRACE(testing::Message() << c.data << ", row " << c.row << (c.reversed ? " reversed" : ""));
        expect_pdf417_row(c);
    }
}

// Every decoder on and every check character enforced, as when Code 128
// turns such a row down for its check character and EAN/UPC comes next.
TEST_F(Pdf417RowClaims, AUpcEWithoutCheckDigitFailsAnEnforcedCheck)
{
    for (int s = 0; s < MAXSYMB; ++s)
        engine().settings.symbology[s].cdmthd[0] = 1;
    for (const row_case &c : upce_rows) {
        SCOPED_TRACE(testing::Message() << c.data << ", row " << c.row << (c.reversed ? " reversed" : ""));
        expect_pdf417_row(c);
    }
}
