// The run of an inline job: pulls every scan from the fixed reader, tells
// labels apart by the gap between them, groups the decoded scans of a label
// into codes, averages each code through the core, evaluates it and hands
// the result row to the window (by value, through a queued signal) and to
// the job's CSV file.
#pragma once

#include "Evaluation.h"
#include "JobOptions.h"
#include "Segmenter.h"
#include "Silences.h"

#include "ReaderBindings.h"
#include "heldfolder.h"

#include <QDateTime>
#include <QStringList>
#include <QThread>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// Starts the core for the inline verifier with the decode settings file
// (may be null) and the host's answers: a decoded scan is kept with the
// reader's record and the note "Inline", every averaging is kept, and an
// undecodable scan is analysed as a failed decode. tessera_init's result.
int StartInlineCore(const char *settingsPath, const reader_record &reader);

// The reader as the run uses it.
class IRunReader {
public:
    virtual ~IRunReader() = default;
    // 0 a scan was delivered through the scan feed; -4 nothing came in
    // time; anything else a failure.
    virtual int GetScan() = 0;
};

// reader_getscan of the reader library.
class TLibraryReader : public IRunReader {
public:
    int GetScan() override;
};

class TJobEndFiles;

// What the run asks of the window. Called on the run thread: an
// implementation hands the work to its own thread as it needs.
class IRunHost {
public:
    virtual ~IRunHost() = default;
    virtual void SetStatus(const QString &text) { (void)text; }
    virtual void ShowMessage(const QString &text) { (void)text; }
    // A line for the log window.
    virtual void LogLine(const QString &text) { (void)text; }
    // The reader time-outs of the run so far, shown as one log line.
    virtual void LogTimeOuts(int count) { (void)count; }
    // A label passed with no code the reader could read: its number, and
    // how many such labels the run has met.
    virtual void LabelWithoutCode(int label, int count)
    {
        (void)label;
        (void)count;
    }
    // The job's notes (empty: none): with a remote stop the remote notes,
    // else what the operator types.
    virtual QStringList TakeNotes(bool remoteStop, const QString &remoteNotes)
    {
        (void)remoteStop;
        return remoteNotes.trimmed().isEmpty() ? QStringList{} : remoteNotes.split(QStringLiteral("\n"));
    }
    virtual void SummaryWritten(const QString &path) { (void)path; }
    // The job's summary or notes that its folder did not take at the end:
    // the host writes them as soon as the folder takes them again.
    virtual void EndFilesKept(std::shared_ptr<TJobEndFiles> files) { (void)files; }
    // The run takes no more scans (it was stopped, failed or could not
    // start) and goes on to its end: what it still asks of the window
    // (a box, the notes) belongs to its end. Called once, before any of
    // that.
    virtual void Ending() {}
    // A failed code asks for the failure actions.
    virtual void FailureAction(const TCodeResult &result) { (void)result; }
};

// The log window's time-out line: "TimeOut count: %d" replaces a last line
// that begins with "TimeOut", else it is added.
void ShowTimeOutLine(QStringList &log, int count);
QString TimeOutLine(int count);
bool ReplacedByTimeOutLine(const QString &lastLine);

// Where the reader's scan callback puts each scan: into the core (with the
// input mode of the job), the latest whole profile kept for the gap test.
class TScanFeed {
public:
    static constexpr int kProfileSize = 2048;
    // The reader library's scan callback.
    static int ReaderScanCallback(const uint8_t *samples, int count);
    static TScanFeed &Instance();

    void SetMode(int mode) { mode_ = mode; }
    // Before each reader call: nothing of the next scan has come yet.
    void BeginScan()
    {
        completed_ = false;
        freshProfile_ = false;
        readerError_ = 0;
    }
    // The scan just taken completed a decode that reached the core's store.
    bool Completed() const { return completed_; }
    // The scan just taken was one piece of kProfileSize samples.
    bool HasFreshProfile() const { return freshProfile_; }
    const std::array<uint8_t, kProfileSize> &Profile() const { return profile_; }
    int ReaderError() const { return readerError_; }

    // The core's input mode: 1 the GS1 rules, + 2 general distribution,
    // + 4 a custom scanning environment.
    static int ModeOf(const TJobOptions &options);

private:
    int Feed(const uint8_t *samples, int count);

    int mode_ = 0;
    bool completed_ = false;
    bool freshProfile_ = false;
    int readerError_ = 0;
    std::array<uint8_t, kProfileSize> profile_{};
};

struct TRunSetup {
    QString jobName;
    QString jobFolder;  // with a trailing separator
    // The job's folder held while the job lives: its files are made in it,
    // whatever the path comes to hold (none: by the path, as tests may).
    std::shared_ptr<const qvsave::HeldFolder> folder;
    bool savingAllowed = false;  // false for the "default" job
    TJobOptions options;
    QStringList pluginNames;
    bool pluginsLoaded = false;  // run the plug-ins through the core's host
    bool linesPresent = false;
    TReaderInfo reader{};
    // A remote command started the job: the failures of its start and of
    // its run go to the log, not to message boxes (as do those of its end
    // after a remote stop), for a box would hold up the job and every later
    // command until someone at the line closed it.
    bool remoteStart = false;
};

