// Every writer of the suite under a failing save: a fault injected into the
// save routine at each step (the file cannot be made, a write fails as on a
// full disk, the sync fails, the rename fails) must leave the old file byte
// for byte, leave no temporary file behind, and reach the caller as a
// failure that names the reason. A test folder lists its writers in a table
// and runs it through ExpectFailedSavesKeepOldFiles.
#pragma once

#include "filesave.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace qvtest {

inline std::string FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void PutFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// While alive, each step `step` of a save or append aimed at a path ending
// in `target` fails with `error` (all paths when target is empty).
class SaveFault {
public:
    SaveFault(qvsave::Step step, std::string target, int error = ENOSPC)
    {
        qvsave::testing::SetFault([step, target, error](qvsave::Step at, const std::string &path) {
            const bool aimed = target.empty()
                               || (path.size() >= target.size()
                                   && path.compare(path.size() - target.size(), target.size(), target) == 0);
            return at == step && aimed ? error : 0;
        });
    }
    ~SaveFault() { qvsave::testing::SetFault(nullptr); }
    SaveFault(const SaveFault &) = delete;
    SaveFault &operator=(const SaveFault &) = delete;
};

// Ends the faults a test set with qvsave::testing::SetFault when it goes out
// of scope, however the test leaves (a failed ASSERT included).
struct SaveFaultsEnd {
    SaveFaultsEnd() = default;
    ~SaveFaultsEnd() { qvsave::testing::SetFault(nullptr); }
    SaveFaultsEnd(const SaveFaultsEnd &) = delete;
    SaveFaultsEnd &operator=(const SaveFaultsEnd &) = delete;
};

// Runs a writer that reports a failure by throwing: true when it returned,
// false with the exception's text in message.
inline bool Returned(const std::function<void()> &write, std::string &message)
{
    try {
        write();
        return true;
    } catch (const std::exception &e) {
        message = e.what();
        return false;
    }
}

struct WriterCase {
    std::string name;
    // The file it writes (a full path in the test's folder) and what that
    // file holds before.
    std::string file;
    std::string old;
    // Appends to the file (no rename step) rather than replacing it.
    bool appends = false;
    // Runs the writer; true when it reported success. message: what it
    // told its caller or user.
    std::function<bool(std::string &message)> write;
    // Text the message must hold; empty when the writer's interface only
    // tells failure (an exit code, a result code).
    std::string reason = "No space left on device";
};

// For each writer and each step: the old file in place, the writer run
// under the fault, then failure reported with the reason, the old file as
// it was and no other file in its folder. Then the writer runs without a
// fault and must change the file (so that the case tests a real write).
inline void ExpectFailedSavesKeepOldFiles(const std::vector<WriterCase> &writers)
{
    for (const WriterCase &writer : writers) {
        SCOPED_TRACE(writer.name);
        const std::string folder = writer.file.substr(0, writer.file.rfind('/'));
        std::vector<qvsave::Step> steps = {qvsave::Step::Create, qvsave::Step::Write, qvsave::Step::Sync};
        if (!writer.appends)
            steps.push_back(qvsave::Step::Replace);
        for (const qvsave::Step step : steps) {
            SCOPED_TRACE("step " + std::to_string(static_cast<int>(step)));
            PutFile(writer.file, writer.old);
            const std::vector<std::string> before = FolderNames(folder);
            std::string message;
            bool reported = false;
            {
                const SaveFault fault(step, writer.file.substr(writer.file.rfind('/')));
                reported = writer.write(message);
            }
            EXPECT_FALSE(reported) << "a failed save was reported as a success";
            if (!writer.reason.empty()) {
                EXPECT_NE(message.find(writer.reason), std::string::npos) << "message: " << message;
            }
            EXPECT_EQ(FileBytes(writer.file), writer.old);
            EXPECT_EQ(FolderNames(folder), before) << "a temporary file was left behind, or a file lost";
        }
        PutFile(writer.file, writer.old);
        std::string message;
        EXPECT_TRUE(writer.write(message)) << message;
        EXPECT_NE(FileBytes(writer.file), writer.old) << "the writer did not write its file";
    }
}

}  // namespace qvtest

namespace qvtest {

// Why a private tmpfs cannot be mounted here (empty when it can): a real
// full disk needs root and a system that grants a private mount namespace
// (unshare -m).
inline std::string NoPrivateTmpfs()
{
    if (::geteuid() != 0)
        return "mounting a private tmpfs needs root (unshare -m)";
    if (std::system("unshare -m true >/dev/null 2>&1") != 0)
        return "this system refuses a private mount namespace (unshare -m)";
    return {};
}

// A real full disk under a folder of this process: a small tmpfs mounted
// there in a mount namespace of the process's own (nobody else sees it,
// and it goes with the process), filled to the brim. For saves that
// SaveFault does not reach: the core's own copy of the save routine,
// inside its shared library. Make it before anything starts a thread (the
// namespace is the whole process's); Why() tells why it could not be had.
class FullDisk {
public:
    explicit FullDisk(const std::string &folder) : folder_(folder), filler_(folder + "/.filler")
    {
        why_ = NoPrivateTmpfs();
        if (!why_.empty())
            return;
        if (::unshare(CLONE_NEWNS) != 0) {
            why_ = std::string("no mount namespace of this process's own: ") + std::strerror(errno)
                   + " (threads running already?)";
            return;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0) {
            why_ = std::string("no tmpfs at ") + folder + ": " + std::strerror(errno);
            return;
        }
        mounted_ = true;
        Fill();
    }
    // Taken down, so that the test's folder can go.
    ~FullDisk()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    // Empty when the disk is there.
    const std::string &Why() const { return why_; }
    // Every byte taken (a write of one more byte fails with ENOSPC).
    void Fill()
    {
        const int fd = ::open(filler_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return;
        const std::string block(4096, '\0');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }
    // Room again.
    void Free() { ::unlink(filler_.c_str()); }

private:
    std::string folder_, filler_;
    std::string why_;
    bool mounted_ = false;
};

}  // namespace qvtest
