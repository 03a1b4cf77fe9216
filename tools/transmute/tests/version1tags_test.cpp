// A stored scan saved as version 1 from the window and converted back, read
// by the report generator's own tag code: every value version 1 has a
// field for reads as it did, whether the loader keeps the file's combined
// result or averages the scans again; what version 1 has no field for reads
// as unknown, never as a failed check or a date in 1970.
#include "Transmute.h"

#include "tm_tags.h"

#include <kestrel.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// The tags of the whole set, read from the combined result.
const std::vector<std::string> kSetTags = {"Code",
                                           "GradeISO",
                                           "Aperture",
                                           "Gain",
                                           "XDim",
                                           "PCS",
                                           "CDOK",
                                           "LeftMarginOK",
                                           "RightMarginOK",
                                           "WorstLeftMargin",
                                           "WorstRightMargin",
                                           "NumScans",
                                           "LeftMarginNominal",
                                           "RightMarginNominal"};

// The tags of each scan that come from what version 1 keeps of it.
std::vector<std::string> ScanTags(int count)
{
    static const char *const names[] = {"Grade",
                                        "RMin",
                                        "SymbolContrast",
                                        "MinEdgeContrast",
                                        "Modulation",
                                        "Defects",
                                        "Decodability",
                                        "Decode",
                                        "ModulationPercent",
                                        "DefectsPercent",
                                        "DecodabilityPercent",
                                        "Magnification",
                                        "LeftMargin",
                                        "RightMargin",
                                        "LeftMarginOK",
                                        "RightMarginOK",
                                        "CDOK",
                                        "PCS",
                                        "Gain",
                                        "StructureOK",
                                        "ProfileValCount"};
    std::vector<std::string> tags;
    for (int i = 1; i <= count; ++i)
        for (const char *name : names)
            tags.push_back(std::string(name) + "_" + std::to_string(i));
    return tags;
}

std::map<std::string, std::string> Tags(const std::vector<std::string> &names)
{
    tallyman::TTagResultArray tags;
    tallyman::BuildScanTags(tags, tessera_data(), true);
    std::map<std::string, std::string> values;
    for (const std::string &name : names) {
        std::string value;
        EXPECT_TRUE(tags.GetTag(name, value)) << name;
        values[name] = value;
    }
    return values;
}

// The second scan of ean.scn has the first one's text but one character
// value more, so the averaging takes it for another symbol read: the set
// gets no grade, and only the first scan's measures. Version 1 keeps the
// text but no character values, so after the round trip the two scans are
// one symbol read twice. The averaging and what follows from it cannot
// come back; everything else does.
bool Version1Tells(const std::string &file, const std::string &tag)
{
    static const char *const fromCharacterValues[] = {"GradeISO", "XDim", "PCS", "StructureOK_2"};
    return file != "ean.scn"
           || std::find(std::begin(fromCharacterValues), std::end(fromCharacterValues), tag)
                  == std::end(fromCharacterValues);
}

// The converter as the verifier runs it: a program of its own, with a
// fresh core.
bool ConvertBack(const QString &version1, const QString &stored)
{
    QProcess program;
    program.start(QStringLiteral(TRANSMUTE_PROGRAM), {version1, stored});
    return program.waitForFinished(60000) && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

// The decode settings the report generator reads: its shipped file, which
// averages the scans again as a file loads, and its tests' file, which
// keeps the file's combined result.
struct TSettings {
    const char *name;
    const char *file;
    bool setTags;
};

class Version1Tags : public ::testing::TestWithParam<TSettings> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        ASSERT_EQ(tessera_init(GetParam().file, nullptr, nullptr, nullptr, nullptr), 0);
    }

    bool Load(const QString &path)
    {
        tessera_clear();
        unsigned length = 0;
        return tessera_load(QFile::encodeName(path).constData(), &length, nullptr) == 0;
    }

    QTemporaryDir dir;
};

}  // namespace

