// One lookup suite over every kind of source: a CSV file, an SQLite file,
// the same file through ODBC, and a PostgreSQL server started on loopback.
// Each runs the plug-in's own logic from a settings file, as a host's load
// and calls would.
#include "Connection.h"
#include "IniFiles.h"
#include "LookupPlugin.h"
#include "pg_server.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

enum class Source { csv, sqlite, sqliteOdbc, postgres };

void PrintTo(Source source, std::ostream *out)
{
    static const char *const sources[] = {"CSV file", "SQLite database", "SQLite database through ODBC",
                                          "PostgreSQL database"};
    *out << sources[static_cast<int>(source)];
}

struct Row {
    const char *code, *name;
};

// "%" and "_" are legal in Code 39 and Code 128 data; "AB" begins three keys.
const Row kRows[] = {
    {"5012345678900", "Widget"}, {"DUP1", "Bravo"}, {"DUP1", "Alpha"},       {"DUP1", "Charlie"}, {"AB%C", "Percent"},
    {"AB_C", "Underscore"},      {"ABXC", "Xray"},  {"O'Brien;--", "Irish"}, {"BLANK", ""},       {"abc", "lower"},
};

const char kPassword[] = "Sekr3t-pw";

using lookup_test::Postgres;

class ScriptedPrompts : public LookupPrompts {
public:
    std::string reference, field;
    bool AskReference(std::string &r) override
    {
        r = reference;
        return !reference.empty();
    }
    bool ChooseField(const std::string &, const std::string &, const std::vector<std::string> &,
                     std::string &f) override
    {
        f = field;
        return !field.empty();
    }
    void Message(const std::string &text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

class LookupSuite : public testing::TestWithParam<Source> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ini_ = dir_.filePath(QStringLiteral("lookup.ini"));
        TIniFile ini(ini_);
        const QString db = QStringLiteral("Database");
        switch (GetParam()) {
        case Source::csv: {
            csvFile_ = dir_.filePath(QStringLiteral("items.csv"));
            QFile f(csvFile_);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("id,code,name,price,note\r\n");
            int id = 1;
            for (const Row &r : kRows) {
                const std::string code = r.code;
                const std::string quoted = code.find(',') == std::string::npos ? code : "\"" + code + "\"";
                f.write((std::to_string(id++) + "," + quoted + "," + r.name + ",1,\r\n").c_str());
            }
            f.close();
            ini.WriteString(db, QStringLiteral("LocalFileName"), csvFile_);
            ini.WriteBool(QStringLiteral("Fenwick"), QStringLiteral("FieldNamesInFirstRecord"), true);
            break;
        }
        case Source::sqlite:
        case Source::sqliteOdbc: {
            const QString file = dir_.filePath(QStringLiteral("items.db"));
            CreateTable(QStringLiteral("QSQLITE"), file, QString(), -1, QStringLiteral("integer primary key"));
            connection_ = GetParam() == Source::sqlite ? "Provider=SQLite;Data Source=" + file.toStdString()
                                                       : "Provider=MSDASQL;Driver={SQLite3};Database="
                                                             + file.toStdString() + ";PWD=" + kPassword;
            verifyDriver_ = QStringLiteral("QSQLITE");
            verifyName_ = file;
            break;
        }
        case Source::postgres: {
            if (!Postgres().started())
                GTEST_SKIP() << Postgres().why();
            CreateTable(QStringLiteral("QPSQL"), QStringLiteral("postgres"), QStringLiteral("127.0.0.1"),
                        Postgres().port(), QStringLiteral("serial primary key"));
            connection_ = "Provider=PostgreSQL;Host=127.0.0.1;Port=" + std::to_string(Postgres().port())
                          + ";Database=postgres;User ID=postgres;Password=" + kPassword;
            verifyDriver_ = QStringLiteral("QPSQL");
            verifyName_ = QStringLiteral("postgres");
            break;
        }
        }
        if (!connection_.empty())
            ini.WriteString(db, QStringLiteral("ConnectionStr"), QString::fromStdString(connection_));
        ini.WriteString(db, QStringLiteral("TableName"), QStringLiteral("items"));
        ini.WriteString(db, QStringLiteral("LookupField"), QStringLiteral("code"));
        ini.WriteString(db, QStringLiteral("OrderByField"), QStringLiteral("name"));
        ini.WriteBool(QStringLiteral("ProdFields"), QStringLiteral("name"), true);
        Load();
    }

