// Scan reflectance profile grading.
#include "grading.h"

#include "core.h"
#include "engine.h"
#include "dimensions.h"
#include "histogram.h"
#include "store.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace kestrel {

// ---------------------------------------------------------------------------
// Reflectance scale

reflectance_scale reflectance_scale_of(const reader_record *reader)
{
    if (!reader || reader->admax <= reader->admin)
        return reflectance_scale{0, 65280};
    return reflectance_scale{reader->admin, reader->admax - reader->admin};
}

uint16_t calibrate_sample(uint16_t raw, const reader_record &reader)
{
    const reflectance_scale scale = reflectance_scale_of(&reader);
    if (raw <= reader.calmin)
        return static_cast<uint16_t>(std::min(scale.zero, 65280));
    const int64_t range = reader.calmax > reader.calmin ? reader.calmax - reader.calmin : 65280;
    const int64_t v = scale.zero + int64_t{raw - reader.calmin} * scale.span / range;
    return static_cast<uint16_t>(std::min<int64_t>(v, 65280));
}

double reflectance_fraction(double value, const reflectance_scale &scale)
{
    return (value - scale.zero) / scale.span;
}

double print_contrast_signal(double light, double dark, const reflectance_scale &scale)
{
    const double above_dark_reference = light - scale.zero;
    return above_dark_reference > 0 ? (light - dark) / above_dark_reference : 0.0;
}

double minimum_pcs(int symbology, double light, const reflectance_scale &scale)
{
    if (symbology == SYMB_MSI)
        return 0.5;
    if (symbology != SYMB_EAN)
        return 0.75;
    const double v = reflectance_fraction(light, scale);
    if (v <= 0)
        return 1.0;
    const double light_density = -std::log10(v);
    const double dark_density = 2.6 * light_density + 0.3;
    const double darkest_allowed = scale.zero + scale.span * std::pow(10.0, -dark_density);
    return (light - darkest_allowed) / (light - scale.zero);
}

// ---------------------------------------------------------------------------
// Turning points

int find_extrema(const uint16_t *samples, int n, extremum *list, int room)
{
    int found = 0;
    int direction = 0;
    for (int i = 1; i < n; ++i) {
        const int delta = int{samples[i]} - int{samples[i - 1]};
        int kind = -1;
        if (delta > 0) {
            if (direction < 0)
                kind = EXTREMUM_TROUGH;
            direction = 1;
        } else if (delta < 0) {
            if (direction > 0)
                kind = EXTREMUM_PEAK;
            direction = -1;
        }
        if (kind < 0)
            continue;
        if (list && found < room)
            list[found] = extremum{samples[i - 1], kind, i - 1};
        ++found;
    }
    return found;
}

