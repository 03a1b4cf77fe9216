// Grading conformance: test cards of every symbology, with marks whose
// effect is known by construction, read through tessera_inch; the figures
// the core stores with each scan must equal those that an independent
// computation (conformance/profile_oracle.py, run by Debian's python3) finds
// on the same profile, and the oracle's own figures must equal what the card
// was built to show.
#include "conformance_cards.h"
#include "core.h"
#include "engine.h"
#include "kestrel.h"
#include "scan_support.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using conformance::card;
using conformance::quantised;

constexpr double FULL_SCALE = 65280.0;   // the test reader's admax

struct symbol_spec {
    const char *name;
    int symbology;
    int zint;
    const char *data;
    int option_2;
    int structure;   // elements per character run from `first`
    int first;       // where the marks are looked for (0: from the middle)
};

// One symbol of each symbology; the MSI symbol carries its MOD 10 digit.
const symbol_spec SYMBOLS[] = {
    {"EAN13", SYMB_EAN, BARCODE_EANX, "590345603695", 0, 4, 32},
    {"Code39", SYMB_C39, BARCODE_CODE39, "CARD39", 0, 10, 0},
    {"ITF", SYMB_ITF, BARCODE_C25INTER, "1234567890", 0, 10, 4},
    {"Codabar", SYMB_CBAR, BARCODE_CODABAR, "A1234B", 0, 8, 0},
    {"Code128", SYMB_C128, BARCODE_CODE128, "Card-128", 0, 6, 0},
    {"DataBar", SYMB_RSS, BARCODE_DBAR_OMN, "0950110153001", 0, 8, 14},
    {"MSI", SYMB_MSI, BARCODE_MSI_PLESSEY, "1234567", 1, 8, 2},
    {"Code93", SYMB_C93, BARCODE_CODE93, "CARD93", 0, 6, 0},
    {"PDF417", SYMB_PDF417, BARCODE_PDF417, "Card", 0, 8, 0},
};

enum class mark { clean, backwards, darker_space, spot, void_, widened, narrowed, cut_quiet_zone };

const char *mark_name(mark m)
{
    switch (m) {
    case mark::clean: return "Clean";
    case mark::backwards: return "Backwards";
    case mark::darker_space: return "DarkerSpace";
    case mark::spot: return "Spot";
    case mark::void_: return "Void";
    case mark::widened: return "Widened";
    case mark::narrowed: return "Narrowed";
    case mark::cut_quiet_zone: return "CutQuietZone";
    }
    return "";
}

bool two_width(int symbology)
{
    return symbology == SYMB_C39 || symbology == SYMB_ITF || symbology == SYMB_CBAR || symbology == SYMB_MSI;
}

std::vector<int> modules_of(const symbol_spec &s)
{
    const auto encoded = scan_support::encode_row(s.zint, s.data, s.option_2);
    EXPECT_TRUE(encoded.error.empty()) << encoded.error;
    // Light modules before the first bar and after the last (a DataBar
    // guard's space) belong to the quiet zones.
    auto first = std::find(encoded.modules.begin(), encoded.modules.end(), 1);
    auto last = std::find(encoded.modules.rbegin(), encoded.modules.rend(), 1).base();
    return scan_support::run_lengths(std::vector<uint8_t>(first, std::max(first, last)));
}

// The first element at or after the middle of the symbol of the given
// colour whose width passes `fits`, and that is not the last of its
// character run (so that moving its trailing edge keeps the character's width).
template <typename Fits>
int pick(const symbol_spec &s, const std::vector<int> &m, bool bar, Fits fits)
{
    const int n = static_cast<int>(m.size());
    const int from = s.first > 0 ? s.first : n / 2;
    for (int k = 0; k < n; ++k) {
        const int i = (from + k) % n;
        if ((i % 2 == 0) != bar || i + 2 >= n || !fits(i))
            continue;
        if (s.structure > 0 && (i - s.first + s.structure) % s.structure == s.structure - 1)
            continue;
        return i;
    }
    return -1;
}

