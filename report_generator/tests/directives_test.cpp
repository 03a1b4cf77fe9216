// Plug-in runs and report scripts in templates: the built tallyman over the
// fixture scans (see program_test.cpp), with the echo plug-in of this
// folder (-p) and the scripts that Fieldbook and Quarry generate.
#include "run_support.h"

#include "tm_options.h"
#include "tm_template.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace tmtest;

namespace {

ChildRun Tally(const Scratch &s, const std::string &templ, const std::vector<std::string> &scans,
               std::vector<std::string> options = {})
{
    std::vector<std::string> args = {"-c", testIni(), "-p", echoPlugins(), "-t", s.write("t.txt", templ)};
    args.insert(args.end(), options.begin(), options.end());
    for (const std::string &scan : scans)
        args.push_back(exists(s.path(scan)) ? s.path(scan) : s.fixture(scan));
    return runTallyman(args, s.dir());
}

std::string GeneratedScript(const std::string &name)
{
    return readFile(std::string(QVSCRIPT_FIXTURES) + "/" + name);
}

}  // namespace

// ---- plug-in runs ----------------------------------------------------------------

TEST(RunPlugin, ResultReplacesThePluginTagsForTheRestOfTheTemplate)
{
    Scratch s;
    // The field writes nothing and ends no line; the text after it is
    // expanded and written.
    const ChildRun run = Tally(s,
                               "[%Plugin_Result_echo%]\n"
                               "a%runplugin echo%b %Plugin_Result_echo%\n"
                               "|%Plugin_Output_echo%|%Plugin_Desc_echo%|%Plugin_Return_echo%\n"
                               "%runplugin echo:REPL%\n"
                               "%Plugin_Output_echo%\n",
                               {"ean.scn"});
    EXPECT_EQ(run.code, 0) << run.err;
    // The echo plug-in is configured from the user's settings folder and
    // told the symbology number (the combined view is undecoded here).
    EXPECT_EQ(run.out, "[]\r\n"
                       "ab Pass|[]|Echo -1 echo.ini|1\r\n"
                       "[] after []\r\n");
}

TEST(RunPlugin, CheckPluginsOfTheProgramFolderRunOnTheScannedData)
{
    Scratch s;
    // The program's own decode settings average the scans again at load,
    // so the combined view holds the decoded text that the plug-in checks.
    const ChildRun run = runTallyman(
        {"-t", s.write("t.txt", "%runplugin isbn%%Code% %Plugin_Result_isbn%\n"), s.fixture("ean.scn")}, s.dir());
    EXPECT_EQ(run.code, 0) << run.err;
    // A line with a plug-in run ends without a line end.
    EXPECT_EQ(run.out, "9780306406157 Pass");
}

