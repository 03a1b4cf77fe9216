// A delimited text file held in memory as lines, its field names, a sorted
// index over one column, exact and prefix search, navigation in index or
// file order, appending and deleting records. Texts are 8-bit bytes. A
// "line" is a record: a field in quotes may hold line breaks (a scanned
// code can), so one record may span several lines of the file.
#pragma once

#include "filesave.h"

#include <cstdint>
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
    // again (and what is held becomes what it holds) and only the record's
    // own line changes. A write that fails leaves the file as it was and
    // throws std::runtime_error with the reason.
    // Adds the record after the file's last line, ended as the file's lines
    // are; false, with nothing written, when the file holds its key already.
    // The line is added in place, never by replacing the file, so that a
    // program that holds it open for appending (a logger, a feeder) keeps
    // writing into the table; its lines that come in between are read and
    // checked too. A file that only grew since it was held is not parsed
    // again: only what was added is.
    bool AppendToFile(const std::vector<std::string> &values);
    // Removes the record whose text is `record` (of equal ones, the one
    // nearest to line `near`); false, with nothing written, when the file
    // no longer holds it. The file is replaced only while nobody else has
    // written it meanwhile and no program holds it open for writing (what
    // that program wrote afterwards would be lost): refused with the reason
    // otherwise.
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
    // With `clean`: whether every record of the content ended at a line
    // end outside quotes (none was cut at a quote left open), so that bytes
    // added after it begin a record of their own.
    std::vector<RecordSpan> RecordSpans(std::string_view content, bool *clean = nullptr) const;
    // The file's bytes as they are now, judged where another user could
    // have put it; with `stamp`, the file's stamp taken just before; with
    // `file`, which file was read (device, inode) and the bytes' length.
    std::string ReadNow(qvsave::FileStamp *stamp, qvsave::FileStamp *file = nullptr) const;
    // What is held becomes the content's records.
    void TakeContent(const std::string &content);
    // The bytes added after what is held become records too.
    void AddContent(std::string_view added);
    // What is held is brought up to the file as it is now: which file was
    // read, and its length.
    qvsave::FileStamp Refresh();
    // The index gets the records from `from` on.
    void IndexLines(int from);
    bool HoldsKey(const std::vector<std::string> &values) const;
    // The record as a line of the file (no line end); throws for a value
    // that cannot be stored.
    std::string RecordLine(const std::vector<std::string> &values) const;

    // A running digest of bytes, to tell whether a file still begins with
    // what was read of it.
    class Digest {
    public:
        void Add(std::string_view bytes);
        bool operator==(const Digest &other) const = default;

    private:
        void Mix(std::uint64_t word);
        std::uint64_t hash_ = 0x243F6A8885A308D3ull, pending_ = 0, length_ = 0;
    };
    // What is held of the file: its first `size` bytes, their digest,
    // whether bytes added after them begin a record of their own
    // (`clean`), and whether they end in a lone CR (a LF after it ends the
    // same line).
    struct Held {
        bool clean = false;
        bool endsCR = false;
        bool endsLine = true;
        size_t size = 0;
        Digest digest;
    };
    Held held_;
    // The line end the file's writer used (its first), CR LF for a file
    // without any.
    std::string lineEnd_ = "\r\n";
    void SaveChange(const std::vector<std::string_view> &pieces, const qvsave::AsRead &read, const char *what) const;

    struct Entry {
        std::string key;  // folded when ignoring case
        int line;
    };
    static bool IndexOrder(const Entry &a, const Entry &b);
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