namespace {

// ---------------------------------------------------------------------------
// Edge determination

// The analysed stretch of the profile, the threshold and what it found.
struct edge_setup {
    const uint16_t *s = nullptr;
    int n = 0;
    int symbol_first = 0;
    int symbol_end = 0;
    bool first_light = false;   // the symbol's first element is light (negative polarity)
    bool last_light = false;    // its last element is light
    double leading_qz = 0;      // required quiet zones in samples (0 unknown)
    double trailing_qz = 0;
    bool local_edges = true;
    bar_info *bars = nullptr;
    int room = 0;
};

struct window {
    int start = 0;   // first sample
    int end = 0;     // one past the last sample
    int bounded[2] = {0, 0};
};

// The window keeps one sample more than the required quiet zones: the local
// thresholds may move the outer edges by up to a sample, and a quiet zone
// as wide as required must still measure as wide.
constexpr double EDGE_SLACK = 1.0;

// Position of the crossing of level between samples i - 1 and i.
double crossing(const uint16_t *s, int i, double level)
{
    const double a = s[i - 1], b = s[i];
    return (i - 1) + (b == a ? 0.5 : (level - a) / (b - a));
}

window find_window(const edge_setup &e, int T)
{
    const uint16_t *s = e.s;
    const int n = e.n;
    auto on_first = [&](int i) { return (s[i] < T) != e.first_light; };
    auto on_last = [&](int i) { return (s[i] < T) != e.last_light; };

    window w;
    w.end = n;

    // Leading side: find the symbol's first element near symbol_first, then
    // walk back over it and over the quiet zone.
    int f = std::clamp(e.symbol_first, 0, n - 1);
    const int limit = std::clamp(e.symbol_end, f + 1, n);
    if (on_first(f)) {
        while (f > 0 && on_first(f - 1))
            --f;
    } else {
        int g = f;
        while (g < limit && !on_first(g))
            ++g;
        if (g < limit)
            f = g;
    }
    int j = f - 1;
    while (j >= 0 && !on_first(j))
        --j;
    w.bounded[0] = j >= 0;
    w.start = j + 1;
    if (e.leading_qz > 0 && f > 0 && on_first(f) && !on_first(f - 1)) {
        const double edge = crossing(s, f, T);
        w.start = std::max(w.start, static_cast<int>(std::floor(edge - e.leading_qz - EDGE_SLACK)));
    }

    // Trailing side likewise from symbol_end forward.
    int l = std::clamp(e.symbol_end - 1, 0, n - 1);
    if (on_last(l)) {
        while (l + 1 < n && on_last(l + 1))
            ++l;
    } else {
        int g = l;
        while (g > f && !on_last(g))
            --g;
        if (on_last(g))
            l = g;
    }
    int k = l + 1;
    while (k < n && !on_last(k))
        ++k;
    w.bounded[1] = k < n;
    w.end = k;
    if (e.trailing_qz > 0 && l + 1 < n && on_last(l) && !on_last(l + 1)) {
        const double edge = crossing(s, l + 1, T);
        w.end = std::min(w.end, static_cast<int>(std::ceil(edge + e.trailing_qz + EDGE_SLACK)) + 1);
    }
    if (w.end <= w.start) {
        w.start = 0;
        w.end = n;
    }
    return w;
}

// Follows one element's samples: its extreme and the opposite extreme the
// profile returns to inside it (for a dark element the highest value it
// comes back up to after having turned downward, for a light one the
// lowest after having turned upward).
struct element_tracker {
    bool dark = false;
    int start = 0;
    uint16_t extreme = 0;
    int extreme_index = 0;
    bool has_inner = false;
    uint16_t inner = 0;

    // Walks the element from its first sample `from` (on its side of T) to
    // the first sample on the other side, or to end: that sample's index.
    // One loop per colour, so that the colour is no test per sample.
    int follow(const uint16_t *s, int from, int end, int T)
    {
        return dark ? walk<true>(s, from, end, T) : walk<false>(s, from, end, T);
    }

