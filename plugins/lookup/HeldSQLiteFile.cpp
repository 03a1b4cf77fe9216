#include "HeldSQLiteFile.h"

#include "LookupSettings.h"
#include "trust.h"

#include <QFile>

#include <sqlite3.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace {

constexpr char kVfsName[] = "qelvar-held-file";

// The open files held, by the name a connection gives the VFS, and the
// newest hold of each path. Never destroyed: a host may close a connection
// on its way out, after the static objects of a library are gone.
struct Registry {
    std::mutex mutex;
    std::map<std::string, int> files;
    std::map<QString, std::weak_ptr<THeldSQLiteFile>> holds;
    unsigned long next = 0;
};

Registry &Held()
{
    static Registry *registry = new Registry;
    return *registry;
}

sqlite3_vfs *g_system = nullptr;
sqlite3_vfs g_vfs{};

// Each connection reads its own duplicate of the held descriptor, so that a
// hold that ends leaves the connections reading it as they were.
struct HeldFile {
    sqlite3_file base;
    int fd;
};

int FileOf(sqlite3_file *file)
{
    return reinterpret_cast<HeldFile *>(file)->fd;
}

int Close(sqlite3_file *file)
{
    auto *held = reinterpret_cast<HeldFile *>(file);
    if (held->fd >= 0)
        ::close(held->fd);
    held->fd = -1;
    return SQLITE_OK;
}

int Read(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    auto *out = static_cast<char *>(buffer);
    size_t got = 0;
    const size_t wanted = static_cast<size_t>(amount);
    while (got < wanted) {
        const ssize_t n =
            ::pread(FileOf(file), out + got, wanted - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SQLITE_IOERR_READ;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got == wanted)
        return SQLITE_OK;
    // SQLite asks for the rest zeroed: past the end of a file cut short it
    // then finds pages that do not fit and says the file is malformed.
    std::memset(out + got, 0, wanted - got);
    return SQLITE_IOERR_SHORT_READ;
}

int Write(sqlite3_file *, const void *, int, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int Truncate(sqlite3_file *, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int Sync(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int FileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    struct stat st {};
    if (::fstat(FileOf(file), &st) != 0)
        return SQLITE_IOERR_FSTAT;
    *size = static_cast<sqlite3_int64>(st.st_size);
    return SQLITE_OK;
}

// Immutable: nobody is told that we read, nobody is waited for.
int Lock(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int CheckReservedLock(sqlite3_file *, int *reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}

int FileControl(sqlite3_file *, int, void *)
{
    return SQLITE_NOTFOUND;
}

int SectorSize(sqlite3_file *)
{
    return 4096;
}

int DeviceCharacteristics(sqlite3_file *)
{
    return SQLITE_IOCAP_IMMUTABLE;
}

const sqlite3_io_methods kHeldMethods = {1,
                                         Close,
                                         Read,
                                         Write,
                                         Truncate,
                                         Sync,
                                         FileSize,
                                         Lock,
                                         Lock,
                                         CheckReservedLock,
                                         FileControl,
                                         SectorSize,
                                         DeviceCharacteristics,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};

int Open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    file->pMethods = nullptr;
    // SQLite's own temporary files (a sort, say) have no name: the
    // system's VFS makes them, as for any connection.
    if (!name)
        return g_system->xOpen(g_system, name, file, flags, outFlags);
    // Only the held file itself; a journal or WAL beside it is never
    // opened, wherever its name would lead.
    if (!(flags & SQLITE_OPEN_MAIN_DB))
        return SQLITE_CANTOPEN;
    int fd = -1;
    {
        Registry &held = Held();
        const std::lock_guard<std::mutex> lock(held.mutex);
        const auto it = held.files.find(name);
        if (it != held.files.end())
            fd = ::fcntl(it->second, F_DUPFD_CLOEXEC, 0);
    }
    if (fd < 0)
        return SQLITE_CANTOPEN;
    auto *opened = reinterpret_cast<HeldFile *>(file);
    opened->fd = fd;
    file->pMethods = &kHeldMethods;
    if (outFlags)
        *outFlags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs *, const char *, int)
{
    // Nothing of an immutable read is ever made, so nothing is removed.
    return SQLITE_OK;
}

int Access(sqlite3_vfs *, const char *name, int flags, int *result)
{
    Registry &held = Held();
    const std::lock_guard<std::mutex> lock(held.mutex);
    *result = flags != SQLITE_ACCESS_READWRITE && held.files.count(name) != 0;
    return SQLITE_OK;
}

int FullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    // A hold's name is no path: it stays as it is.
    const size_t length = std::strlen(name);
    if (size < 0 || length + 1 > static_cast<size_t>(size))
        return SQLITE_CANTOPEN;
    std::memcpy(out, name, length + 1);
    return SQLITE_OK;
}

// Registers the VFS once. It lives in this library, which is therefore kept
// loaded for the rest of the process: a host that let it go would leave
// SQLite calling into nothing.
bool Registered(std::string &why)
{
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        g_system = sqlite3_vfs_find(nullptr);
        if (!g_system) {
            failure = "SQLite has no file system layer to read it through";
            return;
        }
        g_vfs = *g_system;
        g_vfs.zName = kVfsName;
        g_vfs.pNext = nullptr;
        g_vfs.szOsFile = std::max(g_system->szOsFile, static_cast<int>(sizeof(HeldFile)));
        g_vfs.xOpen = Open;
        g_vfs.xDelete = Delete;
        g_vfs.xAccess = Access;
        g_vfs.xFullPathname = FullPathname;
        Dl_info self{};
        if (::dladdr(reinterpret_cast<const void *>(&Open), &self) != 0 && self.dli_fname)
            ::dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        if (const int rc = sqlite3_vfs_register(&g_vfs, 0); rc != SQLITE_OK)
            failure = std::string("its reader could not be set up: ") + sqlite3_errstr(rc);
    });
    why = failure;
    return failure.empty();
}

}  // namespace

