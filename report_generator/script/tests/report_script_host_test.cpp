// The bridge between templates and scripts: the four routines, the cache of
// compiled scripts and the messages of failing scripts.
#include "report_script_host.h"
#include "script_fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvscript::testing {
namespace {

using Lines = std::vector<std::string>;

const std::string kTwoLines = "begin\r\n  TMWriteln('first');\r\n  TMWriteln('second');\r\nend.\r\n";

TEST(ReportScriptHost, WritelnEndsWithTheLineEndAsItIs)
{
    ScriptBench bench;
    EXPECT_EQ(bench.run(kTwoLines, "\n"), "first\nsecond\n");
    EXPECT_EQ(bench.run(kTwoLines, ""), "firstsecond");
    EXPECT_EQ(bench.run(kTwoLines, "<br>\r\n"), "first<br>\r\nsecond<br>\r\n");
    EXPECT_EQ(bench.run("begin\r\n  TMWrite('a');\r\n  TMWrite('b');\r\nend.\r\n", "\n"), "ab");
    EXPECT_TRUE(bench.errors.empty());
}

TEST(ReportScriptHost, TagsAreReadAndAddedWithoutReplacing)
{
    ScriptBench bench;
    bench.tags.set("Code", "5012345678900");
    const std::string script =
        "begin\r\n"
        "  TMAddTagResult('Checked', 'yes');\r\n"
        "  TMAddTagResult('Code', 'other');\r\n"
        "  TMWrite(TMGetTagResult('code') + '/' + TMGetTagResult('CHECKED') + '/' + TMGetTagResult('Nothing'));\r\n"
        "end.\r\n";
    EXPECT_EQ(bench.run(script), "5012345678900/yes/");
    EXPECT_EQ(bench.tags.value("Code"), "5012345678900");
    EXPECT_EQ(bench.tags.value("checked"), "yes");
    // Only the refused add speaks; a missing tag reads as empty silently.
    EXPECT_EQ(bench.errors, Lines{"Adding Code=other failed!"});
}

TEST(ReportScriptHost, WithoutTagTableReadsEmpty)
{
    std::vector<std::string> errors;
    ReportScriptHost host([&errors](const std::string &l) { errors.push_back(l); });
    EXPECT_EQ(
        host.RunReportScript("begin TMAddTagResult('a', 'b'); TMWrite('[' + TMGetTagResult('a') + ']'); end.", "\n"),
        "[]");
    EXPECT_TRUE(errors.empty());
}

TEST(ReportScriptHost, CompileErrorIsReportedAndWritesNothing)
{
    ScriptBench bench;
    EXPECT_EQ(bench.run("begin\r\n  TMWriteln('a')\r\n  TMWriteln('b');\r\nend.\r\n"), "");
    EXPECT_EQ(bench.errors, (Lines{"Compile error:", " [Error] (3:3): ';' expected but 'TMWriteln' found"}));
}

TEST(ReportScriptHost, RuntimeErrorDropsWhatTheScriptWrote)
{
    ScriptBench bench;
    const std::string script = "var n: Integer;\r\n"
                               "begin\r\n"
                               "  TMWriteln('before');\r\n"
                               "  n := 10 div n;\r\n"
                               "end.\r\n";
    EXPECT_EQ(bench.run(script), "");
    EXPECT_EQ(bench.errors, Lines{"Error executing script: Division by zero at 4"});
    // The next script's output does not carry the dropped text.
    bench.errors.clear();
    EXPECT_EQ(bench.run(kTwoLines), "first\nsecond\n");
}

TEST(ReportScriptHost, EndlessScriptStopsWithinItsBudget)
{
    RunOptions options;
    options.step_budget = 100000;
    ScriptBench bench(options);
    EXPECT_EQ(bench.run("begin\r\n  TMWrite('x');\r\n  while True do\r\n    ;\r\nend.\r\n"), "");
    EXPECT_EQ(bench.errors, Lines{"Error executing script: Step limit of 100000 exceeded at 3"});
}

// The scripts of one pass take their steps from one budget: each script
// alone stays under it, together they are stopped, with the limit's message;
// a script after the budget is spent stops at its first step. The next
// pass has the whole budget again.
TEST(ReportScriptHost, ScriptsOfAPassShareOneStepBudget)
{
    RunOptions options;
    options.step_budget = 100000;
    ScriptBench bench(options);
    // About 40000 steps: a loop turn and a statement 20000 times.
    const std::string counting = "var i, n: Integer;\r\nbegin\r\n  for i := 1 to 20000 do\r\n    n := n + 1;\r\n"
                                 "  TMWrite('done');\r\nend.\r\n";
    const std::string limit = "Error executing script: Step limit of 100000 exceeded at ";
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        bench.errors.clear();
        bench.host->StartPass();
        EXPECT_EQ(bench.run(counting), "done");
        EXPECT_EQ(bench.run(counting), "done");
        EXPECT_TRUE(bench.errors.empty());
        EXPECT_EQ(bench.run(counting), "");
        EXPECT_EQ(bench.run(kTwoLines), "");
        ASSERT_EQ(bench.errors.size(), 2u);
        EXPECT_EQ(bench.errors[0].rfind(limit, 0), 0u) << bench.errors[0];
        EXPECT_EQ(bench.errors[1], limit + "2");
    }
}

