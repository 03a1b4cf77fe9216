/*
 * Exercises the scan store: a polyscan holds capacity slots, each with its own decode, profile,
 * elements, measure and view records, plus capacity + 1 views. fill_slot writes seed-derived
 * values into the last cell of each record and expect_slot reads them back, so a lost, swapped or
 * shortened record shows after growing, deleting or copying. The Store fixture swaps a fresh store
 * into engine().host.current, which the tessera_ calls act on, and restores the previous one
 * afterwards. Deleting a scan averages the store again, so later checks mask the mismatch bit and
 * skip the grade.
 */
#include "arrays.h"
#include "core.h"
#include "engine.h"
#include "store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

// Writes a recognisable scan into a slot, touching the last cell of every
// record so that a lost or short record shows.
void fill_slot(scan_slot *slot, int seed) {
    scan_decode *decode = slot->decode;
    // seed % MAXSYMB keeps the symbology a valid index whatever the seed.
    decode->symbology = seed % MAXSYMB;
    decode->chars.length = 0;
    // Resetting length first lets a slot be filled again; the values are seed*10, seed*10+1 and
    // seed*10+2.
    for (int i = 0; i < 3; i++) intarray_append(&decode->chars, seed * 10 + i);
    decode->text.length = 0;
    chararray_appendf(&decode->text, "scan %d", seed);
    decode->errors = static_cast<uint32_t>(seed);
    decode->element_count = static_cast<uint16_t>(seed + 100);
    decode->widths[slot->cells - 1] = static_cast<uint16_t>(seed);
    slot->profile->samples[slot->profile->capacity - 1] = static_cast<uint16_t>(seed);
    slot->profile->sample_count = seed;
    slot->elements->items[STORE_VALUES - 1].value = static_cast<uint32_t>(seed);
    slot->elements->margins[1].width = static_cast<uint16_t>(seed);
    slot->measure->chars[STORE_VALUES - 1].value = static_cast<uint32_t>(seed);
    slot->measure->bars[slot->cells - 1].start = seed;
    slot->view->grades->scan_grade = static_cast<float>(seed);
    slot->view->aperture = static_cast<uint16_t>(seed);
}

// averaged: the store was averaged since the slot was filled, which marks
// the scans outside the chosen group and grades them again.
void expect_slot(const scan_slot *slot, int seed, bool averaged = false) {
    SCOPED_TRACE("scan " + std::to_string(seed));
    const scan_decode *decode = slot->decode;
    EXPECT_EQ(decode->symbology, seed % MAXSYMB);
    ASSERT_EQ(decode->chars.length, 3);
    EXPECT_EQ(decode->chars.values[2], seed * 10 + 2);
    EXPECT_EQ(std::string(decode->text.bytes, decode->text.length), "scan " + std::to_string(seed));
    // After averaging, only DECODE_ERR_MISMATCH may differ, so that bit is masked out before
    // comparing with the seed.
    EXPECT_EQ(decode->errors & (averaged ? ~DECODE_ERR_MISMATCH : ~0u), static_cast<uint32_t>(seed));
    EXPECT_EQ(decode->element_count, seed + 100);
    EXPECT_EQ(decode->widths[slot->cells - 1], seed);
    EXPECT_EQ(slot->profile->samples[slot->profile->capacity - 1], seed);
    EXPECT_EQ(slot->profile->sample_count, seed);
    EXPECT_EQ(slot->elements->items[STORE_VALUES - 1].value, static_cast<uint32_t>(seed));
    EXPECT_EQ(slot->elements->margins[1].width, seed);
    EXPECT_EQ(slot->measure->chars[STORE_VALUES - 1].value, static_cast<uint32_t>(seed));
    EXPECT_EQ(slot->measure->bars[slot->cells - 1].start, seed);
    if (!averaged) {
        EXPECT_EQ(slot->view->grades->scan_grade, static_cast<float>(seed));
    }
    EXPECT_EQ(slot->view->aperture, seed);
    // The slot's view still reads its own decode.
    EXPECT_EQ(slot->view->symbology, &slot->decode->symbology);
    EXPECT_EQ(slot->view->chars, &slot->decode->chars);
    EXPECT_EQ(slot->view->text, &slot->decode->text);
    EXPECT_EQ(slot->view->checks, slot->decode->checks);
}

