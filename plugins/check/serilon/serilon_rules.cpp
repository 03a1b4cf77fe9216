/*
 * Decodes the digits-only SICI into its text form, one part at a time: the ISSN with its check
 * character, then chronology, enumeration with supplement or index, location and title, and the
 * standard version with the SICI check character. Each part that passes writes its text and turns
 * its light green. The first failure stops the decode and leaves later parts empty and red.
 * Width-format tables give the digit counts of the chronology and enumeration components, and Data
 * reads characters by position from 1.
 */
#include "serilon_rules.h"

#include <algorithm>

namespace serilon {

namespace {

// SiciCheckChar indexes this by 37 minus a remainder of 0 to 36, so index 0 is never read and a
// remainder of 0 gives the final 0.
constexpr std::string_view kCheckAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ#0";
constexpr const char *kMissing = "Not a valid Serilon (missing information)!";
constexpr const char *kInvalid = "Not a valid Serilon (invalid character/s)!";
constexpr const char *kInsufficient = "Insufficient information!";
constexpr const char *kVersionNot1 = "Standard Version Number not 1!";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Tens digit 1 to 9 and units 0 to 4; they become the widths of the two halves of the location
// text.
bool valid_location_code(int t) { return t >= 10 && t <= 94 && t % 10 <= 4; }

// Builds the 8-digit enumeration rows: four widths for a first part, then four for an optional
// second part. The first part has a one-digit top level and 0 to 5, 0 to 3 and 0 to 2 digits
// below, each level present only when the one above is. Sorted as numbers, row 1 is 10000000.
std::vector<std::string> build_enumeration_formats()
{
    // Highest digit count per level; the first has no limit of its own.
    const int max[4] = {9, 5, 3, 2};
    std::vector<int> rows;
    for (int f2 = 0; f2 <= 5; ++f2)
        for (int f3 = 0; f3 <= (f2 ? 3 : 0); ++f3)
            for (int f4 = 0; f4 <= (f3 ? 2 : 0); ++f4) {
                const int f[4] = {1, f2, f3, f4};
                const int depth = 1 + (f2 > 0) + (f3 > 0) + (f4 > 0);
                const int first = ((1 * 10 + f2) * 10 + f3) * 10 + f4;
                rows.push_back(first * 10000);
                // The second part starts at level j, the levels above it written as zero widths.
                // Example: first part 1,2 adds 12001200, 12002200, 12001300, 12002300, 12000200
                // and 12000300.
                for (int j = 1; j <= depth; ++j) {
                    // Levels j to depth each keep or grow by one digit.
                    const int span = depth - j + 1;
                    for (int mask = 0; mask < (1 << span); ++mask) {
                        int s[4] = {0, 0, 0, 0};
                        bool possible = true;
                        for (int k = j; k <= depth; ++k) {
                            const bool grow = mask & (1 << (k - j));
                            const bool may_grow = f[k - 1] + 1 <= max[k - 1];
                            if (grow && !may_grow)
                                possible = false;
                            s[k - 1] = f[k - 1] + (grow ? 1 : 0);
                        }
                        if (possible)
                            rows.push_back(first * 10000 + ((s[0] * 10 + s[1]) * 10 + s[2]) * 10 + s[3]);
                    }
                }
            }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<std::string> formats;
    formats.reserve(rows.size());
    for (int row : rows)
        formats.push_back(std::to_string(row));
    return formats;
}

int digit(char c) { return c - '0'; }

// The characters of the data by their position from 1, read only after the
// length has been tested; outside the data a position reads as a zero byte.
class Data {
public:
    explicit Data(std::string_view d) : d_(d) {}
    int length() const { return static_cast<int>(d_.size()); }
    char at(int k) const { return k >= 1 && k <= length() ? d_[static_cast<size_t>(k - 1)] : '\0'; }
    std::string_view from(int k, int n) const
    {
        if (k < 1 || n <= 0 || k > length())
            return {};
        return d_.substr(static_cast<size_t>(k - 1), static_cast<size_t>(n));
    }
    // The number at positions k to k + n - 1; false when one is not a digit.
    bool number(int k, int n, int &value) const
    {
        value = 0;
        for (int i = k; i < k + n; ++i) {
            if (!is_digit(at(i)))
                return false;
            value = value * 10 + digit(at(i));
        }
        return true;
    }

private:
    std::string_view d_;
};

} // namespace

// Weights 8 down to 2. A remainder of 0 gives 0, 1 gives X and any other r gives 11 - r. Example:
// 0317847 sums to 120, remainder 10, check 1.
char IssnCheckChar(std::string_view seven_digits)
{
    int sum = 0;
    for (int i = 0; i < 7; ++i)
        sum += digit(seven_digits[static_cast<size_t>(i)]) * (8 - i);
    const int r = sum % 11;
    return r == 0 ? '0' : r == 1 ? 'X' : static_cast<char>('0' + 11 - r);
}

// Weights 3 and 1 alternate from the last character back. Digits count their value, letters of
// either case 10 to 35, and any other character 36. Example: 0317-8471();1- sums to 478, remainder
// 34, index 3, check 3.
char SiciCheckChar(std::string_view text)
{
    int sum = 0;
    int weight = 3;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const char c = *it;
        int value = 36;
        if (is_digit(c))
            value = digit(c);
        else if (c >= 'A' && c <= 'Z')
            value = c - 'A' + 10;
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 10;
        sum += value * weight;
        weight = weight == 3 ? 1 : 3;
    }
    return kCheckAlphabet[static_cast<size_t>(37 - sum % 37)];
}

