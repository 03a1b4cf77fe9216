#include "DuplicateStore.h"

#include "HeldDatabase.h"
#include "JobFolders.h"
#include "SafeSave.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kCannotOpen[] = "Cannot open the duplicates database";

}  // namespace

bool TDuplicateError::NotADatabase() const
{
    return sqliteCode_ == SQLITE_NOTADB;
}

TDuplicateStore::TDuplicateStore(const QString &path, bool defaultDatabase, const QString &now) : path_(path)
{
    // Its folder is held while the store lives: the database, its -wal,
    // -journal, -shm and lock file are opened in the folder judged here,
    // whatever its path holds later, and each is judged as it is opened (a
    // chosen database may lie in a sticky folder that others can write,
    // beside files of theirs). No link on the way is followed where others
    // could plant one.
    const QFileInfo info(path);
    const QString why = defaultDatabase ? HoldDatabaseFolder(info.absolutePath(), folder_)
                                        : HoldChosenDatabaseFolder(info.absolutePath(), folder_);
    if (!why.isEmpty())
        Fail(QLatin1String(kCannotOpen) + QStringLiteral(" \"%1\"").arg(path), false, why);
    const QByteArray name = QByteArray::fromStdString(folder_.Name(QFile::encodeName(info.fileName()).toStdString()));
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;
    walName_ = QFile::encodeName(info.fileName()).toStdString() + "-wal";
    struct stat st {};
    walMadeHere_ = ::fstatat(folder_.Fd(), walName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    if (sqlite3_open_v2(name.constData(), &db_, flags, HeldDatabaseVfs()) != SQLITE_OK)
        Fail(QLatin1String(kCannotOpen) + QStringLiteral(" \"%1\"").arg(path));
    sqlite3_busy_timeout(db_, 2000);
    // One insert per code on a running line: a write-ahead log appends each
    // one without syncing the disk per code, which keeps a check well under
    // the time between two codes; a crash of the program loses nothing.
    Execute("pragma journal_mode=wal");
    Execute("pragma synchronous=normal");
    // Also in a file that exists: a start that failed half-way (a full
    // disk) may have left the file without its table.
    Execute("create table if not exists main (message text unique)");
    bool empty = false;
    if (defaultDatabase) {
        // The default database holds the codes of one run and a start
        // empties it, but not under another running job (another Runwatch
        // on this job root): the two jobs share it then.
        const QString lockPath = QFile::decodeName(name) + QStringLiteral(".lock");
        TFileLock::Outcome taken = lock_.Take(lockPath, TFileLock::Mode::Exclusive);
        empty = taken == TFileLock::Outcome::Taken;
        shared_ = taken == TFileLock::Outcome::Held;
        // An exclusive holder lets go as soon as it has emptied the table.
        for (int wait = 0; taken == TFileLock::Outcome::Held && wait < 200; ++wait) {
            taken = lock_.Take(lockPath, TFileLock::Mode::Shared);
            if (taken == TFileLock::Outcome::Held)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (taken != TFileLock::Outcome::Taken)
            Fail(QStringLiteral("Cannot lock the duplicates database \"%1\": %2")
                     .arg(path, taken == TFileLock::Outcome::Held ? QStringLiteral("another job keeps it locked")
                                                                  : lock_.Error()),
                 false);
    }
    // Since when the database's codes go back: set when it is emptied or
    // made; an older database of its own lacks it (unknown).
    Execute("create table if not exists checked_since (at text)");
    if (empty) {
        Execute("delete from main");
        Execute("delete from checked_since");
        lock_.Share();
    }
    since_ = QueryText("select at from checked_since limit 1");
    if (since_.isEmpty() && QueryText("select count(*) from main") == QLatin1String("0")) {
        // Plain digits, blanks, '-' and ':': nothing to quote.
        since_ = now.isEmpty() ? QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : now;
        const QByteArray insert = "insert into checked_since values ('" + since_.toLatin1() + "')";
        Execute(insert.constData());
    }
    Execute("select message from main limit 1");
    if (sqlite3_prepare_v2(db_, "insert or ignore into main values (?1)", -1, &insert_, nullptr) != SQLITE_OK)
        Fail(QStringLiteral("Duplicates database"));
}

TDuplicateStore::~TDuplicateStore()
{
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
}

void TDuplicateStore::Fail(const QString &what, bool sqliteFailed, const QString &refusal)
{
    QString opening = what;
    QString detail = refusal;
    bool refused = !refusal.isEmpty();
    int code = 0;
    if (db_ && sqliteFailed) {
        detail = QString::fromUtf8(sqlite3_errmsg(db_));
        // A file the held folder's VFS refused: its reason (whichever
        // statement met it, and whatever SQLite made of it), and what to
        // do.
        const std::string judged = HeldDatabaseRefusal();
        if (!judged.empty()) {
            opening = QLatin1String(kCannotOpen) + QStringLiteral(" \"%1\"").arg(path_);
            detail = QStringLiteral("%1; %2").arg(QString::fromStdString(judged), QLatin1String(kDatabaseRefusalFix));
            refused = true;
        }
        code = sqlite3_errcode(db_) & 0xFF;
        // Where the system refused, its reason: SQLite's own text ("disk
        // I/O error", "unable to open database file") does not say which.
        const int system = sqlite3_system_errno(db_);
        if (judged.empty() && system != 0 && (code == SQLITE_CANTOPEN || code == SQLITE_IOERR || code == SQLITE_FULL))
            detail += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(system)));
    }
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    sqlite3_close(db_);
    db_ = nullptr;
    // A refused open leaves no empty log of the operator's behind (in a
    // shared folder, for the others to wonder at): only one this open made.
    if (refused && walMadeHere_ && folder_.IsOpen()) {
        struct stat st {};
        if (::fstatat(folder_.Fd(), walName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_size == 0 && st.st_uid == ::geteuid() && st.st_nlink == 1)
            ::unlinkat(folder_.Fd(), walName_.c_str(), 0);
    }
    const QString text = detail.isEmpty() ? opening : opening + QStringLiteral(": ") + detail;
    // After the database's name, or all of it where the text does not
    // name the database.
    const QString reason = opening.startsWith(QLatin1String(kCannotOpen)) ? detail : text;
    throw TDuplicateError(text.toStdString(), code, reason, refused);
}

QString TDuplicateStore::QueryText(const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    QString text;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
        Fail(QStringLiteral("\"%1\"").arg(QString::fromLatin1(sql)));
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        Fail(QStringLiteral("\"%1\"").arg(QString::fromLatin1(sql)));
    return text;
}

void TDuplicateStore::Execute(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        sqlite3_free(error);
        Fail(QStringLiteral("\"%1\"").arg(QString::fromLatin1(sql)));
    }
}

bool TDuplicateStore::CheckAndAdd(const QString &text)
{
    if (!insert_)
        throw TDuplicateError("The duplicates database is closed");
    const QByteArray bytes = text.toUtf8();
    sqlite3_reset(insert_);
    sqlite3_bind_text(insert_, 1, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(insert_);
    sqlite3_reset(insert_);
    if (rc != SQLITE_DONE) {
        // The summary names the reason of the codes it could not check:
        // the system's where it failed, which SQLite's text leaves out.
        std::string text = sqlite3_errmsg(db_);
        const int code = sqlite3_extended_errcode(db_) & 0xFF;
        if (const int system = sqlite3_system_errno(db_);
            system != 0 && (code == SQLITE_IOERR || code == SQLITE_FULL || code == SQLITE_CANTOPEN))
            text += std::string(" (") + std::strerror(system) + ")";
        throw TDuplicateError(text, code);
    }
    return sqlite3_changes(db_) == 0;
}
