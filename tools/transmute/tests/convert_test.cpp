// Converting version-1 files into stored scans and loading them back with
// the core's own loader: every converted field arrives; an undecoded scan
// stays a failed decode; times take the UTC offset of the scan's own date;
// a refused conversion leaves the store and writes nothing.
#include "Convert.h"
#include "Tessera.h"
#include "Transmute.h"
#include "v1samples.h"

#include <kestrel.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>

namespace {

// Central European time with its daylight saving rules, spelled out so that
// no zone database is needed.
constexpr const char *kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

void SetZone(const char *zone)
{
    setenv("TZ", zone, 1);
    tzset();
}

class Conversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetZone(kCentralEurope);
        // Loads keep the file's values: recalc 0.
        const QString settings = dir.filePath(QStringLiteral("keep.ini"));
        std::ofstream(settings.toStdString()) << "[Version]\nfileformat=4\n\n[General]\nrecalc=0\n";
        ASSERT_EQ(tessera_init(settings.toLocal8Bit().constData(), nullptr, nullptr, nullptr, nullptr), 0);
    }
    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QString Write(const char *name, const std::vector<uint8_t> &bytes) const
    {
        const QString path = Path(name);
        v1::WriteBytes(path.toStdString(), bytes);
        return path;
    }
    // Converts and loads the result into the core's store; the extra block.
    QByteArray ConvertAndLoad(const std::vector<uint8_t> &old)
    {
        const QString newPath = Path("new.scn");
        TTransmute transmute;
        EXPECT_TRUE(transmute.ConvertFiles(Write("old.scn", old), newPath, true)) << transmute.LastError.toStdString();
        tessera_clear();
        QByteArray extra(4096, '\0');
        unsigned length = 4096;
        const int loaded = tessera_load(QFile::encodeName(newPath).constData(), &length, extra.data());
        EXPECT_EQ(loaded, 0);
        extra.truncate(static_cast<qsizetype>(length));
        return extra;
    }

    QTemporaryDir dir;
};

std::string Text(const char_array &text)
{
    return std::string(text.bytes, static_cast<std::size_t>(text.length));
}

} // namespace

