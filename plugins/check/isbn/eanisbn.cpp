/*
 * Checks and formats EAN-13 scan data that carries a book or serial number. check is the entry
 * point: it tries CheckIsbn for the 978 and 979 prefixes, then CheckIssn for 977, and then
 * compares the thirteenth digit with Ean13CheckDigit. CheckIsbn hyphenates the number through a
 * range Table, adds an ISBN-10 form and an area name, and decodes a five-digit price addon. The
 * helpers share one message string and append newline-separated lines to it. They return 1 for
 * success, -1 when a problem was reported, and 0 when the data is not of their kind.
 */
#include "eanisbn.h"

#include <algorithm>
#include <cstring>

namespace isbn {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// Puts a newline between lines but never before the first one.
void add_line(std::string &message, std::string_view line)
{
    if (!message.empty())
        message += '\n';
    message += line;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

} // namespace

// Weights alternate 1 and 3 from the left. For 978030640615 the sum is 93, so the digit is (10 -
// 3) % 10 = 7. Returns -1 unless the first twelve characters are all digits.
int Ean13CheckDigit(std::string_view twelve)
{
    if (twelve.size() < 12 || !all_digits(twelve.substr(0, 12)))
        return -1;
    int sum = 0;
    for (size_t i = 0; i < 12; ++i)
        sum += (twelve[i] - '0') * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}

// Weights run from 10 down to 2. For 030640615 the sum is 130, and 130 % 11 = 9, which gives '2'.
// A result of 10 is written as 'X'.
char Isbn10CheckChar(std::string_view nine)
{
    if (nine.size() < 9 || !all_digits(nine.substr(0, 9)))
        return '?';
    int sum = 0;
    for (size_t i = 0; i < 9; ++i)
        sum += (nine[i] - '0') * static_cast<int>(10 - i);
    const int a = (11 - sum % 11) % 11;
    return a == 10 ? 'X' : static_cast<char>('0' + a);
}

// Weights run from 8 down to 2. For 0317847 the sum is 120, so r = 10 and the check char is '1'.
// An r of 1 maps to 'X'.
char IssnCheckCharC(std::string_view seven)
{
    if (seven.size() < 7 || !all_digits(seven.substr(0, 7)))
        return '?';
    int sum = 0;
    for (size_t i = 0; i < 7; ++i)
        sum += (seven[i] - '0') * static_cast<int>(8 - i);
    const int r = sum % 11;
    return r == 0 ? '0' : r == 1 ? 'X' : static_cast<char>('0' + 11 - r);
}

// s holds nine digits and a check digit. Rows are tried in table order, and each row whose group
// prefixes s is checked in turn. The registrant length is the length of that row's low bound.
int HyphenateIsbn(std::string &dst, std::string_view s, std::string &message, const Table &table)
{
    std::string_view group;
    bool applied = false, tried = false;
    for (size_t i = 0; i < table.range_count; ++i) {
        const Range &row = table.ranges[i];
        if (!starts_with(s, row.group))
            continue;
        applied = true;
        group = row.group;
        dst = std::string(group) + "-";
        const size_t n = std::strlen(row.low);
        // An empty low bound marks a group with no publisher ranges, and it ends the search as a
        // failure.
        if (n == 0)
            break;
        const size_t g = group.size();
        const std::string_view registrant = s.substr(g, n);
        // Equal-length digit strings compare as numbers here. With group "1", bounds "20" to "29"
        // and s 1234567890, dst becomes 1-23-456789-0.
        if (g + n <= 9 && registrant >= row.low && registrant <= row.high) {
            dst.append(registrant).append("-").append(s.substr(g + n, 9 - g - n)).append("-").append(s.substr(9, 1));
            return 1;
        }
        tried = true;
    }
    // On failure, dst still gets a partial hyphenation and the reason is added to message.
    if (!message.empty())
        message += '\n';
    if (!applied) {
        dst = std::string(s.substr(0, 9)) + "-" + std::string(s.substr(9, 1));
        message += "Unknown area prefix!";
    } else {
        dst = std::string(group) + "-" + std::string(s.substr(group.size(), 9 - group.size())) + "-" +
              std::string(s.substr(9, 1));
        message += tried ? "Publisher not in defined range!" : "No publisher ranges defined for this area prefix!";
    }
    return -1;
}

// Uses only the first name row whose group prefixes the hyphenated number. Returns -1 when no row
// matches.
int AreaName(std::string &message, std::string_view hyphenated, const Table &table)
{
    for (size_t i = 0; i < table.name_count; ++i) {
        const Name &row = table.names[i];
        if (!starts_with(hyphenated, row.group))
            continue;
        std::string line = std::string("Area name: ") + row.name;
        if (*row.members)
            line.append("\nMembers: ").append(row.members);
        add_line(message, line);
        return 0;
    }
    return -1;
}

// Characters past the thirteenth form the addon. With no addon the result is 1, and only a
// five-digit addon (total length 19) is decoded.
int DecodePriceAddon(std::string &output, std::string_view data, std::string &message)
{
    const size_t length = data.size();
    if (length <= 13)
        return 1;
    output += ' ';
    const std::string_view addon = data.size() > 14 ? data.substr(14) : std::string_view();
    if (length != 19) {
        add_line(message, "Invalid addon length: " + std::to_string(static_cast<int>(length) - 14));
        output += addon;
        return -1;
    }
    // The first addon digit picks the currency and the other four give the price. A leading zero
    // is dropped, so 51299 gives US$12.99 and 50599 gives US$5.99.
    const char a = data[14];
    const std::string_view p = data.substr(15, 4);
    std::string price;
    if (data[15] != '0')
        price += data[15];
    price.append(1, data[16]).append(".").append(data.substr(17, 2));

    int result = 1;
    // For these prefixes, 9999 puts a '>' before the amount and 0000 is reported as a zero price.
    if (a == '0' || a == '5' || a == '6') {
        if (p == "9999")
            output += '>';
        else if (p == "0000") {
            add_line(message, "Price is zero!");
            result = -1;
        }
    }
    bool obsolete = false;
    switch (a) {
    case '0':
        output.append("\xA3").append(price);
        obsolete = true;
        break;
    case '1':
    case '2':
    case '3':
    case '4':
        // Here the first three addon digits form the dollars, so 21299 gives US$212.99.
        output.append("US$").append(data.substr(14, 3)).append(".").append(data.substr(17, 2));
        break;
    case '5':
        output.append("US$").append(price);
        break;
    case '6':
        output.append("Can$").append(price);
        obsolete = true;
        break;
    // The raw addon is shown and accepted without further checks.
    case '9':
        output.append(addon);
        return 1;
    default:
        output.append(addon);
        break;
    }
    if (obsolete) {
        add_line(message, std::string("Obsolete price prefix: ") + a);
        return -1;
    }
    return result;
}

int CheckIsbn(std::string &output, std::string_view data, std::string &message)
{
    // Only 978 and 979 are ISBNs. Data starting with 977 keeps output for the ISSN check, and any
    // other data clears it.
    if (!starts_with(data, "97") || data.size() < 3 || (data[2] != '8' && data[2] != '9')) {
        if (!(starts_with(data, "97") && data.size() >= 3 && data[2] == '7'))
            output.clear();
        return 0;
    }
    const bool is978 = data[2] == '8';
    const Table &table = is978 ? kTable978 : kTable979;
    std::string hyphenated;
    const int h = HyphenateIsbn(hyphenated, data.substr(3, 10), message, table);
    output = (is978 ? "978-" : "979-") + hyphenated;
    if (is978) {
        // The ISBN-10 form reuses the hyphenation, with its last character replaced by the ISBN-10
        // check char of the nine digits after the prefix.
        std::string isbn10 = hyphenated;
        isbn10.back() = Isbn10CheckChar(data.substr(3, 9));
        add_line(message, "ISBN-10: " + isbn10);
        // This extra newline makes the next line added through add_line follow an empty line.
        message += '\n';
    } else if (!message.empty()) {
        message += '\n';
    }
    const int n = AreaName(message, hyphenated, table);
    const int a = DecodePriceAddon(output, data, message);
    // All three steps run so that every message is collected, and any failing step makes the
    // result -1.
    return h < 0 || n < 0 || a < 0 ? -1 : 1;
}

// The layout is 977, seven ISSN digits, two variant digits and the EAN check digit, giving output
// like 0317-8471 (00). An addon must have two or five digits, for 16 or 19 characters in all.
int CheckIssn(std::string &output, std::string_view data, std::string &message)
{
    if (data.size() < 13 || !starts_with(data, "977"))
        return 0;
    output.assign(data.substr(3, 4)).append("-").append(data.substr(7, 3));
    output.append(1, IssnCheckCharC(data.substr(3, 7))).append(" (").append(data.substr(10, 2)).append(")");
    if (data.size() > 13) {
        output.append(" ").append(data.size() > 14 ? data.substr(14) : std::string_view());
        if (data.size() != 16 && data.size() != 19) {
            message = "Invalid addon length: " + std::to_string(static_cast<int>(data.size()) - 14);
            return -1;
        }
    }
    return 1;
}

qmxkit::Reported check(int symbology, std::string_view data)
{
    qmxkit::Reported r;
    // Data is examined only when the symbology's low byte is 0 and it has at least 13 characters.
    // Anything else gets an empty report.
    if (qmxkit::low_byte(symbology) != 0 || data.size() < 13)
        return r;
    const int e = Ean13CheckDigit(data.substr(0, 12));
    std::string output;
    std::string description;
    int result = CheckIsbn(output, data, r.message);
    if (result != 0) {
        description = "ISBN-13";
    } else {
        result = CheckIssn(output, data, r.message);
        // Neither check applies, so the answer has result 0 and no description.
        if (result == 0) {
            r.answer = {0, "", output};
            return r;
        }
        description = "ISSN";
    }
    // The check digit is verified for both ISBN and ISSN. A mismatch makes the result -1 even when
    // the earlier steps passed.
    if (e < 0 || data[12] != '0' + e) {
        r.message += std::string("\nIncorrect check digit ") + data[12] + " (should be " + std::to_string(e) + ")!";
        result = -1;
    }
    r.answer = {result, description, output};
    return r;
}

} // namespace isbn
