/*
 * Turns stored scan files into CSV. For each file the core loads the scan (tessera_load), and
 * ReadScan gathers its fixed fields from tallyman's tags, its plug-in results and the operator's
 * answers from the user-data plug-in. CSVHeader and CSVLine then lay these out in the columns the
 * settings enable. TQuarrySettings loads and saves those choices in an INI file, and
 * TFieldbookConfig reads the user-data plug-in's own INI, which says how its answers are named and
 * shown. Export runs the per-file cycle over a list and writes a new or appended CSV file;
 * MakeTemplate instead writes a tallyman template whose script gives the same columns.
 */
#include "QuarryModule.h"

#include "AppFolders.h"
#include "BoundedRead.h"
#include "CSVUtils.h"
#include "CommaText.h"
#include "IniFiles.h"
#include "SafeSave.h"
#include "SettingsTrust.h"
#include "ScanUtils.h"
#include "Tessera.h"
#include "TextFormat.h"
#include "VerifierIniKeys.h"
#include "Win1252.h"
#include "tallymanfieldbook.h"
#include "tm_tags.h"

#include <kestrel.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <vector>

// The 40 fixed columns in CSV order. Each name is also the tallyman tag read for the field
// (ReadScan then rewrites Code, Filename and Structure) and its key under [Enabled] and [Custom].
// The presets take a leading part of this list, so the order decides what each preset exports.
const std::array<const char *, kQuarryFieldCount> QuarryFieldNames = {
    "Code",           "Symbology",       "Filename",     "Date",
    "Time",           "Grade",           "SerialNumber", "Aperture",
    "Wavelength",     "NumScans",        "Gain",         "Tolerance",
    "Ratio",          "XDim",            "RMin",         "SymbolContrast",
    "MinEdgeContrast", "Modulation",     "Defects",      "Decodability",
    "Decode",         "PCS",             "PCSMin",       "RMax",
    "AbsGain",        "CDRead",          "CDCalc",       "RMinPercent",
    "SymbolContrastPercent", "MinEdgeContrastPercent", "ModulationPercent", "DefectsPercent",
    "DecodabilityPercent", "DecodePercent", "Magnification", "LightMarginOK",
    "MagnificationOK", "WorstLeftMargin", "WorstRightMargin", "Structure",
};

namespace {

// Indexes into QuarryFieldNames of the three fields that ReadScan and MakeTemplate treat apart
// from the others.
constexpr int kCode = 0, kFilename = 2, kStructure = 39;
// Room offered to the core for a file's plug-in block, in bytes.
constexpr unsigned kExtraSize = 65536;

const QString sSettings = QStringLiteral("Settings");
const QString sEnabled = QStringLiteral("Enabled");
const QString sCustom = QStringLiteral("Custom");
const QString sPluginSettings = QStringLiteral("PluginSettings");
const QString sFieldbook = QStringLiteral("Fieldbook");
const QString sFieldbookItems = QStringLiteral("FieldbookItems");
const QString sPlugins = QStringLiteral("Plugins");
const QString sAvailablePlugins = QStringLiteral("AvailablePlugins");

QString Name(int field)
{
    return QString::fromLatin1(QuarryFieldNames[static_cast<size_t>(field)]);
}

// Conversions between the core's Windows-1252 bytes and QString.
QString FromBytes(const std::string &bytes)
{
    return Win1252ToString(std::string_view(bytes));
}

std::string ToBytes(const QString &text)
{
    const QByteArray b = StringToWin1252(text);
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

} // namespace

// How many leading fields a preset enables: qpMinimal gives Code through Grade, and qpStandard
// gives Code through XDim. Any other value gives -1, which ApplyPreset takes as the custom choice.
int PresetFieldCount(int preset)
{
    switch (preset) {
    case qpMinimal: return 6;
    case qpStandard: return 14;
    case qpDetailed: return 27;
    case qpFull: return kQuarryFieldCount;
    default: return -1;
    }
}

QString DefaultPluginFormat(bool description, bool result, bool returnValue)
{
    // Each tick is a bit: description 4, result 2, return value 1. Description and result alone
    // give 6, "%0:s=%1:s", and all three give 7, with the code in brackets. No tick gives an empty
    // pattern, and so an empty column.
    const int key = (description ? 4 : 0) | (result ? 2 : 0) | (returnValue ? 1 : 0);
    switch (key) {
    case 6: return QStringLiteral("%0:s=%1:s");
    case 7: return QStringLiteral("%0:s=%1:s; (%2:s)");
    case 4: return QStringLiteral("%0:s");
    case 5: return QStringLiteral("%0:s (%2:s)");
    case 2: return QStringLiteral("%1:s");
    case 3: return QStringLiteral("%1:s (%2:s)");
    case 1: return QStringLiteral("%2:s");
    default: return QString();
    }
}

namespace {

// Walks the pattern: each "%0:s", "%1:s" or "%2:s" goes to part(index),
// every other run of text to literal(text).
void WalkPattern(const QString &pattern, const std::function<void(int)> &part,
                 const std::function<void(const QString &)> &literal)
{
    // from is where the literal text not yet passed on begins.
    qsizetype from = 0;
    // A token needs four characters, so a '%' among the last three is literal text.
    for (qsizetype i = 0; i + 3 < pattern.size(); ++i) {
        // The final 's' may be either case; anything else after '%' stays literal.
        if (pattern[i] != u'%' || pattern[i + 2] != u':' || pattern[i + 3].toLower() != u's')
            continue;
        // A non-digit gives an index outside 0..2 and stays literal, as does "%3:s".
        const int index = pattern[i + 1].unicode() - u'0';
        if (index < 0 || index > 2)
            continue;
        literal(pattern.mid(from, i - from));
        part(index);
        // Skips past the token: "%0:s=%1:s" walks as literal "", part 0, literal "=", part 1,
        // literal "".
        i += 3;
        from = i + 1;
    }
    // The tail after the last token, possibly empty, always ends the walk.
    literal(pattern.mid(from));
}

} // namespace

QString ApplyPluginPattern(const QString &pattern, const QString &description, const QString &output,
                           const QString &code)
{
    // Index 0 is the description, 1 the output and 2 the result code: "%0:s=%1:s; (%2:s)" with
    // "Width", "OK" and "0" gives "Width=OK; (0)".
    const QString *parts[3] = {&description, &output, &code};
    QString out;
    WalkPattern(pattern, [&](int index) { out += *parts[index]; }, [&](const QString &text) { out += text; });
    return out;
}

QString CSVField(const QString &cell, QChar delimiter)
{
    // Every column goes through the suite's formula rule: a code, a plug-in
    // output or an operator's answer is data, never a formula.
    const QString value = SpreadsheetSafeCell(cell);
    // Quoting is needed for any control character or space, a double quote or the delimiter: a b
    // becomes "a b", a"b becomes "a""b", and plain text stays bare.
    const bool quote = std::any_of(value.begin(), value.end(),
                                   [&](QChar c) { return c.unicode() <= u' ' || c == u'"' || c == delimiter; });
    if (!quote)
        return value;
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    return out + u'"';
}

// Fields joined by the delimiter, each quoted as CSVField decides; an empty list gives an empty
// line.
QString CSVJoin(const QStringList &values, QChar delimiter)
{
    QString line;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += delimiter;
        line += CSVField(values[i], delimiter);
    }
    return line;
}

