#include "DuplicateStore.h"

#include "SafeSave.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

TDuplicateStore::TDuplicateStore(const QString &path, bool defaultDatabase)
{
    // In a job root that others can write, no link on the way is followed.
    if (defaultDatabase) {
        if (const qvsave::Result made = MakeFolderPath(QFileInfo(path).absolutePath()); !made)
            Fail(QStringLiteral("Cannot open the duplicates database \"%1\": %2").arg(path, ReasonText(made)));
    }
    const bool existed = QFileInfo::exists(path);
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK)
        Fail(QStringLiteral("Cannot open the duplicates database \"%1\"").arg(path));
    sqlite3_busy_timeout(db_, 2000);
    // One insert per code on a running line: a write-ahead log appends each
    // one without syncing the disk per code, which keeps a check well under
    // the time between two codes; a crash of the program loses nothing.
    Execute("pragma journal_mode=wal");
    Execute("pragma synchronous=normal");
    if (!existed)
        Execute("create table main (message text unique)");
    if (defaultDatabase)
        Execute("delete from main");
    Execute("select message from main limit 1");
    if (sqlite3_prepare_v2(db_, "insert or ignore into main values (?1)", -1, &insert_, nullptr) != SQLITE_OK)
        Fail(QStringLiteral("Duplicates database"));
}

TDuplicateStore::~TDuplicateStore()
{
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
}

void TDuplicateStore::Fail(const QString &what)
{
    QString text = what;
    if (db_)
        text += QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    sqlite3_close(db_);
    db_ = nullptr;
    throw TDuplicateError(text.toStdString());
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
    if (rc != SQLITE_DONE)
        throw TDuplicateError(std::string(sqlite3_errmsg(db_)));
    return sqlite3_changes(db_) == 0;
}
