// Test support for the linear decoders: symbols that libzint encodes, drawn
// by the platform's symbol renderer at several X dimensions, ink spreads,
// wide/narrow ratios and in both directions, and scanned through
// tessera_inch; and elements pushed straight into the ring for hand-made
// faults.
#pragma once

#include "completion.h"
#include "decoders.h"
#include "ring.h"
#include "scan_support.h"
#include "store.h"
#include "symbol_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace linear {

// ---------------------------------------------------------------------------
// End to end

struct variant {
    double x = 7;           // samples per module
    double spread = 0;      // ink spread, modules added to every bar
    bool reversed = false;  // the scan crosses the symbol from its end
    double ratio = 0;       // wide/narrow ratio to draw; 0 as libzint encodes it
};

inline std::string describe(const variant &v)
{
    char text[96];
    std::snprintf(text, sizeof text, "x=%.2f spread=%+.2f ratio=%.1f %s", v.x, v.spread, v.ratio,
                  v.reversed ? "reversed" : "forward");
    return text;
}

using scan_support::encode;

// A two-width symbol redrawn at another wide/narrow ratio: every element
// wider than the narrowest becomes `ratio` narrow elements wide. Units of
// half a narrow element keep ratios such as 2.5 whole.
inline qv::render::Symbol with_ratio(const qv::render::Symbol &symbol, double ratio)
{
    const qv::render::Elements elements = qv::render::elements_of(symbol.rows.back());
    const int narrow = *std::min_element(elements.widths.begin(), elements.widths.end());
    qv::render::Symbol out = symbol;
    qv::render::ModuleRow row;
    uint8_t dark = elements.first_dark ? 1 : 0;
    for (const int width : elements.widths) {
        const int units = width == narrow ? 2 : static_cast<int>(std::lround(2 * ratio));
        row.modules.insert(row.modules.end(), static_cast<size_t>(units), dark);
        dark ^= 1;
    }
    out.rows = {row};
    out.width = static_cast<int>(row.modules.size());
    return out;
}

// The samples of one scan across the symbol, its module x samples wide,
// centred in 2048 samples between quiet zones of 12 modules.
inline std::vector<uint8_t> render(const qv::render::Symbol &encoded, const variant &v)
{
    const bool halves = v.ratio > 0;
    const qv::render::Symbol symbol = halves ? with_ratio(encoded, v.ratio) : encoded;
    const double unit = halves ? 0.5 : 1.0;   // modules per unit of the drawn row
    scan_support::scan_params s;
    s.x = v.x * unit;
    s.bar_gain = v.spread / unit;
    s.reversed = v.reversed;
    s.pitch_um = scan_support::reader.SizeOfSample / 1000.0;
    s.start = (2048 - symbol.width * v.x * unit) / 2;
    s.quiet = 12 / unit;
    s.spot_um = scan_support::reader.Resolution;
    return scan_support::render(symbol, s);
}

// The width of a symbol in modules when drawn at a ratio.
inline double drawn_modules(const qv::render::Symbol &symbol, double ratio)
{
    return ratio > 0 ? with_ratio(symbol, ratio).width * 0.5 : symbol.width;
}

// Scans across a symbol: both directions, three X dimensions (0.125 to
// 0.225 mm, less where the symbol would not fit the 2048 samples), ink
// spreads of -0.15, 0 and +0.2 modules, and for two-width symbologies the
// ratios 2, 2.5 and 3 in turn.
inline std::vector<variant> variants(const qv::render::Symbol &symbol, bool two_width)
{
    std::vector<variant> out;
    const double ratios[] = {2.0, 2.5, 3.0};
    int turn = 0;
    for (const bool reversed : {false, true})
        for (const double x : {5.0, 7.0, 9.0})
            for (const double spread : {-0.15, 0.0, 0.2}) {
                variant v;
                v.ratio = two_width ? ratios[turn++ % 3] : 0;
                // Widest X that leaves the quiet zones inside the scan.
                const double fits = 1900.0 / (drawn_modules(symbol, v.ratio) + 24);
                v.x = std::min(x, fits);
                v.spread = spread;
                v.reversed = reversed;
                out.push_back(v);
            }
    return out;
}

// Starts the core with the counting host, one scan per store, and the
// built-in settings (tessera_init keeps the symbology settings it finds).
// The reader samples every 25 um through a spot of 0.1 mm, the pitch that
// the aperture table of that spot stands for.
inline void start_core()
{
    kestrel::engine().settings = kestrel::default_settings();
    scan_support::reader = scan_support::test_reader(25.0);
    ASSERT_EQ(scan_support::start_core(), 0);
    ASSERT_EQ(tessera_thaw(), 0);
}

