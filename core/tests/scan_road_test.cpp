// The decode road end to end: samples through tessera_inch come out as a
// decoded, counted and stamped scan, with the host's callbacks asked.
#include "scan_support.h"

#include "core.h"
#include "engine.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <cstring>

using namespace scan_support;

namespace {

uint32_t error_bit_of(int code) { return kestrel::error_flag_bit(code); }
void kestrel_settings_skiptotmo(int value) { kestrel::engine().settings.general.skiptotmo = value; }
// Only the detect flags of the call choose the passes.
void kestrel_settings_no_default_passes() { kestrel::engine().settings.general.dflags = 0; }

}  // namespace

namespace {

std::vector<uint8_t> ean13_samples(const std::string &data, scan_params options = {})
{
    return render(run_lengths(encode_row(BARCODE_EANX, data).modules), options);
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

namespace {

// EAN-13 modules: start guard 3, six left digits of 7, centre 5, six right
// digits of 7, end guard 3. The check digit is the last right digit.
constexpr int RIGHT_LAST = 3 + 42 + 5 + 35;

}  // namespace

// A symbol whose mandatory check digit is not the one its data give does not
// exist: it is never shown as that data, but goes the undecodable road with
// "Incorrect Check Character" among its flags, so that the operator with a
// misprinted check digit learns why. Both roads: the undecodable candidate
// reported (detect flag bit 0) and the whole last pass taken.
TEST(ScanRoad, WrongCheckDigitIsRefusedWithItsReason)
{
    // The symbol's data with the check digit of other data in its place.
    std::vector<uint8_t> modules = encode_row(BARCODE_EANX, "590123412345").modules;
    const std::vector<uint8_t> other = encode_row(BARCODE_EANX, "590123412346").modules;
    std::copy(other.begin() + RIGHT_LAST, other.begin() + RIGHT_LAST + 7, modules.begin() + RIGHT_LAST);
    for (const int detect_flags : {0, 1}) {
        SCOPED_TRACE(detect_flags);
        ASSERT_EQ(start_core(), 0);
        answers.failed = 1;   // the host keeps the failing scan
        tessera_thaw();
        scan(render(run_lengths(modules), {}), detect_flags);
        EXPECT_EQ(calls.failed, 1);
        ASSERT_EQ(tessera_data()->count, 1);
        const scan_decode *decode = tessera_data()->slots[0].decode;
        EXPECT_EQ(decode->text.length, 0) << text_of(decode);
        EXPECT_EQ(decode->errors & (DECODE_ERR_DECODE_FAILED | DECODE_ERR_CHECK_CHAR),
                  DECODE_ERR_DECODE_FAILED | DECODE_ERR_CHECK_CHAR)
            << std::hex << decode->errors;
        if (detect_flags == 1) {
            EXPECT_EQ(decode->symbology, SYMB_EAN);
        }
    }
    // The symbol as printed reads, and a scan that fails for another cause
    // carries no check-character reason.
    ASSERT_EQ(start_core(), 0);
    answers.failed = 1;
    tessera_thaw();
    ASSERT_EQ(scan(ean13_samples("590123412345")), 0);
    EXPECT_EQ(text_of(tessera_data()->slots[0].decode), "5901234123457");
    tessera_clear();
    tessera_thaw();
    scan(std::vector<uint8_t>(2048, 215));
    ASSERT_EQ(tessera_data()->count, 1);
    EXPECT_EQ(tessera_data()->slots[0].decode->errors & DECODE_ERR_CHECK_CHAR, 0u);
}

// A parity pattern outside the table leaves the leading digit unknown and
// the check digit unverifiable: the digits beside it may as well be wrong,
// and the scan is refused with its check-character reason, never shown as
// data with an unknown digit.
TEST(ScanRoad, ParityOutsideTheTableIsRefused)
{
    // Leading digit 0 prints its left half in set A; the sixth digit turned
    // into set B (the mirror of A's complement) gives AAAAAB, no leading digit.
    std::vector<uint8_t> modules = encode_row(BARCODE_EANX, "012345678905").modules;
    const int sixth = 3 + 35;
    std::vector<uint8_t> digit(modules.begin() + sixth, modules.begin() + sixth + 7);
    for (int i = 0; i < 7; ++i)
        modules[sixth + i] = !digit[6 - i];
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        ASSERT_EQ(start_core(), 0);
        answers.failed = 1;
        scan_params options;
        options.reversed = reversed;
        tessera_thaw();
        scan(render(run_lengths(modules), options), 1);
        EXPECT_EQ(calls.decoded, calls.failed);
        ASSERT_EQ(tessera_data()->count, 1);
        const scan_decode *decode = tessera_data()->slots[0].decode;
        EXPECT_EQ(decode->text.length, 0) << text_of(decode);
        EXPECT_EQ(decode->symbology, SYMB_EAN);
        EXPECT_TRUE(decode->errors & DECODE_ERR_CHECK_CHAR) << std::hex << decode->errors;
    }
}

// An undecodable candidate reported in the middle of the last pass leaves
// the core thawed; the same physical scan must not be stored a second time.
TEST(ScanRoad, UndecodableCandidateTakenMidPassIsStoredOnce)
{
    std::vector<int> damaged = run_lengths(encode_row(BARCODE_EANX, "590123412345").modules);
    for (int i = 19; i < 23; ++i)   // the fifth left digit: four single modules
        damaged[i] = 1;
    std::vector<int> widths = damaged;
    widths.push_back(100);          // a gap that reaches the time-out
    for (const int w : run_lengths(encode_row(BARCODE_EANX, "400638133393").modules))
        widths.push_back(w);
    scan_params options;
    options.x = 3.0;
    options.start = 200;

    ASSERT_EQ(start_core(), 0);
    kestrel_settings_skiptotmo(0);
    kestrel_settings_no_default_passes();
    answers.failed = 1;
    tessera_thaw();
    const int pass5 = 1 << 5;
    scan(render(widths, options), pass5 | 1);
    EXPECT_EQ(calls.failed, 1);
    EXPECT_EQ(calls.decoded, 1);
    EXPECT_EQ(tessera_data()->count, 1);
    EXPECT_TRUE(tessera_data()->slots[0].decode->errors & DECODE_ERR_DECODE_FAILED);
}

TEST(ScanRoad, CalibrationStaysWithinTheReflectanceScale)
{
    ASSERT_EQ(start_core(), 0);
    // A reader record whose converter limits run backwards.
    reader.admin = 65280;
    reader.admax = 0;
    tessera_thaw();
    ASSERT_EQ(scan(ean13_samples("590123412345")), 0);
    const scan_profile *profile = tessera_data()->slots[0].profile;
    ASSERT_GT(profile->sample_count, 0);
    for (int i = 0; i < profile->sample_count; ++i)
        ASSERT_LE(profile->samples[i], 65280) << i;
    reader = test_reader();
}

TEST(ScanRoad, ProfileExtensionsStayInsideTheScan)
{
    const std::vector<int> widths = run_lengths(encode_row(BARCODE_EANX, "590123412345").modules);
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        ASSERT_EQ(start_core(), 0);
        scan_params options;
        options.samples = 400;
        options.start = 6;   // the quiet zones are cut by the ends of the scan
        options.reversed = reversed;
        tessera_thaw();
        ASSERT_EQ(scan(render(widths, options)), 0);
        const scan_profile *profile = tessera_data()->slots[0].profile;
        EXPECT_LE(profile->sample_count, 400);
        EXPECT_GE(profile->symbol_first, 0);
        EXPECT_LE(profile->symbol_first, 8);
        EXPECT_LE(profile->symbol_end, profile->sample_count);
        EXPECT_GE(profile->symbol_end, 380);
    }
}

