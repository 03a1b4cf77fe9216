// The GS1 X-dimension limits, in micrometres, that the verifier's summary,
// the report values (tallymanutils) and Runwatch's checks hold a symbol to,
// and the allowance for measurement that each check grants around a limit.
// Each check keeps its own choice of limits per scanning environment; the
// numbers live here once.
#pragma once

namespace gs1x {

// EAN/UPC: 100 % magnification is 330 um; the symbol may run from 74.5 % to
// 202 % of it.
inline constexpr double kEanNominal = 330;
inline constexpr double kEanSmallest = 245.85;
inline constexpr double kEanLargest = 666.6;

// ITF-14 and GS1-128 in general distribution (and EAN/UPC read by fixed
// scanners there): 495 to 1016 um; 1016 um is ITF-14's 100 %.
inline constexpr double kGeneralSmallest = 495;
inline constexpr double kGeneralLargest = 1016;

// Outside general distribution ITF-14 and GS1-128 run up to 495 um; GS1-128
// from 250 um (retail), ITF-14 from 170 um and EAN/UPC and GS1-128 from
// 166 um in healthcare.
inline constexpr double kOutsideGeneralLargest = 495;
inline constexpr double kGs1128Smallest = 250;
inline constexpr double kHealthcareItf14Smallest = 170;
inline constexpr double kHealthcareSmallest = 166;

// A measured X dimension reaches a lower limit when it rounds to it (half a
// micrometre below counts), and keeps within an upper limit up to 0.5 %
// above it.
constexpr double AtLeast(double limit)
{
    return limit - 0.5;
}
constexpr double AtMost(double limit)
{
    return limit * 1.005;
}

}  // namespace gs1x
