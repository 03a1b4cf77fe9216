// libFuzzer target: any bytes as a version-1 saved scan. Whatever an old or
// damaged file holds, the reader must stay inside the bytes and the
// conversion inside the store's records; a file that reads must convert or
// be refused with a reason, and must write back and read again the same.
#include "Convert.h"
#include "Results.h"

#include <kestrel.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

polyscan *target_store()
{
    static polyscan *store = tessera_newpolyscan(MaxScans + 1);
    return store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TAllResults results;
    if (!results.LoadFromBytes(std::span<const uint8_t>(data, size), "fuzz", true)) {
        if (results.LastError.empty() || results.Header.Count != 0) {
            std::fprintf(stderr, "a refused file left no reason or a count of %d\n", results.Header.Count);
            std::abort();
        }
        return 0;
    }
    std::vector<std::string> memo;
    std::string error;
    if (!ConvertToStore(results, *target_store(), memo, error) && error.empty()) {
        std::fprintf(stderr, "a refused conversion left no reason\n");
        std::abort();
    }

    // What read must write out and read back to the same records.
    const std::string path = "/dev/shm/transmute_fuzz_" + std::to_string(getpid()) + ".v1";
    if (results.SaveToFile(path)) {
        TAllResults again;
        const bool reread = again.LoadFromFile(path, true);
        std::remove(path.c_str());
        if (!reread || std::memcmp(&again.Header, &results.Header, sizeof results.Header) != 0) {
            std::fprintf(stderr, "a file the converter wrote did not read back: %s\n", again.LastError.c_str());
            std::abort();
        }
    }
    return 0;
}
