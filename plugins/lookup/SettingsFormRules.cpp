/*
 * Carries out the source and field changes of the lookup settings window on the plug-in's
 * settings, and keeps the settings file in step with them. A source change (local file,
 * connection, table) first saves the old table's field settings and closes the lookup. It then
 * sets the new connection and table and runs OpenSource, which opens the lookup, reloads the field
 * names with every tick cleared, loads the new table's stored field settings and rebuilds the
 * record view. Field handlers store the choice, pass the options to the lookup and write the
 * table's field settings back. A failed write to the settings file is reported through notWritten
 * when that is set.
 */
#include "SettingsFormRules.h"

#include "IniFiles.h"
#include "LookupPlugin.h"
#include "LookupSources.h"
#include "SettingsPath.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Section of the settings file that holds the local file name.
const QString kDatabase = QStringLiteral("Database");
// Section that maps each connection key to the table last chosen for it; UpdateTableList reads it
// and ChooseTable writes it.
const QString kAliasDirs = QStringLiteral("AliasDirs");

}  // namespace

LookupSettings &TSettingsEditor::Settings()
{
    return plugin_.Settings();
}

// A new handle on the plug-in's settings file for each call; callers keep it in a local so that
// Written can read its last error.
TIniFile TSettingsEditor::Ini() const
{
    return SettingsIni(plugin_.SettingsFile());
}

// Empty strings and duplicates are ignored; upper_bound keeps the list sorted, e.g. adding "b" to
// {"a","c"} gives {"a","b","c"}.
void TSettingsEditor::AddConnection(const std::string &connection)
{
    if (connection.empty() || std::find(connections_.begin(), connections_.end(), connection) != connections_.end())
        return;
    connections_.insert(std::upper_bound(connections_.begin(), connections_.end(), connection), connection);
}

// Silent when the write succeeded or no notWritten handler is set.
void TSettingsEditor::Written(const TIniFile &ini, bool written) const
{
    if (!written && notWritten)
        notWritten("The lookup settings were not saved (" + FromQ(ini.LastError()) + ")");
}

void TSettingsEditor::SaveTableFieldSettings()
{
    // Nothing is kept while no table is open (no field names) or the plug-in has no settings file.
    if (Settings().FieldNames.empty() || plugin_.SettingsFile().empty())
        return;
    TIniFile ini = Ini();
    Written(ini, Settings().SaveTableFieldSettings(ini));
}

void TSettingsEditor::OpenLookup()
{
    LookupSettings &s = Settings();
    // A CSV local file opens with its delimiter, quote and header options; every other case opens
    // the connection string and table.
    if (s.LocalIsCSV())
        plugin_.Facade().OpenCSV(s.LocalFileName, s.CustomDelimChar, s.FieldNamesInFirstRecord, s.CustomQuoteChar);
    else
        plugin_.Facade().OpenDatabase(s.ConnectionStr, s.TableName);
}

void TSettingsEditor::UpdateFieldLists()
{
    if (debugMessage)
        debugMessage("UpdateFieldLists");
    std::vector<std::string> names;
    plugin_.Facade().GetFieldNames(names);
    Settings().FieldNames = names;
    // Every tick is reset to false, one per field, so a caller that wants its ticks kept must copy
    // them first, as SetFieldNamesInFirstRecord does.
    Settings().Ticked.assign(names.size(), false);
}

void TSettingsEditor::ClearFieldLists()
{
    LookupSettings &s = Settings();
    s.FieldNames.clear();
    s.Ticked.clear();
    s.LookupField.clear();
    s.OrderByField.clear();
    s.LogField.clear();
}

// The steps every new source or table takes: the lookup, its fields, the
// table's field settings, the record view.
void TSettingsEditor::OpenSource()
{
    OpenLookup();
    UpdateFieldLists();
    // Must follow UpdateFieldLists, which clears every tick; the stored field settings then set
    // them again.
    Settings().LoadTableFieldSettings(Ini());
    plugin_.SetUpRecordView();
}