    void store(bar_info &bar, float width, int T) const
    {
        bar.start = start;
        bar.width = width;
        bar.extreme = extreme;
        bar.inner = has_inner ? inner : extreme;
        bar.ern = static_cast<uint16_t>(std::abs(int{bar.extreme} - int{bar.inner}));
        bar.extreme_index = extreme_index;
        bar.threshold_margin = std::abs(int{extreme} - T);
    }

private:
    // toward: the step moves toward the element's extreme (down for a dark
    // element). A step toward it after steps away from it, once the walk
    // has turned toward it at least once, makes the sample before the step
    // a candidate for the inner extreme; equal samples keep the direction.
    template <bool DARK> int walk(const uint16_t *s, int from, int end, int T)
    {
        start = from;
        int previous = s[from];
        int best = previous, best_index = from;
        int in = DARK ? 0 : 65535;
        bool found_inner = false;
        int direction = 0;
        bool turned = false;
        int i = from + 1;
        for (; i < end; ++i) {
            const int v = s[i];
            if ((v < T) != DARK)
                break;
            if (DARK ? v < best : v > best) {
                best = v;
                best_index = i;
            }
            const int toward = DARK ? previous - v : v - previous;
            if (toward > 0) {
                if (direction < 0 && turned) {
                    in = DARK ? std::max(in, previous) : std::min(in, previous);
                    found_inner = true;
                }
                direction = 1;
                turned = true;
            } else if (toward < 0) {
                direction = -1;
            }
            previous = v;
        }
        extreme = static_cast<uint16_t>(best);
        extreme_index = best_index;
        has_inner = found_inner;
        inner = static_cast<uint16_t>(in);
        return i;
    }
};

// Places edges between neighbouring elements at the midpoint of their
// extremes, then recomputes widths and starts. The midpoint of two 16-bit
// values is a whole or half value: a sample lies below it exactly when
// twice the sample lies below their sum.
void place_local_edges(const edge_setup &e, const window &w, double *edges, int count)
{
    const uint16_t *s = e.s;
    bar_info *bars = e.bars;
    for (int k = 0; k + 1 < count; ++k) {
        const int sum = int{bars[k].extreme} + int{bars[k + 1].extreme};
        const int a = bars[k].extreme_index, b = bars[k + 1].extreme_index;
        bool below = 2 * int{s[a]} < sum;
        for (int i = a + 1; i <= b; ++i) {
            const bool here = 2 * int{s[i]} < sum;
            if (here != below) {
                edges[k] = crossing(s, i, sum / 2.0);
                break;
            }
            below = here;
        }
    }
    double previous = w.start;
    for (int k = 0; k < count; ++k) {
        const double edge = k + 1 < count ? edges[k] : w.end - 1;
        bars[k].width = static_cast<float>(edge - previous);
        if (k > 0)
            bars[k].start = static_cast<int>(std::floor(previous)) + 1;
        previous = edge;
    }
}

struct edge_result {
    int count = 0;            // elements found, quiet zones included
    bool first_dark = false;  // element 0 is dark (elements alternate from it)
    window w;
};

// The edge positions of one determination, kept for the process so that an
// analysis allocates nothing for them.
double *edge_scratch(int room)
{
    static std::vector<double> edges;
    if (edges.size() < static_cast<size_t>(room))
        edges.resize(static_cast<size_t>(room));
    return edges.data();
}

// Edge determination with threshold T: the elements of the window (quiet
// zones included) into e.bars.
edge_result determine_elements(const edge_setup &e, int T)
{
    edge_result r;
    r.w = find_window(e, T);
    const window &w = r.w;
    r.first_dark = e.s[w.start] < T;
    const uint16_t *s = e.s;

    double *edges = edge_scratch(e.room);
    element_tracker t;
    t.dark = s[w.start] < T;
    int i = t.follow(s, w.start, w.end, T);
    double previous = w.start;
    int count = 0;
    while (i < w.end && count < e.room) {
        const double x = crossing(s, i, T);
        t.store(e.bars[count], static_cast<float>(x - previous), T);
        edges[count++] = x;
        previous = x;
        t.dark = !t.dark;
        i = t.follow(s, i, w.end, T);
    }
    if (count < e.room) {
        t.store(e.bars[count], static_cast<float>((w.end - 1) - previous), T);
        edges[count++] = w.end - 1;
    }
    if (e.local_edges && count > 1)
        place_local_edges(e, w, edges, count);
    r.count = count;
    return r;
}

// Candidate thresholds at which the symbol's stretch of profile crosses at
// least as often as the decode has elements, in the order of the walk from
// the highest level down.
std::vector<int> variable_thresholds(const edge_setup &e, int element_count)
{
    const uint16_t *s = e.s;
    const int n = e.n;
    int a = std::clamp(e.symbol_first, 0, n - 1);
    int b = std::clamp(e.symbol_end - 1, a, n - 1);
    // Extend each end over the run that climbs into its quiet zone.
    const bool leading_light = !e.first_light, trailing_light = !e.last_light;
    while (a > 0 && (leading_light ? s[a - 1] >= s[a] : s[a - 1] <= s[a]))
        --a;
    while (b + 1 < n && (trailing_light ? s[b + 1] >= s[b] : s[b + 1] <= s[b]))
        ++b;

    std::vector<extremum> list(static_cast<size_t>(b - a + 3));
    const int turning = find_extrema(s + a, b - a + 1, list.data(), b - a + 1);
    list.resize(static_cast<size_t>(turning));
    list.push_back(extremum{s[a], EXTREMUM_LEADING, 0});
    list.push_back(extremum{s[b], EXTREMUM_TRAILING, b - a});
    std::stable_sort(list.begin(), list.end(),
                     [](const extremum &x, const extremum &y) { return x.value > y.value; });

    // Crossings of a level just below each value: a peak adds two, a trough
    // takes two away, an end adds one when it lies in a light quiet zone
    // (above its neighbours) and takes one away in a dark one.
    std::vector<int> candidates;
    int count = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0 && count >= element_count && list[i - 1].value > list[i].value)
            candidates.push_back((list[i - 1].value + list[i].value + 1) / 2);
        switch (list[i].kind) {
        case EXTREMUM_PEAK: count += 2; break;
        case EXTREMUM_TROUGH: count -= 2; break;
        case EXTREMUM_LEADING: count += leading_light ? 1 : -1; break;
        default: count += trailing_light ? 1 : -1; break;
        }
    }
    return candidates;
}

