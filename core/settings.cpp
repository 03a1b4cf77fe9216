// The decode settings: built-in defaults and the reader of the settings file.
#include "core.h"
#include "settings_file.h"

#include "fileread.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace kestrel {

namespace {

// Indexed by symbology number: section_named maps a header name to its index here and
// symbology_section_name maps back, and decorder entries must lie in 0..MAXSYMB-1 so that they
// index this table.
constexpr const char *section_names[MAXSYMB] = {
    "EAN/UPC", "Code 39", "ITF", "Codabar", "Code 128", "RSS", "MSI", "Code 93", "PDF417",
};

// Scalar general keys, their fields and the values they may take: a value
// outside would overflow a size or negate INT_MIN where the key is used
// (pcsbars sizes a window, average and minmaxavg are negated), so it is
// refused and the earlier value stays. decorder and dorder are lists.
struct general_key {
    // The key must match the line's key exactly, including case, since apply compares it with
    // std::string equality.
    const char *key;
    int32_t core_settings::*field;
    // Inclusive bounds checked by in_range before the field is written; a refused value leaves the
    // field as it was.
    int32_t low, high;
};

// apply searches this table linearly after the keys handled by name (timeout, decorder, dorder); a
// general key found in neither place is ignored without a message.
constexpr general_key general_keys[] = {
    {"timerdiv", &core_settings::timerdiv, 1, 1 << 16},
    {"minbars", &core_settings::minbars, 0, 65535},
    {"average", &core_settings::average, -1024, 1024},
    {"pcsbars", &core_settings::pcsbars, 0, 4096},
    {"marginz", &core_settings::marginz, -1024, 1024},
    {"nfilt", &core_settings::nfilt, 0, 4096},
    {"skiptotmo", &core_settings::skiptotmo, 0, 255},
    {"smallbar", &core_settings::smallbar, 0, 65535},
    {"avgedecay", &core_settings::avgedecay, 0, 65535},
    {"factor", &core_settings::factor, -100000, 100000},
    {"offset", &core_settings::offset, -1000, 1000},
    {"lothresh", &core_settings::lothresh, -65535, 65535},
    {"hithresh", &core_settings::hithresh, -65535, 65535},
    {"search_w", &core_settings::search_w, 0, 65535},
    {"threshold", &core_settings::threshold, -(1 << 24), 1 << 24},
    {"stupidthresh", &core_settings::stupidthresh, -1000, 1000},
    {"useglobth", &core_settings::useglobth, 0, 255},
    {"failnegs", &core_settings::failnegs, 0, 255},
    {"marmodex", &core_settings::marmodex, 0, 100000},
    {"recalc", &core_settings::recalc, 0, 255},
    {"dflags", &core_settings::dflags, 0, 0xFFFF},
    {"genspec", &core_settings::genspec, 0, 255},
    {"newern", &core_settings::newern, 0, 255},
    {"ernA", &core_settings::ernA, 0, 1000000},
    {"varth", &core_settings::varth, 0, 255},
    {"fracgrades", &core_settings::fracgrades, 0, 255},
    {"otsuthresh", &core_settings::otsuthresh, 0, 255},
    {"minmaxavg", &core_settings::minmaxavg, -1000, 1000},
};

// The largest settings file and line read: the format has no length of its
// own, and a shipped file is under 2 KiB.
constexpr size_t MAX_SETTINGS_FILE = size_t{1} << 20;
// Passed to qvread::ReadText together with the 1 MiB file limit; a file over either limit fails to
// read and read_settings_file returns -1.
constexpr size_t MAX_SETTINGS_LINE = size_t{64} << 10;

// Only space and tab count, so a line indented with other whitespace keeps it at the start of its
// key.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

enum class section_kind { none, version, general, symbology };

// symbology is meaningful only when kind is symbology, where it indexes target.symbology.
struct section {
    section_kind kind = section_kind::none;
    int symbology = -1;
};

// Names match exactly and case-sensitively; an unknown name gives kind none, so run skips every
// key line until the next known header.
section section_named(std::string_view name) {
    if (name == "Version") return {section_kind::version, -1};
    if (name == "General") return {section_kind::general, -1};
    for (int symbology = 0; symbology < MAXSYMB; symbology++)
        if (name == section_names[symbology]) return {section_kind::symbology, symbology};
    return {};
}

// Changes target in place without resetting it, so any setting the file does not name keeps its
// earlier value; versioned records that a Version section gave a readable fileformat.
struct file_reader {
    const char *path;
    decode_settings &target;
    int line_number = 0;
    bool versioned = false;

    // The value is printed with %.*s because a string_view need not end in a zero byte; the
    // message is `path:line: key=value ignored: reason`.
    void reject(const std::string &key, std::string_view value, const char *reason) const {
        std::fprintf(stderr, "%s:%d: %s=%.*s ignored: %s\n", path, line_number, key.c_str(),
                     static_cast<int>(value.size()), value.data(), reason);
    }

