// "lookup.qmx" as the hosts run it: the core's plug-in host on symbols that
// libzint encodes and the core decodes, tallyman's %runplugin% on a stored
// scan, and the verifier's plug-in host. Each host configures the plug-in
// with "lookup.ini" in its settings folder.
#include "as_user.h"
#include "pluginhost.h"
#include "scan_support.h"
#include "scanroad.h"
#include "settings.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

const QByteArray kItems = "code,name\r\n"
                          "9780306406157,Some book\r\n"
                          "09501101530003,Gtin item\r\n"
                          "AB%_1,Odd code\r\n";

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The settings of a lookup in the CSV file items.csv of the folder, or in
// the table items of an SQLite file.
QByteArray Settings(const QString &source, bool sqlite)
{
    QByteArray ini = "[Database]\r\nLookupField=code\r\nTableName=items\r\n";
    ini += (sqlite ? "ConnectionStr=Provider=SQLite;Data Source=" : "LocalFileName=") + source.toUtf8() + "\r\n";
    ini += "[ProdFields]\r\nname=1\r\n[Fenwick]\r\nFieldNamesInFirstRecord=1\r\n";
    return ini;
}

enum class Source { csv, sqlite };

void PrintTo(Source source, std::ostream *out)
{
    *out << (source == Source::csv ? "CSV file" : "SQLite database");
}

class LookupInCoreHost : public testing::TestWithParam<Source> {};

