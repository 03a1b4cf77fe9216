// Averaging of a store's scans: grouping by decode, the reference scan, the
// marks for mismatched scans and the combined grades in view 0.
#include "arrays.h"
#include "average.h"
#include "core.h"
#include "engine.h"
#include "store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

// Lets unique_ptr hand each test store to tessera_freepolyscan.
struct store_deleter {
    void operator()(polyscan *p) const { tessera_freepolyscan(p); }
};

class Averaging : public testing::Test {
protected:
    // Tests call SetUp again inside their loops: the settings return to their defaults, and reset
    // hands the previous store to the deleter.
    void SetUp() override
    {
        engine().settings = default_settings();
        store.reset(tessera_newpolyscan(11));
    }

    // A scan with the given decode and every profile grade at `grade`.
    scan_slot &add(int symbology, const std::vector<int> &values, const std::string &text, float grade = 4,
                   uint32_t errors = 0)
    {
        // Takes the next free slot and raises the count, with no check against the 11 slots; the
        // tests here add at most six scans. Lengths are set to 0 so the slot's buffers are reused.
        scan_slot &slot = store->slots[store->count++];
        scan_decode &d = *slot.decode;
        d.symbology = symbology;
        d.chars.length = 0;
        for (int v : values)
            intarray_append(&d.chars, v);
        d.text.length = 0;
        for (char c : text)
            chararray_append(&d.text, c);
        d.errors = errors;
        profile_grades &g = *slot.view->grades;
        // All grades equal `grade` except the seventh, which is 4 when errors is 0 and 0
        // otherwise.
        g = profile_grades{grade, grade, grade, grade, grade, grade, errors ? 0.0f : 4.0f, grade};
        slot.view->sample_size = 2.5f;
        *slot.view->traditional = traditional_params{0.1f, 0, 40, 0.8f, 0.3f, 100, 0.75f};
        decode_params &p = *slot.view->decodability;
        p = decode_params{};
        p.rmin = 5000;
        p.rmax = 50000;
        p.symbol_contrast = 45000;
        // With the default grade of 4, decodability is 0.8.
        p.decodability = grade / 5;
        return slot;
    }

    static std::vector<int> ean13(bool add_on)
    {
        // 42, six left digits (odd parity), 43, six right digits, 44.
        std::vector<int> v = {42, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 43, 0x37, 0x38, 0x39, 0x30, 0x31, 0x32, 44};
        if (add_on)
            v.insert(v.end(), {46, 0x15, 47, 0x14, 47, 0x13, 47, 0x12, 47, 0x11});
        return v;
    }

    // Character values are the data's character codes between two '*' values.
    static std::vector<int> code39(const std::string &data)
    {
        std::vector<int> v = {'*'};
        v.insert(v.end(), data.begin(), data.end());
        v.push_back('*');
        return v;
    }

    // Values are character codes, so "12" gives 49 and 50.
    static std::vector<int> digits(const std::string &data) { return std::vector<int>(data.begin(), data.end()); }

    const scan_analysis &view0() const { return store->views[0]; }
    const profile_grades &grades0() const { return *store->views[0].grades; }

    std::unique_ptr<polyscan, store_deleter> store;
};

TEST_F(Averaging, IdenticalScansFormOneGroupWithMeanGrades)
{
    add(SYMB_EAN, ean13(false), "1234567890128", 4);
    add(SYMB_EAN, ean13(false), "1234567890128", 3);
    add(SYMB_EAN, ean13(false), "1234567890128", 2.5f);
    EXPECT_EQ(tessera_average(store.get()), 0);
    EXPECT_EQ(store->groups, 1);
    EXPECT_EQ(store->reference, 0);
    EXPECT_EQ(*view0().symbology, SYMB_EAN);
    EXPECT_EQ(std::string(view0().text->bytes, view0().text->length), "1234567890128");
    // Means cut to tenths: (4 + 3 + 2.5) / 3 = 3.17.
    EXPECT_FLOAT_EQ(grades0().modulation, 3.1f);
    EXPECT_FLOAT_EQ(grades0().scan_grade, 3.1f);
    // No scan has errors, so every seventh grade is 4 and so is its mean.
    EXPECT_FLOAT_EQ(grades0().decode, 4);
    EXPECT_EQ(view0().traditional->x_dimension, 100);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(store->slots[i].decode->errors & DECODE_ERR_MISMATCH, 0u);
}

