// Rounding to a whole number where a routine names no tie rule: a half goes
// to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), as the
// floating-point unit rounds by default. The programs, the report generator,
// Tovrin's decoder and files, and Transmute's version-1 records all round so.
#pragma once

#include <cmath>
#include <cstdint>

// A value beyond the whole numbers' range (read from a damaged file, say)
// gives the nearer end, and one that is no number 0: the conversion itself
// is undefined there.
inline int64_t RoundHalfEven(double value)
{
    const double rounded = std::nearbyint(value);
    if (std::isnan(rounded))
        return 0;
    // 2^63, the first value above the range; the range's lowest, -2^63,
    // converts exactly.
    constexpr double kAbove = 9223372036854775808.0;
    if (rounded >= kAbove)
        return INT64_MAX;
    if (rounded < -kAbove)
        return INT64_MIN;
    return static_cast<int64_t>(rounded);
}
