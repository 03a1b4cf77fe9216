#include "RunThread.h"

#include "Actions.h"

#include "Clock.h"
#include "JobFolders.h"
#include "JobLog.h"
#include "ReaderBindings.h"
#include "SafeSave.h"
#include "TextFormat.h"

#include <reader.h>

#include <QFile>

#include <chrono>
#include <cstring>
#include <utility>

namespace {

reader_record g_reader{};
const reader_record *DecodedCallback(scan_decode *)
{
    return &g_reader;
}
int NoteCallback(char *note)
{
    std::strncpy(note, "Inline", TESSERA_NOTE_SIZE - 1);
    return 0;
}
int AveragedCallback(int)
{
    return 0;
}
int FailedCallback(scan_decode *)
{
    return 1;
}

}  // namespace

int StartInlineCore(const char *settingsPath, const reader_record &reader)
{
    g_reader = reader;
    return tessera_init(settingsPath, DecodedCallback, NoteCallback, AveragedCallback, FailedCallback);
}

int TLibraryReader::GetScan()
{
    return reader_getscan();
}

QString TimeOutLine(int count)
{
    return QStringLiteral("TimeOut count: %1").arg(count);
}

bool ReplacedByTimeOutLine(const QString &lastLine)
{
    return lastLine.startsWith(QStringLiteral("TimeOut"));
}

void ShowTimeOutLine(QStringList &log, int count)
{
    if (!log.isEmpty() && ReplacedByTimeOutLine(log.back()))
        log.back() = TimeOutLine(count);
    else
        log += TimeOutLine(count);
}

TScanFeed &TScanFeed::Instance()
{
    static TScanFeed feed;
    return feed;
}

int TScanFeed::ModeOf(const TJobOptions &options)
{
    return (options.GenSpec ? 1 : 0) + (options.ScanningEnv == 0 ? 2 : 0) + (options.ScanningEnv == 3 ? 4 : 0);
}

int TScanFeed::ReaderScanCallback(const uint8_t *samples, int count)
{
    return Instance().Feed(samples, count);
}

int TScanFeed::Feed(const uint8_t *samples, int count)
{
    // -1 only says that nothing has come yet; the reader goes on.
    if (count == READER_SCAN_NOTHING)
        return 0;
    if (count < 0) {
        readerError_ = count;
        reader_stop();
        return 0;
    }
    if (count == kProfileSize) {
        std::memcpy(profile_.data(), samples, kProfileSize);
        freshProfile_ = true;
    } else if (count > 0) {
        freshProfile_ = false;
    }
    const int result = tessera_inch(samples, count, 0, mode_);
    if (count == 0)
        completed_ = result == 0;
    return result;
}

TRunThread::TRunThread(TRunSetup setup, IRunReader &reader, IRunHost &host)
    : setup_(std::move(setup)), reader_(reader), host_(host)
{
    ticks_ = [] { return static_cast<int64_t>(std::chrono::steady_clock::now().time_since_epoch().count()); };
}

TRunThread::~TRunThread()
{
    Stop();
    wait();
    tessera_freepolyscan(private_);
    delete csv_;
}

void TRunThread::Stop(bool remoteStop, const QString &remoteNotes)
{
    std::lock_guard lock(mutex_);
    if (!stop_) {
        remoteStop_ = remoteStop;
        remoteNotes_ = remoteNotes;
    }
    stop_ = true;
    pause_ = false;
    changed_.notify_all();
}

void TRunThread::Pause(bool remote)
{
    std::lock_guard lock(mutex_);
    pause_ = true;
    pauseRemote_ = remote;
}

void TRunThread::Continue()
{
    std::lock_guard lock(mutex_);
    pause_ = false;
    changed_.notify_all();
}

bool TRunThread::WaitWhilePaused()
{
    std::unique_lock lock(mutex_);
    if (stop_)
        return false;
    if (!pause_)
        return true;
    const bool remote = pauseRemote_;
    lock.unlock();
    // A pause drops the scans collected for the current code.
    segmenter_->DropCode();
    kept_ = 0;
    tessera_clear();
    tessera_scanupto(1);
    // A pause is no silence of the line: one that lasted until the pause
    // ends there, and the time without scans counts anew after it.
    ScanCame();
    // No code is verified meanwhile: the status says so (and who paused),
    // and the summary counts the time.
    const QDateTime from = Now();
    const QString since = from.toString(QStringLiteral("hh:mm:ss"));
    host_.SetStatus(remote ? QStringLiteral("Paused (by a remote command since %1)").arg(since)
                           : QStringLiteral("Paused (since %1)").arg(since));
    lock.lock();
    paused_ = true;
    changed_.wait(lock, [this] { return stop_ || !pause_; });
    paused_ = false;
    const bool stopped = stop_;
    lock.unlock();
    const QDateTime to = Now();
    pauses_.Add(from, to);
    if (remote)
        ++remotePauses_;
    silences_.Restart(to);
    if (!stopped)
        host_.SetStatus(RunStatus());
    lock.lock();
    return !stop_;
}

