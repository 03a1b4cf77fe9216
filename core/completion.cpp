// Scan completion: every element a detection pass closes reaches the decode
// driver through feed_element; a decoded (or accepted undecodable) scan is
// analysed, noted, counted into the store, stamped and averaged, with the
// host's callbacks asked at each step.
#include "completion.h"

#include "analysis_steps.h"
#include "arrays.h"
#include "average.h"
#include "detection.h"
#include "engine.h"
#include "grading.h"
#include "scanfile.h"
#include "store.h"
#include "symbology.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace kestrel {

namespace {

void clear_pass_marks()
{
    engine().run.has_pass_start = false;
    engine().run.has_pass_end = false;
}

bool is_good(const scan_slot &slot)
{
    return (slot.decode->errors & DECODE_BAD_SCAN_MASK) == 0;
}

// The whole last pass as an undecodable scan.
void take_last_pass(scan_decode *decode)
{
    decode->chars.length = 0;
    for (check_result &check : decode->checks)
        check = check_result{-2, -2, 0};
    decode->start = ring_step(engine().run.pass_start, 1);
    decode->end = engine().run.pass_end;
    decode->element_count = static_cast<uint16_t>(ring_distance(decode->end, decode->start));
}

void stamp_detection(scan_decode *decode, const detection_context &context)
{
    decode->detect_flags = static_cast<uint32_t>(context.flags);
    decode->detect_pass = static_cast<uint32_t>(context.pass_bit);
}

// The note never exceeds 255 characters.
void append_note(char *note, const char *text)
{
    const size_t used = std::strlen(note);
    const size_t room = TESSERA_NOTE_SIZE - 1 - used;
    std::strncat(note, text, room);
}

}  // namespace

completion_slots completion_slot_of(const polyscan *store)
{
    const int limit = std::max<int>(store->limit, 1);
    completion_slots s;
    s.physical = std::min<int>(store->count, limit);
    s.logical = limit == 1 ? 0 : s.physical;
    return s;
}

void completion_reset()
{
    engine().run = run_state{};
}

int feed_element(uint16_t width, int32_t source, int mark, const detection_context &context)
{
    Engine &e = engine();
    polyscan *store = e.host.current;
    if (!store)
        return -1;
    const ring_pos position = ring_push_element(width, source, mark);
    if (position == NO_POSITION)
        return 5;

    // Every run starts with a clean driver: a decode freezes the core, so the
    // run's last pass end never reaches the driver to unblock it.
    if (mark == MARK_PASS_START && !e.run.open) {
        e.run.open = true;
        e.run.scan_taken = false;
        clear_pass_marks();
        decode_reset(position);
    }
    const bool run_ends = mark == MARK_PASS_END && context.passes_left == 0;
    struct close_run {
        bool ends;
        ~close_run()
        {
            if (ends)
                engine().run.open = false;
        }
    } closer{run_ends};

    if (!e.host.thawed)
        return -1;
    if (mark == MARK_PASS_START) {
        e.run.has_pass_start = true;
        e.run.pass_start = position;
        e.run.pass_start_stamp = ring_stamp_of(position);
        e.run.has_pass_end = false;
    } else if (mark == MARK_PASS_END) {
        e.run.has_pass_end = true;
        e.run.pass_end = position;
    }
    // One physical scan is stored once: after an undecodable scan was taken
    // (the core stays thawed) the rest of the run decodes nothing.
    if (e.run.scan_taken)
        return DECODE_BLOCKED;

    const completion_slots slots = completion_slot_of(store);
    if (slots.physical >= store->capacity)
        return -1;
    // The record itself stays put when the host grows the store.
    scan_decode *decode = store->slots[slots.physical].decode;

    const int excluded = (context.mode & MODE_NO_PDF417) ? SYMB_PDF417 : -1;
    const int result = decode_feed(decode, position, context.passes_left, context.forced, context.mask, excluded);

    if (result == DECODE_DONE) {
        e.host.thawed = 0;
        clear_pass_marks();
        stamp_detection(decode, context);
        e.run.scan_taken = true;
    } else {
        const bool reported = result == DECODE_UNDECODABLE && (context.flags & DETECT_REPORT_UNDECODABLE)
                              && decode_take_result(decode) == 0;
        const bool last_pass = !reported && (result == DECODE_UNDECODABLE || result == DECODE_NOTHING)
                               && mark == MARK_PASS_END && context.passes_left == 0 && e.run.has_pass_start
                               && e.run.has_pass_end && !ring_overrun(e.run.pass_start_stamp);
        if (!reported && !last_pass)
            return result;
        if (last_pass) {
            decode->symbology = NOSYMB;
            decode->chars.length = 0;
            decode->text.length = 0;
        }
        if (slots.logical > 0)
            reuse_reference_decode(store, slots.physical);
        if (last_pass)
            take_last_pass(decode);
        // A symbol refused for its check character says so on this road:
        // the failed callback and the stored scan carry the reason.
        const uint32_t reason = e.decoder.check_refused >= 0 ? DECODE_ERR_CHECK_CHAR : 0u;
        decode->errors = reason;
        if (!e.host.failed || e.host.failed(decode) == 0) {
            e.host.thawed = 1;
            return -1;
        }
        decode->dflags = 0;
        decode->errors = DECODE_ERR_DECODE_FAILED | reason;
        stamp_detection(decode, context);
        clear_pass_marks();
        e.run.scan_taken = true;
    }

    const reader_record *reader = e.host.decoded ? e.host.decoded(decode) : nullptr;
    if (!reader)
        e.host.thawed = 1;
    else
        complete_scan(slots, reader, context.mode);
    return result;
}

