/*
 * Parses ADO-style "name=value;" connection strings into ordered items, maps them to a Qt SQL
 * driver with its settings, and opens a named QSqlDatabase. OpenConnection calls DriverFor, then
 * checks SQLite files (an existing hold, a judged hold, or plain existence), judges an absolute
 * ODBC file, and lets ReachPostgres settle the PostgreSQL host and options. It then reuses or
 * replaces the named connection, applies the settings and opens it; SQLite connections are also
 * probed by reading their schema. DisplayName leaves password items out of error texts, and the
 * driver's open error has the password masked.
 */
#include "Connection.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "HeldSQLiteFile.h"
#include "PostgresReach.h"
#include "fileread.h"
#include "trust.h"

#include <QFile>

QString ConnectionItems::value(const QString &name) const
{
    // The first item whose name matches wins: for "PWD=a;pwd=b", value("pwd") is "a".
    for (const auto &[n, v] : items)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

ConnectionItems ParseConnectionString(const QString &connection)
{
    ConnectionItems result;
    QString item;
    // Each double quote toggles the state and is dropped, so `Password="a;b"` gives the value a;b.
    // A quote left open puts the rest of the string into one item.
    bool quoted = false;
    // Empty items (";;", a trailing ";") are skipped. An item without "=" gets an empty value. The
    // split is at the first "=", so "A=b=c" gives name A and value "b=c".
    const auto flush = [&] {
        const QString text = item.trimmed();
        item.clear();
        if (text.isEmpty())
            return;
        const qsizetype eq = text.indexOf(u'=');
        if (eq < 0)
            result.items.emplace_back(text, QString());
        else
            result.items.emplace_back(text.left(eq).trimmed(), text.mid(eq + 1).trimmed());
    };
    for (const QChar c : connection) {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u';' && !quoted)
            flush();
        else
            item += c;
    }
    // Takes the last item when the string does not end with ";".
    flush();
    return result;
}

QString ProviderOf(const QString &connection)
{
    return ParseConnectionString(connection).value(QStringLiteral("Provider"));
}

int SQLDialectOf(const QString &provider, int dialectSetting)
{
    // These are substring tests checked in this order, so a provider naming both Oracle and MySQL
    // gets 3.
    if (provider.contains(QLatin1String("Oracle"), Qt::CaseInsensitive))
        return 3;
    if (provider.contains(QLatin1String("MySQL"), Qt::CaseInsensitive))
        return 1;
    if (provider.contains(QLatin1String("MSSQL"), Qt::CaseInsensitive)
        || provider.contains(QLatin1String("SQLNCLI"), Qt::CaseInsensitive))
        return 2;
    return dialectSetting;
}

namespace {

bool IsPasswordName(const QString &name)
{
    // Whole names are compared, ignoring case, so "Passwords" does not count.
    return name.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("Jet OLEDB:Database Password"), Qt::CaseInsensitive) == 0;
}

