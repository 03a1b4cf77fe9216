/*
 * Keeps a set of scans that would otherwise be lost in a folder only the operator may use, and
 * warns when the disk under it runs low. SaveUnsavedSet opens the parent and then the folder as
 * held folders, checks the owner and the mode, and picks a free name by probing inside the opened
 * folder before saving there. UnsavedDiskLowText measures the disk against the kept file's size
 * through UnsavedDiskLow.
 */
#include "unsavedsets.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppFolders.h"
#include "SafeSave.h"
#include "ScanUtils.h"
#include "Tessera.h"
#include "TextFormat.h"
#include "heldfolder.h"
#include "scanfiles.h"

namespace {

constexpr int kOwnFolderMode = 0700;

std::string Native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// The folder it lies in, made when missing, as his documents folder is.
constexpr int kParentMode = 0755;

}  // namespace

QString UnsavedSetsFolder()
{
    QString base = GetSpecialFolderPath(CSIDL_PERSONAL);
    if (base.isEmpty())
        base = GetSpecialFolderPath(CSIDL_LOCAL_APPDATA) + QStringLiteral("/Qelvar/Verifier");
    return base + QStringLiteral("/Unsaved Scans/");
}

QString SaveUnsavedSet(const polyscan *store, const QByteArray &extra, bool permitNonAscii, QString &why)
{
    const QString path = UnsavedSetsFolder();
    // UnsavedSetsFolder ends in a separator, which chopped(1) drops; ".../Documents/Unsaved
    // Scans/" then splits into the parent ".../Documents" and the name "Unsaved Scans", which is
    // opened relative to the held parent.
    const QString bare = path.chopped(1);
    const QString parentPath = bare.section(u'/', 0, -2);
    const QString name = bare.section(u'/', -1);
    qvsave::HeldFolder parent, folder;
    qvsave::Result opened = parent.Open(Native(parentPath), kParentMode);
    if (opened) {
        bool made = false;
        opened = folder.Open(parent, Native(name), kOwnFolderMode, &made);
        // A umask takes bits away from a new folder; none may stay from it
        // that the folder needs, and no one else gets any.
        if (opened && made && ::chmod(folder.Name(".").c_str(), kOwnFolderMode) != 0) {
            why = Format(QStringLiteral("The folder %s could not be made the operator's alone: %s"),
                         {bare, QString::fromLocal8Bit(std::strerror(errno))});
            return {};
        }
    }
    // The owner refusal is checked before the general failure, so the operator learns the uid;
    // opened.folder names whichever of the two folders was refused.
    if (opened.refusal == qvsave::Refusal::FolderOwner) {
        why = Format(QStringLiteral("The folder %s belongs to another user (uid %d)"),
                     {QString::fromLocal8Bit(opened.folder.c_str()), static_cast<int>(opened.owner)});
        return {};
    }
    if (!opened) {
        why = Format(QStringLiteral("The folder %s cannot be made or opened: %s"), {bare, ReasonText(opened)});
        return {};
    }
    // This check runs on every save, not only when the folder is made. The mode shows as four
    // octal digits, e.g. 0775.
    if ((folder.Mode() & (S_IWGRP | S_IWOTH)) != 0) {
        why = QStringLiteral("Other users can write the folder %1 (mode %2)")
                  .arg(bare, QStringLiteral("%1").arg(folder.Mode() & 07777u, 4, 8, QLatin1Char('0')));
        return {};
    }

    // The name an auto-save by code and time gives, with "-1", "-2" after
    // a name already there. The folder is the operator's alone: no name
    // comes between the look and the save.
    const QString base = ScanFileName(store, true, permitNonAscii);
    QString file = base + QStringLiteral(".scn");
    struct stat seen {};
    // With AT_SYMLINK_NOFOLLOW, a link, even a dangling one, counts as taken. With X.scn and
    // X-1.scn present, the loop tries X-1.scn, then X-2.scn, and stops there.
    for (int n = 1; ::fstatat(folder.Fd(), Native(file).c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0; ++n)
        file = base + u'-' + QString::number(n) + QStringLiteral(".scn");

    // errno is cleared before the save and read straight after it, so the failure text gets only
    // an error the save itself set.
    errno = 0;
    const int result =
        tessera_save(folder.Name(Native(file)).c_str(), static_cast<int>(extra.size()), extra.constData());
    const int error = errno;
    if (result != 0) {
        why = ScanSaveFailureText(TScanSave::Auto, path + file, result, error);
        return {};
    }
    return path + file;
}

bool UnsavedDiskLow(qint64 available, qint64 setBytes)
{
    // The limit is the larger of 256 MiB and 1000 sets. For 400 KB sets (409,600 bytes) it is
    // 409.6 MB; for 100 KB sets it stays 256 MiB. A negative size counts as zero.
    return available < std::max(kUnsavedDiskLowBytes, kUnsavedSetsAhead * std::max<qint64>(setBytes, 0));
}

QString UnsavedDiskLowText(const QString &keptFile)
{
    const QFileInfo kept(keptFile);
    const QStorageInfo disk(kept.absolutePath());
    if (!disk.isValid())
        return {};
    // A size of at least 1 keeps the set count from dividing by zero for an empty or unreadable
    // file.
    const qint64 available = disk.bytesAvailable(), size = std::max<qint64>(kept.size(), 1);
    if (!UnsavedDiskLow(available, size))
        return {};
    constexpr qint64 kKiB = 1024;
    // Each figure is capped at the largest int. KB left rounds down and the set size rounds up, so
    // 1,500 bytes reads as 2 KB.
    return Format(QStringLiteral("The disk of %s runs low: %d KB left, room for about %d more sets of %d KB"),
                  {kept.absolutePath(), static_cast<int>(std::min<qint64>(available / kKiB, INT32_MAX)),
                   static_cast<int>(std::min<qint64>(available / size, INT32_MAX)),
                   static_cast<int>((size + kKiB - 1) / kKiB)});
}
