#include "CSVUtils.h"
#include "hostile_cells.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

TEST(SplitCSV, SplitsLinesAsTheReadersExpect)
{
    struct Case {
        const char *quotes, *delimiters;
        std::string text;
        Fields fields;
    };
    const Case cases[] = {
        {"\"", ",", "", {}},
        {"\"", ",", "a", {"a"}},
        {"\"", ",", "a,b", {"a", "b"}},
        {"\"", ",", "a,", {"a", ""}},
        {"\"", ",", ",", {"", ""}},
        // An empty quoted last field is a field: a,"" has two.
        {"\"", ",", "a,\"\"", {"a", ""}},
        {"\"", ",", "\"\"", {""}},
        // The form QuoteField writes: a doubled quote before the closing one.
        {"\"", ",", "\"ends \"\"\",x", {"ends \"", "x"}},
        {"\"", ",", "\"a,b\",c", {"a,b", "c"}},
        // A quote opens quoting inside a field too; text after it goes on.
        {"\"", ",", "ab\"c,d\"e,f", {"abc,de", "f"}},
        // Several quote and delimiter characters.
        {"\"'", ",;", "'x;y';\"z,w\",v", {"x;y", "z,w", "v"}},
        // An empty quote set quotes nothing; an empty delimiter set splits nowhere.
        {"", ",", "\"a,b\"", {"\"a", "b\""}},
        {"\"", "", "a,b", {"a,b"}},
        {"\"", "\t", "a\tb\t", {"a", "b", ""}},
        // An unclosed quote runs to the end of the line.
        {"\"", ",", "a,\"b,c", {"a", "b,c"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitCSV(c.quotes, c.delimiters, c.text), c.fields) << c.text;
}

TEST(SettingToChar, MapsDelimiterAndQuoteSettings)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {",", ","},
        {"#9", "\t"},
        {"#59", ";"},
        {"#300", std::string(1, static_cast<char>(300 & 0xFF))},
        {"#x", " "},
        {"#", "#"},
        {"\\t", "\t"},
        {"\\\\", "\\"},
        {"\\a", "\a"},
        {"\\b", "\b"},
        {"\\f", "\f"},
        {"\\n", "\n"},
        {"\\r", "\r"},
        {"\\v", "\v"},
        // A backslash with another letter: both characters count.
        {"\\q", "\\q"},
        {";;", ";"},
        {"ab", "a"},
    };
    for (const auto &[setting, expected] : cases)
        EXPECT_EQ(SettingToChar(setting), expected) << setting;
    // Both forms of a tab setting split at the tab.
    EXPECT_EQ(SplitCSV("\"", SettingToChar("#9"), "a\tb"), (Fields{"a", "b"}));
    EXPECT_EQ(SplitCSV("\"", SettingToChar("\\q"), "a\\b q"), (Fields{"a", "b ", ""}));
}

std::string Unhex(const std::string &hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Python's csv module reads fixed lines and random rows written by its
// writer in every quoting style; SplitCSV must read each line as it does.
TEST(SplitCSV, AgreesWithPythonsCsvModule)
{
    const std::string file = ::testing::TempDir() + "/csv_oracle_" + std::to_string(::getpid()) + ".txt";
    const std::string command = std::string(CSV_ORACLE_PYTHON) + " " + CSV_ORACLE_SCRIPT + " " + file + " 29";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(file, std::ios::binary);
    std::string line, encoded;
    int cases = 0;
    while (std::getline(in, line) && std::getline(in, encoded)) {
        Fields expected;
        std::istringstream items(encoded);
        std::string item;
        while (items >> item)
            expected.push_back(Unhex(item.substr(1)));
        EXPECT_EQ(SplitCSV("\"", ",", line), expected) << line;
        ++cases;
    }
    std::remove(file.c_str());
    EXPECT_GT(cases, 2000);
}

// The one formula rule of every CSV file the suite writes: the hostile
// cells every writer's test uses, and the edges of "a plain number".
TEST(SpreadsheetSafeCell, NeutralisesFormulasAndKeepsPlainNumbers)
{
    for (const qvtest::HostileCell &c : qvtest::HostileCells()) {
        EXPECT_EQ(SpreadsheetSafeCell(c.value), c.cell) << c.value;
        EXPECT_EQ(SpreadsheetFormulaCell(c.value), c.value != c.cell) << c.value;
    }
    const std::pair<std::string, std::string> edges[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a=1+1", "a=1+1"},  // only the first character decides
        {" =1+1", " =1+1"},  // a spreadsheet reads a leading blank as text
        {"-0.5", "-0.5"},    // a negative bar gain
        {"+3", "+3"},
        {"-.5", "-.5"},
        {"-12.", "-12."},
        {"-1,5", "-1,5"},  // a decimal comma
        {"-", "'-"},       // no digit: no number
        {"-1.2.3", "'-1.2.3"},
        {"-1,2.3", "'-1,2.3"},
        {"-1e5", "'-1e5"},  // an exponent may be a formula's start
        {"--1", "'--1"},
        {"-12 ", "'-12 "},
        {"-nan", "'-nan"},
        {"\t12", "'\t12"},  // a tab is no part of a number
        {"@", "'@"},
        {"=", "'="},
    };
    for (const auto &[value, cell] : edges)
        EXPECT_EQ(SpreadsheetSafeCell(value), cell) << value;
}

}  // namespace