void complete_scan(completion_slots slots, const reader_record *reader, int mode)
{
    // The host may change the store from its callbacks (clear it, change the
    // limit, which can move the slots): slots are looked up again after each.
    polyscan *store = engine().host.current;
    if (!store || slots.physical >= store->capacity)
        return;
    int earlier_good = 0;
    for (int i = 0; i < slots.logical && i < store->capacity; ++i)
        if (is_good(store->slots[i]))
            earlier_good = 1;

    analyse_scan(&store->slots[slots.physical], earlier_good, &store->views[0], reader, mode);
    analyse_decode(&store->slots[slots.physical], reader);

    if (!store->note)
        return;
    store->note[0] = 0;
    if (!engine().host.note || engine().host.note(store->note) != 0)
        return;
    store->note[TESSERA_NOTE_SIZE - 1] = 0;  // the host may have filled all of it
    if (slots.physical >= store->capacity)
        return;

    const int fracgrades = engine().settings.general.fracgrades;
    store->flags = static_cast<uint16_t>(store->flags & ~(POLYSCAN_FRACGRADES | POLYSCAN_FRACGRADES_CUT));
    if (fracgrades != 0)
        store->flags |= POLYSCAN_FRACGRADES;
    if (fracgrades >= 2)
        store->flags |= POLYSCAN_FRACGRADES_CUT;

    // The scan joins the set only now: it changes places with the slot it
    // takes (the first free one, or slot 0 when it starts a new set), so
    // that a refusal below can put back what was there.
    const int limit = std::max<int>(store->limit, 1);
    const uint16_t count_before = store->count;
    const bool new_set = store->count >= limit;
    const int target = new_set ? 0 : store->count;
    std::swap(store->slots[target], store->slots[slots.physical]);
    store->count = static_cast<uint16_t>(new_set ? 1 : store->count + 1);

    if (store->reader)
        *store->reader = *reader;
    store->time = current_time_stamp();
    append_note(store->note, "; ");
    append_note(store->note, core_version_text());

    const int bits = average_scans(store);
    if (!engine().host.averaged || engine().host.averaged(bits) != 0) {
        if (slots.physical < store->capacity && target < store->capacity)
            std::swap(store->slots[target], store->slots[slots.physical]);
        store->count = std::min<uint16_t>(count_before, store->capacity);
        if (store->count > 0)
            average_scans(store);
    }
}

// ---------------------------------------------------------------------------
// Per-scan analysis