// What a card is built to show, as fractions of full scale (negative: not known).
struct expected {
    double ecmin = -1;
    double defects = -1;
    double decodability = -1;
};

card make_card(const symbol_spec &s, mark m, expected &known)
{
    card c;
    c.name = std::string(s.name) + mark_name(m);
    c.symbology = s.symbology;
    c.modules = modules_of(s);
    const std::vector<int> &w = c.modules;
    const double sc = quantised(c.space) - quantised(c.bar);
    switch (m) {
    case mark::clean:
    case mark::backwards:
        break;
    case mark::darker_space:
        c.darker_space = pick(s, w, false, [](int) { return true; });
        // Above the midpoint of Rmin and Rmax: still a space of the profile.
        c.darker = 0.50;
        known.ecmin = quantised(c.darker) - quantised(c.bar);
        break;
    // A patch one module wide reaches its depth through every measuring
    // aperture but MSI's 200 um (0.8 module here), which rounds it off.
    case mark::spot:
        c.mark = {pick(s, w, true, [&](int i) { return w[i] >= 2; }), 0.15};
        if (s.symbology != SYMB_MSI)
            known.defects = 0.15 / sc;
        break;
    case mark::void_:
        c.mark = {pick(s, w, false, [&](int i) { return w[i] >= 2; }), 0.18};
        if (s.symbology != SYMB_MSI)
            known.defects = 0.18 / sc;
        break;
    case mark::widened:
        // A narrow bar wider by 0.2 module at the expense of the next
        // element: an edge-to-similar-edge character is 0.2 module off its
        // thresholds, decodability 1 - 2 x 0.2.
        c.moved_edge = pick(s, w, true, [&](int i) { return w[i] == 1 && w[i + 1] == 1; });
        c.moved_by = 0.2;
        if (!two_width(s.symbology))
            known.decodability = 0.6;
        break;
    case mark::narrowed:
        c.moved_edge = pick(s, w, true, [&](int i) { return w[i] >= 2; });
        c.moved_by = -0.3;
        if (!two_width(s.symbology))
            known.decodability = 0.4;
        break;
    case mark::cut_quiet_zone:
        c.bounded = true;
        c.leading_qz = s.symbology == SYMB_RSS ? 0.5 : s.symbology == SYMB_PDF417 ? 1.0 : 6.0;
        break;
    }
    return c;
}

// The oracle's figures for one profile.
std::map<std::string, double> run_oracle(const card &c, const scan_profile &profile)
{
    // The process id keeps test runs of other build folders, which share the
    // temporary folder, from writing over this card while the oracle reads it.
    const std::string path = testing::TempDir() + c.name + "." + std::to_string(getpid()) + ".card";
    {
        std::ofstream out(path);
        out << "symbology " << c.symbology << "\nscale 0 " << FULL_SCALE << "\nmodules";
        for (int w : c.modules)
            out << ' ' << w;
        out << "\nsamples";
        for (int i = 0; i < profile.sample_count; ++i)
            out << ' ' << profile.samples[i];
        out << '\n';
    }
    const std::string command = std::string(QV_PYTHON3) + " " + PROFILE_ORACLE + " " + path;
    std::map<std::string, double> figures;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return figures;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream words(line);
        std::string name;
        double value = 0;
        if (words >> name >> value)
            figures[name] = value;
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    std::remove(path.c_str());
    return figures;
}

// A letter grade of ISO/IEC 15416 for value against descending band limits
// (A, B, C, D; lower_is_better flips them); -1 when the value lies within
// tolerance of a limit, where either letter is right.
int letter(double value, const std::vector<double> &limits, double tolerance, bool lower_is_better = false)
{
    for (double limit : limits)
        if (std::fabs(value - limit) < tolerance)
            return -1;
    int grade = 4;
    for (double limit : limits) {
        if (lower_is_better ? value <= limit : value >= limit)
            return grade;
        --grade;
    }
    return 0;
}

