// The Reader and Tessera units: texts of reader errors, types, decode flags
// and symbology families; reading the reader record; counted texts.
#include "ReaderBindings.h"
#include "Tessera.h"
#include "reader_sim.h"
#include "save_faults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(ReaderBindings, ReaderErrorTexts)
{
    const struct {
        int code;
        const char *text;
    } cases[] = {
        {-609, "Unknown error: -609"},
        {-605, "-605: Error closing backup file"},
        {-607, "-607: Error closing backup file"},
        {-600, "-600: Error opening temporary file"},
        {-610, "-610: Error opening calibration file"},
        {-611, "Unknown error: -611"},
        {0, "Unknown error: 0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReaderErrorText(c.code), QString::fromLatin1(c.text)) << c.code;
}

TEST(ReaderBindings, ReaderTypeNames)
{
    EXPECT_EQ(ReaderTypeName(0), "Unknown");
    EXPECT_EQ(ReaderTypeName(1), "Wand");
    EXPECT_EQ(ReaderTypeName(2), "CCD");
    EXPECT_EQ(ReaderTypeName(3), "Laser");
    EXPECT_EQ(ReaderTypeName(4), "not detected");
    EXPECT_EQ(ReaderTypeName(-1), "not detected");
}

// The serial number in the reader list, the status line and the log: the
// verifier, Runwatch and Tovrin show it alike.
TEST(ReaderBindings, SerialNumbersAreFourUpperCaseDigits)
{
    EXPECT_EQ(Hex4(0), "0000");
    EXPECT_EQ(Hex4(0x2B), "002B");
    EXPECT_EQ(Hex4(0x1A2B), "1A2B");
    EXPECT_EQ(Hex4(0xFFFF), "FFFF");
    EXPECT_EQ(Hex4(0x12345), "12345");
}

TEST(TesseraBindings, DecodeFlagNames)
{
    EXPECT_EQ(DecodeFlagNames(0x80001, ", "), "Code too short, Incorrect Check Character, ");
    EXPECT_EQ(DecodeFlagNames(0, ", "), "");
    EXPECT_EQ(DecodeFlagNames(0x4, "|"), "Undefined|");
    EXPECT_EQ(DecodeFlagNames(0x80000000u, "\n"), "Unknown\n");
    EXPECT_EQ(DecodeFlagNames(0x40000000u, ";"), "Transmitted Light Mode;");
    EXPECT_EQ(DecodeFlagNames(0xFFFFFFFFu, "#").count('#'), 32);
}

TEST(TesseraBindings, SymbologyFamilyNames)
{
    EXPECT_EQ(SymbologyFamilyName(NOSYMB), "Unknown");
    EXPECT_EQ(SymbologyFamilyName(SYMB_EAN), "EAN/UPC");
    EXPECT_EQ(SymbologyFamilyName(SYMB_RSS), "GS1 Databar");
    EXPECT_EQ(SymbologyFamilyName(SYMB_PDF417), "PDF417");
    EXPECT_EQ(SymbologyFamilyName(MAXSYMB), "");
    EXPECT_EQ(SymbologyFamilyName(-2), "");
    EXPECT_EQ(SymbologyFamilyName(10), "");
}

TEST(TesseraBindings, CountedTextKeepsEveryByte)
{
    char bytes[] = {'A', '\0', 'B', 'C'};
    char_array text{4, 3, bytes, -1};
    const QString s = CountedTextToString(text);
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[0], QChar('A'));
    EXPECT_EQ(s[1], QChar(0));
    EXPECT_EQ(s[2], QChar('B'));

    // Bytes above 127 (FNC1 is 128) survive the trip back to 8 bits.
    char gs1[] = {'0', '1', static_cast<char>(0x80), static_cast<char>(0xFF)};
    const QString g = CountedTextToString(char_array{4, 4, gs1, -1});
    EXPECT_EQ(g.toLatin1(), QByteArray(gs1, 4));

    EXPECT_TRUE(CountedTextToString(char_array{0, 0, nullptr, -1}).isEmpty());
    EXPECT_TRUE(CountedTextToString(char_array{4, -1, bytes, -1}).isEmpty());
}

class ReaderRecord : public ::testing::Test {
protected:
    void TearDown() override
    {
        reader_stop();
        qv::reader_sim::clear_test_readers();
    }
    static int log(const char *) { return 0; }
};

TEST_F(ReaderRecord, CopiedWholeOrZeroed)
{
    TReaderInfo info;
    std::memset(static_cast<void *>(&info), 0xA5, sizeof info);

    // No active reader: nothing available, and no stale data left behind.
    reader_stop();
    EXPECT_FALSE(ReaderInfoAvailable());
    EXPECT_EQ(ReaderSerial(), 0);
    GetReaderInfo(info);
    const TReaderInfo zero{};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);

    qv::reader_sim::TestReader r;
    r.record.SerialNumber = 0x1A2B;
    r.record.NumOfSamples = 2048;
    std::strcpy(r.record.CertifiedBy, "Certifier");
    qv::reader_sim::set_test_readers({r});
    ASSERT_EQ(reader_activate(log, "", "", r.id, 1), 0);
    EXPECT_TRUE(ReaderInfoAvailable());
    EXPECT_EQ(ReaderSerial(), 0x1A2B);
    std::memset(static_cast<void *>(&info), 0xA5, sizeof info);
    GetReaderInfo(info);
    EXPECT_EQ(+info.SerialNumber, 0x1A2B);
    EXPECT_EQ(+info.NumOfSamples, 2048);
    EXPECT_STREQ(info.CertifiedBy, "Certifier");
    EXPECT_EQ(+info.TrailingWord, 0);
    EXPECT_EQ(info.TrailingByte, 0);

    // A reader that refuses its record.
    r.info_result = -140;
    qv::reader_sim::set_test_readers({r});
    ASSERT_EQ(reader_activate(log, "", "", r.id, 1), 0);
    EXPECT_FALSE(ReaderInfoAvailable());
    EXPECT_EQ(ReaderSerial(), 0);
    GetReaderInfo(info);
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
}

