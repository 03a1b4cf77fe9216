// The case tables through the core's plug-in host, as the report generator
// and the scan file tools run plug-ins.
#include "check_cases.h"

#include "kestrel.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(CoreHost, RunsEveryCheckPluginTable)
{
    const std::string settings = ::testing::TempDir() + "/";
    ASSERT_EQ(tessera_plugins_init(QMX_PROGRAM_DIR, 1, settings.c_str()), 0);
    for (const auto &table : checkcases::all_tables()) {
        for (const auto &c : table.cases) {
            SCOPED_TRACE(std::string(table.plugin) + " symbology " + std::to_string(c.symbology) + " data \"" +
                         c.data + "\"");
            const char *description = checkcases::kHostDescription.c_str();
            const char *output = checkcases::kHostOutput.c_str();
            const int result = tessera_plugin_run(table.plugin, c.data.c_str(), &description, &output, c.symbology, 0);
            EXPECT_EQ(result, c.result);
            if (result == 0) {
                // The host hands back nothing for a symbol a plug-in does not check.
                EXPECT_EQ(description, checkcases::kHostDescription.c_str());
                EXPECT_EQ(output, checkcases::kHostOutput.c_str());
            } else {
                ASSERT_NE(description, nullptr);
                ASSERT_NE(output, nullptr);
                EXPECT_EQ(std::string(description), c.description);
                EXPECT_EQ(std::string(output), c.output);
            }
        }
    }
}

TEST(CoreHost, LoadsACheckPluginByNameOnFirstRun)
{
    // Without loading the folder first: the run loads the plug-in itself.
    const std::string settings = ::testing::TempDir() + "/";
    ASSERT_EQ(tessera_plugins_init(QMX_PROGRAM_DIR, 0, settings.c_str()), 0);
    const char *description = "";
    const char *output = "";
    EXPECT_EQ(tessera_plugin_run("REBATE", "9811234560123", &description, &output, 0, 0), 1);
    EXPECT_STREQ(description, "Euro Coupon Code");
    EXPECT_STREQ(output, "1234 56 \x80" "1.20");
}

} // namespace
