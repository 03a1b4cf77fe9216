// Fanout end to end: the built tallyman runs it through %runplugin% on a
// scan file, and Fanout runs the real check plug-ins of the program folder.
// The check plug-ins' own answers, run by tallyman beside it, are the
// oracle for what Fanout passes on.
#include "run_support.h"

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
