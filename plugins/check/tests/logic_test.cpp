// What the entries show beside their texts: the window contents of Serilon
// and vignette, and the messages of isbn, Marne and Scheldt.
#include "eanisbn.h"
#include "marne.h"
#include "scheldt.h"
#include "serilon_rules.h"
#include "vignette_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Lights = std::array<bool, 5>;

// The full 27-character identifier is cut into its five panels, and the result panel joins them
// again with the separators shown, the ISSN digits 03178471 becoming 0317-8471 and the chronology
// 1995 shown in parentheses.
TEST(SerilonWindow, ShowsEachPartOfAValidIdentifier)
{
    const auto d = serilon::DecodeSerilon("031784719011995000150211231");
    EXPECT_TRUE(d.success);
    EXPECT_EQ(d.view.code, "031784719011995000150211231");
    EXPECT_EQ(d.view.issn, "0317-8471");
    EXPECT_EQ(d.view.chronology, "(1995)");
    EXPECT_EQ(d.view.enumeration, "5");
    EXPECT_EQ(d.view.location, "12:3");
    EXPECT_EQ(d.view.version, "1-1");
    EXPECT_EQ(d.view.result, "0317-8471(1995)5L.12:3;1-1");
    // One light per panel. All five are lit only when every panel decoded.
    EXPECT_EQ(d.view.green, (Lights{true, true, true, true, true}));
}

// Each case names the panel that must carry its text, so one loop can check the ISSN, chronology,
// enumeration, location, version or result panel alike.
TEST(SerilonWindow, NamesThePanelOfEachFailure)
{
    const std::string missing = "Not a valid Serilon (missing information)!";
    const std::string invalid = "Not a valid Serilon (invalid character/s)!";
    struct Case {
        std::string data;
        // A pointer to the View member to compare. The loop reads it with the .* operator.
        std::string serilon::View::*panel;
        std::string text;
        std::string result;
        // Braced lights fill from the first panel, so {true} means only the ISSN light is lit and
        // every later one is off.
        Lights green;
        // Defaults to false, so only the three cases that decode to an identifier set it.
        bool success = false;
    } cases[] = {
        // Remainder 1 asks for an X.
        {"00000060", &serilon::View::issn, "ISSN check digit must be X!", "", {}},
        // Data that ends before the check character is never read beyond.
        {"0317847", &serilon::View::issn, "ISSN check digit must be 1!", "", {}},
        {"", &serilon::View::issn, "", invalid, {}},
        {"03178471", &serilon::View::issn, "0317-8471", missing, {true}},
        {"031784718", &serilon::View::result, "Standard Version Number not 1!", "Standard Version Number not 1!", {true}},
        {"03178471901199", &serilon::View::chronology, "Insufficient information!", missing, {true}},
        {"031784719000001501", &serilon::View::chronology, "None", "0317-8471()5;1-1", {true, true, true, true, true}, true},
        {"0317847195001", &serilon::View::enumeration, "None", "0317-8471();1-3", {true, true, true, true, true}, true},
        {"03178471950221", &serilon::View::enumeration, "+2", "0317-8471()+2;1-4", {true, true, true, true, true}, true},
        {"0317847190119954401501", &serilon::View::enumeration, "Not a valid Enumeration Descriptor!", "", {true, true}},
        {"03178471901199500025", &serilon::View::enumeration, "Insufficient information!", missing, {true, true}},
        {"0317847190119950001540", &serilon::View::enumeration, "Insufficient information!", missing, {true, true}},
        {"031784719011995000150151ABCDE1", &serilon::View::location, "Not a valid Location/Title Descriptor!", "",
         {true, true, true}},
        {"0317847190119950001502112", &serilon::View::location, "Insufficient information!", missing,
         {true, true, true}},
        {"031784719011995000150", &serilon::View::version, "Insufficient information!", missing,
         {true, true, true, true}},
        {"031784719011995000150211232", &serilon::View::location, "12:3", "Standard Version Number not 1!",
         {true, true, true, true}},
    };
    // The expected texts show that reading stops at the first failing panel: the panels before it
    // stay lit, and the result holds either the missing or invalid message or the failing panel's
    // own text.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        const auto d = serilon::DecodeSerilon(c.data);
        EXPECT_EQ(d.view.*c.panel, c.text);
        EXPECT_EQ(d.view.result, c.result);
        EXPECT_EQ(d.view.green, c.green);
        EXPECT_EQ(d.success, c.success);
        // The identifier handed on is the result text on success and empty otherwise, even when
        // the result panel shows an error message.
        EXPECT_EQ(d.identifier, d.success ? d.view.result : "");
    }
}

