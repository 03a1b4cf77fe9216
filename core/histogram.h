// Reflectance histograms: pass 9's threshold and the profile grading's
// global threshold and reflectance extremes.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrel {

// One bin per 16-bit reflectance, each a sample count.
constexpr int HISTOGRAM_BINS = 65536;
using histogram = std::vector<uint32_t>;

// A zeroed histogram of HISTOGRAM_BINS bins.
histogram histogram_new();

// Otsu's threshold over bins 0 to bins - 1 of h holding total samples
// (total below 2^32): the bin t that maximises the between-class variance,
// the middle of the first and last such bin on ties. Without two non-empty
// classes the middle of the lowest and highest non-empty bin (0 when empty).
int otsu_threshold(const uint32_t *h, int bins, uint32_t total);

// otsu_threshold of the histogram of count samples (all of its 65536 bins,
// total count), without building or walking the whole histogram.
int otsu_threshold_of_samples(const uint16_t *x, int count);

// The bin splitting h (folded to 256 bins) with the smallest sum of the two
// class variances; ties and a histogram without a split as otsu_threshold.
int variance_threshold(const uint32_t *h, int bins, uint32_t total);

struct extremes {
    int low;
    int high;
};

// Lowest and highest non-empty bins; both 0 for an empty histogram.
extremes extremes_plain(const uint32_t *h, int bins = HISTOGRAM_BINS);

// Rounded means of the darkest and lightest samples: from the top down until
// the samples taken reach per_mille / 1000 of the samples at or above T, from
// the bottom up against the samples below T (minmaxavg -m gives per_mille m).
extremes extremes_around_threshold(const uint32_t *h, int T, int per_mille, int bins = HISTOGRAM_BINS);

// Rounded means of the m lowest and the m highest samples (m at least 1,
// bins taken partly where needed).
extremes extremes_by_count(const uint32_t *h, int64_t m, int bins = HISTOGRAM_BINS);

}  // namespace kestrel
