// The verifier program run as a child process with no window to see, as a
// script, a desktop or a shutdown meets it.
#pragma once

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

// How the child ended: whether it did in time, its exit code (-1 when it
// did not exit normally) and what it said on standard error.
struct VerifierRun {
    bool finished = false;
    int exitCode = -1;
    QString errors;
};

// Runs the verifier on the arguments, offscreen, with the environment
// changed by `environment`; `meanwhile` runs once it has started. A child
// that has not ended within waitMs is killed.
inline VerifierRun RunVerifier(const QStringList &arguments,
                               const std::function<void(QProcessEnvironment &)> &environment, int waitMs,
                               const std::function<void(QProcess &)> &meanwhile = {})
{
    QProcess process;
    QProcessEnvironment changed = QProcessEnvironment::systemEnvironment();
    changed.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (environment)
        environment(changed);
    process.setProcessEnvironment(changed);
    process.setProgram(QStringLiteral(QV_VERIFIER_PROGRAM));
    process.setArguments(arguments);
    process.start();
    VerifierRun run;
    if (process.waitForStarted(10000)) {
        if (meanwhile)
            meanwhile(process);
        run.finished = process.waitForFinished(waitMs);
    }
    if (!run.finished) {
        process.kill();
        process.waitForFinished(10000);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Waits until the verifier started with XDG_RUNTIME_DIR at `runtimeFolder`
// runs (it listens for a second start), at most 30 s; false when it did not.
inline bool WaitUntilRunning(const QString &runtimeFolder)
{
    const QString instance = runtimeFolder + QStringLiteral("/QelvarVerifierMutex");
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(instance) && waited.elapsed() < 30000)
        QThread::msleep(20);
    return QFileInfo::exists(instance);
}
