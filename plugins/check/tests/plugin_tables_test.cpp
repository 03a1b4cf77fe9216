// Each plug-in's table through its built ".qmx", called as a host calls it.
#include "check_cases.h"
#include "qmx_loader.h"
#include "test_symbols.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using checkcases::Case;

using scan_support::printable;

// Loads each named plug-in once and keeps it in a function-local map for the rest of the run, so
// instances naming the same plug-in share one library; the map owns every library until exit.
const qmxtest::QmxLibrary &library(const std::string &name)
{
    static std::map<std::string, std::unique_ptr<qmxtest::QmxLibrary>> loaded;
    auto &slot = loaded[name];
    if (!slot)
        slot = std::make_unique<qmxtest::QmxLibrary>(name);
    return *slot;
}

class PluginTable : public ::testing::TestWithParam<checkcases::PluginCases> {};

TEST_P(PluginTable, AnswersEveryCaseByteForByte)
{
    const auto &table = GetParam();
    const auto &plugin = library(table.plugin);
    EXPECT_TRUE(plugin.has_classic());
    EXPECT_FALSE(plugin.has_extended()) << "check plug-ins export only the classic entry";
    EXPECT_FALSE(plugin.has_configure()) << "check plug-ins keep no settings";
    for (const Case &c : table.cases) {
        SCOPED_TRACE(std::string(table.plugin) + " symbology " + std::to_string(c.symbology) + " data \"" +
                     printable(c.data) + "\"");
        // Every case gets the same host texts and display 0, so an expected text equal to the
        // host's text means the plug-in left that text alone.
        const qmxtest::Call call =
            plugin.classic(c.symbology, c.data, checkcases::kHostDescription, checkcases::kHostOutput, 0);
        EXPECT_EQ(call.result, c.result);
        EXPECT_EQ(printable(call.description), printable(c.description));
        EXPECT_EQ(printable(call.output), printable(c.output));
    }
}

// Each instance is named after its plug-in, so the table plug-in names must be distinct and valid
// as gtest names.
INSTANTIATE_TEST_SUITE_P(CheckPlugins, PluginTable, ::testing::ValuesIn(checkcases::all_tables()),
                         [](const auto &info) { return std::string(info.param.plugin); });

} // namespace
