/*
 * Turns records of the scan store into the texts and pass/fail answers that reports show. Small
 * null-tolerant readers (symbology, text, character values, X dimension) give a neutral value for
 * any missing record, so the public functions accept null slots and views. Symbology naming,
 * magnification and the GS1 limits branch on the same ITF-14 and GS1-128 tests; the margin checks
 * and worst margins walk every scan slot of the store; deviation formatting splits into two-width
 * and modular symbologies and leaves every other symbology empty.
 */
#include "tallymanutils.h"

#include "Gs1XDimension.h"
#include "ScanUtils.h"
#include "TextFormat.h"

#include <algorithm>
#include <vector>

namespace {

constexpr char kDeviationPattern[] = " +000; -000;  000";

// Each reader answers NOSYMB, 0 or 0.0 when a pointer on the way is null, and a length below zero
// counts as 0.
int Symbology(const scan_analysis *view)
{
    return view && view->symbology ? *view->symbology : NOSYMB;
}

int TextLength(const scan_analysis *view)
{
    return view && view->text && view->text->bytes ? std::max(view->text->length, 0) : 0;
}

bool TextBeginsWith(const scan_analysis *view, unsigned char byte)
{
    return TextLength(view) > 0 && static_cast<unsigned char>(view->text->bytes[0]) == byte;
}

int ValueCount(const scan_analysis *view)
{
    return view && view->chars && view->chars->values ? std::max(view->chars->length, 0) : 0;
}

int32_t Value(const scan_analysis *view, int index)
{
    return index < ValueCount(view) ? view->chars->values[index] : 0;
}

float XDimension(const scan_analysis *view)
{
    return view && view->traditional ? view->traditional->x_dimension : 0.0f;
}

bool IsItf14(const scan_analysis *view, bool gs1)
{
    return Symbology(view) == SYMB_ITF && gs1 && TextLength(view) == 14;
}

bool IsGs1128(const scan_analysis *view)
{
    // Code 128 whose first text byte is 0x80 counts as GS1-128, here and in SymbologyName.
    return Symbology(view) == SYMB_C128 && TextBeginsWith(view, 0x80);
}

QString EanName(int elements, bool upcA)
{
    // The element count picks the variant; for 60, 74 and 92 elements the UPC-A forms are chosen
    // when the text begins with '0'. Any other count shows as "EAN/UPC (n)", with n one less than
    // the count.
    switch (elements) {
    case 34: return QStringLiteral("UPC-E");
    case 44: return QStringLiteral("EAN-8");
    case 48: return QStringLiteral("UPC-E+2");
    case 58: return QStringLiteral("EAN-8+2");
    case 60: return upcA ? QStringLiteral("UPC-A") : QStringLiteral("EAN-13");
    case 66: return QStringLiteral("UPC-E+5");
    case 74: return upcA ? QStringLiteral("UPC-A+2") : QStringLiteral("EAN-13+2");
    case 76: return QStringLiteral("EAN-8+5");
    case 92: return upcA ? QStringLiteral("UPC-A+5") : QStringLiteral("EAN-13+5");
    default: return Format(QStringLiteral("EAN/UPC (%d)"), {elements - 1});
    }
}

// Does the margin state of each scan on the given sides pass?
bool MarginsOK(const polyscan *store, bool left, bool right)
{
    // Walks slots until ScanSlot returns null; slots without an element list are skipped, so a
    // store without scans passes.
    for (int i = 0; ScanSlot(store, i); ++i) {
        const element_list *elements = ScanSlot(store, i)->elements;
        if (!elements)
            continue;
        if ((left && elements->margins[0].status == 2) || (right && elements->margins[1].status == 2))
            return false;
    }
    return true;
}

double WorstMargin(const polyscan *store, int side)
{
    // 999 is what a store without element lists reports.
    double worst = 999;
    for (int i = 0; ScanSlot(store, i); ++i)
        if (const element_list *elements = ScanSlot(store, i)->elements)
            worst = std::min(worst, static_cast<double>(elements->margins[side].measured));
    return worst;
}

bool TwoWidth(int symbology)
{
    return symbology == SYMB_C39 || symbology == SYMB_ITF || symbology == SYMB_CBAR || symbology == SYMB_MSI;
}

bool Modular(int symbology)
{
    return symbology == SYMB_EAN || symbology == SYMB_C128 || symbology == SYMB_RSS || symbology == SYMB_C93;
}

// The EAN/UPC module correction for digits 1, 2, 7 and 8, whose printed
// bars differ from the module grid by 1/13 of a module.
double EanCorrection(uint32_t value)
{
    // Bits 4 to 7 select the set and bits 0 to 3 the digit; sets 1 and 2 flip the sign, sets 0 and
    // 3 keep it, any other set gives 0. Example: 0x17 is set 1, digit 7, so +1/13 becomes -1/13.
    const uint32_t set = (value >> 4) & 0xF;
    const uint32_t digit = value & 0xF;
    double c = 0;
    if (digit == 1 || digit == 2)
        c = -1.0 / 13;
    else if (digit == 7 || digit == 8)
        c = 1.0 / 13;
    if (set == 1 || set == 2)
        return -c;
    if (set == 0 || set == 3)
        return c;
    return 0;
}

} // namespace

