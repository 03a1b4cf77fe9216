#include "Segmenter.h"

#include <cmath>

TGapStats GapStatistics(std::span<const uint8_t> profile, int left, int right)
{
    TGapStats s;
    if (left < 0 || left >= right || right >= static_cast<int>(profile.size()))
        return s;
    const int n = right - left + 1;
    double sum = 0;
    for (int i = left; i <= right; ++i)
        sum += profile[static_cast<size_t>(i)];
    s.mean = sum / n;
    double squares = 0;
    for (int i = left; i <= right; ++i) {
        const double d = profile[static_cast<size_t>(i)] - s.mean;
        squares += d * d;
    }
    s.deviation = std::sqrt(squares / (right - left));
    return s;
}

bool LooksAtGap(const TGapStats &stats, const TJobOptions &options)
{
    return 0.9 * options.TrMean < stats.mean && stats.mean < 1.1 * options.TrMean
           && stats.deviation < 1.5 * options.TrStdDev;
}

TSegmenter::TSegmenter(int edgeDiscard, int maxMismatch, int minScanAverage)
    : e_(edgeDiscard), m_(maxMismatch), a_(minScanAverage)
{}

void TSegmenter::DropCode()
{
    group_ = 0;
    mismatch_ = 0;
}

// Counts the scan into the code. The first E - 1 scans of a code are
// dropped (the code enters the scan at its edge); the E-th and later are
// kept from slot 0 on, up to the store's 49 scans.
int TSegmenter::Add(bool beginsCode)
{
    if (beginsCode)
        group_ = 0;
    if (group_ >= kMaxScansPerCode)
        return -1;
    ++group_;
    return group_ >= e_ ? group_ - e_ : -1;
}

// Another read, or none, inside a code of more than one scan. Up to M of
// them in a row stay in the code, which keeps its data; the next one ends
// the code, and a scan that decoded begins the next one.
void TSegmenter::Mismatch(TSegmentStep &step, bool decoded, std::vector<int32_t> &values, int32_t &symbology)
{
    ++mismatch_;
    if (mismatch_ > m_) {
        if (Finishable())
            step.finishOver = group_ - 2 * e_ - m_;
        group_ = 0;
        mismatch_ = 0;
        if (decoded)
            step.keepAt = Add(true);
        return;
    }
    values = previousValues_;
    symbology = previousSymbology_;
    step.keepAt = Add(false);
}

TSegmentStep TSegmenter::Next(const TScanFacts &scan)
{
    TSegmentStep step;
    ++sinceLabel_;
    bool decoded = scan.decoded;
    int32_t symbology = scan.symbology;
    std::vector<int32_t> values = decoded ? scan.values : std::vector<int32_t>{};
    if (!decoded)
        symbology = 9;

    if (scan.gap && !previousGap_ && sinceLabel_ > 10) {
        if (Finishable())
            step.finishOver = group_ - 2 * e_ - mismatch_;
        group_ = 0;
        mismatch_ = 0;
        step.labelEnd = true;
        sinceLabel_ = 0;
        // A gap decodes nothing: the data of the last code stay the ones to match.
        values = previousValues_;
        symbology = previousSymbology_;
    } else if (decoded) {
        const bool matches = !values.empty() && symbology == previousSymbology_
                             && previousValues_.size() >= values.size()
                             && std::equal(values.begin(), values.end(), previousValues_.begin());
        if (matches) {
            mismatch_ = 0;
            step.keepAt = Add(false);
        } else if (group_ > 1) {
            Mismatch(step, true, values, symbology);
        } else {
            mismatch_ = 0;
            step.keepAt = Add(true);
        }
    } else if (group_ > 1) {
        Mismatch(step, false, values, symbology);
    } else {
        group_ = 0;
        mismatch_ = 0;
    }
    previousValues_ = std::move(values);
    previousSymbology_ = symbology;
    previousGap_ = scan.gap;
    return step;
}
