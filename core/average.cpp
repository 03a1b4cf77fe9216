// Multi-scan averaging and the best-scan choice.
#include "average.h"

#include "arrays.h"
#include "core.h"
#include "dimensions.h"
#include "engine.h"
#include "export_guard.h"
#include "grading.h"
#include "stacked_hooks.h"
#include "store.h"
#include "symbology.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace kestrel {

namespace {

// A scan is good when no error bit inside DECODE_BAD_SCAN_MASK is set; bits outside the mask,
// whatever they are, leave it good.
bool is_good(const scan_slot &slot) { return (slot.decode->errors & DECODE_BAD_SCAN_MASK) == 0; }

// The symbology as the slot's decode record holds it, not as its view holds it; the reference
// choice and the partial-read test switch on this one.
int symbology_of_slot(const scan_slot &slot) { return slot.decode->symbology; }

// Copies only decode results: symbology, character values, text and the two check results. Grades
// and measures already in `to` stay, so this can seed a group's view with its first scan, or view
// 0 with the reference scan, before their measures are combined.
void copy_decode(scan_analysis *to, const scan_analysis *from)
{
    *to->symbology = *from->symbology;
    intarray_copy(to->chars, from->chars);
    chararray_copy(to->text, from->text);
    // Both check results are copied as raw bytes, the same fixed pair of checks that clear_decode
    // resets.
    std::memcpy(to->checks, from->checks, 2 * sizeof(check_result));
}

// Leaves view 0 with no symbology, no values and no text before the symbology-specific steps fill
// it. Both checks get read and computed equal to -2, so a later read-against-computed comparison
// on an untouched view finds them equal.
void clear_decode(scan_analysis *view)
{
    *view->symbology = NOSYMB;
    view->chars->length = 0;
    view->chars->tag1 = view->chars->tag2 = 0;
    view->text->length = 0;
    view->text->tag = -1;
    for (int i = 0; i < 2; ++i) {
        view->checks[i].read = view->checks[i].computed = -2;
        view->checks[i].source = 0;
    }
}

// Treats the eight grade floats from rmin onward as one array, so grades can be summed or compared
// in a loop. This needs those GRADE_COUNT fields to lie consecutively after rmin.
float *grade_fields(profile_grades &g) { return &g.rmin; }
constexpr int GRADE_COUNT = 8;

// Traditional measures over the views of the first view's symbology that
// hold character values or are marked decoded (and whose widths are
// comparable).
void combine_traditional(traditional_params &out, const scan_analysis *const *views, int n, const bool *measured,
                         const bool *decoded)
{
    // Sums are kept in double and divided once at the end. min_pcs starts at 1.0, so it never
    // exceeds 1.0 and stays 1.0 when no view qualifies.
    double gain = 0, ratio = 0, module_width = 0, pcs = 0, x = 0;
    float min_pcs = 1.0f;
    int used = 0;
    const int symbology = n > 0 ? *views[0]->symbology : NOSYMB;
    for (int i = 0; i < n; ++i) {
        const scan_analysis &v = *views[i];
        // A view is skipped when its symbology differs from the first view's, or when it has no
        // values and is not flagged decoded, or when a measured array says false. Example: lengths
        // 12, 0, 12 with no flags means views 0 and 2 are averaged.
        if (*v.symbology != symbology || (v.chars->length <= 0 && !(decoded && decoded[i]))
            || (measured && !measured[i]))
            continue;
        const traditional_params &t = *v.traditional;
        gain += t.bar_gain;
        ratio += t.ratio;
        module_width += t.module_width;
        pcs += t.pcs;
        x += t.x_dimension;
        min_pcs = std::min(min_pcs, t.min_pcs);
        ++used;
    }
    // out is rebuilt from a value-initialised struct, so with no qualifying view every field
    // except min_pcs keeps its default.
    out = traditional_params{};
    out.min_pcs = min_pcs;
    if (used == 0)
        return;
    out.bar_gain = static_cast<float>(gain / used);
    out.ratio = static_cast<float>(ratio / used);
    out.module_width = static_cast<float>(module_width / used);
    out.pcs = static_cast<float>(pcs / used);
    out.x_dimension = static_cast<float>(x / used);
    // Print tolerance is computed from the averaged X dimension, not averaged over the views.
    out.print_tolerance = print_tolerance(&out, symbology, out.x_dimension);
}

// The DataBar partial read: a scan outside the chosen groups whose special
// values (finders, guards: negative values other than -1) all stand, with
// the same neighbours, in the nearest scan of another group.
bool is_partial_read(const polyscan &store, const std::vector<int> &group_of, int i)
{
    // Searches backwards for the nearest scan in another group, and forwards only when none lies
    // before. Example: group_of {0,0,1} with i = 1 finds other = 2.
    const int count = static_cast<int>(group_of.size());
    int other = -1;
    for (int j = i - 1; j >= 0 && other < 0; --j)
        if (group_of[static_cast<size_t>(j)] != group_of[static_cast<size_t>(i)])
            other = j;
    for (int j = i + 1; j < count && other < 0; ++j)
        if (group_of[static_cast<size_t>(j)] != group_of[static_cast<size_t>(i)])
            other = j;
    // With no scan of another group, or a neighbour that is not DataBar, the scan is no partial
    // read.
    if (other < 0 || symbology_of_slot(store.slots[other]) != SYMB_RSS)
        return false;
    const int_array &mine = store.slots[i].decode->chars;
    const int_array &theirs = store.slots[other].decode->chars;
    bool any = false;
    for (int k = 0; k < mine.length; ++k) {
        const int v = mine.values[k];
        // Ordinary values and -1 are ignored; only the other negative values must be found again.
        if (v >= 0 || v == -1)
            continue;
        any = true;
        bool found = false;
        for (int m = 0; m < theirs.length && !found; ++m) {
            if (theirs.values[m] != v)
                continue;
            // At either end of `mine` a missing neighbour counts as matching. Otherwise the
            // neighbour beside the match in `theirs` must equal the neighbour in `mine`.
            const bool before = k == 0 || (m > 0 && theirs.values[m - 1] == mine.values[k - 1]);
            const bool after =
                k + 1 == mine.length || (m + 1 < theirs.length && theirs.values[m + 1] == mine.values[k + 1]);
            found = before && after;
        }
        if (!found)
            return false;
    }
    // A scan without any special value is never a partial read, although nothing in it failed.
    return any;
}

// The main symbol's values (the first 15, fillers dropped) agree.
bool same_main_symbol(const int_array &a, const int_array &b)
{
    auto main_length = [](const int_array &x) {
        int n = std::min(x.length, 15);
        // Example: 17 values whose 14th and 15th are 58 give a main length of 13.
        while (n > 0 && x.values[n - 1] == 58)
            --n;
        return n;
    };
    const int n = main_length(a);
    // n never exceeds b's length, because it equals b's own main length, so std::equal stays
    // inside b.
    return n == main_length(b) && std::equal(a.values, a.values + n, b.values);
}

}  // namespace

