#include "acceptance.h"

#include "pdf417.h"
#include "rss.h"
#include "stacked_hooks.h"

#include <algorithm>
#include <cmath>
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
// few modules of a space or a letter gap, is not taken. EAN/UPC asks for
// more than the widest space inside an EAN/UPC or Code 128 symbol (4
// modules): a UPC-E's end guard is an EAN-13's centre guard and the first
// bar after it, an EAN-8 fits between the bars of a Code 128.
double quiet_modules(int symbology)
{
    switch (symbology) {
    case SYMB_EAN:
        return 5.0;
    case SYMB_ITF:
    case SYMB_C39:
    case SYMB_CBAR:
    case SYMB_C128:
    case SYMB_MSI:
    case SYMB_C93:
        return 4.0;
    case SYMB_RSS:
        return 9.0;
    case SYMB_PDF417:
        return 3.0;
    default:
        return 0;
    }
}

// Quiet zone in modules of a MicroPDF417 row read alone (pdf417_row_stands).
constexpr double MICRO_ROW_QUIET = 4.0;

// Modules within which an EAN/UPC digit's edge distance or bar width lies
// of another reading when the digit is doubtful: its decodability, twice
// that distance over the module, grades F.
constexpr double DOUBTFUL_DIGIT = 0.125;

// True when the cell before position is the start of a detection pass:
// the element at position begins where the scan begins.
bool opens_the_scan(ring_pos position) { return ring_mark_at(ring_step(position, -1)) == MARK_PASS_START; }

// True when the element at position was closed by the end of the scan's
// samples (or the time-out) rather than by an edge.
bool closes_the_scan(ring_pos position)
{
    const int mark = ring_mark_at(position);
    return mark == MARK_TIMEOUT || mark == MARK_PASS_END;
}

bool quiet_enough(ring_pos position, double needed)
{
    const int width = ring_width_at(position);
    return width >= timeout_units() || width >= needed;
}

// An ITF's wide spaces are two or three modules, and blur, noise and a
// module taken from the narrowest elements let one of them pass for the
// four modules of quiet zone asked: a scan that meets a wide space
// followed by a narrow bar, a narrow space and a wide bar reads a stop
// backwards there and the symbol from its middle to its start, the
// digits short of their end. A quiet zone must be wider by a fifth than
// every element of its colour between the two, on each side whose class
// the settings leave to the decode (near, far).
bool quiet_beyond_elements(ring_pos start, ring_pos returned, bool near, bool far)
{
    const int count = ring_distance(returned, start) - 1;
    int widest = 0;
    for (int i = 2; i <= count; i += 2)
        widest = std::max(widest, ring_width(start, i));
    const double needed = 1.2 * widest;
    return (!near || quiet_enough(start, needed)) && (!far || quiet_enough(returned, needed));
}

// A PDF417 row needs 2 modules of quiet zone, a MicroPDF417 row 1; rows
// read between the bars of a linear symbol (Code 39's run of one and three
// module elements holds RAP and codeword patterns) find one or two modules
// there, and often a bar. 3 modules of the near zone's colour on both sides
// keep them out and every row of a printed symbol in. A MicroPDF417 row's
// RAPs and codeword are spelt by the elements of a two-width symbol alone
// (an ITF's "[24]6:544,[24]" between two of its wide spaces), whose wide
// spaces are up to 3 modules and more where blur widens them: such a row
// needs 4 modules. A PDF417 row's start and stop bars of 8 and 7 modules
// are in no two-width symbol.
bool pdf417_row_stands(const int_array *record, ring_pos start, ring_pos returned)
{
    const double x = module_width(start, returned);
    if (x <= 0)
        return false;
    const double modules = pdf417_scan_is_micro(record) ? MICRO_ROW_QUIET : quiet_modules(SYMB_PDF417);
    const double needed = modules * x;
    return quiet_enough(start, needed) && quiet_enough(returned, needed);
}

