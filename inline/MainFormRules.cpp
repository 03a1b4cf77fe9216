#include "MainFormRules.h"

#include "AppFolders.h"
#include "Clock.h"
#include "DecodeSettingsFile.h"
#include "DuplicateStore.h"
#include "IniFiles.h"
#include "JobFolders.h"
#include "JobLog.h"
#include "ReaderBindings.h"
#include "ReaderSession.h"
#include "SafeSave.h"
#include "SettingsTrust.h"
#include "TextFormat.h"
#include "VerifierIniKeys.h"

#include <kestrel.h>
#include <qmx_library.h>
#include <reader.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

QString MoveOldJobsFolder(const QString &documents)
{
    const QString old = documents + QStringLiteral("Online Jobs");
    const QString current = documents + QStringLiteral("Inline Jobs");
    if (QFileInfo(old).isDir() && !QFileInfo::exists(current) && !QDir().rename(old, current))
        return old + u'/';
    return current + u'/';
}

TRunwatchFolders RunwatchFolders(QString *jobRoot)
{
    TRunwatchFolders f;
    f.user = UserSettingsFolder();
    f.common = CommonSettingsFolder();
    f.documents = WithSeparator(GetSpecialFolderPath(CSIDL_PERSONAL));
    f.program = ProgramFolder();
    const QString root = MoveOldJobsFolder(f.documents);
    if (jobRoot)
        *jobRoot = root;
    return f;
}

bool JobNameAllowed(const QString &name)
{
    for (const QChar c : name) {
        if (QLatin1String(kForbiddenNameCharacters).contains(c))
            return false;
    }
    return true;
}

QString JobNameRefusal(const QString &name)
{
    // Not the job's own folder: the folder of that name is the job root or
    // the one above it.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\"%1\" names %2, not a folder of the job's own")
            .arg(name, name.size() == 1 ? QStringLiteral("the job root itself")
                                        : QStringLiteral("the folder above the job root"));
    if (!JobNameAllowed(name))
        return QStringLiteral("it holds one of the characters \\ / : * ? \" < > |");
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("it holds a control character");
    }
    // The job's longest file name is its summary's: it must fit in a file
    // name on disk (the save routine's temporary names are cut to fit).
    const qsizetype bytes = QFile::encodeName(name).size();
    const qsizetype around = QByteArrayLiteral(".html").size();
    if (bytes + around > NAME_MAX)
        return QStringLiteral("it is %1 bytes long on disk, more than %2").arg(bytes).arg(NAME_MAX - around);
    return {};
}

QString RemoteJobNameRefusal(const QString &name)
{
    const QString why = JobNameRefusal(name);
    return why.isEmpty() ? why : QStringLiteral("Remote job name refused: ") + why;
}

QString MakeFolder(const QString &folder)
{
    const qvsave::Result made = MakeFolderPath(folder);
    return made ? QString() : ReasonText(made);
}

QString FolderWriteFailure(const QString &folder)
{
    if (const QString why = MakeFolder(folder); !why.isEmpty())
        return why;
    // A folder that exists may still refuse new files (its mode, a
    // read-only file system): a file made and taken away again tells.
    QByteArray probe = QFile::encodeName(WithSeparator(folder) + QStringLiteral(".runwatch-XXXXXX"));
    const int fd = mkstemp(probe.data());
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    ::unlink(probe.constData());
    return {};
}

QString AutomaticJobName(const QDateTime &now, const QString &jobRoot)
{
    const QString base = now.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
    QString name = base;
    for (int i = 1; QFileInfo::exists(jobRoot + name); ++i)
        name = QStringLiteral("%1_%2").arg(base).arg(i);
    return name;
}

QString RaiseProcessPriority()
{
    // A nice value belongs to a thread: each thread of the process is
    // raised, so that those the libraries started run as high as the
    // window's and the run's.
    QString failure;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (ids.isEmpty())
        failure = QStringLiteral("the threads of the process cannot be listed");
    for (const QString &id : ids) {
        const auto tid = static_cast<id_t>(id.toUInt());
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, tid);
        if (errno == 0 && nice <= kHighPriorityNice)
            continue;
        if (setpriority(PRIO_PROCESS, tid, kHighPriorityNice) != 0 && errno != ESRCH && failure.isEmpty())
            failure = QString::fromLocal8Bit(std::strerror(errno));
    }
    return failure.isEmpty() ? QString() : QStringLiteral("Could not set process priority! (%1)").arg(failure);
}

// What the run thread asks of the window, carried to the window's thread.
// Only the notes at the run's end wait for their answer; a box never holds
// the run, which goes on verifying the codes that pass the reader while it
// is up. The window never waits for the run thread, so they cannot meet in
// a deadlock. Once the presenter is being destroyed no dialog is shown any
// more.
class TRunwatch::THost : public IRunHost {
public:
    explicit THost(TRunwatch &w) : w_(w) {}
    std::atomic<bool> closing = false;