// Grades and decode parameters are averaged over all n views. measured and decoded only choose
// which views feed the traditional means. With n <= 0 the view is left untouched.
void combine_group(scan_analysis *view, const scan_analysis *const *views, int n, const bool *measured,
                   const bool *decoded)
{
    if (n <= 0)
        return;
    double grades[GRADE_COUNT] = {};
    // The five 16-bit levels are summed in 64 bits, and integer division truncates the mean.
    // Example: 100 and 101 give 100.
    int64_t levels[5] = {};
    double floats[8] = {};
    for (int i = 0; i < n; ++i) {
        const float *g = grade_fields(*views[i]->grades);
        for (int k = 0; k < GRADE_COUNT; ++k)
            grades[k] += g[k];
        const decode_params &p = *views[i]->decodability;
        const uint16_t l[5] = {p.rmin, p.rmax, p.symbol_contrast, p.ecmin, p.global_threshold};
        const float f[8] = {p.modulation, p.defects, p.decodability, p.threshold_margin,
                            p.ratio,      p.gain,    p.narrow,       p.char_width};
        for (int k = 0; k < 5; ++k)
            levels[k] += l[k];
        for (int k = 0; k < 8; ++k)
            floats[k] += f[k];
    }
    // With fracgrades at 2 or more, every mean grade passes through cut_to_tenths; otherwise the
    // raw mean is kept.
    const bool cut = engine().settings.general.fracgrades >= 2;
    float *g = grade_fields(*view->grades);
    for (int k = 0; k < GRADE_COUNT; ++k)
        g[k] = cut ? cut_to_tenths(grades[k] / n) : static_cast<float>(grades[k] / n);
    decode_params &p = *view->decodability;
    uint16_t *l[5] = {&p.rmin, &p.rmax, &p.symbol_contrast, &p.ecmin, &p.global_threshold};
    float *f[8] = {&p.modulation, &p.defects, &p.decodability, &p.threshold_margin,
                   &p.ratio,      &p.gain,    &p.narrow,       &p.char_width};
    for (int k = 0; k < 5; ++k)
        *l[k] = static_cast<uint16_t>(levels[k] / n);
    for (int k = 0; k < 8; ++k)
        *f[k] = static_cast<float>(floats[k] / n);
    combine_traditional(*view->traditional, views, n, measured, decoded);
}

