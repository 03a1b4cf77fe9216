#include "HeldDatabase.h"

#include "ofdlock.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

sqlite3_vfs *g_system = nullptr;
sqlite3_vfs g_held{};
thread_local std::string t_refusal;

constexpr char kHeldPrefix[] = "/proc/self/fd/";

bool HeldName(const char *path)
{
    return path && std::strncmp(path, kHeldPrefix, sizeof kHeldPrefix - 1) == 0;
}

// The held folder's descriptor and the file's name in it, of a name
// /proc/self/fd/N/<file>; false for any other form.
bool SplitHeldName(const char *path, int &folder, std::string &file)
{
    const char *at = path + sizeof kHeldPrefix - 1;
    long fd = 0;
    const char *digits = at;
    while (*at >= '0' && *at <= '9' && fd <= INT_MAX / 10)
        fd = fd * 10 + (*at++ - '0');
    if (at == digits || *at != '/' || fd > INT_MAX)
        return false;
    file = at + 1;
    if (file.empty() || file.size() > NAME_MAX || file.find('/') != std::string::npos)
        return false;
    folder = static_cast<int>(fd);
    return true;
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

// Why a file opened as `file` may not be used, judged by its status:
// empty when it may.
std::string Judged(const std::string &file, const struct stat &st)
{
    if (!S_ISREG(st.st_mode))
        return file + " is not a regular file";
    if (st.st_nlink != 1)
        return file + " has another name (a link)";
    if (st.st_uid != ::geteuid())
        return file + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    return {};
}

// What stands at the name of a file of a held folder that could not be
// opened, when it is no regular file: what it is and whose. Empty
// otherwise (the system's reason stands).
std::string WhyNotOpened(const char *name)
{
    int folder = -1;
    std::string file;
    struct stat st {};
    if (!SplitHeldName(name, folder, file) || ::fstatat(folder, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
        || S_ISREG(st.st_mode))
        return {};
    const std::string what = S_ISLNK(st.st_mode)   ? " is a symbolic link"
                             : S_ISDIR(st.st_mode) ? " is a folder"
                                                   : " is not a regular file";
    const std::string whose = st.st_uid == ::geteuid() ? std::string(" of yours")
                                                       : " of another user (uid " + std::to_string(st.st_uid) + ")";
    return file + what + whose;
}

// Why the file just opened by `name` may not be used, judged by the open
// file and checked against the name (a layout other than the head above
// would not match and refuse): empty when it may.
std::string Refusal(const char *name, int fd, struct stat &opened)
{
    const char *slash = std::strrchr(name, '/');
    const std::string file = slash ? slash + 1 : name;
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || ::lstat(name, &named) != 0 || opened.st_dev != named.st_dev
        || opened.st_ino != named.st_ino)
        return file + " was replaced while it was opened";
    return Judged(file, opened);
}

// The unix VFS's lock bytes of the WAL index (os_unix.c): one per lock
// slot from byte 120, and the "dead man switch" after them, which every
// connection holds shared while it uses the index. Kept the same, a
// connection of another program (the sqlite3 shell) that uses the system's
// VFS meets these locks as its own.
constexpr off_t kShmLockBase = (22 + SQLITE_SHM_NLOCK) * 4;
constexpr off_t kShmDeadManSwitch = kShmLockBase + SQLITE_SHM_NLOCK;

// One connection's WAL index: its own open -shm file and mappings. The
// locks are the open file's own (OFD locks): two connections of one
// process keep out of each other as two processes do.
// SQLite asks for regions of 32 KiB, but a mapping starts at a multiple of
// the system's page size (64 KiB on some kernels): as the unix VFS does,
// regions are mapped in groups of one page each where a page holds
// several, and `maps` holds each group's mapping.
struct Shm {
    int fd = -1;
    int regionSize = 0;
    int perMap = 1;
    std::vector<void *> regions;
    std::vector<void *> maps;
};

long g_pageSize = 0;  // the system's unless a test sets one
THeldDatabaseMapper g_mapper = ::mmap;

long PageSize()
{
    return g_pageSize > 0 ? g_pageSize : ::sysconf(_SC_PAGESIZE);
}

// The file SQLite holds: this head, then the system VFS's own file.
struct HeldFile {
    sqlite3_file base;
    sqlite3_file *real;
    int folder;   // a descriptor of the held folder; -1 when not in one
    mode_t mode;  // the database's permission bits, which its -shm takes
    Shm *shm;
    char name[NAME_MAX + 1];  // its name in the held folder
};

constexpr size_t kHeadSize =
    (sizeof(HeldFile) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

HeldFile *Held(sqlite3_file *file)
{
    return reinterpret_cast<HeldFile *>(file);
}

sqlite3_file *Real(sqlite3_file *file)
{
    return Held(file)->real;
}

int SetLock(int fd, short type, off_t start, off_t length)
{
    return qvsave::SetOfdLock(fd, type, start, length);
}

bool Busy(int error)
{
    return error == EAGAIN || error == EACCES;
}

// Opens the database's -shm in the held folder, judged by the open file
// as every other file beside it is: the system's VFS would open it by name
// and take a FIFO, or a second name of another file, which it then
// truncates and fills with the index.
int OpenShm(HeldFile &f)
{
    const std::string file = std::string(f.name) + "-shm";
    const int fd = ::openat(f.folder, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, f.mode);
    if (fd < 0) {
        t_refusal = errno == ELOOP ? file + " is a symbolic link" : file + ": " + std::strerror(errno);
        return SQLITE_CANTOPEN;
    }
    struct stat st {};
    std::string refusal = ::fstat(fd, &st) == 0 ? Judged(file, st) : file + ": " + std::strerror(errno);
    if (!refusal.empty()) {
        ::close(fd);
        t_refusal = refusal;
        return SQLITE_CANTOPEN;
    }
    // A new file takes the database's bits whatever the umask, as the
    // system's VFS gives them.
    if (st.st_size == 0 && (st.st_mode & 0777) != f.mode)
        (void)::fchmod(fd, f.mode);
    // The first connection starts the index anew: one that a crash left
    // may be stale. One that finds another's index takes it as it is.
    int error = SetLock(fd, F_WRLCK, kShmDeadManSwitch, 1);
    if (error == 0 && ::ftruncate(fd, 0) != 0)
        error = errno;
    else if (Busy(error))
        error = 0;
    if (error == 0)
        error = SetLock(fd, F_RDLCK, kShmDeadManSwitch, 1);
    if (error != 0) {
        ::close(fd);
        return Busy(error) ? SQLITE_BUSY : SQLITE_IOERR_SHMOPEN;
    }
    f.shm = new (std::nothrow) Shm;
    if (!f.shm) {
        ::close(fd);
        return SQLITE_NOMEM;
    }
    f.shm->fd = fd;
    return SQLITE_OK;
}

int ShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **mapped)
{
    HeldFile &f = *Held(file);
    if (f.folder < 0)
        return f.real->pMethods->xShmMap(f.real, region, size, extend, mapped);
    *mapped = nullptr;
    if (!f.shm) {
        if (const int rc = OpenShm(f); rc != SQLITE_OK)
            return rc;
    }
    Shm &shm = *f.shm;
    if (region < 0 || size <= 0 || (shm.regionSize != 0 && size != shm.regionSize))
        return SQLITE_IOERR_SHMMAP;
    if (shm.regionSize == 0) {
        const long page = PageSize();
        shm.regionSize = size;
        shm.perMap = page > size ? static_cast<int>(page / size) : 1;
    }
    const auto index = static_cast<size_t>(region);
    if (index < shm.regions.size() && shm.regions[index]) {
        *mapped = shm.regions[index];
        return SQLITE_OK;
    }
    const off_t group = region / shm.perMap;
    const off_t groupBytes = static_cast<off_t>(shm.perMap) * size;
    const off_t needed = (group + 1) * groupBytes;
    struct stat st {};
    if (::fstat(shm.fd, &st) != 0)
        return SQLITE_IOERR_SHMSIZE;
    if (st.st_size < needed) {
        if (!extend)
            return SQLITE_OK;
        // Each page of the new part written, as the system's VFS does: a
        // sparse index that a full disk cannot fill later would end the
        // program with a signal at its first use.
        constexpr off_t kPage = 4096;
        for (off_t page = st.st_size / kPage; page < needed / kPage; ++page) {
            if (::pwrite(shm.fd, "", 1, page * kPage + kPage - 1) != 1)
                return SQLITE_IOERR_SHMSIZE;
        }
    }
    void *at = g_mapper(nullptr, static_cast<size_t>(groupBytes), PROT_READ | PROT_WRITE, MAP_SHARED, shm.fd,
                        group * groupBytes);
    if (at == MAP_FAILED)
        return SQLITE_IOERR_SHMMAP;
    shm.maps.push_back(at);
    const auto first = static_cast<size_t>(group * shm.perMap);
    if (shm.regions.size() < first + static_cast<size_t>(shm.perMap))
        shm.regions.resize(first + static_cast<size_t>(shm.perMap), nullptr);
    for (int i = 0; i < shm.perMap; ++i)
        shm.regions[first + static_cast<size_t>(i)] = static_cast<char *>(at) + static_cast<off_t>(i) * size;
    *mapped = shm.regions[index];
    return SQLITE_OK;
}

int ShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    HeldFile &f = *Held(file);
    if (f.folder < 0)
        return f.real->pMethods->xShmLock(f.real, offset, n, flags);
    if (!f.shm) {
        if (const int rc = OpenShm(f); rc != SQLITE_OK)
            return rc;
    }
    const short type = (flags & SQLITE_SHM_UNLOCK) ? F_UNLCK : (flags & SQLITE_SHM_SHARED) ? F_RDLCK : F_WRLCK;
    const int error = SetLock(f.shm->fd, type, kShmLockBase + offset, n);
    if (error == 0)
        return SQLITE_OK;
    return Busy(error) ? SQLITE_BUSY : SQLITE_IOERR_SHMLOCK;
}

