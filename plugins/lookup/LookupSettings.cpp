/*
 * Converts setting texts between Windows-1252 bytes and Qt strings, and file paths through the
 * platform's file-name encoding. It opens the settings file so that writes leave it readable and
 * writable by its owner only, and it loads and saves LookupSettings. LoadOptions reads through
 * TBoundedSettings, which can refuse a value it judges wrong. LoadSourceFields and
 * LoadTableFieldSettings choose the lookup field and the ticked result fields from FieldNames, so
 * FieldNames must be filled before either is called. Per-table values live in a section named by
 * TableSection, and Save reports whether every write succeeded.
 */
#include "LookupSettings.h"

#include "IniFiles.h"
#include "LookupSources.h"
#include "SettingsBounds.h"
#include "Win1252.h"

#include <QFile>

// Setting texts are stored as Windows-1252 bytes; this decodes them for the INI layer.
QString ToQ(const std::string &bytes)
{
    return Win1252ToString(bytes);
}

// The length is taken from the byte array, so a zero byte inside the text is kept rather than
// ending the string.
std::string FromQ(const QString &text)
{
    const QByteArray b = StringToWin1252(text);
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// Paths are decoded with the platform's file-name encoding, not Windows-1252, so the name matches
// the file on disk.
QString PathQ(const std::string &path)
{
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string PathBytes(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// A path turned into a setting text: decoded as a file name, then encoded as Windows-1252.
// TableSection uses it to name a local file's section.
std::string PathText(const std::string &path)
{
    return FromQ(PathQ(path));
}

namespace {

// Mode 0600 keeps the settings file to its owner, since it can hold a connection password.
qvsave::Options OwnerOnly()
{
    qvsave::Options owner;
    owner.forceMode = 0600;
    return owner;
}

}  // namespace

TIniFile SettingsIni(const std::string &file)
{
    return TIniFile(PathQ(file), OwnerOnly());
}

TIniFile SettingsIniReadOnce(const std::string &file)
{
    return TIniFile::ReadOnce(PathQ(file), OwnerOnly());
}

namespace {

const QString kDatabase = QStringLiteral("Database");
const QString kOptions = QStringLiteral("Options");
const QString kReturns = QStringLiteral("Returns");

// A missing key gives back def, which makes the round trip through ToQ and FromQ.
std::string Read(const TIniFile &ini, const QString &section, const char *key, const std::string &def)
{
    return FromQ(ini.ReadString(section, QString::fromLatin1(key), ToQ(def)));
}

std::string Read(TBoundedSettings &ini, const QString &section, const char *key, const std::string &def)
{
    return FromQ(ini.Text(section, QString::fromLatin1(key), ToQ(def)));
}

bool Write(TIniFile &ini, const QString &section, const char *key, const std::string &value)
{
    return ini.WriteString(section, QString::fromLatin1(key), ToQ(value));
}

// The four texts with a default are stored only when they differ from it.
bool WriteUnlessDefault(TIniFile &ini, const char *key, const std::string &value, const char *def)
{
    // Deleting the key means the next load reads the default again; the result is whether the
    // delete succeeded.
    if (value == def)
        return ini.DeleteKey(kOptions, QString::fromLatin1(key));
    return Write(ini, kOptions, key, value);
}

bool Flag(const TIniFile &ini, const QString &section, const char *key, bool def)
{
    return ini.ReadBool(section, QString::fromLatin1(key), def);
}

bool Flag(const TBoundedSettings &ini, const QString &section, const char *key, bool def)
{
    return ini.Flag(section, QString::fromLatin1(key), def);
}

bool SetFlag(TIniFile &ini, const QString &section, const char *key, bool value)
{
    return ini.WriteBool(section, QString::fromLatin1(key), value);
}

}  // namespace

// Pairs names with ticks by index and stops at the shorter list: names {Code, Name, Price} with
// ticks {false, true} give {Name}.
std::vector<std::string> LookupSettings::CheckedFields() const
{
    std::vector<std::string> names;
    for (size_t i = 0; i < FieldNames.size() && i < Ticked.size(); ++i)
        if (Ticked[i])
            names.push_back(FieldNames[i]);
    return names;
}

// The separator goes only between names: {Name, Price} with ", " gives "Name, Price", and no ticks
// give "".
std::string LookupSettings::CheckedFieldNames(const std::string &separator) const
{
    std::string out;
    for (const std::string &name : CheckedFields())
        out += (out.empty() ? "" : separator) + name;
    return out;
}

// Decided by extension alone, ignoring case, so "items.CSV" and "list.txt" both count.
bool LookupSettings::LocalIsCSV() const
{
    const QString file = PathQ(LocalFileName);
    return file.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
           || file.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
}

// A format that uses %5 but never %6 has its first %5 turned into %6: "%3:s:%5:s" becomes
// "%3:s:%6:s". Any later %5 stays as it is.
std::string LookupSettings::FixFormatArgs(const std::string &format)
{
    std::string out = format;
    if (out.find("%5") != std::string::npos && out.find("%6") == std::string::npos)
        out[out.find("%5") + 1] = '6';
    return out;
}

// Each chosen part adds its specifier followed by Delimiter, and %6:s always ends the format. With
// RetTable and withKey set and Delimiter ":", the result is "%1:s:%3:s:%6:s".
std::string LookupSettings::BuildSimpleFormat(bool withKey) const
{
    std::string format;
    const auto add = [&](bool on, const char *spec) {
        if (on)
            format += spec + Delimiter;
    };
    add(RetDatabase, "%0:s");
    add(RetTable, "%1:s");
    add(RetLookupIndex, "%2:s");
    add(withKey, "%3:s");
    add(RetProductField, "%4:s");
    add(RetDuplicateCount, "%5:s");
    return format + "%6:s";
}

void LookupSettings::LoadOptions(const TIniFile &ini)
{
    TBoundedSettings bounded(ini);
    LoadOptions(bounded);
}

// The Ret flags, ReturnKey and Delimiter are read before the two formats, because a format's
// default is built from them.
void LookupSettings::LoadOptions(TBoundedSettings &ini)
{
    InsertNew = Flag(ini, kOptions, "InsertNew", true);
    ReturnNotFound = Flag(ini, kOptions, "ReturnNotFound", true);
    ReturnKey = Flag(ini, kOptions, "ReturnKey", true);
    NotFoundMsg = Read(ini, kOptions, "NotFoundMsg", "Not Found");
    NotFoundError = Flag(ini, kOptions, "NotFoundError", true);
    BlankError = Flag(ini, kOptions, "BlankError", false);
    BlankDescMsg = Read(ini, kOptions, "BlankDescMsg", "(blank)");
    DBErrorMsg = Read(ini, kOptions, "DBErrorMsg", "Database Error");
    Desc = Read(ini, kOptions, "Desc", "Lookup");
    ConfigButton = Flag(ini, kOptions, "ConfigButton", true);
    RetDatabase = Flag(ini, kReturns, "Database", false);
    RetTable = Flag(ini, kReturns, "Table", false);
    RetLookupIndex = Flag(ini, kReturns, "LookupIndex", false);
    RetKey = Flag(ini, kReturns, "Key", false);
    RetProductField = Flag(ini, kReturns, "ProductField", false);
    RetDuplicateCount = Flag(ini, kReturns, "DuplicateCount", false);
    Delimiter = Read(ini, kReturns, "Delimiter", ":");
    // A format longer than its edit box is kept, not replaced by the
    // default: every lookup then answers why it is refused, rather than a
    // result in a format the operator did not choose.
    FormatFound = FixFormatArgs(Read(ini.Ini(), kReturns, "FormatFound", BuildSimpleFormat(RetKey)));
    // The not-found default includes the key according to ReturnKey, while the found default uses
    // RetKey.
    FormatNotFound = FixFormatArgs(Read(ini.Ini(), kReturns, "FormatNotFound", BuildSimpleFormat(ReturnKey)));
    // Each format that ResultFormatProblem objects to is refused with its section and key named,
    // for example "[Returns] FormatFound: " followed by the problem.
    for (const auto &[key, format] :
         {std::pair{"FormatFound", &FormatFound}, std::pair{"FormatNotFound", &FormatNotFound}})
        if (const std::string problem = ResultFormatProblem(*format); !problem.empty())
            ini.Refuse(QStringLiteral("[Returns] %1: %2").arg(QString::fromLatin1(key), ToQ(problem)));
    Parsing.Load(ini);
    WarnNoIndex = Flag(ini, kDatabase, "WarnNoIndex", true);
    PromptForRef = Flag(ini, kDatabase, "PromptForRef", false);
    const QString log = QStringLiteral("LogField");
    LogFound = Read(ini, log, "Found", "");
    LogNewRec = Read(ini, log, "NewRec", "");
    LogMismatch = Read(ini, log, "Mismatch", "");
    CustomDelimChar = Read(ini, QStringLiteral("Settings"), "CustomDelimChar", ",");
    CustomQuoteChar = Read(ini, QStringLiteral("Settings"), "CustomQuoteChar", "\"");
    FieldNamesInFirstRecord = Flag(ini, QStringLiteral("Fenwick"), "FieldNamesInFirstRecord", false);
    SQLDialect = ini.Integer(kDatabase, QStringLiteral("SQLDialect"), 0, 0, 3);
    SQLSpaceColDelim = ini.Integer(kDatabase, QStringLiteral("SQLSpaceColDelim"), 0, 0, 4);
    ConnectionStr = Read(ini, kDatabase, "ConnectionStr", "");
    // The path is kept as file-name bytes (PathBytes), not Windows-1252 like the other texts.
    LocalFileName = PathBytes(ini.Text(kDatabase, QStringLiteral("LocalFileName"), QString()));
    TableName = Read(ini, kDatabase, "TableName", "");
    OrderByField = Read(ini, kDatabase, "OrderByField", "");
    OrderDescending = Flag(ini, kDatabase, "OrderDescending", false);
    LogField = Read(ini, kDatabase, "LogField", "");
    IgnoreCase = Flag(ini, kDatabase, "IgnoreCase", false);
    PartialMatch = Flag(ini, kDatabase, "PartialMatch", false);
    WarnOnDuplicates = Flag(ini, kDatabase, "WarnOnDuplicates", true);
}

// The lookup field is chosen by name, or else by stored position; ticks come from the ProdFields
// section.
void LookupSettings::LoadSourceFields(const TIniFile &ini)
{
    const std::string field = Read(ini, kDatabase, "LookupField", "");
    LookupField.clear();
    if (!FieldNames.empty()) {
        // A stored name that matches no field falls back to the first field.
        if (!field.empty()) {
            LookupField = FieldNames.front();
            for (const std::string &name : FieldNames)
                if (name == field)
                    LookupField = name;
        } else {
            // With no name stored, the LookupIndex position is used, and a position out of range
            // leaves LookupField empty.
            const int index = ini.ReadInteger(kDatabase, QStringLiteral("LookupIndex"), 0);
            if (index >= 0 && index < static_cast<int>(FieldNames.size()))
                LookupField = FieldNames[static_cast<size_t>(index)];
        }
    }
    Ticked.assign(FieldNames.size(), false);
    bool any = false;
    for (size_t i = 0; i < FieldNames.size(); ++i)
        if (!FieldNames[i].empty()) {
            Ticked[i] = Flag(ini, QStringLiteral("ProdFields"), FieldNames[i].c_str(), false);
            any = any || Ticked[i];
        }
    // When nothing is ticked and there are at least two fields, one field is ticked from the
    // ProductField position (default 1), and a position out of range becomes 1. With fields {Code,
    // Name} and nothing stored, Name is ticked.
    if (!any && FieldNames.size() > 1) {
        int position = ini.ReadInteger(kDatabase, QStringLiteral("ProductField"), 1);
        if (position < 0 || position >= static_cast<int>(FieldNames.size()))
            position = 1;
        Ticked[static_cast<size_t>(position)] = true;
    }
}

// Every write is attempted even after one fails, because each call comes before "&& written". The
// result is false if any write failed.
bool LookupSettings::Save(TIniFile &ini) const
{
    bool written = true;
    written = Write(ini, kDatabase, "ConnectionStr", ConnectionStr) && written;
    written = Write(ini, kDatabase, "TableName", TableName) && written;
    written = Write(ini, kDatabase, "LookupField", LookupField) && written;
    // Ticks are written as ProdFields flags keyed by field name, which LoadSourceFields reads
    // back.
    for (size_t i = 0; i < FieldNames.size() && i < Ticked.size(); ++i)
        if (!FieldNames[i].empty())
            written = SetFlag(ini, QStringLiteral("ProdFields"), FieldNames[i].c_str(), Ticked[i]) && written;
    written = Write(ini, kDatabase, "OrderByField", OrderByField) && written;
    written = SetFlag(ini, kDatabase, "OrderDescending", OrderDescending) && written;
    written = Write(ini, kDatabase, "LogField", LogField) && written;
    written = SetFlag(ini, kDatabase, "IgnoreCase", IgnoreCase) && written;
    written = SetFlag(ini, kDatabase, "PartialMatch", PartialMatch) && written;
    written = SetFlag(ini, kDatabase, "WarnOnDuplicates", WarnOnDuplicates) && written;
    written = SetFlag(ini, kDatabase, "WarnNoIndex", WarnNoIndex) && written;
    written = SetFlag(ini, kDatabase, "PromptForRef", PromptForRef) && written;
    const QString log = QStringLiteral("LogField");
    written = Write(ini, log, "Found", LogFound) && written;
    written = Write(ini, log, "NewRec", LogNewRec) && written;
    written = Write(ini, log, "Mismatch", LogMismatch) && written;
    written = SetFlag(ini, kOptions, "InsertNew", InsertNew) && written;
    written = SetFlag(ini, kOptions, "ReturnNotFound", ReturnNotFound) && written;
    written = SetFlag(ini, kOptions, "ReturnKey", ReturnKey) && written;
    // These four texts go through WriteUnlessDefault, so the key is deleted when the text equals
    // its default.
    written = WriteUnlessDefault(ini, "NotFoundMsg", NotFoundMsg, "Not Found") && written;
    written = WriteUnlessDefault(ini, "BlankDescMsg", BlankDescMsg, "(blank)") && written;
    written = WriteUnlessDefault(ini, "DBErrorMsg", DBErrorMsg, "Database Error") && written;
    written = WriteUnlessDefault(ini, "Desc", Desc, "Lookup") && written;
    written = SetFlag(ini, kOptions, "NotFoundError", NotFoundError) && written;
    written = SetFlag(ini, kOptions, "BlankError", BlankError) && written;
    written = SetFlag(ini, kOptions, "ConfigButton", ConfigButton) && written;
    written = SetFlag(ini, kReturns, "Database", RetDatabase) && written;
    written = SetFlag(ini, kReturns, "Table", RetTable) && written;
    written = SetFlag(ini, kReturns, "LookupIndex", RetLookupIndex) && written;
    written = SetFlag(ini, kReturns, "Key", RetKey) && written;
    written = SetFlag(ini, kReturns, "ProductField", RetProductField) && written;
    written = SetFlag(ini, kReturns, "DuplicateCount", RetDuplicateCount) && written;
    written = Write(ini, kReturns, "Delimiter", Delimiter) && written;
    written = Write(ini, kReturns, "FormatFound", FormatFound) && written;
    written = Write(ini, kReturns, "FormatNotFound", FormatNotFound) && written;
    written = Write(ini, QStringLiteral("Settings"), "CustomDelimChar", CustomDelimChar) && written;
    written = Write(ini, QStringLiteral("Settings"), "CustomQuoteChar", CustomQuoteChar) && written;
    written = SetFlag(ini, QStringLiteral("Fenwick"), "FieldNamesInFirstRecord", FieldNamesInFirstRecord) && written;
    written = ini.WriteInteger(kDatabase, QStringLiteral("SQLDialect"), SQLDialect) && written;
    written = ini.WriteInteger(kDatabase, QStringLiteral("SQLSpaceColDelim"), SQLSpaceColDelim) && written;
    // Fixed names and escaped texts: these writes are refused for nothing.
    Parsing.Save(ini);
    return written;
}

// Every section is removed except those whose names begin with "Parsing.", ignoring case.
void LookupSettings::EraseSections(TIniFile &ini)
{
    // The result-field ticks, the log values and the per-table sections go
    // too: a reset that left them would tick old fields again at the next
    // load.
    for (const QString &section : ini.ReadSections())
        if (!section.startsWith(QLatin1String("Parsing."), Qt::CaseInsensitive))
            ini.EraseSection(section);
}

// A local file's section is its path text. Otherwise the section is the connection key, a dot and
// the table name, so a key "k" and the table "Items" give "k.Items".
std::string LookupSettings::TableSection() const
{
    if (!LocalFileName.empty())
        return PathText(LocalFileName);
    return ConnectionKey(ConnectionStr) + "." + TableName;
}

// Needs FieldNames for the open table. A stored lookup field that no longer exists leaves
// LookupField empty, and when nothing is stored the first field is used.
void LookupSettings::LoadTableFieldSettings(const TIniFile &ini)
{
    const QString section = ToQ(TableSection());
    const std::string field = Read(ini, section, "LookupField", FieldNames.empty() ? "" : FieldNames.front());
    LookupField.clear();
    for (const std::string &name : FieldNames)
        if (name == field)
            LookupField = name;
    LogField = Read(ini, section, "LogField", "");
    OrderByField = Read(ini, section, "OrderByField", "");
    OrderDescending = Flag(ini, section, "OrderDescending", false);
    Ticked.assign(FieldNames.size(), false);
    for (size_t i = 0; i < FieldNames.size(); ++i)
        if (!FieldNames[i].empty())
            Ticked[i] = Flag(ini, section, FieldNames[i].c_str(), i == 1);
}

bool LookupSettings::SaveTableFieldSettings(TIniFile &ini) const
{
    const QString section = ToQ(TableSection());
    // The writes are grouped between BeginUpdate and EndUpdate. The result is false if any single
    // write failed or if EndUpdate did.
    ini.BeginUpdate();
    bool written = Write(ini, section, "LookupField", LookupField);
    written = Write(ini, section, "LogField", LogField) && written;
    written = Write(ini, section, "OrderByField", OrderByField) && written;
    written = SetFlag(ini, section, "OrderDescending", OrderDescending) && written;
    for (size_t i = 0; i < FieldNames.size() && i < Ticked.size(); ++i)
        if (!FieldNames[i].empty())
            written = SetFlag(ini, section, FieldNames[i].c_str(), Ticked[i]) && written;
    return ini.EndUpdate() && written;
}