// Collects the chosen groups' views in group order and packs their flags into parallel arrays
// indexed like views. A missing measured array counts as true for every group, a missing decoded
// array as false.
void combine_chosen(scan_analysis *view, const int *chosen, const scan_analysis *group_views, int groups,
                    const bool *measured, const bool *decoded)
{
    std::vector<const scan_analysis *> views;
    // Sized at least 1 so the allocation is never of zero elements when there are no groups.
    std::unique_ptr<bool[]> flags(new bool[static_cast<size_t>(std::max(groups, 1))]);
    std::unique_ptr<bool[]> decodes(new bool[static_cast<size_t>(std::max(groups, 1))]);
    for (int g = 0; g < groups; ++g)
        if (chosen[g]) {
            flags[views.size()] = measured ? measured[g] : true;
            decodes[views.size()] = decoded ? decoded[g] : false;
            views.push_back(&group_views[g]);
        }
    if (views.empty())
        return;

    // Worst-case grades start at 4, the top of the 0 to 4 scale, and take each view's minimum.
    profile_grades worst{4, 4, 4, 4, 4, 4, 4, 4};
    // Starts from the first view's parameters. rmin and defects take the maximum, the other six
    // listed fields the minimum. ratio, gain, narrow, char_width and global_threshold keep the
    // first view's values.
    decode_params p = *views[0]->decodability;
    for (const scan_analysis *v : views) {
        const float *g = grade_fields(*v->grades);
        float *w = grade_fields(worst);
        for (int k = 0; k < GRADE_COUNT; ++k)
            w[k] = std::min(w[k], g[k]);
        const decode_params &q = *v->decodability;
        p.rmin = std::max(p.rmin, q.rmin);
        p.rmax = std::min(p.rmax, q.rmax);
        p.symbol_contrast = std::min(p.symbol_contrast, q.symbol_contrast);
        p.ecmin = std::min(p.ecmin, q.ecmin);
        p.modulation = std::min(p.modulation, q.modulation);
        p.defects = std::max(p.defects, q.defects);
        p.decodability = std::min(p.decodability, q.decodability);
        p.threshold_margin = std::min(p.threshold_margin, q.threshold_margin);
    }
    *view->grades = worst;
    *view->decodability = p;
    // Traditional measures stay means over the chosen views, not worst cases.
    combine_traditional(*view->traditional, views.data(), static_cast<int>(views.size()), flags.get(), decodes.get());

    // Groups that disagree with a mandatory check character cannot pass.
    if (views.size() > 1) {
        // The check results read are the view's own; for view 0 these are the reference scan's,
        // copied before this call. With one chosen group nothing is zeroed here.
        const symbology_desc *desc = symbology_of(*view->symbology);
        for (int i = 0; desc && i < 2; ++i)
            if ((desc->checks[i].flags & CHECK_MANDATORY) && view->checks[i].read != view->checks[i].computed)
                view->grades->decode = view->grades->scan_grade = 0;
    }
}

