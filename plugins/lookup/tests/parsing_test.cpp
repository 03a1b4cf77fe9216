// The lookup key of decoded data: framing, escapes and each symbology's rules.
#include "FormatOptions.h"
#include "IniFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// One-byte marker that the GS1-128 cases put in front of each element; RemoveF1 strips it from a
// key kept whole, and without that option it stays in the key.
const std::string F(1, '\x80');

// Format first cuts LTrunc and RTrunc characters off the ends, then fits what is left to FixedL
// when FixLen is set, then adds Prefix and Suffix outside that length. FixLen 1 keeps the left
// part or pads on the right ("1234" to "123400", "123456789" to "123456"), and FixLen 2 keeps the
// right part or pads on the left ("001234", "456789"). Cuts that use up the text leave only
// padding ("abc" to "****").
TEST(FormatOptions, CutsPadsAndFramesTheKey)
{
    struct Case {
        int fixLen, fixedL, lTrunc, rTrunc;
        const char *prefix, *suffix;
        char pad;
        std::string text, key;
    };
    const Case cases[] = {
        {0, 0, 0, 0, "", "", ' ', "5012345678900", "5012345678900"},
        {0, 0, 1, 1, "", "", ' ', "5012345678900", "01234567890"},
        {0, 0, 0, 0, "P-", "-S", ' ', "123", "P-123-S"},
        {1, 6, 0, 0, "", "", '0', "1234", "123400"},
        {2, 6, 0, 0, "", "", '0', "1234", "001234"},
        {1, 6, 0, 0, "<", ">", '0', "123456789", "<123456>"},
        {2, 6, 0, 0, "", "", '0', "123456789", "456789"},
        // Cuts longer than the text leave an empty core: pad alone.
        {1, 4, 5, 5, "", "", '*', "abc", "****"},
        {0, 0, 5, 5, "x", "", ' ', "abc", "x"},
    };
    for (const Case &c : cases) {
        // A fresh TFormatOptions for each case, so any field the case does not set keeps its
        // default, and the default leaves the options enabled.
        TFormatOptions o;
        o.FixLen = c.fixLen;
        o.FixedL = c.fixedL;
        o.LTrunc = c.lTrunc;
        o.RTrunc = c.rTrunc;
        o.Prefix = c.prefix;
        o.Suffix = c.suffix;
        o.PadChar = c.pad;
        EXPECT_EQ(o.Format(c.text), c.key) << c.text << " fix " << c.fixLen;
    }
    TFormatOptions off;
    // Disabled options give an empty key, not the text unchanged.
    off.Enabled = false;
    EXPECT_EQ(off.Format("123"), "");
}

TEST(FormatOptions, EscapeNotation)
{
    // Tab, CR, LF, quote and backslash become two-character escapes, and other control bytes, 0x7F
    // among them, become \x with two upper-case hex digits. Bytes from 0x80 up pass through
    // unchanged.
    EXPECT_EQ(EscapeText("a\tb\rc\x1d"), "a\\tb\\rc\\x1D");
    EXPECT_EQ(EscapeText("\"\\\n\x7f\x80\xe9"), "\\\"\\\\\\n\\x7F\x80\xe9");
    // UnescapeText reads hex digits in either case, and a backslash before any other character
    // keeps just that character ("\q" gives "q").
    const std::pair<std::string, std::string> unescapes[] = {
        {"\\x1d\\x1D", "\x1d\x1d"},
        {"a\\n\\r\\t", "a\n\r\t"},
        {"\\q\\\\\\\"", "q\\\""},
        // Two characters that are no hexadecimal number give nothing.
        {"a\\xZZb", "ab"},
        // "\x" with fewer than two characters after it ends the text.
        {"ab\\x1", "ab"},
        {"ab\\", "ab"},
    };
    for (const auto &[text, expected] : unescapes)
        EXPECT_EQ(UnescapeText(text), expected) << text;
    // Every byte survives a round trip.
    std::string all;
    // All 256 byte values, so the round trip covers control bytes, ASCII and high bytes alike.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(UnescapeText(EscapeText(all)), all);
}

