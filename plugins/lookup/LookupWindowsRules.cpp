#include "LookupWindowsRules.h"

#include "dbcsv.h"

#include "CSVUtils.h"

#include <algorithm>

void TRecordView::SetFields(const std::vector<std::string> &names, const std::string &lookupField, bool isCSV,
                            bool writable)
{
    rows_.clear();
    for (const std::string &name : names)
        rows_.push_back({name, std::string(), false});
    lookupField_ = lookupField;
    isCSV_ = isCSV;
    writable_ = writable;
    SetKeyReadOnly(false);
}

void TRecordView::SetKeyReadOnly(bool editable)
{
    if (lookupField_.empty())
        return;
    for (RecordRow &row : rows_)
        if (row.name == lookupField_)
            row.readOnly = !editable;
}

void TRecordView::FillValues(const std::vector<std::string> &values)
{
    for (size_t i = 0; i < rows_.size(); ++i)
        rows_[i].value = i < values.size() ? values[i] : std::string();
}

void TRecordView::ShowCurrentRecord()
{
    std::vector<std::string> values;
    facade_.GetRecordValues(values);
    FillValues(values);
    // A stored record's key is not edited here.
    SetKeyReadOnly(false);
    status_ = facade_.GetStatusText();
    shownLine_ = -1;
    shownText_.clear();
    if (facade_.UseCSV()) {
        const TCSVLookup *csv = facade_.CSVLookup();
        if (csv && csv->Line() >= 0 && csv->Line() < csv->LineCount()) {
            shownLine_ = csv->Line();
            shownText_ = csv->Lines()[static_cast<size_t>(shownLine_)];
        }
        // Only a record shown can be deleted.
        deleteEnabled_ = shownLine_ >= 0;
    }
}

void TRecordView::NewRecord(const std::string &key)
{
    for (RecordRow &row : rows_) {
        row.value.clear();
        row.readOnly = false;
    }
    SetKeyReadOnly(key.empty());
    for (RecordRow &row : rows_)
        if (row.name == facade_.LookupField())
            row.value = key;
    appendEnabled_ = true;
    deleteEnabled_ = false;
    shownLine_ = -1;
    shownText_.clear();
}

void TRecordView::ClearRecord()
{
    for (RecordRow &row : rows_) {
        row.value.clear();
        row.readOnly = false;
    }
    // Empty rows are no record of the file.
    shownLine_ = -1;
    shownText_.clear();
    if (facade_.UseCSV())
        deleteEnabled_ = false;
}

void TRecordView::SetValue(size_t row, const std::string &value)
{
    if (row < rows_.size() && !rows_[row].readOnly)
        rows_[row].value = value;
}

void TRecordView::Navigate(Move move)
{
    if (facade_.UseCSV()) {
        TCSVLookup *csv = facade_.CSVLookup();
        if (!csv)
            return;
        switch (move) {
        case first: csv->First(useIndex); break;
        case prior: csv->Prior(useIndex); break;
        case next: csv->Next(useIndex); break;
        case last: csv->Last(useIndex); break;
        }
    } else {
        TSqlLookup &sql = facade_.DatabaseLookup();
        // Through the table's keys; in index order also through the
        // records found for each key (equal keys). First and Last go to the
        // table's ends, and a view with no record found yet (opened before
        // any code was looked up) starts there too.
        const int found = sql.RecordCount(), row = sql.CurrentRow();
        switch (move) {
        case first: sql.First(false); break;
        case last:
            sql.Last(false);
            if (useIndex)
                sql.Last(true);
            break;
        case next:
            if (found == 0)
                sql.First(false);
            else if (useIndex && row + 1 < found)
                sql.Next(true);
            else
                sql.Next(false);
            break;
        case prior:
            if (found == 0)
                sql.Last(false);
            else if (useIndex && row > 0)
                sql.Prior(true);
            else
                sql.Prior(false);
            break;
        }
    }
    ShowCurrentRecord();
}