// Picks as base the good EAN slot whose group has the highest count, the earliest on ties. Only
// EAN slots whose main symbol matches base's are then sorted by length, keeping the highest-count
// slot for each length class.
int best_ean_scan(int *chosen, const int *counts, const polyscan *store, int *penalised)
{
    if (penalised)
        *penalised = -1;
    const int count = store->count;
    // counts holds 0 for a group whose last scan is bad, so such groups lose every comparison.
    auto group_count = [&](int i) { return counts[store->slots[i].group]; };
    int base = -1;
    for (int i = 0; i < count; ++i)
        if (is_good(store->slots[i]) && symbology_of_slot(store->slots[i]) == SYMB_EAN &&
            (base < 0 || group_count(i) > group_count(base)))
            base = i;
    if (base < 0)
        return 0;

    int five = -1, two = -1, none = -1;
    for (int i = 0; i < count; ++i) {
        const scan_slot &slot = store->slots[i];
        if (symbology_of_slot(slot) != SYMB_EAN ||
            !same_main_symbol(slot.decode->chars, store->slots[base].decode->chars))
            continue;
        const int length = slot.decode->chars.length;
        // Lengths other than 25, 19 or at most 15 are bound to base only as a marker and skipped,
        // so base itself never changes here.
        int &best = length == 25 ? five : length == 19 ? two : length <= 15 ? none : base;
        if (&best == &base)
            continue;
        if (best < 0 || group_count(i) > group_count(best))
            best = i;
    }
    // With neither longer read, no group is marked here; the caller marks the returned slot's
    // group. The result is the short read if one exists, else base.
    if (five < 0 && two < 0)
        return none >= 0 ? none : base;
    // A length-25 read is preferred over a length-19 one. The short read's group joins the chosen
    // ones as well.
    const int reference = five >= 0 ? five : two;
    chosen[store->slots[reference].group] = 1;
    if (none >= 0) {
        chosen[store->slots[none].group] = 1;
        // The short read is reported for penalising only when the EAN settings have this flag bit
        // set and the caller passed a pointer.
        if ((engine().settings.symbology[SYMB_EAN].flags & 0x2) && penalised)
            *penalised = none;
    }
    return reference;
}

void lower_to_pdf417_grades(profile_grades &grades, const pdf417_quality &quality)
{
    // Example: scan grade 3.5, codeword yield 2 and unused error correction -1 give a minimum of
    // -1, clamped to 0.
    grades.scan_grade = std::clamp(std::min({grades.scan_grade, quality.codeword_yield_grade, quality.unused_ec_grade}),
                                   0.0f, 4.0f);
}

int best_itf_scan(const int *counts, const polyscan *store)
{
    const int count = store->count;
    // With fewer than two scans, slot 0 is the reference without further checks.
    if (count < 2)
        return 0;
    int reference = -1;
    for (int i = 0; i < count && reference < 0; ++i)
        if (is_good(store->slots[i]) && symbology_of_slot(store->slots[i]) == SYMB_ITF)
            reference = i;
    if (reference < 0)
        return 0;
    // Under this ITF settings bit the first good ITF scan stays the reference.
    if (engine().settings.symbology[SYMB_ITF].flags & 0x10)
        return reference;
    // A later ITF scan with more values, in a group of more than two scans, takes over. Each
    // takeover raises the length the next one must beat.
    for (int i = reference + 1; i < count; ++i) {
        const scan_slot &slot = store->slots[i];
        if (symbology_of_slot(slot) == SYMB_ITF &&
            slot.decode->chars.length > store->slots[reference].decode->chars.length &&
            counts[slot.group] > 2)
            reference = i;
    }
    return reference;
}

