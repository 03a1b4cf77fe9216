// Default of the GS1 DataBar averaging hook until the DataBar decoder lands
// (it replaces this whole file): no rows are joined; the first group's
// decode stands for the symbol.
#include "arrays.h"
#include "stacked_hooks.h"

#include <cstring>

namespace kestrel {

int rss_combine_scans(scan_analysis *view, int *used, scan_analysis *group_views, int groups)
{
    if (!view || !group_views || groups <= 0)
        return 0;
    const scan_analysis &first = group_views[0];
    *view->symbology = *first.symbology;
    intarray_copy(view->chars, first.chars);
    chararray_copy(view->text, first.text);
    std::memcpy(view->checks, first.checks, 2 * sizeof(check_result));
    if (used)
        used[0] = 1;
    return 0;
}

}  // namespace kestrel