// A MicroPDF417 row's codewords are of the cluster its left RAP names:
// cluster 0, 3, 6 for RAP numbers 1, 2, 3, and so on round (the right and
// centre RAPs run with offsets of their own). Strokes of text and the
// bars of other symbols that spell a RAP and a codeword give a codeword of
// any cluster; the one after the left RAP is read beside it, in its row
// even where the scan line drifts across rows further on.
bool micro_row_cluster_agrees(const int_array *record)
{
    if (record->length < 2)
        return false;
    const int32_t left = record->values[0], first = record->values[1];
    if (!entry_is_rap(left) || entry_rap_kind(left) != RAP_LEFT_RIGHT || !entry_is_codeword(first))
        return true;   // the three-column layout without a left RAP
    const int number = entry_codeword(left);   // the RAP number sits where a codeword's value does
    return number >= 1 && number <= 52 && entry_cluster(first) == (number - 1) % 3 * 3;
}

// A PDF417 row (not MicroPDF417) read from its start pattern to its stop
// pattern: a spot on either pattern ends the reading there, and the light
// of the spot and the quiet zone beyond it pass for the row's quiet zone.
// Both row indicators carry the row's group of three rows (30 x row / 3 of
// their value): where they share a cluster the scan line stayed in one row
// (one that drifts into the next changes cluster where it crosses), and
// indicators of two groups mean a spot made one of them another codeword.
// A MicroPDF417 row's RAP columns step by the RAP offset of its size, and
// its left RAP lies among the rows of that size: a one-column row with
// RAPs 16 apart, or one whose left RAP no size of its offset starts a row
// with, is of no symbol. (A UPC-A's bars read as "[32]3:297,[48]".)
// Settings that skip the RAP-offset check skip this one too.
bool micro_row_of_a_size(const int_array *record)
{
    if (engine().settings.symbology[SYMB_PDF417].flags & FLAG_SKIP_RAP_OFFSET)
        return true;
    const int offset = pdf417_rap_offset(record);
    if (offset < 0)
        return false;
    return pdf417_micro_size_index(record->length, offset, pdf417_left_rap(record, offset)) >= 0;
}

bool pdf417_row_whole(const int_array *record)
{
    if (pdf417_scan_is_micro(record))
        return micro_row_cluster_agrees(record) && micro_row_of_a_size(record);
    const int n = record->length;
    if (n < 4 || record->values[0] != ENTRY_START || record->values[n - 1] != ENTRY_STOP)
        return false;
    const int32_t left = record->values[1], right = record->values[n - 2];
    if (entry_is_codeword(left) && entry_is_codeword(right) && entry_cluster(left) == entry_cluster(right))
        return entry_codeword(left) / 30 == entry_codeword(right) / 30;
    return true;
}

// True when the widths fall into two groups, narrow and wide, each of
// widths alike, with a clear step between them: what every element of a
// two-width symbol shows, and what bars read from text or mottled paper,
// whose widths run on without a step, do not. `uncertain` (width units) is
// how far each measured width may lie from the printed one on either side.
bool two_widths(std::vector<int> &widths, double uncertain, double most_spread = 2.3, double least_step = 1.3)
{
    if (widths.size() < 2)
        return false;
    std::sort(widths.begin(), widths.end());
    if (widths.front() <= 0)
        return false;
    size_t step = 0;
    double widest_step = 0;
    for (size_t i = 0; i + 1 < widths.size(); ++i) {
        const double ratio = static_cast<double>(widths[i + 1]) / widths[i];
        if (ratio > widest_step) {
            widest_step = ratio;
            step = i;
        }
    }
    // A group's spread as the printed widths may have it.
    auto spread = [uncertain](int widest, int narrowest) {
        return std::max(1.0, (widest - uncertain) / (narrowest + uncertain));
    };
    const double narrow_spread = spread(widths[step], widths.front());
    const double wide_spread = spread(widths.back(), widths[step + 1]);
    // Worn prints (ink spread, noise, sampling) spread each group up to
    // about twice its narrowest; the step between them stays above 1.3 at
    // the lowest wide/narrow ratio, 2.
    return widest_step >= least_step && narrow_spread <= most_spread && wide_spread <= most_spread;
}

