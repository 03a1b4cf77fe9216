#include "Execute.h"

#include "AppFolders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <dirent.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

// A run that ExecuteCaptured waits for: told to end when the program ends.
struct TRunControl {
    std::atomic<bool> end{false};
    // The loop a windowed program waits in; null for a blocking wait.
    QEventLoop *loop = nullptr;
};

std::mutex runsMutex;
std::vector<TRunControl *> runs;
// Once the program ends, a run is bounded by this (a program it calls on
// its way out must not hold its end).
std::atomic<bool> programEnding{false};
constexpr int kEndingBoundMs = 3000;

// Registered for the length of one ExecuteCaptured call.
class TRegisteredRun {
public:
    TRegisteredRun()
    {
        const std::lock_guard<std::mutex> lock(runsMutex);
        runs.push_back(&control_);
    }
    ~TRegisteredRun()
    {
        const std::lock_guard<std::mutex> lock(runsMutex);
        runs.erase(std::find(runs.begin(), runs.end(), &control_));
    }
    TRegisteredRun(const TRegisteredRun &) = delete;
    TRegisteredRun &operator=(const TRegisteredRun &) = delete;
    void SetLoop(QEventLoop *loop)
    {
        const std::lock_guard<std::mutex> lock(runsMutex);
        control_.loop = loop;
    }
    bool EndAsked() const { return control_.end.load(); }

private:
    TRunControl control_;
};

QString LocateProgram(const QString &program, QString &workingFolder)
{
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        // Not there: said as such, not as the start's failure to enter its
        // folder ("chdir: No such file or directory").
        if (!info.isFile())
            return {};
        workingFolder = info.absolutePath();
        return info.absoluteFilePath();
    }
    workingFolder = ProgramFolder();
    const QFileInfo own(workingFolder + program);
    if (own.isFile() && own.isExecutable())
        return own.absoluteFilePath();
    return QStandardPaths::findExecutable(program);
}

// Every process now running with its parent: read from /proc.
std::multimap<pid_t, pid_t> ProcessesByParent()
{
    std::multimap<pid_t, pid_t> children;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return children;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        std::FILE *file = std::fopen(path, "re");
        if (!file)
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and ")".
        char line[1024];
        const size_t got = std::fread(line, 1, sizeof line - 1, file);
        std::fclose(file);
        line[got] = 0;
        const char *close = std::strrchr(line, ')');
        char state = 0;
        long parent = 0;
        if (close && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && state != 'Z')
            children.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return children;
}

// Ends the child and every process it started, in its group or not: a
// command may start one in a session of its own (setsid, a daemon), which
// the group's signal does not reach. Each one found is stopped first, so
// that none starts another while the tree is walked; the child is a
// subreaper (see ExecuteCaptured), so that one whose parent ended hangs
// below it still.
void EndProcessTree(QProcess &process)
{
    const pid_t root = static_cast<pid_t>(process.processId());
    if (root > 0) {
        std::set<pid_t> found{root};
        ::kill(root, SIGSTOP);
        for (int round = 0; round < 100; ++round) {
            const std::multimap<pid_t, pid_t> children = ProcessesByParent();
            std::vector<pid_t> walk(found.begin(), found.end());
            bool more = false;
            while (!walk.empty()) {
                const pid_t parent = walk.back();
                walk.pop_back();
                const auto [first, last] = children.equal_range(parent);
                for (auto it = first; it != last; ++it) {
                    if (found.insert(it->second).second) {
                        ::kill(it->second, SIGSTOP);
                        walk.push_back(it->second);
                        more = true;
                    }
                }
            }
            if (!more)
                break;
        }
        ::kill(-root, SIGKILL);
        for (const pid_t pid : found)
            ::kill(pid, SIGKILL);
    }
    process.kill();
    process.waitForFinished(5000);
}

} // namespace

