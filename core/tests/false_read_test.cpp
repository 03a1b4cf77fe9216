// False reads: symbols of every symbology the decoders know, with random
// data (fixed seeds), scanned clean, worn, spotted, in part and stripped of
// their ends, plus paper without a symbol. A scan may be read as what was
// printed or refused (the failed callback); it must never be reported as
// another symbology or other data, at any decode grade. Each case prints
// its counts per symbology, wrong reads by decode grade and by the
// symbology they were reported as.
//
// The goal is no wrong read at all. The one ceiling above zero is what is
// still let through: an MSI symbol's interior from the wide bar of a 1 bit
// (MSI's start) to the narrow bar after a 0 bit (a 0 bit and that bar are
// its stop) is a valid MSI symbol of its own between the quiet zones
// whenever the digits between keep their MOD 10 check; no rule of the symbol can refuse it without
// refusing the same print made as a symbol. A character changed so that a
// mandatory check character fails is refused whatever the settings say; an
// ITF or Codabar character that spots turned into another is refused by the
// grey or the width of the elements the spots made.
#include "linear_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace linear;

namespace {

using qv::render::Defect;
using qv::render::Symbol;

// ---------------------------------------------------------------------------
// What is printed

struct printed_kind {
    const char *name;
    int zint;
    int symbology;   // what the decoders must call it
    int option_2;
    std::function<std::string(seeded &)> data;
    // The text a read must give for the data (empty: the text of the clean
    // read of the same symbol, for the kinds whose text is built from more
    // than the data).
    std::function<std::string(const std::string &)> text;
};

std::string digits(seeded &r, int low, int high) { return r.from("0123456789", r.between(low, high)); }

std::string same(const std::string &data) { return data; }

const std::vector<printed_kind> &kinds()
{
    static const std::vector<printed_kind> all = {
        {"EAN-13", qv::render::kEan, SYMB_EAN, 0, [](seeded &r) { return r.from("0123456789", 12); }, nullptr},
        {"EAN-8", qv::render::kEan, SYMB_EAN, 0, [](seeded &r) { return r.from("0123456789", 7); }, nullptr},
        {"UPC-A", qv::render::kUpcA, SYMB_EAN, 0, [](seeded &r) { return r.from("0123456789", 11); }, nullptr},
        {"UPC-E", qv::render::kUpcE, SYMB_EAN, 0, [](seeded &r) { return "0" + r.from("0123456789", 6); }, nullptr},
        {"Code 39", qv::render::kCode39, SYMB_C39, 0,
         [](seeded &r) { return r.from("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", r.between(1, 10)); }, same},
        {"ITF", qv::render::kItf, SYMB_ITF, 0, [](seeded &r) { return r.from("0123456789", 2 * r.between(2, 8)); },
         same},
        {"Codabar", qv::render::kCodabar, SYMB_CBAR, 0,
         [](seeded &r) {
             return r.from("ABCD", 1) + r.from("0123456789-$:/.+", r.between(1, 12)) + r.from("ABCD", 1);
         },
         same},
        {"Code 128", qv::render::kCode128, SYMB_C128, 0,
         [](seeded &r) {
             // Sets B and C by turns: letters, punctuation and digit runs.
             std::string out;
             const int parts = r.between(1, 3);
             for (int i = 0; i < parts; ++i)
                 out += r.between(0, 1) ? r.from("0123456789", 2 * r.between(1, 4))
                                        : r.from("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-./ ",
                                                 r.between(1, 5));
             return out;
         },
         same},
        {"GS1-128", qv::render::kGs1_128, SYMB_C128, 0,
         [](seeded &r) { return "[10]" + r.from("ABCDEFGHIJ0123456789", r.between(1, 12)); }, nullptr},
        {"DataBar", qv::render::kDataBar, SYMB_RSS, 0, [](seeded &r) { return r.from("0123456789", 13); }, nullptr},
        {"DataBar Limited", qv::render::kDataBarLimited, SYMB_RSS, 0,
         [](seeded &r) { return r.from("01", 1) + r.from("0123456789", 12); }, nullptr},
        {"DataBar Expanded", qv::render::kDataBarExpanded, SYMB_RSS, 0,
         [](seeded &r) { return "[10]" + r.from("ABCDEFGH0123456789", r.between(1, 10)); }, nullptr},
        {"MSI", qv::render::kMsi, SYMB_MSI, 1, [](seeded &r) { return digits(r, 3, 12); }, nullptr},
        {"Code 93", qv::render::kCode93, SYMB_C93, 0,
         [](seeded &r) { return r.from("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", r.between(1, 12)); }, same},
        {"PDF417", qv::render::kPdf417, SYMB_PDF417, 2,
         [](seeded &r) { return r.from("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 abc", r.between(4, 30)); }, nullptr},
        {"MicroPDF417", qv::render::kMicroPdf417, SYMB_PDF417, 2,
         [](seeded &r) { return r.from("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 abc", r.between(4, 20)); }, nullptr},
    };
    return all;
}

// One symbol of a kind, with one of its rows chosen for the scans.
struct specimen {
    const printed_kind *kind;
    std::string data;
    Symbol symbol;   // the chosen row only
    std::string text;
};

Symbol one_row(const Symbol &symbol, int row)
{
    Symbol out = symbol;
    out.rows = {symbol.rows[static_cast<size_t>(row)]};
    return out;
}

// Elements first to last (first a bar) of a symbol's row, alone: the inside
// of the symbol, to be drawn between quiet zones of its own.
Symbol interior(const Symbol &symbol, int first, int last)
{
    const qv::render::Elements e = qv::render::elements_of(symbol.rows.front());
    int from = 0, to = 0;   // module offsets
    for (int i = 0; i <= last; ++i) {
        if (i == first)
            from = to;
        to += e.widths[static_cast<size_t>(i)];
    }
    Symbol out = symbol;
    const std::vector<uint8_t> &modules = symbol.rows.front().modules;
    out.rows.front().modules.assign(modules.begin() + from, modules.begin() + to);
    out.width = to - from;
    return out;
}

// ---------------------------------------------------------------------------
// How it is scanned

struct look {
    double x = 6;            // samples per module
    bool reversed = false;
    double spread = 0;       // modules added to every bar
    double light = 0.85, dark = 0.05;
    double noise = 0.004;
    double speed = 0;        // uneven hand speed, +- fraction
    uint64_t seed = 1;
    std::vector<Defect> defects;   // positions and widths in modules
    double from = -1, to = -1;     // the part of the scan kept, samples (-1: all)
};

constexpr int SAMPLES = 2048;
constexpr double QUIET = 12;   // modules each side

// The widest module (up to the one asked for) that fits the scan.
double fitting_x(const Symbol &symbol, double x) { return std::min(x, (SAMPLES - 100.0) / (symbol.width + 2 * QUIET)); }

double symbol_start(const Symbol &symbol, double x) { return (SAMPLES - symbol.width * x) / 2; }

std::vector<uint8_t> draw(const Symbol &symbol, const look &l)
{
    const double pitch_um = scan_support::reader.SizeOfSample / 1000.0;
    qv::render::RenderParams p;
    p.x_dimension_um = l.x * pitch_um;
    p.quiet_left_modules = p.quiet_right_modules = QUIET;
    p.symbol_start = symbol_start(symbol, l.x);
    p.bar_gain_um = l.spread * p.x_dimension_um;
    p.reversed = l.reversed;
    p.light = l.light;
    p.dark = l.dark;
    for (Defect d : l.defects) {
        d.position_um *= p.x_dimension_um;
        d.width_um *= p.x_dimension_um;
        p.defects.push_back(d);
    }
    p.sampling.sample_pitch_nm = scan_support::reader.SizeOfSample;
    p.sampling.spot_um = scan_support::reader.Resolution;
    p.sampling.sample_count = SAMPLES;
    p.sampling.noise = l.noise;
    p.sampling.seed = l.seed;
    p.sampling.speed_variation = l.speed;
    p.sampling.speed_phase = static_cast<double>(l.seed % 628) / 100;
    std::vector<uint8_t> raw = qv::render::render(symbol, p).raw;
    if (l.from >= 0) {
        const auto from = static_cast<size_t>(std::clamp(l.from, 0.0, double{SAMPLES}));
        const auto to = static_cast<size_t>(std::clamp(l.to, l.from, double{SAMPLES}));
        raw = std::vector<uint8_t>(raw.begin() + static_cast<long>(from), raw.begin() + static_cast<long>(to));
    }
    return raw;
}

// ---------------------------------------------------------------------------
// What the core makes of it

struct outcome {
    bool reported = false;
    int symbology = -1;
    std::string text;
    float grade = 0;   // decode grade of the view
};

outcome read(const std::vector<uint8_t> &samples)
{
    tessera_thaw();
    tessera_clear();
    const int before = scan_support::calls.decoded;
    scan_support::scan(samples);
    outcome out;
    const polyscan *store = tessera_data();
    if (scan_support::calls.decoded == before || store->count == 0)
        return out;
    const scan_slot &slot = store->slots[store->count - 1];
    out.reported = true;
    out.symbology = slot.decode->symbology;
    out.text = scan_support::text_of(slot.decode);
    out.grade = slot.view && slot.view->grades ? slot.view->grades->decode : -1;
    return out;
}

const char *symbology_name(int s)
{
    static const char *names[] = {"EAN/UPC", "Code 39", "ITF", "Codabar", "Code 128", "DataBar", "MSI", "Code 93", "PDF417"};
    return s >= 0 && s < MAXSYMB ? names[s] : "?";
}

// ---------------------------------------------------------------------------
// Counting

struct tally {
    int scans = 0, correct = 0, refused = 0, wrong = 0;
    std::map<int, int> wrong_by_grade;   // decode grade (whole) -> scans
    std::map<int, int> wrong_as;         // symbology reported -> scans
};

struct harness {
    std::map<std::string, tally> rows;   // by what was printed
    std::vector<std::string> wrong_reads;   // the first few, for the failure message
    int total = 0;