// A readable third scan that differs is marked as a mismatch and reported as
// AVERAGE_NEWEST_MISMATCH; a failed third scan is reported as AVERAGE_BAD_OUTSIDE without the
// mark. In both cases view 0's decodability is (0.8 + 0.8 + 0) / ... shown as the mean of 4, 4 and
// 0, which is 8/3, so the third scan counts as zero there.
TEST_F(Averaging, DifferentNewestScanIsAMismatch)
{
    struct third_scan {
        bool good;
        int bits;
        float decode_and_scan;   // view 0's decode and scan grades
    };
    for (const third_scan c : {third_scan{true, AVERAGE_NEWEST_MISMATCH, 0.0f},
                               third_scan{false, AVERAGE_BAD_OUTSIDE, 4.0f * 2 / 3}}) {
        SCOPED_TRACE(c.good);
        SetUp();
        add(SYMB_C39, code39("AB"), "AB");
        add(SYMB_C39, code39("AB"), "AB");
        if (c.good)
            add(SYMB_C39, code39("AC"), "AC");
        else
            add(NOSYMB, {}, "", 0, DECODE_ERR_DECODE_FAILED | DECODE_ERR_NO_DECODE);
        EXPECT_EQ(tessera_average(store.get()), c.bits);
        EXPECT_EQ(store->groups, 2);
        EXPECT_EQ(std::string(view0().text->bytes, view0().text->length), "AB");
        EXPECT_EQ((store->slots[2].decode->errors & DECODE_ERR_MISMATCH) != 0, c.good);
        EXPECT_EQ(store->slots[2].view->grades->scan_grade, 0);
        EXPECT_FLOAT_EQ(grades0().decodability, 4.0f * 2 / 3);
        EXPECT_FLOAT_EQ(grades0().decode, c.decode_and_scan);
        EXPECT_FLOAT_EQ(grades0().scan_grade, c.decode_and_scan);
    }
}

TEST_F(Averaging, EanAddOnScanIsTheReferenceAndBothGroupsCount)
{
    // The second pass sets EAN symbology flags to 0x2. The first add-on read, slot 1, becomes the
    // reference, and both decodes form groups without any mismatch.
    for (const bool penalise : {false, true}) {
        SCOPED_TRACE(penalise);
        SetUp();
        if (penalise)
            engine().settings.symbology[SYMB_EAN].flags = 0x2;
        add(SYMB_EAN, ean13(false), "1234567890128");
        add(SYMB_EAN, ean13(true), "1234567890128 54321");
        add(SYMB_EAN, ean13(true), "1234567890128 54321");
        EXPECT_EQ(tessera_average(store.get()), 0);
        EXPECT_EQ(store->groups, 2);
        EXPECT_EQ(store->reference, 1);
        EXPECT_EQ(std::string(view0().text->bytes, view0().text->length), "1234567890128 54321");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(store->slots[i].decode->errors & DECODE_ERR_MISMATCH, 0u) << i;
        // The read that missed the add-on fails only when the settings say so.
        EXPECT_EQ(store->slots[0].view->grades->decode, penalise ? 0 : 4);
        EXPECT_FLOAT_EQ(grades0().scan_grade, penalise ? 2.6f : 4.0f);   // (0 + 4 + 4) / 3 cut
    }
}

