/*
 * Helpers for the end-to-end tests. runTallyman forks the built program with a fixed environment,
 * captures its standard output and error through temporary files, and polls it until a deadline.
 * Scratch makes a private temporary folder, writes or copies fixture files into it, and removes
 * the folder and everything in it when destroyed. readFile turns a file back into bytes. data,
 * testIni and echoPlugins build paths from build-time folder macros.
 */
#include "run_support.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tmtest {

// Splits on line feeds with getline. A last line without a line feed still counts, a carriage
// return stays in its line, and an empty err gives no lines.
std::vector<std::string> ChildRun::errLines() const
{
    std::vector<std::string> lines;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

Scratch::Scratch()
{
    // mkdtemp overwrites the six trailing X characters in place, so the pattern is a mutable
    // string and the folder name is read back from it.
    std::string pattern = (fs::temp_directory_path() / "tallyman-test-XXXXXX").string();
    // A test cannot go on without its folder, so a failure aborts the whole process instead of
    // throwing.
    if (!mkdtemp(pattern.data()))
        std::abort();
    dir_ = pattern;
}

Scratch::~Scratch()
{
    // The error_code overload keeps the destructor from throwing when the removal fails.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string Scratch::path(const std::string &name) const
{
    return dir_ + "/" + name;
}

std::string Scratch::write(const std::string &name, const std::string &bytes) const
{
    const std::string file = path(name);
    // The name may hold sub-folders, such as "a/b.txt", which are created first.
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

std::string Scratch::fixture(const std::string &name, const std::string &as) const
{
    // An empty `as` keeps the fixture's name; fixture("x.scn", "y.scn") reads data("x.scn") and
    // writes dir/y.scn.
    return write(as.empty() ? name : as, readFile(data(name)));
}

ChildRun runTallyman(const std::vector<std::string> &args, const std::string &cwd, const std::string &program,
                     const std::string &timeZone, const ChildLimits &limits)
{
    const std::string exe = program.empty() ? std::string(TALLYMAN_EXE) : program;
    // The capture files sit in /tmp itself, outside any Scratch folder, so they are unlinked by
    // hand at the end.
    char outName[] = "/tmp/tallyman-out-XXXXXX";
    char errName[] = "/tmp/tallyman-err-XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    ChildRun run;
    const pid_t pid = fork();
    // In the child, output and error go to the capture files, and input comes from /dev/null so
    // that a read never waits on the test's terminal.
    if (pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        // A bad cwd and a failed execv both exit with 127, so the caller sees them the same way.
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        setenv("TZ", timeZone.c_str(), 1);
        setenv("LC_ALL", "C", 1);
        setenv("HOME", cwd.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        if (limits.fileSize >= 0) {
            // A write past the limit fails with EFBIG as on a full disk,
            // instead of killing the child.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit size{static_cast<rlim_t>(limits.fileSize), static_cast<rlim_t>(limits.fileSize)};
            setrlimit(RLIMIT_FSIZE, &size);
        }
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(exe.c_str()));
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    // Polls every 2 ms with WNOHANG. Past the deadline the child is killed and then reaped, so
    // timedOut is set and code becomes -1.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A child ended by a signal, including the SIGKILL above, reports -1.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The descriptors are closed before the files are read again by name from their start.
    close(outFd);
    close(errFd);
    run.out = readFile(outName);
    run.err = readFile(errName);
    unlink(outName);
    unlink(errName);
    return run;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool exists(const std::string &path)
{
    return fs::exists(path);
}

std::string data(const std::string &name)
{
    return std::string(TALLYMAN_DATA) + "/" + name;
}

std::string testIni()
{
    return data("tessera.ini");
}

std::string echoPlugins()
{
    return TALLYMAN_TEST_PLUGINS;
}

}  // namespace tmtest
