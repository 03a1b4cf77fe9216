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
    // A table file where other users can put files, judged on its one
    // open: the connection reads that open file, read-only, while this is
    // kept.
    std::shared_ptr<THeldSQLiteFile> held;
    // Why the common folder's table file was passed over (the shipped
    // example stands in for its example), for the log; empty otherwise.
    std::string passedOver;
};

// Builds the connection from [Database] DatabaseName of an older version
// and the table kept for it in [AliasDirs]; remembers the table for the new
// connection in [AliasDirs]. The example database is the common folder's,
// else the one that ships with the plug-in. A table file in the common
// folder, or in any folder that other users can write (an older setting
// may name the common folder itself), goes through SharedTableSource.
Migrated MigrateDatabaseSettings(TIniFile &ini, const MigrationFolders &folders);

// The SQLite file that a connection names when it lies where other users
// can put files (qvsave::OthersCanPlace) or in the common folder (every
// operator's by design, whatever its mode), empty otherwise: such a file is
// taken through SharedTableSource, never opened by its name.
QString SharedTableFileOf(const std::string &connection, const MigrationFolders &folders);

// A table file where other users can put files, by the one judgement
// (HoldJudgedFile): held and read in place, read-only, when the rule lets it
// choose; else the common folder's example gives way to the shipped one
// (passedOver says why), and any other file leaves no source, with the
// message why.
Migrated SharedTableSource(const QString &file, const MigrationFolders &folders);