// A Code 39 reading from a start character to a stop of the same kind: *
// or, for the dollar-delimited symbols the decoder keeps, $.
bool c39_delimited(const int_array *chars)
{
    if (chars->length < 2)
        return false;
    const int first = chars->values[0], last = chars->values[chars->length - 1];
    return (first == '*' || first == '$') && last == first;
}

// Elements of a Code 39 or Codabar character with the gap after it (0 for
// the symbologies without gaps): every period-th element is a gap.
int gap_period(int symbology)
{
    return symbology == SYMB_C39 ? 10 : symbology == SYMB_CBAR ? 8 : 0;
}

// The two-width test on the bars and on the spaces. Code 39 and Codabar
// have a gap after each character (9 and 7 elements) that a printer may
// widen: their spaces are taken inside the characters only. Every symbol of
// theirs has wide and narrow spaces (the start and stop characters hold
// both); the strokes of text and the bars of other symbols that spell such
// characters rarely keep their spaces in two clean groups too.
//
// A detection pass places each edge to a sample at worst, so a narrow
// element of a print scanned at 3 samples a module, blurred and spread,
// measures anything from 1 to 4 samples: groups are judged with each width
// allowed half a sample either way. A short symbol, the handful of
// elements that mottled paper and strokes of text spell, is not.
bool two_width_elements(int symbology, ring_pos start, ring_pos returned, bool short_symbol)
{
    const int count = ring_distance(returned, start) - 1;
    const int period = gap_period(symbology);
    std::vector<int> bars, spaces;
    // The first bar the scan meets after the light of the quiet zone and
    // the space after it: on a blurred print the edge between them lands
    // late, the bar measuring up to twice its width and the space a tenth
    // or two of a module, their sum as printed. A short symbol is judged on
    // every element, and so is an MSI symbol: the wide bar and narrow space
    // of its start may be the only ones of a symbol of 0 bits.
    const int first = short_symbol || symbology == SYMB_MSI ? 1 : 3;
    for (int i = first; i <= count; ++i) {
        if (i % 2)
            bars.push_back(ring_width(start, i));
        else if (period == 0 || i % period != 0)
            spaces.push_back(ring_width(start, i));
    }
    const double uncertain = short_symbol ? 0 : engine().settings.general.timerdiv / 2.0;
    // Spaces inside Code 39 and Codabar characters are few, a thin-inked
    // print widens the narrow ones most and uneven speed puts single ones
    // between the groups: their groups may spread further and step less.
    return two_widths(bars, uncertain) && two_widths(spaces, uncertain, period ? 2.8 : 2.3, period ? 1.15 : 1.3);
}

// The width above which an element of a two-width symbol is wide: the
// middle of the widest step between its sorted widths (two_widths has
// found the step clear).
double wide_threshold(std::vector<int> widths)
{
    std::sort(widths.begin(), widths.end());
    size_t step = 0;
    double widest_step = 0;
    for (size_t i = 0; i + 1 < widths.size(); ++i) {
        const double ratio = static_cast<double>(widths[i + 1]) / std::max(widths[i], 1);
        if (ratio > widest_step) {
            widest_step = ratio;
            step = i;
        }
    }
    return widths.empty() ? 0 : (widths[step] + widths[std::min(step + 1, widths.size() - 1)]) / 2.0;
}

