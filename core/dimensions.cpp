// Dimensional analysis of a decoded scan.
#include "dimensions.h"

#include "analysis_steps.h"
#include "char_measure.h"
#include "core.h"
#include "engine.h"
#include "stacked_hooks.h"
#include "store.h"
#include "symbology.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kestrel {

namespace {

// Sums of one run of items for the bar-gain regression.
struct regression_sums {
    double bars = 0, spaces = 0;             // nb, ns
    double bar_modules = 0, space_modules = 0;   // mb, ms
    double bar_width = 0, space_width = 0;   // B, S (width units)

    void add(const element_item &item, bool first_is_bar)
    {
        const int half = item.element_count / 2;
        bars += half;
        spaces += half;
        if (item.element_count % 2 != 0)
            (first_is_bar ? bars : spaces) += 1;
        bar_modules += item.bar_modules;
        space_modules += item.modules - item.bar_modules;
        bar_width += item.bar_sum;
        space_width += item.space_sum;
    }

    // Bars wider by e modules each and spaces narrower by as much:
    // B = X (mb + nb e), S = X (ms - ns e).
    void solve(float &gain, float &module_width) const
    {
        gain = module_width = 0;
        if (bar_width <= 0 || space_width <= 0)
            return;
        const double r = bar_width / space_width;
        const double e = (r * space_modules - bar_modules) / (r * spaces + bars);
        const double denominator = bars * e + bar_modules;
        if (denominator <= 0)
            return;
        gain = static_cast<float>(e);
        module_width = static_cast<float>(bar_width / denominator);
    }
};

// An element of the scan's widths is a bar when its index is odd: index 0
// is the leading quiet zone and the symbol's elements alternate from there.
bool is_bar(int index) { return index % 2 != 0; }

float mean_module_width(const element_list *list, bool leading)
{
    const int items = list->item_count;
    if (items <= 0)
        return 0;
    const int marginz = engine().settings.general.marginz;
    const int n = marginz <= 0 ? items : std::min(items, marginz);
    const int first = leading ? 0 : items - n;
    double sum = 0;
    for (int i = first; i < first + n; ++i)
        sum += list->items[i].module_width;
    return static_cast<float>(sum / n);
}

}  // namespace

void module_analysis(element_list *list, traditional_params *traditional, int element_count,
                     const uint16_t *widths)
{
    const int items = list->item_count;
    std::vector<bool> measured(static_cast<size_t>(std::max(items, 0)), false);
    int position = 1;   // widths[0] is the leading quiet zone
    for (int i = 0; i < items; ++i) {
        element_item &item = list->items[i];
        item.bar_sum = item.space_sum = 0;
        const int own_first = position + std::max(0, item.advance - item.element_count);
        item.first_element = static_cast<uint16_t>(own_first);
        position += item.advance;
        if (own_first + item.element_count > element_count)
            continue;   // runs past the decode's elements: left empty
        for (int j = own_first; j < own_first + item.element_count; ++j)
            (is_bar(j) ? item.bar_sum : item.space_sum) += widths[j];
        measured[static_cast<size_t>(i)] = true;
    }

    auto regression = [&](int first, int end, float &gain, float &module_width) {
        regression_sums sums;
        for (int i = first; i < end; ++i)
            if (measured[static_cast<size_t>(i)])
                sums.add(list->items[i], is_bar(list->items[i].first_element));
        sums.solve(gain, module_width);
    };

    // A window wider than any element list is the whole list; the bound
    // also keeps std::abs away from INT_MIN.
    const int average = std::clamp(engine().settings.general.average, -65536, 65536);
    const int span = std::max(std::abs(average), 1);
    for (int i = 0; i < items; ++i) {
        const int first = std::max(0, i - std::abs(average) / 2);
        const int end = std::min(items, first + span);
        regression(first, end, list->items[i].gain, list->items[i].module_width);
    }

    traditional->ratio = 0;
    if (average >= 0) {
        regression(0, items, traditional->bar_gain, traditional->module_width);
        return;
    }
    double gain = 0, gain_weight = 0, width = 0, width_weight = 0;
    for (int i = 0; i < items; ++i) {
        if (!measured[static_cast<size_t>(i)])
            continue;
        const element_item &item = list->items[i];
        gain += static_cast<double>(item.gain) * item.element_count;
        gain_weight += item.element_count;
        width += static_cast<double>(item.module_width) * item.modules;
        width_weight += item.modules;
    }
    traditional->bar_gain = gain_weight > 0 ? static_cast<float>(gain / gain_weight) : 0;
    traditional->module_width = width_weight > 0 ? static_cast<float>(width / width_weight) : 0;
}