    // expected empty: the scan holds no symbol of the printed kind, so any
    // report is a wrong one.
    void count(const std::string &printed, const std::string &what, const outcome &o, int symbology,
               const std::string &expected, bool must_read = false)
    {
        tally &t = rows[printed];
        ++t.scans;
        ++total;
        const bool right = o.reported && !expected.empty() && o.symbology == symbology && o.text == expected;
        if (right) {
            ++t.correct;
        } else if (!o.reported) {
            ++t.refused;
        } else {
            ++t.wrong;
            ++t.wrong_by_grade[static_cast<int>(o.grade)];
            ++t.wrong_as[o.symbology];
        }
        if ((o.reported && !right) || (must_read && !right)) {
            if (wrong_reads.size() < 400)
                wrong_reads.push_back(printed + " " + what + ": " +
                                      (o.reported ? std::string(symbology_name(o.symbology)) + " \"" +
                                                        printable(o.text) + "\" grade " + std::to_string(o.grade)
                                                  : std::string("refused")) +
                                      (expected.empty() ? "" : " (printed \"" + printable(expected) + "\")"));
        }
    }

    void print(const char *title) const
    {
        std::printf("%s: %d scans\n  %-18s %6s %7s %7s %6s  wrong by decode grade\n", title, total, "printed", "scans",
                    "correct", "refused", "wrong");
        for (const auto &[name, t] : rows) {
            std::string grades;
            for (const auto &[g, n] : t.wrong_by_grade)
                grades += " " + std::to_string(g) + ":" + std::to_string(n);
            if (!t.wrong_as.empty())
                grades += "  as";
            for (const auto &[s, n] : t.wrong_as)
                grades += " " + std::string(symbology_name(s)) + ":" + std::to_string(n);
            std::printf("  %-18s %6d %7d %7d %6d %s\n", name.c_str(), t.scans, t.correct, t.refused, t.wrong,
                        grades.c_str());
        }
    }