int letter_of(float grade) { return static_cast<int>(std::floor(grade + 1e-4)); }

void expect_letter(int want, float got, const char *what)
{
    if (want >= 0) {
        EXPECT_EQ(letter_of(got), want) << what << " grade " << got;
    }
}

// Reads the samples through tessera_inch into the store's next slot: that
// slot, or null when the scan was not counted.
const scan_slot *scan_card(const std::vector<uint8_t> &samples, int slot)
{
    const polyscan *store = tessera_data();
    const int before = store->count;
    tessera_thaw();
    scan_support::scan(samples);
    store = tessera_data();
    if (store->count != before + 1)
        return nullptr;
    return &store->slots[slot];
}

void start(int slots)
{
    ASSERT_EQ(scan_support::start_core(), 0);
    scan_support::reader = scan_support::test_reader(conformance::SAMPLE_UM);
    tessera_scanupto(slots);
}

struct card_case {
    const symbol_spec *symbol;
    mark m;
};

std::string case_name(const testing::TestParamInfo<card_case> &info)
{
    return std::string(info.param.symbol->name) + mark_name(info.param.m);
}

void PrintTo(const card_case &c, std::ostream *out)
{
    *out << c.symbol->name << ' ' << scan_support::quoted(c.symbol->data) << ' ' << mark_name(c.m);
}

class CardTable : public testing::TestWithParam<card_case> {};

