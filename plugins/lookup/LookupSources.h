// Where the lookup's database comes from besides a typed connection string:
// a local database file becomes a connection string by its type, and the
// database settings of older versions (a database alias or a folder, with
// its table file) are carried over into one. Texts are 8-bit bytes.
//
// On this platform a local file is
//   - an SQLite database, told by its header or its extension (".db",
//     ".sqlite", ".sqlite3", ".db3"): "Provider=SQLite;Data Source=file";
//     new records can be inserted;
//   - an Access database (".mdb", ".accdb"), read through the MDBTools ODBC
//     driver, which reads only: no new records;
//   - anything else is refused as an unknown database file type.
// The older folder aliases, the program files folder and its per-user
// virtual store have no counterpart here: an older setting that names a
// folder is carried over, one that names an alias leaves no source.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <string_view>

class TIniFile;
class THeldSQLiteFile;

// Only 0-9, A-Z, a-z and "_".
std::string IdentifierChars(std::string_view text);

// The name a connection stands under in the settings file (the [AliasDirs]
// key and the per-table section): IdentifierChars of the connection string
// without its password, so a password never reaches a section or key name.
std::string ConnectionKey(const std::string &connection);

struct FileSource {
    std::string connection;  // empty when the file cannot be a source
    std::string message;     // why not, for the operator
    bool insertEnabled = false;
};

// The file is a path (PathQ); the connection string is text.
FileSource ConnectionStringForFile(const std::string &file);

// The example database that ships with the plug-in (an SQLite file holding
// the table "Example"), under the name older settings use for it.
inline constexpr const char *kExampleTable = "Example.db";

struct MigrationFolders {
    QString common;   // the settings folder of all operators, with a final separator
    QString shipped;  // the folder the plug-in ships its example database in
};
MigrationFolders DefaultMigrationFolders();

struct Migrated {
    std::string connection;  // empty: no source
    std::string table;       // the table box: the table without extension
    std::string message;     // for the operator, when the source could not be had
    bool insertEnabled = false;
    // A table file of the common folder, judged on its one open: the
    // connection reads it, read-only, while this is kept.
    std::shared_ptr<THeldSQLiteFile> held;
    // Why the common folder's table file was passed over (the shipped
    // example stands in for its example), for the log; empty otherwise.
    std::string passedOver;
};

// Builds the connection from [Database] DatabaseName of an older version
// and the table kept for it in [AliasDirs]; remembers the table for the new
// connection in [AliasDirs]. The example database is the common folder's,
// else the one that ships with the plug-in. The common folder is shared by
// the operators: a table file there counts only when it is a regular file
// that the trust rule lets choose (root's, in the shared folder), judged on
// its one open, made without waiting; the connection then reads that open
// file. Anything else there is passed over with the reason.
Migrated MigrateDatabaseSettings(TIniFile &ini, const MigrationFolders &folders);

// The SQLite file of the common folder that a connection names (as settings
// saved before kept the example), empty when it names none: such a file is
// taken through CommonFolderSource, never opened by its name.
QString CommonFolderFileOf(const std::string &connection, const MigrationFolders &folders);

// A table file of the common folder as MigrateDatabaseSettings takes it:
// held when it may be, else the shipped example in the example's place,
// else no source with the message why.
Migrated CommonFolderSource(const QString &file, const MigrationFolders &folders);