    int wrong() const
    {
        int n = 0;
        for (const auto &[name, t] : rows)
            n += t.wrong;
        return n;
    }

    std::string wrong_list() const
    {
        std::string out;
        for (const std::string &w : wrong_reads)
            out += "  " + w + "\n";
        return out;
    }
};

class FalseReads : public testing::Test {
protected:
    void SetUp() override { start_core(); }

    // Symbols of every kind, `per_kind` of each, with a random row for the
    // stacked ones; every one read clean first: the clean read must be
    // right, and gives the text of the kinds without a text rule.
    std::vector<specimen> specimens(int per_kind, uint32_t seed)
    {
        std::vector<specimen> out;
        seeded r(seed);
        for (const printed_kind &k : kinds()) {
            for (int i = 0; i < per_kind; ++i) {
                specimen s;
                s.kind = &k;
                Symbol full;
                for (;;) {   // data libzint turns down (some UPC-E digits) is drawn again
                    s.data = k.data(r);
                    try {
                        full = encode(k.zint, s.data, {.option_2 = k.option_2});
                        break;
                    } catch (const qv::render::EncodeError &) {
                    }
                }
                s.symbol = one_row(full, r.between(0, static_cast<int>(full.rows.size()) - 1));
                look clean;
                clean.x = fitting_x(s.symbol, 6);
                const outcome o = read(draw(s.symbol, clean));
                const std::string expected = k.text ? k.text(s.data) : o.text;
                clean_reads.count(k.name, "clean \"" + printable(s.data) + "\"", o, k.symbology, expected, true);
                s.text = expected;
                out.push_back(s);
            }
        }
        return out;
    }