TEST_F(Averaging, ItfFullReadBecomesTheReferenceWithMoreThanTwoScans)
{
    // With three full 14-digit reads among four scans, slot 1 becomes the reference and the
    // 10-digit read is the mismatch. With only two full reads, slot 0 stays the reference and slot
    // 1 is marked instead.
    for (const int full_reads : {3, 2}) {
        SCOPED_TRACE(full_reads);
        SetUp();
        add(SYMB_ITF, digits("1234567890"), "1234567890");
        for (int i = 0; i < full_reads; ++i)
            add(SYMB_ITF, digits("12345678901231"), "12345678901231");
        tessera_average(store.get());
        const bool full = full_reads > 2;
        EXPECT_EQ(store->reference, full ? 1 : 0);
        EXPECT_EQ(view0().text->length, full ? 14 : 10);
        // The other read is the mismatch.
        EXPECT_NE(store->slots[full ? 0 : 1].decode->errors & DECODE_ERR_MISMATCH, 0u);
    }
    // ITF flags bit 4 keeps the first good read.
    SetUp();
    engine().settings.symbology[SYMB_ITF].flags = 0x10;
    add(SYMB_ITF, digits("1234567890"), "1234567890");
    for (int i = 0; i < 3; ++i)
        add(SYMB_ITF, digits("12345678901231"), "12345678901231");
    tessera_average(store.get());
    EXPECT_EQ(store->reference, 0);
}

