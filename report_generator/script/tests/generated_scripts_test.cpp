// The report scripts that the user-data plug-in and Quarry generate run on
// the engine and give the operator-data tags.
#include "script_fakes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qvscript::testing {
namespace {

// Reads a fixture from the QVSCRIPT_FIXTURES folder as raw bytes. A missing file gives an empty
// script, which then fails to compile.
std::string fixture(const std::string &name)
{
    std::ifstream in(std::string(QVSCRIPT_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs a generated script for one scan whose user-data plug-in left
// `result` (no plug-in tag at all when `result` is null).
struct ScanRun {
    ScriptBench bench;
    std::string output;
    // When result is null, no Plugin_Output_ tag is set at all, so the script sees a scan the
    // plug-in never touched. The run happens in the constructor, so a const ScanRun is already
    // finished.
    ScanRun(const std::string &script, const std::string &plugin, const char *result)
    {
        if (result)
            bench.tags.set("Plugin_Output_" + plugin, result);
        output = bench.run(as_script_lines(script));
    }
    // Reads back whatever value the run left in the fake tag table.
    std::string tag(const std::string &name) const { return bench.tags.value(name); }
};

TEST(FieldbookScript, AddsItsTagsInOrder)
{
    const ScanRun run(fixture("fieldbook_basic.pas"), "Fieldbook", "A=1,C=1");
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(run.bench.errors.empty());
    // The order is part of the contract. Each item adds Value, then Desc, then OK when it has one,
    // then its index tag; Count comes last. Item C has no OK tag in this fixture.
    const std::vector<std::string> expected = {
        "Fieldbook_A_Value=True",  "Fieldbook_A_Desc=Alpha check", "Fieldbook_A_OK=True", "Fieldbook_0=A",
        "Fieldbook_C_Value=green", "Fieldbook_C_Desc=Colour",      "Fieldbook_1=C",       "Fieldbook_Count=2",
    };
    EXPECT_EQ(run.bench.tags.added(), expected);
}

// The last three fields are the expected values of the A value, A OK and C value tags for that
// plug-in result.
struct AnswerCase {
    const char *name;
    const char *result;  // the plug-in's output; null: the scan has none
    const char *a_value;
    const char *a_ok;
    const char *c_value;
};

// Shows the input string, quoted, in gtest's case listing, or says the scan had no result.
void PrintTo(const AnswerCase &c, std::ostream *os)
{
    *os << (c.result ? ::testing::PrintToString(std::string(c.result)) : "no plug-in result");
}

class FieldbookAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(FieldbookAnswers, ReadsTheResultString)
{
    const AnswerCase &c = GetParam();
    const ScanRun run(fixture("fieldbook_basic.pas"), "Fieldbook", c.result);
    EXPECT_TRUE(run.bench.errors.empty());
    EXPECT_EQ(run.tag("Fieldbook_A_Value"), c.a_value);
    EXPECT_EQ(run.tag("Fieldbook_A_OK"), c.a_ok);
    EXPECT_EQ(run.tag("Fieldbook_C_Value"), c.c_value);
}

// Each case traces one rule of the parser in the script. 1 gives True, 0 gives False and 2 gives
// Greyed. Any other answer is kept as text, so C=-1 gives -1. A missing item leaves A as Unknown
// with OK False, and C as 'C not found!'.
INSTANTIATE_TEST_SUITE_P(Generated, FieldbookAnswers,
                         ::testing::Values(AnswerCase{"BothTicked", "A=1,C=1", "True", "True", "green"},
                                           AnswerCase{"BothUnticked", "A=0,C=0", "False", "False", "red"},
                                           AnswerCase{"GreyedAndNegative", "A=2,C=-1", "Greyed", "False", "-1"},
                                           // A quoted answer: a doubled double quote is one.
                                           AnswerCase{"DoubledQuote", "C=\"x\"\"y\",A=1", "True", "True", "x\"y"},
                                           // The delimiter inside quotes belongs to the answer.
                                           AnswerCase{"DelimiterInQuotes", "A=\"1\",C=\"1,2\"", "True", "True", "1,2"},
                                           // Names match exactly.
                                           AnswerCase{"LongerNameIsAnother", "AA=1,A=0", "False", "False",
                                                      "C not found!"},
                                           AnswerCase{"OneItemMissing", "A=1", "True", "True", "C not found!"},
                                           AnswerCase{"EmptyResult", "", "Unknown", "False", "C not found!"},
                                           AnswerCase{"NoResult", nullptr, "Unknown", "False", "C not found!"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FieldbookScript, OtherDelimiterAndItemKinds)
{
    const std::string script = fixture("fieldbook_semicolon.pas");
    {
        // Five items split by semicolons. Batch's quoted value keeps its inner semicolon, and each
        // doubled quote becomes one quote.
        const ScanRun run(script, "OperatorData", "Sealed=1;Labelled=0;Clear=0;Batch=\"B;12 \"\"x\"\"\";Shift=1");
        EXPECT_TRUE(run.bench.errors.empty());
        EXPECT_EQ(run.tag("Fieldbook_Sealed_Value"), "True");
        // 'Not checked' and 'Unknown' are OK results the fixture gives for Sealed and Labelled;
        // only Clear compares against a desired state, so False matches and gives True.
        EXPECT_EQ(run.tag("Fieldbook_Sealed_OK"), "Not checked");
        EXPECT_EQ(run.tag("Fieldbook_Labelled_Value"), "False");
        EXPECT_EQ(run.tag("Fieldbook_Labelled_OK"), "Unknown");  // no desired state stored
        EXPECT_EQ(run.tag("Fieldbook_Clear_Value"), "False");
        EXPECT_EQ(run.tag("Fieldbook_Clear_OK"), "True");
        EXPECT_EQ(run.tag("Fieldbook_Batch_Value"), "B;12 \"x\"");
        EXPECT_EQ(run.tag("Fieldbook_Shift_Value"), "Late");
        EXPECT_EQ(run.tag("Fieldbook_4"), "Shift");
        EXPECT_EQ(run.tag("Fieldbook_Count"), "5");
    }
    {
        // Only two items are present. Absent tick items read Unknown, Clear's OK turns False, and
        // the absent text item Batch reads 'Batch not found!'. Shift=7 maps to 'it's none'.
        const ScanRun run(script, "OperatorData", "Sealed=2;Shift=7");
        EXPECT_EQ(run.tag("Fieldbook_Sealed_Value"), "Greyed");
        EXPECT_EQ(run.tag("Fieldbook_Labelled_Value"), "Unknown");
        EXPECT_EQ(run.tag("Fieldbook_Labelled_OK"), "Unknown");
        EXPECT_EQ(run.tag("Fieldbook_Clear_Value"), "Unknown");
        EXPECT_EQ(run.tag("Fieldbook_Clear_OK"), "False");
        EXPECT_EQ(run.tag("Fieldbook_Batch_Value"), "Batch not found!");
        EXPECT_EQ(run.tag("Fieldbook_Shift_Value"), "it's none");
    }
}

// A tag that already exists is not overwritten. The failed add is recorded as one error, and the
// remaining tags are still added, so C still reads red.
TEST(FieldbookScript, ExistingTagKeepsItsValue)
{
    ScriptBench bench;
    bench.tags.set("Plugin_Output_Fieldbook", "A=1,C=0");
    bench.tags.set("Fieldbook_A_Value", "from -s");
    EXPECT_EQ(bench.run(as_script_lines(fixture("fieldbook_basic.pas"))), "");
    EXPECT_EQ(bench.tags.value("Fieldbook_A_Value"), "from -s");
    EXPECT_EQ(bench.tags.value("Fieldbook_C_Value"), "red");
    EXPECT_EQ(bench.errors, std::vector<std::string>{"Adding Fieldbook_A_Value=True failed!"});
}

// One bench and host run over eleven tag tables. The script is compiled once and reused, and only
// the tag table is swapped between runs.
TEST(FieldbookScript, CompiledOnceOverElevenScanFiles)
{
    ScriptBench bench;
    const std::string text = as_script_lines(fixture("fieldbook_basic.pas"));
    for (int scan = 0; scan < 11; ++scan) {
        // Each table reports into bench.errors, so a failed add on any scan shows up in the final
        // check.
        FakeTagTable table(&bench.errors);
        table.set("Plugin_Output_Fieldbook", scan % 2 == 0 ? "A=1,C=1" : "A=0,C=0");
        // Swaps the table the host's tag routines use before each run.
        bench.host->SetScriptTags(table.bridge());
        EXPECT_EQ(bench.run(text), "");
        // Alternating results show each run reads the current table and keeps nothing from the
        // previous scan.
        EXPECT_EQ(table.value("Fieldbook_C_Value"), scan % 2 == 0 ? "green" : "red");
    }
    EXPECT_EQ(bench.host->compile_count(), 1u);
    EXPECT_TRUE(bench.errors.empty());
}

// The block of a template line as the template engine cuts it: the rest of
// the begin marker's line, the following lines, and the start of the line
// that holds the end marker, each ended by a carriage return and line feed.
std::string script_block(const std::string &templ)
{
    std::vector<std::string> lines;
    std::stringstream ss(templ);
    for (std::string line; std::getline(ss, line);)
        lines.push_back(line);
    // The markers are given in lowercase and searched for in the folded line.
    const auto find_ci = [](const std::string &line, const std::string &marker) { return fold(line).find(marker); };
    std::string block;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto b = find_ci(lines[i], "%beginscript%");
        if (b == std::string::npos)
            continue;
        // Skips the 13 characters of %beginscript%, so the block starts with whatever follows the
        // marker on that line.
        std::string rest = lines[i].substr(b + 13);
        // Scans from the begin line on. lines.at throws when no end marker follows, so a template
        // that is cut short fails the test and never reads past the last line.
        for (std::size_t j = i;; ++j) {
            const std::string &line = j == i ? rest : lines.at(j);
            const auto e = find_ci(line, "%endscript%");
            if (e != std::string::npos)
                return block + line.substr(0, e) + "\r\n";
            block += line + "\r\n";
        }
    }
    // Reached only when no line holds the begin marker; the block is then empty.
    return block;
}

TEST(QuarryTemplate, EmbeddedScriptGivesTheFieldsAfterIt)
{
    const std::string block = script_block(fixture("quarry_embedded_template.txt"));
    // The block must start right after the marker: a space and then the generated comment line.
    ASSERT_EQ(block.rfind(" { Tallyman PascalScript generated by Fieldbook plugin. }\r\n", 0), 0u);
    // The block runs past the script's final end into the following template lines, which the
    // engine ignores after the final 'end.'.
    ASSERT_NE(block.find("end.\r\n \r\n"), std::string::npos);
    ScriptBench bench;
    bench.tags.set("Plugin_Output_Fieldbook", "A=0,C=1");
    EXPECT_EQ(bench.run(block), "");
    EXPECT_TRUE(bench.errors.empty());
    // The fields that follow the script on the template's lines.
    EXPECT_EQ(bench.tags.value("Fieldbook_A_Value"), "False");
    EXPECT_EQ(bench.tags.value("Fieldbook_C_Value"), "green");
}

TEST(QuarryTemplate, IncludedScriptFileRunsTheSame)
{
    // With an external script, the file's lines each get a carriage return
    // and line feed; a file written with Windows line ends reads the same.
    std::string crlf_file;
    // Builds a Windows-style copy by putting a carriage return before each line feed.
    for (char c : fixture("fieldbook_basic.pas")) {
        if (c == '\n')
            crlf_file += '\r';
        crlf_file += c;
    }
    for (const std::string &file : {fixture("fieldbook_basic.pas"), crlf_file}) {
        ScriptBench bench;
        bench.tags.set("Plugin_Output_Fieldbook", "C=0,A=1");
        EXPECT_EQ(bench.run(as_script_lines(file)), "");
        EXPECT_EQ(bench.tags.value("Fieldbook_A_OK"), "True");
        EXPECT_EQ(bench.tags.value("Fieldbook_C_Value"), "red");
    }
}

}  // namespace
}  // namespace qvscript::testing