// ITF, Code 39 and Codabar characters are decoded each against thresholds of
// its own: bars of other symbols, strokes of text or a spot that widens one
// element and narrows another can make a character whose elements do not
// agree with the narrow and wide widths of the rest of the symbol. Every
// element, taken in the symbol's order, must be wide or narrow against the
// symbol's bar and space thresholds as the character read says.
bool characters_agree_with_widths(int symbology, const int_array *chars, ring_pos start, ring_pos returned)
{
    const symbology_desc *desc = symbology_of(symbology);
    const int count = ring_distance(returned, start) - 1;
    std::vector<int> elements, bars, spaces;
    for (int i = 1; i <= count; ++i)
        elements.push_back(ring_width(start, i));
    if (engine().decoder.scan_direction == 2)
        std::reverse(elements.begin(), elements.end());
    const int period = gap_period(symbology);
    for (int i = 0; i < count; ++i) {
        if (period && (i + 1) % period == 0)
            continue;   // the gap between Code 39 and Codabar characters
        (i % 2 ? spaces : bars).push_back(elements[static_cast<size_t>(i)]);
    }
    const double bar_threshold = wide_threshold(bars), space_threshold = wide_threshold(spaces);
    size_t at = 0;
    for (int c = 0; c < chars->length; ++c) {
        element_item item{};
        desc->char_pattern(&item, chars->values[c]);
        if (item.element_count == 0 || at + item.element_count > elements.size())
            return false;
        for (int e = 0; e < item.element_count; ++e) {
            const bool wide_expected = (item.pattern >> (item.element_count - 1 - e)) & 1;
            const size_t k = at + static_cast<size_t>(e);
            const double threshold = k % 2 ? space_threshold : bar_threshold;
            // A spot may push one element of a character that still reads
            // right near the threshold: only an element clearly on the other
            // side disagrees.
            if (wide_expected ? elements[k] < 0.85 * threshold : elements[k] > 1.15 * threshold)
                return false;
        }
        at += item.advance;
    }
    return true;
}

// For each element strictly between start and returned, in ring order: 1
// where the characters read make it wide, 0 narrow, -1 where no character
// covers it (Codabar's gaps between characters); empty when the characters
// do not fit the elements.
std::vector<int> wide_flags(int symbology, const int_array *chars, ring_pos start, ring_pos returned)
{
    const symbology_desc *desc = symbology_of(symbology);
    const auto count = static_cast<size_t>(ring_distance(returned, start) - 1);
    std::vector<int> flags(count, -1);
    size_t at = 0;
    for (int c = 0; c < chars->length; ++c) {
        element_item item{};
        desc->char_pattern(&item, chars->values[c]);
        if (item.element_count == 0 || at + item.element_count > count)
            return {};
        for (int e = 0; e < item.element_count; ++e)
            flags[at + static_cast<size_t>(e)] = (item.pattern >> (item.element_count - 1 - e)) & 1;
        at += item.advance;
    }
    if (engine().decoder.scan_direction == 2)
        std::reverse(flags.begin(), flags.end());
    return flags;
}

// Where each element strictly between start and returned lies between the
// symbol's mean narrow width of its kind (bars, spaces) and its mean wide
// width, both as the characters read make them: 0 at the mean narrow, 1 at
// the mean wide; -1 where no character covers the element. Empty when the
// characters do not fit the elements or give no narrow and wide of a kind.
std::vector<double> width_places(const std::vector<int> &wide, ring_pos start)
{
    double sum[2][2] = {}, n[2][2] = {};   // [kind][wide]
    for (size_t k = 0; k < wide.size(); ++k)
        if (wide[k] >= 0) {
            sum[k % 2][wide[k]] += ring_width(start, static_cast<int>(k) + 1);
            n[k % 2][wide[k]] += 1;
        }
    std::vector<double> places(wide.size(), -1);
    for (size_t k = 0; k < wide.size(); ++k) {
        const size_t kind = k % 2;
        if (wide[k] < 0)
            continue;
        if (n[kind][0] == 0 || n[kind][1] == 0)
            return {};
        const double narrow = sum[kind][0] / n[kind][0], wide_mean = sum[kind][1] / n[kind][1];
        if (wide_mean <= narrow)
            return {};
        places[k] = (ring_width(start, static_cast<int>(k) + 1) - narrow) / (wide_mean - narrow);
    }
    return places;
}

