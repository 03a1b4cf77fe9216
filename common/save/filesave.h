// The one way the suite writes a file. New content goes into a temporary
// file beside the target, every write is checked, the file is synced, and
// only then does it take the target's place: on any failure (a full disk
// included) the old file stays exactly as it was and the caller learns the
// step and the reason. Standard library and POSIX only, so that the core,
// tallyman and the Qt programs share it.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qvsave {

enum class Step {
    None,     // nothing failed
    Create,   // the temporary file (or the target, written in place) could not be made
    Write,    // a write failed
    Sync,     // flushing to the disk or closing failed
    Replace,  // the finished file could not take the target's place
};

// Why a save was refused (with Step::Create): in a folder that other users
// can write, another user may have planted what stands at the name; and
// anywhere, what stands there may be no file at all.
enum class Refusal {
    None,
    Link,         // the name is a link (symbolic: ELOOP, or a second name of a file: EMLINK)
    Owner,        // the file belongs to another user: EPERM
    NotRegular,   // a FIFO, a device or a socket stands at the name, never opened to wait on
    FolderOwner,  // the folder belongs to another user (Result::folder, Result::owner), who
                  // may replace any name in it: EPERM
    Changed,      // the file is no longer the one the caller read (Options::unchangedSince): ESTALE
    HeldOpen,     // another program holds the file open for writing (Options::keepWriters): ETXTBSY
};

// A file as it stood when it was read: which file it was and when it last
// changed. Two stamps differ once anything has been written to the file in
// a later tick of the clock, it was replaced or removed, or another file
// took its name.
struct FileStamp {
    unsigned long long device = 0, inode = 0;
    long long size = -1;
    long long modified = 0, changed = 0;  // nanoseconds since the epoch
    bool operator==(const FileStamp &other) const = default;
};
// The stamp of the file at `path` (a link followed); false when there is none.
bool Stamp(const std::string &path, FileStamp &stamp);

// The file as a caller read it, for a change made to what it read: its
// stamp, taken before the read, and the bytes read. A write within the same
// tick of the clock leaves the stamp as it was, but not the bytes.
struct AsRead {
    FileStamp stamp;
    std::string_view content;
};

struct Result {
    Step step = Step::None;
    size_t piece = 0;  // for Step::Write: the index of the piece being written
    int error = 0;     // the errno of the failure
    Refusal refusal = Refusal::None;
    // For Refusal::FolderOwner: the folder and its owner.
    std::string folder;
    unsigned owner = 0;
    explicit operator bool() const { return step == Step::None; }
    // The system's text for the failure, e.g. "No space left on device", or
    // the refusal's own.
    std::string Reason() const;
};

struct Options {
    // A file its owner made read-only is not replaced (Step::Create, EACCES).
    bool keepReadOnly = true;
    // Permission bits of a new file; an existing file keeps its own. -1: the
    // usual 0666 less the umask.
    int newMode = -1;
    // An existing file keeps its own bits but the group's and others'
    // write: what the operator saves (a verification result) is his alone
    // to change, even where an earlier umask let his group write it.
    bool othersNeverWrite = false;
    // Permission bits for the saved file whether it existed or not (a
    // settings file that may hold a password stays owner-only). -1: none.
    int forceMode = -1;
    // The file as the caller read it, for a change made to what it read:
    // the save replaces the file only while it is still that file with
    // those bytes, checked once the new content is on the disk, just before
    // it takes the old one's place (and by the stamp alone before anything
    // is written). A file that another program changed meanwhile is kept as
    // that program left it and the save is refused (Refusal::Changed).
    // Null: no such check.
    const AsRead *unchangedSince = nullptr;
    // A file that another program holds open for writing (a logger or a
    // feeder that appends to it) is not replaced: what that program writes
    // afterwards would go into the replaced file and be lost. Checked just
    // before the new content takes the old one's place; the save is then
    // refused (Refusal::HeldOpen). Only the programs whose open files this
    // user may see count (his own; every one for root).
    bool keepWriters = false;
};