// ---------------------------------------------------------------- settings

TQuarrySettings::TQuarrySettings()
{
    // The first 14 fields, as many as qpStandard enables, start on in both the enabled and the
    // custom choice.
    for (int i = 0; i < kQuarryFieldCount; ++i)
        Enabled[static_cast<size_t>(i)] = Custom[static_cast<size_t>(i)] = i < 14;
    PluginFormat = DefaultPluginFormat(true, true, true);
}

bool UsableDelimiter(const QString &delimiter)
{
    // A quote, a line break or NUL in the delimiter would clash with CSVField's quoting or with
    // the line ends. An empty delimiter is not refused here.
    return !delimiter.contains(u'"') && !delimiter.contains(u'\r') && !delimiter.contains(u'\n')
           && !delimiter.contains(QChar(0));
}

QString RefusedDelimiterText()
{
    return QStringLiteral("The delimiter cannot be a double quote, a line break or NUL: \",\" is used instead.");
}

QStringList TQuarrySettings::Load(const QString &iniFile, const QString &userFolder)
{
    // Every setting falls back to its default when its key is missing. The returned texts (the
    // file's read error, a refused delimiter) are for the caller to show, and the settings are
    // filled in either way.
    QStringList messages;
    const TIniFile ini(iniFile);
    if (!ini.ReadError().isEmpty())
        messages.append(ini.ReadError());
    // Out-of-range numbers are clamped: a Presets of 7 becomes 4, and -2 becomes 0.
    Presets = std::clamp(ini.ReadInteger(sSettings, QStringLiteral("Presets"), qpStandard), 0, 4);
    StoreDataPath = ini.ReadBool(sSettings, QStringLiteral("StoreDataPath"), true);
    UseFieldNames = ini.ReadBool(sSettings, QStringLiteral("UseFieldNames"), true);
    AllowDupFiles = ini.ReadBool(sSettings, QStringLiteral("AllowDupFiles"), true);
    CodePrefix = ini.ReadString(sSettings, QStringLiteral("CodePrefix"), QStringLiteral(":"));
    // The default list file lies in the user folder passed in.
    FileNameList = ini.ReadString(sSettings, QStringLiteral("FileNameList"), userFolder + QStringLiteral("Quarry.txt"));
    Delimiter = ini.ReadString(sSettings, QStringLiteral("Delimiter"), QStringLiteral(","));
    if (!UsableDelimiter(Delimiter)) {
        Delimiter = QStringLiteral(",");
        messages.append(RefusedDelimiterText());
    }
    TemplateLineBreaks = ini.ReadBool(sSettings, QStringLiteral("TemplateLineBreaks"), true);
    for (int i = 0; i < kQuarryFieldCount; ++i) {
        Enabled[static_cast<size_t>(i)] = ini.ReadBool(sEnabled, Name(i), i < 14);
        Custom[static_cast<size_t>(i)] = ini.ReadBool(sCustom, Name(i), i < 14);
    }
    PluginDescription = ini.ReadBool(sPluginSettings, QStringLiteral("Description"), true);
    PluginResult = ini.ReadBool(sPluginSettings, QStringLiteral("Result"), true);
    PluginReturnValue = ini.ReadBool(sPluginSettings, QStringLiteral("ReturnValue"), true);
    // A stored Format wins over the ticks; only without one is the pattern derived from them.
    PluginFormat = ini.ReadString(sPluginSettings, QStringLiteral("Format"),
                                  DefaultPluginFormat(PluginDescription, PluginResult, PluginReturnValue));
    NotPresent = ini.ReadString(sPluginSettings, QStringLiteral("NotPresent"), QString());
    FieldbookName = ini.ReadString(sFieldbook, QStringLiteral("Name"), QStringLiteral("Fieldbook"));
    ColumnHeadings = std::clamp(ini.ReadInteger(sFieldbook, QStringLiteral("ColumnHeadings"), 0), 0, 1);
    FieldbookScript = std::clamp(ini.ReadInteger(sFieldbook, QStringLiteral("FieldbookScript"), 0), 0, 2);
    FieldbookItems.clear();
    for (const QString &key : ini.ReadSection(sFieldbookItems))
        FieldbookItems.insert(key, ini.ReadBool(sFieldbookItems, key, true));
    Plugins.clear();
    // Plug-in names are stored lower case, so PluginTicked matches any case. Two keys that differ
    // only in case leave the value of the one read last.
    for (const QString &key : ini.ReadSection(sPlugins))
        Plugins.insert(key.toLower(), ini.ReadBool(sPlugins, key, false));
    AvailablePlugins.clear();
    // Each name goes through AddAvailablePlugin, which drops duplicates in any case and keeps the
    // list sorted.
    for (const QString &key : ini.ReadSection(sAvailablePlugins))
        AddAvailablePlugin(key);
    return messages;
}

