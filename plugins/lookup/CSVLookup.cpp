#include "CSVLookup.h"

#include "BoundedRead.h"
#include "CSVUtils.h"
#include "HeldSQLiteFile.h"
#include "IniFiles.h"
#include "LookupSettings.h"
#include "Win1252.h"
#include "fileread.h"
#include "filesave.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace {

// Windows-1252 upper case, for comparisons that ignore case.
const std::array<unsigned char, 256> &UpperTable()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const QChar upper = Win1252ToChar(static_cast<unsigned char>(b)).toUpper();
            t[static_cast<size_t>(b)] = IsWin1252Char(upper) ? CharToWin1252(upper) : static_cast<unsigned char>(b);
        }
        return t;
    }();
    return table;
}

QString Local(const std::string &path)
{
    return PathQ(path);
}

}  // namespace

TCSVLookup::TCSVLookup(const std::string &fileName, int lookupColumn, bool namesInFirstRecord, const std::string &quote,
                       const std::string &delimiter)
    : lookupColumn_(lookupColumn), fileName_(fileName), delimiter_(delimiter), quote_(quote),
      namesInFirstRecord_(namesInFirstRecord)
{
    LoadFile();
}

std::vector<TCSVLookup::RecordSpan> TCSVLookup::RecordSpans(std::string_view content, bool *clean) const
{
    // A record ends at a line end outside quotes: CR, LF or CR LF, whichever
    // the file's writer used, so that a quoted field may hold line breaks. A
    // quote left open to the end of the file ends at its own line's end
    // instead: a stray quote does not swallow the rest of the file.
    const std::string quotes = SettingToChar(quote_);
    std::vector<RecordSpan> spans;
    const size_t size = content.size();
    size_t start = 0;
    while (start < size) {
        bool quoted = false;
        size_t end = start, firstBreak = std::string_view::npos;
        for (; end < size; ++end) {
            const char c = content[end];
            if (c == '\n' || c == '\r') {
                if (firstBreak == std::string_view::npos)
                    firstBreak = end;
                if (!quoted)
                    break;
            } else if (quotes.find(c) != std::string::npos) {
                quoted = !quoted;
            }
        }
        if (end == size && quoted && firstBreak != std::string_view::npos) {
            end = firstBreak;
            // Bytes added later could close the quote and join what follows
            // to this record.
            if (clean)
                *clean = false;
        }
        size_t next = end;
        if (end < size) {
            next = end + 1;
            if (content[end] == '\r' && next < size && content[next] == '\n')
                ++next;
        }
        spans.push_back({start, end, next});
        start = next;
    }
    // A last record without its line end goes on in bytes added later.
    if (clean && !content.empty() && content.back() != '\n' && content.back() != '\r')
        *clean = false;
    return spans;
}

std::string TCSVLookup::ReadNow(qvsave::FileStamp *stamp, qvsave::FileStamp *file) const
{
    // The stamp first: a write after it shows in the stamp, or (within the
    // same tick of the clock) in the bytes, when the change is saved.
    if (stamp && !qvsave::Stamp(fileName_, *stamp))
        *stamp = qvsave::FileStamp();
    // A table of a million records stays far below the size. Read straight
    // into the one copy that is kept while the records are taken from it.
    std::string content;
    const qvread::Result read = qvread::ReadFile(fileName_, content, {size_t{512} << 20, size_t{1} << 20});
    if (!read)
        throw std::runtime_error("Cannot read file \"" + PathText(fileName_) + "\": " + read.Reason());
    // Where another user could have put the file, it decides lookups only
    // when the rule lets it choose, judged as it was read.
    if (const std::string refusal = JudgeTableRead(fileName_, read.owner, read.mode); !refusal.empty())
        throw std::runtime_error(refusal);
    if (file) {
        file->device = read.device;
        file->inode = read.inode;
        file->size = static_cast<long long>(content.size());
    }
    return content;
}

namespace {

// The line end the file's writer used (its first); empty when it has none.
std::string LineEndOf(std::string_view content)
{
    const size_t at = content.find_first_of("\r\n");
    if (at == std::string::npos)
        return {};
    if (content[at] == '\r')
        return at + 1 < content.size() && content[at + 1] == '\n' ? "\r\n" : "\r";
    return "\n";
}

bool EndsLine(std::string_view content)
{
    return content.empty() || content.back() == '\r' || content.back() == '\n';
}

}  // namespace