// Spots and voids that turn a character into another also leave elements
// of their own widths, in the character they changed:
// - A Codabar character of three wide bars (colon, slash, full stop, plus)
//   is read with its bars against 5/8 of the widest and its spaces only
//   against 3/8 of the widest space: spots beside two narrow bars and in
//   the wide space of a 3 or a 1 make a slash or a plus. Its wide bars
//   must be wide and its spaces narrow against the symbol's widths (at
//   least 0.4 of the way from the narrow to the wide mean, at most 0.6).
// - An ITF pair whose elements spots and voids shifted along it (a narrow
//   space filled, a wide bar split) read a 7 as a 4 with two of its ten
//   elements midway between the symbol's narrow and wide widths. A printed
//   pair, worn or blurred, has at most one element that far from both
//   (more than 0.3 of the way from each).
// `places` as width_places gives them, in ring order.
bool characters_as_printed(int symbology, const int_array *chars, const std::vector<double> &places)
{
    const symbology_desc *desc = symbology_of(symbology);
    const bool backward = engine().decoder.scan_direction == 2;
    size_t at = 0;  // the character's first element, in the symbol's order
    for (int c = 0; c < chars->length; ++c) {
        element_item item{};
        desc->char_pattern(&item, chars->values[c]);
        const int v = chars->values[c];
        const bool three_wide_bars = symbology == SYMB_CBAR && (v == ':' || v == '/' || v == '.' || v == '+');
        int midway = 0;
        for (int e = 0; e < item.element_count; ++e) {
            const size_t k = at + static_cast<size_t>(e);
            if (k >= places.size())
                return false;
            const double place = places[backward ? places.size() - 1 - k : k];
            const bool wide = (item.pattern >> (item.element_count - 1 - e)) & 1;
            if (three_wide_bars && (wide ? place < 0.4 : place > 0.6))
                return false;
            midway += place > 0.3 && place < 0.7;
        }
        if (symbology == SYMB_ITF && midway >= 2)
            return false;
        at += item.advance;
    }
    return true;
}

// ITF and Codabar carry no check character: spots and voids that turn one
// character into another leave a symbol that reads. The characters are
// read against thresholds of their own, which a spot moves: a void that
// narrows a Codabar character's wide bar makes its narrow bars wide against
// the character's threshold. An element the characters make wide that is
// no wider than the symbol's narrow elements of its kind (less than 0.15 of
// the way from their mean to the mean wide width), or a narrow one as wide
// as its wide ones (above 0.85), is no element of a printed character.
//
// The elements spots make are grey besides: a void that takes most of a
// wide bar and a grey spot in the wide space beside it shift a wide bar and
// space along a Codabar character; a grey spot narrows an ITF space to
// midway between narrow and wide. Such an element crosses the middle
// between the symbol's darkest bar and lightest space, where the decoders
// find their edges, in a narrow peak only. A printed element two modules
// or more wide lies beyond that middle over nearly all its width, however
// grey it is printed, whatever the blur; so does a narrow one that ink
// spread and speed pushed towards the wide width. Every element the
// characters make wide, and every narrow one more than a third of the way
// to the wide width, must have at least half its samples beyond the middle
// (prints show 0.7 and more, the spots' elements 0.17 and 0.22). Narrow
// elements are left out: blur keeps them from the middle on worn prints.
// Asked where the elements came from the samples at hand.
bool elements_as_printed(int symbology, const int_array *chars, ring_pos start, ring_pos returned)
{
    const std::vector<int> wide = wide_flags(symbology, chars, start, returned);
    const std::vector<double> places = width_places(wide, start);
    if (wide.empty() || places.empty())
        return false;
    for (size_t k = 0; k < wide.size(); ++k)
        if (wide[k] >= 0 && (wide[k] ? places[k] < 0.15 : places[k] > 0.85))
            return false;
    if (!characters_as_printed(symbology, chars, places))
        return false;

    const input_buffer &input = engine().input;
    if (!input.cells)
        return true;
    struct span {
        int from, to;
        bool bar;
    };
    std::vector<span> spans;
    int darkest = 65535, lightest = 0;
    int from = ring_source_at(start);
    for (size_t k = 0; k < wide.size(); ++k) {
        const ring_pos p = ring_step(start, static_cast<int>(k) + 1);
        const int to = ring_source_at(p);
        if (from < 0 || to <= from || to > input.filled)
            return true;   // elements not detected in these samples (placed by hand)
        const bool bar = ring_mark_at(p) == MARK_DARK;
        for (int j = from; j < to; ++j) {
            if (bar)
                darkest = std::min<int>(darkest, input.cells[j]);
            else
                lightest = std::max<int>(lightest, input.cells[j]);
        }
        spans.push_back({from, to, bar});
        from = to;
    }
    if (lightest <= darkest)
        return false;
    const int middle = (lightest + darkest) / 2;
    for (size_t k = 0; k < wide.size(); ++k) {
        if (!(wide[k] == 1 || (wide[k] == 0 && places[k] > 1.0 / 3)))
            continue;
        int beyond = 0;
        for (int j = spans[k].from; j < spans[k].to; ++j)
            beyond += spans[k].bar ? input.cells[j] < middle : input.cells[j] > middle;
        if (2 * beyond < spans[k].to - spans[k].from)
            return false;
    }
    return true;
}

