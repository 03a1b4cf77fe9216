/*
 * Reads, writes and converts the plug-in's definitions of tick boxes and combo boxes. LoadSettings
 * reads an INI file through TBoundedSettings, which caps counts and text lengths and collects the
 * refusals into one report. It fills a fresh TFieldbookSettings that replaces the caller's only at
 * the end. SaveSettings checks every name before writing, then erases and rewrites the definition
 * sections. ImportUDT and ExportUDT convert the same definitions to and from a one-field-per-line
 * CSV template, where the type word picks a tick box or a combo box's edit and blank rules.
 */
#include "FieldbookSettings.h"

#include "CSVUtils.h"
#include "IniFiles.h"
#include "SettingsBounds.h"
#include "Win1252.h"

#include <QFile>

#include <cctype>
#include <charconv>
#include <iterator>

// A combo box's itemType is an index into this table, or -1. LoadSettings bounds the stored value
// to -1..6, and AddUDFld sets it from the template's type word.
const char *const UDTTypes[7] = {"Text", "TextNoBlank", "TextNoEdit", "TextNoBlankNoEdit", "Number", "Yes/No", "????"};

namespace {

// The fixed section names. A combo box's items live in a section named after the box, which is why
// NameFitsSettings refuses these names.
const QString GeneralInfo = QStringLiteral("GeneralInfo");
const QString CheckBoxes = QStringLiteral("CheckBoxes");
const QString DefaultChecked = QStringLiteral("DefaultChecked");
const QString DesiredState = QStringLiteral("DesiredState");
const QString ComboBoxes = QStringLiteral("ComboBoxes");
const QString DefaultComboText = QStringLiteral("DefaultComboText");
const QString EditableText = QStringLiteral("EditableText");
const QString AllowBlank = QStringLiteral("AllowBlank");
const QString CBItemType = QStringLiteral("CBItemType");
const QString Position = QStringLiteral("Position");

QString Q(std::string_view bytes)
{
    return Win1252ToString(bytes);
}
std::string S(const QString &text)
{
    return ToBytes(text);
}
// Reads a value as bytes, empty when the key is missing, capped by the bounded reader at
// kFieldbookTextMax.
std::string Raw(TBoundedSettings &ini, const QString &section, const QString &key)
{
    const QByteArray raw = ini.Raw(section, key, {}, kFieldbookTextMax);
    return std::string(raw.constData(), static_cast<size_t>(raw.size()));
}
QByteArray B(std::string_view bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The integer value of a text, or fallback when it is none.
int IntOr(std::string_view text, int fallback)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12" gives 12. "12a" gives fallback because the parse stops before the end. "" and
    // out-of-range numbers also give fallback.
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? value : fallback;
}

// Compares byte by byte with tolower, so different lengths are never equal.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// An item too long reads as empty, so that the items after it keep their
// index (a result may be the index chosen).
std::vector<std::string> ReadItems(TBoundedSettings &ini, const std::string &name)
{
    std::vector<std::string> items;
    for (int i = 0;; ++i) {
        const QString key = QString::number(i);
        // Items are keys 0, 1, 2 and so on, and the first missing one ends the list. With keys 0,
        // 1 and 3, only items 0 and 1 are read.
        if (!ini.Ini().ValueExists(Q(name), key))
            break;
        // Reached only when item kFieldbookItemsMax exists, so a box with exactly the maximum
        // count refuses nothing.
        if (i == kFieldbookItemsMax) {
            ini.Refuse(QStringLiteral("[%1] the items from %2 on refused: a combo box takes at most %2")
                           .arg(Q(name))
                           .arg(kFieldbookItemsMax));
            break;
        }
        items.push_back(Raw(ini, Q(name), key));
    }
    return items;
}

// The definitions of a list section, the first `limit` of them.
QStringList Definitions(TBoundedSettings &ini, const QString &section, int limit)
{
    QStringList keys = ini.Ini().ReadSection(section);
    if (keys.size() > limit) {
        ini.Refuse(QStringLiteral("[%1] %2 definitions: those after the first %3 refused")
                       .arg(section)
                       .arg(keys.size())
                       .arg(limit));
        keys = keys.mid(0, limit);
    }
    return keys;
}

}  // namespace

