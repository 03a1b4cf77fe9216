// Cells that a spreadsheet would run as formulas, and what every CSV file of
// the suite must hold in their place: the suite's rule puts an apostrophe in
// front, which spreadsheets show as text; a plain number stays a number.
// Each CSV writer's test runs its writer over this one table.
#pragma once

#include <string>
#include <vector>

namespace qvtest {

struct HostileCell {
    std::string value;  // what the writer is given
    std::string cell;   // the cell's text as a CSV reader gives it back
};

inline const std::vector<HostileCell> &HostileCells()
{
    static const std::vector<HostileCell> cells = {
        {"-2+3+cmd|x", "'-2+3+cmd|x"},
        {"=1+1", "'=1+1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"+x", "'+x"},
        {"\tx", "'\tx"},
        {"\rx", "'\rx"},
        {"-12", "-12"},
    };
    return cells;
}

}  // namespace qvtest
