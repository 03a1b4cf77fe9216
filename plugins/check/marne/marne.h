// Marne: the French CIP code in Code 39, six digits and a key.
#ifndef MARNE_H
#define MARNE_H

#include "cip_key.h"
#include "qmxkit.h"

#include <string_view>

namespace marne {

using cip::CipKey;
// The answer and, unless the data is refused unread, the message for the
// operator.
qmxkit::Reported check(int symbology, std::string_view data);

} // namespace marne

#endif