// One scan through tessera_inch; the scan's decode when it was counted,
// else null.
inline const scan_decode *scan(const std::vector<uint8_t> &samples, int mode = 0)
{
    tessera_thaw();
    tessera_clear();
    scan_support::scan(samples, 0, mode);
    const polyscan *store = tessera_data();
    return store->count == 1 ? store->slots[0].decode : nullptr;
}

inline std::string text_of(const scan_decode *decode) { return scan_support::text_of(decode); }

// Both check results of a decode as "read/computed read/computed".
inline std::string checks_of(const check_result *checks)
{
    return std::to_string(checks[0].read) + "/" + std::to_string(checks[0].computed) + " " +
           std::to_string(checks[1].read) + "/" + std::to_string(checks[1].computed);
}

using scan_support::printable;

// A seeded source of random data.
struct seeded {
    std::mt19937 engine;
    explicit seeded(uint32_t seed) : engine(seed) {}
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine); }
    std::string from(const std::string &alphabet, int length)
    {
        std::string out;
        for (int i = 0; i < length; ++i)
            out += alphabet[static_cast<size_t>(between(0, static_cast<int>(alphabet.size()) - 1))];
        return out;
    }
};

// ---------------------------------------------------------------------------
// Elements pushed into the ring

constexpr int MODULE = 128;   // width units of one module (4 samples at timerdiv 32)

// Element widths in modules (first a bar) of a decoder's element patterns:
// one pattern per value, a narrow gap between characters when gap is set.
struct ring_decode : testing::Test {
    void SetUp() override
    {
        kestrel::engine().settings = kestrel::default_settings();
        kestrel::ring_reset();
        kestrel::completion_reset();
        kestrel::decode_reset(0);
        // Tests start over within one case by calling SetUp again.
        if (store)
            tessera_freepolyscan(store);
        ASSERT_NE(store = tessera_newpolyscan(2), nullptr);
        decode = store->slots[0].decode;
    }
    void TearDown() override { tessera_freepolyscan(store); }

    // Leaves only one symbology enabled, so that a symbol it refuses is not
    // read by another as something else.
    static void only(int symbology)
    {
        for (int s = 0; s < MAXSYMB; ++s)
            if (s != symbology)
                kestrel::engine().settings.symbology[s].enable_flags &= static_cast<uint8_t>(~kestrel::SYMB_ENABLED);
    }

    int feed(double modules, int mark, int remaining = 0)
    {
        const ring_pos p =
            kestrel::ring_push_element(static_cast<uint16_t>(std::lround(modules * MODULE)), 0, mark);
        return kestrel::decode_feed(decode, p, remaining, -1, -1, -1);
    }

    // A symbol of these element widths (modules, a bar first) between a
    // quiet zone of 20 modules and one closed by the time-out, read from
    // the start or, reversed, from the end: the driver's result at the end.
    int read(std::vector<double> widths, bool reversed = false)
    {
        if (reversed)
            std::reverse(widths.begin(), widths.end());
        feed(20, kestrel::MARK_LIGHT);
        for (size_t i = 0; i < widths.size(); ++i)
            feed(widths[i], i % 2 == 0 ? kestrel::MARK_DARK : kestrel::MARK_LIGHT);
        return feed(64, kestrel::MARK_TIMEOUT, 1);
    }

    // The same elements pushed without the driver, for a decoder's own
    // operations: the quiet zone lands at position 0; the position of the
    // last element (the far quiet zone) comes back.
    static ring_pos push(std::vector<double> widths, bool reversed = false)
    {
        if (reversed)
            std::reverse(widths.begin(), widths.end());
        kestrel::ring_push_element(20 * MODULE, 0, kestrel::MARK_LIGHT);
        for (size_t i = 0; i < widths.size(); ++i)
            kestrel::ring_push_element(static_cast<uint16_t>(std::lround(widths[i] * MODULE)), 0,
                                       i % 2 == 0 ? kestrel::MARK_DARK : kestrel::MARK_LIGHT);
        return kestrel::ring_push_element(64 * MODULE, 0, kestrel::MARK_TIMEOUT);
    }

    std::string text() const { return text_of(decode); }

    polyscan *store = nullptr;
    scan_decode *decode = nullptr;
};

// Element widths (modules) of a module row, a bar first.
inline std::vector<double> widths_of(const qv::render::Symbol &symbol)
{
    const qv::render::Elements e = qv::render::elements_of(symbol.rows.back());
    return std::vector<double>(e.widths.begin(), e.widths.end());
}

}  // namespace linear