    void TearDown() override { QSqlDatabase::removeDatabase(QStringLiteral("verify")); }

    void CreateTable(const QString &driver, const QString &name, const QString &host, int port, const QString &idType)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(driver, QStringLiteral("setup"));
            db.setDatabaseName(name);
            db.setHostName(host);
            db.setPort(port);
            db.setUserName(QStringLiteral("postgres"));
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery q(db);
            q.exec(QStringLiteral("drop table if exists items"));
            ASSERT_TRUE(q.exec(QStringLiteral("create table items (id %1, code varchar(40), name varchar(40), price "
                                              "varchar(10), note varchar(20))")
                                   .arg(idType)))
                << q.lastError().text().toStdString();
            for (const Row &r : kRows) {
                ASSERT_TRUE(
                    q.prepare(QStringLiteral("insert into items (code, name, price, note) values (?, ?, '1', '')")));
                q.addBindValue(QString::fromLatin1(r.code));
                q.addBindValue(QString::fromLatin1(r.name));
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    }

    // A column of the row with this id, read past the plug-in.
    std::string Column(int id, const char *column)
    {
        QSqlDatabase db = QSqlDatabase::contains(QStringLiteral("verify"))
                              ? QSqlDatabase::database(QStringLiteral("verify"))
                              : QSqlDatabase::addDatabase(verifyDriver_, QStringLiteral("verify"));
        db.setDatabaseName(verifyName_);
        db.setHostName(QStringLiteral("127.0.0.1"));
        if (GetParam() == Source::postgres)
            db.setPort(Postgres().port());
        db.setUserName(QStringLiteral("postgres"));
        if (!db.isOpen() && !db.open())
            return "<" + db.lastError().text().toStdString() + ">";
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select %1 from items where id = ?").arg(QString::fromLatin1(column)));
        q.addBindValue(id);
        if (!q.exec() || !q.next())
            return "<none>";
        return q.value(0).toString().toStdString();
    }

    void Set(const char *section, const char *key, const QString &value)
    {
        TIniFile(ini_).WriteString(QString::fromLatin1(section), QString::fromLatin1(key), value);
    }

    void Load()
    {
        plugin_ = std::make_unique<TLookupPlugin>();
        auto prompts = std::make_unique<ScriptedPrompts>();
        prompts_ = prompts.get();
        plugin_->SetPrompts(std::move(prompts));
        plugin_->LoadSettings(ini_.toStdString());
        ASSERT_EQ(plugin_->LoadError(), "");
    }

    qmxkit::Answer Run(const std::string &data, int symbology = symC128) { return plugin_->Run(symbology, data, 0); }

    bool database() const { return GetParam() != Source::csv; }

    QTemporaryDir dir_;
    QString ini_, csvFile_, verifyDriver_, verifyName_;
    std::string connection_;
    std::unique_ptr<TLookupPlugin> plugin_;
    ScriptedPrompts *prompts_ = nullptr;
};

