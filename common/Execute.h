// Runs another program with its output captured: the verifier runs the
// report generator and the update checker this way; or starts one that the
// operator then works in.
//
// The child gets an argument list (no shell ever sees it), an empty
// standard input (a read gives end-of-file at once), and one pipe for its
// standard output and standard error, so the two arrive interleaved as the
// child wrote them. While the caller waits, the event loop keeps painting
// (user input waits until the child has ended).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TCapturedRun {
    bool Started = false;   // the program could be started
    bool TimedOut = false;  // ended by us when the bound ran out
    bool Ended = false;     // ended by us because the calling program ends
    int ExitCode = 0;       // -1 when it crashed or was ended
    QByteArray Output;      // standard output and error, raw bytes
    QString ErrorText;      // why it could not start
};

// Program: a path, or a bare name looked for in the calling program's
// folder first, then along PATH. The working folder is the program's folder
// (the caller's folder for a bare name found on PATH). timeoutMs < 0 waits
// until the child ends; otherwise the child and every process it started
// (one in a session of its own, or whose parent has ended, included) are
// ended after that many milliseconds.
TCapturedRun ExecuteCaptured(const QString &program, const QStringList &arguments, int timeoutMs = -1);

// The calling program ends (a shutdown signal): every program that
// ExecuteCaptured waits for now is ended at once with all it started, and
// its wait returns (TCapturedRun::Ended). A run started afterwards (what the
// program still writes on its way out) may take a few seconds at most, and
// none waits without a bound. Safe from any thread.
void EndCapturedRuns();
// The ExecuteCaptured calls that wait for their program now.
int CapturedRunsActive();

// Starts the program at path (an outside program the operator works in,
// such as the decode settings editor) and returns at once: the child
// outlives the call and is not waited for, and reads and writes no
// terminal. False, with the reason in *why
// when given, when path is no executable file or it could not be started.
bool StartDetached(const QString &path, const QStringList &arguments, QString *why = nullptr);

// Splits a command-line text into arguments by the Windows rules that the
// settings' parameter texts were written for: blanks separate arguments,
// double quotes group, \" is a literal quote, other backslashes stand for
// themselves.
QStringList SplitCommandLine(const QString &parameters);
