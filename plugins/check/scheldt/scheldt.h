// Scheldt: the Belgian pharmaceutical code in MSI, six digits and an MSI
// check digit.
#ifndef SCHELDT_H
#define SCHELDT_H

#include "qmxkit.h"

#include <string_view>

namespace scheldt {

// The MSI modulo-10 check digit of count digits.
int MsiMod10(std::string_view digits, int count);
qmxkit::Reported check(int symbology, std::string_view data);

} // namespace scheldt

#endif
