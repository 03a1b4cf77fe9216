/*
 * Judges one code's scan_analysis against symbology rules and keeps the state for the rules
 * between consecutive codes. The free functions read a null view or a missing part as a fixed
 * outcome. Each check class remembers what its last call left, so codes must be fed to it in
 * reading order.
 */
#include "InlineChecks.h"

#include "Gs1XDimension.h"

#include <algorithm>
#include <cstdlib>

namespace {

int Symbology(const scan_analysis *view)
{
    // A null view or symbology reads as NOSYMB, which falls to each switch's default case.
    return view && view->symbology ? *view->symbology : NOSYMB;
}

int TextLength(const scan_analysis *view)
{
    return view && view->text && view->text->bytes ? std::max(view->text->length, 0) : 0;
}

bool IsGs1128(const scan_analysis *view)
{
    // Code 128 counts as GS1-128 only when its first text byte is 0x80.
    return Symbology(view) == SYMB_C128 && TextLength(view) > 0
           && static_cast<unsigned char>(view->text->bytes[0]) == 0x80;
}

// In single precision like the stored X dimension, so that a value stored
// as a limit itself passes.
bool Within(double x, double low, double high)
{
    const float v = static_cast<float>(x);
    return static_cast<float>(low) <= v && v <= static_cast<float>(high);
}

bool PairGood(const check_result &c)
{
    // A read value of -1 fails even when the computed one matches it.
    return c.read == c.computed && c.read != -1;
}

}  // namespace

bool IsGs1Itf14(const scan_analysis *view, bool gs1)
{
    return gs1 && Symbology(view) == SYMB_ITF && TextLength(view) == 14;
}

bool XDimensionInRange(const scan_analysis *view, bool gs1, int environment, double customMin, double customMax)
{
    if (!view || !view->traditional)
        return true;
    using namespace gs1x;
    const double x = view->traditional->x_dimension;
    switch (Symbology(view)) {
    case SYMB_EAN:
        switch (environment) {
        case 0: return Within(x, AtLeast(kGeneralSmallest), kEanLargest);
        case 1: return Within(x, kEanSmallest, kEanLargest);
        case 2: return Within(x, kHealthcareSmallest, kEanLargest);
        default: return Within(x, customMin, customMax);
        }
    case SYMB_ITF:
        if (!IsGs1Itf14(view, gs1))
            return true;
        switch (environment) {
        case 0:
        case 1: return Within(x, AtLeast(kGeneralSmallest), AtMost(kGeneralLargest));
        case 2: return Within(x, AtLeast(kHealthcareItf14Smallest), AtMost(kOutsideGeneralLargest));
        default: return Within(x, AtLeast(customMin), AtMost(customMax));
        }
    case SYMB_C128:
        if (IsGs1128(view)) {
            switch (environment) {
            case 0: return Within(x, AtLeast(kGeneralSmallest), AtMost(kGeneralLargest));
            case 1: return Within(x, AtLeast(kGs1128Smallest), AtMost(kOutsideGeneralLargest));
            case 2: return Within(x, AtLeast(kHealthcareSmallest), AtMost(kOutsideGeneralLargest));
            default: return Within(x, AtLeast(customMin), AtMost(customMax));
            }
        }
        // Code 128 without the leading 0x80 byte is held to limits only in environment 3, whereas
        // the GS1 branches send any environment above 2 to the custom limits.
        return environment != 3 || Within(x, customMin, customMax);
    default: return true;
    }
}

bool CheckCharsOK(const scan_analysis *view)
{
    if (!view || !view->checks)
        return false;
    const check_result *c = view->checks;
    switch (Symbology(view)) {
    // For EAN a computed -2 in the second pair skips that pair.
    case SYMB_EAN: return PairGood(c[0]) && (c[1].computed == -2 || PairGood(c[1]));
    case SYMB_RSS:
    case SYMB_C93: return PairGood(c[0]) && PairGood(c[1]);
    default: return PairGood(c[0]);
    }
}

