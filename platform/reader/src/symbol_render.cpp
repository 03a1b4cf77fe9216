// Symbol encoding (libzint) and the optical model of a reader's scan.
#include "symbol_render.h"

#include <zint.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

namespace qv::render {

// encode passes these numbers straight to libzint's symbology field, so this check stops the build
// if any of them disagree with libzint's.
static_assert(kCode39 == BARCODE_CODE39 && kEan == BARCODE_EANX && kGs1_128 == BARCODE_GS1_128 &&
              kCodabar == BARCODE_CODABAR && kCode128 == BARCODE_CODE128 && kItf == BARCODE_C25INTER &&
              kUpcA == BARCODE_UPCA && kUpcE == BARCODE_UPCE && kMsi == BARCODE_MSI_PLESSEY &&
              kPharmacode == BARCODE_PHARMA && kPdf417 == BARCODE_PDF417 &&
              kMicroPdf417 == BARCODE_MICROPDF417 && kDataBar == BARCODE_DBAR_OMN &&
              kDataBarLimited == BARCODE_DBAR_LTD && kDataBarExpanded == BARCODE_DBAR_EXP &&
              kDataBarStacked == BARCODE_DBAR_STK && kCode93 == BARCODE_CODE93 && kItf14 == BARCODE_ITF14 &&
              kEanCC == BARCODE_EANX_CC && kGs1_128CC == BARCODE_GS1_128_CC && kDataBarCC == BARCODE_DBAR_OMN_CC,
              "symbology numbers must be libzint's");

// Encodes data with libzint and copies the result into a Symbol: one ModuleRow per libzint row
// with its height and one 0/1 entry per module; every failure throws EncodeError, and the
// zint_symbol is freed on every path by the unique_ptr's deleter.
Symbol encode(int symbology, std::string_view data, const EncodeOptions &options)
{
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> z(ZBarcode_Create(), ZBarcode_Delete);
    if (!z)
        throw EncodeError("libzint: out of memory");
    z->symbology = symbology;
    // -1 for option_1 and 0 for option_2 and option_3 mean "leave libzint's default", so only
    // other values are written.
    if (options.option_1 != -1)
        z->option_1 = options.option_1;
    if (options.option_2 != 0)
        z->option_2 = options.option_2;
    if (options.option_3 != 0)
        z->option_3 = options.option_3;
    z->input_mode = options.input_mode;
    // Composite symbols carry their linear part in primary and default to GS1 input mode; the size
    // check counts the terminating zero that memcpy copies.
    if (is_composite(symbology)) {
        if (options.input_mode == 0)
            z->input_mode = GS1_MODE;
        if (options.primary.size() >= sizeof z->primary)
            throw EncodeError("libzint: the composite's linear data is too long");
        std::memcpy(z->primary, options.primary.c_str(), options.primary.size() + 1);
    }
    const int rc = ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char *>(data.data()),
                                   static_cast<int>(data.size()));
    // Return codes below ZINT_ERROR are warnings and the symbol is still used.
    if (rc >= ZINT_ERROR)
        throw EncodeError(std::string("libzint: ") + z->errtxt);
    if (z->rows <= 0 || z->width <= 0)
        throw EncodeError("libzint: empty symbol");

    Symbol s;
    s.symbology = symbology;
    s.text = reinterpret_cast<const char *>(z->text);
    s.width = z->width;
    s.rows.resize(static_cast<size_t>(z->rows));
    for (int r = 0; r < z->rows; ++r) {
        ModuleRow &row = s.rows[static_cast<size_t>(r)];
        row.height = z->row_height[r];
        row.modules.resize(static_cast<size_t>(z->width));
        for (int c = 0; c < z->width; ++c)
            row.modules[static_cast<size_t>(c)] = (z->encoded_data[r][c >> 3] >> (c & 7)) & 1;
    }
    return s;
}

// Turns a row of modules into run lengths starting with the first module's colour: modules 1,1,0,1
// give first_dark true and widths 2,1,1; an empty row gives no widths.
Elements elements_of(const ModuleRow &row)
{
    Elements e;
    if (row.modules.empty())
        return e;
    e.first_dark = row.modules.front() != 0;
    int run = 0;
    uint8_t current = row.modules.front();
    for (uint8_t m : row.modules) {
        if (m == current) {
            ++run;
        } else {
            e.widths.push_back(run);
            current = m;
            run = 1;
        }
    }
    e.widths.push_back(run);
    return e;
}