QString SymbologyName(const scan_slot *slot, bool gs1)
{
    const scan_analysis *view = slot ? slot->view : nullptr;
    const int symbology = Symbology(view);
    const int elements = slot && slot->decode ? slot->decode->element_count : 0;
    switch (symbology) {
    case NOSYMB:
        return QStringLiteral("Not decoded");
    case SYMB_EAN:
        return EanName(elements, TextBeginsWith(view, '0'));
    case SYMB_C39:
        // A first character value of 36 names the Trioptic variant.
        return ValueCount(view) > 0 && Value(view, 0) == 36 ? QStringLiteral("Code 39 Trioptic") : QStringLiteral("Code 39");
    case SYMB_ITF:
        if (IsItf14(view, gs1))
            return QStringLiteral("ITF") + Format(QStringLiteral("-%d"), {TextLength(view)});
        return QStringLiteral("ITF");
    case SYMB_CBAR:
        return QStringLiteral("Codabar");
    case SYMB_C128:
        // A first value of 208 selects the Kraft Tassimo names; the first check record then picks
        // A when computed and read agree, and B when the read check is one above the computed one
        // modulo 103.
        if (ValueCount(view) > 0 && Value(view, 0) == 208) {
            const check_result check = view->checks ? view->checks[0] : check_result{-2, -2, 0};
            if (check.computed == check.read)
                return QStringLiteral("Kraft Tassimo C128 (A)");
            if ((check.computed + 1) % 103 == check.read)
                return QStringLiteral("Kraft Tassimo C128 (B)");
            return QStringLiteral("Kraft Tassimo C128");
        }
        return TextBeginsWith(view, 0x80) ? QStringLiteral("GS1-128") : QStringLiteral("Code 128");
    case SYMB_RSS: {
        const int count = ValueCount(view);
        // With at most two values, or a third value that is not negative, no finder was read;
        // otherwise bits 27 and 28 of the third value select RSS-14 (0), Limited (1) or Expanded
        // (2), and 3 is reported as unknown.
        if (count <= 2 || Value(view, 2) >= 0)
            return Format(QStringLiteral("GS1 Databar (RSS): no finder(%d,%.08x)"), {count, Value(view, 1)});
        const int32_t third = Value(view, 2);
        switch ((static_cast<uint32_t>(third) >> 27) & 3) {
        case 0: return QStringLiteral("GS1 Databar (RSS-14)");
        case 1: return QStringLiteral("GS1 Databar (RSS) Limited");
        case 2: return QStringLiteral("GS1 Databar (RSS) Expanded");
        default:
            return Format(QStringLiteral("GS1 Databar (RSS): unknown finder type %x (%d elements)"), {third, elements - 1});
        }
    }
    case SYMB_MSI:
        return QStringLiteral("MSI Plessey");
    case SYMB_C93:
        return QStringLiteral("Code 93");
    default:
        return Format(QStringLiteral("Unknown symbology (%d)"), {symbology});
    }
}

double GetMagnification(const scan_analysis *view, bool gs1)
{
    const double x = XDimension(view);
    // Percent of the nominal: an X dimension equal to the EAN nominal gives 100, half of it gives
    // 50.
    if (Symbology(view) == SYMB_EAN)
        return x * 100 / gs1x::kEanNominal;
    if (IsItf14(view, gs1) || IsGs1128(view))
        return x * 100 / gs1x::kGeneralLargest;
    return 0;
}

bool MagnificationOK(const scan_analysis *view, bool gs1)
{
    // In single precision like the stored X dimension, so that a value
    // stored as the limit itself passes.
    const float x = XDimension(view);
    // Both limits are inclusive; the ITF-14 and GS1-128 bounds pass through AtLeast and AtMost
    // before the cast.
    auto within = [x](float low, float high) { return x >= low && x <= high; };
    using namespace gs1x;
    if (Symbology(view) == SYMB_EAN)
        return within(static_cast<float>(kEanSmallest), static_cast<float>(kEanLargest));
    if (IsItf14(view, gs1))
        return within(static_cast<float>(AtLeast(kGeneralSmallest)), static_cast<float>(AtMost(kGeneralLargest)));
    if (IsGs1128(view))
        return within(static_cast<float>(AtLeast(kGs1128Smallest)), static_cast<float>(AtMost(kGeneralLargest)));
    return true;
}

bool LightMarginOK(const polyscan *store)
{
    return MarginsOK(store, true, true);
}

bool AllLeftMarginsOK(const polyscan *store)
{
    return MarginsOK(store, true, false);
}

