// Tallyman fed what an operator's mistake or a hostile folder gives it:
// output and log names that are files the run reads, FIFOs and devices
// where files are expected, cut scan files and a disk that fills during a
// re-save. Every run must end within its limit with a message, and no file
// the run reads may be changed.
#include "run_support.h"

#include "as_user.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace tmtest;
namespace fs = std::filesystem;

namespace {

// A hang shows as a failed test within seconds, not at the test command's
// time-out.
constexpr ChildLimits kQuick{20, -1};

ChildRun Tally(const Scratch &s, std::vector<std::string> args, const ChildLimits &limits = kQuick)
{
    if (std::find(args.begin(), args.end(), "-c") == args.end())
        args.insert(args.begin(), {"-c", testIni()});
    return runTallyman(args, s.dir(), {}, "UTC", limits);
}

}  // namespace

// -o and -l are checked against every file the run reads before any file is
// created: the template, the settings file, the input list, each input scan
// and each scan a folder input walks to. A refused run leaves them all as
// they were.
TEST(Hostile, WrittenFilesAreNeverFilesTheRunReads)
{
    Scratch s;
    const std::string scan = s.fixture("ean.scn", "a.scn");
    s.fixture("ean.scn", "in/a.scn");
    s.fixture("c128.scn", "in/deeper/b.scn");
    s.write("t.txt", "%Filename%\n");
    s.write("list.txt", "a.scn\n");
    s.write("folders.txt", "in\n");
    s.write("my.ini", readFile(testIni()));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"-t", "t.txt", "-l", "a.scn", "a.scn"}, "Log file \"a.scn\" is one of the input scan files!"},
        {{"-t", "t.txt", "-o", "in/a.scn", "in"}, "Output file \"in/a.scn\" is one of the input scan files!"},
        {{"-t", "t.txt", "-r", "-l", "in/deeper/b.scn", "in"},
         "Log file \"in/deeper/b.scn\" is one of the input scan files!"},
        {{"-t", "t.txt", "-o", "out.txt", "-l", "in/a.scn", "-i", "folders.txt"},
         "Log file \"in/a.scn\" is one of the input scan files!"},
        {{"-t", "t.txt", "-o", "t.txt", "a.scn"}, "Output file \"t.txt\" is the template file!"},
        {{"-t", "t.txt", "-o", "out.txt", "-l", "t.txt", "a.scn"}, "Log file \"t.txt\" is the template file!"},
        {{"-t", "t.txt", "-o", "list.txt", "-i", "list.txt"}, "Output file \"list.txt\" is the input list file!"},
        {{"-t", "t.txt", "-o", "out.txt", "-l", "list.txt", "-i", "list.txt"},
         "Log file \"list.txt\" is the input list file!"},
        {{"-c", "my.ini", "-t", "t.txt", "-o", "my.ini", "a.scn"}, "Output file \"my.ini\" is the tessera ini file!"},
        {{"-t", "t.txt", "-o", "new.txt", "-l", "./new.txt", "a.scn"}, "Log file \"./new.txt\" is the output file!"},
    };
    const std::vector<std::string> kept = {"a.scn", "in/a.scn", "in/deeper/b.scn", "t.txt", "list.txt", "folders.txt",
                                           "my.ini"};
    std::vector<std::string> before;
    for (const std::string &name : kept)
        before.push_back(readFile(s.path(name)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const ChildRun run = Tally(s, c.args);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.err, c.message + "\n");
        EXPECT_EQ(run.out, "");
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(readFile(s.path(kept[i])), before[i]) << kept[i];
        EXPECT_FALSE(exists(s.path("new.txt")));
    }

    // Without -r the deeper scan is not read, so it may be written.
    const ChildRun run = Tally(s, {"-t", "t.txt", "-o", "report.txt", "-l", "in/deeper/log.txt", "in"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(readFile(s.path("report.txt")), "a.scn\r\n");
}

// A per-scan output (beside each scan with -e) must not be the template, the
// list or the log either.
TEST(Hostile, PerScanOutputsAreNeverFilesTheRunReads)
{
    Scratch s;
    s.fixture("ean.scn", "a.scn");
    const std::string templ = s.write("a.txt", "%Filename%\n");
    const ChildRun run = Tally(s, {"-k", "-e", "txt", "-t", "a.txt", "a.scn"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "Could not create output file for writing (\"a.txt\" is the template file)!\n");
    EXPECT_EQ(readFile(templ), "%Filename%\n");
}

// FIFOs and devices where a file is read: refused at once with a message,
// never waited on or read without end.
TEST(Hostile, SpecialFilesAreRefusedWithAMessage)
{
    Scratch s;
    const std::string scan = s.fixture("ean.scn", "a.scn");
    s.write("t.txt", "%Filename%\n");
    for (const char *name : {"fifo", "pipe.scn", "scans/b.scn"}) {
        fs::create_directories(fs::path(s.path(name)).parent_path());
        ASSERT_EQ(mkfifo(s.path(name).c_str(), 0600), 0);
    }
    s.fixture("ean.scn", "scans/a.scn");
    s.write("include.txt", "%IncludeScript fifo%\n");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"-t", "fifo", "a.scn"}, 2, "Could not open template file \"fifo\" for reading (not a regular file)!"},
        {{"-t", "/dev/zero", "a.scn"}, 2, "Could not open template file \"/dev/zero\" for reading (not a regular file)!"},
        {{"-t", "t.txt", "-i", "fifo"}, 2, "Could not open input list file \"fifo\" for reading (not a regular file)!"},
        {{"-c", "fifo", "-t", "t.txt", "a.scn"}, 2, "fifo: not read: not a regular file\nTessera init(\"fifo\") failed (-2)!"},
        {{"-c", "/dev/zero", "-t", "t.txt", "a.scn"}, 2,
         "/dev/zero: not read: not a regular file\nTessera init(\"/dev/zero\") failed (-2)!"},
        {{"-t", "t.txt", "pipe.scn"}, 3, "Failed to load \"pipe.scn\" (-1): not a regular file!"},
        {{"-v", "-t", "t.txt", "/dev/zero"}, 3, "Failed to load \"/dev/zero\" (-1): not a regular file!"},
        {{"-k", "-t", "t.txt", "scans"}, 0, "Failed to load \"scans/b.scn\" (-1): not a regular file!"},
        {{"-t", "include.txt", "a.scn"}, 4, "%IncludeScript fifo%: file fifo could not be read (not a regular file)!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const ChildRun run = Tally(s, c.args);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.code, c.code);
        // -v adds its trace lines around the message.
        if (c.args[0] == "-v")
            EXPECT_NE(run.err.find("\n" + c.message + "\n"), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.err, c.message + "\n");
    }
}

