// Reading version-1 saved scans and the very old form from bytes that the
// test's own writer lays out field by field; the averaging, print tolerance
// and the texts the unit derives; refused files.
#include "Results.h"
#include "save_faults.h"
#include "v1samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// The records are packed: gtest takes both sides by reference, and a
// reference to a packed field may be misaligned. This passes the value.
template <typename T> T Field(T value)
{
    return value;
}

void ExpectScan(const TSingleResult &r, const v1::Scan &s, int k)
{
    SCOPED_TRACE("scan " + std::to_string(k));
    const TScanBlockA &a = r.A;
    EXPECT_EQ(Field(a.Type), s.type);
    EXPECT_EQ(CountedText(a.Decoded), s.decoded);
    EXPECT_EQ(CountedText(a.Second), s.second);
    EXPECT_EQ(Field(a.ElementCount), s.elementCount);
    EXPECT_EQ(Field(a.Ratio), s.ratio);
    EXPECT_EQ(Field(a.Magnification), s.magnification);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Field(a.Grades[i]), s.grades[i]) << "grade " << i;
    EXPECT_EQ(Field(a.Rmin), s.rmin);
    EXPECT_EQ(Field(a.Rmax), s.rmax);
    EXPECT_EQ(Field(a.Threshold), s.threshold);
    EXPECT_EQ(Field(a.SymbolContrast), s.symbolContrast);
    EXPECT_EQ(Field(a.Ecmin), s.ecmin);
    EXPECT_EQ(Field(a.Modulation), s.modulation);
    EXPECT_EQ(Field(a.Defects), s.defects);
    EXPECT_EQ(Field(a.BarGain), s.barGain);
    EXPECT_EQ(Field(a.PCS), s.pcs);
    EXPECT_EQ(Field(a.Decodability), s.decodability);
    const TScanBlockB &b = r.B;
    EXPECT_EQ(b.Forward != 0, s.forward);
    EXPECT_EQ(CountedText(b.Leading), s.leading);
    EXPECT_EQ(CountedText(b.Trailing), s.trailing);
    EXPECT_EQ(b.Check != 0, s.check);
    EXPECT_EQ(b.Decode != 0, s.decode);
    EXPECT_EQ(CountedText(b.Third), s.third);
    ASSERT_EQ(r.SampleCount, static_cast<int>(s.samples.size()));
    ASSERT_GE(r.FAnalog.size(), s.samples.size());
    EXPECT_TRUE(std::equal(s.samples.begin(), s.samples.end(), r.FAnalog.begin()));
}

std::string TempPath(const std::string &name)
{
    return ::testing::TempDir() + "transmute_" + std::to_string(getpid()) + "_" + name;
}

std::vector<uint8_t> ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Every field of both records and the header arrives as written, and the
// objects write back the very bytes the independent writer laid out.
TEST(Version1File, EveryFieldReadsAsWrittenAndWritesBackByteForByte)
{
    const v1::File f = v1::TwoScans();
    const std::vector<uint8_t> bytes = v1::Version1(f);
    TAllResults results;
    ASSERT_TRUE(results.LoadFromBytes(bytes, "two.scn", true)) << results.LastError;
    EXPECT_FALSE(results.VeryOld);

    const THeaderBlock &h = results.Header;
    EXPECT_EQ(Field(h.Date), f.date);
    EXPECT_EQ(Field(h.SerialNumber), f.serialNumber);
    EXPECT_EQ(Field(h.FirmwareVers), f.firmwareVers);
    EXPECT_EQ(Field(h.ProgChecksum), f.progChecksum);
    EXPECT_EQ(Field(h.BootCheckSum), f.bootCheckSum);
    EXPECT_EQ(Field(h.Resolution), f.resolution);
    EXPECT_EQ(Field(h.Wavelength), f.wavelength);
    EXPECT_EQ(Field(h.SizeOfSample), f.sizeOfSample);
    EXPECT_EQ(Field(h.NumOfSamples), f.numOfSamples);
    EXPECT_EQ(Field(h.ReaderType), f.readerType);
    EXPECT_EQ(Field(h.MotivePower), f.motivePower);
    EXPECT_EQ(Field(h.calmin), f.calmin);
    EXPECT_EQ(Field(h.calmax), f.calmax);
    EXPECT_EQ(CountedText(h.Lookup), f.lookup);
    EXPECT_EQ(CountedText(h.JobReference), f.jobReference);
    EXPECT_EQ(Field(h.Limit), f.limit);
    EXPECT_EQ(Field(h.Count), 2);
    EXPECT_EQ(results.SoftwareVersion(), "1.42");
    ExpectScan(results.Scans[0], f.scans[0], 1);
    ExpectScan(results.Scans[1], f.scans[1], 2);
    EXPECT_EQ(Field(results.Scans[0].A.XDimension), 330000);
    EXPECT_EQ(Field(results.Scans[0].B.admin), 1200);
    EXPECT_EQ(Field(results.Scans[1].B.admax), 62000);

    const std::string path = TempPath("written.scn");
    ASSERT_TRUE(results.SaveToFile(path)) << results.LastError;
    EXPECT_EQ(ReadBytes(path), bytes);
    std::remove(path.c_str());
}