// The current store is swapped for one of our own, so each test starts from
// a fresh 11-slot store whatever ran before in this process.
class Store : public ::testing::Test {
protected:
    void SetUp() override {
        store = tessera_newpolyscan(OWNED_STORE_SLOTS);
        ASSERT_NE(store, nullptr);
        // TearDown restores the previous store before freeing this one, so current never points at
        // freed memory.
        saved_ = engine().host.current;
        engine().host.current = store;
    }
    void TearDown() override {
        engine().host.current = saved_;
        tessera_freepolyscan(store);
    }
    // Raises the limit to n, which must report n, then fills slots 0..n-1 with seeds 0..n-1 and
    // counts them as held.
    void hold_scans(int n) {
        ASSERT_EQ(tessera_scanupto(n), n);
        for (int i = 0; i < n; i++) fill_slot(&store->slots[i], i);
        store->count = static_cast<uint16_t>(n);
    }

    polyscan *store = nullptr;

private:
    polyscan *saved_ = nullptr;
};

TEST_F(Store, NewStoreIsEmptyWithBoundViews) {
    EXPECT_EQ(tessera_data(), store);
    EXPECT_EQ(store->capacity, 11);
    EXPECT_EQ(store->count, 0);
    EXPECT_EQ(store->limit, 1);
    EXPECT_EQ(store->groups, -1);
    EXPECT_EQ(store->reference, -1);
    EXPECT_EQ(store->pdf417_rows, -1);
    EXPECT_EQ(store->time, 0xFFFFFFFFu);
    for (int i = 0; i < store->capacity; i++) {
        const scan_slot &slot = store->slots[i];
        EXPECT_EQ(slot.cells, STORE_CELLS);
        EXPECT_EQ(slot.group, NOT_GROUPED);
        EXPECT_EQ(slot.decode->symbology, NOSYMB);
        EXPECT_EQ(slot.decode->chars.capacity, STORE_VALUES);
        EXPECT_EQ(slot.decode->text.tag, -1);
        EXPECT_EQ(slot.profile->capacity, STORE_PROFILE_SAMPLES);
        EXPECT_EQ(slot.view->chars, &slot.decode->chars);
    }
    // Views 0 to capacity own their records, apart from every slot's.
    for (int v = 0; v <= store->capacity; v++) {
        EXPECT_EQ(*store->views[v].symbology, NOSYMB);
        EXPECT_EQ(store->views[v].chars->capacity, STORE_VALUES);
        for (int i = 0; i < store->capacity; i++) EXPECT_NE(store->views[v].chars, store->slots[i].view->chars);
    }
    // A store of zero slots is refused, and freeing nullptr must be accepted.
    EXPECT_EQ(tessera_newpolyscan(0), nullptr);
    tessera_freepolyscan(nullptr);
}

TEST_F(Store, ScanUpToGrowsKeepingHeldScans) {
    hold_scans(3);
    std::vector<scan_decode *> held;
    for (int i = 0; i < 3; i++) held.push_back(store->slots[i].decode);

    // store_grow refuses a request for the capacity the store already has.
    EXPECT_EQ(store_grow(store, 11), -1);
    // A limit of 20 grows capacity to 21, one more than the limit, without moving the held
    // decodes.
    EXPECT_EQ(tessera_scanupto(20), 20);
    EXPECT_EQ(store->capacity, 21);
    EXPECT_EQ(store->limit, 20);
    EXPECT_EQ(store->count, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(store->slots[i].decode, held[i]);
        expect_slot(&store->slots[i], i);
    }
    for (int i = 3; i < 21; i++) EXPECT_EQ(store->slots[i].decode->symbology, NOSYMB);
    // 22 views, the new ones complete.
    EXPECT_EQ(store->views[21].chars->capacity, STORE_VALUES);
    fill_slot(&store->slots[20], 20);
    expect_slot(&store->slots[20], 20);

    // A smaller limit cuts the count and empties the slots beyond it.
    EXPECT_EQ(tessera_scanupto(2), 2);
    EXPECT_EQ(store->count, 2);
    EXPECT_EQ(store->capacity, 21);
    expect_slot(&store->slots[1], 1);
    EXPECT_EQ(store->slots[2].decode->symbology, NOSYMB);
    EXPECT_EQ(store->slots[2].decode->chars.length, 0);
    EXPECT_EQ(store->slots[2].decode->text.length, 0);

    // The limit never drops below 1: 0 and -7 both give 1, and the count follows down to 1.
    EXPECT_EQ(tessera_scanupto(0), 1);
    EXPECT_EQ(store->limit, 1);
    EXPECT_EQ(store->count, 1);
    EXPECT_EQ(tessera_scanupto(-7), 1);
}

