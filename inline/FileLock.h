// A lock that lasts as long as its holder: an flock on a file that is opened
// without following a link. The system ends it with the process, whatever
// way the process ends. flock locks belong to the open file, so two opens of
// one file conflict in one process as they do in two: two Runwatch of one
// account on one job root (two stations on one share) keep out of each
// other's job folders and duplicates database.
#pragma once

#include <QString>

class TFileLock {
public:
    enum class Mode {
        Exclusive,  // one holder
        Shared,     // any number of holders, none exclusive
    };
    enum class Outcome {
        Taken,
        Held,    // another open file holds it (another Runwatch)
        Failed,  // the file cannot be opened or locked: Error() says why
    };

    TFileLock() = default;
    ~TFileLock() { Release(); }
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;

    // Takes the lock of the file at `path` (made when missing) without
    // waiting. A path in a held folder (qvsave::HeldFolder::Name) needs the
    // folder held until the lock is released. removeWhenReleased: the file goes when an exclusive lock is
    // released (a lock file in a job folder), and a lock taken on a file
    // that its last holder removed meanwhile is taken again on the new one.
    Outcome Take(const QString &path, Mode mode, bool removeWhenReleased = false);
    // An exclusive lock becomes a shared one.
    bool Share();
    void Release();
    bool Taken() const { return fd_ >= 0; }
    // The system's reason of the last failure, e.g. "Permission denied".
    QString Error() const { return error_; }

private:
    int fd_ = -1;
    QString path_;
    QString error_;
    bool exclusive_ = false;
    bool remove_ = false;
};