QString TRunThread::RunningText() const
{
    const QString since =
        duplicatesSince_.isEmpty() ? QString() : QStringLiteral("; duplicates checked since ") + duplicatesSince_;
    return QStringLiteral("Running (reader %1, job: %2%3)")
        .arg(Hex4(setup_.reader.SerialNumber), setup_.jobName, since);
}

QString TRunThread::RunStatus() const
{
    if (csv_ && csv_->Kept() > 0)
        return QStringLiteral("Could not write to %1: %2").arg(csvPath_, csv_->ErrorText());
    return RunningText();
}

void TRunThread::TimedOut()
{
    // A reader may time out many times a second: the status changes with
    // the text.
    const QString text = silences_.TimedOut(Now(), RunningText());
    if (text.isEmpty() || text == silenceStatus_)
        return;
    silenceStatus_ = text;
    host_.SetStatus(text);
}

void TRunThread::ScanCame()
{
    const QString ended = silences_.Ended(Now());
    if (!ended.isEmpty())
        host_.LogLine(ended);
    if (std::exchange(silenceStatus_, QString()).isEmpty())
        return;
    // The status said the line sent nothing: it says what holds now.
    if (scanSetsFailing_ && csv_->Kept() == 0)
        host_.SetStatus(ended);
    else
        host_.SetStatus(RunStatus());
}

QString TRunThread::WrittenAs(const QString &fileName) const
{
    return WrittenIn(setup_.folder, setup_.jobFolder) + fileName;
}

void TRunThread::Leaving()
{
    if (!std::exchange(leaving_, true))
        host_.Ending();
}

void TRunThread::Tell(const QString &text, bool remote)
{
    // Logged either way: a box that comes while another is up is only said
    // in the status panel.
    host_.LogLine(text);
    if (!remote)
        host_.ShowMessage(text);
}

void TRunThread::Failure(const QString &text)
{
    host_.LogLine(text);
    if (setup_.remoteStart)
        host_.SetStatus(text);
    else
        host_.ShowMessage(text);
}