// EAN/UPC elements are whole modules, and so, whatever ink spread does to
// bars and spaces, is every bar with the space beside it. Strokes of text
// that spell guards and digits keep whole widths of a stroke pitch of their
// own: against the symbol's module (its width over its 51, 67 or 95
// modules) their pairs fall between whole numbers. Asked where a scan cut
// a quiet zone, when the guards and the check digit are all that stand
// for the symbol's ends. Add-ons and other lengths pass.
bool ean_modules_whole(ring_pos start, ring_pos returned)
{
    const int count = ring_distance(returned, start) - 1;
    const int modules = count == 33 ? 51 : count == 43 ? 67 : count == 59 ? 95 : 0;
    if (modules == 0)
        return true;
    double total = 0;
    for (int i = 1; i <= count; ++i)
        total += ring_width(start, i);
    const double x = total / modules;
    if (x <= 0)
        return false;
    for (int i = 1; i < count; ++i) {
        const double pair = (ring_width(start, i) + ring_width(start, i + 1)) / x;
        // Spread, noise and uneven speed move a pair a fifth of a module
        // or so; strokes of another pitch miss by up to half of one.
        if (std::abs(pair - std::round(pair)) > 0.4)
            return false;
    }
    return true;
}

// A DataBar Expanded row that is not a whole symbol stands for a row of a
// stacked symbol, kept for the join with the other rows' scans. A row of a
// stacked symbol has both its guards, and its finders are the run of the
// finder sequence that a row holds: rows of f finders start at finder f x
// row (0, f, 2f ...), and only the last row is shorter, ending the
// sequence. Two pairs read from inside a one-row symbol between quiet
// zones (a 'C2 B1' run that starts at the sequence's second finder, with
// a character where the left guard goes) are no such row.
bool expanded_row_fits(const int_array *chars)
{
    const int32_t *v = chars->values;
    const int n = chars->length;
    if (rss_layout_of(v, n) != RSS_EXPANDED_SYMBOL || rss_expanded_complete(v, n) != 2)
        return true;
    if (!rss_is_guard(v[0]) || !rss_is_guard(v[n - 1]))
        return false;
    std::vector<int> finders;
    for (int i = 0; i < n; ++i)
        if (rss_is_expanded_finder(v[i]))
            finders.push_back(rss_finder_id(v[i]));
    const int f = static_cast<int>(finders.size());
    if (f == 0)
        return false;
    for (int k = 0; k < RSS_SEQUENCES; ++k) {
        const int length = rss_sequence_length(k);
        for (int o = 0; o + f <= length; ++o) {
            bool same = true;
            for (int i = 0; i < f && same; ++i)
                same = rss_sequence_finder(k, o + i) == finders[static_cast<size_t>(i)];
            if (same && (o % f == 0 || o + f == length))
                return true;
        }
    }
    return false;
}