    // most_wrong: the wrong reads that causes not yet closed still let
    // through (see the note at the top); the figure may only go down.
    void finish(const harness &h, const char *title, int least_scans, int most_wrong)
    {
        h.print(title);
        EXPECT_GE(h.total, least_scans);
        // No wrong read holds on every compiler. The ceilings above zero
        // count wrong reads of random prints, which move by one or two where
        // another compiler rounds a blurred or noisy sample the other way;
        // they hold for the gating gcc build. The clang sanitizer build
        // checks everything else here.
        if (most_wrong == 0) {
            EXPECT_EQ(h.wrong(), 0) << h.wrong_list();
        } else {
#if !defined(__clang__)
            EXPECT_LE(h.wrong(), most_wrong) << h.wrong_list();
#endif
        }
        EXPECT_EQ(clean_reads.wrong(), 0) << clean_reads.wrong_list();
        for (const auto &[name, t] : clean_reads.rows)
            EXPECT_EQ(t.correct, t.scans) << name << "\n" << clean_reads.wrong_list();
    }

    // Thirty random looks at each of 14 symbols of every kind, each changed
    // by `shape`, counted against the symbol's text.
    template <typename Shape>
    void read_looks(harness &h, uint32_t seed, uint32_t specimen_seed, Shape shape);

    harness clean_reads;
};

std::string describe(const specimen &s, const look &l)
{
    char text[160];
    std::snprintf(text, sizeof text, "\"%s\" x=%.2f %s spread=%+.2f defects=%zu window=%.0f..%.0f",
                  printable(s.data).c_str(), l.x, l.reversed ? "reversed" : "forward", l.spread, l.defects.size(),
                  l.from, l.to);
    return text;
}

double uniform(seeded &r, double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(r.engine);
}

// A look at one of a few module sizes, either direction, with a small
// ink spread, seeded from the random source.
look random_look(seeded &r, const Symbol &symbol)
{
    look l;
    l.x = fitting_x(symbol, uniform(r, 4.5, 9));
    l.reversed = r.between(0, 1) == 1;
    l.spread = uniform(r, -0.1, 0.1);
    l.seed = static_cast<uint64_t>(r.between(1, 1 << 30));
    return l;
}

// One to three spots (in spaces) and voids (in bars) of 0.3 to 1 module at
// 30 to 70 % of the contrast, anywhere on the symbol.
std::vector<Defect> random_defects(seeded &r, const Symbol &symbol, const look &l)
{
    std::vector<Defect> out;
    const int count = r.between(1, 3);
    const std::vector<uint8_t> &modules = symbol.rows.front().modules;
    for (int i = 0; i < count; ++i) {
        Defect d;
        d.width_um = uniform(r, 0.3, 1.0);
        d.position_um = uniform(r, 0, symbol.width - d.width_um);
        const auto centre = static_cast<size_t>(d.position_um + d.width_um / 2);
        const bool in_bar = centre < modules.size() && modules[centre] != 0;
        const double depth = uniform(r, 0.3, 0.7);
        d.reflectance = in_bar ? l.dark + depth * (l.light - l.dark) : l.light - depth * (l.light - l.dark);
        out.push_back(d);
    }
    return out;
}

}  // namespace

template <typename Shape>
void FalseReads::read_looks(harness &h, uint32_t seed, uint32_t specimen_seed, Shape shape)
{
    seeded r(seed);
    for (const specimen &s : specimens(14, specimen_seed)) {
        for (int k = 0; k < 30; ++k) {
            look l = random_look(r, s.symbol);
            shape(r, s, l);
            h.count(s.kind->name, describe(s, l), read(draw(s.symbol, l)), s.kind->symbology, s.text);
        }
    }
}

