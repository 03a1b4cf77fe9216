#include "LookupSources.h"

#include "AppFolders.h"
#include "Connection.h"
#include "IniFiles.h"
#include "LookupSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

std::string IdentifierChars(std::string_view text)
{
    std::string out;
    for (const char c : text)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
            out += c;
    return out;
}

std::string ConnectionKey(const std::string &connection)
{
    return IdentifierChars(FromQ(DisplayName(ToQ(connection))));
}

namespace {

bool HasSQLiteHeader(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

// A value with ";" or a double quote travels in double quotes.
QString Item(const QString &value)
{
    return value.contains(u';') || value.contains(u'"') ? u'"' + value + u'"' : value;
}

}  // namespace

FileSource ConnectionStringForFile(const std::string &file)
{
    FileSource source;
    const QString path = PathQ(file);
    const QFileInfo info(path);
    if (path.isEmpty() || !path.contains(u'/'))
        return source;
    const QString folder = path.left(path.lastIndexOf(u'/') + 1);
    if (!QFileInfo(folder).isDir()) {
        source.message = "Directory \"" + FromQ(folder) + "\" not found!";
        return source;
    }
    const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix().toLower();
    // Opening a missing SQLite file would make an empty database of it.
    if (!info.isFile()) {
        source.message = "Database file \"" + PathText(file) + "\" not found!";
        return source;
    }
    static const QStringList sqliteExts = {QStringLiteral(".db"), QStringLiteral(".sqlite"),
                                           QStringLiteral(".sqlite3"), QStringLiteral(".db3")};
    if (HasSQLiteHeader(path) || sqliteExts.contains(ext)) {
        source.connection = FromQ(QStringLiteral("Provider=SQLite;Data Source=") + Item(path));
        source.insertEnabled = true;
    } else if (ext == QLatin1String(".mdb") || ext == QLatin1String(".accdb")) {
        // MDBTools reads Access files and writes none.
        source.connection = FromQ(QStringLiteral("Provider=MSDASQL;Driver={MDBTools};DBQ=") + Item(path));
        source.insertEnabled = false;
    } else {
        source.message = "Unknown database file type \"" + FromQ(ext) + "\"!";
    }
    return source;
}

MigrationFolders DefaultMigrationFolders()
{
    return {CommonSettingsFolder(), ProgramFolder()};
}

namespace {

QString Joined(const QString &folder, const QString &table)
{
    return folder.endsWith(u'/') ? folder + table : folder + u'/' + table;
}

std::string WithoutExtension(const std::string &table)
{
    return FromQ(QFileInfo(ToQ(table)).completeBaseName());
}

}  // namespace

Migrated MigrateDatabaseSettings(TIniFile &ini, const MigrationFolders &folders)
{
    const QString aliasDirs = QStringLiteral("AliasDirs");
    const QString name = ini.ReadString(QStringLiteral("Database"), QStringLiteral("DatabaseName"), QString());
    Migrated result;
    QString table;
    QString file;
    bool remember = false;
    if (name.isEmpty() || name.compare(QLatin1String("QELVAR"), Qt::CaseInsensitive) == 0) {
        // The older default: the example database in the common folder.
        table = name.isEmpty() ? QString::fromLatin1(kExampleTable)
                               : ini.ReadString(aliasDirs, QStringLiteral("QELVAR"), QString::fromLatin1(kExampleTable));
        file = Joined(folders.common, table);
        // The example that ships with the plug-in serves until the common
        // folder holds one of its own.
        const QString shipped = Joined(folders.shipped, QString::fromLatin1(kExampleTable));
        if (table == QLatin1String(kExampleTable) && !QFileInfo::exists(file)) {
            // No example anywhere: no source, and nothing to report.
            if (!QFileInfo::exists(shipped)) {
                result.table = WithoutExtension(FromQ(table));
                return result;
            }
            file = shipped;
        }
    } else if (QFileInfo(name).isDir()) {
        table = ini.ReadString(aliasDirs, name, QString());
        file = Joined(name, table);
        remember = true;
    } else {
        // An alias of the older database engine, which this platform lacks.
        table = ini.ReadString(aliasDirs, name, QString());
        result.table = WithoutExtension(FromQ(table));
        result.message = "The database alias \"" + FromQ(name) + "\" of an older version cannot be carried over";
        return result;
    }
    result.table = WithoutExtension(FromQ(table));
    if (table.isEmpty())
        return result;
    const FileSource source = ConnectionStringForFile(PathBytes(file));
    result.connection = source.connection;
    result.message = source.message;
    result.insertEnabled = source.insertEnabled;
    if (remember && !result.connection.empty())
        ini.WriteString(aliasDirs, ToQ(ConnectionKey(result.connection)), ToQ(result.table));
    return result;
}