// GS1 DataBar asks for no quiet zone, but its reading takes one row of a
// stacked symbol, or a run of Expanded pairs, for whatever comes next: in a
// one-row symbol with one character spoilt by a spot, or scanned in part,
// half of it reads as a row of another symbol. A row ends in the light
// beyond its guard, a half inside a symbol at one of its elements (8
// modules at most): 9 modules of light on both sides keep the halves out.
// The quiet zone is the light at the start position itself (the probe
// takes no bar for one: light before a bar taken so would be a frame line's
// paper); a DataBar-14 whose scan ended before its right guard (7 values)
// has every character and its check.
bool databar_stands(const int_array *chars, ring_pos start, ring_pos returned)
{
    const double x = module_width(start, returned);
    if (x <= 0)
        return false;
    const double needed = quiet_modules(SYMB_RSS) * x;
    const bool whole_but_the_guard = chars->length == 7 && closes_the_scan(returned);
    return ring_mark_at(start) == MARK_LIGHT && quiet_enough(start, needed) &&
           (whole_but_the_guard || quiet_enough(returned, needed)) && expanded_row_fits(chars);
}

}  // namespace

bool checks_stand(int symbology, const check_result checks[2])
{
    const symbology_desc *desc = symbology_of(symbology);
    if (!desc)
        return true;
    // A check that cannot be computed (-1: a data character undecodable, as
    // an EAN/UPC leading digit whose parity pattern gives none) fails too:
    // the characters read beside the unknown one are as likely wrong.
    for (int i = 0; i < 2; ++i)
        if ((desc->checks[i].flags & CHECK_MANDATORY) && check_failed(checks[i]))
            return false;
    return true;
}

