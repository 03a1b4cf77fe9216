// isbn: ISBN-13 (978, 979) and ISSN (977) in EAN-13 symbols: hyphenation by
// the registration group ranges, ISBN-10, group name, price add-on, ISSN
// check character and variant, and the EAN check digit.
#ifndef EANISBN_H
#define EANISBN_H

#include "isbn_tables.h"
#include "qmxkit.h"

#include <string>
#include <string_view>

namespace isbn {

// -1 when one of the twelve is not a digit.
int Ean13CheckDigit(std::string_view twelve);
// "?" when one of the nine is not a digit.
char Isbn10CheckChar(std::string_view nine);
// "?" when one of the seven is not a digit.
char IssnCheckCharC(std::string_view seven);

// Each returns 1 (passed), -1 (failed, the reason added to the message) or
// 0 (not its kind of data).
int CheckIsbn(std::string &output, std::string_view data, std::string &message);
int CheckIssn(std::string &output, std::string_view data, std::string &message);
int HyphenateIsbn(std::string &dst, std::string_view s, std::string &message, const Table &table);
// 0 with the name added to the message, -1 without a name for the group.
int AreaName(std::string &message, std::string_view hyphenated, const Table &table);
int DecodePriceAddon(std::string &output, std::string_view data, std::string &message);

qmxkit::Reported check(int symbology, std::string_view data);

} // namespace isbn

#endif
