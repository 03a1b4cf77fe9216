// libFuzzer target: any bytes as a stored scan. Whatever a damaged or
// e-mailed ".scn" holds, reading it must stay inside its buffers, allocate
// within bounds and leave the store whole; a file that loads must also save
// and load again, and its extra block go through the results parser.
#include "core.h"
#include "engine.h"
#include "plugin_host.h"
#include "scanfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

polyscan *target_store() {
    static polyscan *store = [] {
        tessera_init(nullptr, nullptr, nullptr, nullptr, nullptr);
        tessera_plugins_init(nullptr, 0, nullptr);
        return kestrel::engine().host.current;
    }();
    return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    polyscan *store = target_store();
    std::FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!file) return 0;
    std::vector<char> extra(4096);
    unsigned extra_length = static_cast<unsigned>(extra.size());
    const int result = kestrel::read_scan_stream(file, store, &extra_length, extra.data());
    std::fclose(file);
    if (result == 0 && extra_length) kestrel::parse_plugin_results(std::string_view(extra.data(), extra_length));

    if (result == 0) {
        // What loaded must write out and read back.
        const std::string path = "/dev/shm/scanfile_fuzz_" + std::to_string(getpid()) + ".scn";
        if (kestrel::write_scan_file(path.c_str(), store, extra_length, extra.data()) == 0) {
            unsigned again = static_cast<unsigned>(extra.size());
            const int reread = kestrel::read_scan_file(path.c_str(), store, &again, extra.data());
            std::remove(path.c_str());
            if (reread != 0) {
                std::fprintf(stderr, "a file the core wrote did not read back: %d\n", reread);
                std::abort();
            }
        }
    }
    return 0;
}
