// Rounding to a whole number where a routine names no tie rule: a half goes
// to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), as the
// floating-point unit rounds by default. The programs, the report generator,
// Tovrin's decoder and files, and Transmute's version-1 records all round so.
#pragma once

#include <cmath>
#include <cstdint>

inline int64_t RoundHalfEven(double value)
{
    return static_cast<int64_t>(std::nearbyint(value));
}