// The version-1 writer under a failing save: the old file stays, and
// LastError says why.
TEST(Version1File, AFailedSaveKeepsTheOldFile)
{
    char pattern[] = "/tmp/transmute-save-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/written.scn";
    TAllResults results;
    ASSERT_TRUE(results.LoadFromBytes(v1::Version1(v1::TwoScans()), "two.scn", true)) << results.LastError;
    qvtest::ExpectFailedSavesKeepOldFiles({
        {"the version-1 file", path, "old file", false,
         [&](std::string &message) {
             const bool saved = results.SaveToFile(path);
             message = results.LastError;
             return saved;
         }},
    });
    std::remove(path.c_str());
    ::rmdir(pattern);
}

// The very old form's fields land where version 1 keeps them, its skipped
// fields are skipped (the writer fills them with values of their own), and
// samples beyond one piece of 2048 all arrive.
TEST(VeryOldFile, EveryFieldReadsAsWritten)
{
    v1::File f = v1::TwoScans();
    f.calmin = 111;
    f.calmax = 3999;
    f.scans[0].samples.clear();
    for (int i = 0; i < 5000; ++i)
        f.scans[0].samples.push_back(static_cast<int16_t>((i * 31) % 20000));
    f.scans[1].decoded = std::string(300, 'x'); // longer than a counted text holds
    const std::vector<uint8_t> bytes = v1::VeryOld(f);

    TAllResults results;
    std::vector<std::string> shown;
    results.ShowMessage = [&](const std::string &m) { shown.push_back(m); };
    ASSERT_TRUE(results.LoadFromBytes(bytes, "old.dat", false)) << results.LastError;
    EXPECT_TRUE(results.VeryOld);
    EXPECT_EQ(shown, std::vector<std::string>{"File \"old.dat\" is a very old format."});
    EXPECT_EQ(Field(results.Header.Count), 2);
    EXPECT_EQ(Field(results.Header.Limit), 2);
    EXPECT_EQ(Field(results.Header.calmin), 111);
    EXPECT_EQ(Field(results.Header.calmax), 3999);
    EXPECT_EQ(Field(results.Header.Date), f.date);
    EXPECT_EQ(Field(results.Header.SerialNumber), 0);
    EXPECT_EQ(results.SoftwareVersion(), "Unknown");

    f.scans[1].decoded.resize(255);
    for (int k = 0; k < 2; ++k) {
        ExpectScan(results.Scans[static_cast<std::size_t>(k)], f.scans[static_cast<std::size_t>(k)], k + 1);
        EXPECT_EQ(Field(results.Scans[static_cast<std::size_t>(k)].B.admin), 0);
        EXPECT_EQ(Field(results.Scans[static_cast<std::size_t>(k)].B.admax), 65535);
    }
    // Grown in steps of 4096 samples.
    EXPECT_EQ(results.Scans[0].FAnalog.size(), 8192u);
}

// Blocks stored longer than the reader's records drop their tails and the
// scans after them still read; a shorter block leaves the rest of its
// record zero (a header cut before its count thus names no scans).
TEST(Version1File, BlocksOfOtherLengthsReadFieldForField)
{
    v1::File f = v1::TwoScans();
    f.headerLength = 600;
    f.blockALength = 600;
    TAllResults results;
    ASSERT_TRUE(results.LoadFromBytes(v1::Version1(f), "long", true)) << results.LastError;
    ExpectScan(results.Scans[1], f.scans[1], 2);
    EXPECT_EQ(results.SoftwareVersion(), "1.42");

    f = v1::TwoScans();
    f.blockBLength = 700; // cuts the third text, admin and admax
    ASSERT_TRUE(results.LoadFromBytes(v1::Version1(f), "short b", true)) << results.LastError;
    EXPECT_EQ(CountedText(results.Scans[0].B.Leading), f.scans[0].leading);
    EXPECT_EQ(Field(results.Scans[0].B.admin), 0);
    EXPECT_EQ(Field(results.Scans[0].B.admax), 0);
    v1::Scan second = f.scans[1];
    second.third.clear();
    ExpectScan(results.Scans[1], second, 2);

    f = v1::TwoScans();
    f.headerLength = 500;
    EXPECT_FALSE(results.LoadFromBytes(v1::Version1(f), "short header", true));
    EXPECT_EQ(results.LastError, "Invalid scan count: 0");
}

