// Reads on a ladder of simulated prints: symbols that libzint encodes, drawn
// by the platform's symbol renderer as a reader samples them, at steps of
// fewer samples a module, more blur, more noise, more ink spread and less
// contrast, read through tessera_inch as a reader's scans.
//
//   read_ladder_bench [--symbols=N] [--step=X,BLUR,NOISE,SPREAD,LIGHT,DARK ...] [--list]
//                     [benchmark options]
//
// Every cell (symbology and step) holds N symbols of random data (default
// 40, fixed seeds), each scanned once, every other one from its end, at a
// phase of its own. Printed per cell: symbols read (the printed symbology
// and data) and wrong reads (another symbology or other data: never
// allowed). --list names every scan that was not read right, with what
// places it (module, start, reader spot, noise seed), so that it can be
// drawn again as a test. The benchmark
// then times each step's scans, one scan an iteration. The exit status is
// 3 when any scan was read wrong.
#include "core.h"
#include "engine.h"
#include "scan_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int SAMPLES = 2048;
constexpr double QUIET = 12;        // modules each side
constexpr double PITCH_UM = 41.25;  // the reader's sample pitch

// One step of the ladder; blur is the reader spot's full width at half
// maximum in modules, spread the modules every bar gains.
struct step {
    double x;
    double blur;
    double noise;
    double spread;
    double light, dark;
};

std::vector<step> &ladder()
{
    static std::vector<step> steps = {
        {8, 0.40, 0.005, 0.00, 0.85, 0.05}, {6, 0.50, 0.010, 0.05, 0.80, 0.10}, {5, 0.70, 0.015, 0.10, 0.80, 0.10},
        {5, 0.90, 0.020, 0.15, 0.75, 0.15}, {4, 0.90, 0.020, 0.15, 0.75, 0.15}, {3, 0.90, 0.020, 0.20, 0.75, 0.15},
        {3, 0.95, 0.020, 0.25, 0.75, 0.15}, {3, 0.95, 0.025, 0.25, 0.70, 0.20},
    };
    return steps;
}

struct random_source {
    std::mt19937 engine;
    explicit random_source(uint32_t seed) : engine(seed) {}
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine); }
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(engine); }
    std::string from(const std::string &alphabet, int length)
    {
        std::string out;
        for (int i = 0; i < length; ++i)
            out += alphabet[static_cast<size_t>(between(0, static_cast<int>(alphabet.size()) - 1))];
        return out;
    }
};

const std::string DIGITS = "0123456789";
const std::string CODE39 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

struct kind {
    const char *name;
    int zint;
    int symbology;
    std::function<std::string(random_source &)> data;
    // The text the core gives for libzint's human-readable text and the data.
    std::function<std::string(const std::string &zint_text, const std::string &data)> text;
};

std::string as_data(const std::string &, const std::string &data)
{
    return data;
}
std::string as_zint(const std::string &zint_text, const std::string &)
{
    return zint_text;
}

const std::vector<kind> &kinds()
{
    static const std::vector<kind> all = {
        {"EAN-13", BARCODE_EANX, SYMB_EAN, [](random_source &r) { return r.from(DIGITS, 12); }, as_zint},
        {"EAN-8", BARCODE_EANX, SYMB_EAN, [](random_source &r) { return r.from(DIGITS, 7); }, as_zint},
        {"UPC-A", BARCODE_UPCA, SYMB_EAN, [](random_source &r) { return r.from(DIGITS, 11); },
         [](const std::string &t, const std::string &) { return "0" + t; }},
        {"UPC-E", BARCODE_UPCE, SYMB_EAN, [](random_source &r) { return r.from("01", 1) + r.from(DIGITS, 6); },
         [](const std::string &t, const std::string &) {
             return "0" + scan_support::upce_to_upca(t.substr(1, 6), t[0]) + t[7];
         }},
        {"Code 39", BARCODE_CODE39, SYMB_C39, [](random_source &r) { return r.from(CODE39, r.between(1, 10)); },
         as_data},
        {"Code 93", BARCODE_CODE93, SYMB_C93, [](random_source &r) { return r.from(CODE39, r.between(1, 12)); },
         as_data},
        {"Code 128", BARCODE_CODE128, SYMB_C128,
         [](random_source &r) {
             // Sets B and C by turns: letters, punctuation and digit runs.
             std::string out;
             const int parts = r.between(1, 3);
             for (int i = 0; i < parts; ++i)
                 out += r.between(0, 1)
                            ? r.from(DIGITS, 2 * r.between(1, 4))
                            : r.from("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-./ ", r.between(1, 5));
             return out;
         },
         as_data},
        {"ITF", BARCODE_C25INTER, SYMB_ITF, [](random_source &r) { return r.from(DIGITS, 2 * r.between(2, 8)); },
         as_data},
        {"Codabar", BARCODE_CODABAR, SYMB_CBAR,
         [](random_source &r) {
             return r.from("ABCD", 1) + r.from("0123456789-$:/.+", r.between(1, 12)) + r.from("ABCD", 1);
         },
         as_data},
    };
    return all;
}

