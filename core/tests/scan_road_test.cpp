// The decode road end to end: samples through tessera_inch come out as a
// decoded, counted and stamped scan, with the host's callbacks asked.
#include "scan_support.h"

#include <gtest/gtest.h>
#include <zint.h>

using namespace scan_support;

namespace {

std::vector<uint8_t> ean13_samples(const std::string &data, render_options options = {})
{
    return render(run_lengths(zint_encode(BARCODE_EANX, data).modules), options);
}

}  // namespace

// A decode freezes the core before the run's last pass end reaches the
// driver; the next scan must still decode in its own first pass.
TEST(ScanRoad, ConsecutiveScansEachDecodeInTheirFirstPass)
{
    ASSERT_EQ(start_core(), 0);
    ASSERT_EQ(tessera_scanupto(3), 3);
    const std::vector<uint8_t> samples = ean13_samples("590123412345");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(tessera_thaw(), 0);
        EXPECT_EQ(scan(samples), 0) << "scan " << i;
        const polyscan *store = tessera_data();
        ASSERT_EQ(store->count, i + 1);
        const scan_decode *decode = store->slots[i].decode;
        EXPECT_EQ(text_of(decode), "5901234123457");
        EXPECT_EQ(decode->detect_pass, 1u << 5) << "scan " << i << " decoded in a later pass";
    }
    EXPECT_EQ(calls.decoded, 3);
}

namespace {

std::string text_in_slot(int slot) { return text_of(tessera_data()->slots[slot].decode); }

std::vector<uint8_t> blank_scan() { return std::vector<uint8_t>(2048, 215); }

}  // namespace

TEST(ScanRoad, CountedScanIsStampedNotedAndAnalysed)
{
    ASSERT_EQ(start_core(), 0);
    answers.note_text = "Reader 4711";
    tessera_thaw();
    ASSERT_EQ(scan(ean13_samples("590123412345")), 0);
    const polyscan *store = tessera_data();
    ASSERT_EQ(store->count, 1);
    EXPECT_NE(store->time, 0xFFFFFFFFu);
    EXPECT_EQ(store->reader->SerialNumber, 4711);
    EXPECT_EQ(std::string(store->note), std::string("Reader 4711; ") + tessera_version_string());
    EXPECT_EQ(calls.decoded, 1);
    EXPECT_EQ(calls.note, 1);
    EXPECT_EQ(calls.averaged, 1);
    const scan_slot &slot = store->slots[0];
    EXPECT_EQ(slot.decode->errors & DECODE_BAD_SCAN_MASK, 0u) << std::hex << slot.decode->errors;
    EXPECT_EQ(slot.measure->char_count, 15);   // guards and digits measured in the profile
    EXPECT_GT(slot.profile->sample_count, 0);
    EXPECT_LT(slot.profile->symbol_first, slot.profile->symbol_end);
    EXPECT_GT(slot.view->traditional->pcs, 0.5f);
    // A decoded scan freezes the core until the host thaws it.
    EXPECT_EQ(tessera_inch(blank_scan().data(), 2048, 0, 0), -1);
}

TEST(ScanRoad, NullDecodedAnswerDropsTheScanAndThaws)
{
    ASSERT_EQ(start_core(), 0);
    answers.decoded = false;
    tessera_thaw();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(scan(ean13_samples("590123412345")), 0);
    EXPECT_EQ(calls.decoded, 2);   // thawed again after the first
    EXPECT_EQ(calls.note, 0);
    EXPECT_EQ(tessera_data()->count, 0);
}

TEST(ScanRoad, HostWithoutNoteCallbackNeverCountsAScan)
{
    ASSERT_EQ(start_core(0xF & ~2u), 0);
    const uint32_t time_before = tessera_data()->time;
    for (int i = 0; i < 3; ++i) {
        tessera_thaw();
        EXPECT_EQ(scan(ean13_samples("590123412345")), 0);
    }
    EXPECT_EQ(calls.decoded, 3);
    EXPECT_EQ(tessera_data()->count, 0);
    EXPECT_EQ(tessera_data()->time, time_before);
}