// The window's "Open Stored Scan" and "Save as Version 1", then
// "transmute v1.scn back.scn".
TEST_P(Version1Tags, StoredScansKeepWhatVersion1Holds)
{
    for (const char *name : {"c128.scn", "ean.scn"}) {
        SCOPED_TRACE(name);
        const QString file = QStringLiteral(QV_SOURCE_DIR "/report_generator/tests/data/") + QString::fromLatin1(name);
        ASSERT_TRUE(Load(file));
        if (std::string(name) == "ean.scn") {
            // What Version1Tells rests on.
            const scan_decode &first = *tessera_data()->slots[0].decode, &second = *tessera_data()->slots[1].decode;
            ASSERT_EQ(std::string(first.text.bytes, static_cast<std::size_t>(first.text.length)),
                      std::string(second.text.bytes, static_cast<std::size_t>(second.text.length)));
            ASSERT_EQ(second.chars.length, first.chars.length + 1);
        }
        std::vector<std::string> names = ScanTags(tessera_data()->count);
        if (GetParam().setTags)
            names.insert(names.end(), kSetTags.begin(), kSetTags.end());
        const auto before = Tags(names);

        const QString version1 = dir.filePath(QStringLiteral("v1.scn")),
                      back = dir.filePath(QStringLiteral("back.scn"));
        TTransmute window;
        ASSERT_TRUE(window.OpenNew(file)) << window.LastError.toStdString();
        ASSERT_TRUE(window.SaveOld(version1)) << window.LastError.toStdString();
        ASSERT_TRUE(ConvertBack(version1, back));

        ASSERT_TRUE(Load(back));
        const auto after = Tags(names);
        for (const std::string &tag : names) {
            if (!Version1Tells(name, tag))
                continue;
            EXPECT_EQ(after.at(tag), before.at(tag)) << tag;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, Version1Tags,
                         ::testing::Values(TSettings{"averaging", QV_SOURCE_DIR "/core/tessera.ini", true},
                                           TSettings{"keeping",
                                                     QV_SOURCE_DIR "/report_generator/tests/data/tessera.ini", false}),
                         [](const ::testing::TestParamInfo<TSettings> &info) { return std::string(info.param.name); });

// The version-1 sample converted by the program and read with the shipped
// settings: its measures, its agreeing check character and its quiet zones
// as the file has them; the calibration date it has no field for unknown.
TEST(Version1Sample, ReadsAsTheFileHoldsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(tessera_init(QV_SOURCE_DIR "/core/tessera.ini", nullptr, nullptr, nullptr, nullptr), 0);
    const QString back = dir.filePath(QStringLiteral("back.scn"));
    ASSERT_TRUE(ConvertBack(QStringLiteral(QV_SOURCE_DIR "/tools/transmute/tests/data/version1.scn"), back));
    tessera_clear();
    unsigned length = 0;
    ASSERT_EQ(tessera_load(QFile::encodeName(back).constData(), &length, nullptr), 0);
    const std::vector<std::string> names = {
        "Code",
        "XDim",
        "Magnification",
        "CDOK",
        "CDRead",
        "LeftMarginOK",
        "RightMarginOK",
        "WorstLeftMargin",
        "WorstRightMargin",
        "LastCalISO",
    };
    const auto tags = Tags(names);
    // EAN-13 at 100 % without an X dimension: the nominal 330 um module.
    const std::map<std::string, std::string> expected = {
        {"Code", "5901234123457"}, {"XDim", "330"},          {"Magnification", "100"},  {"CDOK", "True"},
        {"CDRead", "?"},           {"LeftMarginOK", "True"}, {"RightMarginOK", "True"}, {"WorstLeftMargin", "12"},
        {"WorstRightMargin", "7"}, {"LastCalISO", ""}};
    for (const auto &[tag, value] : expected)
        EXPECT_EQ(tags.at(tag), value) << tag;
}
