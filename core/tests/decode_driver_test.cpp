// The decode driver and the EAN/UPC decoder on elements pushed straight into
// the ring, and the scan checks on hand-made records.
#include "completion.h"
#include "decoders.h"
#include "ring.h"
#include "scan_support.h"
#include "store.h"

#include <gtest/gtest.h>
#include <zint.h>

using namespace kestrel;
using scan_support::run_lengths;
using scan_support::encode_row;

namespace {

constexpr int MODULE = 128;   // width units of one module (4 samples at timerdiv 32)

struct driver : testing::Test {
    void SetUp() override
    {
        engine().settings = default_settings();
        ring_reset();
        completion_reset();
        decode_reset(0);
        ASSERT_NE(store = tessera_newpolyscan(2), nullptr);
        decode = store->slots[0].decode;
    }
    void TearDown() override { tessera_freepolyscan(store); }

    // Pushes one element and lets the driver see it.
    int feed(int modules, int mark, int remaining = 0)
    {
        const ring_pos p = ring_push_element(static_cast<uint16_t>(modules * MODULE), 0, mark);
        return decode_feed(decode, p, remaining, -1, -1, -1);
    }

    // A symbol's elements after a light quiet zone; the results of the
    // driver for each element, the quiet zone first.
    std::vector<int> feed_symbol(const std::vector<int> &widths)
    {
        std::vector<int> results{feed(20, MARK_LIGHT)};
        for (size_t i = 0; i < widths.size(); ++i)
            results.push_back(feed(widths[i], i % 2 == 0 ? MARK_DARK : MARK_LIGHT));
        return results;
    }

