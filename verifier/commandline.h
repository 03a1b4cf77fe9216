// The verifier's command line: one scan file, "/P" (print that file and
// end) and "/S" followed by a splash level. The same rules apply to the
// command line that a second instance hands to the running one.
//
// A word that begins with "/" is an option unless it is a path: it holds a
// further "/" or names an existing file ("/home/op/scan.scn" is a file).
#pragma once

#include <QString>
#include <QStringList>

class QProcessEnvironment;

struct TCommandLine {
    QString CommandLineFile;  // the one scan file named; empty when none
    bool PrintAndExit = false;
    // 0 splash with animation, 1 animation on timers, 2 splash without
    // animation, 3 or more no splash.
    int SplashLevel = 0;
    // Messages for the operator ("Please open one file at a time").
    QStringList Messages;
};

// The process-wide command line, set at start and by every hand-over.
TCommandLine &VerifierCommandLine();

// Tokenizer over a command-line text (a zero character also ends it): the
// token starting at pos, and the position after it; an empty token at the
// end of the text.
qsizetype NextCommandLineParam(const QString &text, qsizetype pos, QString &token);
// Arguments after the program.
int CommandLineParamCount(const QString &commandLine);
// 0: this program's file; i: the i-th argument after the program.
QString CommandLineParam(const QString &commandLine, int index);

bool IsCommandLineOption(const QString &word);

// From a whole command-line text (program first).
TCommandLine ParseCommandLine(const QString &commandLine);
// From the arguments after the program.
TCommandLine ParseCommandLineArguments(const QStringList &arguments);

// The arguments as the running instance must see them: file names made
// absolute against this process's working folder.
QStringList HandOverArguments(const QStringList &arguments);

// The platform the windows start on, chosen before the application object
// exists: Qt ends the process (status 134) when no platform can start.
enum class TStartPlatform {
    AsSet,      // Qt's own choice: QT_QPA_PLATFORM, else the display
    Offscreen,  // "/P" with a file: it shows no window, so it prints without a display
    NoDisplay,  // no display to show the windows on: the start is refused
};
// From the arguments after the program and the process's environment: no
// display is there when QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY are
// all unset (or empty).
TStartPlatform ChooseStartPlatform(const QStringList &arguments, const QProcessEnvironment &environment);
// What a refused start says on standard error.
extern const char *const kNoDisplayText;
