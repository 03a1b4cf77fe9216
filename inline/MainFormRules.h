// The inline verifier's main window logic: the start-up of the action
// lines, the reader, the core and the plug-ins; the job life cycle (name,
// folder, start, pause, continue, stop); the result rows the run thread
// hands over; the status texts; remote commands. The window draws what this
// presenter holds and forwards its actions here; the dialogs it needs come
// through IRunwatchView.
#pragma once

#include "Actions.h"
#include "FileLock.h"
#include "JobOptions.h"
#include "LogLines.h"
#include "RemoteCommandServer.h"
#include "RunThread.h"
#include "heldfolder.h"

#include <QColor>
#include <QDateTime>
#include <QLibrary>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TIniFile;

// The folders the program works in, each with a trailing separator.
struct TRunwatchFolders {
    QString user;       // UserSettingsFolder
    QString common;     // CommonSettingsFolder
    QString documents;  // the user's documents folder
    QString program;    // plug-ins, "online_tessera.ini"
    QString InlineJobs() const { return documents + QStringLiteral("Inline Jobs/"); }
};

// The folders of this user and this program; the jobs folder of older
// versions ("Online Jobs") renamed to "Inline Jobs" when only it exists.
// When the rename fails the old folder stays the job root (*jobRoot).
TRunwatchFolders RunwatchFolders(QString *jobRoot = nullptr);
QString MoveOldJobsFolder(const QString &documents);

// The name holds none of kForbiddenNameCharacters.
bool JobNameAllowed(const QString &name);
// Why a job name cannot name the job's folder and files: a control
// character, or a name whose longest file name (the summary's, with the
// save routine's temporary name) is longer on disk than a file name may
// be. Empty when it can. The one rule for a name typed in the job name
// dialog and one sent by a remote START.
QString JobNameRefusal(const QString &name);
// The refusal as the log gives it for a remote command's name.
QString RemoteJobNameRefusal(const QString &name);
// The lock file a running job holds in its folder (TFileLock).
inline constexpr const char *kJobLockFile = ".runwatch-job.lock";
// Makes the folder with its missing parents: empty when it exists or was
// made, else the system's reason, e.g. "Permission denied", or "a link in a
// folder that other users can write is not followed" (below such a folder
// no link is followed).
QString MakeFolder(const QString &folder);
// Why no file can be made in the folder (made first, with its parents,
// when missing): the system's reason, e.g. "Permission denied". Empty when
// one can.
QString FolderWriteFailure(const QString &folder);
// "yyyy-mm-dd_hh.nn.ss", with "_1", "_2", ... when that folder exists.
QString AutomaticJobName(const QDateTime &now, const QString &jobRoot);

// Scans come at the reader's pace and the line does not wait: the process
// runs above the priority of ordinary programs. The nice value of the high
// priority class, and what raising it to that does: every thread of the
// process (threads made later take it from their maker) is raised, none
// lowered. Empty when done, else "Could not set process priority!" with
// the system's reason.
inline constexpr int kHighPriorityNice = -10;
QString RaiseProcessPriority();

// The result of a start-up step: success and the text for the status.
struct TStartResult {
    bool ok = false;
    QString text;
};

// The failure actions' parts the program owns; each may be missing.
struct TRunwatchActions {
    TActionLines *lines = nullptr;    // the action-line device
    IRawPrinter *printer = nullptr;   // raw jobs to the label printer
    IActionPrompt *prompt = nullptr;  // "Hardware lines set, ..."
};

// What the presenter asks of its window. Every call is on the window's
// thread.
class IRunwatchView {
public:
    virtual ~IRunwatchView() = default;
    // RunFailure: a failure of the running job, shown without waiting for
    // its OK (the job goes on, or on to its end, while it is up).
    enum class Box { Error, Warning, Information, ErrorRetry, RunFailure };
    // Redraw from the presenter.
    virtual void Changed() = 0;
    virtual void ShowMessage(const QString &text, Box box) = 0;
    // A RunFailure box is still up.
    virtual bool RunFailureShown() const { return false; }
    // The job name dialog: the text typed, or none for Cancel.
    virtual std::optional<QString> AskJobName() = 0;
    // The notes dialog: the text typed, or none for Cancel.
    virtual std::optional<QString> AskNotes() = 0;
    // Opens a file through the desktop (the shell verb "open").
    virtual void OpenDocument(const QString &path) = 0;
    // The window may close now (a close waited for the job's end).
    virtual void CloseNow() {}
};

class TRunwatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kFixedColumns = 10;

    // settingsPath: the job settings file (it exists).
    TRunwatch(TRunwatchFolders folders, QString jobRoot, const QString &settingsPath, IRunwatchView &view,
              TRunwatchActions actions = {}, QObject *parent = nullptr);
    ~TRunwatch() override;
    // What was refused before the window existed (the choice of the
    // settings file): logged now and again at each start-up.
    void AddSettingsWarnings(const QStringList &lines);

    // --- what the window shows ---
    struct TActions {
        bool go = false, pause = false, unpause = false, stop = false, summary = false;
        bool detect = false, setup = false, advancedSetup = false;
        bool pauseShowsContinue = false;  // the Pause button shows Continue
    };
    TActions Actions() const;
    QStringList Header() const;
    int ColumnCount() const { return static_cast<int>(pluginNames_.size()) + kFixedColumns; }
    // The grid's rows below the header: the newest kGridRows codes of the
    // job (the CSV file has all of them). Row i is code FirstCode() + i; a
    // row not yet arrived is empty.
    const std::deque<QStringList> &Rows() const { return rows_; }
    int FirstCode() const { return firstCode_; }
    // A row costs about 0.6 kB: the grid keeps a few MB however long the
    // job runs. The totals count every code.
    static constexpr int kGridRows = 2000;
    // Tests: fewer rows.
    void SetGridRowLimit(int rows) { gridRowLimit_ = rows; }
    int SelectedRow() const { return selectedRow_; }  // 1-based grid row
    // The status panel: while remote commands cannot be received, that
    // comes first, whatever else the panel says.
    QString Status() const;
    QString TotalText() const;
    QString FailedText() const;
    // The log window's lines (the newest TLogLines::kCapacity); a window
    // follows Log() change by change.
    const TLogLines &Log() const { return log_; }
    QStringList LogLines() const { return log_.Lines(); }
    bool Tracking() const { return tracking_; }
    bool Running() const { return thread_ != nullptr; }
    bool Stopping() const { return stopping_; }
    bool Paused() const { return paused_; }
    bool ReaderPresent() const { return readerPresent_; }
    bool LinesPresent() const { return linesPresent_; }
    QString JobFolder() const { return jobFolder_; }
    QString JobName() const { return jobName_; }
    QString SummaryPath() const { return summaryPath_; }
    const TJobOptions &Options() const { return options_; }
    TJobOptions &MutableOptions() { return options_; }
    const QStringList &PluginNames() const { return pluginNames_; }
    const QString &SettingsPath() const { return settingsPath_; }
    bool DatabaseFailed() const { return databaseFailed_; }
    const TRunwatchFolders &Folders() const { return folders_; }
    RemoteCommandServer &Server() { return server_; }
    // The reader as started (its record) and as the run takes scans from it.
    const TReaderInfo &Reader() const { return reader_; }
    IRunReader &RunReader() { return runReader_ ? *runReader_ : libraryReader_; }
    // The background of a grid row (1-based) that is neither fixed nor
    // selected: light red for a failed code, else green by odd or even.
    QColor RowColour(int gridRow) const;
    bool RowFailed(int gridRow) const;

    // --- actions ---
    void Activate();  // the first activation; later calls do nothing
    void InterfaceStartup();
    void Go();
    void Pause();
    void Continue();
    void Stop();
    void OpenSummary();
    void ToggleTracking();
    // Which grid row may be selected; false refuses the choice.
    bool SelectRow(int gridRow, int visibleRows = 0, int topRow = 1);
    void OpenRow(int gridRow);
    // A reader was plugged in or pulled out.
    void DeviceChanged();
    // The window asks to close: true when it may close now; false when the
    // close is refused (before the first activation) or waits for the job
    // to end (then CloseNow follows).
    bool CloseRequested();
    // A shutdown, a logout or Ctrl+C (cause: the signal's name): a running
    // job ends as a STOP! ends it, its notes saying "Ended by signal <cause>", and
    // then the window closes, all with no box and no question.
    void EndUnasked(const QString &cause);
    // After the Setup dialog closed with OK: the plug-ins again, the lines.
    // After the advanced setup: the training values into the file.
    void TrainingChanged(const TJobOptions &trained);
    void SetupAccepted(const QStringList &pluginNames);
    // The plug-ins of the list again; the failure's text, empty when all
    // loaded.
    QString ReloadPlugins() { return LoadPlugins(); }
    // One remote command; they run in the order they arrive.
    void RemoteCommand(const TRemoteCommand &command);

    // Tests: the clock of automatic job names; the reader of the run.
    void SetClock(std::function<QDateTime()> now) { now_ = std::move(now); }
    void SetRunReader(IRunReader *reader) { runReader_ = reader; }
    // Tests: how the first activation raises the process priority (the
    // failure's text, empty when raised).
    void SetPriorityRaiser(std::function<QString()> raise) { raisePriority_ = std::move(raise); }
    // Tests: how a ServerAddress that names a host is looked up.
    void SetHostLookup(THostLookup lookup) { hostLookup_ = std::move(lookup); }
    // A command port that is taken is tried again this often.
    static constexpr int kServerRetryMs = 5000;
    // Tests: a shorter time between those tries.
    void SetServerRetryInterval(int ms) { serverRetryMs_ = ms; }
    TRunThread *Thread() const { return thread_.get(); }
    // Tests: how often the summary and notes that a job's folder did not
    // take are tried again.
    void SetEndFilesRetry(int ms) { endRetry_.setInterval(ms); }
    // The last job's summary or notes wait for its folder.
    bool EndFilesKept() const { return keptEnd_ != nullptr; }