namespace {

// Samples available beside the symbol: walking the ring away from it from
// cell `from` (step -1 before the symbol, +1 after it), the sample distance
// from `edge` to each element's source, up to `wanted`; a pass mark or the
// write position ends the walk.
int extension_samples(ring_pos from, int step, int32_t edge, int wanted)
{
    if (wanted <= 0)
        return 0;
    int available = 0;
    ring_pos q = from;
    for (int i = 0; i < RING_SIZE; ++i) {
        if (step > 0 && ring_pending(q) == 0)
            break;  // beyond the write position
        const int32_t s = ring_source_at(q);
        available = std::max(available, step > 0 ? s - edge : edge - s);
        const int mark = ring_mark_at(q);
        if (available >= wanted || mark == MARK_PASS_START || mark == MARK_PASS_END)
            break;
        q = ring_step(q, step);
    }
    return std::clamp(available, 0, wanted);
}

// Samples the profile keeps beside the symbol: its required quiet zone and
// marmodex hundredths of a module more.
int extension_wanted(float module_width, int required, int td)
{
    if (module_width <= 0)
        return 0;
    const double marmodex = engine().settings.general.marmodex / 100.0;
    return static_cast<int>(module_width * (required + marmodex) / td) + 1;
}

// calibrate_sample of every raw value met, worked out once per reader
// calibration: a scan holds far fewer distinct values than samples, and the
// calibration divides.
class calibration {
public:
    uint16_t of(uint16_t raw)
    {
        if (!known[raw]) {
            value[raw] = calibrate_sample(raw, reader);
            known[raw] = 1;
        }
        return value[raw];
    }

    bool is_for(const reader_record &r) const
    {
        return used && r.calmin == reader.calmin && r.calmax == reader.calmax && r.admin == reader.admin
               && r.admax == reader.admax;
    }

    void start(const reader_record &r)
    {
        reader = r;
        used = true;
        std::fill(known.begin(), known.end(), 0);
    }

private:
    reader_record reader{};
    bool used = false;
    std::vector<uint16_t> value = std::vector<uint16_t>(65536);
    std::vector<uint8_t> known = std::vector<uint8_t>(65536);
};

calibration &calibration_for(const reader_record &reader)
{
    static calibration table;
    if (!table.is_for(reader))
        table.start(reader);
    return table;
}

}  // namespace

void build_profile(scan_profile *profile, scan_slot *slot, const reader_record *reader)
{
    const scan_decode *decode = slot->decode;
    const element_list *list = slot->elements;
    const bool backward = decode->dflags & DFLAG_BACKWARDS;
    const int td = std::max(engine().settings.general.timerdiv, 1);
    const int filled = engine().input.cells ? engine().input.filled : 0;

    profile->reserved_count = 0;
    profile->sample_count = 0;
    profile->symbol_first = 0;
    profile->symbol_end = 0;
    if (filled <= 0 || !profile->samples)
        return;

    // In ring order the symbol lies between its earlier and later quiet
    // zones; in sample order between the earlier one's source and the source
    // of the last element before the later one.
    const ring_pos earlier = backward ? decode->end : decode->start;
    const ring_pos later = backward ? decode->start : decode->end;
    const int32_t first_sample = std::clamp(ring_source_at(earlier), 0, filled - 1);
    const int32_t last_sample = std::clamp(ring_source_at(ring_step(later, -1)), first_sample, filled - 1);

    const int lead_wanted = extension_wanted(leading_module_width(list), list->margins[0].required, td);
    const int trail_wanted = extension_wanted(trailing_module_width(list), list->margins[1].required, td);
    const int before_wanted = backward ? trail_wanted : lead_wanted;
    const int after_wanted = backward ? lead_wanted : trail_wanted;
    const int before = std::min(extension_samples(ring_step(earlier, -1), -1, first_sample, before_wanted),
                                static_cast<int>(first_sample));
    const int after =
        std::min(extension_samples(later, 1, last_sample, after_wanted), filled - 1 - static_cast<int>(last_sample));

    const int lo = first_sample - before;
    const int hi = last_sample + after;
    calibration &table = calibration_for(*reader);
    int n = 0;
    for (int i = 0; i <= hi - lo && n < profile->capacity; ++i) {
        const int s = backward ? hi - i : lo + i;
        profile->samples[n++] = table.of(engine().input.cells[s]);
    }
    const int lead = backward ? after : before;
    const int trail = backward ? before : after;
    profile->sample_count = n;
    profile->symbol_first = std::clamp(lead, 0, n);
    profile->symbol_end = std::clamp(n - trail, profile->symbol_first, n);
}

