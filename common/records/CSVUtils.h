// Delimited text lines as the suite's CSV readers split them (the lookup
// plug-in, the user-data plug-in and the scan file data extractor). Texts
// are 8-bit (Windows-1252) bytes; no Qt, so every program and plug-in can
// link it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits one line into its fields. Every character of `quotes` quotes and
// every character of `delimiters` separates (both may hold several). A
// quote opens quoting anywhere in a field; inside quotes a doubled quote
// stands for one. A line ending with a delimiter has a last, empty field,
// and so does a line whose last field is an empty quoted field (a,"" has
// two fields); an empty line has none.
std::vector<std::string> SplitCSV(std::string_view quotes, std::string_view delimiters, std::string_view text);

// The character(s) a delimiter or quote setting stands for: a setting of
// at most one character is itself; "#n" is the character of code n (low 8
// bits; a blank when n is no number); a backslash with one of \ a b f n r t v
// is that control character; any other setting of two or more characters
// stands for its first character, except a backslash followed by another
// character, which stands for all of its characters.
std::string SettingToChar(std::string_view setting);

// A CSV cell as every CSV file of the suite writes it: a cell that a
// spreadsheet would run as a formula (it begins with "=", "+", "-", "@", a
// tab or a carriage return) gets a leading apostrophe, which spreadsheets
// show as text. A cell that is entirely a plain number ("-12", "+3", "-0.5",
// "-1,5": a sign, digits and at most one decimal point or comma) stays as it
// is: spreadsheets read it as that number. Quoting is the writer's own
// business and comes after this. Works on the bytes of any ASCII-based
// encoding (Windows-1252 and UTF-8 alike).
std::string SpreadsheetSafeCell(std::string_view cell);
// True when SpreadsheetSafeCell would change the cell.
bool SpreadsheetFormulaCell(std::string_view cell);