    void SetStatus(const QString &text) override
    {
        QMetaObject::invokeMethod(
            &w_, [this, text] { w_.SetStatus(text); }, Qt::QueuedConnection);
    }
    void ShowMessage(const QString &text) override
    {
        QMetaObject::invokeMethod(
            &w_,
            [this, text] {
                if (!closing)
                    w_.ShowRunFailure(text);
            },
            Qt::QueuedConnection);
    }
    void LogLine(const QString &text) override
    {
        QMetaObject::invokeMethod(
            &w_, [this, text] { w_.AddLog(text); }, Qt::QueuedConnection);
    }
    void LabelWithoutCode(int label, int count) override
    {
        QMetaObject::invokeMethod(
            &w_,
            [this, label, count] {
                w_.labelsWithoutCode_ = count;
                w_.lastLabelWithoutCode_ = label;
                w_.view_.Changed();
            },
            Qt::QueuedConnection);
    }
    void LogTimeOuts(int count) override
    {
        QMetaObject::invokeMethod(
            &w_,
            [this, count] {
                if (ReplacedByTimeOutLine(w_.log_.Last()))
                    w_.log_.ReplaceLast(TimeOutLine(count));
                else
                    w_.log_.Append(TimeOutLine(count));
            },
            Qt::QueuedConnection);
    }
    QStringList TakeNotes(bool remoteStop, const QString &remoteNotes) override
    {
        QStringList notes;
        if (remoteStop || closing) {
            notes = IRunHost::TakeNotes(true, remoteStop ? remoteNotes : QString());
        } else {
            std::optional<QString> typed;
            QMetaObject::invokeMethod(
                &w_,
                [this, &typed] {
                    if (!closing)
                        typed = w_.view_.AskNotes();
                },
                Qt::BlockingQueuedConnection);
            if (typed && !typed->trimmed().isEmpty())
                notes = typed->split(u'\n');
        }
        // Also when the signal closed the notes dialog the operator had
        // before them.
        std::lock_guard lock(endedByMutex_);
        if (!endedBy_.isEmpty())
            notes += QStringLiteral("Ended by signal ") + endedBy_;
        return notes;
    }
    // The job ends unasked (see TRunwatch::EndUnasked).
    void EndUnasked(const QString &cause)
    {
        {
            std::lock_guard lock(endedByMutex_);
            endedBy_ = cause;
        }
        closing = true;
    }
    void Ending() override
    {
        QMetaObject::invokeMethod(
            &w_, [this] { w_.RunEnding(); }, Qt::QueuedConnection);
    }
    void EndFilesKept(std::shared_ptr<TJobEndFiles> files) override
    {
        QMetaObject::invokeMethod(
            &w_, [this, files] { w_.KeepEndFiles(files); }, Qt::QueuedConnection);
    }
    void SummaryWritten(const QString &path) override
    {
        QMetaObject::invokeMethod(
            &w_,
            [this, path] {
                w_.summaryPath_ = path;
                w_.view_.Changed();
            },
            Qt::QueuedConnection);
    }

private:
    TRunwatch &w_;
    std::mutex endedByMutex_;
    QString endedBy_;
};

TRunwatch::TRunwatch(TRunwatchFolders folders, QString jobRoot, const QString &settingsPath, IRunwatchView &view,
                     TRunwatchActions actions, QObject *parent)
    : QObject(parent), folders_(std::move(folders)), jobRoot_(std::move(jobRoot)), settingsPath_(settingsPath),
      view_(view), actions_(actions), host_(std::make_unique<THost>(*this)), now_([] { return Now(); }),
      raisePriority_(RaiseProcessPriority)
{
    // The job folder and the database are taken from the bytes judged.
    const TIniFile ini = TIniFile::ReadOnce(settingsPath_);
    QString warning;
    QStringList names;
    options_ = ReadJobOptions(ini, jobRoot_, names, &warning);
    serverAddressText_ = ini.ReadString(QLatin1String(kJobOptionsSection), QLatin1String(kServerAddressKey),
                                        QLatin1String(kDefaultServerAddress));
    // A shared folder that lets any operator delete or replace the others'
    // files there is said once in a run, as a settings refusal is.
    ReportSharedFolderUnprotected(folders_.common, [&warning](const QString &text) {
        warning = warning.isEmpty() ? text : warning + u'\n' + text;
    });
    // Said again in each start-up's log, which begins anew.
    if (!warning.isEmpty())
        settingsWarnings_ = warning.split(u'\n');
    for (const QString &line : std::as_const(settingsWarnings_))
        AddLog(line);
    // Said at the first activation, when the window can show it.
    pluginRefusal_ = TakePluginNames(names);
    // The duplicates database is opened once as a test; the operator hears
    // of a failure at the first activation.
    try {
        TDuplicateStore test(options_.DBFileName, options_.DefDB);
    } catch (const TDuplicateError &e) {
        databaseFailed_ = true;
        AddLog(QString::fromStdString(e.what()));
        // The default database lies in the job root: a job root that runs
        // no job is said as such (with how to set it up), and one where no
        // file can be made would keep no job's files either; an import would
        // not help.
        const QString refused = options_.DefDB ? JobRootRefusal(options_.JobPath) : QString();
        const QString why = options_.DefDB && refused.isEmpty() ? FolderWriteFailure(options_.JobPath) : QString();
        if (!refused.isEmpty())
            databaseFailure_ = refused;
        else if (!why.isEmpty())
            databaseFailure_ = QStringLiteral("The job folder %1 cannot be written: %2.\n\rChoose another job folder "
                                              "in the setup dialog.")
                                   .arg(options_.JobPath, why);
        else if (e.NotADatabase())
            // Only a file that is no database may be one of the old format.
            databaseFailure_ = QStringLiteral("Failed to open the duplicates database, use the setup dialog\n\r"
                                              "to import from the old format.");
        else
            // A refusal of another's file or folder says what to do itself.
            databaseFailure_ =
                QStringLiteral("Failed to open the duplicates database \"%1\": %2").arg(options_.DBFileName, e.Reason())
                + (e.Refused() ? QString()
                               : QStringLiteral(".\n\rChoose another job folder or duplicates "
                                                "database in the setup dialog."));
    }
    endRetry_.setInterval(kEndFilesRetryMs);
    connect(&endRetry_, &QTimer::timeout, this, [this] { WriteKeptEndFiles(false); });
    connect(&server_, &RemoteCommandServer::LogLine, this, &TRunwatch::AddLog);
    connect(&serverRetry_, &QTimer::timeout, this, &TRunwatch::ListenAgain);
    connect(&server_, &RemoteCommandServer::CommandReceived, this, &TRunwatch::RemoteCommand, Qt::QueuedConnection);
}

TRunwatch::~TRunwatch()
{
    serverRetry_.stop();
    server_.Close();
    if (thread_) {
        host_->closing = true;
        thread_->Stop();
        // The thread may be waiting for an answer of this thread.
        while (!thread_->wait(20))
            QCoreApplication::processEvents();
        thread_.reset();
        actionStep_.reset();
        jobLock_.reset();
    }
    if (readerPresent_)
        reader_stop();
}

TRunwatch::TActions TRunwatch::Actions() const
{
    TActions a;
    if (Running()) {
        a.stop = a.pause = a.unpause = !stopping_;
        a.pause = a.pause && !paused_;
        a.unpause = a.unpause && paused_;
        a.pauseShowsContinue = paused_;
    } else {
        a.go = readerPresent_;
        a.advancedSetup = readerPresent_;
        a.detect = a.setup = true;
        a.summary = !summaryPath_.isEmpty();
    }
    return a;
}