struct specimen {
    std::string data;
    std::string expected;
    qv::render::Symbol symbol;
};

// The symbols of a kind, the same for every step.
std::vector<specimen> specimens(const kind &k, int count, uint32_t seed)
{
    std::vector<specimen> out;
    random_source r(seed);
    while (static_cast<int>(out.size()) < count) {
        specimen s;
        s.data = k.data(r);
        try {
            s.symbol = scan_support::encode(k.zint, s.data);
        } catch (const qv::render::EncodeError &) {
            continue;  // data libzint turns down (some UPC-E digits) is drawn again
        }
        s.expected = k.text(s.symbol.text, s.data);
        out.push_back(std::move(s));
    }
    return out;
}

// How symbol i of a cell is scanned at a step: every other one reversed,
// each at a phase and with noise of its own.
scan_support::scan_params placing(const specimen &s, const step &st, int i, uint32_t seed)
{
    random_source r(seed);
    scan_support::scan_params p;
    p.x = std::min(st.x, (SAMPLES - 100.0) / (s.symbol.width + 2 * QUIET));
    p.pitch_um = PITCH_UM;
    p.start = (SAMPLES - s.symbol.width * p.x) / 2 + r.uniform(0, 1);
    p.samples = SAMPLES;
    p.quiet = QUIET;
    p.reversed = i % 2 == 1;
    p.bar_gain = st.spread;
    p.spot_um = st.blur * p.x * PITCH_UM;
    p.noise = st.noise;
    p.seed = static_cast<uint32_t>(r.between(1, 1 << 30));
    p.light = st.light;
    p.dark = st.dark;
    return p;
}

struct read_result {
    bool reported = false;
    int symbology = -1;
    std::string text;
};

read_result read(const std::vector<uint8_t> &samples)
{
    tessera_thaw();
    tessera_clear();
    const int before = scan_support::calls.decoded;
    scan_support::scan(samples);
    read_result out;
    const polyscan *store = tessera_data();
    if (scan_support::calls.decoded == before || store->count == 0)
        return out;
    out.reported = true;
    out.symbology = store->slots[store->count - 1].decode->symbology;
    out.text = scan_support::text_of(store->slots[store->count - 1].decode);
    return out;
}

struct cell {
    int scans = 0, read = 0, wrong = 0;
};

struct options {
    int symbols = 40;
    bool list = false;
    bool own_steps = false;
};