TEST_P(CardTable, CoreFiguresEqualTheIndependentOnes)
{
    const symbol_spec &s = *GetParam().symbol;
    expected known;
    const card c = make_card(s, GetParam().m, known);
    start(2);
    std::vector<uint8_t> samples = conformance::render(c);
    if (GetParam().m == mark::backwards)
        std::reverse(samples.begin(), samples.end());
    const scan_slot *slot = scan_card(samples, 0);
    ASSERT_NE(slot, nullptr) << "the card was not read";
    const scan_decode &decode = *slot->decode;
    ASSERT_EQ(decode.symbology, s.symbology) << scan_support::printable(scan_support::text_of(&decode));
    ASSERT_EQ(decode.element_count, c.modules.size() + 1);   // and the leading quiet zone

    const decode_params &p = *slot->view->decodability;
    const profile_grades &g = *slot->view->grades;
    std::map<std::string, double> o = run_oracle(c, *slot->profile);
    ASSERT_TRUE(o.count("decodability")) << "the oracle did not find the symbol's elements";

    // The oracle against the card's construction.
    EXPECT_NEAR(o["rmin"], quantised(c.bar), 0.5 / 255);
    EXPECT_NEAR(o["rmax"], quantised(c.space), 0.5 / 255);
    if (known.ecmin >= 0) {
        EXPECT_NEAR(o["ecmin"], known.ecmin, 1.0 / 255);
    }
    if (known.defects >= 0) {
        EXPECT_NEAR(o["defects"], known.defects, 0.01);
    }
    if (known.decodability >= 0) {
        EXPECT_NEAR(o["decodability"], known.decodability, 0.01);
    }

    // The core against the oracle.
    EXPECT_NEAR(p.rmin / FULL_SCALE, o["rmin"], 0.01);
    EXPECT_NEAR(p.rmax / FULL_SCALE, o["rmax"], 0.01);
    EXPECT_NEAR(p.symbol_contrast / FULL_SCALE, o["symbol_contrast"], 0.01);
    EXPECT_NEAR(p.ecmin / FULL_SCALE, o["ecmin"], 0.01);
    EXPECT_NEAR(p.modulation, o["modulation"], 0.02);
    EXPECT_NEAR(p.defects, o["defects"], 0.02);
    EXPECT_NEAR(p.decodability, o["decodability"], 0.02);
    EXPECT_EQ(slot->measure->bar_count, o["elements"] + 1);
    // The analysis looks no further than the required quiet zones: a wider
    // one measures at least as wide as required, a narrower one as it is.
    const bool cut = GetParam().m == mark::cut_quiet_zone;
    if (cut) {
        EXPECT_NEAR(slot->elements->margins[0].measured, o["leading_quiet_zone"], 0.15);
    }
    for (const margin_info &margin : slot->elements->margins)
        if (&margin != &slot->elements->margins[0] || !cut) {
            EXPECT_GE(margin.measured, margin.required);
        }

    // Letter grades, but where the figure lies within its tolerance of a band limit.
    expect_letter(o["rmin"] <= o["rmax"] / 2 ? 4 : 0, g.rmin, "Rmin");
    expect_letter(letter(o["symbol_contrast"], {0.70, 0.55, 0.40, 0.20}, 0.01), g.symbol_contrast, "SC");
    expect_letter(letter(o["ecmin"], {0.15}, 0.01) < 0 ? -1 : o["ecmin"] >= 0.15 ? 4 : 0, g.ecmin, "ECmin");
    expect_letter(letter(o["modulation"], {0.70, 0.60, 0.50, 0.40}, 0.02), g.modulation, "MOD");
    expect_letter(letter(o["decodability"], {0.62, 0.50, 0.37, 0.25}, 0.02), g.decodability, "V");
    expect_letter(letter(o["defects"], {0.15, 0.20, 0.25, 0.30}, 0.02, true), g.defects, "defects");

    // Every card reads cleanly but for its quiet zone when that was cut.
    EXPECT_EQ(slot->elements->margins[0].status == 2, cut) << slot->elements->margins[0].status;
    EXPECT_EQ((decode.errors & DECODE_ERR_QUIET_ZONE) != 0, cut) << std::hex << decode.errors;
    EXPECT_EQ(decode.errors & ~(DECODE_ERR_QUIET_ZONE | 0x3u), 0u) << std::hex << decode.errors;

    // The same samples again give the same figures to the last digit.
    const scan_slot *again = scan_card(samples, 1);
    ASSERT_NE(again, nullptr);
    const polyscan *store = tessera_data();
    const scan_slot &first = store->slots[0];
    EXPECT_EQ(std::memcmp(first.view->decodability, again->view->decodability, sizeof(decode_params)), 0);
    EXPECT_EQ(std::memcmp(first.view->grades, again->view->grades, sizeof(profile_grades)), 0);
    ASSERT_EQ(first.measure->char_count, again->measure->char_count);
    for (int i = 0; i < first.measure->char_count; ++i)
        EXPECT_EQ(first.measure->chars[i].decodability, again->measure->chars[i].decodability) << i;
}

// A DataBar or PDF417 row whose quiet zone is cut below what the decoders
// accept (9 and 3 modules) is refused, not measured: a cut margin there
// would be a guard's own space or a neighbouring print taken as quiet zone.
bool measurable(const symbol_spec &s, mark m)
{
    return !(m == mark::cut_quiet_zone && (s.symbology == SYMB_RSS || s.symbology == SYMB_PDF417));
}

std::vector<card_case> all_cards()
{
    std::vector<card_case> cases;
    for (const symbol_spec &s : SYMBOLS)
        for (mark m : {mark::clean, mark::backwards, mark::darker_space, mark::spot, mark::void_, mark::widened,
                       mark::narrowed, mark::cut_quiet_zone})
            if (measurable(s, m))
                cases.push_back({&s, m});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cards, CardTable, testing::ValuesIn(all_cards()),
                         case_name);

}  // namespace

