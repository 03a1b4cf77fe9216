// Local database files as sources and the database settings of older
// versions carried over.
#include "Connection.h"
#include "HeldSQLiteFile.h"
#include "LookupSources.h"
#include "LookupWindows.h"
#include "SettingsFormRules.h"
#include "as_user.h"
#include "qt_application.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QTableWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace {

using lookup_test::WindowFixture;

class Sources : public WindowFixture {};

// The folder all operators share, as README sets it up (root's, the group
// may write, sticky), holding an example database of its own; the shipped
// example beside the built plug-in.
class SharedExample : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        shared_ = Path("shared");
        ASSERT_TRUE(QDir().mkpath(shared_));
        // Without root the folder is the operator's own: his own files
        // choose there, as root's do in the shared one.
        ASSERT_EQ(::chmod(shared_.toLocal8Bit().constData(), ::geteuid() == 0 ? 03775 : 0755), 0);
        plugin_->log = [this](const std::string &line) { logged_.push_back(line); };
        MakeExample(Path("common-example.db"), "Common");
    }

    void NewLoad()
    {
        NewPlugin();
        plugin_->SetMigrationFolders({shared_ + u'/', QStringLiteral(QMX_PROGRAM_DIR)});
        plugin_->log = [this](const std::string &line) { logged_.push_back(line); };
        logged_.clear();
        Load();
    }

    static void MakeExample(const QString &file, const char *description)
    {
        lookup_test::MakeSQLite(file, {QStringLiteral("create table Example (Code text, Description text)"),
                                       QStringLiteral("insert into Example values ('5012345678900', '%1')")
                                           .arg(QString::fromLatin1(description))});
    }

    std::string Found() { return plugin_->Run(symEAN, "5012345678900", 0).output.value_or(""); }

    QString Example() const { return shared_ + QStringLiteral("/Example.db"); }

    QString shared_;
    std::vector<std::string> logged_;
};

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
    EXPECT_EQ(
        TIniFile(ini_).ReadString(QStringLiteral("AliasDirs"), QString::fromStdString(ConnectionKey(connection)), {}),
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

// What stands at the shared folder's Example.db decides the lookup only when
// it is a regular file the rule lets choose; anything else is passed over,
// with the reason logged, and the shipped example answers. A settings file
// saved while that example was in use names it: it is judged the same way.
TEST_F(SharedExample, OnlyARegularFileTheRuleLetsChooseIsUsed)
{
    const std::string shipped = "Example widget";
    struct Case {
        const char *what;
        std::function<void()> put;  // what stands at Example.db
        std::string found;
        std::string logged;  // part of the line logged, empty for none
    };
    const std::string example = Example().toStdString();
    const Case cases[] = {
        {"root's own file", [&] { QFile::copy(Path("common-example.db"), Example()); }, "Common", ""},
        {"nothing", [] {}, shipped, ""},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(example.c_str(), 0666), 0); }, shipped, "(not a regular file)"},
        {"a link to a device", [&] { ASSERT_EQ(::symlink("/dev/zero", example.c_str()), 0); }, shipped,
         "(not a regular file)"},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(Example())); }, shipped, "(not a regular file)"},
        {"root's own file in WAL mode",
         [&] {
             QFile::copy(Path("common-example.db"), Example());
             lookup_test::MakeSQLite(Example(), {QStringLiteral("pragma journal_mode=wal")});
         },
         shipped,
         "(it is in WAL mode, whose changes lie in files beside it that are not read there; its owner switches it "
         "back (pragma journal_mode=delete))"},
    };
    for (const char *settings : {"", "[Database]\r\nConnectionStr=Provider=SQLite;Data Source=%1\r\n"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (*settings ? ", named by the settings" : ""));
            QFile::remove(Example());
            QDir(Example()).removeRecursively();
            c.put();
            lookup_test::WriteFile(ini_, *settings ? QString::fromLatin1(settings).arg(Example()).toUtf8() : "");
            NewLoad();
            EXPECT_EQ(plugin_->LoadError(), "");
            EXPECT_EQ(Found(), c.found);
            if (c.logged.empty()) {
                EXPECT_TRUE(logged_.empty()) << logged_.front();
            } else {
                ASSERT_EQ(logged_.size(), 1u);
                EXPECT_EQ(logged_[0], "Lookup: the example database \"" + example + "\" is not used " + c.logged
                                          + ": the one shipped with the plug-in is");
            }
        }
    }
}

