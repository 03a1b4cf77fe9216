// The report script generated from the user-data plug-in's settings runs in
// tallyman's script engine on a scan's plug-in output and gives the
// operator-data tags.
#include "FieldbookSettings.h"
#include "script_fakes.h"
#include "tallymanfieldbook.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <sstream>

namespace {

using qvscript::testing::as_script_lines;
using qvscript::testing::ScriptBench;

std::string Fixture(const std::string &name)
{
    std::ifstream in(std::string(QVSCRIPT_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Tick box A (must be ticked), combo box C with the items red and green.
TFieldbookSettings Basic()
{
    TFieldbookSettings s;
    s.tickBoxes = {{"A", "Alpha check", false, 1}};
    TComboBoxDef c;
    c.name = "C";
    c.description = "Colour";
    c.editable = false;
    c.items = {"red", "green"};
    s.comboBoxes = {c};
    return s;
}

struct Generated {
    QTemporaryDir dir;
    std::string script;
    explicit Generated(const TFieldbookSettings &s, const QString &plugin = QStringLiteral("Fieldbook"))
    {
        const QString file = dir.filePath(plugin + QStringLiteral(".ini"));
        EXPECT_TRUE(SaveSettings(file, s));
        script = MakeFieldbookScript(plugin, file);
    }
    // Runs it for a scan whose plug-in left result; the tags it added.
    std::vector<std::string> Run(const char *result, ScriptBench &bench, const std::string &plugin = "Fieldbook") const
    {
        bench.tags.set("Plugin_Output_" + plugin, result);
        EXPECT_EQ(bench.run(as_script_lines(script)), "");
        EXPECT_TRUE(bench.errors.empty()) << (bench.errors.empty() ? "" : bench.errors.front());
        return bench.tags.added();
    }
};

TEST(FieldbookScript, MatchesTallymansOperatorDataScript)
{
    const Generated g(Basic());
    // The combo box's value function is numbered by its item, not named.
    std::string expected = Fixture("fieldbook_basic.pas");
    for (size_t at; (at = expected.find("ComboBoxCValue")) != std::string::npos;)
        expected.replace(at, 14, "ComboBox1Value");
    EXPECT_EQ(g.script, expected);

    ScriptBench bench;
    const std::vector<std::string> tags = {
        "Fieldbook_A_Value=True",  "Fieldbook_A_Desc=Alpha check", "Fieldbook_A_OK=True", "Fieldbook_0=A",
        "Fieldbook_C_Value=green", "Fieldbook_C_Desc=Colour",      "Fieldbook_1=C",       "Fieldbook_Count=2",
    };
    EXPECT_EQ(g.Run("A=1,C=1", bench), tags);
}

TEST(FieldbookScript, ReadsWhatThePluginWrote)
{
    TFieldbookSettings s = Basic();
    s.delimiter = ";";
    s.tickBoxes.push_back({"B", "Boxed", false, 2});
    TComboBoxDef note;
    note.name = "N";
    note.description = "Note";
    s.comboBoxes.push_back(note);
    const Generated g(s, QStringLiteral("OperatorData"));
    struct Case {
        const char *result;
        const char *aValue, *aOK, *bOK, *cValue, *nValue;
    };
    const Case cases[] = {
        {"A=1;B=0;C=0;N=\"x;\"\"y\"\"\"", "True", "True", "Not checked", "red", "x;\"y\""},
        {"A=0;C=7", "False", "False", "Not checked", "7", "N not found!"},
        {"", "Unknown", "False", "Not checked", "C not found!", "N not found!"},
    };
    for (const Case &c : cases) {
        ScriptBench bench;
        g.Run(c.result, bench, "OperatorData");
        EXPECT_EQ(bench.tags.value("Fieldbook_A_Value"), c.aValue) << c.result;
        EXPECT_EQ(bench.tags.value("Fieldbook_A_OK"), c.aOK) << c.result;
        EXPECT_EQ(bench.tags.value("Fieldbook_B_OK"), c.bOK) << c.result;
        EXPECT_EQ(bench.tags.value("Fieldbook_C_Value"), c.cValue) << c.result;
        EXPECT_EQ(bench.tags.value("Fieldbook_N_Value"), c.nValue) << c.result;
        EXPECT_EQ(bench.tags.value("Fieldbook_Count"), "4");
    }
}

TEST(FieldbookScript, HostileTextsStayText)
{
    // Quotes, braces, "end." and a tab in descriptions, items and the
    // default text: each must come out as the tag's value, no more.
    const std::string hostile = "it's'); TMAddTagResult('X', 'y');\t{ end. }";
    TFieldbookSettings s;
    s.tickBoxes = {{"A", hostile, false, 1}};
    TComboBoxDef c;
    c.name = "C";
    c.description = "end.";
    c.defaultText = "'";
    c.editable = false;
    c.items = {hostile, "}"};
    s.comboBoxes = {c};
    const Generated g(s, QStringLiteral("Field'book"));
    for (const auto &[result, value] : {std::pair{"A=1,C=0", hostile}, {"C=1", std::string("}")}, {"C=9", std::string("'")}}) {
        ScriptBench bench;
        g.Run(result, bench, "Field'book");
        EXPECT_EQ(bench.tags.value("Fieldbook_A_Desc"), hostile);
        EXPECT_EQ(bench.tags.value("Fieldbook_C_Desc"), "end.");
        EXPECT_EQ(bench.tags.value("Fieldbook_C_Value"), value) << result;
        EXPECT_EQ(bench.tags.value("X"), "<missing>");
    }
}

}  // namespace