TEST(ScanRoad, NoteRefusedLeavesTheStoreAsItWasAndFrozen)
{
    ASSERT_EQ(start_core(), 0);
    answers.note = 1;
    const uint32_t time_before = tessera_data()->time;
    tessera_thaw();
    EXPECT_EQ(scan(ean13_samples("590123412345")), 0);
    const polyscan *store = tessera_data();
    EXPECT_EQ(store->count, 0);
    EXPECT_EQ(store->time, time_before);
    EXPECT_EQ(calls.averaged, 0);
    EXPECT_EQ(text_in_slot(0), "5901234123457");   // the analysis stays in the slot
    EXPECT_EQ(tessera_inch(blank_scan().data(), 2048, 0, 0), -1);
}

// With one scan per symbol the new scan works in the spare slot: a scan the
// host drops or refuses leaves the kept scan in slot 0.
TEST(ScanRoad, LimitOneKeepsTheKeptScanUntilANewOneIsCounted)
{
    ASSERT_EQ(start_core(), 0);
    tessera_thaw();
    ASSERT_EQ(scan(ean13_samples("590123412345")), 0);
    ASSERT_EQ(text_in_slot(0), "5901234123457");

    answers.note = 1;
    tessera_thaw();
    ASSERT_EQ(scan(ean13_samples("400638133393")), 0);
    EXPECT_EQ(tessera_data()->count, 1);
    EXPECT_EQ(text_in_slot(0), "5901234123457");

    answers.note = 0;
    answers.averaged = 1;
    tessera_thaw();
    ASSERT_EQ(scan(ean13_samples("400638133393")), 0);
    EXPECT_EQ(tessera_data()->count, 1);
    EXPECT_EQ(text_in_slot(0), "5901234123457");

    answers.averaged = 0;
    tessera_thaw();
    ASSERT_EQ(scan(ean13_samples("400638133393")), 0);
    EXPECT_EQ(tessera_data()->count, 1);
    EXPECT_EQ(text_in_slot(0), "4006381333931");
}

TEST(ScanRoad, FullSetStartsANewSetAndARefusalRemovesTheNewScan)
{
    ASSERT_EQ(start_core(), 0);
    ASSERT_EQ(tessera_scanupto(3), 3);
    const char *data[] = {"590123412345", "400638133393", "501234567890"};
    for (const char *d : data) {
        tessera_thaw();
        ASSERT_EQ(scan(ean13_samples(d)), 0);
    }
    ASSERT_EQ(tessera_data()->count, 3);

    // A refused fourth scan: the set stays as it was.
    answers.averaged = 1;
    tessera_thaw();
    ASSERT_EQ(scan(ean13_samples("978020137962")), 0);
    EXPECT_EQ(tessera_data()->count, 3);
    EXPECT_EQ(text_in_slot(0), "5901234123457");

    answers.averaged = 0;
    tessera_thaw();
    ASSERT_EQ(scan(ean13_samples("978020137962")), 0);
    EXPECT_EQ(tessera_data()->count, 1);
    EXPECT_EQ(text_in_slot(0), "9780201379624");

    // The second scan of the new set refused: back to the first alone.
    answers.averaged = 1;
    tessera_thaw();
    ASSERT_EQ(scan(ean13_samples("590123412345")), 0);
    EXPECT_EQ(tessera_data()->count, 1);
    EXPECT_EQ(text_in_slot(0), "9780201379624");
    EXPECT_EQ(calls.averaged, 6);
}

TEST(ScanRoad, UndecodableScanGoesToTheFailedCallback)
{
    for (const int accept : {0, 1}) {
        SCOPED_TRACE(accept);
        ASSERT_EQ(start_core(), 0);
        answers.failed = accept;
        tessera_thaw();
        EXPECT_EQ(scan(blank_scan()), accept ? 1 : -1);
        EXPECT_EQ(calls.failed, 1);
        EXPECT_EQ(calls.decoded, accept);
        const polyscan *store = tessera_data();
        EXPECT_EQ(store->count, accept);
        if (accept) {
            const scan_decode *decode = store->slots[0].decode;
            EXPECT_TRUE(decode->errors & DECODE_ERR_DECODE_FAILED);
            EXPECT_TRUE(decode->errors & DECODE_ERR_NO_DECODE);
            EXPECT_EQ(decode->chars.length, 0);
        }
        // Either way the core stays thawed.
        EXPECT_EQ(tessera_inch(blank_scan().data(), 2048, 0, 0), 0);
        tessera_inch(nullptr, 0, 0, 0);
    }
}