void two_width_analysis(element_list *list, traditional_params *traditional, int element_count,
                        const uint16_t *widths)
{
    element_stats symbol{};
    int position = 1;   // widths[0] is the leading quiet zone
    for (int i = 0; i < list->item_count; ++i) {
        element_item &item = list->items[i];
        // A character's own elements come first; the gap to the next
        // character closes its advance.
        const int first = position;
        const int count = item.element_count;
        position += item.advance;
        item.first_element = static_cast<uint16_t>(first);
        item.bar_sum = item.space_sum = 0;
        if (first + count > element_count)
            continue;
        // The pattern holds one bit per element, set for a wide one, the
        // first element in the highest bit; elements alternate from a bar.
        element_stats own{};
        for (int j = 0; j < count; ++j) {
            const float w = widths[first + j];
            const bool wide = ((item.pattern >> (count - 1 - j)) & 1) != 0;
            const bool bar = j % 2 == 0;
            (bar ? item.bar_sum : item.space_sum) += w;
            width_mean_add(own.means[(wide ? STAT_WIDE_BARS : STAT_NARROW_BARS) + (bar ? 0 : 1)], w);
        }
        if (item.pattern != 0)
            element_stats_merge(symbol, own);
        element_stats_finish(own);
        item.module_width = element_stats_narrow(own);
        item.ratio = element_stats_ratio(own);
        item.gain = element_stats_bar_gain(own, item.module_width);
    }
    element_stats_finish(symbol);
    traditional->ratio = element_stats_ratio(symbol);
    traditional->module_width = element_stats_narrow(symbol);
    traditional->bar_gain = element_stats_bar_gain(symbol, traditional->module_width);
}

void measure_dimensions(scan_slot *slot, float sample_size)
{
    element_list &list = *slot->elements;
    scan_decode &decode = *slot->decode;
    traditional_params &t = *slot->view->traditional;
    list.item_count = 0;
    t.bar_gain = t.ratio = t.module_width = t.x_dimension = 0;
    const symbology_desc *desc = symbology_of(decode.symbology);
    if (!desc) {
        t.print_tolerance = -1;
        return;
    }

    for (int i = 0; i < decode.chars.length && list.item_count < STORE_VALUES; ++i) {
        element_item item{};
        desc->char_pattern(&item, decode.chars.values[i]);
        if (item.element_count == 0)
            continue;
        item.value = static_cast<uint32_t>(decode.chars.values[i]);
        list.items[list.item_count++] = item;
    }

    const int elements = std::min<int>(decode.element_count, slot->cells - 1);
    switch (decode.symbology) {
    case SYMB_C39:
    case SYMB_CBAR:
        // No gap follows the last character.
        if (list.item_count > 0 && list.items[list.item_count - 1].advance > 0)
            --list.items[list.item_count - 1].advance;
        two_width_analysis(&list, &t, elements, decode.widths);
        break;
    case SYMB_MSI: two_width_analysis(&list, &t, elements, decode.widths); break;
    case SYMB_ITF:
        two_width_analysis(&list, &t, elements, decode.widths);
        if (list.item_count > 0)
            list.items[list.item_count - 1].ratio = t.ratio;
        break;
    default: module_analysis(&list, &t, elements, decode.widths); break;
    }

    double module_width = t.module_width;
    if (decode.symbology == SYMB_EAN && decode.chars.length >= 16) {
        // The X dimension of the main symbol; an add-on printed at another
        // module width by more than 10 % is flagged.
        int guard = -1;
        for (int i = 0; i < list.item_count && guard < 0; ++i)
            if (list.items[i].value == 46)
                guard = i;
        if (guard > 0) {
            double main = 0, add_on = 0;
            for (int i = 0; i < guard; ++i)
                main += list.items[i].module_width;
            for (int i = guard; i < list.item_count; ++i)
                add_on += list.items[i].module_width;
            main /= guard;
            add_on /= list.item_count - guard;
            module_width = main;
            if (0.9 * main > add_on || add_on > 1.1 * main)
                decode.errors |= 0x20;
        }
    }
    t.x_dimension = static_cast<float>(sample_size * module_width * 0.001);
    t.print_tolerance = print_tolerance(&t, decode.symbology, t.x_dimension);
}

float print_tolerance(const traditional_params *traditional, int symbology, float x)
{
    const double n = std::min(static_cast<double>(traditional->ratio), 3.0);
    switch (symbology) {
    case SYMB_EAN: {
        // Magnification in percent of 0.330 mm.
        const int m = static_cast<int>(static_cast<double>(x) * 100 / 330 + 0.5);
        if (m < 70)
            return 0;
        if (m < 100)
            return static_cast<float>(1 - 900.0 / (13 * m));
        if (m == 100)
            return 0.305f;
        return static_cast<float>(0.47 - 216.0 / (13 * m));
    }
    case SYMB_C39: return static_cast<float>((12 * n - 8) / 81);
    case SYMB_ITF: return static_cast<float>((18 * n - 21) / 80);
    case SYMB_CBAR: return static_cast<float>((5 * n - 8) / 20);
    case SYMB_C128:
    case SYMB_RSS:
    case SYMB_PDF417: return 0.33f;
    case SYMB_MSI:
        if (x <= 200)
            return 0.1875f;
        if (x <= 400)
            return 0.25f;
        if (x <= 500)
            return 0.3f;
        return static_cast<float>(1.0 / 3);
    case SYMB_C93: return x >= 190 ? static_cast<float>((0.45 * x - 25) / x) : 0.3f;
    default: return -1;
    }
}