Q_SIGNALS:
    // The job's run thread ended and was cleaned up.
    void JobEnded();
    // A job is about to start: whatever else uses the reader lets go of it.
    void JobStarting();

private:
    class THost;
    TStartResult StartReaderAndCore();
    // On the address and port of the settings; a port that cannot be
    // listened on now is tried again every serverRetryMs_ until it can.
    void StartRemoteServer();
    void ListenAgain();
    // Remote commands are not received: why, for the status panel.
    void ServerNotListening(const QString &reason, bool retrying);
    // A plug-in name refused for the list: the log's reason and the
    // operator's message; both empty when every name was taken.
    struct TPluginRefusal {
        QString log;
        QString message;
    };
    // The list of plug-in names, unless one is refused: then none.
    TPluginRefusal TakePluginNames(const QStringList &names);
    // Empty when every plug-in of the list loaded, else the operator's
    // message; the caller shows it once nothing is left to do.
    QString LoadPlugins();
    // The Setup dialog's plug-in list and lines, and a fresh grid (kept
    // when asked and its columns stay); the plug-in failure's text.
    QString ApplySetup(bool keepGrid = false);
    // The run goes on to its end.
    void RunEnding();
    void ResetGrid();
    void SetStatus(const QString &text);
    void AddLog(const QString &text);
    void RowArrived(int number, const QStringList &row);
    void ThreadFinished();
    void RunRemoteCommands();
    // remote: the pause came as a command (the status says so).
    void PauseRun(bool remote);
    // remote: the stop came as a command, its text the notes.
    void StopRun(bool remote, const QString &notes);
    // The name typed (empty: the "default" job), or none when a job may
    // not start any more once a dialog returned.
    std::optional<QString> JobNameFromDialog();
    // No job runs and the reader is there.
    bool CanStartJob() const;
    // A remote command's failure: logged and shown in the status panel.
    void RemoteFailure(const QString &text);
    // A job that Go does not start: for a remote command as RemoteFailure,
    // else in the status panel and a box.
    void JobRefused(const QString &text);
    // What the last job's folder did not take at its end, tried again
    // every kEndFilesRetryMs and at the next job's start, and kept until the
    // folder takes it. At the program's close (`closing`) what the folder
    // still refuses goes to the operator's documents folder, which the text
    // returned names (or says why not).
    void KeepEndFiles(std::shared_ptr<TJobEndFiles> files);
    QString WriteKeptEndFiles(bool closing);
    // At the start: each job of the job root that ended without its end
    // (its lock file left, held by no one: a power cut) and lacks a
    // summary newer than its CSV file gets one made from that file.
    void SummariseInterruptedJobs();
    static constexpr int kEndFilesRetryMs = 2000;
    // A failure the run reports for a box: one box at a time; while one is
    // up, the later ones go to the status panel (the run logged them).
    void ShowRunFailure(const QString &text);
    QString ReaderReadyText() const;

    TRunwatchFolders folders_;
    QString jobRoot_;
    QString settingsPath_;
    IRunwatchView &view_;
    TRunwatchActions actions_;
    std::unique_ptr<TActionStep> actionStep_;  // the running job's
    TJobOptions options_;
    QStringList pluginNames_;
    std::vector<std::unique_ptr<QLibrary>> pluginHandles_;
    bool pluginsLoaded_ = false;
    bool databaseFailed_ = false;
    QString databaseFailure_;       // what the first activation says of it
    QStringList settingsWarnings_;  // what the settings file's reading refused

    bool readerPresent_ = false;
    QString readerAbsence_ = QStringLiteral("no reader");  // why there is none, for a remote start
    bool linesPresent_ = false;
    bool tracking_ = true;
    bool activated_ = false;
    bool detectPending_ = false;
    bool paused_ = false;
    bool stopping_ = false;
    bool closePending_ = false;
    // The Setup dialog closed with OK while a job ran (started meanwhile):
    // its plug-in list waits for the job's end.
    bool setupPending_ = false;
    QStringList pendingPluginNames_;
    TPluginRefusal pluginRefusal_;  // of the settings file's list
    TReaderInfo reader_{};

    std::unique_ptr<THost> host_;
    std::unique_ptr<TRunThread> thread_;
    TLibraryReader libraryReader_;
    IRunReader *runReader_ = nullptr;

    std::deque<QStringList> rows_;
    int firstCode_ = 1;
    int gridRowLimit_ = kGridRows;
    int selectedRow_ = 1;
    int failedRows_ = 0;
    int labelsWithoutCode_ = 0;  // in the running or last job
    int lastLabelWithoutCode_ = 0;
    int totalScans_ = 0;
    QString status_;
    TLogLines log_;
    QString jobFolder_;
    QString jobName_;  // the running or last job's
    // The running job's hold of its folder, which that job made or found.
    std::unique_ptr<TFileLock> jobLock_;
    // The running job's root and folder, held for the job's life: the
    // lock names its file by the held folder's descriptor, and goes first.
    std::shared_ptr<qvsave::HeldFolder> heldJobRoot_;
    std::shared_ptr<qvsave::HeldFolder> heldJobFolder_;
    bool jobFolderMade_ = false;
    // The last job's summary and notes that its folder did not take yet.
    std::shared_ptr<TJobEndFiles> keptEnd_;
    QTimer endRetry_;
    QString summaryPath_;

    RemoteCommandServer server_;
    QTimer serverRetry_;
    int serverRetryMs_ = kServerRetryMs;
    QHostAddress serverAddress_;
    // ServerAddress as the settings file's one read at the start held it.
    QString serverAddressText_;
    quint16 serverPort_ = 0;
    QString serverNotice_;  // while remote commands are not received
    // A remote START! that was refused or ran the default job: said after
    // the status until the next job starts.
    QString jobNotice_;
    std::deque<TRemoteCommand> remote_;
    std::optional<QString> remoteJobName_;  // a remote START's name, during Go
    std::function<QDateTime()> now_;
    std::function<QString()> raisePriority_;
    THostLookup hostLookup_ = &QHostInfo::fromName;
};
