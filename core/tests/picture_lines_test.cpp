// Scan lines cut from photos of printed symbols (data/lines): blurred,
// glaring, 1.4 to 3.3 samples a module, each once read as other data than
// its symbol carries. Fed in both directions as a reader feeds a scan, a
// line may give its symbol's data or nothing, never other data; the line
// through a short symbol that is one still reads.
#include "linear_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace linear;

namespace {

std::vector<uint8_t> line_samples(const std::string &name)
{
    std::ifstream in(std::string(KESTREL_SOURCE_DIR) + "/tests/data/lines/" + name);
    std::vector<uint8_t> samples;
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream values(text);
        int v;
        while (values >> v)
            samples.push_back(static_cast<uint8_t>(v));
    }
    return samples;
}

struct picture_line {
    const char *file;
    int symbology;  // of the symbol the line crosses
    const char *text;
    bool must_read;  // false: its symbol or nothing
};

TEST(PictureLines, GiveTheirSymbolsDataOrNothing)
{
    const std::vector<picture_line> lines = {
        {"ean13-1_25_row184.txt", SYMB_EAN, "9780140013993", false},
        {"upca-3_16_row119.txt", SYMB_EAN, "0854818000116", false},
        {"upca-2_07_row64.txt", SYMB_EAN, "0890444000335", false},
        {"code39-3_10_row48.txt", SYMB_C39, "001EC94767E0", false},
        {"code39-3_10_row58.txt", SYMB_C39, "001EC94767E0", false},
        {"ean13-extension-1_33_row40.txt", SYMB_EAN, "9781558604971 90000", false},
        {"code128-2_37_row80.txt", SYMB_ITF, "9004", true},
    };
    start_core();
    for (const picture_line &l : lines) {
        std::vector<uint8_t> samples = line_samples(l.file);
        ASSERT_GT(samples.size(), 100u) << l.file;
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(l.file) + (reversed ? " reversed" : ""));
            if (reversed)
                std::reverse(samples.begin(), samples.end());
            const scan_decode *decode = scan(samples);
            if (!decode) {
                EXPECT_FALSE(l.must_read);
                continue;
            }
            EXPECT_EQ(decode->symbology, l.symbology);
            EXPECT_EQ(printable(text_of(decode)), l.text);
        }
    }
}

}  // namespace