// Clean prints at many module sizes, both directions, and worn prints:
// ink spread, low contrast, noise, uneven speed.
TEST_F(FalseReads, CleanAndWornPrints)
{
    harness h;
    seeded r(2001);
    for (const specimen &s : specimens(14, 101)) {
        for (int k = 0; k < 12; ++k) {
            look l = random_look(r, s.symbol);
            const bool worn = k >= 4;
            if (worn) {
                l.spread = uniform(r, -0.25, 0.25);
                l.light = uniform(r, 0.45, 0.85);
                l.dark = uniform(r, 0.03, 0.15);
                l.noise = uniform(r, 0.005, 0.03);
                l.speed = uniform(r, 0, 0.06);
            }
            h.count(std::string(s.kind->name) + (worn ? " worn" : " clean"), describe(s, l), read(draw(s.symbol, l)),
                    s.kind->symbology, s.text, !worn);
        }
    }
    finish(h, "Clean and worn prints", 2500, 0);
    for (const auto &[name, t] : h.rows) {
        if (name.ends_with(" clean")) {
            EXPECT_EQ(t.correct, t.scans) << name;
        }
    }
}

TEST_F(FalseReads, SpotsAndVoids)
{
    harness h;
    read_looks(h, 2002, 102, [](seeded &r, const specimen &s, look &l) { l.defects = random_defects(r, s.symbol, l); });
    finish(h, "Spots and voids", 6000, 0);
}

// Scans that see 30 to 90 % of the symbol, from anywhere on it.
TEST_F(FalseReads, PartialScans)
{
    harness h;
    read_looks(h, 2003, 103, [](seeded &r, const specimen &s, look &l) {
        const double width = s.symbol.width * l.x;
        const double first = symbol_start(s.symbol, l.x);
        const double seen = width * uniform(r, 0.3, 0.9);
        l.from = uniform(r, first - 4 * l.x, first + width - seen + 4 * l.x);
        l.to = l.from + seen;
        if (r.between(0, 3) == 0)
            l.defects = random_defects(r, s.symbol, l);
    });
    finish(h, "Partial scans", 6000, 0);
}

// The inside of each symbol, from one of its bars to another, between
// full quiet zones: no start and stop of its own, offered to every decoder.
TEST_F(FalseReads, SymbolInteriors)
{
    harness h;
    seeded r(2004);
    for (const specimen &s : specimens(14, 104)) {
        const int n = static_cast<int>(qv::render::elements_of(s.symbol.rows.front()).widths.size());
        for (int k = 0; k < 12; ++k) {
            // Bars are the even elements: cut from a bar's leading edge
            // after the start to a bar's trailing edge before the stop.
            const int first = 2 * r.between(2, std::max(2, n / 6));
            const int last = n - 1 - 2 * r.between(2, std::max(2, n / 6));   // an odd count from a bar: ends on a bar
            if (last <= first + 6)
                continue;
            const Symbol inner = interior(s.symbol, first, last);
            look l = random_look(r, inner);
            if (k % 3 == 2)
                l.defects = random_defects(r, inner, l);
            h.count(s.kind->name, describe(s, l) + " elements " + std::to_string(first) + ".." + std::to_string(last),
                    read(draw(inner, l)), s.kind->symbology, "");
        }
    }
    finish(h, "Symbol interiors", 2000, 1);
}

