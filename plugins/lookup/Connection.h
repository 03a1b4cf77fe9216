// The lookup's database connections: the ADO-style "key=value;" connection
// strings that the settings hold, mapped to a Qt SQL driver by provider.
//   SQLite ("Provider=SQLite;Data Source=file")          -> QSQLITE
//   PostgreSQL ("Provider=PostgreSQL;Host=..;Port=..;Database=..;User ID=..;Password=..") -> QPSQL
//   MSDASQL or no provider: an ODBC DSN or "Driver={...}" string (SQLite,
//   PostgreSQL, SQL Server through FreeTDS, Access through MDBTools) -> QODBC
//   MySQL, MariaDB (through ODBC, "Driver=" naming the ODBC driver)  -> QODBC
// Any other provider is refused with an error that names it. A password
// never leaves this unit except to the driver.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <QTemporaryDir>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class EConnectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ConnectionItems {
    std::vector<std::pair<QString, QString>> items;  // in order, names as written
    QString value(const QString &name) const;        // case-insensitive name; empty when absent
};

// Splits at ";" (double quotes group a value); blanks around names and
// values are dropped.
ConnectionItems ParseConnectionString(const QString &connection);

// The value of the "Provider" item (empty when there is none).
QString ProviderOf(const QString &connection);

// 3 Oracle, 1 MySQL, 2 MSSQL or SQLNCLI (by the provider's name, ignoring
// case); otherwise the setting.
int SQLDialectOf(const QString &provider, int dialectSetting);

// True when the connection string holds a password item with a value.
bool HoldsPassword(const QString &connection);

// The connection string with every password item left out: the name under
// which results, messages and reports show the database.
QString DisplayName(const QString &connection);

// The Qt driver and its settings for a connection string; throws
// EConnectionError for a provider it cannot reach.
struct DriverSettings {
    QString driver;        // QSQLITE, QPSQL, QODBC
    QString databaseName;  // file, database, or ODBC connection string
    QString host;
    int port = -1;
    QString user;
    QString password;
    bool sqlite = false;  // the database is SQLite (also through ODBC)
};
DriverSettings DriverFor(const QString &connection);

// A driver's error for people: what failed, then why ("Unable to fetch row:
// database or disk is full"), each part once; Qt's own text glues the two
// with a blank.
QString SqlErrorText(const QSqlError &error);

// Opens a connection of this name (one per thread and user) with those
// settings; throws EConnectionError naming the database, never the password.
QSqlDatabase OpenConnection(const QString &name, const QString &connection);

// An SQLite file that was judged on its one open (a file of a folder other
// operators share): while this lives, every connection whose Data Source is
// `path` reads a private copy of the bytes that were judged, read-only, and
// the name is never opened again (another operator could have put a FIFO or
// his own file there since). SQLite itself is not given the open file: it
// resolves a name such as /proc/self/fd/N back to the file's path.
class THeldSQLiteFile {
public:
    // The copy is made at once (through the save routine, owner-only, in a
    // temporary folder of the operator's own); null with `why` when it
    // could not be.
    static std::shared_ptr<THeldSQLiteFile> Make(const QString &path, const QByteArray &bytes, std::string &why);
    ~THeldSQLiteFile();
    THeldSQLiteFile(const THeldSQLiteFile &) = delete;
    THeldSQLiteFile &operator=(const THeldSQLiteFile &) = delete;
    const QString &Path() const { return path_; }

private:
    THeldSQLiteFile(QString path, std::unique_ptr<QTemporaryDir> folder, QString copy);
    QString path_;
    std::unique_ptr<QTemporaryDir> folder_;
    QString copy_;
};