// Both scans, view 0, the header's reader record, time, note and the extra
// block come back from the core's loader as converted.
TEST_F(Conversion, EveryFieldArrivesThroughTheCoresLoader)
{
    const QByteArray extra = ConvertAndLoad(v1::Version1(v1::TwoScans()));
    EXPECT_EQ(extra, QByteArray("Lookup=ABC,\"Job Reference=J 12\""));

    const polyscan *store = tessera_data();
    ASSERT_EQ(store->count, 2);
    EXPECT_EQ(store->limit, 5);
    EXPECT_EQ(store->flags, POLYSCAN_FRACGRADES | POLYSCAN_FRACGRADES_CUT);
    // 09:30:15 on 14 June 2003 in central Europe was summer time: UTC+2.
    EXPECT_EQ(store->time, 1055575815u);
    EXPECT_STREQ(store->note, "1.42");

    const reader_record &reader = *store->reader;
    EXPECT_EQ(+reader.SerialNumber, 0x1A2B);
    EXPECT_EQ(+reader.FirmwareVers, 0x0304);
    EXPECT_EQ(+reader.ProgChecksum, 0x1111);
    EXPECT_EQ(+reader.BootCheckSum, 0x2222);
    EXPECT_EQ(+reader.Resolution, 150);
    EXPECT_EQ(+reader.Wavelength, 660);
    EXPECT_EQ(+reader.SizeOfSample, 8000);
    EXPECT_EQ(+reader.NumOfSamples, 2048);
    EXPECT_EQ(+reader.ReaderType, 2);
    EXPECT_EQ(+reader.MotivePower, 4);
    EXPECT_EQ(+reader.calmin, 300);
    EXPECT_EQ(+reader.calmax, 4000);
    EXPECT_EQ(+reader.admin, 1200);
    EXPECT_EQ(+reader.admax, 61000);
    // Version 1 keeps no calibration date or certificate: unknown, as a
    // stored scan without them reads.
    EXPECT_EQ(+reader.lastcal, -1);
    EXPECT_EQ(+reader.CertifiedOn, -1);
    EXPECT_STREQ(reader.CertifiedBy, "");

    // Scan 1: decoded backwards, its check character agreed (which one
    // version 1 does not keep).
    const scan_slot &first = store->slots[0];
    EXPECT_EQ(first.decode->symbology, SYMB_C128);
    EXPECT_EQ(Text(first.decode->text), "ABC-123");
    // Its trailing quiet zone failed, as the analysis marks it.
    EXPECT_EQ(first.decode->errors, DECODE_ERR_QUIET_ZONE);
    EXPECT_EQ(first.decode->dflags, DFLAG_BACKWARDS);
    EXPECT_EQ(first.decode->element_count, 43);
    EXPECT_EQ(first.decode->chars.length, 0);
    EXPECT_EQ(first.decode->checks[0].read, '?');
    EXPECT_EQ(first.decode->checks[0].computed, '?');
    EXPECT_EQ(first.decode->checks[0].source, 1u);
    EXPECT_EQ(first.decode->checks[1].read, -2);
    EXPECT_EQ(first.decode->checks[1].computed, -2);
    // 100 samples: the first is dropped.
    ASSERT_EQ(first.profile->sample_count, 99);
    for (int i = 0; i < 99; ++i)
        ASSERT_EQ(first.profile->samples[i], 1000 + 37 * (i + 1)) << i;
    EXPECT_EQ(first.elements->margins[0].required, 10);
    EXPECT_FLOAT_EQ(first.elements->margins[0].measured, 12.5f);
    EXPECT_EQ(first.elements->margins[0].status, 0);
    EXPECT_EQ(first.elements->margins[1].required, 10);
    EXPECT_FLOAT_EQ(first.elements->margins[1].measured, 3.75f);
    EXPECT_EQ(first.elements->margins[1].status, 2);
    EXPECT_EQ(first.elements->item_count, 0);
    EXPECT_EQ(first.measure->char_count, 0);
    EXPECT_EQ(first.measure->bar_count, 44);

    const scan_analysis &view = *first.view;
    EXPECT_FLOAT_EQ(view.traditional->bar_gain, -0.13f);
    EXPECT_FLOAT_EQ(view.traditional->ratio, 0);
    EXPECT_FLOAT_EQ(view.traditional->pcs, 0.93f);
    EXPECT_FLOAT_EQ(view.traditional->print_tolerance, 0.33f);
    EXPECT_FLOAT_EQ(view.traditional->x_dimension, 330);
    // Per mille of the calibrated range between admin and admax.
    EXPECT_EQ(view.decodability->rmin, 4249);
    EXPECT_EQ(view.decodability->rmax, 49757);
    EXPECT_EQ(view.decodability->symbol_contrast, 46707);
    EXPECT_EQ(view.decodability->ecmin, 31219);
    EXPECT_EQ(view.decodability->global_threshold, 26973);
    EXPECT_FLOAT_EQ(view.decodability->modulation, 0.659f);
    EXPECT_FLOAT_EQ(view.decodability->defects, 0.087f);
    EXPECT_FLOAT_EQ(view.decodability->decodability, 0.612f);
    EXPECT_FLOAT_EQ(view.decodability->narrow, 330000);
    const float grades[8] = {4.0f, 3.1f, 2.95f, 2.8f, 3.5f, 3.99f, 4.0f, 2.8f};
    const float *stored = &view.grades->rmin;
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(stored[i], grades[i], 1e-6) << "grade " << i;
    EXPECT_FLOAT_EQ(view.sample_size, 250);
    EXPECT_EQ(view.aperture, 150);

    // Scan 2: read forwards, no check character, no X dimension, and it did
    // not decode.
    const scan_slot &second = store->slots[1];
    EXPECT_EQ(second.decode->dflags, 1);
    EXPECT_EQ(second.decode->checks[0].read, -1);
    EXPECT_EQ(second.decode->checks[0].computed, -2);
    EXPECT_FLOAT_EQ(second.view->traditional->x_dimension, 0);
    EXPECT_FLOAT_EQ(second.view->traditional->ratio, 2.5f);
    ASSERT_EQ(second.profile->sample_count, 4);
    EXPECT_EQ(second.profile->samples[0], 0);
    EXPECT_EQ(second.profile->samples[1], 1);
    EXPECT_EQ(second.profile->samples[2], 32767);
    EXPECT_EQ(second.profile->samples[3], 32768);

    // View 0: the average, in scan 1's calibration.
    const scan_analysis &average = store->views[0];
    EXPECT_NEAR(average.grades->rmin, 3.5f, 1e-6);
    EXPECT_NEAR(average.grades->scan_grade, 2.9f, 1e-6); // (280 + 300) / 2
    EXPECT_EQ(average.decodability->rmin, 1200 + (59800 * 25) / 1000); // rmin (51 + 0) / 2
}

