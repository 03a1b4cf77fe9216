// Kept apart from ScanUtils: it reaches the core's current store, and the
// other scan texts serve programs that only read stored records.
#include "ScanUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

// One folder of the process's own, readable by its user alone and with a
// name nobody can guess: another user cannot put a file or a link where a
// temporary scan is about to be written, nor read it. Removed at exit.
QString PrivateTempFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    // Made again when the temporary folder moved or someone removed ours.
    const QString parent = QDir::tempPath();
    if (!folder || !folder->isValid() || !QDir(folder->path()).exists() ||
        QFileInfo(folder->path()).absolutePath() != QFileInfo(parent).absoluteFilePath())
        folder = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/qelvar-scans-XXXXXX"));
    if (!folder->isValid())
        return QString();
    return folder->path() + u'/';
}

} // namespace

QString TempScanFileName()
{
    return PrivateTempFolder() + ScanFileName(tessera_data(), true, false) + QStringLiteral(".scn");
}

QString PrivateTempFileName(const QString &name)
{
    const QString folder = PrivateTempFolder();
    return folder.isEmpty() ? QString() : folder + name;
}