// Refused files: each gives its reason, leaves no scans to convert and
// never reads past the bytes (the sanitizer build and the fuzz target watch
// that part).
TEST(Version1File, RefusedFilesSayWhy)
{
    const v1::File good = v1::TwoScans();
    auto withCount = [&](int16_t count) {
        v1::File f = good;
        f.count = count;
        return v1::Version1(f);
    };
    std::vector<uint8_t> badMagic = v1::Version1(good);
    badMagic[5] = 'q';
    std::vector<uint8_t> lengthPastEnd = v1::Version1(good);
    lengthPastEnd.resize(2 + 2 + 27 + 2 + 100);
    v1::File oldTwelve = good;
    oldTwelve.count = 12;
    v1::File oldNegative = good;
    oldNegative.scans.resize(1);
    std::vector<uint8_t> negativeSamples = v1::VeryOld(oldNegative);
    // The scan's sample count is its first word, right after the header.
    v1::PutI16(negativeSamples, 14, -5);

    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *reason;
    } cases[] = {
        {"empty", {}, "cut short"},
        {"only the first word", {0, 0}, "cut short"},
        {"count 0", withCount(0), "Invalid scan count: 0"},
        {"count 11", withCount(11), "Invalid scan count: 11"},
        {"count -3", withCount(-3), "Invalid scan count: -3"},
        {"more scans counted than held", withCount(3), "cut short"},
        {"another magic", badMagic, "not a version-1 saved scan"},
        {"header length past the end", lengthPastEnd, "cut short"},
        {"very old count 12", v1::VeryOld(oldTwelve), "would hold 12 scans, not 1 to 10"},
        {"very old negative sample count", negativeSamples, "has -5 samples"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TAllResults results;
        ASSERT_TRUE(results.LoadFromBytes(v1::Version1(good), "good", true));
        std::vector<std::string> shown;
        results.ShowMessage = [&](const std::string &m) { shown.push_back(m); };
        EXPECT_FALSE(results.LoadFromBytes(c.bytes, "bad.scn", false));
        EXPECT_NE(results.LastError.find(c.reason), std::string::npos) << results.LastError;
        EXPECT_EQ(shown, std::vector<std::string>{results.LastError});
        if (c.bytes.size() < 2 || c.bytes[0] == 0)
            EXPECT_EQ(Field(results.Header.Count), 0);
        else // a refused very old file changes nothing
            EXPECT_EQ(Field(results.Header.Count), 2);
    }
}

// Every cut of a file short of its end is refused, in both forms.
TEST(Version1File, EveryTruncationIsRefused)
{
    v1::File f = v1::TwoScans();
    f.scans[0].samples.resize(20);
    f.scans[1].samples.resize(3);
    for (const std::vector<uint8_t> &whole : {v1::Version1(f), v1::VeryOld(f)}) {
        TAllResults results;
        ASSERT_TRUE(results.LoadFromBytes(whole, "whole", true)) << results.LastError;
        for (std::size_t n = 0; n < whole.size(); ++n) {
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            ASSERT_FALSE(results.LoadFromBytes(cut, "cut", true)) << n << " of " << whole.size();
            ASSERT_NE(results.LastError.find("cut short"), std::string::npos) << n << ": " << results.LastError;
        }
    }
}

TEST(Version1File, MissingFileIsRefused)
{
    TAllResults results;
    EXPECT_FALSE(results.LoadFromFile(TempPath("missing.scn"), true));
    EXPECT_NE(results.LastError.find("could not be opened"), std::string::npos) << results.LastError;
}

