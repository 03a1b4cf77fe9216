#include "LookupSources.h"

#include "AppFolders.h"
#include "Connection.h"
#include "HeldSQLiteFile.h"
#include "IniFiles.h"
#include "LookupSettings.h"
#include "fileread.h"
#include "trust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    // Opened without waiting: a FIFO put in the file's place since it was
    // looked at would hold the open until a writer came.
    const int fd = ::open(PathBytes(file).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    char header[16] = {};
    const bool sqlite = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, header, sizeof header) == 16
                        && QByteArray(header, 16) == QByteArray("SQLite format 3\0", 16);
    ::close(fd);
    return sqlite;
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
    // Opening a missing SQLite file would make an empty database of it; a
    // FIFO or a folder is said as what it is.
    if (const std::string what = qvread::NotAFile(file); !what.empty()) {
        source.message = "Database file \"" + PathText(file) + "\" " + what + "!";
        return source;
    }
    static const QStringList sqliteExts = {QStringLiteral(".db"), QStringLiteral(".sqlite"), QStringLiteral(".sqlite3"),
                                           QStringLiteral(".db3")};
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

namespace {

bool InCommonFolder(const QString &file, const MigrationFolders &folders)
{
    return !folders.common.isEmpty()
           && QFileInfo(file).absolutePath() == QDir::cleanPath(QFileInfo(folders.common).absoluteFilePath());
}

// The common folder is every operator's by design, whatever its mode says
// today.
bool JudgedPlace(const QString &file, const MigrationFolders &folders)
{
    return InCommonFolder(file, folders) || qvsave::OthersCanPlace(PathBytes(file));
}

}  // namespace

QString SharedTableFileOf(const std::string &connection, const MigrationFolders &folders)
{
    if (connection.empty())
        return {};
    try {
        const DriverSettings s = DriverFor(ToQ(connection));
        if (s.driver == QLatin1String("QSQLITE") && !s.databaseName.isEmpty()
            && s.databaseName != QLatin1String(":memory:") && JudgedPlace(s.databaseName, folders))
            return s.databaseName;
    } catch (const std::exception &) {
    }
    return {};
}

Migrated SharedTableSource(const QString &file, const MigrationFolders &folders)
{
    Migrated result;
    std::string why;
    bool missing = false;
    if (std::shared_ptr<THeldSQLiteFile> held = HoldJudgedFile(file, why, &missing)) {
        result.connection = FromQ(QStringLiteral("Provider=SQLite;Data Source=") + Item(file));
        result.held = std::move(held);
        // Read only: a record added would go to a file of root's.
        result.insertEnabled = false;
        return result;
    }
    const bool common = InCommonFolder(file, folders);
    if (!common || QFileInfo(file).fileName() != QLatin1String(kExampleTable)) {
        result.message =
            missing  ? "Database file \"" + FromQ(file) + "\" not found!"
            : common ? "The database file \"" + FromQ(file) + "\" of the folder shared by all users is not used: " + why
                     : NotUsedText(file, why);
        return result;
    }
    // The example that ships with the plug-in serves until the common
    // folder holds one the rule lets choose.
    if (!missing)
        result.passedOver = "the example database \"" + FromQ(file) + "\" is not used (" + why
                            + "): the one shipped with the plug-in is";
    const QString shipped = Joined(folders.shipped, QString::fromLatin1(kExampleTable));
    // No example anywhere: no source, and nothing to report.
    if (!QFileInfo::exists(shipped))
        return result;
    const FileSource source = ConnectionStringForFile(PathBytes(shipped));
    result.connection = source.connection;
    result.message = source.message;
    result.insertEnabled = source.insertEnabled;
    return result;
}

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
        table = name.isEmpty()
                    ? QString::fromLatin1(kExampleTable)
                    : ini.ReadString(aliasDirs, QStringLiteral("QELVAR"), QString::fromLatin1(kExampleTable));
        file = Joined(folders.common, table);
        if (table.isEmpty()) {
            result.table = WithoutExtension(FromQ(table));
            return result;
        }
        Migrated common = SharedTableSource(file, folders);
        common.table = WithoutExtension(FromQ(table));
        return common;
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
    // A folder that other users can write (the all-users folder, named as
    // older versions named it) is judged as the common folder's example:
    // another operator's file there decides nothing.
    if (JudgedPlace(file, folders)) {
        Migrated shared = SharedTableSource(file, folders);
        shared.table = result.table;
        if (!shared.connection.empty())
            ini.WriteString(aliasDirs, ToQ(ConnectionKey(shared.connection)), ToQ(shared.table));
        return shared;
    }
    const FileSource source = ConnectionStringForFile(PathBytes(file));
    result.connection = source.connection;
    result.message = source.message;
    result.insertEnabled = source.insertEnabled;
    if (remember && !result.connection.empty())
        ini.WriteString(aliasDirs, ToQ(ConnectionKey(result.connection)), ToQ(result.table));
    return result;
}
