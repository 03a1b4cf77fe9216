// The settings file: defaults, what is written, and the result formats.
#include "Connection.h"
#include "IniFiles.h"
#include "LookupPlugin.h"
#include "LookupSettings.h"
#include "SqlLookup.h"
#include "TextFormat.h"
#include "as_user.h"
#include "settings_swap.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <tuple>

namespace {

// An ini that holds no keys at all: LoadOptions must put every option back to its default rather
// than keep whatever the object held before the load.
TEST(LookupSettings, AFileWithoutKeysGivesTheDefaults)
{
    QTemporaryDir dir;
    const TIniFile ini(dir.filePath(QStringLiteral("lookup.ini")));
    LookupSettings s;
    // Each flag starts as the opposite of its default and FormatFound holds junk, so the checks
    // below pass only if LoadOptions writes every one of them from the empty file; a load that
    // skipped absent keys would leave these values in place.
    s.InsertNew = s.ReturnNotFound = s.NotFoundError = s.ConfigButton = false;
    s.BlankError = true;
    s.FormatFound = "x";
    s.LoadOptions(ini);
    EXPECT_TRUE(s.InsertNew);
    EXPECT_TRUE(s.ReturnNotFound);
    EXPECT_TRUE(s.NotFoundError);
    EXPECT_TRUE(s.ConfigButton);
    EXPECT_FALSE(s.BlankError);
    EXPECT_EQ(s.NotFoundMsg, "Not Found");
    EXPECT_EQ(s.Desc, "Lookup");
    // Default formats: found shows argument 6 alone; not found shows argument 3, a colon, then
    // argument 6 (with the arguments of ResultFormats below, "KEY:Widget").
    EXPECT_EQ(s.FormatFound, "%6:s");
    EXPECT_EQ(s.FormatNotFound, "%3:s:%6:s");
    EXPECT_TRUE(s.WarnOnDuplicates);
    EXPECT_EQ(s.CustomQuoteChar, "\"");
}

TEST(LookupSettings, SavedTextsAtTheirDefaultAreNotWritten)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("lookup.ini")));
    LookupSettings s;
    s.NotFoundMsg = "Unknown item";
    s.Desc = "Lookup";
    // A stale Desc is put in the file first: because Desc now equals its default "Lookup", Save
    // must remove the old key, not merely skip writing it.
    ini.WriteString(QStringLiteral("Options"), QStringLiteral("Desc"), QStringLiteral("old"));
    // The third field is ticked but has an empty name, and code is unticked; ProdFields is
    // expected to list exactly code and name, so the nameless field gets no key while the unticked
    // one still does.
    s.FieldNames = {"code", "name", ""};
    s.Ticked = {false, true, true};
    s.ConnectionStr = "Provider=SQLite;Data Source=/tmp/x.db";
    s.IgnoreCase = true;
    s.SQLSpaceColDelim = 2;
    s.Parsing.Addons = 0;
    s.Save(ini);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Options"), QStringLiteral("NotFoundMsg"), QString()),
              QStringLiteral("Unknown item"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Options"), QStringLiteral("Desc")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Options"), QStringLiteral("BlankDescMsg")));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("ProdFields")),
              (QStringList{QStringLiteral("code"), QStringLiteral("name")}));

    LookupSettings back;
    back.LoadOptions(ini);
    EXPECT_EQ(back.NotFoundMsg, "Unknown item");
    EXPECT_EQ(back.ConnectionStr, s.ConnectionStr);
    EXPECT_TRUE(back.IgnoreCase);
    // With IgnoreCase read back on and the other lookup options at their defaults, LookupFlags is
    // expected to give 1.
    EXPECT_EQ(back.LookupFlags(), 1);
    EXPECT_EQ(back.SQLSpaceColDelim, 2);
    EXPECT_EQ(back.Parsing.Addons, 0);
    // The field list now has a third name, price, that the file never mentions; only name comes
    // back ticked, so both code's stored untick and price's missing key leave those fields
    // unticked.
    back.FieldNames = {"code", "name", "price"};
    back.LoadSourceFields(ini);
    EXPECT_EQ(back.CheckedFieldNames(","), "name");
}

