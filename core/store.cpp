// The scan store: creating, growing, freeing, copying, comparing, deleting
// and limiting scans.
#include "store.h"

#include "arrays.h"
#include "average.h"
#include "core.h"
#include "engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kestrel {

namespace {

// Allocates `count` zero-filled objects of T through checked_calloc; T is treated as plain data,
// since no constructor runs on the memory.
template <typename T>
T *new_zeroed(size_t count = 1) {
    return static_cast<T *>(checked_calloc(count, sizeof(T)));
}

// Both entries of a two-element checks array get read and computed set to -2 and source 0; slot
// decodes and store views each hold exactly two such entries, and copy_scan_info copies two.
void clear_checks(check_result *checks) {
    for (int i = 0; i < 2; i++) {
        checks[i].read = -2;
        checks[i].computed = -2;
        checks[i].source = 0;
    }
}

// A slot's own view reads the symbology, characters, text and checks of the
// slot's decode; only the measures are its own.
void bind_slot_view(scan_slot *slot) {
    // Because these four pointers point into the decode, the view must not free them, and it must
    // be bound again if slot->decode is ever replaced.
    scan_analysis *view = slot->view;
    view->symbology = &slot->decode->symbology;
    view->chars = &slot->decode->chars;
    view->text = &slot->decode->text;
    view->checks = slot->decode->checks;
}

// Each view owns these three measure records, whether it is a slot view or a store view;
// free_view_measures releases exactly these three.
void create_view_measures(scan_analysis *view) {
    view->traditional = new_zeroed<traditional_params>();
    view->decodability = new_zeroed<decode_params>();
    view->grades = new_zeroed<profile_grades>();
}

void free_view_measures(scan_analysis *view) {
    std::free(view->traditional);
    std::free(view->decodability);
    std::free(view->grades);
}

// `slot` must be zeroed: a failure part way leaves it for free_slot.
void create_slot(scan_slot *slot, int cells) {
    // Each record is stored in the slot before its buffers are allocated, so free_slot finds
    // whatever was made; the decode comes first because bind_slot_view reads it.
    slot->group = NOT_GROUPED;
    slot->cells = static_cast<uint16_t>(cells);

    scan_decode *decode = slot->decode = new_zeroed<scan_decode>();
    decode->symbology = NOSYMB;
    decode->text.tag = -1;
    clear_checks(decode->checks);
    // Widths and measure bars both hold `cells` entries and grow together in reserve_cells, which
    // compares against the single slot->cells count.
    decode->widths = new_zeroed<uint16_t>(static_cast<size_t>(cells));
    intarray_init(&decode->chars, STORE_VALUES);
    chararray_init(&decode->text, STORE_VALUES);

    scan_profile *profile = slot->profile = new_zeroed<scan_profile>();
    // The profile starts with 8192 samples, and capacity records that; copy_scan_info copies
    // samples up to the source's capacity.
    profile->samples = new_zeroed<uint16_t>(STORE_PROFILE_SAMPLES);
    profile->capacity = STORE_PROFILE_SAMPLES;

    element_list *elements = slot->elements = new_zeroed<element_list>();
    // Element items and character infos always hold STORE_VALUES entries, and copy_scan_info
    // copies all of them whatever the item or char counts say.
    elements->items = new_zeroed<element_item>(STORE_VALUES);

    char_measure *measure = slot->measure = new_zeroed<char_measure>();
    measure->chars = new_zeroed<char_info>(STORE_VALUES);
    measure->bars = new_zeroed<bar_info>(static_cast<size_t>(cells));

    slot->view = new_zeroed<scan_analysis>();
    bind_slot_view(slot);
    create_view_measures(slot->view);
}

// Every record is checked for null, so a slot that create_slot left half made can be freed; the
// final memset leaves all pointers null, so freeing the same slot again does nothing.
void free_slot(scan_slot *slot) {
    if (scan_decode *decode = slot->decode) {
        std::free(decode->widths);
        intarray_free(&decode->chars);
        chararray_free(&decode->text);
        std::free(decode);
    }
    if (scan_profile *profile = slot->profile) {
        std::free(profile->samples);
        std::free(profile);
    }
    if (element_list *elements = slot->elements) {
        std::free(elements->items);
        std::free(elements);
    }
    if (char_measure *measure = slot->measure) {
        std::free(measure->chars);
        std::free(measure->bars);
        std::free(measure);
    }
    if (scan_analysis *view = slot->view) {
        free_view_measures(view);  // the rest belongs to the decode
        std::free(view);
    }
    std::memset(static_cast<void *>(slot), 0, sizeof *slot);
}

// Views of the store (the average and the group views) own their records.
void create_store_view(scan_analysis *view) {
    // Unlike a slot view, a store view allocates its own symbology, character values, text and
    // checks, so free_store_view frees all of them.
    view->symbology = new_zeroed<int32_t>();
    *view->symbology = NOSYMB;
    view->chars = new_zeroed<int_array>();
    view->text = new_zeroed<char_array>();
    view->text->tag = -1;
    view->checks = new_zeroed<check_result>(2);
    clear_checks(view->checks);
    create_view_measures(view);
    intarray_init(view->chars, STORE_VALUES);
    chararray_init(view->text, STORE_VALUES);
}

// chars and text are null-checked before their array free, since a view made only part way may
// lack them; zeroing at the end makes a second free harmless.
void free_store_view(scan_analysis *view) {
    std::free(view->symbology);
    if (view->chars) intarray_free(view->chars);
    std::free(view->chars);
    if (view->text) chararray_free(view->text);
    std::free(view->text);
    std::free(view->checks);
    free_view_measures(view);
    std::memset(static_cast<void *>(view), 0, sizeof *view);
}

// There are capacity slots but capacity + 1 views: view 0 plus one per slot. views may be null
// when new_store failed before allocating them.
void free_store_records(polyscan *store) {
    for (int i = 0; i < store->capacity; i++) free_slot(&store->slots[i]);
    std::free(store->slots);
    if (store->views)
        for (int i = 0; i <= store->capacity; i++) free_store_view(&store->views[i]);
    std::free(store->views);
    std::free(store->pdf417);
    std::free(store->reader);
    std::free(store->note);
    std::free(store);
}

// Makes room for `cells` element cells in a slot, keeping what it holds.
void reserve_cells(scan_slot *slot, int cells) {
    // Capacity only grows: a request at or below the current cells count changes nothing. Both
    // buffers are grown from the same old count.
    if (cells <= slot->cells) return;
    slot->decode->widths = grow_zeroed(slot->decode->widths, slot->cells, cells);
    slot->measure->bars = grow_zeroed(slot->measure->bars, slot->cells, cells);
    slot->cells = static_cast<uint16_t>(cells);
}

// The profile is grown only when more samples are needed; existing samples are passed to
// grow_zeroed along with the old capacity.
void reserve_profile(scan_profile *profile, int samples) {
    if (samples <= profile->capacity) return;
    profile->samples = grow_zeroed(profile->samples, profile->capacity, samples);
    profile->capacity = samples;
}

// Gives -1, 0 or 1 by comparison rather than subtraction: for a = 2147483647 and b = -1, a - b
// would overflow an int, but this returns 1.
int sign_of_difference(long long a, long long b) { return (a > b) - (a < b); }

}  // namespace