namespace {

// A set of three scans of one symbol whose symbol contrast spreads by a
// known step: the combined figure is their mean, as the oracle finds them
// on each profile (the worst case is taken across groups of scans only).
TEST(CardSpread, CombinedContrastIsTheMeanOfTheScans)
{
    for (const symbol_spec *s : {&SYMBOLS[0], &SYMBOLS[1]}) {
        SCOPED_TRACE(s->name);
        start(3);
        double sum = 0;
        for (double space : {0.80, 0.65, 0.50}) {
            expected known;
            card c = make_card(*s, mark::clean, known);
            c.space = space;
            c.name += std::to_string(static_cast<int>(space * 100));
            const scan_slot *slot = scan_card(conformance::render(c), tessera_data()->count);
            ASSERT_NE(slot, nullptr);
            const double sc = run_oracle(c, *slot->profile)["symbol_contrast"];
            EXPECT_NEAR(sc, quantised(space) - quantised(c.bar), 0.5 / 255);
            sum += sc;
        }
        const decode_params &combined = *tessera_data()->views[0].decodability;
        EXPECT_NEAR(combined.symbol_contrast / FULL_SCALE, sum / 3, 0.01);
    }
}

// A stored scan analysed again from its stored profile (recalc 3) gives the
// figures it was stored with: the file keeps the profile, and the symbol's
// place in it is found again.
class StoredCard : public testing::TestWithParam<card_case> {};

TEST_P(StoredCard, ReanalysedProfileGivesTheStoredFigures)
{
    expected known;
    const card c = make_card(*GetParam().symbol, GetParam().m, known);
    start(1);
    std::vector<uint8_t> samples = conformance::render(c);
    if (GetParam().m == mark::backwards)
        std::reverse(samples.begin(), samples.end());
    const scan_slot *slot = scan_card(samples, 0);
    ASSERT_NE(slot, nullptr);
    const decode_params stored = *slot->view->decodability;
    const profile_grades grades = *slot->view->grades;
    const uint32_t errors = slot->decode->errors;
    const int first = slot->profile->symbol_first, end = slot->profile->symbol_end;
    const std::string path = testing::TempDir() + c.name + "." + std::to_string(getpid()) + ".scn";
    ASSERT_EQ(tessera_save(path.c_str(), 0, nullptr), 0);

    kestrel::engine().settings.general.recalc = 3;
    unsigned extra = 0;
    ASSERT_EQ(tessera_load(path.c_str(), &extra, nullptr), 0);
    const scan_slot &again = tessera_data()->slots[0];
    EXPECT_EQ(again.profile->symbol_first, first);
    EXPECT_EQ(again.profile->symbol_end, end);
    const decode_params &p = *again.view->decodability;
    EXPECT_EQ(p.rmin, stored.rmin);
    EXPECT_EQ(p.rmax, stored.rmax);
    EXPECT_EQ(p.global_threshold, stored.global_threshold);
    EXPECT_EQ(p.ecmin, stored.ecmin);
    EXPECT_EQ(p.modulation, stored.modulation);
    EXPECT_EQ(p.defects, stored.defects);
    EXPECT_EQ(p.decodability, stored.decodability);
    EXPECT_EQ(again.decode->errors, errors) << std::hex << again.decode->errors;
    EXPECT_EQ(again.view->grades->scan_grade, grades.scan_grade);
    std::remove(path.c_str());
    kestrel::engine().settings.general.recalc = kestrel::core_settings{}.recalc;
}

std::vector<card_case> stored_cards()
{
    std::vector<card_case> cases;
    for (const symbol_spec &s : SYMBOLS)
        for (mark m : {mark::clean, mark::backwards, mark::cut_quiet_zone})
            if (measurable(s, m))
                cases.push_back({&s, m});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cards, StoredCard, testing::ValuesIn(stored_cards()),
                         case_name);

}  // namespace