int DigitTotal(std::string_view digits)
{
    int total = 0;
    for (char c : digits)
        total += digit(c);
    return total;
}

// Six widths each, three before the slash and three after; a width of 1 is padded to two
// characters when written.
const std::array<std::string_view, 49> &chronology_formats()
{
    static const std::array<std::string_view, 49> rows = {
        "400000", "400400", "410000", "410010", "410020", "410410", "410420", "411000", "411001", "411002",
        "411011", "411012", "411021", "411022", "411411", "411412", "411421", "411422", "412000", "412002",
        "412011", "412012", "412021", "412022", "412411", "412412", "412421", "412422", "420000", "420020",
        "420410", "420420", "421000", "421001", "421002", "421021", "421022", "421411", "421412", "421421",
        "421422", "422000", "422002", "422021", "422022", "422411", "422412", "422421", "422422"};
    return rows;
}

const std::vector<std::string> &enumeration_formats()
{
    static const std::vector<std::string> rows = build_enumeration_formats();
    return rows;
}

Decoded DecodeSerilon(std::string_view data)
{
    Decoded out;
    View &v = out.view;
    v.code = std::string(data);
    const Data d(data);
    const int L = d.length();
    auto missing = [&] {
        v.result = kMissing;
        return out;
    };
    auto invalid = [&] {
        v.result = kInvalid;
        return out;
    };

    // Positions past the end read as a zero byte, so data shorter than seven characters fails here
    // too.
    for (int k = 1; k <= 7; ++k)
        if (!is_digit(d.at(k)))
            return invalid();

    // ISSN. A symbol that ends before its eighth character has no check
    // character to match.
    const char issn_check = IssnCheckChar(d.from(1, 7));
    if (d.at(8) != issn_check) {
        v.issn = std::string("ISSN check digit must be ") + issn_check + "!";
        return out;
    }
    std::string s;
    s.append(d.from(1, 4)).append("-").append(d.from(5, 4));
    v.issn = s;
    v.green[0] = true;

    if (L <= 8)
        return missing();
    if (d.at(9) != '9') {
        v.result = kVersionNot1;
        return out;
    }
    if (L <= 10)
        return missing();

    // Chronology.
    int c = 0;
    if (!d.number(10, 2, c))
        return invalid();
    // Codes 50 to 99 reuse the same rows but skip the enumeration below. An n of 0 means no
    // chronology, and n is at most 49, the last row.
    const int n = c >= 50 ? c - 50 : c;
    const std::string_view format = n == 0 ? std::string_view("000000") : chronology_formats()[static_cast<size_t>(n - 1)];
    s += "(";
    // L - 11 counts the characters after the code. Example: code 01 gives row 400000, which needs
    // four.
    if (L - 11 < DigitTotal(format)) {
        v.chronology = kInsufficient;
        return missing();
    }
    int p = 12;
    // Example: code 03 gives 410000, so 1995 and 5 become 199505. The slash appears only when the
    // last three widths are not all zero.
    for (int k = 0; k < 6; ++k) {
        const int width = digit(format[static_cast<size_t>(k)]);
        if (width == 1)
            s += "0"; // one-digit components are written with two
        s.append(d.from(p, width));
        p += width;
        if (k == 2 && DigitTotal(format.substr(3)) > 0)
            s += "/";
    }
    s += ")";
    v.chronology = n == 0 ? "None" : s.substr(9);
    v.green[1] = true;
    const size_t m = s.size();

    // Enumeration.
    if (c < 50) {
        if (L - p < 4)
            return missing();
        int w = 0;
        if (!d.number(p, 4, w) || w == 0 || w > 4400) {
            v.enumeration = "Not a valid Enumeration Descriptor!";
            return out;
        }
        // q = w / 765 widens the top level of each part to q + 1 digits, or q + 2 where the row
        // grows it. The remainder picks a row from 1 to 765. Example: 766 gives q 1 and row 1, so
        // 10000000 becomes 20000000, a single two-digit level.
        const int q = w / 765;
        const int row = w % 765 == 0 ? 765 : w % 765;
        std::string e = enumeration_formats()[static_cast<size_t>(row - 1)];
        e[0] = static_cast<char>('0' + q + 1);
        if (e[4] == '1')
            e[4] = static_cast<char>('0' + q + 1);
        else if (e[4] == '2')
            e[4] = static_cast<char>('0' + q + 2);
        p += 4;
        if (L - p + 1 < DigitTotal(e)) {
            v.enumeration = kInsufficient;
            return missing();
        }
        // A slash separates the two parts when the second has any width. A colon separates
        // adjacent levels that are both present.
        for (int k = 0; k < 8; ++k) {
            const int width = digit(e[static_cast<size_t>(k)]);
            s.append(d.from(p, width));
            p += width;
            if (k == 3) {
                if (DigitTotal(std::string_view(e).substr(4)) > 0)
                    s += "/";
            } else if (k != 7 && e[static_cast<size_t>(k)] != '0' && e[static_cast<size_t>(k + 1)] != '0') {
                s += ":";
            }
        }
    }

    // Supplement or index.
    if (L < p)
        return missing();
    if (!is_digit(d.at(p)))
        return invalid();
    const int supplement = digit(d.at(p));
    // Codes 1 to 4 take 0 to 3 characters after a plus, 5 to 8 take 0 to 3 after an asterisk, and
    // 0 takes none. Example: 3 followed by ab gives +ab.
    const int needs = supplement >= 1 && supplement <= 4 ? supplement - 1 : supplement >= 5 ? supplement - 5 : 0;
    if (L - p < needs) {
        v.enumeration = kInsufficient;
        return missing();
    }
    if (supplement >= 1 && supplement <= 4)
        s.append("+").append(d.from(p + 1, needs));
    else if (supplement >= 5 && supplement <= 8)
        s.append("*").append(d.from(p + 1, needs));
    p += 1 + needs;
    // The enumeration reads None only for a chronology code of 50 or more with supplement 0.
    v.enumeration = c < 50 || supplement != 0 ? s.substr(m) : "None";
    v.green[2] = true;

    // Location and title.
    if (L - p > 2) {
        int t = 0;
        if (!d.number(p, 2, t) || !valid_location_code(t)) {
            v.location = "Not a valid Location/Title Descriptor!";
            return out;
        }
        const int a = t / 10, b = t % 10;
        s += "L.";
        // The text starts at p + 2, so L - (p + 1) counts what is there. Example: code 21 needs
        // two page and one title characters, as in 12:3.
        if (L - (p + 1) < a + b) {
            v.location = kInsufficient;
            return missing();
        }
        std::string location;
        location.append(d.from(p + 2, a)).append(":").append(d.from(p + 2 + a, b));
        s += location;
        v.location = location;
        v.green[3] = true;
        p += 2 + a + b;
    } else {
        v.location = "None";
        v.green[3] = true;
    }

    // Standard version; anything after it is ignored.
    if (L < p) {
        v.version = kInsufficient;
        return missing();
    }
    if (d.at(p) != '1') {
        v.result = kVersionNot1;
        return out;
    }
    s += ";1-";
    // The check character covers all the text so far, ;1- included, and version keeps the last
    // three characters.
    s += SiciCheckChar(s);
    v.version = s.substr(s.size() - 3);
    v.green[4] = true;
    v.result = s;
    out.success = true;
    out.identifier = s;
    return out;
}

qmxkit::Answer answer(const Decoded &decoded)
{
    return {decoded.success ? 1 : -1, "Serilon", decoded.identifier};
}

} // namespace serilon
