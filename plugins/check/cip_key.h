// The key of a French CIP code, shared by the vignette and Marne checks.
#ifndef CIP_KEY_H
#define CIP_KEY_H

#include <string_view>

namespace cip {

// Weights 2 to 7 over the first six characters, mod 11; -2 when one of
// them is not a digit.
inline int CipKey(std::string_view code)
{
    int sum = 0;
    for (size_t i = 0; i < 6 && i < code.size(); ++i) {
        if (code[i] < '0' || code[i] > '9')
            return -2;
        sum += (code[i] - '0') * static_cast<int>(i + 2);
    }
    return sum % 11;
}

} // namespace cip

#endif
