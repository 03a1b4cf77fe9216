// TCommandForm: the verifier's main window ("Command Window").
//
// This unit holds the window itself: its creation, the three status panels,
// the hand-over of a later instance's command line (WMOpen), the start-up
// after all windows exist (InitialiseVerifier) and the close. The reader
// commands and the window's answers to the reader side are in
// commandreader.cpp. The road of a scan (the reader's scan callback, the
// core's host callbacks, the views' refresh) has its own section below and
// its own source file, scanroad.cpp; loading, auto-saving and printing the
// scans are in commandfiles.cpp. The work of the scan operations is the
// scan session's: the window answers what it asks (TScanSessionHost). What
// the window asks of the other windows goes through the services it is
// handed (verifierservices.h).
#pragma once

#include <QMainWindow>
#include <QStringList>

#include <functional>

#include <kestrel.h>

#include "ReaderBindings.h"
#include "commandtable.h"
#include "readercontrol.h"
#include "scanfiles.h"
#include "scansession.h"
#include "verifierservices.h"
#include "windowlayout.h"

class QAction;
class QLabel;
class QSoundEffect;
class QSpinBox;
class QTimer;
class QToolBar;
class TIniFile;
class TSingleInstance;
class TSplashScreen;
class TVerifierSettings;

// The result views after the summary, in the order RefreshViews updates them.
enum class TResultView { Details, Profile, Structure, PassFail, Dimensional, Traditional };

// One result view as RefreshViews brings it up to date: which view, the
// text panel 2 shows meanwhile, whether the calibration window's presence
// skips it, and the view's update (empty until the view exists).
struct TViewRefresh {
    TResultView View;
    QString Announcement;
    bool SkipWhileCalibrating = false;
    // An error in the update is told to the operator and the refresh goes on.
    bool ReportFaults = false;
    std::function<void(const polyscan *store, int index)> Update;
};

// The sound for a refreshed scan: the fail sound when the grade is below the
// pass grade, the warning sound within half a grade above it, else the pass
// sound.
QString SoundFor(double passGrade, double grade, const QString &failSound, const QString &warnSound,
                 const QString &passSound);

class TCommandForm : public QMainWindow, public TReaderHost, public TMainWindowService, public TScanSessionHost {
    Q_OBJECT
public:
    // arguments: the command line after the program's name; services: the
    // settings, the scan session and what the other windows answer.
    TCommandForm(const QStringList &arguments, TVerifierServices &services, QWidget *parent = nullptr);
    ~TCommandForm() override;

    // ---- start-up and a later instance's command line ----
    // Runs once all windows exist: starts the reader and ends the splash.
    void InitialiseVerifier();
    // A later instance's arguments: load (and print) the file it names.
    void WMOpen(const QStringList &arguments);
    TSplashScreen *Splash() const { return splash_; }
    // The folder the open and save dialogs start in.
    QString InitialFolder;
    QString StartFolder() const override { return InitialFolder; }
    // Started to print a file and end ("/P"): nothing is asked of anyone,
    // messages go to standard error, and no reader is started.
    bool Unattended = false;
    // What the program ends with: not 0 when an unattended print failed.
    int ExitCode = 0;

    // ---- status bar: 0 hints, 1 scan, file or reader, 2 progress ----
    void SetHintPanel(const QString &text) override;
    // A hint of what the pointer is over (a tool button's or a menu item's
    // long part). It is cleared once the pointer is over nothing with a
    // hint and no menu is open, also when the toolkit's own clearing on
    // leaving never came (the pointer taken by another window).
    void ShowHoverHint(const QString &text);
    void SetInfoPanel(const QString &text) override;
    void SetStatusPanel(const QString &text);
    QString PanelText(int panel) const;

    // ---- reader commands (commandreader.cpp) ----
    // Reset Reader (Ctrl+F3); with Shift, and always as Next Reader
    // (Shift+F3), the operator chooses a reader.
    void ResetReader(bool choose) override;
    void ShowReaderInfo();
    void GetScan();
    void Calibrate();
    QAction *ActCalibrate = nullptr;
    QAction *ActResetReader = nullptr;
    QAction *ActNextReader = nullptr;
    QAction *ActReaderInfo = nullptr;
    QAction *ActGetScan = nullptr;

