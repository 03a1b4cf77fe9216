// A later start of the built verifier program, as the operator's second
// start or a script's, beside the verifier a test runs; and the test's own
// event loop, which stands for the running program's main loop.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

// Started offscreen on the arguments, in the test's environment (its
// runtime folder, where the running instance listens).
inline std::unique_ptr<QProcess> StartLaterVerifier(const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(environment);
    process->setProgram(QStringLiteral(QV_VERIFIER_PROGRAM));
    process->setArguments(arguments);
    process->start();
    process->waitForStarted(10000);
    return process;
}

// Runs an event loop until `done` holds or the time is up, as a program's
// loop runs (it waits for events, which is when work that waits for the
// program to be idle may run); true when it held.
inline bool RunEventsUntil(const std::function<bool()> &done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > ms)
            loop.quit();
    });
    check.start(20);
    loop.exec();
    return done();
}

// What the later start said on standard error so far, kept across reads.
inline QString LaterStartErrors(QProcess &process, QString &kept)
{
    kept += QString::fromLocal8Bit(process.readAllStandardError());
    return kept;
}