// A good decode followed by a failing one must leave no panel text or light from the first call in
// the second call's window.
TEST(SerilonWindow, EveryCallStartsFromAResetWindow)
{
    serilon::DecodeSerilon("031784719011995000150211231");
    // 0317847 has the ISSN check character 1 (see CheckCharacters), so the trailing 2 fails the
    // first panel and nothing after it is read.
    const auto d = serilon::DecodeSerilon("03178472");
    EXPECT_EQ(d.view.chronology, "");
    EXPECT_EQ(d.view.result, "");
    EXPECT_EQ(d.view.green, Lights{});
}

// Checks the size, the head and the tail of both format tables, and that the enumeration rows are
// in order.
TEST(SerilonFormats, EnumerationTableHasItsRowsInOrder)
{
    const auto &rows = serilon::enumeration_formats();
    ASSERT_EQ(rows.size(), 765u);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 5),
              (std::vector<std::string>{"10000000", "10001000", "10002000", "11000000", "11000100"}));
    EXPECT_EQ(rows.back(), "15322532");
    // Order is by numeric value via std::stoi, not by string comparison.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const std::string &a, const std::string &b) { return std::stoi(a) < std::stoi(b); }));
    EXPECT_EQ(serilon::chronology_formats().front(), "400000");
    EXPECT_EQ(serilon::chronology_formats().back(), "422422");
}

TEST(SerilonFormats, CheckCharacters)
{
    EXPECT_EQ(serilon::SiciCheckChar("A9"), '0'); // weighted sum 37
    // A lower-case letter gets the same check character as its upper-case form.
    EXPECT_EQ(serilon::SiciCheckChar("a9"), '0');
    // No characters give the character for a zero sum.
    EXPECT_EQ(serilon::SiciCheckChar(""), '0');
    EXPECT_EQ(serilon::SiciCheckChar("1"), 'Y');
    EXPECT_EQ(serilon::SiciCheckChar("4("), '#'); // 4 + 36 x 3 = 112, 112 mod 37 = 1
    // Weights 8 down to 2: only the final 6 counts, 6 x 2 = 12, 12 mod 11 = 1, 11 - 1 = 10, which
    // is written X.
    EXPECT_EQ(serilon::IssnCheckChar("0000006"), 'X');
    EXPECT_EQ(serilon::IssnCheckChar("0000000"), '0');
    // 0x8 + 3x7 + 1x6 + 7x5 + 8x4 + 4x3 + 7x2 = 120, 120 mod 11 = 10, 11 - 10 = 1.
    EXPECT_EQ(serilon::IssnCheckChar("0317847"), '1');
    // A plain digit sum: 4 + 1 + 2 + 4 + 2 + 2 = 15.
    EXPECT_EQ(serilon::DigitTotal("412422"), 15);
}

