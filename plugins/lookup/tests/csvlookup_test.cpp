// The CSV lookup: index order, duplicates, prefix and case, navigation,
// appending and saving.
#include "CSVLookup.h"
#include "hostile_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <string>

namespace {

std::string WriteFile(const QTemporaryDir &dir, const char *name, const QByteArray &content)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path.toStdString();
}

QByteArray ReadFile(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray kItems = "code,name\r\n"
                          "B2,second\r\n"
                          "A1,first\r\n"
                          "B2,later\r\n"
                          "short\r\n"
                          "ABCD,upper\r\n";

TEST(CSVLookup, DuplicatesLandOnTheLaterLineAndIndexOrderReachesTheEarlier)
{
    QTemporaryDir dir;
    TCSVLookup csv(WriteFile(dir, "items.csv", kItems), -1, true, "\"", ",");
    EXPECT_EQ(csv.FieldNames(), (std::vector<std::string>{"code", "name"}));
    csv.SetIndexField(0);
    EXPECT_EQ(csv.IndexCount(), 5);
    ASSERT_TRUE(csv.Search("B2"));
    EXPECT_EQ(csv.GetFieldValue(1), "later");
    csv.Next(true);
    EXPECT_EQ(csv.GetFieldValue(1), "second");
    EXPECT_FALSE(csv.Search("ZZZ"));
    // After a failed search the lookup column shows the key sought.
    EXPECT_EQ(csv.GetFieldValue(0), "ZZZ");
    EXPECT_EQ(csv.GetFieldValue(1), "");
    EXPECT_FALSE(csv.Search(""));
}

TEST(CSVLookup, LinesWithoutTheLookupColumnAreReachedByFileOrderOnly)
{
    QTemporaryDir dir;
    TCSVLookup csv(WriteFile(dir, "items.csv", kItems), -1, true, "\"", ",");
    csv.SetIndexField(1);
    EXPECT_EQ(csv.IndexCount(), 4);
    csv.First(false);
    EXPECT_EQ(csv.Line(), 1);
    csv.GoToLine(4);
    EXPECT_EQ(csv.GetFieldValue(0), "short");
    EXPECT_EQ(csv.IndexPos(), -1);
    // Prior by file order from the first data line stays on it; past the
    // end there is no current record.
    csv.GoToLine(1);
    csv.Prior(false);
    EXPECT_EQ(csv.Line(), 1);
    csv.Last(false);
    csv.Next(false);
    EXPECT_EQ(csv.Line(), -1);
    EXPECT_TRUE(csv.Record().empty());
}

TEST(CSVLookup, PrefixAndCaseSettings)
{
    QTemporaryDir dir;
    TCSVLookup csv(WriteFile(dir, "items.csv", kItems), -1, true, "\"", ",");
    struct Case {
        bool ignoreCase, partial;
        const char *key;
        bool found;
    };
    const Case cases[] = {
        {false, true, "AB", true},   {false, true, "ab", false},    {true, true, "abc", true},
        {true, false, "abcd", true}, {false, false, "abcd", false}, {false, true, "ZZ", false},
        {false, false, "AB", false}, {true, true, "b2", true},
    };
    for (const Case &c : cases) {
        csv.ignoreCase = c.ignoreCase;
        csv.partialMatch = c.partial;
        csv.SetIndexField(0);
        EXPECT_EQ(csv.Search(c.key), c.found) << c.key << " case " << c.ignoreCase << " partial " << c.partial;
    }
    // A case change after the index was built reaches the index.
    csv.ignoreCase = false;
    csv.partialMatch = false;
    csv.SetIndexField(0);
    EXPECT_FALSE(csv.Search("abcd"));
}

TEST(CSVLookup, AppendsQuotedRecordsAndRewritesTheFileWhole)
{
    QTemporaryDir dir;
    const std::string path = WriteFile(dir, "items.csv", kItems);
    TCSVLookup csv(path, 0, true, "\"", ",");
    EXPECT_FALSE(csv.AppendRecord({"A1", "again"}));
    ASSERT_TRUE(csv.AppendRecord({"C3", "with, comma \"quoted\""}));
    csv.SaveFile();
    EXPECT_TRUE(ReadFile(path).endsWith("C3,\"with, comma \"\"quoted\"\"\"\r\n"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("items.csv")});
    TCSVLookup reread(path, 0, true, "\"", ",");
    ASSERT_TRUE(reread.Search("C3"));
    EXPECT_EQ(reread.GetFieldValue(1), "with, comma \"quoted\"");
    reread.DeleteRecord();
    EXPECT_FALSE(reread.Search("C3"));
}

TEST(CSVLookup, AppendedRecordsReadBackAsTheirFields)
{
    QTemporaryDir dir;
    const std::string path = WriteFile(dir, "one.csv", "");
    TCSVLookup csv(path, -1, false, "\"", ",");
    // Found by the fuzz target: a record of one empty field was written as
    // an empty line, which reads as no record.
    const std::vector<std::vector<std::string>> records = {{""}, {"", ""}, {"a", ""}, {"\"", ","}, {"x\"y", "z,"}};
    for (const std::vector<std::string> &record : records) {
        ASSERT_TRUE(csv.AppendRecord(record));
        std::vector<std::string> fields;
        csv.SplitRecord(fields, csv.Lines().back());
        EXPECT_EQ(fields, record) << csv.Lines().back();
    }
    csv.SaveFile();
    TCSVLookup reread(path, -1, false, "\"", ",");
    EXPECT_EQ(reread.LineCount(), static_cast<int>(records.size()));
}

// Keys and values holding a line break, the quote or the delimiter (a New
// record's key is the scanned code, and Code 128 carries CR and LF) are
// saved so that the reloaded file has the same records: a line break must
// not split a record in two, the second one then found by its label.
TEST(CSVLookup, KeysAndValuesWithLineBreaksQuotesAndDelimitersSurviveTheFile)
{
    struct Case {
        const char *quote, *delimiter;
        std::string key, value;
    };
    const Case cases[] = {
        {"\"", ",", "AB\r\nlabel", "line feed and carriage return"},
        {"\"", ",", "AB\nlabel", "a line feed"},
        {"\"", ",", "AB\rlabel", "a carriage return"},
        {"\"", ",", "AB\r", "a carriage return at the end"},
        {"\"", ",", "\nAB", "a line feed first"},
        {"\"", ",", "AB\"label", "a \"quote\""},
        {"\"", ",", "AB,label", "the, delimiter"},
        {"\"", ",", "K1", "value\r\nover two lines"},
        {"\"", ",", "\"\r\n,\"", "\r\n\r\n"},
        {"'", ";", "AB\r\n'x';y", "it's; two\nlines"},
        {"\"", "#9", "AB\t\nlabel", "tab\tand\r\nbreak"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.key));
        QTemporaryDir dir;
        const std::string path = WriteFile(dir, "items.csv", "");
        {
            TCSVLookup csv(path, 0, false, c.quote, c.delimiter);
            ASSERT_TRUE(csv.AppendRecord({"label", "the label's record"}));
            ASSERT_TRUE(csv.AppendRecord({c.key, c.value}));
            ASSERT_TRUE(csv.AppendRecord({"Z9", "after"}));
            csv.SaveFile();
        }
        TCSVLookup reread(path, 0, false, c.quote, c.delimiter);
        EXPECT_EQ(reread.LineCount(), 3);
        ASSERT_TRUE(reread.Search(c.key));
        EXPECT_EQ(reread.GetFieldValue(0), c.key);
        EXPECT_EQ(reread.GetFieldValue(1), c.value);
        ASSERT_TRUE(reread.Search("label"));
        EXPECT_EQ(reread.GetFieldValue(1), "the label's record");
        ASSERT_TRUE(reread.Search("Z9"));
        EXPECT_EQ(reread.GetFieldValue(1), "after");
    }
}