TEST_F(Averaging, Pdf417ScanGradeNeverAboveTheQualityGrades)
{
    // Each row has different codewords, so the six scans form six groups.
    for (int row = 0; row < 6; ++row)
        add(SYMB_PDF417, {929, 3 * row, 100 + row, 200 + row, 930}, "");
    const int bits = tessera_average(store.get());
    EXPECT_EQ(store->groups, 6);
    EXPECT_EQ(*view0().symbology, SYMB_PDF417);
    EXPECT_EQ((bits & AVERAGE_COMBINE_NONZERO) != 0, (store->flags & POLYSCAN_COMBINED_NONZERO) != 0);
    // std::max keeps an ungraded -1 yield from giving an impossible bound; the scan grade lies
    // between 0 and the codeword yield grade.
    EXPECT_LE(grades0().scan_grade, std::max(store->pdf417->codeword_yield_grade, 0.0f));
    EXPECT_GE(grades0().scan_grade, 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(store->slots[i].decode->chars.tag2, view0().chars->tag2);

    // A figure that could not be graded gives the lowest grade, not -1.
    profile_grades g{4, 4, 4, 4, 4, 4, 4, 3.5f};
    // With a -1 in the record the scan grade drops to 0. Once codeword_yield_grade is 3, a scan
    // grade of 3.5 is lowered to 2.5, the record's lowest graded figure.
    pdf417_quality q{0, 0, -1, 2.5f, -1, -1};
    lower_to_pdf417_grades(g, q);
    EXPECT_EQ(g.scan_grade, 0);
    q.codeword_yield_grade = 3;
    g.scan_grade = 3.5f;
    lower_to_pdf417_grades(g, q);
    EXPECT_EQ(g.scan_grade, 2.5f);
}

// The second scan is measured at sample size 5.0 with other widths. View 0 keeps 2.5 and the first
// scan's figures, and the second scan keeps its own sample size.
TEST_F(Averaging, ScanAtAnotherSampleSizeKeepsItAndStaysOutOfTheMeans)
{
    add(SYMB_C128, {104, 33, 34, 35, 50, 106}, "ABC");
    scan_slot &other = add(SYMB_C128, {104, 33, 34, 35, 50, 106}, "ABC");
    other.view->sample_size = 5.0f;
    other.view->traditional->x_dimension = 400;
    other.view->traditional->module_width = 80;
    EXPECT_EQ(tessera_average(store.get()), 0);
    EXPECT_EQ(other.view->sample_size, 5.0f);
    EXPECT_EQ(view0().sample_size, 2.5f);
    EXPECT_EQ(view0().traditional->x_dimension, 100);
    EXPECT_EQ(view0().traditional->module_width, 40);
    // Its grades still count.
    EXPECT_EQ(store->groups, 1);
    EXPECT_EQ(grades0().scan_grade, 4);
}

// Scans of a file that keeps no character values (converted version-1
// scans) decoded all the same: a good one with its text counts in the
// traditional means; a failed decode that left a text does not.
TEST_F(Averaging, GoodScansWithoutCharacterValuesKeepTheirMeasures)
{
    for (const bool failed : {false, true}) {
        SCOPED_TRACE(failed);
        SetUp();
        add(SYMB_C128, {}, "ABC-123");
        scan_slot &second = add(SYMB_C128, {}, "ABC-123", 4, failed ? DECODE_ERR_DECODE_FAILED : 0);
        second.view->traditional->x_dimension = 300;
        second.view->traditional->pcs = 0.9f;
        tessera_average(store.get());
        // A good second scan gives means of (100 + 300) / 2 = 200 and (0.8 + 0.9) / 2 = 0.85; a
        // failed one leaves the first scan's 100 and 0.8. bar_gain is 0.1 in both scans, so it
        // stays 0.1 either way.
        EXPECT_FLOAT_EQ(view0().traditional->x_dimension, failed ? 100 : 200);
        EXPECT_FLOAT_EQ(view0().traditional->pcs, failed ? 0.8f : 0.85f);
        EXPECT_FLOAT_EQ(view0().traditional->bar_gain, 0.1f);
    }
    // Without a text either, a scan holds no decode to measure.
    SetUp();
    add(SYMB_C128, {}, "");
    tessera_average(store.get());
    // A scan with neither values nor text adds nothing to the traditional means, so x_dimension
    // stays 0.
    EXPECT_FLOAT_EQ(view0().traditional->x_dimension, 0);
}

// Averaging keeps no state: averaging again, as after every deletion or
// load, leaves the same store.
TEST_F(Averaging, AveragingAgainChangesNothing)
{
    // The mixture covers add-on reads with EAN flags 0x2, a scan of another symbology and a failed
    // decode, so grouping, reference choice and mismatch marks are all exercised.
    engine().settings.symbology[SYMB_EAN].flags = 0x2;
    add(SYMB_EAN, ean13(false), "1234567890128", 3.2f);
    add(SYMB_EAN, ean13(true), "1234567890128 54321", 3.7f);
    add(SYMB_C39, code39("AB"), "AB");
    add(SYMB_EAN, ean13(true), "1234567890128 54321", 2.9f);
    add(NOSYMB, {}, "", 0, DECODE_ERR_DECODE_FAILED);

    // Records the store's group count, reference, rows and flags, then the bytes of views 0 to
    // groups and each scan's errors, group, grades and sample size; the defaulted == compares all
    // of them.
    struct snapshot {
        int16_t groups, reference, rows;
        uint16_t flags;
        std::vector<uint8_t> bytes;

        explicit snapshot(const polyscan &s) : groups(s.groups), reference(s.reference), rows(s.pdf417_rows), flags(s.flags)
        {
            auto put = [&](const void *p, size_t n) {
                const auto *b = static_cast<const uint8_t *>(p);
                bytes.insert(bytes.end(), b, b + n);
            };
            for (int v = 0; v <= s.groups; ++v) {
                const scan_analysis &view = s.views[v];
                put(view.symbology, sizeof(int32_t));
                put(view.chars->values, sizeof(int32_t) * static_cast<size_t>(view.chars->length));
                put(view.text->bytes, static_cast<size_t>(view.text->length));
                put(view.grades, sizeof(profile_grades));
                put(view.decodability, sizeof(decode_params));
                put(view.traditional, sizeof(traditional_params));
                put(&view.sample_size, sizeof(float));
            }
            for (int i = 0; i < s.count; ++i) {
                put(&s.slots[i].decode->errors, sizeof(uint32_t));
                put(&s.slots[i].group, sizeof(uint16_t));
                put(s.slots[i].view->grades, sizeof(profile_grades));
                put(&s.slots[i].view->sample_size, sizeof(float));
            }
        }
        bool operator==(const snapshot &) const = default;
    };

    // Averaging three times must return the same bits and leave the same snapshot each time.
    const int first = tessera_average(store.get());
    const snapshot once(*store);
    EXPECT_EQ(tessera_average(store.get()), first);
    EXPECT_TRUE(snapshot(*store) == once);
    EXPECT_EQ(tessera_average(store.get()), first);
    EXPECT_TRUE(snapshot(*store) == once);
}

TEST_F(Averaging, EmptyStoreAndNullStore)
{
    // An empty store keeps new_store's reference of -1 and has no groups; a null store gives -1.
    EXPECT_EQ(tessera_average(store.get()), 0);
    EXPECT_EQ(store->groups, 0);
    EXPECT_EQ(store->reference, -1);
    EXPECT_EQ(tessera_average(nullptr), -1);
}

}  // namespace
