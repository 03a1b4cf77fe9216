/*
 * Formats and parses scanned keys per symbology and keeps these options in an INI file; it also
 * fills the lookup's result format. EscapeText and UnescapeText let any byte sit in an INI value.
 * TFormatOptions::Format trims, pads and frames a key. TParsingOptions::ParseData decides, per
 * symbology, whether a scan gives a key and which part of it, then hands that part to the
 * symbology's Format. Loading goes through TBoundedSettings so each integer is kept in a range,
 * and ApplyResultFormat turns formatting errors into EResultFormat messages, which
 * ResultFormatProblem returns as text.
 */
#include "FormatOptions.h"

#include "AIutils.h"
#include "IniFiles.h"
#include "SettingsBounds.h"
#include "TextFormat.h"
#include "Win1252.h"

#include <algorithm>
#include <charconv>

namespace {

// Prefix and suffix read from the file are cut to 16 bytes.
constexpr size_t kFrameMax = 16;

// A missing key reads as an empty byte array and so gives an empty string.
std::string ReadText(TBoundedSettings &ini, const QString &section, const char *key)
{
    const QByteArray raw = ini.Raw(section, QString::fromLatin1(key), QByteArray());
    return UnescapeText(std::string_view(raw.constData(), static_cast<size_t>(raw.size())));
}

// Written raw so the escapes reach the file exactly as produced.
void WriteText(TIniFile &ini, const QString &section, const char *key, const std::string &value)
{
    const std::string escaped = EscapeText(value);
    ini.WriteRaw(section, QString::fromLatin1(key), QByteArray(escaped.data(), static_cast<qsizetype>(escaped.size())));
}

}  // namespace

// Tab, LF and CR become \t, \n and \r; quote and backslash are escaped; other control bytes and
// 127 become \x with two upper-case hex digits, so byte 1 gives "\x01". Bytes from 128 up pass
// unchanged, and UnescapeText reverses each form.
std::string EscapeText(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case 9: out += "\\t"; break;
        case 10: out += "\\n"; break;
        case 13: out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 32 || c == 127) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else
                out += ch;
        }
    }
    return out;
}

std::string UnescapeText(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 >= text.size())
            break;  // a backslash at the end is dropped
        const char e = text[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        // Two characters must follow the x: "\x41" gives the byte 65, while "\x4" at the end stops
        // the text. If those two are not hex digits, both are skipped and nothing is added.
        case 'x': {
            if (i + 2 >= text.size())
                return out;  // "\x" without two characters ends the text
            unsigned value = 0;
            const char *from = text.data() + i + 1;
            const auto [end, error] = std::from_chars(from, from + 2, value, 16);
            if (error == std::errc() && end == from + 2)
                out += static_cast<char>(value);
            i += 2;
            break;
        }
        default: out += e;
        }
    }
    return out;
}

// Example: "ABCDEFG" with LTrunc 1 and RTrunc 2 gives the core "BCDE" (n = 4). With FixedL 6 and
// pad '0', FixLen 1 gives "BCDE00" and FixLen 2 gives "00BCDE". With FixedL 3, FixLen 2 keeps
// "CDE" and FixLen 1 keeps "BCD". A disabled symbology gives an empty key.
std::string TFormatOptions::Format(std::string_view text) const
{
    if (!Enabled)
        return {};
    // Negative truncations count as 0; when the truncations reach the length, n is 0 and the core
    // is empty without calling substr.
    const long length = static_cast<long>(text.size());
    const long left = std::max(LTrunc, 0), right = std::max(RTrunc, 0);
    const long n = std::max(0L, length - left - right);
    std::string core =
        n > 0 ? std::string(text.substr(static_cast<size_t>(left), static_cast<size_t>(n))) : std::string();
    if (FixLen == 0)
        return Prefix + core + Suffix;
    // Bounded whatever set it: a fixed length pads every key to it.
    const long fixed = std::clamp(FixedL, 0, kLengthMax);
    if (n > fixed) {
        core = FixLen == 2 ? core.substr(static_cast<size_t>(n - fixed)) : core.substr(0, static_cast<size_t>(fixed));
        return Prefix + core + Suffix;
    }
    const std::string pad(static_cast<size_t>(fixed - n), PadChar);
    return FixLen == 2 ? Prefix + pad + core + Suffix : Prefix + core + pad + Suffix;
}