// Each case gives a name, a change to the default options, a symbology, the decoded data and the
// expected key. An empty key means the data is refused. UPC data comes out as 13 digits by default
// and as 12 with Expand off ("0036000291452" to "036000291452").
TEST(ParsingOptions, EachSymbologysRules)
{
    struct Case {
        const char *name;
        void (*set)(TParsingOptions &);
        int symbology;
        std::string data, key;
    };
    const auto none = [](TParsingOptions &) {};
    const Case cases[] = {
        {"ean13", none, symEAN, "5012345678900", "5012345678900"},
        {"ean13 off", [](TParsingOptions &p) { p.EAN13 = false; }, symEAN, "5012345678900", ""},
        {"ean8", none, symEAN, "96385074", "96385074"},
        {"ean8 off", [](TParsingOptions &p) { p.EAN8 = false; }, symEAN, "96385074", ""},
        {"upc as ean13", none, symEAN, "0036000291452", "0036000291452"},
        {"upc as 12", [](TParsingOptions &p) { p.Expand = false; }, symEAN, "0036000291452", "036000291452"},
        {"upc off", [](TParsingOptions &p) { p.UPC = false; }, symEAN, "0036000291452", ""},
        {"upc 2-digit addon",
         [](TParsingOptions &p) {
             // With Addons 1 a two-digit add-on after the space is kept, and data with no add-on
             // is refused. Addons 2 takes only five-digit add-ons.
             p.Expand = false;
             p.Addons = 1;
         },
         symEAN, "0036000291452 12", "036000291452 12"},
        {"upc addon ignored",
         [](TParsingOptions &p) {
             p.Expand = false;
             // Addons 0 drops the add-on and keeps the main number alone.
             p.Addons = 0;
         },
         symEAN, "0036000291452 12", "036000291452"},
        {"2-digit only, no addon", [](TParsingOptions &p) { p.Addons = 1; }, symEAN, "5012345678900", ""},
        {"5-digit only, 2-digit addon", [](TParsingOptions &p) { p.Addons = 2; }, symEAN, "5012345678900 12", ""},
        {"5-digit only", [](TParsingOptions &p) { p.Addons = 2; }, symEAN, "5012345678900 12345",
         "5012345678900 12345"},
        {"other length", none, symEAN, "123456", "123456"},
        {"other off", [](TParsingOptions &p) { p.OtherEAN = false; }, symEAN, "123456", ""},
        {"gs1-128 gtin search", none, symC128, F + "10AB" + F + "0109501101530003", "09501101530003"},
        {"gs1-128 gtin at start 2",
         [](TParsingOptions &p) {
             // With the search off, the GTIN is read at the place GTINStart sets instead of being
             // looked for. By default the search finds the "01" element even behind another one
             // ("10AB"), and data without it gives an empty key.
             p.GTINSearch = false;
             p.GTINStart = 2;
         },
         symC128,
         F
             + "0109501101530003"
               "10AB",
         "09501101530003"},
        {"gs1-128 whole, F1 removed",
         [](TParsingOptions &p) {
             // ExtractGTIN off keeps the whole data, and RemoveF1 decides whether the marker byte
             // stays in it.
             p.ExtractGTIN = false;
             p.RemoveF1 = true;
         },
         symC128, F + "10AB", "10AB"},
        {"gs1-128 whole with F1", [](TParsingOptions &p) { p.ExtractGTIN = false; }, symC128, F + "10AB", F + "10AB"},
        {"gs1-128 off", [](TParsingOptions &p) { p.EAN128 = false; }, symC128, F + "0109501101530003", ""},
        {"gs1-128 without gtin", none, symC128, F + "10AB", ""},
        {"code 128", none, symC128, "AB%_1", "AB%_1"},
        {"code 128 off", [](TParsingOptions &p) { p.OtherC128 = false; }, symC128, "AB%_1", ""},
        {"code 128 short", [](TParsingOptions &p) { p.OtherC128 = false; }, symC128, "A", ""},
        {"databar-14", none, symRSS, "09501101530003", "09501101530003"},
        {"databar-14 off", [](TParsingOptions &p) { p.Databar14Limited = false; }, symRSS, "09501101530003", ""},
        {"databar expanded gtin", none, symRSS,
         "0109501101530003"
         "3103000123",
         "09501101530003"},
        {"databar expanded whole", [](TParsingOptions &p) { p.DatabarExtractGTIN = false; }, symRSS,
         "0109501101530003"
         "3103000123",
         "0109501101530003"
         "3103000123"},
        {"databar expanded off", [](TParsingOptions &p) { p.DatabarExpanded = false; }, symRSS,
         "0109501101530003"
         "3103000123",
         ""},
        {"code 39 framed", [](TParsingOptions &p) { p.Symbology[symC39].Prefix = "C-"; }, symC39, "ABC", "C-ABC"},
        {"msi disabled", [](TParsingOptions &p) { p.Symbology[symMSI].Enabled = false; }, symMSI, "1234566", ""},
        {"pdf417 never", none, 8, "ABC", ""},
    };
    for (const Case &c : cases) {
        // Fresh options per case, so no case's change carries over into the next.
        TParsingOptions p;
        c.set(p);
        EXPECT_EQ(p.ParseData(c.data, c.symbology), c.key) << c.name;
    }
}

