// Turning decoded data into the lookup key: per symbology the symbol is
// accepted or rejected by type (EAN-8, EAN-13, UPC, add-ons, GS1-128, GS1
// DataBar), the GTIN can be taken from GS1 data, and the text is cut,
// padded and framed by that symbology's TFormatOptions. Texts are 8-bit
// (Windows-1252) bytes as the plug-in receives them.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

class TBoundedSettings;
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

    // The truncations and the fixed length the settings window allows.
    static constexpr int kLengthMax = 48;

    std::string Format(std::string_view text) const;
    void SaveToIni(TIniFile &ini, const QString &section) const;
    // A value outside what the settings window allows is refused (the
    // default stands) and said in the reader's refusals.
    void LoadFromIni(TBoundedSettings &ini, const QString &section, bool enabledDefault = true);
    // The same, the refusals unsaid (a file of the operator's own window).
    void LoadFromIni(const TIniFile &ini, const QString &section, bool enabledDefault = true);
};

// The lookup's result formats ([Returns] FormatFound and FormatNotFound)
// take seven texts: %0 the database, %1 the table, %2 the lookup field, %3
// the key, %4 the result fields' names, %5 the duplicate count, %6 the
// values. Their result is bounded: a host takes at most kResultMax
// characters, and a format whose result would be longer is refused as soon
// as it would pass that, whatever widths and how many items it asks for.
constexpr size_t kResultMax = 32767;
// What a settings window's edit box holds: a longer format is refused unread.
constexpr size_t kResultFormatMax = 32767;

// A format refused, or one the formatting cannot apply; what() is the
// reason, which the lookup answers in its output.
class EResultFormat : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using ResultTexts = std::array<std::string, 7>;
// Throws EResultFormat.
std::string ApplyResultFormat(const std::string &format, const ResultTexts &texts);
// Why the format cannot be applied whatever the texts (tried with empty
// ones); empty when it can.
std::string ResultFormatProblem(const std::string &format);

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

    void Load(TBoundedSettings &ini);
    void Load(const TIniFile &ini);
    void Save(TIniFile &ini) const;
    // Erases the eight parsing sections.
    static void Erase(TIniFile &ini);
    static QString SectionName(int symbology);
};
