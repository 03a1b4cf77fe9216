// The folder of the operator's own where a set of scans goes that a run
// nobody attends (the reader's own scans, continuous scanning, Retrigger)
// would clear before anyone saved it, when there is no auto-save folder to
// take it: nothing is asked, and nothing is lost.
#pragma once

#include <QByteArray>
#include <QString>

#include <kestrel.h>

// "Unsaved Scans" in the operator's documents folder (his data folder
// without one), with a final separator.
QString UnsavedSetsFolder();

// Saves the store, with `extra` as the file's extra block, into that folder
// (made his alone, 0700, when missing; refused when another user owns it or
// others can write it) under the name an auto-save with "Use Number and
// Time as Filename" gives it. The file's path, or empty with `why` saying
// which file or folder failed and why.
QString SaveUnsavedSet(const polyscan *store, const QByteArray &extra, bool permitNonAscii, QString &why);

// The disk of the folder is low once it holds less than this, or room for
// fewer than kUnsavedSetsAhead sets of the size of the one just kept: at a
// fast reader's pace (a set each second or so) an hour's sets or less.
inline constexpr qint64 kUnsavedDiskLowBytes = 256LL * 1024 * 1024;
inline constexpr qint64 kUnsavedSetsAhead = 1000;
bool UnsavedDiskLow(qint64 available, qint64 setBytes);
// What the status bar says when the disk that holds `keptFile` (a set just
// kept in the folder) runs low; empty while it does not.
QString UnsavedDiskLowText(const QString &keptFile);