TEST(LookupSettings, LookupFieldAndTicksWhenTheFileNamesNone)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("lookup.ini")));
    LookupSettings s;
    s.FieldNames = {"a", "b", "c"};
    // No Database or ProdFields keys: the first field becomes the lookup field and only the second
    // is ticked.
    s.LoadSourceFields(ini);
    EXPECT_EQ(s.LookupField, "a");
    EXPECT_EQ(s.CheckedFieldNames(","), "b");
    // LookupIndex picks the lookup field by position (2 gives "c"); a ProductField of 7, beyond
    // the three fields, leaves the ticks on b.
    ini.WriteInteger(QStringLiteral("Database"), QStringLiteral("LookupIndex"), 2);
    ini.WriteInteger(QStringLiteral("Database"), QStringLiteral("ProductField"), 7);
    s.LoadSourceFields(ini);
    EXPECT_EQ(s.LookupField, "c");
    EXPECT_EQ(s.CheckedFieldNames(","), "b");
    // A LookupField name is preferred to LookupIndex, but one that names no field in the list
    // falls back to the first field, not to c or to index 2.
    ini.WriteString(QStringLiteral("Database"), QStringLiteral("LookupField"), QStringLiteral("gone"));
    s.LoadSourceFields(ini);
    EXPECT_EQ(s.LookupField, "a");
}

TEST(LookupSettings, ResultFormats)
{
    // FixFormatArgs turns a lone %5 into %6; with two %5 only the first becomes %6, and a format
    // that already uses %6 is left as it is.
    EXPECT_EQ(LookupSettings::FixFormatArgs("%3:s:%5:s"), "%3:s:%6:s");
    EXPECT_EQ(LookupSettings::FixFormatArgs("%5:s %5:s"), "%6:s %5:s");
    EXPECT_EQ(LookupSettings::FixFormatArgs("%5:s %6:s"), "%5:s %6:s");
    LookupSettings s;
    // With no Ret flags the simple format is argument 6 alone; passing true puts argument 3 and
    // the default delimiter ":" in front.
    EXPECT_EQ(s.BuildSimpleFormat(false), "%6:s");
    EXPECT_EQ(s.BuildSimpleFormat(true), "%3:s:%6:s");
    // With every return flag on plus the key, all seven arguments appear in index order, joined by
    // the new delimiter.
    s.RetDatabase = s.RetTable = s.RetLookupIndex = s.RetProductField = s.RetDuplicateCount = true;
    s.Delimiter = "|";
    EXPECT_EQ(s.BuildSimpleFormat(true), "%0:s|%1:s|%2:s|%3:s|%4:s|%5:s|%6:s");

    // The format language over the seven texts: indexes, the argument after
    // the last one used, width, precision and left justification.
    const QList<FormatArg> args = {"db", "tbl", "code", "KEY", "name,price", "", "Widget"};
    // Worked cases: "%1:s %s %s" takes index 1, then the two after it (2 and 3), giving "tbl code
    // KEY"; "[%8.4s]" with no index starts at argument 0, precision 4 keeps "db", width 8 pads it
    // on the left with six spaces; "%3:-8s" pads KEY on the right to eight; "%6:.3s" cuts Widget
    // to "Wid".
    const std::pair<const char *, const char *> formats[] = {
        {"%6:s", "Widget"},         {"%3:s:%6:s", "KEY:Widget"}, {"%1:s %s %s", "tbl code KEY"},
        {"[%3:-8s]", "[KEY     ]"}, {"[%8.4s]", "[      db]"},   {"%6:.3s|%4:s", "Wid|name,price"},
    };
    for (const auto &[format, expected] : formats)
        EXPECT_EQ(Format(QString::fromLatin1(format), args), QString::fromLatin1(expected)) << format;
    // Index 8 lies past the seven arguments and %d is not a text conversion: both throw
    // EFormatError instead of giving text.
    EXPECT_THROW(Format(QStringLiteral("%8:s"), args), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("%d"), args), EFormatError);
}

