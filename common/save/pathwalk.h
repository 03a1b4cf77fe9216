// Inside qvsave: a path walked one name at a time from the root, each step
// opened relative to the folder before it, so that the trust rule and the
// save routine see every folder on the way and whose hand each step carries,
// and so that a link that another user could have put in place is not
// followed. Owners and modes are seen as a test fakes them.
#pragma once

#include <sys/stat.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qvsave::detail {

// The owner and the mode (type and permission bits) of a file or folder.
struct Seen {
    unsigned owner = 0;
    unsigned mode = 0;
};

// As the rule and the routine see them: the real ones unless a test fakes
// them (`path` as the walk names it: each step by its real path).
Seen SeenStatus(const std::string &path, const struct stat &st);
unsigned SeenOwner(const std::string &path, unsigned owner);

// The operator (the effective user) or root.
bool IsChooser(unsigned owner);
// The operator himself.
bool IsSaver(unsigned owner);

std::string JoinPath(const std::string &folder, const std::string &name);

// Whether users other than the operator (and root) may replace an entry of
// a folder (`folder`'s status) whose owner is `entryOwner`: the folder is
// another user's, or others can write it, unless it is sticky and both it
// and the entry are the operator's or root's (as /tmp and his folder in it).
bool OthersMayReplace(const Seen &folder, unsigned entryOwner);

// A folder reached by a walk.
struct Level {
    int fd = -1;       // opened O_PATH, for the *at calls
    std::string path;  // its real path
    Seen seen;
    // Its entries are not followed as links: it is, or lies below, a folder
    // whose entries other users may replace.
    bool guarded = false;
};

// An entry of a folder on the way, met before it is taken.
struct Meet {
    const Level &folder;
    const std::string &name;
    const std::string &path;  // the folder's real path and the name
    Seen entry;               // the entry itself (a link not followed)
    bool last;                // the last name of the path (links put in)
};

// The path a held folder's descriptor had when it was last named (the
// kernel's readlink of /proc/self/fd/N), for people; the descriptor's
// /proc name when there is none.
std::string HeldPath(int fd);

class Walk {
public:
    enum class Links {
        Follow,          // every link is followed (and met)
        NotWhereGuarded  // a link in a guarded folder ends the walk (ELOOP)
    };
    Walk() = default;
    Walk(const Walk &) = delete;
    Walk &operator=(const Walk &) = delete;
    ~Walk();

    // Walks `path` (a relative one from the working folder); a path that
    // begins with /proc/self/fd/N starts at the folder held open as N
    // itself, as the kernel reaches it. Every name but
    // the last must be a folder; missing ones are made with `makeMode` (less
    // the umask) when it is not negative. With `toEntry` the last name is
    // met but not taken (it may be any file, or missing: ENOENT); else it
    // is a folder too and becomes Top(). `meet` sees each entry before it is
    // taken; a non-zero answer ends the walk with it. 0 or an errno.
    int Run(const std::string &path, Links links, bool toEntry, int makeMode,
            const std::function<int(const Meet &)> &meet = {});

    // The last folder reached (the root before a walk).
    const Level &Top() const { return levels_.back(); }
    // The walk ended at a link in a guarded folder.
    bool LinkRefused() const { return linkRefused_; }
    // The folders the walk makes get exactly its `makeMode` (and the
    // set-group-ID bit their parent passed on), whatever the umask.
    void MakeExactly() { exact_ = true; }

private:
    void Close(size_t keep);
    // When `names` begin with proc, self, fd and a descriptor: that
    // folder's level, those names taken off. 0 or an errno.
    int StartAtHeld(std::deque<std::string> &names);
    std::vector<Level> levels_;
    bool linkRefused_ = false;
    bool exact_ = false;
};

}  // namespace qvsave::detail