// Views stay one ahead of slots. For example, growing from 11 to 12 creates slot 11 and view 12.
// The 0xFFFF bound matches the 16-bit capacity field.
int store_grow(polyscan *store, int n) {
    if (!store || n <= store->capacity || n > 0xFFFF) return -1;
    const int old = store->capacity;
    // The arrays are grown first; capacity follows only when every new slot
    // and view is complete, so a failure leaves the store as it was.
    store->slots = grow_zeroed(store->slots, old, n);
    store->views = grow_zeroed(store->views, old + 1, n + 1);
    try {
        for (int i = old; i < n; i++) create_slot(&store->slots[i], STORE_CELLS);
        for (int i = old + 1; i <= n; i++) create_store_view(&store->views[i]);
    } catch (...) {
        // free_slot and free_store_view skip null records, so entries the loops never reached are
        // released without harm provided they are still zero.
        for (int i = old; i < n; i++) free_slot(&store->slots[i]);
        for (int i = old + 1; i <= n; i++) free_store_view(&store->views[i]);
        throw;
    }
    store->capacity = static_cast<uint16_t>(n);
    return 0;
}

// Slot 0 never receives a copy, and neither does a slot at or before the reference. For example,
// with reference 1, index 3 copies from slot 1, while index 1 does nothing. The bound is capacity,
// not count; errors, widths and measures are left as they are.
void reuse_reference_decode(polyscan *store, int index) {
    if (!store || index <= 0 || index >= store->capacity) return;
    const int reference = store->reference;
    if (reference < 0 || reference >= index) return;
    const scan_decode *from = store->slots[reference].decode;
    scan_decode *to = store->slots[index].decode;
    to->symbology = from->symbology;
    intarray_copy(&to->chars, &from->chars);
    chararray_copy(&to->text, &from->text);
}