// Prints on which wrong reads came through before, each with the look that
// showed it (module size, direction, ink spread, noise seed, spots and voids
// in modules): read as printed or refused. The random cases above move
// whenever their draws do; these stay. A spot and voids turned an ITF '99'
// into '49' and a Codabar '$' into '1' and '0' into '+' (no check
// character); a Code 128's bars read as Codabar 'C0C' and two pairs inside
// a DataBar Expanded as a row of a stacked one. Three spots and voids of
// 0.4 module at 70 % of the contrast turned a Codabar '3' into '/' and a
// '1' into '+', an ITF '74' into '44', and cut an ITF short at a void.
TEST_F(FalseReads, PrintsThatWereReadAsOtherData)
{
    struct print {
        int zint;
        std::string data;
        int symbology;
        int first = -1, last = -1;   // the interior from element first to last (-1: the whole symbol)
        look l;                      // defects in modules, as random_defects makes them
    };
    const std::vector<print> prints = {
        {qv::render::kItf, "1987666899", SYMB_ITF, -1, -1,
         {.x = 8.4381796310008639, .reversed = true, .spread = 0.062307374933915111, .seed = 1034899481,
          .defects = {{73.188086092166927, 0.50202788264703502, 0.32301854117767947},
                      {92.1972369612308, 0.9505644818550647, 0.48549751585480261},
                      {25.603658542365643, 0.82571152570120998, 0.60411086120101343}}}},
        {qv::render::kCodabar, "A140$5$5+6C", SYMB_CBAR, -1, -1,
         {.x = 5.6972661979769121, .reversed = true, .spread = -0.083090304654496752, .seed = 249402312,
          .defects = {{29.789794553212523, 0.58324802339653847, 0.35762338844635888},
                      {63.246997245437015, 0.50274552017426699, 0.43794003898755429},
                      {67.365572198637096, 0.86593393591036194, 0.58841842616780538}}}},
        {qv::render::kCodabar, "B067C", SYMB_CBAR, -1, -1,
         {.x = 5.301784829868101, .spread = -0.066699714448939851, .seed = 715065313,
          .defects = {{48.146740661983486, 0.50774162388908839, 0.4343641220283585},
                      {18.240551190701037, 0.85170617721553499, 0.52069165382396299}}}},
        {qv::render::kCodabar, "A/93D", SYMB_CBAR, -1, -1,
         {.x = 6.9653989921356869, .reversed = true, .spread = 0.01030234179896268, .seed = 152429944,
          .defects = {{36.521740972722235, 0.4, 0.61}, {39.673991642644005, 0.4, 0.29000000000000004}, {35.412299633314241, 0.4, 0.29000000000000004}}}},
        {qv::render::kCodabar, "A3$1A", SYMB_CBAR, -1, -1,
         {.x = 7.4549657596181911, .reversed = true, .spread = -0.049185548804445256, .seed = 697359947,
          .defects = {{34.151928221954307, 0.4, 0.29000000000000004}, {15.274141810285693, 0.4, 0.61}, {38.45594445722466, 0.4, 0.29000000000000004}}}},
        {qv::render::kItf, "10746380041940", SYMB_ITF, -1, -1,
         {.x = 4.8404762294464332, .reversed = true, .spread = -0.067880886237652427, .seed = 1067606399,
          .defects = {{55.606573752216271, 0.4, 0.29000000000000004}, {34.365201752030558, 0.4, 0.61}, {26.269746016131361, 0.4, 0.61}}}},
        {qv::render::kItf, "1168021969", SYMB_ITF, -1, -1,
         {.x = 6.3050955096806405, .reversed = true, .spread = -0.075904976314013231, .seed = 813490664,
          .defects = {{27.20156189116873, 0.4, 0.61}, {66.182814912033336, 0.4, 0.61}, {9.4982164190584299, 0.4, 0.29000000000000004}}}},
        {qv::render::kCode128, "bIfq", SYMB_C128, 12, 34,
         {.x = 7.6109790267744017, .reversed = true, .spread = 0.037148787718727927, .seed = 931423431, .defects = {}}},
        {qv::render::kDataBarExpanded, "[10]1B7FD54D18", SYMB_RSS, 22, 65,
         {.x = 6.9911617610233527, .reversed = true, .spread = 0.096623260951949258, .seed = 498963688,
          .defects = {{89.023009580067381, 0.79505032845143853, 0.38060640603717116},
                      {75.887736906792213, 0.44248168807694627, 0.59555672107323443}}}},
    };
    for (const print &p : prints) {
        const Symbol whole = encode(p.zint, p.data);
        // The inside of a symbol, between quiet zones, is no symbol at all.
        const bool inside = p.first >= 0;
        const outcome o = read(draw(inside ? interior(whole, p.first, p.last) : whole, p.l));
        SCOPED_TRACE(p.data + (inside ? " inside" : ""));
        if (o.reported) {
            EXPECT_FALSE(inside) << symbology_name(o.symbology) << " \"" << printable(o.text) << "\"";
            EXPECT_EQ(o.symbology, p.symbology);
            EXPECT_EQ(o.text, p.data);
        }
    }
}

