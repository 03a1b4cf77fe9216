// The scan session: the state of the scans the verifier holds (which scan
// is shown, how many there are, the averaging count, whether the code is
// complete, the active reader, the file the scans came from or went to) and
// the operations on it (loading a file, the update after a scan, the
// automatic save). The windows draw it and follow its signals, and answer
// what its operations ask (TScanSessionHost); nothing here knows a widget.
// The decisions of the scan road that need no state (may a scan join the
// store, is the reader's calibration good, is the code complete) are pure
// functions beside it.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>

#include <kestrel.h>

#include "ReaderBindings.h"

class TPluginResults;
class TVerifierSettings;

// "1 scan", "3 scans": a count of scans in a sentence.
QString ScansText(int count);

// ---- the scan road's decisions ----

// What becomes of a decoded scan before it joins the store.
enum class TScanAdmission {
    Admit,
    // The store's scans came from another reader: refused.
    SerialsDiffer,
    // The set is full and "Automatically clear scans" is off: refused.
    StoreFull,
    // The set is full (a single-scan store with any scan) and "Automatically
    // clear scans" is on: it is to be replaced by the new scan's set (once
    // its unsaved scans may go).
    ReplaceFullSet,
};
// store: the store before the scan joins it (null: empty); serial: the
// reader that took the scan.
TScanAdmission AdmitScan(const polyscan *store, uint16_t serial, bool autoclear);

// The active reader's calibration as a scan is taken.
enum class TReaderCalibration { Good, NotCalibrated, Expired, Bad };
TReaderCalibration ReaderCalibrationState(const reader_record &reader, const TVerifierSettings &settings,
                                          const QDateTime &now);

// The store's average holds a decoded symbol.
bool AverageDecoded(const polyscan *store);
// Stacked rows read so far that do not yet make the whole symbol: no
// complete code, so the plug-ins wait for the symbol's data.
bool CombinationPending(const polyscan *store);

// What a scan that joined the store does to the code of the set.
enum class TCodeStep {
    // The scans no longer agree (averaging bit 2): the code is incomplete
    // and the plug-ins' results go back to the code alone.
    Reset,
    // The code has just become complete: the plug-ins run.
    Complete,
    Unchanged,
};
TCodeStep CodeCompletion(const polyscan *store, int averagingBits, bool codeComplete);

// ---- the session ----

// What the session's operations ask of the program that shows the scans:
// what only a window, or a unit over the windows, can do. The main window
// answers; tests answer with a fake.
class TScanSessionHost {
public:
    virtual ~TScanSessionHost() = default;
    // The progress text of the status bar.
    virtual void ShowProgress(const QString &text) = 0;
    // A message the operator must see.
    virtual void TellOperator(const QString &text) = 0;
    // The scan-file panel of the status bar.
    virtual void ShowInfo(const QString &text) = 0;
    // The calibration window is on screen.
    virtual bool CalibrationShown() = 0;
    // A continuous run fills the store.
    virtual bool ContinuousScanRunning() = 0;
    // The store's count or the averaging count changed: the scan controls
    // and the views follow.
    virtual void ScanCountChanged() = 0;
    // The plug-ins' results were reset to the code alone (the grid clears),
    // or refilled by a run (the grid shows them).
    virtual void ShowPluginResults(bool reset) = 0;
    // The file an auto-save of the store goes to (the operator may be asked
    // for it); empty to skip the save.
    virtual QString ChooseAutoSaveFile() = 0;
    // Saves the store with the plug-in results, then runs the log command
    // when asked; false after telling the operator why.
    virtual bool SaveScanFile(const QString &file, bool runLogCommand) = 0;
    // A set auto-save could not take, in work nobody attends: kept where
    // such work keeps a set nobody saved; the file, or empty (not kept, or
    // the operator is there and was told).
    virtual QString KeepSetAutoSaveRefused() { return {}; }
    // One line for the store in the simple CSV file, naming the scan file
    // (empty: none); may throw std::exception.
    virtual void WriteCsvLine(const QString &csvFile, const QString &scanFile) = 0;
    // Prints the store's documents as the settings choose them; false when
    // one failed (the operator was told why). May throw std::exception.
    virtual bool PrintScans() = 0;
};

class TScanSession : public QObject {
    Q_OBJECT
public:
    explicit TScanSession(QObject *parent = nullptr);

    // ---- the store's scans ----
    // 1-based position of the scan shown, 0 with an empty store.
    int ScanPosition() const { return position_; }
    // The store's count as last read.
    int ScanCount() const { return count_; }
    // Reads the store's count after it changed: the newest scan is shown
    // (none when empty), and the files no longer hold the store's scans.
    void ReadStore();
    // The scan selector chose another scan.
    void SelectScan(int position);
    // Deletes the shown scan from the store; false when none is shown.
    bool DeleteShownScan();
    // Empties the store.
    void ClearStore();
    // A full set refuses a scan: true when the operator is to be told so
    // in a box. A scan the operator asked for is always answered; of those
    // the reader makes by itself only the first for the set on show, so
    // that a reader scanning on does not bring the box back after every OK
    // (the status bar tells of the others). The store read anew is a new
    // set.
    bool TellFullSetRefusal(bool askedFor);

