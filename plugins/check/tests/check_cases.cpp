/*
 * Tables of expected results for the check plugins, one per plugin. Each case gives the symbology,
 * the data and the expected result, description and output. Most cases with result 0 expect D and
 * O, the host's own texts, left as they were. all_tables gathers the tables once under each
 * plugin's name.
 */
#include "check_cases.h"

namespace checkcases {

namespace {

const std::string &D = kHostDescription;
const std::string &O = kHostOutput;

// The symbology numbers each plugin accepts in the low byte: Rebate 0, Marne 1, Serilon 4 and
// Scheldt 6. Higher bytes are ignored, as the 0x100, 0x104 and 0x300 cases show.
constexpr int EAN = 0, C39 = 1, C128 = 4, MSI = 6;

// Example: 9811234560123 gives issuer 1234 and item 56, and prefix 981 reads euros 01 as 1, then
// tenths 2 and a zero, so 1.20. Prefixes 982 and 983 read one digit and two decimals, as in 0.12.
std::vector<Case> rebate()
{
    const std::string desc = "Euro Coupon Code";
    return {
        {EAN, "9811234560123", 1, desc, "1234 56 \x80" "1.20"},
        {EAN, "9841234560123", 1, desc, "1234 56 \x80Reserved for future use"},
        {EAN, "9821234560123", 1, desc, "1234 56 \x80" "0.12"},
        {EAN, "9831234563457", 1, desc, "1234 56 \x80" "3.45"},
        {EAN, "9811234560052", 1, desc, "1234 56 \x80" "0.50"},
        {EAN, "9811234561007", 1, desc, "1234 56 \x80" "10.00"},
        {EAN, "9811234560123 12345", 1, desc, "1234 56 \x80" "1.20"}, // the add-on is not read
        {0x300, "9811234560123", 1, desc, "1234 56 \x80" "1.20"},     // only the low byte counts
        {EAN, "9801234560123", 0, D, O},
        {EAN, "9851234560123", 0, D, O},
        {C128, "9811234560123", 0, D, O},
        // A coupon is read up to its 13th digit: shorter or non-digit data is none.
        {EAN, "981123456012", 0, D, O},
        {EAN, "981", 0, D, O},
        {EAN, "98112345601a3", 0, D, O},
        {EAN, "", 0, D, O},
    };
}

// The first case traces as ISSN 0317-8471, version digit 9 and chronology code 01 (row 400000,
// 1995). It continues with descriptor 0001 (row 1, one digit, 5), supplement 0, location code 21
// (12:3) and version 1. Failures expect an empty output because a failed decode has no identifier.
std::vector<Case> serilon()
{
    const std::string desc = "Serilon";
    return {
        {C128, "031784719011995000150211231", 1, desc, "0317-8471(1995)5L.12:3;1-1"},
        {C128, "031784719000001501", 1, desc, "0317-8471()5;1-1"},           // chronology 00
        {C128, "0317847195001", 1, desc, "0317-8471();1-3"},                 // 50: no chronology, no enumeration
        {C128, "03178471951200101", 1, desc, "0317-8471(2001);1-Z"},         // 51: row 1, no enumeration
        {C128, "03178471903199550001101", 1, desc, "0317-8471(199505)1;1-U"}, // a one-digit month as two
        {C128, "031784719021995199607661201", 1, desc, "0317-8471(1995/1996)12;1-E"}, // range; descriptor 766
        {C128, "0317847190119950002343ab1", 1, desc, "0317-8471(1995)3/4+ab;1-2"},   // two issues; supplement 3
        {C128, "03178471901199500017611", 1, desc, "0317-8471(1995)7*1;1-V"},        // supplement 6
        {C128, "031784719011995000150211231XYZ", 1, desc, "0317-8471(1995)5L.12:3;1-1"}, // after the version: ignored
        {0x104, "0317847195001", 1, desc, "0317-8471();1-3"},
        {C39, "031784719011995000150211231", 0, D, O},
        {EAN, "0317847195001", 0, D, O},
        {C128, "031784729011995000150211231", -1, desc, ""}, // ISSN check digit
        {C128, "031X84719011995000150211231", -1, desc, ""}, // a letter in the ISSN
        {C128, "", -1, desc, ""},
        {C128, "0317847", -1, desc, ""},   // ends before its check character
        {C128, "03178471", -1, desc, ""},  // missing
        {C128, "0317847190", -1, desc, ""},
        {C128, "031784718011995000150211231", -1, desc, ""}, // ninth digit not 9
        {C128, "03178471901199", -1, desc, ""},               // chronology too short
        {C128, "0317847190119954401501", -1, desc, ""},       // descriptor 4401
        {C128, "0317847190119950000501", -1, desc, ""},       // descriptor 0
        {C128, "031784719011995000150151ABCDE1", -1, desc, ""}, // location code 15
        {C128, "031784719011995000150211232", -1, desc, ""},  // version 2
        {C128, "03178471901199500015", -1, desc, ""},         // no version
        {C128, "0317847190119950001540", -1, desc, ""},       // supplement 4 without its characters
        {C128, "0317847190119950001502112", -1, desc, ""},    // title cut short
        {C128, "031784719xx1995", -1, desc, ""},              // chronology code not a number
    };
}

// By the EAN-13 weights 1 and 3, 978000000000 sums to 9 + 21 + 8 = 38, so its check digit is 2 and
// the case ending in 3 fails. For the ISSN, 0000006 sums to 12, remainder 1, so its check
// character is X.
std::vector<Case> isbn()
{
    const std::string b = "ISBN-13", s = "ISSN";
    return {
        {EAN, "9780000000002", 1, b, "978-0-00-000000-2"},
        {EAN, "9780000000002 51995", 1, b, "978-0-00-000000-2 US$19.95"},
        {EAN, "9780000000002 59999", 1, b, "978-0-00-000000-2 >US$99.99"},
        {EAN, "9780000000002 50000", -1, b, "978-0-00-000000-2 US$0.00"},
        {EAN, "9780000000002 90000", 1, b, "978-0-00-000000-2 90000"},
        {EAN, "9780000000002 31234", 1, b, "978-0-00-000000-2 US$312.34"},
        {EAN, "9780000000002 71234", 1, b, "978-0-00-000000-2 71234"},
        {EAN, "9780000000002 01234", -1, b, "978-0-00-000000-2 \xA3" "12.34"},
        {EAN, "9780000000002 09999", -1, b, "978-0-00-000000-2 >\xA3" "99.99"},
        {EAN, "9780000000002 61234", -1, b, "978-0-00-000000-2 Can$12.34"},
        {EAN, "9780000000002 12", -1, b, "978-0-00-000000-2 12"},
        {EAN, "9780000000002 ", -1, b, "978-0-00-000000-2 "},
        {EAN, "9780000000003", -1, b, "978-0-00-000000-3"},
        {EAN, "9791000000008", 1, b, "979-10-00-00000-8"},
        {EAN, "9786330000002", -1, b, "978-633000000-2"},     // unknown group
        {EAN, "9786110000000", -1, b, "978-611-000000-0"},    // group without ranges
        {EAN, "9791200000006", -1, b, "979-12-0000000-6"},    // registrant outside every range
        {EAN, "9780306406157", 1, b, "978-0-306-40615-7"},
        {EAN, "9783161484100", 1, b, "978-3-16-148410-0"},
        {EAN, "9770317847001", 1, s, "0317-8471 (00)"},
        {EAN, "9770317847001 12", 1, s, "0317-8471 (00) 12"},
        {EAN, "9770317847001 12345", 1, s, "0317-8471 (00) 12345"},
        {EAN, "9770317847001 123", -1, s, "0317-8471 (00) 123"},
        {EAN, "9770317847002", -1, s, "0317-8471 (00)"},
        {EAN, "9770000006005", 1, s, "0000-006X (00)"},
        {EAN, "4006381333931", 0, "", ""}, // not a book or serial: both texts emptied
        {EAN, "97a0000000002", 0, "", ""},
        {EAN, "978000000000", 0, D, O},    // fewer than 13 characters
        {C128, "9780000000002", 0, D, O},
        {0x100, "9780000000002", 1, b, "978-0-00-000000-2"},
    };
}

// Valid reads are 16 characters, output split 1, 7, 6 and 2. Reads of 15 or 17 characters fail
// with no output.
std::vector<Case> vignette()
{
    const std::string desc = "Vignette";
    return {
        {C128, "2123456200015000", 1, desc, "2 1234562 000150 00"},
        {C128, "7123456201234501", 1, desc, "7 1234562 012345 01"},
        {C128, "3123456700015000", -1, desc, "3 1234567 000150 00"},
        {C128, "2500000000015000", -1, desc, "2 5000000 000150 00"}, // key 10
        {C128, "2123456200015002", -1, desc, "2 1234562 000150 02"},
        {C128, "212345620001500", -1, desc, ""},
        {C128, "21234562000150000", -1, desc, ""},
        {C128, "", -1, desc, ""},
        {C39, "2123456200015000", 0, D, O},
        {EAN, "2123456200015000", 0, D, O},
    };
}

// Six Code 39 characters give a nine-digit number. A wrong check character reports the expected
// one, and a bad length or character is named in the output.
std::vector<Case> tiber()
{
    const std::string desc = "'Italian' Pharma code";
    return {
        {C39, "000000", 1, desc, "000000000"},
        {C39, "009CVD", 1, desc, "000307052"},
        {C39, "009CVF", -1, desc, "000307053 Error - incorrect check digit, should be 2"},
        {C39, "XTPLHZ", -1, desc, "999999999 Error - incorrect check digit, should be 2"},
        // Six characters can exceed nine digits; such values are refused.
        {C39, "XTPLJ0", -1, desc, "Error - value 1000000000 out of range"},
        {C39, "ZZZZZZ", -1, desc, "Error - value 1073741823 out of range"},
        {C39, "12345", -1, desc, "Error - invalid length 5"},
        {C39, "", -1, desc, "Error - invalid length 0"},
        {C39, "0000000", -1, desc, "Error - invalid length 7"},
        {C39, "0A0E00", -1, desc, "Error - illegal characters AE"},
        {C39, "AAB00A", -1, desc, "Error - illegal character A"},
        {C39, "00000b", -1, desc, "Error - illegal character b"},
        {C128, "000000", 0, D, O},
        {MSI, "000000", 0, D, O},
    };
}

// Six digits fail because the missing key reads as 10. A non-digit fails with an empty description
// and the host's output, and any length other than 6 or 7 is refused.
std::vector<Case> marne()
{
    return {
        {C39, "1234562", 1, "Marne - OK", "123456 - 2"},
        {C39, "1234563", -1, "Marne - Erreur", "123456 - 3"},
        {C39, "5000000", -1, "Marne - Erreur", "500000 - 0"}, // key 10 never matches
        {C39, "123456", -1, "Marne - Erreur", "123456"},
        {C39, "12345a", -1, "", O},
        {C39, "123456A", -1, "", O},
        {C39, "12345", 0, D, O},
        {C39, "12345678", 0, D, O},
        {C128, "1234562", 0, D, O},
    };
}

// Example: for 1234566, the digits in odd places from the right, 246, double to 492. Then 4 + 9 +
// 2 plus 1 + 3 + 5 is 24, so the check digit is 6.
std::vector<Case> scheldt()
{
    const std::string desc = "'Belgian' Pharma code";
    return {
        {MSI, "0000000", 1, desc, "0000-000"},
        {MSI, "1234566", 1, desc, "1234-566"},
        {MSI, "9876541", 1, desc, "9876-541"},
        {MSI, "1234567", -1, desc, "1234-567"},
        {MSI, "000A000", -1, desc, "000A-000"},
        {MSI, "123456", 0, D, O},
        {MSI, "12345678", 0, D, O},
        {C128, "0000000", 0, D, O},
    };
}

} // namespace

// Built on first call and kept; each table is named after its plugin.
const std::vector<PluginCases> &all_tables()
{
    static const std::vector<PluginCases> tables = {
        {"Rebate", rebate()}, {"Serilon", serilon()}, {"isbn", isbn()},      {"vignette", vignette()},
        {"Tiber", tiber()},   {"Marne", marne()},     {"Scheldt", scheldt()},
    };
    return tables;
}

} // namespace checkcases
