// The duplicates database: an SQLite file with one table of the message
// texts of earlier codes. The default database of a job root holds the
// texts of one run only; a chosen database keeps them across jobs.
#pragma once

#include <QString>

#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

class TDuplicateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
    // creating its table in a new file and, for the default one, its
    // folder. Throws TDuplicateError with SQLite's own text.
    TDuplicateStore(const QString &path, bool defaultDatabase);
    ~TDuplicateStore() override;
    TDuplicateStore(const TDuplicateStore &) = delete;
    TDuplicateStore &operator=(const TDuplicateStore &) = delete;

    // One statement: insert-or-ignore, and the change count says whether
    // the text was new.
    bool CheckAndAdd(const QString &text) override;

private:
    void Execute(const char *sql);
    [[noreturn]] void Fail(const QString &what);

    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
};
