// Turning decoded data into the lookup key: per symbology the symbol is
// accepted or rejected by type (EAN-8, EAN-13, UPC, add-ons, GS1-128, GS1
// DataBar), the GTIN can be taken from GS1 data, and the text is cut,
// padded and framed by that symbology's TFormatOptions. Texts are 8-bit
// (Windows-1252) bytes as the plug-in receives them.
#pragma once

#include <array>
#include <string>
#include <string_view>

class TIniFile;
class QString;

// Control characters, quotes and backslashes in the notation that the
// settings file and the sample display use: \t \n \r \" \\ and \xHH.
std::string EscapeText(std::string_view text);
std::string UnescapeText(std::string_view text);

struct TFormatOptions {
    bool Enabled = true;
    int FixLen = 0;      // 0 off, 1 leftmost, 2 rightmost
    std::string Prefix;  // at most 16 characters
    char PadChar = ' ';
    std::string Suffix;  // at most 16 characters
    int LTrunc = 0;
    int FixedL = 0;
    int RTrunc = 0;

    std::string Format(std::string_view text) const;
    void SaveToIni(TIniFile &ini, const QString &section) const;
    void LoadFromIni(const TIniFile &ini, const QString &section, bool enabledDefault = true);
};

// Symbologies as the plug-in interface numbers them.
enum LookupSymbology { symEAN = 0, symC39, symITF, symCBAR, symC128, symRSS, symMSI, symC93, symCount };

struct TParsingOptions {
    std::array<TFormatOptions, symCount> Symbology;
    // EAN/UPC
    int Addons = 3;  // 0 ignore, 1 2-digit only, 2 5-digit only, 3 accept all
    bool EAN13 = true, EAN8 = true, UPC = true, Expand = true, OtherEAN = true;
    // Code 128
    bool EAN128 = true, RemoveF1 = false, ExtractGTIN = true;
    int GTINStart = 0;
    bool GTINSearch = true, OtherC128 = true;
    // GS1 DataBar
    bool Databar14Limited = true, DatabarExpanded = true, DatabarExtractGTIN = true;

    // The lookup key of decoded data; empty when that symbology's lookup is
    // off or its rules reject the symbol.
    std::string ParseData(std::string_view data, int symbology) const;

    void Load(const TIniFile &ini);
    void Save(TIniFile &ini) const;
    // Erases the eight parsing sections.
    static void Erase(TIniFile &ini);
    static QString SectionName(int symbology);
};
