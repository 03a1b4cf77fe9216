#include "HeldSQLiteFile.h"

#include "LookupSettings.h"
#include "ofdlock.h"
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

sqlite3_vfs *g_system = nullptr;
sqlite3_vfs g_vfs{};

// SQLite's lock bytes, where its unix VFS takes them: the administrator's
// sqlite3 and any other program that changes the table in place see our
// readers and wait for them, and we wait for their writes.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kReservedByte = kPendingByte + 1;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;

// The open file every connection to one hold reads. Its locks are the open
// file's own (OFD locks): they meet the locks of other programs and of
// SQLite's own connections in this process, and no close of another
// descriptor of the same file drops them. The connections of this process
// share them: the first reader takes the shared lock, the last one gives it
// back.
struct HeldDescriptor {
    explicit HeldDescriptor(int f) : fd(f) {}
    ~HeldDescriptor() { ::close(fd); }
    HeldDescriptor(const HeldDescriptor &) = delete;
    HeldDescriptor &operator=(const HeldDescriptor &) = delete;
    const int fd;
    std::mutex mutex;
    int readers = 0;
};

// What tells that the file changed: a program that writes in place without
// SQLite's locks (cp, a truncation) changes its size or its modification
// time, where SQLite's own change counter may stay the same. (Not its
// change time: a new link to the file or a new mode changes that.)
struct Stamp {
    off_t size = 0;
    timespec mtime{};
    bool operator==(const Stamp &o) const
    {
        return size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

bool StampOf(int fd, Stamp &stamp)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    stamp.size = st.st_size;
    stamp.mtime = st.st_mtim;
    return true;
}

// The open files held, by the name a connection gives the VFS, and the
// newest hold of each path. Never destroyed: a host may close a connection
// on its way out, after the static objects of a library are gone.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<HeldDescriptor>> files;
    std::map<QString, std::weak_ptr<THeldSQLiteFile>> holds;
    unsigned long next = 0;
};

Registry &Held()
{
    static Registry *registry = new Registry;
    return *registry;
}

// One connection's file: the held descriptor (kept while the connection
// lives, also past the end of its hold), whether it reads now, and the
// file's stamp when it last began to read.
struct HeldFile {
    sqlite3_file base;
    std::shared_ptr<HeldDescriptor> *held;
    bool reading;
    bool seen;     // `stamp` holds a stamp
    bool changed;  // the file changed between two reads: SQLite is told
    Stamp stamp;
};

HeldFile *Of(sqlite3_file *file)
{
    return reinterpret_cast<HeldFile *>(file);
}

int FileOf(sqlite3_file *file)
{
    return (*Of(file)->held)->fd;
}

bool SetLock(int fd, short type, off_t start, off_t length)
{
    return qvsave::SetOfdLock(fd, type, start, length) == 0;
}

void StopReading(HeldFile *held)
{
    if (!held->reading)
        return;
    held->reading = false;
    HeldDescriptor &d = **held->held;
    const std::lock_guard<std::mutex> lock(d.mutex);
    if (--d.readers == 0)
        SetLock(d.fd, F_UNLCK, kSharedFirst, kSharedSize);
}

int Close(sqlite3_file *file)
{
    HeldFile *held = Of(file);
    if (held->held) {
        StopReading(held);
        delete held->held;
        held->held = nullptr;
    }
    return SQLITE_OK;
}