void analyse_scan(scan_slot *slot, int earlier_good, scan_analysis *view0, const reader_record *reader, int mode)
{
    scan_decode *decode = slot->decode;
    const bool backward = decode->dflags & DFLAG_BACKWARDS;
    const int values = std::min<int>(decode->element_count + 1, slot->cells);
    for (int i = 0; i < values; ++i)
        decode->widths[i] = static_cast<uint16_t>(ring_width(decode->start, backward ? -i : i));

    const int td = std::max(engine().settings.general.timerdiv, 1);
    slot->view->sample_size = static_cast<float>(reader->SizeOfSample) / td;

    measure_dimensions(slot, slot->view->sample_size);
    required_quiet_zones(slot);
    build_profile(slot->profile, slot, reader);
    slot->view->aperture = choose_aperture(slot->view, mode);

    if (reader->SizeOfSample <= 0) {
        view0->aperture = reader->Resolution;
        return;
    }
    int n;
    if (earlier_good) {
        n = aperture_samples(reader, view0->aperture);
    } else {
        n = aperture_samples(reader, slot->view->aperture);
        const double effective = effective_aperture(reader->Resolution, reader->SizeOfSample * 0.001, n);
        view0->aperture = static_cast<uint16_t>(std::clamp(effective, 0.0, 65535.0));
    }
    if (n > 1)
        aperture_filter(slot->profile, n);
}

void pcs_levels(const char_measure *measure, float *light, float *dark)
{
    const int n = std::max(engine().settings.general.pcsbars, 1);
    *light = 0;
    *dark = 0;
    // In 64 bits: 2 n + 2 of a huge pcsbars would wrap below the bar count
    // and size the windows at gigabytes.
    if (measure->bar_count < 2 * int64_t{n} + 2)
        return;
    std::vector<int> bars(n, 65535), spaces(n, 0);
    for (int i = 1; i < measure->bar_count; ++i) {
        const int extreme = measure->bars[i].extreme;
        if (extreme < measure->bars[i - 1].extreme) {
            // Keep the n lowest bar extremes (sorted ascending).
            if (extreme < bars.back()) {
                bars.back() = extreme;
                std::sort(bars.begin(), bars.end());
            }
        } else if (extreme > spaces.front()) {
            spaces.front() = extreme;
            std::sort(spaces.begin(), spaces.end());
        }
    }
    double sum_light = 0, sum_dark = 0;
    for (int i = 0; i < n; ++i) {
        sum_light += spaces[i];
        sum_dark += bars[i];
    }
    *light = static_cast<float>(sum_light / n);
    *dark = static_cast<float>(sum_dark / n);
}

namespace {

bool reference_decode_fails(const scan_decode *decode, const char_measure *cm, const char_array *text, uint32_t *bits)
{
    const int values = decode->chars.length;
    const int measured = cm->char_count;
    auto measured_value = [&](int i) { return static_cast<int32_t>(cm->chars[i].value); };
    switch (decode->symbology) {
    case SYMB_C128:
        if (measured == 0)
            return true;
        if (measured_value(0) != 208)
            return !(measured - 1 == values && measured_value(measured - 1) == 107);
        return measured != values;
    case SYMB_RSS: return measured == 0;
    case SYMB_EAN:
        if (values >= 16) {
            // The add-on gap in modules against the main symbol's last digit.
            int gap_element = 60, last_digit = 13;
            if (measured > 5 && measured_value(5) == 43) {
                gap_element = 44;
                last_digit = 9;
            } else if (measured > 7 && measured_value(7) == 45) {
                gap_element = 34;
                last_digit = 6;
            }
            if (measured <= last_digit || gap_element > cm->bar_count || cm->chars[last_digit].total_width <= 0)
                return true;
            const float gap = cm->bars[gap_element].width * 7 / cm->chars[last_digit].total_width;
            const int *v = decode->chars.values;
            float smallest = 0;
            if (text->length > 10) {
                const bool eight = values > 5 && v[5] == 43;
                const bool upce = values > 7 && v[7] == 45;
                smallest = text->bytes[0] == '0' && !eight && !upce ? 8.0f : 6.2f;
            }
            if (gap < smallest || gap > 12.5f)
                *bits |= 0x4000;
            return false;
        }
        return measured != values;
    default: return measured != values;
    }
}

bool characters_disagree(const scan_decode *decode, const char_measure *cm)
{
    const int values = decode->chars.length;
    const int measured = cm->char_count;
    if (decode->symbology == SYMB_EAN) {
        int m = 0;
        for (int i = 0; i < values; ++i) {
            const int v = decode->chars.values[i];
            if (v == 58)
                continue;
            if (m >= measured)
                return true;
            if ((v & 0xF) != (static_cast<int32_t>(cm->chars[m++].value) & 0xF))
                return true;
        }
        return false;
    }
    if (decode->symbology == SYMB_RSS)
        return false;
    for (int i = 0; i < std::min(values, measured); ++i)
        if (decode->chars.values[i] != static_cast<int32_t>(cm->chars[i].value))
            return true;
    return false;
}

}  // namespace

