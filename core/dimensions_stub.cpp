// Dimensional analysis and measuring aperture: stands in until the analysis
// unit replaces this whole file. Enough for scan completion to run: the item
// list, one module width for the whole symbol, the EAN/UPC quiet zones and
// apertures, and no aperture filtering.
#include "analysis_steps.h"
#include "core.h"
#include "symbology.h"

#include <algorithm>

namespace kestrel {

// Takes one module width for the whole symbol: widths[1] through widths[element_count - 1] summed
// and divided by the modules of all items. widths[0], the leading quiet zone, stays out. For
// example, 95 modules over 950 width units give 10, and a sample_size of 33000 then gives
// x_dimension 33000 * 10 * 0.001 = 330.
void measure_dimensions(scan_slot *slot, float sample_size)
{
    element_list *list = slot->elements;
    const scan_decode *decode = slot->decode;
    traditional_params *t = slot->view->traditional;
    list->item_count = 0;
    *t = traditional_params{};
    const symbology_desc *desc = symbology_of(decode->symbology);
    if (!desc)
        return;
    int modules = 0;
    // At most 1024 items; a character whose pattern has no elements is skipped and adds no
    // modules.
    for (int i = 0; i < decode->chars.length && list->item_count < 1024; ++i) {
        element_item item{};
        desc->char_pattern(&item, decode->chars.values[i]);
        if (item.element_count == 0)
            continue;
        modules += item.modules;
        list->items[list->item_count++] = item;
    }
    long width = 0;
    for (int i = 1; i < decode->element_count; ++i)
        width += decode->widths[i];
    // With no modules the width stays 0 instead of dividing by zero.
    const float module_width = modules > 0 ? static_cast<float>(width) / modules : 0.0f;
    for (int i = 0; i < list->item_count; ++i)
        list->items[i].module_width = module_width;
    t->module_width = module_width;
    t->x_dimension = sample_size * module_width * 0.001f;
}

// Every side needs 10 modules with tolerance 0.5, and its status is 5, the not-measured code. EAN
// alone changes this: 9 leading, and 9 trailing, or 5 once there are 16 or more items.
void required_quiet_zones(scan_slot *slot)
{
    margin_info *m = slot->elements->margins;
    for (int side = 0; side < 2; ++side) {
        m[side].required = 10;
        m[side].tolerance = 0.5f;
        m[side].status = 5;
    }
    if (slot->decode->symbology == SYMB_EAN) {
        m[0].required = 9;
        m[1].required = slot->elements->item_count >= 16 ? 5 : 9;
    }
}

namespace {

// Averages the first, or last, `take` items; marginz of 0 or less takes all. With 12 items,
// marginz 4 and trailing, items 11, 10, 9 and 8 are used.
float mean_module_width(const element_list *list, bool leading)
{
    const int n = list->item_count;
    if (n == 0)
        return 0;
    const int marginz = settings.general.marginz;
    const int take = marginz <= 0 ? n : std::min(n, marginz);
    float sum = 0;
    for (int i = 0; i < take; ++i)
        sum += list->items[leading ? i : n - 1 - i].module_width;
    return sum / take;
}

}  // namespace

float leading_module_width(const element_list *list) { return mean_module_width(list, true); }
float trailing_module_width(const element_list *list) { return mean_module_width(list, false); }

// EAN: mode bit 0x2 gives 250, and without bit 0x4 it is 150; otherwise x above 494.5 gives 250.
// Other symbologies go by x: below 100 gives 0, then 75 up to 179, 125 up to 329, 250 up to 634,
// and 500 beyond. For x 330 the result is 250.
uint16_t choose_aperture(const scan_analysis *view, int mode)
{
    const float x = view->traditional ? view->traditional->x_dimension : 0;
    if (view->symbology && *view->symbology == SYMB_EAN) {
        if (mode & 0x2)
            return 250;
        if (!(mode & 0x4))
            return 150;
        return x > 494.5f ? 250 : 150;
    }
    if (x < 100)
        return 0;
    if (x < 180)
        return 75;
    if (x < 330)
        return 125;
    return x < 635 ? 250 : 500;
}

// Fixed values: one sample per aperture, the aperture equal to the resolution, and a filter that
// leaves the profile as it is.
int aperture_samples(const reader_record *, double) { return 1; }

double effective_aperture(int resolution, double, int) { return resolution; }

void aperture_filter(scan_profile *, int) {}

}  // namespace kestrel
