// The lookup facade: hides whether the CSV lookup or the database lookup is
// active, and formats the found record as the plug-in's result.
#pragma once

#include "CSVLookup.h"
#include "LookupSettings.h"
#include "SqlLookup.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// An operation that the CSV lookup does not have.
class ENotForCSV : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TDBCSVLookup {
public:
    explicit TDBCSVLookup(LookupSettings &settings);

    bool Lookup(const std::string &key, bool show);
    // Builds the result text; sets AllBlank() for the record just found.
    // Throws EResultFormat (the reason) when the result format is refused.
    std::string FormatResult();
    void MatchField(const std::string &barcode, bool &allBlank, std::string &field);
    bool InsertReference(const std::string &reference, const std::string &field, const std::string &barcode);
    bool UpdateField(const std::string &field, const std::string &value);
    void UpdateLogField(const std::string &key, const std::string &value);
    // Opens the file as the CSV source; the settings' field lists get its
    // field names. Throws std::runtime_error when the file cannot be read.
    void OpenCSV(const std::string &file, const std::string &delimiter, bool namesInFirstRecord,
                 const std::string &quote);
    bool OpenDatabase(const std::string &connection, const std::string &table);
    void SetOptions(const std::string &lookupField, const std::string &logField, int flags, bool descending,
                    const std::string &orderByField);
    void RenameField(int index, const std::string &name);
    int GetFieldNames(std::vector<std::string> &names);
    int GetRecordValues(std::vector<std::string> &values);
    TSqlLookup &DatabaseLookup();
    TCSVLookup *CSVLookup() { return csv_.get(); }
    void CloseLookup();
    std::string GetStatusText() const;

    bool UseCSV() const { return useCSV_; }
    bool Found() const { return found_; }
    bool AllBlank() const { return allBlank_; }
    const std::string &Key() const { return key_; }
    const std::string &LookupField() const { return lookupField_; }

    std::function<void(const std::string &)> notify;

private:
    void FillFieldLists();
    void PassSettings();

    LookupSettings &settings_;
    std::unique_ptr<TCSVLookup> csv_;
    std::unique_ptr<TSqlLookup> sql_;
    bool useCSV_ = false;
    std::string lookupField_;
    std::string key_;
    bool found_ = false;
    bool allBlank_ = false;
};
