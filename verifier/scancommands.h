// The main window's Save, Load and Batch mode commands: their dialogs, the
// question before loaded scans replace unsaved ones, and the batch folder
// with its report.
#pragma once

class TVerifierServices;

#include <QString>

#include <functional>

// The dialogs of these commands; tests choose without a screen. Each gives
// the chosen path, or empty when cancelled.
struct TScanFileDialogs {
    // Save: the folder it starts in and the offered name (no extension).
    std::function<QString(const QString &folder, const QString &name)> Save;
    // Load: the folder it starts in.
    std::function<QString(const QString &folder)> Load;
    // Batch mode: the folder it starts in.
    std::function<QString(const QString &folder)> BatchFolder;
};
// Empty members restore the dialogs on screen.
void SetScanFileDialogs(TScanFileDialogs dialogs);

// Where the Save and Load dialogs start, and Save As Text before it chose a
// file of its own: the folder of the scan file last saved or loaded this
// session; before that, of the scan file the program was started with;
// else the data folder ([Application] FieldbookPath: the folder last saved
// to or loaded from in an earlier session, "Saved Scans" at first).
QString DataDialogFolder(const TVerifierServices &services);

// The name a chosen save path gets: ".scn" while the "Saved Scan" filter
// is chosen, ".txt" under "All Files", when it was left without one.
QString SavePathWithExtension(const QString &chosen, bool savedScanFilter);

// Loads a scan file after asking when it would replace unsaved scans; false
// when the operator kept them or the load failed (error as LoadScan).
bool LoadScanAsking(TVerifierServices &services, const QString &file, QString &error);

void SaveCommand(TVerifierServices &services);
void LoadCommand(TVerifierServices &services);

// The batch report of a batch folder: inside it, named after it, ".html".
QString BatchReportFile(const QString &folder);
// Batch mode switched on (a folder is asked for; false when cancelled) or
// off (the batch report, then the settings batch mode changed come back).
bool SetBatchMode(TVerifierServices &services, bool on);

// Connects Save, Load and Batch mode to the main window.
void ConnectScanFileCommands(TVerifierServices &services);