// A calibration whose file refuses it says why, after the code and its
// text: a link that another operator planted in the operators' shared
// (group-writable) folder is not followed, and a missing folder is named as
// such. A later failure of another kind keeps no reason from before.
TEST_F(ReaderRecord, AFailedCalibrationSaysWhyItsFileWasNotWritten)
{
    char shared[] = "/tmp/reader-bindings-shared-XXXXXX", home[] = "/tmp/reader-bindings-home-XXXXXX";
    ASSERT_NE(::mkdtemp(shared), nullptr);
    ASSERT_NE(::mkdtemp(home), nullptr);
    ASSERT_EQ(::chmod(shared, 02770), 0);
    const std::string victim = std::string(home) + "/.bashrc", planted = std::string(shared) + "/Calibration.LOG";
    qvtest::PutFile(victim, "export PATH\n");
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    qv::reader_sim::TestReader r;
    qv::reader_sim::set_test_readers({r});
    ASSERT_EQ(reader_activate(log, "", "", r.id, 1), 0);

    const struct {
        const char *what;
        std::string path;
        const char *text;
    } cases[] = {
        {"a link planted in the shared folder", planted,
         "-610: Error opening calibration file: a link in a folder that other users can write is not followed"},
        {"a folder that is not there", std::string(home) + "/no/such/Calibration.LOG",
         "-610: Error opening calibration file: No such file or directory"},
        {"no file named", "", "-610: Error opening calibration file: No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(reader_calib(7680, 51200, 0.03f, 0.88f, c.path.c_str(), 1, "x"), READER_ERR_CALIB_OPEN);
        EXPECT_EQ(ReaderCalibErrorText(READER_ERR_CALIB_OPEN), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(qvtest::FileBytes(victim), "export PATH\n");

    // Values without meaning: their own reason, none of the file's.
    ASSERT_EQ(reader_calib(51200, 7680, 0.03f, 0.88f, planted.c_str(), 1, "x"), READER_ERR_ARGUMENT);
    EXPECT_EQ(ReaderCalibErrorText(READER_ERR_ARGUMENT),
              ReaderErrorText(READER_ERR_ARGUMENT)
                  + QStringLiteral(": the calibration scans (rmin 51200, rmax 7680) and the card's reflectances (3 % "
                                   "and 88 %) give no calibration of reader 7E57"));

    std::remove(planted.c_str());
    std::remove(victim.c_str());
    ::rmdir(shared);
    ::rmdir(home);
}

}  // namespace
