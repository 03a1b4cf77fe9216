// What the lookup's data windows show, kept apart from the widgets: the
// record view (the current record field by field, moving through the data,
// new, append, delete), the data window's table and its CSV export, and the
// references the reference dialog offers. The windows draw these.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TDBCSVLookup;

struct RecordRow {
    std::string name;
    std::string value;
    bool readOnly = false;
};

class TRecordView {
public:
    explicit TRecordView(TDBCSVLookup &facade) : facade_(facade) {}

    // One row per field with an empty value; the lookup field's row is
    // protected. `writable`: the source takes new records (a read-only
    // one, such as the example database of the folder all users share,
    // greys New and Append).
    void SetFields(const std::vector<std::string> &names, const std::string &lookupField, bool isCSV,
                   bool writable = true);
    void SetKeyReadOnly(bool editable);
    // The facade's current record and status text.
    void ShowCurrentRecord();
    void FillValues(const std::vector<std::string> &values);
    // Empty values, every row editable; the lookup field's row holds the key
    // and is protected when the key is not empty.
    void NewRecord(const std::string &key);
    void ClearRecord();

    enum Move { first, prior, next, last };
    // CSV mode moves through the file (in index or file order). Database
    // mode moves through the table's keys, in index order also through the
    // records found for each key; a view with no record found yet starts
    // at the table's first or last key, so that the table can be browsed.
    void Navigate(Move move);
    // Adds the rows' values as a record, which is then the one shown; a CSV
    // file gets it after its last line as the file is now (read again), the
    // rest of the file unchanged. The text for the operator when nothing
    // was added (the file or table holds its key already: nothing changes);
    // a save that failed, or another program's write while it was saved,
    // throws with the reason and leaves the new record unsaved in the view,
    // and out of the lookup.
    std::string Append();
    // Database mode answers with its message (Delete is greyed there); CSV
    // mode asks confirm first
    // and removes the record shown, and only that one, from the file as it
    // is now (none when the view shows none, or the file no longer holds
    // it). The text for the operator, empty when there is none; a save that
    // failed throws with the reason and keeps the record.
    std::string Delete(const std::function<bool(const std::string &)> &confirm);
    void SetValue(size_t row, const std::string &value);

    const std::vector<RecordRow> &Rows() const { return rows_; }
    const std::string &Status() const { return status_; }
    const std::string &LookupField() const { return lookupField_; }
    bool IsCSV() const { return isCSV_; }
    bool NewEnabled() const { return writable_; }
    bool AppendEnabled() const { return appendEnabled_ && writable_; }
    bool DeleteEnabled() const { return deleteEnabled_ && isCSV_; }
    bool useIndex = true;

private:
    TDBCSVLookup &facade_;
    std::vector<RecordRow> rows_;
    std::string lookupField_;
    std::string status_;
    bool isCSV_ = false;
    bool writable_ = true;
    bool appendEnabled_ = false;
    bool deleteEnabled_ = true;
    // The CSV record the view shows: its line and that line's text, -1
    // while it shows none (a new record, a cleared view).
    int shownLine_ = -1;
    std::string shownText_;
};

// The data window's table: a header and one row per record.
struct GridData {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    bool csv = false;  // the first column holds the record's line number
};

// CSV mode: "#" and the field names, then each record's line number and
// values, first to last (by the index when byIndex).
GridData CSVGridData(TDBCSVLookup &facade, bool byIndex);
// Database mode: the whole table.
GridData TableGridData(TDBCSVLookup &facade);
// The export: the field names, then one line per record, each in comma
// text (a value with a control character, blank, quote or comma quoted,
// quotes doubled), lines ended by CR LF. The CSV grid's line numbers are
// not exported.
std::string ExportCSVText(const GridData &grid);

// The reference dialog's list: sorted; a typed reference joins it once.
class TReferenceList {
public:
    void Add(const std::string &reference);
    const std::vector<std::string> &Items() const { return items_; }

private:
    std::vector<std::string> items_;
};