    // ---- the reader side's questions (commandreader.cpp) ----
    bool ReaderWindowVisible() override;
    void ShowReaderWindowModal() override;
    void ShowMessage(const QString &text) override;
    void ReaderActivated(const TReaderInfo &info) override;
    bool ContinuousScanRunning() override;
    Qt::KeyboardModifiers KeyboardModifiers() override;
    bool Terminating() override;
    // Where the keyboard's modifiers come from (tests give their own).
    std::function<Qt::KeyboardModifiers()> ModifierSource;

    // The scan state this window draws and its commands change.
    TScanSession &Session() const;
    // What the other windows answer.
    TVerifierServices &Services() const { return services_; }
    // The program's settings.
    TVerifierSettings &Settings() const;

    // ==== the road of a scan ====
    // Given to reader_start: the reader library's pieces of a scan.
    static int ReaderScanCallback(const uint8_t *samples, int count);
    // True while the window works on a scan inside that callback.
    static bool ScanInHand();
    void SetContScanButton(bool fastReader);
    // tessera_init with the four callbacks, retried once from the program
    // folder; the session's CoreReady tells how it went.
    bool StartCore();
    bool ViewsReady = true;
    bool ScanActionsEnabled = false;
    // What the profile view's "Static Reflectance" shows.
    QString StaticReflectanceText;
    // The sound file chosen for the last refresh (empty: none).
    QString LastSound;
    // Plays a sound file without waiting; nothing without a name or a
    // device to play it on.
    void PlaySound(const QString &file);
    // The views after the summary, in the order RefreshViews updates them.
    QList<TViewRefresh> ViewRefreshes;
    // Sees every text given to a status panel (tests follow the refresh).
    std::function<void(int panel, const QString &text)> PanelObserver;
    // The session's update after a scan joined the store.
    void UpdateAfterScan(int averagingBits);
    void UpdateScanCount() override;
    void RefreshViews();
    void EnableScanActions(bool enabled);
    // The averaging count as the program changes it: the session's count,
    // and the views follow.
    void SetAverageOver(int count) override;
    // The averaging count the operator chose (the "of" box, Average More or
    // Fewer Scans): asked about first when it cuts a set nobody saved, and
    // remembered as his ([Application] ScanUpTo).
    void ChooseAverageOver(int count);
    void RestoreAverageOver() override;
    void StopContinuousScan();
    // A continuous run has returned: an Exit that waited for it goes on.
    void ContinuousRunEnded() override;
    // A run or a repeat under way is stopped for good, and the window
    // closes once it has returned; false when none was under way.
    bool StopRunToClose();
    // What a signal does at once, from any thread (TEndSignals::SetWake):
    // a continuous run's wait in the reader for its next scan ends, with
    // the reader, as the program's end would end it.
    static void EndReaderWait();
    // With the continuous-scan button down a scan of the reader starts a
    // run, and a run replaces the store. As a full set refuses the next
    // scan, scans in the store refuse it too, unless "Automatically clear
    // scans" is on and they are saved, the operator lets them go (at his
    // Get Scan) or they were kept first (at the reader's own scan); the
    // store is emptied then. True when the run may start.
    bool ContinuousRunMayStart();
    // True: cancel the scan.
    bool CheckReaderCalibration();
    void ShowStaticReflectance();
    // The session's automatic save, with this window's settings.
    void AutoSave() override;
    // Loads a scan file into the store (the session's work); false with
    // the reason.
    bool LoadScan(const QString &file, QString &error) override;
    // The converter of version-1 scan files; empty: "transmute" in the
    // program folder.
    QString ConverterProgram;
    // False when a document chosen could not be printed (the operator was
    // told why).
    bool PrintScan();
    // Empties the store (the Clear command).
    void ClearScans() override;
    // Files dropped on the window: one scan file is loaded.
    void DropFiles(const QStringList &files);
    // Deletes the shown scan after asking (the Delete command).
    void DeleteScan();
    // The scan selector chose another scan.
    void SelectScan(int position);

