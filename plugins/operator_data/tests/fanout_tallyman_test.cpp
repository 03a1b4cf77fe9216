// Fanout end to end: the built tallyman runs it through %runplugin% on a
// scan file, and Fanout runs the real check plug-ins of the program folder.
// The check plug-ins' own answers, run by tallyman beside it, are the
// oracle for what Fanout passes on.
#include "run_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

using namespace tmtest;

namespace {

void Settings(const Scratch &s, int rule)
{
    const std::string folder = s.path(".config/Qelvar/Verifier");
    std::filesystem::create_directories(folder);
    s.write(".config/Qelvar/Verifier/Fanout.ini",
            "[plugins]\r\nisbn=1\r\nMarne=1\r\nRebate=1\r\nTiber=0\r\n[logic]\r\nexe=" + std::to_string(rule)
                + "\r\n[misc]\r\ndesc=Pharma and books\r\n");
}

TEST(FanoutInTallyman, RunsTheTickedCheckPluginsUnderEachRule)
{
    struct Case {
        int rule;
        std::string output;  // "" for the isbn plug-in's own texts
        const char *result;
    };
    // In list order Marne and Rebate (not applicable to an EAN-13) come
    // before isbn (a pass for this ISBN).
    const Case cases[] = {
        {0, "", "1"},
        {1, "All plugins passed!", "1"},
        {2, "Plugin \"Marne\" is not applicable!", "-1"},
    };
    for (const Case &c : cases) {
        Scratch s;
        Settings(s, c.rule);
        const ChildRun run =
            runTallyman({"-t",
                         s.write("t.txt", "%runplugin isbn%\n%runplugin Fanout%\n"
                                          "%Plugin_Desc_Fanout%|%Plugin_Output_Fanout%|%Plugin_Return_Fanout%\n"
                                          "%Plugin_Desc_isbn%: %Plugin_Output_isbn%\n"),
                         s.fixture("ean.scn")},
                        s.dir());
        ASSERT_EQ(run.code, 0) << run.err;
        const size_t first = run.out.find("\r\n");
        ASSERT_NE(first, std::string::npos) << run.out;
        const std::string isbn = run.out.substr(first + 2, run.out.size() - first - 4);
        ASSERT_NE(isbn.find("ISBN"), std::string::npos) << run.out;
        const std::string expected = c.output.empty() ? isbn : c.output;
        EXPECT_EQ(run.out.substr(0, first), "Pharma and books|" + expected + "|" + c.result) << c.rule;
    }
}

// A lookup whose table cannot be read (a FIFO at its name) stops tallyman
// with 3 and the lookup's reason whether tallyman runs it directly or
// Fanout runs it: Fanout answers its host what the lookup answered it,
// instead of running on with every code "Not Found" and "No plugins
// passed!".
TEST(FanoutInTallyman, ALookupThatCannotReadItsTableStopsTheRunAsItDoesAlone)
{
    for (const char *plugin : {"lookup", "Fanout"}) {
        SCOPED_TRACE(plugin);
        Scratch s;
        const std::string table = s.path("items.csv");
        ASSERT_EQ(::mkfifo(table.c_str(), 0600), 0);
        s.write(".config/Qelvar/Verifier/lookup.ini", "[Database]\r\nLookupField=code\r\nTableName=items\r\n"
                                                       "LocalFileName="
                                                           + table + "\r\n[ProdFields]\r\nname=1\r\n");
        s.write(".config/Qelvar/Verifier/Fanout.ini", "[plugins]\r\nlookup=1\r\n[logic]\r\nexe=0\r\n");
        const ChildRun run =
            runTallyman({"-t", s.write("t.txt", std::string("%runplugin ") + plugin + "%%Plugin_Output_" + plugin + "%\n"),
                         s.fixture("ean.scn")},
                        s.dir());
        EXPECT_EQ(run.code, 3) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Cannot read file \"" + table + "\": not a regular file"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Plugin \"" + std::string(plugin) + "\" could not load its settings (1)!"),
                  std::string::npos)
            << run.err;
    }
}

}  // namespace