// The step whose position is exactly position_um already applies, because upper_bound finds the
// first step strictly beyond it; positions before every step read initial.
double ReflectanceLine::at(double position_um) const
{
    auto it = std::upper_bound(steps.begin(), steps.end(), position_um,
                               [](double p, const Step &s) { return p < s.position_um; });
    return it == steps.begin() ? initial : std::prev(it)->reflectance;
}

// Later patches cover earlier ones; the background shows where none lies.
ReflectanceLine paint(double background, const std::vector<Patch> &patches)
{
    // Every patch edge becomes a cut; between two neighbouring cuts the reflectance is constant,
    // so testing one midpoint per interval decides it. Empty patches, with to_um not above
    // from_um, add no cuts.
    std::vector<double> cuts;
    cuts.reserve(patches.size() * 2);
    for (const Patch &p : patches) {
        if (p.to_um > p.from_um) {
            cuts.push_back(p.from_um);
            cuts.push_back(p.to_um);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    ReflectanceLine line;
    line.initial = background;
    double current = background;
    for (size_t i = 0; i < cuts.size(); ++i) {
        double value = background;
        if (i + 1 < cuts.size()) {
            const double mid = 0.5 * (cuts[i] + cuts[i + 1]);
            // Searching from the back gives later patches priority: with background 0.8, [0,10) at
            // 0.1 and then [5,15) at 0.5, the cuts 0, 5, 10, 15 yield steps (0, 0.1), (5, 0.5),
            // (15, 0.8).
            for (auto it = patches.rbegin(); it != patches.rend(); ++it) {
                if (it->to_um > it->from_um && it->from_um <= mid && mid < it->to_um) {
                    value = it->reflectance;
                    break;
                }
            }
        }
        // Only changes are recorded, so touching patches of equal reflectance produce no step; the
        // last cut always returns to the background.
        if (value != current) {
            line.steps.push_back({cuts[i], value});
            current = value;
        }
    }
    return line;
}

namespace {

const ModuleRow &chosen_row(const Symbol &symbol, int row)
{
    if (row < 0 || static_cast<size_t>(row) >= symbol.rows.size())
        throw std::out_of_range("symbol has no row " + std::to_string(row));
    return symbol.rows[static_cast<size_t>(row)];
}

// SamplingParams keeps the pitch in nm; the rendering works in um.
double pitch_um(const SamplingParams &s) { return s.sample_pitch_nm / 1000.0; }

}  // namespace

// Lays the chosen row out along the scan line: origin is the symbol's first module, symbol_start
// samples past the first sample, and the patches are, in order, the light area of symbol plus
// quiet zones, the bars, then the defects, so paint lets defects cover bars and bars cover the
// light area.
std::vector<Patch> symbol_patches(const Symbol &symbol, const RenderParams &p)
{
    const ModuleRow &row = chosen_row(symbol, p.row);
    const double x = p.x_dimension_um;
    const double width = static_cast<double>(row.modules.size()) * x;
    const double origin = p.sampling.first_sample_um + p.symbol_start * pitch_um(p.sampling);
    const double bar = p.negative ? p.light : p.dark;
    const double space = p.negative ? p.dark : p.light;
    // A reversed scan meets the right quiet zone first, so the two zones swap sides.
    const double quiet_before = (p.reversed ? p.quiet_right_modules : p.quiet_left_modules) * x;
    const double quiet_after = (p.reversed ? p.quiet_left_modules : p.quiet_right_modules) * x;

    std::vector<Patch> patches;
    patches.push_back({origin - quiet_before, origin + width + quiet_after, space});

    // Bars in scan order, each widened by the ink spread; bars that the spread
    // joins become one, bars that it eats vanish.
    const size_t n = row.modules.size();
    auto dark_at = [&](size_t i) { return row.modules[p.reversed ? n - 1 - i : i] != 0; };
    std::vector<Patch> bars;
    for (size_t i = 0; i < n;) {
        if (!dark_at(i)) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < n && dark_at(j))
            ++j;
        // Each bar grows by half of bar_gain_um on both sides: at x = 330 um and a gain of 100 um,
        // dark modules 3 and 4 span 940 to 1700 um from origin. A negative gain can leave to at or
        // before from, and then the bar is dropped.
        double from = origin + static_cast<double>(i) * x - p.bar_gain_um / 2;
        double to = origin + static_cast<double>(j) * x + p.bar_gain_um / 2;
        if (to > from) {
            if (!bars.empty() && from <= bars.back().to_um)
                bars.back().to_um = std::max(bars.back().to_um, to);
            else
                bars.push_back({from, to, bar});
        }
        i = j;
    }
    patches.insert(patches.end(), bars.begin(), bars.end());

    for (const Defect &d : p.defects) {
        // A defect's position is measured from the symbol's left edge as printed; in a reversed
        // scan it is mirrored across the symbol's width so it stays on the same printed spot.
        const double from = p.reversed ? width - d.position_um - d.width_um : d.position_um;
        patches.push_back({origin + from, origin + from + d.width_um, d.reflectance});
    }
    return patches;
}

ReflectanceLine symbol_line(const Symbol &symbol, const RenderParams &p)
{
    // A negative surround means the area outside the quiet zones has the same reflectance as the
    // spaces.
    const double space = p.negative ? p.dark : p.light;
    return paint(p.surround < 0 ? space : p.surround, symbol_patches(symbol, p));
}

// Returns the nominal element edges in sample units, starting at symbol_start: with x = 330 um and
// a pitch of 25 um each module spans 13.2 samples, ignoring bar gain and defects.
std::vector<double> module_edges(const Symbol &symbol, const RenderParams &p)
{
    const ModuleRow &row = chosen_row(symbol, p.row);
    Elements e = elements_of(row);
    if (p.reversed)
        std::reverse(e.widths.begin(), e.widths.end());
    const double modules_to_samples = p.x_dimension_um / pitch_um(p.sampling);
    std::vector<double> edges{p.symbol_start};
    int sum = 0;
    for (int w : e.widths) {
        sum += w;
        edges.push_back(p.symbol_start + sum * modules_to_samples);
    }
    return edges;
}

namespace {

// Tables of the standard normal distribution function and of its integral
// G(z) = z Phi(z) + phi(z), over [-kRange, kRange].
constexpr double kRange = 8.0;
constexpr int kPerUnit = 128;
// 8 units each side at 128 entries per unit gives 2049 entries, and the last one sits exactly on
// +kRange.
constexpr int kTableSize = static_cast<int>(2 * kRange * kPerUnit) + 1;

struct NormalTables {
    std::array<double, kTableSize> phi_cdf{};
    std::array<double, kTableSize> g{};
    NormalTables()
    {
        for (int i = 0; i < kTableSize; ++i) {
            const double z = -kRange + static_cast<double>(i) / kPerUnit;
            const double cdf = 0.5 * std::erfc(-z / std::numbers::sqrt2);
            const double pdf = std::exp(-0.5 * z * z) / std::sqrt(2 * std::numbers::pi);
            phi_cdf[static_cast<size_t>(i)] = cdf;
            g[static_cast<size_t>(i)] = z * cdf + pdf;
        }
    }
};

const NormalTables &tables()
{
    static const NormalTables t;
    return t;
}

// Linear interpolation between neighbouring entries; callers handle z outside the open range
// first, so i + 1 stays within the table.
inline double lookup(const std::array<double, kTableSize> &table, double z)
{
    const double f = (z + kRange) * kPerUnit;
    const int i = static_cast<int>(f);
    const double frac = f - i;
    return table[static_cast<size_t>(i)] * (1 - frac) + table[static_cast<size_t>(i) + 1] * frac;
}

inline double normal_cdf(const NormalTables &t, double z)
{
    if (z <= -kRange)
        return 0.0;
    if (z >= kRange)
        return 1.0;
    return lookup(t.phi_cdf, z);
}

inline double normal_g(const NormalTables &t, double z)
{
    if (z <= -kRange)
        return 0.0;
    // Outside the table G follows its asymptotes, 0 far left and z far right, which keeps
    // kernel_cdf's differences exact there.
    if (z >= kRange)
        return z;
    return lookup(t.g, z);
}

// Share of the optical kernel (a sample's travel p convolved with the spot)
// lying left of offset t: how much of a step at distance t a sample sees.
inline double kernel_cdf(const NormalTables &tab, double t, double p, double sigma)
{
    // Without blur the kernel is the box of the sample's travel, so the share grows linearly
    // across it: p = 25 and t = 0 give 0.5; with no travel either it is a plain step.
    if (sigma <= 0) {
        if (p <= 0)
            return t >= 0 ? 1.0 : 0.0;
        return std::clamp((t + p / 2) / p, 0.0, 1.0);
    }
    // When the travel is negligible against the spot, the kernel is taken as the Gaussian alone,
    // which also avoids dividing by a near-zero p below.
    if (p < sigma * 1e-3)
        return normal_cdf(tab, t / sigma);
    // The box convolved with the Gaussian: the difference of G at the two edges of the travel,
    // divided by p / sigma.
    return sigma / p * (normal_g(tab, (t + p / 2) / sigma) - normal_g(tab, (t - p / 2) / sigma));
}

// splitmix64: small, seedable, the same on every platform.
struct Noise {
    uint64_t state;
    bool have_spare = false;
    double spare = 0;
    double uniform()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 53 bits plus one half, scaled by the constant, lie strictly between 0 and 1, so
        // the log in gaussian never sees 0.
        return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
    }
    // Box-Muller makes two independent normals per pair of uniforms; the second is kept for the
    // next call, so a fixed seed gives the same noise sequence.
    double gaussian()
    {
        if (have_spare) {
            have_spare = false;
            return spare;
        }
        const double r = std::sqrt(-2.0 * std::log(uniform()));
        const double a = 2 * std::numbers::pi * uniform();
        spare = r * std::sin(a);
        have_spare = true;
        return r * std::cos(a);
    }
};

}  // namespace

