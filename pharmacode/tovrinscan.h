// What Tovrin holds of the last scan or loaded file: the samples, the
// elements, the decode with its bar records, the measured averages, the
// reader record and the scan's time, version and reference. The windows
// draw from it; the scan file and the export write it.
#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

#include "ReaderBindings.h"
#include "pharmacode.h"

inline constexpr int kScanBufferSize = 4096;
// Samples a ".bpc" file keeps.
inline constexpr int kFileSamples = 2048;

struct TTovrinScan {
    std::array<uint8_t, kScanBufferSize> samples{};
    int sampleCount = 0;
    pharma::DigitisedScan elements;
    pharma::Decode decode;
    pharma::Averages averages;
    int codeType = pharma::kStandard;
    TReaderInfo reader{};
    QDateTime when;
    QString version;
    QString reference;

    // Whether the decode has a code to show, save and print.
    bool HasCode(int shortestCode) const { return decode.Decoded(shortestCode); }
    double StandardValue() const { return pharma::PharmacodeValue(pharma::BarBits(decode), false); }
    double InverseValue() const { return pharma::PharmacodeValue(pharma::BarBits(decode), true); }
};

// One scan through the engine: digitise the samples, decode, measure the
// averages. The samples beyond the count are zeroed (a shorter scan leaves
// nothing of the one before it).
void ProcessScan(TTovrinScan &scan, const uint8_t *samples, int count, const pharma::DecodeSettings &settings,
                 const pharma::DigitiserThresholds &thresholds);

// The scan time as a day count from 30 December 1899 (fraction: time of day).
double DateTimeToDayCount(const QDateTime &when);
QDateTime DayCountToDateTime(double days);
