// The conversion of a version-1 file's objects into a scan store of the
// core. Standard library only.
#pragma once

#include "Results.h"

#include <kestrel.h>

#include <cstdint>
#include <string>
#include <vector>

// A header date (local time, days with 1 January of the year 1 as day 1) as
// seconds since 1970 UTC, with the UTC offset that the local time zone had
// at that date; false for a date that is no time at all (not finite, or
// outside the years 1 to 9999).
bool HeaderDateToUtc(double date, int64_t &seconds);

// The required and measured quiet zone of a margin text and whether it
// passed; false when the text does not hold them as numbers.
struct TMarginText {
    uint16_t Required = 0;
    float Measured = 0;
    bool Passed = false;
};
bool ParseMarginText(const std::string &text, TMarginText &margin);

// Writes the objects' scans into the store (count, limit, slots, view 0,
// time, reader record and note) and gives the extra block's lines: the
// lookup and the job reference. Everything is checked before the store is
// touched: on false (error says why) the store is as it was.
bool ConvertToStore(const TAllResults &results, polyscan &store, std::vector<std::string> &memo, std::string &error);

// The store's scans as the objects of a version-1 file: what ConvertToStore
// reads back, for everything version 1 holds (the widths, character
// records and the plug-in results it has no room for are not written). The
// extra block's lines "Lookup=..." and "Job Reference=..." give the header's
// texts. Everything is checked first: on false (error says what version 1
// cannot hold) the objects are as they were.
bool ConvertFromStore(const polyscan &store, const std::vector<std::string> &memo, TAllResults &results,
                      std::string &error);