bool TRunThread::Start()
{
    const TJobOptions &o = setup_.options;
    if (!o.Duplicate && !duplicates_) {
        host_.SetStatus(QStringLiteral("Initializing database..."));
        try {
            auto store = std::make_unique<TDuplicateStore>(o.DBFileName, o.DefDB, SummaryStamp(Now()));
            if (store->SharedWithRunningJob())
                host_.LogLine(QStringLiteral("The duplicates database %1 is not emptied: another running job uses it")
                                  .arg(o.DBFileName));
            duplicates_ = std::move(store);
        } catch (const TDuplicateError &e) {
            // Without its database the job would check no code for
            // duplicates: it does not start. SQLite's own text names
            // neither the file nor the job ("database or disk is full").
            QString why = QString::fromStdString(e.what());
            if (!why.contains(o.DBFileName))
                why = QStringLiteral("the duplicates database \"%1\": %2").arg(o.DBFileName, why);
            const QString text = QStringLiteral("Job '%1' not started: %2").arg(setup_.jobName, why);
            Leaving();
            host_.SetStatus(text);
            Tell(text, setup_.remoteStart);
            return false;
        }
    }
    // The "default" job runs again and again in one folder: the earlier
    // run's CSV file, summary and notes are kept under names of their own
    // before this run makes its files. A run that cannot keep them does not
    // start: it would replace them.
    if (IsDefaultJobName(setup_.jobName)) {
        QString keptAs;
        const QString why = KeepEarlierRun(WrittenAs(QString()), setup_.jobName, &keptAs);
        if (!why.isEmpty()) {
            Leaving();
            const QString text =
                QStringLiteral("Job '%1' not started: the earlier run's files are kept: %2").arg(setup_.jobName, why);
            host_.SetStatus(text);
            Tell(text, setup_.remoteStart);
            return false;
        }
        if (!keptAs.isEmpty())
            host_.LogLine(QStringLiteral("The earlier run of job '%1' is kept as %2 (.csv, .html, .txt)")
                              .arg(setup_.jobName, setup_.jobFolder + keptAs));
    }
    if (!o.Duplicate && duplicates_)
        duplicatesSince_ = duplicates_->CheckedSince();
    csv_ = new TJobCsv;
    if (csvKeptLimit_ > 0)
        csv_->SetKeptLimit(csvKeptLimit_);
    const QString base = setup_.jobFolder + setup_.jobName;
    csvPath_ = base + QStringLiteral(".csv");
    if (!csv_->Open(WrittenAs(setup_.jobName + QStringLiteral(".csv")), CsvHeader(setup_.pluginNames))) {
        Leaving();
        // The file and the reason (a full disk, a folder that refuses
        // files): the status bar is all a remote START! leaves in sight.
        const QString why = QStringLiteral(" (%1: %2)").arg(csvPath_, csv_->ErrorText());
        host_.SetStatus(QStringLiteral("Error: Initialising file saving!") + why);
        const QString text = QStringLiteral("Could not access .csv file!");
        host_.LogLine(text + why);
        if (!setup_.remoteStart)
            host_.ShowMessage(text);
        return false;
    }
    host_.SetStatus(RunningText());

    tessera_clear();
    tessera_scanupto(1);
    // A core left frozen (by a scan of an earlier run, or since its start)
    // would drop the first scan of this one.
    tessera_thaw();
    TScanFeed::Instance().SetMode(TScanFeed::ModeOf(o));
    private_ = tessera_newpolyscan(51);
    if (!private_) {
        Leaving();
        Tell(QStringLiteral("Out of memory"), setup_.remoteStart);
        return false;
    }
    if (private_->reader)
        *private_->reader = setup_.reader;

    TEvaluationSetup es;
    es.options = o;
    es.pluginNames = setup_.pluginNames;
    es.plugins = pluginRunner_ ? pluginRunner_ : (setup_.pluginsLoaded ? &corePlugins_ : nullptr);
    es.duplicates = duplicates_.get();
    es.jobFolder = setup_.jobFolder;
    es.writtenIn = WrittenAs(QString());
    es.savingAllowed = setup_.savingAllowed;
    es.linesPresent = setup_.linesPresent;
    es.readerSerial = setup_.reader.SerialNumber;
    es.wavelength = setup_.reader.Wavelength;
    evaluator_ = std::make_unique<TEvaluator>(std::move(es));
    segmenter_ = std::make_unique<TSegmenter>(o.EdgeDiscard, o.MaxMismatch, o.MinScanAverage);
    const QDateTime start = Now();
    startTime_ = SummaryStamp(start);
    silences_.Restart(start);
    if (actions_)
        actions_->BeginRun(o);
    started_ = true;
    return true;
}

void TRunThread::run()
{
    // Scans come at the reader's pace: the run must never fall behind them.
    if (QThread::currentThread() == this)
        setPriority(QThread::HighestPriority);
    if (!Start())
        return;
    while (true) {
        // A prompt answered since the last scan puts the lines back.
        if (actions_)
            actions_->Poll();
        if (!WaitWhilePaused())
            break;
        TScanFeed::Instance().BeginScan();
        const int result = reader_.GetScan();
        if (result == READER_TIMEOUT) {
            host_.LogTimeOuts(++timeOuts_);
            TimedOut();
            continue;
        }
        if (result != 0) {
            Leaving();
            // The codes that pass from now on are not verified: the job's
            // failure action stops the line, as a failed code would.
            if (actions_)
                actions_->RunFailed();
            Failure(QStringLiteral("Scan failure (%1)").arg(result));
            break;
        }
        ScanCame();
        ProcessScan();
    }
    Leaving();
    End();
}