void ShmBarrier(sqlite3_file *file)
{
    HeldFile &f = *Held(file);
    if (f.folder < 0) {
        f.real->pMethods->xShmBarrier(f.real);
        return;
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

int ShmUnmap(sqlite3_file *file, int deleteFlag)
{
    HeldFile &f = *Held(file);
    if (f.folder < 0)
        return f.real->pMethods->xShmUnmap(f.real, deleteFlag);
    if (!f.shm)
        return SQLITE_OK;
    for (void *map : f.shm->maps)
        ::munmap(map, static_cast<size_t>(f.shm->regionSize) * static_cast<size_t>(f.shm->perMap));
    // SQLite asks for the removal only with the database locked for itself
    // alone: no other connection uses the index. Removed before its locks
    // go, so that no connection starting meanwhile takes it up.
    if (deleteFlag)
        ::unlinkat(f.folder, (std::string(f.name) + "-shm").c_str(), 0);
    ::close(f.shm->fd);
    delete f.shm;
    f.shm = nullptr;
    return SQLITE_OK;
}

int Close(sqlite3_file *file)
{
    HeldFile &f = *Held(file);
    if (f.folder >= 0)
        ShmUnmap(file, 0);
    const int rc = f.real->pMethods ? f.real->pMethods->xClose(f.real) : SQLITE_OK;
    if (f.folder >= 0)
        ::close(f.folder);
    f.folder = -1;
    file->pMethods = nullptr;
    return rc;
}

int Read(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}
int Write(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}
int Truncate(sqlite3_file *file, sqlite3_int64 size)
{
    return Real(file)->pMethods->xTruncate(Real(file), size);
}
int Sync(sqlite3_file *file, int flags)
{
    return Real(file)->pMethods->xSync(Real(file), flags);
}
int FileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return Real(file)->pMethods->xFileSize(Real(file), size);
}
int Lock(sqlite3_file *file, int level)
{
    return Real(file)->pMethods->xLock(Real(file), level);
}
int Unlock(sqlite3_file *file, int level)
{
    return Real(file)->pMethods->xUnlock(Real(file), level);
}
int CheckReservedLock(sqlite3_file *file, int *reserved)
{
    return Real(file)->pMethods->xCheckReservedLock(Real(file), reserved);
}
int FileControl(sqlite3_file *file, int op, void *arg)
{
    return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file *file)
{
    return Real(file)->pMethods->xSectorSize(Real(file));
}
int DeviceCharacteristics(sqlite3_file *file)
{
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
int Fetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **page)
{
    const sqlite3_io_methods *m = Real(file)->pMethods;
    if (m->iVersion < 3 || !m->xFetch) {
        *page = nullptr;
        return SQLITE_OK;
    }
    return m->xFetch(Real(file), offset, amount, page);
}
int Unfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    const sqlite3_io_methods *m = Real(file)->pMethods;
    if (m->iVersion < 3 || !m->xUnfetch)
        return SQLITE_OK;
    return m->xUnfetch(Real(file), offset, page);
}

