// Profile grading: stands in until the grading unit replaces this whole
// file. Edge determination takes the decode's own elements (its widths in
// samples) and reads their reflectance extremes from the profile, so that
// the character measures, the reference decode and the PCS levels work.
#include "analysis_steps.h"
#include "core.h"

#include <algorithm>

namespace kestrel {

int analyse_profile(scan_slot *slot)
{
    const scan_profile *profile = slot->profile;
    const scan_decode *decode = slot->decode;
    char_measure *cm = slot->measure;
    decode_params *params = slot->view->decodability;
    cm->bar_count = 0;
    if (profile->sample_count <= 0)
        return -1;
    // Dividing by timerdiv turns decode widths into samples; clamping to at least 1 keeps a zero
    // or negative setting from dividing by zero.
    const float td = static_cast<float>(std::max(settings.general.timerdiv, 1));
    // Element 0 is the stretch before symbol_first, so there is one more element than the decode
    // has; capped at the slot's cells.
    const int elements = std::min<int>(decode->element_count + 1, slot->cells);
    const bool negative = decode->dflags & DFLAG_NEGATIVE;
    uint16_t lo = 65535, hi = 0;
    float position = static_cast<float>(profile->symbol_first);
    for (int i = 0; i < elements; ++i) {
        bar_info &bar = cm->bars[i];
        bar = bar_info{};
        bar.width = decode->widths[i] / td;
        // Odd elements are dark and even ones light; DFLAG_NEGATIVE swaps them.
        const bool dark = ((i & 1) != 0) != negative;
        int first = i == 0 ? 0 : static_cast<int>(position);
        // With symbol_first 100 and widths 4 then 6 samples, element 1 spans 100–104 and element 2
        // spans 104–110.
        int end = i == 0 ? profile->symbol_first : static_cast<int>(position + bar.width);
        if (i > 0)
            position += bar.width;
        // The last element runs to the profile's end.
        if (i == elements - 1)
            end = profile->sample_count;
        first = std::clamp(first, 0, profile->sample_count);
        // Clamping keeps every range inside the samples; an out-of-range element becomes empty.
        end = std::clamp(end, first, profile->sample_count);
        bar.start = first;
        bar.extreme = dark ? 65535 : 0;
        for (int s = first; s < end; ++s) {
            const uint16_t v = profile->samples[s];
            bar.extreme = dark ? std::min(bar.extreme, v) : std::max(bar.extreme, v);
        }
        if (first == end)
            bar.extreme = dark ? 0 : 65280;
        bar.threshold_margin = 65535;
        lo = std::min(lo, bar.extreme);
        hi = std::max(hi, bar.extreme);
    }
    cm->bar_count = static_cast<uint16_t>(std::max(elements - 1, 0));
    params->rmin = lo;
    params->rmax = hi;
    // With lo 1000 and hi 9000, the contrast is 8000 and the threshold is 5000; int promotion
    // keeps the sum from wrapping.
    params->symbol_contrast = hi > lo ? hi - lo : 0;
    params->global_threshold = static_cast<uint16_t>((lo + hi) / 2);
    params->modulation = 1;
    params->defects = 0;
    params->threshold_margin = 1;
    return 0;
}

void grade_profile(profile_grades *grades, const decode_params *params, const reader_record *,
                   uint32_t errors)
{
    const float d = params->decodability;
    grades->rmin = 4;
    grades->symbol_contrast = 4;
    grades->ecmin = 4;
    grades->modulation = 4;
    grades->defects = 4;
    // A decodability of 0.45 falls in the 0.37 band and grades 2.
    grades->decodability = d >= 0.62f ? 4 : d >= 0.5f ? 3 : d >= 0.37f ? 2 : d >= 0.25f ? 1 : 0;
    // Only the two lowest error bits are tolerated: errors 0x3 still grades 4, while 0x4 grades 0.
    grades->decode = (errors & ~0x3u) ? 0 : 4;
    grades->scan_grade = std::min({grades->rmin, grades->symbol_contrast, grades->ecmin, grades->modulation,
                                   grades->decodability, grades->defects, grades->decode});
}

}  // namespace kestrel
