// The duplicates database: an SQLite file with one table of the message
// texts of earlier codes. The default database of a job root holds the
// texts of one run only; a chosen database keeps them across jobs.
#pragma once

#include "FileLock.h"

#include "heldfolder.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

class TDuplicateError : public std::runtime_error {
public:
    // sqliteCode: SQLite's primary result code of the failure, 0 when none;
    // reason: why, after the database's name (the whole text when empty);
    // refused: a folder or a file at the database's names was refused
    // (another user's, one others can write, no regular file), and the
    // reason says what to do.
    explicit TDuplicateError(const std::string &text, int sqliteCode = 0, QString reason = {}, bool refused = false)
        : std::runtime_error(text), sqliteCode_(sqliteCode), reason_(std::move(reason)), refused_(refused)
    {}
    // The file is there but is no SQLite database.
    bool NotADatabase() const;
    QString Reason() const { return reason_.isEmpty() ? QString::fromStdString(what()) : reason_; }
    bool Refused() const { return refused_; }

private:
    int sqliteCode_ = 0;
    QString reason_;
    bool refused_ = false;
};

// What the evaluation asks of the duplicates database.
class IDuplicateStore {
public:
    virtual ~IDuplicateStore() = default;
    // True when the text was already there; the text is there afterwards.
    // Throws TDuplicateError.
    virtual bool CheckAndAdd(const QString &text) = 0;
    // Since when its codes go back, "yyyy-MM-dd hh:mm:ss"; empty when
    // unknown.
    virtual QString CheckedSince() const { return {}; }
};

class TDuplicateStore : public IDuplicateStore {
public:
    // Opens (and for the default database first empties) the database,
    // creating its table where the file lacks it and, for the default one,
    // its folder (JobFolders.h: HoldDatabaseFolder, for a chosen one
    // HoldChosenDatabaseFolder). The default database is emptied only when no other
    // running job uses it: each job that does holds a shared lock of
    // <path>.lock while its store is open. Throws TDuplicateError with
    // SQLite's own text and, where the system failed, its reason.
    // `now`: the time a database emptied or made now is dated by
    // (CheckedSince; empty: the clock's).
    TDuplicateStore(const QString &path, bool defaultDatabase, const QString &now = QString());
    ~TDuplicateStore() override;
    TDuplicateStore(const TDuplicateStore &) = delete;
    TDuplicateStore &operator=(const TDuplicateStore &) = delete;

    // One statement: insert-or-ignore, and the change count says whether
    // the text was new.
    bool CheckAndAdd(const QString &text) override;
    // The default database was left as it was: another running job uses it.
    bool SharedWithRunningJob() const { return shared_; }
    // Since when its codes go back ("yyyy-MM-dd hh:mm:ss": when it was last
    // emptied or made); empty when unknown (a database of an older
    // version that holds codes).
    QString CheckedSince() const override { return since_; }

private:
    void Execute(const char *sql);
    QString QueryText(const char *sql);
    // sqliteFailed: SQLite's text says why; else `refusal` does.
    [[noreturn]] void Fail(const QString &what, bool sqliteFailed = true, const QString &refusal = {});

    QString path_;
    // The database's folder, held while the store lives (before the lock,
    // which goes first).
    qvsave::HeldFolder folder_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    // The database's -wal, and whether this open made it.
    QString since_;
    std::string walName_;
    bool walMadeHere_ = false;
    TFileLock lock_;
    bool shared_ = false;
};