void TSettingsEditor::UpdateTableList()
{
    LookupSettings &s = Settings();
    // A connection that cannot be opened throws here, leaving the table list and table name as
    // they were; ConnectionTyped catches this, EditConnection does not.
    plugin_.Tables() = TSqlLookup::GetTableNames(s.ConnectionStr);
    const auto &tables = plugin_.Tables();
    // The table remembered for this connection wins; otherwise the first table, or empty when the
    // connection has none.
    s.TableName = FromQ(Ini().ReadString(kAliasDirs, ToQ(ConnectionKey(s.ConnectionStr)),
                                         tables.empty() ? QString() : ToQ(tables.front())));
}

QString TSettingsEditor::OpenLocalFile(const std::string &file)
{
    // A path that cannot be stored returns its message before anything is touched.
    if (const QString refused = PathNotStorableMessage(QStringLiteral("Local file"), PathQ(file)); !refused.isEmpty())
        return refused;
    LookupSettings &s = Settings();
    // The old table's field settings are saved before the lookup closes and the source changes.
    SaveTableFieldSettings();
    plugin_.Facade().CloseLookup();
    s.LocalFileName = file;
    // A CSV file has no connection or table list, and insertion is enabled.
    if (s.LocalIsCSV()) {
        s.ConnectionStr.clear();
        s.TableName.clear();
        plugin_.Tables().clear();
        plugin_.SetInsertEnabled(true);
    } else {
        const FileSource source = ConnectionStringForFile(file);
        // No connection for the file: the file name and field lists are cleared and the reason
        // returned, with the old lookup already closed.
        if (source.connection.empty()) {
            s.LocalFileName.clear();
            ClearFieldLists();
            return ToQ(source.message);
        }
        AddConnection(source.connection);
        s.ConnectionStr = source.connection;
        // A file where other users can put files is read only, held.
        plugin_.SetInsertEnabled(source.insertEnabled
                                 && SharedTableFileOf(source.connection, plugin_.Folders()).isEmpty());
        plugin_.Tables() = TSqlLookup::GetTableNames(s.ConnectionStr);
        s.TableName = plugin_.Tables().empty() ? std::string() : plugin_.Tables().front();
    }
    // The file name is written only after the source opened; an exception from OpenSource skips
    // the write.
    OpenSource();
    TIniFile ini = Ini();
    Written(ini, ini.WriteString(kDatabase, QStringLiteral("LocalFileName"), PathQ(file)));
    return {};
}

void TSettingsEditor::EditConnection(const std::string &connection)
{
    if (connection.empty())
        return;
    LookupSettings &s = Settings();
    SaveTableFieldSettings();
    AddConnection(connection);
    s.ConnectionStr = connection;
    // Clearing the local file makes OpenLookup use the connection string; the settings file entry
    // is deleted to match.
    s.LocalFileName.clear();
    plugin_.SetInsertEnabled(true);
    plugin_.Facade().CloseLookup();
    UpdateTableList();
    OpenSource();
    TIniFile ini = Ini();
    Written(ini, ini.DeleteKey(kDatabase, QStringLiteral("LocalFileName")));
}

void TSettingsEditor::ConnectionTyped(const std::string &connection)
{
    LookupSettings &s = Settings();
    s.ConnectionStr = connection;
    s.LocalFileName.clear();
    plugin_.SetInsertEnabled(true);
    TIniFile ini = Ini();
    Written(ini, ini.DeleteKey(kDatabase, QStringLiteral("LocalFileName")));
    // Only the table list is refreshed; the lookup is not reopened until a table is chosen.
    try {
        UpdateTableList();
    } catch (const std::exception &) {
        // A half-typed connection string has no tables yet.
        plugin_.Tables().clear();
    }
}

std::string TSettingsEditor::ChooseTable(const std::string &table)
{
    LookupSettings &s = Settings();
    s.TableName = table;
    // On failure the table name stays set but the field lists are cleared and the exception's text
    // is returned; the remembered table is written only on success.
    try {
        OpenSource();
        TIniFile ini = Ini();
        Written(ini, ini.WriteString(kAliasDirs, ToQ(ConnectionKey(s.ConnectionStr)), ToQ(table)));
        return {};
    } catch (const std::exception &e) {
        ClearFieldLists();
        return e.what();
    }
}

