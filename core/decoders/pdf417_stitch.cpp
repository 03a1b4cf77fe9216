// Stitching of PDF417 and MicroPDF417 scans: each decode group read one
// row (or drifted across a few); the groups' row records are placed by
// their row indicators or row address patterns, every cell of the symbol's
// codeword matrix is voted by the groups that read it (weighted by their
// scan counts), and the matrix is corrected and decoded into the average.
#include "pdf417.h"

#include "arrays.h"
#include "decoders.h"

#include <utility>
#include <vector>

namespace kestrel {

namespace {

// Weighted votes in the order the keys first came.
struct vote_tally {
    // Each pair is a key and its summed weight. Because add keeps keys unique, the vector is
    // searched linearly and stays in first-arrival order.
    std::vector<std::pair<int32_t, int>> votes;

    // A repeated key only grows its existing weight. A new key is appended with the given weight.
    void add(int32_t key, int weight)
    {
        for (auto &[k, w] : votes)
            if (k == key) {
                w += weight;
                return;
            }
        votes.emplace_back(key, weight);
    }

    // Counts distinct keys, not total weight, so three votes for one key count as 1.
    int count() const { return static_cast<int>(votes.size()); }

    // The key with the greatest weight; a tie for the greatest (or nothing
    // with any weight) gives the default.
    int32_t majority(int32_t fallback) const
    {
        // Because best starts at 0, a key needs positive weight to win. Example: with A:2, B:3,
        // C:3, B becomes best, then C ties it and resets the result to the fallback. With A:2, B:3
        // alone, the result is B.
        int best = 0;
        int32_t result = fallback;
        for (const auto &[k, w] : votes) {
            if (w > best) {
                best = w;
                result = k;
            } else if (w == best) {
                result = fallback;
            }
        }
        return result;
    }
};

// A group's row record is its chars array. The stitched matrix is written back into the view's own
// chars as well.
const int_array *record_of(const scan_analysis &view) { return view.chars; }

bool is_pdf417(const scan_analysis &view) { return view.symbology && *view.symbology == SYMB_PDF417 && view.chars; }

void set_text(scan_analysis *view, const char_array &from)
{
    chararray_copy(view->text, &from);
}

// The text: a record's codeword dump, then the diagnostic line.
void dump_with_line(scan_analysis *view, const int_array *record, const char *kind, int groups, int rows)
{
    owned_text text;
    // The dump's return value is written right after the colon, ahead of the kind, the group count
    // and the row count.
    const int dumped = pdf417_dump_codewords(&text.array, record);
    chararray_appendf(&text.array, ":%d,%s,count=%d,rrc=%d\n", dumped, kind, groups, rows);
    text.array.tag = -1;
    set_text(view, text.array);
}

void store_matrix(scan_analysis *view, const std::vector<int32_t> &cells)
{
    // The view's own record array is reused: its length is reset, then cells are appended in
    // row-major order, so each matrix row occupies consecutive entries.
    int_array *chars = view->chars;
    chars->length = 0;
    intarray_reserve(chars, static_cast<int>(cells.size()));
    for (const int32_t v : cells)
        intarray_append(chars, v);
}

// Corrects the stitched matrix and decodes it into the view's text; the
// descriptor gains the composite bit when the data start with 920.
int correct_and_decode(scan_analysis *view, int32_t &descriptor, int first_data, bool *corrected)
{
    // A zero return from pdf417_correct_matrix is taken as success; on failure nothing is decoded
    // and 0 is returned. first_data is the index checked for 920: 1 for standard matrices and 0
    // for micro ones.
    owned_ints vector;
    *corrected = pdf417_correct_matrix(&vector.array, nullptr, view->chars, descriptor) == 0;
    if (!*corrected)
        return 0;
    if (vector.array.length > first_data && vector.array.values[first_data] == 920)
        descriptor |= static_cast<int32_t>(DESC_COMPOSITE);
    return pdf417_decode_data(view->text, &vector.array, descriptor);
}

// First pass votes the symbol's size from every standard group's indicators. Second pass places
// each group's entries at their rows and votes every cell. The voted matrix is then corrected and
// decoded if enough groups were seen.
int stitch_standard(scan_analysis *view, int *rows_out, int *marks, scan_analysis *groups_in, int groups,
                    const int *scans)
{
    vote_tally rows_a, rows_b, columns_t, level_t;
    for (int g = 0; g < groups; ++g) {
        const scan_analysis &v = groups_in[g];
        if (!is_pdf417(v) || pdf417_scan_is_micro(record_of(v)))
            continue;
        const int_array *r = record_of(v);
        if (r->length <= 3)
            continue;
        // Positions 1 and length - 2 hold the left and right indicators. The right one's cluster
        // is rotated by 6 modulo 9 so that both sides feed the same three tallies. Each indicator
        // contributes its codeword modulo 30.
        for (const int k : {1, r->length - 2}) {
            const int32_t e = r->values[k];
            if (!entry_is_codeword(e))
                continue;
            int cluster = entry_cluster(e);
            if (k != 1)
                cluster = (cluster + 6) % 9;
            const int value = entry_codeword(e) % 30;
            // Example: a cluster-0 indicator of value 10 votes 31 for a; a cluster-3 value 7 votes
            // 2 for b and 2 for level; a cluster-6 value 3 votes 4 columns.
            if (cluster == 0) {
                rows_a.add(value * 3 + 1, 1);
            } else if (cluster == 3) {
                rows_b.add(value % 3 + 1, 1);
                level_t.add(value / 3, 1);
            } else if (cluster == 6) {
                columns_t.add(value + 1, 1);
            }
        }
    }
    // With any tally empty, nothing can be sized. The view gets a summary line, each standard
    // group is marked row 1, and 2 is returned with a zero descriptor.
    if (!rows_a.count() || !rows_b.count() || !columns_t.count() || !level_t.count()) {
        view->text->length = 0;
        chararray_appendf(view->text, "std,count:%d,r0:%d,r3:%d,c:%d,s:%d", groups, rows_a.count(), rows_b.count(),
                          columns_t.count(), level_t.count());
        for (int g = 0; g < groups; ++g)
            if (is_pdf417(groups_in[g]) && !pdf417_scan_is_micro(record_of(groups_in[g])))
                marks[g] = 1;
        *rows_out = 1;
        view->chars->tag2 = 0;
        return 2;
    }
    const int a = rows_a.majority(-1), b = rows_b.majority(-1);
    const int columns = columns_t.majority(-1), level = level_t.majority(-1);
    // A tie in any tally, fewer than 3 rows, or no columns also returns 2, here without writing
    // rows_out or the marks.
    if (a == -1 || b == -1 || columns == -1 || level == -1 || a + b - 1 < 3 || columns <= 0)
        return 2;
    const int rows = a + b - 1;
    // Level L gives 2 << L codewords, from 2 for level 0 up to 512 for level 8. A larger level
    // gives 0, which shape_is_valid rejects. In the example, rows = 31 + 2 - 1 = 32 and level 2
    // gives ec 8.
    const int ec = level <= 8 ? 2 << level : 0;
    int32_t descriptor = pdf417_descriptor(columns, rows, ec);
    // A size outside the symbology's limits is a misread, never a symbol.
    if (!shape_is_valid(shape_of(descriptor)))
        return 2;

    // A record has columns + 4 entries: index 0, the left indicator at 1, the data, the right
    // indicator at length - 2, and the last entry. The cell grid is that wide and rows tall.
    const int entries = columns + 4;
    std::vector<vote_tally> cells(static_cast<size_t>(entries * rows));
    for (int g = 0; g < groups; ++g) {
        const scan_analysis &v = groups_in[g];
        if (!is_pdf417(v) || pdf417_scan_is_micro(record_of(v)))
            continue;
        const int_array *r = record_of(v);
        if (r->length < 2 || !entry_is_codeword(r->values[1]))
            continue;
        // The start row comes from the left indicator alone: codeword 65 in cluster 3 gives 3 * 2
        // + 1 + 1 = 8.
        int row = 3 * (entry_codeword(r->values[1]) / 30) + entry_cluster(r->values[1]) / 3 + 1;
        if (row < 1 || row > rows)
            continue;
        // A group is marked with its starting row, even if drift later moves it to other rows.
        marks[g] = row;
        const int n = std::min(r->length, entries);
        int previous = -1;
        for (int k = 0; k < n; ++k) {
            const int32_t e = r->values[k];
            if (e < 0)
                continue;
            // The first and last entries are left out of drift tracking. Because previous starts
            // at -1, the first entry in between only sets the reference cluster.
            if (k != 0 && k != r->length - 1) {
                // A scan line that drifts across rows changes cluster.
                const int cluster = entry_cluster(e);
                if (previous >= 0 && cluster != previous) {
                    const int step = cluster - previous;
                    // Clusters run 0, 3, 6 and wrap around. A step of 3 or -6 moves down a row, a
                    // step of 6 or -3 moves up, and any other change keeps the row. Leaving the
                    // symbol ends this group's votes.
                    row += step == 3 || step == -6 ? 1 : step == 6 || step == -3 ? -1 : 0;
                    if (row < 1 || row > rows)
                        break;
                }
                previous = cluster;
            }
            // Each vote weighs the group's scan count, or 1 when no counts were passed.
            cells[static_cast<size_t>((row - 1) * entries + k)].add(e, scans ? scans[g] : 1);
        }
    }
    std::vector<int32_t> matrix;
    matrix.reserve(cells.size());
    for (const vote_tally &cell : cells)
        matrix.push_back(cell.majority(ENTRY_UNREAD));
    store_matrix(view, matrix);
    *rows_out = rows;

    int result = 0;
    // With fewer groups than rows minus ec / columns, no correction is tried and the text is the
    // first group's dump. With 32 rows, ec 8 and 4 columns, 30 groups are needed.
    if (groups < rows - ec / columns) {
        dump_with_line(view, record_of(groups_in[0]), "std", groups, rows);
    } else {
        bool corrected = false;
        result = correct_and_decode(view, descriptor, 1, &corrected);
        if (!corrected)
            dump_with_line(view, view->chars, "std", groups, rows);
    }
    // The descriptor is stored even when correction failed. It carries the composite bit when the
    // corrected data started with 920.
    view->chars->tag2 = descriptor;
    return result;
}

int stitch_micro(scan_analysis *view, int *rows_out, int *marks, scan_analysis *groups_in, int groups,
                 const int *scans)
{
    // The record is emptied first, so each early return of 4 leaves an empty matrix.
    view->chars->length = 0;
    vote_tally lengths, offsets;
    for (int g = 0; g < groups; ++g) {
        const scan_analysis &v = groups_in[g];
        if (!is_pdf417(v) || !pdf417_scan_is_micro(record_of(v)))
            continue;
        // Length and RAP offset are voted once per group, not by scan count. Groups that disagree
        // with either majority are skipped below.
        lengths.add(record_of(v)->length, 1);
        offsets.add(pdf417_rap_offset(record_of(v)), 1);
    }
    const int length = lengths.majority(-1), offset = offsets.majority(-1);
    // The offset must be a multiple of 8, as pdf417_rap_offset rounds to, and a record needs at
    // least 3 entries.
    if (length < 3 || offset < 0 || offset % 8 != 0)
        return 4;

    // There is one row of cells for each of the 52 left RAP numbers, so groups can vote by RAP
    // number before the symbol's size is known.
    std::vector<vote_tally> cells(static_cast<size_t>(length * 52));
    vote_tally sizes;
    for (int g = 0; g < groups; ++g) {
        const scan_analysis &v = groups_in[g];
        if (!is_pdf417(v) || !pdf417_scan_is_micro(record_of(v)))
            continue;
        const int_array *r = record_of(v);
        if (r->length != length || pdf417_rap_offset(r) != offset)
            continue;
        // For 5-entry records, the left RAP is derived from the centre RAP and the offset.
        const int left = pdf417_left_rap(r, offset);
        if (left < 1 || left > 52)
            continue;
        marks[g] = left;
        // Each placed group votes once for the size-table row whose RAP range holds its left RAP.
        // A group with no matching row still votes its cells.
        const int size = pdf417_micro_size_index(length, offset, left);
        if (size >= 0)
            sizes.add(size, 1);
        for (int k = 0; k < length; ++k)
            if (r->values[k] >= 0)
                cells[static_cast<size_t>((left - 1) * length + k)].add(r->values[k], scans ? scans[g] : 1);
    }
    const int size = sizes.majority(-1);
    if (size < 0)
        return 4;
    int32_t descriptor = micropdf417_sizes[size];
    const symbol_shape s = shape_of(descriptor);
    *rows_out = s.rows;
    std::vector<int32_t> matrix;
    for (int r = 0; r < s.rows; ++r) {
        // Symbol row r reads the cells of RAP first_rap + r, wrapping after 52. Example: first_rap
        // 50 and r 4 give (49 + 4) % 52 = 1, the cells of RAP 2.
        const int number = (s.first_rap - 1 + r) % 52;
        for (int k = 0; k < length; ++k)
            matrix.push_back(cells[static_cast<size_t>(number * length + k)].majority(ENTRY_NO_VOTE));
    }
    store_matrix(view, matrix);

    // With too few groups to cover every row, the text is the first group's dump and the
    // descriptor is zero.
    if (groups < s.rows) {
        dump_with_line(view, record_of(groups_in[0]), "micro", groups, s.rows);
        view->chars->tag2 = 0;
        return 0;
    }
    bool corrected = false;
    correct_and_decode(view, descriptor, 0, &corrected);
    // When correction fails, the text is the bare dump of the stitched matrix, without the summary
    // line.
    if (!corrected) {
        owned_text text;
        pdf417_dump_codewords(&text.array, view->chars);
        set_text(view, text.array);
    }
    view->chars->tag2 = descriptor;
    return 0;
}

}  // namespace

int stitch_pdf417(scan_analysis *view, int *rows, int *marks, scan_analysis *group_views, int groups,
                  const int *scans_per_group)
{
    // Stitching needs every output pointer and at least two groups; otherwise it returns -1.
    if (!view || !view->chars || !view->text || !rows || !marks || !group_views || groups <= 1)
        return -1;
    // With exactly two groups, rows is set to 1 first, and a micro group paired with a standard
    // one is rejected.
    if (groups == 2) {
        *rows = 1;
        if (pdf417_scan_is_micro(record_of(group_views[0])) != pdf417_scan_is_micro(record_of(group_views[1])))
            return -1;
    }
    // Only views that pass is_pdf417 are counted. Micro stitching needs a strict majority, so a
    // tie goes to the standard path.
    int micro = 0, standard = 0;
    for (int g = 0; g < groups; ++g)
        if (is_pdf417(group_views[g]))
            ++(pdf417_scan_is_micro(record_of(group_views[g])) ? micro : standard);
    if (micro > standard)
        return stitch_micro(view, rows, marks, group_views, groups, scans_per_group);
    return stitch_standard(view, rows, marks, group_views, groups, scans_per_group);
}

}  // namespace kestrel