// FIFOs and devices where the run writes (the CSV log's name as the
// verifier passes it with -a -n -o, the log, a per-scan report, a batch
// report): refused at once with the reason and a failure status, never
// waited on, whether someone reads the FIFO or not; a reader gets nothing.
TEST(Hostile, SpecialFilesAreNeverWrittenTo)
{
    Scratch s;
    s.fixture("ean.scn", "a.scn");
    s.fixture("ean.scn", "batch/b.scn");
    const std::string templ = s.write("t.txt", "%Filename%\n");
    fs::create_directories(s.path("reports"));
    for (const char *name : {"log.csv", "run.log", "reports/a.txt", "batch.html"})
        ASSERT_EQ(mkfifo(s.path(name).c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
        std::string fifo;  // empty: a device
    };
    const std::vector<Case> cases = {
        {{"-t", "t.txt", "-a", "-n", "-s", "CSVScanFile=a.scn", "-o", "log.csv", "a.scn"}, 2,
         "Could not open output file \"log.csv\" for appending (not a regular file)!", "log.csv"},
        {{"-t", "t.txt", "-o", "log.csv", "a.scn"}, 2,
         "Could not create output file \"log.csv\" for writing (not a regular file)!", "log.csv"},
        {{"-t", "t.txt", "-o", "out.txt", "-l", "run.log", "a.scn"}, 2,
         "Could not create log file \"run.log\" for writing (not a regular file)!", "run.log"},
        {{"-t", "t.txt", "-o", "reports", "a.scn"}, 3,
         "Could not create output file for writing (not a regular file)!", "reports/a.txt"},
        {{"-t", "t.txt", "-n", "-a", "-k", "-o", "batch.html", "batch"}, 2,
         "Could not open output file \"batch.html\" for appending (not a regular file)!", "batch.html"},
        {{"-t", "t.txt", "-o", "/dev/full", "a.scn"}, 2,
         "Could not create output file \"/dev/full\" for writing (not a regular file)!", ""},
    };
    for (const Case &c : cases) {
        for (const bool reader : {false, true}) {
            if (c.fifo.empty() && reader)
                continue;
            SCOPED_TRACE(c.message + (reader ? " (read)" : " (nobody reads)"));
            const int fd = reader ? ::open(s.path(c.fifo).c_str(), O_RDONLY | O_NONBLOCK) : -1;
            const ChildRun run = Tally(s, c.args);
            EXPECT_FALSE(run.timedOut);
            EXPECT_EQ(run.code, c.code);
            EXPECT_EQ(run.err, c.message + "\n");
            if (fd >= 0) {
                char got[64];
                EXPECT_LE(::read(fd, got, sizeof got), 0) << "the report reached the FIFO's reader";
                ::close(fd);
            }
        }
    }
    EXPECT_FALSE(exists(s.path("out.txt")));
}

// The CSV log in a folder the operators share (root's, 3775, as README's
// set-up has it): another operator puts, at the log's name, a link to a
// FIFO of his own, or the FIFO itself. The operator's tallyman (a real
// second user) refuses both at once with the reason and status 2, and the
// other operator, reading his FIFO, gets none of the operator's lines.
TEST(Hostile, AnotherOperatorsLinkOrFifoInASharedFolderGetsNoLine)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "two real users need root (the operator and another operator)";
    Scratch s;
    ASSERT_EQ(::chmod(s.dir().c_str(), 0755), 0);
    const std::string shared = s.path("shared"), his = s.path("his");
    fs::create_directories(shared);
    fs::create_directories(his);
    ASSERT_EQ(::chown(shared.c_str(), 0, qvtest::kSecondGroup), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 03775), 0);
    ASSERT_EQ(::chown(his.c_str(), qvtest::kThirdUser, qvtest::kThirdUser), 0);
    const std::string fifo = his + "/rows";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(fifo.c_str(), 0666), 0);
    const std::string scan = s.fixture("ean.scn", "a.scn");
    const std::string templ = s.write("t.txt", "%Filename%\n");
    struct Case {
        std::string name;
        bool link;  // else the FIFO itself stands at the name
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"linked.csv", true, "a link in a folder that other users can write is not followed"},
        {"fifo.csv", false, "not a regular file"},
    };
    ASSERT_EQ(::symlink(fifo.c_str(), (shared + "/linked.csv").c_str()), 0);
    ASSERT_EQ(::lchown((shared + "/linked.csv").c_str(), qvtest::kThirdUser, qvtest::kThirdUser), 0);
    ASSERT_EQ(::mkfifo((shared + "/fifo.csv").c_str(), 0666), 0);
    ASSERT_EQ(::chown((shared + "/fifo.csv").c_str(), qvtest::kThirdUser, qvtest::kThirdUser), 0);
    ASSERT_EQ(::chmod((shared + "/fifo.csv").c_str(), 0666), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = shared + "/" + c.name;
        const int reader = ::open(c.link ? fifo.c_str() : log.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const int answer = qvtest::RunAsSecondUser([&] {
            const ChildRun run =
                runTallyman({"-c", testIni(), "-t", templ, "-a", "-n", "-o", log, scan}, shared, {}, "UTC", kQuick);
            const std::string said = (run.timedOut ? "timed out: " : "") + run.err;
            (void)!::write(pipe[1], said.data(), said.size());
            return run.code;
        });
        ::close(pipe[1]);
        char said[4096] = {};
        (void)!::read(pipe[0], said, sizeof said - 1);
        ::close(pipe[0]);
        if (answer == -1)
            GTEST_SKIP() << "this system does not let root switch to uid " << qvtest::kSecondUser;
        EXPECT_EQ(answer, 2);
        EXPECT_EQ(std::string(said), "Could not open output file \"" + log + "\" for appending (" + c.reason + ")!\n");
        char got[64];
        EXPECT_LE(::read(reader, got, sizeof got), 0) << "the other operator read the operator's line";
        ::close(reader);
    }
}