uint32_t decode_checks(scan_slot *slot, const reader_record *reader)
{
    const scan_decode *decode = slot->decode;
    const char_measure *cm = slot->measure;
    uint32_t bits = decode->errors;
    const int symbology = decode->symbology;

    if (symbology == NOSYMB) {
        bits |= DECODE_ERR_NO_DECODE;
    } else {
        if (reference_decode_fails(decode, cm, &decode->text, &bits))
            bits |= DECODE_ERR_REFERENCE_DECODE;
        if (characters_disagree(decode, cm))
            bits |= DECODE_ERR_REFERENCE_DECODE;
    }

    if (symbology == SYMB_ITF && engine().settings.general.genspec && decode->chars.length == 9
        && check_failed(decode->checks[0]))
        bits |= DECODE_ERR_CHECK_CHAR;

    if (const symbology_desc *desc = symbology_of(symbology)) {
        // A check the settings enable counts as much as a mandatory one.
        for (int i = 0; i < 2; ++i) {
            const bool evaluated =
                (desc->checks[i].flags & CHECK_MANDATORY) || engine().settings.symbology[symbology].cdmthd[i] != 0;
            if (evaluated && check_failed(decode->checks[i]))
                bits |= DECODE_ERR_CHECK_CHAR;
        }
    }

    for (int i = 0; i < decode->text.length; ++i)
        if (static_cast<unsigned char>(decode->text.bytes[i]) == 0xFF) {
            bits |= DECODE_ERR_BAD_CHARACTER;
            break;
        }
    if (slot->elements->margins[0].status == 2 || slot->elements->margins[1].status == 2)
        bits |= DECODE_ERR_QUIET_ZONE;
    if (reader->Wavelength == 0)
        bits |= DECODE_ERR_WAVELENGTH;
    if (reader->Wavelength == 0xFFFF)
        bits |= DECODE_ERR_TRANSMITTED;
    if (decode->dflags & DFLAG_NEGATIVE_IMAGE)
        bits |= DECODE_ERR_NEGATIVE_IMAGE;
    return bits;
}

void analyse_decode(scan_slot *slot, const reader_record *reader)
{
    scan_decode *decode = slot->decode;
    char_measure *cm = slot->measure;
    decode_params *params = slot->view->decodability;
    const symbology_desc *desc = symbology_of(decode->symbology);

    const int validation =
        desc && !(decode->errors & DECODE_ERR_DECODE_FAILED) ? desc->validate(&decode->chars) : ERR_DECODE_FAILED;
    decode->errors |= error_flag_bit(validation);

    if (analyse_profile(slot) != 0)
        decode->errors |= DECODE_ERR_ELEMENT_DET;

    std::memset(cm->chars, 0, sizeof(char_info) * 1024);
    params->ratio = 0;
    params->gain = 0;
    params->narrow = 0;
    params->char_width = 0;
    const int measured = desc ? desc->measure(cm, params, decode->chars.tag2) : 0;
    cm->char_count = static_cast<uint16_t>(std::clamp(measured, 0, 1024));

    float lowest = 0;
    for (int i = 0; i < cm->char_count; ++i)
        lowest = i == 0 ? cm->chars[i].decodability : std::min(lowest, cm->chars[i].decodability);
    params->decodability = std::max(lowest, 0.0f);

    decode->errors = decode_checks(slot, reader);
    grade_profile(slot->view->grades, params, reader, decode->errors);

    if (cm->bar_count > decode->element_count)
        cm->bar_count = decode->element_count;

    traditional_params *t = slot->view->traditional;
    float light, dark;
    pcs_levels(cm, &light, &dark);
    const reflectance_scale scale = reflectance_scale_of(reader);
    t->pcs = static_cast<float>(print_contrast_signal(light, dark, scale));
    t->min_pcs = static_cast<float>(minimum_pcs(decode->symbology, light, scale));
}