// The record view over the example database as it ships (the shipped file
// itself, and the same file as root puts it in the shared folder, which is
// read in place, read-only): First, Previous, Next and Last move through
// its records in either order, before any code was looked up; Delete is
// greyed (a database table's records are not deleted here), and so are
// New and Append where the table takes no records.
TEST_F(SharedExample, TheRecordViewBrowsesTheExampleAndGreysWhatItCannotDo)
{
    qv_test::EnsureApplication("lookup_window_tests");
    const std::set<std::string> codes{"5012345678900", "9780201379624", "96385074", "ABC-123"};
    for (const bool shared : {false, true}) {
        for (const bool byIndex : {true, false}) {
            SCOPED_TRACE(std::string(shared ? "the shared folder's" : "the shipped one")
                         + (byIndex ? ", index order" : ", table order"));
            QFile::remove(Example());
            if (shared) {
                ASSERT_TRUE(QFile::copy(QStringLiteral(QMX_PROGRAM_DIR "/Example.db"), Example()));
            }
            lookup_test::WriteFile(ini_, "");
            NewLoad();
            ASSERT_EQ(plugin_->LoadError(), "");
            // The view as it first opens: nothing looked up yet.
            TRecordViewForm window(plugin_->RecordView());
            window.show();
            window.CBUseIndex->setChecked(byIndex);
            const auto shown = [&] {
                return window.VLERecord->item(0, 1)->text().toStdString() + "|"
                       + window.VLERecord->item(1, 1)->text().toStdString();
            };
            window.SBNext->click();
            std::vector<std::string> seen{shown()};
            for (int i = 0; i < 4; ++i) {
                window.SBNext->click();
                seen.push_back(shown());
            }
            std::set<std::string> visited;
            for (const std::string &record : seen)
                visited.insert(record.substr(0, record.find('|')));
            EXPECT_EQ(visited, codes);
            EXPECT_EQ(seen[3], seen[4]) << "Next past the last record stays there";
            EXPECT_NE(seen[0].find("|Example "), std::string::npos) << seen[0];
            window.SBPrev->click();
            EXPECT_EQ(shown(), seen[2]);
            window.SBTop->click();
            EXPECT_EQ(shown(), seen[0]);
            window.SBEnd->click();
            EXPECT_EQ(shown(), seen[3]);
            EXPECT_EQ(window.StatusBar1->currentMessage().indexOf(QStringLiteral("not found")), -1)
                << window.StatusBar1->currentMessage().toStdString();
            // From a code that is not in the table, Previous starts at the end.
            EXPECT_EQ(plugin_->Run(symEAN, "4006381333931", 0).output, "4006381333931:Not Found");
            window.SBPrev->click();
            EXPECT_EQ(shown(), seen[3]);
            EXPECT_FALSE(window.SBDelete->isEnabled());
            EXPECT_EQ(window.SBNew->isEnabled(), !shared);
            EXPECT_FALSE(window.SBAppend->isEnabled());
        }
    }
}

