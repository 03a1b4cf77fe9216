/*
 * Turns ini text into sections of key/value pairs kept in file order, and reads typed values from
 * them. read_ini_file reads the file and hands its text to parse_ini. The getters search a
 * section's pairs for the first key that matches without regard to case. integer and number return
 * the fallback when the key is missing or its value is blank, and throw std::invalid_argument
 * naming the section and key when the value does not parse.
 */
#include "ini_file.h"

#include "fileread.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <strings.h>

namespace qv::reader {

namespace {

// The cast to unsigned char keeps bytes above 127 valid input for std::isspace.
std::string trim(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

}  // namespace

// A key given twice in a section resolves to its first occurrence.
std::optional<std::string> IniSection::get(const std::string &key) const
{
    for (const auto &[k, v] : values) {
        if (strcasecmp(k.c_str(), key.c_str()) == 0)
            return v;
    }
    return std::nullopt;
}

std::string IniSection::text(const std::string &key, const std::string &fallback) const
{
    auto v = get(key);
    return v ? *v : fallback;
}

// The sign is taken off before the prefix, so "-$1F" parses as 31 in base 16 and returns -31. A
// bare "$" or "0x" keeps its prefix and then fails the end check.
long long parse_integer(const std::string &text)
{
    std::string t = trim(text);
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.erase(0, 1);
    }
    int base = 10;
    if (t.size() > 1 && t[0] == '$') {
        base = 16;
        t.erase(0, 1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.erase(0, 2);
    }
    if (t.empty())
        throw std::invalid_argument("not a number: \"" + text + "\"");
    char *end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, base);
    // Trailing text such as "12abc" is refused rather than read as 12.
    if (*end != '\0')
        throw std::invalid_argument("not a number: \"" + text + "\"");
    return negative ? -v : v;
}

long long IniSection::integer(const std::string &key, long long fallback) const
{
    auto v = get(key);
    // A key written with an empty value counts as missing.
    if (!v || trim(*v).empty())
        return fallback;
    try {
        return parse_integer(*v);
    } catch (const std::invalid_argument &) {
        throw std::invalid_argument("[" + name + "] " + key + ": not a number: \"" + *v + "\"");
    }
}

double IniSection::number(const std::string &key, double fallback) const
{
    auto v = get(key);
    if (!v || trim(*v).empty())
        return fallback;
    const std::string t = trim(*v);
    char *end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    // "nan" and "inf" pass every range check a caller makes with < and >.
    if (*end != '\0' || !std::isfinite(d))
        throw std::invalid_argument("[" + name + "] " + key + ": not a number: \"" + *v + "\"");
    return d;
}

IniFile parse_ini(const std::string &text)
{
    IniFile ini;
    for (const std::string_view line : qvread::SplitLines(text)) {
        const std::string t = trim(std::string(line));
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (t.front() == '[' && t.back() == ']') {
            ini.sections.push_back({trim(t.substr(1, t.size() - 2)), {}});
            continue;
        }
        const size_t eq = t.find('=');
        // Lines before the first section header, or without '=', are dropped. The split is at the
        // first '=', so a value may itself contain '='.
        if (eq == std::string::npos || ini.sections.empty())
            continue;
        ini.sections.back().values.emplace_back(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
    }
    return ini;
}

IniFile read_ini_file(const std::string &path)
{
    // A settings file is a few KiB.
    std::string text;
    const qvread::Result read = qvread::ReadText(path, text, {size_t{1} << 20, size_t{64} << 10});
    if (!read)
        throw std::runtime_error("cannot read \"" + path + "\": " + read.Reason());
    return parse_ini(text);
}

}  // namespace qv::reader
