// The measurement rules an inline verifier applies to the average of one
// code (GS1 X-dimension limits of the scanning environment, check
// characters, grade, wide-to-narrow ratio) and the rules between codes
// (sequence and repeats, codes on a label, scans per code, timing).
#pragma once

#include <kestrel.h>

#include <QString>

#include <cstdint>
#include <optional>

// X-dimension of the view within the limits of the scanning environment
// (0 general distribution, 1 retail, 2 healthcare, 3 custom with
// customMin..customMax micrometres).
bool XDimensionInRange(const scan_analysis *view, bool gs1, int environment, double customMin, double customMax);
// The read check characters equal the computed ones (and were read).
bool CheckCharsOK(const scan_analysis *view);
bool GradePasses(const scan_analysis *view, bool gs1, float passGrade);
bool RatioOK(const scan_analysis *view, bool gs1);

// An ITF of 14 characters read under the GS1 rules (ITF-14).
bool IsGs1Itf14(const scan_analysis *view, bool gs1);

// Sequence and repeat checking between the message texts of consecutive
// codes. The masked middles are serial numbers compared as digit strings,
// so long ones (an 18-digit SSCC) compare exactly.
class TSequenceCheck {
public:
    TSequenceCheck(int maskLeft, int maskRight, int delta, int direction, int repeatCount);
    // The error message for the code's text ("Repeat error",
    // "Sequential error"), or an empty text; codeNumber counts from 1.
    QString Check(int codeNumber, const QString &text);

private:
    int maskLeft_, maskRight_, delta_, direction_, repeatCount_;
    int repeat_ = 0;
    QString previous_;
};

// The difference current - previous of two digit strings (at most 38
// digits each); none when either holds anything but digits.
std::optional<__int128> DigitDifference(const QString &current, const QString &previous);

// Codes on a label: a new label must follow a complete one and a label may
// not hold more than CodesPerLabel codes.
class TLabelCheck {
public:
    explicit TLabelCheck(int codesPerLabel) : perLabel_(codesPerLabel) {}
    // False: "Incorrect no. of codes on label". codesOnLabel counts this code.
    bool Check(int labelNumber, int codesOnLabel);
    // At a label end: whether the label that ended held its codes.
    void LabelEnded(int codesOnLabel) { complete_ = codesOnLabel >= perLabel_; }

private:
    int perLabel_;
    int previousLabel_ = 1;
    bool complete_ = true;
};

// Regular decode timing: the first interval between codes is the
// reference; an interval more than 25% away from it fails and starts over.
class TTimingCheck {
public:
    // now: a monotonic counter in any unit. False: "Irregular decode timing".
    bool Check(int64_t now);

private:
    std::optional<int64_t> last_;
    std::optional<int64_t> reference_;
};
