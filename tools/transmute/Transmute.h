// The converter's actions, apart from its window: load and save version-1
// files, convert them into the core's current store, and load and save
// stored scans with the memo's lines as their extra block. The window calls
// these after its dialogs; the two-argument run calls ConvertFiles.
#pragma once

#include "Results.h"

#include <QString>
#include <QStringList>

#include <functional>

class TTransmute {
public:
    TTransmute();

    // Where messages go (the window shows them in a box); quiet calls never
    // use it.
    std::function<void(const QString &)> ShowMessage;

    // The extra block's text, one line per item.
    QStringList Memo{QString()};
    TAllResults AllResults;
    // Why the last call failed.
    QString LastError;

    bool OpenOld(const QString &path);
    bool OpenNew(const QString &path);
    // Writes the scans of the last file opened as a version-1 file: a
    // version-1 file as it was read, a stored scan (or a conversion)
    // converted; refused with the reason where version 1 cannot hold them.
    bool SaveOld(const QString &path);
    // Whether SaveOld has scans to write; when not, says so (before the
    // window asks for a file).
    bool CanSaveOld();
    bool SaveNew(const QString &path);
    bool OldToNew();
    void NewToOld();

    // The old file converted into the new one. Quiet: no message at all,
    // only LastError. True only when the new file was written whole; no new
    // file is written when anything before the save fails.
    bool ConvertFiles(const QString &oldPath, const QString &newPath, bool quiet);

private:
    // Which scans "Save as Version 1" writes: those of the last file opened
    // or converted.
    enum class TSource { None, Version1, Store };
    TSource source_ = TSource::None;

    void Show(const QString &message, bool quiet = false);
    bool ConvertToStore(bool quiet);
    int SaveStore(const QString &path);
    // The message for a failed save of the store, with the system's reason.
    QString SaveFailureText(const QString &path, int result) const;
    // A refused file that begins as a stored scan: the core's reader tells
    // a whole one (LastError stays "already a stored scan ...") from one
    // cut short or damaged (LastError says so, with the reader's reason).
    void JudgeStoredScan(const QString &path);
    int saveError_ = 0;
};

// The two-argument run: converts and tells what went wrong on standard
// error; the exit code, 0 only when the new file was written whole.
int RunConversion(const QString &oldPath, const QString &newPath);
