#include "HeldDatabase.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace {

sqlite3_vfs *g_system = nullptr;
sqlite3_vfs g_held{};
thread_local std::string t_refusal;

constexpr char kHeldPrefix[] = "/proc/self/fd/";

bool HeldName(const char *path)
{
    return path && std::strncmp(path, kHeldPrefix, sizeof kHeldPrefix - 1) == 0;
}

int FullPathname(sqlite3_vfs *, const char *path, int size, char *out)
{
    // The descriptor's name stays as it is: resolved, it would name the
    // folder by its path again.
    if (HeldName(path)) {
        const size_t length = std::strlen(path);
        if (size < 0 || length + 1 > static_cast<size_t>(size))
            return SQLITE_CANTOPEN;
        std::memcpy(out, path, length + 1);
        return SQLITE_OK;
    }
    return g_system->xFullPathname(g_system, path, size, out);
}

// The head of the unix VFS's open file (os_unix.c, unchanged since 3.7):
// its methods, its VFS, its inode record and then its descriptor.
struct UnixFileHead {
    const sqlite3_io_methods *methods;
    sqlite3_vfs *vfs;
    void *inode;
    int fd;
};

// Why the file just opened may not be used, judged by the open file and
// checked against the name (a layout other than the head above would not
// match and refuse): empty when it may.
std::string Refusal(const char *name, int fd)
{
    const char *slash = std::strrchr(name, '/');
    const std::string file = slash ? slash + 1 : name;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || ::lstat(name, &named) != 0 || opened.st_dev != named.st_dev
        || opened.st_ino != named.st_ino)
        return file + " was replaced while it was opened";
    if (!S_ISREG(opened.st_mode))
        return file + " is not a regular file";
    if (opened.st_nlink != 1)
        return file + " has another name (a link)";
    if (opened.st_uid != ::geteuid())
        return file + " belongs to another user (uid " + std::to_string(opened.st_uid) + ")";
    return {};
}

int Open(sqlite3_vfs *vfs, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    t_refusal.clear();
    // A link at a file's name is not followed (SQLite's own open of a -wal
    // would).
    const int rc = g_system->xOpen(vfs, name, file, flags | SQLITE_OPEN_NOFOLLOW, outFlags);
    if (rc != SQLITE_OK || !HeldName(name) || !file->pMethods)
        return rc;
    const std::string refusal = Refusal(name, reinterpret_cast<const UnixFileHead *>(file)->fd);
    if (refusal.empty())
        return SQLITE_OK;
    t_refusal = refusal;
    file->pMethods->xClose(file);
    file->pMethods = nullptr;
    return SQLITE_CANTOPEN;
}

}  // namespace

const char *HeldDatabaseVfs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_system = sqlite3_vfs_find(nullptr);
        g_held = *g_system;
        g_held.zName = "qelvar-held-folder";
        g_held.pNext = nullptr;
        g_held.xFullPathname = FullPathname;
        g_held.xOpen = Open;
        sqlite3_vfs_register(&g_held, 0);
    });
    return g_held.zName;
}

std::string HeldDatabaseRefusal()
{
    return t_refusal;
}
