#include "LookupSources.h"

#include "AppFolders.h"
#include "Connection.h"
#include "IniFiles.h"
#include "LookupSettings.h"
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

namespace {

struct CommonTable {
    std::shared_ptr<THeldSQLiteFile> held;
    bool missing = false;
    std::string refusal;  // why it is not taken
};

// A table file far larger than any example or lookup table is not copied.
constexpr qint64 kMostCommonTableBytes = qint64{256} << 20;

// Opened once, without waiting (a FIFO would hold the open until a writer
// came), judged on that open and read from it: the name is not looked at
// again, so a file swapped in afterwards decides nothing.
CommonTable HoldCommonTable(const QString &file)
{
    CommonTable table;
    const std::string path = PathBytes(file);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        table.missing = errno == ENOENT;
        table.refusal = std::strerror(errno);
        return table;
    }
    struct stat st {};
    std::string why;
    QByteArray bytes;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular)
        why = "not a regular file";
    const bool trusted =
        regular
        && qvsave::TrustedToChoose(path, static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode), &why);
    if (trusted && st.st_size > kMostCommonTableBytes)
        why = "longer than 256 MiB";
    if (trusted && why.empty()) {
        bytes.resize(static_cast<qsizetype>(st.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                why = n < 0 ? std::strerror(errno) : "it was cut short while it was read";
                break;
            }
            got += n;
        }
    }
    ::close(fd);
    if (why.empty())
        table.held = THeldSQLiteFile::Make(file, bytes, why);
    table.refusal = why;
    return table;
}

}  // namespace

QString CommonFolderFileOf(const std::string &connection, const MigrationFolders &folders)
{
    if (connection.empty() || folders.common.isEmpty())
        return {};
    try {
        const DriverSettings s = DriverFor(ToQ(connection));
        if (s.driver == QLatin1String("QSQLITE")
            && QFileInfo(s.databaseName).absolutePath()
                   == QDir::cleanPath(QFileInfo(folders.common).absoluteFilePath()))
            return s.databaseName;
    } catch (const std::exception &) {
    }
    return {};
}

Migrated CommonFolderSource(const QString &file, const MigrationFolders &folders)
{
    Migrated result;
    CommonTable common = HoldCommonTable(file);
    if (common.held) {
        result.connection = FromQ(QStringLiteral("Provider=SQLite;Data Source=") + Item(file));
        result.held = std::move(common.held);
        // Read only: a record added would go to a file of root's.
        result.insertEnabled = false;
        return result;
    }
    if (QFileInfo(file).fileName() != QLatin1String(kExampleTable)) {
        result.message = common.missing ? "Database file \"" + FromQ(file) + "\" not found!"
                                        : "The database file \"" + FromQ(file)
                                              + "\" of the folder shared by all users is not used: " + common.refusal;
        return result;
    }
    // The example that ships with the plug-in serves until the common
    // folder holds one the rule lets choose.
    if (!common.missing)
        result.passedOver = "the example database \"" + FromQ(file) + "\" is not used (" + common.refusal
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
        table = name.isEmpty() ? QString::fromLatin1(kExampleTable)
                               : ini.ReadString(aliasDirs, QStringLiteral("QELVAR"), QString::fromLatin1(kExampleTable));
        file = Joined(folders.common, table);
        if (table.isEmpty()) {
            result.table = WithoutExtension(FromQ(table));
            return result;
        }
        Migrated common = CommonFolderSource(file, folders);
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
    const FileSource source = ConnectionStringForFile(PathBytes(file));
    result.connection = source.connection;
    result.message = source.message;
    result.insertEnabled = source.insertEnabled;
    if (remember && !result.connection.empty())
        ini.WriteString(aliasDirs, ToQ(ConnectionKey(result.connection)), ToQ(result.table));
    return result;
}
