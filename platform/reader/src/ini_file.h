// A small reader of ini files in the Windows manner: sections in file order,
// keys case-insensitive, ';' and '#' comment lines, values trimmed.
#ifndef QV_READER_INI_FILE_H
#define QV_READER_INI_FILE_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::reader {

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;

    std::optional<std::string> get(const std::string &key) const;
    std::string text(const std::string &key, const std::string &fallback) const;
    // Decimal, or hexadecimal with "0x" or "$". Throws std::invalid_argument naming the key.
    long long integer(const std::string &key, long long fallback) const;
    double number(const std::string &key, double fallback) const;
};

struct IniFile {
    std::vector<IniSection> sections;
};

// Throws std::runtime_error when the file cannot be read.
IniFile read_ini_file(const std::string &path);
IniFile parse_ini(const std::string &text);

long long parse_integer(const std::string &text);  // throws std::invalid_argument

}  // namespace qv::reader

#endif