// PadChar is written as a one-character escaped text, so a control character used as the pad
// survives the file.
void TFormatOptions::SaveToIni(TIniFile &ini, const QString &section) const
{
    ini.WriteBool(section, QStringLiteral("Enabled"), Enabled);
    ini.WriteInteger(section, QStringLiteral("FixLen"), FixLen);
    WriteText(ini, section, "Prefix", Prefix);
    WriteText(ini, section, "PadChar", std::string(1, PadChar));
    WriteText(ini, section, "Suffix", Suffix);
    ini.WriteInteger(section, QStringLiteral("LTrunc"), LTrunc);
    ini.WriteInteger(section, QStringLiteral("FixedL"), FixedL);
    ini.WriteInteger(section, QStringLiteral("RTrunc"), RTrunc);
}

// An empty or missing pad reads as a space. FixLen is kept to 0..2, and the lengths to
// 0..kLengthMax, with 0 as the default.
void TFormatOptions::LoadFromIni(TBoundedSettings &ini, const QString &section, bool enabledDefault)
{
    Enabled = ini.Flag(section, QStringLiteral("Enabled"), enabledDefault);
    FixLen = ini.Integer(section, QStringLiteral("FixLen"), 0, 0, 2);
    Prefix = ReadText(ini, section, "Prefix").substr(0, kFrameMax);
    const std::string pad = ReadText(ini, section, "PadChar");
    PadChar = pad.empty() ? ' ' : pad[0];
    Suffix = ReadText(ini, section, "Suffix").substr(0, kFrameMax);
    LTrunc = ini.Integer(section, QStringLiteral("LTrunc"), 0, 0, kLengthMax);
    FixedL = ini.Integer(section, QStringLiteral("FixedL"), 0, 0, kLengthMax);
    RTrunc = ini.Integer(section, QStringLiteral("RTrunc"), 0, 0, kLengthMax);
}

void TFormatOptions::LoadFromIni(const TIniFile &ini, const QString &section, bool enabledDefault)
{
    TBoundedSettings bounded(ini);
    LoadFromIni(bounded, section, enabledDefault);
}

// The names are indexed by symbology number with no range check, so callers pass 0 to symCount -
// 1; 0 gives "Parsing.EAN".
QString TParsingOptions::SectionName(int symbology)
{
    static const char *const names[symCount] = {"EAN", "C39", "ITF", "CBAR", "C128", "RSS", "MSI", "C93"};
    return QStringLiteral("Parsing.") + QString::fromLatin1(names[symbology]);
}