bool TQuarrySettings::Save(const QString &iniFile, QString *error) const
{
    // Every setting is written between BeginUpdate and EndUpdate. The outcome is known only at
    // EndUpdate, and its failure gives the INI's last error.
    TIniFile ini(iniFile);
    ini.BeginUpdate();
    ini.WriteInteger(sSettings, QStringLiteral("Presets"), Presets);
    ini.WriteBool(sSettings, QStringLiteral("StoreDataPath"), StoreDataPath);
    ini.WriteBool(sSettings, QStringLiteral("UseFieldNames"), UseFieldNames);
    ini.WriteBool(sSettings, QStringLiteral("AllowDupFiles"), AllowDupFiles);
    ini.WriteString(sSettings, QStringLiteral("CodePrefix"), CodePrefix);
    ini.WriteString(sSettings, QStringLiteral("FileNameList"), FileNameList);
    ini.WriteString(sSettings, QStringLiteral("Delimiter"), Delimiter);
    ini.WriteBool(sSettings, QStringLiteral("TemplateLineBreaks"), TemplateLineBreaks);
    for (int i = 0; i < kQuarryFieldCount; ++i) {
        ini.WriteBool(sEnabled, Name(i), Enabled[static_cast<size_t>(i)]);
        ini.WriteBool(sCustom, Name(i), Custom[static_cast<size_t>(i)]);
    }
    ini.WriteBool(sPluginSettings, QStringLiteral("Description"), PluginDescription);
    ini.WriteBool(sPluginSettings, QStringLiteral("Result"), PluginResult);
    ini.WriteBool(sPluginSettings, QStringLiteral("ReturnValue"), PluginReturnValue);
    ini.WriteString(sPluginSettings, QStringLiteral("Format"), PluginFormat);
    ini.WriteString(sPluginSettings, QStringLiteral("NotPresent"), NotPresent);
    ini.WriteString(sFieldbook, QStringLiteral("Name"), FieldbookName);
    ini.WriteInteger(sFieldbook, QStringLiteral("ColumnHeadings"), ColumnHeadings);
    ini.WriteInteger(sFieldbook, QStringLiteral("FieldbookScript"), FieldbookScript);
    for (auto it = FieldbookItems.begin(); it != FieldbookItems.end(); ++it)
        ini.WriteBool(sFieldbookItems, it.key(), it.value());
    for (auto it = Plugins.begin(); it != Plugins.end(); ++it)
        ini.WriteBool(sPlugins, it.key(), it.value());
    // Available plug-ins are stored as keys with empty values; Load reads back only the keys.
    for (const QString &name : AvailablePlugins)
        ini.WriteString(sAvailablePlugins, name, QString());
    if (ini.EndUpdate())
        return true;
    if (error)
        *error = ini.LastError();
    return false;
}

void TQuarrySettings::ApplyPreset(int preset)
{
    // A known preset enables exactly its leading fields (qpDetailed the first 27); any other value
    // copies Custom. Custom itself is never changed here.
    Presets = preset;
    const int count = PresetFieldCount(preset);
    for (int i = 0; i < kQuarryFieldCount; ++i)
        Enabled[static_cast<size_t>(i)] = count < 0 ? Custom[static_cast<size_t>(i)] : i < count;
}

bool TQuarrySettings::PluginTicked(const QString &name) const
{
    return Plugins.value(name.toLower(), false);
}

bool TQuarrySettings::ItemTicked(const QString &name) const
{
    // An item the settings do not name counts as ticked, while an unnamed plug-in (PluginTicked)
    // counts as unticked.
    return FieldbookItems.value(name, true);
}

bool TQuarrySettings::PluginAvailable(const QString &name) const
{
    return AvailablePlugins.contains(name, Qt::CaseInsensitive);
}