void TRunThread::ProcessScan()
{
    TScanFeed &feed = TScanFeed::Instance();
    polyscan *core = tessera_data();
    tessera_thaw();
    // Only a scan that completed a decode just now is in slot 0: an older
    // scan may still lie there when this one decoded nothing.
    const bool inStore = feed.Completed() && core && core->count > 0;
    TScanFacts facts;
    if (inStore) {
        const scan_decode *decode = core->slots[0].decode;
        facts.decoded = decode && decode->symbology != NOSYMB && !(decode->errors & DECODE_ERR_DECODE_FAILED);
        if (facts.decoded) {
            facts.symbology = decode->symbology;
            if (decode->chars.values && decode->chars.length > 0)
                facts.values.assign(decode->chars.values, decode->chars.values + decode->chars.length);
        }
    }
    // The gap is judged on the profile of this very scan.
    const TJobOptions &o = setup_.options;
    facts.gap = feed.HasFreshProfile() && LooksAtGap(GapStatistics(feed.Profile(), o.TrLeft, o.TrRight), o);

    const TSegmentStep step = segmenter_->Next(facts);
    if (step.finishOver > 0)
        Finish(step.finishOver);
    if (step.labelEnd) {
        // Labels count from the first code on (the first label end may be
        // of a label the run began in the middle of).
        if (codeNumber_ > 1) {
            if (codesOnLabel_ == 0) {
                // A label with no code the reader could read: it passes no
                // check, and says so (before, nothing counted it, and the
                // summary gave the codes read as all passed).
                if (labelsWithoutCode_++ == 0)
                    host_.LogLine(
                        QStringLiteral("Label %1 passed without a readable code (the summary counts such labels)")
                            .arg(labelNumber_));
                AddCode(labelsWithoutCodeRanges_, labelNumber_);
                host_.LabelWithoutCode(labelNumber_, labelsWithoutCode_);
            }
            ++labelNumber_;
        }
        evaluator_->LabelEnded(codesOnLabel_);
        codesOnLabel_ = 0;
    }
    // Slot 0 begins a code's kept scans, whether or not this scan reached
    // the store: nothing of an earlier code may stay in the code's store.
    if (step.keepAt == 0)
        kept_ = 0;
    if (step.keepAt >= 0 && inStore)
        Keep();
    tessera_clear();
}

void TRunThread::Keep()
{
    polyscan *core = tessera_data();
    if (kept_ >= private_->capacity - 1)
        return;
    if (tessera_copyscaninfo(&private_->slots[kept_], &core->slots[0]) == 0)
        return;
    if (kept_ == 0) {
        private_->views[0].aperture = core->views[0].aperture;
        private_->time = core->time;
        if (private_->note && core->note)
            std::strncpy(private_->note, core->note, TESSERA_NOTE_SIZE - 1);
    }
    ++kept_;
}

void TRunThread::Finish(int scans)
{
    // Scans that never reached the core's store (undecoded ones it did not
    // keep) hold no slot: the code is finished over the kept ones.
    const int n = std::min(scans, kept_);
    kept_ = 0;
    if (n < 1)
        return;
    private_->count = static_cast<uint16_t>(n);
    private_->limit = static_cast<uint16_t>(n);
    if (tessera_average(private_) < 0)
        return;
    ++codesOnLabel_;
    TCodeResult result = evaluator_->Evaluate(private_, codeNumber_, labelNumber_, codesOnLabel_, Now(), ticks_());
    if (!result.alert.isEmpty())
        Failure(result.alert);
    if (!result.notice.isEmpty()) {
        host_.LogLine(result.notice);
        host_.SetStatus(result.notice);
    }
    if (result.saveFailed)
        scanSetsFailing_ = true;
    if (result.savedAgain) {
        scanSetsFailing_ = false;
        host_.LogLine(QStringLiteral("Scan sets are saved again in %1").arg(setup_.jobFolder));
        // The failure shown is over: the status says the job runs, unless
        // its CSV file still fails.
        if (csv_->Kept() == 0)
            host_.SetStatus(RunningText());
    }
    Q_EMIT RowReady(codeNumber_, result.row);
    if (result.hardwarePending || result.softwarePending) {
        if (actions_ && actions_->AfterCode(result.hardwarePending, result.softwarePending))
            evaluator_->ClearTiming();
        host_.FailureAction(result);
    }
    WriteCsvLine(result.row);
    ++codeNumber_;
}