namespace {

enum class ean_kind { ean13, upca, ean8, upce };

// The EAN/UPC form from the decoded structure (guards), not from parity:
// UPC-E ends with its six-element guard at value 7, EAN-8 has its centre
// guard at value 5, EAN-13 at value 7. When a guard was not read, the
// length of the main symbol decides.
ean_kind ean_structure(const int_array &chars)
{
    auto value = [&](int i) { return i < chars.length ? chars.values[i] : -1; };
    if (value(7) == 45)
        return ean_kind::upce;
    if (value(5) == 43)
        return ean_kind::ean8;
    bool ean13 = value(7) == 43;
    if (!ean13) {
        int main = std::min(chars.length, 15);
        for (int i = 0; i < main; ++i)
            if (value(i) == 58 || value(i) == 46) {
                main = i;
                break;
            }
        if (main <= 8)
            return ean_kind::upce;
        if (main <= 11)
            return ean_kind::ean8;
    }
    // UPC-A is EAN-13 with the leading digit 0: all six left digits odd.
    for (int i = 1; i <= 6; ++i)
        if (value(i) < 0 || (value(i) & 0x10) == 0)
            return ean_kind::ean13;
    return ean_kind::upca;
}

void set_zone(margin_info &margin, int modules, float tolerance)
{
    margin.required = static_cast<uint16_t>(modules);
    margin.tolerance = tolerance;
}

}  // namespace

void required_quiet_zones(scan_slot *slot)
{
    margin_info *margins = slot->elements->margins;
    const element_list &list = *slot->elements;
    const int_array &chars = slot->decode->chars;
    switch (slot->decode->symbology) {
    case SYMB_EAN: {
        if (list.item_count == 0) {
            set_zone(margins[0], 9, 0.5f);
            set_zone(margins[1], 9, 0.5f);
            break;
        }
        // An add-on follows the main symbol from value 15 on (fillers pad a
        // shorter main symbol up to there and are not items).
        const bool add_on = chars.length >= 16;
        // ISO/IEC 15420: leading and trailing modules with their tolerances.
        struct zones {
            int leading;
            float leading_tolerance;
            int trailing;
            float trailing_tolerance;
        };
        static constexpr zones EAN_ZONES[] = {
            {11, 1.0f, 7, 0.8f},   // EAN-13
            {9, 1.0f, 9, 1.0f},    // UPC-A
            {7, 0.8f, 7, 0.8f},    // EAN-8
            {9, 1.0f, 7, 0.8f},    // UPC-E
        };
        const zones &z = EAN_ZONES[static_cast<int>(ean_structure(chars))];
        set_zone(margins[0], z.leading, z.leading_tolerance);
        set_zone(margins[1], z.trailing, z.trailing_tolerance);
        if (add_on)
            set_zone(margins[1], 5, 0.8f);
        break;
    }
    case SYMB_RSS: {
        const bool limited = list.item_count >= 2 && (list.items[1].value & (1u << 27)) != 0;
        set_zone(margins[0], 1, 0.5f);
        set_zone(margins[1], limited ? 5 : 1, 0.5f);
        break;
    }
    case SYMB_PDF417: {
        const int modules = pdf417_scan_is_micro(&chars) ? 1 : 2;
        set_zone(margins[0], modules, 0.5f);
        set_zone(margins[1], modules, 0.5f);
        break;
    }
    default:
        set_zone(margins[0], 10, 0.5f);
        set_zone(margins[1], 10, 0.5f);
        break;
    }
}

int quiet_zone_status(const margin_info &margin, int bounded)
{
    const double q = margin.measured, r = margin.required, t = margin.tolerance;
    const bool timed_out = margin.width >= engine().settings.general.timeout;
    if (q == 0)
        return 5;
    if (q < r) {
        if (r >= q + t)
            return timed_out ? 1 : 2;
        return 4;
    }
    return timed_out || !bounded ? 3 : 0;
}

void measure_quiet_zones(scan_slot *slot, const int bounded[2])
{
    element_list &list = *slot->elements;
    const char_measure &measure = *slot->measure;
    const double timerdiv = engine().settings.general.timerdiv;
    const double timeout = engine().settings.general.timeout;
    const float module_width[2] = {leading_module_width(&list), trailing_module_width(&list)};
    const int element[2] = {0, measure.bar_count};
    for (int side = 0; side < 2; ++side) {
        margin_info &margin = list.margins[side];
        const double width = timerdiv * std::max(0.0f, measure.bars[element[side]].width);
        margin.width = static_cast<uint16_t>(std::min(width, timeout));
        margin.measured = list.item_count > 0 && module_width[side] > 0
                              ? static_cast<float>(width / module_width[side])
                              : 0.0f;
        margin.status = quiet_zone_status(margin, bounded[side]);
    }
}

float leading_module_width(const element_list *list) { return mean_module_width(list, true); }

float trailing_module_width(const element_list *list) { return mean_module_width(list, false); }

}  // namespace kestrel