// Files without such characters are written as before, byte for byte; a
// quote left open to the end of the file ends at its line as before; a
// line break cannot be stored without a quote character.
TEST(CSVLookup, PlainFilesAndStrayQuotesReadAndWriteAsBefore)
{
    QTemporaryDir dir;
    const std::string path = WriteFile(dir, "items.csv", kItems);
    {
        TCSVLookup csv(path, 0, true, "\"", ",");
        ASSERT_TRUE(csv.AppendRecord({"C3", "plain"}));
        csv.SaveFile();
    }
    EXPECT_EQ(ReadFile(path), kItems + "C3,plain\r\n");

    const std::string stray = WriteFile(dir, "stray.csv", "A1,\"open\nB2,two\r\nC3,three\n");
    TCSVLookup csv(stray, 0, false, "\"", ",");
    EXPECT_EQ(csv.Lines(), (std::vector<std::string>{"A1,\"open", "B2,two", "C3,three"}));
    EXPECT_TRUE(csv.Search("B2"));
    EXPECT_EQ(csv.GetFieldValue(1), "two");

    TCSVLookup unquoted(path, 0, true, "", ",");
    EXPECT_THROW(unquoted.AppendRecord({"D4\r\nlabel", "x"}), std::runtime_error);
    EXPECT_EQ(unquoted.LineCount(), 7);
}