TEST_P(LookupInCoreHost, DecodedSymbolsAreLookedUp)
{
    const bool sqlite = GetParam() == Source::sqlite;
    QTemporaryDir dir;
    QString source = dir.filePath(QStringLiteral("items.csv"));
    WriteFile(source, kItems);
    if (sqlite) {
        source = dir.filePath(QStringLiteral("items.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
            db.setDatabaseName(source);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("create table items (code text, name text)")));
            for (const auto &[code, name] :
                 {std::pair{"9780306406157", "Some book"}, std::pair{"09501101530003", "Gtin item"},
                  std::pair{"AB%_1", "Odd code"}}) {
                q.prepare(QStringLiteral("insert into items values (?, ?)"));
                q.addBindValue(QString::fromLatin1(code));
                q.addBindValue(QString::fromLatin1(name));
                ASSERT_TRUE(q.exec());
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    }
    WriteFile(dir.filePath(QStringLiteral("lookup.ini")), Settings(source, sqlite));
    const std::string settings = dir.path().toStdString() + "/";

    struct Case {
        int zint;
        std::string data;
        const char *output;
        int result;
    };
    const Case cases[] = {
        {BARCODE_EANX, "978030640615", "Some book", 1},
        // GS1-128: the GTIN after AI 01 is the key.
        {BARCODE_GS1_128, "[01]09501101530003[10]ABC", "Gtin item", 1},
        {BARCODE_CODE128, "AB%_1", "Odd code", 1},
        {BARCODE_CODE128, "AB%_2", "AB%_2:Not Found", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        ASSERT_EQ(scan_support::start_core(), 0);
        ASSERT_EQ(tessera_thaw(), 0);
        const qv::render::Symbol symbol = scan_support::encode(c.zint, c.data);
        scan_support::scan_params s;
        s.samples = 0;
        ASSERT_EQ(scan_support::scan(scan_support::render(scan_support::run_lengths(symbol.rows.back().modules), s)),
                  0);
        const polyscan *store = tessera_data();
        ASSERT_EQ(store->count, 1);
        const scan_analysis &view = store->views[0];
        const std::string text(view.text->bytes, view.text->bytes + view.text->length);
        ASSERT_EQ(tessera_plugins_init(QMX_PROGRAM_DIR, 1, settings.c_str()), 0);
        const char *description = "";
        const char *output = "";
        EXPECT_EQ(tessera_plugin_run("lookup", text.c_str(), &description, &output, *view.symbology, 0), c.result);
        ASSERT_NE(output, nullptr);
        EXPECT_STREQ(output, c.output);
        EXPECT_STREQ(description, "Lookup");
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, LookupInCoreHost, testing::Values(Source::csv, Source::sqlite),
                         [](const testing::TestParamInfo<Source> &info) {
                             return std::string(info.param == Source::sqlite ? "Sqlite" : "Csv");
                         });

TEST(LookupInTallyman, RunPluginOnAStoredScan)
{
    QTemporaryDir home;
    WriteFile(home.filePath(QStringLiteral("items.csv")), kItems);
    WriteFile(home.filePath(QStringLiteral(".config/Qelvar/Verifier/lookup.ini")),
              Settings(home.filePath(QStringLiteral("items.csv")), false));
    WriteFile(home.filePath(QStringLiteral("t.txt")),
              "%runplugin lookup%%Code% %Plugin_Output_lookup% %Plugin_Result_lookup%\n");
    QProcess tallyman;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    tallyman.setProcessEnvironment(env);
    tallyman.setWorkingDirectory(home.path());
    tallyman.start(QStringLiteral(TALLYMAN_EXE), {QStringLiteral("-t"), home.filePath(QStringLiteral("t.txt")),
                                                  QStringLiteral(TALLYMAN_DATA "/ean.scn")});
    ASSERT_TRUE(tallyman.waitForFinished(60000));
    EXPECT_EQ(tallyman.exitCode(), 0) << tallyman.readAllStandardError().toStdString();
    EXPECT_EQ(tallyman.readAllStandardOutput().toStdString(), "9780306406157 Some book Pass");
}

// tallyman with a lookup table it cannot read at all: the reason on the
// standard error and a failed run, not "Not Found" for every code. And an
// example database in the folder all users share that is no regular file
// holds no run: the shipped one answers, and the log says why.
TEST(LookupInTallyman, ATableThatCannotBeReadFailsTheRunWithTheReason)
{
    QTemporaryDir home;
    const QString table = home.filePath(QStringLiteral("items.csv"));
    const QString shared = home.filePath(QStringLiteral("shared"));
    QDir().mkpath(shared);
    const QString temporary = home.filePath(QStringLiteral("tmp"));
    QDir().mkpath(temporary);
    WriteFile(home.filePath(QStringLiteral("t.txt")), "%runplugin lookup%%Code% %Plugin_Output_lookup%\n");
    std::string out;
    const auto run = [&](const QByteArray &settings, QString &err) {
        WriteFile(home.filePath(QStringLiteral(".config/Qelvar/Verifier/lookup.ini")), settings);
        QProcess tallyman;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.insert(QStringLiteral("QV_COMMON_APPDATA"), shared);
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env.insert(QStringLiteral("TMPDIR"), temporary);
        tallyman.setProcessEnvironment(env);
        tallyman.setWorkingDirectory(home.path());
        tallyman.start(QStringLiteral(TALLYMAN_EXE), {QStringLiteral("-t"), home.filePath(QStringLiteral("t.txt")),
                                                      QStringLiteral(TALLYMAN_DATA "/ean.scn")});
        EXPECT_TRUE(tallyman.waitForFinished(60000));
        err = QString::fromLocal8Bit(tallyman.readAllStandardError());
        out = tallyman.readAllStandardOutput().toStdString();
        return tallyman.exitCode();
    };
    struct Case {
        const char *what;
        std::function<void()> put;
        const char *reason;
    };
    const std::string path = QFile::encodeName(table).toStdString();
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }, "not a regular file"},
        {"a link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }, "not a regular file"},
        {"a line of 2 MiB", [&] { WriteFile(table, "code,name\r\n" + QByteArray(2 << 20, 'x') + "\r\n"); },
         "line 2 is longer than 1 MiB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(table);
        c.put();
        QString err;
        EXPECT_EQ(run(Settings(table, false), err), 3) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Cannot read file \"%1\": %2").arg(table, QLatin1String(c.reason))))
            << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Plugin \"lookup\" could not load its settings"))) << err.toStdString();
    }

    // No source named: the example. A FIFO in the shared folder's place is
    // passed over, and the run goes on with the shipped one.
    const QString common = shared + QStringLiteral("/qelvar/verifier");
    ASSERT_TRUE(QDir().mkpath(common));
    const std::string example = QFile::encodeName(common + QStringLiteral("/Example.db")).toStdString();
    // One the rule lets choose answers, and the copy the lookup read it
    // from is gone with the run.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("example"));
        db.setDatabaseName(QString::fromStdString(example));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("create table Example (Code text, Description text)")));
        ASSERT_TRUE(q.exec(QStringLiteral("insert into Example values ('9780306406157', 'Shared book')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("example"));
    QString err;
    EXPECT_EQ(run("", err), 0) << err.toStdString();
    EXPECT_EQ(out, "9780306406157 Shared book");
    EXPECT_TRUE(QDir(temporary).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    ASSERT_TRUE(QFile::remove(QString::fromStdString(example)));
    ASSERT_EQ(::mkfifo(example.c_str(), 0666), 0);
    EXPECT_EQ(run("", err), 0) << err.toStdString();
    EXPECT_EQ(out, "9780306406157 9780306406157:Not Found");
    EXPECT_TRUE(err.contains(QStringLiteral("Lookup: the example database \"%1/Example.db\" is not used (not a regular "
                                            "file): the one shipped with the plug-in is")
                                 .arg(common)))
        << err.toStdString();
}

// tallyman, as a line runs it.
struct TallymanRun {
    int status = -1;
    std::string out, err;
};

TallymanRun RunTallyman(const QTemporaryDir &home, const QByteArray &settings, const QString &shared = QString())
{
    WriteFile(home.filePath(QStringLiteral(".config/Qelvar/Verifier/lookup.ini")), settings);
    WriteFile(home.filePath(QStringLiteral("t.txt")), "%runplugin lookup%%Code% %Plugin_Output_lookup%\n");
    QProcess tallyman;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("QV_COMMON_APPDATA"),
               shared.isEmpty() ? home.filePath(QStringLiteral("shared")) : shared);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    tallyman.setProcessEnvironment(env);
    tallyman.setWorkingDirectory(home.path());
    tallyman.start(QStringLiteral(TALLYMAN_EXE), {QStringLiteral("-t"), home.filePath(QStringLiteral("t.txt")),
                                                  QStringLiteral(TALLYMAN_DATA "/ean.scn")});
    TallymanRun run;
    if (!tallyman.waitForFinished(60000))
        return run;
    run.status = tallyman.exitCode();
    run.out = tallyman.readAllStandardOutput().toStdString();
    run.err = tallyman.readAllStandardError().toStdString();
    return run;
}

void MakeTable(const QString &file, const QStringList &statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString &statement : statements)
            ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
}

// The folder all users share, as README sets it up (each folder above it
// 0755, the shared one sticky and open to the group, here to all), holding
// another operator's own Example.db (made by a real second user) that would
// answer "ATTACKER CHOSE THIS". 0 when it is there, -1 when root may not
// act as a second user.
int PlantOthersExample(const QTemporaryDir &dir, const QString &common)
{
    if (!QDir().mkpath(common))
        return 1;
    for (QString folder = common; folder.startsWith(dir.path()); folder = QFileInfo(folder).path())
        if (::chmod(folder.toLocal8Bit().constData(), folder == common ? 03777 : folder == dir.path() ? 0711 : 0755))
            return 1;
    const QString made = dir.filePath(QStringLiteral("attacker.db"));
    MakeTable(made, {QStringLiteral("create table Example (Code text, Description text)"),
                     QStringLiteral("insert into Example values ('9780306406157', 'ATTACKER CHOSE THIS')")});
    const QByteArray bytes = FileBytes(made);
    return qvtest::RunAsSecondUser([&] {
        QFile f(common + QStringLiteral("/Example.db"));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? 0 : 1;
    });
}

// Settings of an older version that name that folder and its example.
QByteArray OlderSettingsNaming(const QString &common)
{
    return "[Database]\r\nDatabaseName=" + common.toUtf8() + "\r\n[AliasDirs]\r\n" + common.toUtf8()
           + "=Example.db\r\n";
}

// An SQLite lookup file that is no database, is cut short, holds no table
// or lacks the table the settings name ends the run (3) with the reason on
// the standard error, as every other unreadable source does: named as a
// local file (whose table the lookup takes as the database's first) and by
// a connection with its table.
TEST(LookupInTallyman, AnSQLiteFileThatCannotServeFailsTheRunWithTheReason)
{
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("items.db"));
    const QString whole = home.filePath(QStringLiteral("whole.db"));
    MakeTable(whole, {QStringLiteral("create table items (code text, name text)"),
                      QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                                     "insert into items select 'K' || i, hex(randomblob(40)) from n"),
                      QStringLiteral("insert into items values ('9780306406157', 'Some book')")});
    struct Case {
        const char *what;
        std::function<void()> put;
        const char *asLocalFile;   // the reason, when named as a local file
        const char *byConnection;  // when named by a connection and its table
    };
    const Case cases[] = {
        {"no database", [&] { WriteFile(file, "code,name\r\n9780306406157,Some book\r\n"); }, "file is not a database",
         "file is not a database"},
        {"cut short", [&] { WriteFile(file, FileBytes(whole).left(40000)); }, "database disk image is malformed",
         "database disk image is malformed"},
        {"empty", [&] { WriteFile(file, ""); }, "holds no table", "no such table: items"},
        // Named as a local file, the database's first table is the one.
        {"without the table", [&] { MakeTable(file, {QStringLiteral("create table other (code text, name text)")}); },
         nullptr, "no such table: items"},
        // What stands there is said as what it is (both said "not found").
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0666), 0); },
         "items.db\" is a FIFO, not a file!", "items.db\" is a FIFO, not a file"},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(file)); }, "items.db\" is a folder, not a file!",
         "items.db\" is a folder, not a file"},
        {"nothing", [] {}, "items.db\" not found!", "items.db\" not found"},
    };
    for (const bool connection : {false, true}) {
        const QByteArray settings = connection ? Settings(file, true)
                                               : "[Database]\r\nLookupField=code\r\nLocalFileName=" + file.toUtf8()
                                                     + "\r\n[ProdFields]\r\nname=1\r\n";
        for (const Case &c : cases) {
            const char *reason = connection ? c.byConnection : c.asLocalFile;
            if (!reason)
                continue;
            SCOPED_TRACE(std::string(c.what) + (connection ? ", by a connection" : ", as a local file"));
            QFile::remove(file);
            QDir(file).removeRecursively();
            c.put();
            const TallymanRun run = RunTallyman(home, settings);
            EXPECT_EQ(run.status, 3) << run.err;
            EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("Plugin \"lookup\" could not load its settings"), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "") << "nothing looked up";
        }
    }
    // The whole file answers.
    QFile::remove(file);
    QDir(file).removeRecursively();
    ASSERT_TRUE(QFile::copy(whole, file));
    const TallymanRun run = RunTallyman(home, Settings(file, true));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "9780306406157 Some book");
}