void TCSVLookup::Digest::Mix(std::uint64_t word)
{
    hash_ = (hash_ ^ (word * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
    hash_ ^= hash_ >> 29;
}

void TCSVLookup::Digest::Add(std::string_view bytes)
{
    // Byte by byte up to a word's boundary, then a word at a time (read as
    // the bytes one by one would fill it), then the rest: the digest of a
    // text does not depend on how it was cut into pieces.
    size_t at = 0;
    const auto one = [this](char c) {
        pending_ = pending_ << 8 | static_cast<unsigned char>(c);
        if (++length_ % 8 == 0) {
            Mix(pending_);
            pending_ = 0;
        }
    };
    while (at < bytes.size() && length_ % 8 != 0)
        one(bytes[at++]);
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        for (size_t i = 0; i < 8; ++i)
            word = word << 8 | static_cast<unsigned char>(bytes[at + i]);
        Mix(word);
        length_ += 8;
    }
    while (at < bytes.size())
        one(bytes[at++]);
}

void TCSVLookup::TakeContent(const std::string &content)
{
    lines_.clear();
    bool clean = true;
    for (const RecordSpan &span : RecordSpans(content, &clean))
        lines_.emplace_back(content, span.start, span.stop - span.start);
    // The vector's spare room from the last read is given back.
    lines_.shrink_to_fit();
    held_ = Held();
    held_.clean = clean;
    held_.size = content.size();
    held_.endsCR = !content.empty() && content.back() == '\r';
    held_.endsLine = EndsLine(content);
    held_.digest.Add(content);
    lineEnd_ = LineEndOf(content);
    if (lineEnd_.empty())
        lineEnd_ = "\r\n";
    LoadFieldNames(namesInFirstRecord_);
    BuildIndex();
}

void TCSVLookup::AddContent(std::string_view added)
{
    const int from = LineCount();
    bool clean = true;
    for (const RecordSpan &span : RecordSpans(added, &clean))
        lines_.emplace_back(added.substr(span.start, span.stop - span.start));
    held_.clean = held_.clean && clean;
    held_.size += added.size();
    if (!added.empty()) {
        held_.endsCR = added.back() == '\r';
        held_.endsLine = EndsLine(added);
    }
    held_.digest.Add(added);
    IndexLines(from);
}

qvsave::FileStamp TCSVLookup::Refresh()
{
    qvsave::FileStamp file;
    const std::string content = ReadNow(nullptr, &file);
    // Bytes only added since (a logger, a feeder, this view's own appends):
    // the records held stay as they are and only the new ones are read. A
    // file of no record yet is read whole, for its field names.
    if (held_.clean && held_.size > 0 && content.size() >= held_.size) {
        const std::string_view bytes(content);
        Digest prefix;
        prefix.Add(bytes.substr(0, held_.size));
        const std::string_view added = bytes.substr(held_.size);
        if (prefix == held_.digest && !(held_.endsCR && !added.empty() && added.front() == '\n')) {
            AddContent(added);
            return file;
        }
    }
    TakeContent(content);
    return file;
}

bool TCSVLookup::LoadFile()
{
    TakeContent(ReadNow(nullptr));
    return true;
}

int TCSVLookup::SplitRecord(std::vector<std::string> &list, const std::string &line) const
{
    list = SplitCSV(SettingToChar(quote_), SettingToChar(delimiter_), line);
    return static_cast<int>(list.size());
}

std::string TCSVLookup::SchemaFileName() const
{
    const QFileInfo info(Local(fileName_));
    return PathBytes(info.path() + u'/' + info.completeBaseName() + QStringLiteral(".sch"));
}

void TCSVLookup::LoadFieldNames(bool namesInFirstRecord)
{
    fieldNames_.clear();
    const QString schema = Local(SchemaFileName());
    if (namesInFirstRecord) {
        if (!lines_.empty())
            SplitRecord(fieldNames_, lines_[0]);
    } else if (QFileInfo(schema).isFile()) {
        const TIniFile ini(schema);
        const QString section = QFileInfo(Local(fileName_)).completeBaseName();
        for (int i = 1;; ++i) {
            const QByteArray value = ini.ReadRaw(section, QStringLiteral("Field%1").arg(i), QByteArray());
            const std::vector<std::string> items =
                SplitCSV("\"", ", ", std::string_view(value.constData(), static_cast<size_t>(value.size())));
            if (items.empty())
                break;
            fieldNames_.push_back(items[0]);
        }
    } else if (!lines_.empty()) {
        std::vector<std::string> fields;
        const int count = SplitRecord(fields, lines_[0]);
        for (int i = 1; i <= count; ++i)
            fieldNames_.push_back("Field" + std::to_string(i));
    }
    namesInFirstRecord_ = namesInFirstRecord;
}

std::string TCSVLookup::KeyOf(const std::string &value) const
{
    return indexKey ? indexKey(value) : value;
}

std::string TCSVLookup::IndexKeyAt(int position) const
{
    return position >= 0 && position < IndexCount() ? index_[static_cast<size_t>(position)].key : std::string();
}

std::string TCSVLookup::Fold(std::string_view text) const
{
    std::string out(text);
    if (indexIgnoresCase_) {
        const auto &upper = UpperTable();
        for (char &c : out)
            c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
    }
    return out;
}

bool TCSVLookup::IndexOrder(const Entry &a, const Entry &b)
{
    // Equal keys stand in reverse line order: a search lands on the last of
    // them in the file.
    const int c = a.key.compare(b.key);
    return c != 0 ? c < 0 : a.line > b.line;
}

void TCSVLookup::BuildIndex()
{
    index_.clear();
    indexIgnoresCase_ = ignoreCase;
    indexOfLine_.assign(lines_.size(), -1);
    if (lookupColumn_ >= 0) {
        for (int l = FirstLine(); l < static_cast<int>(lines_.size()); ++l) {
            SplitRecord(record_, lines_[static_cast<size_t>(l)]);
            if (static_cast<int>(record_.size()) > lookupColumn_)
                index_.push_back({Fold(KeyOf(record_[static_cast<size_t>(lookupColumn_)])), l});
        }
        std::sort(index_.begin(), index_.end(), IndexOrder);
        for (size_t p = 0; p < index_.size(); ++p)
            indexOfLine_[static_cast<size_t>(index_[p].line)] = static_cast<int>(p);
    }
    line_ = -2;
    indexPos_ = -2;
}

int TCSVLookup::LowerBound(const std::string &folded) const
{
    const auto it = std::lower_bound(index_.begin(), index_.end(), folded,
                                     [](const Entry &e, const std::string &k) { return e.key.compare(k) < 0; });
    return static_cast<int>(it - index_.begin());
}

bool TCSVLookup::Search(const std::string &key)
{
    lastKey_ = key;
    if (key.empty())
        return false;
    const std::string folded = Fold(key);
    const int p = LowerBound(folded);
    int position = -1;
    if (p < static_cast<int>(index_.size())) {
        const std::string &entry = index_[static_cast<size_t>(p)].key;
        if (partialMatch ? entry.compare(0, folded.size(), folded) == 0 : entry == folded)
            position = p;
    }
    GoToIndexPos(position);
    return indexPos_ >= 0;
}

void TCSVLookup::GoToIndexPos(int p)
{
    if (p == indexPos_)
        return;
    if (p >= 0 && p < static_cast<int>(index_.size())) {
        indexPos_ = p;
        GoToLine(index_[static_cast<size_t>(p)].line);
    } else {
        indexPos_ = -1;
        GoToLine(-1);
    }
}

void TCSVLookup::GoToLine(int l)
{
    if (l == line_)
        return;
    if (l >= 0 && l < FirstLine())
        l = FirstLine();
    if (l >= FirstLine() && l < static_cast<int>(lines_.size())) {
        line_ = l;
        SplitRecord(record_, lines_[static_cast<size_t>(l)]);
        const int p = indexOfLine_[static_cast<size_t>(l)];
        if (p >= 0)
            GoToIndexPos(p);
        else
            indexPos_ = -1;
    } else {
        line_ = -1;
        record_.clear();
    }
}

void TCSVLookup::First(bool byIndex)
{
    byIndex ? GoToIndexPos(0) : GoToLine(FirstLine());
}
void TCSVLookup::Last(bool byIndex)
{
    byIndex ? GoToIndexPos(IndexCount() - 1) : GoToLine(LineCount() - 1);
}
void TCSVLookup::Next(bool byIndex)
{
    byIndex ? GoToIndexPos(indexPos_ + 1) : GoToLine(line_ + 1);
}
void TCSVLookup::Prior(bool byIndex)
{
    byIndex ? GoToIndexPos(indexPos_ - 1) : GoToLine(line_ - 1);
}

std::string TCSVLookup::GetFieldValue(int column) const
{
    if (column >= 0 && column < static_cast<int>(record_.size()))
        return record_[static_cast<size_t>(column)];
    if (column == lookupColumn_)
        return lastKey_;
    return {};
}

std::string TCSVLookup::GetFieldName(int column) const
{
    return column >= 0 && column < FieldCount() ? fieldNames_[static_cast<size_t>(column)] : std::string();
}

void TCSVLookup::SetFieldName(int column, const std::string &name)
{
    if (column >= 0 && column < FieldCount())
        fieldNames_[static_cast<size_t>(column)] = name;
}

bool TCSVLookup::SaveSchema(std::string *why) const
{
    TIniFile ini(Local(SchemaFileName()));
    const QString section = QFileInfo(Local(fileName_)).completeBaseName();
    // One write of the whole file: a full disk leaves it as it was.
    ini.BeginUpdate();
    bool written = true;
    for (size_t i = 0; i < fieldNames_.size(); ++i) {
        const std::string value = fieldNames_[i] + ",Char";
        written = ini.WriteRaw(section, QStringLiteral("Field%1").arg(i + 1),
                               QByteArray(value.data(), static_cast<qsizetype>(value.size())))
                  && written;
    }
    written = ini.EndUpdate() && written;
    if (!written && why)
        *why = FromQ(ini.LastError());
    return written;
}

std::string TCSVLookup::QuoteField(const std::string &value) const
{
    // A line break is quoted too: unquoted it would end the record.
    const std::string d = SettingToChar(delimiter_), q = SettingToChar(quote_);
    const bool needs = value.find_first_of("\r\n") != std::string::npos
                       || (!d.empty() && value.find_first_of(d) != std::string::npos)
                       || (!q.empty() && value.find_first_of(q) != std::string::npos);
    if (!needs || q.empty())
        return value;
    std::string out(1, q[0]);
    for (const char c : value) {
        if (q.find(c) != std::string::npos)
            out += c;
        out += c;
    }
    out += q[0];
    return out;
}

bool TCSVLookup::HoldsKey(const std::vector<std::string> &values) const
{
    if (lookupColumn_ < 0 || lookupColumn_ >= static_cast<int>(values.size()))
        return false;
    const std::string folded = Fold(KeyOf(values[static_cast<size_t>(lookupColumn_)]));
    const int p = LowerBound(folded);
    return p < IndexCount() && index_[static_cast<size_t>(p)].key == folded;
}

bool TCSVLookup::AppendRecord(const std::vector<std::string> &values)
{
    if (HoldsKey(values))
        return false;
    lines_.push_back(RecordLine(values));
    IndexLines(LineCount() - 1);
    return true;
}

std::string TCSVLookup::RecordLine(const std::vector<std::string> &values) const
{
    const std::string d = SettingToChar(delimiter_), q = SettingToChar(quote_);
    // Without a quote character such a value would be read back as more
    // records or more fields than were stored.
    if (q.empty())
        for (const std::string &value : values) {
            const char *what = value.find_first_of("\r\n") != std::string::npos            ? "a line break"
                               : !d.empty() && value.find_first_of(d) != std::string::npos ? "the delimiter"
                                                                                           : nullptr;
            if (what)
                throw std::runtime_error(std::string("A value holding ") + what + " cannot be stored in \""
                                         + PathText(fileName_) + "\" without a quote character");
        }
    std::string line;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += d.empty() ? std::string() : std::string(1, d[0]);
        line += QuoteField(values[i]);
    }
    // A record of one empty field is an empty quoted field: an empty line
    // reads back as no record at all.
    if (line.empty() && !values.empty() && !q.empty())
        line.assign(2, q[0]);
    return line;
}

