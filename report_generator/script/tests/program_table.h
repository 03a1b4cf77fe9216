// Small programs over every construct of the script language with the
// output they must give. The language tests run them on the engine; the
// differential test also compiles those marked `fpc` with Free Pascal and
// compares.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qvscript::testing {

struct ProgramCase {
    ProgramCase(std::string n, std::string src, std::string out,
                std::vector<std::pair<std::string, std::string>> before = {}, std::vector<std::string> adds = {},
                bool same_in_fpc = true)
        : name(std::move(n)), source(std::move(src)), expected(std::move(out)), tags(std::move(before)),
          added(std::move(adds)), fpc(same_in_fpc)
    {}

    std::string name;
    std::string source;
    std::string expected;  // what TMWrite and TMWriteln give, line end "\n"
    // Tags in the table before the run, and the tags the run adds, as
    // "name=value" (a refused add as "!Adding name=value failed!").
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<std::string> added;
    // Free Pascal in Delphi mode gives the same output; false where the
    // language deliberately differs (32-bit integer arithmetic in every
    // expression, Format's %e, ...).
    bool fpc = true;
};

const std::vector<ProgramCase> &program_table();

// Test parameters show as their name.
inline void PrintTo(const ProgramCase &c, std::ostream *os)
{
    *os << c.name;
}

}  // namespace qvscript::testing
