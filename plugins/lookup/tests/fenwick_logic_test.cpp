// The delivery-date check with a fixed clock: the verdicts and texts of the
// entry, the reading of the data file (delimiters, quotes, field names, the
// GTIN index), and the settings file (defaults, round trip, reset).
#include "Clock.h"
#include "DateTexts.h"
#include "FenwickRules.h"
#include "IniFiles.h"
#include "LookupSettings.h"
#include "SettingsPath.h"
#include "as_user.h"
#include "settings_swap.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <tuple>

namespace {

// Today for every test: a late hour, so a date compared with its time of day
// would show.
const QDate kToday(2026, 3, 10);

std::string Write(const QTemporaryDir &dir, const char *name, const QByteArray &content)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path.toStdString();
}

// GS1-128 data as the decoder gives it: FNC1, then the element strings.
std::string GS1(const std::string &elements)
{
    return "\x80" + elements;
}

std::string Yymmdd(const QDate &date)
{
    return date.toString(QStringLiteral("yyMMdd")).toStdString();
}

std::string Shown(const QDate &date)
{
    return DateText(date).toStdString();
}

const char kGtin[] = "05012345678900";

class FenwickCheck : public testing::Test {
protected:
    void SetUp() override
    {
        file = Write(dir, "items.csv",
                     "05012345678900,Milk 1L,14\r\n"
                     "05000000000017,\"Cream, double\",3\r\n"
                     "09501101530003,Bad cutoff,two\r\n"
                     "05000000000024,Half,1.5\r\n"
                     "05000000000031,Padded, 7\r\n");
        settings = Write(dir, "Fenwick.ini",
                         "[Fenwick]\r\nFilename=" + QByteArray::fromStdString(file)
                             + "\r\n[ResFields]\r\nResult0=0\r\nResult1=1\r\nResult2=1\r\n" + extra);
        plugin.LoadSettings(settings);
    }

    qmxkit::Answer Run(const std::string &data, int symbology = 4) { return plugin.Run(symbology, data, 0); }

    QByteArray extra;
    QTemporaryDir dir;
    std::string file, settings;
    TFenwick plugin;
    ScopedClock clock{QDateTime(kToday, QTime(23, 30))};
};