// The sixteen digits split as first digit, seven-digit CIP, six-digit price in cents and two-digit
// tariff. For example 2|1234562|000150|00 shows the price as 1.50 after the euro sign (0x80 in
// Windows-1252). The four lights follow that order.
TEST(VignetteWindow, ShowsEveryPartAndTheVerdict)
{
    using vignette::Light;
    struct Case {
        std::string data;
        std::string first, cip, price, tariff, verdict;
        std::array<Light, 4> lights;
    } cases[] = {
        {"2123456200015000", "2 - Allopathie T.P.A. 65%", "1234562", "\x80" "1.50", "00", "Correct!",
         {Light::green, Light::green, Light::green, Light::green}},
        {"4123456201234501", "4 - Allopathie T.P.A. 35%", "1234562", "\x80" "123.45", "01", "Correct!",
         {Light::green, Light::green, Light::green, Light::green}},
        {"5123456200000000", "5 - Allopathie T.P.A. 0%", "1234562", "\x80" "0.00", "00", "Correct!",
         {Light::green, Light::green, Light::green, Light::green}},
        {"6123456200015000", "6 - G.P.P. Hom\xE9opathie", "1234562", "\x80" "1.50", "00", "Correct!",
         {Light::green, Light::green, Light::green, Light::green}},
        // The first digit fails, the rest is still formatted and checked.
        {"3123456700015000", "Incorrect (doit \xEAtre 2,4,5,6 ou 7)",
         "Cl\xE9 de contr\xF4le incorrecte (devrait \xEAtre: 2)", "\x80" "1.50", "00", "Incorrect!",
         {Light::red, Light::red, Light::green, Light::green}},
        {"2500000000015000", "2 - Allopathie T.P.A. 65%", "CIP incorrect (car cl\xE9 = 10)", "\x80" "1.50", "00",
         "Incorrect!", {Light::green, Light::red, Light::green, Light::green}},
        {"21234A6212a45002", "2 - Allopathie T.P.A. 65%",
         "Cl\xE9 de contr\xF4le incorrecte (devrait \xEAtre: -2)", "\x80" "0.50", "Incorrect (doit \xEAtre 00 ou 01)",
         "Incorrect!", {Light::green, Light::red, Light::green, Light::red}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        const auto r = vignette::CheckVignette(c.data);
        EXPECT_EQ(r.view.first, c.first);
        EXPECT_EQ(r.view.cip, c.cip);
        EXPECT_EQ(r.view.price, c.price);
        EXPECT_EQ(r.view.tariff, c.tariff);
        EXPECT_EQ(r.view.verdict, c.verdict);
        // The verdict is red exactly when it is anything other than "Correct!".
        EXPECT_EQ(r.view.verdict_red, c.verdict != "Correct!");
        EXPECT_EQ(r.view.lights, c.lights);
        // The code panel shows the same text the plug-in returns as its output.
        EXPECT_EQ(r.view.code, r.output);
    }
}

// Fifteen digits instead of sixteen: only the data and the length message are shown.
TEST(VignetteWindow, WrongLengthShowsTheDataAndNoParts)
{
    const auto r = vignette::CheckVignette("212345620001500");
    EXPECT_EQ(r.view.code, "212345620001500");
    EXPECT_EQ(r.view.verdict, "Le code doit faire 16 chiffres!");
    EXPECT_TRUE(r.view.verdict_red);
    EXPECT_EQ(r.view.first, "");
    // No part was checked, so every light keeps its value-initialised state.
    EXPECT_EQ(r.view.lights, (std::array<vignette::Light, 4>{}));
    EXPECT_FALSE(r.success);
}

// The message lists the ISBN-10 form, a blank line and the area with its members, then one line
// per finding. A 979 number has no ISBN-10 line, and an ISSN (977) has neither an ISBN-10 nor an
// area line, so its message holds only its findings.
TEST(IsbnMessage, ListsEveryFindingLineByLine)
{
    const std::string english =
        "Area name: English language\nMembers: Australia, English-speaking Canada, Gibraltar, Ireland, "
        "New Zealand, Puerto Rico, South Africa, Swaziland, UK, USA, Zimbabwe";
    struct Case {
        std::string data;
        std::string message;
    } cases[] = {
        {"9780000000002", "ISBN-10: 0-00-000000-0\n\n" + english},
        {"9780306406157", "ISBN-10: 0-306-40615-2\n\n" + english},
        {"9780000000002 12", "ISBN-10: 0-00-000000-0\n\n" + english + "\nInvalid addon length: 2"},
        {"9780000000002 50000", "ISBN-10: 0-00-000000-0\n\n" + english + "\nPrice is zero!"},
        {"9780000000002 01234", "ISBN-10: 0-00-000000-0\n\n" + english + "\nObsolete price prefix: 0"},
        {"9780000000002 60000", "ISBN-10: 0-00-000000-0\n\n" + english + "\nPrice is zero!\nObsolete price prefix: 6"},
        {"9780000000003", "ISBN-10: 0-00-000000-0\n\n" + english + "\nIncorrect check digit 3 (should be 2)!"},
        {"9791000000008", "Area name: France"},
        {"9786330000002", "Unknown area prefix!\nISBN-10: 633000000-X\n"},
        {"9786110000000", "No publisher ranges defined for this area prefix!\nISBN-10: 611-000000-0\n\nArea name: Thailand"},
        {"9791200000006", "Publisher not in defined range!\n\nArea name: Italy"},
        {"9789990400000", "ISBN-10: 99904-0-000-8\n\nArea name: Cura\xE7" "ao\nIncorrect check digit 0 (should be 7)!"},
        {"9770317847001", ""},
        {"9770317847001 123", "Invalid addon length: 3"},
        {"9770317847002", "\nIncorrect check digit 2 (should be 1)!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        // Only the message is compared here. The output and result are covered by the case tables.
        EXPECT_EQ(isbn::check(0, c.data).message, c.message);
    }
}

TEST(IsbnMessage, HasNoLengthLimit)
{
    // A long add-on is reported whole and copied into the output as it stands.
    const std::string addon(400, '7');
    // For 978000000000, the EAN sum is 9 + 7x3 + 8 = 38, so the check digit is 2.
    const auto r = isbn::check(0, "9780000000002 " + addon);
    EXPECT_NE(r.message.find("Invalid addon length: 400"), std::string::npos);
    // The hyphenated ISBN-13 is followed by a blank and the add-on, all 400 digits.
    EXPECT_EQ(*r.answer.output, "978-0-00-000000-2 " + addon);
}

TEST(MarneMessage, NamesTheKeyReadAndTheKeyComputed)
{
    // The key read from the seventh digit is shown after the six digits. When it differs, the
    // computed key follows in parentheses.
    EXPECT_EQ(marne::check(1, "1234562").message, "Marne :123456 - 2. Chiffre de Contr\xF4le 2");
    EXPECT_EQ(marne::check(1, "1234563").message, "Marne :123456 - 3. Chiffre de Contr\xF4le 3 (pas 2)");
    EXPECT_EQ(marne::check(1, "123456").message, "Marne :123456. Chiffre de Contr\xF4le 10");
    EXPECT_EQ(marne::check(1, "12345a").message, ""); // refused unread: no message box
}

TEST(ScheldtMessage, TellsTheCodeAndItsFindings)
{
    // The code is shown split after its fourth character, whatever the finding.
    EXPECT_EQ(scheldt::check(6, "0000000").message, "0000-000: OK!");
    // Luhn-style sum: doubling 6, 4 and 2 gives 12 -> 3, 8 and 4, plus 1 + 3 + 5, so the total is
    // 24 and the expected digit is 10 - 4 = 6.
    EXPECT_EQ(scheldt::check(6, "1234567").message, "1234-567: Check digit error: read 7, expected 6.");
    EXPECT_EQ(scheldt::check(6, "000A000").message, "000A-000: Illegal character: A. ");
    // Only the first illegal character is named, even though C is illegal too.
    EXPECT_EQ(scheldt::check(6, "00B0C00").message, "00B0-C00: Illegal character: B. ");
    EXPECT_EQ(scheldt::MsiMod10("000000", 6), 0);
    EXPECT_EQ(scheldt::MsiMod10("79", 2), 4); // 9 doubled is 18: 1 + 8 + 7 = 16
}

} // namespace