int average_store(polyscan *store, int combine)
{
    if (!store)
        return -1;
    // count never exceeds capacity. Slots past it are marked NOT_GROUPED so that no stale group
    // index survives.
    const int count = std::min<int>(store->count, store->capacity);
    scan_analysis &view0 = store->views[0];
    for (int i = count; i < store->capacity; ++i)
        store->slots[i].group = NOT_GROUPED;
    // An empty store resets the summary fields and returns 0 without touching any view.
    if (count <= 0) {
        store->groups = 0;
        store->reference = -1;
        store->pdf417_rows = -1;
        store->flags &= static_cast<uint16_t>(~POLYSCAN_COMBINED_NONZERO);
        return 0;
    }
    scan_slot *slots = store->slots;

    // Scans taken at another sample size than the first keep their own
    // size (their X dimension is right in its own units) but stay out of
    // the means of widths.
    view0.sample_size = slots[0].view->sample_size;
    std::unique_ptr<bool[]> measured(new bool[static_cast<size_t>(count)]);
    for (int i = 0; i < count; ++i)
        measured[i] = slots[i].view->sample_size == view0.sample_size;
    // A good scan with a text but no character values comes from a file
    // that keeps none (a converted version-1 scan): it decoded, and its
    // measures count. A decoder leaves no good scan without its values.
    std::unique_ptr<bool[]> decoded(new bool[static_cast<size_t>(count)]);
    for (int i = 0; i < count; ++i)
        decoded[i] = is_good(slots[i]) && slots[i].decode->text.length > 0;

    // Grouping by what the scans decoded.
    int bad = 0;
    // Each scan joins the group of the first earlier scan that compare_scans reports equal to it,
    // else opens a new group. Groups are numbered in order of first appearance. Example: scans A,
    // B, A give groups 0, 1, 0, with view 1 seeded from slot 0 and view 2 from slot 1.
    std::vector<int> group_of(static_cast<size_t>(count));
    std::vector<std::vector<int>> members;
    for (int i = 0; i < count; ++i) {
        // bad counts every bad scan, chosen or not; it later sets how many unchosen scans are
        // tolerated.
        if (!is_good(slots[i]))
            ++bad;
        int g = -1;
        for (int j = 0; j < i && g < 0; ++j)
            if (compare_scans(&slots[j], &slots[i]) == 0)
                g = group_of[static_cast<size_t>(j)];
        if (g < 0) {
            g = static_cast<int>(members.size());
            members.emplace_back();
            copy_decode(&store->views[g + 1], slots[i].view);
        }
        group_of[static_cast<size_t>(i)] = g;
        members[static_cast<size_t>(g)].push_back(i);
        slots[i].group = static_cast<uint16_t>(g);
    }
    const int groups = static_cast<int>(members.size());
    store->groups = static_cast<int16_t>(groups);

    // The groups combine each scan's grades as its analysis gave them: the
    // marks below overwrite a scan's decode and scan grades, and an earlier
    // averaging's marks must not feed into this one, so that averaging again
    // (after a deletion or a load) leaves the same store.
    std::vector<profile_grades> analysed(static_cast<size_t>(count));
    // The copies point their grades at the recomputed entries of analysed. analysed must not be
    // resized while these pointers are in use.
    std::vector<scan_analysis> analysed_views(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        profile_grades &g = analysed[static_cast<size_t>(i)];
        g = *slots[i].view->grades;
        // The decode grade is recomputed without the mismatch bit, so marks left by an earlier
        // averaging do not lower it.
        g.decode = decode_grade(slots[i].decode->errors & ~DECODE_ERR_MISMATCH);
        g.scan_grade = lowest_grade(g);
        analysed_views[static_cast<size_t>(i)] = *slots[i].view;
        analysed_views[static_cast<size_t>(i)].grades = &g;
    }

    std::vector<int> counts(static_cast<size_t>(groups));
    std::unique_ptr<bool[]> group_measured(new bool[static_cast<size_t>(groups)]);
    // A group's view holds its first scan's decode.
    std::unique_ptr<bool[]> group_decoded(new bool[static_cast<size_t>(groups)]);
    for (int g = 0; g < groups; ++g) {
        const std::vector<int> &m = members[static_cast<size_t>(g)];
        std::vector<const scan_analysis *> views;
        std::unique_ptr<bool[]> flags(new bool[m.size()]);
        std::unique_ptr<bool[]> decodes(new bool[m.size()]);
        group_measured[g] = false;
        // A group is flagged decoded by its first member, the scan whose decode its view holds.
        group_decoded[g] = decoded[m.front()];
        for (size_t k = 0; k < m.size(); ++k) {
            views.push_back(&analysed_views[static_cast<size_t>(m[k])]);
            flags[k] = measured[m[k]];
            decodes[k] = decoded[m[k]];
            // A group counts as measured when any of its members was measured at view 0's sample
            // size.
            group_measured[g] = group_measured[g] || flags[k];
        }
        // Without combine, group views keep only the decode copied from their first scan.
        if (combine)
            combine_group(&store->views[g + 1], views.data(), static_cast<int>(views.size()), flags.get(),
                          decodes.get());
        // A group whose last scan is bad gets count 0, which excludes it from the first choice and
        // the EAN comparisons.
        counts[static_cast<size_t>(g)] = is_good(slots[m.back()]) ? static_cast<int>(m.size()) : 0;
    }

    // First choice: the first group whose last scan is good, preferring a
    // linear symbol to PDF417 rows read beside it.
    int first = 0;
    // Example: group 0 is PDF417 with count 2 and group 1 is EAN with count 1. first starts at 0,
    // and the loop below moves it to 1. When every count is 0, first falls back to group 0.
    while (first < groups && counts[static_cast<size_t>(first)] == 0)
        ++first;
    if (first == groups)
        first = 0;
    else if (*store->views[first + 1].symbology == SYMB_PDF417)
        for (int g = 0; g < groups; ++g)
            if (counts[static_cast<size_t>(g)] != 0 && *store->views[g + 1].symbology != SYMB_PDF417) {
                first = g;
                break;
            }
    int reference = members[static_cast<size_t>(first)].front();

    std::vector<int> chosen(static_cast<size_t>(groups), 0);
    int combined = 0;
    int penalised = -1;
    store->pdf417_rows = -1;
    // The symbology is read from the slot's decode before view 0 is cleared.
    const int symbology = symbology_of_slot(slots[reference]);
    clear_decode(&view0);
    switch (symbology) {
    // EAN and ITF return a slot index. DataBar and PDF417 build view 0 themselves and mark their
    // chosen groups.
    case SYMB_EAN: reference = best_ean_scan(chosen.data(), counts.data(), store, &penalised); break;
    case SYMB_ITF: reference = best_itf_scan(counts.data(), store); break;
    case SYMB_RSS: combined = rss_combine_scans(&view0, chosen.data(), &store->views[1], groups); break;
    case SYMB_PDF417: {
        int rows = -1;
        combined = stitch_pdf417(&view0, &rows, chosen.data(), &store->views[1], groups, counts.data());
        store->pdf417_rows = static_cast<int16_t>(rows);
        // The reference becomes the first scan of the first group the stitching marked. If none
        // was marked, the first choice's group is marked instead.
        const auto placed = std::find_if(chosen.begin(), chosen.end(), [](int mark) { return mark != 0; });
        if (placed != chosen.end())
            reference = members[static_cast<size_t>(placed - chosen.begin())].front();
        else
            chosen[static_cast<size_t>(group_of[static_cast<size_t>(reference)])] = 1;
        // Every slot takes view 0's stitched tag2, which pdf417_correct_scans later receives as
        // well.
        for (int i = 0; i < count; ++i)
            slots[i].decode->chars.tag2 = view0.chars->tag2;
        break;
    }
    default: break;
    }

    *view0.symbology = symbology_of_slot(slots[reference]);
    // For these symbologies view 0 takes the reference scan's decode and its group is marked, so
    // at least one group is chosen.
    if (*view0.symbology != SYMB_RSS && *view0.symbology != SYMB_PDF417) {
        copy_decode(&view0, slots[reference].view);
        chosen[static_cast<size_t>(group_of[static_cast<size_t>(reference)])] = 1;
    }

    // Marks: the chosen groups' scans stand for the symbol; a good scan
    // outside them is a mismatch.
    int last_mismatch = -1;
    bool bad_outside = false;
    int in_chosen = 0;
    for (int i = 0; i < count; ++i) {
        scan_slot &slot = slots[i];
        profile_grades &grades = *slot.view->grades;
        // Scans in chosen groups lose the mismatch bit. With combine, their decode grade is
        // recomputed from the remaining errors and their scan grade becomes the lowest grade.
        if (chosen[static_cast<size_t>(group_of[static_cast<size_t>(i)])]) {
            ++in_chosen;
            slot.decode->errors &= ~DECODE_ERR_MISMATCH;
            if (combine) {
                grades.decode = decode_grade(slot.decode->errors);
                grades.scan_grade = lowest_grade(grades);
            }
            continue;
        }
        if (is_good(slot)) {
            slot.decode->errors |= DECODE_ERR_MISMATCH;
            last_mismatch = i;
        } else {
            bad_outside = true;
        }
        // A DataBar partial read outside the chosen groups is counted as bad, so it is tolerated
        // below like a bad scan.
        if (symbology_of_slot(slot) == SYMB_RSS && is_partial_read(*store, group_of, i))
            ++bad;
        // Unchosen scans end with decode and scan grades of 0 when combining.
        if (combine)
            grades.decode = grades.scan_grade = 0;
    }
    // The penalised slot lies in a chosen group, so it is zeroed here after the loop gave it
    // grades.
    if (combine && penalised >= 0) {
        profile_grades &grades = *slots[penalised].view->grades;
        grades.decode = grades.scan_grade = 0;
    }

    if (combine) {
        profile_grades &grades = *view0.grades;
        if (*view0.symbology == SYMB_PDF417) {
            std::vector<const scan_analysis *> views;
            for (int g = 0; g < groups; ++g)
                views.push_back(&store->views[g + 1]);
            // PDF417 averages over every group's view, chosen or not, then corrects the scans,
            // grades the symbol and caps view 0's scan grade by the PDF417 grades.
            combine_group(&view0, views.data(), groups, group_measured.get(), group_decoded.get());
            pdf417_correct_scans(store->pdf417, view0.chars->tag2, slots, count);
            grade_pdf417(store->pdf417);
            lower_to_pdf417_grades(grades, *store->pdf417);
        } else {
            if (*view0.symbology == SYMB_EAN) {
                std::vector<const scan_analysis *> views;
                std::unique_ptr<bool[]> flags(new bool[static_cast<size_t>(count)]);
                std::unique_ptr<bool[]> decodes(new bool[static_cast<size_t>(count)]);
                for (int i = 0; i < count; ++i)
                    if (chosen[static_cast<size_t>(group_of[static_cast<size_t>(i)])]) {
                        flags[views.size()] = measured[i];
                        decodes[views.size()] = decoded[i];
                        views.push_back(slots[i].view);
                    }
                // EAN averages the individual scans of the chosen groups rather than their group
                // views.
                combine_group(&view0, views.data(), static_cast<int>(views.size()), flags.get(), decodes.get());
            } else {
                combine_chosen(&view0, chosen.data(), &store->views[1], groups, group_measured.get(),
                               group_decoded.get());
            }
            // Only when some scans lie outside the chosen groups: decodability is scaled by the
            // chosen share. Example: 10 scans, 8 chosen and bad = 2 scales decode and scan grade
            // by 0.8. With bad = 1, 8 < 9 and both grades become 0.
            if (in_chosen < count) {
                const float m = static_cast<float>(in_chosen) / static_cast<float>(count);
                grades.decodability *= m;
                if (in_chosen < count - bad) {
                    grades.decode = grades.scan_grade = 0;
                } else {
                    grades.decode *= m;
                    grades.scan_grade *= m;
                }
            }
        }
    }

    // The stored flag mirrors the result bit of the DataBar or PDF417 combination, clearing it
    // after an earlier averaging set it.
    if (combined != 0)
        store->flags |= POLYSCAN_COMBINED_NONZERO;
    else
        store->flags &= static_cast<uint16_t>(~POLYSCAN_COMBINED_NONZERO);
    store->reference = static_cast<int16_t>(reference);

    int result = 0;
    // Only a mismatch in the newest slot, the last one, raises this bit.
    if (last_mismatch >= 0 && last_mismatch == count - 1)
        result |= AVERAGE_NEWEST_MISMATCH;
    if (combined != 0)
        result |= AVERAGE_COMBINE_NONZERO;
    if (bad_outside)
        result |= AVERAGE_BAD_OUTSIDE;
    return result;
}

int average_scans(polyscan *store) noexcept
{
    // Runs with combine through guard_export, which yields -1 instead of letting a failure escape
    // this noexcept function.
    return guard_export(-1, [&] { return average_store(store, 1); });
}

}  // namespace kestrel