const sqlite3_io_methods g_methods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    t_refusal.clear();
    HeldFile &f = *Held(file);
    file->pMethods = nullptr;
    f.real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + kHeadSize);
    f.real->pMethods = nullptr;
    f.folder = -1;
    f.mode = 0644;
    f.shm = nullptr;
    f.name[0] = '\0';
    // A link at a file's name is not followed (SQLite's own open of a -wal
    // would).
    const int rc = g_system->xOpen(g_system, name, f.real, flags | SQLITE_OPEN_NOFOLLOW, outFlags);
    if (rc != SQLITE_OK || !f.real->pMethods) {
        f.real->pMethods = nullptr;
        // SQLite's words ("unable to open database file") name neither the
        // -wal or -journal nor whose it is (the database itself is named by
        // the caller, with the system's reason).
        if (HeldName(name) && !(flags & SQLITE_OPEN_MAIN_DB))
            t_refusal = WhyNotOpened(name);

        return rc == SQLITE_OK ? SQLITE_CANTOPEN : rc;
    }
    if (!HeldName(name)) {
        file->pMethods = &g_methods;
        return SQLITE_OK;
    }
    int folder = -1;
    std::string base;
    struct stat st {};
    std::string refusal = Refusal(name, reinterpret_cast<const UnixFileHead *>(f.real)->fd, st);
    if (refusal.empty() && !SplitHeldName(name, folder, base))
        refusal = std::string(name) + " is not a file of a held folder";
    // Its own descriptor of the folder, for the -shm: the name's may be
    // closed before SQLite lets go of the file.
    if (refusal.empty() && (f.folder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0)) < 0)
        refusal = base + ": " + std::strerror(errno);
    if (!refusal.empty()) {
        t_refusal = refusal;
        f.real->pMethods->xClose(f.real);
        f.real->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    f.mode = st.st_mode & 0777;
    std::memcpy(f.name, base.c_str(), base.size() + 1);
    file->pMethods = &g_methods;
    return SQLITE_OK;
}

// SQLite removes an empty -wal it finds by name (a new database's): a
// folder or a link there fails with the system's reason alone.
int Delete(sqlite3_vfs *, const char *name, int syncDir)
{
    const int rc = g_system->xDelete(g_system, name, syncDir);
    if (rc != SQLITE_OK && HeldName(name))
        t_refusal = WhyNotOpened(name);
    return rc;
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
        g_held.szOsFile = static_cast<int>(kHeadSize) + g_system->szOsFile;
        g_held.xFullPathname = FullPathname;
        g_held.xOpen = Open;
        g_held.xDelete = Delete;
        sqlite3_vfs_register(&g_held, 0);
    });
    return g_held.zName;
}

std::string HeldDatabaseRefusal()
{
    return t_refusal;
}

void SetHeldDatabasePaging(long pageSize, THeldDatabaseMapper mapper)
{
    g_pageSize = pageSize;
    g_mapper = mapper ? mapper : ::mmap;
}