// CR, LF and CR LF all end a line, whichever the file's writer used, mixed
// too; inside quotes a line break of any of them belongs to the value. A
// record the record view adds to such a file is ended as the file's lines
// are, and the file's own bytes stay as they were.
TEST(CSVLookup, CarriageReturnsLineFeedsOrBothEndALine)
{
    const std::pair<const char *, QByteArray> ends[] = {{"CR", "\r"}, {"LF", "\n"}, {"CR LF", "\r\n"}, {"mixed", "\r"}};
    for (const auto &[name, end] : ends) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QByteArray second = std::string_view(name) == "mixed" ? QByteArray("\n") : end;
        const QByteArray text =
            "code,name" + end + "A1,Alpha" + second + "B2,\"Bra" + end + "vo\"" + end + "C3,Charlie";
        const std::string path = WriteFile(dir, "items.csv", text);
        TCSVLookup csv(path, 0, true, "\"", ",");
        EXPECT_EQ(csv.FieldNames(), (std::vector<std::string>{"code", "name"}));
        EXPECT_EQ(csv.LineCount(), 4);
        ASSERT_TRUE(csv.Search("A1"));
        EXPECT_EQ(csv.GetFieldValue(1), "Alpha");
        ASSERT_TRUE(csv.Search("B2"));
        EXPECT_EQ(csv.GetFieldValue(1), "Bra" + end.toStdString() + "vo");
        ASSERT_TRUE(csv.Search("C3"));
        EXPECT_EQ(csv.GetFieldValue(1), "Charlie");

        ASSERT_TRUE(csv.AppendToFile({"D4", "Delta"}));
        EXPECT_EQ(ReadFile(path), text + end + "D4,Delta" + end);
        TCSVLookup reread(path, 0, true, "\"", ",");
        ASSERT_TRUE(reread.Search("D4"));
        EXPECT_EQ(reread.GetFieldValue(1), "Delta");
        ASSERT_TRUE(reread.Search("C3"));
        EXPECT_EQ(reread.GetFieldValue(1), "Charlie");
    }
}

// Without a quote character nothing can keep a value whole that holds the
// delimiter: it is refused, as a line break is, and neither the table nor
// the file changes.
TEST(CSVLookup, WithoutAQuoteCharacterAValueHoldingTheDelimiterIsRefused)
{
    struct Case {
        const char *delimiter;
        std::vector<std::string> values;
        const char *what;
    };
    const Case cases[] = {
        {",", {"D4", "one,two"}, "the delimiter"},   {",", {"D4,5", "key"}, "the delimiter"},
        {";", {"D4", "a;b"}, "the delimiter"},       {"#9", {"D4", "tab\there"}, "the delimiter"},
        {"\\q", {"D4", "q"}, "the delimiter"},  // each character of the setting splits
        {",", {"D4", "two\nlines"}, "a line break"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.delimiter + std::string(" ") + c.values[0] + "|" + c.values[1]);
        QTemporaryDir dir;
        const QByteArray content = "K1" + QByteArray(c.delimiter[0] == '#' ? "\t" : c.delimiter).left(1) + "x\r\n";
        const std::string path = WriteFile(dir, "items.csv", content);
        TCSVLookup csv(path, 0, false, "", c.delimiter);
        try {
            csv.AppendRecord(c.values);
            ADD_FAILURE() << "stored";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), std::string("A value holding ") + c.what + " cannot be stored in \"" + path
                                                 + "\" without a quote character");
        }
        EXPECT_EQ(csv.LineCount(), 1);
        EXPECT_EQ(ReadFile(path), content);
    }
    // With a quote character the same values are stored and read back whole.
    QTemporaryDir dir;
    const std::string path = WriteFile(dir, "items.csv", "");
    {
        TCSVLookup csv(path, 0, false, "\"", ",");
        ASSERT_TRUE(csv.AppendRecord({"D4,5", "one,two"}));
        csv.SaveFile();
    }
    TCSVLookup reread(path, 0, false, "\"", ",");
    ASSERT_TRUE(reread.Search("D4,5"));
    EXPECT_EQ(reread.GetFieldValue(1), "one,two");
}