bool IsUserName(const QString &name)
{
    return name.compare(QLatin1String("User ID"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("UID"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("User"), Qt::CaseInsensitive) == 0;
}

QString Braced(const QString &value)
{
    // ODBC values holding ";" or braces travel in braces (once).
    if (value.startsWith(u'{') && value.endsWith(u'}'))
        return value;
    // For example, a;}b becomes {a;}}b}. Each closing brace is doubled so the driver reads it as
    // part of the value.
    if (value.contains(u';') || value.contains(u'{') || value.contains(u'}') || value.contains(u'='))
        return u'{' + QString(value).replace(u'}', QLatin1String("}}")) + u'}';
    return value;
}

}  // namespace

bool HoldsPassword(const QString &connection)
{
    // An empty value does not count, so "PWD=" alone gives false.
    for (const auto &[n, v] : ParseConnectionString(connection).items)
        if (IsPasswordName(n) && !v.isEmpty())
            return true;
    return false;
}

QString DisplayName(const QString &connection)
{
    const ConnectionItems parsed = ParseConnectionString(connection);
    QStringList kept;
    // Other items keep their order and their names as written. An item written without "=" comes
    // back as "name=".
    for (const auto &[n, v] : parsed.items)
        if (!IsPasswordName(n))
            kept << n + u'=' + v;
    return kept.join(u';');
}

DriverSettings DriverFor(const QString &connection)
{
    const ConnectionItems parsed = ParseConnectionString(connection);
    const QString provider = parsed.value(QStringLiteral("Provider"));
    DriverSettings s;
    // SQLite is tested first, so any provider containing "SQLite" takes this branch; the file
    // comes from "Data Source".
    if (provider.contains(QLatin1String("SQLite"), Qt::CaseInsensitive)) {
        s.driver = QStringLiteral("QSQLITE");
        s.databaseName = parsed.value(QStringLiteral("Data Source"));
        s.sqlite = true;
        return s;
    }
    // The host falls back from Host to Server to Data Source. A missing or non-numeric Port
    // becomes -1.
    if (provider.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive)
        || provider.compare(QLatin1String("QPSQL"), Qt::CaseInsensitive) == 0) {
        s.driver = QStringLiteral("QPSQL");
        s.host = parsed.value(QStringLiteral("Host"));
        if (s.host.isEmpty())
            s.host = parsed.value(QStringLiteral("Server"));
        if (s.host.isEmpty())
            s.host = parsed.value(QStringLiteral("Data Source"));
        bool ok = false;
        const int port = parsed.value(QStringLiteral("Port")).toInt(&ok);
        s.port = ok ? port : -1;
        s.databaseName = parsed.value(QStringLiteral("Database"));
        if (s.databaseName.isEmpty())
            s.databaseName = parsed.value(QStringLiteral("Initial Catalog"));
        // Each match assigns its field, so of repeated user or password items the last one wins.
        // Spaces are removed from names, so "SSL Mode" and "sslmode" both match.
        for (const auto &[n, v] : parsed.items) {
            const QString squeezed = n.toLower().remove(u' ');
            if (IsUserName(n))
                s.user = v;
            else if (IsPasswordName(n))
                s.password = v;
            else if (squeezed == QLatin1String("sslmode"))
                s.sslMode = v;
            else if (squeezed == QLatin1String("sslrootcert"))
                s.sslRootCert = v;
            else if (squeezed == QLatin1String("serveraccount"))
                s.serverAccount = v;
        }
        return s;
    }
    // A string without a Provider item is taken as ODBC.
    const bool odbc = provider.isEmpty() || provider.startsWith(QLatin1String("MSDASQL"), Qt::CaseInsensitive)
                      || provider.contains(QLatin1String("MySQL"), Qt::CaseInsensitive)
                      || provider.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive);
    if (!odbc)
        throw EConnectionError("The database provider \"" + provider.toStdString() + "\" is not supported");
    s.driver = QStringLiteral("QODBC");
    QStringList odbcItems;
    // User and password go to QSqlDatabase on their own; every other item except Provider is
    // rebuilt for the ODBC string. The Driver and DBQ/Database checks below run for every item.
    for (const auto &[n, v] : parsed.items) {
        if (n.compare(QLatin1String("Provider"), Qt::CaseInsensitive) == 0)
            continue;
        if (IsUserName(n))
            s.user = v;
        else if (IsPasswordName(n))
            s.password = v;
        else
            odbcItems << n + u'=' + Braced(v);
        if (n.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0
            && v.contains(QLatin1String("SQLite"), Qt::CaseInsensitive))
            s.sqlite = true;
        // Only a value beginning with "/" is recorded, so a relative path is never judged by
        // JudgeOdbcFile.
        if ((n.compare(QLatin1String("DBQ"), Qt::CaseInsensitive) == 0
             || n.compare(QLatin1String("Database"), Qt::CaseInsensitive) == 0)
            && v.startsWith(u'/'))
            s.odbcFile = v;
    }
    // A string with only Provider, user and password items leaves nothing to connect with.
    if (odbcItems.isEmpty())
        throw EConnectionError("The connection string names no ODBC data source or driver");
    // For QODBC the database name is the rebuilt ODBC connection string itself.
    s.databaseName = odbcItems.join(u';');
    return s;
}

QString SqlErrorText(const QSqlError &error)
{
    // With "Unable to fetch row" and "database or disk is full" this gives both, joined with ": ".
    // When the two are equal or one is empty, only the non-empty one is returned.
    const QString what = error.driverText().trimmed(), why = error.databaseText().trimmed();
    if (what.isEmpty() || why.isEmpty() || what == why)
        return what.isEmpty() ? why : what;
    return what + QStringLiteral(": ") + why;
}

namespace {

// A file that an ODBC connection names where other users can put files:
// judged as it stands, since the driver opens it by its name; a path that
// passes the rule cannot be swapped by another user afterwards. An SQLite
// file is refused there: the driver would open its journal and WAL by
// their names too.
void JudgeOdbcFile(const DriverSettings &s)
{
    // Acts only when the ODBC branch recorded an absolute file that lies where others can place
    // files.
    if (s.odbcFile.isEmpty() || !qvsave::OthersCanPlace(QFile::encodeName(s.odbcFile).toStdString()))
        return;
    std::string why;
    if (s.sqlite)
        why = "an SQLite file there is read only through \"Provider=SQLite\"";
    else if (!qvsave::TrustedToChoose(QFile::encodeName(s.odbcFile).toStdString(), &why) && why.empty())
        why = "the rule does not let it choose";
    if (!why.empty())
        throw EConnectionError(NotUsedText(s.odbcFile, why));
}

}  // namespace