    // ---- the scan controls and their actions ----
    QSpinBox *EThisScan = nullptr;
    QSpinBox *EAverageOver = nullptr;
    QLabel *PanLastScan = nullptr;
    QAction *ActPrint = nullptr;
    QAction *ActPrinterSetup = nullptr;
    QAction *ActDelete = nullptr;
    QAction *ActClear = nullptr;
    QAction *ActContScan = nullptr;
    QToolBar *TBFile = nullptr;
    QToolBar *TBWindows = nullptr;
    QToolBar *TBScanControl = nullptr;
    // Shows the scan selector, averaging count and last-scan panel as the
    // fields above hold them.
    void SyncScanControls();
    QToolBar *TBHelp = nullptr;

    // ---- commands, menus, tool bars and window layout (commandmenus.cpp) ----
    // The command's action (every command of the table has one).
    QAction *Action(TCommand id) const override { return actions_[static_cast<size_t>(id)]; }
    // What the command does, for commands whose function another part of
    // the program brings: connects it and makes the function available.
    void SetCommandHandler(TCommand id, const std::function<void()> &handler) override;
    // The state the commands' enabling follows, and its application.
    TCommandState CommandState() const;
    void UpdateCommands() override;
    // Batch mode is on: the batch button shows.
    bool BatchModeOn = false;
    bool BatchMode() const override { return BatchModeOn; }
    void SetBatchModeShown(bool on) override
    {
        BatchModeOn = on;
        UpdateCommands();
    }
    // Restores a window when minimised, shows it and brings it to the front.
    void ShowView(QWidget *window);
    // Close All: the summary, details, profile, pass/fail and dimensional
    // analysis windows.
    void CloseAllViews();
    // The Clear command: asks first when the scans are not saved; true when
    // the store is empty afterwards.
    bool ClearCommand() override;
    // Scans nobody saved (nor auto-saved) go only when the operator says so
    // (Clear's question); true when there are none or they may go.
    bool UnsavedScansMayGo();
    // The same where a run may be what replaces them: at the operator's own
    // key or click (attended) he is asked; in a run nobody attends nothing
    // is asked and nothing lost: they are kept first (KeepUnsavedScansUnasked).
    bool UnsavedScansMayGo(bool attended);
    // Scans nobody saved, about to go in a run nobody attends, are saved
    // where auto-save saves, else (or when that fails) into the operator's
    // folder of unsaved sets, named once in the status bar; true when there
    // are none or they were saved. False when they could not be saved: the
    // status bar says why, and they are to stay.
    bool KeepUnsavedScansUnasked();
    // Empties the store for a run nobody attends (Retrigger's next run),
    // keeping scans nobody saved first; true when the store is empty.
    bool ClearUnasked() override;
    // Exit: scans not saved are saved, left or kept as the operator answers;
    // true when the window may close.
    bool MayExit();
    // A shutdown, a logout or Ctrl+C (cause: the signal's name): the
    // program ends as Exit ends it, with nothing asked. The open boxes
    // close, and what would be shown or asked goes to standard error;
    // scans nobody saved are auto-saved where an auto-save folder is set,
    // and named there.
    void EndUnasked(const QString &cause);
    // A later start's command line comes to this window (WMOpen) once it
    // is idle: not under the calibration window, a dialog, a scan in hand
    // or a program it waits for; while it waits, the status bar says so.
    // While the window closes, the later start runs as a verifier of its
    // own.
    void ServeLaterStarts(TSingleInstance &instance);
    // Why a later start's command line goes to a verifier of its own (the
    // window is closing), as a clause about this verifier; what keeps it
    // waiting; and the waiting said in the status bar.
    QString HandOverRefusal() const;
    QString HandOverBusy() const;
    void ShowHandOverWaiting(const QStringList &arguments, const QString &reason);
    // Its own key ([Command] ContScan, when the operator chose it), written
    // with the settings as the program ends.
    void SaveState(TIniFile &ini) const;
    // Set Up (F5): the setup dialog; the views are refreshed after OK.
    void SetUp();
    // The windows' places: read at start, written by Save Positions.
    void RestoreWindowPositions();
    void SaveWindowPositions(const QString &section);
    // 1-based place in the windows' order, front-most first; 0 for none.
    int FormZOrder(const QWidget *window) const;
    // The windows of the layout, in kLayoutPrefixes' order (absent ones null).
    QList<QWidget *> LayoutWindows() const;
    // The screen's size (tests give their own).
    std::function<QSize()> ScreenSizeSource;