// A table in a folder with accented letters: found, written and its schema
// kept there, and its messages name the folder as the operator sees it.
TEST(CSVLookup, ATableInAnAccentedFolderIsReadAndWritten)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("tables \u00e9"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/caf\u00e9.csv");
    const std::string path = QFile::encodeName(file).toStdString();
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kItems);
    }
    {
        TCSVLookup csv(path, 0, true, "\"", ",");
        ASSERT_TRUE(csv.Search("A1"));
        EXPECT_EQ(csv.GetFieldValue(1), "first");
        ASSERT_TRUE(csv.AppendRecord({"C3", "third"}));
        csv.SaveFile();
        csv.SetFieldName(1, "label");
        EXPECT_TRUE(csv.SaveSchema());
    }
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/caf\u00e9.sch")).isFile());
    TCSVLookup reread(path, 0, false, "\"", ",");
    EXPECT_EQ(reread.FieldNames(), (std::vector<std::string>{"code", "label"}));
    ASSERT_TRUE(reread.Search("C3"));
    EXPECT_EQ(reread.GetFieldValue(1), "third");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);

    TCSVLookup unquoted(path, 0, true, "", ",");
    try {
        unquoted.AppendRecord({"D4", "a,b"});
        ADD_FAILURE() << "stored";
    } catch (const std::runtime_error &e) {
        // The message is a plug-in text: Windows-1252.
        EXPECT_NE(std::string(e.what()).find("tables \xE9/caf\xE9.csv"), std::string::npos) << e.what();
    }
}

TEST(CSVLookup, EmptyFileIsAnEmptyTableAndAMissingFileAnError)
{
    QTemporaryDir dir;
    TCSVLookup csv(WriteFile(dir, "empty.csv", ""), 0, true, "\"", ",");
    EXPECT_EQ(csv.FieldCount(), 0);
    EXPECT_FALSE(csv.Search("x"));
    EXPECT_THROW(TCSVLookup(dir.filePath(QStringLiteral("missing.csv")).toStdString(), 0, true, "\"", ","),
                 std::runtime_error);
}

// The table's file is named by the settings: what is no regular file, or is
// far too long, is refused at once with the reason.
TEST(CSVLookup, AFileThatCannotBeReadIsRefusedWithTheReason)
{
    QTemporaryDir dir;
    for (const qvtest::HostileFile &file :
         qvtest::HostileFiles(QFile::encodeName(dir.path()).toStdString(), {size_t{512} << 20, size_t{1} << 20})) {
        SCOPED_TRACE(file.what);
        try {
            TCSVLookup csv(file.path, 0, true, "\"", ",");
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error &e) {
            const std::string said = e.what();
            EXPECT_NE(said.find(file.path), std::string::npos) << said;
            EXPECT_NE(said.find(file.reason), std::string::npos) << said;
        }
    }
}

TEST(CSVLookup, FieldNamesFromTheSchemaFile)
{
    QTemporaryDir dir;
    const std::string path = WriteFile(dir, "plain.txt", "1;one\n2;two;extra\n");
    TCSVLookup csv(path, -1, false, "\"", ";");
    EXPECT_EQ(csv.FieldNames(), (std::vector<std::string>{"Field1", "Field2"}));
    csv.SetFieldName(1, "Name");
    ASSERT_TRUE(csv.SaveSchema());
    EXPECT_TRUE(ReadFile(csv.SchemaFileName()).contains("Field2=Name,Char"));
    TCSVLookup again(path, -1, false, "\"", ";");
    EXPECT_EQ(again.FieldNames(), (std::vector<std::string>{"Field1", "Name"}));
    // Without a schema, with the names in the first record, line 0 is no record.
    TCSVLookup named(path, 0, true, "\"", ";");
    EXPECT_FALSE(named.Search("1"));
    EXPECT_TRUE(named.Search("2"));
    EXPECT_EQ(named.GetStatusText(), "Record 1 of 1 (1 of 1 in key order)");
}