// Differing symbologies are ordered by their difference. When both decodes failed, the texts are
// compared: by length first, then by unsigned byte, so "AB" against "AC" gives 'B' - 'C' = -1.
// When only one failed, the result is 1 whichever it was. When both succeeded, the character
// values are compared: by length first, then by sign.
int compare_scans(const scan_slot *a, const scan_slot *b) {
    const scan_decode *da = a->decode;
    const scan_decode *db = b->decode;
    if (da->symbology != db->symbology) return da->symbology - db->symbology;
    const bool failed_a = (da->errors & DECODE_ERR_DECODE_FAILED) != 0;
    const bool failed_b = (db->errors & DECODE_ERR_DECODE_FAILED) != 0;
    if (failed_a && failed_b) {
        if (da->text.length != db->text.length) return da->text.length - db->text.length;
        for (int i = 0; i < da->text.length; i++) {
            const unsigned char x = static_cast<unsigned char>(da->text.bytes[i]);
            const unsigned char y = static_cast<unsigned char>(db->text.bytes[i]);
            if (x != y) return x - y;
        }
        return 0;
    }
    if (failed_a || failed_b) return 1;
    if (da->chars.length != db->chars.length) return da->chars.length - db->chars.length;
    for (int i = 0; i < da->chars.length; i++)
        if (da->chars.values[i] != db->chars.values[i])
            return sign_of_difference(da->chars.values[i], db->chars.values[i]);
    return 0;
}

// Only lengths and symbology are reset; buffers, capacities, tags, errors and widths stay, ready
// for reuse by the next scan.
void reset_slot_decode(scan_slot *slot) {
    slot->decode->chars.length = 0;
    slot->decode->text.length = 0;
    slot->decode->symbology = NOSYMB;
}

// Counts outside 1 to 65535 give null. view 0 is created here, before store_grow, which starts
// from capacity 0 and adds slots 0 to slots - 1 and views 1 to slots. Everything is zeroed first,
// so free_store_records can release a store that failed part way.
polyscan *new_store(int slots) {
    if (slots < 1 || slots > 0xFFFF) return nullptr;
    polyscan *store = new_zeroed<polyscan>();
    try {
        store->limit = 1;
        store->groups = -1;
        store->reference = -1;
        store->pdf417_rows = -1;
        store->time = 0xFFFFFFFFu;
        store->views = new_zeroed<scan_analysis>();
        create_store_view(&store->views[0]);
        store->pdf417 = new_zeroed<pdf417_quality>();
        store->pdf417->recommended_ec_level = -1;
        store->pdf417->ec_level = -1;
        store->reader = new_zeroed<reader_record>();
        store->note = new_zeroed<char>(TESSERA_NOTE_SIZE);
        store_grow(store, slots);
    } catch (...) {
        free_store_records(store);
        throw;
    }
    return store;
}

void free_store(polyscan *store) {
    // The core's own store lives until process exit; freeing it here would
    // leave the core working on freed memory.
    if (!store || store == engine().host.owned || store == engine().host.current) return;
    free_store_records(store);
}

