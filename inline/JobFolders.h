// The folders a job writes into: the job root, the job's own folder and the
// default duplicates database's folder. Each is held open while the job
// uses it (qvsave::HeldFolder) and judged by the opened folder: another
// operator who can write the folder above may swap it, after it was
// judged, for a link or for a folder of his, and every file named by its
// path again would go there.
#pragma once

#include "heldfolder.h"

#include <QString>

// Why no job may run in the job root `root`, whose opened folder has that
// owner and mode (type and permission bits): it belongs to another user
// (not root), or others can write it and it lacks the sticky bit (another
// operator could rename a job's folder away and put his own in its
// place). The text names README's set-up; empty when jobs may run there.
QString JobRootRefusal(const QString &root, unsigned owner, unsigned mode);
// The same for the folder `root` as it is now; a folder not made yet is
// none (the first job makes it, the operator's).
QString JobRootRefusal(const QString &root);

// Holds the job root `root` (made when missing): empty, or why no job may
// run there: the system's reason, or JobRootRefusal's (`refused` set).
QString HoldJobRoot(const QString &root, qvsave::HeldFolder &held, bool *refused = nullptr);
// Holds the job's folder `name` of the held job root (made when missing,
// mode 755, 2755 in a set-group-ID root, whatever the umask; one that
// others can write, an older version's made under umask 002, say, is
// refused with what to do): empty, or why not: "it belongs to another user
// (uid 1001); ..." with what to do,
// "a link in a folder that other users can write is not followed", the
// system's reason.
QString HoldJobFolder(const qvsave::HeldFolder &root, const QString &name, qvsave::HeldFolder &held,
                      bool *made = nullptr);

// A job root of that mode is shared: other operators (its group, or
// anyone) may make folders in it. There each operator's default job and
// default duplicates database have folders of their own, named after him,
// so that whoever came first takes neither from the others.
bool JobRootShared(unsigned mode);
// The same for the folder `root` as it is now (none: not shared).
bool JobRootShared(const QString &root);
// What names the operator's own folders in a shared job root: his user
// name, else his uid.
QString OperatorTag();
// The job of an empty name saves no scan sets and runs again and again in
// its folder. The folder of that "default" job and of the default
// duplicates database in a job root: "default" and "Database", in a shared one
// "default-<operator>" and "Database-<operator>".
QString DefaultJobName(bool sharedRoot);
QString DatabaseFolderName(bool sharedRoot);
// The default job's folder name in any job root ("default", or that of an
// operator in a shared one): it runs again and again in its folder.
bool IsDefaultJobName(const QString &name);
// Why a job may not have that name in a shared job root: it names the
// default job's or default database's folder of an operator there (whose
// own would be refused once another made it). Empty when it may.
QString ReservedJobNameRefusal(const QString &name);

// Holds the default duplicates database's folder `folder` (made when
// missing, with its job root; none made in a job root JobRootRefusal
// refuses): empty, or why not with what to do: the job root's refusal,
// "the folder <folder> belongs to another user (uid 1001); ...", "other
// users can write the folder <folder> (mode 0777); ..." (another operator
// could put his own files at the database's names there), the system's
// reason.
QString HoldDatabaseFolder(const QString &folder, qvsave::HeldFolder &held);
// Holds the folder of a duplicates database chosen in Setup (not made):
// empty, or why not with what to do: another user's folder, one that
// others can write without the sticky bit (another operator could rename
// the database away and put his own in its place), the system's reason.
// In a sticky folder that others can write, each file at the database's
// names is judged as it is opened (HeldDatabase.h).
QString HoldChosenDatabaseFolder(const QString &folder, qvsave::HeldFolder &held);
// Why a database chosen in Setup could not be used (its folder as
// HoldChosenDatabaseFolder judges it; the database, its -wal, -journal or
// -shm there, when one is no regular file of the operator's with one
// name); empty when it can (a file made later is judged when it is
// opened).
QString ChosenDatabaseRefusal(const QString &path);
// What lets the operator go on after a file or folder of another user's
// (or one others can write) at the duplicates database's names was
// refused; it follows the reason after "; ".
inline constexpr const char *kDatabaseRefusalFix =
    "its owner or the administrator can remove it, or choose another job folder or duplicates database in "
    "the setup dialog";