void TRunThread::WriteCsvLine(const QStringList &row)
{
    const int keptBefore = csv_->Kept();
    const int firstKept = csv_->FirstKeptCode();
    const int droppedBefore = csv_->Dropped();
    const bool appended = csv_->Append(codeNumber_, row);
    // The job's file taken from its name (removed, or another put in its
    // place) is named as such: its rows are no longer where the job wrote
    // them.
    for (const QString &notice : csv_->TakeLostNotices())
        Failure(csvPath_ + u' ' + notice);
    if (appended) {
        if (keptBefore > 0) {
            // Said once per outage: a disk that fills again is said again.
            csvErrorShown_ = false;
            csvDropShown_ = false;
            host_.LogLine(QStringLiteral("The %1 rows kept from code %2 on are written to %3")
                              .arg(keptBefore + 1)
                              .arg(firstKept)
                              .arg(csvPath_));
            if (!scanSetsFailing_)
                host_.SetStatus(RunningText());
        }
        return;
    }
    if (!csvErrorShown_) {
        csvErrorShown_ = true;
        Failure(QStringLiteral("Could not write to %1: %2").arg(csvPath_, csv_->ErrorText()));
    }
    if (csv_->Dropped() > droppedBefore && !std::exchange(csvDropShown_, true))
        host_.LogLine(QStringLiteral("%1 will lack the rows from code %2 on: at most %3 rows are kept while it "
                                     "cannot be written")
                          .arg(csvPath_)
                          .arg(codeNumber_)
                          .arg(csv_->Kept()));
}

void TRunThread::End()
{
    if (actions_)
        actions_->EndRun();
    const QDateTime end = Now();
    const QString endTime = SummaryStamp(end);
    // A silence that lasted to the end counts up to it.
    if (const QString ended = silences_.Ended(end); !ended.isEmpty())
        host_.LogLine(ended);
    if (codesOnLabel_ == 0)
        --labelNumber_;
    QStringList notes;
    bool remote = false;
    {
        QString remoteNotes;
        {
            std::lock_guard lock(mutex_);
            remote = remoteStop_;
            remoteNotes = remoteNotes_;
            // A job a remote command started that ended by itself (a
            // reader failure) has no one at the window to ask: it ends
            // without notes, as after a bare STOP!, and its end's failures
            // go to the log.
            if (!stop_ && setup_.remoteStart)
                remote = true;
        }
        notes = host_.TakeNotes(remote, remoteNotes);
    }
    host_.SetStatus(
        QStringLiteral("Stopped (reader %1, job: %2)").arg(Hex4(setup_.reader.SerialNumber), setup_.jobName));
    // The rows kept over a full disk have one more chance; those the file
    // still cannot take are named in the summary and the notes, so that the
    // file's gap is not taken for codes that never came.
    csv_->Flush();
    for (const QString &notice : csv_->TakeLostNotices())
        host_.LogLine(csvPath_ + u' ' + notice);
    const int missing = csv_->Missing();
    const std::vector<std::pair<int, int>> missingCodes = csv_->MissingCodes();
    if (missing > 0) {
        const QString text = QStringLiteral("Rows missing from %1: %2 (%3)")
                                 .arg(csvPath_.mid(csvPath_.lastIndexOf(u'/') + 1),
                                      MissingRowsText(missing, missingCodes), csv_->MissingReason());
        notes += text;
        host_.LogLine(text);
    }
    csv_->Close();

    TJobSummary s;
    // Named as the missing rows are: the codes that failed for a database
    // that could not tell whether they came before.
    s.uncheckedCodes = evaluator_->UncheckedCodes();
    s.uncheckedRanges = evaluator_->UncheckedRanges();
    s.uncheckedReason = evaluator_->UncheckedReason();
    if (s.uncheckedCodes > 0) {
        const QString text = QStringLiteral("Codes not checked for duplicates: ") + UncheckedCodesText(s);
        notes += text;
        host_.LogLine(text);
    }
    s.jobName = setup_.jobName;
    s.labels = labelNumber_;
    s.codes = codeNumber_ - 1;
    s.passed = evaluator_->Passed();
    s.failed = evaluator_->Failed();
    s.startTime = startTime_;
    s.endTime = endTime;
    s.notes = notes;
    s.missingRows = missing;
    s.missingCodes = missingCodes;
    silences_.Into(s);
    s.pauses = pauses_;
    s.remotePauses = remotePauses_;
    s.duplicatesSince = duplicatesSince_;
    s.labelsWithoutCode = labelsWithoutCode_;
    s.labelsWithoutCodeRanges = labelsWithoutCodeRanges_;
    auto files = std::make_shared<TJobEndFiles>(setup_.jobFolder + setup_.jobName, s, setup_.folder);
    const QStringList failures = files->Write();
    if (files->SummaryWritten())
        host_.SummaryWritten(files->SummaryPath());
    if (!failures.isEmpty()) {
        // The failure stays in sight, and what the folder did not take is
        // written as soon as it takes files again.
        host_.SetStatus(failures.join(QStringLiteral("; ")));
        host_.EndFilesKept(files);
    }
    for (const QString &failure : failures)
        Tell(failure, remote);
    duplicates_.reset();
}