// Replaces (or creates) `path` with the pieces written one after another. A
// link is followed, so it stays a link to the saved file; a file with more
// than one name, or in a folder where no temporary file can be made, is
// rewritten in place with its old content restored on failure. Anything
// but a regular file at the name (a FIFO, a device) is refused
// (Refusal::NotRegular).
//
// In a folder that other users can write (group- or world-writable, the
// operators' shared settings folder or a /tmp-like one), or that belongs
// to another user (root's excepted), a name may have been planted by
// someone else: there, and in every folder below it, a save and an append
// follow no link (symbolic or a second name), neither to the file nor to a
// folder on the way, and write no file of another user; they are refused
// (Refusal::Link, Refusal::Owner). The folders on the way are opened one at
// a time from the root and the file is made relative to the folder that
// was judged; the opened file is checked, not the name before opening, so
// that a link planted in between is caught too. A sticky folder of root's
// or the operator's (/tmp) guards nothing below an entry of the operator's
// or root's: no one else may rename that entry away.
Result Save(const std::string &path, const std::vector<std::string_view> &pieces, const Options &options = {});
Result Save(const std::string &path, std::initializer_list<std::string_view> pieces, const Options &options = {});
Result Save(const std::string &path, std::string_view content, const Options &options = {});

// Adds `bytes` to the end of `path` (creating it): all of them or, on a
// failure, none (the file is cut back to where they began, unless another
// program has added bytes after them: its bytes are never cut). Only a regular
// file is added to: a FIFO or a device at the name is refused at once
// (Refusal::NotRegular), never waited on, wherever it lies.
Result Append(const std::string &path, std::string_view bytes, bool sync = true);

// Append for a file the caller read and judged (a table whose new line must
// not repeat a key it holds): the bytes are added in place, only to the
// file that was read (`read`'s device and inode) and only while it is still
// `read.size` bytes long, judged on the opened file just before the write;
// otherwise nothing is written (Refusal::Changed: a file replaced, or
// another program's bytes added since, which the caller reads before it
// tries again). The file is never replaced, so a program that holds it open
// for appending keeps writing into it. A write or sync that fails is cut
// back as Append cuts it.
Result AppendToRead(const std::string &path, std::string_view bytes, const FileStamp &read);

// Makes the folder `path` with every folder on its way that is missing
// (each with the permission bits `mode` less the umask, as mkdir makes
// them). The way is walked one folder at a time from the root: below a
// folder that others can write or own (root's sticky ones, as /tmp, count
// only when the next folder is the operator's or root's) no link is
// followed (Refusal::Link), so that no folder is made, or found, where
// another user's link leads. In the operator's own folders a link is
// followed as everywhere. `owner` (when given) gets the owner of the folder
// reached, for a caller that writes only into folders of the operator's.
Result MakeFolders(const std::string &path, int mode = 0777, unsigned *owner = nullptr);
// As MakeFolders, but every folder it makes gets exactly `mode` whatever
// the umask (a set-group-ID bit the parent passes on stays): the
// operator's own folders, which no other operator may write under a umask
// of 000, and which the station's tools may read under one of 077.
Result MakeOwnFolders(const std::string &path, int mode, unsigned *owner = nullptr);

// Opens the file `path` for reading, made empty when missing, to hold a lock
// on it (flock): its folder is reached as a save reaches it (no link below a
// folder that others can write or own), the name itself is no link, and only
// a regular file is taken, opened without waiting (a FIFO planted at the
// name holds nothing). Another user's file may be taken: a lock on it
// changes nothing in it. The open file, or -1 with `failure` set.
int OpenLockFile(const std::string &path, Result &failure);

// Removes the file, or with `folder` the empty folder, at `path`, reached
// as a save reaches it; a link at the name is removed, never followed.
Result Remove(const std::string &path, bool folder = false);

// Append for a log that every operator of a shared folder's group adds to
// by design (the reader calibration log: whoever calibrates first makes
// it, and the others must calibrate too). In a folder of root's or the
// saving user's that its group can write and others cannot, the log is
// made, or kept when its owner appends, writable by the folder's group,
// whatever the umask; and another user's log there is appended to when it
// is a regular file with one name that the folder's group may write, so
// that whoever put it there could write it himself. No link is followed,
// as in Append; anywhere else it is Append. In a folder of another user's
// (not root's), where only its owner's file could be every operator's, a
// log of another user's is refused with the folder and its owner named
// (Refusal::FolderOwner). The log is one of lines: when it does not end in
// a line end (CR or LF; a power cut in an older writer, a hand edit), the
// bytes start on a new line.
Result AppendGroupLog(const std::string &path, std::string_view bytes);

namespace testing {
// From now on each step asks `fault` first; a non-zero answer fails that
// step with that errno, as the system would. An empty function ends it.
void SetFault(std::function<int(Step step, const std::string &path)> fault);
// Owners of files and folders are faked through the trust rule's
// SetFakeOwner (trust.h), which the save routine sees too.
}  // namespace testing

}  // namespace qvsave
