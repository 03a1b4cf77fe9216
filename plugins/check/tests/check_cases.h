// The check plug-ins' case tables: symbology and data in, result and both
// texts out, byte for byte (Windows-1252). Every call starts from the same
// host texts, so a case that leaves them alone expects them back.
#ifndef CHECK_CASES_H
#define CHECK_CASES_H

#include <ostream>
#include <string>
#include <vector>

namespace checkcases {

inline const std::string kHostDescription = "host description";
inline const std::string kHostOutput = "host output";

struct Case {
    int symbology;
    std::string data;
    int result;
    std::string description;
    std::string output;
};

struct PluginCases {
    const char *plugin;
    std::vector<Case> cases;
};

// Test names and failure messages name the plug-in only.
inline void PrintTo(const PluginCases &table, std::ostream *os) { *os << table.plugin; }

// Every plug-in with its table.
const std::vector<PluginCases> &all_tables();

} // namespace checkcases

#endif