// Another table of the shared folder that a settings file names is judged
// the same way and keeps its own records; it is never swapped for the
// example, and what cannot be used is said.
TEST_F(SharedExample, AnotherSharedTableNamedBySettingsIsJudgedToo)
{
    const QString stock = shared_ + QStringLiteral("/Stock.db");
    const std::string path = stock.toStdString();
    lookup_test::WriteFile(ini_, "[Database]\r\nConnectionStr=Provider=SQLite;Data Source=" + stock.toUtf8()
                                     + "\r\nTableName=Example\r\n");
    MakeExample(stock, "Stock");
    NewLoad();
    EXPECT_EQ(plugin_->LoadError(), "");
    EXPECT_EQ(Found(), "Stock");
    EXPECT_FALSE(plugin_->InsertEnabled()) << "records would go to a file of root's";

    ASSERT_TRUE(QFile::remove(stock));
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    NewLoad();
    EXPECT_EQ(plugin_->LoadError(),
              "The database file \"" + path + "\" of the folder shared by all users is not used: not a regular file");
    EXPECT_EQ(Found(), "5012345678900:Not Found");
    // The refusal names the database the settings chose, not "".
    ASSERT_FALSE(prompts_->asked.empty());
    EXPECT_NE(prompts_->asked.back().find("initialise database \"Provider=SQLite;Data Source=" + path + "\""),
              std::string::npos)
        << prompts_->asked.back();
}

// Another operator's file in the shared folder (the sticky bit lets him
// keep it there) chooses nothing: as root, a real second user makes it;
// elsewhere the rule is told the file is his.
TEST_F(SharedExample, AnotherOperatorsFileIsPassedOver)
{
    std::unique_ptr<qvtest::FakeOwnerOf> faked;
    std::string owner;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(dir_.path().toLocal8Bit().constData(), 0711), 0);
        ASSERT_EQ(::chmod(shared_.toLocal8Bit().constData(), 03777), 0);
        const QByteArray bytes = lookup_test::ReadFile(Path("common-example.db"));
        const std::string target = Example().toStdString();
        const int made = qvtest::RunAsSecondUser([&] {
            QFile f(QString::fromStdString(target));
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? 0 : 1;
        });
        if (made == -1)
            GTEST_SKIP() << "this system does not let root act as a second user";
        ASSERT_EQ(made, 0);
        owner = std::to_string(qvtest::kSecondUser);
    } else {
        ASSERT_TRUE(QFile::copy(Path("common-example.db"), Example()));
        faked = std::make_unique<qvtest::FakeOwnerOf>(QFileInfo(Example()).canonicalFilePath().toStdString());
        owner = std::to_string(qvtest::OtherOperator());
    }
    NewLoad();
    EXPECT_EQ(Found(), "Example widget");
    ASSERT_EQ(logged_.size(), 1u);
    EXPECT_NE(logged_[0].find("is not used (it belongs to another user (uid " + owner + "))"), std::string::npos)
        << logged_[0];
}

