// From the printed symbol to the plug-in's verdict: libzint encodes the
// symbol, the renderer draws it as a reader samples it, the core decodes
// and averages the scan, and the averaged view's symbology and text go
// through the core's plug-in host to the check plug-ins of the program
// folder. What each plug-in must answer is taken from its case table, so
// the decoded text has to be exactly the data form the plug-ins are
// written for (add-ons after a blank, check characters kept).
#include "check_cases.h"
#include "scan_support.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <string>
#include <vector>

using namespace scan_support;

namespace {

struct symbol_case {
    const char *name;
    int zint_symbology;             // BARCODE_*
    std::string data;               // as libzint takes it
    int option_2;                   // libzint option_2 (add-on gap, MSI check)
    int symbology;                  // what the core must decode it as
    std::string text;               // and the text it must decode to
    std::vector<const char *> checked;    // plug-ins that check it, answering as their table says
    std::vector<const char *> ignored;    // plug-ins that must leave it alone
};

void PrintTo(const symbol_case &c, std::ostream *out)
{
    *out << zint_name(c.zint_symbology) << ' ' << scan_support::quoted(c.data);
    if (c.option_2)
        *out << " option_2 " << c.option_2;
}

std::vector<symbol_case> all_cases()
{
    // A 9-module add-on gap, well within the EAN gap limits.
    constexpr int gap = 9;
    return {
        // ISBN: hyphenated by the group ranges, price add-on read.
        {"Isbn978", BARCODE_EANX, "978030640615", 0, SYMB_EAN, "9780306406157", {"isbn"}, {"Rebate", "Serilon"}},
        {"Isbn979", BARCODE_EANX, "979100000000", 0, SYMB_EAN, "9791000000008", {"isbn"}, {"Rebate"}},
        {"IsbnPriceUsd", BARCODE_EANX, "978000000000+51995", gap, SYMB_EAN, "9780000000002 51995", {"isbn"},
         {"Rebate"}},
        {"IsbnPriceZero", BARCODE_EANX, "978000000000+50000", gap, SYMB_EAN, "9780000000002 50000", {"isbn"}, {}},
        {"IsbnPriceOldPound", BARCODE_EANX, "978000000000+01234", gap, SYMB_EAN, "9780000000002 01234", {"isbn"},
         {}},
        // ISSN: a serial's EAN-13; Serilon reads only the Code 128 SICI.
        {"Issn", BARCODE_EANX, "977031784700", 0, SYMB_EAN, "9770317847001", {"isbn"}, {"Serilon", "Rebate"}},
        {"IssnIssueAddon", BARCODE_EANX, "977031784700+12", gap, SYMB_EAN, "9770317847001 12", {"isbn"},
         {"Serilon"}},
        {"IssnAddon5", BARCODE_EANX, "977031784700+12345", gap, SYMB_EAN, "9770317847001 12345", {"isbn"}, {}},
        {"SiciCode128", BARCODE_CODE128, "031784719011995000150211231", 0, SYMB_C128, "031784719011995000150211231",
         {"Serilon"}, {"isbn", "Rebate"}},
        {"SiciCode128NoEnumeration", BARCODE_CODE128, "03178471951200101", 0, SYMB_C128, "03178471951200101",
         {"Serilon"}, {}},
        // Euro coupons: the face value by prefix; the add-on is not read.
        {"Coupon981", BARCODE_EANX, "981123456005", 0, SYMB_EAN, "9811234560052", {"Rebate"}, {"isbn"}},
        {"Coupon983", BARCODE_EANX, "983123456345", 0, SYMB_EAN, "9831234563457", {"Rebate"}, {}},
        {"Coupon984", BARCODE_EANX, "984123456012", 0, SYMB_EAN, "9841234560127", {"Rebate"}, {"isbn"}},
        {"Coupon981Addon", BARCODE_EANX, "981123456005+12345", gap, SYMB_EAN, "9811234560052 12345", {"Rebate"},
         {}},
        // Italian pharmaceutical code: libzint's Code 32 is read as the Code
        // 39 of its six base-32 characters, which Tiber turns back into the
        // nine digits.
        {"Code32", BARCODE_CODE32, "00030705", 0, SYMB_C39, "009CVD", {"Tiber"}, {"Scheldt"}},
        {"Code32Zero", BARCODE_CODE32, "00000000", 0, SYMB_C39, "000000", {"Tiber"}, {}},
        {"Code39WrongPharmaCheck", BARCODE_CODE39, "009CVF", 0, SYMB_C39, "009CVF", {"Tiber"}, {}},
        // Belgian pharmaceutical code: MSI with its modulo-10 check digit,
        // which Scheldt checks as the seventh digit.
        {"MsiMod10", BARCODE_MSI_PLESSEY, "123456", 1, SYMB_MSI, "1234566", {"Scheldt"}, {"Tiber"}},
        {"MsiMod10Zero", BARCODE_MSI_PLESSEY, "000000", 1, SYMB_MSI, "0000000", {"Scheldt"}, {}},
        {"MsiMod10Other", BARCODE_MSI_PLESSEY, "987654", 1, SYMB_MSI, "9876541", {"Scheldt"}, {}},
        // An MSI printed without its MOD 10 digit ("1234567", option 0) no
        // longer reaches the plug-ins: the core refuses a symbol whose
        // mandatory check fails. Scheldt's check-digit error message is
        // tested on the plug-in itself (logic and window tests).
    };
}

// Coupons whose table data carries no valid EAN check digit (Rebate does
// not read it, a printed symbol always has it): the same answers for the
// digits a symbol can hold.
const std::vector<checkcases::PluginCases> &printable_cases()
{
    static const std::vector<checkcases::PluginCases> cases = {
        {"Rebate",
         {
             {SYMB_EAN, "9841234560127", 1, "Euro Coupon Code", "1234 56 \x80Reserved for future use"},
             {SYMB_EAN, "9811234560052 12345", 1, "Euro Coupon Code", "1234 56 \x80" "0.50"},
         }},
    };
    return cases;
}

const checkcases::Case *expected_case(const char *plugin, int symbology, const std::string &data)
{
    for (const auto *tables : {&checkcases::all_tables(), &printable_cases()})
        for (const auto &table : *tables)
            if (std::string(table.plugin) == plugin)
                for (const auto &c : table.cases)
                    if (c.symbology == symbology && c.data == data)
                        return &c;
    return nullptr;
}

class EndToEnd : public testing::TestWithParam<symbol_case> {};

TEST_P(EndToEnd, AveragedScanGivesThePluginsTheirExpectedResult)
{
    const symbol_case &c = GetParam();
    const qv::render::Symbol symbol = encode(c.zint_symbology, c.data, {.option_2 = c.option_2});

    ASSERT_EQ(start_core(), 0);
    // The host keeps a scan the core could not decode, so that its view
    // shows whether the symbology is read at all.
    answers.failed = 1;
    ASSERT_EQ(tessera_thaw(), 0);
    const int scanned = scan(render(run_lengths(symbol.rows.back().modules), scan_params{}));
    const polyscan *store = tessera_data();
    ASSERT_EQ(store->count, 1);
    EXPECT_EQ(calls.averaged, 1);
    const scan_analysis &view = store->views[0];
    const int symbology = *view.symbology;
    ASSERT_EQ(scanned, 0);
    ASSERT_EQ(symbology, c.symbology);
    const std::string text(view.text->bytes, view.text->bytes + view.text->length);
    ASSERT_EQ(text, c.text) << "libzint's text: " << symbol.text;

    const std::string settings = ::testing::TempDir() + "/";
    ASSERT_EQ(tessera_plugins_init(QMX_PROGRAM_DIR, 1, settings.c_str()), 0);
    for (const char *plugin : c.checked) {
        SCOPED_TRACE(plugin);
        const checkcases::Case *expected = expected_case(plugin, symbology, text);
        ASSERT_NE(expected, nullptr) << "no expectation for this symbol";
        const char *description = checkcases::kHostDescription.c_str();
        const char *output = checkcases::kHostOutput.c_str();
        EXPECT_EQ(tessera_plugin_run(plugin, text.c_str(), &description, &output, symbology, 0), expected->result);
        ASSERT_NE(description, nullptr);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(std::string(description), expected->description);
        EXPECT_EQ(std::string(output), expected->output);
    }
    for (const char *plugin : c.ignored) {
        SCOPED_TRACE(plugin);
        const char *description = checkcases::kHostDescription.c_str();
        const char *output = checkcases::kHostOutput.c_str();
        EXPECT_EQ(tessera_plugin_run(plugin, text.c_str(), &description, &output, symbology, 0), 0);
        EXPECT_EQ(description, checkcases::kHostDescription.c_str());
        EXPECT_EQ(output, checkcases::kHostOutput.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Symbols, EndToEnd, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<symbol_case> &info) { return info.param.name; });

}  // namespace
