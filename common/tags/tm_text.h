// Byte texts of the report generator. Templates, tags, reports and messages
// are 8-bit Windows-1252 texts and stay bytes from file to file; the shared
// units that speak QString are met at the edges (Win1252 conversion).
#pragma once

#include "TextFormat.h"

#include <QString>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tallyman {

// The system line end of every report, log and listing line: reports and
// CSV lines must match what the other programs of the suite write and read.
inline constexpr std::string_view kSystemLineEnd = "\r\n";

// Lower case of a Windows-1252 text: ASCII and the accented capitals of the
// code page, as the tag table folds its keys.
std::string FoldCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
bool StartsWithText(std::string_view text, std::string_view prefix);
bool EndsWithText(std::string_view text, std::string_view suffix);

// Blanks and control characters off both ends.
std::string_view Trim(std::string_view text);

std::string ToBytes(const QString &text);
QString FromBytes(std::string_view bytes);

// Format (the suite's formatting routine) straight to bytes.
std::string Fmt(const char *format, std::initializer_list<FormatArg> args);

// "%.<decimals>f" of Format, for 0 to 4 decimals, without the detour
// through the general routine for the values where that cannot matter:
// the exact value rounded half away from zero, no sign on a zero result.
std::string FixedText(double value, int decimals);

// "True" / "False".
inline const char *BoolText(bool value)
{
    return value ? "True" : "False";
}

// One line on the standard error (diagnostics end with a plain line feed).
void ErrorLine(std::string_view line);

// The system's error as text.
std::string SystemMessage(int error);

}  // namespace tallyman