void TCSVLookup::IndexLines(int from)
{
    indexOfLine_.resize(lines_.size(), -1);
    if (lookupColumn_ < 0)
        return;
    const size_t held = index_.size();
    std::vector<std::string> fields;
    for (int l = std::max(from, FirstLine()); l < LineCount(); ++l) {
        SplitRecord(fields, lines_[static_cast<size_t>(l)]);
        if (static_cast<int>(fields.size()) > lookupColumn_)
            index_.push_back({Fold(KeyOf(fields[static_cast<size_t>(lookupColumn_)])), l});
    }
    if (index_.size() == held)
        return;
    // The new entries join the sorted ones in the index's order: a new
    // record is later in the file than every held one.
    std::sort(index_.begin() + static_cast<std::ptrdiff_t>(held), index_.end(), IndexOrder);
    std::inplace_merge(index_.begin(), index_.begin() + static_cast<std::ptrdiff_t>(held), index_.end(), IndexOrder);
    for (size_t p = 0; p < index_.size(); ++p)
        indexOfLine_[static_cast<size_t>(index_[p].line)] = static_cast<int>(p);
    if (line_ >= 0 && line_ < LineCount())
        indexPos_ = indexOfLine_[static_cast<size_t>(line_)];
}

void TCSVLookup::SetIndexField(int column)
{
    if (column == lookupColumn_ && indexIgnoresCase_ == ignoreCase)
        return;
    if (column < 0 || column >= FieldCount())
        column = 0;
    lookupColumn_ = column;
    BuildIndex();
}

