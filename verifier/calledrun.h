// The programs the verifier calls and shows the runs of: where the report
// generator is, and how a call's output reaches the operator.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// "Called %s %s: returned %d" and the captured output, in the text window
// (on standard error when there is no window).
void ShowCalledRun(const QString &program, const QString &parameters, int exitCode, const QByteArray &output);
// Where ShowCalledRun shows the title and the output: the text window,
// set by the program while it is there.
std::function<void(const QString &title, const QString &output)> &CalledRunViewer();

// How long the verifier waits on a program it runs while the operator
// waits (the report generator for a custom report or a CSV line, the
// saved-file log command): a run past a minute has hung, and it is ended
// (with what it started).
int CalledRunTimeoutMs();
// Tests wait less; 0 restores the minute.
void SetCalledRunTimeoutMs(int milliseconds);

// The report generator's program; empty restores "tallyman" in the
// program folder.
void SetReportGeneratorProgram(const QString &path);
QString ReportGeneratorProgram();