// Null on either side gives 0, and copying a slot onto itself gives its cells count without
// copying anything.
uint16_t copy_scan_info(scan_slot *destination, const scan_slot *source) {
    if (!destination || !source) return 0;
    if (destination == source) return source->cells;
    // Make all the room first, so that a failure copies nothing.
    reserve_cells(destination, source->cells);
    reserve_profile(destination->profile, source->profile->capacity);
    intarray_reserve(&destination->decode->chars, source->decode->chars.capacity);
    chararray_reserve(&destination->decode->text, source->decode->text.capacity);

    // Plain fields by assignment; the buffers stay the destination's own
    // and receive copies.
    scan_decode *to = destination->decode;
    const scan_decode *from = source->decode;
    // The destination's buffer pointers are saved before the struct assignment and put back after
    // it; otherwise both slots would point at the source's buffers, and free_slot would free them
    // twice.
    uint16_t *widths = to->widths;
    const int_array chars = to->chars;
    const char_array text = to->text;
    *to = *from;
    to->widths = widths;
    to->chars = chars;
    to->text = text;
    // The copy fits because reserve_cells made destination->cells at least source->cells.
    std::memcpy(to->widths, from->widths, sizeof(uint16_t) * source->cells);
    intarray_copy(&to->chars, &from->chars);
    chararray_copy(&to->text, &from->text);

    scan_profile *profile = destination->profile;
    uint16_t *samples = profile->samples;
    // The destination keeps its own capacity, which reserve_profile made at least the source's, so
    // copying the source's capacity worth of samples fits.
    const int32_t capacity = profile->capacity;
    *profile = *source->profile;
    profile->samples = samples;
    profile->capacity = capacity;
    std::memcpy(profile->samples, source->profile->samples,
                sizeof(uint16_t) * static_cast<size_t>(source->profile->capacity));

    scan_analysis *view = destination->view;
    const scan_analysis *source_view = source->view;
    // A slot's view normally reads its decode, copied above; a view that
    // was pointed elsewhere still gets the values.
    if (view->symbology != &to->symbology) *view->symbology = *source_view->symbology;
    if (view->chars != &to->chars) intarray_copy(view->chars, source_view->chars);
    if (view->text != &to->text) chararray_copy(view->text, source_view->text);
    if (view->checks != to->checks) std::memcpy(view->checks, source_view->checks, 2 * sizeof(check_result));
    *view->traditional = *source_view->traditional;
    *view->decodability = *source_view->decodability;
    *view->grades = *source_view->grades;
    view->sample_size = source_view->sample_size;
    view->aperture = source_view->aperture;

    element_list *elements = destination->elements;
    std::memcpy(elements->margins, source->elements->margins, sizeof elements->margins);
    elements->item_count = source->elements->item_count;
    std::memcpy(elements->items, source->elements->items, sizeof(element_item) * STORE_VALUES);

    char_measure *measure = destination->measure;
    measure->char_count = source->measure->char_count;
    measure->bar_count = source->measure->bar_count;
    std::memcpy(measure->chars, source->measure->chars, sizeof(char_info) * STORE_VALUES);
    std::memcpy(measure->bars, source->measure->bars, sizeof(bar_info) * source->cells);

    // The destination's count is set to the source's even when its buffers were already larger.
    destination->cells = source->cells;
    return destination->cells;
}

// The same pointer, even null twice, compares equal. A missing slot or decode on either side gives
// 1, as does any result from compare_scans that is non-zero.
int compare_scan_info(const scan_slot *a, const scan_slot *b) {
    if (a == b) return 0;
    if (!a || !b || !a->decode || !b->decode) return 1;
    return compare_scans(a, b);
}

// With five scans, deleting index 1 reorders slots to 0, 2, 3, 4, 1 and leaves a count of 4.
// Deleting the only scan returns 0 before rotating or averaging.
int delete_scan(int index) {
    polyscan *store = engine().host.current;
    if (!store || index < 0 || index >= store->count) return -1;
    const int old_count = store->count;
    store->count = static_cast<uint16_t>(old_count - 1);
    if (store->count == 0) return 0;
    // The removed slot keeps its records and goes to the freed last position,
    // where the next scan reuses them.
    std::rotate(store->slots + index, store->slots + index + 1, store->slots + old_count);
    average_scans(store);
    return store->count;
}

// Slots keep their records and decodes, and the limit and capacity stay; only the count, the flags
// and the plug-in results are reset.
int clear_store() {
    polyscan *store = engine().host.current;
    if (!store) return -1;
    store->count = 0;
    store->flags = 0;
    clear_plugin_results();
    return 0;
}

// A limit of 0 becomes 1, and 70000 becomes 65534, which needs 65535 slots, the most store_grow
// allows. The store grows only when capacity < limit + 1. For example, the 11-slot store handles a
// limit of 10 without growing, while a limit of 20 grows it to 21.
int set_scan_limit(int limit) {
    polyscan *store = engine().host.current;
    if (!store) return -1;
    // The store keeps limit + 1 slots in 16 bits.
    limit = std::clamp(limit, 1, 0xFFFE);
    if (store->capacity - 1 < limit) store_grow(store, limit + 1);
    store->limit = static_cast<uint16_t>(limit);
    if (store->count > limit) store->count = static_cast<uint16_t>(limit);
    // Every slot past the kept count has its decode emptied, including scans dropped by the lower
    // limit.
    for (int i = store->count; i < store->capacity; i++) reset_slot_decode(&store->slots[i]);
    return limit;
}

}  // namespace kestrel
