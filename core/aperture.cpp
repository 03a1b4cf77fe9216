// Measuring aperture and the aperture filter.
#include "aperture.h"

#include "analysis_steps.h"
#include "core.h"
#include "engine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrel {

namespace {

// Effective apertures reached by averaging 1, 2, 3 ... samples, for the
// reader resolutions that have a table; searched in this order.
struct aperture_row {
    int resolution;
    int length;
    double values[15];
};

constexpr aperture_row APERTURE_ROWS[] = {
    {100, 15, {100, 125, 150, 175, 200, 225, 250, 281.25, 312.5, 343.75, 375, 406.25, 437.5, 468.75, 500}},
    {75, 15, {75, 100, 125, 150, 175, 200, 250, 281.25, 312.5, 343.75, 375, 406.25, 437.5, 468.75, 500}},
    {125, 5, {125, 150, 250, 375, 500}},
    {200, 4, {200, 250, 375, 500}},
    {150, 5, {150, 250, 333, 416, 500}},
};

const aperture_row *row_of(int resolution)
{
    for (const aperture_row &row : APERTURE_ROWS)
        if (row.resolution == resolution)
            return &row;
    return nullptr;
}

int clamp_filter(double n)
{
    if (!(n >= 1))
        return 1;
    return n >= MAX_APERTURE_FILTER ? MAX_APERTURE_FILTER : static_cast<int>(n);
}

}  // namespace

uint16_t aperture_by_x(double x)
{
    if (x < 100)
        return 0;
    if (x < 180)
        return 75;
    if (x < 330)
        return 125;
    if (x < 635)
        return 250;
    return 500;
}

uint16_t choose_aperture(const scan_analysis *view, int mode)
{
    if (!view || !view->symbology)
        return 0;
    const double x = view->traditional ? view->traditional->x_dimension : 0;
    const bool genspec = (mode & 0x1) != 0;
    const bool bit1 = (mode & 0x2) != 0, bit2 = (mode & 0x4) != 0;
    const char_array *text = view->text;
    switch (*view->symbology) {
    case SYMB_EAN:
        if (bit1)
            return 250;
        if (!bit2)
            return 150;
        return x > 494.5 ? 250 : 150;
    case SYMB_ITF:
        if (genspec && text && text->length == 14 && x >= 166) {
            const bool large = bit1 || (!bit2 && x >= 494.5) || (bit2 && x >= 249.5);
            if (large)
                return x >= 635 ? 500 : 250;
            return 150;
        }
        return aperture_by_x(x);
    case SYMB_C128:
        if (genspec && text && text->length > 0 && static_cast<unsigned char>(text->bytes[0]) == 0x80) {
            if (x <= 0)
                return 250;
            if (x < 100)
                return 0;
            if (x < 166)
                return 75;
            if (!bit1 && x < (bit2 ? 249.5 : 494.5))
                return 150;
            return 250;
        }
        return aperture_by_x(x);
    case SYMB_RSS:
        if (x < 100)
            return 0;
        if (x < 166)
            return 75;
        return x > 494.5 ? 250 : 150;
    case SYMB_MSI:
        // 200 um suits the usual MSI X of 0.25 mm and more; a finer symbol
        // takes the aperture its X asks for, as a 200 um spot over 0.1 to
        // 0.2 mm elements would grade the aperture, not the print.
        return x > 0 ? std::min<int>(200, aperture_by_x(x)) : 200;
    case SYMB_C39:
    case SYMB_CBAR:
    case SYMB_C93:
    case SYMB_PDF417: return aperture_by_x(x);
    default: return 0;
    }
}

double effective_aperture(int resolution, double sample_um, int n)
{
    n = std::max(n, 1);
    if (const aperture_row *row = row_of(resolution)) {
        if (n <= row->length)
            return row->values[n - 1];
        return sample_um * (n - row->length) + row->values[row->length - 1];
    }
    return (resolution - sample_um) / std::sqrt(static_cast<double>(n)) + n * sample_um;
}

int aperture_samples(const reader_record *reader, double aperture)
{
    const int nfilt = engine().settings.general.nfilt;
    if (nfilt > 0)
        return clamp_filter(nfilt);
    if (!reader)
        return 1;
    // The sample pitch in thousandths of a millimetre, kept fractional: a
    // pitch below 1 um is a pitch, not a zero.
    const double pitch = reader->SizeOfSample * 0.001;
    if (pitch <= 0)
        return 1;

    // An aperture that is the effective aperture of some length, as an
    // earlier scan of the set left it in view 0 in whole units (cut or
    // rounded), names that length: every scan of a set is smoothed alike,
    // also where the estimates below would not give the length back.
    int matched = 0;
    double closest = 1.0;
    for (int n = 1; n <= MAX_APERTURE_FILTER; ++n) {
        const double off = effective_aperture(reader->Resolution, pitch, n) - aperture;
        if (off >= -0.5 && off < 1.0 && std::fabs(off) < closest) {
            closest = std::fabs(off);
            matched = n;
        }
    }
    if (matched > 0)
        return matched;

    if (row_of(reader->Resolution)) {
        // The first length whose effective aperture reaches a, beyond the
        // table too, where each further sample adds one pitch.
        for (int n = 1; n < MAX_APERTURE_FILTER; ++n)
            if (effective_aperture(reader->Resolution, pitch, n) >= aperture)
                return n;
        return MAX_APERTURE_FILTER;
    }
    return clamp_filter(std::ceil((aperture - reader->Resolution) / pitch) + 1);
}

void aperture_filter(scan_profile *profile, int n)
{
    if (!profile || !profile->samples)
        return;
    const int count = std::min(profile->sample_count, profile->capacity);
    n = std::min({n, MAX_APERTURE_FILTER, count});
    if (n <= 1)
        return;
    uint16_t *s = profile->samples;
    // Each sample becomes the mean (cut) of itself and the n - 1 before it,
    // the first sample standing for those before the profile: a difference
    // of running sums of the samples as they were (kept modulo 2^32, which
    // leaves the differences exact).
    static std::vector<uint32_t> running;
    running.resize(static_cast<size_t>(count) + 1);
    uint32_t *sum = running.data();
    sum[0] = 0;
    for (int i = 0; i < count; ++i)
        sum[i + 1] = sum[i] + s[i];
    // The sums stay below 65536 x MAX_APERTURE_FILTER (2^21): ceil(2^32 / n)
    // lies so close to 2^32 / n that sum x it / 2^32 never reaches the next
    // whole quotient, and a multiplication takes the place of a division.
    const uint64_t reciprocal = ((uint64_t{1} << 32) + static_cast<uint64_t>(n) - 1) / static_cast<uint64_t>(n);
    const uint32_t first = s[0];
    for (int i = 0; i < n - 1; ++i) {
        const uint32_t window = static_cast<uint32_t>(n - 1 - i) * first + sum[i + 1];
        s[i] = static_cast<uint16_t>((uint64_t{window} * reciprocal) >> 32);
    }
    for (int i = n - 1; i < count; ++i)
        s[i] = static_cast<uint16_t>((uint64_t{sum[i + 1] - sum[i + 1 - n]} * reciprocal) >> 32);
}

}  // namespace kestrel
