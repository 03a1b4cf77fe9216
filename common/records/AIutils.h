// GS1 element strings in decoded GS1-128 and GS1 DataBar data: the walk
// from application identifier (AI) to AI by the GS1 table of predefined
// lengths and the FNC1 separators, an AI's data, the GTIN, and GS1 dates.
// Decoded data is 8-bit text in which FNC1 is the byte 0x80; a GS1-128
// symbol's data begins with it. Positions are 1-based, as the plug-ins'
// settings count them. No Qt: the plug-ins link it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

inline constexpr char kFNC1 = '\x80';

// The position of the first FNC1 at or after start; the data's length when
// there is none.
int NextFNC1(std::string_view data, int start);

// The predefined length (AI and data together) of an element string from its
// first two characters: 0 when the AI has none (its data ends at the next
// FNC1), 1 for an FNC1 (the separator itself), -1 for anything that does not
// begin an element string (also fewer than two characters).
int AIElementLength(std::string_view elementStart);

// The data of the first element string with this AI ("15", "7003"), or empty.
// An AI's digits that only stand inside another element's data are not found.
std::string FindAIData(std::string_view data, std::string_view ai);

// The 14 digits after the first AI 01 or 02, or empty (also when fewer than
// 14 characters follow: a cut GTIN would look up as another item).
std::string FindGTIN(std::string_view data);

class EGS1DateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True for the date AIs (11, 12, 13, 15, 16, 17) whose day may be "00": the
// last day of that month.
bool GS1DateAllowsDayZero(std::string_view ai);

// A GS1 date YYMMDD, optionally followed by HHMMSS (a text shorter than 12
// characters gives the date alone), as a day count with the time as its
// fraction (days since 30 December 1899). The century follows the GS1 rule
// against currentYear (the clock's year when 0). Throws EGS1DateError for a
// text that is no valid date; a day "00" stands for the month's last day
// where dayZeroAllowed.
double ParseGS1Date(std::string_view text, bool dayZeroAllowed = true, int currentYear = 0);