// An empty result means the scan gives no key. For EAN, the part before the first blank is checked
// by length: 8 needs EAN8, 13 with a leading '0' needs UPC and loses that zero unless Expand is
// set, other 13-digit codes need EAN13, and any other length needs OtherEAN.
std::string TParsingOptions::ParseData(std::string_view data, int symbology) const
{
    if (symbology < 0 || symbology >= symCount)
        return {};
    std::string key(data);
    if (symbology == symEAN) {
        const size_t blank = key.find(' ');
        const std::string main = key.substr(0, blank);
        const bool hasAddon = blank != std::string::npos;
        const std::string addon = hasAddon ? key.substr(blank + 1) : std::string();
        if (main.size() == 8) {
            if (!EAN8)
                return {};
        } else if (main.size() == 13 && main[0] == '0') {
            if (!UPC)
                return {};
            if (!Expand)
                key.erase(0, 1);
        } else if (main.size() == 13) {
            if (!EAN13)
                return {};
        } else if (!OtherEAN)
            return {};
        // Searched again in key, because dropping the UPC zero moves the blank. Addons 0 strips
        // the add-on, 1 demands a 2-character one, 2 a 5-character one, and 3 keeps whatever is
        // there.
        const size_t keyBlank = key.find(' ');
        switch (Addons) {
        case 0:
            if (keyBlank != std::string::npos)
                key.erase(keyBlank);
            break;
        case 1:
        case 2:
            if (!hasAddon || addon.size() != (Addons == 1 ? 2u : 5u))
                return {};
            break;
        default: break;
        }
    } else if (symbology == symC128) {
        if (data.size() < 2) {
            if (!OtherC128)
                return {};
        } else if (data[0] == kFNC1) {
            if (!EAN128)
                return {};
            if (RemoveF1)
                key.erase(0, 1);
            if (ExtractGTIN) {
                if (GTINSearch)
                    key = FindGTIN(data);
                else {
                    // Counted in the data with its FNC1, from "GTIN Start" + 2.
                    const size_t from = static_cast<size_t>(std::max(GTINStart, 0)) + 1;
                    // The start is taken from data, not key, so RemoveF1 does not shift it; a
                    // start past the end gives an empty key, and a short tail gives fewer than 14
                    // characters.
                    key = from < data.size() ? std::string(data.substr(from, 14)) : std::string();
                }
            }
        } else if (!OtherC128)
            return {};
    } else if (symbology == symRSS) {
        if (data.size() == 14) {
            if (!Databar14Limited)
                return {};
        } else {
            if (!DatabarExpanded)
                return {};
            if (DatabarExtractGTIN)
                key = FindGTIN(data);
        }
    }
    // An empty key, for example when FindGTIN finds nothing, gives no key without being formatted.
    if (key.empty())
        return {};
    return Symbology[static_cast<size_t>(symbology)].Format(key);
}

// Every symbology section defaults to enabled; Addons defaults to 3 (add-on kept as scanned).
void TParsingOptions::Load(TBoundedSettings &ini)
{
    for (int s = 0; s < symCount; ++s)
        Symbology[static_cast<size_t>(s)].LoadFromIni(ini, SectionName(s), true);
    const QString ean = SectionName(symEAN), c128 = SectionName(symC128), rss = SectionName(symRSS);
    Addons = ini.Integer(ean, QStringLiteral("Addons"), 3, 0, 3);
    EAN13 = ini.Flag(ean, QStringLiteral("EAN13"), true);
    EAN8 = ini.Flag(ean, QStringLiteral("EAN8"), true);
    UPC = ini.Flag(ean, QStringLiteral("UPC"), true);
    Expand = ini.Flag(ean, QStringLiteral("Expand"), true);
    OtherEAN = ini.Flag(ean, QStringLiteral("Other"), true);
    EAN128 = ini.Flag(c128, QStringLiteral("EAN128"), true);
    RemoveF1 = ini.Flag(c128, QStringLiteral("RemoveF1"), false);
    ExtractGTIN = ini.Flag(c128, QStringLiteral("ExtractGTIN"), true);
    GTINStart = ini.Integer(c128, QStringLiteral("GTINStart"), 0, 0, TFormatOptions::kLengthMax);
    GTINSearch = ini.Flag(c128, QStringLiteral("GTINSearch"), true);
    OtherC128 = ini.Flag(c128, QStringLiteral("Other"), true);
    Databar14Limited = ini.Flag(rss, QStringLiteral("Databar14Limited"), true);
    DatabarExpanded = ini.Flag(rss, QStringLiteral("DatabarExpanded"), true);
    DatabarExtractGTIN = ini.Flag(rss, QStringLiteral("DatabarExtractGTIN"), true);
}

void TParsingOptions::Load(const TIniFile &ini)
{
    TBoundedSettings bounded(ini);
    Load(bounded);
}