void TCSVLookup::DeleteRecord()
{
    if (line_ >= 0 && line_ < LineCount()) {
        lines_.erase(lines_.begin() + line_);
        BuildIndex();
    }
}

void TCSVLookup::SaveChange(const std::vector<std::string_view> &pieces, const qvsave::AsRead &read,
                            const char *what) const
{
    qvsave::Options unchanged;
    unchanged.unchangedSince = &read;
    unchanged.keepWriters = true;
    const qvsave::Result saved = qvsave::Save(fileName_, pieces, unchanged);
    if (saved.refusal == qvsave::Refusal::HeldOpen)
        throw std::runtime_error("Another program holds \"" + PathText(fileName_)
                                 + "\" open for writing, and what it writes afterwards would be lost: nothing was "
                                 + what + "; try again once it has closed the file");
    if (saved.refusal == qvsave::Refusal::Changed)
        throw std::runtime_error("Another program changed \"" + PathText(fileName_) + "\" while the record was " + what
                                 + ": nothing was " + what + "; try again");
    if (!saved)
        throw std::runtime_error("Cannot write file \"" + PathText(fileName_) + "\": " + saved.Reason());
}

bool TCSVLookup::AppendToFile(const std::vector<std::string> &values)
{
    const std::string line = RecordLine(values);
    // Another program's lines that come between the read and the write are
    // read in turn; a writer that never pauses wins in the end.
    constexpr int kAttempts = 20;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const qvsave::FileStamp file = Refresh();
        if (HoldsKey(values))
            return false;
        // The file's bytes stay as they are; the record follows its last
        // line, ended as the file's lines are.
        const bool ended = held_.endsLine;
        const std::string bytes = (ended ? std::string() : lineEnd_) + line + lineEnd_;
        const qvsave::Result saved = qvsave::AppendToRead(fileName_, bytes, file);
        if (saved.refusal == qvsave::Refusal::Changed)
            continue;
        if (!saved)
            throw std::runtime_error("Cannot write file \"" + PathText(fileName_) + "\": " + saved.Reason());
        // In the file: in the lookup too. A last line that lacked its end
        // leaves the file to be read whole the next time.
        if (ended) {
            AddContent(bytes);
        } else {
            lines_.push_back(line);
            IndexLines(LineCount() - 1);
            held_.clean = false;
        }
        return true;
    }
    throw std::runtime_error("Another program changed \"" + PathText(fileName_)
                             + "\" while the record was appended: nothing was appended; try again");
}

