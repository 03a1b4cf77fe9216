// Every value of the lookup's settings file as another operator may write it
// in the folder all users share ("Plugin settings shared by all users"):
// each key with a hostile value (a size or a count) costs what its settings
// window allows at most, or is refused with the reason, and the operator's
// file and his other values stay as they were.
#include "FormatOptions.h"
#include "IniFiles.h"
#include "LookupPlugin.h"
#include "LookupSettings.h"
#include "SettingsBounds.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>

namespace {

const QByteArray kLong(100000, 'A');  // far more than an edit box holds
const QByteArray kHuge = "2147483647";
const QByteArray kNegative = "-2147483648";
const QByteArray kNoFlag = "99999999999999999999";

QByteArray WideFormat()
{
    return QByteArray("%0:99999s").repeated(3000);  // 27 KB asking for 300 MB
}

using Sections = std::map<QByteArray, std::map<QByteArray, QByteArray>>;

// A lookup of "5012345678900" in a CSV file; what a row of the table
// changes replaces the key in it.
class SharedLookupValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        csv_ = dir_.filePath(QStringLiteral("table.csv"));
        ini_ = dir_.filePath(QStringLiteral("lookup.ini"));
        QFile table(csv_);
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        table.write("key,desc\r\n5012345678900,Milk\r\n");
        base_ = {{"Database", {{"LocalFileName", csv_.toUtf8()}}}, {"Fenwick", {{"FieldNamesInFirstRecord", "1"}}}};
    }

    void Write(const Sections &sections)
    {
        QByteArray text;
        for (const auto &[section, keys] : sections) {
            text += "[" + section + "]\r\n";
            for (const auto &[key, value] : keys)
                text += key + "=" + value + "\r\n";
        }
        QFile file(ini_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QByteArray Bytes() const
    {
        QFile file(ini_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void Load()
    {
        plugin_ = std::make_unique<TLookupPlugin>();
        plugin_->SetMigrationFolders({dir_.filePath(QStringLiteral("none/")), dir_.filePath(QStringLiteral("none/"))});
        logged_.clear();
        plugin_->log = [this](const std::string &line) { logged_ += line + "\n"; };
        plugin_->LoadSettings(ini_.toStdString());
    }

    qmxkit::Answer Lookup(const std::string &data = "5012345678900") { return plugin_->Run(symEAN, data, 0); }

    QTemporaryDir dir_;
    QString csv_, ini_;
    Sections base_;
    std::unique_ptr<TLookupPlugin> plugin_;
    std::string logged_;
};

// Bounded by construction, or refused: the list of every key the lookup
// reads from its settings file.
TEST_F(SharedLookupValues, EveryKeyWithAHostileValueIsBoundedOrRefused)
{
    struct Row {
        QByteArray section, key, value;
        bool refused;  // else bounded by construction (a flag, a name matched against the source's fields)
    };
    std::vector<Row> rows = {
        {"Database", "ConnectionStr", kLong, true},
        {"Database", "TableName", kLong, true},
        {"Database", "LocalFileName", kLong, true},
        {"Database", "LookupField", kLong, false},
        {"Database", "LookupIndex", kHuge, false},
        {"Database", "ProductField", kNegative, false},
        {"Database", "OrderByField", kLong, true},
        {"Database", "OrderDescending", kNoFlag, false},
        {"Database", "LogField", kLong, true},
        {"Database", "IgnoreCase", kNoFlag, false},
        {"Database", "PartialMatch", kNoFlag, false},
        {"Database", "WarnOnDuplicates", kNoFlag, false},
        {"Database", "WarnNoIndex", kNoFlag, false},
        {"Database", "PromptForRef", kNoFlag, false},
        {"Database", "SQLDialect", kHuge, true},
        {"Database", "SQLSpaceColDelim", kNegative, true},
        {"Database", "DatabaseName", kLong, false},
        {"AliasDirs", "QELVAR", kLong, false},
        {"ProdFields", "desc", kNoFlag, false},
        {"LogField", "Found", kLong, true},
        {"LogField", "NewRec", kLong, true},
        {"LogField", "Mismatch", kLong, true},
        {"Options", "InsertNew", kNoFlag, false},
        {"Options", "ReturnNotFound", kNoFlag, false},
        {"Options", "ReturnKey", kNoFlag, false},
        {"Options", "NotFoundMsg", kLong, true},
        {"Options", "NotFoundError", kNoFlag, false},
        {"Options", "BlankError", kNoFlag, false},
        {"Options", "BlankDescMsg", kLong, true},
        {"Options", "DBErrorMsg", kLong, true},
        {"Options", "Desc", kLong, true},
        {"Options", "ConfigButton", kNoFlag, false},
        {"Returns", "Database", kNoFlag, false},
        {"Returns", "Table", kNoFlag, false},
        {"Returns", "LookupIndex", kNoFlag, false},
        {"Returns", "Key", kNoFlag, false},
        {"Returns", "ProductField", kNoFlag, false},
        {"Returns", "DuplicateCount", kNoFlag, false},
        {"Returns", "Delimiter", kLong, true},
        {"Returns", "FormatFound", WideFormat(), true},
        {"Returns", "FormatNotFound", WideFormat(), true},
        {"Settings", "CustomDelimChar", kLong, true},
        {"Settings", "CustomQuoteChar", kLong, true},
        {"Fenwick", "FieldNamesInFirstRecord", kNoFlag, false},
        // The table's own section (named by the local file) and the
        // per-symbology parsing sections.
        {csv_.toUtf8(), "LookupField", kLong, false},
        {csv_.toUtf8(), "desc", kNoFlag, false},
    };
    for (const char *section : {"Parsing.EAN", "Parsing.C39", "Parsing.ITF", "Parsing.CBAR", "Parsing.C128",
                                "Parsing.RSS", "Parsing.MSI", "Parsing.C93"}) {
        rows.push_back({section, "Enabled", kNoFlag, false});
        rows.push_back({section, "FixLen", kHuge, true});
        rows.push_back({section, "Prefix", kLong, true});
        rows.push_back({section, "PadChar", kLong, true});
        rows.push_back({section, "Suffix", kLong, true});
        rows.push_back({section, "LTrunc", kNegative, true});
        rows.push_back({section, "FixedL", "100000000", true});
        rows.push_back({section, "RTrunc", kHuge, true});
    }
    for (const char *key : {"Addons", "GTINStart"})
        rows.push_back({key[0] == 'A' ? "Parsing.EAN" : "Parsing.C128", key, kHuge, true});
    for (const char *key : {"EAN13", "EAN8", "UPC", "Expand", "Other"})
        rows.push_back({"Parsing.EAN", key, kNoFlag, false});
    for (const char *key : {"EAN128", "RemoveF1", "ExtractGTIN", "GTINSearch", "Other"})
        rows.push_back({"Parsing.C128", key, kNoFlag, false});
    for (const char *key : {"Databar14Limited", "DatabarExpanded", "DatabarExtractGTIN"})
        rows.push_back({"Parsing.RSS", key, kNoFlag, false});

    Sections all = base_;
    for (const Row &row : rows) {
        SCOPED_TRACE("[" + row.section.toStdString() + "] " + row.key.toStdString());
        Sections sections = base_;
        sections[row.section][row.key] = row.value;
        if (row.section != "Database" || row.key != "LocalFileName")
            all[row.section][row.key] = row.value;
        Write(sections);
        const QByteArray before = Bytes();
        Load();
        const std::string named = "[" + row.section.toStdString() + "] " + row.key.toStdString();
        EXPECT_EQ(logged_.find(named) != std::string::npos, row.refused) << logged_.substr(0, 2000);
        const qmxkit::Answer answer = Lookup();
        // What a code costs: a result and a description a host takes.
        EXPECT_LE(answer.output.value_or("").size(), kResultMax);
        EXPECT_LE(answer.description.value_or("").size(), static_cast<size_t>(TBoundedSettings::kTextMax));
        // A refused text or number leaves the default in force: the key the
        // symbol gives is the code, framed and padded as the window allows.
        EXPECT_LE(plugin_->Settings().Parsing.ParseData("5012345678900", symEAN).size(),
                  16u + TFormatOptions::kLengthMax + 16u);
        EXPECT_EQ(Bytes(), before) << "the settings file was changed";
    }

    // All at once: one load, one line naming the file, every code answered
    // within bounds and the format's refusal said at each code.
    Write(all);
    const QByteArray before = Bytes();
    Load();
    EXPECT_NE(logged_.find("the settings file \"" + ini_.toStdString() + "\" holds values outside"), std::string::npos);
    EXPECT_LT(logged_.size(), 10000u) << "the report grows with the values";
    for (int code = 0; code < 3; ++code) {
        const qmxkit::Answer answer = Lookup();
        EXPECT_EQ(answer.result, -1);
        EXPECT_LE(answer.output.value_or("").size(), 200u);
        EXPECT_NE(answer.output.value_or("").find("is refused"), std::string::npos) << *answer.output;
    }
    EXPECT_EQ(Bytes(), before);
}

// A FixedL of 10^8 (another operator's, say) pads no key beyond the
// window's 48, and the valid keys beside the refused one stay in force.
TEST_F(SharedLookupValues, ALengthBeyondTheWindowsRangeIsRefusedAndTheRestTaken)
{
    Sections sections = base_;
    sections["Parsing.EAN"] = {{"FixLen", "1"}, {"FixedL", "100000000"}, {"PadChar", "0"}, {"Prefix", "<"}};
    Write(sections);
    Load();
    EXPECT_NE(logged_.find("[Parsing.EAN] FixedL=100000000 refused: the settings allow 0 to 48; 0 is used"),
              std::string::npos)
        << logged_;
    const TFormatOptions &ean = plugin_->Settings().Parsing.Symbology[symEAN];
    EXPECT_EQ(ean.FixedL, 0);
    EXPECT_EQ(ean.FixLen, 1);
    EXPECT_EQ(ean.Prefix, "<");
    // Set past the reading (by code), the fixed length is still the window's.
    TFormatOptions wide = ean;
    wide.FixedL = 100000000;
    EXPECT_EQ(wide.Format("12").size(), 1u + 48u);
}

// A result format is refused with its reason in the output, never an empty
// answer without a word, and never by a result of its own choosing.
TEST_F(SharedLookupValues, AResultFormatTheLookupCannotApplySaysWhy)
{
    struct Case {
        QByteArray format;
        const char *reason;
    };
    const Case cases[] = {
        {WideFormat(), "is refused: its result would be longer than 32767 characters, more than a host takes"},
        {QByteArray("%0:20000s%0:20000s"), "is refused: its result would be longer than 32767 characters"},
        {QByteArray(40000, 'x'), "is refused: its 40000 characters are more than the 32767 its settings window takes"},
        {"%9:s", "cannot be applied: it names an argument the lookup does not give (it gives %0 to %6)"},
        {"%0:d", "cannot be applied: the lookup gives texts (%0 to %6)"},
        {"%P", "cannot be applied: the lookup gives texts"},
        {"%*s", "cannot be applied: the lookup gives texts"},
        {"%6:s %", "cannot be applied: the lookup gives texts"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format.left(30).toStdString());
        for (const bool found : {true, false}) {
            Sections sections = base_;
            sections["Returns"] = {{found ? "FormatFound" : "FormatNotFound", c.format}};
            Write(sections);
            Load();
            const qmxkit::Answer answer = Lookup(found ? "5012345678900" : "5012345678917");
            EXPECT_EQ(answer.result, -1);
            ASSERT_TRUE(answer.output.has_value());
            EXPECT_EQ(answer.output->rfind("The lookup's result format \"", 0), 0u) << *answer.output;
            EXPECT_NE(answer.output->find(c.reason), std::string::npos) << *answer.output;
            EXPECT_LE(answer.output->size(), 300u);
            EXPECT_EQ(answer.description, "Lookup");
            // Said at the load too, once.
            EXPECT_NE(logged_.find(found ? "[Returns] FormatFound: " : "[Returns] FormatNotFound: "), std::string::npos)
                << logged_;
        }
    }
    // The formats of the window still give their results.
    Sections sections = base_;
    sections["Returns"] = {{"FormatFound", "%3:s=%6:-6s|"}, {"FormatNotFound", "%3:s:%6:s"}};
    Write(sections);
    Load();
    EXPECT_EQ(logged_, "");
    EXPECT_EQ(Lookup().output, "5012345678900=Milk  |");
    EXPECT_EQ(Lookup("5012345678917").output, "5012345678917:Not Found");
}

}  // namespace
