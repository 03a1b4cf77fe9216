/*
 * Turns a reader's raw samples into a pharmacode and judges it. DigitiseScan splits the samples
 * into alternating light and dark elements, with widths in 1/32 of a sample. DecodeElements types
 * those elements as margins, bars and spaces in micrometres, from a start margin in record 0 to a
 * stop margin. MeasureAverages then fills in nominal widths, averages the widths and retypes the
 * last spaces as wide spaces. StructureCheck, BarBits and PharmacodeValue read the records after
 * that, and kLimits supplies per code type the nominal, minimum and maximum widths used for gain,
 * wide-space checks and colouring.
 */
#include "pharmacode.h"

#include "Rounding.h"

#include <QPalette>

#include <algorithm>
#include <cmath>

namespace pharma {

namespace {

// Widths (um) in the order narrow, wide, space, wide space, margin.
const Limits kLimits[kCodeTypeCount] = {
    {{500, 1500, 1000, 1500, 6000}, {400, 1300, 900, 1200, 6000}, {700, 2500, 2500, 2500, 6000}},
    {{350, 1000, 650, 1000, 6000}, {300, 900, 550, 800, 6000}, {450, 1700, 1650, 1700, 6000}},
    {{1000, 3000, 2000, 2000, 6000}, {900, 2900, 1900, 1900, 6000}, {1100, 3100, 2100, 2100, 6000}},
    {{200, 600, 400, 400, 2500}, {100, 500, 300, 300, 2500}, {300, 1000, 800, 800, 2500}},
};

bool IsBarType(int type)
{
    return type == kNarrow || type == kWide;
}

bool IsSpaceType(int type)
{
    return type == kSpace || type == kWideSpace;
}

double NominalOf(const Limits &limits, int type)
{
    // Out-of-range types give 0 rather than reading past the table.
    return type >= 0 && type < kElementTypeCount ? limits.nominal[static_cast<size_t>(type)] : 0;
}

}  // namespace

QString ElementTypeName(int type)
{
    static const char *const names[kElementTypeCount] = {"Narrow", "Wide", "Space", "Wide Space", "Margin"};
    // Empty for a type outside the table.
    return type >= 0 && type < kElementTypeCount ? QString::fromLatin1(names[type]) : QString();
}

const Limits &LimitsOf(int codeType)
{
    // Any out-of-range code type uses the Standard limits.
    return kLimits[codeType >= 0 && codeType < kCodeTypeCount ? codeType : kStandard];
}

QString CodeTypeName(int codeType)
{
    static const char *const names[kCodeTypeCount] = {"Standard", "Minicode", "Box Code", "Microcode"};
    return QString::fromLatin1(names[codeType >= 0 && codeType < kCodeTypeCount ? codeType : kStandard]);
}

DigitisedScan DigitiseScan(const uint8_t *samples, int count, int marginSamples, const DigitiserThresholds &t)
{
    DigitisedScan out;
    // count slots, at least one: an edge closes at most one element per sample after the first, so
    // cur never passes count - 1.
    out.elements.assign(static_cast<size_t>(std::max(count, 1)), Element{});
    if (count <= 0 || !samples)
        return out;
    // The first element is tracked as light; highest follows the peak of a light element and
    // lowest the trough of a dark one.
    bool light = true;
    int highest = 0, lowest = 255;
    size_t cur = 0;
    int lastEdge = 0;
    int level = samples[0];
    for (int i = 1; i < count; ++i) {
        const int previous = level;
        level = samples[i];
        // Once more than marginSamples have passed since the last edge, the tracked peak drifts 10
        // % toward the current level per sample, e.g. highest 200 at level 150 becomes 195, so a
        // long element follows a slow change in level.
        if (i - lastEdge > marginSamples) {
            if (light)
                highest = RoundHalfEven(highest * 0.9 + level * 0.1);
            else
                lowest = RoundHalfEven(lowest * 0.9 + level * 0.1);
        }
        bool edge = false;
        // A new peak raises the reference; otherwise a light element ends when the level falls
        // more than t.falling below its peak.
        if (level > highest)
            highest = level;
        else if (light && highest - level > t.falling)
            edge = true;
        if (!edge) {
            if (level < lowest) {
                lowest = level;
                out.elements[cur].width += 32;
            } else if (!light && level - lowest > t.rising) {
                edge = true;
            } else {
                out.elements[cur].width += 32;
            }
        }
        if (!edge)
            continue;
        // The threshold level the signal crossed, used to place the edge inside the last sample
        // interval.
        const int crossing = light ? highest - t.falling : lowest + t.rising;
        out.elements[cur].level = static_cast<uint8_t>(std::clamp(light ? highest : lowest, 0, 255));
        // The crossing lies between the two samples; a jump of 64 levels or
        // more can round it onto the later sample, which would leave the next
        // element without width: it stays within 0..31.
        int f = 0;
        if (level != previous)
            f = RoundHalfEven(static_cast<double>(crossing - previous) / (level - previous) * 32.0);
        f = std::clamp(f, 0, 31);
        out.elements[cur].width += f;
        ++cur;
        // The next element starts with the rest of the interval, so the two parts add up to 32.
        out.elements[cur].width = 32 - f;
        lastEdge = i;
        light = !light;
        // The new element starts with a fresh peak and trough.
        highest = 0;
        lowest = 255;
    }
    // The element in progress keeps the level its state tracked.
    out.elements[cur].level = static_cast<uint8_t>(std::clamp(light ? highest : lowest, 0, 255));
    // completed counts the elements closed by a second edge; the open last element is kept after
    // them.
    out.completed = static_cast<int>(cur);
    out.elements.resize(cur + 1);
    return out;
}

int MarginSamples(int minMarginUm, int32_t sizeOfSampleNm)
{
    // No sample size gives 0 samples rather than a division by zero.
    if (sizeOfSampleNm <= 0)
        return 0;
    // Computed in 64 bits so that a large margin cannot overflow: 6000 um at 12500 nm per sample
    // gives 6000 * 1000 / 12500 = 480 samples.
    return static_cast<int>(static_cast<int64_t>(minMarginUm) * 1000 / sizeOfSampleNm);
}

double SampleReflectance(int sample, const reader_record &reader)
{
    // Equal calibration points give 0 % instead of a division by zero.
    if (reader.calmax == reader.calmin)
        return 0;
    // The 8-bit sample is scaled by 256 to the 16-bit calibration range, then placed linearly
    // between calmin (0 %) and calmax (100 %): with 0 and 65280, sample 255 gives 100 %.
    return (sample * 256.0 - reader.calmin) * 100.0 / (static_cast<double>(reader.calmax) - reader.calmin);
}

Decode DecodeElements(const DigitisedScan &scan, const reader_record &reader, const DecodeSettings &settings)
{
    Decode d;
    // Record 0 always exists, so a failed decode still has codeLength 0 and one record.
    d.records.assign(1, BarRecord{});
    const int completed = std::min<int>(scan.completed, static_cast<int>(scan.elements.size()));
    const int shortest = std::max(settings.shortestCode, 1);
    // Too few completed elements for any code: the result is returned with no status set.
    if (completed < shortest)
        return d;
    if (reader.SizeOfSample <= 0) {
        // Without a sample size no element has a width to judge.
        d.status = QStringLiteral("Decode Failed: No sample size");
        return d;
    }
    // Only completed elements are read: the element the samples ran out in
    // has no second edge, so its width says nothing (a margin that runs to
    // the scan's end is no stop).
    const int n = completed;
    // The darker of the first two elements is a bar, unless negatives are decoded; parity then
    // fixes whether each later element is a bar or a space.
    const uint8_t second = scan.elements.size() > 1 ? scan.elements[1].level : scan.elements[0].level;
    bool firstIsBar = scan.elements[0].level < second;
    if (settings.decodeNegatives)
        firstIsBar = !firstIsBar;

    auto fail = [&d](const char *text) { d.status = QStringLiteral("Decode Failed: ") + QLatin1String(text); };
    int r = 0;
    bool inCode = false;
    for (int i = 0; i < n; ++i) {
        const Element &e = scan.elements[static_cast<size_t>(i)];
        const bool isBar = ((i % 2) == 0) == firstIsBar;
        // Width in 1/32 samples times the sample size in nm gives micrometres: 1280 at 12500 gives
        // 500.
        const double w = static_cast<double>(e.width) * reader.SizeOfSample / 32000.0;
        int type = kNarrow;
        if (inCode) {
            if (isBar) {
                if (w > settings.maxBar) {
                    fail("Bar size greater than maximum");
                    r = 0;
                    inCode = false;
                    continue;
                }
                // Bars wider than zeroThresh are wide, and the rest are narrow.
                type = w > settings.zeroThresh ? kWide : kNarrow;
            } else if (w > settings.minMargin) {
                type = kMargin;
                // A margin after fewer than 2 * shortest records is no stop; with r reset it is
                // written as record 0, and the code restarts from it.
                if (r < 2 * shortest) {
                    fail("Unexpected margin");
                    r = 0;
                } else {
                    d.stopFound = true;
                }
            } else if (w < settings.minSpace) {
                fail("Space smaller than minimum");
                r = 0;
                inCode = false;
                continue;
            } else {
                type = kSpace;
            }
        } else if (!isBar && w > settings.minMargin) {
            type = kMargin;
            inCode = true;
            r = 0;
        } else {
            continue;
        }
        if (d.records.size() < static_cast<size_t>(r) + 1)
            d.records.resize(static_cast<size_t>(r) + 1);
        BarRecord &rec = d.records[static_cast<size_t>(r)];
        rec = BarRecord{};
        rec.width = w;
        rec.type = type;
        rec.reflectance = SampleReflectance(e.level, reader);
        // The stop margin is the last record and r stays at its index, so codeLength points at it.
        if (d.stopFound)
            break;
        ++r;
        // The slot after the last element read stays empty.
        d.records.resize(static_cast<size_t>(r) + 1);
        d.records[static_cast<size_t>(r)] = BarRecord{};
    }
    // r is the index of the stop margin or of the empty slot: with shortestCode 2 it must reach 4.
    // When the code was left on a failure, r is already 0, so that failure's status stays.
    if (inCode && r >= 2 * shortest)
        d.status = d.stopFound ? QStringLiteral("Decoded!") : QStringLiteral("Decoded, but no stop found!");
    else if (r != 0)
        fail("Code too short");
    if (!inCode) {
        // A code left on a rejection shows nothing of it.
        r = 0;
        d.stopFound = false;
    }
    d.codeLength = r;
    d.records.resize(static_cast<size_t>(r) + 1);
    return d;
}

std::vector<int> BarBits(const Decode &decode)
{
    std::vector<int> bits;
    // Only records 1 to codeLength - 1, between the margins, and only bars: wide gives 1 and
    // narrow gives 0.
    for (int i = 1; i < decode.codeLength && static_cast<size_t>(i) < decode.records.size(); ++i) {
        const int type = decode.records[static_cast<size_t>(i)].type;
        if (IsBarType(type))
            bits.push_back(type == kWide ? 1 : 0);
    }
    return bits;
}

QString BitString(const std::vector<int> &bits, bool reversed)
{
    QString s;
    s.reserve(static_cast<qsizetype>(bits.size()));
    for (int b : bits)
        s += b ? u'1' : u'0';
    // Reversed reads the bits from the last bar to the first.
    if (reversed)
        std::reverse(s.begin(), s.end());
    return s;
}

double PharmacodeValue(const std::vector<int> &bits, bool inverse)
{
    const size_t n = bits.size();
    if (n == 0)
        return 0;
    // Every bar adds 2^position and a wide one adds it twice, so the value is 2^n - 1 plus the
    // weights of the wide bars. Bits {1, 0} give 3 + 2 = 5, or 3 + 1 = 4 when inverse gives the
    // first bar weight 1.
    double value = std::ldexp(1.0, static_cast<int>(n)) - 1;
    for (size_t i = 0; i < n; ++i) {
        if (bits[i])
            value += std::ldexp(1.0, static_cast<int>(inverse ? i : n - 1 - i));
    }
    return value;
}

QString ValueText(double value)
{
    // 17 significant digits keep whole values below 1e17 in plain digits, without an exponent.
    return QString::number(value, 'g', 17);
}

Averages MeasureAverages(Decode &decode, const DecodeSettings &settings)
{
    Averages a;
    const Limits &limits = LimitsOf(settings.codeType);
    const int last = decode.codeLength;
    // Makes sure record codeLength exists, so the loops up to last can index it.
    if (decode.records.size() < static_cast<size_t>(last) + 1)
        decode.records.resize(static_cast<size_t>(last) + 1);
    auto rec = [&decode](int i) -> BarRecord & { return decode.records[static_cast<size_t>(i)]; };

    double spaceSum = 0, wideSum = 0, narrowSum = 0, gainSum = 0;
    int spaces = 0, wides = 0, narrows = 0;
    for (int i = 0; i <= last; ++i) {
        BarRecord &b = rec(i);
        // Each record's nominal width is taken from the code type's limits.
        b.nominal = NominalOf(limits, b.type);
        if (IsSpaceType(b.type)) {
            spaceSum += b.width;
            ++spaces;
        } else if (IsBarType(b.type)) {
            (b.type == kWide ? wideSum : narrowSum) += b.width;
            ++(b.type == kWide ? wides : narrows);
            // Gain is the mean of width minus nominal over all bars.
            gainSum += b.width - b.nominal;
        }
    }
    a.space = spaces ? spaceSum / spaces : 0;
    a.wide = wides ? wideSum / wides : 0;
    a.narrow = narrows ? narrowSum / narrows : 0;
    a.barGain = wides + narrows ? gainSum / (wides + narrows) : 0;

    // A space record counted from the end: codeLength - 2k.
    auto spaceFromEnd = [&](int k) -> int {
        // -1 when that record is out of range or is not a space.
        const int i = last - 2 * k;
        return i >= 1 && i <= last && IsSpaceType(rec(i).type) ? i : -1;
    };
    int count = 0;
    double wideSpaceSum = 0;
    if (settings.automatic) {
        // Automatic detection runs only for code types whose wide-space nominal exceeds the space
        // nominal.
        if (limits.nominal[kWideSpace] > limits.nominal[kSpace]) {
            for (int k = 1; k <= settings.maxAutoWide; ++k) {
                const int i = spaceFromEnd(k);
                // Walks back from the end while each space is wider than the average space and the
                // bar after it is wide, unless coloured narrow bars are allowed; it takes at most
                // maxAutoWide spaces.
                if (i < 0 || rec(i).width <= a.space)
                    break;
                if (rec(i + 1).type != kWide && !settings.allowColouredNarrow)
                    break;
                ++count;
                wideSpaceSum += rec(i).width;
            }
        }
        if (count) {
            a.wideSpace = wideSpaceSum / count;
            // The wide spaces are dropped when their mean is below the wide-space minimum.
            if (a.wideSpace < limits.minimum[kWideSpace])
                count = 0;
            // They are also dropped when any space before them, in records 0 to last - 2 * count -
            // 1, is wider than the bound: for last 10 and count 1 that is records 0 to 7.
            for (int i = 0; count && i <= last - (2 * count + 1); ++i) {
                if (!IsSpaceType(rec(i).type))
                    continue;
                const double bound = settings.allowWiderNarrowSpace ? a.wideSpace : a.space;
                if (rec(i).width > bound)
                    count = 0;
            }
        }
    } else {
        // Manual mode takes colouredBarCount spaces from the end, stopping at the first record
        // that is not a space.
        for (int k = 1; k <= settings.colouredBarCount; ++k) {
            const int i = spaceFromEnd(k);
            if (i < 0)
                break;
            ++count;
            wideSpaceSum += rec(i).width;
        }
        a.wideSpace = count ? wideSpaceSum / count : 0;
    }
    if (count) {
        for (int k = 1; k <= count; ++k) {
            // With last 10 and count 2, records 8 and 6 become wide spaces.
            BarRecord &b = rec(last - 2 * k);
            b.type = kWideSpace;
            b.nominal = limits.nominal[kWideSpace];
        }
    } else {
        a.wideSpace = 0;
    }
    a.wideSpaceCount = count;

    spaceSum = 0;
    spaces = 0;
    // The space average is taken again over plain spaces only, so wide spaces no longer raise it.
    for (int i = 0; i <= last; ++i) {
        if (rec(i).type == kSpace) {
            spaceSum += rec(i).width;
            ++spaces;
        }
    }
    a.space = spaces ? spaceSum / spaces : 0;
    return a;
}

bool StructureCheck(const Decode &decode, const Averages &averages, int shortestCode, QString &messages,
                    const QString &separator)
{
    QStringList list;
    const int last = std::min<int>(decode.codeLength, static_cast<int>(decode.records.size()) - 1);
    if (averages.wideSpaceCount >= 4)
        list << QStringLiteral("Too many wide spaces. ");
    // The coloured part, from the first wide space to the end, must hold no narrow bar.
    for (int i = std::max(0, last - 2 * averages.wideSpaceCount); i <= last; ++i) {
        if (decode.records[static_cast<size_t>(i)].type == kNarrow) {
            list << QStringLiteral("Narrow coloured bar. ");
            break;
        }
    }
    int wide = 0, narrow = 0;
    for (int i = 0; i <= last; ++i) {
        const int type = decode.records[static_cast<size_t>(i)].type;
        wide += type == kWide;
        narrow += type == kNarrow;
    }
    if (!wide)
        list << QStringLiteral("No wide bar found. ");
    if (!narrow)
        list << QStringLiteral("No narrow bar found. ");
    // Bars are counted over records 0 to last; fewer than shortestCode is reported.
    if (wide + narrow < shortestCode)
        list << QStringLiteral("Not enough bars. ");
    messages = list.join(separator);
    // True only when no message was collected; messages then ends up empty.
    return list.isEmpty();
}

LimitState LimitStateOf(int type, int codeType, double value)
{
    // A value of 0 means nothing was measured, and it is neither inside nor outside.
    if (value == 0)
        return LimitState::None;
    if (type < 0 || type >= kElementTypeCount)
        return LimitState::Outside;
    const Limits &l = LimitsOf(codeType);
    const size_t t = static_cast<size_t>(type);
    // The bounds are inclusive: a value equal to the minimum or maximum is inside.
    return value < l.minimum[t] || value > l.maximum[t] ? LimitState::Outside : LimitState::Inside;
}

QColor LimitColour(int type, int codeType, double value)
{
    switch (LimitStateOf(type, codeType, value)) {
    // No measurement takes the palette's button colour, so the cell looks unmarked.
    case LimitState::None: return QPalette().color(QPalette::Button);
    case LimitState::Outside: return QColor(Qt::red);
    case LimitState::Inside: break;
    }
    return QColor(Qt::green);
}

}  // namespace pharma