TEST_P(LookupSuite, FoundNotFoundAndDuplicates)
{
    qmxkit::Answer a = Run("5012345678900", symEAN);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.output, "Widget");
    EXPECT_EQ(a.description, "Lookup");

    a = Run("NOPE", symC39);
    EXPECT_EQ(a.result, -1);
    EXPECT_EQ(a.output, "NOPE:Not Found");

    // Three records hold DUP1: the database tells the count, and orders by
    // name; the CSV lookup lands on the last of them in the file.
    Set("Returns", "FormatFound", QStringLiteral("%6:s|%5:s"));
    Load();
    a = Run("DUP1", symC39);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.output, database() ? "Alpha,3 matches found|3 matches" : "Charlie|");
    if (database()) {
        ASSERT_EQ(plugin_->Messages().size(), 1u);
        EXPECT_EQ(
            plugin_->Messages()[0].rfind("Warning: 3 duplicate records found for key \"DUP1\" in field \"code\"", 0),
            0u)
            << plugin_->Messages()[0];
    }

    // Every ticked field empty: the blank message, an error when so set.
    a = Run("BLANK", symC39);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.output, "(blank)|");
    Set("Options", "BlankError", QStringLiteral("1"));
    Set("Options", "ReturnNotFound", QStringLiteral("0"));
    Load();
    EXPECT_EQ(Run("BLANK", symC39).result, -1);
    a = Run("NOPE", symC39);
    EXPECT_EQ(a.result, 0);
    EXPECT_FALSE(a.output.has_value());
    EXPECT_FALSE(a.description.has_value());
}

TEST_P(LookupSuite, PartialKeysHoldingPercentAndUnderscore)
{
    Set("Database", "PartialMatch", QStringLiteral("1"));
    Load();
    struct Case {
        const char *key, *csv, *db;
    };
    const Case cases[] = {
        {"AB%", "Percent", "Percent"},
        {"AB_", "Underscore", "Underscore"},
        {"AB", "Percent", "Percent,3 matches found"},
        // Case counts unless ignored: "ab" is not "AB".
        {"ab", "lower", "lower"},
        {"AB%X", "AB%X:Not Found", "AB%X:Not Found"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Run(c.key).output, database() ? c.db : c.csv) << c.key;

    Set("Database", "IgnoreCase", QStringLiteral("1"));
    Set("Database", "PartialMatch", QStringLiteral("0"));
    Load();
    EXPECT_EQ(Run("o'brien;--").output, "Irish");
    EXPECT_EQ(Run("ABC").output, "lower");
}

TEST_P(LookupSuite, HostileKeysAreFoundAsPlainTextOrNotAtAll)
{
    EXPECT_EQ(Run("O'Brien;--").output, "Irish");
    for (const char *key : {"x' OR '1'='1", "'; DROP TABLE items; --", "\" OR \"\"=\"", "DUP1' --", "%"}) {
        const qmxkit::Answer a = Run(key);
        EXPECT_EQ(a.result, -1) << key;
        EXPECT_EQ(a.output, std::string(key) + ":Not Found");
    }
    EXPECT_EQ(Run("5012345678900", symEAN).output, "Widget");
}

TEST_P(LookupSuite, UpdatesAndAppendsChangeRows)
{
    if (!database()) {
        // The CSV lookup has no log field: a found lookup with one set fails
        // the call; an appended record is in the rewritten file.
        TCSVLookup *csv = plugin_->Facade().CSVLookup();
        ASSERT_NE(csv, nullptr);
        ASSERT_TRUE(csv->AppendRecord({"11", "NEWCODE", "Newbie", "5", ""}));
        csv->SaveFile();
        Load();
        EXPECT_EQ(Run("NEWCODE").output, "Newbie");
        Set("Database", "LogField", QStringLiteral("note"));
        Load();
        EXPECT_THROW(Run("NEWCODE"), ENotForCSV);
        return;
    }
    Set("Database", "LogField", QStringLiteral("note"));
    Set("LogField", "Found", QStringLiteral("SEEN"));
    Set("LogField", "NewRec", QStringLiteral("NEW"));
    Set("LogField", "Mismatch", QStringLiteral("MISMATCH"));
    Load();
    // The log value lands on the found row alone (Alpha, id 3), not on the
    // other rows that share its key.
    EXPECT_EQ(Run("DUP1").output, "Alpha,3 matches found");
    EXPECT_EQ(Column(3, "note"), "SEEN");
    EXPECT_EQ(Column(2, "note"), "");
    EXPECT_EQ(Column(4, "note"), "");

    TDBCSVLookup &facade = plugin_->Facade();
    EXPECT_TRUE(facade.UpdateField("price", "9.99"));
    EXPECT_EQ(Column(3, "price"), "9.99");
    EXPECT_EQ(Column(2, "price"), "1");
    // Nothing found: nothing to update, and the failure is told.
    Run("NOPE");
    EXPECT_FALSE(facade.UpdateField("price", "0"));
    ASSERT_FALSE(plugin_->Messages().empty());
    EXPECT_EQ(plugin_->Messages().back().rfind("Updating field \"price\" to \"0\" failed", 0), 0u);
    // A field the table lacks is refused, not spliced into the statement.
    Run("5012345678900");
    EXPECT_FALSE(facade.UpdateField("price = '0' --", "1"));
    EXPECT_EQ(Column(1, "price"), "1");

    // Reference mode: the scanned barcode checked against the record of the
    // operator's reference.
    Set("Database", "PromptForRef", QStringLiteral("1"));
    Load();
    prompts_->reference = "5012345678900";
    qmxkit::Answer a = Run("Widget");
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.output, "Reference \"5012345678900\" matched \"Widget\" in \"name\"");
    EXPECT_EQ(a.description, "Matched: name");
    a = Run("Gadget");
    EXPECT_EQ(a.result, -1);
    EXPECT_EQ(a.description, "Mismatch");
    EXPECT_EQ(Column(1, "note"), "MISMATCH");
    // An unknown reference becomes a new record with the barcode in the
    // chosen field.
    prompts_->reference = "NEWREF";
    prompts_->field = "name";
    a = Run("Gizmo");
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.output, "New record added for reference \"NEWREF\": field \"name\" = \"Gizmo\"");
    EXPECT_EQ(a.description, "Added record");
    Set("Database", "PromptForRef", QStringLiteral("0"));
    Load();
    EXPECT_EQ(Run("NEWREF").output, "Gizmo");

    // An appended record is there, with the new-record log value.
    ASSERT_TRUE(plugin_->Facade().DatabaseLookup().AppendRecord({"100", "NEWCODE", "Newbie", "5", ""}));
    EXPECT_EQ(Column(100, "name"), "Newbie");
    EXPECT_EQ(Column(100, "note"), "NEW");
    EXPECT_EQ(Run("NEWCODE").output, "Newbie");
    // Its key again is refused: no second row shadows the first.
    EXPECT_FALSE(plugin_->Facade().DatabaseLookup().AppendRecord({"101", "NEWCODE", "Impostor", "5", ""}));
    EXPECT_EQ(Column(101, "name"), "<none>");
    EXPECT_EQ(Run("NEWCODE").output, "Newbie");
}

