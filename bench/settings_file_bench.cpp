// Reading settings files of many sections key by key, as Tovrin reads a
// ".bpc" scan file: its 27,000 or so lookups (2048 samples and six keys of
// each of up to 4096 bar records) in a 16 MiB ini file whose sections lie
// behind a million empty ones, and Tovrin's own load of a 2 MB ".bpc" of
// 200,000 empty sections. Each iteration reads the file afresh and makes
// every lookup; when they take a second or more on average the benchmark is
// marked with an error.
#include "IniFiles.h"
#include "bpcfile.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

constexpr int kBars = 4096;        // a code of 4095 elements and its end margin
constexpr int kSamples = 2048;     // the samples a scan file holds
constexpr double kLimitSeconds = 1;

QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A scan file whose sections lie behind `emptySections` empty ones, as
// many as fit in `maxBytes`.
QString ScanFile(const QString &name, int emptySections, qsizetype maxBytes)
{
    QByteArray text = "[Main]\r\nWhen=46000.5\r\nVersion=bench\r\nCodeType=0\r\nCodeLength=" + QByteArray::number(kBars - 1)
                      + "\r\nMagic=" + QByteArray(kBpcMagic) + "\r\n";
    QByteArray tail = "[Reader]\r\nSerialNumber=4660\r\nResolution=100\r\nSizeOfSample=25000\r\n";
    for (int i = 0; i < kBars; ++i) {
        tail += "[Bar" + QByteArray::number(i) + "]\r\nBarSize=" + QByteArray::number(10 + i % 7)
                + "\r\nNominal=10\r\nMinimum=8\r\nMaximum=12\r\nBarType=" + QByteArray::number(i % 4)
                + "\r\nReflectance=42.5\r\n";
    }
    tail += "[Samples]\r\n";
    for (int i = 0; i < kSamples; ++i)
        tail += QByteArray::number(i) + '=' + QByteArray::number(i % 256) + "\r\n";
    for (int i = 0; i < emptySections && text.size() + tail.size() + 16 <= maxBytes; ++i)
        text += "[E" + QByteArray::number(i) + "]\r\n";
    text += tail;
    const QString path = Folder().filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        std::abort();
    return path;
}

void Check(benchmark::State &state, double seconds, int lookups)
{
    const double mean = seconds / static_cast<double>(state.iterations());
    state.counters["lookups"] = lookups;
    state.counters["mean_seconds"] = mean;
    if (mean >= kLimitSeconds) {
        const std::string text = "a read of the file took " + std::to_string(mean) + " s, a second or more";
        state.SkipWithError(text.c_str());
    }
}

void LookupsIn16MiBIniFile(benchmark::State &state)
{
    // The most that a settings file may hold.
    static const QString path = ScanFile(QStringLiteral("big.ini"), INT_MAX, qsizetype{16} << 20);
    double seconds = 0;
    int lookups = 0;
    long long sum = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const TIniFile ini(path);
        lookups = 0;
        for (int i = 0; i < kBars; ++i) {
            const QString section = QStringLiteral("Bar%1").arg(i);
            for (const char *key : {"BarSize", "Nominal", "Minimum", "Maximum", "Reflectance"})
                sum += static_cast<long long>(ini.ReadFloat(section, QLatin1String(key), 0));
            sum += ini.ReadInteger(section, QStringLiteral("BarType"), 0);
            lookups += 6;
        }
        for (int i = 0; i < kSamples; ++i, ++lookups)
            sum += ini.ReadInteger(QStringLiteral("Samples"), QString::number(i), 0);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(sum);
    if (QFileInfo(path).size() < (qint64{16} << 20) - 64)
        state.SkipWithError("the file is not 16 MiB");
    else if (sum == 0)
        state.SkipWithError("the file read as empty");
    else
        Check(state, seconds, lookups);
}
BENCHMARK(LookupsIn16MiBIniFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void TovrinLoadsScanFileOf200000EmptySections(benchmark::State &state)
{
    static const QString path = ScanFile(QStringLiteral("empty.bpc"), 200000, qsizetype{16} << 20);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TTovrinScan scan;
        if (!LoadScanFile(path, scan) || scan.decode.codeLength != kBars - 1) {
            state.SkipWithError("the scan file did not load");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Check(state, seconds, kBars * 6 + kSamples + 30);
}
BENCHMARK(TovrinLoadsScanFileOf200000EmptySections)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
