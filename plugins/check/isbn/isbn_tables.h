// The registration group ranges and names of one ISBN prefix (978 or 979).
#ifndef ISBN_TABLES_H
#define ISBN_TABLES_H

#include <cstddef>

namespace isbn {

// One range of registrants of a group; low and high have equal length. A
// group without defined ranges has one row with both empty.
struct Range {
    const char *group, *low, *high;
};

// The agency's name of a group and, for a language or regional area, the
// countries that share it (empty otherwise).
struct Name {
    const char *group, *name, *members;
};

struct Table {
    const Range *ranges;
    size_t range_count;
    const Name *names;
    size_t name_count;
};

extern const Table kTable978;
extern const Table kTable979;
// The range message edition the tables were made from.
extern const char *const kRangesEdition;

} // namespace isbn

#endif