// Samples the line count times: each sample starts from the reflectance left of its window and
// adds every nearby step's change weighted by the share of the kernel that has reached it, then
// adds noise and converts to 8-bit raw values.
Profile sample_line(const ReflectanceLine &line, const SamplingParams &s)
{
    Profile out;
    const int count = std::max(0, s.sample_count);
    out.raw.resize(static_cast<size_t>(count));
    out.reflectance.resize(static_cast<size_t>(count));
    if (count == 0)
        return out;

    const NormalTables &tab = tables();
    const double pitch = pitch_um(s);
    // spot_um is taken as a full width at half maximum; dividing by 2 sqrt(2 ln 2), about 2.355,
    // gives the Gaussian's sigma.
    const double sigma = s.spot_um > 0 ? s.spot_um / (2.0 * std::sqrt(2.0 * std::numbers::ln2)) : 0.0;
    // Clamping to 0.9 keeps each sample's travel p positive and positions strictly increasing,
    // which the forward-only advance of lo relies on.
    const double amp = std::clamp(s.speed_variation, -0.9, 0.9);
    const double period = s.speed_period > 0 ? s.speed_period : 1.0;
    const double w = 2 * std::numbers::pi / period;
    // Steps farther than reach from a sample are either fully seen or not seen at all; 8 sigma
    // matches the table range where the normal functions are taken as exact limits.
    const double reach = pitch * (1 + std::abs(amp)) / 2 + (sigma > 0 ? kRange * sigma : 0) + 1e-9;

    const auto &steps = line.steps;
    std::vector<double> delta(steps.size());
    for (size_t k = 0; k < steps.size(); ++k)
        delta[k] = steps[k].reflectance - (k == 0 ? line.initial : steps[k - 1].reflectance);

    Noise noise{s.seed};
    size_t lo = 0;
    for (int i = 0; i < count; ++i) {
        double pos = s.first_sample_um + pitch * i;
        double p = pitch;
        if (amp != 0) {
            // The position is the running integral of the varying pitch, so sample 0 stays at
            // first_sample_um.
            pos += pitch * amp / w * (std::sin(w * i + s.speed_phase) - std::sin(s.speed_phase));
            p = pitch * (1 + amp * std::cos(w * i + s.speed_phase));
        }
        while (lo < steps.size() && steps[lo].position_um <= pos - reach)
            ++lo;
        double value = lo == 0 ? line.initial : steps[lo - 1].reflectance;
        for (size_t k = lo; k < steps.size() && steps[k].position_um < pos + reach; ++k)
            value += delta[k] * kernel_cdf(tab, pos - steps[k].position_um, p, sigma);
        if (s.noise > 0)
            value += s.noise * noise.gaussian();
        out.reflectance[static_cast<size_t>(i)] = value;
        // Raw values are rounded and clamped to 0..255: offset 24 and gain 200 map reflectance 0.5
        // to 124, and a reflectance above 1.155 saturates at 255.
        const double raw = std::nearbyint(s.raw_offset + s.raw_gain * value);
        out.raw[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(raw, 0.0, 255.0));
    }
    return out;
}

