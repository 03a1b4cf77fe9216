// SQLite names a database's files itself: it opens the database, its -wal
// and its -journal by name, and its unix VFS first resolves every link in
// that name and opens the -shm (the WAL index) by name on its own. A
// database in a held folder (qvsave::HeldFolder) is named by the folder's
// descriptor, /proc/self/fd/N/<file>: the VFS of this name, the system's
// own with its name resolution left out for such a name, opens the
// database and every file beside it in the held folder itself, whatever
// the folder's path holds by now, and keeps the WAL index in the -shm file
// it opened and judged there itself.
#pragma once

#include <cstddef>
#include <string>

#include <sys/types.h>

// The name of the VFS to give sqlite3_open_v2 (registered at the first
// call). Each file it opens for a database in a held folder, the -shm
// included, must be a regular file of the operator's with one name;
// otherwise the open fails and HeldDatabaseRefusal says why.
const char *HeldDatabaseVfs();
// Why the last open of this thread through that VFS was refused, e.g.
// "inline.sqlite3-wal is not a regular file"; empty when none was.
std::string HeldDatabaseRefusal();

// For tests: the page size the WAL index's mappings keep to (0: the
// system's) and the function that maps them (null: mmap), as a kernel of
// another page size would.
using THeldDatabaseMapper = void *(*)(void *, size_t, int, int, int, off_t);
void SetHeldDatabasePaging(long pageSize, THeldDatabaseMapper mapper);
