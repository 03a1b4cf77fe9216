#include "JobFolders.h"

#include "SafeSave.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString ModeText(unsigned mode)
{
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
    return folder.size() > 1 && folder.endsWith(u'/') ? folder.chopped(1) : folder;
}

}  // namespace

QString JobRootRefusal(const QString &root, unsigned owner, unsigned mode)
{
    if (owner != 0 && owner != static_cast<unsigned>(::geteuid()))
        return QStringLiteral("The job root \"%1\" belongs to %2: he can delete or replace the job folders in it; "
                              "set it up as root:<group> with mode 3775")
            .arg(root, OwnerText(owner));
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
    if (opened.refusal == qvsave::Refusal::FolderOwner)
        return JobRootRefusal(root, held.Owner(), held.Mode());
    return {};
}

QString HoldJobRoot(const QString &root, qvsave::HeldFolder &held, bool *refused)
{
    if (refused)
        *refused = false;
    // One the job makes is the operator's alone, whatever his umask.
    const qvsave::Result opened = held.Open(Native(root), kOwnFolderMode);
    if (!opened && opened.refusal != qvsave::Refusal::FolderOwner)
        return ReasonText(opened);
    const QString refusal = JobRootRefusal(root, held.Owner(), held.Mode());
    if (!refusal.isEmpty()) {
        held.Close();
        if (refused)
            *refused = true;
    }
    return refusal;
}

QString HoldJobFolder(const qvsave::HeldFolder &root, const QString &name, qvsave::HeldFolder &held, bool *made)
{
    const qvsave::Result opened = held.Open(root, Native(name), 0777, made);
    if (opened.refusal == qvsave::Refusal::FolderOwner)
        return QStringLiteral("it belongs to ") + OwnerText(held.Owner());
    return opened ? QString() : ReasonText(opened);
}

QString HoldDatabaseFolder(const QString &folder, qvsave::HeldFolder &held)
{
    const QString bare = Bare(folder);
    const QFileInfo info(bare);
    qvsave::HeldFolder parent;
    const qvsave::Result root = parent.Open(Native(info.path()), kOwnFolderMode);
    if (root.refusal == qvsave::Refusal::FolderOwner)
        return QStringLiteral("the folder %1 belongs to %2").arg(info.path(), OwnerText(parent.Owner()));
    if (!root)
        return ReasonText(root);
    // A new folder is the operator's alone: no one else may put a file at
    // the database's names.
    const qvsave::Result opened = held.Open(parent, Native(info.fileName()), kOwnFolderMode);
    if (opened.refusal == qvsave::Refusal::FolderOwner)
        return QStringLiteral("the folder %1 belongs to %2").arg(bare, OwnerText(held.Owner()));
    if (!opened)
        return ReasonText(opened);
    if ((held.Mode() & (S_IWGRP | S_IWOTH)) != 0) {
        held.Close();
        return QStringLiteral("other users can write the folder %1 (mode %2)").arg(bare, ModeText(held.Mode()));
    }
    return {};
}