// An undecoded version-1 scan converts to a failed decode: a bad scan that
// carries "Decode failed", never a good scan of its text.
TEST_F(Conversion, UndecodedScanStaysAFailedDecode)
{
    ConvertAndLoad(v1::Version1(v1::TwoScans()));
    const scan_decode &decode = *tessera_data()->slots[1].decode;
    EXPECT_NE(decode.errors & DECODE_ERR_DECODE_FAILED, 0u);
    EXPECT_NE(decode.errors & DECODE_BAD_SCAN_MASK, 0u) << "an undecoded scan must not count as good";
    EXPECT_TRUE(DecodeFlagNames(decode.errors, QStringLiteral(", ")).contains(QStringLiteral("Decode failed")));

    // A type byte of 255 is NOSYMB: no decode, whatever its decode flag says.
    v1::File f = v1::TwoScans();
    f.scans.resize(1);
    f.scans[0].type = 0xFF;
    ConvertAndLoad(v1::Version1(f));
    const scan_decode &none = *tessera_data()->slots[0].decode;
    EXPECT_EQ(none.symbology, NOSYMB);
    EXPECT_NE(none.errors & DECODE_BAD_SCAN_MASK, 0u);
}

// With the shipped decode settings the loader averages the scans again: a
// set whose only scan did not decode must not show as a good symbol.
TEST_F(Conversion, UndecodedSetIsNotAveragedIntoAGoodSymbol)
{
    const QString shipped = QStringLiteral(QV_PROGRAM_DIR "/tessera.ini");
    ASSERT_EQ(tessera_init(QFile::encodeName(shipped).constData(), nullptr, nullptr, nullptr, nullptr), 0);
    v1::File f = v1::TwoScans();
    f.scans.erase(f.scans.begin());
    ConvertAndLoad(v1::Version1(f));
    const polyscan *store = tessera_data();
    ASSERT_EQ(store->count, 1);
    EXPECT_NE(store->slots[0].decode->errors & DECODE_BAD_SCAN_MASK, 0u);
}

// The very old form converts the same way; it has no reader record beyond
// calmin and calmax and its scans' references are 0 and 65535.
TEST_F(Conversion, VeryOldFormConverts)
{
    v1::File f = v1::TwoScans();
    const QByteArray extra = ConvertAndLoad(v1::VeryOld(f));
    EXPECT_EQ(extra, QByteArray("Lookup=,\"Job Reference=\""));
    const polyscan *store = tessera_data();
    ASSERT_EQ(store->count, 2);
    EXPECT_EQ(store->limit, 2);
    EXPECT_EQ(store->reader->calmin, 300);
    EXPECT_EQ(store->reader->admin, 0);
    EXPECT_EQ(store->reader->admax, 65535);
    EXPECT_EQ(store->reader->SerialNumber, 0);
    EXPECT_STREQ(store->note, "Unknown");
    EXPECT_EQ(Text(store->slots[0].decode->text), "ABC-123");
    EXPECT_EQ(store->slots[0].profile->sample_count, 99);
    EXPECT_NE(store->slots[1].decode->errors & DECODE_ERR_DECODE_FAILED, 0u);
    EXPECT_EQ(store->slots[0].view->decodability->rmin, static_cast<uint16_t>(65535 * 51 / 1000));
}

// Local time to UTC with the offset in force at that date, not at the
// moment of conversion; dates that are no time are refused.
TEST(HeaderDate, TakesTheOffsetOfItsOwnDate)
{
    struct Case {
        const char *zone;
        double date;
        bool valid;
        int64_t utc;
    } cases[] = {
        {"UTC0", v1::Day(2000, 1, 1, 12), true, 946728000},
        {kCentralEurope, v1::Day(2000, 1, 1, 12), true, 946724400},
        {kCentralEurope, v1::Day(2000, 7, 1, 12), true, 962445600},
        {kCentralEurope, std::nan(""), false, 0},
        {kCentralEurope, INFINITY, false, 0},
        {kCentralEurope, 0.5, false, 0},
        {kCentralEurope, 1e12, false, 0},
    };
    for (const Case &c : cases) {
        SetZone(c.zone);
        int64_t utc = -1;
        EXPECT_EQ(HeaderDateToUtc(c.date, utc), c.valid) << c.zone << " " << c.date;
        if (c.valid) {
            EXPECT_EQ(utc, c.utc) << c.zone << " " << c.date;
        }
    }
}

