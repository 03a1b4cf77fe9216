// The lookup plug-in's searches in large sources: a 1,000,000-row CSV file
// (held in memory with a sorted index) and a 1,000,000-row SQLite table with
// an index on its lookup column. Each lookup must answer in well under 1 ms
// once the source is loaded and indexed; the load is outside the timing.
#include "CSVLookup.h"
#include "SqlLookup.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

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

}  // namespace

BENCHMARK_MAIN();
