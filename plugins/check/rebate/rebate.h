// Rebate: euro coupons in EAN-13 (prefixes 981 to 984).
#ifndef REBATE_H
#define REBATE_H

#include "qmxkit.h"

#include <string>
#include <string_view>

namespace rebate {

bool IsCouponPrefix(std::string_view data);
// The issuer, item and face value of a coupon whose first 13 characters are
// digits.
std::string CouponText(std::string_view data);
qmxkit::Answer check(int symbology, std::string_view data);

} // namespace rebate

#endif
