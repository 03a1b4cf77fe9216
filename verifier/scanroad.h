// The questions the scan road asks the operator in the middle of a scan
// (inside the core's callbacks). They go through one prompter so that tests
// answer them without a screen.
#pragma once

#include "scanprompter.h"

#include <QString>

#include <functional>

#include <kestrel.h>

class QObject;

// The main window the reader's scan callback and the core's callbacks reach
// (null while there is none: the scans are dropped).
class TCommandForm;
void SetScanRoadWindow(TCommandForm *form);

// A reader does not wait for the operator: a reader that scans by itself
// would open the next window of a scan (a refusal, a question, a plug-in's
// dialog) as soon as the last was answered, and no menu could be reached.
// So while any modal window or menu is open, and for this long after a
// window that a scan opened has closed, the reader's scans are dropped
// (the status bar says so). A scan the operator asks for is taken.
inline constexpr int kScanWindowQuietMs = 1500;
// Notes the modal windows that scans open; owner keeps the watch.
void WatchScanWindows(QObject *owner);
// While it lives, the scan that arrives is one the operator asked for.
class TAskedForScan {
public:
    TAskedForScan();
    ~TAskedForScan();
    TAskedForScan(const TAskedForScan &) = delete;
    TAskedForScan &operator=(const TAskedForScan &) = delete;

private:
    bool previous_;
};

// Work nobody attends: a scan the reader sent by itself (a line's, a
// continuous run's), what a run does at its end, a reader's activation.
// While it lives nothing waits on anyone: what a box would say goes to the
// status bar and standard error, each question is answered as the work
// can go on without it (No, Cancel), and a modal window that something
// else opens meanwhile (a plug-in's prompt) is closed unanswered, named in
// the same way.
class TNobodyAttends {
public:
    TNobodyAttends();
    ~TNobodyAttends();
    TNobodyAttends(const TNobodyAttends &) = delete;
    TNobodyAttends &operator=(const TNobodyAttends &) = delete;

private:
    TPrompterScope prompter_;
};
bool NobodyAttends();
// Says what nobody is there to read: the status bar's information panel
// (on one line) and a line on standard error.
void TellNobodyAttends(const QString &text);

// The reflectance in percent of a wand's static sample with the reader's
// calibration; false when the calibration has no span.
bool StaticReflectance(unsigned firstSample, unsigned calmin, unsigned calmax, int &percent);

// tessera_inch's mode bits: bit 0 the GS1 rules, then the scanning
// environment (2 fixed scanners, 4 and 6 by resolution when automatic).
int ScanModeBits(bool genSpec, int scanningEnv, int resolution);

// The four host callbacks of the core.
const reader_record *DecodedCallback(scan_decode *decode);
int NoteCallback(char *note);
int AveragedCallback(int averagingBits);
int FailedCallback(scan_decode *decode);

// The program's version as the note of each scan ("%d.%d.%d.%d").
QString NoteVersionText();

// What the scan road asks of the result views besides their updates (each
// view sets its part once it exists).
struct TViewHooks {
    // The store was emptied: every view after the summary clears.
    std::function<void()> Clear;
    // The plug-ins' results were reset to the code alone, or refilled.
    std::function<void()> ClearPluginGrid;
    std::function<void()> RefreshPluginGrid;
    // A wand's live static reflectance, in percent.
    std::function<void(int percent)> StaticReflectance;
};
TViewHooks &ViewHooks();