// The sources behind a connection string.
class DatabaseLookupSuite : public LookupSuite {};

TEST_P(DatabaseLookupSuite, ThePasswordIsNeverShown)
{
    Set("Returns", "FormatFound", QStringLiteral("%0:s|%1:s|%2:s|%6:s"));
    Load();
    const qmxkit::Answer a = Run("5012345678900", symEAN);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.output->find(kPassword), std::string::npos) << *a.output;
    EXPECT_NE(a.output->find("|items|code|Widget"), std::string::npos) << *a.output;
    // A table that is not there: the error names the source, not its password.
    Set("Database", "TableName", QStringLiteral("nosuchtable"));
    plugin_ = std::make_unique<TLookupPlugin>();
    plugin_->LoadSettings(ini_.toStdString());
    Run("5012345678900", symEAN);
    std::string all = plugin_->LoadError();
    for (const std::string &m : plugin_->Messages())
        all += m;
    EXPECT_EQ(all.find(kPassword), std::string::npos) << all;
}

// The database lookup's warnings and failed updates reach the operator on a
// live scan as well as when the host asks to show the result; only the
// blank-field message waits for a shown result.
TEST_P(DatabaseLookupSuite, WarningsAndFailedUpdatesAreShownOnLiveScans)
{
    struct Case {
        const char *what;
        std::function<void()> act;
        std::string begins;  // empty: nothing is shown
    };
    const Case cases[] = {
        {"duplicates", [&] { Run("DUP1"); },
         "Warning: 3 duplicate records found for key \"DUP1\" in field \"code\", current row=1"},
        {"field update", [&] { plugin_->Facade().UpdateField("nosuch", "1"); },
         "Updating field \"nosuch\" to \"1\" failed with exception "},
        {"log field update",
         [&] {
             plugin_->Settings().LogField = "nosuch";
             plugin_->Settings().LogFound = "SEEN";
             Run("5012345678900");
             plugin_->Settings().LogField.clear();
         },
         "Updating log field \"nosuch\" for \"5012345678900\" to \"SEEN\" failed with exception "},
        // No result field ticked: the found record counts as blank.
        {"blank, live",
         [&] {
             plugin_->Settings().Ticked.assign(plugin_->Settings().Ticked.size(), false);
             Run("5012345678900");
         },
         ""},
        {"blank, shown", [&] { plugin_->Run(symEAN, "5012345678900", 1); },
         "The \"\" field for \"5012345678900\" is blank"},
        // Last: the lookup field is then not there.
        {"no index", [&] { plugin_->Facade().SetOptions("nosuch", "", 0, false, ""); },
         "Warning: no index on field \"nosuch\"\n("},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        prompts_->shown.clear();
        c.act();
        if (c.begins.empty()) {
            EXPECT_TRUE(prompts_->shown.empty());
            continue;
        }
        ASSERT_EQ(prompts_->shown.size(), 1u);
        EXPECT_EQ(prompts_->shown[0].rfind(c.begins, 0), 0u) << prompts_->shown[0];
        EXPECT_EQ(plugin_->Messages().back(), prompts_->shown[0]);
    }
}