TEST(Connection, ProvidersMapToDriversAndPasswordsStayHidden)
{
    struct Case {
        const char *connection, *driver, *database;
    };
    // SQLite and PostgreSQL map to their own Qt drivers with the file or database name; MSDASQL, a
    // bare Driver= string and a MySQL provider all go to QODBC, whose database name is the
    // connection string itself with Provider, UID and PWD dropped.
    const Case cases[] = {
        {"Provider=SQLite;Data Source=/data/items.db", "QSQLITE", "/data/items.db"},
        {"Provider=PostgreSQL;Host=127.0.0.1;Port=5433;Database=stock;User ID=u;Password=p", "QPSQL", "stock"},
        {"Provider=MSDASQL;DSN=stock", "QODBC", "DSN=stock"},
        {"Driver={SQLite3};Database=/d/x.db", "QODBC", "Driver={SQLite3};Database=/d/x.db"},
        {"Provider=MySQL;Driver={MariaDB};Server=h;Database=d;UID=u;PWD=p", "QODBC",
         "Driver={MariaDB};Server=h;Database=d"},
    };
    for (const Case &c : cases) {
        const DriverSettings s = DriverFor(QString::fromLatin1(c.connection));
        EXPECT_EQ(s.driver, QString::fromLatin1(c.driver)) << c.connection;
        EXPECT_EQ(s.databaseName, QString::fromLatin1(c.database)) << c.connection;
    }
    // A quoted password keeps its semicolon and loses its quotes, so the value ends at the closing
    // quote, not at the first ";".
    EXPECT_EQ(DriverFor(QStringLiteral("Provider=PostgreSQL;Port=5433;Password=\"a;b\"")).password,
              QStringLiteral("a;b"));
    // The refused provider must be named in the error text, while the password from the same
    // string must not appear there.
    try {
        DriverFor(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\x.mdb;Password=topsecret"));
        ADD_FAILURE() << "a Jet provider was accepted";
    } catch (const EConnectionError &e) {
        EXPECT_NE(std::string(e.what()).find("Microsoft.Jet.OLEDB.4.0"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("topsecret"), std::string::npos);
    }
    // DisplayName drops both Password and PWD and keeps the other keys in their order with their
    // separators.
    EXPECT_EQ(DisplayName(QStringLiteral("Provider=PostgreSQL;Host=h;Password=pw1;PWD=pw2;User ID=u")),
              QStringLiteral("Provider=PostgreSQL;Host=h;User ID=u"));
    // Spaces around both the Provider key and its value are trimmed.
    EXPECT_EQ(ProviderOf(QStringLiteral(" Provider = SQLOLEDB ;x=1")), QStringLiteral("SQLOLEDB"));
    // In the first three cases the result differs from the second argument, so the provider name
    // chose the dialect; the last case only shows that 2 comes back for that provider.
    EXPECT_EQ(SQLDialectOf(QStringLiteral("OraOLEDB.Oracle"), 1), 3);
    EXPECT_EQ(SQLDialectOf(QStringLiteral("MySQLProv"), 0), 1);
    EXPECT_EQ(SQLDialectOf(QStringLiteral("SQLNCLI11"), 0), 2);
    EXPECT_EQ(SQLDialectOf(QStringLiteral("Microsoft.Jet.OLEDB.4.0"), 2), 2);
    // A name with a space is bracketed under dialect 2, back-quoted under 1 and single-quoted
    // under 4; under 0 it stays bare, and under 3 a name of letters, digits and underscores needs
    // no quotes.
    EXPECT_EQ(QuoteColumn("Item Code", 2), "[Item Code]");
    EXPECT_EQ(QuoteColumn("Item Code", 0), "Item Code");
    EXPECT_EQ(QuoteColumn("Item_Code1", 3), "Item_Code1");
    EXPECT_EQ(QuoteColumn("a b", 1), "`a b`");
    EXPECT_EQ(QuoteColumn("a b", 4), "'a b'");
}

// The source is written into (new records) and an ODBC driver is a library
// that is loaded: a settings file that another operator owns chooses
// neither; the log says once which file and why.
TEST(LookupSettings, AnotherOperatorsFileChoosesNoSource)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("table.csv"));
    const QString ini = dir.filePath(QStringLiteral("lookup.ini"));
    // Both files are made owner-only; the settings file names the CSV as its local file and an
    // MSDASQL driver path inside the temporary folder.
    for (const auto &[path, bytes] :
         {std::pair{csv, QByteArray("key,desc\r\n123,Milk\r\n")},
          std::pair{ini, "[Database]\r\nLocalFileName=" + csv.toUtf8()
                             + "\r\nConnectionStr=Provider=MSDASQL;Driver=" + dir.path().toUtf8() + "/evil.so\r\n"}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    // The faked owner is registered under the canonical path in the file system's encoding.
    const std::string iniName = QFile::encodeName(QDir(dir.path()).canonicalPath() + QStringLiteral("/lookup.ini")).toStdString();
    const unsigned other = qvtest::OtherOperator();
    // The same load runs twice: first as the file's real owner, where the CSV is kept and nothing
    // is logged, then with the owner faked to another operator, where both source keys are dropped
    // and one line says why.
    for (const bool others : {false, true}) {
        SCOPED_TRACE(others ? "another operator's file" : "the operator's own file");
        // The fake lasts only through LoadSettings; it is reset before the checks so nothing after
        // the load sees the faked owner.
        std::optional<qvtest::FakeOwnerOf> fake;
        if (others)
            fake.emplace(iniName, other);
        TLookupPlugin plugin;
        // Both migration folders name a none/ folder that is never created.
        plugin.SetMigrationFolders({dir.filePath(QStringLiteral("none/")), dir.filePath(QStringLiteral("none/"))});
        std::vector<std::string> logged;
        plugin.log = [&](const std::string &line) { logged.push_back(line); };
        plugin.LoadSettings(ini.toStdString());
        fake.reset();
        if (others) {
            EXPECT_EQ(plugin.Settings().LocalFileName, "");
            EXPECT_EQ(plugin.Settings().ConnectionStr, "");
            ASSERT_EQ(logged.size(), 1u);
            // The single log line names the file, says which kinds of keys it may not set, and
            // gives the other owner's uid.
            EXPECT_NE(logged[0].find("lookup.ini\" may not choose files to write or programs to start (it belongs "
                                     "to another user (uid " + std::to_string(other) + "))"),
                      std::string::npos)
                << logged[0];
        } else {
            EXPECT_EQ(plugin.Settings().LocalFileName, csv.toStdString());
            EXPECT_TRUE(logged.empty());
        }
    }
}

// The keys are read first, then judged: another operator's file (his group
// can write it) read for the keys and swapped for a trusted one before the
// judgement must not lend his keys that trust.
TEST(LookupSettings, TheKeysAndTheirJudgementComeFromOneRead)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("table.csv"));
    const QString ini = dir.filePath(QStringLiteral("lookup.ini"));
    const QString trusted = dir.filePath(QStringLiteral("trusted.ini"));
    // lookup.ini and trusted.ini hold the same keys; only lookup.ini is group-writable (0660),
    // which is what the judgement must catch.
    const QByteArray settings = "[Database]\r\nLocalFileName=" + csv.toUtf8()
                                + "\r\nConnectionStr=Provider=MSDASQL;Driver=" + dir.path().toUtf8() + "/evil.so\r\n";
    for (const auto &[path, bytes, mode] :
         {std::tuple{csv, QByteArray("key,desc\r\n123,Milk\r\n"), QFile::ReadOwner | QFile::WriteOwner},
          std::tuple{ini, settings, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup},
          std::tuple{trusted, settings, QFile::ReadOwner | QFile::WriteOwner}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        ASSERT_TRUE(f.setPermissions(mode));
    }
    // SwapSettingsAt with Moment::Read puts trusted.ini in lookup.ini's place at the read; Swaps()
    // equal to 1 proves the swap happened, so the empty sources and the group-write message show
    // the judgement used what was read, not the owner-only file that stood there afterwards.
    const qvtest::SwapSettingsAt swap(TIniFile::Moment::Read, ini, trusted, 1);
    TLookupPlugin plugin;
    plugin.SetMigrationFolders({dir.filePath(QStringLiteral("none/")), dir.filePath(QStringLiteral("none/"))});
    std::vector<std::string> logged;
    plugin.log = [&](const std::string &line) { logged.push_back(line); };
    plugin.LoadSettings(ini.toStdString());
    EXPECT_EQ(swap.Swaps(), 1);
    EXPECT_EQ(plugin.Settings().LocalFileName, "");
    EXPECT_EQ(plugin.Settings().ConnectionStr, "");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("(its group can write it (mode 0660))"), std::string::npos) << logged[0];
}

}  // namespace