    // ---- where the scans are kept ----
    // The file the scans were loaded from or saved to.
    const QString &CurrentScanFile() const { return currentFile_; }
    void SetCurrentScanFile(const QString &file);
    // The file this set of scans was auto-saved to: the scans count as saved.
    const QString &AutoSavedFile() const { return autoSavedFile_; }
    void SetAutoSavedFile(const QString &file);
    // Scans in the store that nobody saved, loaded or auto-saved.
    bool ScansUnsaved() const;
    // Loads a scan file into the store with the plug-in results it holds;
    // false when it did not load (the operator was told why, or error says
    // why). The scans in hand come back whole when the file does not read.
    // A version-1 file is converted first by converterProgram (empty:
    // "transmute" in the program folder). watched: plug-ins may run with
    // their windows (not for a print that nobody watches).
    bool LoadScan(const QString &file, QString &error, const QString &converterProgram, bool watched,
                  TScanSessionHost &host);
    // A scan joined the store (the core's averaging bits): the averaging
    // count kept at the settings' minimum, the code of the set completed or
    // reset (the plug-ins run or go back to the code), and with the set
    // full, the warning of a set without a complete code and the automatic
    // save. The core takes the next scan afterwards.
    void UpdateAfterScan(int averagingBits, const TVerifierSettings &settings, TScanSessionHost &host);
    // The automatic save of the store, as the settings ask: the scan file
    // (which then counts as the set's auto-saved file), the simple CSV line
    // and the print. A failure of one is told the operator and the print
    // still comes.
    void AutoSave(const TVerifierSettings &settings, TScanSessionHost &host);

    // ---- the code of the set ----
    // A complete code was found in this set of scans and the plug-ins ran.
    bool CodeComplete() const { return codeComplete_; }
    void SetCodeComplete(bool complete);

    // ---- the averaging count ----
    int AverageOver() const { return averageOver_; }
    // The count last chosen by the operator ([Application] ScanUpTo).
    int AverageOverRequest() const { return averageOverRequest_; }
    int AverageOverMinimum() const { return averageOverMinimum_; }
    int AverageOverMaximum() const { return averageOverMaximum_; }
    // While set, a count the program sets is not the operator's choice.
    bool AverageOverBusy = false;
    // The core takes the count (tessera_scanupto) once it is ready.
    bool CoreReady = false;
    // The count as the program or the operator sets it: never below the
    // minimum; remembered as the operator's unless busy.
    void SetAverageOver(int count);
    // The count shown without telling the core (a continuous run's set, a
    // count read from the settings).
    void ShowAverageOver(int count);
    void RememberAverageOver(int count);
    // Back to the operator's count, the maximum back to 10.
    void RestoreAverageOver();
    void SetAverageOverMinimum(int minimum);
    void SetAverageOverMaximum(int maximum);
    // The settings' minimum and count as read from the files.
    void SetAveragingCount(int minimum, int position);

    // ---- the plug-ins' results of the code in the store ----
    // The session owns them (they are its child) and its scan road runs
    // them; the summary's tabs and the pass/fail grid show them.
    TPluginResults &PluginResults() const { return *pluginResults_; }
    void SetPluginResults(TPluginResults *results) { pluginResults_ = results; }

    // ---- the reader ----
    // The active reader's record as the core receives it with each scan.
    TReaderInfo ActiveReader{};
    // The static reflectance is shown, from the first sample of the last
    // piece the reader delivered.
    bool StaticReflectanceOn = false;
    uint8_t FirstSample = 0;

    // ---- continuous scanning ----
    // [Command] ContScan: continuous scanning wanted when the reader can.
    bool ContScanSetting = true;
    // The reader can scan continuously (the button is enabled) and the
    // button is down (the reader's scans go to continuous runs).
    bool ContScanButtonEnabled = false;
    bool ContScanButtonDown = false;
    // The button follows the reader: enabled for a fast reader that is
    // there, and then down when continuous scanning is wanted. True when
    // the button went down or up.
    bool FollowContScanReader(bool fastReader, bool readerAvailable);
    // The operator pressed or released the button (or chose the menu
    // item); with the button enabled that is the setting.
    void ChooseContScan(bool down);
    // The operator chose continuous scanning on or off: only a choice is
    // written back to the settings file, never the default.
    bool ContScanChosen() const { return contScanChosen_; }

Q_SIGNALS:
    // The store's count or the shown position changed.
    void ScansChanged();
    // The averaging count, its range or the operator's count changed.
    void AveragingChanged();
    void CodeCompleteChanged(bool complete);
    void ScanFileChanged();

private:
    // The count as the program sets it, with the views following.
    void ChangeAverageOver(int count, TScanSessionHost &host);

    TPluginResults *pluginResults_ = nullptr;
    int position_ = 0;
    int count_ = 0;
    QString currentFile_;
    QString autoSavedFile_;
    bool codeComplete_ = false;
    bool fullSetRefusalTold_ = false;
    bool contScanChosen_ = false;
    int averageOver_ = 10;
    int averageOverRequest_ = 10;
    int averageOverMinimum_ = 1;
    int averageOverMaximum_ = 10;
};