bool GradePasses(const scan_analysis *view, bool gs1, float passGrade)
{
    const float g = view && view->grades ? view->grades->scan_grade : 0.0f;
    if (!gs1)
        return g >= passGrade;
    switch (Symbology(view)) {
    case SYMB_EAN: return g >= 1.5f;
    case SYMB_ITF:
        if (TextLength(view) == 14)
            return g >= (view->aperture > 250 ? 0.5f : 1.5f);
        return g >= passGrade;
    case SYMB_C128: return IsGs1128(view) ? g >= 1.5f : g >= passGrade;
    default: return g >= passGrade;
    }
}

bool RatioOK(const scan_analysis *view, bool gs1)
{
    const double r = view && view->traditional ? view->traditional->ratio : 0.0;
    switch (Symbology(view)) {
    case SYMB_C39:
    case SYMB_CBAR: return Within(r, 1.95, 3.15);
    case SYMB_ITF: return IsGs1Itf14(view, gs1) ? Within(r, 2.25, 3.15) : Within(r, 1.95, 3.15);
    default: return true;
    }
}

std::optional<__int128> DigitDifference(const QString &current, const QString &previous)
{
    const auto parse = [](const QString &text) -> std::optional<__int128> {
        // 38 digits stay below the signed 128-bit maximum of about 1.7e38, so neither the parse
        // nor the subtraction can overflow.
        if (text.isEmpty() || text.size() > 38)
            return std::nullopt;
        __int128 value = 0;
        for (const QChar ch : text) {
            if (ch < u'0' || ch > u'9')
                return std::nullopt;
            value = value * 10 + (ch.unicode() - u'0');
        }
        return value;
    };
    const auto a = parse(current);
    const auto b = parse(previous);
    if (!a || !b)
        return std::nullopt;
    return *a - *b;
}

TSequenceCheck::TSequenceCheck(int maskLeft, int maskRight, int delta, int direction, int repeatCount)
    : maskLeft_(maskLeft), maskRight_(maskRight), delta_(delta), direction_(direction), repeatCount_(repeatCount)
{}

QString TSequenceCheck::Check(int codeNumber, const QString &text)
{
    QString error;
    if (codeNumber <= 1) {
        ++repeat_;
    } else if (repeat_ < repeatCount_) {
        // Within a repeat group each code must equal the last; a mismatch restarts the group at
        // this text.
        if (text != previous_) {
            error = QStringLiteral("Repeat error");
            repeat_ = 0;
        }
        ++repeat_;
    } else {
        const qsizetype masks = qsizetype(maskLeft_) + maskRight_;
        std::optional<__int128> difference;
        // Texts shorter than both masks together leave no difference, which is a sequential error.
        // Masks 2 and 1 turn "AB123C" into "123".
        if (text.size() >= masks && previous_.size() >= masks)
            difference = DigitDifference(text.mid(maskLeft_, text.size() - masks),
                                         previous_.mid(maskLeft_, previous_.size() - masks));
        // Direction 0 expects +delta and any other value -delta: delta 1 downwards expects 41
        // after 42.
        const __int128 step = direction_ == 0 ? delta_ : -static_cast<__int128>(delta_);
        if (!difference || *difference != step)
            error = QStringLiteral("Sequential error");
        repeat_ = 1;
    }
    // Stored even after an error, so the next code is judged against this one.
    previous_ = text;
    return error;
}

bool TLabelCheck::Check(int labelNumber, int codesOnLabel)
{
    if (perLabel_ <= 0)
        return true;
    // Fails when the label number rose while the previous label was short, or when this label
    // holds too many. With 3 per label, codes 1 and 2 on label 1 and then code 1 on label 2 fail.
    const bool ok = !((labelNumber > previousLabel_ && !complete_) || codesOnLabel > perLabel_);
    previousLabel_ = labelNumber;
    complete_ = codesOnLabel >= perLabel_;
    return ok;
}

bool TTimingCheck::Check(int64_t now)
{
    if (!last_) {
        last_ = now;
        return true;
    }
    const int64_t interval = now - *last_;
    last_ = now;
    if (reference_) {
        // With reference 100 an interval of 126 fails and 125 passes; a failure clears both
        // values, so the next call starts over as the first.
        if (std::llabs(interval - *reference_) > 0.25 * static_cast<double>(*reference_)) {
            last_.reset();
            reference_.reset();
            return false;
        }
    } else {
        reference_ = interval;
    }
    return true;
}
