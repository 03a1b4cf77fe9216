// Element statistics and the per-character measures.
#include "char_measure.h"

#include <algorithm>
#include <iterator>
#include <cfloat>
#include <cmath>

namespace kestrel {

// The mean field holds a running sum until width_mean_finish divides it by count. Adding after
// finish would mix a mean with raw widths.
void width_mean_add(width_mean &mean, float width)
{
    mean.mean += width;
    ++mean.count;
}

// Both sides must still hold sums, not finished means. The count is truncated to 16 bits.
void width_mean_merge(width_mean &into, const width_mean &from)
{
    into.mean += from.mean;
    into.count = static_cast<uint16_t>(into.count + from.count);
}

// A count of 0 leaves the field as it is, which is 0 for a mean that never received a width, so
// empty means read 0 rather than dividing by zero.
void width_mean_finish(width_mean &mean)
{
    if (mean.count != 0)
        mean.mean /= mean.count;
}

// This is an element-wise merge over the four means, in the STAT_ order the header gives.
void element_stats_merge(element_stats &into, const element_stats &from)
{
    for (int i = 0; i < 4; ++i)
        width_mean_merge(into.means[i], from.means[i]);
}

void element_stats_finish(element_stats &stats)
{
    for (width_mean &mean : stats.means)
        width_mean_finish(mean);
}

namespace {

// The sum of a bar mean and a space mean, one counted twice when the other
// has no elements.
float pair_sum(const width_mean &bars, const width_mean &spaces)
{
    // Example: with no narrow bars and narrow spaces averaging 3, this returns 6, so the narrow
    // width halves it back to 3. Both counts 0 gives 0.
    if (bars.count == 0)
        return 2 * spaces.mean;
    if (spaces.count == 0)
        return 2 * bars.mean;
    return bars.mean + spaces.mean;
}

}  // namespace

// A character without narrow bars (the MSI start) or without narrow spaces
// (the MSI stop) has its narrow width in the other colour alone: half of it
// would make its module half a module.
float element_stats_narrow(const element_stats &stats)
{
    return pair_sum(stats.means[STAT_NARROW_BARS], stats.means[STAT_NARROW_SPACES]) * 0.5f;
}

float element_stats_ratio(const element_stats &stats)
{
    const float narrow = pair_sum(stats.means[STAT_NARROW_BARS], stats.means[STAT_NARROW_SPACES]);
    // No narrow elements at all returns 0 rather than dividing by zero. Example: narrow bars 2 and
    // spaces 2 give 4, wide 5 and 5 give 10, so the ratio is 2.5.
    if (narrow == 0)
        return 0;
    return pair_sum(stats.means[STAT_WIDE_BARS], stats.means[STAT_WIDE_SPACES]) / narrow;
}

float element_stats_bar_gain(const element_stats &stats, float x)
{
    if (x == 0)
        return 0;
    const width_mean *m = stats.means;
    // A pair counts only when both its bar and its space mean have elements.
    const bool narrow = m[STAT_NARROW_BARS].count && m[STAT_NARROW_SPACES].count;
    const bool wide = m[STAT_WIDE_BARS].count && m[STAT_WIDE_SPACES].count;
    if (narrow) {
        const float d = m[STAT_NARROW_BARS].mean - m[STAT_NARROW_SPACES].mean;
        // This is the mean of the narrow and wide bar-minus-space differences over 2x. Example: x
        // = 2.5, narrow 3 and 2, wide 7 and 6 give (1 + 1) / 10 = 0.2, the same as the narrow pair
        // alone gives through 1 / 5.
        if (wide)
            return (d + m[STAT_WIDE_BARS].mean - m[STAT_WIDE_SPACES].mean) / (4 * x);
        return d / (2 * x);
    }
    if (wide)
        return (m[STAT_WIDE_BARS].mean - m[STAT_WIDE_SPACES].mean) / (2 * x);
    return 0;
}

int classify_elements(int step, int first, int end, float threshold, float *narrowest_wide,
                      float *widest_narrow, element_stats *stats, const float *widths)
{
    *narrowest_wide = FLT_MAX;
    *widest_narrow = 0;
    int pattern = 0;
    // The limits are reset before this test, so a step of 0 or less returns pattern 0 with
    // narrowest_wide at FLT_MAX and widest_narrow at 0.
    if (step <= 0)
        return 0;
    for (int i = first; i < end; i += step) {
        pattern <<= step;
        const float w = widths[i];
        // Colour comes from the absolute index, so first must sit on a bar for even indices to be
        // bars. stats is added to, never reset.
        const bool bar = (i % 2) == 0;
        // A width equal to the threshold counts as narrow.
        if (w > threshold) {
            pattern |= 1;
            width_mean_add(stats->means[bar ? STAT_WIDE_BARS : STAT_WIDE_SPACES], w);
            *narrowest_wide = std::min(*narrowest_wide, w);
        } else {
            width_mean_add(stats->means[bar ? STAT_NARROW_BARS : STAT_NARROW_SPACES], w);
            *widest_narrow = std::max(*widest_narrow, w);
        }
    }
    // Example: step 1 over wide, narrow, wide gives 0b101 = 5. Step 2 from 1 over wide, narrow
    // gives 0b100, shifted left by first to 8.
    return pattern << first;
}

float threshold_margin(float t, float e, float nominal)
{
    // Equal values would divide by zero. Example: t 5, e 3, nominal 2.5 gives 2 / 2.5 = 0.8. The
    // result turns negative when e lies past t.
    if (t == nominal)
        return 0;
    return std::min(1.0f, (t - e) / (t - nominal));
}

void measure_two_width_char(char_info *info, element_stats *total, const float *widths, int count,
                            float modules, two_width_lookup lookup)
{
    float S = 0;
    float bars = 0;
    for (int i = 0; i < count; ++i) {
        S += widths[i];
        if (i % 2 == 0)
            bars += widths[i];
    }
    info->total_width = S;
    info->bar_sum = bars;
    // Example: S 60 over 12 modules gives threshold 5. Zero modules gives threshold 0, so every
    // positive width classifies as wide.
    info->reference_threshold = modules > 0 ? S / modules : 0;

    element_stats own{};
    float narrowest_wide, widest_narrow;
    const int pattern = classify_elements(1, 0, count, info->reference_threshold, &narrowest_wide,
                                          &widest_narrow, &own, widths);
    info->narrowest_wide = narrowest_wide;
    info->widest_narrow = widest_narrow;
    // The same limits over the spaces alone.
    info->narrowest_wide_space = FLT_MAX;
    info->widest_narrow_space = 0;
    for (int i = 1; i < count; i += 2) {
        if (widths[i] > info->reference_threshold)
            info->narrowest_wide_space = std::min(info->narrowest_wide_space, widths[i]);
        else
            info->widest_narrow_space = std::max(info->widest_narrow_space, widths[i]);
    }
    // total must receive raw sums: finish_two_width_measure divides it later, so merging after own
    // is finished would add means.
    if (total)
        element_stats_merge(*total, own);
    element_stats_finish(own);
    std::copy(std::begin(own.means), std::end(own.means), info->stats);
    // Stored as uint32_t; two_width_decodability casts it back to test for -1.
    const int value = S > 0 && lookup ? lookup(pattern, own) : -1;
    info->value = static_cast<uint32_t>(value);
}

float two_width_decodability(const char_info *info, float N, float R)
{
    if (static_cast<int32_t>(info->value) == -1)
        return 0;
    const float T = info->reference_threshold;
    // Example: T 5, N 2.5, widest narrow 3 gives 0.8. R 2.5 makes R·N 6.25, and a narrowest wide
    // of 6 gives -1 / -1.25 = 0.8, so the minimum is 0.8.
    return std::min(threshold_margin(T, info->widest_narrow, N),
                    threshold_margin(T, info->narrowest_wide, R * N));
}

void measure_edge_char(char_info *info, edge_measure *out, const float *widths, int count, int n,
                       int modules, bool reversed, edge_lookup lookup)
{
    edge_measure local{};
    // A null out measures into a local copy, so only info receives results.
    edge_measure &m = out ? *out : local;
    m = edge_measure{};
    // The clamps keep indexing inside distances[8], modules_of[8] and thresholds[16]. widths must
    // hold count + 2 elements.
    count = std::clamp(count, 0, 8);
    n = std::clamp(n, 0, 16);
    m.count = count;

    // Example: count 6 gives 8 and count 5 gives 6. S always sums from widths[0], even when run is
    // shifted by one.
    const int run_length = (count + 2) & ~1;
    float S = 0;
    for (int i = 0; i < run_length; ++i)
        S += widths[i];
    const float *run = reversed ? widths + 1 : widths;

    for (int i = 0; i < n; ++i)
        m.thresholds[i] = modules > 0 ? S * (i + 1.5f) / modules : 0;
    for (int i = 0; i < count; ++i) {
        const float e = run[i] + run[i + 1];
        m.distances[i] = e;
        int k = n;   // above the last threshold
        for (int j = 0; j < n; ++j)
            if (e < m.thresholds[j]) {
                k = j + 1;
                break;
            }
        // n = 0 would leave k at 0, so it is raised to 1 module.
        m.modules_of[i] = std::max(k, 1);
    }
    if (reversed)
        std::reverse(m.modules_of, m.modules_of + count);

    float bars = 0;
    for (int i = 0; i < run_length; i += 2)
        bars += run[i];
    info->total_width = S;
    info->bar_sum = bars;
    // This is the bars' share of the character in modules. Example: 11 modules, bars 35, S 77 give
    // 5.
    const int value = S > 0 && lookup ? lookup(m.modules_of, count, modules * bars / S) : -1;
    info->value = static_cast<uint32_t>(value);
}

// rows must be sorted ascending by key. A negative count searches nothing, and duplicate keys
// yield the first match.
const pattern_row *lookup_pattern(int key, const pattern_row *rows, int count)
{
    const pattern_row *end = rows + std::max(count, 0);
    const pattern_row *found =
        std::lower_bound(rows, end, key, [](const pattern_row &row, int k) { return row.key < k; });
    return found != end && found->key == key ? found : nullptr;
}

void bar_widths(const char_measure *measure, int first, int count, float *out)
{
    for (int i = 0; i < count; ++i) {
        const int e = first + i;
        // Negative indices and those past bar_count read 0 instead of indexing bars.
        out[i] = e >= 0 && e <= measure->bar_count ? measure->bars[e].width : 0.0f;
    }
}

int finish_two_width_measure(char_measure *cm, decode_params *params, element_stats &total, int count)
{
    // The total must be finished first because narrow, ratio and gain read means, not sums.
    element_stats_finish(total);
    const float N = element_stats_narrow(total);
    const float R = element_stats_ratio(total);
    if (params) {
        params->narrow = N;
        params->ratio = R;
        params->gain = element_stats_bar_gain(total, N);
        params->char_width = 0;
    }
    // Every character is judged against the symbol-wide N and R, not its own statistics.
    for (int i = 0; i < count; ++i)
        cm->chars[i].decodability = two_width_decodability(&cm->chars[i], N, R);
    return count;
}

}  // namespace kestrel