TEST(RunPlugin, KeepAndReplaceAskForAResultToBeOrNotToBeThere)
{
    Scratch s;
    s.fixture("c128.scn");
    const std::string before = readFile(s.path("c128.scn"));
    // Lookup is stored in c128.scn: "keep" leaves it; "repl" of echo finds
    // nothing to replace. Nothing ran, so -w leaves the file alone.
    const ChildRun run = Tally(s,
                               "%runplugin Lookup:keep,disp%\n%runplugin echo:repl%\n"
                               "%Plugin_Output_Lookup%|%Plugin_Return_Lookup%|[%Plugin_Output_echo%]\n",
                               {"c128.scn"}, {"-w"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Found it|1|[]\r\n");
    EXPECT_EQ(readFile(s.path("c128.scn")), before);
    EXPECT_FALSE(exists(s.path("c128.bak")));
}

TEST(RunPlugin, OnlyPlainPluginNamesAreRun)
{
    Scratch s;
    const ChildRun run = Tally(s,
                               "%runplugin ../plugins/echo%\n%runplugin /tmp/echo%\n%runplugin nothere%\n"
                               "%Plugin_Result_nothere%|[%Plugin_Result_../plugins/echo%]\n",
                               {"ean.scn"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "n/a|[]\r\n");
    EXPECT_NE(run.err.find("Error in template file: %runplugin ../plugins/echo%: \"../plugins/echo\" is not a plugin "
                           "name\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("\"/tmp/echo\" is not a plugin name\n"), std::string::npos);
}

TEST(RunPlugin, ResaveKeepsABackupAndStoresTheNewResults)
{
    Scratch s;
    s.fixture("c128.scn");
    const std::string original = readFile(s.path("c128.scn"));
    ChildRun run = Tally(s, "%runplugin echo%\n", {"c128.scn"}, {"-w"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(readFile(s.path("c128.bak")), original);

    // The re-saved file holds the stored results and the new one.
    run = Tally(s, "%beginplugins%%pluginindex%=%Plugin_Output_n%;%endplugins%\n", {"c128.scn"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Lookup=Found it;Fieldbook=A=1,C=1;echo=[];\r\n");

    // Without a backup nothing is saved: the scan stays as it was, and the
    // input failed.
    const std::string saved = readFile(s.path("c128.scn"));
    std::filesystem::remove(s.path("c128.bak"));
    std::filesystem::create_directories(s.path("c128.bak/taken"));
    run = Tally(s, "%runplugin echo:disp%\n", {"c128.scn"}, {"-w"});
    EXPECT_EQ(run.code, 3);
    EXPECT_NE(run.err.find("\nUnable to create backup scan file, not saving: " + s.path("c128.scn") + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(readFile(s.path("c128.scn")), saved);
}

// ---- scripts -----------------------------------------------------------------------

TEST(Scripts, BlocksWriteWithTheRunsLineEnd)
{
    Scratch s;
    // TMWriteln ends its line as every other line of the report ends: the
    // default line end is the system's carriage return and line feed, so a
    // report never mixes them with bare line feeds.
    ChildRun run =
        Tally(s,
              "%beginscript%\nbegin TMWriteln('a'); TMWriteln('b'); end.\n%endscript%x\n"
              "<%beginscript% begin TMWrite(TMGetTagResult('NumScans') + '/' + TMGetTagResult('nothere')); end. "
              "%endscript%>\n"
              "%beginscript%\nbegin TMWrite('no line end after me'); end.\n%endscript%\n"
              "next\n",
              {"ean.scn"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "a\r\nb\r\nx\r\n<2/>\r\nno line end after menext\r\n");

    run = Tally(s, "%beginscript% begin TMWriteln('a'); end. %endscript%\n", {"ean.scn"}, {"-m", "|"});
    // No line end after a script block that ends its line, then the one
    // system line end of a report whose line end is not the default.
    EXPECT_EQ(run.out, "a|\r\n");
    // With -n the script's lines end in nothing, as the template's do.
    run = Tally(s, "%beginscript% begin TMWriteln('a'); TMWriteln('b'); end. %endscript%\n", {"ean.scn"}, {"-n"});
    EXPECT_EQ(run.out, "ab\r\n");
}

TEST(Scripts, AddedTagsServeLaterLinesAndNeverReplace)
{
    Scratch s;
    const ChildRun run = Tally(s,
                               "[%beginscript%\nbegin\n  TMAddTagResult('Mine', 'x' + TMGetTagResult('Grade'));\n"
                               "  TMAddTagResult('Grade', '9.9');\nend.\n%endscript%]\n"
                               "%MINE% %Grade%\n",
                               {"ean.scn", "c128.scn"});
    EXPECT_EQ(run.code, 0) << run.err;
    // Each scan file has its own table: the tag is added once per file.
    EXPECT_EQ(run.out, "[]\r\nx2.5 2.5\r\n[]\r\nx4.0 4.0\r\n");
    EXPECT_EQ(run.err, "Adding Grade=9.9 failed!\nAdding Grade=9.9 failed!\n");
}

TEST(Scripts, FailingScriptsWriteNothing)
{
    Scratch s;
    const ChildRun run =
        Tally(s,
              "<%beginscript% begin TMWrite('x') end %endscript%>\n"
              "<%beginscript% var i: Integer; begin TMWrite('partial'); i := 0; TMWrite(IntToStr(1 div i)); "
              "end. %endscript%>\n",
              {"ean.scn"});
    // The report goes on without them, and the run says it failed.
    EXPECT_EQ(run.code, 4);
    EXPECT_EQ(run.out, "<>\r\n<>\r\n");
    const std::vector<std::string> lines = run.errLines();
    ASSERT_EQ(lines.size(), 3u) << run.err;
    EXPECT_EQ(lines[0], "Compile error:");
    EXPECT_EQ(lines[1].rfind(" [Error] (", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("Error executing script: ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find(" at 1"), std::string::npos) << lines[2];
}

TEST(Scripts, ALoopingScriptEndsWithAnErrorWithinItsBudget)
{
    Scratch s;
    const auto start = std::chrono::steady_clock::now();
    const ChildRun run =
        Tally(s, "<%beginscript%\nbegin\n  while True do TMWrite('x');\nend.\n%endscript%>\nafter\n", {"ean.scn"});
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.code, 4);
    EXPECT_EQ(run.out, "<>\r\nafter\r\n");
    // Whichever bound comes first ends it: the step limit on an optimised
    // build, the wall-clock limit on a slower (instrumented) one.
    EXPECT_TRUE(run.err == "Error executing script: Step limit of 50000000 exceeded at 3\n"
                || run.err.rfind("Error executing script: Time limit of ", 0) == 0)
        << run.err;
    EXPECT_LT(seconds, 60.0);
}

// The script blocks of a scan file's pass over the template share one step
// budget (50 million steps): four blocks of 20 million steps each, every one
// under the limit alone, stop at the third with the limit's message, and the
// fourth at its first step. The next scan file's pass has the whole budget
// again.
TEST(Scripts, TheBlocksOfAPassShareOneStepBudget)
{
    Scratch s;
    std::string templ;
    for (int i = 0; i < 4; ++i)
        templ += "<%beginscript%\nvar i, n: Integer;\nbegin\n  for i := 1 to 10000000 do\n    n := n + 1;\n"
                 "  TMWrite('done');\nend.\n%endscript%>\n";
    const auto start = std::chrono::steady_clock::now();
    const ChildRun run = Tally(s, templ, {"ean.scn", "c128.scn"});
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // An instrumented build on a busy machine may meet the wall-clock limit
    // of a block before the shared step budget: that bound is the other
    // test's.
    if (run.err.find("Error executing script: Time limit of ") != std::string::npos)
        GTEST_SKIP() << "a block reached the wall-clock limit first: " << run.err;
    EXPECT_EQ(run.code, 4) << run.err;
    const std::string pass = "<done>\r\n<done>\r\n<>\r\n<>\r\n";
    EXPECT_EQ(run.out, pass + pass);
    const std::vector<std::string> lines = run.errLines();
    ASSERT_EQ(lines.size(), 4u) << run.err;
    const std::string limit = "Error executing script: Step limit of 50000000 exceeded at ";
    for (size_t file = 0; file < 2; ++file) {
        EXPECT_EQ(lines[2 * file].rfind(limit, 0), 0u) << lines[2 * file];
        // The loop's line: the block's text begins after its start marker.
        EXPECT_EQ(lines[2 * file + 1], limit + "4");
    }
    EXPECT_LT(seconds, 60.0);
}

TEST(Scripts, IncludedScriptsAreFoundBesideTheTemplate)
{
    Scratch s;
    s.write("tpl/inc.pas", "begin\r\n  TMWrite('included ' + TMGetTagResult('Filename'));\r\nend.\r\n");
    s.write("tpl/with space.pas", "begin TMWrite('spaced'); end.");
    s.write("tpl/t.txt", "<%IncludeScript inc.pas%>\n<%includescript \"with space.pas\" %>\n<%IncludeScript ab%>\n"
                         "<%IncludeScript gone.pas%>\n");
    const ChildRun run = runTallyman({"-c", testIni(), "-v", "-t", "tpl/t.txt", s.fixture("ean.scn")}, s.dir());
    // The included script that is not there is a failed script.
    EXPECT_EQ(run.code, 4) << run.err;
    EXPECT_EQ(run.out, "<included ean.scn>\r\n<spaced>\r\n\r\n<>\r\n");
    EXPECT_NE(run.err.find("%IncludeScript inc.pas%: loading " + s.path("tpl/inc.pas") + "...\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Error in template file: no file name given to %IncludeScript <name>%\n"),
              std::string::npos);
    EXPECT_NE(run.err.find("%IncludeScript gone.pas%: file gone.pas not found! (cwd = \"tpl/\")\n"), std::string::npos);
}

// A script that fails on one scan file of several leaves its place empty
// there; the report of every file is still written whole to the output
// file and the log, and the run ends with 4, not 0 (appended to, the
// failed file's report is left out). An input that fails
// (without -k) stops the run with 3 whatever a script did before it, and
// leaves the output file as it was.
TEST(Scripts, AFailedScriptFailsTheRunAfterTheWholeReport)
{
    Scratch s;
    const std::string templ = s.write("t.txt", "%Filename% <%beginscript%\nvar i: Integer;\nbegin\n"
                                               "  if TMGetTagResult('Filename') = 'bad.scn' then i := 0 else i := 1;\n"
                                               "  TMWrite(IntToStr(10 div i));\nend.\n%endscript%>\n");
    s.fixture("ean.scn");
    s.fixture("c128.scn");
    s.fixture("ean.scn", "bad.scn");
    s.write("out.txt", "old\r\n");
    struct Case {
        std::vector<std::string> inputs;
        int code;
        std::string out;  // the output file after the run
    };
    const std::vector<Case> cases = {
        {{"ean.scn", "c128.scn"}, 0, "ean.scn <10>\r\nc128.scn <10>\r\n"},
        {{"ean.scn", "bad.scn", "c128.scn"}, 4, "ean.scn <10>\r\nbad.scn <>\r\nc128.scn <10>\r\n"},
        {{"bad.scn", "missing.scn"}, 3, "old\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inputs.size());
        std::vector<std::string> args = {"-c", testIni(), "-t", templ, "-o", "out.txt", "-l", "log.txt"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        const ChildRun run = runTallyman(args, s.dir());
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_EQ(readFile(s.path("out.txt")), c.out);
        EXPECT_NE(readFile(s.path("log.txt")).find(s.path(c.inputs[0])), std::string::npos);
        s.write("out.txt", "old\r\n");
    }

    // Appended to (-a: the verifier's CSV line, a batch report), a file's
    // report is added only when its scripts ran: one with a hole would stay
    // in the file for good, and a retry would add it again. The other
    // files' reports are added, and the run names the file and ends with 4.
    s.write("codes.csv", "head\r\n");
    for (const std::vector<std::string> &inputs :
         {std::vector<std::string>{"ean.scn", "bad.scn", "c128.scn"}, std::vector<std::string>{"bad.scn"}}) {
        SCOPED_TRACE(inputs.size());
        std::vector<std::string> args = {"-c", testIni(), "-t", templ, "-a", "-n", "-o", "codes.csv"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const ChildRun run = runTallyman(args, s.dir());
        EXPECT_EQ(run.code, 4);
        EXPECT_EQ(readFile(s.path("codes.csv")), "head\r\nean.scn <10>\r\nc128.scn <10>\r\n");
        EXPECT_NE(run.err.find("The report of \"bad.scn\" was not added to \"codes.csv\": a script failed!\n"),
                  std::string::npos)
            << run.err;
    }
}

TEST(Scripts, TheFieldbookScriptGivesTheOperatorDataTags)
{
    Scratch s;
    s.write("fieldbook.pas", GeneratedScript("fieldbook_basic.pas"));
    const ChildRun run =
        Tally(s,
              "%IncludeScript fieldbook.pas%%Fieldbook_Count%: %Fieldbook_0% %Fieldbook_A_Value% "
              "%Fieldbook_A_OK% (%Fieldbook_A_Desc%), %Fieldbook_1% %Fieldbook_C_Value% (%Fieldbook_C_Desc%)\n",
              {"c128.scn", "ean.scn"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // c128.scn holds the answers A=1, C=1; ean.scn has no operator data.
    EXPECT_EQ(run.out, "2: A True True (Alpha check), C green (Colour)\r\n"
                       "2: A Unknown False (Alpha check), C C not found! (Colour)\r\n");
}

TEST(Scripts, TheQuarryTemplateGivesOneCsvLinePerScan)
{
    Scratch s;
    const std::string templ = GeneratedScript("quarry_embedded_template.txt");
    const ChildRun run = Tally(s, templ, {"c128.scn", "ean.scn"}, {"-n", "-o", "out.csv"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(s.path("out.csv")), "\":\",\"4.0\",True,green\r\n\":\",\"2.5\",Unknown,C not found!\r\n");
}

TEST(Scripts, TheSameScriptCompilesOnceOverElevenScanFiles)
{
    Scratch s;
    std::vector<std::string> args = {"tallyman",
                                     "-c",
                                     testIni(),
                                     "-o",
                                     s.path("out.txt"),
                                     "-t",
                                     s.write("t.txt", "%beginscript% begin TMWrite('x'); end. %endscript%\n")};
    for (int i = 0; i < 11; ++i)
        args.push_back(s.fixture("ean.scn", "scan" + std::to_string(i) + ".scn"));
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    tallyman::TTMInf inf;
    std::string error;
    ASSERT_TRUE(tallyman::ParseOptions(static_cast<int>(argv.size()), argv.data(), inf, error)) << error;
    ASSERT_TRUE(tallyman::OpenReportFiles(inf, error)) << error;
    tallyman::TReportGenerator generator(inf);
    for (const std::string &input : inf.Inputs)
        EXPECT_TRUE(generator.ProcessScanPath(input));
    tallyman::CloseReportFiles(inf);
    EXPECT_EQ(generator.Scripts().compile_count(), 1u);
    // A script block that ends its line gets no line end.
    EXPECT_EQ(readFile(s.path("out.txt")), std::string(11, 'x'));
}