bool decode_stands(int symbology, const int_array *chars, const char_array *text, ring_pos start,
                   ring_pos returned)
{
    if (symbology == SYMB_RSS)
        return databar_stands(chars, start, returned);
    if (symbology == SYMB_PDF417)
        return pdf417_row_stands(chars, start, returned) && pdf417_row_whole(chars);
    const double q = quiet_modules(symbology);
    if (q <= 0)
        return true;
    // Every character read: an undecodable one leaves data the symbol may
    // not hold.
    for (int i = 0; i < chars->length; ++i)
        if (chars->values[i] < 0)
            return false;
    // The structure the symbology's own validation asks (start and stop
    // characters at the ends and nowhere else, digits only where digits
    // go, EAN/UPC right-half digits of their own number set): the reading
    // of a run of bars can stop where the elements run out, on a data
    // character of a symbol that is not there, and an EAN/UPC digit whose
    // edge distances a blurred or glaring scan line moved by a module reads
    // as a digit of the other parity, often another digit, and two such
    // may keep the check digit right. Code 39 keeps reading dollar-delimited
    // symbols and symbols with a stop inside, which its validation reports,
    // as its settings ask; it must still end on the stop of its start.
    if (symbology == SYMB_EAN || symbology == SYMB_ITF || symbology == SYMB_CBAR || symbology == SYMB_MSI
        || symbology == SYMB_C93) {
        const int validation = symbology_of(symbology)->validate(chars);
        // EAN/UPC flags bit 6 asks for add-ons of three or four digits,
        // which validation reports.
        const bool add_on_asked = symbology == SYMB_EAN && validation == ERR_ADDON_LENGTH
                                  && (engine().settings.symbology[SYMB_EAN].flags & 0x40);
        if (validation != 0 && !add_on_asked)
            return false;
    }
    if (symbology == SYMB_C39 && !c39_delimited(chars))
        return false;
    // The check digit of EAN/UPC stands for one digit read wrong, not two:
    // a 1 and a 7 (or a 2 and an 8) in places of the same weight that swap,
    // or a digit whose other reading changes the parity pattern, keep it
    // right. A digit whose edge distances or bar width lie within an eighth
    // of a module of another reading (its decodability grades F) may be
    // either; when such digits read otherwise make another valid symbol,
    // the elements cannot tell which one was printed.
    if (symbology == SYMB_EAN && ean_other_symbol_within(chars, start, DOUBTFUL_DIGIT))
        return false;
    // A short two-width symbol: a Code 39 or Codabar of one data character,
    // an ITF of four digits at most (two pairs, 20 elements), an MSI of one
    // digit and its check digit.
    const int values_at_most = symbology == SYMB_C39 || symbology == SYMB_CBAR  ? 3
                               : symbology == SYMB_ITF || symbology == SYMB_MSI ? 4
                                                                                : 0;
    const bool short_symbol = chars->length <= values_at_most;
    if ((symbology == SYMB_C39 || symbology == SYMB_ITF || symbology == SYMB_CBAR || symbology == SYMB_MSI)
        && !two_width_elements(symbology, start, returned, short_symbol))
        return false;
    // Asked of short symbols only: in longer symbols spots that leave every
    // character reading right cross the symbol's thresholds more often than
    // they turn one into another. (A Codabar 'C0C' read from a Code 128's
    // bars had a bar of two modules that its character took for narrow
    // beside one of four; an MSI '0' with its check digit read from the
    // strokes of printed zeros a bar of nearly two narrow ones in a 0 bit.)
    if (short_symbol && !characters_agree_with_widths(symbology, chars, start, returned))
        return false;
    if ((symbology == SYMB_ITF || symbology == SYMB_CBAR) && !elements_as_printed(symbology, chars, start, returned))
        return false;
    const double x = module_width(start, returned);
    if (x <= 0)
        return false;
    // A short two-width symbol is a handful of elements that the bars of
    // other symbols, strokes of text, mottled paper and spots spell often:
    // it stands only with nearly the 10 modules of quiet zone its standard
    // asks, on both sides, whatever the settings. (An ITF '2541' read from
    // the bars of a blurred UPC-A, 1.4 samples a module, had a space of the
    // UPC-A, 4 of its modules, for its quiet zone.)
    if (short_symbol && !(quiet_enough(start, 8.0 * x) && quiet_enough(returned, 8.0 * x)))
        return false;
    // A side whose quiet-zone class the settings give is the decoder's own
    // test (its probe for the near side, its scan for the far one).
    const symbology_settings &set = engine().settings.symbology[symbology];
    const bool near_set = (set.start & 3) != 0, far_set = ((set.struc >> 4) & 3) != 0;
    if (symbology == SYMB_ITF && !quiet_beyond_elements(start, returned, !near_set, !far_set))
        return false;
    // EAN/UPC flags bit 6 asks for add-ons of any length read, which end
    // where the digits stop reading, not at a quiet zone.
    const bool ean = symbology == SYMB_EAN;
    const bool any_add_on = ean && (set.flags & 0x40);
    const bool near_quiet = near_set || quiet_enough(start, q * x);
    const bool far_quiet = far_set || any_add_on || quiet_enough(returned, q * x);
    if (near_quiet && far_quiet)
        return true;
    // EAN/UPC's guards and check digit keep a symbol whose quiet zone the
    // ends of the scan cut, when the check digit is the one its data give:
    // it is the symbol, scanned short.
    const bool near_cut = ean && opens_the_scan(start), far_cut = ean && closes_the_scan(returned);
    return (near_quiet || near_cut) && (far_quiet || far_cut) &&
           ean_check_read(chars, text) == ean_check_compute(chars, text) && ean_modules_whole(start, returned);
}

}  // namespace kestrel
