// The lookup's database connections: the ADO-style "key=value;" connection
// strings that the settings hold, mapped to a Qt SQL driver by provider.
//   SQLite ("Provider=SQLite;Data Source=file")          -> QSQLITE
//   PostgreSQL ("Provider=PostgreSQL;Host=..;Port=..;Database=..;User ID=..;Password=..",
//   optionally "SSL Mode=..;SSL Root Cert=..;Server Account=..") -> QPSQL, reached only
//   where the server is known (PostgresReach.h)
//   MSDASQL or no provider: an ODBC DSN or "Driver={...}" string (SQLite,
//   PostgreSQL, SQL Server through FreeTDS, Access through MDBTools) -> QODBC
//   MySQL, MariaDB (through ODBC, "Driver=" naming the ODBC driver)  -> QODBC
// Any other provider is refused with an error that names it. A password
// never leaves this unit except to the driver.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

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
    QString odbcFile;     // the file an ODBC string names (DBQ, Database), when absolute
    // PostgreSQL: "SSL Mode", "SSL Root Cert" (libpq's sslmode and
    // sslrootcert), and "Server Account", the account the server runs as
    // (PostgresReach.h).
    QString sslMode, sslRootCert, serverAccount;
};
DriverSettings DriverFor(const QString &connection);

// A driver's error for people: what failed, then why ("Unable to fetch row:
// database or disk is full"), each part once; Qt's own text glues the two
// with a blank.
QString SqlErrorText(const QSqlError &error);

// Opens a connection of this name (one per thread and user) with those
// settings; throws EConnectionError naming the database, never the password.
// An SQLite file held (THeldSQLiteFile) is read through its hold; one that
// lies where other users can put files is judged and held for the open
// (HoldJudgedFile), or refused with the reason. A file that an ODBC string
// names there is judged as it stands (the driver opens it by its name); an
// SQLite file there is reached only as "Provider=SQLite", since the ODBC
// driver would open the files beside it by their names too.
QSqlDatabase OpenConnection(const QString &name, const QString &connection);