    // A value outside low..high is refused with its range.
    bool in_range(const std::string &key, std::string_view value, int32_t v, int32_t low, int32_t high) const {
        // For example timeout=0 fails 1..65535 and prints "outside 1..65535".
        if (v >= low && v <= high) return true;
        const std::string reason = "outside " + std::to_string(low) + ".." + std::to_string(high);
        reject(key, value, reason.c_str());
        return false;
    }

    // Returns 1 when the line ends the reading (a file format other than 4).
    int apply(const section &current, const std::string &key, std::string_view value) {
        // Sized for the longest list read, the order lists; read(n) is true only when exactly n
        // numbers parse, and a shorter value is ignored without a message.
        int32_t v[ORDER_LENGTH];
        auto read = [&](int wanted) { return read_setting_values(value, v, wanted) == wanted; };

        if (current.kind == section_kind::version) {
            // versioned is set for any readable fileformat number, and a number other than 4 stops
            // the reading, while settings applied before that line stay applied.
            if (key != "fileformat" || !read(1)) return 0;
            versioned = true;
            return v[0] == 4 ? 0 : 1;
        }
        if (current.kind == section_kind::general) {
            core_settings &general = target.general;
            if (key == "timeout") {
                // Stored as uint16_t, which is why the upper bound is 65535.
                if (read(1) && in_range(key, value, v[0], 1, 65535)) general.timeout = static_cast<uint16_t>(v[0]);
            } else if (key == "decorder" || key == "dorder") {
                if (!read(ORDER_LENGTH)) return 0;
                // The entries index tables of nine symbologies and nine
                // detection passes: anything else would read beyond them.
                const bool symbologies = key == "decorder";
                // decorder entries name symbologies 0..MAXSYMB-1, dorder entries name passes
                // 1..ORDER_LENGTH.
                const int low = symbologies ? 0 : 1;
                const int high = symbologies ? MAXSYMB - 1 : ORDER_LENGTH;
                for (int32_t entry : v)
                    if (entry < low || entry > high) {
                        reject(key, value, symbologies ? "entries must lie in 0..8" : "entries must lie in 1..9");
                        return 0;
                    }
                // The list is replaced only after every entry passed the check, so a refused list
                // leaves the old order whole.
                int32_t *list = symbologies ? target.decorder : target.dorder;
                for (int i = 0; i < ORDER_LENGTH; i++) list[i] = v[i];
            } else {
                for (const general_key &entry : general_keys) {
                    if (key != entry.key) continue;
                    if (!read(1)) return 0;
                    // Widths are scaled by shifting with timerdiv.
                    if (entry.field == &core_settings::timerdiv && (v[0] <= 0 || (v[0] & (v[0] - 1)) != 0)) {
                        reject(key, value, "not a power of two above 0");
                        return 0;
                    }
                    if (in_range(key, value, v[0], entry.low, entry.high)) general.*entry.field = v[0];
                    return 0;
                }
            }
            return 0;
        }
        if (current.kind == section_kind::symbology) {
            symbology_settings &entry = target.symbology[current.symbology];
            if (key == "enable" || key == "fmterr") {
                if (!read(1)) return 0;
                const uint8_t bit = key == "enable" ? SYMB_ENABLED : SYMB_FMTERR;
                // Any nonzero value sets the flag bit and zero clears it; the other bits of
                // enable_flags are kept.
                entry.enable_flags = static_cast<uint8_t>(v[0] ? (entry.enable_flags | bit) : (entry.enable_flags & ~bit));
            } else if (key == "start") {
                // Bits above each field's width are masked off without a message: 1,2,5 packs as 1
                // | 2<<2 | 5<<4 = 89.
                if (read(3)) entry.start = static_cast<uint8_t>((v[0] & 3) | (v[1] & 3) << 2 | (v[2] & 7) << 4);
            } else if (key == "struc") {
                // Four one-bit flags in bits 0..3 and a two-bit field in bits 4..5: 1,0,1,1,2
                // packs as 1 | 4 | 8 | 32 = 45.
                if (read(5))
                    entry.struc = static_cast<uint8_t>((v[0] & 1) | (v[1] & 1) << 1 | (v[2] & 1) << 2 |
                                                       (v[3] & 1) << 3 | (v[4] & 3) << 4);
            } else if (key == "length") {
                // Both numbers are checked before either is stored, so a refused maximum leaves
                // the minimum unchanged too.
                if (read(2) && in_range(key, value, v[0], 0, 65535) && in_range(key, value, v[1], 0, 65535)) {
                    entry.min_length = static_cast<uint16_t>(v[0]);
                    entry.max_length = static_cast<uint16_t>(v[1]);
                }
            } else if (key == "cdmthd") {
                if (read(2)) {
                    entry.cdmthd[0] = v[0];
                    entry.cdmthd[1] = v[1];
                }
            } else if (key == "flags") {
                if (read(1)) entry.flags = v[0];
            }
        }
        return 0;
    }

