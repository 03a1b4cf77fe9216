// Pharmacodes that libzint encodes, printed in each code type's nominal
// widths, read by the simulated reader and decoded by Tovrin's edge finder
// and decoder: the value read must be the value encoded, in both reading
// directions and both polarities, and a code Tovrin must not accept shows
// no value at all.
#include <gtest/gtest.h>

#include "pharmacode.h"
#include "tovrin_fixture.h"

namespace {

struct CodeTypeCase {
    int codeType;
    const char *name;
    double xUm;   // narrow bar; wide 3 X, space 2 X as libzint prints them
    int pitchNm;  // the reader's sample size
    double quietModules;
    int minMargin;  // the setting; the quiet zone must exceed it
};

const CodeTypeCase kCodeTypes[] = {
    {pharma::kStandard, "Standard", 500, 20000, 12, 3000},
    {pharma::kMinicode, "Minicode", 1000.0 / 3, 20000, 18, 3000},
    {pharma::kBoxCode, "BoxCode", 1000, 25000, 6, 3000},
    {pharma::kMicrocode, "Microcode", 200, 20000, 12.5, 2000},
};

const int kValues[] = {3, 4, 5, 6, 1234, 65535, 131070};

class PharmacodeOracle : public TovrinFolders,
                         public ::testing::WithParamInterface<std::tuple<CodeTypeCase, int, bool, bool>> {};

TEST_P(PharmacodeOracle, ReadsTheEncodedValue)
{
    const auto [type, value, reversed, negative] = GetParam();
    QByteArray ini = QStringLiteral("Data=%1\nXDim=%2\nQuietLeft=%3\nQuietRight=%3\nSizeOfSample=%4\n"
                                    "NumOfSamples=4096\nDirection=%5\nNoise=0.01\nSeed=%6\n")
                         .arg(value)
                         .arg(type.xUm, 0, 'f', 4)
                         .arg(type.quietModules)
                         .arg(type.pitchNm)
                         .arg(reversed ? "reverse" : "forward")
                         .arg(value % 97 + 1)
                         .toLatin1();
    // A negative code: light bars cut out of a dark field on a light box.
    if (negative)
        ini += "Negative=1\nSurround=0.88\n";
    SimulatedPharmaReader reader(Path(QStringLiteral("Reader.ini")), ini);
    ASSERT_TRUE(reader.Start()) << reader.messages.join(u'\n').toStdString();

    TTovrinSettings settings(Path(QStringLiteral("Tovrin.ini")));
    settings.Values.CodeType = type.codeType;
    settings.Values.MinMargin = type.minMargin;
    settings.Values.DecodeNegatives = negative;
    // Codes of two bars (3 to 6) are shorter than the default shortest code.
    settings.Values.ShortestCode = value <= 6 ? 2 : 3;
    TTovrinScan scan;
    ASSERT_TRUE(reader.Scan(scan, settings));

    ASSERT_TRUE(scan.HasCode(settings.Values.ShortestCode)) << scan.decode.status.toStdString();
    EXPECT_EQ(scan.decode.status, QStringLiteral("Decoded!"));
    // Read backwards, the code's own value is the inverse read.
    EXPECT_EQ(reversed ? scan.InverseValue() : scan.StandardValue(), value);
    // The measured bars lie within the code type's limits.
    if (scan.averages.narrow > 0) {
        EXPECT_EQ(pharma::LimitStateOf(pharma::kNarrow, type.codeType, scan.averages.narrow),
                  pharma::LimitState::Inside)
            << scan.averages.narrow;
    }
    if (scan.averages.wide > 0) {
        EXPECT_EQ(pharma::LimitStateOf(pharma::kWide, type.codeType, scan.averages.wide), pharma::LimitState::Inside)
            << scan.averages.wide;
    }
    EXPECT_EQ(pharma::LimitStateOf(pharma::kSpace, type.codeType, scan.averages.space), pharma::LimitState::Inside)
        << scan.averages.space;
}

INSTANTIATE_TEST_SUITE_P(Values, PharmacodeOracle,
                         ::testing::Combine(::testing::ValuesIn(kCodeTypes), ::testing::ValuesIn(kValues),
                                            ::testing::Bool(), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                    + std::to_string(std::get<1>(info.param))
                                    + (std::get<2>(info.param) ? "_reverse" : "_forward")
                                    + (std::get<3>(info.param) ? "_negative" : "_positive");
                         });

class PharmacodeRefusals : public TovrinFolders {
protected:
    TTovrinScan Read(const QByteArray &ini, const TTovrinSettings &settings)
    {
        SimulatedPharmaReader reader(Path(QStringLiteral("Reader.ini")), ini);
        TTovrinScan scan;
        EXPECT_TRUE(reader.Start());
        EXPECT_TRUE(reader.Scan(scan, settings));
        return scan;
    }
};

TEST_F(PharmacodeRefusals, ScansThatMustShowNoValue)
{
    struct Case {
        const char *name;
        QByteArray ini;
        int shortestCode;
        bool decodeNegatives;
        int maxBar;
        const char *status;
    };
    const Case cases[] = {
        // Two bars are fewer than the shortest code of three.
        {"two bars, shortest code 3", "Data=5\nXDim=500\n", 3, false, 4500, "Decode Failed: Code too short"},
        // A negative code read as a positive one finds no margin to start at.
        {"negative without Decode Negatives", "Data=1234\nXDim=500\nNegative=1\nSurround=0.88\n", 3, false, 4500,
         nullptr},
        // Ink spread fills the spaces below the minimum. The decoder searches
        // on after a rejection and reports its last state: a margin running
        // to the scan's end starts nothing, so the rejection shows ...
        {"spaces filled in", "Data=1234\nXDim=500\nBarGain=700\nSurround=-1\n", 3, false, 4500,
         "Decode Failed: Space smaller than minimum"},
        // ... while the reader's own scans end the end margin, which starts a
        // code that the scan's end cuts short.
        {"spaces filled in, the margins ended", "Data=1234\nXDim=500\nBarGain=700\n", 3, false, 4500,
         "Decode Failed: Code too short"},
        // Wide bars above the largest bar leave the code.
        {"bars above the maximum", "Data=1234\nXDim=500\nSurround=-1\n", 3, false, 1000,
         "Decode Failed: Bar size greater than maximum"},
        {"bars above the maximum, the margins ended", "Data=1234\nXDim=500\n", 3, false, 1000,
         "Decode Failed: Code too short"},
    };
    for (const Case &c : cases) {
        TTovrinSettings settings(Path(QStringLiteral("Tovrin.ini")));
        settings.Values.ShortestCode = c.shortestCode;
        settings.Values.DecodeNegatives = c.decodeNegatives;
        settings.Values.MaxBar = c.maxBar;
        const TTovrinScan scan = Read(c.ini, settings);
        EXPECT_FALSE(scan.HasCode(c.shortestCode)) << c.name << ": " << scan.StandardValue();
        if (c.status) {
            EXPECT_EQ(scan.decode.status, QString::fromLatin1(c.status)) << c.name;
        }
    }
}

// A code's stop is its end margin completed by an edge within the scan.
// The simulated reader's scans see the carton's print beyond the margins
// and decode with their stop, read either way; where the margin runs to the
// scan's end it has no second edge, and the code read so far shows as
// "Decoded, but no stop found!" with an empty last record that fails the
// structure check.
TEST_F(PharmacodeRefusals, OnlyAMarginEndedWithinTheScanIsTheStop)
{
    struct Case {
        const char *name;
        QByteArray ini;
        bool reversed;
        const char *status;
        const char *structure;
    };
    const Case cases[] = {
        {"the reader's own scan", "Data=1234\n", false, "Decoded!", ""},
        {"read backwards", "Data=1234\nDirection=reverse\n", true, "Decoded!", ""},
        {"a margin running to the scan's end", "Data=1234\nSurround=-1\n", false, "Decoded, but no stop found!",
         "Narrow coloured bar. "},
    };
    for (const Case &c : cases) {
        TTovrinSettings settings(Path(QStringLiteral("Tovrin.ini")));
        TTovrinScan scan = Read(c.ini, settings);
        ASSERT_TRUE(scan.HasCode(3)) << c.name << ": " << scan.decode.status.toStdString();
        EXPECT_EQ(scan.decode.status, QString::fromLatin1(c.status)) << c.name;
        EXPECT_EQ(c.reversed ? scan.InverseValue() : scan.StandardValue(), 1234) << c.name;
        const pharma::BarRecord &last = scan.decode.records.back();
        EXPECT_EQ(last.type == pharma::kMargin, scan.decode.stopFound) << c.name;
        EXPECT_EQ(last.width == 0, !scan.decode.stopFound) << c.name;
        QString messages;
        pharma::StructureCheck(scan.decode, scan.averages, 3, messages, QString());
        EXPECT_EQ(messages, QString::fromLatin1(c.structure)) << c.name;
    }
}

}  // namespace