QSqlDatabase OpenConnection(const QString &name, const QString &connection)
{
    DriverSettings s = DriverFor(connection);
    // A held file is read in place, read-only: it is not ours to change.
    std::shared_ptr<THeldSQLiteFile> held;
    // ":memory:" names no file, so it skips the file checks.
    if (s.driver == QLatin1String("QSQLITE") && s.databaseName != QLatin1String(":memory:")) {
        held = HeldSQLiteFileOf(s.databaseName);
        if (!held && qvsave::OthersCanPlace(QFile::encodeName(s.databaseName).toStdString())) {
            std::string why;
            bool missing = false;
            // A missing file falls through to the "not found" error below instead of a judgement
            // reason.
            held = HoldJudgedFile(s.databaseName, why, &missing);
            if (!held && !missing)
                throw EConnectionError(NotUsedText(s.databaseName, why));
        }
        // SQLite makes a missing file into a new, empty database: a
        // mistyped name would leave files behind and look up nothing.
        if (!held && !QFileInfo(s.databaseName).isFile()) {
            // Uses the text qvread::NotAFile gives; "not found" when that text is empty.
            const std::string what = qvread::NotAFile(QFile::encodeName(s.databaseName).toStdString());
            throw EConnectionError("Database file \"" + s.databaseName.toStdString() + "\" "
                                   + (what.empty() ? "not found" : what));
        }
    }
    // Called for every driver, but only an ODBC string fills odbcFile.
    JudgeOdbcFile(s);
    // Nothing goes to a PostgreSQL server that is not known to be the
    // database's: not the password, and no lookup is answered by it.
    QString options;
    if (s.driver == QLatin1String("QPSQL")) {
        const PostgresReach reach = ReachPostgres(s);
        if (!reach.refusal.empty())
            throw EConnectionError("Cannot open database \"" + DisplayName(connection).toStdString()
                                   + "\": " + reach.refusal);
        // The reach result replaces the host with the one to connect to and supplies the connect
        // options.
        s.host = reach.host;
        options = reach.options;
    }
    const bool readOnly = held != nullptr;
    // The hold's URI replaces the path, which is why the read-only options below include
    // QSQLITE_OPEN_URI.
    if (held)
        s.databaseName = held->Uri();
    if (!QSqlDatabase::isDriverAvailable(s.driver))
        throw EConnectionError("The database driver " + s.driver.toStdString() + " is not installed");
    // An existing connection under this name is reused without being opened.
    QSqlDatabase db =
        QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false) : QSqlDatabase::addDatabase(s.driver, name);
    if (db.driverName() != s.driver) {
        // The local handle is dropped before removeDatabase, since Qt keeps a connection that is
        // still referenced.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        db = QSqlDatabase::addDatabase(s.driver, name);
    }
    // A reused connection may be open; closing it lets the new settings take effect at the next
    // open.
    db.close();
    db.setDatabaseName(s.databaseName);
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    db.setPassword(s.password);
    if (s.driver == QLatin1String("QPSQL"))
        db.setConnectOptions(options);
    else if (s.driver == QLatin1String("QSQLITE"))
        db.setConnectOptions(readOnly
                                 ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000;QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI")
                                 : QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) {
        // The driver's text, with the password removed where it echoes it.
        QString why = SqlErrorText(db.lastError());
        // Replaces every occurrence of the password in the driver's text.
        if (!s.password.isEmpty())
            why.replace(s.password, QLatin1String("****"));
        throw EConnectionError("Cannot open database \"" + DisplayName(connection).toStdString()
                               + "\": " + why.toStdString());
    }
    if (s.sqlite) {
        // LIKE in SQLite ignores case by default; a partial match that
        // does not ignore case must not find "abcd" for "ABC".
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA case_sensitive_like = ON"));
        // The open reads nothing: a file that is no database, or one cut
        // short, would otherwise list no table and find nothing, without a
        // word. Its schema read says so, and a lock held elsewhere too.
        QSqlQuery schema(db);
        if (!schema.exec(QStringLiteral("select count(*) from sqlite_master"))) {
            const QString why = SqlErrorText(schema.lastError());
            // The queries are released before close, so no statement still uses the connection
            // when it is closed.
            schema = QSqlQuery();
            pragma = QSqlQuery();
            db.close();
            throw EConnectionError("Cannot open database \"" + DisplayName(connection).toStdString()
                                   + "\": " + why.toStdString());
        }
    }
    return db;
}
