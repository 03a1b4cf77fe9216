// Quarry's file list (its "database") and its console commands: import
// file patterns, erase the list, export it as CSV, in the order given.
#pragma once

#include "QuarryModule.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// The paths of the stored scans to export, kept between sessions in the
// file-name list file (one path a line).
class TQuarryFileList {
public:
    // Adds the path made absolute (against the working folder), so that a
    // later run from another folder still finds the file. False (and
    // nothing added) when duplicates are not allowed and the path is in the
    // list already.
    bool Add(const QString &path, bool allowDuplicates);
    void Clear() { files_.clear(); }
    void RemoveAt(qsizetype index);
    const QStringList &Files() const { return files_; }
    // False with *error (the file and the reason) when the file is there but
    // was refused (not a regular file, far too long): the list starts empty
    // and that file is never written over. A missing file is an empty list.
    bool Load(const QString &listFile, QString *error = nullptr);
    // False with *error (the file and the reason) when the list could not be
    // written; then the file keeps what it held.
    bool Save(const QString &listFile, QString *error = nullptr) const;

private:
    QStringList files_;
    QString readError_;
};

// Where the console writes; the program gives its standard output and
// error, tests collect the texts.
struct TConsoleOutput {
    std::function<void(const QString &)> Out;  // texts as they are, no line end added
    std::function<void(const QString &)> Err;
    // The standard output is a terminal: the import's progress then stays
    // on one line, each name over the one before; elsewhere (a pipe, a log
    // file) each name is a line of its own.
    bool Interactive = false;
};

extern const char *const kQuarryUsage;

// The parameters handled one by one. An option begins with "/" or "-" (by
// the suite's rule for words that may be absolute paths) and is known by
// its second character in any case. An unknown option or a missing file
// name ends the run there; a failed import or export lets the commands
// after it run. True when every command succeeded; false also for no
// parameters at all.
bool RunQuarryCommandLine(const QStringList &parameters, TQuarryDataModule &module, TQuarryFileList &list,
                          const TConsoleOutput &console);

// Whether a window started now would be shown to someone: the platform
// that QT_QPA_PLATFORM names ("offscreen" and "minimal" show nothing, "xcb"
// needs DISPLAY, "wayland" WAYLAND_DISPLAY; one of a ";" list is enough),
// else an X or Wayland display that the environment names.
bool DisplayAvailable(const QProcessEnvironment &environment);

// A failed console run leaves the terminal with its exit status 1 and goes
// on in the window, where a display can show it to the operator who typed
// it: without a display, or run from no terminal (cron, a service, a
// desktop's timer: nobody there, and a window a night would pile up), there
// is only the status and the messages on the standard error.
bool WindowAfterConsole(bool succeeded, bool displayAvailable, bool fromTerminal);

// Whether the process has a controlling terminal (a shell in a terminal
// started it, whatever its standard files are redirected to).
bool StartedFromTerminal();

// The window after a failed console run is a process of its own: what went
// wrong reaches its status bar through the environment variable named here.
extern const char *const kConsoleFailureVariable;
// The status bar's text for the errors the console run wrote (texts as
// written, line ends included): the first error, and how many more the
// standard error holds.
QString ConsoleFailureStatus(const QStringList &errors);
// The text a failed console run left for the window (empty: none), taken
// out of the environment so that programs the window starts do not see it.
QString TakeConsoleFailureStatus();