class TActionStep;

class TRunThread : public QThread {
    Q_OBJECT
public:
    TRunThread(TRunSetup setup, IRunReader &reader, IRunHost &host);
    // Stops the run and waits for its end. The run may wait for its host's
    // answers on the host's thread: that thread destroys a running run
    // only once the host answers without waiting for itself.
    ~TRunThread() override;

    // Window side.
    void Stop(bool remoteStop = false, const QString &remoteNotes = QString());
    // remote: a remote command pauses the job, and the status and the
    // summary say so.
    void Pause(bool remote = false);
    void Continue();
    // The run has dropped the code in hand and waits for Continue.
    bool Paused() const { return paused_; }

    // Tests: at most that many CSV lines kept over a full disk.
    void SetCsvKeptLimit(int lines) { csvKeptLimit_ = lines; }
    // Tests and benchmarks: replace the duplicates database, the plug-in
    // runner and the clocks.
    void SetDuplicateStore(std::unique_ptr<IDuplicateStore> store) { duplicates_ = std::move(store); }
    void SetPluginRunner(IPluginRunner *runner) { pluginRunner_ = runner; }
    void SetTicks(std::function<int64_t()> ticks) { ticks_ = std::move(ticks); }
    // The failure actions (none: the host's FailureAction alone hears of a
    // failed code). Set before the run starts; the run owns its counter.
    void SetActionStep(TActionStep *actions) { actions_ = actions; }

    // After the run: its counters.
    int CodesEvaluated() const { return codeNumber_ - 1; }
    int Labels() const { return labelNumber_; }
    int TimeOuts() const { return timeOuts_; }
    bool Started() const { return started_; }

Q_SIGNALS:
    // One evaluated code: its number and its result row.
    void RowReady(int codeNumber, QStringList row);

protected:
    void run() override;

private:
    bool Start();
    void ProcessScan();
    // Copies the newest scan into the code's next kept slot.
    void Keep();
    void Finish(int scans);
    // The code's CSV line, or kept while the file cannot take it.
    void WriteCsvLine(const QStringList &row);
    void End();
    bool WaitWhilePaused();
    // Tells the host, once, that the run goes on to its end.
    void Leaving();
    // A failure of the run's start or end: logged, and shown too unless a
    // remote command started the job.
    void Tell(const QString &text, bool remote);
    // A failure while the run takes scans: logged, and then shown in the
    // status panel for a job a remote command started, else in a box for
    // the operator; either way the run goes on (a STOP! or Stop still ends
    // it) and never waits for the box.
    void Failure(const QString &text);
    // "Running (reader ..., job: ...)".
    QString RunningText() const;
    // What the status says while the run takes scans: that text, unless
    // the CSV file cannot be written.
    QString RunStatus() const;
    // A reader time-out, and a scan that came, for the times the line
    // sends nothing.
    void TimedOut();
    void ScanCame();
    // The name by which the job's file `fileName` is written: in the held
    // folder when there is one.
    QString WrittenAs(const QString &fileName) const;

    TRunSetup setup_;
    IRunReader &reader_;
    IRunHost &host_;
    std::unique_ptr<IDuplicateStore> duplicates_;
    // Since when the codes the run checks for duplicates go back (a start
    // empties the default database): said in the status and the summary.
    QString duplicatesSince_;
    IPluginRunner *pluginRunner_ = nullptr;
    TCorePluginRunner corePlugins_;
    std::function<int64_t()> ticks_;
    TActionStep *actions_ = nullptr;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool pause_ = false;
    bool pauseRemote_ = false;  // the pause asked for came by a remote command
    std::atomic<bool> paused_ = false;
    TTimeSpans pauses_;
    int remotePauses_ = 0;
    bool remoteStop_ = false;
    QString remoteNotes_;

    std::unique_ptr<TEvaluator> evaluator_;
    std::unique_ptr<TSegmenter> segmenter_;
    polyscan *private_ = nullptr;
    int kept_ = 0;
    int codeNumber_ = 1;
    int labelNumber_ = 1;
    int codesOnLabel_ = 0;
    // Labels that passed with no readable code, and their numbers.
    int labelsWithoutCode_ = 0;
    std::vector<std::pair<int, int>> labelsWithoutCodeRanges_;
    int timeOuts_ = 0;
    bool started_ = false;
    bool leaving_ = false;
    QString startTime_;
    QString csvPath_;
    class TJobCsv *csv_ = nullptr;
    int csvKeptLimit_ = 0;  // 0: the CSV file's own bound
    bool csvErrorShown_ = false;
    bool scanSetsFailing_ = false;  // the last scan set saved failed
    bool csvDropShown_ = false;     // lines not kept, said once per outage
    TSilences silences_;
    QString silenceStatus_;  // the status says the line sends nothing
};