Profile render(const Symbol &symbol, const RenderParams &params)
{
    return sample_line(symbol_line(symbol, params), params.sampling);
}

Profile render(int symbology, std::string_view data, const RenderParams &params, const EncodeOptions &options)
{
    return render(encode(symbology, data, options), params);
}

// Inverts the raw scale: with offset 24 and gain 200, raw 124 gives 0.5; a gain of 0 yields all
// zeros instead of dividing by zero.
std::vector<double> calibrated(const std::vector<uint8_t> &raw, double raw_offset, double raw_gain)
{
    std::vector<double> out(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        out[i] = raw_gain != 0 ? (raw[i] - raw_offset) / raw_gain : 0.0;
    return out;
}

// Matching ignores case, spaces, dashes and underscores, so "Code-128" and "code_128" both find
// code128; an unknown name returns -1.
int symbology_by_name(std::string_view name)
{
    std::string key;
    for (char c : name) {
        if (c != ' ' && c != '-' && c != '_')
            key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    static const struct {
        const char *name;
        int symbology;
    } names[] = {
        {"ean13", kEan},          {"ean8", kEan},
        {"ean", kEan},            {"upca", kUpcA},
        {"upce", kUpcE},          {"code39", kCode39},
        {"itf", kItf},            {"interleaved2of5", kItf},
        {"itf14", kItf14},        {"codabar", kCodabar},
        {"code128", kCode128},    {"gs1128", kGs1_128},
        {"ean128", kGs1_128},     {"databar", kDataBar},
        {"databaromni", kDataBar}, {"databarlimited", kDataBarLimited},
        {"databarexpanded", kDataBarExpanded}, {"databarstacked", kDataBarStacked},
        {"msi", kMsi},            {"code93", kCode93},
        {"pdf417", kPdf417},      {"micropdf417", kMicroPdf417},
        {"pharmacode", kPharmacode},
        {"ean13cc", kEanCC},      {"eancc", kEanCC},
        {"gs1128cc", kGs1_128CC}, {"databarcc", kDataBarCC},
    };
    for (const auto &n : names) {
        if (key == n.name)
            return n.symbology;
    }
    return -1;
}

// Composite symbologies occupy one contiguous block of libzint's numbering, so a range test covers
// them all.
bool is_composite(int symbology)
{
    return symbology >= BARCODE_EANX_CC && symbology <= BARCODE_DBAR_EXPSTK_CC;
}

// Lists the rows a scan can cross usefully: when any row is taller than 1, rows of height 1 or
// less are separators and skipped; for a composite the list stops at the first separator after a
// readable row. A symbol with none left still returns row 0.
std::vector<int> readable_rows(const Symbol &symbol)
{
    std::vector<int> rows;
    const int n = static_cast<int>(symbol.rows.size());
    bool any_high = false;
    for (const ModuleRow &row : symbol.rows)
        any_high = any_high || row.height > 1;
    for (int r = 0; r < n; ++r) {
        const bool separator = any_high && symbol.rows[static_cast<size_t>(r)].height <= 1;
        if (separator) {
            // A composite's component ends at the first separator.
            if (is_composite(symbol.symbology) && !rows.empty())
                break;
            continue;
        }
        rows.push_back(r);
    }
    if (rows.empty())
        rows.push_back(0);
    return rows;
}

}  // namespace qv::render
