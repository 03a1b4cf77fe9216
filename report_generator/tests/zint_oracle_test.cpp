// End to end from a printed symbol: libzint encodes it, the core reads the
// drawn scan and stores it, and tallyman's report of the stored scan must
// name the symbology and carry exactly the digits that were encoded.
#include "run_support.h"
#include "scan_support.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <cctype>
#include <sstream>
#include <string>

using namespace scan_support;
using namespace tmtest;

namespace {

struct OracleCase {
    const char *data;   // 12 digits; libzint adds the check digit
    const char *addon;  // "", 2 or 5 digits
    const char *symbology;
    int elements;  // the decode's element count less one
};

void PrintTo(const OracleCase &c, std::ostream *out)
{
    *out << c.symbology << ' ' << c.data << (*c.addon ? "+" : "") << c.addon;
}

// The digits of the structure items ("9a", "0b" ...), in order.
std::string DigitsOf(const std::string &encodation)
{
    std::string digits;
    std::istringstream items(encodation);
    std::string item;
    while (items >> item)
        if (item.size() == 2 && std::isdigit(static_cast<unsigned char>(item[0])) && std::isalpha(static_cast<unsigned char>(item[1])))
            digits += item[0];
    return digits;
}

class ZintOracle : public testing::TestWithParam<OracleCase> {};

}  // namespace

TEST_P(ZintOracle, ReportCarriesWhatWasEncoded)
{
    const OracleCase &c = GetParam();
    const std::string addon = c.addon;
    const std::string data = addon.empty() ? std::string(c.data) : std::string(c.data) + "+" + addon;
    const encoded symbol = encode_row(BARCODE_EANX, data, addon.empty() ? 0 : 9);
    ASSERT_FALSE(symbol.modules.empty()) << symbol.error;
    const std::string main = symbol.text.substr(0, symbol.text.find('+'));
    ASSERT_EQ(main.size(), 13u);

    ASSERT_EQ(start_core(), 0);
    ASSERT_EQ(tessera_thaw(), 0);
    for (int pass = 0; pass < 3; ++pass) {
        scan_params options;
        options.reversed = pass == 1;
        options.start = 300 + 40 * pass;
        ASSERT_EQ(scan(render(run_lengths(symbol.modules), options)), 0);
        ASSERT_EQ(tessera_thaw(), 0);
    }
    const polyscan *store = tessera_data();
    ASSERT_GE(store->count, 1);
    // Symbology names the reference scan, which the averaging chooses; a
    // store without one has no name to give.
    const bool referenced = store->reference >= 0 && store->reference < store->count;
    const std::string symbology = referenced ? c.symbology : "Not decoded";
    Scratch s;
    const std::string file = s.path("symbol.scn");
    ASSERT_EQ(tessera_save(file.c_str(), 0, nullptr), 0);

    const ChildRun run = runTallyman({"-c", testIni(), "-t",
                                      s.write("t.txt", "%beginscans%%Symbology%|%NumElements_n%|%Encodation_n%|%StructureOK_n%\n%endscans%"),
                                      file},
                                     s.dir());
    ASSERT_EQ(run.code, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    int scans = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line == "\r")
            continue;
        ++scans;
        const size_t bar = line.find('|');
        const size_t elements = line.find('|', bar + 1);
        EXPECT_EQ(line.substr(0, bar), symbology) << line;
        EXPECT_EQ(line.substr(bar + 1, elements - bar - 1), std::to_string(c.elements)) << line;
        const std::string encodation = line.substr(elements + 1, line.rfind('|') - elements - 1);
        EXPECT_EQ(DigitsOf(encodation), main.substr(1) + addon) << encodation;
        EXPECT_EQ(line.substr(line.rfind('|') + 1), "True\r") << line;
    }
    EXPECT_EQ(scans, store->count);

    // Loaded with the program's own decode settings the scans are averaged
    // again: the combined view carries the decoded text.
    const ChildRun averaged = runTallyman({"-t", s.write("a.txt", "%Code%|%Symbology%|%CDOK%\n"), file}, s.dir());
    ASSERT_EQ(averaged.code, 0) << averaged.err;
    EXPECT_EQ(averaged.out, main + (addon.empty() ? "" : " " + addon) + "|" + c.symbology + "|True\r\n");
}

INSTANTIATE_TEST_SUITE_P(Symbols, ZintOracle,
                         testing::Values(OracleCase{"978030640615", "", "EAN-13", 59},
                                         OracleCase{"036000291452", "", "UPC-A", 59},
                                         OracleCase{"590123412345", "54321", "EAN-13+5", 91},
                                         OracleCase{"400638133393", "12", "EAN-13+2", 73}),
                         [](const testing::TestParamInfo<OracleCase> &info) {
                             // A name of digits alone would read as the case's index.
                             return name_part(std::string(info.param.symbology) + " " + info.param.data + " "
                                              + info.param.addon);
                         });
