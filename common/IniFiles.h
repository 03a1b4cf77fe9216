// Settings files read and written by the rules of the Windows profile
// functions, which the suite's files were written for:
//  - section and key names compare case-insensitively; the first match wins;
//  - blanks around names and values are ignored; a value enclosed in one
//    pair of double or single quotes loses that pair;
//  - lines beginning with ";" are comments; a line ends at CR, LF or CR LF;
//  - values are raw 8-bit (Windows-1252) text: "2,5" stays "2,5"; a file
//    saved as UTF-8 or UTF-16 with a byte-order mark is read as the
//    Windows-1252 text it holds and rewritten in its own encoding, and one
//    with letters that Windows-1252 lacks is not read (ReadError);
//  - a rewrite keeps every other line, comment and the order of the file; a
//    new key goes after the last entry of its section, a new section at the
//    end of the file.
// Every write goes to disk at once (a whole new file replaces the old one,
// so a failed write leaves the old file intact). Reads see changes that
// another writer made to the file since, except in a file read once
// (ReadOnce), whose values are those of the one read that was judged.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "filesave.h"
#include "textcode.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class TIniFile {
public:
    // Every write saves the file with `saveOptions` (e.g. a forceMode of
    // 0600 for a file that holds a password).
    explicit TIniFile(const QString &fileName, const qvsave::Options &saveOptions = {});

    // The file read now, once: every value read from it, and the judgement
    // of MayChoose, come from that one read until the object itself writes
    // the file. A file that may have been written by another operator (one
    // in a folder that others can write, or one such a file names) is read
    // so: were it read again between the judgement and a read of its keys,
    // a file swapped in meanwhile would choose with the judged one's trust.
    static TIniFile ReadOnce(const QString &fileName, const qvsave::Options &saveOptions = {});

    const QString &FileName() const { return fileName_; }

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // The value's bytes as they stand in the file (quotes dropped).
    QByteArray ReadRaw(const QString &section, const QString &key, const QByteArray &defaultValue) const;
    // Decimal, or hexadecimal with "$" or "0x"; the default for anything else.
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    // True for any non-zero integer.
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    // With the given decimal separator; the default when the text is no number.
    double ReadFloat(const QString &section, const QString &key, double defaultValue, QChar decimalSeparator = u'.') const;

    // Each write returns false when the file could not be written.
    bool WriteString(const QString &section, const QString &key, const QString &value);
    bool WriteRaw(const QString &section, const QString &key, const QByteArray &value);
    bool WriteInteger(const QString &section, const QString &key, int value);
    bool WriteBool(const QString &section, const QString &key, bool value); // "1" or "0"
    bool WriteFloat(const QString &section, const QString &key, double value, QChar decimalSeparator = u'.');

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    // Section names in file order (each name once, as first written).
    QStringList ReadSections() const;
    // Key names of the first section of that name, in file order.
    QStringList ReadSection(const QString &section) const;
    // "key=value" for each key of the section (value as read).
    QStringList ReadSectionValues(const QString &section) const;

    bool DeleteKey(const QString &section, const QString &key);
    bool EraseSection(const QString &section);

    // Writes between BeginUpdate and the matching EndUpdate reach the disk
    // once, at EndUpdate (whose result is that write's); meanwhile reads see
    // them and not another writer's changes. A settings dialog writes dozens
    // of keys at once: one file rewrite instead of one per key.
    void BeginUpdate() { ++deferred_; }
    bool EndUpdate();

    // Text of the last failed write.
    QString LastError() const { return lastError_; }
    // Its reason alone, for a message that names the file itself (e.g. "No
    // space left on device").
    QString LastReason() const { return lastReason_; }
    // Why the file, which is there, could not be read (not a regular file,
    // far too long, letters that Windows-1252 lacks); empty when it was read
    // or is missing. Such a file reads
    // as empty and is never rewritten: a write would lose what it holds.
    QString ReadError() const
    {
        Refresh();
        return readError_;
    }

    // Whether keys read from this file may choose a file or folder that is
    // written or a program or library that is started (save/trust.h),
    // judged by the file as it was last read; with `why` when not. A file
    // that is missing or could not be read holds no such key: true. Only a
    // file read once holds its values to the bytes judged here.
    bool MayChoose(QString *why = nullptr) const;

    // For tests: `hook` hears each time a file's bytes were read from the
    // disk (Moment::Read) and each time they were judged (Moment::Judged),
    // so that a test can swap the file at that very moment. An empty
    // function ends it.
    enum class Moment { Read, Judged };
    static void SetTestHook(std::function<void(Moment moment, const QString &fileName)> hook);

private:
    // A line as read is a range of text_, split again into its name and
    // value when they are asked for: a file of a million short lines holds
    // no million strings. A line that a write made or changed holds its own
    // parts (a name not in Windows-1252 reads back as given until the file
    // is read again).
    struct Line {
        int from = 0;     // the line's bytes in text_, without its end
        int size = 0;
        int own = -1;     // its parts in owned_, for a line a write made
        int header = -1;  // for an entry, the header line of its section (set with the index)
        int kind = 0;     // 0 other, 1 section header, 2 entry
    };
    struct Owned {
        QByteArray raw;     // the line as written, without its end
        QString name;       // section or key name, trimmed
        QByteArray value;   // entry value, trimmed, outer quotes dropped
    };
    // Where a name first stands, in a table of open addressing: the line
    // (a header for a section name, an entry for a key name in the section
    // of its header) and the hash of its case-folded characters. Built once
    // after the file is read or lines move, so that a lookup does not scan
    // the file (a scan file of many sections is read key by key).
    struct Slot {
        int line = -1;
        uint32_t hash = 0;
    };

    void Refresh() const;
    void Parse(const QByteArray &content) const;
    bool Save();
    std::string_view Raw(const Line &line) const;
    QString NameOf(const Line &line) const;
    QByteArray ValueOf(const Line &line) const;
    Line AddOwned(int kind, Owned parts);
    void BuildIndex() const;
    // Puts the name of a header or entry line into the index; false when
    // the table is too full for it.
    bool IndexLine(int line, uint32_t hash) const;
    uint32_t LineHash(const Line &line) const;  // the hash of a header's or an entry's name
    bool SameName(const Line &line, int header, const QString &name) const;
    int Find(int header, const QString &name) const;             // the line where the name first stands, or -1
    int FindSection(const QString &section) const;               // index of the header line or -1
    int FindKey(int headerIndex, const QString &key) const;      // index of the entry or -1
    int SectionEnd(int headerIndex) const;                       // index after the section's last line

    QString fileName_;
    qvsave::Options saveOptions_;
    mutable QByteArray text_;  // the file as last read
    mutable std::vector<Line> lines_;
    mutable std::vector<Owned> owned_;
    mutable std::vector<Slot> index_;  // empty: to be built from lines_
    mutable qsizetype indexed_ = 0;    // names in index_
    struct Stamp {
        bool exists = false;
        qint64 size = -1;
        qint64 mtimeNs = 0;
        qint64 inode = 0;
        bool operator==(const Stamp &) const = default;
    };
    mutable bool loaded_ = false;
    mutable Stamp stamp_;
    QString lastError_;
    QString lastReason_;
    mutable QString readError_;
    mutable bool readFile_ = false;  // the lines came from a file: its owner and mode follow
    mutable unsigned readOwner_ = 0;
    mutable unsigned readMode_ = 0;
    mutable qvtext::Encoding encoding_ = qvtext::Encoding::Win1252;  // how the file read stores its text
    int deferred_ = 0;
    bool pending_ = false;
    bool once_ = false;  // read once: no read again until a write of our own
};
