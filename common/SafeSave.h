// The programs' and plug-ins' door to the one save routine (save/filesave.h):
// every file they write goes through here, so that no failed write (a full
// disk included) replaces a file with a shorter or empty one while the
// caller is told it worked.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

#include "filesave.h"
#include "heldfolder.h"

// Replaces (or creates) the file with `bytes`; on failure the old file stays
// and `error` (when given) says why, e.g.
// "Could not write "/home/op/x.csv": No space left on device".
bool SaveFileBytes(const QString &fileName, const QByteArray &bytes, QString *error = nullptr,
                   const qvsave::Options &options = {});

// Adds `bytes` to the end of the file (creating it): all of them or none.
bool AppendFileBytes(const QString &fileName, const QByteArray &bytes, QString *error = nullptr);

// Replaces (or creates) `target` with a copy of `source`, saved as above: a
// failed copy leaves the target as it was, and `error` says why
// ("Could not read ..." or "Could not write ..."). The source is read with
// the bounded read (BoundedRead.h): only a regular file, without waiting.
bool CopyFileBytes(const QString &source, const QString &target, QString *error = nullptr);

// Saves the picture in `format` (e.g. "BMP") the same way.
bool SaveImageFile(const QImage &image, const QString &fileName, const char *format, QString *error = nullptr);

// The same saves with the routine's own result, for callers that word their
// messages themselves.
qvsave::Result SaveBytes(const QString &fileName, const QByteArray &bytes, const qvsave::Options &options = {});
qvsave::Result AppendBytes(const QString &fileName, const QByteArray &bytes);

// Makes the folder with every missing folder on its way through the save
// routine's folder maker (qvsave::MakeFolders: below a folder that others
// can write or own no link is followed); `owner` as there.
qvsave::Result MakeFolderPath(const QString &folder, unsigned *owner = nullptr);
// Why the operator's files must not go into the folder, which exists: it
// belongs to another user (root excepted), who may read, replace or remove
// what is written there: "the folder /srv/scans belongs to another user
// (uid 1001)"; or why the way to it was refused (a link below a folder
// that others can write). Empty when it is the operator's or root's, or
// when it does not exist (a write there fails with its own reason).
QString ForeignFolderRefusal(const QString &folder);
// Holds `folder` (qvsave::HeldFolder, never made) for files of the
// operator's that are written into it by its handle, whatever its path
// holds by then: empty, or why not: for another user's folder (root's
// excepted) "the folder /srv/scans belongs to another user (uid 1001)"
// (`foreign` set), else the save routine's reason (a link below a folder
// that others can write, "No such file or directory").
QString HoldOwnFolder(const QString &folder, qvsave::HeldFolder &held, bool *foreign = nullptr);
// HoldOwnFolder for a folder where the operator keeps his results (scans,
// CSV lines), however it was named (Set Up, a settings file, the Documents
// folder's link): also refused, `foreign` set, when another operator could
// rename it, or the files in it, away (qvsave::FolderExposure), with
// KeptFolderRefusal's words.
QString HoldKeptFolder(const QString &folder, qvsave::HeldFolder &held, bool *foreign = nullptr);
// Why files kept in a folder with that exposure are not the operator's
// alone, and what to do: "<exposure>: another operator could delete or
// replace the files saved there; choose a folder of your own (mode 755),
// or have it set up as root:<group> with mode 3775".
QString KeptFolderRefusal(const QString &exposure);
// The name of `file` within its folder, as the system spells it, for the
// held folder's calls.
std::string NameInFolder(const QString &file);
// Removes the folder when it is empty, reached the same way.
qvsave::Result RemoveFolderPath(const QString &folder);

// The system's reason for a failure, e.g. "No space left on device".
QString ReasonText(const qvsave::Result &result);
// The message for a failed save of `fileName`.
QString SaveErrorText(const QString &fileName, const qvsave::Result &result);

namespace safesave_testing {
// From now on every folder judged for the operator's files (HoldOwnFolder,
// ForeignFolderRefusal) is handed to `judged` once judged, before anything
// is written there: a test holds that moment, as a breakpoint would, to
// swap the folder meanwhile. An empty function ends it.
void SetFolderJudged(std::function<void(const QString &folder)> judged);
}  // namespace safesave_testing
