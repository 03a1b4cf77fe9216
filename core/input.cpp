// Reader input: the input buffer and the two input exports.
#include "core.h"
#include "detection.h"

#include <memory>

namespace kestrel {

input_buffer input;

namespace {
std::unique_ptr<uint16_t[]> input_cells;   // freed at process exit
}

void ensure_input_buffer()
{
    if (!input_cells) {
        input_cells = std::make_unique<uint16_t[]>(INPUT_CELLS);
        input.cells = input_cells.get();
        input.filled = 0;
    }
}

namespace {

// Both exports: refuse while frozen, refuse what does not fit the buffer
// (nothing is stored then), replace the buffer with the new samples, and let
// a call without samples end the scan.
template <typename Sample, typename Store>
int take_samples(const Sample *samples, int count, int detect_flags, int mode, Store store)
{
    if (!host.thawed || !input.cells)
        return -1;
    if (count > INPUT_CELLS || (count > 0 && !samples))
        return -1;
    if (count > 0) {
        for (int i = 0; i < count; ++i)
            input.cells[i] = store(samples[i]);
        input.filled = count;
    }
    settings.general.genspec = mode & MODE_GENSPEC;
    return run_detection(detect_flags | settings.general.dflags, count <= 0, mode);
}

}  // namespace
}  // namespace kestrel

extern "C" {

int tessera_inch(const uint8_t *samples, int count, int detect_flags, int mode)
{
    return kestrel::take_samples(samples, count, detect_flags, mode,
                                 [](uint8_t s) { return static_cast<uint16_t>(s << 8); });
}

int tessera_inwd(const uint16_t *samples, int count, int detect_flags, int mode)
{
    return kestrel::take_samples(samples, count, detect_flags, mode, [](uint16_t s) { return s; });
}

}  // extern "C"