std::shared_ptr<THeldSQLiteFile> THeldSQLiteFile::Make(const QString &path, int fd, std::string &why)
{
    if (!Registered(why)) {
        ::close(fd);
        return {};
    }
    Registry &held = Held();
    const std::lock_guard<std::mutex> lock(held.mutex);
    const std::string token = "qelvar-held-" + std::to_string(++held.next);
    held.files[token] = fd;
    std::shared_ptr<THeldSQLiteFile> hold(new THeldSQLiteFile(path, token));
    held.holds[path] = hold;
    return hold;
}

THeldSQLiteFile::THeldSQLiteFile(QString path, std::string token) : path_(std::move(path)), token_(std::move(token)) {}

THeldSQLiteFile::~THeldSQLiteFile()
{
    Registry &held = Held();
    const std::lock_guard<std::mutex> lock(held.mutex);
    if (const auto it = held.files.find(token_); it != held.files.end()) {
        ::close(it->second);
        held.files.erase(it);
    }
    // A newer hold of the same name keeps its place.
    if (const auto it = held.holds.find(path_); it != held.holds.end() && it->second.expired())
        held.holds.erase(it);
}

QString THeldSQLiteFile::Uri() const
{
    return QStringLiteral("file:%1?vfs=%2&immutable=1").arg(QString::fromStdString(token_), QLatin1String(kVfsName));
}

std::shared_ptr<THeldSQLiteFile> HeldSQLiteFileOf(const QString &path)
{
    Registry &held = Held();
    const std::lock_guard<std::mutex> lock(held.mutex);
    const auto it = held.holds.find(path);
    return it == held.holds.end() ? nullptr : it->second.lock();
}

std::shared_ptr<THeldSQLiteFile> HoldJudgedFile(const QString &path, std::string &why, bool *missing)
{
    if (missing)
        *missing = false;
    why.clear();
    const std::string name = QFile::encodeName(path).toStdString();
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (missing)
            *missing = errno == ENOENT;
        why = std::strerror(errno);
        return {};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (!qvsave::TrustedToChoose(name, static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode), &why)
             && why.empty())
        why = "the rule does not let it choose";
    if (!why.empty()) {
        ::close(fd);
        return {};
    }
    return THeldSQLiteFile::Make(path, fd, why);
}

std::string JudgeTableRead(const std::string &path, unsigned owner, unsigned mode)
{
    if (!qvsave::OthersCanPlace(path))
        return {};
    std::string why;
    if (qvsave::TrustedToChoose(path, owner, mode, &why))
        return {};
    return NotUsedText(QFile::decodeName(QByteArray::fromStdString(path)),
                       why.empty() ? "the rule does not let it choose" : why);
}

std::string NotUsedText(const QString &file, const std::string &why)
{
    return "The table file \"" + FromQ(file) + "\" of a folder other users can write is not used: " + why;
}
