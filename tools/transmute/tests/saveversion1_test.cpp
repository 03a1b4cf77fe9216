// "Save as Version 1" of a stored scan: the file holds the scans, and
// converting it back gives the same codes and scans, as far as version 1
// holds them (its per-mille reflectances, hundredths of grades, one byte of
// type, counted texts of 255). What version 1 cannot hold is refused with
// the reason, and nothing is written.
#include "Transmute.h"

#include <kestrel.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// What a slot of the store holds that version 1 keeps too.
struct TSlotValues {
    int symbology = 0;
    std::string text;
    int elements = 0;
    bool backwards = false;
    bool good = false;
    std::vector<uint16_t> samples;
    uint16_t required[2] = {};
    float measured[2] = {};
    bool marginPassed[2] = {};
    float grades[7] = {};
    float barGain = 0, ratio = 0, pcs = 0, xDimension = 0;
    float modulation = 0, defects = 0, decodability = 0;
    uint16_t reflectances[5] = {};
};

struct TStoreValues {
    int count = 0, limit = 0;
    uint32_t time = 0;
    unsigned aperture = 0;
    std::string note;
    reader_record reader{};
    std::vector<TSlotValues> slots;
};

TStoreValues Values(const polyscan &store)
{
    TStoreValues v;
    v.count = store.count;
    v.limit = store.limit;
    v.time = store.time;
    v.note = store.note ? std::string(store.note) : std::string();
    v.reader = *store.reader;
    v.aperture = store.views[0].aperture;
    for (int k = 0; k < store.count; ++k) {
        const scan_slot &slot = store.slots[k];
        TSlotValues s;
        s.symbology = slot.decode->symbology;
        s.text.assign(slot.decode->text.bytes ? slot.decode->text.bytes : "",
                      static_cast<std::size_t>(slot.decode->text.length));
        s.elements = slot.decode->element_count;
        s.backwards = (slot.decode->dflags & DFLAG_BACKWARDS) != 0;
        s.good = (slot.decode->errors & DECODE_BAD_SCAN_MASK) == 0;
        s.samples.assign(slot.profile->samples, slot.profile->samples + slot.profile->sample_count);
        for (int side = 0; side < 2; ++side) {
            s.required[side] = slot.elements->margins[side].required;
            s.measured[side] = slot.elements->margins[side].measured;
            s.marginPassed[side] = slot.elements->margins[side].status == 0;
        }
        const profile_grades &g = *slot.view->grades;
        const float grades[7] = {g.rmin, g.symbol_contrast, g.ecmin, g.modulation, g.decodability, g.defects, g.decode};
        std::copy(grades, grades + 7, s.grades);
        const traditional_params &t = *slot.view->traditional;
        s.barGain = t.bar_gain;
        s.ratio = t.ratio;
        s.pcs = t.pcs;
        s.xDimension = t.x_dimension;
        const decode_params &d = *slot.view->decodability;
        s.modulation = d.modulation;
        s.defects = d.defects;
        s.decodability = d.decodability;
        const uint16_t reflectances[5] = {d.rmin, d.rmax, d.symbol_contrast, d.ecmin, d.global_threshold};
        std::copy(reflectances, reflectances + 5, s.reflectances);
        v.slots.push_back(s);
    }
    return v;
}

// The round trip keeps every value to the precision version 1 stores it in.
void ExpectSameAsVersion1Holds(const TStoreValues &was, const TStoreValues &now)
{
    EXPECT_EQ(now.count, was.count);
    EXPECT_EQ(now.limit, was.limit);
    EXPECT_EQ(now.time, was.time);
    // The software version is a counted text of 30.
    EXPECT_EQ(now.note, was.note.substr(0, 30));
    EXPECT_EQ(+now.reader.SerialNumber, +was.reader.SerialNumber);
    EXPECT_EQ(+now.reader.FirmwareVers, +was.reader.FirmwareVers);
    // The header's one aperture is the measuring aperture: the reader's
    // spot comes back as it.
    EXPECT_EQ(now.aperture, was.aperture);
    EXPECT_EQ(+now.reader.Resolution, was.aperture);
    EXPECT_EQ(+now.reader.Wavelength, +was.reader.Wavelength);
    EXPECT_EQ(+now.reader.SizeOfSample, +was.reader.SizeOfSample);
    EXPECT_EQ(+now.reader.ReaderType, +was.reader.ReaderType);
    EXPECT_EQ(+now.reader.calmin, +was.reader.calmin);
    EXPECT_EQ(+now.reader.calmax, +was.reader.calmax);
    EXPECT_EQ(+now.reader.admin, +was.reader.admin);
    EXPECT_EQ(+now.reader.admax, +was.reader.admax);
    ASSERT_EQ(now.slots.size(), was.slots.size());
    const double perMille =
        (was.reader.admax > was.reader.admin ? was.reader.admax - was.reader.admin : 65535) / 1000.0;
    for (std::size_t k = 0; k < was.slots.size(); ++k) {
        SCOPED_TRACE("scan " + std::to_string(k + 1));
        const TSlotValues &a = was.slots[k], &b = now.slots[k];
        EXPECT_EQ(b.symbology, a.symbology);
        EXPECT_EQ(b.text, a.text);
        EXPECT_EQ(b.elements, a.elements);
        EXPECT_EQ(b.backwards, a.backwards);
        EXPECT_EQ(b.good, a.good);
        EXPECT_EQ(b.samples, a.samples);
        for (int side = 0; side < 2; ++side) {
            EXPECT_EQ(b.required[side], a.required[side]);
            EXPECT_EQ(b.measured[side], a.measured[side]);
            EXPECT_EQ(b.marginPassed[side], a.marginPassed[side]);
        }
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(b.grades[i], a.grades[i], 0.0051) << "grade " << i;
        EXPECT_NEAR(b.barGain, a.barGain, 0.0051);
        EXPECT_NEAR(b.ratio, a.ratio, 0.051);
        EXPECT_NEAR(b.pcs, a.pcs, 0.0051);
        EXPECT_NEAR(b.xDimension, a.xDimension, 0.001);
        EXPECT_NEAR(b.modulation, a.modulation, 0.00051);
        EXPECT_NEAR(b.defects, a.defects, 0.00051);
        EXPECT_NEAR(b.decodability, a.decodability, 0.00051);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(b.reflectances[i], a.reflectances[i], perMille + 1) << "reflectance " << i;
    }
}

