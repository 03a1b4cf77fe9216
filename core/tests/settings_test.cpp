/*
 * Checks how the settings reader fills a decode_settings record and how a start applies a file to
 * the engine's process-wide settings. read_settings_file parses an INI-style file into a caller's
 * record, tessera_init and tessera_readini apply a file to engine().settings, and read_number and
 * read_setting_values parse the numbers inside a line. A start resets the General values to the
 * built-in ones and then applies the file's, while the order lists and per-symbology values carry
 * over. A file whose Version section lacks fileformat, or gives 3, is refused and changes nothing.
 */
#include "core.h"
#include "engine.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

// Compares every setting, field by field (the records have padding).
void expect_same_settings(const decode_settings &a, const decode_settings &b) {
    // SAME streams the stringized field name after each check, so a failure names the general
    // field that differs.
    const core_settings &x = a.general, &y = b.general;
#define SAME(field) EXPECT_EQ(x.field, y.field) << #field
    SAME(timeout); SAME(timerdiv); SAME(minbars); SAME(average); SAME(pcsbars); SAME(marginz);
    SAME(nfilt); SAME(skiptotmo); SAME(smallbar); SAME(avgedecay); SAME(factor); SAME(offset);
    SAME(lothresh); SAME(hithresh); SAME(search_w); SAME(threshold); SAME(stupidthresh);
    SAME(useglobth); SAME(failnegs); SAME(marmodex); SAME(recalc); SAME(dflags); SAME(genspec);
    SAME(newern); SAME(ernA); SAME(varth); SAME(fracgrades); SAME(otsuthresh); SAME(minmaxavg);
#undef SAME
    for (int i = 0; i < ORDER_LENGTH; i++) {
        EXPECT_EQ(a.decorder[i], b.decorder[i]) << "decorder " << i;
        EXPECT_EQ(a.dorder[i], b.dorder[i]) << "dorder " << i;
    }
    for (int s = 0; s < MAXSYMB; s++) {
        const symbology_settings &p = a.symbology[s], &q = b.symbology[s];
        // symbology_section_name(s) tags every failure in this pass, so a report shows which
        // symbology differs.
        SCOPED_TRACE(symbology_section_name(s));
        EXPECT_EQ(p.start, q.start);
        EXPECT_EQ(p.struc, q.struc);
        EXPECT_EQ(p.enable_flags, q.enable_flags);
        EXPECT_EQ(p.min_length, q.min_length);
        EXPECT_EQ(p.max_length, q.max_length);
        EXPECT_EQ(p.cdmthd[0], q.cdmthd[0]);
        EXPECT_EQ(p.cdmthd[1], q.cdmthd[1]);
        EXPECT_EQ(p.flags, q.flags);
    }
}

class SettingsFile : public ::testing::Test {
protected:
    // engine() is shared by the whole process, so each test starts from the built-in settings
    // whatever an earlier test or start left there.
    void SetUp() override { engine().settings = default_settings(); }

    // The test name plus a per-fixture counter keeps several files in one test apart, and the kept
    // path lets TearDown delete it.
    std::string write_file(const std::string &body) {
        const std::string path = ::testing::TempDir() + "kestrel_settings_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                                 std::to_string(files_++) + ".ini";
        // Binary mode writes the body byte for byte, so the CR LF case really puts CR LF in the
        // file.
        std::ofstream(path, std::ios::binary) << body;
        written_.push_back(path);
        return path;
    }

    void TearDown() override {
        for (const std::string &path : written_) std::remove(path.c_str());
    }

private:
    int files_ = 0;
    std::vector<std::string> written_;
};

TEST_F(SettingsFile, ShippedFileHoldsTheBuiltInDefaults) {
    // Start from values that differ everywhere, so every key must be read.
    decode_settings read = default_settings();
    read.general.timeout = 1;
    read.general.timerdiv = 1;
    read.general.minbars = read.general.average = read.general.pcsbars = read.general.marginz = -5;
    read.general.nfilt = read.general.skiptotmo = read.general.smallbar = read.general.avgedecay = -5;
    read.general.factor = read.general.offset = read.general.lothresh = read.general.hithresh = -5;
    read.general.search_w = read.general.threshold = read.general.stupidthresh = -5;
    read.general.useglobth = read.general.failnegs = read.general.marmodex = read.general.recalc = -5;
    read.general.dflags = read.general.genspec = read.general.newern = read.general.ernA = -5;
    read.general.varth = read.general.fracgrades = read.general.otsuthresh = read.general.minmaxavg = -5;
    for (int i = 0; i < ORDER_LENGTH; i++) read.decorder[i] = read.dorder[i] = 1;
    for (symbology_settings &s : read.symbology) {
        s.start = 0x7F;
        s.struc = 0x3F;
        s.enable_flags = SYMB_FMTERR;
        s.min_length = s.max_length = 9;
        s.cdmthd[0] = s.cdmthd[1] = s.flags = 9;
    }
    // 0 means the read succeeded; the comparison then requires every value in the source-tree file
    // to equal default_settings().
    ASSERT_EQ(read_settings_file(KESTREL_SOURCE_DIR "/tessera.ini", read), 0);
    expect_same_settings(read, default_settings());
}

