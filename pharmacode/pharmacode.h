// The pharmacode engine of Tovrin: the edge finder (Digitiser) that turns
// 8-bit reflectance samples into element widths, and the decoder that
// classifies the elements against limits in micrometres, reads the
// Pharmacode value both ways, measures the averages and checks the code's
// structure. Tovrin does not use the analysis core: everything a scan is
// judged by comes from here. Pure functions; the settings come in as a
// value.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

#include "reader_record.h"

namespace pharma {

// Code types (the setting CodeType).
enum CodeType : int { kStandard = 0, kMinicode = 1, kBoxCode = 2, kMicrocode = 3 };
inline constexpr int kCodeTypeCount = 4;

// Element types of a bar record.
enum ElementType : uint8_t { kNarrow = 0, kWide = 1, kSpace = 2, kWideSpace = 3, kMargin = 4 };
inline constexpr int kElementTypeCount = 5;

// "Narrow", "Wide", "Space", "Wide Space", "Margin"; "" for another value.
QString ElementTypeName(int type);

// Nominal, minimum and maximum widths (um) by code type and element type.
struct Limits {
    std::array<double, kElementTypeCount> nominal;
    std::array<double, kElementTypeCount> minimum;
    std::array<double, kElementTypeCount> maximum;
};
// The code type's limits; a type out of 0..3 gives Standard's.
const Limits &LimitsOf(int codeType);
// "Standard", "Minicode", "Box Code", "Microcode".
QString CodeTypeName(int codeType);

// One element of a scan: width in 1/32 of a sample interval, level the
// highest sample of a light element or the lowest of a dark one.
struct Element {
    int32_t width = 0;
    uint8_t level = 0;
};

// The thresholds of the edge finder (levels).
struct DigitiserThresholds {
    int rising = 40;
    int falling = 40;
};

// Elements of a scan. Completed counts the elements whose both edges were
// found; the element in progress when the samples ran out follows them in
// `elements` with its width so far and the level of its state (the
// decoder reads completed elements only).
struct DigitisedScan {
    std::vector<Element> elements;
    int completed = 0;
};

// The edge finder. marginSamples: the setting MinMargin in samples; the
// tracked extreme drifts toward the level after that many samples without
// an edge.
DigitisedScan DigitiseScan(const uint8_t *samples, int count, int marginSamples, const DigitiserThresholds &t);

// The margin length in samples for MinMargin (um) and the reader's sample
// size (nm); 0 without a sample size.
int MarginSamples(int minMarginUm, int32_t sizeOfSampleNm);

// Reflectance of a sample in percent by the reader's calibration; 0 when
// the record's calmax equals its calmin (an uncalibrated record).
double SampleReflectance(int sample, const reader_record &reader);

// What the decoder is told (the accessors of the settings, overrides
// applied).
struct DecodeSettings {
    int codeType = kStandard;
    int minMargin = 3000;
    int maxBar = 4500;
    int minSpace = 500;
    int zeroThresh = 800;
    int shortestCode = 3;
    bool decodeNegatives = false;
    // Coloured bars.
    bool automatic = true;
    int colouredBarCount = 0;
    int maxAutoWide = 3;
    bool allowColouredNarrow = false;
    bool allowWiderNarrowSpace = false;
};

// One classified element from the start margin on.
struct BarRecord {
    double width = 0;
    double nominal = 0;
    double minimum = 0;
    double maximum = 0;
    int type = kNarrow;
    double reflectance = 0;
};

struct Averages {
    double wide = 0;
    double narrow = 0;
    double space = 0;
    double wideSpace = 0;
    double barGain = 0;
    int wideSpaceCount = 0;
};

// One decode: its records 0 .. codeLength and the status text.
struct Decode {
    std::vector<BarRecord> records;  // codeLength + 1 records
    // Index of the last record: the end margin with a stop; without one the
    // empty slot after the last element read (width 0, type narrow), which
    // the averages and the structure check count as a narrow bar.
    int codeLength = 0;
    bool stopFound = false;
    QString status;  // for status panel 1 ("" when none)
    // At least 2 x Shortest Code records: a value to show.
    bool Decoded(int shortestCode) const { return codeLength >= 2 * shortestCode && !records.empty(); }
};

// Classifies the completed elements and finds the code. A code whose end
// margin the scan ended in has no stop: "Decoded, but no stop found!".
Decode DecodeElements(const DigitisedScan &scan, const reader_record &reader, const DecodeSettings &settings);

// Bits of the bars between the margins, scan order: 0 narrow, 1 wide.
std::vector<int> BarBits(const Decode &decode);
// "1"/"0" characters, reversed when asked.
QString BitString(const std::vector<int> &bits, bool reversed);
// Standard Read (inverse false) or Inverse Read value; 0 without bars.
double PharmacodeValue(const std::vector<int> &bits, bool inverse);
// The shortest decimal text of a value ("1234").
QString ValueText(double value);

// Nominal widths into the records, the averages, and the wide spaces
// (records at the end of the code become type 3).
Averages MeasureAverages(Decode &decode, const DecodeSettings &settings);

// The structure check; messages joined with the separator.
bool StructureCheck(const Decode &decode, const Averages &averages, int shortestCode, QString &messages,
                    const QString &separator);

enum class LimitState { None, Inside, Outside };
// 0 gives None; else Inside within the code type's limits for the element type.
LimitState LimitStateOf(int type, int codeType, double value);
// Button face for None, red outside, green inside.
QColor LimitColour(int type, int codeType, double value);

}  // namespace pharma
