// An SQLite table file that was judged on its one open (a file of a folder
// that other users can write, such as the operators' shared folder): the
// connections read that open file itself, in place, and never its name
// again, so that another operator who swaps a FIFO, a link or his own
// database in at the name afterwards decides nothing, and nothing is
// copied. The read goes through a VFS of ours that serves only the held
// descriptor: read-only, and no file beside it (a -journal, -wal or -shm
// planted there) is ever opened. The owner may still change the table in
// place (the administrator's update, insert or vacuum, a copy over it, a
// truncation): each read takes SQLite's shared lock on the held descriptor,
// so that a writer through SQLite waits for it and SQLite's change counter
// tells the connection to drop what it read before; a change made without
// those locks is told by the file's size and modification time, and a read that
// such a change overtakes fails ("database is locked") rather than answer
// from a mix of the old file and the new one.
#pragma once

#include <QString>

#include <memory>
#include <string>

class THeldSQLiteFile {
public:
    // Takes over the open file `fd` (a regular file, judged by the caller);
    // null with `why` when SQLite has no VFS to register ours beside (the
    // descriptor is closed then).
    static std::shared_ptr<THeldSQLiteFile> Make(const QString &path, int fd, std::string &why);
    ~THeldSQLiteFile();
    THeldSQLiteFile(const THeldSQLiteFile &) = delete;
    THeldSQLiteFile &operator=(const THeldSQLiteFile &) = delete;

    // The name it was judged by.
    const QString &Path() const { return path_; }
    // What a QSQLITE connection opens instead of the path (with the options
    // QSQLITE_OPEN_URI and QSQLITE_OPEN_READONLY): a URI naming this hold
    // through the VFS.
    QString Uri() const;

private:
    THeldSQLiteFile(QString path, std::string token);
    QString path_;
    std::string token_;
};

// The newest hold of the file `path` that is still alive; null when none.
std::shared_ptr<THeldSQLiteFile> HeldSQLiteFileOf(const QString &path);

// The one judgement of a table file that lies where other users can put
// files (qvsave::OthersCanPlace): opened once, without waiting (a FIFO would
// hold the open until a writer came), taken only when it is a regular file
// that the trust rule lets choose as it was opened (in the operators' shared
// folder: root's), and held from that open. Null with `why` otherwise;
// `missing` (when given) tells that nothing stands at the name.
std::shared_ptr<THeldSQLiteFile> HoldJudgedFile(const QString &path, std::string &why, bool *missing = nullptr);

// The same judgement of a table read whole (a CSV file), by the owner and
// mode of the file as it was read: empty when it may decide lookups (it
// lies where no one else can put files, or the rule lets it choose), else
// the refusal for the operator.
std::string JudgeTableRead(const std::string &path, unsigned owner, unsigned mode);

// The refusal of a table file that the judgement did not take.
std::string NotUsedText(const QString &file, const std::string &why);
