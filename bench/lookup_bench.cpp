// The lookup plug-in's searches in large sources: a 1,000,000-row CSV file
// (held in memory with a sorted index) and a 1,000,000-row SQLite table with
// an index on its lookup column. Each lookup must answer in well under 1 ms
// once the source is loaded and indexed; the load is outside the timing.
// And one code under a settings file another operator wrote to cost the
// most (result formats of 3,000 items 99,999 wide, a FixedL of 10^8): it
// answers within about a millisecond, refused with the reason (the time
// goes to reading the 27 KB format, not to the 300 MB it asks for).
// And the record view's Append to a 50 MB CSV table of 1,012,056 records
// that a feeder appends to meanwhile: within a second, and the memory it
// took given back afterwards.
#include "CSVLookup.h"
#include "LookupPlugin.h"
#include "SqlLookup.h"
#include "proc_status.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kRows = 1000000;

std::string Code(int i)
{
    return "ITEM" + std::to_string(1000000 + i * 7 % kRows);
}

QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    return dir;
}

TCSVLookup &Csv()
{
    static std::unique_ptr<TCSVLookup> csv = [] {
        const QString path = Folder().filePath(QStringLiteral("items.csv"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("code,name,price\r\n");
        for (int i = 0; i < kRows; ++i)
            f.write((Code(i) + ",Name " + std::to_string(i) + "," + std::to_string(i % 1000) + "\r\n").c_str());
        f.close();
        auto lookup = std::make_unique<TCSVLookup>(path.toStdString(), 0, true, "\"", ",");
        return lookup;
    }();
    return *csv;
}

TSqlLookup &Sql()
{
    static std::unique_ptr<TSqlLookup> sql = [] {
        const QString path = Folder().filePath(QStringLiteral("items.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-setup"));
            db.setDatabaseName(path);
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("create table items (code text, name text, price text)"));
            db.transaction();
            q.prepare(QStringLiteral("insert into items values (?, ?, ?)"));
            for (int i = 0; i < kRows; ++i) {
                q.addBindValue(QString::fromStdString(Code(i)));
                q.addBindValue(QStringLiteral("Name %1").arg(i));
                q.addBindValue(QString::number(i % 1000));
                q.exec();
            }
            db.commit();
            q.exec(QStringLiteral("create index items_code on items (code)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench-setup"));
        auto lookup = std::make_unique<TSqlLookup>();
        lookup->Open("Provider=SQLite;Data Source=" + path.toStdString(), "items");
        lookup->SetOptions("code", "", 0, false, "");
        lookup->settings.resultFields = {"name"};
        lookup->Lookup(Code(0), false);
        return lookup;
    }();
    return *sql;
}

void CsvLookupIn1MRows(benchmark::State &state)
{
    TCSVLookup &csv = Csv();
    std::mt19937 rng(29);
    int found = 0;
    for (auto _ : state) {
        found += csv.Search(Code(static_cast<int>(rng() % kRows)));
        benchmark::DoNotOptimize(csv.GetFieldValue(1));
    }
    if (found != static_cast<int>(state.iterations()))
        state.SkipWithError("a key was not found");
}
BENCHMARK(CsvLookupIn1MRows)->Unit(benchmark::kMicrosecond);

void SqliteLookupIn1MRows(benchmark::State &state)
{
    TSqlLookup &sql = Sql();
    std::mt19937 rng(29);
    int found = 0;
    for (auto _ : state) {
        found += sql.Lookup(Code(static_cast<int>(rng() % kRows)), false);
        benchmark::DoNotOptimize(sql.GetLastResult());
    }
    if (found != static_cast<int>(state.iterations()))
        state.SkipWithError("a key was not found");
}
BENCHMARK(SqliteLookupIn1MRows)->Unit(benchmark::kMicrosecond);

void LookupUnderAHostileSharedSettingsFile(benchmark::State &state)
{
    const QString csv = Folder().filePath(QStringLiteral("small.csv"));
    const QString ini = Folder().filePath(QStringLiteral("lookup.ini"));
    QFile table(csv);
    table.open(QIODevice::WriteOnly);
    table.write("key,desc\r\n5012345678900,Milk\r\n");
    table.close();
    const QByteArray wide = QByteArray("%0:99999s").repeated(3000);
    QFile settings(ini);
    settings.open(QIODevice::WriteOnly);
    settings.write("[Database]\r\nLocalFileName=" + csv.toUtf8() + "\r\n");
    settings.write("[Fenwick]\r\nFieldNamesInFirstRecord=1\r\n");
    settings.write("[Returns]\r\nFormatFound=" + wide + "\r\nFormatNotFound=" + wide + "\r\n");
    settings.write("[Parsing.EAN]\r\nFixLen=1\r\nFixedL=100000000\r\n");
    settings.close();
    TLookupPlugin plugin;
    plugin.log = [](const std::string &) {};
    plugin.LoadSettings(ini.toStdString());
    size_t longest = 0;
    for (auto _ : state) {
        const qmxkit::Answer answer = plugin.Run(symEAN, "5012345678900", 0);
        longest = std::max(longest, answer.output.value_or("").size());
    }
    state.counters["output"] = static_cast<double>(longest);
}
BENCHMARK(LookupUnderAHostileSharedSettingsFile)->Unit(benchmark::kMicrosecond);

// The resident size now, in bytes.
size_t Resident()
{
    return ProcStatusBytes("VmRSS:");
}

void CsvAppendTo50MBTable(benchmark::State &state)
{
    constexpr int kRecords = 1012056;
    const QString path = Folder().filePath(QStringLiteral("table50.csv"));
    {
        std::ofstream f(path.toStdString(), std::ios::binary);
        f << "code,name,price\r\n";
        for (int i = 0; i < kRecords; ++i)
            f << "CODE" << (10000000 + i) << ",A described stock item " << i << ",12" << i % 1000 << "\r\n";
    }
    TCSVLookup csv(path.toStdString(), 0, true, "\"", ",");
    const size_t before = Resident();
    double slowest = 0, grown = 0;
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A feeder's line since the last read, as a logger would add it.
        {
            std::ofstream feed(path.toStdString(), std::ios::binary | std::ios::app);
            feed << "FEED" << added << ",fed,1\r\n";
        }
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        const bool appended = csv.AppendToFile({"NEW" + std::to_string(added++), "appended", "1"});
        state.PauseTiming();
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        grown = std::max(grown, static_cast<double>(Resident()) - static_cast<double>(before));
        state.ResumeTiming();
        if (!appended) {
            state.SkipWithError("the new key was refused");
            return;
        }
    }
    state.counters["slowest_s"] = slowest;
    state.counters["resident_growth_MB"] = grown / (1 << 20);
    if (csv.LineCount() != kRecords + 1 + 2 * added)
        state.SkipWithError("records were lost");
    else if (slowest > 1.0)
        state.SkipWithError("an Append took longer than a second");
}
BENCHMARK(CsvAppendTo50MBTable)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