// ---------------------------------------------------------------------------
// Re-analysis of a loaded scan

uint32_t recalc_decode_checks(scan_slot *slot, const reader_record *reader)
{
    return decode_checks(slot, reader);
}

namespace {

// The quiet zone before a symbol that starts at sample c: the run of
// samples on the quiet zone's side of the mid level that ends within two
// samples of c where the profile passes to the first element's side; 0 when
// no such edge lies there.
int quiet_run_before(const scan_profile &profile, int c, bool negative)
{
    const uint16_t *s = profile.samples;
    const int n = profile.sample_count;
    const auto [low, high] = std::minmax_element(s, s + n);
    const int mid = (int{*low} + int{*high}) / 2;
    auto on_symbol = [&](int i) { return (s[i] < mid) != negative; };
    for (int d = 0; d <= 2; ++d)
        for (const int i : {c - d, c + d}) {
            if (i <= 0 || i >= n || !on_symbol(i) || on_symbol(i - 1))
                continue;
            int run = 0;
            while (i - 1 - run >= 0 && !on_symbol(i - 1 - run))
                ++run;
            return run;
        }
    return 0;
}

}  // namespace

void recalc_analyse_scan(scan_slot *slot, const reader_record *reader)
{
    // The file keeps the profile but not where the symbol lies in it, and
    // the grading window (the symbol and its required quiet zones) decides
    // Rmin and Rmax. The symbol spans its elements' widths; each extension
    // beside it was as long as asked for, unless the scan ended first, which
    // the sample count shows: then the symbol stands either as far from the
    // start as asked for or as far from the end, and the quiet zone before
    // its first element tells which.
    scan_profile *profile = slot->profile;
    const scan_decode *decode = slot->decode;
    const element_list *list = slot->elements;
    const int td = std::max(engine().settings.general.timerdiv, 1);
    const int n = profile->sample_count;
    int64_t width = 0;
    for (int i = 1; i < decode->element_count && i < slot->cells; ++i)
        width += decode->widths[i];
    const int symbol = static_cast<int>(std::clamp<int64_t>(width / td, 0, n));
    const int lead = extension_wanted(leading_module_width(list), list->margins[0].required, td);
    const int trail = extension_wanted(trailing_module_width(list), list->margins[1].required, td);
    // The symbol's samples run from its first element's edge to its last
    // element's source, one more than its widths add up to.
    const int span = std::min(symbol + 1, n);
    int first = std::clamp(lead, 0, n - span);
    int end = std::clamp(n - trail, first, n);
    if (lead + span + trail > n) {
        // One side was cut short by the scan's end: of the two places, the
        // one after the longer light run is the symbol's start (the other
        // lies inside the symbol or inside its quiet zone).
        const int from_end = std::clamp(n - trail - span, 0, n - span);
        const bool negative = decode->dflags & DFLAG_NEGATIVE;
        if (quiet_run_before(*profile, from_end, negative) > quiet_run_before(*profile, first, negative))
            first = from_end;
        else
            end = first + span;
    }
    profile->symbol_first = first;
    profile->symbol_end = std::max(end, first);
    analyse_decode(slot, reader);
}

void recalc_grade_scan(scan_slot *slot, const reader_record *reader)
{
    grade_profile(slot->view->grades, slot->view->decodability, reader, slot->decode->errors);
}

}  // namespace kestrel
