// How the run groups the scans of a conveyor into codes and labels. Pure:
// it sees, per scan, whether the scan decoded, what it decoded and whether
// the reader looked at the gap between labels, and says what to do with the
// scan; the run thread does it to the core's stores.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "JobOptions.h"

struct TGapStats {
    double mean = 0;
    double deviation = 0;
};

// Mean and sample standard deviation of profile[left..right]; both 0 when
// left >= right or the window leaves the profile.
TGapStats GapStatistics(std::span<const uint8_t> profile, int left, int right);

// The scan looks at a gap: its mean lies within 10% of the trained mean and
// its deviation below 1.5 times the trained one.
bool LooksAtGap(const TGapStats &stats, const TJobOptions &options);

struct TScanFacts {
    bool decoded = false;
    bool gap = false;
    int32_t symbology = 9;        // 9: no symbology
    std::vector<int32_t> values;  // character values of the decode
};

// What to do with one scan, in this order: finish the code held so far
// over its first `finishOver` kept scans, end the label, keep the scan in
// slot `keepAt` of the code's store.
struct TSegmentStep {
    int finishOver = 0;  // 0: no code finishes
    bool labelEnd = false;
    int keepAt = -1;  // -1: the scan is not kept
    bool operator==(const TSegmentStep &) const = default;
};

class TSegmenter {
public:
    TSegmenter(int edgeDiscard, int maxMismatch, int minScanAverage);

    TSegmentStep Next(const TScanFacts &scan);
    // Pause: the scans collected for the current code are dropped.
    void DropCode();

    int GroupCount() const { return group_; }
    int MismatchCount() const { return mismatch_; }

private:
    int Add(bool beginsCode);
    void Mismatch(TSegmentStep &step, bool decoded, std::vector<int32_t> &values, int32_t &symbology);
    bool Finishable() const { return group_ >= 2 * e_ + m_ + a_; }

    int e_, m_, a_;
    int group_ = 0;
    int mismatch_ = 0;
    int sinceLabel_ = 0;
    bool previousGap_ = false;
    int32_t previousSymbology_ = 9;
    std::vector<int32_t> previousValues_;
};