// Writes the same sections and keys that Load reads, so a save followed by a load gives the same
// options.
void TParsingOptions::Save(TIniFile &ini) const
{
    for (int s = 0; s < symCount; ++s)
        Symbology[static_cast<size_t>(s)].SaveToIni(ini, SectionName(s));
    const QString ean = SectionName(symEAN), c128 = SectionName(symC128), rss = SectionName(symRSS);
    ini.WriteInteger(ean, QStringLiteral("Addons"), Addons);
    ini.WriteBool(ean, QStringLiteral("EAN13"), EAN13);
    ini.WriteBool(ean, QStringLiteral("EAN8"), EAN8);
    ini.WriteBool(ean, QStringLiteral("UPC"), UPC);
    ini.WriteBool(ean, QStringLiteral("Expand"), Expand);
    ini.WriteBool(ean, QStringLiteral("Other"), OtherEAN);
    ini.WriteBool(c128, QStringLiteral("EAN128"), EAN128);
    ini.WriteBool(c128, QStringLiteral("RemoveF1"), RemoveF1);
    ini.WriteBool(c128, QStringLiteral("ExtractGTIN"), ExtractGTIN);
    ini.WriteInteger(c128, QStringLiteral("GTINStart"), GTINStart);
    ini.WriteBool(c128, QStringLiteral("GTINSearch"), GTINSearch);
    ini.WriteBool(c128, QStringLiteral("Other"), OtherC128);
    ini.WriteBool(rss, QStringLiteral("Databar14Limited"), Databar14Limited);
    ini.WriteBool(rss, QStringLiteral("DatabarExpanded"), DatabarExpanded);
    ini.WriteBool(rss, QStringLiteral("DatabarExtractGTIN"), DatabarExtractGTIN);
}

// Removing the per-symbology sections also removes the EAN, C128 and RSS keys kept in them.
void TParsingOptions::Erase(TIniFile &ini)
{
    for (int s = 0; s < symCount; ++s)
        ini.EraseSection(SectionName(s));
}

namespace {

// A format is quoted only so far in a message: it may be kilobytes long.
std::string Shown(const std::string &format)
{
    // A 50-character format is shown as its first 40 characters followed by "...".
    constexpr size_t kShown = 40;
    return format.size() <= kShown ? format : format.substr(0, kShown) + "...";
}

}  // namespace

// The format's length is checked before any formatting. The texts and the format are converted
// from Windows-1252, formatted with the output capped at kResultMax, and converted back. Each
// EFormatError reason gets its own message, and Invalid falls through to the general one.
std::string ApplyResultFormat(const std::string &format, const ResultTexts &texts)
{
    const std::string named = "The lookup's result format \"" + Shown(format) + "\"";
    if (format.size() > kResultFormatMax)
        throw EResultFormat(named + " is refused: its " + std::to_string(format.size())
                            + " characters are more than the " + std::to_string(kResultFormatMax)
                            + " its settings window takes");
    QList<FormatArg> args;
    for (const std::string &text : texts)
        args << FormatArg(Win1252ToString(text));
    try {
        const QByteArray result = StringToWin1252(
            FormatAtMost(kResultMax, Win1252ToString(format),
                         std::span<const FormatArg>(args.constData(), static_cast<size_t>(args.size()))));
        return std::string(result.constData(), static_cast<size_t>(result.size()));
    } catch (const EFormatError &error) {
        switch (error.reason()) {
        case EFormatError::Reason::TooLong:
            throw EResultFormat(named + " is refused: its result would be longer than " + std::to_string(kResultMax)
                                + " characters, more than a host takes");
        case EFormatError::Reason::MissingArgument:
            throw EResultFormat(named
                                + " cannot be applied: it names an argument the lookup does not give (it "
                                  "gives %0 to %6)");
        case EFormatError::Reason::Invalid: break;
        }
        throw EResultFormat(named
                            + " cannot be applied: the lookup gives texts (%0 to %6), which an item takes "
                              "as \"s\" with a width and precision of at most 100000, and no \"*\" "
                              "(e.g. \"%6:s\")");
    }
}

// The format is applied to value-initialised texts, and the refusal message is returned; an empty
// string means the format is accepted. Exceptions other than EResultFormat pass through to the
// caller.
std::string ResultFormatProblem(const std::string &format)
{
    try {
        ApplyResultFormat(format, ResultTexts{});
    } catch (const EResultFormat &refused) {
        return refused.what();
    }
    return {};
}
