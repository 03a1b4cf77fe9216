// Activating a simulated reader whose scans come from a 64 MiB replay file
// of one-sample lines, the file with the most scans for its size. The peak
// of the memory that the activation holds at once must stay within 4 bytes
// a byte of the file (the file's bytes, its samples and each scan's length
// included); the counter bytes_per_file_byte shows it. Over that the
// benchmark is marked with an error.
// Memory is counted at the allocator (every operator new of the program and
// the reader library); resident_per_file_byte shows the growth of the peak
// resident size for comparison.
#include "proc_status.h"
#include "reader.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

void Allocated(void *p)
{
    const size_t now = g_live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    size_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void *Allocate(size_t n)
{
    void *p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    Allocated(p);
    return p;
}

void Release(void *p) noexcept
{
    if (!p)
        return;
    g_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

void *operator new(size_t n) { return Allocate(n); }
void *operator new[](size_t n) { return Allocate(n); }
void operator delete(void *p) noexcept { Release(p); }
void operator delete[](void *p) noexcept { Release(p); }
void operator delete(void *p, size_t) noexcept { Release(p); }
void operator delete[](void *p, size_t) noexcept { Release(p); }

namespace {

constexpr size_t kFileBytes = size_t{64} << 20;
constexpr double kBytesPerFileByte = 4;

struct Recording {
    std::filesystem::path folder;
    std::string settings;
    Recording()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "replay-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        const std::string replay = (folder / "scans.txt").string();
        {
            // "0\n" to "9\n": one sample a line, two bytes a scan.
            std::string text;
            text.reserve(kFileBytes);
            for (size_t i = 0; text.size() < kFileBytes; ++i) {
                text += static_cast<char>('0' + i % 10);
                text += '\n';
            }
            std::ofstream(replay, std::ios::binary) << text;
        }
        settings = (folder / "Reader.ini").string();
        std::ofstream(settings) << "[R]\nScenario=replay\nScanInterval=0\nGetScanTimeout=0\nReplayFile=" << replay
                                << "\n";
    }
    ~Recording() { std::filesystem::remove_all(folder); }
};

Recording &TheRecording()
{
    static Recording recording;
    return recording;
}

int g_id = -1;
int Found(int id, const char *, const reader_record *record)
{
    if (g_id < 0 && id >= 0 && record)
        g_id = id;
    return 0;
}

std::vector<uint8_t> g_scan;
int Scanned(const uint8_t *samples, int count)
{
    if (count > 0)
        g_scan.insert(g_scan.end(), samples, samples + count);
    return 0;
}

// The peak resident size so far, in bytes.
size_t PeakResident()
{
    return ProcStatusBytes("VmHWM:");
}

void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void ActivateReplayOfOneSampleLines(benchmark::State &state)
{
    const Recording &recording = TheRecording();
    double worst = 0, worstResident = 0;
    for (auto _ : state) {
        g_id = -1;
        if (reader_enumerate(nullptr, Found, recording.settings.c_str(), 0) < 1 || g_id < 0) {
            state.SkipWithError("the replay reader was not found");
            return;
        }
        ResetPeakResident();
        const size_t residentBefore = PeakResident();
        const size_t before = g_live.load();
        g_peak.store(before);
        const int activated = reader_activate(nullptr, "", recording.settings.c_str(), g_id, 1);
        const size_t peak = g_peak.load();
        const size_t residentPeak = PeakResident();
        state.PauseTiming();
        g_scan.clear();
        const bool first = activated == 0 && reader_start(Scanned) == 0 && reader_getscan() == 0
                           && g_scan == std::vector<uint8_t>{0};
        reader_stop();
        state.ResumeTiming();
        if (!first) {
            state.SkipWithError("the replay reader gave no first scan of sample 0");
            return;
        }
        worst = std::max(worst, static_cast<double>(peak - before) / kFileBytes);
        worstResident = std::max(
            worstResident,
            static_cast<double>(residentPeak > residentBefore ? residentPeak - residentBefore : 0) / kFileBytes);
    }
    state.counters["bytes_per_file_byte"] = worst;
    state.counters["resident_per_file_byte"] = worstResident;
    if (worst > kBytesPerFileByte) {
        const std::string text = "the activation held " + std::to_string(worst)
                                 + " bytes of memory a byte of the replay file, more than 4";
        state.SkipWithError(text.c_str());
    }
}
BENCHMARK(ActivateReplayOfOneSampleLines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