void TSettingsEditor::SetLookupField(const std::string &field)
{
    Settings().LookupField = field;
    // The record view is rebuilt because it depends on the lookup field; the order and log fields
    // only change the lookup options.
    plugin_.SetUpRecordView();
    plugin_.ApplyLookupOptions();
    SaveTableFieldSettings();
}

void TSettingsEditor::SetOrderByField(const std::string &field)
{
    Settings().OrderByField = field;
    plugin_.ApplyLookupOptions();
    SaveTableFieldSettings();
}

void TSettingsEditor::SetLogField(const std::string &field)
{
    Settings().LogField = field;
    plugin_.ApplyLookupOptions();
    SaveTableFieldSettings();
}

void TSettingsEditor::SetOrderDescending(bool on)
{
    Settings().OrderDescending = on;
    plugin_.ApplyLookupOptions();
}

void TSettingsEditor::SetIgnoreCase(bool on)
{
    Settings().IgnoreCase = on;
    plugin_.ApplyLookupOptions();
}

void TSettingsEditor::SetPartialMatch(bool on)
{
    Settings().PartialMatch = on;
    plugin_.ApplyLookupOptions();
}

void TSettingsEditor::TickField(size_t index, bool on)
{
    LookupSettings &s = Settings();
    // Out-of-range indexes are ignored, e.g. a tick from a list drawn before the field names
    // changed.
    if (index >= s.Ticked.size())
        return;
    s.Ticked[index] = on;
    SaveTableFieldSettings();
}

std::string TSettingsEditor::SetFieldNamesInFirstRecord(bool on)
{
    LookupSettings &s = Settings();
    s.FieldNamesInFirstRecord = on;
    // With no field names loaded there is no open table to reread, so only the option is stored.
    if (s.FieldNames.empty())
        return {};
    std::string failure;
    const auto &names = s.FieldNames;
    // The lookup field is kept by position, not by name, because the header change renames fields:
    // a lookup field at position 2 becomes whatever name sits at position 2 afterwards, or empty
    // when there are fewer fields.
    const auto lookupAt = std::find(names.begin(), names.end(), s.LookupField) - names.begin();
    // Copied because UpdateFieldLists clears the ticks.
    const std::vector<bool> ticks = s.Ticked;
    // A CSV lookup rereads its header, rebuilds its index and saves its schema in place; a
    // database lookup is closed and reopened.
    if (s.LocalIsCSV()) {
        if (TCSVLookup *csv = plugin_.Facade().CSVLookup()) {
            csv->LoadFieldNames(on);
            csv->BuildIndex();
            if (std::string why; !csv->SaveSchema(&why))
                failure = "The field names were not saved: " + why;
        }
    } else {
        plugin_.Facade().CloseLookup();
        OpenLookup();
    }
    UpdateFieldLists();
    // Ticks are restored by position over the shorter of the old and new lists.
    for (size_t i = 0; i < s.Ticked.size() && i < ticks.size(); ++i)
        s.Ticked[i] = ticks[i];
    s.LookupField =
        lookupAt < static_cast<long>(s.FieldNames.size()) ? s.FieldNames[static_cast<size_t>(lookupAt)] : std::string();
    plugin_.SetUpRecordView();
    return failure;
}

bool TSettingsEditor::RenameField(size_t index, const std::string &name)
{
    LookupSettings &s = Settings();
    // Only CSV mode renames; an empty name, an out-of-range index or the same name returns false
    // with nothing changed.
    if (!plugin_.Facade().UseCSV() || index >= s.FieldNames.size() || name.empty() || name == s.FieldNames[index])
        return false;
    // Taken before the rename so that the lookup field can follow the field to its new name.
    const bool wasLookup = s.FieldNames[index] == s.LookupField;
    plugin_.Facade().RenameField(static_cast<int>(index), name);
    if (wasLookup)
        s.LookupField = name;
    plugin_.SetUpRecordView();
    return true;
}

void TSettingsEditor::ResetFormat()
{
    LookupSettings &s = Settings();
    // Both formats are rebuilt from the simple-format options, replacing whatever format text was
    // there.
    s.FormatFound = s.BuildSimpleFormat(s.RetKey);
    s.FormatNotFound = s.BuildSimpleFormat(s.ReturnKey);
}