TEST_F(Store, DeleteIndexErrorsChangeNothing) {
    hold_scans(3);
    // 3 and 4 lie at or past the count of 3, -1 below zero and 100 past the capacity; each is
    // refused.
    for (int index : {3, 4, -1, 100}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(tessera_delscan(index), -1);
        EXPECT_EQ(store->count, 3);
    }
    for (int i = 0; i < 3; i++) expect_slot(&store->slots[i], i);
}

TEST_F(Store, DeleteFirstOfThreeMovesTheOthersDown) {
    hold_scans(3);
    scan_slot before[3];
    for (int i = 0; i < 3; i++) before[i] = store->slots[i];

    // tessera_delscan returns the new count.
    EXPECT_EQ(tessera_delscan(0), 2);
    EXPECT_EQ(store->count, 2);
    expect_slot(&store->slots[0], 1, true);
    expect_slot(&store->slots[1], 2, true);
    EXPECT_EQ(store->groups, 2);  // averaged again: two different decodes
    // Each slot's records travel together; the removed ones wait in the
    // freed last position for the next scan.
    for (int i = 0; i < 3; i++) {
        const scan_slot &now = store->slots[i];
        // (i + 1) % 3 maps 0 to 1, 1 to 2 and 2 to 0, so slot 2 now holds the records of the
        // deleted slot 0.
        const scan_slot &was = before[(i + 1) % 3];
        EXPECT_EQ(now.decode, was.decode);
        EXPECT_EQ(now.profile, was.profile);
        EXPECT_EQ(now.elements, was.elements);
        EXPECT_EQ(now.measure, was.measure);
        EXPECT_EQ(now.view, was.view);
    }
}

TEST_F(Store, DeleteMiddleAndLastRemaining) {
    hold_scans(3);
    // Deleting the middle scan closes the gap, leaving seeds 0 and 2 in order.
    EXPECT_EQ(tessera_delscan(1), 2);
    expect_slot(&store->slots[0], 0, true);
    expect_slot(&store->slots[1], 2, true);
    EXPECT_EQ(tessera_delscan(1), 1);
    EXPECT_EQ(tessera_delscan(0), 0);
    EXPECT_EQ(store->count, 0);
    // A delete on the empty store is refused.
    EXPECT_EQ(tessera_delscan(0), -1);
}

TEST_F(Store, ClearKeepsTheRecords) {
    hold_scans(2);
    store->flags = POLYSCAN_FRACGRADES;
    scan_decode *first = store->slots[0].decode;
    // tessera_clear zeroes the count and flags but keeps each slot's records, as the unchanged
    // decode pointer shows.
    EXPECT_EQ(tessera_clear(), 0);
    EXPECT_EQ(store->count, 0);
    EXPECT_EQ(store->flags, 0);
    EXPECT_EQ(store->slots[0].decode, first);
}

TEST_F(Store, WithoutAStoreEveryOperationRefuses) {
    // With no current store every call returns -1; TearDown still restores the saved store and
    // frees the fixture's.
    engine().host.current = nullptr;
    EXPECT_EQ(tessera_data(), nullptr);
    EXPECT_EQ(tessera_delscan(0), -1);
    EXPECT_EQ(tessera_clear(), -1);
    EXPECT_EQ(tessera_scanupto(3), -1);
}

TEST_F(Store, CopyGrowsTheDestinationToTheSourceCells) {
    scan_slot *source = &store->slots[1];
    scan_slot *destination = &store->slots[2];
    // A source with more cells than a new slot has.
    const int cells = 6000;
    // grow_zeroed enlarges widths and bars from the slot's cells to 6000 before cells is raised,
    // so fill_slot's last-cell writes land inside them.
    source->decode->widths = grow_zeroed(source->decode->widths, source->cells, cells);
    source->measure->bars = grow_zeroed(source->measure->bars, source->cells, cells);
    source->cells = cells;
    fill_slot(source, 5);
    source->view->traditional->x_dimension = 330.0f;
    source->view->decodability->ecmin = 1234;
    source->view->sample_size = 78.5f;

    // The copy returns the cell count and leaves the destination with the same 6000 cells and view
    // values.
    EXPECT_EQ(tessera_copyscaninfo(destination, source), cells);
    EXPECT_EQ(destination->cells, cells);
    expect_slot(destination, 5);
    EXPECT_EQ(destination->view->traditional->x_dimension, 330.0f);
    EXPECT_EQ(destination->view->decodability->ecmin, 1234);
    EXPECT_EQ(destination->view->sample_size, 78.5f);
    // The destination owns copies, not the source's records.
    EXPECT_NE(destination->decode->chars.values, source->decode->chars.values);
    source->decode->chars.values[0] = -1;
    // 50 is seed 5 times 10 plus 0, the value written before the source was changed.
    EXPECT_EQ(destination->decode->chars.values[0], 50);

    // Copying a slot onto itself keeps its contents and still returns the cell count.
    EXPECT_EQ(tessera_copyscaninfo(source, source), cells);
    expect_slot(source, 5);
}