class SaveAsVersion1 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        // Loads keep the file's values: recalc 0.
        const QString settings = Path("keep.ini");
        std::ofstream(settings.toStdString()) << "[Version]\nfileformat=4\n\n[General]\nrecalc=0\n";
        ASSERT_EQ(tessera_init(QFile::encodeName(settings).constData(), nullptr, nullptr, nullptr, nullptr), 0);
        transmute.ShowMessage = [this](const QString &m) { messages << m; };
    }
    QString Path(const QString &name) const { return dir.filePath(name); }
    QString Path(const char *name) const { return Path(QString::fromLatin1(name)); }
    QTemporaryDir dir;
    TTransmute transmute;
    QStringList messages;
};

}  // namespace

// Every test scan: opened as a stored scan, saved as version 1, converted
// back. The version-1 files of the converter's test data go through a
// conversion into a stored scan first.
TEST_F(SaveAsVersion1, StoredScansComeBackWithEverythingVersion1Holds)
{
    QStringList stored = {QStringLiteral(QV_SOURCE_DIR "/core/tests/data/golden.scn"),
                          QStringLiteral(QV_SOURCE_DIR "/core/tests/data/golden_crlf.scn"),
                          QStringLiteral(QV_SOURCE_DIR "/core/tests/data/older_forms.scn"),
                          QStringLiteral(QV_SOURCE_DIR "/report_generator/tests/data/ean.scn"),
                          QStringLiteral(QV_SOURCE_DIR "/report_generator/tests/data/c128.scn")};
    for (const char *old : {"version1.scn", "very-old.dat"}) {
        const QString converted = Path(QStringLiteral("from-%1.scn").arg(QString::fromLatin1(old)));
        ASSERT_TRUE(transmute.ConvertFiles(
            QStringLiteral(QV_SOURCE_DIR "/tools/transmute/tests/data/") + QString::fromLatin1(old), converted, true))
            << transmute.LastError.toStdString();
        stored << converted;
    }
    for (const QString &file : std::as_const(stored)) {
        SCOPED_TRACE(file.toStdString());
        TTransmute window;
        window.ShowMessage = [this](const QString &m) { messages << m; };
        ASSERT_TRUE(window.OpenNew(file)) << window.LastError.toStdString();
        const TStoreValues was = Values(*tessera_data());
        const QStringList memo = window.Memo;

        const QString version1 = Path("v1.scn"), back = Path("back.scn");
        messages.clear();
        ASSERT_TRUE(window.SaveOld(version1)) << window.LastError.toStdString();
        EXPECT_EQ(messages, QStringList{QStringLiteral("The version-1 scan was saved as \"%1\".").arg(version1)});
        // More than the header and zeros.
        EXPECT_GT(QFileInfo(version1).size(), 624 + 1341 * was.count);

        tessera_clear();
        TTransmute converter;
        ASSERT_TRUE(converter.ConvertFiles(version1, back, true)) << converter.LastError.toStdString();
        // A converted file's extra block, its lookup and job reference,
        // comes back (a plug-in results block has no room in version 1).
        if (file.startsWith(dir.path())) {
            EXPECT_EQ(converter.Memo, memo);
        }
        unsigned length = 0;
        ASSERT_EQ(tessera_load(QFile::encodeName(back).constData(), &length, nullptr), 0);
        ExpectSameAsVersion1Holds(was, Values(*tessera_data()));
        QFile::remove(version1);
        QFile::remove(back);
    }
}

