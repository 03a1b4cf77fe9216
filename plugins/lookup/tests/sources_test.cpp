// Local database files as sources and the database settings of older
// versions carried over.
#include "LookupSources.h"
#include "window_fixture.h"

namespace {

using lookup_test::WindowFixture;

class Sources : public WindowFixture {};

TEST_F(Sources, ALocalFileBecomesAConnectionByItsType)
{
    lookup_test::MakeSQLite(Path("stock.dat"), {QStringLiteral("create table t (a text)")});
    lookup_test::MakeSQLite(Path("shop.sqlite"), {QStringLiteral("create table t (a text)")});
    lookup_test::WriteFile(Path("old.mdb"), QByteArray(64, '\0'));
    lookup_test::WriteFile(Path("sheet.xls"), "x");
    lookup_test::MakeSQLite(Path("a;b.db"), {QStringLiteral("create table u (b text)")});
    const std::string dir = dir_.path().toStdString() + "/";
    struct Case {
        std::string file, connection, message;
        bool insert;
    };
    const Case cases[] = {
        // SQLite by its header whatever the extension, or by its extension.
        {dir + "stock.dat", "Provider=SQLite;Data Source=" + dir + "stock.dat", "", true},
        {dir + "shop.sqlite", "Provider=SQLite;Data Source=" + dir + "shop.sqlite", "", true},
        {dir + "a;b.db", "Provider=SQLite;Data Source=\"" + dir + "a;b.db\"", "", true},
        // Access through MDBTools, which only reads.
        {dir + "old.mdb", "Provider=MSDASQL;Driver={MDBTools};DBQ=" + dir + "old.mdb", "", false},
        {dir + "sheet.xls", "", "Unknown database file type \".xls\"!", false},
        {dir + "missing.db", "", "Database file \"" + dir + "missing.db\" not found!", false},
        {dir + "nofolder/x.db", "", "Directory \"" + dir + "nofolder/\" not found!", false},
        {"", "", "", false},
    };
    for (const Case &c : cases) {
        const FileSource s = ConnectionStringForFile(c.file);
        EXPECT_EQ(s.connection, c.connection) << c.file;
        EXPECT_EQ(s.message, c.message) << c.file;
        EXPECT_EQ(s.insertEnabled, c.insert) << c.file;
    }
    // The semicolon in the name does not split the connection string.
    EXPECT_EQ(TSqlLookup::GetTableNames(ConnectionStringForFile(dir + "a;b.db").connection),
              std::vector<std::string>{"u"});
    EXPECT_EQ(TSqlLookup::GetTableNames(ConnectionStringForFile(dir + "stock.dat").connection),
              std::vector<std::string>{"t"});
    EXPECT_EQ(IdentifierChars("Provider=SQLite;Data Source=/x/y-z.db"), "ProviderSQLiteDataSourcexyzdb");
}

TEST_F(Sources, OlderSettingsAreCarriedOver)
{
    const QString example = Path("none/Example.db");
    QDir().mkpath(Path("none"));
    lookup_test::MakeSQLite(example, {QStringLiteral("create table Example (Code text, Description text)"),
                                      QStringLiteral("insert into Example values ('5012345678900', 'Shipped')")});
    QDir().mkpath(Path("old"));
    lookup_test::MakeSQLite(Path("old/parts.db"), {QStringLiteral("create table parts (part text, maker text)"),
                                                   QStringLiteral("insert into parts values ('P1', 'Acme')")});
    struct Case {
        QByteArray ini;
        std::string found;  // the record found for the key
        const char *key;
    };
    const Case cases[] = {
        // No database named and the older default alias: the example.
        {"", "Shipped", "5012345678900"},
        {"[Database]\r\nDatabaseName=QELVAR\r\n", "Shipped", "5012345678900"},
        // A folder with its table file.
        {"[Database]\r\nDatabaseName=" + Path("old").toUtf8() + "\r\n[AliasDirs]\r\n" + Path("old").toUtf8()
             + "=parts.db\r\n",
         "Acme", "P1"},
    };
    for (const Case &c : cases) {
        lookup_test::WriteFile(ini_, c.ini);
        NewPlugin();
        Load();
        EXPECT_EQ(plugin_->LoadError(), "") << c.ini.toStdString();
        EXPECT_EQ(plugin_->Run(symC39, c.key, 0).output, c.found) << c.ini.toStdString();
    }
    // The folder's table is remembered for the new connection.
    const std::string connection = "Provider=SQLite;Data Source=" + Path("old/parts.db").toStdString();
    EXPECT_EQ(TIniFile(ini_).ReadString(QStringLiteral("AliasDirs"), QString::fromStdString(ConnectionKey(connection)),
                                        {}),
              QStringLiteral("parts"));

    // The common folder's own example comes before the shipped one.
    lookup_test::MakeSQLite(Path("common/Example.db"),
                            {QStringLiteral("create table Example (Code text, Description text)"),
                             QStringLiteral("insert into Example values ('5012345678900', 'Common')")});
    lookup_test::WriteFile(ini_, "");
    NewPlugin();
    Load();
    EXPECT_EQ(plugin_->Run(symC39, "5012345678900", 0).output, "Common");

    // An alias of the older database engine has no counterpart: no source,
    // and the operator is told.
    lookup_test::WriteFile(ini_, "[Database]\r\nDatabaseName=STOCKALIAS\r\n[AliasDirs]\r\nSTOCKALIAS=items.db\r\n");
    NewPlugin();
    Load();
    EXPECT_EQ(plugin_->LoadError(), "The database alias \"STOCKALIAS\" of an older version cannot be carried over");
    EXPECT_TRUE(plugin_->Settings().ConnectionStr.empty());
}

TEST_F(Sources, TheShippedExampleOpens)
{
    // The example built beside the plug-in, as a host finds it.
    plugin_->SetMigrationFolders({Path("common/"), QStringLiteral(QMX_PROGRAM_DIR)});
    Load();
    ASSERT_EQ(plugin_->LoadError(), "");
    EXPECT_EQ(plugin_->Settings().TableName, "Example");
    EXPECT_EQ(plugin_->Run(symEAN, "5012345678900", 0).output, "Example widget");
    EXPECT_TRUE(plugin_->InsertEnabled());
}

}  // namespace