bool TCSVLookup::DeleteFromFile(const std::string &record, int near)
{
    qvsave::AsRead read;
    const std::string content = ReadNow(&read.stamp);
    read.content = content;
    TakeContent(content);
    const std::vector<RecordSpan> spans = RecordSpans(content);
    // The record where it stands now: of equal ones, the one nearest to
    // where it stood.
    int found = -1;
    for (int l = FirstLine(); l < static_cast<int>(spans.size()); ++l)
        if (lines_[static_cast<size_t>(l)] == record && (found < 0 || std::abs(l - near) < std::abs(found - near)))
            found = l;
    if (found < 0)
        return false;
    const RecordSpan &span = spans[static_cast<size_t>(found)];
    const std::string_view bytes(content);
    SaveChange({bytes.substr(0, span.start), bytes.substr(span.next)}, read, "deleted");
    TakeContent(content.substr(0, span.start) + content.substr(span.next));
    return true;
}

void TCSVLookup::SaveFile() const
{
    // The whole file or nothing: on a failure (a full disk included) the
    // old file stays as it was and the caller hears why.
    std::vector<std::string_view> pieces;
    pieces.reserve(lines_.size() * 2);
    for (const std::string &l : lines_) {
        pieces.push_back(l);
        pieces.push_back("\r\n");
    }
    const qvsave::Result saved = qvsave::Save(fileName_, pieces);
    if (!saved)
        throw std::runtime_error("Cannot write file \"" + PathText(fileName_) + "\": " + saved.Reason());
}

std::string TCSVLookup::GetStatusText() const
{
    // Counted as the operator counts: records from 1, the field names' line
    // not among them.
    const int records = std::max(0, LineCount() - FirstLine());
    if (line_ < FirstLine() || line_ >= LineCount())
        return "No record shown (" + std::to_string(records) + (records == 1 ? " record)" : " records)");
    const std::string shown = "Record " + std::to_string(line_ - FirstLine() + 1) + " of " + std::to_string(records);
    if (indexPos_ < 0)
        return shown + " (not in key order)";
    return shown + " (" + std::to_string(indexPos_ + 1) + " of " + std::to_string(IndexCount()) + " in key order)";
}
