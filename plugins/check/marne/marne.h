// Marne: the French CIP code in Code 39, six digits and a key.
#ifndef MARNE_H
#define MARNE_H

#include "qmxkit.h"

#include <string_view>

namespace marne {

// The CIP key over the first six of seven characters (weights 2 to 7, mod
// 11); -2 when one of the six is not a digit.
int CipKey(std::string_view seven);
// The answer and, unless the data is refused unread, the message for the
// operator.
qmxkit::Reported check(int symbology, std::string_view data);

} // namespace marne

#endif
