#include "FileLock.h"

#include "filesave.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

TFileLock::Outcome TFileLock::Take(const QString &path, Mode mode, bool removeWhenReleased)
{
    Release();
    error_.clear();
    const QByteArray name = QFile::encodeName(path);
    const int operation = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    // A holder that lets go of a removed lock file removes it after its
    // last use: a lock taken on a file that is no longer at its name holds
    // nothing, and is taken again on the file at the name. Only a file
    // replaced again and again (no holder ever lets go so fast) ends it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Read access is enough for a lock: a lock file another account
        // made (a job root shared by two) can be locked as well. The job
        // root may be shared: no link on the way, no FIFO waited on.
        qvsave::Result failure;
        const int fd = qvsave::OpenLockFile(name.toStdString(), failure);
        if (fd < 0) {
            error_ = QString::fromLocal8Bit(failure.Reason());
            return Outcome::Failed;
        }
        if (::flock(fd, operation) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Outcome::Held;
            error_ = SystemReason(error);
            return Outcome::Failed;
        }
        struct stat opened {};
        struct stat named {};
        if (!removeWhenReleased
            || (::fstat(fd, &opened) == 0 && ::lstat(name.constData(), &named) == 0 && opened.st_dev == named.st_dev
                && opened.st_ino == named.st_ino)) {
            fd_ = fd;
            path_ = path;
            exclusive_ = mode == Mode::Exclusive;
            remove_ = removeWhenReleased;
            return Outcome::Taken;
        }
        ::close(fd);
    }
    error_ = QStringLiteral("the lock file %1 is replaced again and again").arg(path);
    return Outcome::Failed;
}

bool TFileLock::Share()
{
    if (fd_ < 0)
        return false;
    if (::flock(fd_, LOCK_SH) != 0) {
        error_ = SystemReason(errno);
        return false;
    }
    exclusive_ = false;
    return true;
}

void TFileLock::Release()
{
    if (fd_ < 0)
        return;
    // Removed while still held: whoever opens the name from now on makes
    // a new file, and whoever opened the old one sees that it went.
    if (remove_ && exclusive_)
        qvsave::Remove(QFile::encodeName(path_).toStdString());
    ::close(fd_);
    fd_ = -1;
}
