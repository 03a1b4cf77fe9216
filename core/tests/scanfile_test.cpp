// The stored-scan file: a hand-made file of the format loads and saves back
// byte for byte, files the core writes survive a load and a save unchanged,
// older line forms load, damaged files give their codes and leave the store
// as it was, and a failed save leaves the file it was replacing.
#include "arrays.h"
#include "core.h"
#include "engine.h"
#include "plugin_host.h"
#include "scanfile.h"
#include "store.h"

#include "filesave.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrel;
namespace fs = std::filesystem;

namespace {

// Reads in binary mode so that the byte-for-byte comparisons in these tests see every byte,
// carriage returns included.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Binary mode writes the bytes exactly as given, so the CRLF copy and the damaged variants reach
// the loader unchanged.
void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Replaces the one occurrence of `from`.
std::string edit(std::string text, const std::string &from, const std::string &to) {
    // The checks use EXPECT rather than ASSERT: a pattern that is missing records a failure and
    // returns the text unchanged, so the calling test goes on with the unedited file.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Searching again from at + 1 finds a second occurrence, so each edit is known to hit only the
    // record it names. When the first search found nothing, npos + 1 wraps to 0 and this search
    // also finds nothing.
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from << " occurs twice";
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Builds the string from the stored length, not from a terminator, so texts holding NUL and other
// control bytes compare in full.
std::string text_of(const char_array &array) { return std::string(array.bytes, static_cast<size_t>(array.length)); }

// Setting the length to zero first means the array ends up holding exactly `text`, whatever it
// held before.
void set_text(char_array &array, const std::string &text) {
    array.length = 0;
    for (char c : text) chararray_append(&array, c);
}

// Each test starts the core afresh and gets its own empty folder. The folder is named after the
// test and the process id, so tests of parallel processes do not share files.
class ScanFile : public ::testing::Test {
protected:
    void SetUp() override {
        // All five arguments are null, so the core runs without host callbacks.
        ASSERT_EQ(tessera_init(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        // Loading keeps the file's results; no analysis is re-run.
        engine().settings.general.recalc = 0;
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The temporary folder plus "scn_<test name>_<pid>" is removed and created again, so files
        // left by an earlier run cannot affect this one.
        dir_ = (fs::path(::testing::TempDir()) / (std::string("scn_") + info->name() + "_" + std::to_string(getpid())))
                   .string();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // Reads the sample file from the source tree. The macro is joined to the literal path at
    // compile time.
    static std::string golden() { return read_file(KESTREL_SOURCE_DIR "/tests/data/golden.scn"); }

    // Loads with an extra buffer of `room` bytes.
    int load(const std::string &file, unsigned room = 65536) {
        // Fills room + 1 bytes with 0x55, so a test can see whether the loader wrote a terminator
        // just after the block and left the bytes beyond it alone. extra_length_ goes in as the
        // room and comes back as the block's length.
        extra_.assign(room + 1, '\x55');
        extra_length_ = room;
        return tessera_load(file.c_str(), &extra_length_, extra_.data());
    }
    int load_text(const std::string &bytes, unsigned room = 65536) {
        write_file(path("in.scn"), bytes);
        return load(path("in.scn"), room);
    }
    // Uses the length the loader reported, so a block with an embedded NUL compares whole.
    std::string extra() const { return std::string(extra_.data(), extra_length_); }

    std::string dir_;
    std::vector<char> extra_;
    unsigned extra_length_ = 0;
};

// The length is given explicitly because the block ends in a NUL, which a plain literal would
// drop. Counting the bytes: 14 for the header line, 18 for the "subsymb=123" line, 4 for "a=1\n"
// and 1 for the NUL give 37.
const std::string PART_BLOCK("subsymb,descA\nsubsymb=123,a=out\na=1\n\0", 37);

TEST_F(ScanFile, HandMadeFileLoadsAndSavesByteForByte) {
    // The plug-in results must exist before the load, so that the extra block has a list to
    // become.
    ASSERT_EQ(tessera_plugins_init(nullptr, 0, nullptr), 0);
    const std::string file = golden();
    ASSERT_EQ(load(KESTREL_SOURCE_DIR "/tests/data/golden.scn"), 0);
    EXPECT_EQ(extra(), PART_BLOCK);
    // The loader ends the block with a terminator at index 37, one past its last byte, inside the
    // spare byte that load() allocates.
    EXPECT_EQ(extra_[37], '\0');

    const polyscan *store = tessera_data();
    EXPECT_EQ(store->count, 2);
    EXPECT_EQ(store->limit, 3);
    EXPECT_EQ(store->time, 1700000000u);
    EXPECT_EQ(store->flags, 12);
    EXPECT_EQ(store->pdf417_rows, -1);
    EXPECT_STREQ(store->note, "Bench reader 7; 2.1.0.0");
    EXPECT_EQ(int64_t{store->reader->SerialNumber}, 1234);
    EXPECT_EQ(int64_t{store->reader->SizeOfSample}, 10000);
    EXPECT_EQ(int64_t{store->reader->lastcal}, 1690000000);
    EXPECT_EQ(int64_t{store->reader->CertifiedOn}, -1);
    EXPECT_STREQ(store->reader->CertifiedBy, "ACME");
    EXPECT_FLOAT_EQ(store->views[0].sample_size, 312.5f);
    EXPECT_FLOAT_EQ(store->views[0].decodability->modulation, 0.363636f);

    const scan_slot &first = store->slots[0];
    // Bit 31 is set, so the file spells the value as a negative number, and it must come back with
    // the bit set.
    EXPECT_EQ(first.decode->errors, 0x80000000u);  // written as a negative %ld
    EXPECT_EQ(first.decode->element_count, 4);
    EXPECT_EQ(first.decode->widths[4], 50);
    ASSERT_EQ(first.decode->chars.length, 3);
    // Written as 4294967295 in the character line, this reads back as -1 in the signed slot.
    EXPECT_EQ(first.decode->chars.values[2], -1);  // written as %u
    EXPECT_EQ(first.decode->chars.tag2, -1);
    EXPECT_EQ(text_of(first.decode->text), "123");
    EXPECT_EQ(first.profile->sample_count, 100);
    EXPECT_EQ(first.profile->samples[99], 0x7d45);
    EXPECT_EQ(first.elements->item_count, 2);
    EXPECT_FLOAT_EQ(first.elements->items[1].gain, -0.01f);
    EXPECT_EQ(first.measure->char_count, 2);
    EXPECT_EQ(first.measure->bar_count, 5);
    EXPECT_EQ(first.measure->bars[5].threshold_margin, 27000);
    EXPECT_EQ(store->slots[1].profile->sample_count, 28);
    EXPECT_EQ(store->slots[1].decode->symbology, NOSYMB);

    // The block became the plug-in result list.
    ASSERT_EQ(tessera_plugin_result_count(), 1);
    const char *name, *description, *output;
    int result = 0;
    // The single result is assembled from the block: its description comes from the header line
    // "subsymb,descA", its output from "a=out" and its result value from "a=1".
    ASSERT_EQ(tessera_plugin_result(0, &name, &description, &output, &result), 0);
    EXPECT_STREQ(name, "a");
    EXPECT_STREQ(description, "descA");
    EXPECT_STREQ(output, "out");
    EXPECT_EQ(result, 1);

    // Saved with the block as given, as the verifier saves.
    ASSERT_EQ(tessera_save(path("given.scn").c_str(), static_cast<int>(extra_length_), extra_.data()), 0);
    EXPECT_EQ(read_file(path("given.scn")), file);

    // Saved with the block formatted from the result list; the combined view
    // holds the text that averaging would have put there.
    set_text(*tessera_data()->views[0].text, "123");
    // A length of -1 with no buffer has the core format the block itself from the result list.
    // Matching the file shows that the formatting reproduces all 37 bytes.
    ASSERT_EQ(tessera_save(path("formatted.scn").c_str(), -1, nullptr), 0);
    EXPECT_EQ(read_file(path("formatted.scn")), file);
}

TEST_F(ScanFile, WindowsLineEndsReadAsTheSameFile) {
    // Windows writes the whole file, extra block included, in text mode.
    std::string crlf;
    // Puts a '\r' before every '\n', the extra block included, as a text-mode write on Windows
    // would.
    for (char c : golden()) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    ASSERT_EQ(load_text(crlf), 0);
    // The block still compares equal to the 37 LF-only bytes, so the loader drops the carriage
    // returns inside the block as well.
    EXPECT_EQ(extra(), PART_BLOCK);
    EXPECT_STREQ(tessera_data()->note, "Bench reader 7; 2.1.0.0");
    EXPECT_STREQ(tessera_data()->reader->CertifiedBy, "ACME");
    EXPECT_EQ(tessera_data()->slots[0].profile->samples[99], 0x7d45);
    ASSERT_EQ(tessera_save(path("out.scn").c_str(), static_cast<int>(extra_length_), extra_.data()), 0);
    // The saved file equals the LF-only sample, so saving writes '\n' line ends whatever the file
    // that was loaded used.
    EXPECT_EQ(read_file(path("out.scn")), golden());
}

// ---- files the core writes ---------------------------------------------------

float awkward(std::mt19937 &random) {
    // Scales a mantissa in [-1, 1) by 2 to a power from -30 to 30. For example, 0.7 with exponent
    // -20 gives about 6.7e-7. Such values need every digit the file writes to come back bit for
    // bit.
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-30, 30);
    return std::ldexp(mantissa(random), exponent(random));
}

void fill_view(scan_analysis &view, std::mt19937 &random, uint16_t flags) {
    view.sample_size = awkward(random);
    view.aperture = static_cast<uint16_t>(random());
    float *t = &view.traditional->bar_gain;
    for (int i = 0; i < 7; i++) t[i] = awkward(random);
    decode_params &d = *view.decodability;
    d.rmin = static_cast<uint16_t>(random());
    d.rmax = static_cast<uint16_t>(random());
    d.symbol_contrast = static_cast<uint16_t>(random());
    d.ecmin = static_cast<uint16_t>(random());
    // The threshold is random only when the cut-grades flag is set. Otherwise it is rmin +
    // symbol_contrast / 2, because the loader computes it again from those two values, and any
    // other number would not survive the round trip.
    d.global_threshold = (flags & POLYSCAN_FRACGRADES_CUT) ? static_cast<uint16_t>(random())
                                                            : static_cast<uint16_t>(d.rmin + d.symbol_contrast / 2);
    float *f = &d.modulation;
    for (int i = 0; i < 8; i++) f[i] = awkward(random);
    float *g = &view.grades->rmin;
    for (int i = 0; i < 8; i++) g[i] = awkward(random);
}

// Scans 0, 1 and 2 get different shapes. Scan 0 has no characters or samples and a 256-byte text.
// Scan 1 has no symbology. Scan 2 fills every cell, the profile's capacity and the item and
// character lists up to STORE_VALUES.
void fill_scan(scan_slot &slot, int index, std::mt19937 &random, uint16_t flags) {
    scan_decode &decode = *slot.decode;
    decode.dflags = static_cast<uint16_t>(random() & 0xE);
    decode.symbology = index == 1 ? NOSYMB : index;
    // The largest scan uses every cell of the slot.
    decode.element_count = static_cast<uint16_t>(index == 2 ? slot.cells - 1 : 7 * index);
    for (int i = 0; i <= decode.element_count; i++) decode.widths[i] = static_cast<uint16_t>(random());
    decode.chars.length = 0;
    // 40 × index random values: none for scan 0, 40 for scan 1 and 80 for scan 2, which then gets
    // the most negative 32-bit value as well.
    for (int i = 0; i < 40 * index; i++) intarray_append(&decode.chars, static_cast<int32_t>(random()));
    if (index == 2) intarray_append(&decode.chars, std::numeric_limits<int32_t>::min());
    decode.chars.tag1 = static_cast<int32_t>(random());
    decode.chars.tag2 = -1;
    decode.text.length = 0;
    // For scan 0, the characters take every value from 0 to 255, including NUL, '\n' and '\r',
    // which the text record must carry without breaking its line.
    for (int i = 0; i < (index == 0 ? 256 : 3 * index); i++) chararray_append(&decode.text, static_cast<char>(i));
    decode.checks[0] = {static_cast<int16_t>(-2), static_cast<int16_t>(-2), 0};
    // The two check slots hold -2 and the two ends of the 16-bit range, each with a different
    // source.
    decode.checks[1] = {static_cast<int16_t>(-32768), static_cast<int16_t>(32767), 1};
    // Bit 31 is always set, so every scan's errors are written in the negative spelling.
    decode.errors = 0x80000000u | static_cast<uint32_t>(random());
    decode.detect_flags = static_cast<uint32_t>(random());
    // A distinct bit per scan (1, 2, 4) shows that each slot's value goes back to its own slot.
    decode.detect_pass = 1u << index;

    scan_profile &profile = *slot.profile;
    profile.reserved_count = 0;
    // Scan 0 has no samples, scan 1 has 12, and scan 2 fills the profile to its capacity.
    profile.sample_count = index == 2 ? profile.capacity : 12 * index;
    for (int i = 0; i < profile.sample_count; i++) profile.samples[i] = static_cast<uint16_t>(random());

    element_list &elements = *slot.elements;
    for (margin_info &margin : elements.margins)
        margin = {static_cast<uint16_t>(random()), awkward(random), static_cast<uint16_t>(random()),
                  static_cast<int32_t>(random() % 6), awkward(random)};
    elements.item_count = static_cast<uint16_t>(index == 2 ? STORE_VALUES : index);
    for (int i = 0; i < elements.item_count; i++)
        elements.items[i] = {static_cast<uint16_t>(random()), static_cast<uint16_t>(random()), -static_cast<int32_t>(i),
                             static_cast<uint16_t>(random()), awkward(random), static_cast<uint32_t>(random()),
                             awkward(random), awkward(random), static_cast<uint16_t>(random()), awkward(random),
                             awkward(random), awkward(random)};

    char_measure &measure = *slot.measure;
    measure.char_count = static_cast<uint16_t>(index == 2 ? STORE_VALUES : index);
    for (int i = 0; i < measure.char_count; i++) {
        char_info &c = measure.chars[i];
        c = char_info{};
        float *first = &c.decodability;
        *first = awkward(random);
        // The first character's value is 0xFFFFFFFF, the largest unsigned value, which a signed
        // reading would make negative.
        c.value = i == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(random());
        c.total_width = awkward(random);
        c.bar_sum = awkward(random);
        c.reference_threshold = awkward(random);
        c.second_threshold = awkward(random);
        for (element_stat &stat : c.stats) stat = {awkward(random), static_cast<uint16_t>(random())};
        c.widest_narrow_space = awkward(random);
        c.widest_narrow = awkward(random);
        c.narrowest_wide_space = awkward(random);
        c.narrowest_wide = awkward(random);
    }
    measure.bar_count = static_cast<uint16_t>(index == 2 ? slot.cells - 1 : 3 * index);
    // Uses <= because bars run from 0 to bar_count. Threshold margins alternate between 65535 on
    // odd bars and -i on even ones, so both ends of the range are written.
    for (int i = 0; i <= measure.bar_count; i++)
        measure.bars[i] = {static_cast<int32_t>(random()), awkward(random), static_cast<uint16_t>(random()),
                           static_cast<uint16_t>(random()), static_cast<uint16_t>(random()), 0,
                           i % 2 ? 65535 : -static_cast<int32_t>(i)};
    // Each scan slot has a view of its own, filled in the same way as the store's combined view.
    fill_view(*slot.view, random, flags);
}

polyscan *awkward_store(uint16_t flags) {
    // Seeding with flags + 7 makes each flag set's store reproducible from run to run but
    // different from the other two.
    std::mt19937 random(flags + 7);
    // The store is created apart from the core's own store. It is saved with tessera_savepsp and
    // freed at the end of each loop pass.
    polyscan *store = tessera_newpolyscan(OWNED_STORE_SLOTS);
    // Three scans are stored under a limit of 5, and time 0xFFFFFFFF tests the largest unsigned
    // time.
    store->count = 3;
    store->limit = 5;
    store->time = 0xFFFFFFFFu;
    store->groups = 2;
    store->flags = flags;
    store->reference = 1;
    store->pdf417_rows = -1;
    std::snprintf(store->note, TESSERA_NOTE_SIZE, "Line 4, desk 2; 2.1.0.0");
    // Reader fields at awkward values (65535, -5, -1, 65280) are built in a local record and then
    // copied byte for byte into the store's reader record.
    reader_record reader{};
    reader.SerialNumber = 65535;
    reader.SizeOfSample = -5;
    reader.ReaderType = -1;
    reader.MotivePower = 4;
    reader.admax = 65280;
    reader.lastcal = -1;
    reader.CertifiedOn = 1234567890;
    std::memcpy(store->reader, &reader, sizeof reader);
    fill_view(store->views[0], random, flags);
    // NaN, negative zero and infinity must also survive the text form. The test checks the first
    // two after loading.
    store->views[0].traditional->pcs = std::numeric_limits<float>::quiet_NaN();
    store->views[0].traditional->ratio = -0.0f;
    store->views[0].grades->decode = std::numeric_limits<float>::infinity();
    for (int i = 0; i < store->count; i++) fill_scan(store->slots[i], i, random, flags);
    return store;
}

TEST_F(ScanFile, LoadThenSaveOfCoreFilesIsTheIdentity) {
    // Three flag sets are tried: neither fractional-grades flag, that flag alone, and that flag
    // together with the cut flag. The header line then names version 2.1 or 2.0.
    for (uint16_t flags : {uint16_t{0}, uint16_t{POLYSCAN_FRACGRADES}, uint16_t{POLYSCAN_FRACGRADES | POLYSCAN_FRACGRADES_CUT}}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        polyscan *original = awkward_store(flags);
        ASSERT_EQ(tessera_savepsp(original, path("first.scn").c_str()), 0);
        ASSERT_EQ(load(path("first.scn")), 0);
        // tessera_savepsp writes no extra block, so the load reports a length of 0.
        EXPECT_EQ(extra_length_, 0u);
        ASSERT_EQ(tessera_save(path("second.scn").c_str(), 0, nullptr), 0);
        const std::string first = read_file(path("first.scn"));
        EXPECT_EQ(read_file(path("second.scn")), first);
        // rfind with start position 0 can match only at the very beginning, so this checks the
        // file's first two lines.
        EXPECT_EQ(first.rfind(flags & POLYSCAN_FRACGRADES ? "!?\nQelvar Verifier 2.1 Stored Scan\n"
                                                          : "!?\nQelvar Verifier 2.0 Stored Scan\n",
                              0),
                  0u);
        // The values the Windows files hold as signed 32-bit numbers.
        EXPECT_NE(first.find("psp=11,3,5 -1 2,"), std::string::npos);
        EXPECT_NE(first.find("rip=65535,0,0,0 0,0,-5,0 4294967295,4 "), std::string::npos);

        // Integer fields come back exactly.
        const polyscan *loaded = tessera_data();
        EXPECT_EQ(loaded->time, 0xFFFFFFFFu);
        EXPECT_EQ(int64_t{loaded->reader->ReaderType}, -1);
        // Integer arrays are compared with memcmp over their loaded lengths. The floats are
        // covered by the byte equality of the two files above.
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE("scan " + std::to_string(i));
            const scan_slot &a = original->slots[i], &b = loaded->slots[i];
            EXPECT_EQ(b.decode->errors, a.decode->errors);
            EXPECT_EQ(b.decode->chars.tag2, -1);
            ASSERT_EQ(b.decode->chars.length, a.decode->chars.length);
            EXPECT_EQ(0, std::memcmp(b.decode->chars.values, a.decode->chars.values,
                                     sizeof(int32_t) * static_cast<size_t>(a.decode->chars.length)));
            EXPECT_EQ(text_of(b.decode->text), text_of(a.decode->text));
            ASSERT_EQ(b.profile->sample_count, a.profile->sample_count);
            EXPECT_EQ(0, std::memcmp(b.profile->samples, a.profile->samples,
                                     sizeof(uint16_t) * static_cast<size_t>(a.profile->sample_count)));
            EXPECT_EQ(b.measure->bar_count, a.measure->bar_count);
            EXPECT_EQ(b.measure->bars[b.measure->bar_count].threshold_margin,
                      a.measure->bars[a.measure->bar_count].threshold_margin);
        }
        EXPECT_TRUE(std::isnan(loaded->views[0].traditional->pcs));
        EXPECT_TRUE(std::signbit(loaded->views[0].traditional->ratio));
        tessera_freepolyscan(original);
    }
}

TEST_F(ScanFile, NumbersDoNotFollowTheHostLocale) {
    const char *locales[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"};
    // Tries locales that use a decimal comma until one is accepted. A locale-dependent reader
    // would take "0.0125" as 0, and a locale-dependent writer would print "0,0125".
    const char *chosen = nullptr;
    for (const char *name : locales)
        if (std::setlocale(LC_ALL, name)) {
            chosen = name;
            break;
        }
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma is installed";
    ASSERT_EQ(load(KESTREL_SOURCE_DIR "/tests/data/golden.scn"), 0);
    EXPECT_FLOAT_EQ(tessera_data()->views[0].traditional->bar_gain, 0.0125f);
    ASSERT_EQ(tessera_save(path("out.scn").c_str(), static_cast<int>(extra_length_), extra_.data()), 0);
    // The "C" locale is restored before the comparison, so that the comparison and later tests run
    // under the default locale.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(read_file(path("out.scn")), golden());
}

// ---- older line forms ------------------------------------------------------------

TEST_F(ScanFile, OlderLineFormsLoad) {
    // Each edit removes the trailing fields of one record to make the older form. The expectations
    // below show the value each missing field takes.
    std::string file = golden();
    // psp without reference and PDF417 rows; rip without the last three fields.
    file = edit(file, "psp=11,2,3 1700000000 1,12 0 -1", "psp=11,2,3 1700000000 1,12");
    file = edit(file, " 1690000000 -1 ACME\n", "\n");
    // view 0: tip without minimum PCS, aip without threshold margin.
    file = edit(file, "cop=312.5 125\ntip=0.0125,0,4.5 0.8 0.25,0.33 0.75\naip=5000,60000,55000,20000,32500 0.363636,0.05,0.8 0.4,0 0.01,4.5 0\napp=4,4,4,3,4,4,4 3\n[sip0]",
                "cop=312.5 125\ntip=0.0125,0,4.5 0.8 0.25,0.33\naip=5000,60000,55000,20000,32500 0.363636,0.05,0.8 0.7,0.01 4.5,0\napp=4,4,4,3,4,4,4 3\n[sip0]");
    // scan 0: bcp through element_count, two-value check lines, mar without
    // tolerance, cip lines of 4 and 6 values, bip without threshold margin,
    // and the bip list cut short by the view block.
    file = edit(file, "bcp=0,0,0 0,4 -2147483648 72,4 0 ffffffff", "bcp=0,0,0 0,4");
    file = edit(file, "cdp=5,5 0\ncdp=-2,-2 0\nanp=0,100", "cdp=5,5\ncdp=-2,-2\nanp=0,100");
    file = edit(file, "mar=10,11.5,3680,0 0.5", "mar=10,11.5,3680,0");
    file = edit(file, "cip=0.8,1 1120,512 32500 32000 160,2 160,2 320,1 320,1 170,170,310,310", "cip=0.8,1 1120,512");
    file = edit(file, "cip=0.75,2 1120,640 32500 32000 150,2 170,2 330,1 300,1 180,180,300,300",
                "cip=0.75,2 1120,640 32500 32000");
    file = edit(file, "bip=0,11.5,60000,59000,1000 27500", "bip=0,11.5,60000,59000,1000");
    file = edit(file, "bip=24,5,60000,59000,1000 27300\nbip=36,4.75,5000,6000,1000 27200\nbip=48,6.5,60000,59000,1000 27100\nbip=60,9,5000,6000,1000 27000\n", "");
    // scan 1: a DataBar scan whose check line kept digit values.
    file = edit(file, "bcp=6,0,0 -1,2 268697600 2,4 0 ffffffff\n7 8 9 \n0:\n0:\ncdp=-2,-2 0\ncdp=-2,-2 0",
                "bcp=6,0,0 5,2 268697600 2,4 0 ffffffff\n7 8 9 \n0:\n0:\ncdp=-2,-2\ncdp=3,7");
    // No extra block at all.
    file = file.substr(0, file.find("extra="));

    ASSERT_EQ(tessera_plugins_init(nullptr, 0, nullptr), 0);
    // A stale result is added first, so that the count of 0 after the load shows that a file
    // without a block empties the list.
    tessera_add_plugin_result("stale", "", "", 1);
    ASSERT_EQ(load_text(file), 0);
    EXPECT_EQ(extra_length_, 0u);
    EXPECT_EQ(tessera_plugin_result_count(), 0);

    const polyscan *store = tessera_data();
    EXPECT_EQ(store->groups, 1);
    EXPECT_EQ(store->reference, 0);
    // The psp line gives no rows, and groups is 1 in this file, so pdf417_rows becomes 1.
    EXPECT_EQ(store->pdf417_rows, 1);  // taken from groups
    EXPECT_EQ(int64_t{store->reader->admax}, 65280);
    EXPECT_EQ(int64_t{store->reader->lastcal}, -1);
    EXPECT_EQ(int64_t{store->reader->CertifiedOn}, -1);
    EXPECT_STREQ(store->reader->CertifiedBy, "");

    const scan_analysis &view0 = store->views[0];
    EXPECT_FLOAT_EQ(view0.traditional->x_dimension, 0.33f);
    EXPECT_EQ(view0.traditional->min_pcs, 0.0f);
    EXPECT_FLOAT_EQ(view0.decodability->decodability, 0.8f);
    // The older aip has no threshold margin, so the values after decodability move along by one:
    // 0.7 becomes ratio, 0.01 gain, 4.5 narrow and 0 char_width, and the margin takes 1.0.
    EXPECT_FLOAT_EQ(view0.decodability->threshold_margin, 1.0f);
    EXPECT_FLOAT_EQ(view0.decodability->ratio, 0.7f);
    EXPECT_FLOAT_EQ(view0.decodability->gain, 0.01f);
    EXPECT_FLOAT_EQ(view0.decodability->narrow, 4.5f);
    EXPECT_EQ(view0.decodability->char_width, 0.0f);

    const scan_slot &ean = store->slots[0];
    // Without stored error bits the decode checks run again: three character
    // values against the two characters measured fail the reference decode.
    EXPECT_EQ(ean.decode->errors, DECODE_ERR_REFERENCE_DECODE);
    EXPECT_EQ(ean.decode->chars.tag1, 0);
    EXPECT_EQ(ean.decode->chars.tag2, -1);
    EXPECT_EQ(ean.decode->checks[0].source, 1u);  // EAN/UPC checks the text
    EXPECT_EQ(ean.decode->checks[1].source, 0u);
    EXPECT_FLOAT_EQ(ean.elements->margins[0].tolerance, 0.5f);
    // A 4-value cip gives bar_sum 512 from "1120,512" and leaves the thresholds and stats at zero.
    // A 6-value cip also fills the thresholds, so second_threshold is 32000 while narrowest_wide
    // stays 0.
    EXPECT_FLOAT_EQ(ean.measure->chars[0].bar_sum, 512.0f);
    EXPECT_EQ(ean.measure->chars[0].reference_threshold, 0.0f);
    EXPECT_EQ(ean.measure->chars[0].stats[3].count, 0);
    EXPECT_FLOAT_EQ(ean.measure->chars[1].second_threshold, 32000.0f);
    EXPECT_EQ(ean.measure->chars[1].narrowest_wide, 0.0f);
    // bar_count remains 5 from asp even though only two bip lines remain. Bar 0 lost its margin
    // field and takes 65535; bar 1's line is unedited and keeps 27400.
    EXPECT_EQ(ean.measure->bar_count, 5);
    EXPECT_EQ(ean.measure->bars[0].threshold_margin, 65535);
    EXPECT_EQ(ean.measure->bars[1].threshold_margin, 27400);
    EXPECT_FLOAT_EQ(ean.view->sample_size, 312.5f);  // the view block after the cut list

    const scan_slot &databar = store->slots[1];
    EXPECT_EQ(databar.decode->checks[1].source, 1u);
    // The digit values 3 and 7 from "cdp=3,7" are stored as the characters '3' and '7', with the
    // text as their source.
    EXPECT_EQ(databar.decode->checks[1].read, '3');
    EXPECT_EQ(databar.decode->checks[1].computed, '7');
    EXPECT_EQ(databar.decode->checks[0].source, 0u);
}

TEST_F(ScanFile, ShorterHeaderLinesAndBothNumberSpellings) {
    struct Case {
        const char *psp;
        int16_t reference, rows;
    } cases[] = {
        {"psp=11,2,3 4294967295 1,12 0", 0, 1},
        {"psp=11,2,3 -1 1,12 5", 5, 1},
        {"psp=11,2,3 -1", 0, -1},  // groups and flags stay the store's
    };
    // The store is cleared before each case and given groups -1 and flags 12. The third case,
    // whose psp stops after the time, then shows that both values are kept and that rows follow
    // groups, giving -1.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.psp);
        ASSERT_EQ(tessera_clear(), 0);
        tessera_data()->groups = -1;
        tessera_data()->flags = 12;
        std::string file = edit(golden(), "psp=11,2,3 1700000000 1,12 0 -1", c.psp);
        // errors with bit 31 in the spelling of a 64-bit %ld
        file = edit(file, "-2147483648 72,4", "2147483648 72,4");
        ASSERT_EQ(load_text(file), 0);
        EXPECT_EQ(tessera_data()->time, 0xFFFFFFFFu);
        EXPECT_EQ(tessera_data()->reference, c.reference);
        EXPECT_EQ(tessera_data()->pdf417_rows, c.rows);
        EXPECT_EQ(tessera_data()->slots[0].decode->errors, 0x80000000u);
    }
}

TEST_F(ScanFile, GlobalThresholdIsRecomputedWithoutTheCutGradesFlag) {
    const std::string odd = edit(golden(), "20000,32500 0.363636,0.05,0.8 0.4,0 0.01,4.5 0\napp=4,4,4,3,4,4,4 3\n[sip0]",
                                  "20000,11111 0.363636,0.05,0.8 0.4,0 0.01,4.5 0\napp=4,4,4,3,4,4,4 3\n[sip0]");
    // The file keeps flags 12, so the stored threshold of 11111 is taken as written.
    ASSERT_EQ(load_text(odd), 0);
    EXPECT_EQ(tessera_data()->views[0].decodability->global_threshold, 11111);
    // Without flags bit 3: rmin 5000 + symbol contrast 55000 / 2.
    ASSERT_EQ(load_text(edit(odd, "psp=11,2,3 1700000000 1,12 0 -1", "psp=11,2,3 1700000000 1,4 0 -1")), 0);
    EXPECT_EQ(tessera_data()->views[0].decodability->global_threshold, 32500);
}

TEST_F(ScanFile, CertifiedByKeepsOnlyItsFirstWord) {
    // Only the text up to the first space is kept. A 400-character word is cut to its first 253
    // characters.
    ASSERT_EQ(load_text(edit(golden(), "-1 ACME\n", "-1 ACME Labs\n")), 0);
    EXPECT_STREQ(tessera_data()->reader->CertifiedBy, "ACME");
    ASSERT_EQ(load_text(edit(golden(), "-1 ACME\n", "-1 " + std::string(400, 'W') + "\n")), 0);
    EXPECT_EQ(std::string(tessera_data()->reader->CertifiedBy), std::string(253, 'W'));
}

// ---- damaged files -------------------------------------------------------------------

TEST_F(ScanFile, DamagedFilesGiveTheirCodesAndLeaveTheStore) {
    ASSERT_EQ(tessera_plugins_init(nullptr, 0, nullptr), 0);
    const std::string good = golden();
    // The file up to "[sip1]" ends after the first scan, which makes the "second scan missing"
    // case.
    const std::string scan1 = good.substr(0, good.find("[sip1]"));
    struct Case {
        const char *what;
        std::string bytes;
        int code;
    } cases[] = {
        {"empty file", "", -2},
        {"first line", edit(good, "!?\n", "!!\n"), -2},
        {"first line without a break", "!?", -2},
        {"version-1 file", edit(good, "Qelvar Verifier 2.1 Stored Scan", "Qelvar Verifier Saved Scan"), -3},
        {"newer version", edit(good, "Qelvar Verifier 2.1 Stored Scan", "Qelvar Verifier 2.2 Stored Scan"), -3},
        {"foreign second line", edit(good, "Qelvar Verifier 2.1 Stored Scan", "Verifier 2.1 Stored Scan"), -2},
        {"note over 255", edit(good, "Bench reader 7;", std::string(250, 'n')), -99},
        {"no note", "!?\nQelvar Verifier 2.0 Stored Scan\n", -99},
        {"psp of 5 values", edit(good, "1700000000 1,12 0 -1", "1700000000 1"), -4},
        {"psp of 3 values", edit(good, "psp=11,2,3 1700000000 1,12 0 -1", "psp=11,2,3"), -4},
        {"no scans", edit(good, "psp=11,2,3", "psp=11,0,3"), -13},
        {"negative count", edit(good, "psp=11,2,3", "psp=11,-2,3"), -4},
        {"count beyond any store", edit(good, "psp=11,2,3", "psp=11,60000,3"), -4},
        {"capacity beyond any store", edit(good, "psp=11,2,3", "psp=65535,2,3"), -4},
        {"limit beyond any store", edit(good, "psp=11,2,3", "psp=11,2,4000"), -4},
        {"rip of 13 values", edit(good, "100,60000,0,65280 1690000000 -1 ACME", "100,60000,0"), -11},
        {"view 0 app", edit(good, "app=4,4,4,3,4,4,4 3\n[sip0]", "app=4,4,4,3,4,4,4\n[sip0]"), -12},
        {"view 0 tip", edit(good, "0.25,0.33 0.75\naip=5000,60000,55000,20000,32500 0.363636,0.05,0.8 0.4,0 0.01,4.5 0\napp=4,4,4,3,4,4,4 3\n[sip0]", "0.25\naip=5000,60000,55000,20000,32500 0.363636,0.05,0.8 0.4,0 0.01,4.5 0\napp=4,4,4,3,4,4,4 3\n[sip0]"), -12},
        {"section out of order", edit(good, "[sip1]", "[sip2]"), -5},
        {"second scan missing", scan1, -5},
        {"bcp of 4 values", edit(good, "bcp=0,0,0 0,4 -2147483648 72,4 0 ffffffff", "bcp=0,0,0 0"), -6},
        {"more widths than cells", edit(good, "bcp=0,0,0 0,4 ", "bcp=0,0,0 0,4096 "), -6},
        {"negative element count", edit(good, "bcp=0,0,0 0,4 ", "bcp=0,0,0 0,-1 "), -6},
        {"character count beyond bound", edit(good, "3:1 2 4294967295", "2000000000:1 2 4294967295"), -6},
        {"negative character count", edit(good, "3:1 2 4294967295", "-3:1 2 4294967295"), -6},
        {"text count beyond bound", edit(good, "3:49 50 51", "99999999:49 50 51"), -6},
        {"anp of 2 values", edit(good, "anp=0,100 100:", "anp=0,100:"), -7},
        {"anp sum that is not the sum", edit(good, "anp=0,100 100:", "anp=0,100 60000:"), -7},
        {"anp beyond bound", edit(good, "anp=0,100 100:", "anp=0,100000 100000:"), -7},
        {"negative samples", edit(good, "anp=0,100 100:", "anp=-50,150 100:"), -7},
        {"samples cut short", edit(good, "7ad7 7c0e 7d45", "7ad7 zz"), -7},
        {"mar of 3 values", edit(good, "mar=10,11.5,3680,0 0.5", "mar=10,11.5,3680"), -8},
        {"items beyond the list", edit(good, "tsp=2", "tsp=1025"), -8},
        {"cgp of 11 values", edit(good, "-0.01,0,160", "-0.01,0"), -8},
        {"asp of 2 values", edit(good, "asp=0,2,5", "asp=0,2"), -9},
        {"measured characters beyond the list", edit(good, "asp=0,2,5", "asp=0,1025,5"), -9},
        {"profile elements beyond cells", edit(good, "asp=0,2,5", "asp=0,2,4096"), -9},
        {"cip of 5 values", edit(good, "cip=0.8,1 1120,512 32500 32000 160,2 160,2 320,1 320,1 170,170,310,310", "cip=0.8,1 1120,512 32500"), -9},
        {"scan view", edit(good, "cop=312.5 0\n", "cop=312.5\n"), -10},
    };
    // The sample file is loaded first, so each failed load must leave these known contents on
    // show. Every case also ends with no extra block and an empty result list.
    ASSERT_EQ(load(KESTREL_SOURCE_DIR "/tests/data/golden.scn"), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load_text(c.bytes), c.code);
        EXPECT_EQ(extra_length_, 0u);
        EXPECT_EQ(tessera_plugin_result_count(), 0);
        // What was on show stays.
        const polyscan *store = tessera_data();
        EXPECT_EQ(store->count, 2);
        EXPECT_EQ(store->time, 1700000000u);
        EXPECT_STREQ(store->note, "Bench reader 7; 2.1.0.0");
        EXPECT_EQ(text_of(store->slots[0].decode->text), "123");
        EXPECT_EQ(store->slots[1].profile->sample_count, 28);
    }
    // A file that does not exist gives -1.
    EXPECT_EQ(load(path("missing.scn")), -1);
}

TEST_F(ScanFile, ExtraBlockMustBeSmallerThanTheBuffer) {
    ASSERT_EQ(load(KESTREL_SOURCE_DIR "/tests/data/golden.scn"), 0);
    const std::string eighty(80, 'x');
    ASSERT_EQ(tessera_save(path("x.scn").c_str(), 80, eighty.data()), 0);
    // A block of 80 bytes in an 80-byte buffer gives -101, because the terminator needs one byte
    // more. With 81 bytes the block loads and the terminator lands at index 80.
    EXPECT_EQ(load(path("x.scn"), 80), -101);
    EXPECT_EQ(extra_length_, 0u);
    EXPECT_EQ(load(path("x.scn"), 81), 0);
    EXPECT_EQ(extra_length_, 80u);
    EXPECT_EQ(extra(), eighty);
    EXPECT_EQ(extra_[80], '\0');
}

// Cuts of every sample file: no cut may load as the whole file. A cut
// inside the extra block (or its length line) fails with -102 and leaves
// the store and the plug-in results as they were; a cut before the length
// line is an older file without a block, and whatever else a cut gives, it
// never reads past what was read.
TEST_F(ScanFile, EveryCutOfTheSampleFilesLoadsOrFailsCleanly) {
    ASSERT_EQ(tessera_plugins_init(nullptr, 0, nullptr), 0);
    for (const char *name : {"golden.scn", "golden_crlf.scn", "older_forms.scn"}) {
        SCOPED_TRACE(name);
        const std::string whole = read_file(std::string(KESTREL_SOURCE_DIR "/tests/data/") + name);
        ASSERT_FALSE(whole.empty());
        const size_t extra_line = whole.rfind("extra=");
        // Every cut from the extra line on, every fifth before it (each
        // record's every field still gets cut somewhere).
        for (size_t cut = 0; cut < whole.size(); cut += extra_line != std::string::npos && cut + 5 < extra_line ? 5 : 1) {
            const std::string part = whole.substr(0, cut);
            const int result = load_text(part);
            if (result != 0) {
                // A load that fails must never report any of the extra block.
                EXPECT_EQ(extra_length_, 0u) << cut;
                continue;
            }
            // Only a file cut before its extra line may still load.
            EXPECT_TRUE(extra_line == std::string::npos || cut <= extra_line + 6) << cut;
        }
        if (extra_line == std::string::npos) continue;
        // The block's last byte missing: the results would read as whole.
        EXPECT_EQ(load_text(whole.substr(0, whole.size() - 1)), -102);
        EXPECT_EQ(tessera_plugin_result_count(), 0);
        // Nobody asking for the block does not make a cut file whole.
        write_file(path("cut.scn"), whole.substr(0, whole.size() - 1));
        // Null length and buffer pointers still fail with -102, so a cut block is detected even
        // when the caller does not ask for it.
        EXPECT_EQ(tessera_load(path("cut.scn").c_str(), nullptr, nullptr), -102);
        // The whole file loads once more, which shows that the failures above left nothing behind
        // to block a later load.
        EXPECT_EQ(load_text(whole), 0);
    }
}

// ---- writing ---------------------------------------------------------------------------

TEST_F(ScanFile, WritingRefusesAnEmptyStoreAndAMissingFolder) {
    ASSERT_EQ(tessera_clear(), 0);
    // An empty store gives -101 and creates no file. A null store passed to tessera_savepsp gives
    // -1.
    EXPECT_EQ(tessera_save(path("none.scn").c_str(), 0, nullptr), -101);
    EXPECT_FALSE(fs::exists(path("none.scn")));
    EXPECT_EQ(tessera_savepsp(nullptr, path("none.scn").c_str()), -1);

    ASSERT_EQ(load(KESTREL_SOURCE_DIR "/tests/data/golden.scn"), 0);
    EXPECT_EQ(tessera_save(path("no/such/folder.scn").c_str(), 0, nullptr), -102);
    // A failed save into a folder that does not exist leaves the test folder empty, so no
    // temporary file stays behind.
    EXPECT_TRUE(fs::is_empty(dir_));
}

// A failed write gives the step as its result code and the system's reason
// in errno, whichever step failed, so that a host can tell the operator
// "No space left on device" rather than a bare number.
TEST_F(ScanFile, AFailedSaveLeavesTheReasonInErrno) {
    ASSERT_EQ(load(KESTREL_SOURCE_DIR "/tests/data/golden.scn"), 0);
    const struct {
        qvsave::Step step;
        int result;
    } cases[] = {
        {qvsave::Step::Create, -102},
        {qvsave::Step::Write, -104},
        {qvsave::Step::Sync, -105},
        {qvsave::Step::Replace, -102},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        // The fault hook returns ENOSPC only for the chosen step. Create and Replace both give
        // -102, Write gives -104 and Sync gives -105.
        qvsave::testing::SetFault([&](qvsave::Step step, const std::string &) { return step == c.step ? ENOSPC : 0; });
        errno = 0;
        const int result = tessera_save(path("full.scn").c_str(), 0, nullptr);
        // errno is copied straight after the save, before the hook is reset.
        const int error = errno;
        qvsave::testing::SetFault(nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error, ENOSPC) << std::strerror(error);
        EXPECT_FALSE(fs::exists(path("full.scn")));
    }
}

// A disk that fills fails a scan file with one result, however little room
// it has left: none (before, -103, the first two lines), a few bytes, or
// more than the head of the file (-104, the records). Here the room is a
// limit on the size of a file.
TEST_F(ScanFile, AFullDiskFailsTheSaveInItsRecordsWhateverRoomIsLeft) {
    ASSERT_EQ(load(KESTREL_SOURCE_DIR "/tests/data/golden.scn"), 0);
    // SIGXFSZ is ignored so that writes past the size limit fail with EFBIG instead of stopping
    // the process.
    void (*const old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    for (const rlim_t room : {rlim_t{0}, rlim_t{8}, rlim_t{1024}}) {
        SCOPED_TRACE(room);
        struct rlimit limit = before;
        limit.rlim_cur = room;
        // Limits of 0, 8 and 1024 bytes cover no room, a few bytes and more than the file's first
        // lines. All three must fail with -104.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        errno = 0;
        const int result = tessera_save(path("full.scn").c_str(), 0, nullptr);
        const int error = errno;
        // The old limit is restored before the checks, so that test output and later files can be
        // written in full.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
        EXPECT_EQ(result, -104);
        EXPECT_EQ(error, EFBIG) << std::strerror(error);
        EXPECT_FALSE(fs::exists(path("full.scn")));
    }
    std::signal(SIGXFSZ, old_handler);
}

TEST_F(ScanFile, FailedSaveKeepsTheFileItWasReplacing) {
    ASSERT_EQ(load(KESTREL_SOURCE_DIR "/tests/data/golden.scn"), 0);
    write_file(path("kept.scn"), "the earlier scan");
    // Writes past 200 bytes fail (with EFBIG rather than a signal).
    std::signal(SIGXFSZ, SIG_IGN);
    // Both the soft and the hard limit are set to 200 bytes, so the save fails partway through its
    // records.
    struct rlimit limit {200, 200};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int result = tessera_save(path("kept.scn").c_str(), 0, nullptr);
    EXPECT_TRUE(result == -104 || result == -105) << result;
    // The earlier contents survive whole, and the single regular file left in the folder shows
    // that no temporary file remains.
    EXPECT_EQ(read_file(path("kept.scn")), "the earlier scan");
    // No temporary file is left behind.
    int files = 0;
    for (const auto &entry : fs::directory_iterator(dir_)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

// A save replaces the file a name leads to: through a symbolic link (the
// link stays, relative or absolute, and so does a chain of them), for a
// file with a second hard link (both names see the new scan); a read-only
// scan is refused and left alone; a plain file is still replaced whole.
TEST_F(ScanFile, SavingKeepsLinksAndReadOnlyFiles) {
    ASSERT_EQ(load(KESTREL_SOURCE_DIR "/tests/data/golden.scn"), 0);
    // A save to a plain file gives the reference contents that each later save is compared
    // against.
    const std::string saved = [&] {
        EXPECT_EQ(tessera_save(path("plain.scn").c_str(), 0, nullptr), 0);
        return read_file(path("plain.scn"));
    }();
    fs::create_directories(path("real"));

    write_file(path("real/a.scn"), "old");
    // The relative target "real/a.scn" resolves against the link's own folder. chain.scn points to
    // relative.scn, which points to the real file.
    fs::create_symlink("real/a.scn", path("relative.scn"));
    fs::create_symlink(path("relative.scn"), path("chain.scn"));
    for (const char *name : {"relative.scn", "chain.scn"}) {
        SCOPED_TRACE(name);
        write_file(path("real/a.scn"), "old");
        // The real file is reset to "old" before each save, so the comparison proves that this
        // save wrote through its link, and the name stays a symbolic link.
        ASSERT_EQ(tessera_save(path(name).c_str(), 0, nullptr), 0);
        EXPECT_TRUE(fs::is_symlink(path(name)));
        EXPECT_EQ(read_file(path("real/a.scn")), saved);
    }

    write_file(path("hard.scn"), "old");
    fs::create_hard_link(path("hard.scn"), path("other.scn"));
    ASSERT_EQ(tessera_save(path("hard.scn").c_str(), 0, nullptr), 0);
    EXPECT_EQ(read_file(path("other.scn")), saved);
    // The new contents appear under the other name, and the link count stays at 2, so the file
    // that both names lead to was rewritten in place rather than replaced by a new one.
    EXPECT_EQ(fs::hard_link_count(path("hard.scn")), 2u);

    write_file(path("locked.scn"), "kept");
    fs::permissions(path("locked.scn"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_symlink("locked.scn", path("to_locked.scn"));
    for (const char *name : {"locked.scn", "to_locked.scn"}) {
        // Both the read-only file and a link to it give -102, and the file keeps its contents and
        // its read-only mode.
        EXPECT_EQ(tessera_save(path(name).c_str(), 0, nullptr), -102) << name;
        EXPECT_EQ(read_file(path("locked.scn")), "kept");
        EXPECT_EQ(fs::status(path("locked.scn")).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    // Nothing but the files made here is left (no temporary files).
    int files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(dir_)) files += !entry.is_directory();
    // Eight entries are not folders: plain, real/a, relative, chain, hard, other, locked and
    // to_locked. Any leftover temporary file would raise the count.
    EXPECT_EQ(files, 8);
}

// A stored scan is its writer's alone to change and every tool's to read,
// whatever the umask: a new file is 0644, and a file an earlier umask let
// the group write loses that; one the operator keeps private stays so.
TEST_F(ScanFile, SavedScansAreTheWritersAloneWhateverTheUmask)
{
    ASSERT_EQ(load(KESTREL_SOURCE_DIR "/tests/data/golden.scn"), 0);
    const struct {
        const char *name;
        mode_t umask;
        int before;  // the file's mode before the save; -1: none there
        unsigned after;
    } cases[] = {
        {"new, umask 002", 002, -1, 0644},   {"new, umask 000", 000, -1, 0644},      {"new, umask 077", 077, -1, 0644},
        {"group-writable", 022, 0664, 0644}, {"everyone-writable", 022, 0666, 0644}, {"private", 002, 0600, 0600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(std::string(c.name) + ".scn");
        if (c.before >= 0) {
            write_file(file, "old");
            ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(c.before)), 0);
        }
        // The umask is set only around the save and restored before the checks.
        const mode_t before = ::umask(c.umask);
        const int saved = tessera_save(file.c_str(), 0, nullptr);
        ::umask(before);
        ASSERT_EQ(saved, 0);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
    }
}

// Only regular files are read: a FIFO would wait for a writer without end,
// a device would never end.
TEST_F(ScanFile, SpecialFilesAreNotRead) {
    ASSERT_EQ(mkfifo(path("fifo.scn").c_str(), 0600), 0);
    // A FIFO, /dev/zero and a folder all give -1 and report no extra block.
    for (const std::string &name : {path("fifo.scn"), std::string("/dev/zero"), dir_}) {
        EXPECT_EQ(load(name), -1) << name;
        EXPECT_EQ(extra_length_, 0u);
    }
}

TEST_F(ScanFile, ExtraWithoutBytesAndAMultiLineNoteStillReadBack) {
    ASSERT_EQ(load(KESTREL_SOURCE_DIR "/tests/data/golden.scn"), 0);
    // A length without bytes claims nothing.
    ASSERT_EQ(tessera_save(path("a.scn").c_str(), 50, nullptr), 0);
    const std::string saved = read_file(path("a.scn"));
    EXPECT_EQ(saved.substr(saved.size() - 8), "extra=0\n");

    // A host's note with line breaks, filling the whole buffer.
    char *note = tessera_data()->note;
    // The note is filled to the end of its buffer, with no terminator, and given a '\n' at 10 and
    // a '\r' at 20.
    std::memset(note, 'n', TESSERA_NOTE_SIZE);
    note[10] = '\n';
    note[20] = '\r';
    ASSERT_EQ(tessera_save(path("b.scn").c_str(), 0, nullptr), 0);
    ASSERT_EQ(load(path("b.scn")), 0);
    std::string expected(255, 'n');
    // It reads back as 255 characters, with both line breaks turned into spaces, and the scans
    // load with it.
    expected[10] = expected[20] = ' ';
    EXPECT_EQ(std::string(tessera_data()->note), expected);
    EXPECT_EQ(tessera_data()->count, 2);
}

TEST(ScanFileWithoutStore, ExportsNeedTheCoreStarted) {
    // This test has no fixture. If an earlier test in the same process already started the core,
    // it cannot check the unstarted case and is skipped.
    if (tessera_data()) GTEST_SKIP() << "the core was started by an earlier test of this process";
    unsigned length = 10;
    char buffer[10];
    EXPECT_EQ(tessera_save("x.scn", 0, nullptr), -1);
    EXPECT_EQ(tessera_load("x.scn", &length, buffer), -1);
    // A load refused because the core is not running still sets the reported block length to 0.
    EXPECT_EQ(length, 0u);
}

}  // namespace