QStringList TRunwatch::Header() const
{
    QStringList h = {QStringLiteral("No."),       QStringLiteral("Label No."),     QStringLiteral("Message"),
                     QStringLiteral("Symbology"), QStringLiteral("No. of Scans"),  QStringLiteral("Overall Grade"),
                     QStringLiteral("Gain (%)"),  QStringLiteral("Tolerance (%)"), QStringLiteral("Info")};
    h += pluginNames_;
    h += QStringLiteral("Filename");
    return h;
}

QString TRunwatch::TotalText() const
{
    return Format(QStringLiteral("Total scans: %d"), {totalScans_});
}

QString TRunwatch::FailedText() const
{
    const QString failed = Format(QStringLiteral("Failed scans: %d"), {failedRows_});
    // A label that passed with no code the reader could read is no row of
    // the grid (it has no code): counted beside the failed ones.
    if (labelsWithoutCode_ <= 0)
        return failed;
    return failed
           + QStringLiteral("; labels without a readable code: %1 (the last: label %2)")
                 .arg(labelsWithoutCode_)
                 .arg(lastLabelWithoutCode_);
}

bool TRunwatch::RowFailed(int gridRow) const
{
    if (gridRow < 1 || gridRow > static_cast<int>(rows_.size()))
        return false;
    const QStringList &row = rows_[static_cast<size_t>(gridRow - 1)];
    return row.size() > 8 && row[8].startsWith(QStringLiteral("Fail"));
}

QColor TRunwatch::RowColour(int gridRow) const
{
    if (RowFailed(gridRow))
        return QColor(255, 112, 112);
    // By the code: a row keeps its colour when older rows leave the grid.
    return (gridRow + firstCode_ - 1) % 2 ? QColor(238, 255, 240) : QColor(221, 255, 221);
}

void TRunwatch::SetStatus(const QString &text)
{
    status_ = text;
    view_.Changed();
}

void TRunwatch::AddLog(const QString &text)
{
    log_.Append(text);
}

QString TRunwatch::ReaderReadyText() const
{
    return QStringLiteral("Ready (reader %1)").arg(Hex4(reader_.SerialNumber));
}

void TRunwatch::ResetGrid()
{
    rows_.assign(1, QStringList());
    firstCode_ = 1;
    selectedRow_ = 1;
    jobFolder_.clear();
    summaryPath_.clear();
    if (readerPresent_)
        status_ = ReaderReadyText();
    failedRows_ = 0;
    labelsWithoutCode_ = 0;
    lastLabelWithoutCode_ = 0;
    totalScans_ = 0;
    view_.Changed();
}

void TRunwatch::Activate()
{
    if (activated_)
        return;
    activated_ = true;
    // Before the interfaces start, so that their threads and every run's
    // start at the raised priority. Refused (an ordinary user may not
    // raise it), the program runs on at the priority it has; the log,
    // which the start-up begins anew, says so once.
    const QString priority = raisePriority_ ? raisePriority_() : QString();
    ResetGrid();
    InterfaceStartup();
    if (!priority.isEmpty())
        AddLog(priority);
    SummariseInterruptedJobs();
    if (!pluginRefusal_.log.isEmpty())
        AddLog(pluginRefusal_.log);
    StartRemoteServer();
    remote_.clear();
    if (!pluginRefusal_.message.isEmpty())
        view_.ShowMessage(pluginRefusal_.message, IRunwatchView::Box::Error);
    if (databaseFailed_)
        view_.ShowMessage(databaseFailure_, IRunwatchView::Box::Error);
}

