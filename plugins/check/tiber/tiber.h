// Tiber: the Italian pharmaceutical code in Code 39, six base-32 characters
// standing for a nine-digit number whose last digit is a check digit.
#ifndef TIBER_H
#define TIBER_H

#include "qmxkit.h"

#include <string>
#include <string_view>

namespace tiber {

// The value of six base-32 characters; each character outside the alphabet
// counts 0 and is added once to illegal.
int PharmaBase32Value(std::string_view six, std::string &illegal);
// The check digit over the first eight of nine digits.
char PharmaCheckDigit(std::string_view nine);
qmxkit::Answer check(int symbology, std::string_view data);

} // namespace tiber

#endif
