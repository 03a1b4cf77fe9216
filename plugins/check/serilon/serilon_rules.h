// Serilon: the serial item and contribution identifier (SICI) that serial
// publishers print in Code 128, in its digits-only form.
#ifndef SERILON_H
#define SERILON_H

#include "qmxkit.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace serilon {

// What the window shows: one text per panel and the five status lights
// (ISSN, chronology, enumeration, location, version), red until checked.
struct View {
    std::string code, issn, chronology, enumeration, location, version, result;
    std::array<bool, 5> green{};
};

struct Decoded {
    View view;
    bool success = false;
    std::string identifier; // empty unless success
};

char IssnCheckChar(std::string_view seven_digits);
char SiciCheckChar(std::string_view text);
int DigitTotal(std::string_view digits);

// Rows 1 to 49 of the chronology formats and 1 to 765 of the enumeration
// formats (index 0 holds row 1).
const std::array<std::string_view, 49> &chronology_formats();
const std::vector<std::string> &enumeration_formats();

Decoded DecodeSerilon(std::string_view data);

// The entry's answer to a decode.
qmxkit::Answer answer(const Decoded &decoded);

} // namespace serilon

#endif
