// The duplicates database: an SQLite file with one table of the message
// texts of earlier codes. The default database of a job root holds the
// texts of one run only; a chosen database keeps them across jobs.
#pragma once

#include "FileLock.h"

#include "heldfolder.h"

#include <QString>

#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

class TDuplicateError : public std::runtime_error {
public:
    // sqliteCode: SQLite's primary result code of the failure, 0 when none.
    explicit TDuplicateError(const std::string &text, int sqliteCode = 0)
        : std::runtime_error(text), sqliteCode_(sqliteCode)
    {}
    // The file is there but is no SQLite database.
    bool NotADatabase() const;

private:
    int sqliteCode_ = 0;
};

// What the evaluation asks of the duplicates database.
class IDuplicateStore {
public:
    virtual ~IDuplicateStore() = default;
    // True when the text was already there; the text is there afterwards.
    // Throws TDuplicateError.
    virtual bool CheckAndAdd(const QString &text) = 0;
};

class TDuplicateStore : public IDuplicateStore {
public:
    // Opens (and for the default database first empties) the database,
    // creating its table where the file lacks it and, for the default one,
    // its folder. The default database is emptied only when no other
    // running job uses it: each job that does holds a shared lock of
    // <path>.lock while its store is open. Throws TDuplicateError with
    // SQLite's own text and, where the system failed, its reason.
    TDuplicateStore(const QString &path, bool defaultDatabase);
    ~TDuplicateStore() override;
    TDuplicateStore(const TDuplicateStore &) = delete;
    TDuplicateStore &operator=(const TDuplicateStore &) = delete;

    // One statement: insert-or-ignore, and the change count says whether
    // the text was new.
    bool CheckAndAdd(const QString &text) override;
    // The default database was left as it was: another running job uses it.
    bool SharedWithRunningJob() const { return shared_; }

private:
    void Execute(const char *sql);
    // sqliteFailed: SQLite's text says why.
    [[noreturn]] void Fail(const QString &what, bool sqliteFailed = true);

    // The default database's folder, held while the store lives (before
    // the lock, which goes first).
    qvsave::HeldFolder folder_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    TFileLock lock_;
    bool shared_ = false;
};
