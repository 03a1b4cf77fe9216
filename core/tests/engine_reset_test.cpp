// reset_engine: after it the core behaves as in a new process. The oracle is
// the core itself: one scan of a symbol that libzint encodes, taken in a
// fresh process, must come out the same after a reset, however much of the
// state the use in between changed.
#include "core.h"
#include "detection.h"
#include "engine.h"
#include "symbol_render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

reader_record sample_reader()
{
    reader_record r{};
    r.Resolution = 100;
    r.Wavelength = 660;
    r.SizeOfSample = 10000;   // 10 micrometres
    r.NumOfSamples = 2048;
    r.calmax = 65280;
    r.admax = 65280;
    return r;
}

const reader_record reader = sample_reader();

struct host_calls {
    int decoded = 0;
    int note = 0;
    int averaged = 0;
};
host_calls calls;

const reader_record *on_decoded(scan_decode *)
{
    ++calls.decoded;
    return &reader;
}
int on_note(char *) { return ++calls.note, 0; }
int on_averaged(int) { return ++calls.averaged, 0; }

// What a host sees of one scan, and where the ring and driver stand after it.
struct scan_outcome {
    int started = 0;
    int fed = 0;
    int ended = 0;
    int decoded = 0;
    int noted = 0;
    int averaged = 0;
    int count = 0;
    int symbology = NOSYMB;
    std::string text;
    float scan_grade = 0;
    ring_pos ring_write = 0;
    int64_t ring_written = 0;
    ring_pos cursor = 0;

    bool operator==(const scan_outcome &) const = default;
};

std::vector<uint8_t> code128_samples()
{
    qv::render::RenderParams p;
    p.x_dimension_um = 100;   // 10 samples per module
    p.symbol_start = 300;
    p.quiet_left_modules = 12;
    p.quiet_right_modules = 12;
    p.sampling.sample_pitch_nm = reader.SizeOfSample;
    p.sampling.spot_um = 50;
    p.sampling.sample_count = 2600;
    return qv::render::render(qv::render::kCode128, "KESTREL-19", p).raw;
}

scan_outcome one_scan(const std::vector<uint8_t> &samples)
{
    calls = host_calls{};
    scan_outcome o;
    o.started = tessera_init(nullptr, on_decoded, on_note, on_averaged, nullptr);
    tessera_thaw();
    o.fed = tessera_inch(samples.data(), static_cast<int>(samples.size()), 0, 0);
    o.ended = tessera_inch(nullptr, 0, 0, 0);
    o.decoded = calls.decoded;
    o.noted = calls.note;
    o.averaged = calls.averaged;
    const polyscan *store = tessera_data();
    if (store && store->count > 0) {
        const scan_decode *decode = store->slots[0].decode;
        o.count = store->count;
        o.symbology = decode->symbology;
        o.text.assign(decode->text.bytes, static_cast<size_t>(decode->text.length));
        o.scan_grade = store->views[0].grades->scan_grade;
    }
    o.ring_write = engine().element_ring.write;
    o.ring_written = engine().element_ring.written;
    o.cursor = engine().decoder.cursor;
    return o;
}

// The state a new process starts in, part by part.
void expect_start_state()
{
    const Engine &e = engine();
    const decode_settings defaults = built_in_settings();
    EXPECT_EQ(e.settings.general.minbars, defaults.general.minbars);
    EXPECT_EQ(e.settings.general.smallbar, defaults.general.smallbar);
    for (int s = 0; s < MAXSYMB; s++) {
        EXPECT_EQ(e.settings.symbology[s].enable_flags, defaults.symbology[s].enable_flags) << s;
        EXPECT_EQ(e.settings.symbology[s].start, defaults.symbology[s].start) << s;
        EXPECT_EQ(e.settings.decorder[s], defaults.decorder[s]) << s;
        EXPECT_EQ(e.settings.dorder[s], defaults.dorder[s]) << s;
    }
    EXPECT_EQ(e.host.owned, nullptr);
    EXPECT_EQ(e.host.current, nullptr);
    EXPECT_EQ(e.host.thawed, 0);
    EXPECT_EQ(e.host.decoded, nullptr);
    EXPECT_EQ(e.host.note, nullptr);
    EXPECT_EQ(e.host.averaged, nullptr);
    EXPECT_EQ(e.input.cells, nullptr);
    EXPECT_EQ(e.input.filled, 0);
    EXPECT_EQ(e.element_sink, nullptr);
    EXPECT_EQ(e.element_ring.write, 0);
    EXPECT_EQ(e.element_ring.written, 0);
    EXPECT_EQ(e.element_ring.carry, 0);
    EXPECT_EQ(e.element_ring.merge_pending, 0);
    EXPECT_EQ(e.passes.accumulator, 0);
    EXPECT_FALSE(e.passes.already_run);
    EXPECT_FALSE(e.run.open);
    EXPECT_FALSE(e.run.scan_taken);
    EXPECT_EQ(e.decoder.cursor, 0);
    EXPECT_FALSE(e.decoder.blocked);
    EXPECT_FALSE(e.decoder.pending.present);
    // Seen from the C interface: no store, no results, frozen without input.
    EXPECT_EQ(tessera_data(), nullptr);
    EXPECT_EQ(tessera_plugin_result_count(), 0);
    const uint8_t sample = 0x80;
    EXPECT_EQ(tessera_inch(&sample, 1, 0, 0), -1);
}

int swallow_element(uint16_t, int32_t, int, const detection_context &) { return 1; }

TEST(EngineReset, ReturnsTheWholeCoreToItsStartState)
{
    const std::vector<uint8_t> samples = code128_samples();
    expect_start_state();
    const scan_outcome fresh = one_scan(samples);
    ASSERT_EQ(fresh.started, 0);
    ASSERT_EQ(fresh.text, "KESTREL-19");
    ASSERT_EQ(fresh.symbology, SYMB_C128);

    // Change every part of the engine that a host or a test can reach.
    Engine &e = engine();
    e.settings.general.minbars = 60;
    e.settings.symbology[SYMB_C128].enable_flags = 0;
    e.settings.decorder[0] = SYMB_EAN;
    e.element_sink = swallow_element;
    ASSERT_EQ(tessera_add_plugin_result("fixture", "described", "output", 1), 0);
    ASSERT_EQ(tessera_scanupto(4), 4);
    tessera_thaw();
    tessera_inch(samples.data(), 200, 0, 0);   // a scan left open

    reset_engine();
    expect_start_state();
    EXPECT_EQ(one_scan(samples), fresh);
}

}  // namespace