void TRunwatch::SummariseInterruptedJobs()
{
    const QString root = options_.JobPath;
    qvsave::HeldFolder jobRoot;
    if (root.isEmpty() || !QFileInfo::exists(root) || !HoldJobRoot(root, jobRoot).isEmpty())
        return;
    const QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    for (const QString &name : names) {
        const QString folder = root + name + u'/';
        struct stat st {};
        if (::lstat(QFile::encodeName(folder + QLatin1String(kJobLockFile)).constData(), &st) != 0
            || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        auto held = std::make_shared<qvsave::HeldFolder>();
        if (!HoldJobFolder(jobRoot, name, *held).isEmpty())
            continue;
        // Held by a running job (this computer's other Runwatch, or one on
        // another station): that job is not over. Taken, it goes with the
        // lock.
        TFileLock lock;
        if (lock.Take(QString::fromStdString(held->Name(kJobLockFile)), TFileLock::Mode::Exclusive, true)
            != TFileLock::Outcome::Taken)
            continue;
        const QString csvName =
            QString::fromStdString(held->Name(QFile::encodeName(name + QStringLiteral(".csv")).toStdString()));
        struct stat csv {};
        struct stat html {};
        if (::stat(QFile::encodeName(csvName).constData(), &csv) != 0 || !S_ISREG(csv.st_mode))
            continue;
        const QString htmlName =
            QString::fromStdString(held->Name(QFile::encodeName(name + QStringLiteral(".html")).toStdString()));
        if (::stat(QFile::encodeName(htmlName).constData(), &html) == 0 && html.st_mtime >= csv.st_mtime)
            continue;
        TJobSummary summary;
        if (!SummaryFromCsv(name, QFile::encodeName(csvName).toStdString(),
                            SummaryStamp(QDateTime::fromSecsSinceEpoch(csv.st_mtime)), SummaryStamp(now_()), summary))
            continue;
        TJobEndFiles files(folder + name, summary, held);
        const QStringList failures = files.Write();
        const QString text =
            failures.isEmpty()
                ? QStringLiteral(
                      "Job '%1' ended without its end (a power cut?): its summary is made from its CSV file: %2")
                      .arg(name, files.SummaryPath())
                : QStringLiteral("Job '%1' ended without its end (a power cut?): %2")
                      .arg(name, failures.join(QStringLiteral("; ")));
        AddLog(text);
    }
}

void TRunwatch::StartRemoteServer()
{
    const TListenAddress listen = ListenAddress(serverAddressText_, hostLookup_);
    const int port = options_.ServerPortNo;
    serverRetry_.stop();
    serverNotice_.clear();
    // Without the listener the program runs on without remote commands; the
    // log says why, and the status panel says so until it listens.
    if (listen.address.isNull()) {
        AddLog(QStringLiteral("Remote command server not listening: %1").arg(listen.error));
        ServerNotListening(listen.error, false);
        return;
    }
    const bool portValid = port >= 0 && port <= 65535;
    if (portValid && server_.Start(listen.address, static_cast<quint16>(port)))
        return;
    const QString why = portValid ? server_.ErrorText() : QStringLiteral("no such port");
    AddLog(QStringLiteral("Remote command server not listening on %1 port %2 (%3)")
               .arg(listen.address.toString())
               .arg(port)
               .arg(why));
    if (!portValid) {
        ServerNotListening(why, false);
        return;
    }
    // The port may be free again soon: the default one lies in the range
    // the system hands out for outgoing connections, any of which may hold
    // it for a while.
    serverAddress_ = listen.address;
    serverPort_ = static_cast<quint16>(port);
    ServerNotListening(why, true);
    serverRetry_.start(serverRetryMs_);
}

void TRunwatch::ListenAgain()
{
    if (server_.Start(serverAddress_, serverPort_)) {
        serverRetry_.stop();
        serverNotice_.clear();
        AddLog(QStringLiteral("Remote command server listening on %1 port %2")
                   .arg(serverAddress_.toString())
                   .arg(serverPort_));
        view_.Changed();
        return;
    }
    ServerNotListening(server_.ErrorText(), true);
}

void TRunwatch::ServerNotListening(const QString &reason, bool retrying)
{
    serverNotice_ = QStringLiteral("Remote commands are not received: port %1 (%2)")
                        .arg(QString::number(options_.ServerPortNo), reason);
    if (retrying)
        serverNotice_ += QStringLiteral("; trying again every %1 s").arg(serverRetryMs_ / 1000.0);
    view_.Changed();
}

QString TRunwatch::Status() const
{
    QStringList parts;
    for (const QString &part : {serverNotice_, status_, jobNotice_}) {
        if (!part.isEmpty() && !parts.contains(part))
            parts += part;
    }
    return parts.join(QStringLiteral(" | "));
}

void TRunwatch::AddSettingsWarnings(const QStringList &lines)
{
    settingsWarnings_ = lines + settingsWarnings_;
    for (const QString &line : lines)
        AddLog(line);
}

void TRunwatch::InterfaceStartup()
{
    log_.Clear();
    for (const QString &line : std::as_const(settingsWarnings_))
        AddLog(line);
    SetStatus(QStringLiteral("Initialising printer interface..."));
    linesPresent_ = false;
    if (actions_.lines) {
        const TActionOpenResult r = actions_.lines->Open(options_);
        AddLog(r.text);
        SetStatus(r.text);
        linesPresent_ = r.ok;
    }
    SetStatus(QStringLiteral("Detecting reader..."));
    if (readerPresent_)
        reader_stop();
    readerPresent_ = false;
    const TStartResult r = StartReaderAndCore();
    readerPresent_ = r.ok;
    readerAbsence_ = r.ok ? QString() : r.text;
    SetStatus(r.text);
    QString pluginFailure;
    if (readerPresent_)
        pluginFailure = LoadPlugins();
    if (linesPresent_)
        actions_.lines->SetIdle(options_);
    if (readerPresent_)
        SetStatus(ReaderReadyText());
    // The box comes last: while it is up a remote command may start a job,
    // which nothing here may touch afterwards.
    if (!pluginFailure.isEmpty())
        view_.ShowMessage(pluginFailure, IRunwatchView::Box::Error);
}

namespace {

// Why the enumeration gave Runwatch no reader: the library's failure, or
// the readers it found, none of which is the conveyor's.
QString ReaderNotFoundReason(int found, const QStringList &others, const QString &libraryLine, const QString &settings)
{
    QString why;
    if (found < 0)
        why = QStringLiteral("the reader library gives %1").arg(found)
              + (libraryLine.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(libraryLine));
    else if (others.isEmpty())
        why = QStringLiteral("no reader answers");
    else
        why = QStringLiteral("no inline reader (family 3) among the readers found: %1")
                  .arg(others.join(QStringLiteral(", ")));
    return QStringLiteral(
               "Reader not found! The cause: %1. Runwatch takes the first reader of family 3, the conveyor's: with "
               "the simulated readers a section with Scenario=inline in \"%2\" (a desk reader, "
               "Scenario=verifier, is the verifier's)")
        .arg(why, settings);
}

}  // namespace

TStartResult TRunwatch::StartReaderAndCore()
{
    const QString verifierIni = QString::fromLatin1(kVerifierIniName);
    const TIniFile user(folders_.user + verifierIni);
    // The verifier records the calibration file's name; until it has, the
    // name it would record.
    const QString calibration = user.ReadString(kVerifierCalibFile.SectionName(), kVerifierCalibFile.KeyName(),
                                                folders_.common + QStringLiteral("Calibration.LOG"));
    // Runwatch's own decode settings beside the program win; else the
    // verifier's, whose bare name lies in the program folder too.
    QString decodeSettings = folders_.program + QStringLiteral("online_tessera.ini");
    if (!QFileInfo::exists(decodeSettings))
        decodeSettings = DecodeSettingsFile(user.ReadString(kVerifierSetwise.SectionName(), kVerifierSetwise.KeyName(),
                                                            QString::fromLatin1(kDefaultDecodeSettings)),
                                            folders_.program);
    const TIniFile common = TIniFile::ReadOnce(folders_.common + verifierIni);
    // Told once: kept for each start-up's new log.
    const auto refused = [this](const QString &text) {
        settingsWarnings_ << text;
        AddLog(text);
    };
    const QString pluginSettings = PluginSettingsAllUsers(common, refused) ? folders_.common : folders_.user;
    if (calibration.isEmpty())
        return {false, QStringLiteral("Could not retrieve calibration file!")};

    // Paths reach the reader library and the core in the file system's
    // encoding.
    const QByteArray readerSettings = QFile::encodeName(folders_.user + QStringLiteral("Reader.ini"));
    // The first reader of type 3 found; the enumeration's lines are not
    // logged.
    int chosenReader = -1;
    TReaderSession session;
    QStringList others;  // the readers found that are no conveyor's, for the reason
    QString enumerationLine;
    session.OnFound = [&chosenReader, &others](int id, const char *port, const reader_record *record) {
        if (chosenReader < 0 && id >= 0 && record && ((id >> 8) & 0xFF) == 3)
            chosenReader = id;
        else if (id >= 0 && record)
            others << QStringLiteral("%1 (family %2)").arg(QString::fromLocal8Bit(port)).arg((id >> 8) & 0xFF);
        return 0;
    };
    session.OnLog = [&enumerationLine](const char *text) {
        if (text)
            enumerationLine = QString::fromLocal8Bit(text).trimmed();
        return 0;
    };
    const int found = session.Enumerate(readerSettings.constData(), 0);
    if (found < 1 || chosenReader < 0) {
        AddLog(ReaderNotFoundReason(found, others, enumerationLine, QFile::decodeName(readerSettings)));
        return {false, QStringLiteral("Reader not found!")};
    }
    session.OnFound = nullptr;
    session.OnLog = [this](const char *text) {
        if (!text)
            return 0;
        const QString line = QString::fromLocal8Bit(text);
        log_.Append(line);
        int blanks = 0;
        while (blanks < line.size() && line[blanks] == u' ')
            ++blanks;
        if (blanks <= 2)
            status_ = line.trimmed();
        view_.Changed();
        return 0;
    };
    const int activated =
        session.Activate(QFile::encodeName(calibration).constData(), readerSettings.constData(), chosenReader, 1);
    if (activated != 0)
        return {false, QStringLiteral("Could not activate reader!")};
    GetReaderInfo(reader_);
    const QByteArray decodePath = QFile::encodeName(decodeSettings);
    if (const int init = StartInlineCore(decodeSettings.isEmpty() ? nullptr : decodePath.constData(), reader_);
        init != 0) {
        reader_stop();
        const QString why = DecodeSettingsFailure(decodeSettings, init);
        AddLog(why);
        return {false, QStringLiteral("Could not initialise core code! (%1)").arg(why)};
    }
    tessera_scanupto(1);
    tessera_plugins_init(QFile::encodeName(folders_.program).constData(), 0,
                         QFile::encodeName(pluginSettings).constData());
    if (reader_.admin < reader_.calmin && reader_.calmax < reader_.admax) {
        reader_start(TScanFeed::ReaderScanCallback);
        return {true, QStringLiteral("Reader %1 activated").arg(Hex4(reader_.SerialNumber))};
    }
    reader_stop();
    return {false, QStringLiteral("Reader has not been calibrated!")};
}

TRunwatch::TPluginRefusal TRunwatch::TakePluginNames(const QStringList &names)
{
    // A name from the settings file becomes part of a path: a folder in it
    // would load (and run) a library from outside the program folder. Such
    // a name counts as a plug-in that cannot be loaded, whether or not a
    // reader is there to load the plug-ins now: it takes the list with it,
    // and no grid column or CSV column is ever made for it.
    for (const QString &name : names) {
        if (qmx::is_plain_name(name.toStdString()))
            continue;
        pluginNames_.clear();
        pluginHandles_.clear();
        pluginsLoaded_ = false;
        return {QStringLiteral("Plug-in name '%1' refused: a plug-in is named by its file in the program folder, "
                               "without a folder")
                    .arg(name),
                QStringLiteral("Could not load ") + name + u'!'};
    }
    pluginNames_ = names;
    return {};
}

QString TRunwatch::LoadPlugins()
{
    pluginHandles_.clear();
    pluginsLoaded_ = false;
    for (const QString &name : pluginNames_) {
        auto library = std::make_unique<QLibrary>(folders_.program + name + QStringLiteral(".qmx"));
        if (!library->load()) {
            const QString failure = QStringLiteral("Could not load ") + name + u'!';
            // No plug-in runs until the Setup dialog sets the list again.
            pluginNames_.clear();
            pluginHandles_.clear();
            ResetGrid();
            return failure;
        }
        pluginHandles_.push_back(std::move(library));
    }
    pluginsLoaded_ = true;
    return {};
}

void TRunwatch::SetupAccepted(const QStringList &pluginNames)
{
    pendingPluginNames_ = pluginNames;
    if (Running()) {
        // A remote START ran its job while the Setup dialog was open: the
        // settings are saved and the next job takes them, but this job's
        // grid, plug-ins and action lines stay its own until it ends.
        setupPending_ = true;
        const QString text =
            QStringLiteral("The new settings apply once job '%1' (started meanwhile) has ended").arg(jobName_);
        AddLog(text);
        SetStatus(text);
        return;
    }
    const QString failure = ApplySetup();
    if (!failure.isEmpty())
        view_.ShowMessage(failure, IRunwatchView::Box::Error);
}

QString TRunwatch::ApplySetup(bool keepGrid)
{
    const int columns = ColumnCount();
    const TPluginRefusal refusal = TakePluginNames(pendingPluginNames_);
    if (!refusal.log.isEmpty())
        AddLog(refusal.log);
    if (linesPresent_)
        actions_.lines->SetIdle(options_);
    QString failure = refusal.message;
    if (readerPresent_ && failure.isEmpty())
        failure = LoadPlugins();
    // A plug-in that failed took every plug-in column with it.
    if (!keepGrid || columns != ColumnCount())
        ResetGrid();
    return failure;
}

void TRunwatch::TrainingChanged(const TJobOptions &trained)
{
    options_ = trained;
    const QFileInfo file(settingsPath_);
    if (!file.isReadable() || !file.isWritable())
        return;
    TIniFile ini(settingsPath_);
    if (!WriteTrainingKeys(ini, options_))
        AddLog(QStringLiteral("Could not write the training values to %1").arg(settingsPath_));
}

std::optional<QString> TRunwatch::JobNameFromDialog()
{
    for (;;) {
        const std::optional<QString> typed = view_.AskJobName();
        // The dialog and the boxes below let remote commands in: a job
        // may run now.
        if (!CanStartJob())
            return std::nullopt;
        if (!typed)
            return QString();
        if (!JobNameAllowed(*typed)) {
            view_.ShowMessage(QStringLiteral("A job name cannot contain any of the following characters:\r\n"
                                             "\\ / : * ? \" < > |"),
                              IRunwatchView::Box::ErrorRetry);
            if (!CanStartJob())
                return std::nullopt;
            continue;
        }
        const QString name = typed->trimmed();
        // Refused before its folder is made: a name the job's files cannot
        // carry would leave a folder and then fail on the CSV file.
        if (const QString why = JobNameRefusal(name); !why.isEmpty()) {
            view_.ShowMessage(QStringLiteral("Job name refused: ") + why, IRunwatchView::Box::ErrorRetry);
            if (!CanStartJob())
                return std::nullopt;
            continue;
        }
        // Another operator's default job or database would be refused
        // once this job took its folder.
        if (const QString why = JobRootShared(options_.JobPath) ? ReservedJobNameRefusal(name) : QString();
            !why.isEmpty()) {
            view_.ShowMessage(QStringLiteral("Job name refused: ") + why, IRunwatchView::Box::ErrorRetry);
            if (!CanStartJob())
                return std::nullopt;
            continue;
        }
        if (!name.isEmpty() && QFileInfo::exists(options_.JobPath + name)) {
            view_.ShowMessage(Format(QStringLiteral("Job directory already exists! (%s)"), {options_.JobPath + name}),
                              IRunwatchView::Box::ErrorRetry);
            if (!CanStartJob())
                return std::nullopt;
            continue;
        }
        return name;
    }
}

void TRunwatch::RemoteFailure(const QString &text)
{
    AddLog(text);
    jobNotice_ = text;
    SetStatus(text);
}

void TRunwatch::JobRefused(const QString &text)
{
    // A remote command's refusal never waits for an operator.
    if (remoteJobName_) {
        RemoteFailure(text);
        return;
    }
    // "New job..." would stand as if the job were on its way.
    SetStatus(text);
    view_.ShowMessage(text, IRunwatchView::Box::Error);
}

void TRunwatch::ShowRunFailure(const QString &text)
{
    if (view_.RunFailureShown())
        SetStatus(text);
    else
        view_.ShowMessage(text, IRunwatchView::Box::RunFailure);
}

bool TRunwatch::CanStartJob() const
{
    return !Running() && readerPresent_;
}

void TRunwatch::KeepEndFiles(std::shared_ptr<TJobEndFiles> files)
{
    keptEnd_ = std::move(files);
    endRetry_.start();
}

QString TRunwatch::WriteKeptEndFiles(bool closing)
{
    if (!keptEnd_)
        return {};
    const QString folder = keptEnd_->Folder();
    // Another Runwatch that runs a job in that folder now (the "default"
    // job) writes its own summary and notes there: these would pass for
    // its ones.
    QStringList failures;
    TFileLock lock;
    const bool ours = jobLock_ && folder == jobFolder_;
    if (!ours
        && lock.Take(keptEnd_->WrittenAs(QLatin1String(kJobLockFile)), TFileLock::Mode::Exclusive, true)
               == TFileLock::Outcome::Held)
        failures += QStringLiteral("another Runwatch runs a job in %1").arg(folder);
    else
        failures = keptEnd_->Write();
    lock.Release();
    if (keptEnd_->SummaryWritten() && summaryPath_.isEmpty() && jobFolder_ == folder) {
        summaryPath_ = keptEnd_->SummaryPath();
        view_.Changed();
    }
    QString text;
    if (failures.isEmpty()) {
        text = QStringLiteral("The summary and the notes of job '%1' are written now").arg(keptEnd_->JobName());
    } else if (closing) {
        // The program ends: what the job's folder refuses goes where the
        // operator's documents are, under a name that says whose they are.
        const QString stamp = now_().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
        const QString base =
            folders_.documents + QStringLiteral("Runwatch job %1 ended %2").arg(keptEnd_->JobName(), stamp);
        keptEnd_->MoveTo(base, nullptr);
        const QStringList elsewhere = keptEnd_->Write();
        text = elsewhere.isEmpty()
                   ? QStringLiteral("The summary and the notes of job '%1' that %2 did not take (%3) are written to "
                                    "%4 (.html, .txt)")
                         .arg(keptEnd_->JobName(), folder, failures.join(QStringLiteral("; ")), base)
                   : QStringLiteral("The summary and the notes of job '%1' are lost: %2; %3")
                         .arg(keptEnd_->JobName(), failures.join(QStringLiteral("; ")),
                              elsewhere.join(QStringLiteral("; ")));
    } else {
        return {};
    }
    keptEnd_.reset();
    endRetry_.stop();
    AddLog(text);
    SetStatus(text);
    return failures.isEmpty() ? QString() : text;
}

void TRunwatch::Go()
{
    // A remote command's failure never waits for an operator: it is logged.
    const bool remote = remoteJobName_.has_value();
    // The line goes on sending labels: whoever sent the start reads why no
    // job runs.
    if (remote && !Running() && !readerPresent_) {
        RemoteFailure(QStringLiteral("Remote job not started: ") + readerAbsence_);
        return;
    }
    if (!CanStartJob())
        return;
    // The summary and the notes of the last job go before anything of the
    // next one; what the folder still refuses stays kept (the "default"
    // job keeps it beside its earlier run's CSV file).
    WriteKeptEndFiles(false);
    if (remote && !options_.AutoJobName) {
        const QString refusal = RemoteJobNameRefusal(*remoteJobName_);
        if (!refusal.isEmpty()) {
            RemoteFailure(refusal);
            return;
        }
    }
    ResetGrid();
    jobNotice_.clear();
    SetStatus(QStringLiteral("New job..."));
    const QString root = options_.JobPath;
    QString name;
    QString redirected;
    if (options_.AutoJobName) {
        name = AutomaticJobName(now_(), root);
    } else if (remoteJobName_) {
        name = *remoteJobName_;
        // Nobody at the line is asked for another name: the job runs, as
        // the "default" one, and the log and the status bar say why its
        // files are not where the line controller expects them. Another
        // operator's folder at the name (made to be in the way) runs
        // nothing of the operator's.
        if (struct stat taken{}; !name.isEmpty() && ::lstat(QFile::encodeName(root + name).constData(), &taken) == 0) {
            const QString what = S_ISDIR(taken.st_mode) ? QStringLiteral("a folder") : QStringLiteral("a file");
            if (taken.st_uid != ::geteuid() && taken.st_uid != 0) {
                RemoteFailure(QStringLiteral("Remote job name refused: \"%1\" is %2 of another user (uid %3)")
                                  .arg(name, what)
                                  .arg(taken.st_uid));
                return;
            }
            const QString whose = taken.st_uid == ::geteuid() ? QStringLiteral("yours") : QStringLiteral("root's");
            const QString text =
                QStringLiteral("Job name '%1' exists (%2 of %3): running the default job").arg(name, what, whose);
            AddLog(text);
            redirected = text;
            name.clear();
        }
    } else {
        const std::optional<QString> typed = JobNameFromDialog();
        if (!typed) {
            // A remote START ran its job while the operator typed (or the
            // reader went): the job typed is not started, and the operator
            // hears why.
            const QString why = Running()
                                    ? QStringLiteral("job '%1' started meanwhile by a remote command").arg(jobName_)
                                    : QStringLiteral("no reader");
            const QString text = QStringLiteral("Job not started: ") + why;
            AddLog(text);
            SetStatus(text);
            return;
        }
        name = *typed;
        // What ran meanwhile (a remote job that started and ended) leaves
        // the grid to this job.
        ResetGrid();
        SetStatus(QStringLiteral("New job..."));
    }
    // The job root and the job's folder are held from here to the job's
    // end: every file of the job is made in the folder judged now, whatever
    // another operator puts at their paths meanwhile.
    auto jobRoot = std::make_shared<qvsave::HeldFolder>();
    auto held = std::make_shared<qvsave::HeldFolder>();
    bool folderMade = false;
    bool rootRefused = false;
    QString why = HoldJobRoot(root, *jobRoot, &rootRefused);
    // In a job root the operators share, the default job and the default
    // database have folders of this operator's own: the first operator's
    // would be refused to every other one.
    const bool shared = why.isEmpty() && JobRootShared(jobRoot->Mode());
    const bool defaultJob = name.isEmpty();
    if (defaultJob)
        name = DefaultJobName(shared);
    const QString folder = root + name + u'/';
    if (const QString reserved = shared && !defaultJob ? ReservedJobNameRefusal(name) : QString();
        !reserved.isEmpty()) {
        JobRefused((remote ? QStringLiteral("Remote job name refused: ") : QStringLiteral("Job name refused: "))
                   + reserved);
        return;
    }
    if (why.isEmpty())
        why = HoldJobFolder(*jobRoot, name, *held, &folderMade);
    if (!why.isEmpty()) {
        JobRefused(rootRefused ? why
                               : Format(QStringLiteral("Error creating job directory! (%s)"), {folder})
                                     + QStringLiteral(": ") + why);
        return;
    }
    // The folder is this job's while it runs: another Runwatch on this job
    // root (the "default" job, an automatic name of the same second) would
    // mix its rows into this job's files and replace its summary.
    auto lock = std::make_unique<TFileLock>();
    const TFileLock::Outcome taken =
        lock->Take(QString::fromStdString(held->Name(kJobLockFile)), TFileLock::Mode::Exclusive, true);
    if (taken != TFileLock::Outcome::Taken) {
        if (folderMade)
            jobRoot->Remove(QFile::encodeName(name).toStdString(), true);
        JobRefused(taken == TFileLock::Outcome::Held
                       ? QStringLiteral("Job '%1' not started: another Runwatch runs it in %2").arg(name, folder)
                       : QStringLiteral("Job '%1' not started: its folder %2 cannot be locked: %3")
                             .arg(name, folder, lock->Error()));
        return;
    }
    // The last run's summary and notes that this folder has not taken yet
    // belong to the earlier run the "default" job keeps under names of their
    // own: they follow it there.
    if (defaultJob && keptEnd_ && keptEnd_->Folder() == folder) {
        QString keptAs;
        if (KeepEarlierRun(QString::fromStdString(held->Name(std::string())), name, &keptAs).isEmpty()
            && !keptAs.isEmpty())
            keptEnd_->MoveTo(folder + keptAs);
    }
    TRunSetup setup;
    setup.jobName = name;
    setup.jobFolder = folder;
    setup.folder = held;
    // The "default" job saves no scan sets.
    setup.savingAllowed = !defaultJob;
    setup.options = options_;
    if (options_.DefDB)
        setup.options.DBFileName = DefaultDatabasePath(root, shared);
    setup.pluginNames = pluginNames_;
    setup.pluginsLoaded = pluginsLoaded_;
    setup.linesPresent = linesPresent_;
    setup.reader = reader_;
    setup.remoteStart = remote;
    // A run is replaced only once it has ended: destroying a running one
    // here would wait for it while it may wait for this thread.
    if (thread_)
        return;
    // Whatever used the reader meanwhile (the advanced setup's capture)
    // lets go of it now.
    Q_EMIT JobStarting();
    host_->closing = false;
    thread_ = std::make_unique<TRunThread>(std::move(setup), runReader_ ? *runReader_ : libraryReader_, *host_);
    // The failure actions of this run, on its thread; their log lines come
    // here.
    TActionParts parts;
    parts.lines = linesPresent_ ? actions_.lines : nullptr;
    parts.printer = actions_.printer;
    parts.prompt = actions_.prompt;
    parts.log = [this](const QString &line) {
        QMetaObject::invokeMethod(
            this, [this, line] { AddLog(line); }, Qt::QueuedConnection);
    };
    actionStep_ = std::make_unique<TActionStep>(std::move(parts));
    thread_->SetActionStep(actionStep_.get());
    connect(thread_.get(), &TRunThread::RowReady, this, &TRunwatch::RowArrived, Qt::QueuedConnection);
    // Rows posted before the end are handled before it.
    connect(thread_.get(), &QThread::finished, this, &TRunwatch::ThreadFinished, Qt::QueuedConnection);
    jobFolder_ = folder;
    jobName_ = name;
    jobLock_ = std::move(lock);
    heldJobRoot_ = std::move(jobRoot);
    heldJobFolder_ = std::move(held);
    jobFolderMade_ = folderMade;
    paused_ = false;
    stopping_ = false;
    jobNotice_ = redirected;
    thread_->start();
    detectPending_ = false;
    view_.Changed();
}

void TRunwatch::Pause()
{
    PauseRun(false);
}

void TRunwatch::PauseRun(bool remote)
{
    if (!Running() || paused_ || stopping_)
        return;
    paused_ = true;
    thread_->Pause(remote);
    view_.Changed();
}

void TRunwatch::Continue()
{
    if (!Running() || !paused_ || stopping_)
        return;
    paused_ = false;
    thread_->Continue();
    view_.Changed();
}

void TRunwatch::Stop()
{
    StopRun(false, QString());
}

void TRunwatch::StopRun(bool remote, const QString &notes)
{
    if (!Running() || stopping_)
        return;
    // The run ends on its own thread: it may still ask for the notes, show
    // a message or prompt for an action, all of which need this thread. The
    // thread is cleaned up when it says it has finished.
    stopping_ = true;
    paused_ = false;
    thread_->Stop(remote, notes);
    view_.Changed();
}

void TRunwatch::RunEnding()
{
    // Comes before the run's end: from now on the job is as good as
    // stopped, and remote commands wait for its end (a START then runs its
    // job) rather than find it running.
    if (!thread_ || stopping_)
        return;
    stopping_ = true;
    paused_ = false;
    view_.Changed();
}

void TRunwatch::ThreadFinished()
{
    if (!thread_)
        return;
    // finished comes at the very end of the run: this waits no longer.
    const bool started = thread_->Started();
    thread_.reset();
    actionStep_.reset();
    // The job's files are written: the folder is free for other jobs. A
    // job that did not start (its duplicates database, its CSV file) leaves
    // no folder: a later job of that name would find it taken.
    jobLock_.reset();
    heldJobFolder_.reset();
    if (!started && jobFolderMade_ && heldJobRoot_)
        heldJobRoot_->Remove(QFile::encodeName(jobName_).toStdString(), true);
    heldJobRoot_.reset();
    paused_ = false;
    stopping_ = false;
    view_.Changed();
    Q_EMIT JobEnded();
    if (closePending_) {
        CloseRequested();
        view_.CloseNow();
        return;
    }
    // Boxes come after the window's state is settled: while one is up a
    // remote command may start a job.
    QString setupFailure;
    if (setupPending_) {
        setupPending_ = false;
        // The ended job's rows stay in sight unless its columns change.
        setupFailure = ApplySetup(pluginNames_ == pendingPluginNames_);
    }
    if (detectPending_) {
        detectPending_ = false;
        // Starts the reader again and loads what is left of the list: a
        // plug-in of the new list that failed above took the list with it
        // and is said below, once.
        InterfaceStartup();
    }
    if (!setupFailure.isEmpty())
        view_.ShowMessage(setupFailure, IRunwatchView::Box::Error);
    RunRemoteCommands();
}

void TRunwatch::RowArrived(int number, const QStringList &row)
{
    if (number < firstCode_)
        return;
    if (number == 1)
        failedRows_ = 0;
    const auto index = static_cast<size_t>(number - firstCode_);
    if (rows_.size() <= index)
        rows_.resize(index + 1);
    rows_[index] = row.mid(0, ColumnCount());
    if (RowFailed(static_cast<int>(index) + 1))
        ++failedRows_;
    // The oldest rows leave the grid; the CSV file has them.
    const int over = static_cast<int>(rows_.size()) - std::max(1, gridRowLimit_);
    if (over > 0) {
        rows_.erase(rows_.begin(), rows_.begin() + over);
        firstCode_ += over;
        selectedRow_ = std::max(1, selectedRow_ - over);
    }
    if (tracking_)
        selectedRow_ = number - firstCode_ + 1;
    totalScans_ = number;
    view_.Changed();
}

void TRunwatch::OpenSummary()
{
    if (!summaryPath_.isEmpty() && QFileInfo::exists(summaryPath_))
        view_.OpenDocument(summaryPath_);
    else
        view_.ShowMessage(Format(QStringLiteral("Summary file not found!\n\r%s"), {summaryPath_}),
                          IRunwatchView::Box::Error);
}

void TRunwatch::ToggleTracking()
{
    tracking_ = !tracking_;
    view_.Changed();
}

bool TRunwatch::SelectRow(int gridRow, int visibleRows, int topRow)
{
    const int last = static_cast<int>(rows_.size());
    if (gridRow < 1 || gridRow > last)
        return false;
    if (Running()) {
        if (tracking_ && gridRow != last)
            return false;
        if (!tracking_ && (gridRow == last || gridRow < topRow || gridRow >= topRow + visibleRows))
            return false;
    }
    selectedRow_ = gridRow;
    view_.Changed();
    return true;
}

void TRunwatch::OpenRow(int gridRow)
{
    if (gridRow < 1 || gridRow > static_cast<int>(rows_.size()) || jobFolder_.isEmpty())
        return;
    const QStringList &row = rows_[static_cast<size_t>(gridRow - 1)];
    if (row.size() < ColumnCount() || row[ColumnCount() - 1].isEmpty())
        return;
    const QString path = jobFolder_ + row[ColumnCount() - 1];
    if (QFileInfo(path).isFile())
        view_.OpenDocument(path);
}

void TRunwatch::DeviceChanged()
{
    if (Running())
        detectPending_ = true;
    else
        InterfaceStartup();
}

bool TRunwatch::CloseRequested()
{
    if (!activated_)
        return false;
    if (Running()) {
        closePending_ = true;
        Stop();
        return false;
    }
    if (const QString lost = WriteKeptEndFiles(true); !lost.isEmpty())
        qWarning("%s", qUtf8Printable(lost));
    serverRetry_.stop();
    server_.Close();
    if (readerPresent_) {
        reader_stop();
        readerPresent_ = false;
    }
    if (actions_.lines) {
        actions_.lines->Close();
        linesPresent_ = false;
    }
    return true;
}

void TRunwatch::EndUnasked(const QString &cause)
{
    if (closePending_)
        return;
    // From now on nothing waits for an answer: the run's boxes and the notes
    // dialog are not shown.
    host_->EndUnasked(cause);
    closePending_ = true;
    if (!activated_ || !Running()) {
        activated_ = true;
        CloseRequested();
        view_.CloseNow();
        return;
    }
    // As a STOP! without notes: the run's end adds the signal's line.
    StopRun(true, QString());
}

void TRunwatch::RemoteCommand(const TRemoteCommand &command)
{
    remote_.push_back(command);
    RunRemoteCommands();
}

void TRunwatch::RunRemoteCommands()
{
    // A command waits while a stopping job ends (so that "STOP!" and then
    // "START!" start the new job), and while an earlier command still runs
    // (its dialogs let the next command arrive).
    static thread_local bool inside = false;
    if (inside)
        return;
    inside = true;
    while (!remote_.empty() && !stopping_) {
        const TRemoteCommand command = remote_.front();
        remote_.pop_front();
        switch (command.kind) {
        case TRemoteCommand::Kind::Start:
            if (Running()) {
                AddLog(QStringLiteral("START!%1 ignored: job %2 is running").arg(command.text, jobName_));
                break;
            }
            remoteJobName_ = command.text;
            Go();
            remoteJobName_.reset();
            break;
        case TRemoteCommand::Kind::Pause: PauseRun(true); break;
        case TRemoteCommand::Kind::Resume: Continue(); break;
        case TRemoteCommand::Kind::Stop: StopRun(true, command.text); break;
        }
    }
    inside = false;
}