    polyscan *store = nullptr;
    scan_decode *decode = nullptr;
};

int dark_modules(const std::vector<uint8_t> &m, int from) { return m[from] + m[from + 1] + m[from + 2] + m[from + 3] + m[from + 4] + m[from + 5] + m[from + 6]; }

std::vector<int> ean13(const std::string &data) { return run_lengths(encode_row(BARCODE_EANX, data).modules); }

std::string text(const scan_decode *d) { return std::string(d->text.bytes, d->text.bytes + d->text.length); }

TEST_F(driver, CandidateWaitsForTheEndOfThePassThenBlocksUntilTheLastPassEnds)
{
    const std::vector<int> results = feed_symbol(ean13("590123412345"));
    // Nothing is probed before minbars elements lie after the cursor, then
    // the candidate at the quiet zone waits.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(results[i], DECODE_NOTHING) << i;
    for (size_t i = 25; i < results.size(); ++i)
        EXPECT_EQ(results[i], DECODE_CANDIDATE) << i;

    EXPECT_EQ(feed(70, MARK_TIMEOUT, 1), DECODE_DONE);
    EXPECT_EQ(text(decode), "5901234123457");
    EXPECT_EQ(decode->symbology, SYMB_EAN);
    EXPECT_EQ(decode->element_count, 60);
    EXPECT_EQ(decode->chars.tag2, 60);

    EXPECT_EQ(feed(1, MARK_DARK, 1), DECODE_BLOCKED);
    EXPECT_EQ(feed(1, MARK_PASS_END, 1), DECODE_BLOCKED);   // not the last pass
    EXPECT_EQ(feed(1, MARK_PASS_END, 0), DECODE_NOTHING);
}

TEST_F(driver, DecorderEntriesOutsideTheTableAreIgnored)
{
    const int32_t order[ORDER_LENGTH] = {99, -1, 9, 0, 1000000, 4, 5, 6, 7};
    std::copy(order, order + ORDER_LENGTH, engine().settings.decorder);
    feed_symbol(ean13("590123412345"));
    EXPECT_EQ(feed(70, MARK_TIMEOUT, 0), DECODE_DONE);
    EXPECT_EQ(text(decode), "5901234123457");
    int results[MAXSYMB] = {};
    results[SYMB_EAN] = 1;
    EXPECT_EQ(last_probed_symbology(results), SYMB_EAN);
}

TEST_F(driver, ForcedProbeAnswersOnlyWithTheMaskedDirections)
{
    feed_symbol(ean13("590123412345"));
    int results[MAXSYMB];
    // A forward EAN-13 answers with the forward structures, never 128
    // (UPC-E read backwards).
    EXPECT_EQ(probe_all(results, 0, SYMB_EAN, -1, -1), 1);
    EXPECT_EQ(probe_all(results, 0, SYMB_EAN, 0x4, -1), 1);
    EXPECT_EQ(probe_all(results, 0, SYMB_EAN, 0x80, -1), 0);
    EXPECT_EQ(probe_all(results, 0, SYMB_C39, -1, -1), 0);
    // A disabled symbology is never probed. (Other symbologies may answer
    // at an EAN-13's start: DataBar Limited's character test does.)
    engine().settings.symbology[SYMB_EAN].enable_flags = 0;
    EXPECT_EQ(probe_all(results, 0, SYMB_EAN, -1, -1), 0);
    probe_all(results, 0, -1, -1, -1);
    EXPECT_EQ(results[SYMB_EAN], 0);
}

// The ring keeps the cells of earlier runs; a probe must not take them for
// elements of this one.
TEST_F(driver, ProbeNeverReadsBeyondTheWritePosition)
{
    feed_symbol(ean13("590123412345"));
    feed(70, MARK_TIMEOUT);
    const int start = engine().settings.symbology[SYMB_EAN].start;
    ASSERT_NE(ean_probe(0, start), 0);
    engine().element_ring.write = 10;   // as if only ten cells were written since
    EXPECT_EQ(ean_probe(0, start), 0);
}

TEST_F(driver, DegenerateWidthsDecodeNothingAndRaiseNothing)
{
    for (int i = 0; i < 120; ++i)
        ring_push_element(0, 0, i % 2 ? MARK_LIGHT : MARK_DARK);
    const int start = engine().settings.symbology[SYMB_EAN].start;
    for (int p = 0; p < 30; ++p) {
        ean_probe(p, start);
        int_array chars{};
        intarray_init(&chars, 64);
        EXPECT_EQ(ean_scan(&chars, p, 119, 0xFF, 0x3F), p);
        intarray_free(&chars);
    }
    // A stored scan whose widths are all zero: measure and checks go through.
    scan_slot *slot = &store->slots[1];
    slot->decode->symbology = SYMB_EAN;
    for (int v : {42, 1, 2, 3, 4, 5, 6, 43, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 44, 46, 0x11, 47, 0x12})
        intarray_append(&slot->decode->chars, v);
    slot->decode->element_count = 80;
    slot->measure->bar_count = 80;
    EXPECT_EQ(ean_measure(slot->measure, slot->view->decodability, 74), 19);
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(slot->measure->chars[i].decodability, 0.0f) << i;
    slot->measure->char_count = 19;
    const reader_record reader = scan_support::test_reader();
    EXPECT_TRUE(decode_checks(slot, &reader) & DECODE_ERR_REFERENCE_DECODE);
}

// A UPC-E must carry the check digit its parity gives, whatever cdmthd says
// and whatever its quiet zones: EAN/UPC flags bit 0, which lifted the rule
// for a UPC-E with wide quiet zones, no longer lets other data through.
TEST_F(driver, UpceNeedsItsCheckDigitWhateverItsQuietZones)
{
    std::vector<uint8_t> modules = encode_row(BARCODE_UPCE, "0123456").modules;
    const int third = 3 + 14;   // the third digit's modules
    // Another digit of the same parity in its place: the parity (and so the
    // check digit it gives) stays, the data changes.
    for (int d = 0; d <= 9; ++d) {
        const std::vector<uint8_t> other = encode_row(BARCODE_UPCE, "012" + std::to_string(d) + "456").modules;
        if (d != 3 && dark_modules(other, third) % 2 == dark_modules(modules, third) % 2) {
            std::copy(other.begin() + third, other.begin() + third + 7, modules.begin() + third);
            break;
        }
    }
    for (const int flags : {0, 1}) {
        for (const int quiet : {6, 12}) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " quiet " << quiet);
            ring_reset();
            decode_reset(0);
            engine().settings.symbology[SYMB_EAN].flags = flags;
            feed(10, MARK_DARK);
            feed(quiet, MARK_LIGHT);
            const std::vector<int> widths = run_lengths(modules);
            for (size_t i = 0; i < widths.size(); ++i)
                feed(widths[i], i % 2 == 0 ? MARK_DARK : MARK_LIGHT);
            feed(quiet, MARK_LIGHT);
            for (int i = 0; i < 30; ++i)
                feed(2, i % 2 ? MARK_LIGHT : MARK_DARK);
            EXPECT_NE(feed(70, MARK_TIMEOUT), DECODE_DONE);
            EXPECT_EQ(engine().decoder.check_refused, SYMB_EAN);
        }
    }
}

