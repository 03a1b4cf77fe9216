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
// Holds the job's folder `name` of the held job root (made when missing):
// empty, or why not: "it belongs to another user (uid 1001)", "a link in a
// folder that other users can write is not followed", the system's reason.
QString HoldJobFolder(const qvsave::HeldFolder &root, const QString &name, qvsave::HeldFolder &held,
                      bool *made = nullptr);

// Holds the default duplicates database's folder `folder` (made when
// missing, with its job root): empty, or why not: "the folder <folder>
// belongs to another user (uid 1001)", "other users can write the folder
// <folder> (mode 0777)" (another operator could put his own files at the
// database's names there), the system's reason.
QString HoldDatabaseFolder(const QString &folder, qvsave::HeldFolder &held);
