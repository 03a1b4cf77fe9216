/*
 * Adapts Qt strings and byte arrays to the qvsave routines: paths become the system's encoding,
 * and results become a bool plus a message. ForeignFolderRefusal and HoldOwnFolder accept an
 * existing folder owned by the effective user or by root, and HoldKeptFolder checks the folder's
 * exposure before that. Each folder they accept passes through the FolderJudged test hook. Every
 * write helper ends in qvsave::Save or qvsave::Append.
 */
#include "SafeSave.h"

#include "BoundedRead.h"
#include "trust.h"

#include <QBuffer>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

std::string Native(const QString &fileName)
{
    const QByteArray encoded = QFile::encodeName(fileName);
    return std::string(encoded.constData(), static_cast<size_t>(encoded.size()));
}

// The view points into `bytes` without copying, so it is valid only while that array lives; each
// caller passes it straight into the save call.
std::string_view View(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A function-local static, so the hook exists on first use; it starts empty, and Judged then does
// nothing.
std::function<void(const QString &)> &FolderJudged()
{
    static std::function<void(const QString &)> judged;
    return judged;
}

void Judged(const QString &folder)
{
    if (FolderJudged())
        FolderJudged()(folder);
}

// A successful result returns true and leaves `error` untouched; a failure fills it, when given,
// with SaveErrorText's message.
bool Report(const QString &fileName, const qvsave::Result &result, QString *error)
{
    if (result)
        return true;
    if (error)
        *error = SaveErrorText(fileName, result);
    return false;
}

}  // namespace

qvsave::Result SaveBytes(const QString &fileName, const QByteArray &bytes, const qvsave::Options &options)
{
    return qvsave::Save(Native(fileName), View(bytes), options);
}

qvsave::Result AppendBytes(const QString &fileName, const QByteArray &bytes)
{
    return qvsave::Append(Native(fileName), View(bytes));
}

qvsave::Result MakeFolderPath(const QString &folder, unsigned *owner)
{
    return qvsave::MakeFolders(Native(folder), 0777, owner);
}

QString ForeignFolderRefusal(const QString &folder)
{
    // Only a missing folder is let through at once; any other stat failure goes on to
    // MakeFolderPath, whose result then carries the reason.
    struct stat seen {};
    if (::stat(Native(folder).c_str(), &seen) != 0 && errno == ENOENT)
        return {};
    // Reached as a save reaches it; the folder exists, so nothing is made.
    unsigned owner = 0;
    const qvsave::Result reached = MakeFolderPath(folder, &owner);
    if (!reached)
        return ReasonText(reached);
    // Root's folders count as the operator's too, so owner 0 passes, as does the effective uid.
    if (owner != static_cast<unsigned>(::geteuid()) && owner != 0)
        return QStringLiteral("the folder %1 belongs to another user (uid %2)").arg(folder).arg(owner);
    Judged(folder);
    return {};
}

QString HoldOwnFolder(const QString &folder, qvsave::HeldFolder &held, bool *foreign)
{
    if (foreign)
        *foreign = false;
    const qvsave::Result opened = held.Open(Native(folder));
    if (opened) {
        Judged(folder);
        return {};
    }
    // Any refusal other than the owner one, such as a missing path, comes back as the save
    // routine's own reason, with `foreign` left false.
    if (opened.refusal != qvsave::Refusal::FolderOwner)
        return ReasonText(opened);
    if (foreign)
        *foreign = true;
    return QStringLiteral("the folder %1 belongs to another user (uid %2)").arg(folder).arg(opened.owner);
}

QString KeptFolderRefusal(const QString &exposure)
{
    return exposure
           + QStringLiteral(": another operator could delete or replace the files saved there; choose a folder of "
                            "your own (mode 755), or have it set up as root:<group> with mode 3775");
}

QString HoldKeptFolder(const QString &folder, qvsave::HeldFolder &held, bool *foreign)
{
    // The way first, by its path; then the folder it reaches now, held, by
    // its handle: what is written goes there whatever the path holds later.
    struct stat seen {};
    // Missing, no folder, or another user's itself: HoldOwnFolder says so
    // in its words.
    const bool judged = ::stat(Native(folder).c_str(), &seen) == 0 && S_ISDIR(seen.st_mode)
                        && (seen.st_uid == ::geteuid() || seen.st_uid == 0);
    // The exposure check runs only on a directory owned by the operator or root; anything else
    // skips it, so that HoldOwnFolder can name the problem.
    if (const std::string exposed = judged ? qvsave::FolderExposure(Native(folder)) : std::string(); !exposed.empty()) {
        // Closing drops whatever `held` held before, so a refused folder leaves no earlier handle
        // in use.
        held.Close();
        if (foreign)
            *foreign = true;
        return KeptFolderRefusal(QString::fromLocal8Bit(exposed.c_str()));
    }
    return HoldOwnFolder(folder, held, foreign);
}

std::string NameInFolder(const QString &file)
{
    // With no slash the whole string is the name; "/a/b/scan.bmp" gives "scan.bmp".
    const int slash = file.lastIndexOf(u'/');
    return Native(slash < 0 ? file : file.mid(slash + 1));
}

qvsave::Result RemoveFolderPath(const QString &folder)
{
    return qvsave::Remove(Native(folder), true);
}

QString ReasonText(const qvsave::Result &result)
{
    return QString::fromLocal8Bit(result.Reason());
}

QString SaveErrorText(const QString &fileName, const qvsave::Result &result)
{
    return QStringLiteral("Could not write \"%1\": %2").arg(fileName, ReasonText(result));
}

bool SaveFileBytes(const QString &fileName, const QByteArray &bytes, QString *error, const qvsave::Options &options)
{
    return Report(fileName, SaveBytes(fileName, bytes, options), error);
}

bool CopyFileBytes(const QString &source, const QString &target, QString *error)
{
    // The bounded read: a FIFO or a device planted at the source's name
    // (another operator can, in the shared folder) holds nothing up and
    // fills no memory. A copy splits no lines.
    qvread::Limits limits;
    limits.maxLine = 0;
    QByteArray bytes;
    // The save is tried only after a complete read, and `error` then holds the message of
    // whichever step failed.
    return ReadFileBytes(source, bytes, error, limits) && SaveFileBytes(target, bytes, error);
}

bool SaveImageFile(const QImage &image, const QString &fileName, const char *format, QString *error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Encoding into memory first means that a format the image writer refuses leaves the target
    // file untouched.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format)) {
        if (error)
            *error = QStringLiteral("Could not write \"%1\": the picture cannot be stored as %2")
                         .arg(fileName, QString::fromLatin1(format));
        return false;
    }
    return SaveFileBytes(fileName, bytes, error);
}

bool AppendFileBytes(const QString &fileName, const QByteArray &bytes, QString *error)
{
    return Report(fileName, AppendBytes(fileName, bytes), error);
}

namespace safesave_testing {

void SetFolderJudged(std::function<void(const QString &folder)> judged)
{
    FolderJudged() = std::move(judged);
}

}  // namespace safesave_testing