TEST(ReportScriptHost, CacheKeepsScriptsThatRan)
{
    ScriptBench bench;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bench.run(kTwoLines), "first\nsecond\n");
    EXPECT_EQ(bench.host->compile_count(), 1u);
    EXPECT_EQ(bench.host->cache()[0].name, kTwoLines);
    EXPECT_TRUE(bench.host->cache()[1].name.empty());

    // A script that never succeeds is compiled each time it is met.
    const std::string failing = "var n: Integer;\r\nbegin\r\n  n := 1 div n;\r\nend.\r\n";
    bench.run(failing);
    bench.run(failing);
    EXPECT_EQ(bench.host->compile_count(), 3u);
    const std::string broken = "begin\r\n  x;\r\nend.\r\n";
    bench.run(broken);
    bench.run(broken);
    EXPECT_EQ(bench.host->compile_count(), 5u);
    EXPECT_TRUE(bench.host->cache()[1].name.empty());
}

TEST(ReportScriptHost, CacheHoldsTenScripts)
{
    ScriptBench bench;
    const auto script = [](int i) { return "begin\r\n  TMWrite('" + std::to_string(i) + "');\r\nend.\r\n"; };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(bench.run(script(i)), std::to_string(i));
    EXPECT_EQ(bench.host->compile_count(), 12u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(bench.run(script(i)), std::to_string(i));
    EXPECT_EQ(bench.host->compile_count(), 12u);
    // The cache is full: the last two compile every time.
    for (int i = 10; i < 12; ++i)
        EXPECT_EQ(bench.run(script(i)), std::to_string(i));
    EXPECT_EQ(bench.host->compile_count(), 14u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(bench.host->cache()[static_cast<std::size_t>(i)].name, script(i));
}

TEST(ReportScriptHost, OnlyTheSystemUnitIsKnown)
{
    ScriptBench bench;
    HostLibrary lib;
    EXPECT_TRUE(bench.host->ScriptOnUses("SYSTEM", lib));
    std::vector<std::string> names;
    for (const HostRoutine &r : lib.routines())
        names.push_back(r.name);
    EXPECT_EQ(names, (Lines{"TMWrite", "TMWriteln", "TMGetTagResult", "TMAddTagResult", "TMCsvSafe"}));
    HostLibrary other;
    EXPECT_FALSE(bench.host->ScriptOnUses("System", other));
    EXPECT_FALSE(bench.host->ScriptOnUses("CLASSES", other));
    EXPECT_TRUE(other.routines().empty());

    // "uses System" names the unit every script has anyway; any other unit
    // fails to compile.
    EXPECT_EQ(bench.run("uses System;\r\nbegin\r\n  TMWrite('ok');\r\nend.\r\n"), "ok");
    EXPECT_EQ(bench.run("uses Classes;\r\nbegin\r\nend.\r\n"), "");
    EXPECT_EQ(bench.errors, (Lines{"Compile error:", " [Error] (1:6): Unit 'CLASSES' not found"}));
}

TEST(ReportScriptHost, RoutinesHaveTheirDeclaredParameters)
{
    ScriptBench bench;
    // TMGetTagResult takes its tag by value, so a variable may be changed
    // inside; the const parameters of the others take any string expression.
    const std::string script = "var t: string; c: Char;\r\n"
                               "begin\r\n"
                               "  t := 'Co' + 'de';\r\n"
                               "  c := '!';\r\n"
                               "  TMWrite(TMGetTagResult(t));\r\n"
                               "  TMWrite(c);\r\n"
                               "  TMAddTagResult(t + '2', c);\r\n"
                               "end.\r\n";
    bench.tags.set("Code", "42");
    EXPECT_EQ(bench.run(script), "42!");
    EXPECT_EQ(bench.tags.value("Code2"), "!");

    EXPECT_EQ(bench.run("begin\r\n  TMWrite(1);\r\nend.\r\n"), "");
    EXPECT_EQ(bench.errors.back(), " [Error] (2:11): Incompatible types: 'string' and 'Integer'");
}

}  // namespace
}  // namespace qvscript::testing