// Older settings that name the folder all users share, with its example
// table (the fault as met): another operator's own Example.db there decides
// nothing in tallyman; the shipped example answers and the log says why.
TEST(LookupInTallyman, AnotherOperatorsExampleInTheSharedFolderDecidesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another operator's file needs a second user, which only root can act as";
    QTemporaryDir home;
    const QString shared = home.filePath(QStringLiteral("shared"));
    const QString common = shared + QStringLiteral("/qelvar/verifier");
    const int planted = PlantOthersExample(home, common);
    if (planted == -1)
        GTEST_SKIP() << "this system does not let root act as a second user";
    ASSERT_EQ(planted, 0);
    const QString example = common + QStringLiteral("/Example.db");
    const TallymanRun run = RunTallyman(home, OlderSettingsNaming(common), shared);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "9780306406157 9780306406157:Not Found");
    EXPECT_NE(run.err.find("Lookup: the example database \"" + example.toStdString()
                           + "\" is not used (it belongs to "
                             "another user (uid "
                           + std::to_string(qvtest::kSecondUser) + ")): the one shipped with the plug-in is"),
              std::string::npos)
        << run.err;
}

struct Prompter : TScanPrompter {
    QStringList messages;
    void Message(const QString &text) override { messages << text; }
};

// The verifier's plug-in host in folders of the test's own.
class LookupInVerifier : public testing::Test {
protected:
    void SetUp() override
    {
        qputenv("HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("QV_COMMON_APPDATA", dir.filePath(QStringLiteral("shared")).toLocal8Bit());
        SetScanPrompter(&prompter);
        settings.ProgramFolder = QStringLiteral(QMX_PROGRAM_DIR "/");
        TSettingsHost host;
        settings.LocateSettingsFiles(host);
        LoadPlugins(settings, settings.ProgramFolder);
    }
    void TearDown() override { SetScanPrompter(nullptr); }

    QTemporaryDir dir;
    Prompter prompter;
    TVerifierSettings settings;
};

TEST_F(LookupInVerifier, ThePluginHostRunsTheLookup)
{
    ASSERT_TRUE(settings.PluginNames.contains(QStringLiteral("lookup")));
    WriteFile(dir.filePath(QStringLiteral("items.csv")), kItems);
    WriteFile(settings.PluginSettingsFolder() + QStringLiteral("lookup.ini"),
              Settings(dir.filePath(QStringLiteral("items.csv")), false));
    ASSERT_TRUE(ConfigurePlugin(settings, QStringLiteral("lookup"), pcaLoadSettings));
    const int index = PluginIndex(QStringLiteral("lookup"));
    QByteArray output = "before", description = "before";
    EXPECT_EQ(RunPlugin(settings, index, 0, false, output, description, "9780306406157"), 1);
    EXPECT_EQ(output, "Some book");
    EXPECT_EQ(description, "Lookup");
    // PDF417 is not looked up: both texts stay.
    output = description = "before";
    EXPECT_EQ(RunPlugin(settings, index, 8, false, output, description, "9780306406157"), 0);
    EXPECT_EQ(output, "before");
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
}

// The verifier's host with older settings that name the folder all users
// share (the fault as met, in the operator's verifier with his own settings
// and with the station's settings under "Plugin settings shared by all
// users"): another operator's own Example.db there decides nothing.
TEST_F(LookupInVerifier, AnotherOperatorsExampleDecidesNothingWithEitherSettings)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another operator's file needs a second user, which only root can act as";
    const int planted = PlantOthersExample(dir, QDir::cleanPath(settings.CommonFolder));
    if (planted == -1)
        GTEST_SKIP() << "this system does not let root act as a second user";
    ASSERT_EQ(planted, 0);
    for (const bool station : {false, true}) {
        SCOPED_TRACE(station ? "the station's settings" : "his own settings");
        settings.PluginConfigAllUsers = station;
        WriteFile(settings.PluginSettingsFolder() + QStringLiteral("lookup.ini"),
                  OlderSettingsNaming(QDir::cleanPath(settings.CommonFolder)));
        ASSERT_TRUE(ConfigurePlugin(settings, QStringLiteral("lookup"), pcaLoadSettings));
        QByteArray output, description;
        EXPECT_EQ(
            RunPlugin(settings, PluginIndex(QStringLiteral("lookup")), 0, false, output, description, "9780306406157"),
            -1);
        EXPECT_EQ(output, "9780306406157:Not Found");
    }
}

}  // namespace
