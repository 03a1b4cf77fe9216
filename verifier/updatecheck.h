// Check for Updates: the maker's outside update checker `brindle` writes
// the version it finds into the update file; the verifier compares it with
// its own version and tells the operator what the checker said.
#pragma once

class TVerifierServices;
class TVerifierSettings;

#include <QString>

#include "Version.h"

// [Version] of the update file; -1 for a key that is absent or no number.
struct TUpdateVersion {
    int Major = -1;
    int Minor = -1;
    int BuildID = -1;
    int BuildTime = -1;
};
TUpdateVersion ReadUpdateIni(const QString &file);
// "%d.%d.%d" of the first three numbers.
QString ShortVersionText(const TUpdateVersion &version);
QString ShortVersionText(const TVersionNumbers &version);

// How the update checker ended: Started is false when it could not be run.
struct TUpdateRun {
    bool Started = false;
    int ExitCode = 0;
    QString Output; // standard output and error, trimmed
};
// Runs the checker (a path) with "--ini=<update file>" and the address of
// the maker's version file, after removing an earlier update file, so that
// a failed check is never taken for a new answer.
TUpdateRun RunUpdateChecker(const QString &program, const QString &updateFile, const QString &address);

// What the run means to the operator.
QString UpdateCheckMessage(const TUpdateRun &run, const QString &updateFile, const TVersionNumbers &own);

// The checker: "brindle" in the program folder (tests name another; empty
// restores it).
void SetUpdateCheckerProgram(const QString &program);
QString UpdateCheckerProgram(const TVerifierSettings &settings);

// The Check for Updates command of the main window.
void CheckForUpdatesCommand(TVerifierServices &services);
void ConnectUpdateCheckCommand(TVerifierServices &services);
