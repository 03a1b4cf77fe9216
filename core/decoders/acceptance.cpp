#include "acceptance.h"

#include <algorithm>
#include <vector>

namespace kestrel {

namespace {

// Mean of the narrowest quarter of a set of widths: the module width for
// symbologies whose narrowest element is one module, whatever the wide
// elements are.
double narrowest_quarter(std::vector<int> &widths)
{
    if (widths.empty())
        return 0;
    std::sort(widths.begin(), widths.end());
    const size_t n = std::max<size_t>(1, widths.size() / 4);
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += widths[i];
    return sum / static_cast<double>(n);
}

// The module width of the elements strictly between two quiet zones: bars
// and spaces apart, since ink spread moves them opposite ways.
double module_width(ring_pos start, ring_pos returned)
{
    const int count = ring_distance(returned, start) - 1;
    std::vector<int> odd, even;
    for (int i = 1; i <= count; ++i)
        (i % 2 ? odd : even).push_back(ring_width(start, i));
    const double a = narrowest_quarter(odd), b = narrowest_quarter(even);
    if (a <= 0 || b <= 0)
        return std::max(a, b);
    return (a + b) / 2;
}

// Quiet zones in modules a decode needs on each side when the settings set
// no quiet-zone class of their own. The symbology standards ask for 10
// modules (EAN/UPC 7 to 11 by variant and side, 5 after an add-on); the
// decode asks for less, so that a symbol printed with a short quiet zone
// still reads and has its quiet zone graded, while a read from inside
// another symbol, from part of one or from text, which finds at most the
// few modules of a space or a letter gap, is not taken.
double quiet_modules(int symbology)
{
    switch (symbology) {
    case SYMB_EAN:
        return 3.0;
    case SYMB_C39:
    case SYMB_ITF:
    case SYMB_CBAR:
    case SYMB_C128:
    case SYMB_MSI:
    case SYMB_C93:
        return 4.0;
    default:
        return 0;
    }
}

// True when the cell before position is the start of a detection pass:
// the element at position begins where the scan begins.
bool opens_the_scan(ring_pos position) { return ring_mark_at(ring_step(position, -1)) == MARK_PASS_START; }

// True when the element at position was closed by the end of the scan's
// samples (or the time-out) rather than by an edge.
bool closes_the_scan(ring_pos position) { return ring_mark_at(position) == MARK_TIMEOUT; }

bool quiet_enough(ring_pos position, double needed)
{
    const int width = ring_width_at(position);
    return width >= timeout_units() || width >= needed;
}

}  // namespace

bool checks_stand(int symbology, const check_result checks[2])
{
    if (symbology != SYMB_C93)
        return true;
    for (int i = 0; i < 2; ++i)
        if (check_failed(checks[i]))
            return false;
    return true;
}

bool decode_stands(int symbology, const int_array *chars, ring_pos start, ring_pos returned)
{
    const double q = quiet_modules(symbology);
    if (q <= 0)
        return true;
    // Every character read: an undecodable one leaves data the symbol may
    // not hold.
    for (int i = 0; i < chars->length; ++i)
        if (chars->values[i] < 0)
            return false;
    const double x = module_width(start, returned);
    if (x <= 0)
        return false;
    // A side whose quiet-zone class the settings give is the decoder's own
    // test (its probe for the near side, its scan for the far one).
    const symbology_settings &set = settings.symbology[symbology];
    const bool near_set = (set.start & 3) != 0, far_set = ((set.struc >> 4) & 3) != 0;
    // EAN/UPC's guards and check digit keep a symbol whose quiet zone the
    // ends of the scan cut: it is the symbol, scanned short.
    const bool ean = symbology == SYMB_EAN;
    const bool near_ok = near_set || (ean && opens_the_scan(start)) || quiet_enough(start, q * x);
    const bool far_ok = far_set || (ean && closes_the_scan(returned)) || quiet_enough(returned, q * x);
    return near_ok && far_ok;
}

}  // namespace kestrel