TCapturedRun ExecuteCaptured(const QString &program, const QStringList &arguments, int timeoutMs)
{
    TCapturedRun run;
    QString workingFolder;
    const QString path = LocateProgram(program, workingFolder);
    if (path.isEmpty()) {
        run.ErrorText = QStringLiteral("Program not found: %1").arg(program);
        return run;
    }

    // Registered before the start: an end asked for meanwhile is seen. A
    // run that starts once the program ends is only bounded.
    TRegisteredRun registered;
    if (programEnding.load())
        timeoutMs = timeoutMs < 0 ? kEndingBoundMs : std::min(timeoutMs, kEndingBoundMs);

    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // Its own process group, and a subreaper of what it starts (a process
    // whose parent ends is handed to it, not to init), so that ending it on
    // time-out also ends all that it started.
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        run.ErrorText = process.errorString();
        return run;
    }
    run.Started = true;

    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    auto *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop,
                         [&] { run.Output += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            run.TimedOut = true;
            loop.quit();
        });
        if (timeoutMs >= 0)
            timer.start(timeoutMs);
        registered.SetLoop(&loop);
        if (process.state() != QProcess::NotRunning && !registered.EndAsked())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        registered.SetLoop(nullptr);
    } else {
        while (process.state() != QProcess::NotRunning && !registered.EndAsked()) {
            if (deadline.hasExpired()) {
                run.TimedOut = true;
                break;
            }
            const int slice = deadline.isForever() ? 100 : static_cast<int>(std::min<qint64>(100, deadline.remainingTime()));
            process.waitForReadyRead(std::max(slice, 1));
            run.Output += process.readAllStandardOutput();
        }
    }

    // The wait may also have ended because the program ends (its own end,
    // or the loop left by the application's exit): the child is never
    // waited for without a bound then.
    if (process.state() != QProcess::NotRunning) {
        run.Ended = !run.TimedOut;
        EndProcessTree(process);
    } else {
        process.waitForFinished(-1);
    }
    run.Output += process.readAllStandardOutput();
    run.ExitCode = (run.TimedOut || run.Ended || process.exitStatus() == QProcess::CrashExit) ? -1 : process.exitCode();
    return run;
}

void EndCapturedRuns()
{
    programEnding = true;
    const std::lock_guard<std::mutex> lock(runsMutex);
    for (TRunControl *control : runs) {
        control->end = true;
        if (QEventLoop *loop = control->loop) {
            if (QThread::currentThread() == loop->thread())
                loop->quit();
            else
                QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
    }
}

int CapturedRunsActive()
{
    const std::lock_guard<std::mutex> lock(runsMutex);
    return static_cast<int>(runs.size());
}

bool StartDetached(const QString &path, const QStringList &arguments, QString *why)
{
    const QFileInfo file(path);
    QString reason;
    if (!file.isFile() || !file.isExecutable()) {
        reason = QStringLiteral("%1 is no executable file").arg(path);
    } else {
        QProcess process;
        process.setProgram(file.absoluteFilePath());
        process.setArguments(arguments);
        // The child may outlive the terminal it was started from: it reads
        // and writes none.
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        if (process.startDetached())
            return true;
        reason = process.errorString();
    }
    if (why)
        *why = reason;
    return false;
}

QStringList SplitCommandLine(const QString &parameters)
{
    QStringList arguments;
    QString current;
    bool inArgument = false, quoted = false;
    const qsizetype n = parameters.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = parameters[i];
        if (c == u'\\') {
            qsizetype backslashes = 0;
            while (i < n && parameters[i] == u'\\') {
                ++backslashes;
                ++i;
            }
            if (i < n && parameters[i] == u'"') {
                current += QString(backslashes / 2, u'\\');
                if (backslashes % 2) {
                    current += u'"';
                } else {
                    quoted = !quoted;
                }
            } else {
                current += QString(backslashes, u'\\');
                --i;
            }
            inArgument = true;
        } else if (c == u'"') {
            if (quoted && i + 1 < n && parameters[i + 1] == u'"') {
                current += u'"'; // "" inside quotes
                ++i;
            } else {
                quoted = !quoted;
            }
            inArgument = true;
        } else if ((c == u' ' || c == u'\t') && !quoted) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}