std::string TRecordView::Append()
{
    std::vector<std::string> values;
    std::string key;
    for (const RecordRow &row : rows_) {
        values.push_back(row.value);
        if (row.name == lookupField_)
            key = row.value;
    }
    bool added = false;
    if (facade_.UseCSV()) {
        TCSVLookup *csv = facade_.CSVLookup();
        if (!csv)
            return {};
        // Added to the file as it is now: what another program wrote since
        // the view read it stays.
        added = csv->AppendToFile(values);
        if (added) {
            csv->GoToLine(csv->LineCount() - 1);
            ShowCurrentRecord();
        }
    } else {
        added = facade_.DatabaseLookup().AppendRecord(values);
    }
    if (!added)
        return "A record with the key \"" + key + "\" is in the " + (facade_.UseCSV() ? "file" : "table")
               + " already: nothing was appended";
    appendEnabled_ = false;
    return {};
}

std::string TRecordView::Delete(const std::function<bool(const std::string &)> &confirm)
{
    if (!facade_.UseCSV())
        return "Deleting records is not yet implemented for ADO lookup";
    TCSVLookup *csv = facade_.CSVLookup();
    if (!csv || shownLine_ < 0)
        return "No record of the file is shown: nothing was deleted";
    if (!confirm("Are you sure you want to delete this record?"))
        return {};
    // Only the record shown goes, found in the file as it is now (another
    // program may have written it since), and only while it is there.
    const bool deleted = csv->DeleteFromFile(shownText_, shownLine_);
    ShowCurrentRecord();
    if (!deleted)
        return "The record shown is no longer in the file: nothing was deleted";
    return {};
}

GridData CSVGridData(TDBCSVLookup &facade, bool byIndex)
{
    GridData grid;
    grid.csv = true;
    grid.header.push_back("#");
    std::vector<std::string> names;
    facade.GetFieldNames(names);
    grid.header.insert(grid.header.end(), names.begin(), names.end());
    TCSVLookup *csv = facade.CSVLookup();
    if (!csv)
        return grid;
    csv->First(byIndex);
    // Every move reaches a new record or none: a file of n lines gives at
    // most n rows.
    for (int guard = 0; csv->Line() >= 0 && guard <= csv->LineCount(); ++guard) {
        std::vector<std::string> row{std::to_string(csv->Line())};
        for (int i = 0; i < static_cast<int>(names.size()); ++i)
            row.push_back(csv->GetFieldValue(i));
        grid.rows.push_back(std::move(row));
        csv->Next(byIndex);
    }
    return grid;
}

GridData TableGridData(TDBCSVLookup &facade)
{
    GridData grid;
    facade.DatabaseLookup().SelectAll(grid.header, grid.rows);
    return grid;
}

namespace {

// An exported cell: the suite's formula rule first, so that a looked-up text
// never runs as a spreadsheet formula, then quoted where it must be.
std::string CommaField(const std::string &cell)
{
    const std::string value = SpreadsheetSafeCell(cell);
    const bool quote = std::any_of(value.begin(), value.end(),
                                   [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ','; });
    if (!quote)
        return value;
    std::string out = "\"";
    for (const char c : value) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

void AddLine(std::string &out, const std::vector<std::string> &values, size_t from)
{
    for (size_t i = from; i < values.size(); ++i) {
        if (i > from)
            out += ',';
        out += CommaField(values[i]);
    }
    out += "\r\n";
}

}  // namespace

std::string ExportCSVText(const GridData &grid)
{
    const size_t from = grid.csv ? 1 : 0;
    std::string out;
    AddLine(out, grid.header, from);
    for (const auto &row : grid.rows)
        AddLine(out, row, from);
    return out;
}

void TReferenceList::Add(const std::string &reference)
{
    if (reference.empty() || std::find(items_.begin(), items_.end(), reference) != items_.end())
        return;
    items_.insert(std::upper_bound(items_.begin(), items_.end(), reference), reference);
}