    int run(std::string_view text)
    {
        section current;
        // current starts as none, so lines before the first known header are skipped.
        for (const std::string_view view : qvread::SplitLines(text)) {
            const std::string line(view);
            // Counted before any line is skipped, so messages give the file's own line number,
            // counting from 1.
            line_number++;
            size_t first = 0;
            while (first < line.size() && is_blank(line[first])) first++;
            // A ';' after leading blanks marks a comment; an empty line falls through and is
            // dropped because it has no '='.
            if (first < line.size() && line[first] == ';') continue;

            // Any line holding a '[' followed later by ']' is a header, whatever else it holds; a
            // '[' with no ']' leaves the line to be read as a key line.
            const size_t open = line.find('[');
            if (open != std::string::npos) {
                const size_t close = line.find(']', open + 1);
                if (close != std::string::npos) {
                    current = section_named(std::string_view(line).substr(open + 1, close - open - 1));
                    continue;
                }
            }
            if (current.kind == section_kind::none) continue;
            const size_t equals = line.find('=', first);
            if (equals == std::string::npos) continue;
            // The key runs from the first non-blank to '=' without trimming, so "key =1" yields
            // the key "key " and matches nothing; the value starts right after '='.
            const std::string key = line.substr(first, equals - first);
            if (apply(current, key, std::string_view(line).substr(equals + 1)) != 0) return 1;
        }
        // 0 only when a Version section gave a readable fileformat; without one the settings read
        // are kept but -1 is returned.
        return versioned ? 0 : -1;
    }
};

}  // namespace

const char *symbology_section_name(int symbology) {
    return symbology >= 0 && symbology < MAXSYMB ? section_names[symbology] : nullptr;
}

// Returns the characters consumed, leading whitespace and sign included, or 0 when no digit
// follows; a leading 0 selects octal and 0x hexadecimal, as "%i" does.
size_t read_number(std::string_view text, int32_t &value) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) at++;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return 0;

    unsigned base = 10;
    if (text[at] == '0') {
        base = 8;
        at++;
        if (at < text.size() && (text[at] == 'x' || text[at] == 'X')) {
            base = 16;
            at++;
        }
    }
    // Accumulate as a 64-bit long, saturating on overflow, then keep the low
    // 32 bits: 0xFFFFFFFF reads as -1, as "%i" gives it.
    constexpr unsigned long long limit_positive = 0x7FFFFFFFFFFFFFFFull;
    // The negative limit is one larger so that -2^63 stays representable before truncation.
    const unsigned long long limit = negative ? limit_positive + 1 : limit_positive;
    unsigned long long magnitude = 0;
    bool saturated = false;
    for (; at < text.size(); at++) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        unsigned digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        if (digit >= base) break;
        // magnitude * base + digit would pass limit exactly when magnitude > (limit - digit) /
        // base; digits after saturation are still consumed so that `at` ends past the number.
        if (!saturated && magnitude > (limit - digit) / base) saturated = true;
        if (!saturated) magnitude = magnitude * base + digit;
    }
    if (saturated) magnitude = limit;
    // Negation is done in unsigned arithmetic and only the low 32 bits are kept: "4294967296"
    // reads as 0, "-1" as -1.
    const unsigned long long bits = negative ? 0 - magnitude : magnitude;
    value = static_cast<int32_t>(static_cast<uint32_t>(bits));
    return at;
}

// Stops at the first value that is not a number, so "1,,2" gives a count of 1 because the second
// ',' is not skipped.
int read_setting_values(std::string_view text, int32_t *values, int wanted) {
    int count = 0;
    while (count < wanted && !text.empty()) {
        const size_t used = read_number(text, values[count]);
        if (used == 0) break;
        count++;
        // Each number is followed by exactly one separator of any kind.
        text.remove_prefix(std::min(text.size(), used + 1));
    }
    return count;
}

int read_settings_file(const char *path, decode_settings &target) {
    if (!path)
        return -1;
    std::string text;
    // A read failure of any kind returns -1, but only failures other than opening are reported
    // here.
    const qvread::Result read = qvread::ReadText(path, text, {MAX_SETTINGS_FILE, MAX_SETTINGS_LINE});
    if (!read) {
        // A missing file says nothing here: the caller reports the failure.
        if (read.fault != qvread::Fault::Open)
            std::fprintf(stderr, "%s: not read: %s\n", path, read.Reason().c_str());
        return -1;
    }
    // A fresh reader per call, so line numbers restart at 1 for each file.
    file_reader reader{path, target};
    return reader.run(text);
}

}  // namespace kestrel
