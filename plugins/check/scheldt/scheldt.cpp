#include "scheldt.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace scheldt {

int MsiMod10(std::string_view digits, int count)
{
    // The digits in odd places from the right form one number, which is
    // doubled; the digits of the product and the other digits are added.
    std::string odd;
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        const char c = digits[static_cast<size_t>(i)];
        if ((count - i) % 2 == 1)
            odd += c;
        else
            sum += c - '0';
    }
    int carry = 0;
    for (auto it = odd.rbegin(); it != odd.rend(); ++it) {
        const int doubled = 2 * (*it - '0') + carry;
        sum += doubled % 10;
        carry = doubled / 10;
    }
    sum += carry;
    return (10 - sum % 10) % 10;
}

qmxkit::Reported check(int symbology, std::string_view d)
{
    qmxkit::Reported r;
    if (qmxkit::low_byte(symbology) != 6 || d.size() != 7)
        return r;
    std::string output;
    output.append(d.substr(0, 4)).append("-").append(d.substr(4, 3));
    r.message = output + ": ";
    int result = 1;
    const auto illegal = std::find_if(d.begin(), d.end(), [](char c) { return c < '0' || c > '9'; });
    if (illegal != d.end()) {
        r.message += std::string("Illegal character: ") + *illegal + ". ";
        result = -1;
    } else {
        // Only digits carry a check digit to compare.
        const int expected = MsiMod10(d, 6);
        const int read = d[6] - '0';
        if (expected != read) {
            char line[64];
            std::snprintf(line, sizeof line, "Check digit error: read %d, expected %d.", read, expected);
            r.message += line;
            result = -1;
        }
    }
    if (result > 0)
        r.message += "OK!";
    r.answer = {result, "'Belgian' Pharma code", output};
    return r;
}

} // namespace scheldt