// The shared example is read in place, from the open file that was judged:
// nothing of it is copied (a temporary folder that takes nothing changes
// nothing, and one far larger than any copy would be allowed answers), the
// files another operator may put beside it (a journal, a WAL) are never
// read, and a file swapped in at its name after the load decides nothing.
TEST_F(SharedExample, TheExampleIsReadInPlaceWithNothingCopied)
{
    const QByteArray saved = qgetenv("TMPDIR");
    const struct Restore {
        QByteArray value;
        ~Restore() { value.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", value); }
    } restore{saved};
    ASSERT_TRUE(QFile::copy(Path("common-example.db"), Example()));
    const QString temporary = Path("tmp");
    ASSERT_TRUE(QDir().mkpath(temporary));
    const auto copies = [&temporary] {
        return QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    struct Case {
        const char *what;
        std::function<void()> put;
    };
    const Case cases[] = {
        {"as it is", [&] { qputenv("TMPDIR", temporary.toLocal8Bit()); }},
        // As a full disk would: no copy could be made there.
        {"a temporary folder that takes nothing",
         [&] {
             lookup_test::WriteFile(Path("nofolder"), "");
             qputenv("TMPDIR", Path("nofolder").toLocal8Bit());
         }},
        {"a journal and a WAL of another operator's beside it",
         [&] {
             qputenv("TMPDIR", temporary.toLocal8Bit());
             lookup_test::WriteFile(Example() + QStringLiteral("-journal"), QByteArray(4096, 'J'));
             lookup_test::WriteFile(Example() + QStringLiteral("-wal"), QByteArray(4096, 'W'));
         }},
        {"300 MiB long", [&] { ASSERT_EQ(::truncate(Example().toLocal8Bit().constData(), off_t{300} << 20), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.put();
        NewLoad();
        EXPECT_EQ(plugin_->LoadError(), "");
        EXPECT_EQ(Found(), "Common");
        EXPECT_TRUE(logged_.empty()) << logged_.front();
        EXPECT_TRUE(copies().isEmpty()) << copies().join(u' ').toStdString();
        EXPECT_FALSE(plugin_->InsertEnabled());
    }
    EXPECT_EQ(lookup_test::ReadFile(Example() + QStringLiteral("-journal")), QByteArray(4096, 'J'));
    EXPECT_EQ(lookup_test::ReadFile(Example() + QStringLiteral("-wal")), QByteArray(4096, 'W'));

    // Another example put in its place after the load decides nothing.
    MakeExample(Path("swapped.db"), "Swapped");
    ASSERT_EQ(::rename(Path("swapped.db").toLocal8Bit().constData(), Example().toLocal8Bit().constData()), 0);
    EXPECT_EQ(Found(), "Common");
}

// The shared example is read as it is at each lookup while the lookup holds
// it, whatever its owner does to it in place: his update, 30,000 rows and a
// vacuum through SQLite (which waits for our reads, and whose change counter
// tells), a copy written over it that keeps that counter (its size and
// change time tell), a truncation (the table is unusable, and said so).
// Never an answer from the file as it was, nor from a mix of the two.
TEST_F(SharedExample, ATableItsOwnerChangesInPlaceIsReadAsItIsNow)
{
    ASSERT_TRUE(QFile::copy(Path("common-example.db"), Example()));
    NewLoad();
    ASSERT_EQ(plugin_->LoadError(), "");
    ASSERT_EQ(Found(), "Common");
    const auto find = [this](const char *key) { return plugin_->Run(symC39, key, 0).output.value_or(""); };
    const auto owner = [this](const QStringList &statements) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("owner"));
            db.setDatabaseName(Example());
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            for (const QString &statement : statements)
                ASSERT_TRUE(q.exec(statement)) << statement.toStdString() << ": " << q.lastError().text().toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("owner"));
    };
    const QString rows = QStringLiteral("with recursive n(i) as (select %1 union all select i + 1 from n where i < %2) "
                                        "insert into Example select 'K' || i, 'Row ' || i from n");
    owner({rows.arg(1).arg(30000)});
    // A connection of the held file that lives through every change, with
    // the pages it read cached.
    QSqlDatabase held =
        OpenConnection(QStringLiteral("held"), QStringLiteral("Provider=SQLite;Data Source=") + Example());
    const auto ask = [&held](const char *sql) {
        QSqlQuery q(held);
        return q.exec(QString::fromLatin1(sql)) && q.next() ? q.value(0).toString().toStdString()
                                                            : "<" + q.lastError().text().toStdString() + ">";
    };
    EXPECT_EQ(ask("select count(*) from Example"), "30001");
    EXPECT_EQ(find("K17"), "Row 17");

    owner({QStringLiteral("update Example set Description = 'Updated' where Code = '5012345678900'"),
           rows.arg(30001).arg(60000), QStringLiteral("vacuum")});
    EXPECT_EQ(Found(), "Updated");
    EXPECT_EQ(find("K45000"), "Row 45000");
    EXPECT_EQ(ask("select count(*) from Example"), "60001");
    EXPECT_EQ(ask("pragma quick_check"), "ok");

    // Two tables made alike, the change counter the same in both; each
    // copied over the held file in place, as cp does. The modification
    // time's clock ticks in milliseconds: the copies are that far apart, as any
    // two writes of a person are.
    MakeExample(Path("alpha.db"), "Alpha");
    MakeExample(Path("bravo.db"), "Bravo");
    ASSERT_EQ(lookup_test::ReadFile(Path("alpha.db")).mid(24, 4), lookup_test::ReadFile(Path("bravo.db")).mid(24, 4));
    for (const char *copy : {"alpha.db", "bravo.db"}) {
        SCOPED_TRACE(copy);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lookup_test::WriteFile(Example(), lookup_test::ReadFile(Path(copy)));
        EXPECT_EQ(Found(), copy == std::string("alpha.db") ? "Alpha" : "Bravo");
        EXPECT_EQ(ask("select count(*) from Example"), "1");
        EXPECT_EQ(ask("pragma quick_check"), "ok");
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(::truncate(Example().toLocal8Bit().constData(), 0), 0);
    try {
        Found();
        ADD_FAILURE() << "an emptied table answered";
    } catch (const std::exception &e) {
        EXPECT_NE(std::string(e.what()).find("Table \"Example\" of the database"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("cannot be read: no such table: Example"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ask("select count(*) from Example"), "<no such table: Example Unable to fetch row>");
    held.close();
    held = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("held"));
}

// Every way the settings may name a table in a folder that other users can
// write goes through the one judgement: the older settings that name the
// folder all users share (the fault as met: another operator's own
// Example.db there decided the lookup), a local file, a connection's SQLite
// file, a CSV file, and a file chosen in the settings window. Another
// operator's file there is passed over (the example) or refused with the
// reason; it never answers. As root a real second user makes the files;
// elsewhere the rule is told they are his.
TEST_F(SharedExample, EveryRouteToATableOfASharedFolderIsJudged)
{
    const QString group = Path("group");
    ASSERT_TRUE(QDir().mkpath(group));
    ASSERT_EQ(::chmod(group.toLocal8Bit().constData(), 03777), 0);
    MakeExample(Path("attacker.db"), "ATTACKER CHOSE THIS");
    const QByteArray database = lookup_test::ReadFile(Path("attacker.db"));
    const QByteArray csv = "Code,Description\r\n5012345678900,ATTACKER CHOSE THIS\r\n";
    const std::vector<std::pair<QString, QByteArray>> planted = {
        {Example(), database},
        {group + QStringLiteral("/Stock.db"), database},
        {group + QStringLiteral("/items.csv"), csv},
        {group + QStringLiteral("/old.mdb"), QByteArray(64, 0)}};
    std::string owner;
    std::set<std::string> faked;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(dir_.path().toLocal8Bit().constData(), 0711), 0);
        ASSERT_EQ(::chmod(shared_.toLocal8Bit().constData(), 03777), 0);
        const int made = qvtest::RunAsSecondUser([&] {
            for (const auto &[file, bytes] : planted) {
                QFile f(file);
                if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                    return 1;
            }
            return 0;
        });
        if (made == -1)
            GTEST_SKIP() << "this system does not let root act as a second user";
        ASSERT_EQ(made, 0);
        owner = std::to_string(qvtest::kSecondUser);
    } else {
        for (const auto &[file, bytes] : planted) {
            lookup_test::WriteFile(file, bytes);
            faked.insert(QFileInfo(file).canonicalFilePath().toStdString());
        }
        const unsigned other = qvtest::OtherOperator();
        qvsave::testing::SetFakeOwner(
            [faked, other](const std::string &path, unsigned real) { return faked.count(path) ? other : real; });
        owner = std::to_string(other);
    }
    const struct EndFake {
        ~EndFake() { qvsave::testing::SetFakeOwner(nullptr); }
    } endFake;
    const std::string his = "it belongs to another user (uid " + owner + ")";
    const QString stock = group + QStringLiteral("/Stock.db"), items = group + QStringLiteral("/items.csv"),
                  mdb = group + QStringLiteral("/old.mdb");
    struct Case {
        const char *what;
        QByteArray ini;
        std::string found, error, logged;
    };
    const Case cases[] = {
        {"the older settings' folder of all users",
         "[Database]\r\nDatabaseName=" + shared_.toUtf8() + "\r\n[AliasDirs]\r\n" + shared_.toUtf8()
             + "=Example.db\r\n",
         "Example widget", "",
         "Lookup: the example database \"" + Example().toStdString() + "\" is not used (" + his
             + "): the one shipped with the plug-in is"},
        {"the older settings' folder",
         "[Database]\r\nDatabaseName=" + group.toUtf8() + "\r\n[AliasDirs]\r\n" + group.toUtf8() + "=Stock.db\r\n",
         "5012345678900:Not Found", NotUsedText(stock, his), ""},
        {"a local file", "[Database]\r\nLocalFileName=" + stock.toUtf8() + "\r\nTableName=Example\r\n",
         "5012345678900:Not Found", NotUsedText(stock, his), ""},
        {"a connection's file",
         "[Database]\r\nConnectionStr=Provider=SQLite;Data Source=" + stock.toUtf8() + "\r\nTableName=Example\r\n",
         "5012345678900:Not Found", NotUsedText(stock, his), ""},
        {"a CSV file",
         "[Database]\r\nLocalFileName=" + items.toUtf8()
             + "\r\nLookupField=Code\r\n[Fenwick]\r\n"
               "FieldNamesInFirstRecord=1\r\n",
         "5012345678900:Not Found", NotUsedText(items, his), ""},
        // Files an ODBC driver opens by their names: judged as they stand;
        // an SQLite file there only through the held read.
        {"an Access file", "[Database]\r\nLocalFileName=" + mdb.toUtf8() + "\r\n", "5012345678900:Not Found",
         NotUsedText(mdb, his), ""},
        {"an SQLite file through ODBC",
         "[Database]\r\nConnectionStr=Provider=MSDASQL;Driver={SQLite3};Database=" + stock.toUtf8() + "\r\n",
         "5012345678900:Not Found", NotUsedText(stock, "an SQLite file there is read only through \"Provider=SQLite\""),
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lookup_test::WriteFile(ini_, c.ini);
        NewLoad();
        EXPECT_EQ(plugin_->LoadError(), c.error);
        EXPECT_EQ(Found(), c.found);
        if (c.logged.empty()) {
            EXPECT_TRUE(logged_.empty()) << logged_.front();
        } else {
            EXPECT_EQ(logged_, std::vector<std::string>{c.logged});
        }
    }
    // Chosen in the settings window.
    for (const QString &file : {stock, items}) {
        SCOPED_TRACE(file.toStdString());
        lookup_test::WriteFile(ini_, "");
        NewLoad();
        std::string refused;
        try {
            TSettingsEditor(*plugin_).OpenLocalFile(file.toStdString());
        } catch (const std::exception &e) {
            refused = e.what();
        }
        EXPECT_NE(refused.find(NotUsedText(file, his)), std::string::npos) << refused;
        EXPECT_NE(Found(), "ATTACKER CHOSE THIS");
    }
}

// The other operator swaps a FIFO in and out for the example while the
// operator's hosts start: every load ends, with the example that was judged
// or the shipped one, and the lookup never waits for a writer.
TEST_F(SharedExample, AFifoSwappedInAndOutHoldsNoLoad)
{
    const std::string example = Example().toStdString(), fifo = Path("shared/fifo").toStdString(),
                      real = Path("shared/real").toStdString();
    ASSERT_TRUE(QFile::copy(Path("common-example.db"), QString::fromStdString(real)));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(::link(real.c_str(), example.c_str()), 0);
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        for (bool toFifo = true; !done; toFifo = !toFifo) {
            const std::string &from = toFifo ? fifo : real;
            std::string temporary = example + ".new";
            if (::link(from.c_str(), temporary.c_str()) == 0)
                ::rename(temporary.c_str(), example.c_str());
        }
    });
    std::set<std::string> answers;
    for (int load = 0; load < 30; ++load) {
        NewLoad();
        answers.insert(Found() + plugin_->LoadError());
    }
    done = true;
    swapper.join();
    for (const std::string &answer : answers)
        EXPECT_TRUE(answer == "Common" || answer == "Example widget") << answer;
}

}  // namespace