std::string ToBytes(const QString &text)
{
    const QByteArray bytes = StringToWin1252(text);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// True only when modal display is on and there is at least one box to show.
bool TFieldbookSettings::PopUpMode() const
{
    return showModal && (!tickBoxes.empty() || !comboBoxes.empty());
}

bool TFieldbookSettings::NameExists(std::string_view name) const
{
    for (const TTickBoxDef &t : tickBoxes)
        if (EqualNoCase(t.name, name))
            return true;
    for (const TComboBoxDef &c : comboBoxes)
        if (EqualNoCase(c.name, name))
            return true;
    return false;
}

// Tries name, then name1, name2 and so on, without regard to case. Example: with "Size" and
// "size1" taken, the answer is "Size2".
std::string TFieldbookSettings::UniqueName(std::string_view name) const
{
    if (!NameExists(name))
        return std::string(name);
    for (int i = 1;; ++i) {
        std::string candidate = std::string(name) + std::to_string(i);
        if (!NameExists(candidate))
            return candidate;
    }
}

// Upper-cases the first character of each run of letters and digits. Example: "serial no. of part"
// gives "SNOP".
std::string Initials(std::string_view description)
{
    std::string name;
    bool inRun = false;
    for (const char c : description) {
        const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (word && !inRun)
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        inRun = word;
    }
    return name;
}

bool NameFitsSettings(std::string_view name)
{
    // Every fixed section: a combo box's items live in a section of its own
    // name, and a name read back as a key must not hold the key syntax.
    static const char *const fixed[] = {"GeneralInfo", "CheckBoxes", "DefaultChecked", "DesiredState",
                                        "ComboBoxes", "DefaultComboText", "EditableText", "AllowBlank",
                                        "CBItemType", "Position"};
    for (const char *section : fixed)
        if (EqualNoCase(name, section))
            return false;
    // These characters would be read as section brackets, the key separator, a comment or a line
    // break. An empty name passes here, and SaveSettings skips it.
    if (name.find_first_of("[]=;\r\n") != std::string_view::npos)
        return false;
    // Blanks around a key are dropped by the file's reader.
    return name.empty() || (name.front() != ' ' && name.back() != ' ');
}

// DefaultChecked is read without bounds, and any nonzero value counts as ticked. DesiredState is
// bounded to 0..2 with default 2. The refusal report is built only when the caller asks for it.
void LoadSettings(const QString &file, TFieldbookSettings &settings, QString *refused)
{
    const TIniFile ini(file);
    TBoundedSettings bounded(ini);
    TFieldbookSettings loaded;
    for (const QString &key : Definitions(bounded, CheckBoxes, kFieldbookTickBoxesMax)) {
        TTickBoxDef tick;
        tick.name = S(key);
        tick.description = Raw(bounded, CheckBoxes, key);
        tick.defaultChecked = ini.ReadInteger(DefaultChecked, key, 0) != 0;
        tick.desiredState = bounded.Integer(DesiredState, key, 2, 0, 2);
        loaded.tickBoxes.push_back(std::move(tick));
    }
    loaded.checkBoxDefaultOnNewScan = bounded.Flag(GeneralInfo, QStringLiteral("CheckBoxDefaultOnNewScan"), true);
    for (const QString &key : Definitions(bounded, ComboBoxes, kFieldbookComboBoxesMax)) {
        TComboBoxDef combo;
        combo.name = S(key);
        combo.description = Raw(bounded, ComboBoxes, key);
        combo.defaultText = Raw(bounded, DefaultComboText, key);
        combo.editable = bounded.Flag(EditableText, key, true);
        combo.allowBlank = bounded.Flag(AllowBlank, key, true);
        combo.itemType = bounded.Integer(CBItemType, key, -1, -1, static_cast<int>(std::size(UDTTypes)) - 1);
        // The items come from the section named after the box.
        combo.items = ReadItems(bounded, combo.name);
        loaded.comboBoxes.push_back(std::move(combo));
    }
    loaded.comboBoxDefaultOnNewScan = bounded.Flag(GeneralInfo, QStringLiteral("ComboBoxDefaultOnNewScan"), true);
    loaded.comboBoxReturnItemIndex = bounded.Flag(GeneralInfo, QStringLiteral("ComboBoxReturnItemIndex"), false);
    loaded.description =
        S(bounded.Text(GeneralInfo, QStringLiteral("Description"), QStringLiteral("User Data"), kFieldbookTextMax));
    const QByteArray delimiter = bounded.Raw(GeneralInfo, QStringLiteral("Delimiter"), ",", kFieldbookTextMax);
    loaded.delimiter = std::string(delimiter.constData(), static_cast<size_t>(delimiter.size()));
    loaded.showModal = bounded.Flag(GeneralInfo, QStringLiteral("ShowModal"), true);
    loaded.oldUDTFormat = bounded.Flag(GeneralInfo, QStringLiteral("OldUDTFormat"), false);
    loaded.showDefaultsButton = bounded.Flag(GeneralInfo, QStringLiteral("ShowDefaultsButton"), true);
    loaded.showTickUntickAllButtons = bounded.Flag(GeneralInfo, QStringLiteral("ShowTickUntickAllButtons"), true);
    settings = std::move(loaded);
    if (refused)
        *refused = bounded.Report(QStringLiteral("Fieldbook"));
}

bool SaveSettings(const QString &file, const TFieldbookSettings &settings, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // All names are checked before the file is opened, so a bad name leaves the file unwritten.
    for (const TTickBoxDef &t : settings.tickBoxes)
        if (!NameFitsSettings(t.name))
            return fail(QStringLiteral("The name \"%1\" cannot be used").arg(Q(t.name)));
    for (const TComboBoxDef &c : settings.comboBoxes)
        if (!NameFitsSettings(c.name))
            return fail(QStringLiteral("The name \"%1\" cannot be used").arg(Q(c.name)));

    TIniFile ini(file);
    // Each write is still tried after a failure. One failure makes the whole save report LastError
    // at the end.
    bool ok = true;
    ok &= ini.EraseSection(CheckBoxes) && ini.EraseSection(DefaultChecked) && ini.EraseSection(DesiredState);
    for (const TTickBoxDef &t : settings.tickBoxes) {
        // A definition with an empty name is not written, so it is gone after the next load.
        if (t.name.empty())
            continue;
        ok &= ini.WriteRaw(CheckBoxes, Q(t.name), B(t.description));
        ok &= ini.WriteInteger(DefaultChecked, Q(t.name), t.defaultChecked ? 1 : 0);
        ok &= ini.WriteInteger(DesiredState, Q(t.name), t.desiredState);
    }
    ok &= ini.WriteBool(GeneralInfo, QStringLiteral("CheckBoxDefaultOnNewScan"), settings.checkBoxDefaultOnNewScan);
    ok &= ini.EraseSection(ComboBoxes) && ini.EraseSection(DefaultComboText);
    for (const TComboBoxDef &c : settings.comboBoxes) {
        if (c.name.empty())
            continue;
        ok &= ini.WriteRaw(ComboBoxes, Q(c.name), B(c.description));
        ok &= ini.WriteRaw(DefaultComboText, Q(c.name), B(c.defaultText));
        ok &= ini.WriteBool(EditableText, Q(c.name), c.editable);
        ok &= ini.WriteBool(AllowBlank, Q(c.name), c.allowBlank);
        // itemType -1 is not written, and it reads back as the default -1.
        if (c.itemType >= 0)
            ok &= ini.WriteInteger(CBItemType, Q(c.name), c.itemType);
        // Erased first: ReadItems reads keys in sequence, so stale keys above the new count would
        // come back as items.
        ok &= ini.EraseSection(Q(c.name));
        for (size_t i = 0; i < c.items.size(); ++i)
            ok &= ini.WriteRaw(Q(c.name), QString::number(i), B(c.items[i]));
    }
    ok &= ini.WriteBool(GeneralInfo, QStringLiteral("ComboBoxDefaultOnNewScan"), settings.comboBoxDefaultOnNewScan);
    ok &= ini.WriteBool(GeneralInfo, QStringLiteral("ComboBoxReturnItemIndex"), settings.comboBoxReturnItemIndex);
    ok &= ini.WriteRaw(GeneralInfo, QStringLiteral("Description"), B(settings.description));
    ok &= ini.WriteRaw(GeneralInfo, QStringLiteral("Delimiter"), B(settings.delimiter));
    ok &= ini.WriteBool(GeneralInfo, QStringLiteral("ShowModal"), settings.showModal);
    ok &= ini.WriteBool(GeneralInfo, QStringLiteral("OldUDTFormat"), settings.oldUDTFormat);
    ok &= ini.WriteBool(GeneralInfo, QStringLiteral("ShowDefaultsButton"), settings.showDefaultsButton);
    ok &= ini.WriteBool(GeneralInfo, QStringLiteral("ShowTickUntickAllButtons"), settings.showTickUntickAllButtons);
    if (!ok)
        return fail(ini.LastError());
    return true;
}

// If the file exists and cannot be removed, the settings stay untouched. Otherwise they are
// reloaded from the file that is now gone.
void ResetSettings(const QString &file, TFieldbookSettings &settings)
{
    if (!QFile::exists(file) || QFile::remove(file))
        LoadSettings(file, settings);
}

// Only for pick-only boxes. Putting a missing default first makes it choosable, and it shifts the
// index of every other item up by one.
void AddDefaultToItems(TComboBoxDef &combo)
{
    if (combo.editable || combo.defaultText.empty())
        return;
    for (const std::string &item : combo.items)
        if (item == combo.defaultText)
            return;
    combo.items.insert(combo.items.begin(), combo.defaultText);
}

// Fields are name, description and type word. A tick box then has its default ("Yes" ticks it) and
// its desired state, where a bad or out-of-range value gives 2. A combo box then has its default
// text and its items. A line with fewer than three fields adds nothing.
void AddUDFld(TFieldbookSettings &settings, std::string_view line)
{
    const std::vector<std::string> f = SplitCSV("\"", ",", line);
    if (f.size() < 3)
        return;
    if (f[2] == "Yes/No") {
        TTickBoxDef tick;
        tick.name = f[0];
        tick.description = f[1];
        tick.defaultChecked = f.size() > 3 && f[3] == "Yes";
        tick.desiredState = f.size() > 4 ? IntOr(f[4], 2) : 2;
        if (tick.desiredState < 0 || tick.desiredState > 2)
            tick.desiredState = 2;
        settings.tickBoxes.push_back(std::move(tick));
        return;
    }
    TComboBoxDef combo;
    combo.name = f[0];
    combo.description = f[1];
    combo.editable = combo.allowBlank = false;
    for (int t = 0; t < 7; ++t)
        if (f[2] == UDTTypes[t])
            combo.itemType = t;
    // Example: type "TextNoEdit" is index 2, so the box is pick-only and allows blank. Index 3,
    // and any index the switch does not name, sets neither flag.
    switch (combo.itemType) {
    case 0: case 4: case 6: combo.editable = combo.allowBlank = true; break;
    case 1: combo.editable = true; break;
    case 2: combo.allowBlank = true; break;
    default: break;
    }
    combo.defaultText = f.size() > 3 ? f[3] : std::string();
    if (f.size() > 4)
        combo.items.assign(f.begin() + 4, f.end());
    settings.comboBoxes.push_back(std::move(combo));
}

// Replaces every definition. A final line without a newline is still read, and a trailing carriage
// return is cut off each line.
void ImportUDT(TFieldbookSettings &settings, std::string_view text)
{
    settings.tickBoxes.clear();
    settings.comboBoxes.clear();
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        AddUDFld(settings, line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
}

namespace {

// A template field: enclosed in double quotes, a quote inside doubled, so
// that the import reads back the same text.
std::string Quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

}  // namespace

// Writes the fields in the order AddUDFld reads them. For combo boxes the type word comes from
// itemType Number first, otherwise from the edit and blank flags. For example, editable without
// blank gives "TextNoBlank".
TUDTExport ExportUDT(const TFieldbookSettings &settings)
{
    TUDTExport out;
    for (const TTickBoxDef &t : settings.tickBoxes)
        out.text += Quoted(t.name) + ',' + Quoted(t.description) + ',' + Quoted("Yes/No") + ','
                    + Quoted(t.defaultChecked ? "Yes" : "No") + ',' + std::to_string(t.desiredState) + "\r\n";
    for (const TComboBoxDef &c : settings.comboBoxes) {
        std::string type;
        if (c.itemType == UDTTypeNumber)
            type = "Number";
        else if (c.editable)
            type = c.allowBlank ? "Text" : "TextNoBlank";
        else
            type = c.allowBlank ? "TextNoEdit" : "TextNoBlankNoEdit";
        // The old format knows only Text and Number. Any other type is written as Text, and
        // oldFormatLost tells the caller so.
        if (settings.oldUDTFormat && type != "Text" && type != "Number") {
            type = "Text";
            out.oldFormatLost = true;
        }
        std::string line = Quoted(c.name) + ',' + Quoted(c.description) + ',' + Quoted(type) + ',' + Quoted(c.defaultText);
        for (const std::string &item : c.items)
            line += ',' + Quoted(item);
        out.text += line + "\r\n";
    }
    return out;
}
