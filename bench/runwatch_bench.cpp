// Runwatch: the run thread's work per scan, and the duplicate check.
//
// Targets: the run keeps up with at least 2,000 scans of 2048 samples a
// second on one core (segmenting, decoding, grading, the duplicate check
// and the CSV line included: the "scans/s" counter); a duplicate check
// against a table of 10 million messages stays under 100 us.
//
// The scans are libzint-encoded EAN-13 labels passing a fixed reader:
// gap, blank label, 40 scans across the symbol at moving positions, blank
// label; each label carries the next number.
#include "DuplicateStore.h"
#include "RunThread.h"

#include "test_symbols.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 2048;
constexpr double kPitchUm = 30;

std::vector<std::vector<uint8_t>> ConveyorScans(int labels)
{
    std::vector<std::vector<uint8_t>> scans;
    std::vector<uint8_t> gap(kSamples), blank(kSamples, 215);
    for (size_t i = 0; i < gap.size(); ++i)
        gap[i] = static_cast<uint8_t>(30 + i % 3);
    for (int label = 0; label < labels; ++label) {
        char data[16];
        std::snprintf(data, sizeof data, "5901234%05d", label);
        const qv::render::Symbol symbol = scan_support::encode(BARCODE_EANX, data);
        for (int i = 0; i < 20; ++i)
            scans.push_back(gap);
        for (int i = 0; i < 5; ++i)
            scans.push_back(blank);
        for (int i = 0; i < 40; ++i) {
            scan_support::scan_params p;
            p.x = 330 / kPitchUm;
            p.pitch_um = kPitchUm;
            p.start = 250 + 10 * i;
            p.samples = kSamples;
            p.quiet = 11;
            p.noise = 0.01;
            p.seed = static_cast<uint32_t>(label * 100 + i);
            scans.push_back(scan_support::render(symbol, p));
        }
        for (int i = 0; i < 5; ++i)
            scans.push_back(blank);
    }
    return scans;
}

// Hands the prepared scans to the scan feed as the reader library would,
// then stops the run.
class ReplayReader : public IRunReader {
public:
    ReplayReader(const std::vector<std::vector<uint8_t>> &scans, size_t count) : scans_(scans), count_(count) {}
    TRunThread *thread = nullptr;
    int GetScan() override
    {
        if (next_ >= count_) {
            thread->Stop();
            return READER_TIMEOUT;
        }
        const std::vector<uint8_t> &scan = scans_[next_++ % scans_.size()];
        TScanFeed::ReaderScanCallback(scan.data(), kSamples);
        TScanFeed::ReaderScanCallback(scan.data() + kSamples, 0);
        return 0;
    }

private:
    const std::vector<std::vector<uint8_t>> &scans_;
    size_t count_;
    size_t next_ = 0;
};

// The run on the benchmark's own thread: one core.
class InlineRun : public TRunThread {
public:
    using TRunThread::TRunThread;
    void RunHere() { run(); }
};

void BM_RunThread(benchmark::State &state)
{
    static const std::vector<std::vector<uint8_t>> scans = ConveyorScans(20);
    if (StartInlineCore(nullptr, scan_support::test_reader(kPitchUm)) != 0) {
        state.SkipWithError("tessera_init failed");
        return;
    }
    QTemporaryDir dir;
    TJobOptions o;
    o.TrMean = 30;
    o.TrStdDev = 4;
    o.ScanningEnv = 1;
    o.Duplicate = false;
    o.SaveAll = 0;
    o.DBFileName = DefaultDatabasePath(dir.path() + QStringLiteral("/"));
    TRunSetup setup;
    setup.jobName = QStringLiteral("bench");
    setup.jobFolder = dir.path() + QStringLiteral("/");
    setup.options = o;
    IRunHost host;
    int64_t processed = 0;
    int codes = 0;
    for (auto _ : state) {
        ReplayReader reader(scans, scans.size());
        InlineRun run(setup, reader, host);
        reader.thread = &run;
        run.RunHere();
        processed += static_cast<int64_t>(scans.size());
        codes = run.CodesEvaluated();
    }
    state.SetItemsProcessed(processed);
    state.counters["scans/s"] = benchmark::Counter(static_cast<double>(processed), benchmark::Counter::kIsRate);
    state.counters["codes"] = codes;
}
BENCHMARK(BM_RunThread)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// A chosen database of ten million SSCC-like messages, built once and kept
// in the temporary folder for later runs.
std::string TenMillionDatabase()
{
    const auto path = std::filesystem::temp_directory_path() / "runwatch_bench_10M.sqlite3";
    if (std::filesystem::exists(path))
        return path.string();
    const auto building = path.string() + ".part";
    std::filesystem::remove(building);
    sqlite3 *db = nullptr;
    sqlite3_open(building.c_str(), &db);
    sqlite3_exec(db,
                 "pragma journal_mode=off; pragma synchronous=off; create table main (message text unique);"
                 " begin",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "insert into main values (?1)", -1, &insert, nullptr);
    char text[32];
    for (int i = 0; i < 10'000'000; ++i) {
        const int n = std::snprintf(text, sizeof text, "00340123450%09d", i * 7);
        sqlite3_bind_text(insert, 1, text, n, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::filesystem::rename(building, path);
    return path.string();
}

// Half the texts are already there (duplicates), half are new.
void BM_DuplicateCheck10M(benchmark::State &state)
{
    const std::string path = TenMillionDatabase();
    TDuplicateStore store(QString::fromStdString(path), false);
    char text[32];
    int64_t i = 0;
    static int64_t fresh = 0;
    for (auto _ : state) {
        if (i++ % 2 == 0)
            std::snprintf(text, sizeof text, "00340123450%09lld", static_cast<long long>((i * 7919) % 10'000'000) * 7);
        else
            std::snprintf(text, sizeof text, "00999%015lld", static_cast<long long>(fresh++));
        benchmark::DoNotOptimize(store.CheckAndAdd(QString::fromLatin1(text)));
    }
}
BENCHMARK(BM_DuplicateCheck10M)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