// What an Append holds after another program changed the file since the
// table was read is what a fresh read of the file holds: the records in
// their order and the index in its order. A file that only grew is read
// from where the held bytes end, so each way bytes can continue what was
// held (a CR LF cut in two, a quote left open, a last line without its
// end) must come out as a read of the whole file does; a file changed in
// place or replaced is read whole.
TEST(CSVLookup, AnAppendHoldsWhatAFreshReadOfTheFileHolds)
{
    struct Case {
        const char *what;
        QByteArray held;  // the file when the table was read
        QByteArray now;   // the file when the record is appended
    };
    const QByteArray head = "code,name\r\nB2,b\r\nA1,a\r\n";
    const Case cases[] = {
        {"nothing added", head, head},
        {"lines added", head, head + "C3,c\r\nA1,again\n"},
        {"a CR LF cut in two", head + "C3,c\r", head + "C3,c\r\nD4,d\r\n"},
        {"a last line without its end", head + "C3,c", head + "C3,cc\r\nD4,d\r\n"},
        {"a quote left open", head + "C3,\"c\r\nD4,d\r\n", head + "C3,\"c\r\nD4,d\r\nE5\",e\r\nF6,f\r\n"},
        {"a quoted line break added", head, head + "C3,\"two\r\nlines\"\r\nD4,d\r\n"},
        {"a quote left open in what was added", head, head + "C3,\"c\r\nD4,d\r\n"},
        {"a record changed in place", head, "code,name\r\nB2,x\r\nA1,a\r\nC3,c\r\n"},
        {"the file shorter", head, "code,name\r\nZ9,z\r\n"},
        {"the field names added", "", "code,name\r\nA1,a\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string path = WriteFile(dir, "items.csv", c.held);
        TCSVLookup held(path, 0, true, "\"", ",");
        WriteFile(dir, "items.csv", c.now);
        EXPECT_TRUE(held.AppendToFile({"N1", "new"}));
        const TCSVLookup fresh(path, 0, true, "\"", ",");
        EXPECT_EQ(held.Lines(), fresh.Lines());
        EXPECT_EQ(held.FieldNames(), fresh.FieldNames());
        EXPECT_EQ(held.IndexCount(), fresh.IndexCount());
        TCSVLookup oracle(path, 0, true, "\"", ",");
        for (int p = 0; p < std::min(held.IndexCount(), oracle.IndexCount()); ++p) {
            held.GoToIndexPos(p);
            oracle.GoToIndexPos(p);
            EXPECT_EQ(held.Line(), oracle.Line()) << "index position " << p;
            EXPECT_EQ(held.Record(), oracle.Record()) << "index position " << p;
        }
        EXPECT_TRUE(held.Search("N1"));
        EXPECT_EQ(held.GetFieldValue(1), "new");
        // A key that came with the other program's lines is refused.
        EXPECT_EQ(held.AppendToFile({"D4", "again"}), !oracle.Search("D4"));
    }
}

// The record view's counter counts as the operator does: records from 1,
// the field names' line not among them, and says so when none is shown
// (it read "Record -2 of 3 (-2 of 2 unique)" on a table of two records).
TEST(CSVLookup, TheCounterCountsRecordsFromOne)
{
    QTemporaryDir dir;
    const std::string path = WriteFile(dir, "items.csv", "code,name\r\nB2,Bravo\r\nA1,Alpha\r\n,no key\r\n");
    TCSVLookup csv(path, 0, true, "\"", ",");
    struct Step {
        std::function<void()> move;
        const char *status;
    };
    const Step steps[] = {
        {[] {}, "No record shown (3 records)"},
        {[&] { csv.First(false); }, "Record 1 of 3 (3 of 3 in key order)"},
        {[&] { csv.First(true); }, "Record 3 of 3 (1 of 3 in key order)"},
        {[&] { csv.Next(true); }, "Record 2 of 3 (2 of 3 in key order)"},
        {[&] { csv.Next(true); }, "Record 1 of 3 (3 of 3 in key order)"},
        {[&] { csv.Next(true); }, "No record shown (3 records)"},
        {[&] { csv.Search("Z9"); }, "No record shown (3 records)"},
    };
    for (const Step &step : steps) {
        step.move();
        EXPECT_EQ(csv.GetStatusText(), step.status);
    }
    TCSVLookup none(WriteFile(dir, "none.csv", "code,name\r\n"), 0, true, "\"", ",");
    none.First(false);
    EXPECT_EQ(none.GetStatusText(), "No record shown (0 records)");
}

}  // namespace
