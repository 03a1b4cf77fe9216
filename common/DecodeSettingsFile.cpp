/*
 * Resolves a decode settings name to a path. When the core fails to start, it finds a reason by
 * checking the result code first, then whether the file exists, what kind it is and whether it can
 * be read, and otherwise falls back to a format refusal.
 */
#include "DecodeSettingsFile.h"

#include "BoundedRead.h"

#include <kestrel.h>

#include <QFile>
#include <QFileInfo>

QString DecodeSettingsFile(const QString &setting, const QString &programFolder)
{
    // Any slash makes the setting a path as it stands, so a relative "sub/x.ini" stays relative to
    // the current folder.
    if (setting.isEmpty() || setting.contains(u'/'))
        return setting;
    return programFolder + setting;
}

namespace {

// The file read as the core reads it: it refuses what this refuses.
qvread::Result ReadBack(const QString &path)
{
    QByteArray bytes;
    // The bytes are thrown away; only the read's result is used.
    return ReadTextBytes(path, bytes, {size_t{1} << 20, size_t{64} << 10});
}

}  // namespace

QString DecodeSettingsFailure(const QString &path, int initResult)
{
    QString why;
    const QFileInfo info(path);
    // Memory and symbology failures are told from the code alone, before the file is looked at; -1
    // counts as out of memory too.
    if (initResult == -1 || initResult == TESSERA_OUT_OF_MEMORY) {
        why = QStringLiteral("out of memory");
    } else if (initResult == TESSERA_INIT_SYMBOLOGY_FAILED) {
        why = QStringLiteral("a symbology failed to start");
    } else if (!info.exists()) {
        why = QStringLiteral("no such file");
    } else if (info.isDir()) {
        why = QStringLiteral("a folder, not a file");
    } else if (const qvread::Result read = ReadBack(path); !read) {
        why = QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(read.Reason()));
    } else {
        // The core read it and refused it: no "fileformat=4" in [Version].
        why = QStringLiteral("not a decode settings file of format 4");
    }
    return QStringLiteral("decode settings \"%1\": %2").arg(path, why);
}
