// Texts and checks that reports show for records of the core's scan store:
// symbology names, magnification and X-dimension limits under the GS1
// rules, margin checks, grade letters, wavelength and polarity, and the
// element width deviations of traditional measurement.
//
// The GS1 flag is the caller's "apply the GS1 rules" setting.
#pragma once

#include <kestrel.h>

#include <QString>

#include <cstdint>
#include <span>

// tallyman's exit code for a run that processed every input and wrote its
// whole report, but one of the report's scripts failed: callers may still
// use the report, and should say why it lacks what the script gives.
inline constexpr int kScriptFailedExit = 4;

// The display name of the slot's decoded symbology ("EAN-13+5", "GS1-128",
// "Not decoded" ...).
QString SymbologyName(const scan_slot *slot, bool gs1);

// Magnification in percent of the nominal X dimension (EAN/UPC 330 um;
// ITF-14 with the GS1 flag and GS1-128 1016 um); 0 for everything else.
double GetMagnification(const scan_analysis *view, bool gs1);

// True when the X dimension lies within the GS1 limits (inclusive) for
// EAN/UPC, ITF-14 (with the GS1 flag) and GS1-128; true for anything else.
bool MagnificationOK(const scan_analysis *view, bool gs1);

// Margins fail with state 2 (left is the leading margin, right the trailing).
bool LightMarginOK(const polyscan *store);
bool AllLeftMarginsOK(const polyscan *store);
bool AllRightMarginsOK(const polyscan *store);
// The smallest measured margin (modules) of that side; 999 without scans.
double WorstLeftMargin(const polyscan *store);
double WorstRightMargin(const polyscan *store);

// "F" below 0.45, "D" below 1.45, "C" below 2.45, "B" below 3.45, else "A".
// Grades are single-precision values, compared as such.
QString ANSIGradeLetter(float grade);

// 0 "Unknown", 0xFFFF (-1) "Transmitted light mode", else the number.
QString WavelengthText(int wavelength);

// "Negative" with error bit 26, else "Positive".
QString PolarityText(uint32_t errors);

// Deviation of each element of one character from its nominal width, in the
// output unit (element width x sizeFactor / 32): " +000; -000;  000" per own
// element, " [0.0]" / "[0.0]" for the elements beyond the character (gaps),
// in narrow widths. widths: the record's `advance` element widths (1/32 of
// a sample) in reading order. Empty for symbologies without traditional
// measurement.
QString FormatTradDeviations(const element_item &record, int symbology, std::span<const uint16_t> widths,
                             double sizeFactor);