// The average of the scans: truncated means, the ratio over the scans that
// have one, the bar gain rounded halves to even; one scan stands as it is.
TEST(Average, FollowsTheScans)
{
    struct Case {
        std::vector<int16_t> ratios, rminGrades, barGains;
        int16_t ratio, rminGrade, barGain;
    } cases[] = {
        {{25, 999}, {400, 400}, {12, 13}, 25, 400, 12},
        {{0, 0}, {400, 300}, {13, 14}, 0, 350, 14},
        {{25, 30, 0}, {400, 300, 300}, {-3, -4, -4}, 28, 333, -4},
        {{999}, {250}, {7}, 0, 250, 7},
        {{27}, {250}, {7}, 27, 250, 7},
    };
    for (const Case &c : cases) {
        std::array<TSingleResult, MaxScans> scans;
        const int count = static_cast<int>(c.ratios.size());
        for (int k = 0; k < count; ++k) {
            const auto i = static_cast<std::size_t>(k);
            scans[i].A.Ratio = c.ratios[i];
            scans[i].A.Grades[0] = c.rminGrades[i];
            for (int g = 1; g < 7; ++g)
                scans[i].A.Grades[g] = 400;
            scans[i].A.BarGain = c.barGains[i];
            scans[i].A.XDimension = 330000 + k;
        }
        scans[0].A.Type = 3;
        SetCountedText(scans[0].A.Decoded, "A123B");
        TOverallResult overall;
        AverageScans(overall, scans, count);
        SCOPED_TRACE(count);
        EXPECT_TRUE(overall.Averaged);
        EXPECT_EQ(Field(overall.A.Ratio), c.ratio);
        EXPECT_EQ(Field(overall.A.Grades[0]), c.rminGrade);
        EXPECT_EQ(Field(overall.A.BarGain), c.barGain);
        EXPECT_EQ(overall.ScanGrade(), c.rminGrade);
        EXPECT_EQ(Field(overall.A.XDimension), 330000 + (count - 1) / 2);
        EXPECT_EQ(Field(overall.A.Type), 3);
        EXPECT_EQ(CountedText(overall.A.Decoded), "A123B");
    }

    // No scans: the previous average stays.
    std::array<TSingleResult, MaxScans> none;
    TOverallResult overall;
    overall.A.Ratio = 31;
    AverageScans(overall, none, 0);
    EXPECT_EQ(Field(overall.A.Ratio), 31);
}

TEST(PrintTolerance, ByTypeMagnificationAndRatio)
{
    struct Case {
        uint8_t type;
        int16_t magnification, ratio;
        double tolerance;
    } cases[] = {
        {0, 100, 0, 30.5},    {0, 80, 0, 13.46},  {0, 200, 0, 38.69}, {0, 0, 0, 0},   {0, -5, 0, 0},
        {1, 100, 25, 27.16},  {1, 100, 45, 34.57}, // ratio limited to 30
        {2, 100, 25, 30.0},   {3, 100, 25, 22.5}, {4, 100, 25, 33},   {4, 50, 999, 33}, {5, 100, 25, 0},
    };
    for (const Case &c : cases) {
        TSingleResult scan;
        scan.A.Type = c.type;
        scan.A.Magnification = c.magnification;
        scan.A.Ratio = c.ratio;
        EXPECT_NEAR(PrintTolerance(scan), c.tolerance, 0.005) << int(c.type) << " " << c.magnification;
    }
}

TEST(SoftwareVersion, WithoutItsPrefix)
{
    struct Case {
        const char *stored, *version;
    } cases[] = {{"Software Version 2.3", "2.3"}, {"", "Unknown"}, {"Build 7", "Build 7"},
                 {"Software Version ", "Unknown"}};
    for (const Case &c : cases) {
        TAllResults results;
        SetCountedText(results.Header.SoftwareVersion, c.stored);
        EXPECT_EQ(results.SoftwareVersion(), c.version) << c.stored;
    }
}

TEST(Samples, GrowInPiecesAndReportBadIndexes)
{
    TAllResults results;
    std::vector<std::string> shown;
    results.ShowMessage = [&](const std::string &m) { shown.push_back(m); };
    TSingleResult *scan = results.GetScans(1);
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(results.GetSample(*scan, 0), 0);
    results.SetSample(*scan, 4096, 7);
    EXPECT_EQ(scan->FAnalog.size(), 8192u);
    EXPECT_EQ(results.GetSample(*scan, 4096), 7);
    EXPECT_EQ(results.GetSample(*scan, 8192), 0);
    EXPECT_EQ(results.GetScans(0), nullptr);
    EXPECT_EQ(results.GetScans(11), nullptr);
    EXPECT_EQ(results.GetScans(10), &results.Scans[9]);
    EXPECT_EQ(shown, (std::vector<std::string>{"FAnalog is NIL", "Error-index out of range: 8192 (max 8192)",
                                               "TAllResults.GetScans: index out of range 0",
                                               "TAllResults.GetScans: index out of range 11"}));
}
