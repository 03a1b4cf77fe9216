// The edge finder, the classification of elements, the averages with the
// wide spaces of coloured bars, and the structure check, on elements and
// records made by hand where the Pharmacode oracle cannot reach: the
// fraction of an edge, a drifting margin, each rejection of the decoder.
#include <gtest/gtest.h>

#include <QApplication>

#include "pharmacode.h"
#include "qt_test_app.h"

using namespace pharma;

namespace {

reader_record Reader(int sampleNm = 10000)
{
    reader_record r{};
    r.SizeOfSample = sampleNm;
    r.calmin = 24 * 256;
    r.calmax = 224 * 256;
    return r;
}

// Elements of the given widths (um) at 10 um a sample, alternating light
// (level 200) and dark (30) from a light first element; the last one is
// the element in progress when `open` is set.
DigitisedScan Elements(const std::vector<double> &um, bool open = true, bool firstLight = true)
{
    DigitisedScan s;
    for (size_t i = 0; i < um.size(); ++i) {
        const bool light = (i % 2 == 0) == firstLight;
        s.elements.push_back({static_cast<int32_t>(um[i] / 10 * 32), static_cast<uint8_t>(light ? 200 : 30)});
    }
    s.completed = static_cast<int>(um.size()) - (open ? 1 : 0);
    if (!open)
        s.elements.push_back({0, 0});
    return s;
}

TEST(EdgeFinder, FindsEdgesWithTheirFractionAndKeepsTheElementInProgress)
{
    std::vector<uint8_t> samples(30, 200);
    std::fill(samples.begin() + 10, samples.begin() + 20, 40);
    const DigitisedScan s = DigitiseScan(samples.data(), 30, 1000, {40, 40});
    ASSERT_EQ(s.completed, 2);
    // The falling edge crosses 160 a quarter of the way from 200 to 40:
    // eight of 32 parts of sample 10 belong to the light element.
    EXPECT_EQ(s.elements[0].width, 9 * 32 + 8);
    EXPECT_EQ(s.elements[0].level, 200);
    EXPECT_EQ(s.elements[1].width, 24 + 9 * 32 + 8);
    EXPECT_EQ(s.elements[1].level, 40);
    // The light element the samples ended in.
    EXPECT_EQ(s.elements[2].width, 24 + 9 * 32);
    EXPECT_EQ(s.elements[2].level, 200);
}

TEST(EdgeFinder, AnEdgeRoundedOntoTheLaterSampleLeavesTheNextElementAWidth)
{
    // Falling 99 below 200, crossing 101 between 200 and 100: 31.68 parts.
    const uint8_t samples[] = {200, 200, 200, 100, 100, 100};
    const DigitisedScan s = DigitiseScan(samples, 6, 1000, {40, 99});
    ASSERT_EQ(s.completed, 1);
    EXPECT_EQ(s.elements[0].width, 2 * 32 + 31);
    EXPECT_EQ(s.elements[1].width, 1 + 2 * 32);
    for (int i = 0; i <= s.completed; ++i)
        EXPECT_GT(s.elements[static_cast<size_t>(i)].width, 0);
}

TEST(EdgeFinder, TheTrackedLevelFollowsALightMarginThatFadesSlowly)
{
    // Light fading from 200 to 100 over 300 samples: no bar in it.
    std::vector<uint8_t> samples;
    for (int i = 0; i < 300; ++i)
        samples.push_back(static_cast<uint8_t>(200 - i / 3));
    EXPECT_EQ(DigitiseScan(samples.data(), 300, 50, {40, 40}).completed, 0);
    // Without the drift the fade reads as a falling edge.
    EXPECT_EQ(DigitiseScan(samples.data(), 300, 100000, {40, 40}).completed, 1);
}

TEST(Decoder, ClassifiesAndRejectsAsTheLimitsSay)
{
    struct Case {
        const char *name;
        std::vector<double> um;  // light first; the last element is in progress (never read)
        DecodeSettings settings;
        const char *status;
        int codeLength;
        QString bits;  // Standard Read bit string
    };
    DecodeSettings standard;
    DecodeSettings negatives;
    negatives.decodeNegatives = true;
    DecodeSettings shortest2;
    shortest2.shortestCode = 2;
    const Case cases[] = {
        {"clean code with its stop", {6000, 1500, 1000, 500, 1000, 1500, 6000, 2000}, standard, "Decoded!", 6, "101"},
        {"narrow bars of 1800 um are wide",
         {6000, 1800, 1000, 1800, 1000, 1800, 6000, 2000},
         standard,
         "Decoded!",
         6,
         "111"},
        {"a scan ending inside its end margin has no stop",
         {6000, 1500, 1000, 500, 1000, 1500, 6000},
         standard,
         "Decoded, but no stop found!",
         6,
         "101"},
        {"the end margin narrower than MinMargin is no stop",
         {6000, 1500, 1000, 500, 1000, 1500, 2000},
         standard,
         "Decoded, but no stop found!",
         6,
         "101"},
        {"a bar above MaxBar leaves the code",
         {6000, 1500, 1000, 4600, 1000, 1500, 6000},
         standard,
         "Decode Failed: Bar size greater than maximum",
         0,
         ""},
        {"a space below MinSpace leaves the code",
         {6000, 1500, 400, 500, 1000, 1500, 6000},
         standard,
         "Decode Failed: Space smaller than minimum",
         0,
         ""},
        {"an early margin starts the code anew",
         {6000, 1500, 4000, 500, 1000, 1500, 1000, 500, 6000, 2000},
         standard,
         "Decoded!",
         6,
         "010"},
        {"a margin after two bars with shortest code 3",
         {6000, 1500, 1000, 500, 6000, 500, 1000},
         standard,
         "Decode Failed: Code too short",
         2,
         ""},
        {"two bars with shortest code 2", {6000, 1500, 1000, 500, 6000, 2000}, shortest2, "Decoded!", 4, "10"},
        {"fewer elements than the shortest code", {6000, 1500, 1000}, standard, "", 0, ""},
        {"a scan ending in a bar keeps no part of it",
         {6000, 1500, 1000, 500, 1000, 1500, 1000, 500},
         standard,
         "Decoded, but no stop found!",
         7,
         "101"},
    };
    for (const Case &c : cases) {
        Decode d = DecodeElements(Elements(c.um), Reader(), c.settings);
        EXPECT_EQ(d.status, QString::fromLatin1(c.status)) << c.name;
        EXPECT_EQ(d.codeLength, c.codeLength) << c.name;
        ASSERT_EQ(d.records.size(), static_cast<size_t>(d.codeLength) + 1) << c.name;
        if (d.Decoded(c.settings.shortestCode)) {
            EXPECT_EQ(BitString(BarBits(d), false), c.bits) << c.name;
            // The last record: the end margin, or the empty slot of a code
            // without its stop.
            const BarRecord &last = d.records.back();
            EXPECT_EQ(d.stopFound, last.type == kMargin) << c.name;
            if (!d.stopFound) {
                EXPECT_EQ(last.type, kNarrow) << c.name;
                EXPECT_EQ(last.width, 0) << c.name;
                EXPECT_EQ(last.reflectance, 0) << c.name;
            }
        } else {
            EXPECT_TRUE(c.bits.isEmpty()) << c.name;
        }
    }
    // Light bars cut out of a dark field on a light box read the same with
    // Decode Negatives, and as no code without it.
    const std::vector<double> code = {9000, 6000, 1500, 1000, 500, 1000, 1500, 6000, 9000};
    Decode negative = DecodeElements(Elements(code, false), Reader(), negatives);
    EXPECT_EQ(negative.status, QStringLiteral("Decoded!"));
    EXPECT_EQ(BitString(BarBits(negative), false), QStringLiteral("101"));
    EXPECT_FALSE(DecodeElements(Elements(code, false), Reader(), standard).Decoded(3));
}

TEST(Decoder, AReaderWithoutSampleSizeDecodesNothing)
{
    const Decode d = DecodeElements(Elements({6000, 1500, 1000, 500, 1000, 1500, 6000}), Reader(0), {});
    EXPECT_EQ(d.codeLength, 0);
    EXPECT_TRUE(d.status.startsWith(QStringLiteral("Decode Failed: ")));
}

TEST(Decoder, ValuesReadBothWays)
{
    EXPECT_EQ(PharmacodeValue({1, 0}, false), 5);
    EXPECT_EQ(PharmacodeValue({1, 0}, true), 4);
    EXPECT_EQ(PharmacodeValue({0, 0}, false), 3);
    EXPECT_EQ(PharmacodeValue(std::vector<int>(16, 1), false), 131070);
    EXPECT_EQ(BitString({1, 1, 0}, false), QStringLiteral("110"));
    EXPECT_EQ(BitString({1, 1, 0}, true), QStringLiteral("011"));
    EXPECT_EQ(ValueText(131070), QStringLiteral("131070"));
}

// Records of a code with its stop; M margin, N narrow, W wide, S space
// (width given).
Decode Records(const std::vector<std::pair<char, double>> &elements, bool stop = true)
{
    Decode d;
    for (const auto &[kind, width] : elements) {
        BarRecord r;
        r.width = width;
        r.type = kind == 'M' ? kMargin : kind == 'W' ? kWide : kind == 'N' ? kNarrow : kSpace;
        d.records.push_back(r);
    }
    if (!stop)
        d.records.push_back(BarRecord{});
    d.codeLength = static_cast<int>(d.records.size()) - 1;
    d.stopFound = stop;
    return d;
}

TEST(Averages, WideSpacesOfColouredBars)
{
    struct Case {
        const char *name;
        std::vector<std::pair<char, double>> code;
        DecodeSettings settings;
        int count;
        double wideSpace;
    };
    DecodeSettings automatic;
    DecodeSettings narrowAllowed;
    narrowAllowed.allowColouredNarrow = true;
    DecodeSettings widerNarrowSpace;
    widerNarrowSpace.allowWiderNarrowSpace = true;
    DecodeSettings oneAuto;
    oneAuto.maxAutoWide = 1;
    oneAuto.allowWiderNarrowSpace = true;
    DecodeSettings manual;
    manual.automatic = false;
    manual.colouredBarCount = 2;
    DecodeSettings box;
    box.codeType = kBoxCode;
    const std::vector<std::pair<char, double>> twoWide = {
        {'M', 6000}, {'W', 1500}, {'S', 1000}, {'N', 500},  {'S', 1000}, {'N', 500}, {'S', 1000},
        {'W', 1500}, {'S', 1500}, {'W', 1500}, {'S', 1500}, {'W', 1500}, {'M', 6000}};
    auto withNarrowAtEnd = twoWide;
    withNarrowAtEnd[9] = {'N', 500};  // the bar after the first wide space from the end but one
    auto earlyWideSpace = twoWide;
    earlyWideSpace[2] = {'S', 1300};  // wider than the average space, narrower than the wide spaces
    auto thinWide = twoWide;
    thinWide[8] = {'S', 1100};
    thinWide[10] = {'S', 1100};
    const Case cases[] = {
        {"two wide spaces before wide bars", twoWide, automatic, 2, 1500},
        // ... and the wide space left uncounted, wider than the average
        // space, cancels the one counted.
        {"a narrow bar after a wide space stops the count", withNarrowAtEnd, automatic, 0, 0},
        {"Allow Coloured Narrow counts it", withNarrowAtEnd, narrowAllowed, 2, 1500},
        {"an earlier wide space cancels them", earlyWideSpace, automatic, 0, 0},
        {"Allow Wider Narrow Space keeps them", earlyWideSpace, widerNarrowSpace, 2, 1500},
        {"wide spaces below the minimum wide space are none", thinWide, automatic, 0, 0},
        {"Max. Auto Wide Spaces bounds the count", twoWide, oneAuto, 1, 1500},
        {"the Count setting without Automatic", twoWide, manual, 2, 1500},
        {"Box Code has no automatic wide spaces", twoWide, box, 0, 0},
    };
    for (const Case &c : cases) {
        Decode d = Records(c.code);
        const Averages a = MeasureAverages(d, c.settings);
        EXPECT_EQ(a.wideSpaceCount, c.count) << c.name;
        EXPECT_DOUBLE_EQ(a.wideSpace, c.wideSpace) << c.name;
        for (int k = 1; k <= 3; ++k) {
            const int type = d.records[static_cast<size_t>(d.codeLength - 2 * k)].type;
            EXPECT_EQ(type, k <= c.count ? kWideSpace : kSpace) << c.name << " space " << k << " from the end";
        }
    }
}

TEST(Averages, MeasureWidthsAndBarGain)
{
    Decode d = Records({{'M', 6000}, {'W', 1600}, {'S', 900}, {'N', 550}, {'S', 1100}, {'W', 1400}, {'M', 6000}});
    const Averages a = MeasureAverages(d, {});
    EXPECT_DOUBLE_EQ(a.wide, 1500);
    EXPECT_DOUBLE_EQ(a.narrow, 550);
    EXPECT_DOUBLE_EQ(a.space, 1000);
    EXPECT_NEAR(a.barGain, (100 + 50 - 100) / 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(d.records[3].nominal, 500);
    EXPECT_DOUBLE_EQ(d.records[6].nominal, 6000);
}

TEST(Averages, TheEmptyLastRecordOfACodeWithoutStopCountsAsANarrowBarOfWidthZero)
{
    // A code whose scan ended inside its end margin: the code may go on
    // beyond the scan, and its measures and structure do not pass as sound.
    Decode d = Records({{'M', 6000}, {'W', 1500}, {'S', 1000}, {'N', 500}, {'S', 1000}, {'W', 1500}}, false);
    const Averages a = MeasureAverages(d, {});
    EXPECT_DOUBLE_EQ(a.narrow, 250);
    EXPECT_DOUBLE_EQ(a.wide, 1500);
    EXPECT_DOUBLE_EQ(a.barGain, -500 / 4.0);
    EXPECT_DOUBLE_EQ(d.records.back().nominal, 500);
    QString messages;
    EXPECT_FALSE(StructureCheck(d, a, 3, messages, QString()));
    EXPECT_EQ(messages, QStringLiteral("Narrow coloured bar. "));
}

TEST(Structure, Messages)
{
    struct Case {
        const char *name;
        std::vector<std::pair<char, double>> code;
        int wideSpaceCount;
        const char *messages;
    };
    const Case cases[] = {
        {"a sound code",
         {{'M', 6000}, {'W', 1500}, {'S', 1000}, {'N', 500}, {'S', 1000}, {'W', 1500}, {'M', 6000}},
         0,
         ""},
        {"no wide bar",
         {{'M', 6000}, {'N', 500}, {'S', 1000}, {'N', 500}, {'S', 1000}, {'N', 500}, {'M', 6000}},
         0,
         "No wide bar found. "},
        {"no narrow bar and too few bars",
         {{'M', 6000}, {'W', 1500}, {'S', 1000}, {'W', 1500}, {'M', 6000}},
         0,
         "No narrow bar found. <br>Not enough bars. "},
        {"a narrow coloured bar",
         {{'M', 6000}, {'W', 1500}, {'S', 1000}, {'N', 500}, {'S', 1500}, {'N', 500}, {'M', 6000}},
         1,
         "Narrow coloured bar. "},
        {"four wide spaces",
         {{'M', 6000},
          {'N', 500},
          {'S', 1500},
          {'W', 1500},
          {'S', 1500},
          {'W', 1500},
          {'S', 1500},
          {'W', 1500},
          {'S', 1500},
          {'W', 1500},
          {'M', 6000}},
         4,
         "Too many wide spaces. "},
    };
    for (const Case &c : cases) {
        const Decode d = Records(c.code);
        Averages a;
        a.wideSpaceCount = c.wideSpaceCount;
        QString messages;
        EXPECT_EQ(StructureCheck(d, a, 3, messages, QStringLiteral("<br>")), QString(c.messages).isEmpty()) << c.name;
        EXPECT_EQ(messages, QString::fromLatin1(c.messages)) << c.name;
    }
}

TEST(Limits, ColoursAndReflectance)
{
    EXPECT_EQ(LimitStateOf(kNarrow, kStandard, 0), LimitState::None);
    EXPECT_EQ(LimitStateOf(kNarrow, kStandard, 399), LimitState::Outside);
    EXPECT_EQ(LimitStateOf(kNarrow, kStandard, 400), LimitState::Inside);
    EXPECT_EQ(LimitStateOf(kNarrow, kStandard, 700), LimitState::Inside);
    EXPECT_EQ(LimitStateOf(kNarrow, kStandard, 701), LimitState::Outside);
    EXPECT_EQ(LimitStateOf(kWide, kMicrocode, 1000), LimitState::Inside);
    EXPECT_EQ(LimitColour(kWide, kBoxCode, 3200), QColor(Qt::red));
    EXPECT_EQ(LimitColour(kWide, kBoxCode, 3000), QColor(Qt::green));

    reader_record r = Reader();
    EXPECT_DOUBLE_EQ(SampleReflectance(124, r), 50);
    r.calmax = r.calmin;  // an uncalibrated record gives no reflectance, not a division by zero
    EXPECT_DOUBLE_EQ(SampleReflectance(124, r), 0);
}

}  // namespace