int Read(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    HeldFile *held = Of(file);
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
    // Rewritten in place while this read went on: what was read may be a
    // mix of the old file and the new one, and is not used. The next read
    // begins afresh.
    Stamp now;
    if (held->reading && (!StampOf(FileOf(file), now) || !(now == held->stamp)))
        return SQLITE_BUSY;
    if (held->changed) {
        held->changed = false;
        // SQLite keeps the pages it read while the change counter in the
        // header (16 bytes at 24) stays the same; a file written in place
        // without its locks may keep that counter. This first look at it
        // after the change differs, so the pages read before are dropped.
        if (offset == 24 && amount == 16 && got == wanted)
            out[0] = static_cast<char>(~out[0]);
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

// A read takes SQLite's shared lock, as its unix VFS does: the pending byte
// first (a writer waiting for the readers to finish keeps new ones out),
// then the shared range. Nothing more: the file is only read.
int Lock(sqlite3_file *file, int level)
{
    HeldFile *held = Of(file);
    if (level > SQLITE_LOCK_SHARED)
        return SQLITE_READONLY;
    if (held->reading || level == SQLITE_LOCK_NONE)
        return SQLITE_OK;
    HeldDescriptor &d = **held->held;
    {
        const std::lock_guard<std::mutex> lock(d.mutex);
        if (d.readers == 0) {
            if (!SetLock(d.fd, F_RDLCK, kPendingByte, 1))
                return SQLITE_BUSY;
            const bool shared = SetLock(d.fd, F_RDLCK, kSharedFirst, kSharedSize);
            SetLock(d.fd, F_UNLCK, kPendingByte, 1);
            if (!shared)
                return SQLITE_BUSY;
        }
        ++d.readers;
    }
    held->reading = true;
    Stamp now;
    if (!StampOf(d.fd, now)) {
        StopReading(held);
        return SQLITE_IOERR_LOCK;
    }
    if (held->seen && !(now == held->stamp))
        held->changed = true;
    held->stamp = now;
    held->seen = true;
    return SQLITE_OK;
}

int Unlock(sqlite3_file *file, int level)
{
    if (level == SQLITE_LOCK_NONE)
        StopReading(Of(file));
    return SQLITE_OK;
}

int CheckReservedLock(sqlite3_file *file, int *reserved)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kReservedByte;
    lock.l_len = 1;
    if (::fcntl(FileOf(file), F_OFD_GETLK, &lock) != 0)
        return SQLITE_IOERR_CHECKRESERVEDLOCK;
    *reserved = lock.l_type != F_UNLCK;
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
    return 0;
}

const sqlite3_io_methods kHeldMethods = {1,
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
    std::shared_ptr<HeldDescriptor> descriptor;
    {
        Registry &held = Held();
        const std::lock_guard<std::mutex> lock(held.mutex);
        const auto it = held.files.find(name);
        if (it != held.files.end())
            descriptor = it->second;
    }
    if (!descriptor)
        return SQLITE_CANTOPEN;
    auto *opened = Of(file);
    opened->held = new std::shared_ptr<HeldDescriptor>(std::move(descriptor));
    opened->reading = false;
    opened->seen = false;
    opened->changed = false;
    opened->stamp = Stamp{};
    file->pMethods = &kHeldMethods;
    if (outFlags)
        *outFlags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs *, const char *, int)
{
    // A read makes nothing beside the file, so nothing is removed.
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
    held.files[token] = std::make_shared<HeldDescriptor>(fd);
    std::shared_ptr<THeldSQLiteFile> hold(new THeldSQLiteFile(path, token));
    held.holds[path] = hold;
    return hold;
}

THeldSQLiteFile::THeldSQLiteFile(QString path, std::string token) : path_(std::move(path)), token_(std::move(token)) {}

THeldSQLiteFile::~THeldSQLiteFile()
{
    Registry &held = Held();
    const std::lock_guard<std::mutex> lock(held.mutex);
    // Connections still open keep reading the file until they close.
    held.files.erase(token_);
    // A newer hold of the same name keeps its place.
    if (const auto it = held.holds.find(path_); it != held.holds.end() && it->second.expired())
        held.holds.erase(it);
}

QString THeldSQLiteFile::Uri() const
{
    return QStringLiteral("file:%1?vfs=%2").arg(QString::fromStdString(token_), QLatin1String(kVfsName));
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
    // A table in WAL mode keeps its newest rows in files beside it, which
    // are never opened here: its main file alone is the table as it was at
    // some checkpoint, and changes while a checkpoint copies pages in.
    unsigned char header[20] = {};
    if (why.empty() && ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header)
        && std::memcmp(header, "SQLite format 3", 16) == 0 && (header[18] == 2 || header[19] == 2))
        why = "it is in WAL mode, whose changes lie in files beside it that are not read there; its owner "
              "switches it back (pragma journal_mode=delete)";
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
