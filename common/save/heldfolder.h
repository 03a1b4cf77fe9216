// A folder held open while a job writes into it. A folder judged once by its
// path may be swapped afterwards (for a link, or for another user's folder)
// by whoever can write the folder above it; every later step that named it
// again would write there. Held, it is reached once, judged by the opened
// handle, and every file in it is made, opened and removed relative to that
// handle. Standard library and POSIX only, as the rest of the save routine.
#pragma once

#include "filesave.h"

#include <string>
#include <string_view>

namespace qvsave {

class HeldFolder {
public:
    HeldFolder() = default;
    ~HeldFolder() { Close(); }
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    // Opens the folder `path`, made first with the folders missing on its
    // way when `makeMode` is not negative, walked as MakeFolders walks it.
    // A folder that belongs to another user (root's excepted) is refused
    // (Refusal::FolderOwner; Owner() and Path() say whose and which), judged
    // by the opened folder. `made` (when given): the folder itself was made.
    Result Open(const std::string &path, int makeMode = -1, bool *made = nullptr);
    // The folder `name` of the held `parent`, made there when missing, and
    // opened relative to the parent's handle; a link at the name is refused
    // (Refusal::Link), another user's folder as above.
    Result Open(const HeldFolder &parent, const std::string &name, int makeMode = -1, bool *made = nullptr);
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // Its real path when it was opened, for people.
    const std::string &Path() const { return path_; }
    // Its owner and mode (type and permission bits), of the opened folder
    // as the save routine sees it (a test may fake them); after a refusal,
    // those of the folder refused.
    unsigned Owner() const { return owner_; }
    unsigned Mode() const { return mode_; }

    // The kernel's own name of the file `name` in the held folder,
    // "/proc/self/fd/N/name": the save routine (Save, Append, OpenLockFile,
    // Remove, MakeFolders) and the system reach the held folder itself
    // through it, whatever its path holds by now, so that a library that
    // takes a path (SQLite, the core's scan set save) writes there too.
    std::string Name(const std::string &name) const;

    // The save routine's steps in the held folder.
    Result Save(const std::string &name, std::string_view content, const Options &options = {}) const;
    Result Append(const std::string &name, std::string_view bytes, bool sync = true) const;
    // A missing file is no failure; with `folder` the empty folder `name`.
    Result Remove(const std::string &name, bool folder = false) const;
    int OpenLockFile(const std::string &name, Result &failure) const;

private:
    Result Judge(int fd, const std::string &path);

    int fd_ = -1;
    std::string path_;
    unsigned owner_ = 0;
    unsigned mode_ = 0;
};

}  // namespace qvsave