void TQuarrySettings::AddAvailablePlugin(const QString &name)
{
    // Empty names, and names already present in any case, are ignored. The list is re-sorted
    // case-insensitively after each addition, so its order is alphabetical, not the order in which
    // names were first seen.
    if (name.isEmpty() || PluginAvailable(name))
        return;
    AvailablePlugins.append(name);
    std::sort(AvailablePlugins.begin(), AvailablePlugins.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

// ---------------------------------------------------------------- operator data

bool TFieldbookConfig::Load(const QString &settingsFile)
{
    // Everything is reset first, so an empty or missing file leaves an empty configuration with a
    // comma delimiter and returns false.
    file_ = settingsFile;
    items_.clear();
    combos_.clear();
    delimiter_ = QStringLiteral(",");
    returnItemIndex_ = false;
    if (settingsFile.isEmpty() || !QFileInfo(settingsFile).isFile())
        return false;
    const TIniFile ini(settingsFile);
    for (const QString &entry : GetFieldbookItemList(settingsFile)) {
        // An entry without '=' gives -1 here; left(-1) and mid(0) then both give the whole entry,
        // so name and caption are the same. An entry "Lot=" also gets the caption "Lot".
        const qsizetype eq = entry.indexOf(u'=');
        TFieldbookItem item;
        item.Name = entry.left(eq);
        item.Caption = entry.mid(eq + 1);
        if (item.Caption.isEmpty())
            item.Caption = item.Name;
        // An item listed under [CheckBoxes] is a tick box; every other item is a combo box.
        item.CheckBox = ini.ValueExists(QStringLiteral("CheckBoxes"), item.Name);
        if (!item.CheckBox) {
            Combo combo;
            // Combo defaults are editable and a default text of "-1". The item's own section holds
            // one key per entry, whose value is the text shown (the key itself when absent).
            combo.editable = ini.ReadBool(QStringLiteral("EditableText"), item.Name, true);
            combo.defaultText = ini.ReadString(QStringLiteral("DefaultComboText"), item.Name, QStringLiteral("-1"));
            for (const QString &key : ini.ReadSection(item.Name))
                combo.items.insert(key, ini.ReadString(item.Name, key, key));
            combos_.insert(item.Name, combo);
        }
        items_.append(item);
    }
    // The delimiter is read as raw bytes and decoded, so it is used exactly as written; without
    // the key it stays a comma.
    if (ini.ValueExists(QStringLiteral("GeneralInfo"), QStringLiteral("Delimiter")))
        delimiter_ = Win1252ToString(ini.ReadRaw(QStringLiteral("GeneralInfo"), QStringLiteral("Delimiter"), ","));
    returnItemIndex_ = ini.ReadBool(QStringLiteral("GeneralInfo"), QStringLiteral("ComboBoxReturnItemIndex"), false);
    return true;
}

QString TFieldbookConfig::ShownValue(const TFieldbookItem &item, const QString &value) const
{
    // Tick boxes map 0, 1 and 2 to False, True and Greyed, and keep other values. Combo values are
    // translated only when the plug-in returns item indexes and the combo is not editable. Then
    // "-1" gives the default text, an empty value stays empty, and an index gives its entry:
    // entries {0: Red, 1: Blue} turn "1" into Blue and keep "7" as 7.
    if (item.CheckBox) {
        if (value == u"0")
            return QStringLiteral("False");
        if (value == u"1")
            return QStringLiteral("True");
        if (value == u"2")
            return QStringLiteral("Greyed");
        return value;
    }
    const auto combo = combos_.find(item.Name);
    if (!returnItemIndex_ || combo == combos_.end() || combo->editable)
        return value;
    if (value == u"-1")
        return combo->defaultText;
    if (value.isEmpty())
        return value;
    return combo->items.value(value, value);
}

std::string TFieldbookConfig::ShownValueScript(const TFieldbookItem &item) const
{
    // The same mapping as ShownValue, as Pascal statements on V for the template's script. It is
    // empty where ShownValue keeps the value as it is. Combo entries come in key order, and the
    // last else keeps an unlisted value.
    const auto literal = [](const QString &text) { return PascalStringLiteral(ToBytes(text)); };
    if (item.CheckBox)
        return "  if V = '0' then V := 'False'\n"
               "  else if V = '1' then V := 'True'\n"
               "  else if V = '2' then V := 'Greyed';\n";
    const auto combo = combos_.find(item.Name);
    if (!returnItemIndex_ || combo == combos_.end() || combo->editable)
        return {};
    std::string script = "  if V = '-1' then V := " + literal(combo->defaultText) + "\n";
    for (auto it = combo->items.begin(); it != combo->items.end(); ++it)
        script += "  else if V = " + literal(it.key()) + " then V := " + literal(it.value()) + "\n";
    return script + "  else V := V;\n";
}

QMap<QString, QString> TFieldbookConfig::ShownValues(const QString &output) const
{
    QMap<QString, QString> raw;
    // The output is split at the delimiter with '"' as quote character, e.g. Lot=7,Color=1 with a
    // comma. A field without '=' is skipped, and only the first field of a name counts.
    for (const std::string &field : SplitCSV("\"", ToBytes(delimiter_), ToBytes(output))) {
        const QString pair = FromBytes(field);
        const qsizetype eq = pair.indexOf(u'=');
        if (eq >= 0 && !raw.contains(pair.left(eq)))
            raw.insert(pair.left(eq), pair.mid(eq + 1));
    }
    QMap<QString, QString> shown;
    // Only names the configuration lists are kept, each shown as ShownValue gives it; an item with
    // no answer is absent from the map.
    for (const TFieldbookItem &item : items_) {
        const auto found = raw.find(item.Name);
        if (found != raw.end())
            shown.insert(item.Name, ShownValue(item, *found));
    }
    return shown;
}

// ---------------------------------------------------------------- the module

TQuarryDataModule::TQuarryDataModule(TQuarrySettings &settings) : settings_(settings) {}

void TQuarryDataModule::SetFieldbookFile(const QString &settingsFile)
{
    fieldbookRead_ = fieldbook_.Load(settingsFile);
}

void TQuarryDataModule::LocateFieldbookFile()
{
    // Picks the folder the verifier uses for plug-in settings and loads "<FieldbookName>.ini"
    // there, e.g. Fieldbook.ini for the default name.
    const TIniFile verifier = TIniFile::ReadOnce(CommonSettingsFolder() + QString::fromLatin1(kVerifierIniName));
    // As the verifier chooses it: the all-users folder only when a file that
    // may choose folders says so.
    const bool allUsers = PluginSettingsAllUsers(verifier);
    // Said once in a run, on standard error as a settings refusal.
    ReportSharedFolderUnprotected(CommonSettingsFolder());
    const QString folder = allUsers ? CommonSettingsFolder() : UserSettingsFolder();
    SetFieldbookFile(folder + settings_.FieldbookName + QStringLiteral(".ini"));
}

bool TQuarryDataModule::FieldbookActive() const
{
    // Operator data counts only when its configuration was read and the plug-in's name has been
    // seen in a file or the settings.
    return fieldbookRead_ && settings_.PluginAvailable(settings_.FieldbookName);
}

QString TQuarryDataModule::FieldbookMissingText() const
{
    // A text only when the plug-in is known but its configuration was not read; an unknown plug-in
    // needs no configuration.
    if (fieldbookRead_ || !settings_.PluginAvailable(settings_.FieldbookName))
        return {};
    return Format(QStringLiteral("No configuration found for Fieldbook plugin \"%s\""), {settings_.FieldbookName});
}

QStringList PluginNamesFromExtra(const QByteArray &extra)
{
    // Names come from the block's second line, a comma text whose first field is skipped and whose
    // other fields are name=value: "H,Width=1,Fieldbook=x" gives Width and Fieldbook. A block of
    // fewer than two lines gives none.
    const QList<QByteArray> lines = extra.split('\n');
    if (lines.size() < 2)
        return {};
    QByteArray line = lines[1];
    if (line.endsWith('\r'))
        line.chop(1);
    QStringList fields = SplitCommaText(Win1252ToString(line));
    QStringList names;
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const QString name = fields[i].section(u'=', 0, 0);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

bool TQuarryDataModule::ReadScan(const QString &file, const QByteArray &extra, QString *error)
{
    // Every result is cleared first, so a failure leaves nothing of the previous file. This must
    // follow a successful tessera_load of the same file, since it reads the core's scan store and
    // plug-in results, not the file itself.
    values_.clear();
    plugins_.clear();
    operator_.clear();
    for (QString &field : fields_)
        field.clear();
    const polyscan *store = tessera_data();
    if (!store) {
        if (error)
            *error = QStringLiteral("the core holds no scan store");
        return false;
    }

    tallyman::TTagResultArray tags;
    tallyman::BuildScanTags(tags, store, true);
    for (int i = 0; i < kQuarryFieldCount; ++i)
        fields_[static_cast<size_t>(i)] = FromBytes(tags.GetTagOrEmpty(QuarryFieldNames[static_cast<size_t>(i)]));
    // The prefix goes in front of the code: prefix ":" and code 123 give ":123".
    fields_[kCode] = settings_.CodePrefix + fields_[kCode];
    fields_[kFilename] = settings_.StoreDataPath ? QFileInfo(file).absoluteFilePath() : QFileInfo(file).fileName();
    // A converted version-1 file has no chosen scan: no scan to take the
    // structure word from.
    const scan_slot *reference = ScanSlot(store, store->reference);
    // Without a decoded chosen scan, the structure column is empty.
    fields_[kStructure] = reference && reference->decode ? QString::number(reference->decode->errors) : QString();
    // values_ holds all 40 fields in order, then every available plug-in, then every operator
    // item; Value searches it by name.
    for (int i = 0; i < kQuarryFieldCount; ++i)
        values_.append({Name(i), fields_[static_cast<size_t>(i)]});

    // Names seen in this file's block join the settings' available plug-ins and stay there, so the
    // next settings Save writes them.
    for (const QString &name : PluginNamesFromExtra(extra))
        settings_.AddAvailablePlugin(name);

    // The results the core read from the file's block.
    QMap<QString, QPair<QString, QPair<QString, int>>> results;  // lower name -> desc, output, code
    // Results are keyed by lower-case name. A failed entry or one without a name is skipped, a
    // missing description or output is empty, and a repeated name keeps the last.
    const int count = tessera_plugin_result_count();
    for (int i = 0; i < count; ++i) {
        const char *name = nullptr, *description = nullptr, *output = nullptr;
        int result = 0;
        if (tessera_plugin_result(i, &name, &description, &output, &result) != 0 || !name)
            continue;
        results.insert(Win1252ToString(name).toLower(),
                       {Win1252ToString(description ? description : ""),
                        {Win1252ToString(output ? output : ""), result}});
    }
    // Every available plug-in gets a value, ticked or not: its formatted result, or NotPresent
    // when this file holds none.
    for (const QString &name : settings_.AvailablePlugins) {
        const auto found = results.find(name.toLower());
        const QString value = found == results.end()
                                  ? settings_.NotPresent
                                  : ApplyPluginPattern(settings_.PluginFormat, found->first, found->second.first,
                                                       QString::number(found->second.second));
        plugins_.insert(name.toLower(), value);
        values_.append({name, value});
    }

    // The operator's answers come from the user-data plug-in's output. Every configured item is
    // listed in values_, empty when not answered.
    if (FieldbookActive()) {
        const auto found = results.find(settings_.FieldbookName.toLower());
        if (found != results.end())
            operator_ = fieldbook_.ShownValues(found->second.first);
        for (const TFieldbookItem &item : fieldbook_.Items())
            values_.append({item.Caption, operator_.value(item.Name)});
    }
    return true;
}

QString TQuarryDataModule::Value(const QString &name) const
{
    // The first pair of that name wins, so a field comes before a plug-in of the same name; empty
    // when there is none.
    for (const auto &pair : values_)
        if (pair.first == name)
            return pair.second;
    return {};
}

QString LoadFailureText(const QString &file, int result, int error)
{
    return Format(QStringLiteral("Loading file \"%s\" failed: %s"), {file, ScanLoadReason(result, error, file)});
}

QString TQuarryDataModule::FieldValue(int field) const
{
    // No range check here: field must lie in 0..kQuarryFieldCount-1.
    return fields_[static_cast<size_t>(field)];
}

QString TQuarryDataModule::PluginValue(const QString &name) const
{
    // NotPresent for a plug-in this file gave no value for, as before any ReadScan.
    return plugins_.value(name.toLower(), settings_.NotPresent);
}

QStringList TQuarryDataModule::PluginColumns() const
{
    // During an export these are the columns fixed at its start; otherwise the ticked available
    // plug-ins, in the list's sorted order.
    if (exporting_)
        return exportPlugins_;
    QStringList names;
    for (const QString &plugin : settings_.AvailablePlugins)
        if (settings_.PluginTicked(plugin))
            names.append(plugin);
    return names;
}

QStringList TQuarryDataModule::TickedItems() const
{
    QStringList names;
    // Empty while operator data is not active; otherwise the ticked items in the configuration's
    // order.
    if (!FieldbookActive())
        return names;
    for (const TFieldbookItem &item : fieldbook_.Items())
        if (settings_.ItemTicked(item.Name))
            names.append(item.Name);
    return names;
}

QString TQuarryDataModule::CSVHeader() const
{
    // The column order matches CSVLine and DisplayPairs: enabled fields, plug-in columns, then
    // ticked operator items in the configuration's order. An item is headed by its caption when
    // ColumnHeadings is 1, else by its name.
    QStringList names;
    for (int i = 0; i < kQuarryFieldCount; ++i)
        if (settings_.Enabled[static_cast<size_t>(i)])
            names.append(Name(i));
    names << PluginColumns();
    const QStringList items = TickedItems();
    for (const TFieldbookItem &item : fieldbook_.Items())
        if (items.contains(item.Name))
            names.append(settings_.ColumnHeadings == 1 ? item.Caption : item.Name);
    return CSVJoin(names, settings_.DelimiterChar());
}

QString TQuarryDataModule::CSVLine() const
{
    // Values from the last ReadScan; an unanswered operator item gives an empty field.
    QStringList values;
    for (int i = 0; i < kQuarryFieldCount; ++i)
        if (settings_.Enabled[static_cast<size_t>(i)])
            values.append(FieldValue(i));
    for (const QString &plugin : PluginColumns())
        values.append(PluginValue(plugin));
    for (const QString &item : TickedItems())
        values.append(operator_.value(item));
    return CSVJoin(values, settings_.DelimiterChar());
}

QList<QPair<QString, QString>> TQuarryDataModule::DisplayPairs() const
{
    QList<QPair<QString, QString>> pairs;
    for (int i = 0; i < kQuarryFieldCount; ++i)
        if (settings_.Enabled[static_cast<size_t>(i)])
            pairs.append({Name(i), FieldValue(i)});
    for (const QString &plugin : PluginColumns())
        pairs.append({plugin, PluginValue(plugin)});
    const QStringList items = TickedItems();
    for (const TFieldbookItem &item : fieldbook_.Items())
        if (items.contains(item.Name))
            pairs.append({settings_.ColumnHeadings == 1 ? item.Caption : item.Name, operator_.value(item.Name)});
    return pairs;
}

QString JoinFieldbookValueTags(const QList<QPair<QString, bool>> &entries, const QString &separator,
                               const QString &quote, const QString &tagPrefix)
{
    // One tag per true entry, with the name cut at '=': ("Lot", true), quote '"' and prefix
    // "Quarry_" give "%Quarry_Fieldbook_Lot_Value%" in quotes. False entries are left out, and the
    // tags are joined by separator.
    QStringList tags;
    for (const auto &entry : entries)
        if (entry.second)
            tags.append(quote + u'%' + tagPrefix + QStringLiteral("Fieldbook_") + entry.first.section(u'=', 0, 0) + QStringLiteral("_Value%")
                        + quote);
    return tags.join(separator);
}

namespace {

std::string ScriptLiteral(const QString &text)
{
    return PascalStringLiteral(ToBytes(text));
}

// Tallyman writes a tag's value as it is, so a value holding a double quote
// would end its quoted column early; the template's own script gives each
// such column as a tag of its own (prefix "Quarry_") with the quotes doubled
// and, as Quarry's own export does, the suite's formula rule applied to the
// column's text (TMCsvSafe).
const char *const kCSVTextFunction = "{ Quarry: the values of its CSV columns, double quotes doubled. }\n"
                                     "function CSVText(const S: string): string;\n"
                                     "var\n"
                                     "  I: Integer;\n"
                                     "begin\n"
                                     "  Result := '';\n"
                                     "  for I := 1 to Length(S) do\n"
                                     "  begin\n"
                                     "    if S[I] = '\"' then\n"
                                     "      Result := Result + '\"';\n"
                                     "    Result := Result + S[I];\n"
                                     "  end;\n"
                                     "end;\n"
                                     "\n"
                                     "{ A whole column: never a spreadsheet formula. }\n"
                                     "function CSVCell(const S: string): string;\n"
                                     "begin\n"
                                     "  Result := CSVText(TMCsvSafe(S));\n"
                                     "end;\n";

// The answer for Name in the user-data plug-in's output as Quarry reads it:
// the output split at each delimiter character with the double quote as
// quote character (a doubled one inside quotes stands for one), each field
// name=value; the first field of that name counts, none gives ''.
std::string AnswerFunction(const QString &delimiter)
{
    // The loop runs one step past the end with #0, so the last field is judged like the others.
    // Inside quotes, a doubled quote adds one quote and Skip passes over its second half. Pos(C,
    // delimiter) makes any character of the delimiter split.
    return "function QuarryAnswer(const Output, Name: string): string;\n"
           "var\n"
           "  I, Equals: Integer;\n"
           "  F: string;\n"
           "  C: Char;\n"
           "  InQuotes, Skip: Boolean;\n"
           "begin\n"
           "  Result := '';\n"
           "  F := '';\n"
           "  InQuotes := False;\n"
           "  Skip := False;\n"
           "  for I := 1 to Length(Output) + 1 do\n"
           "  begin\n"
           "    if I <= Length(Output) then\n"
           "      C := Output[I]\n"
           "    else\n"
           "      C := #0;\n"
           "    if (I <= Length(Output)) and InQuotes then\n"
           "    begin\n"
           "      if C = '\"' then\n"
           "      begin\n"
           "        if Skip then\n"
           "          Skip := False\n"
           "        else if (I < Length(Output)) and (Output[I + 1] = '\"') then\n"
           "        begin\n"
           "          F := F + C;\n"
           "          Skip := True;\n"
           "        end\n"
           "        else\n"
           "          InQuotes := False;\n"
           "      end\n"
           "      else\n"
           "        F := F + C;\n"
           "    end\n"
           "    else if (I > Length(Output)) or (Pos(C, " + ScriptLiteral(delimiter) + ") > 0) then\n"
           "    begin\n"
           "      Equals := Pos('=', F);\n"
           "      if (Equals > 0) and (Copy(F, 1, Equals - 1) = Name) then\n"
           "      begin\n"
           "        Result := Copy(F, Equals + 1, Length(F));\n"
           "        Exit;\n"
           "      end;\n"
           "      F := '';\n"
           "    end\n"
           "    else if C = '\"' then\n"
           "      InQuotes := True\n"
           "    else\n"
           "      F := F + C;\n"
           "  end;\n"
           "end;\n";
}

std::string GetTag(const QString &tag)
{
    // GetTag("Code") gives TMGetTagResult applied to the literal for Code.
    return "TMGetTagResult(" + ScriptLiteral(tag) + ")";
}

// The column's tag; wholeColumn: the value starts its column, so the
// formula rule applies to it (a file name after its folder does not).
std::string AddQuotedTag(const QString &tag, const std::string &value, bool wholeColumn = true)
{
    // AddQuotedTag("Code", X) gives a statement that sets the tag Quarry_Code to CSVCell(X), or to
    // CSVText(X) when wholeColumn is false.
    return "  TMAddTagResult(" + ScriptLiteral(QStringLiteral("Quarry_") + tag)
           + (wholeColumn ? ", CSVCell(" : ", CSVText(") + value + "));\n";
}

} // namespace

// Builds a tallyman template whose line gives the same columns as CSVLine: a script block that
// sets Quarry_ tags, then one report line of tags. When the separate script file cannot be
// written, *error is set and the text is still returned.
QString TQuarryDataModule::MakeTemplate(const QString &templateFile, QString *error) const
{
    const QString q = QStringLiteral("\"");
    // This follows each column: the delimiter, plus a line end when TemplateLineBreaks is set,
    // which puts each column on a template line of its own.
    const QString separator = settings_.Delimiter + (settings_.TemplateLineBreaks ? QStringLiteral("\n") : QString());
    // The statements of the template's own script (its first line).
    std::string statements;
    // Each column is followed by the separator; the operator data, when
    // any, ends the line without one.
    QStringList columns;
    for (int i = 0; i < kQuarryFieldCount; ++i) {
        if (!settings_.Enabled[static_cast<size_t>(i)])
            continue;
        if (i == kCode) {
            // The prefix belongs to the cell that the formula rule judges.
            statements += AddQuotedTag(QStringLiteral("Code"),
                                       ScriptLiteral(settings_.CodePrefix) + " + " + GetTag(QStringLiteral("Code")));
            columns.append(q + QStringLiteral("%Quarry_Code%") + q);
        } else if (i == kFilename) {
            // With the path stored, the column is the path and then the name, so only the path
            // starts the column and takes the formula rule; otherwise the name alone is the whole
            // column.
            statements +=
                AddQuotedTag(QStringLiteral("FileName"), GetTag(QStringLiteral("FileName")), !settings_.StoreDataPath);
            if (settings_.StoreDataPath)
                statements += AddQuotedTag(QStringLiteral("FilePath"), GetTag(QStringLiteral("FilePath")));
            columns.append(q + (settings_.StoreDataPath ? QStringLiteral("%Quarry_FilePath%%Quarry_FileName%")
                                                        : QStringLiteral("%Quarry_FileName%")) + q);
        } else if (i == kStructure) {
            // Quarry's own column is the chosen scan's word; tallyman has no
            // tag that names the chosen scan, so the template gives scan
            // 1's, which differs when another scan was chosen.
            columns.append(QStringLiteral("%Structure_1%"));
        } else {
            // Other fields use tallyman's own tag directly, in quotes.
            columns.append(q + u'%' + Name(i) + u'%' + q);
        }
    }
    // Only ticked plug-ins, in the sorted available order, which is what PluginColumns gives
    // outside an export.
    for (const QString &plugin : settings_.AvailablePlugins) {
        if (!settings_.PluginTicked(plugin))
            continue;
        // The result code in decimal is Plugin_Return (Plugin_Result is
        // tallyman's "Pass"/"Fail" word); it exists only when the file holds
        // a result of the plug-in, else the column is the "If Not Present:"
        // text.
        const QString tags[3] = {QStringLiteral("Plugin_Desc_") + plugin, QStringLiteral("Plugin_Output_") + plugin,
                                 QStringLiteral("Plugin_Return_") + plugin};
        std::string value;
        // The pattern becomes a Pascal sum of tags and literals: "%0:s=%1:s" gives the description
        // tag + '=' + the output tag, with empty literals left out.
        WalkPattern(settings_.PluginFormat, [&](int index) { value += (value.empty() ? "" : " + ") + GetTag(tags[index]); },
                    [&](const QString &text) {
                        if (!text.isEmpty())
                            value += (value.empty() ? "" : " + ") + ScriptLiteral(text);
                    });
        // The return tag decides presence; a pattern with no parts gives '' for V.
        statements += "  if " + GetTag(tags[2]) + " <> '' then\n"
                      "    V := " + (value.empty() ? std::string("''") : value) + "\n"
                      "  else\n"
                      "    V := " + ScriptLiteral(settings_.NotPresent) + ";\n";
        statements += AddQuotedTag(QStringLiteral("Plugin_") + plugin, "V");
        columns.append(q + QStringLiteral("%Quarry_Plugin_") + plugin + QStringLiteral("%") + q);
    }
    const QStringList items = TickedItems();
    QString operatorData;
    std::string functions = kCSVTextFunction;
    if (!items.isEmpty()) {
        // The operator-data report script gives the Fieldbook_ tags as the
        // user-data plug-in's own templates show them; Quarry's columns show
        // the answers as Quarry's lines do (a tick-box value other than
        // 0/1/2 as it is, a missing answer empty, a free-text answer of a
        // combo box as typed), given by Quarry's script as their own tags.
        functions += AnswerFunction(fieldbook_.Delimiter());
        // The user-data plug-in's raw output is read once, and each ticked item's answer is taken
        // from it, mapped as ShownValue would, and set as its own Quarry_ tag.
        statements += "  FieldbookOutput := " + GetTag(QStringLiteral("Plugin_Output_") + settings_.FieldbookName) + ";\n";
        for (const TFieldbookItem &item : fieldbook_.Items()) {
            if (!items.contains(item.Name))
                continue;
            statements += "  V := QuarryAnswer(FieldbookOutput, " + ScriptLiteral(item.Name) + ");\n";
            statements += fieldbook_.ShownValueScript(item);
            statements += AddQuotedTag(QStringLiteral("Fieldbook_") + item.Name + QStringLiteral("_Value"), "V");
        }
        QList<QPair<QString, bool>> entries;
        for (const QString &item : items)
            entries.append({item, true});
        // Every ticked item gets its Quarry_Fieldbook_ tag, in the order TickedItems gives.
        const QString tags = JoinFieldbookValueTags(entries, separator, q, QStringLiteral("Quarry_"));
        // The user-data plug-in's report script, made from its name and its configuration file.
        const QString script = Win1252ToString(std::string_view(MakeFieldbookScript(settings_.FieldbookName, fieldbook_.File())));
        QString include;
        // FieldbookScript 0 puts the script inline. 1 and 2 write it beside the template, with the
        // template's base name and .pas (out/t.csv gives out/t.pas), and include it by file name
        // (1) or by absolute path (2).
        if (settings_.FieldbookScript == 0) {
            include = QStringLiteral("%BeginScript% ") + script + QStringLiteral(" %EndScript%");
        } else {
            const QFileInfo info(templateFile);
            const QString scriptFile = info.dir().filePath(info.completeBaseName() + QStringLiteral(".pas"));
            const qvsave::Result saved = SaveBytes(scriptFile, StringToWin1252(script));
            // A failed write still returns the template with its include; only *error records the
            // failure.
            if (!saved && error)
                *error = Format(QStringLiteral("Cannot write \"%s\": %s"), {scriptFile, ReasonText(saved)});
            include = QStringLiteral("%IncludeScript ")
                      + (settings_.FieldbookScript == 1 ? QFileInfo(scriptFile).fileName() : QFileInfo(scriptFile).absoluteFilePath())
                      + QStringLiteral(" %");
        }
        // The include comes before the item tags, and no separator follows the last tag.
        operatorData = include + tags;
    }
    QString line;
    // With a comma, no line breaks, Code and Grade enabled and no operator data, this gives
    // "%Quarry_Code%","%Grade%", and then the line end, keeping the trailing delimiter.
    for (const QString &column : columns)
        line += column + separator;
    line += operatorData + u'\n';
    // With no statements (no Code, Filename, plug-in or item column), no script block is written.
    if (statements.empty())
        return line;
    // A script block ending its line writes no line end of its own: the
    // script's line adds nothing to the report but the tags. It has a line
    // of its own because tallyman runs one script block per line.
    const std::string script = functions + "var\n  V, FieldbookOutput: string;\n\nbegin\n" + statements + "end.\n";
    return QStringLiteral("%BeginScript%\n") + Win1252ToString(std::string_view(script))
           + QStringLiteral("%EndScript%\n") + line;
}

// ---------------------------------------------------------------- export

TExportResult TQuarryDataModule::Export(const QString &csvFile, bool append, const QStringList &files,
                                        TQuarryReporter &reporter, QStringList &preview)
{
    // Records counts every file tried and Failed those not exported; Written tells whether the CSV
    // file was saved. preview ends up holding the file's lines as saved.
    TExportResult result;
    preview.clear();
    // The columns stay those of the header: a plug-in first seen in one of
    // the files adds no column to the lines after it.
    exportPlugins_ = PluginColumns();
    exporting_ = true;
    // Clears exporting_ on every way out, the early return and an exception alike, so
    // PluginColumns goes back to the ticked plug-ins.
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{exporting_};
    QByteArray existing;
    // Append holds only for an existing regular file. Otherwise a new file is written, starting
    // with the header when UseFieldNames is set.
    const bool appending = append && QFileInfo(csvFile).isFile();
    if (appending) {
        // The file is written anew with its old bytes first: one that cannot
        // be read whole is left as it is.
        if (const qvread::Result read = ReadBytes(csvFile, existing, {size_t{256} << 20, size_t{1} << 20}); !read) {
            // Then no file is written and no scan is read.
            reporter.Message(Format(QStringLiteral("Cannot append to \"%s\": %s"),
                                    {csvFile, QString::fromLocal8Bit(read.Reason())}));
            return result;
        }
        // The old lines go to the preview only, with line ends unified and a final empty piece
        // dropped: "a,b\r\n1,2\r\n" gives two lines.
        QString text = Win1252ToString(existing);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        preview = text.split(u'\n');
        if (!preview.isEmpty() && preview.last().isEmpty())
            preview.removeLast();
    } else if (settings_.UseFieldNames) {
        preview.append(CSVHeader());
    }
    // kept marks where the new lines start: the old file's line count, 1 for a header, else 0.
    const qsizetype kept = preview.size();

    // One byte more than is offered to the core, as in the window's SelectFile.
    std::vector<char> buffer(kExtraSize + 1);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &file = files[i];
        ++result.Records;
        // length is set again on each pass, since the previous load replaced it with the size
        // written.
        unsigned length = kExtraSize;
        errno = 0;
        const int loaded = tessera_load(QFile::encodeName(file).constData(), &length, buffer.data());
        // A file that will not load counts as failed; progress is still reported and the next file
        // is tried.
        if (loaded != 0) {
            ++result.Failed;
            // Which file and why, in the operator's words: a version-1 scan
            // among the stored ones is named as such, with its converter.
            reporter.Message(LoadFailureText(file, loaded, errno));
            reporter.Status(Format(QStringLiteral("%d records processed"), {result.Records}));
            reporter.Progress();
            continue;
        }
        // A block that filled the room offered may be cut off; the file is still exported.
        if (length >= kExtraSize)
            reporter.Message(QStringLiteral("Insufficient plugin buffer size. Some plugin results may be missing or truncated."));
        QString error;
        // An exception while reading one file counts it as failed and lets the other files run.
        try {
            if (ReadScan(file, QByteArray(buffer.data(), static_cast<qsizetype>(std::min(length, kExtraSize))), &error))
                preview.append(CSVLine());
            else
                ++result.Failed;
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
            ++result.Failed;
        }
        if (!error.isEmpty())
            reporter.Message(Format(QStringLiteral("Processing file \"%s\" (%d) failed: %s"), {file, static_cast<int>(i), error}));
        reporter.Status(Format(QStringLiteral("%d records processed"), {result.Records}));
        reporter.Progress();
    }

    // Appending keeps the file's bytes as they were and adds the new lines.
    QByteArray out = appending ? existing : QByteArray();
    // The old bytes are kept exactly; a last line without a line end gets CRLF first, so the new
    // lines do not join it.
    if (appending && !out.isEmpty() && !out.endsWith('\n'))
        out += "\r\n";
    // Only lines after kept are new; for a new file every preview line, header included, is
    // written. Each is encoded as Windows-1252 and ends with CRLF.
    for (qsizetype i = appending ? kept : 0; i < preview.size(); ++i)
        out += StringToWin1252(preview[i]) + "\r\n";
    const qvsave::Result saved = SaveBytes(csvFile, out);
    // Written follows SaveBytes alone; files that failed earlier do not make it false.
    result.Written = static_cast<bool>(saved);
    if (result.Written)
        reporter.Status(Format(QStringLiteral("%d records exported to '%s'"), {result.Records, csvFile}));
    else
        reporter.Message(Format(QStringLiteral("Cannot write \"%s\": %s"), {csvFile, ReasonText(saved)}));
    return result;
}
