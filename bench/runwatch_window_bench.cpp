// Runwatch's window thread: one log line, from the presenter to the log
// window (the command server logs each client's connect, command and
// disconnect; the reader and the run log theirs).
//
// Target: a line costs the same after 10,000 lines as after 10, with the
// log window hidden (as it usually is) and shown. The window thread's whole
// share is counted: the line, then the events it leaves (layout, painting).
//
// And the memory of a job: a job of 100,000 codes holds at most 4 MB more
// at its peak than a job of 1,000 codes (the grid keeps its newest rows,
// the CSV file has all of them), also when the disk is full for the whole
// job (its CSV rows are kept up to a bound, the rest counted as missing).
// Over that the benchmark is marked with an error.
#include "MainForm.h"
#include "MainFormRules.h"

#include "filesave.h"
#include "test_symbols.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

// A user's folders in that folder; the program folder as given.
TRunwatchFolders MakeFolders(const QTemporaryDir &dir, const QString &program)
{
    for (const char *sub : {"user", "common", "documents/Inline Jobs"})
        QDir().mkpath(dir.filePath(QString::fromLatin1(sub)));
    TRunwatchFolders folders;
    folders.user = dir.filePath(QStringLiteral("user/"));
    folders.common = dir.filePath(QStringLiteral("common/"));
    folders.documents = dir.filePath(QStringLiteral("documents/"));
    folders.program = program;
    return folders;
}

// The main window over a presenter that has not started its interfaces
// (no reader): only the log moves.
struct LogWindow {
    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;

    LogWindow()
    {
        const TRunwatchFolders folders = MakeFolders(dir, dir.filePath(QStringLiteral("program/")));
        const QString settings = folders.user + QStringLiteral("Runwatch.ini");
        std::ofstream(settings.toStdString()) << "[JobOptions]\nServerPortNo=0\n";
        form = std::make_unique<TForm1>([&](IRunwatchView &view) {
            return std::make_unique<TRunwatch>(folders, folders.InlineJobs(), settings, view);
        });
    }

    void Line(int i)
    {
        Q_EMIT form->Presenter().Server().LogLine(
            QStringLiteral("Client connect: 127.0.0.1 (localhost) port %1").arg(40000 + i % 20000));
        QCoreApplication::processEvents();
    }
};