bool AllRightMarginsOK(const polyscan *store)
{
    return MarginsOK(store, false, true);
}

double WorstLeftMargin(const polyscan *store)
{
    return WorstMargin(store, 0);
}

double WorstRightMargin(const polyscan *store)
{
    return WorstMargin(store, 1);
}

QString ANSIGradeLetter(float grade)
{
    // The thresholds are float literals like the grade, so a grade of 1.45f is C and 1.449f is D.
    if (grade < 0.45f)
        return QStringLiteral("F");
    if (grade < 1.45f)
        return QStringLiteral("D");
    if (grade < 2.45f)
        return QStringLiteral("C");
    if (grade < 3.45f)
        return QStringLiteral("B");
    return QStringLiteral("A");
}

QString WavelengthText(int wavelength)
{
    if (wavelength == 0)
        return QStringLiteral("Unknown");
    if (wavelength == 0xFFFF || wavelength == -1)
        return QStringLiteral("Transmitted light mode");
    return QString::number(wavelength);
}

QString PolarityText(uint32_t errors)
{
    return (errors & DECODE_ERR_NEGATIVE_IMAGE) ? QStringLiteral("Negative") : QStringLiteral("Positive");
}

QString FormatTradDeviations(const element_item &record, int symbology, std::span<const uint16_t> widths,
                             double sizeFactor)
{
    const QString pattern = QLatin1String(kDeviationPattern);
    // At most advance widths are read; width() gives output units and raw() the stored 1/32-sample
    // values, both 0 past the span.
    const int total = std::min<int>(record.advance, static_cast<int>(widths.size()));
    const int own = std::min<int>(record.element_count, record.advance);
    auto width = [&](int i) { return i < total ? widths[static_cast<size_t>(i)] * sizeFactor / 32 : 0.0; };
    auto raw = [&](int i) { return i < total ? static_cast<double>(widths[static_cast<size_t>(i)]) : 0.0; };
    const uint32_t bits = static_cast<uint32_t>(record.pattern);
    QString text;

    if (TwoWidth(symbology)) {
        // One pattern bit per own element, most significant first: of 9 own elements, element i
        // uses bit 8 - i; a set bit means wide, whose nominal is the narrow width times the ratio.
        const double narrow = record.module_width * sizeFactor / 32;
        for (int i = 0; i < own; ++i) {
            const bool wide = (bits >> (own - 1 - i)) & 1u;
            const double nominal = wide ? narrow * record.ratio : narrow;
            text += FormatFloat(pattern, width(i) - nominal);
        }
        // Elements after the character's own ones are shown as their raw width in narrow widths,
        // not as deviations.
        for (int i = own; i < record.advance; ++i)
            text += FormatFloat(QStringLiteral(" [0.0]"), raw(i) / record.module_width);
        return text;
    }

    if (Modular(symbology)) {
        // Runs of equal module bits from bit 0 are the elements from the
        // character's last one backwards.
        struct Run {
            int modules;
            bool set;
        };
        std::vector<Run> runs;
        // Clamped to the 32 bits of the pattern word.
        const int modules = std::clamp<int>(record.modules, 0, 32);
        for (int m = 0; m < modules;) {
            const bool set = (bits >> m) & 1u;
            int length = 1;
            while (m + length < modules && (((bits >> (m + length)) & 1u) != 0) == set)
                ++length;
            // Example: bits 0b0001101 over 7 modules give runs of 1 set, 1 clear, 2 set and 3
            // clear; reversed, the elements are 3, 2, 1 and 1 modules wide.
            runs.push_back({length, set});
            m += length;
        }
        std::reverse(runs.begin(), runs.end());

        const double correction = symbology == SYMB_EAN ? EanCorrection(record.value) : 0.0;
        const double moduleWidth = record.module_width * sizeFactor / 32;
        // For EAN, five blanks, one " +000" column wide, go in front when bit 0 of the pattern and
        // the advance differ in parity.
        if (symbology == SYMB_EAN && (bits & 1u) != (static_cast<uint32_t>(record.advance) & 1u))
            text += QStringLiteral("     ");
        const int before = record.advance - own;
        // Here the extra elements come before the own ones, which then read their widths from
        // index before onwards.
        for (int i = 0; i < before; ++i)
            text += FormatFloat(QStringLiteral("[0.0]"), raw(i) / record.module_width);
        for (int j = 0; j < own; ++j) {
            double nominal = 0;
            if (j < static_cast<int>(runs.size())) {
                const Run &run = runs[static_cast<size_t>(j)];
                // Dark runs widen by the correction and light runs narrow by it; an element
                // without a run has nominal 0, so its deviation is its full width.
                const double c = run.set ? correction : -correction;
                nominal = (run.modules + c) * moduleWidth;
            }
            text += FormatFloat(pattern, width(before + j) - nominal);
        }
        return text;
    }
    return text;
}
