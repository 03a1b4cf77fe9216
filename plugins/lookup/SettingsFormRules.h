// What the settings window does besides showing the settings: choosing the
// source (a local file, a connection string, a table), the field settings
// of each table, and the result formats. The window calls these and draws
// the plug-in's settings afterwards; tests call them directly.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

class TLookupPlugin;
struct LookupSettings;
class TIniFile;

class TSettingsEditor {
public:
    explicit TSettingsEditor(TLookupPlugin &plugin) : plugin_(plugin) {}

    LookupSettings &Settings();

    // "&Open local file...": a CSV or text file, or a database file by its
    // type (file: a path, PathQ). The text for the operator when the file
    // cannot be a source or its path cannot be kept in the settings file
    // (nothing changes then).
    QString OpenLocalFile(const std::string &file);
    // "Edit Connection...": a connection string from the connection dialog.
    void EditConnection(const std::string &connection);
    // A connection string typed into the box: only the table list follows
    // (errors are ignored).
    void ConnectionTyped(const std::string &connection);
    // A table chosen: the field lists; the error text (the field lists are
    // then empty), else empty.
    std::string ChooseTable(const std::string &table);

    // The field handlers: each passes the options to the lookup at once and
    // keeps the table's field settings.
    void SetLookupField(const std::string &field);
    void SetOrderByField(const std::string &field);
    void SetLogField(const std::string &field);
    void SetOrderDescending(bool on);
    void SetIgnoreCase(bool on);
    void SetPartialMatch(bool on);
    void TickField(size_t index, bool on);
    // "Field names from first record": the field names again, with the
    // lookup field and the ticks kept by position. The text for the
    // operator when the schema file could not be written, else empty.
    std::string SetFieldNamesInFirstRecord(bool on);
    // A CSV field renamed (the schema file keeps it); false in database mode.
    // Throws with the file and the reason when the schema file could not be
    // written (the old name stays).
    bool RenameField(size_t index, const std::string &name);

    // The simple-format boxes or the delimiter changed, or "Reset Format".
    void ResetFormat();

    // The connection strings used before (the connection box's list), sorted.
    const std::vector<std::string> &Connections() const { return connections_; }
    void AddConnection(const std::string &connection);

    // "Show Debug Messages": where the editor tells what it does; unset,
    // nothing is shown.
    std::function<void(const std::string &)> debugMessage;
    // Where the editor tells that a change was not written to the settings
    // file (the file and the reason).
    std::function<void(const std::string &)> notWritten;

private:
    TIniFile Ini() const;
    void Written(const TIniFile &ini, bool written) const;
    void SaveTableFieldSettings();
    void UpdateTableList();
    void OpenLookup();
    void UpdateFieldLists();
    void ClearFieldLists();
    void OpenSource();

    TLookupPlugin &plugin_;
    std::vector<std::string> connections_;
};
