// Every option of the lookup plug-in as data, loaded from and saved to the
// plug-in's settings file (an ini file; booleans 1 and 0). The settings
// window shows and edits these; the facade and the entry read them at every
// call.
#pragma once

#include "FormatOptions.h"
#include "IniFiles.h"

#include <QString>

#include <string>
#include <vector>

class TBoundedSettings;
class TIniFile;

struct LookupSettings {
    // [Database]
    std::string ConnectionStr;
    std::string TableName;
    std::string LocalFileName;  // a path (PathQ)
    std::string LookupField;
    std::string OrderByField;
    bool OrderDescending = false;
    std::string LogField;
    bool IgnoreCase = false;
    bool PartialMatch = false;
    bool WarnOnDuplicates = true;
    bool WarnNoIndex = true;
    bool PromptForRef = false;
    int SQLDialect = 0;
    int SQLSpaceColDelim = 0;
    // The result-field list: the source's field names and their ticks.
    std::vector<std::string> FieldNames;
    std::vector<bool> Ticked;
    // [LogField]
    std::string LogFound, LogNewRec, LogMismatch;
    // [Options]
    bool InsertNew = true;
    bool ReturnNotFound = true;
    bool ReturnKey = true;
    std::string NotFoundMsg = "Not Found";
    bool NotFoundError = true;
    bool BlankError = false;
    std::string BlankDescMsg = "(blank)";
    std::string DBErrorMsg = "Database Error";
    std::string Desc = "Lookup";
    bool ConfigButton = true;
    // [Returns]
    bool RetDatabase = false, RetTable = false, RetLookupIndex = false, RetKey = false, RetProductField = false,
         RetDuplicateCount = false;
    std::string Delimiter = ":";
    std::string FormatFound = "%6:s";
    std::string FormatNotFound = "%3:s:%6:s";
    // [Settings]
    std::string CustomDelimChar = ",";
    std::string CustomQuoteChar = "\"";
    // [Fenwick]
    bool FieldNamesInFirstRecord = false;
    // [Parsing.*]
    TParsingOptions Parsing;

    // Bit 0 ignore case, bit 1 partial match.
    int LookupFlags() const { return (IgnoreCase ? 1 : 0) | (PartialMatch ? 2 : 0); }
    // The ticked result fields, in list order.
    std::vector<std::string> CheckedFields() const;
    std::string CheckedFieldNames(const std::string &separator) const;
    // A local ".csv" or ".txt" file is the source.
    bool LocalIsCSV() const;

    // The options of the settings file (not the source's field lists, which
    // LoadSourceFields fills once the source is open).
    // A value outside what the settings window allows is refused (the
    // default stands) and said in the reader's refusals.
    void LoadOptions(TBoundedSettings &ini);
    void LoadOptions(const TIniFile &ini);
    // Selects the lookup field and ticks the result fields once the field
    // names are known.
    void LoadSourceFields(const TIniFile &ini);
    // False when a value could not be written (ini.LastError() says why).
    bool Save(TIniFile &ini) const;
    // Erases every section that "Default Settings" resets: all but the
    // parsing sections, which have a reset of their own.
    static void EraseSections(TIniFile &ini);

    // The section that keeps the field settings of the open table: the local
    // file, else the connection's key and the table.
    std::string TableSection() const;
    // The lookup field (default the first field), log field, order and
    // ticks (default only the second field) of the open table.
    void LoadTableFieldSettings(const TIniFile &ini);
    // False when the file was not written (ini.LastError() says why).
    bool SaveTableFieldSettings(TIniFile &ini) const;

    // The simple format: the ticked boxes' argument specifiers, each followed
    // by the delimiter, then "%6:s".
    std::string BuildSimpleFormat(bool withKey) const;
    // A format from before the duplicate count: its "%5" becomes "%6".
    static std::string FixFormatArgs(const std::string &format);
};

// The settings file may hold a connection password: every save leaves it
// readable by its owner only (set as the file is made, not after).
TIniFile SettingsIni(const std::string &file);
// The same file read once, now (TIniFile::ReadOnce): its keys choose the
// source and the driver only with the trust of the bytes they came from.
TIniFile SettingsIniReadOnce(const std::string &file);

// Windows-1252 bytes and QString.
QString ToQ(const std::string &bytes);
std::string FromQ(const QString &text);

// A path, wherever the lookup plug-ins hold one (the settings file the host
// names, a local data file, a table file), is bytes in the file system's
// encoding, as the host passes it and the file system takes it. The
// settings file keeps a path as text, like its other values, and messages
// and results show it as text.
QString PathQ(const std::string &path);
std::string PathBytes(const QString &path);
std::string PathText(const std::string &path);