namespace {

// The global threshold: ISO/IEC 15416 places it midway between Rmin and
// Rmax, which the core does with otsuthresh 0. Its default first guess (the
// split of least within-class variance, otsuthresh 2) lies nearer the bars
// on a profile of more light than dark samples; it finds the same elements
// on every card above, and differs only for a space whose reflectance lies
// between the two thresholds.
TEST(CardThreshold, MidwayThresholdIsTheStandardOne)
{
    for (const symbol_spec &s : SYMBOLS) {
        SCOPED_TRACE(s.name);
        expected known;
        const card c = make_card(s, mark::clean, known);
        start(1);
        kestrel::engine().settings.general.otsuthresh = 0;
        const scan_slot *slot = scan_card(conformance::render(c), 0);
        ASSERT_NE(slot, nullptr);
        std::map<std::string, double> o = run_oracle(c, *slot->profile);
        EXPECT_NEAR(slot->view->decodability->global_threshold / FULL_SCALE, o["global_threshold"], 0.01);
        EXPECT_EQ(slot->measure->bar_count, o["elements"] + 1);
        EXPECT_EQ(slot->decode->errors & DECODE_BAD_SCAN_MASK, 0u);
        kestrel::engine().settings.general.otsuthresh = kestrel::core_settings{}.otsuthresh;
    }
}

// The conditions under which Codabar's reference decode failed on most
// scans and MSI graded its minimum edge contrast F: a reader drawing about
// four samples a module through a spot of sigma 0.35 module, noise of 1.5 %
// of full scale and a contrast of 0.55, MSI bars thinned by 0.15 module.
// Every scan must pass its reference decode and keep an edge contrast of
// 15 %. (At X of 0.33 mm and more the 250 um aperture joins a spot already
// wider than the reader record's 0.1 mm, and narrow elements are lost.)
TEST(RendererConditions, CodabarAndMsiReferenceDecodesPass)
{
    struct symbol {
        int zint;
        const char *data;
        int option_2;
        double gain;
        int symbology;
        std::string text;
    };
    for (const symbol &s : {symbol{BARCODE_CODABAR, "A123456B", 0, 0.0, SYMB_CBAR, "A123456B"},
                            symbol{BARCODE_MSI_PLESSEY, "1234567", 1, -0.15, SYMB_MSI, "12345674"}}) {
        const auto widths = scan_support::run_lengths(scan_support::encode_row(s.zint, s.data, s.option_2).modules);
        int decoded = 0;
        for (uint32_t seed = 1; seed <= 12; ++seed)
            for (const bool reversed : {false, true}) {
                SCOPED_TRACE(std::string(s.data) + " seed " + std::to_string(seed) + (reversed ? " reversed" : ""));
                ASSERT_EQ(scan_support::start_core(), 0);
                scan_support::reader = scan_support::test_reader();
                tessera_thaw();
                scan_support::scan_params o;
                o.x = 3.7;
                o.spot_um = 10.0 * 2.3548 * 0.35 * o.x;   // 10 um samples
                o.noise = 0.015;
                o.light = 0.65;
                o.dark = 0.10;
                o.bar_gain = s.gain;
                o.reversed = reversed;
                o.seed = seed;
                o.start = 400 + 0.37 * seed;
                scan_support::scan(scan_support::render(widths, o));
                const polyscan *store = tessera_data();
                if (store->count == 0)
                    continue;   // the noise kept the decoder from reading it
                ++decoded;
                const scan_slot &slot = store->slots[0];
                ASSERT_EQ(slot.decode->symbology, s.symbology);
                // A read of other data (noise can make a character inside the
                // symbol read as a start or stop) must not pass: the profile's
                // reference decode is right to fail it.
                if (scan_support::text_of(slot.decode) != s.text) {
                    EXPECT_NE(slot.decode->errors & DECODE_BAD_SCAN_MASK, 0u) << scan_support::text_of(slot.decode);
                    continue;
                }
                EXPECT_EQ(slot.decode->errors & DECODE_ERR_REFERENCE_DECODE, 0u) << std::hex << slot.decode->errors;
                EXPECT_GT(slot.view->decodability->decodability, 0.2f);
                EXPECT_EQ(slot.view->grades->ecmin, 4.0f) << slot.view->decodability->ecmin / FULL_SCALE;
            }
        EXPECT_GE(decoded, 20) << s.data;
    }
}

}  // namespace