TEST_F(SettingsFile, SecondStartResetsGeneralValuesOnly) {
    const std::string first = write_file(
        "[Version]\nfileformat=4\n[General]\ntimeout=100\nminbars=10\n"
        "decorder=8,7,6,5,4,3,2,1,0\n[ITF]\nlength=5,64\n");
    const std::string second = write_file("[Version]\nfileformat=4\n[General]\ntimeout=200\n");

    ASSERT_EQ(tessera_init(first.c_str(), nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(engine().settings.general.timeout, 100);
    EXPECT_EQ(engine().settings.general.minbars, 10);

    ASSERT_EQ(tessera_init(second.c_str(), nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(engine().settings.general.timeout, 200);
    EXPECT_EQ(engine().settings.general.minbars, 25);  // the built-in value, not the first file's
    // The order lists and the per-symbology settings carry over.
    EXPECT_EQ(engine().settings.decorder[0], 8);
    EXPECT_EQ(engine().settings.symbology[SYMB_ITF].min_length, 5);
    EXPECT_EQ(engine().settings.symbology[SYMB_ITF].max_length, 64);

    engine().settings.general.minbars = 99;
    // A start without a file also resets the General block: the hand-set 99 returns to 25, and
    // timeout drops from the second file's 200 to the built-in 8192.
    ASSERT_EQ(tessera_init(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(engine().settings.general.minbars, 25);
    EXPECT_EQ(engine().settings.general.timeout, 8192);
}

// A non-null callback, so the failing-start test can tell whether a start replaced it with the
// nullptrs it passes.
const decoded_callback_fn some_decoded = [](scan_decode *) -> const reader_record * { return nullptr; };

TEST_F(SettingsFile, FailingFileChangesNothing) {
    struct failing_case {
        const char *name;
        std::string body;  // empty: no file at all
        // tessera_readini gives -1 for a missing file or a Version section with no fileformat, and
        // 1 when the Version section gives fileformat 3.
        int readini_result;
    };
    const failing_case cases[] = {
        {"missing", "", -1},
        {"no fileformat", "[General]\ntimeout=100\nminbars=10\n", -1},
        {"fileformat outside Version", "[General]\nfileformat=4\ntimeout=100\n", -1},
        {"fileformat 3", "[General]\ntimeout=100\n[Version]\nfileformat=3\n[General]\nminbars=10\n", 1},
    };
    // Installing some_decoded and creating the store first lets the loop check that a failing
    // start keeps both.
    ASSERT_EQ(tessera_init(nullptr, some_decoded, nullptr, nullptr, nullptr), 0);
    for (const failing_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            c.body.empty() ? ::testing::TempDir() + "kestrel_no_such_settings.ini" : write_file(c.body);
        engine().settings = default_settings();
        engine().settings.general.timeout = 555;  // a value a good start would reset
        engine().settings.symbology[SYMB_C39].min_length = 7;
        const decode_settings before = engine().settings;

        // Every failing start returns -2 and leaves timeout 555 and the Code 39 length in place,
        // so even the timeout=100 and minbars=10 lines around the fileformat 3 file's Version
        // section are not applied.
        EXPECT_EQ(tessera_init(path.c_str(), nullptr, nullptr, nullptr, nullptr), -2);
        expect_same_settings(engine().settings, before);
        EXPECT_EQ(engine().host.decoded, some_decoded);  // callbacks not replaced
        EXPECT_NE(tessera_data(), nullptr);

        // tessera_readini reports the same failures with its own codes and, like the start,
        // applies nothing.
        EXPECT_EQ(tessera_readini(path.c_str()), c.readini_result);
        expect_same_settings(engine().settings, before);
    }
}

// lines is a file body without its Version section; check inspects what read_settings_file made of
// it.
struct rule_case {
    const char *name;
    std::string lines;
    std::function<void(const decode_settings &)> check;
};

TEST_F(SettingsFile, ReadingRules) {
    const decode_settings defaults = default_settings();
    // The ';' and 78 x's fill the first 79 characters, so "timeout=77" begins at the 80th; the
    // case expects that tail not to be read as a setting.
    const std::string long_comment = ";" + std::string(78, 'x') + "timeout=77";
    // start packs its values two bits apiece from the low end: 1,2,3 gives 1 + (2 << 2) + (3 << 4)
    // = 0x39. struc gives one bit each to its first four values and two bits to the fifth:
    // 1,1,0,1,3 gives 1 + 2 + 8 + 48.
    const rule_case cases[] = {
        {"too few values", "[General]\ndorder=5,1,2\n",
         [&](const decode_settings &s) { EXPECT_EQ(s.dorder[2], defaults.dorder[2]); }},
        {"extra values", "[General]\ntimeout=100,200\n",
         [](const decode_settings &s) { EXPECT_EQ(s.general.timeout, 100); }},
        {"blank before =", "[General]\ntimeout = 100\n",
         [](const decode_settings &s) { EXPECT_EQ(s.general.timeout, 8192); }},
        {"leading blanks, hex", "[General]\n  timeout=0x100\n",
         [](const decode_settings &s) { EXPECT_EQ(s.general.timeout, 256); }},
        {"comment", "[General]\n  ; timeout=5\n",
         [](const decode_settings &s) { EXPECT_EQ(s.general.timeout, 8192); }},
        {"blanks inside brackets", "[ General ]\ntimeout=7\n",
         [](const decode_settings &s) { EXPECT_EQ(s.general.timeout, 8192); }},
        {"before any section", "timeout=7\n[General]\nminbars=3\n",
         [](const decode_settings &s) {
             EXPECT_EQ(s.general.timeout, 8192);
             EXPECT_EQ(s.general.minbars, 3);
         }},
        {"unknown section and key", "[Mystery]\ntimeout=7\n[General]\ntimeouts=7\nminbars\n",
         [](const decode_settings &s) { EXPECT_EQ(s.general.timeout, 8192); }},
        {"long comment's tail", "[General]\n" + long_comment + "\n",
         [](const decode_settings &s) { EXPECT_EQ(s.general.timeout, 8192); }},
        {"long setting line", "[General]\nminbars=" + std::string(100, ' ') + "12\n",
         [](const decode_settings &s) { EXPECT_EQ(s.general.minbars, 12); }},
        {"line ends CR LF", "[General]\r\nminbars=12\r\n",
         [](const decode_settings &s) { EXPECT_EQ(s.general.minbars, 12); }},
        {"ITF length", "[ITF]\nlength=5,64\n",
         [](const decode_settings &s) {
             EXPECT_EQ(s.symbology[SYMB_ITF].min_length, 5);
             EXPECT_EQ(s.symbology[SYMB_ITF].max_length, 64);
             // SYMB_CBAR keeps a min_length of 3, so only the named section changed.
             EXPECT_EQ(s.symbology[SYMB_CBAR].min_length, 3);
         }},
        {"start bits", "[Code 128]\nstart=1,2,3\n",
         [](const decode_settings &s) { EXPECT_EQ(s.symbology[SYMB_C128].start, 0x39); }},
        {"struc bits", "[RSS]\nstruc=1,1,0,1,3\n",
         [](const decode_settings &s) { EXPECT_EQ(s.symbology[SYMB_RSS].struc, 1 + 2 + 8 + 48); }},
        {"enable and fmterr", "[Code 39]\nenable=0\nfmterr=1\n[PDF417]\nenable=1\n",
         [](const decode_settings &s) {
             // enable=0 with fmterr=1 leaves just SYMB_FMTERR, and enable=1 alone gives just
             // SYMB_ENABLED, so the two keys drive separate bits.
             EXPECT_EQ(s.symbology[SYMB_C39].enable_flags, SYMB_FMTERR);
             EXPECT_EQ(s.symbology[SYMB_PDF417].enable_flags, SYMB_ENABLED);
         }},
        {"flags and cdmthd", "[EAN/UPC]\nflags=0xFFFFFFFF\ncdmthd=1,2\n",
         [](const decode_settings &s) {
             // 0xFFFFFFFF is stored as the int32 -1.
             EXPECT_EQ(s.symbology[SYMB_EAN].flags, -1);
             EXPECT_EQ(s.symbology[SYMB_EAN].cdmthd[1], 2);
         }},
        {"timerdiv power of two", "[General]\ntimerdiv=64\n",
         [](const decode_settings &s) { EXPECT_EQ(s.general.timerdiv, 64); }},
        {"timerdiv 48", "[General]\ntimerdiv=48\n",
         [](const decode_settings &s) { EXPECT_EQ(s.general.timerdiv, 32); }},
        {"timerdiv 0", "[General]\ntimerdiv=0\n",
         [](const decode_settings &s) { EXPECT_EQ(s.general.timerdiv, 32); }},
        {"timerdiv negative", "[General]\ntimerdiv=-32\n",
         [](const decode_settings &s) { EXPECT_EQ(s.general.timerdiv, 32); }},
        {"decorder in range", "[General]\ndecorder=8,7,6,5,4,3,2,1,0\n",
         [](const decode_settings &s) { EXPECT_EQ(s.decorder[0], 8); }},
        {"decorder entry 9", "[General]\ndecorder=4,0,1,5,2,3,6,7,9\n",
         [&](const decode_settings &s) { EXPECT_EQ(s.decorder[8], defaults.decorder[8]); }},
        {"decorder entry -1", "[General]\ndecorder=-1,0,1,5,2,3,6,7,8\n",
         [&](const decode_settings &s) { EXPECT_EQ(s.decorder[0], defaults.decorder[0]); }},
        {"dorder in range", "[General]\ndorder=9,8,7,6,5,4,3,2,1\n",
         [](const decode_settings &s) { EXPECT_EQ(s.dorder[0], 9); }},
        {"dorder entry 0", "[General]\ndorder=0,1,2,3,4,6,7,8,9\n",
         [&](const decode_settings &s) { EXPECT_EQ(s.dorder[1], defaults.dorder[1]); }},
        {"dorder entry 10", "[General]\ndorder=5,1,2,3,4,6,7,8,10\n",
         [&](const decode_settings &s) { EXPECT_EQ(s.dorder[8], defaults.dorder[8]); }},
    };
    // A key must follow optional blanks and meet '=' directly; section names match only exactly,
    // without inner blanks. Lines before any section, unknown sections, unknown keys and keys
    // without '=' are skipped without failing the read. Extra values after a single one are
    // ignored, while a list with too few values is not applied.
    for (const rule_case &c : cases) {
        SCOPED_TRACE(c.name);
        // The "Version" section last: it may stand anywhere.
        decode_settings read = default_settings();
        // timerdiv keeps a positive power of two such as 64 and becomes 32 otherwise, as 48, 0 and
        // -32 show; decorder entries must lie in 0..8 and dorder entries in 1..9, or the default
        // stays.
        ASSERT_EQ(read_settings_file(write_file(c.lines + "[Version]\nfileformat=4\n").c_str(), read), 0);
        c.check(read);
    }
}

// read_number must match sscanf's %i: the same value and, through %n, the same count of characters
// used, or 0 used when nothing converts. For "08", %i takes the 0 as octal and stops at the 8, so
// both report one character and the value 0.
TEST(SettingsNumbers, ReadLikePercentI) {
    const char *texts[] = {
        "0", "12", "-5", "+7", "0x1F", "0X1f", "-0x10", "017", "08", "09", "0x", "0xg", " 12", "\t-3",
        "2147483647", "2147483648", "4294967295", "0xFFFFFFFF", "-2147483649", "99999999999999999999",
        "-99999999999999999999", "12abc", "-", "+", "- 5", ".5", "x1", "", ",5",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        int expected = -12345;
        int used_expected = -1;
        const int converted = std::sscanf(text, "%i%n", &expected, &used_expected);
        int32_t value = -12345;
        const size_t used = read_number(text, value);
        // When sscanf converts nothing, %n is never reached, so only used is checked.
        if (converted == 1) {
            EXPECT_EQ(static_cast<int>(used), used_expected);
            EXPECT_EQ(value, expected);
        } else {
            EXPECT_EQ(used, 0u);
        }
    }
}

// read_setting_values reads up to wanted numbers, taking one separator after each: "1,,2" stops
// after 1 because the second comma is no number, "1 2;3" shows blanks and ';' also separate, "1,
// 2" gives two since the blank is skipped, and "0x10,011" reads 16 then octal 9.
TEST(SettingsNumbers, OneSeparatorAfterEachValue) {
    struct values_case {
        const char *text;
        int wanted;
        int count;
        int32_t last;
    };
    const values_case cases[] = {
        {"1,2,3", 2, 2, 2},     {"1,2,3", 3, 3, 3},  {"1,,2", 3, 1, 1},   {"1 2;3", 3, 3, 3},
        {"1, 2", 2, 2, 2},      {"", 1, 0, 0},       {"7x", 1, 1, 7},     {"0x10,011", 2, 2, 9},
    };
    for (const values_case &c : cases) {
        SCOPED_TRACE(c.text);
        int32_t values[9] = {};
        EXPECT_EQ(read_setting_values(c.text, values, c.wanted), c.count);
        if (c.count > 0) {
            EXPECT_EQ(values[c.count - 1], c.last);
        }
    }
}

}  // namespace
