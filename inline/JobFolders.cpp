/*
 * Opens and judges the folders a job's files live in: the job root, each job folder, the default
 * duplicates database folder and one the operator chose. Each Hold function opens a
 * qvsave::HeldFolder, refuses it by owner and permission bits, and gives a folder it just made
 * mode 755. It returns an empty text when the folder is held and fit for use, and otherwise a
 * sentence for the operator. In a root others may write, default job and database folder names
 * carry the operator's name or uid, and names of that form are reserved.
 */
#include "JobFolders.h"

#include "SafeSave.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString ModeText(unsigned mode)
{
    // Four octal digits with leading zeros, special bits included: mode 03775 shows as 3775 and
    // 0755 as 0755.
    return QStringLiteral("%1").arg(mode & 07777u, 4, 8, QLatin1Char('0'));
}

QString OwnerText(unsigned owner)
{
    return QStringLiteral("another user (uid %1)").arg(owner);
}

// A job root or Database folder Runwatch makes: no one else may put a name
// in it.
constexpr int kOwnFolderMode = 0755;

// Without the trailing separator, as a folder is named in a sentence.
QString Bare(const QString &folder)
{
    // A lone "/" keeps its slash; "/jobs/Database/" becomes "/jobs/Database".
    return folder.size() > 1 && folder.endsWith(u'/') ? folder.chopped(1) : folder;
}

