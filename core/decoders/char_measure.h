// Per-character measurement shared by the decoders' measure operations:
// element statistics (narrow and wide bar and space means) and the two
// character measures, two-width (reference threshold) and edge-to-similar-
// edge. Element runs are the profile's elements (char_measure::bars, widths
// in samples); within a character's run even positions are bars.
#pragma once

#include "kestrel.h"

#include <cstdint>

namespace kestrel {

using width_mean = element_stat;   // sum (later the mean) and count

struct element_stats {
    width_mean means[4];   // STAT_NARROW_BARS, STAT_NARROW_SPACES, STAT_WIDE_BARS, STAT_WIDE_SPACES
};

void width_mean_add(width_mean &mean, float width);
void width_mean_merge(width_mean &into, const width_mean &from);
void width_mean_finish(width_mean &mean);
void element_stats_merge(element_stats &into, const element_stats &from);
void element_stats_finish(element_stats &stats);
// (narrow bars + narrow spaces) / 2.
float element_stats_narrow(const element_stats &stats);
// (wide bars + wide spaces) / (narrow bars + narrow spaces), a pair counted
// twice when one of its means is empty; 0 without narrow elements.
float element_stats_ratio(const element_stats &stats);
// Bar gain in modules per bar for a module (narrow) width x; 0 when x is 0.
float element_stats_bar_gain(const element_stats &stats, float x);

// Ends a two-width measure: finishes the symbol's statistics, writes its
// narrow width, ratio and bar gain into params (when given) and the
// decodability of the first count characters. Returns count.
int finish_two_width_measure(char_measure *cm, decode_params *params, element_stats &total, int count);

// Classifies widths[first], widths[first + step] ... below end against the
// threshold (wider is wide) into stats; the wide pattern (bit set = wide,
// first element in the highest bit) shifted left by first.
int classify_elements(int step, int first, int end, float threshold, float *narrowest_wide,
                      float *widest_narrow, element_stats *stats, const float *widths);

// (t - e) / (t - nominal), at most 1; 0 when t equals nominal.
float threshold_margin(float t, float e, float nominal);

// Lookup of a two-width character from its wide pattern: value or -1.
using two_width_lookup = int (*)(int pattern, const element_stats &stats);

// Two-width character over count elements and modules (not always whole:
// ITF pairs take 64/7): reference threshold S / modules, wide pattern, the
// character's statistics merged into total.
void measure_two_width_char(char_info *info, element_stats *total, const float *widths, int count,
                            float modules, two_width_lookup lookup);

// ISO/IEC 15416 decodability of a two-width character for the scan's mean
// narrow width N and wide/narrow ratio R; 0 for an undecodable character.
float two_width_decodability(const char_info *info, float N, float R);

// Lookup of an (n, k) character from its module counts and bar modules.
using edge_lookup = int (*)(const int *module_counts, int count, float bar_modules);

// The result of an edge-to-similar-edge measure beyond what char_info keeps.
struct edge_measure {
    int count;                // edge distances
    float distances[8];       // e_i
    float thresholds[16];     // n thresholds
    int modules_of[8];        // e_i rounded to modules (reversed when asked)
};

// Edge-to-similar-edge measure of one (n, k) character: count edge distances
// over count + 2 (rounded down to even) elements starting at widths[0]
// (one later when reversed), n thresholds, modules per character.
void measure_edge_char(char_info *info, edge_measure *out, const float *widths, int count, int n,
                       int modules, bool reversed, edge_lookup lookup);

// q / m truncated toward zero, for m > 0, when it lies in [0, n); -1 when
// it does not. Characters are read at nearly every element while the probes
// look for a symbol, so the quotient is counted instead of divided: in
// (-m, n m) it is the number of m, 2m ... (n - 1) m that q reaches (q in
// (-m, 0) truncates to 0 as well), and outside that range it is below 0 or
// at least n. n at most 8; n m must fit an int.
inline int small_quotient(int q, int m, int n)
{
    if (q <= -m || q >= n * m)
        return -1;
    int quotient = 0;
    for (int k = 1, t = m; k < n; ++k, t += m)
        quotient += q >= t;
    return quotient;
}

// (2 pair / m + 1) / 2, pair / m rounded half up, for pair >= 0 and m > 0
// when it lies in [2, 5]; -1 when it does not. The rounded quotient reaches
// j exactly when 2 pair >= (2j - 1) m, so it is counted, as small_quotient
// counts, instead of divided. 11 m must fit an int.
inline int rounded_modules_2_to_5(int pair, int m)
{
    const int twice = 2 * pair;
    if (twice < 3 * m || twice >= 11 * m)
        return -1;
    return 2 + (twice >= 5 * m) + (twice >= 7 * m) + (twice >= 9 * m);
}

// Binary search over rows sorted by key.
struct pattern_row {
    int key;
    int value;
};
const pattern_row *lookup_pattern(int key, const pattern_row *rows, int count);

// The profile's element widths (samples) from element first on, count of them,
// into out; widths beyond bar_count read as 0.
void bar_widths(const char_measure *measure, int first, int count, float *out);

}  // namespace kestrel
