// Running the built tallyman as a child process, and the scratch folders
// and files of the tests.
#pragma once

#include <string>
#include <vector>

namespace tmtest {

struct ChildRun {
    int code = -1;       // exit code; -1 when it did not exit normally
    std::string out;     // standard output, bytes
    std::string err;     // standard error, bytes
    bool timedOut = false;  // killed at the end of its time limit
    // The standard error's lines (without their line feeds).
    std::vector<std::string> errLines() const;
};

// A fresh folder under the test temporary folder, removed at destruction.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    const std::string &dir() const { return dir_; }
    // dir() + "/" + name
    std::string path(const std::string &name) const;
    // Writes a file (bytes as given) and returns its path.
    std::string write(const std::string &name, const std::string &bytes) const;
    // Copies a fixture of the data folder in and returns its path.
    std::string fixture(const std::string &name, const std::string &as = {}) const;

private:
    std::string dir_;
};

// Bounds of a child run: a hang ends the test with timedOut instead of
// holding it until the test command's time-out.
struct ChildLimits {
    int seconds = 60;
    long fileSize = -1;  // bytes any one file may grow to (a full disk); -1 unbounded
};

// Runs `program` (tallyman by default) with the arguments in the folder
// cwd, with TZ=UTC, LC_ALL=C and HOME in the scratch folder so that dates
// and settings folders do not depend on the machine.
// timeZone replaces UTC.
ChildRun runTallyman(const std::vector<std::string> &args, const std::string &cwd, const std::string &program = {},
                     const std::string &timeZone = "UTC", const ChildLimits &limits = {});

std::string readFile(const std::string &path);
bool exists(const std::string &path);

// The fixture data folder, the test decode settings (recalc 0: the scans
// load as stored) and the echo plug-in's folder.
std::string data(const std::string &name);
std::string testIni();
std::string echoPlugins();

}  // namespace tmtest