// Element reflectance non-uniformity by the dip method: each inner dip
// counts by its deeper side, scaled down when its shallower side is below
// the dip threshold x. 0 when the element has fewer than three turning points.
double dip_non_uniformity(const uint16_t *s, int first, int end, bool dark, double x)
{
    if (end - first < 3)
        return 0;
    // Work lists kept for the process: this runs for every element of a scan.
    static std::vector<extremum> list;
    static std::vector<double> before;
    const int room = end - first;
    if (list.size() < static_cast<size_t>(room))
        list.resize(static_cast<size_t>(room));
    const int found = find_extrema(s + first, room, list.data(), room);
    if (found < 3)
        return 0;
    if (before.size() < static_cast<size_t>(found))
        before.resize(static_cast<size_t>(found));
    // For a dark element the dips are inner peaks between troughs; for a
    // light one inner troughs between peaks. Work in "depth" space.
    const int dip_kind = dark ? EXTREMUM_PEAK : EXTREMUM_TROUGH;
    auto depth_value = [&](const extremum &x_) {
        return dark ? static_cast<double>(x_.value) : -static_cast<double>(x_.value);
    };
    // For each turning point, the deepest opposite turning point before it
    // and after it (in depth space: the lowest trough of a dark element);
    // infinity while there is none.
    constexpr double NONE = std::numeric_limits<double>::infinity();
    double best = NONE;
    for (int i = 0; i < found; ++i) {
        before[static_cast<size_t>(i)] = best;
        if (list[static_cast<size_t>(i)].kind != dip_kind)
            best = std::min(best, depth_value(list[static_cast<size_t>(i)]));
    }
    double after = NONE;
    double value = 0;
    for (int i = found; i-- > 0;) {
        const extremum &e = list[static_cast<size_t>(i)];
        if (e.kind != dip_kind) {
            after = std::min(after, depth_value(e));
            continue;
        }
        const double bb = before[static_cast<size_t>(i)];
        if (bb == NONE || after == NONE)
            continue;
        const double dl = depth_value(e) - bb;
        const double dr = depth_value(e) - after;
        const double deep = std::max(dl, dr), shallow = std::min(dl, dr);
        const double v = shallow >= x ? deep : deep * shallow / x;
        value = std::max(value, v);
    }
    return value;
}

void apply_dip_method(const edge_setup &e, const edge_result &r, int symbol_contrast)
{
    const double x = static_cast<double>(symbol_contrast) * engine().settings.general.ernA / 1000.0;
    for (int k = 0; k < r.count; ++k) {
        bar_info &bar = e.bars[k];
        const int end = k + 1 < r.count ? e.bars[k + 1].start : r.w.end;
        const bool dark = (k % 2 == 0) == r.first_dark;
        const double v = dip_non_uniformity(e.s, bar.start, end, dark, x);
        if (v > 0)
            bar.ern = static_cast<uint16_t>(std::min(std::lround(v), 65535L));
    }
}

// The shared persistent histogram: only the bins a profile touched are
// cleared again, so a scan does not pay for all 65536 bins.
class profile_histogram {
public:
    profile_histogram() : h(histogram_new()) {}

