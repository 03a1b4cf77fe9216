/*
 * Walks GS1 element strings by 1-based position. AIElementLength gives an element's fixed total
 * length from its first two characters, and NextElement uses that length, or the next FNC1 when
 * there is none, to step from one element's start to the next. FindAIData and FindGTIN compare
 * only at those starts, so AI digits inside another element's data are never matched. ParseGS1Date
 * turns YYMMDD[HHMMSS] into a fractional day count, with the century chosen against a current
 * year.
 */
#include "AIutils.h"

#include <chrono>

int NextFNC1(std::string_view data, int start)
{
    const int length = static_cast<int>(data.size());
    // A start below 1 is taken as 1; positions run 1..length, so data[p - 1] is the character at
    // p.
    for (int p = start < 1 ? 1 : start; p <= length; ++p)
        if (data[p - 1] == kFNC1)
            return p;
    return length;
}

int AIElementLength(std::string_view s)
{
    if (s.size() < 2)
        return -1;
    const char a = s[0], b = s[1];
    // The total counts the two AI digits: "01" gives 16, the AI and its 14 data characters, which
    // FindAIData relies on.
    switch (a) {
    case '0':
        if (b == '0')
            return 20;
        if (b >= '1' && b <= '3')
            return 16;
        if (b == '4')
            return 18;
        if (b >= '5' && b <= '9')
            return 0;
        return -1;
    case '1': return b == '0' ? 0 : 8;
    case '2': return b == '0' ? 4 : 0;
    case '3': return b >= '1' && b <= '6' ? 10 : 0;
    case '4': return b == '1' ? 16 : 0;
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': return 0;
    // An FNC1 is a one-byte element, so a walk steps straight over it to the next AI.
    case kFNC1: return 1;
    default: return -1;
    }
}

namespace {

// The position after the element string (or separator) at position p.
int NextElement(std::string_view data, int p)
{
    const int length = AIElementLength(data.substr(static_cast<size_t>(p - 1), 2));
    if (length > 0)
        return p + length;
    // An AI with no fixed length has its data run to the next FNC1; the walk lands on that
    // separator and then steps past it.
    const int next = NextFNC1(data, p);
    // A walk that stands on nothing it knows ends at the data's end.
    return next > p ? next : static_cast<int>(data.size()) + 1;
}

}  // namespace

std::string FindAIData(std::string_view data, std::string_view ai)
{
    const int length = static_cast<int>(data.size());
    const int aiLength = static_cast<int>(ai.size());
    if (aiLength == 0)
        return {};
    // An AI counts only with at least one data character after it.
    for (int p = 1; p + aiLength <= length;) {
        if (data.substr(static_cast<size_t>(p - 1), static_cast<size_t>(aiLength)) == ai) {
            const int predefined = AIElementLength(data.substr(static_cast<size_t>(p - 1), 2));
            const size_t from = static_cast<size_t>(p - 1 + aiLength);
            // The fixed length comes from the AI found, so "01" takes the 14 characters after it;
            // substr cuts this short when the data ends sooner.
            if (predefined > 0)
                return std::string(data.substr(from, static_cast<size_t>(predefined - aiLength)));
            const size_t end = data.find(kFNC1, from);
            return std::string(data.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        }
        p = NextElement(data, p);
    }
    return {};
}

std::string FindGTIN(std::string_view data)
{
    const int length = static_cast<int>(data.size());
    for (int p = 1; p + 2 <= length;) {
        const std::string_view ai = data.substr(static_cast<size_t>(p - 1), 2);
        if (ai == "01" || ai == "02") {
            // Example: FNC1, "01" and 14 digits make 17 characters; at p = 2, 2 + 1 + 14 = 17
            // fits, and substr(3, 14) takes the digits after the AI at indexes 1 and 2.
            if (p + 1 + 14 > length)
                return {};
            return std::string(data.substr(static_cast<size_t>(p + 1), 14));
        }
        p = NextElement(data, p);
    }
    return {};
}

bool GS1DateAllowsDayZero(std::string_view ai)
{
    return ai == "11" || ai == "12" || ai == "13" || ai == "15" || ai == "16" || ai == "17";
}

namespace {

int TwoDigits(std::string_view text, size_t at)
{
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        throw EGS1DateError("'" + std::string(text) + "' is not a valid date");
    return (a - '0') * 10 + (b - '0');
}

}  // namespace

double ParseGS1Date(std::string_view text, bool dayZeroAllowed, int currentYear)
{
    using namespace std::chrono;
    const auto invalid = [&] { return EGS1DateError("'" + std::string(text) + "' is not a valid date"); };
    if (text.size() < 6)
        throw invalid();
    const int yy = TwoDigits(text, 0), mm = TwoDigits(text, 2), dd = TwoDigits(text, 4);
    if (currentYear <= 0)
        currentYear = static_cast<int>(year_month_day(floor<days>(system_clock::now())).year());
    // With the current year ending in 20, yy 75 gives d = 55 and the previous century, while yy 70
    // gives 50 and keeps this one; with a year ending in 90, yy 30 gives -60 and the next century.
    int year = currentYear / 100 * 100 + yy;
    const int d = yy - currentYear % 100;
    if (d >= 51)
        year -= 100;
    else if (d <= -50)
        year += 100;
    if (mm < 1 || mm > 12)
        throw invalid();
    const year_month ym{std::chrono::year(year), month(static_cast<unsigned>(mm))};
    // The month's last day bounds the day and replaces a day "00".
    const unsigned last = static_cast<unsigned>(year_month_day_last(ym.year(), month_day_last(ym.month())).day());
    unsigned day = static_cast<unsigned>(dd);
    if (day == 0) {
        if (!dayZeroAllowed)
            throw invalid();
        day = last;
    }
    if (day > last)
        throw invalid();
    // Day 0 of the day count is 30 December 1899.
    const sys_days date{year_month_day{ym.year(), ym.month(), std::chrono::day(day)}};
    const sys_days epoch{std::chrono::year(1899) / December / 30};
    double result = static_cast<double>((date - epoch).count());
    // A text of 7 to 11 characters gives the date alone. The time adds its fraction of a day, so
    // 12:00:00 adds 0.5.
    if (text.size() >= 12) {
        const int h = TwoDigits(text, 6), mi = TwoDigits(text, 8), s = TwoDigits(text, 10);
        if (h > 23 || mi > 59 || s > 59)
            throw invalid();
        result += (h * 3600 + mi * 60 + s) / 86400.0;
    }
    return result;
}