TEST_F(FenwickCheck, DeliveryDateDecidesTheVerdict)
{
    struct Case {
        const char *what;
        std::string data;
        std::string maxDays;
        int result;
        std::optional<std::string> output;  // nullopt: the host's text stays
    };
    const std::string milk = std::string("01") + kGtin;
    const Case cases[] = {
        // Best before in 20 days, 14 cutoff days: deliverable for 6 more days.
        {"+20/14", GS1(milk + "15" + Yymmdd(kToday.addDays(20))), "0", 1,
         "Milk 1L Del. Date " + Shown(kToday.addDays(6))},
        // ... but more than 10 days ahead when a maximum of 10 is set.
        {"+20/14 max 10", GS1(milk + "15" + Yymmdd(kToday.addDays(20))), "10", -1,
         "Milk 1L Del. Date " + Shown(kToday.addDays(6))},
        {"+20/14 max 20", GS1(milk + "15" + Yymmdd(kToday.addDays(20))), "20", 1,
         "Milk 1L Del. Date " + Shown(kToday.addDays(6))},
        {"delivery today", GS1(milk + "15" + Yymmdd(kToday.addDays(14))), "0", 1,
         "Milk 1L Del. Date " + Shown(kToday)},
        {"delivery yesterday", GS1(milk + "15" + Yymmdd(kToday.addDays(13))), "0", -1,
         "Milk 1L Del. Date " + Shown(kToday.addDays(-1))},
        // The date AI after a variable-length element and its separator; the
        // description holds the file's delimiter inside quotes.
        {"after lot", GS1("0105000000000017" "10LOT7\x80" "15" + Yymmdd(kToday.addDays(3))), "0", 1,
         "Cream, double Del. Date " + Shown(kToday)},
        // Day "00" is the month's last day (31 March from a 10 March today).
        {"day 00", GS1(milk + "15" + Yymmdd(kToday).substr(0, 4) + "00"), "0", 1,
         "Milk 1L Del. Date " + Shown(QDate(2026, 3, 17))},
        {"not found", GS1("0105099999999999" "15" + Yymmdd(kToday)), "0", -1, "Not Found"},
        // Without the chosen date AI there is no delivery date: a fail that
        // leaves the output as the host passed it.
        {"no date AI", GS1(milk + "17" + Yymmdd(kToday.addDays(20))), "0", -1, std::nullopt},
        {"month 13", GS1(milk + "15261310"), "0", -1, "Error with date"},
        {"max not a number", GS1(milk + "15" + Yymmdd(kToday.addDays(20))), "ten", -1, "Error with date"},
        {"cutoff not a number", GS1("0109501101530003" "15" + Yymmdd(kToday.addDays(20))), "0", -1,
         "Bad cutoff Error with cutoff days: \"two\" is not a whole number"},
        {"fractional cutoff", GS1("0105000000000024" "15" + Yymmdd(kToday.addDays(20))), "0", -1,
         "Half Error with cutoff days: \"1.5\" is not a whole number"},
        {"cutoff with a blank", GS1("0105000000000031" "15" + Yymmdd(kToday.addDays(7))), "0", 1,
         "Padded Del. Date " + Shown(kToday)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        plugin.Settings().MaxDelDays = c.maxDays;
        const qmxkit::Answer answer = Run(c.data);
        EXPECT_EQ(answer.result, c.result);
        EXPECT_EQ(answer.output, c.output);
        ASSERT_TRUE(answer.description.has_value());
        EXPECT_EQ(*answer.description, "Delivery Date");
    }
    // Unreadable dates and cutoffs are told to the operator as well.
    plugin.Settings().MaxDelDays = "0";
    Run(GS1(milk + "15261310"));
    ASSERT_EQ(plugin.Messages().size(), 1u);
    EXPECT_EQ(plugin.Messages()[0], "EConvertError\n'261310' is not a valid date");
}

TEST_F(FenwickCheck, SymbolsItDoesNotCheckKeepTheHostsTexts)
{
    struct Case {
        const char *what;
        std::string data;
        int symbology;
    };
    const std::string dated = std::string("01") + kGtin + "15" + Yymmdd(kToday.addDays(20));
    const Case cases[] = {
        {"Code 128 without FNC1", dated, 4},
        {"EAN/UPC", GS1(dated), 0},
        {"GS1 DataBar", GS1(dated), 5},
        {"no GTIN", GS1("10LOT7"), 4},
        {"empty", "", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qmxkit::Answer answer = Run(c.data, c.symbology);
        EXPECT_EQ(answer.result, 0);
        EXPECT_FALSE(answer.output.has_value());
        EXPECT_FALSE(answer.description.has_value());
    }
}

TEST_F(FenwickCheck, TickedFieldsMakeTheOutput)
{
    const std::string data = GS1(std::string("01") + kGtin + "15" + Yymmdd(kToday.addDays(20)));
    // Only the cutoff days ticked: the date alone.
    plugin.SetTicked(1, false);
    EXPECT_EQ(*Run(data).output, "Del. Date " + Shown(kToday.addDays(6)));
    // All three: every field but the cutoff before the date; the file name in
    // the description when asked.
    plugin.SetTicked(0, true);
    plugin.SetTicked(1, true);
    plugin.Settings().IncludeFilename = true;
    const qmxkit::Answer answer = Run(data);
    EXPECT_EQ(*answer.output, std::string(kGtin) + " Milk 1L Del. Date " + Shown(kToday.addDays(6)));
    EXPECT_EQ(*answer.description, "Delivery Date items.csv");
}

TEST_F(FenwickCheck, ShortRecordsAndTheNotFoundMessage)
{
    Write(dir, "items.csv", "05012345678900,Milk 1L,14\r\n05000000000017,Cream\r\n");
    plugin.LoadSettings(settings);
    const TFenwick::Lookup lookup = plugin.LookupKey("05000000000017");
    EXPECT_TRUE(lookup.found);
    EXPECT_EQ(lookup.text, "Cream,(blank)");
    EXPECT_EQ(plugin.Messages(), std::vector<std::string>{"Malformed record, line 1"});
    EXPECT_EQ(plugin.View().status, "Line 1");

    plugin.Settings().NotFoundMsg = "Unknown";
    EXPECT_EQ(plugin.LookupKey("05099999999999").text, "Unknown");
    EXPECT_EQ(plugin.View().status, "Unknown");
    // An empty message gives an empty lookup text: the call is not applicable.
    plugin.Settings().NotFoundMsg.clear();
    EXPECT_EQ(Run(GS1("0105099999999999")).result, 0);
}

TEST(FenwickFile, QuotesDelimitersAndKeys)
{
    ScopedClock clock{QDateTime(kToday, QTime(8, 0))};
    QTemporaryDir dir;
    struct Case {
        const char *what;
        QByteArray line;
        QByteArray settings;
        std::string key;
        std::string text;
    };
    const Case cases[] = {
        // A letter, a doubled quote and the closing quote: the letter and one
        // quote; the delimiter right after it ends the field.
        {"doubled quote", "05012345678900,\"a\"\"\",14", "", kGtin, "a\",14"},
        {"four quotes give two", "05012345678900,\"x\"\"\"\"y\",14", "", kGtin, "x\"\"y,14"},
        {"custom characters", "05012345678900;'it''s; mine';14",
         "[Settings]\r\nCustomDelimChar=;\r\nCustomQuoteChar='\r\n", kGtin, "it's; mine,14"},
        // Without custom delimiters the file is read as CSV: blanks inside a
        // field stay in it.
        {"plain CSV", "05012345678900,Semi skimmed milk,14", "[Settings]\r\nUseCustomDelimiter=0\r\n", kGtin,
         "Semi skimmed milk,14"},
        // A GS1 element string in the key column is indexed by its GTIN;
        // a longer plain key by its first 14 characters.
        {"GTIN column", "\"0105012345678900\x80" "10LOT\",Milk,14", "", kGtin, "Milk,14"},
        {"long key", "0501234567890099,Milk,14", "", kGtin, "Milk,14"},
        {"key case", "abc,Milk,14", "[Settings]\r\nExtractGTIN=0\r\n", "ABC", "Milk,14"},
        // The parsing options frame the key before the lookup.
        {"framed key", "X-05012345678900,Milk,14",
         "[Settings]\r\nExtractGTIN=0\r\n[Parsing.C128]\r\nPrefix=X-\r\nLTrunc=1\r\n", "\x80" "05012345678900",
         "Milk,14"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = Write(dir, "data.txt", c.line + "\r\n");
        const std::string ini = Write(dir, "Fenwick.ini",
                                      "[Fenwick]\r\nFilename=" + QByteArray::fromStdString(data)
                                          + "\r\n[ResFields]\r\nResult1=1\r\nResult2=1\r\n" + c.settings);
        TFenwick plugin;
        plugin.LoadSettings(ini);
        const TFenwick::Lookup lookup = plugin.LookupKey(c.key);
        EXPECT_TRUE(lookup.found);
        EXPECT_EQ(lookup.text, c.text);
    }
}

TEST(FenwickFile, FieldNamesAndTheLoadButton)
{
    QTemporaryDir dir;
    const std::string settings = Write(dir, "Fenwick.ini", "");
    TFenwick plugin;
    plugin.LoadSettings(settings);

    // Names made up for the fields of the first line; the second and the last
    // field are ticked.
    const std::string data = Write(dir, "items.txt", "05012345678900,Milk,x,14\r\n05000000000017,Cream,y,3\r\n");
    plugin.LoadDataFile(data);
    TFenwickView view = plugin.View();
    EXPECT_EQ(view.fieldNames, (std::vector<std::string>{"Field1", "Field2", "Field3", "Field4"}));
    EXPECT_EQ(view.ticked, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(view.indexKeys, (std::vector<std::string>{"05000000000017", "05012345678900"}));
    EXPECT_EQ(view.fileName, data);
    EXPECT_TRUE(plugin.Messages().empty());

    // Renamed names go to the schema file beside the data, which names the
    // fields on the next load; names in the first record take precedence.
    plugin.RenameField(0, "GTIN");
    ASSERT_TRUE(plugin.SaveFieldNames());
    TIniFile schema(dir.filePath(QStringLiteral("items.sch")));
    EXPECT_EQ(schema.ReadString(QStringLiteral("items"), QStringLiteral("Field1"), QString()),
              QStringLiteral("GTIN,Char"));
    plugin.LoadDataFile(data);
    EXPECT_EQ(plugin.View().fieldNames[0], "GTIN");
    plugin.SetFromFirstRecord(true);
    view = plugin.View();
    EXPECT_EQ(view.fieldNames, (std::vector<std::string>{"05012345678900", "Milk", "x", "14"}));
    EXPECT_EQ(view.indexKeys, (std::vector<std::string>{"05000000000017"}));

    // Fewer than three columns: the operator is told, nothing is ticked.
    const std::string narrow = Write(dir, "narrow.csv", "05012345678900,Milk\r\n");
    plugin.SetFromFirstRecord(false);
    plugin.LoadDataFile(narrow);
    EXPECT_EQ(plugin.Messages().back(), "Not enough columns in file \"" + narrow
                                            + "\": at least 3 required for GTIN, description, and date cutoff days");
    EXPECT_EQ(plugin.View().ticked, (std::vector<bool>{false, false}));
}

// The data file from an accented folder is loaded, stored and found again
// after a restart; one whose path the settings file cannot hold is refused
// with the shared message, and the file loaded before stays.
TEST(FenwickFile, AccentedFoldersAndPathsTheSettingsCannotHold)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("jos\u00e9"));
    const QString tables = dir.filePath(QStringLiteral("tables \u00e9"));
    const QString polish = dir.filePath(QStringLiteral("\u0141\u00f3d\u017a"));
    for (const QString &folder : {home, tables, polish})
        ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray rows = "05012345678900,Milk,14\r\n";
    for (const QString &folder : {tables, polish}) {
        QFile f(folder + QStringLiteral("/d\u00e9lais.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rows);
    }
    const std::string settings = QFile::encodeName(home + QStringLiteral("/Fenwick.ini")).toStdString();
    const std::string data = QFile::encodeName(tables + QStringLiteral("/d\u00e9lais.csv")).toStdString();
    {
        TFenwick plugin;
        plugin.LoadSettings(settings);
        EXPECT_EQ(plugin.LoadDataFile(data), QString());
        EXPECT_EQ(plugin.View().indexKeys, (std::vector<std::string>{"05012345678900"}));
        EXPECT_EQ(plugin.View().fileName, PathText(data));
        const QString refused = polish + QStringLiteral("/d\u00e9lais.csv");
        EXPECT_EQ(plugin.LoadDataFile(QFile::encodeName(refused).toStdString()),
                  PathNotStorableMessage(QStringLiteral("Text/CSV file"), refused));
        EXPECT_EQ(plugin.Settings().Filename, data);
        plugin.SaveSettings();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 3);
    TFenwick again;
    again.LoadSettings(settings);
    EXPECT_EQ(again.Settings().Filename, data);
    EXPECT_EQ(again.View().indexKeys, (std::vector<std::string>{"05012345678900"}));
    again.Settings().IncludeFilename = true;
    EXPECT_EQ(again.Run(4, "\x80" "0105012345678900", 0).description, "Delivery Date d\xE9lais.csv");
}

TEST(FenwickFile, NavigationByIndexAndByLine)
{
    QTemporaryDir dir;
    const std::string data = Write(dir, "items.csv", "3,c,1\r\n1,a,1\r\n2,b,1\r\n");
    const std::string ini =
        Write(dir, "Fenwick.ini", "[Fenwick]\r\nFilename=" + QByteArray::fromStdString(data) + "\r\n");
    TFenwick plugin;
    plugin.LoadSettings(ini);
    struct Step {
        TFenwick::Move move;
        bool byIndex;
        int line;
    };
    const Step steps[] = {
        {TFenwick::Move::first, true, 1},  {TFenwick::Move::next, true, 2},  {TFenwick::Move::next, true, 0},
        {TFenwick::Move::next, true, -1},  {TFenwick::Move::last, false, 2}, {TFenwick::Move::prior, false, 1},
        {TFenwick::Move::first, false, 0},
    };
    for (const Step &s : steps) {
        plugin.UseIndexOrder() = s.byIndex;
        plugin.Navigate(s.move);
        const TFenwickView view = plugin.View();
        EXPECT_EQ(view.line, s.line);
        EXPECT_EQ(view.status, s.line >= 0 ? "Line " + std::to_string(s.line) : "Not Found");
    }
}

// The data file is written from the window (records, field names): a
// settings file that another operator owns does not choose it.
TEST(FenwickSettings, AnotherOperatorsFileChoosesNoDataFile)
{
    QTemporaryDir dir;
    const std::string data = Write(dir, "items.csv", "05012345678900,Milk 1L,14\r\n");
    const std::string ini = Write(dir, "Fenwick.ini", "[Fenwick]\r\nFilename=" + QByteArray::fromStdString(data) + "\r\n");
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(ini), QFile::ReadOwner | QFile::WriteOwner));
    const std::string iniName =
        QFile::encodeName(QDir(dir.path()).canonicalPath() + QStringLiteral("/Fenwick.ini")).toStdString();
    const unsigned other = qvtest::OtherOperator();
    for (const bool others : {false, true}) {
        SCOPED_TRACE(others ? "another operator's file" : "the operator's own file");
        std::optional<qvtest::FakeOwnerOf> fake;
        if (others)
            fake.emplace(iniName, other);
        TFenwick plugin;
        plugin.LoadSettings(ini);
        fake.reset();
        EXPECT_EQ(plugin.Settings().Filename, others ? TFenwickSettings().Filename : data);
    }
}

// Swapped for another operator's file (that his group can write) right after
// it was judged: the data file is still the judged file's.
TEST(FenwickSettings, ASwapAfterTheJudgementChoosesNoDataFile)
{
    QTemporaryDir dir;
    const std::string data = Write(dir, "items.csv", "05012345678900,Milk 1L,14\r\n");
    const std::string ini =
        Write(dir, "Fenwick.ini", "[Fenwick]\r\nFilename=" + QByteArray::fromStdString(data) + "\r\n");
    const std::string his = Write(dir, "his.ini", "[Fenwick]\r\nFilename=" + dir.path().toUtf8() + "/his.csv\r\n");
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(ini), QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(his),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup));
    const qvtest::SwapSettingsAt swap(TIniFile::Moment::Judged, QString::fromStdString(ini),
                                      QString::fromStdString(his));
    TFenwick plugin;
    plugin.LoadSettings(ini);
    EXPECT_EQ(swap.Swaps(), 1);
    EXPECT_EQ(plugin.Settings().Filename, data);
}