TEST(MarginText, MeasuredRequiredAndVerdict)
{
    struct Case {
        const char *text;
        bool valid;
        int required;
        float measured;
        bool passed;
    } cases[] = {
        {"Margin: 12.5 (Req 10  X) OK:", true, 10, 12.5f, true},
        {"Margin: 3.75 (Req 10  X) FAIL", true, 10, 3.75f, false},
        {"Leading 0 (min 7 X)OK:", true, 7, 0.0f, true},
        {"", false, 0, 0, false},
        {"Margin: 12.5", false, 0, 0, false},
        {"Margin: abc (Req 10  X) OK:", false, 0, 0, false},
        {"Margin: 12.5 (Req -1  X) OK:", false, 0, 0, false},
        {"Margin: 12.5 (Req 99999 X) OK:", false, 0, 0, false},
        {"Margin: 12.5 )Req 10  X( OK:", false, 0, 0, false},
    };
    for (const Case &c : cases) {
        TMarginText margin;
        ASSERT_EQ(ParseMarginText(c.text, margin), c.valid) << c.text;
        if (!c.valid)
            continue;
        EXPECT_EQ(margin.Required, c.required) << c.text;
        EXPECT_FLOAT_EQ(margin.Measured, c.measured) << c.text;
        EXPECT_EQ(margin.Passed, c.passed) << c.text;
    }
}

// X dimensions from the scan or, for EAN/UPC without one, from the
// magnification; a scan of no samples has an empty profile.
TEST_F(Conversion, XDimensionAndEmptyProfile)
{
    v1::File f = v1::TwoScans();
    f.scans.resize(3, f.scans[0]);
    f.scans[0].type = 0;
    f.scans[0].xDimension = 0;
    f.scans[0].magnification = 100;
    f.scans[1].type = 1;
    f.scans[1].xDimension = 0;
    f.scans[2].samples.clear();
    ConvertAndLoad(v1::Version1(f));
    const polyscan *store = tessera_data();
    EXPECT_FLOAT_EQ(store->slots[0].view->traditional->x_dimension, 330);
    EXPECT_FLOAT_EQ(store->slots[0].view->traditional->print_tolerance, 0.305f);
    EXPECT_FLOAT_EQ(store->slots[1].view->traditional->x_dimension, 0);
    EXPECT_EQ(store->slots[2].profile->sample_count, 0);
}

// Impossible contents stop the conversion before the store changes, and no
// new file is written.
TEST_F(Conversion, RefusedConversionsLeaveTheStoreAndWriteNothing)
{
    ConvertAndLoad(v1::Version1(v1::TwoScans()));
    struct Case {
        const char *name;
        std::function<void(v1::File &)> change;
        const char *reason;
    } cases[] = {
        {"type 9", [](v1::File &f) { f.scans[1].type = 9; }, "Scan 2 names no symbology (type 9)"},
        {"element count", [](v1::File &f) { f.scans[0].elementCount = 4095; },
         "Scan 1 has an impossible element count: 4095"},
        {"negative element count", [](v1::File &f) { f.scans[0].elementCount = -2; },
         "Scan 1 has an impossible element count: -2"},
        {"margin", [](v1::File &f) { f.scans[1].trailing = "Margin: x (Req 10  X)"; },
         "Scan 2: the trailing quiet zone \"Margin: x (Req 10  X)\" does not read as numbers"},
        {"date", [](v1::File &f) { f.date = -3; }, "is no date"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        v1::File f = v1::TwoScans();
        f.scans.push_back(f.scans[0]);
        c.change(f);
        const QString target = Path("refused.scn");
        TTransmute transmute;
        EXPECT_FALSE(transmute.ConvertFiles(Write("refused-old.scn", v1::Version1(f)), target, true));
        EXPECT_TRUE(transmute.LastError.contains(QString::fromLatin1(c.reason))) << transmute.LastError.toStdString();
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(tessera_data()->count, 2);
        EXPECT_EQ(Text(tessera_data()->slots[0].decode->text), "ABC-123");
    }
}
