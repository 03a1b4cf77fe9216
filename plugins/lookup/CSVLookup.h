// A delimited text file held in memory as lines, its field names, a sorted
// index over one column, exact and prefix search, navigation in index or
// file order, appending and deleting records. Texts are 8-bit bytes. A
// "line" is a record: a field in quotes may hold line breaks (a scanned
// code can), so one record may span several lines of the file.
#pragma once

#include "filesave.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QString;

class TCSVLookup {
public:
    // Loads the file (a path in the file system's encoding, as every path
    // of the lookup plug-ins: PathQ); a missing or unreadable file throws
    // std::runtime_error naming it. An empty file is an empty table.
    TCSVLookup(const std::string &fileName, int lookupColumn, bool namesInFirstRecord, const std::string &quote,
               const std::string &delimiter);

    bool LoadFile();
    int SplitRecord(std::vector<std::string> &list, const std::string &line) const;
    void LoadFieldNames(bool namesInFirstRecord);
    void BuildIndex();
    bool Search(const std::string &key);
    void GoToIndexPos(int position);
    void GoToLine(int line);
    void First(bool byIndex);
    void Prior(bool byIndex);
    void Next(bool byIndex);
    void Last(bool byIndex);
    std::string GetFieldValue(int column) const;
    std::string GetFieldName(int column) const;
    void SetFieldName(int column, const std::string &name);
    int FieldCount() const { return static_cast<int>(fieldNames_.size()); }
    const std::vector<std::string> &FieldNames() const { return fieldNames_; }
    // Writes the field names into the schema file at once; false with `why`
    // (the file and the reason) when it was not written.
    bool SaveSchema(std::string *why = nullptr) const;
    // The value in quotes when it holds the delimiter, the quote, a carriage
    // return or a line feed.
    std::string QuoteField(const std::string &value) const;
    // False when the key is in the index already; throws std::runtime_error
    // for a value with a line break or the delimiter when there is no quote
    // character.
    bool AppendRecord(const std::vector<std::string> &values);
    void SetIndexField(int column);
    void DeleteRecord();
    // Rewrites the file through a temporary file and a rename, so a failed
    // write leaves the old file whole; throws std::runtime_error on failure.
    void SaveFile() const;

    // The record view's changes, each made to the file as it is now, for
    // another program may have written it since it was read: it is read
    // again (and what is held becomes what it holds), only the record's own
    // line changes, and the file is replaced only while nobody else has
    // written it meanwhile. A write that fails, or another program's write
    // in between, leaves the file as it was and throws std::runtime_error
    // with the reason.
    // Adds the record after the file's last line, ended as the file's lines
    // are; false, with nothing written, when the file holds its key already.
    bool AppendToFile(const std::vector<std::string> &values);
    // Removes the record whose text is `record` (of equal ones, the one
    // nearest to line `near`); false, with nothing written, when the file
    // no longer holds it.
    bool DeleteFromFile(const std::string &record, int near);
    std::string GetStatusText() const;

    std::string SchemaFileName() const;

    bool ignoreCase = false;
    bool partialMatch = false;

    int Line() const { return line_; }
    int IndexPos() const { return indexPos_; }
    int LookupColumn() const { return lookupColumn_; }
    int LineCount() const { return static_cast<int>(lines_.size()); }
    int IndexCount() const { return static_cast<int>(index_.size()); }
    const std::vector<std::string> &Record() const { return record_; }
    const std::string &FileName() const { return fileName_; }
    const std::string &LastKey() const { return lastKey_; }

    // The index key of a lookup column's value (the value itself when
    // unset); set it before BuildIndex. The delivery-date plug-in keys its
    // GS1 columns by their GTIN.
    std::function<std::string(const std::string &)> indexKey;
    const std::vector<std::string> &Lines() const { return lines_; }
    // The key at an index position (as folded), empty outside the index.
    std::string IndexKeyAt(int position) const;

private:
    // A record of the file's bytes: its text, and where the next begins
    // (after its line end).
    struct RecordSpan {
        size_t start, stop, next;
    };
    std::vector<RecordSpan> RecordSpans(std::string_view content) const;
    // The file's bytes as they are now, judged where another user could
    // have put it; with `stamp`, the file's stamp taken just before.
    std::string ReadNow(qvsave::FileStamp *stamp) const;
    // What is held becomes the content's records.
    void TakeContent(const std::string &content);
    void SaveChange(const std::vector<std::string_view> &pieces, const qvsave::AsRead &read, const char *what) const;

    struct Entry {
        std::string key;  // folded when ignoring case
        int line;
    };
    int FirstLine() const { return namesInFirstRecord_ ? 1 : 0; }
    std::string Fold(std::string_view text) const;
    std::string KeyOf(const std::string &value) const;
    int LowerBound(const std::string &folded) const;

    int line_ = -2;
    int indexPos_ = -2;
    std::vector<std::string> lines_;
    std::vector<Entry> index_;
    std::vector<int> indexOfLine_;  // index position of each line, -1 for none
    std::vector<std::string> fieldNames_;
    std::vector<std::string> record_;
    int lookupColumn_;
    std::string lastKey_;
    std::string fileName_;
    std::string delimiter_;
    std::string quote_;
    bool namesInFirstRecord_;
    bool indexIgnoresCase_ = false;
};