// Paper without a symbol: blank, noisy, printed text, random bars.
TEST_F(FalseReads, PaperWithoutASymbol)
{
    harness h;
    seeded r(2005);
    for (int k = 0; k < 3200; ++k) {
        const int what = k % 4;
        qv::render::ReflectanceLine line;
        const double light = uniform(r, 0.5, 0.9), dark = uniform(r, 0.03, 0.2);
        line.initial = light;
        double at = uniform(r, 300, 1500);   // micrometres from sample 0
        const double end = SAMPLES * 25.0 - uniform(r, 300, 1500);
        const char *name = "blank";
        if (what == 1) {
            // Mottled paper: reflectance steps of a few hundred micrometres.
            name = "noise";
            while (at < end) {
                line.steps.push_back({at, light - uniform(r, 0, 0.6) * (light - dark)});
                at += uniform(r, 50, 600);
            }
        } else if (what == 2) {
            // Text: strokes of a few tens of micrometres in letters, letters
            // in words, words apart.
            name = "text";
            const double stroke = uniform(r, 40, 120);
            while (at < end) {
                const int letters = r.between(1, 8);
                for (int i = 0; i < letters && at < end; ++i) {
                    const int strokes = r.between(1, 3);
                    for (int j = 0; j < strokes; ++j) {
                        line.steps.push_back({at, dark + uniform(r, 0, 0.3) * (light - dark)});
                        at += stroke * uniform(r, 0.6, 1.6);
                        line.steps.push_back({at, light});
                        at += stroke * uniform(r, 0.8, 4);
                    }
                    at += stroke * uniform(r, 1, 3);
                }
                at += stroke * uniform(r, 4, 10);
            }
        } else if (what == 3) {
            // Bars of one to four modules: a barcode of no symbology.
            name = "random bars";
            const double module = uniform(r, 120, 330);
            bool bar = true;
            while (at < end) {
                line.steps.push_back({at, bar ? dark : light});
                at += module * r.between(1, 4);
                bar = !bar;
            }
            line.steps.push_back({at, light});
        }
        if (line.steps.size() > 1 && line.steps.back().position_um > end)
            line.steps.back().position_um = end;
        qv::render::SamplingParams sampling;
        sampling.sample_pitch_nm = scan_support::reader.SizeOfSample;
        sampling.spot_um = scan_support::reader.Resolution;
        sampling.sample_count = SAMPLES;
        sampling.noise = uniform(r, 0.002, 0.03);
        sampling.seed = static_cast<uint64_t>(k + 1);
        h.count(name, "pattern " + std::to_string(k), read(qv::render::sample_line(line, sampling).raw), -1, "");
    }
    finish(h, "Paper without a symbol", 3200, 0);
}

// The simulated verifier reader's scans of a Code 128 at X = 250 um with
// one grey spot of 150 um at 3 mm (its settings Symbology=code128,
// XDim=250, Defects=3000:150:0.5): the spot turns a space into bars that
// read as ITF "23" inside the symbol. Code 128 or nothing, never ITF.
TEST_F(FalseReads, GreySpotInACode128IsNeverItf)
{
    scan_support::reader = scan_support::test_reader(12.5);
    scan_support::reader.NumOfSamples = 4096;
    ASSERT_EQ(scan_support::start_core(), 0);
    const Symbol symbol = linear::encode(qv::render::kCode128, "QELVAR-0042");
    int read_as_code128 = 0;
    for (uint64_t k = 0; k < 20; ++k) {
        qv::render::RenderParams p;
        p.x_dimension_um = 250;
        p.quiet_left_modules = p.quiet_right_modules = 11;
        p.dark = 0.03;
        p.light = 0.88;
        p.defects = {{3000, 150, 0.5}};
        p.sampling.sample_pitch_nm = 12500;
        p.sampling.spot_um = 100;
        p.sampling.sample_count = 4096;
        p.sampling.noise = 0.005;
        p.sampling.seed = 1000003u + k;
        p.symbol_start = (4096 - symbol.width * 250 / 12.5) / 2;
        const outcome o = read(qv::render::render(symbol, p).raw);
        if (!o.reported)
            continue;
        EXPECT_EQ(symbology_name(o.symbology), std::string("Code 128")) << k << " \"" << printable(o.text) << "\"";
        EXPECT_EQ(o.text, "QELVAR-0042") << k;
        ++read_as_code128;
    }
    std::printf("QELVAR-0042 with a grey spot: %d of 20 scans read as Code 128, the rest refused\n", read_as_code128);
}