// Templates, scripts and lists have no length of their own: one past the
// bound, or a line past its bound, is refused rather than read into memory
// whole.
TEST(Hostile, OverlongTextFilesAreRefused)
{
    Scratch s;
    s.fixture("ean.scn", "a.scn");
    s.write("big.txt", std::string(16u << 20 | 1, '\n'));
    s.write("wide.txt", "%Code%\n" + std::string(1u << 20 | 1, 'x'));
    const ChildRun big = Tally(s, {"-t", "big.txt", "a.scn"});
    EXPECT_EQ(big.code, 2);
    EXPECT_EQ(big.err, "Could not open template file \"big.txt\" for reading (longer than 16 MiB)!\n");
    const ChildRun wide = Tally(s, {"-t", "wide.txt", "a.scn"});
    EXPECT_EQ(wide.code, 2);
    EXPECT_EQ(wide.err, "Could not open template file \"wide.txt\" for reading (line 2 is longer than 1 MiB)!\n");
}

// Cuts of every sample scan in one folder run with -k: each either fails
// with its message or reports; a cut inside the plug-in results block never
// reports as a whole scan.
TEST(Hostile, CutScanFilesFailWithTheirMessages)
{
    Scratch s;
    std::vector<std::string> names;
    for (const char *fixture : {"ean.scn", "c128.scn"}) {
        const std::string whole = readFile(data(fixture));
        const size_t extra = whole.rfind("extra=");
        ASSERT_NE(extra, std::string::npos) << fixture;
        for (size_t cut = 0; cut < whole.size(); cut += cut + 3 < extra ? 3 : 1) {
            char name[64];
            std::snprintf(name, sizeof name, "%s-%05zu.scn", fixture, cut);
            s.write(std::string("cuts/") + name, whole.substr(0, cut));
            names.push_back(name);
        }
    }
    const ChildRun run = Tally(s, {"-k", "-t", s.write("t.txt", "%Filename% %NumPlugins%\n"), "cuts"},
                               ChildLimits{120, -1});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.code, 0);
    for (const std::string &name : names) {
        const bool failed = run.err.find("Failed to load \"cuts/" + name + "\" (") != std::string::npos;
        const size_t line = run.out.find(name + " ");
        EXPECT_NE(failed, line != std::string::npos) << name;
        // A cut scan that still loads was cut before its results block: it
        // has no plug-in results, never a part of them.
        if (line != std::string::npos) {
            EXPECT_EQ(run.out.compare(line, name.size() + 4, name + " 0\r\n"), 0) << name;
        }
    }
}

