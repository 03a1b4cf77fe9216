// The lookup in a database table through Qt SQL: finds the records whose
// lookup field equals (or begins with) a key, builds the result text from
// the chosen result fields, writes a log value into the found record,
// updates one field, inserts records and moves through them. Every value
// from outside (keys, barcodes, field values) travels as a bound parameter;
// table and column names are checked against the database's own lists and
// quoted by its driver. Texts at this interface are 8-bit (Windows-1252).
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class ELookupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the lookup reads from the settings at the moment of use.
struct SqlLookupSettings {
    std::vector<std::string> resultFields;  // the ticked result fields, in list order
    std::string blankMessage = "(blank)";
    bool warnOnDuplicates = true;
    bool warnNoIndex = true;
    int spaceColumnDelimiter = 0;  // for the names shown in messages
    std::string newRecordLogValue;
};

// A column name as the messages show it: a name of letters, digits and "_"
// unchanged, any other enclosed as the "SQL Space Column Delimiter" says
// (0 none, 1 backticks, 2 square brackets, 3 double quotes, 4 single quotes).
std::string QuoteColumn(const std::string &name, int delimiterChoice);

class TSqlLookup {
public:
    TSqlLookup();
    ~TSqlLookup();
    TSqlLookup(const TSqlLookup &) = delete;
    TSqlLookup &operator=(const TSqlLookup &) = delete;

    // False when either is empty, or when both equal the open ones. A
    // connection failure throws ELookupError naming the database.
    bool Open(const std::string &connection, const std::string &table);
    static std::vector<std::string> GetTableNames(const std::string &connection);
    int GetFieldNames(std::vector<std::string> &names);
    void SetOptions(const std::string &lookupField, const std::string &logField, int options, bool descending,
                    const std::string &orderByField);
    bool Lookup(const std::string &key, bool show);
    std::string GetResultText();
    std::string GetLastResult() const { return resultText_; }
    int RecordCount() const { return static_cast<int>(rows_.size()); }
    int GetRecordValues(std::vector<std::string> &values) const;
    void MatchField(const std::string &barcode, bool &allBlank, std::string &field) const;
    bool UpdateField(const std::string &field, const std::string &value);
    bool InsertReference(const std::string &reference, const std::string &field, const std::string &value);
    // Inserts the record (values in field order); false, with nothing
    // inserted, when the table holds a record with its key already (case
    // ignored as the lookup ignores it). Failures throw ELookupError.
    bool AppendRecord(const std::vector<std::string> &values);
    bool UpdateLogField(const std::string &logFieldName, const std::string &key, const std::string &value);
    void CheckIndex(const std::string &field);
    void First(bool byIndex);
    void Prior(bool byIndex);
    void Next(bool byIndex);
    void Last(bool byIndex);
    std::string GetStatusText() const;
    // Every record of the table ("select * from" the table, whose name is
    // checked against the database's own list): the field names and the
    // records' texts, for the data window.
    void SelectAll(std::vector<std::string> &names, std::vector<std::vector<std::string>> &records);
    // Disconnects this thread's connection; the object stays.
    void Close();

    bool AllBlank() const { return allBlank_; }
    int CurrentRow() const { return current_; }
    const std::string &KeyValue() const { return keyValue_; }
    // The database as results and messages name it: the connection string
    // without its password.
    std::string DatabaseName() const;
    const std::string &TableName() const { return table_; }

    SqlLookupSettings settings;
    // Messages for the operator (duplicates, blank fields, failed updates).
    std::function<void(const std::string &)> notify;

private:
    QSqlDatabase Database();
    QString CheckedTable(QSqlDatabase &db) const;
    QString CheckedField(QSqlDatabase &db, const std::string &field) const;
    QStringList TableFields(QSqlDatabase &db) const;
    void Notify(const std::string &message) const;
    // Where clause and values that address the current row.
    bool RowAddress(QSqlDatabase &db, QString &where, QVariantList &values) const;
    void MoveInKeyList(int how);
    // Sets one column of the current row (or, without one, of the rows whose
    // lookup field holds *fallbackKey); the failure's text, empty when done.
    std::string SetColumn(const std::string &field, const std::string &value, const std::string *fallbackKey);

    QString connection_;
    std::string table_;
    std::string lookupField_, logField_, orderByField_;
    bool descending_ = false;
    int options_ = 0;
    std::string keyValue_;
    std::string resultText_;
    bool allBlank_ = false;
    QStringList columns_;
    std::vector<std::vector<QVariant>> rows_;
    int current_ = -1;
    std::map<QString, Qt::HANDLE> connectionNames_;  // and the thread that made each
};
