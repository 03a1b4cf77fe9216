// Reader input: the input buffer and the samples of tessera_inch and tessera_inwd.
#include "core.h"
#include "detection.h"
#include "engine.h"

#include <memory>

namespace kestrel {

void ensure_input_buffer()
{
    Engine &e = engine();
    if (!e.input_cells) {
        e.input_cells = std::make_unique<uint16_t[]>(INPUT_CELLS);
        e.input.cells = e.input_cells.get();
        e.input.filled = 0;
    }
}

namespace {

// Both inputs: refuse while frozen, refuse what does not fit the buffer
// (nothing is stored then), replace the buffer with the new samples, and let
// a call without samples end the scan.
template <typename Sample, typename Store>
int store_samples(const Sample *samples, int count, int detect_flags, int mode, Store store)
{
    Engine &e = engine();
    if (!e.host.thawed || !e.input.cells)
        return -1;
    if (count > INPUT_CELLS || (count > 0 && !samples))
        return -1;
    if (count > 0) {
        for (int i = 0; i < count; ++i)
            e.input.cells[i] = store(samples[i]);
        e.input.filled = count;
    }
    e.settings.general.genspec = mode & MODE_GENSPEC;
    return run_detection(detect_flags | e.settings.general.dflags, count <= 0, mode);
}

}  // namespace

int take_samples(const uint8_t *samples, int count, int detect_flags, int mode)
{
    return store_samples(samples, count, detect_flags, mode, [](uint8_t s) { return static_cast<uint16_t>(s << 8); });
}

int take_samples(const uint16_t *samples, int count, int detect_flags, int mode)
{
    return store_samples(samples, count, detect_flags, mode, [](uint16_t s) { return s; });
}

}  // namespace kestrel