bool OthersMayWrite(unsigned mode)
{
    return (mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A folder Runwatch made is the operator's alone whatever his umask: mode
// 755, with the set-group-ID bit it took from a set-group-ID parent (its
// files keep the group). Empty, or the system's reason.
QString GiveOwnFolderMode(const qvsave::HeldFolder &held)
{
    struct stat st {};
    if (::fstat(held.Fd(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // The set-group-ID bit is kept: a new folder at 02775 becomes 02755.
    const mode_t wanted = kOwnFolderMode | (st.st_mode & S_ISGID);
    if ((st.st_mode & 07777) == wanted)
        return {};
    // The held folder itself, whatever its path holds by now.
    const std::string name = "/proc/self/fd/" + std::to_string(held.Fd());
    return ::chmod(name.c_str(), wanted) == 0 ? QString() : QString::fromLocal8Bit(std::strerror(errno));
}

// The user of that name exists.
bool UserExists(const QString &name)
{
    struct passwd pw {};
    struct passwd *found = nullptr;
    std::vector<char> buffer(16384);
    const QByteArray native = QFile::encodeName(name);
    // A lookup error, such as an entry too large for the 16 KiB buffer, counts as no such user, as
    // does a missing entry.
    return ::getpwnam_r(native.constData(), &pw, buffer.data(), buffer.size(), &found) == 0 && found;
}

const char kDefaultJobPrefix[] = "default-";
const char kDatabasePrefix[] = "Database-";

}  // namespace

QString JobRootRefusal(const QString &root, unsigned owner, unsigned mode)
{
    // Only root or the operator himself may own the root; anyone else could remove the folders in
    // it.
    if (owner != 0 && owner != static_cast<unsigned>(::geteuid()))
        return QStringLiteral("The job root \"%1\" belongs to %2: he can delete or replace the job folders in it; "
                              "set it up as root:<group> with mode 3775")
            .arg(root, OwnerText(owner));
    // Group or others may write it without the sticky bit: refused. The operator's own 0775 is
    // refused with the extra 755 advice; root's 03775 passes.
    if ((mode & (S_IWGRP | S_IWOTH)) != 0 && (mode & S_ISVTX) == 0) {
        // A job root of the operator's own that a umask left open to his
        // group is put right by taking the group's write away.
        const QString own = owner == 0 ? QString() : QStringLiteral(", or keep it the operator's alone with mode 755");
        return QStringLiteral("The job root \"%1\" lacks the sticky bit (mode %2): any operator who can write it "
                              "can delete or replace another operator's job folders in it; set it up as "
                              "root:<group> with mode 3775%3")
            .arg(root, ModeText(mode), own);
    }
    return {};
}

QString JobRootRefusal(const QString &root)
{
    qvsave::HeldFolder held;
    const qvsave::Result opened = held.Open(Native(root));
    if (opened)
        return JobRootRefusal(root, held.Owner(), held.Mode());
    // A root refused only for its owner is still judged by these rules, which accept root as
    // owner; any other failure to open refuses nothing here.
    if (opened.refusal == qvsave::Refusal::FolderOwner)
        return JobRootRefusal(root, held.Owner(), held.Mode());
    return {};
}

QString HoldJobRoot(const QString &root, qvsave::HeldFolder &held, bool *refused)
{
    if (refused)
        *refused = false;
    bool made = false;
    // One the job makes is the operator's alone, whatever his umask.
    const qvsave::Result opened = held.Open(Native(root), kOwnFolderMode, &made);
    // Open failures other than the owner refusal return their reason without setting *refused,
    // which reports only a rule refusal.
    if (!opened && opened.refusal != qvsave::Refusal::FolderOwner)
        return ReasonText(opened);
    const QString refusal = JobRootRefusal(root, held.Owner(), held.Mode());
    if (!refusal.isEmpty()) {
        held.Close();
        if (refused)
            *refused = true;
        return refusal;
    }
    // Only a folder made by this call is brought to mode 755; an existing one that passed keeps
    // its bits.
    if (const QString why = made ? GiveOwnFolderMode(held) : QString(); !why.isEmpty()) {
        held.Close();
        return why;
    }
    return {};
}

QString HoldJobFolder(const qvsave::HeldFolder &root, const QString &name, qvsave::HeldFolder &held, bool *made)
{
    bool madeHere = false;
    const qvsave::Result opened = held.Open(root, Native(name), kOwnFolderMode, &madeHere);
    // *made is reported even when the folder is then refused.
    if (made)
        *made = madeHere;
    // Checked before the open result: an owner refusal gets its own sentence naming the owner's
    // uid.
    if (opened.refusal == qvsave::Refusal::FolderOwner)
        return QStringLiteral("it belongs to %1; he or the administrator can remove it, or choose another job name "
                              "or job folder")
            .arg(OwnerText(held.Owner()));
    if (!opened)
        return ReasonText(opened);
    QString why;
    // A made folder only needs its mode; an existing one is refused when group or others may write
    // it and it lacks the sticky bit.
    if (madeHere)
        why = GiveOwnFolderMode(held);
    else if (OthersMayWrite(held.Mode()) && (held.Mode() & S_ISVTX) == 0)
        // Another operator could take the job's files from it, or put his
        // own (or links) at their names: made by an older version under a
        // umask that left it open to the group, say.
        why = QStringLiteral("other users can write it (mode %1) and could take or replace the job's files; take "
                             "their write permission away (chmod go-w) once its files are checked, or remove it")
                  .arg(ModeText(held.Mode()));
    // The holder stays open only when no reason is returned.
    if (!why.isEmpty())
        held.Close();
    return why;
}

bool JobRootShared(unsigned mode)
{
    return OthersMayWrite(mode);
}

bool JobRootShared(const QString &root)
{
    qvsave::HeldFolder held;
    const qvsave::Result opened = held.Open(Native(root));
    // A root refused for its owner still tells whether it is shared; one that cannot be opened
    // counts as not shared.
    return (opened || opened.refusal == qvsave::Refusal::FolderOwner) && JobRootShared(held.Mode());
}

QString OperatorTag()
{
    const uid_t uid = ::geteuid();
    struct passwd pw {};
    struct passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
        const QString name = QFile::decodeName(found->pw_name);
        // The name becomes part of a folder name, so one that is empty, holds a slash, or is "."
        // or ".." gives way to the numeric uid.
        if (!name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") && name != QLatin1String(".."))
            return name;
    }
    return QString::number(uid);
}

QString DefaultJobName(bool sharedRoot)
{
    // In a shared root each operator gets his own default job, named "default-" followed by his
    // tag.
    return sharedRoot ? QLatin1String(kDefaultJobPrefix) + OperatorTag() : QStringLiteral("default");
}

QString DatabaseFolderName(bool sharedRoot)
{
    return sharedRoot ? QLatin1String(kDatabasePrefix) + OperatorTag() : QStringLiteral("Database");
}

bool IsDefaultJobName(const QString &name)
{
    // Matches both the plain name and this operator's own name in a shared root.
    return name == DefaultJobName(false) || name == DefaultJobName(true);
}

QString ReservedJobNameRefusal(const QString &name)
{
    const struct {
        const char *prefix;
        const char *what;
    } kept[] = {{kDefaultJobPrefix, "default job"}, {kDatabasePrefix, "default duplicates database"}};
    for (const auto &k : kept) {
        if (!name.startsWith(QLatin1String(k.prefix)))
            continue;
        const QString who = name.mid(static_cast<qsizetype>(std::strlen(k.prefix)));
        bool number = false;
        who.toUInt(&number);
        // Reserved only when the suffix is a number or an existing user's name: "default-1000" is
        // refused, while "default-" alone is not.
        if (!who.isEmpty() && (number || UserExists(who)))
            return QStringLiteral("in a job root the operators share, \"%1\" is the folder of the %2 of the "
                                  "operator %3")
                .arg(name, QLatin1String(k.what), who);
    }
    return {};
}

QString HoldDatabaseFolder(const QString &folder, qvsave::HeldFolder &held)
{
    // Without the trailing slash QFileInfo splits "/jobs/Database/" into the job root "/jobs" and
    // the folder name "Database".
    const QString bare = Bare(folder);
    const QFileInfo info(bare);
    qvsave::HeldFolder parent;
    bool rootMade = false;
    // The default database lies in its job root: a job root that runs no
    // job gets no folder of it either.
    const qvsave::Result root = parent.Open(Native(info.path()), kOwnFolderMode, &rootMade);
    if (!root && root.refusal != qvsave::Refusal::FolderOwner)
        return ReasonText(root);
    if (const QString refusal = JobRootRefusal(info.path() + u'/', parent.Owner(), parent.Mode()); !refusal.isEmpty())
        return refusal;
    if (const QString why = rootMade ? GiveOwnFolderMode(parent) : QString(); !why.isEmpty())
        return why;
    // A new folder is the operator's alone: no one else may put a file at
    // the database's names.
    bool made = false;
    const qvsave::Result opened = held.Open(parent, Native(info.fileName()), kOwnFolderMode, &made);
    if (opened.refusal == qvsave::Refusal::FolderOwner)
        return QStringLiteral("the folder %1 belongs to %2; %3")
            .arg(bare, OwnerText(held.Owner()), QLatin1String(kDatabaseRefusalFix));
    if (!opened)
        return ReasonText(opened);
    QString why;
    // Unlike a job folder, an existing database folder is refused whenever group or others may
    // write it, sticky bit or not.
    if (made)
        why = GiveOwnFolderMode(held);
    else if (OthersMayWrite(held.Mode()))
        why = QStringLiteral("other users can write the folder %1 (mode %2); take their write permission away (chmod "
                             "go-w) once its files are checked, or choose another job folder or duplicates database in "
                             "the setup dialog")
                  .arg(bare, ModeText(held.Mode()));
    if (!why.isEmpty())
        held.Close();
    return why;
}

QString HoldChosenDatabaseFolder(const QString &folder, qvsave::HeldFolder &held)
{
    const QString bare = Bare(folder);
    const qvsave::Result opened = held.Open(Native(bare));
    if (opened.refusal == qvsave::Refusal::FolderOwner)
        return QStringLiteral("the folder %1 belongs to %2; he could replace the database: choose a database in a "
                              "folder of your own or of root's in the setup dialog")
            .arg(bare, OwnerText(held.Owner()));
    if (!opened)
        return ReasonText(opened);
    // A chosen folder others may write is still accepted with the sticky bit, as a root:<group>
    // folder with mode 3775 is.
    if (OthersMayWrite(held.Mode()) && (held.Mode() & S_ISVTX) == 0) {
        held.Close();
        return QStringLiteral("other users can write the folder %1 (mode %2) and it lacks the sticky bit: another "
                              "operator could put his own database in the place of yours; choose a database in a "
                              "folder only you can write, or one set up as root:<group> with mode 3775")
            .arg(bare, ModeText(held.Mode()));
    }
    return {};
}

QString ChosenDatabaseRefusal(const QString &path)
{
    const QFileInfo info(path);
    // A folder not there yet (a share not mounted now) is judged when a
    // job opens the database.
    if (!QFileInfo::exists(info.absolutePath()))
        return {};
    qvsave::HeldFolder held;
    if (const QString why = HoldChosenDatabaseFolder(info.absolutePath(), held); !why.isEmpty())
        return why;
    const QByteArray base = QFile::encodeName(info.fileName());
    // The database and each of the three files SQLite keeps beside it are checked; a name not
    // there is skipped, and the first failing name gives the reason.
    for (const char *suffix : {"", "-wal", "-journal", "-shm"}) {
        const QByteArray name = base + suffix;
        struct stat st {};
        // Links are not followed, so a symbolic link at one of these names reads as not a regular
        // file.
        if (::fstatat(held.Fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        QString why;
        // Checked in order: file type, then link count, then owner; only the first failing reason
        // is given.
        if (!S_ISREG(st.st_mode))
            why = QStringLiteral("is not a regular file");
        else if (st.st_nlink != 1)
            why = QStringLiteral("has another name (a link)");
        else if (st.st_uid != ::geteuid())
            why = QStringLiteral("belongs to ") + OwnerText(st.st_uid);
        if (!why.isEmpty())
            return QStringLiteral("%1 %2; %3").arg(QFile::decodeName(name), why, QLatin1String(kDatabaseRefusalFix));
    }
    return {};
}