bool parse(int &argc, char **argv, options &o)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--symbols=", 0) == 0)
            o.symbols = std::max(1, std::atoi(a.c_str() + 10));
        else if (a.rfind("--step=", 0) == 0) {
            // Steps of one's own, "x,blur,noise,spread,light,dark;..."
            if (!o.own_steps)
                ladder().clear();
            o.own_steps = true;
            step st{};
            if (std::sscanf(a.c_str() + 7, "%lf,%lf,%lf,%lf,%lf,%lf", &st.x, &st.blur, &st.noise, &st.spread, &st.light,
                            &st.dark)
                != 6)
                return false;
            ladder().push_back(st);
        } else if (a == "--list")
            o.list = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s [--symbols=N] [--step=X,BLUR,NOISE,SPREAD,LIGHT,DARK ...] [--list] "
                     "[benchmark options]\n",
                     argv[0]);
        return 2;
    }
    kestrel::engine().settings = kestrel::default_settings();
    scan_support::reader = scan_support::test_reader(PITCH_UM);
    if (scan_support::start_core() != 0 || tessera_thaw() != 0) {
        std::fprintf(stderr, "the core did not start\n");
        return 1;
    }

    std::printf("%d symbols a cell, each scanned once (every other one reversed); read/wrong per step\n", o.symbols);
    std::printf("%-10s", "step");
    for (size_t s = 0; s < ladder().size(); ++s)
        std::printf(" %9zu", s);
    std::printf("\n");
    const auto row = [](const char *name, const auto &value) {
        std::printf("%-10s", name);
        for (size_t s = 0; s < ladder().size(); ++s)
            std::printf(" %9s", value(ladder()[s]).c_str());
        std::printf("\n");
    };
    const auto fmt = [](const char *format, double v) {
        char text[32];
        std::snprintf(text, sizeof text, format, v);
        return std::string(text);
    };
    row("x", [&](const step &st) { return fmt("%.1f", st.x); });
    row("blur X", [&](const step &st) { return fmt("%.2f", st.blur); });
    row("noise", [&](const step &st) { return fmt("%.3f", st.noise); });
    row("spread X", [&](const step &st) { return fmt("%.2f", st.spread); });
    row("contrast", [&](const step &st) { return fmt("%.2f", st.light - st.dark); });

    std::vector<std::vector<std::vector<uint8_t>>> step_scans(ladder().size());
    int wrong_total = 0;
    std::vector<cell> totals(ladder().size());
    for (size_t k = 0; k < kinds().size(); ++k) {
        const kind &kd = kinds()[k];
        const std::vector<specimen> symbols = specimens(kd, o.symbols, static_cast<uint32_t>(1000 + k));
        std::vector<cell> cells(ladder().size());
        std::vector<std::string> misses;
        for (size_t s = 0; s < ladder().size(); ++s) {
            for (int i = 0; i < o.symbols; ++i) {
                const specimen &sp = symbols[static_cast<size_t>(i)];
                const scan_support::scan_params placed =
                    placing(sp, ladder()[s], i, static_cast<uint32_t>(100000 * k + 1000 * s + static_cast<size_t>(i)));
                std::vector<uint8_t> samples = scan_support::render(sp.symbol, placed);
                const read_result r = read(samples);
                step_scans[s].push_back(std::move(samples));
                cell &c = cells[s];
                ++c.scans;
                const bool right = r.reported && r.symbology == kd.symbology && r.text == sp.expected;
                c.read += right ? 1 : 0;
                c.wrong += r.reported && !right ? 1 : 0;
                char drawn[160];
                std::snprintf(drawn, sizeof drawn, " (x %.4f start %.4f spot %.4f um seed %u)", placed.x, placed.start,
                              placed.spot_um, placed.seed);
                if (o.list && !right)
                    misses.push_back("  step " + std::to_string(s) + " symbol " + std::to_string(i) + " \""
                                     + scan_support::printable(sp.data) + "\"" + (i % 2 ? " reversed" : "") + drawn
                                     + (r.reported ? " WRONG as symbology " + std::to_string(r.symbology) + " \""
                                                         + scan_support::printable(r.text) + "\" (expected \""
                                                         + scan_support::printable(sp.expected) + "\")"
                                                   : " not read"));
            }
        }
        std::printf("%-10s", kd.name);
        for (size_t s = 0; s < ladder().size(); ++s) {
            char text[32];
            std::snprintf(text, sizeof text, "%d/%d", cells[s].read, cells[s].wrong);
            std::printf(" %9s", text);
            totals[s].read += cells[s].read;
            totals[s].wrong += cells[s].wrong;
            wrong_total += cells[s].wrong;
        }
        std::printf("\n");
        for (const std::string &m : misses)
            std::printf("%s\n", m.c_str());
    }
    std::printf("%-10s", "total");
    for (const cell &c : totals) {
        char text[32];
        std::snprintf(text, sizeof text, "%d/%d", c.read, c.wrong);
        std::printf(" %9s", text);
    }
    std::printf("\n");
    std::fflush(stdout);

    for (size_t s = 0; s < ladder().size(); ++s) {
        const std::vector<std::vector<uint8_t>> *scans = &step_scans[s];
        benchmark::RegisterBenchmark(("BM_LadderStep/" + std::to_string(s)).c_str(), [scans](benchmark::State &state) {
            size_t next = 0;
            for (auto _ : state) {
                const read_result r = read((*scans)[next]);
                benchmark::DoNotOptimize(r.reported);
                next = (next + 1) % scans->size();
            }
            state.counters["scans/s"] =
                benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        })->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return wrong_total == 0 ? 0 : 3;
}