TEST(ScanRoad, NoteFilledByTheHostIsCutNotOverrun)
{
    ASSERT_EQ(start_core(), 0);
    answers.fill_note = true;
    tessera_thaw();
    ASSERT_EQ(scan(ean13_samples("590123412345")), 0);
    const char *note = tessera_data()->note;
    EXPECT_EQ(std::strlen(note), 255u);
    EXPECT_EQ(tessera_data()->count, 1);
}

TEST(ScanRoad, NegativeImageIsReportedOrRefused)
{
    scan_params options;
    options.negative = true;
    const std::vector<uint8_t> samples = ean13_samples("590123412345", options);

    ASSERT_EQ(start_core(), 0);
    tessera_thaw();
    ASSERT_EQ(scan(samples), 0);
    const scan_decode *decode = tessera_data()->slots[0].decode;
    EXPECT_EQ(text_of(decode), "5901234123457");
    EXPECT_EQ(decode->dflags & (DFLAG_NEGATIVE | DFLAG_NEGATIVE_IMAGE), DFLAG_NEGATIVE | DFLAG_NEGATIVE_IMAGE);
    EXPECT_TRUE(decode->errors & DECODE_ERR_NEGATIVE_IMAGE);

    ASSERT_EQ(start_core(), 0);
    kestrel::engine().settings.general.failnegs = 1;
    tessera_thaw();
    EXPECT_NE(scan(samples), 0);
    EXPECT_EQ(calls.decoded, 0);
    kestrel::engine().settings.general.failnegs = 0;
}