TEST(ParsingOptions, SavedAndLoadedWithEscapesAndDefaults)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("lookup.ini")));
    // Loading from a settings file that has no parsing sections leaves every default in place.
    TParsingOptions defaults;
    defaults.Load(ini);
    EXPECT_TRUE(defaults.Symbology[symC93].Enabled);
    EXPECT_EQ(defaults.Addons, 3);
    EXPECT_EQ(defaults.Symbology[symEAN].PadChar, ' ');

    TParsingOptions p;
    p.Symbology[symC128].Prefix = "\x1d\"\\tab\t";
    p.Symbology[symC128].PadChar = '\t';
    p.Symbology[symITF].FixLen = 2;
    p.Symbology[symITF].FixedL = 9;
    p.Symbology[symMSI].Enabled = false;
    p.Addons = 1;
    p.GTINStart = 3;
    p.RemoveF1 = true;
    p.DatabarExpanded = false;
    p.Save(ini);
    // The prefix is stored in escape notation, so its control bytes, quote and backslash survive
    // the settings file.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Parsing.C128"), QStringLiteral("Prefix"), QString()),
              QStringLiteral("\\x1D\\\"\\\\tab\\t"));
    TParsingOptions back;
    // A new TIniFile on the same file name reads back what Save wrote to disk.
    back.Load(TIniFile(ini.FileName()));
    EXPECT_EQ(back.Symbology[symC128].Prefix, p.Symbology[symC128].Prefix);
    EXPECT_EQ(back.Symbology[symC128].PadChar, '\t');
    EXPECT_EQ(back.Symbology[symITF].FixLen, 2);
    EXPECT_EQ(back.Symbology[symITF].FixedL, 9);
    EXPECT_FALSE(back.Symbology[symMSI].Enabled);
    EXPECT_EQ(back.Addons, 1);
    EXPECT_EQ(back.GTINStart, 3);
    EXPECT_TRUE(back.RemoveF1);
    EXPECT_FALSE(back.DatabarExpanded);

    // A prefix typed longer than 16 characters is kept as its first 16.
    ini.WriteString(QStringLiteral("Parsing.EAN"), QStringLiteral("Prefix"), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    // Load keeps only the first 16 characters of a longer prefix.
    back.Load(ini);
    EXPECT_EQ(back.Symbology[symEAN].Prefix, "ABCDEFGHIJKLMNOP");

    // Erase removes the parsing sections from the settings file.
    TParsingOptions::Erase(ini);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Parsing.C128")));
}

}  // namespace
