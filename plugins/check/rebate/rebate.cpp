#include "rebate.h"

#include <algorithm>

namespace rebate {

namespace {

bool digits(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool IsCouponPrefix(std::string_view data)
{
    return data.size() >= 3 && data.substr(0, 2) == "98" && data[2] >= '1' && data[2] <= '4';
}

std::string CouponText(std::string_view d)
{
    std::string text;
    text.append(d.substr(3, 4)).append(" ").append(d.substr(7, 2)).append(" \x80");
    switch (d[2]) {
    case '1': {
        // Whole euros without leading zeros, then the tenths and a zero.
        const int euros = (d[9] - '0') * 10 + (d[10] - '0');
        text.append(std::to_string(euros)).append(".").append(1, d[11]).append("0");
        break;
    }
    case '2':
    case '3':
        text.append(1, d[9]).append(".").append(d.substr(10, 2));
        break;
    default:
        text.append("Reserved for future use");
        break;
    }
    return text;
}

qmxkit::Answer check(int symbology, std::string_view data)
{
    // A coupon is read up to its thirteenth digit: shorter data or anything
    // but digits there is no coupon.
    if (qmxkit::low_byte(symbology) != 0 || !IsCouponPrefix(data) || data.size() < 13 || !digits(data.substr(0, 13)))
        return {};
    return {1, "Euro Coupon Code", CouponText(data)};
}

} // namespace rebate
