/*
 * Checks a Marne code read as symbology 1, six or seven digits, by comparing the seventh with
 * CipKey of the data. It returns the answer together with a French message for the operator.
 */
#include "marne.h"

#include <algorithm>
#include <string>

namespace marne {

qmxkit::Reported check(int symbology, std::string_view data)
{
    qmxkit::Reported r;
    if (qmxkit::low_byte(symbology) != 1 || (data.size() != 6 && data.size() != 7))
        return r;
    // Non-digit data fails with an empty description and no output, and the message stays empty.
    if (!std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        r.answer = {-1, "", std::nullopt};
        return r;
    }
    const int k = CipKey(data);
    std::string output(data.substr(0, 6));
    const bool seven = data.size() == 7;
    if (seven)
        output.append(" - ").append(1, data[6]);
    // A six-digit code has no key, read as 10: it always fails.
    const int key = seven ? data[6] - '0' : 10;
    r.message = "Marne :" + output + ". Chiffre de Contr\xF4le " + std::to_string(key);
    if (seven && k == key) {
        r.answer = {1, "Marne - OK", output};
    } else {
        if (seven)
            r.message += " (pas " + std::to_string(k) + ")";
        r.answer = {-1, "Marne - Erreur", output};
    }
    return r;
}

} // namespace marne