struct compare_case {
    const char *name;
    int symbology_a, symbology_b;
    uint32_t errors_a, errors_b;
    const char *text_a, *text_b;
    std::vector<int> chars_a, chars_b;
    bool equal;
};

TEST_F(Store, CompareScans) {
    const uint32_t failed = DECODE_ERR_DECODE_FAILED;
    // When both decodes carry DECODE_ERR_DECODE_FAILED only the text decides, length included, and
    // values and other error bits are ignored; if just one failed they differ. Otherwise, with
    // equal symbologies, the chars values decide and text and other error bits are ignored. A
    // different symbology, -1 against 0 included, makes them differ.
    const compare_case cases[] = {
        {"failed, same text, other values", 1, 1, failed, failed | 0x8, "ABC", "ABC", {1, 2}, {3}, true},
        {"failed, other text", 1, 1, failed, failed, "ABC", "ABD", {1}, {1}, false},
        {"failed, shorter text", 1, 1, failed, failed, "AB", "ABC", {1}, {1}, false},
        {"only a failed", 1, 1, failed, 0, "ABC", "ABC", {1}, {1}, false},
        {"only b failed", 1, 1, 0, failed, "ABC", "ABC", {1}, {1}, false},
        {"same values, other text", 4, 4, 0x8, 0, "x", "y", {104, 17, 33}, {104, 17, 33}, true},
        {"other value", 4, 4, 0, 0, "x", "x", {104, 17, 33}, {104, 17, 34}, false},
        {"fewer values", 4, 4, 0, 0, "x", "x", {104, 17}, {104, 17, 33}, false},
        {"other symbology", 4, 1, 0, 0, "x", "x", {1}, {1}, false},
        {"undecoded and decoded", -1, 0, 0, 0, "", "", {}, {}, false},
    };
    for (const compare_case &c : cases) {
        SCOPED_TRACE(c.name);
        scan_slot *a = &store->slots[0];
        scan_slot *b = &store->slots[1];
        a->decode->symbology = c.symbology_a;
        b->decode->symbology = c.symbology_b;
        a->decode->errors = c.errors_a;
        b->decode->errors = c.errors_b;
        a->decode->text.length = b->decode->text.length = 0;
        chararray_appendf(&a->decode->text, "%s", c.text_a);
        chararray_appendf(&b->decode->text, "%s", c.text_b);
        a->decode->chars.length = b->decode->chars.length = 0;
        for (int v : c.chars_a) intarray_append(&a->decode->chars, v);
        for (int v : c.chars_b) intarray_append(&b->decode->chars, v);
        // Each case is checked both ways round, so equality must not depend on argument order.
        EXPECT_EQ(tessera_comparescaninfo(a, b) == 0, c.equal);
        EXPECT_EQ(tessera_comparescaninfo(b, a) == 0, c.equal);
        if (c.symbology_a != c.symbology_b) {
            // compare_scans orders by symbology first: 4 against 1 gives 3, -1 against 0 gives -1.
            EXPECT_EQ(compare_scans(a, b), c.symbology_a - c.symbology_b);
        }
    }
    EXPECT_EQ(tessera_comparescaninfo(&store->slots[0], &store->slots[0]), 0);
    // A slot equals itself, and never equals nullptr.
    EXPECT_NE(tessera_comparescaninfo(&store->slots[0], nullptr), 0);
}

TEST_F(Store, ReuseReferenceDecodeOnlyFromAnEarlierSlot) {
    hold_scans(4);
    store->reference = 1;
    // With reference 1, slot 3 takes slot 1's decode: symbology 1, text "scan 1" and first value
    // 10.
    reuse_reference_decode(store, 3);
    EXPECT_EQ(store->slots[3].decode->symbology, 1);
    EXPECT_EQ(std::string(store->slots[3].decode->text.bytes, store->slots[3].decode->text.length), "scan 1");
    EXPECT_EQ(store->slots[3].decode->chars.values[0], 10);

    reuse_reference_decode(store, 1);  // the reference itself: nothing
    expect_slot(&store->slots[1], 1);
    // With reference -1 nothing is copied, and slot 2 keeps its own scan.
    store->reference = -1;
    reuse_reference_decode(store, 2);
    expect_slot(&store->slots[2], 2);
}

}  // namespace