    // Runs of equal samples (a quiet zone, the flat inside of a wide
    // element) are counted at once; the values met are kept, so that the
    // fold and the next fill visit only those bins.
    void fill(const uint16_t *s, int first, int end)
    {
        clear();
        low = HISTOGRAM_BINS - 1;
        high = 0;
        for (int i = first; i < end;) {
            const uint16_t v = s[i];
            int j = i + 1;
            while (j < end && s[j] == v)
                ++j;
            if (h[v] == 0)
                values.push_back(v);
            h[v] += static_cast<uint32_t>(j - i);
            low = std::min<int>(low, v);
            high = std::max<int>(high, v);
            i = j;
        }
        if (low > high)
            low = high = 0;
        total = static_cast<uint32_t>(std::max(0, end - first));
    }

    // The histogram operations on the occupied bins only: every one of them
    // gives the same answer shifted by the lowest occupied bin, and the
    // empty bins outside cost a walk of up to 65536 bins per scan.
    int otsu() const { return low + otsu_threshold(h.data() + low, high - low + 1, total); }
    extremes plain() const { return shifted(extremes_plain(h.data() + low, high - low + 1)); }
    extremes around(int T, int per_mille) const
    {
        return shifted(extremes_around_threshold(h.data() + low, T - low, per_mille, high - low + 1));
    }
    extremes by_count(int64_t m) const { return shifted(extremes_by_count(h.data() + low, m, high - low + 1)); }

    // variance_threshold on the 16-bit histogram folded to 256 bins first;
    // the fold is done here from the values met (the same bins the full
    // fold gives), which spares a walk over every empty bin.
    int variance() const
    {
        uint32_t folded[256] = {};
        for (uint16_t v : values)
            folded[(2 * int64_t{v} * 255 + 65535) / (2 * 65535)] += h[v];
        int used = 0;
        for (uint32_t c : folded)
            used += c != 0;
        if (used < 2)
            return (low + high + 1) / 2;
        return static_cast<int>(int64_t{65535} * variance_threshold(folded, 256, total) / 255);
    }

    uint32_t samples() const { return total; }

private:
    extremes shifted(extremes e) const { return extremes{e.low + low, e.high + low}; }

    void clear()
    {
        for (uint16_t v : values)
            h[v] = 0;
        values.clear();
    }

    histogram h;
    std::vector<uint16_t> values;  // the occupied bins
    int low = 0, high = 0;   // lowest and highest occupied bins
    uint32_t total = 0;
};

profile_histogram &shared_histogram()
{
    static profile_histogram instance;
    return instance;
}

void edge_measures(decode_params &params, const bar_info *bars, int count)
{
    const int sc = params.symbol_contrast;
    if (sc == 0) {
        params.ecmin = 0;
        params.modulation = 0;
        params.defects = 1;
        params.threshold_margin = 0;
        return;
    }
    int ecmin = count > 1 ? 65535 : 0;
    int ern = 0;
    int margin = 65535;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            ecmin = std::min(ecmin, std::abs(int{bars[i].extreme} - int{bars[i - 1].extreme}));
        ern = std::max(ern, int{bars[i].ern});
        if (bars[i].threshold_margin != 65535)
            margin = std::min(margin, bars[i].threshold_margin);
    }
    params.ecmin = static_cast<uint16_t>(ecmin);
    params.modulation = static_cast<float>(static_cast<double>(ecmin) / sc);
    params.defects = static_cast<float>(static_cast<double>(ern) / sc);
    params.threshold_margin = margin == 65535 ? 1.0f : static_cast<float>(static_cast<double>(margin) / sc);
}

void nothing_measured(scan_slot *slot)
{
    decode_params &params = *slot->view->decodability;
    params.rmin = params.rmax = params.symbol_contrast = params.ecmin = params.global_threshold = 0;
    params.modulation = 0;
    params.defects = 1;
    params.threshold_margin = 0;
    slot->measure->bar_count = 0;
    for (margin_info &margin : slot->elements->margins) {
        margin.measured = 0;
        margin.width = 0;
        margin.status = 5;
    }
}

}  // namespace