    // ---- testing the program ----
    // Shift+Alt with F1 to F12; each key is consumed whatever it does.
    void DebugKey(int key);
    // Hidden until Shift+Alt+F10: test buttons for the debug keys' windows.
    QWidget *PDebug = nullptr;
    // Shows or hides it; the window grows or shrinks by its height.
    void ToggleDebugPanel();

Q_SIGNALS:
    // The main window closed: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void ChangeAverageOver(int count, bool operatorsChoice);
    // ---- what the session's operations ask of the window ----
    void ShowProgress(const QString &text) override;
    void TellOperator(const QString &text) override;
    void ShowInfo(const QString &text) override;
    bool CalibrationShown() override;
    void ScanCountChanged() override;
    void ShowPluginResults(bool reset) override;
    QString ChooseAutoSaveFile() override;
    bool SaveScanFile(const QString &file, bool runLogCommand) override;
    QString KeepSetAutoSaveRefused() override;
    // The auto-save folder, held from the name's choice to the save.
    TAutoSaveTarget autoSave_;
    void WriteCsvLine(const QString &csvFile, const QString &scanFile) override;
    bool PrintScans() override;

    // "/P": loads the file, prints it and closes, ExitCode telling how it went.
    void PrintAndExit(const QString &file);
    void CreateReaderActions();
    void CreateScanControls();
    void CreateCommands();
    void CreateMenus();
    QToolBar *CreateToolBar(const QString &caption, const QString &name, TToolBar bar);
    void ConnectCommands();
    void ShowAboutBox();
    void NoteFront(QWidget *window);
    QSize ScreenSize() const;
    TVerifierServices &services_;
    TScanSession &session_;
    std::array<QAction *, kCommandCount> actions_{};
    QList<QWidget *> frontOrder_;
    void FitInfoPanel();

    QLabel *panels_[3] = {};
    // The panels' whole texts (a label shows what fits of its own).
    QString panelTexts_[3];
    static constexpr int kPanelTextInset = 4;
    void ShowPanelText(int panel, const QString &text);
    // Runs while a hover hint shows; see ShowHoverHint.
    QTimer *hintWatch_ = nullptr;
    void CheckHoverHint();
    TSplashScreen *splash_ = nullptr;
    bool closing_ = false;
    // Exit's question is up.
    bool exitAsked_ = false;
    // What ends the program unasked (see EndUnasked); empty for Exit.
    QString endedBy_;
    // Scans nobody saved as the program ends unasked: auto-saved where an
    // auto-save folder is set, and named on standard error.
    void KeepUnsavedScans();
    // Exit came during a continuous run: the window closes once it ended.
    bool closeAfterRun_ = false;
    // The folder last named in the status bar for scans nobody saved, and
    // the naming of the last keep (empty when it named none).
    QString keptFolderNamed_;
    QString keptNote_;
    // Into "Unsaved Scans": the file, or empty with the reason added.
    QString KeepInUnsavedFolder(QStringList &why);
    // The disk of the folder that keeps sets nobody saved was said to run
    // low (once: the line must not hide every other).
    bool keptDiskLowTold_ = false;
    QString keptLowNote_;
    QSoundEffect *sound_ = nullptr;
};
