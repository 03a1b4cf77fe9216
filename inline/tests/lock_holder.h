// Another Runwatch as far as the locks go: a process of its own (a shell
// that opens the file and takes its flock through flock(1)) that holds the
// lock until it is ended, as a job of another Runwatch on the same job root
// holds its folder or its duplicates database.
#pragma once

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

class LockHolder {
public:
    // shared: a shared lock (a running job's hold of the duplicates
    // database), else an exclusive one (its hold of its folder).
    LockHolder(const QString &file, bool shared = false)
    {
        // One process holds the open file and its lock: ending it ends the
        // lock.
        process_.setProgram(QStringLiteral("sh"));
        process_.setArguments({QStringLiteral("-c"),
                               QStringLiteral("exec 9>>\"$0\" && flock %1 9 && echo held && exec sleep 120")
                                   .arg(shared ? QStringLiteral("-s") : QStringLiteral("-x")),
                               file});
        process_.start();
        held_ = process_.waitForReadyRead(10000) && process_.readAll().startsWith("held");
        EXPECT_TRUE(held_) << "flock(1) did not take " << file.toStdString();
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;
    bool Held() const { return held_; }
    // Ends the process: the system lets go of its lock.
    void Release()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
        held_ = false;
    }

private:
    QProcess process_;
    bool held_ = false;
};
