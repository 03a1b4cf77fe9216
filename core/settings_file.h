// Number reading of the decode settings file, shared with its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrel {

// Reads one integer the way "%i" does (blanks skipped, optional sign,
// "0x" hexadecimal, leading 0 octal, else decimal; the low 32 bits of a
// saturated 64-bit value). The characters used, 0 when no number stands there.
size_t read_number(std::string_view text, int32_t &value);

// Reads up to `wanted` numbers, each followed by exactly one separator
// character. The count read; a line is applied only when it equals `wanted`.
int read_setting_values(std::string_view text, int32_t *values, int wanted);

}  // namespace kestrel