// The add-on gap is measured in the profile against the main symbol's last
// digit: 13 modules is more than the 12.5 allowed.
TEST(ScanRoad, AddOnGapOutsideItsLimitsIsAnAddOnError)
{
    const std::vector<uint8_t> with_gap = encode_row(BARCODE_EANX, "590123412345+54321", 9).modules;
    std::vector<uint8_t> wide = with_gap;
    wide.insert(wide.begin() + 95, 4, 0);   // 9 + 4 = 13 modules
    for (const auto &[modules, gap_error] : {std::pair{with_gap, false}, std::pair{wide, true}}) {
        SCOPED_TRACE(gap_error);
        ASSERT_EQ(start_core(), 0);
        tessera_thaw();
        ASSERT_EQ(scan(render(run_lengths(modules), {})), 0);
        const scan_decode *decode = tessera_data()->slots[0].decode;
        EXPECT_EQ(text_of(decode), "5901234123457 54321");
        EXPECT_EQ((decode->errors & error_bit_of(ERR_ADDON)) != 0, gap_error) << std::hex << decode->errors;
    }
}

// The host may change the store from its callbacks: clear it (the verifier
// does with one scan per symbol) or raise the limit, which moves the slots.
TEST(ScanRoad, StoreChangedByTheFailedCallback)
{
    void (*const changes[])() = {[] { tessera_clear(); }, [] { tessera_scanupto(20); }};
    for (const auto change : changes) {
        ASSERT_EQ(start_core(), 0);
        tessera_thaw();
        ASSERT_EQ(scan(ean13_samples("590123412345")), 0);
        ASSERT_EQ(tessera_data()->count, 1);
        answers.failed = 1;
        answers.in_failed = change;
        tessera_thaw();
        scan(blank_scan());
        const polyscan *store = tessera_data();
        EXPECT_EQ(calls.failed, 1);
        ASSERT_LE(store->count, store->limit);
        const scan_decode *last = store->slots[store->count - 1].decode;
        EXPECT_TRUE(last->errors & DECODE_ERR_DECODE_FAILED);
    }
}

// A stored scan loaded with recalc 3 is analysed again from its profile.
TEST(ScanRoad, LoadedScanIsAnalysedAgain)
{
    ASSERT_EQ(start_core(), 0);
    tessera_thaw();
    ASSERT_EQ(scan(ean13_samples("590123412345")), 0);
    const scan_slot &before = tessera_data()->slots[0];
    const int first = before.profile->symbol_first, end = before.profile->symbol_end;
    const uint32_t errors = before.decode->errors;
    const std::string path = testing::TempDir() + "reanalysed.scn";
    ASSERT_EQ(tessera_save(path.c_str(), 0, nullptr), 0);

    kestrel::engine().settings.general.recalc = 3;
    unsigned extra = 0;
    ASSERT_EQ(tessera_load(path.c_str(), &extra, nullptr), 0);
    const scan_slot &after = tessera_data()->slots[0];
    EXPECT_NEAR(after.profile->symbol_first, first, 2);
    EXPECT_NEAR(after.profile->symbol_end, end, 2);
    EXPECT_EQ(after.measure->char_count, 15);
    EXPECT_EQ(after.decode->errors, errors);
    std::remove(path.c_str());
    kestrel::engine().settings.general.recalc = kestrel::core_settings{}.recalc;
}