// With recalc=3 every load grades its scans again; a file that fails late
// (cut in its results block) freed the samples the grading's histogram
// still pointed at, and the next load crashed.
TEST(Hostile, LoadAfterALateFailureGradesCleanly)
{
    Scratch s;
    std::string ini = readFile(testIni());
    const size_t recalc = ini.find("recalc=0");
    ASSERT_NE(recalc, std::string::npos);
    ini.replace(recalc, 8, "recalc=3");
    s.write("recalc3.ini", ini);
    const std::string whole = readFile(data("c128.scn"));
    s.write("a-cut.scn", whole.substr(0, whole.size() - 3));
    s.fixture("ean.scn", "b-ean.scn");
    s.fixture("c128.scn", "c-c128.scn");
    const ChildRun run =
        Tally(s, {"-c", "recalc3.ini", "-k", "-t", s.write("t.txt", "%Filename% %NumScans%\n"), "a-cut.scn", "b-ean.scn",
                  "a-cut.scn", "c-c128.scn"});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "b-ean.scn 2\r\nc-c128.scn 3\r\n");
    EXPECT_EQ(run.err, "Failed to load \"a-cut.scn\" (-102): its extra block is cut short!\n"
                       "Failed to load \"a-cut.scn\" (-102): its extra block is cut short!\n");
}

// -w: a backup that cannot be made fails that input (exit 3, or 0 with
// -k); a disk that fills while the backup is written leaves the previous
// backup whole and no partial file.
TEST(Hostile, ResaveWithoutABackupFailsTheInput)
{
    Scratch s;
    const std::string scan = s.fixture("c128.scn");
    const std::string before = readFile(scan);
    const std::string templ = s.write("t.txt", "%runplugin echo%\n");
    const std::vector<std::string> base = {"-c", testIni(), "-p", echoPlugins(), "-w", "-t", templ};

    fs::create_directories(s.path("c128.bak/taken"));
    for (const bool keepGoing : {false, true}) {
        std::vector<std::string> args = base;
        if (keepGoing)
            args.push_back("-k");
        args.push_back(scan);
        const ChildRun run = Tally(s, args);
        EXPECT_EQ(run.code, keepGoing ? 0 : 3) << run.err;
        EXPECT_NE(run.err.find("Unable to create backup scan file, not saving: " + scan + "\n"), std::string::npos);
        EXPECT_EQ(readFile(scan), before);
    }
    fs::remove_all(s.path("c128.bak"));

    s.write("c128.bak", "the previous backup");
    std::vector<std::string> args = base;
    args.push_back(scan);
    const ChildRun run = Tally(s, args, ChildLimits{20, 1024});
    EXPECT_EQ(run.code, 3);
    EXPECT_NE(run.err.find("Unable to create backup scan file, not saving: " + scan + "\n"), std::string::npos);
    EXPECT_EQ(readFile(s.path("c128.bak")), "the previous backup");
    EXPECT_EQ(readFile(scan), before);
    int files = 0;
    for (const auto &entry : fs::directory_iterator(s.dir()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 3);  // the scan, its backup and the template
}