int analyse_profile(scan_slot *slot)
{
    const scan_profile &profile = *slot->profile;
    const scan_decode &decode = *slot->decode;
    const core_settings &g = engine().settings.general;
    const int n = std::min(profile.sample_count, profile.capacity);
    if (n <= 0 || !profile.samples) {
        nothing_measured(slot);
        return -1;
    }

    edge_setup e;
    e.s = profile.samples;
    e.n = n;
    e.symbol_first = std::clamp(profile.symbol_first, 0, n);
    e.symbol_end = std::clamp(profile.symbol_end, e.symbol_first, n);
    const bool negative = (decode.dflags & DFLAG_NEGATIVE) != 0;
    e.first_light = negative;
    e.last_light = ((decode.element_count & 1) != 0) != negative;
    const double timerdiv = g.timerdiv > 0 ? g.timerdiv : 32;
    const element_list &list = *slot->elements;
    e.leading_qz = leading_module_width(&list) * list.margins[0].required / timerdiv;
    e.trailing_qz = trailing_module_width(&list) * list.margins[1].required / timerdiv;
    e.local_edges = g.useglobth == 0;
    e.bars = slot->measure->bars;
    e.room = std::min<int>(slot->cells, STORE_CELLS);

    // Reflectance extremes and the global threshold over the symbol and
    // its required quiet zones.
    int first = std::max(0, e.symbol_first - static_cast<int>(e.leading_qz));
    int end = std::min(n, e.symbol_end + static_cast<int>(e.trailing_qz));
    if (end <= first) {
        first = 0;
        end = n;
    }
    profile_histogram &h = shared_histogram();
    h.fill(e.s, first, end);
    int guess = 0;
    if (g.otsuthresh >= 2)
        guess = h.variance();
    else if (g.otsuthresh == 1 || g.minmaxavg < 0)
        guess = h.otsu();
    extremes x;
    if (g.minmaxavg < 0)
        x = h.around(guess, static_cast<int>(std::min<int64_t>(-int64_t{g.minmaxavg}, INT_MAX)));
    else if (g.minmaxavg == 0)
        x = h.plain();
    else
        x = h.by_count(int64_t{g.minmaxavg} * h.samples() / 1000);

    decode_params &params = *slot->view->decodability;
    params.rmin = static_cast<uint16_t>(x.low);
    params.rmax = static_cast<uint16_t>(x.high);
    params.symbol_contrast = static_cast<uint16_t>(std::max(0, x.high - x.low));
    const int T = g.otsuthresh <= 0 ? x.low + params.symbol_contrast / 2 : guess;
    params.global_threshold = static_cast<uint16_t>(T);

    const edge_result global = determine_elements(e, T);
    const int bounded[2] = {global.w.bounded[0], global.w.bounded[1]};
    int count = global.count;
    const int element_count = decode.element_count;
    const bool success = count - 1 >= element_count || count - 1 < g.minbars;
    if (success) {
        if (g.newern)
            apply_dip_method(e, global, params.symbol_contrast);
    } else if ((decode.errors & DECODE_ERR_DECODE_FAILED) == 0 && g.varth != 0) {
        const std::vector<int> candidates = variable_thresholds(e, element_count);
        if (!candidates.empty()) {
            // The middle candidate first, then the others in order.
            const size_t middle = (candidates.size() - 1) / 2;
            count = determine_elements(e, candidates[middle]).count;
            for (size_t i = 0; i < candidates.size() && count - 1 != element_count; ++i)
                if (i != middle)
                    count = determine_elements(e, candidates[i]).count;
        }
    }
    slot->measure->bar_count = static_cast<uint16_t>(std::max(0, count - 1));

    measure_quiet_zones(slot, bounded);
    edge_measures(params, e.bars, count);
    return success ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Grades

namespace {

constexpr int BANDS = 5;

// The band limits of one graded parameter, best first; the fifth limit
// bounds the "0 with tenths" band (0 when there is none).
struct band_limits {
    double limit[BANDS];
    bool lower_is_better;
};

constexpr band_limits SYMBOL_CONTRAST = {{0.70, 0.55, 0.40, 0.20, 0.15}, false};
constexpr band_limits MODULATION = {{0.70, 0.60, 0.50, 0.40, 0.30}, false};
constexpr band_limits DECODABILITY = {{0.62, 0.50, 0.37, 0.25, 0.20}, false};
constexpr band_limits DEFECTS = {{0.15, 0.20, 0.25, 0.30, 0}, true};
constexpr band_limits CODEWORD_YIELD = {{0.71, 0.64, 0.57, 0.50, 0.40}, false};
constexpr band_limits UNUSED_EC = {{0.62, 0.50, 0.37, 0.25, 0.20}, false};

float tenths(double better, double limit, double value, int base, int mode)
{
    if (mode <= 0 || better == limit)
        return static_cast<float>(base);
    double f = (value - limit) / (better - limit);
    f = std::clamp(f, 0.0, 1.0);
    double t = mode == 1 ? std::floor(f * 10 + 0.5) / 10 : std::floor(std::floor(f * 1000 + 0.5) / 100) / 10;
    // Tenths never carry a value into the next better band.
    t = std::min(t, 0.9);
    return static_cast<float>(base + t);
}

// A parameter held as a float in the records: graded at float precision, so
// that a stored 0.70 is an A whatever its nearest double is.
float band_grade(const band_limits &bands, float value, int mode)
{
    for (int i = 0; i < BANDS; ++i) {
        const float limit = static_cast<float>(bands.limit[i]);
        if (limit == 0 && bands.lower_is_better)
            break;
        const bool reached = bands.lower_is_better ? value <= limit : value >= limit;
        if (!reached)
            continue;
        if (i == 0)
            return 4;
        return tenths(static_cast<float>(bands.limit[i - 1]), limit, value, BANDS - 1 - i, mode);
    }
    return 0;
}

// Symbol contrast as the exact ratio of two integers: compared in integers.
float contrast_grade(int64_t contrast, int64_t span, int mode)
{
    static constexpr int percent[BANDS] = {70, 55, 40, 20, 15};
    for (int i = 0; i < BANDS; ++i) {
        if (contrast * 100 < percent[i] * span)
            continue;
        if (i == 0)
            return 4;
        return tenths(SYMBOL_CONTRAST.limit[i - 1], SYMBOL_CONTRAST.limit[i],
                      static_cast<double>(contrast) / static_cast<double>(span), BANDS - 1 - i, mode);
    }
    return 0;
}

}  // namespace

float fraction_grade(double better, double limit, double value, int base)
{
    return tenths(better, limit, value, base, engine().settings.general.fracgrades);
}

float cut_to_tenths(double grade)
{
    return static_cast<float>(std::floor(std::floor(grade * 1000 + 0.5) / 100) / 10);
}

float decode_grade(uint32_t errors) { return (errors & ~uint32_t{0x3}) == 0 ? 4.0f : 0.0f; }

float lowest_grade(const profile_grades &g)
{
    return std::min({g.rmin, g.symbol_contrast, g.ecmin, g.modulation, g.decodability, g.defects, g.decode});
}

void grade_profile(profile_grades *grades, const decode_params *params, const reader_record *reader,
                   uint32_t errors)
{
    const reflectance_scale scale = reflectance_scale_of(reader);
    const int mode = engine().settings.general.fracgrades;
    const int64_t rmin = int64_t{params->rmin} - scale.zero;
    const int64_t rmax = int64_t{params->rmax} - scale.zero;
    grades->rmin = 2 * rmin <= rmax ? 4.0f : 0.0f;
    grades->symbol_contrast = contrast_grade(params->symbol_contrast, scale.span, mode);
    grades->ecmin = int64_t{params->ecmin} * 100 >= int64_t{15} * scale.span ? 4.0f : 0.0f;
    grades->modulation = band_grade(MODULATION, params->modulation, mode);
    grades->decodability = band_grade(DECODABILITY, params->decodability, mode);
    grades->defects = band_grade(DEFECTS, params->defects, mode);
    grades->decode = decode_grade(errors);
    grades->scan_grade = lowest_grade(*grades);
}

void grade_pdf417(pdf417_quality *quality)
{
    if (!quality)
        return;
    // Tenths only in the cut form.
    const int mode = engine().settings.general.fracgrades >= 2 ? 2 : 0;
    quality->codeword_yield_grade =
        quality->codeword_yield < 0 ? -1.0f : band_grade(CODEWORD_YIELD, quality->codeword_yield, mode);
    quality->unused_ec_grade = quality->unused_ec < 0 ? -1.0f : band_grade(UNUSED_EC, quality->unused_ec, mode);
}

}  // namespace kestrel
