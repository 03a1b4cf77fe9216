/*
 * Splits delimited text into fields with quoting, turns a setting's written form into one
 * character, and puts an apostrophe before cells a spreadsheet would take as formulas. Signed
 * plain numbers are left as they are. The quote and delimiter arguments are sets, so any of their
 * characters counts.
 */
#include "CSVUtils.h"

#include <charconv>

std::vector<std::string> SplitCSV(std::string_view quotes, std::string_view delimiters, std::string_view text)
{
    std::vector<std::string> fields;
    if (text.empty())
        return fields;
    const auto isQuote = [&](char c) { return quotes.find(c) != std::string_view::npos; };
    const auto isDelimiter = [&](char c) { return delimiters.find(c) != std::string_view::npos; };
    std::string field;
    bool inQuotes = false;
    bool skip = false;
    // A field that held a quote exists even when it is empty: without this a
    // trailing "" was lost and the last column shifted out of the record.
    bool quoted = false;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        // Inside quotes, the same quote character twice adds one quote and skip passes over the
        // second; any other quote closes the field, and delimiters count as text.
        if (inQuotes) {
            if (isQuote(c)) {
                if (skip)
                    skip = false;
                else if (i + 1 < n && text[i + 1] == c) {
                    field += c;
                    skip = true;
                } else
                    inQuotes = false;
            } else
                field += c;
        } else if (isDelimiter(c)) {
            fields.push_back(std::move(field));
            field.clear();
            quoted = false;
        } else if (isQuote(c)) {
            inQuotes = true;
            quoted = true;
        } else
            field += c;
    }
    // "a,b," gives a, b and an empty third field; text with neither delimiter nor quote gives one
    // field.
    if (!field.empty() || quoted || isDelimiter(text.back()))
        fields.push_back(std::move(field));
    return fields;
}

std::string SettingToChar(std::string_view setting)
{
    if (setting.size() <= 1)
        return std::string(setting);
    // "#" and a number give that byte, cut to 8 bits: "#9" is a tab, "#300" is 44; text that is
    // not wholly a number gives a space.
    if (setting[0] == '#') {
        const std::string_view rest = setting.substr(1);
        long value = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (error != std::errc() || end != rest.data() + rest.size())
            return " ";
        return std::string(1, static_cast<char>(static_cast<unsigned long>(value) & 0xFF));
    }
    if (setting[0] == '\\') {
        switch (setting[1]) {
        case '\\': return "\\";
        case 'a': return "\a";
        case 'b': return "\b";
        case 'f': return "\f";
        case 'n': return "\n";
        case 'r': return "\r";
        case 't': return "\t";
        case 'v': return "\v";
        // An unknown escape returns the whole setting, not one character.
        default: return std::string(setting);
        }
    }
    return std::string(1, setting[0]);
}

namespace {

// A sign, then digits with at most one decimal point or comma, and at
// least one digit.
bool PlainNumber(std::string_view cell)
{
    size_t i = 0;
    if (i < cell.size() && (cell[i] == '-' || cell[i] == '+'))
        ++i;
    bool digit = false, mark = false;
    for (; i < cell.size(); ++i) {
        const char c = cell[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if ((c == '.' || c == ',') && !mark)
            mark = true;
        else
            return false;
    }
    return digit;
}

}  // namespace

bool SpreadsheetFormulaCell(std::string_view cell)
{
    if (cell.empty())
        return false;
    switch (cell.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    // A leading sign passes a plain number: "-12.5" stays, but "-1.000,5" (two marks) and "=1" are
    // flagged.
    case '\r': return !PlainNumber(cell);
    default: return false;
    }
}

std::string SpreadsheetSafeCell(std::string_view cell)
{
    std::string out;
    out.reserve(cell.size() + 1);
    if (SpreadsheetFormulaCell(cell))
        out += '\'';
    out += cell;
    return out;
}