TEST_F(driver, DecodeOutsideTheLengthLimitsIsNoDecode)
{
    engine().settings.symbology[SYMB_EAN].max_length = 14;   // an EAN-13 has 15 values
    feed_symbol(ean13("590123412345"));
    EXPECT_EQ(feed(70, MARK_TIMEOUT, 0), DECODE_UNDECODABLE);
    EXPECT_EQ(decode_take_result(decode), 0);
    EXPECT_EQ(decode->symbology, SYMB_EAN);   // the symbology that answered
    EXPECT_EQ(decode->chars.length, 0);
    EXPECT_EQ(decode->element_count, ring_distance(decode->end, decode->start));
    EXPECT_EQ(decode_take_result(decode), -1);
}

// A 5-digit add-on of which only four digits read: taken as a 2-digit
// add-on without struc bit 3; kept with it only when flags bit 6 allows
// such lengths, else dropped.
TEST_F(driver, AddOnOfFourReadDigits)
{
    std::vector<int> widths = run_lengths(encode_row(BARCODE_EANX, "590123412345+54321", 9).modules);
    // The fifth add-on digit printed twice as wide no longer reads.
    for (size_t i = widths.size() - 4; i < widths.size(); ++i)
        widths[i] *= 2;
    struct expectation {
        int struc, flags, values;
        const char *text;
    };
    // Without struc bit 3 the reading stops at a 2-digit add-on whose far
    // side is the next add-on digit, no quiet zone: not a symbol, no decode.
    for (const expectation &e : {expectation{0x01, 0, 0, nullptr}, expectation{0x09, 0, 15, "5901234123457"},
                                 expectation{0x09, 0x40, 23, "5901234123457 5432"}}) {
        SCOPED_TRACE(e.struc * 1000 + e.flags);
        ring_reset();
        decode_reset(0);
        engine().settings.symbology[SYMB_EAN].struc = static_cast<uint8_t>(e.struc);
        engine().settings.symbology[SYMB_EAN].flags = e.flags;
        feed_symbol(widths);
        if (!e.text) {
            EXPECT_NE(feed(70, MARK_TIMEOUT, 0), DECODE_DONE);
            continue;
        }
        ASSERT_EQ(feed(70, MARK_TIMEOUT, 0), DECODE_DONE);
        EXPECT_EQ(decode->chars.length, e.values);
        EXPECT_EQ(text(decode), e.text);
        if (e.values == 23) {
            EXPECT_EQ(ean_validate(&decode->chars), ERR_ADDON_LENGTH);
        }
    }
}

TEST(EanFormat, UpceExpansionThatCannotStandIsMarked)
{
    // UPC-E 1 2 1 4 5 3: last digit 3 needs a third digit of 3 or more.
    int_array chars{};
    intarray_init(&chars, 16);
    for (const int v : {42, 0x01, 0x12, 0x01, 0x14, 0x05, 0x13, 45})
        intarray_append(&chars, v);
    char_array out{};
    chararray_init(&out, 32);
    EXPECT_EQ(ean_format(&out, &chars), ERR_STRUCTURE);
    ASSERT_EQ(out.length, 13);
    EXPECT_EQ(out.bytes[8], '?');
    EXPECT_EQ(out.tag, 1);
    intarray_free(&chars);
    chararray_free(&out);
}

TEST_F(driver, AnEnabledCheckThatFailsMarksTheScan)
{
    scan_slot *slot = &store->slots[1];
    slot->decode->symbology = SYMB_C39;   // its checks are not mandatory
    slot->decode->checks[0] = check_result{'+', 'L', 1};
    slot->decode->checks[1] = check_result{-2, -2, 0};
    const reader_record reader = scan_support::test_reader();
    engine().settings.symbology[SYMB_C39].cdmthd[0] = 0;
    EXPECT_FALSE(decode_checks(slot, &reader) & DECODE_ERR_CHECK_CHAR);
    engine().settings.symbology[SYMB_C39].cdmthd[0] = 1;
    EXPECT_TRUE(decode_checks(slot, &reader) & DECODE_ERR_CHECK_CHAR);
    // A check that does not apply never fails.
    slot->decode->checks[0] = check_result{-2, -2, 0};
    EXPECT_FALSE(decode_checks(slot, &reader) & DECODE_ERR_CHECK_CHAR);
}

}  // namespace