// A version-1 file opened in the window is written back as it was read,
// whatever was converted meanwhile; a store that version 1 cannot hold is
// refused with the reason and no file is written; with nothing opened,
// nothing is written.
TEST_F(SaveAsVersion1, WhatVersion1CannotHoldIsRefused)
{
    const QString target = Path("v1.scn");
    EXPECT_FALSE(transmute.SaveOld(target));
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("There are no scans to save: open a version-1 scan or a stored scan first.")});
    EXPECT_FALSE(QFileInfo::exists(target));

    const QString old = QStringLiteral(QV_SOURCE_DIR "/tools/transmute/tests/data/version1.scn");
    ASSERT_TRUE(transmute.OpenOld(old));
    ASSERT_TRUE(transmute.OldToNew());
    ASSERT_TRUE(transmute.SaveOld(target));
    QFile in(old), out(target);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), in.readAll());
    QFile::remove(target);

    struct Case {
        const char *name;
        std::function<void(polyscan &)> change;
        QString reason;
    } cases[] = {
        {"a text longer than 255",
         [](polyscan &store) {
             char_array &text = store.slots[0].decode->text;
             ASSERT_GE(text.capacity, 300);
             std::fill_n(text.bytes, 300, 'x');
             text.length = 300;
         },
         QStringLiteral("Scan 1: its text of 300 characters is longer than version 1 holds (255)")},
        {"a symbology unknown to version 1", [](polyscan &store) { store.slots[0].decode->symbology = 42; },
         QStringLiteral("Scan 1 names no symbology version 1 knows (42)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTransmute window;
        messages.clear();
        window.ShowMessage = [this](const QString &m) { messages << m; };
        ASSERT_TRUE(window.OpenNew(QStringLiteral(QV_SOURCE_DIR "/core/tests/data/golden.scn")));
        c.change(*tessera_data());
        EXPECT_FALSE(window.SaveOld(target));
        EXPECT_EQ(messages, QStringList{QStringLiteral("The scans cannot be saved as version 1: ") + c.reason});
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// What version 1 keeps of a quiet zone is passed or not, and of the check
// characters whether they agreed: a zone that passed with a note, or was
// not measured, and a check that did not apply must not come back as a
// failure; a failure stays one.
TEST_F(SaveAsVersion1, QuietZonesAndChecksKeepTheirVerdict)
{
    struct Case {
        const char *name;
        int32_t status;  // of the leading quiet zone
        float measured;
        check_result checks[2];
        int32_t statusBack;
        bool checksPass;
    } cases[] = {
        {"passed, check agreed", 0, 11.5f, {{55, 55, 1}, {-2, -2, 0}}, 0, true},
        {"failed", 2, 4.0f, {{55, 55, 1}, {-2, -2, 0}}, 2, true},
        {"too slow", 1, 4.0f, {{55, 55, 1}, {-2, -2, 0}}, 2, true},
        {"unbounded, passed", 3, 12.0f, {{55, 55, 1}, {-2, -2, 0}}, 0, true},
        {"warning", 4, 9.8f, {{55, 55, 1}, {-2, -2, 0}}, 0, true},
        {"not measured", 5, 0.0f, {{55, 55, 1}, {-2, -2, 0}}, 5, true},
        {"no check character", 0, 11.5f, {{-2, -2, 0}, {-2, -2, 0}}, 0, true},
        {"check character wrong", 0, 11.5f, {{55, 56, 1}, {-2, -2, 0}}, 0, false},
        {"check character missing", 0, 11.5f, {{-1, 56, 1}, {-2, -2, 0}}, 0, false},
        {"second check wrong", 0, 11.5f, {{55, 55, 1}, {3, 4, 0}}, 0, false},
    };
    const auto passes = [](const check_result *checks) {
        return std::all_of(checks, checks + 2,
                           [](const check_result &c) { return c.read == c.computed && c.read != -1; });
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTransmute window;
        ASSERT_TRUE(window.OpenNew(QStringLiteral(QV_SOURCE_DIR "/report_generator/tests/data/c128.scn")));
        scan_slot &slot = tessera_data()->slots[0];
        slot.elements->margins[0].status = c.status;
        slot.elements->margins[0].measured = c.measured;
        std::copy(c.checks, c.checks + 2, slot.decode->checks);

        const QString version1 = Path("v1.scn"), back = Path("back.scn");
        ASSERT_TRUE(window.SaveOld(version1)) << window.LastError.toStdString();
        tessera_clear();
        TTransmute converter;
        ASSERT_TRUE(converter.ConvertFiles(version1, back, true)) << converter.LastError.toStdString();
        unsigned length = 0;
        ASSERT_EQ(tessera_load(QFile::encodeName(back).constData(), &length, nullptr), 0);
        const scan_slot &now = tessera_data()->slots[0];
        EXPECT_EQ(now.elements->margins[0].status, c.statusBack);
        EXPECT_EQ(now.elements->margins[0].measured, c.measured);
        EXPECT_EQ((now.decode->errors & DECODE_ERR_QUIET_ZONE) != 0, c.statusBack == 2);
        EXPECT_EQ(passes(now.decode->checks), c.checksPass);
        // An agreeing check has no value of its own in version 1, and is
        // never "not checked".
        if (c.checksPass) {
            EXPECT_NE(now.decode->checks[0].read, -2);
        }
        QFile::remove(version1);
        QFile::remove(back);
    }
}
