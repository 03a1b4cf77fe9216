// Digit strings of every length from 0 to 64 (and arbitrary bytes) through
// every check plug-in, each in a buffer of exactly its size: nothing may be
// read beyond the data (AddressSanitizer builds stop there), no call may
// fail to answer, and a 0 leaves the host's texts alone (isbn aside, which
// empties both for data that is no book or serial number).
#include "qmx_loader.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct Target {
    const char *plugin;
    std::vector<int> symbologies;
    // Starts that lead deeper into the checks than random digits would.
    std::vector<std::string> prefixes;
};

void PrintTo(const Target &target, std::ostream *os)
{
    *os << target.plugin << " with symbologies";
    for (const int symbology : target.symbologies)
        *os << ' ' << symbology;
}

const std::vector<Target> &targets()
{
    static const std::vector<Target> all = {
        {"Rebate", {0, 4}, {"981", "982", "984"}},
        {"Serilon", {4, 1}, {"031784719", "0000006X9", "03178471901", "03178471950", "0317847190119950001"}},
        {"isbn", {0, 4}, {"978", "979", "977", "9786", "97899"}},
        {"vignette", {4, 1}, {"2", "6"}},
        {"Tiber", {1, 4}, {}},
        {"Marne", {1, 6}, {}},
        {"Scheldt", {6, 1}, {}},
    };
    return all;
}

class EveryLength : public ::testing::TestWithParam<Target> {};

TEST_P(EveryLength, DigitsAndBytesOfEveryLengthAreAnsweredWithinTheData)
{
    const Target &t = GetParam();
    const qmxtest::QmxLibrary plugin(t.plugin);
    std::mt19937 random(64);
    const std::string desc = "host description", out = "host output";
    for (size_t length = 0; length <= 64; ++length) {
        for (int round = 0; round < 40; ++round) {
            std::string data;
            if (round % 2 == 0 && !t.prefixes.empty())
                data = t.prefixes[random() % t.prefixes.size()].substr(0, length);
            const bool bytes = round % 5 == 4;
            while (data.size() < length)
                data += bytes ? static_cast<char>(random() % 256) : static_cast<char>('0' + random() % 10);
            for (int symbology : t.symbologies) {
                SCOPED_TRACE(std::string(t.plugin) + " symbology " + std::to_string(symbology) + " length " +
                             std::to_string(length));
                const qmxtest::Call call = plugin.classic(symbology, data, desc, out, 0);
                EXPECT_GE(call.result, -1);
                EXPECT_LE(call.result, 1);
                if (call.result == 0 && std::string(t.plugin) != "isbn") {
                    EXPECT_EQ(call.description, desc);
                    EXPECT_EQ(call.output, out);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CheckPlugins, EveryLength, ::testing::ValuesIn(targets()),
                         [](const auto &info) { return std::string(info.param.plugin); });

TEST(LongData, TextsAreCutTo255Characters)
{
    // An add-on of 240 digits makes an output beyond 255 characters.
    const qmxtest::QmxLibrary plugin("isbn");
    const qmxtest::Call call = plugin.classic(0, "9780000000002 " + std::string(240, '5'));
    EXPECT_EQ(call.result, -1);
    EXPECT_EQ(call.output.size(), 255u);
    EXPECT_EQ(call.output.substr(0, 18), "978-0-00-000000-2 ");
}

} // namespace