// The inline verifier calls plug-ins from its run thread: a thread of its
// own gets a connection of its own (a Qt SQL connection serves only the
// thread that made it).
TEST_P(DatabaseLookupSuite, AnotherThreadLooksUpOnItsOwnConnection)
{
    EXPECT_EQ(Run("5012345678900", symEAN).output, "Widget");
    std::string fromThread;
    std::thread thread([&] {
        try {
            fromThread = plugin_->Run(symEAN, "5012345678900", 0).output.value_or("<none>");
        } catch (const std::exception &e) {
            fromThread = e.what();
        }
    });
    thread.join();
    EXPECT_EQ(fromThread, "Widget");
    EXPECT_EQ(Run("DUP1").output, "Alpha,3 matches found");
}

std::string SourceName(const testing::TestParamInfo<Source> &info)
{
    static const char *const names[] = {"Csv", "Sqlite", "SqliteOdbc", "Postgres"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Sources, LookupSuite,
                         testing::Values(Source::csv, Source::sqlite, Source::sqliteOdbc, Source::postgres),
                         SourceName);
INSTANTIATE_TEST_SUITE_P(Sources, DatabaseLookupSuite,
                         testing::Values(Source::sqlite, Source::sqliteOdbc, Source::postgres), SourceName);

// Qt's error text runs the database's reason and the driver's step
// together ("database or disk is full Unable to fetch row"): the step
// comes first, then what the database gave as the reason.
TEST(SqlErrors, TheReasonAndTheDriversStepStandApart)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sql errors"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("create table t (k text unique)")));
        ASSERT_TRUE(q.exec(QStringLiteral("insert into t values ('a')")));
        const std::pair<const char *, const char *> cases[] = {
            {"insert into t values ('a')", "Unable to fetch row: UNIQUE constraint failed: t.k"},
            {"insert into missing values (1)", "Unable to execute statement: no such table: missing"},
        };
        for (const auto &[sql, text] : cases) {
            EXPECT_FALSE(q.exec(QString::fromLatin1(sql)));
            EXPECT_EQ(SqlErrorText(q.lastError()), QString::fromLatin1(text));
        }
        EXPECT_EQ(SqlErrorText(QSqlError(QStringLiteral("Unable to open"), QString())),
                  QStringLiteral("Unable to open"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sql errors"));
}

}  // namespace