// range(0): lines logged before the measured ones (the few measured lines
// barely add to them); range(1): 1 with the log window shown.
void BM_LogLine(benchmark::State &state)
{
    LogWindow window;
    if (state.range(1) != 0) {
        window.form->LogForm().show();
        QCoreApplication::processEvents();
    }
    const int before = static_cast<int>(state.range(0));
    for (int i = 0; i < before; ++i)
        window.Line(i);
    int i = before;
    for (auto _ : state)
        window.Line(i++);
    state.counters["lines shown"] = window.form->Presenter().LogLines().size();
}
BENCHMARK(BM_LogLine)
    ->ArgNames({"before", "shown"})
    ->ArgsProduct({{10, 10000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

// Bytes the program holds from the allocator now.
double AllocatedBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Three scans of each label, each label the next number, so that each
// label is one code (one edge scan dropped at each end, no other read
// tolerated inside a code): the cheapest codes the run makes, each through
// its whole evaluation, the grid and the CSV file.
class LabelReader : public IRunReader {
public:
    static constexpr int kSamples = 2048;
    static constexpr int kLabels = 64;  // their scans, used over and over
    static constexpr int kScans = 3;    // a label's

    explicit LabelReader(int codes) : scans_(kScans * (codes + 1))
    {
        static const std::vector<std::vector<uint8_t>> rendered = [] {
            std::vector<std::vector<uint8_t>> out;
            for (int label = 0; label < kLabels; ++label) {
                char data[16];
                std::snprintf(data, sizeof data, "5901234%05d", label);
                const qv::render::Symbol symbol = scan_support::encode(BARCODE_EANX, data);
                for (int i = 0; i < kScans; ++i) {
                    scan_support::scan_params p;
                    p.x = 330 / 30.0;
                    p.pitch_um = 30;
                    p.start = 250 + 10 * i;
                    p.samples = kSamples;
                    p.quiet = 11;
                    p.noise = 0.01;
                    p.seed = static_cast<uint32_t>(label * kScans + i);
                    out.push_back(scan_support::render(symbol, p));
                }
            }
            return out;
        }();
        scans_ref_ = &rendered;
    }
    // Every scan has been handed over.
    bool Done() const { return next_ >= scans_; }

    int GetScan() override
    {
        if (next_ >= scans_) {
            QThread::msleep(1);
            return READER_TIMEOUT;
        }
        const std::vector<uint8_t> &scan = (*scans_ref_)[static_cast<size_t>(next_++ % (kScans * kLabels))];
        TScanFeed::ReaderScanCallback(scan.data(), kSamples);
        TScanFeed::ReaderScanCallback(scan.data() + kSamples, 0);
        return 0;
    }

private:
    int scans_;
    std::atomic<int> next_ = 0;
    const std::vector<std::vector<uint8_t>> *scans_ref_ = nullptr;
};

// The program's window (not shown) over the simulated reader, with the
// job's scans from a LabelReader: the job's peak memory above what the
// program held before it, in bytes.
struct JobMemory {
    double growth = 0;
    int codes = 0;
    QString error;
};

JobMemory RunJob(int codes, bool fullDisk)
{
    JobMemory result;
    // A folder in memory: the CSV file's lines are written through to the
    // disk one by one.
    QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/runwatch_bench-XXXXXX")
                                                                : QString());
    // The program folder holds the core's decode settings.
    const TRunwatchFolders folders = MakeFolders(dir, QCoreApplication::applicationDirPath() + u'/');
    std::ofstream((folders.user + QStringLiteral("Reader.ini")).toStdString()) << "[Line]\nScenario=inline\n";
    const QString settings = folders.user + QStringLiteral("Runwatch.ini");
    // A port of its own: the program's would be taken from a Runwatch that
    // runs here.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    std::ofstream(settings.toStdString()) << "[JobOptions]\nServerPortNo=" << port
                                          << "\nAutoJobName=1\nSaveAll=0\nEdgeDiscard=1\n"
                                             "MaxMismatch=0\nMinScanAverage=1\nScanningEnv=1\n";
    LabelReader reader(codes);
    {
        TForm1 form([&](IRunwatchView &view) {
            return std::make_unique<TRunwatch>(folders, folders.InlineJobs(), settings, view);
        });
        TRunwatch &p = form.Presenter();
        p.SetPriorityRaiser([] { return QString(); });
        p.SetRunReader(&reader);
        p.Activate();
        if (!p.ReaderPresent()) {
            result.error = QStringLiteral("no reader: ") + p.Status();
            return result;
        }
        QCoreApplication::processEvents();
        const double before = AllocatedBytes();
        double peak = before;
        p.Go();
        if (!p.Running()) {
            result.error = QStringLiteral("the job did not start: ") + p.Status();
            return result;
        }
        const std::string csv = QFile::encodeName(p.JobFolder()).toStdString();
        bool full = false;
        QElapsedTimer sampled;
        sampled.start();
        while (!reader.Done() || p.Rows().back().isEmpty()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // The disk fills once the job has its CSV file.
            if (fullDisk && !full && !p.Rows().front().isEmpty()) {
                full = true;
                qvsave::testing::SetFault([csv](qvsave::Step step, const std::string &at) {
                    return step == qvsave::Step::Write && at.rfind(csv, 0) == 0 && at.ends_with(".csv") ? ENOSPC : 0;
                });
            }
            if (sampled.elapsed() >= 20) {
                peak = std::max(peak, AllocatedBytes());
                sampled.restart();
            }
        }
        peak = std::max(peak, AllocatedBytes());
        // Until the last code is in: the reader hands over one label more.
        while (p.TotalText() != QStringLiteral("Total scans: %1").arg(codes) && p.Running())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        result.codes = p.TotalText().mid(13).toInt();
        peak = std::max(peak, AllocatedBytes());
        p.RemoteCommand({TRemoteCommand::Kind::Stop, QString()});
        while (p.Running())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        qvsave::testing::SetFault(nullptr);
        result.growth = peak - before;
    }
    return result;
}

// range(0): 1 with the disk full for the whole job. One job of 1,000 codes,
// then one of 100,000; their growths, and the difference, in MB.
void BM_JobMemory(benchmark::State &state)
{
    constexpr double kMB = 1024.0 * 1024.0;
    constexpr double kBoundMB = 4;
    const bool fullDisk = state.range(0) != 0;
    for (auto _ : state) {
        const JobMemory small = RunJob(1000, fullDisk);
        const JobMemory large = RunJob(100000, fullDisk);
        for (const JobMemory *job : {&small, &large}) {
            if (!job->error.isEmpty()) {
                state.SkipWithError(job->error.toStdString().c_str());
                return;
            }
        }
        state.counters["codes_small"] = small.codes;
        state.counters["codes_large"] = large.codes;
        state.counters["small_job_MB"] = small.growth / kMB;
        state.counters["large_job_MB"] = large.growth / kMB;
        const double more = (large.growth - small.growth) / kMB;
        state.counters["more_MB"] = more;
        if (large.codes < 100000) {
            state.SkipWithError("the large job did not reach 100,000 codes");
        } else if (more > kBoundMB) {
            const std::string text = "the job of 100,000 codes holds " + std::to_string(more)
                                     + " MB more than the job of 1,000 codes (at most 4 MB)";
            state.SkipWithError(text.c_str());
        }
    }
}
BENCHMARK(BM_JobMemory)->ArgName("full_disk")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