TEST(FenwickSettings, EmptyFileDefaultsAndRoundTrip)
{
    QTemporaryDir dir;
    const std::string ini = Write(dir, "Fenwick.ini", "");
    TFenwick plugin;
    plugin.LoadSettings(ini);
    const TFenwickSettings &s = plugin.Settings();
    EXPECT_EQ(s.Description, "Delivery Date");
    EXPECT_EQ(s.NotFoundMsg, "Not Found");
    EXPECT_EQ(s.MaxDelDays, "0");
    EXPECT_EQ(s.DateAIIndex, 3);
    EXPECT_EQ(FenwickDateAIItem(s.DateAIIndex), "15 \"Best before date\"");
    EXPECT_TRUE(s.ExtractGTIN);
    EXPECT_TRUE(s.UseCustomDelimiter);
    EXPECT_EQ(s.CustomDelimChar, ",");
    EXPECT_EQ(s.CustomQuoteChar, "\"");
    EXPECT_FALSE(s.FieldNamesInFirstRecord);
    EXPECT_EQ(s.IndexField, 0);
    // A host that never shows the window never writes the file.
    EXPECT_EQ(QFile(QString::fromStdString(ini)).size(), 0);

    const std::string data = Write(dir, "items.csv", "name,gtin,desc,days\r\nx,05012345678900,Milk,14\r\n");
    TFenwickSettings &w = plugin.Settings();
    w.FieldNamesInFirstRecord = true;
    plugin.LoadDataFile(data);
    plugin.SetLookupField(1);
    w.Description = "Despatch";
    w.IncludeFilename = true;
    w.UseCustomDelimiter = false;
    w.CustomDelimChar = ";";
    w.CustomQuoteChar = "'";
    w.ExtractGTIN = false;
    w.DateAIIndex = 13;
    w.NotFoundMsg = "Unknown item";
    w.MaxDelDays = "30";
    plugin.SetParsing(2, "\\x1D", "0", "\\t", 1, 12, 2);
    plugin.SetTicked(2, true);
    plugin.SaveSettings();

    TFenwick back;
    back.LoadSettings(ini);
    const TFenwickView a = plugin.View(), b = back.View();
    EXPECT_EQ(b.fileName, data);
    EXPECT_EQ(b.fieldNames, a.fieldNames);
    EXPECT_EQ(b.ticked, (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(b.lookupField, 1);
    EXPECT_TRUE(b.fromFirstRecord);
    EXPECT_EQ(b.description, "Despatch");
    EXPECT_TRUE(b.includeFilename);
    EXPECT_FALSE(b.useCustomDelimiter);
    EXPECT_EQ(b.delimChar, ";");
    EXPECT_EQ(b.quoteChar, "'");
    EXPECT_FALSE(b.extractGTIN);
    EXPECT_EQ(b.dateAIIndex, 13);
    EXPECT_EQ(b.notFoundMsg, "Unknown item");
    EXPECT_EQ(b.maxDelDays, "30");
    EXPECT_EQ(b.fixLen, 2);
    EXPECT_EQ(b.prefix, "\\x1D");
    EXPECT_EQ(b.padChar, "0");
    EXPECT_EQ(b.suffix, "\\t");
    EXPECT_EQ(std::tie(b.lTrunc, b.fixedL, b.rTrunc), std::tie(a.lTrunc, a.fixedL, a.rTrunc));
    // The parsing section in the notation and keys the lookup plug-in uses,
    // without a switch: its format always applies.
    const TIniFile file(QString::fromStdString(ini));
    EXPECT_EQ(file.ReadString(QStringLiteral("Parsing.C128"), QStringLiteral("Prefix"), QString()),
              QStringLiteral("\\x1D"));
    EXPECT_EQ(file.ReadInteger(QStringLiteral("Parsing.C128"), QStringLiteral("FixedL"), 0), 12);
    EXPECT_FALSE(file.ValueExists(QStringLiteral("Parsing.C128"), QStringLiteral("Enabled")));
    EXPECT_EQ(file.ReadString(QStringLiteral("Settings"), QStringLiteral("MaxDelDays"), QString()),
              QStringLiteral("30"));
}

struct ScriptedPrompts : TFenwickPrompts {
    bool answer = true;
    std::vector<std::string> asked;
    bool Confirm(const std::string &text) override
    {
        asked.push_back(text);
        return answer;
    }
};

TEST(FenwickSettings, ResetReturnsToTheDefaults)
{
    for (const bool parsingToo : {true, false}) {
        SCOPED_TRACE(parsingToo);
        QTemporaryDir dir;
        const std::string data = Write(dir, "items.csv", "05012345678900,Milk,14\r\n");
        const std::string ini = Write(dir, "Fenwick.ini",
                                      "[Fenwick]\r\nFilename=" + QByteArray::fromStdString(data)
                                          + "\r\nDescription=Old\r\n[Settings]\r\nMaxDelDays=9\r\n"
                                            "[ResFields]\r\nResult2=1\r\n[Parsing.C128]\r\nPrefix=P\r\n"
                                            "[Other]\r\nKept=1\r\n");
        TFenwick plugin;
        auto prompts = std::make_shared<ScriptedPrompts>();
        prompts->answer = parsingToo;
        plugin.SetPrompts(prompts);
        ASSERT_EQ(plugin.Configure(0, ini), 0);
        ASSERT_EQ(plugin.Settings().Description, "Old");
        ASSERT_EQ(plugin.Configure(2, ini), 0);
        EXPECT_EQ(prompts->asked, std::vector<std::string>{"Are you sure you want to reset parsing defaults?"});
        // The plug-in itself is back at the defaults: no data file, so every
        // symbol is not found, and a later save does not bring the old values
        // back.
        EXPECT_EQ(plugin.Settings().Description, "Delivery Date");
        EXPECT_EQ(plugin.Settings().MaxDelDays, "0");
        EXPECT_EQ(plugin.Settings().Filename, "");
        EXPECT_EQ(plugin.Settings().Parsing.Prefix, parsingToo ? "" : "P");
        EXPECT_EQ(*plugin.Run(4, GS1(std::string("01") + kGtin + "15261231"), 0).output, "Not Found");
        plugin.SaveSettings();
        const TIniFile file(QString::fromStdString(ini));
        EXPECT_EQ(file.ReadString(QStringLiteral("Fenwick"), QStringLiteral("Description"), QString()),
                  QStringLiteral("Delivery Date"));
        EXPECT_EQ(file.ReadString(QStringLiteral("Fenwick"), QStringLiteral("Filename"), QStringLiteral("x")),
                  QString());
        EXPECT_TRUE(file.ValueExists(QStringLiteral("Other"), QStringLiteral("Kept")));
        // The defaults read back as they were written (a lone quote included).
        TFenwick again;
        again.LoadSettings(ini);
        EXPECT_EQ(again.Settings().CustomQuoteChar, "\"");
        EXPECT_EQ(again.Settings().CustomDelimChar, ",");
        EXPECT_EQ(again.Settings().DateAIIndex, 3);
    }
    TFenwick plugin;
    EXPECT_EQ(plugin.Configure(3, "x.ini"), -1);
}

// Every key of Fenwick's settings file as another operator may write it in
// the folder all users share: a hostile value is bounded by what the window
// allows or refused with the reason (the default stands), the valid keys
// beside it are taken, and the file is not changed.
TEST(FenwickSettings, EveryKeyWithAHostileValueIsBoundedOrRefused)
{
    QTemporaryDir dir;
    const std::string data = Write(dir, "items.csv", "05012345678900,Milk 1L,14\r\n");
    const QByteArray tooLong(100000, 'A');
    struct Row {
        const char *section, *key;
        QByteArray value;
        bool refused;  // else bounded by construction
    };
    std::vector<Row> rows = {
        {"Fenwick", "Filename", tooLong, true},
        {"Fenwick", "FieldNamesInFirstRecord", "99999999999999999999", false},
        {"Fenwick", "IndexField", "2147483647", true},
        {"Fenwick", "IndexField", "5", true},  // past the data file's three fields
        {"Fenwick", "Description", tooLong, true},
        {"Fenwick", "IncludeFilename", "99999999999999999999", false},
        {"Settings", "UseCustomDelimiter", "99999999999999999999", false},
        {"Settings", "CustomDelimChar", tooLong, true},
        {"Settings", "CustomQuoteChar", tooLong, true},
        {"Settings", "ExtractGTIN", "99999999999999999999", false},
        {"Settings", "DateAIIndex", "-2147483648", true},
        {"Settings", "NotFoundMsg", tooLong, true},
        {"Settings", "MaxDelDays", tooLong, true},
        {"Settings", "MaxDelDays", "99999999999999999999", false},  // no whole number: "Error with date"
        {"Parsing.C128", "Enabled", "99999999999999999999", false},
        {"Parsing.C128", "FixLen", "2147483647", true},
        {"Parsing.C128", "Prefix", tooLong, true},
        {"Parsing.C128", "PadChar", tooLong, true},
        {"Parsing.C128", "Suffix", tooLong, true},
        {"Parsing.C128", "LTrunc", "-2147483648", true},
        {"Parsing.C128", "FixedL", "100000000", true},
        {"Parsing.C128", "RTrunc", "2147483647", true},
        {"ResFields", "Result2", "99999999999999999999", false},
        {"ResFields", "Result100000", "1", false},  // no such field: never read
    };
    const QByteArray base = "[Fenwick]\r\nFilename=" + QByteArray::fromStdString(data) + "\r\n";
    ScopedClock clock{QDateTime(kToday, QTime(12, 0))};
    const std::string code = GS1(std::string("01") + kGtin + "15" + Yymmdd(kToday.addDays(20)));
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string("[") + row.section + "] " + row.key + "=" + row.value.left(20).toStdString());
        QByteArray text = "[" + QByteArray(row.section) + "]\r\n" + row.key + "=" + row.value + "\r\n";
        if (QByteArray(row.section) != "Fenwick" || QByteArray(row.key) != "Filename")
            text =
                base + (QByteArray(row.section) == "Fenwick" ? QByteArray(row.key) + "=" + row.value + "\r\n" : text);
        const std::string ini = Write(dir, "Fenwick.ini", text);
        TFenwick plugin;
        plugin.LoadSettings(ini);
        const std::string named = std::string("[") + row.section + "] " + row.key;
        EXPECT_EQ(plugin.LoadReport().find(named) != std::string::npos, row.refused) << plugin.LoadReport();
        if (row.refused) {
            EXPECT_EQ(plugin.LoadReport().rfind("Fenwick: the settings file \"" + ini + "\"", 0), 0u);
        }
        const TFenwickSettings &s = plugin.Settings();
        EXPECT_LE(s.Parsing.Format(kGtin).size(), 16u + TFormatOptions::kLengthMax + 16u);
        EXPECT_GE(s.DateAIIndex, 0);
        EXPECT_LT(s.DateAIIndex, static_cast<int>(FenwickDateAIs().size()));
        const qmxkit::Answer answer = plugin.Run(4, code, 0);
        EXPECT_LE(answer.output.value_or("").size(), 300u);
        EXPECT_LE(answer.description.value_or("").size(), 300u);
        QFile file(QString::fromStdString(ini));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), text) << "the settings file was changed";
    }
}

}  // namespace

// A data file the check may not use (another operator's, in a folder
// others can write) is named at every label: "Not Found" would pass for
// the file's own answer.
TEST(FenwickFile, ADataFileItMayNotUseIsNamedAtEveryLabel)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shared")));
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                  | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                  | QFileDevice::WriteOther | QFileDevice::ExeOther));
    const std::string file = Write(dir, "shared/items.csv", "05012345678900,Milk 1L,14\r\n");
    const std::string settings =
        Write(dir, "Fenwick.ini", "[Fenwick]\r\nFilename=" + QByteArray::fromStdString(file) + "\r\n");
    const qvtest::FakeOwnerOf his(QFileInfo(QString::fromStdString(file)).canonicalFilePath().toStdString());
    TFenwick plugin;
    plugin.LoadSettings(settings);
    for (int label = 0; label < 2; ++label) {
        const qmxkit::Answer answer = plugin.Run(4, GS1("0105012345678900"), 0);
        const std::string output = answer.output.value_or(std::string());
        EXPECT_EQ(answer.result, -1);
        EXPECT_NE(output.find("uid " + std::to_string(qvtest::OtherOperator())), std::string::npos) << output;
        EXPECT_EQ(output.find("Not Found"), std::string::npos) << output;
    }
}
