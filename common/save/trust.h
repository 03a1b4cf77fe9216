// Whose hand a settings file carries. The operators share a settings folder
// that their group can write: a file there, or one that such a file names,
// may have been written by another operator, or be a file of the operator's
// own that another operator moved there. Such a file may still set how the
// programs behave, but a key in it that chooses a file or folder we write
// into, or a program or library we start, is honoured only when the file
// and every folder on its way (links followed, each judged too) belong to
// the operator (the effective user) or to root and no one else can write
// them, as OpenSSH judges the files it trusts. A folder higher up that
// others can write counts when it has the sticky bit (as /tmp: no one but
// the owner may rename an entry away). In the file's own folder, when
// others can write it, only root's files choose, and only when that folder
// has the sticky bit: another operator can move a file of the operator's
// own there, and without the sticky bit rename root's file away. Otherwise
// another operator could make our programs write our own files (a planted
// link) or run his code as us. Standard library and POSIX only, so that the
// core, tallyman, the plug-ins and the Qt programs share it.
#pragma once

#include <functional>
#include <string>

namespace qvsave {

// Whether the settings in the file at `path` may choose where we write or
// what we start, judged by the file as it is now and by every folder on its
// way. False with `why` (when given) saying so for people, e.g. "it belongs
// to another user (uid 1001)", "its group can write it (mode 0664)", "it is
// a link made by another user (uid 1001)", "the folder /srv/x belongs to
// another user (uid 1001)", "other users can write the folder /srv/x (mode
// 2775) and it has no sticky bit", "it lies in /srv/x, which other users
// can write: only root's files choose there", or the system's reason when
// it cannot be examined.
bool TrustedToChoose(const std::string &path, std::string *why = nullptr);

// The same judgement of a file already read: `owner` and `mode` are those
// of the file that was opened and read (fstat), so that a file swapped in
// after the check cannot slip through; `path` is the name it was read by,
// whose folders are judged as they are now.
bool TrustedToChoose(const std::string &path, unsigned owner, unsigned mode, std::string *why = nullptr);

// Why files that the operator keeps in the folder `path` are not his alone,
// judged by the folder and every folder on its way (links followed, each
// judged too): the folder, or one on its way, belongs to another user
// (root's excepted), "the folder /srv/x belongs to another user (uid
// 1001)", or others can write it and it has no sticky bit, "other users
// can write the folder /srv (mode 0777) and it has no sticky bit", so that
// another user could rename it, or the files in it, away and put his own in
// their place; or the way goes through a link that another user made, "the
// way goes through /srv/x, a link made by another user (uid 1001)". Empty
// when they stay his; the system's reason when the way cannot be walked.
std::string FolderExposure(const std::string &path);

// Whether a user other than the operator and root could have put the file at
// `path` there, or could swap it: its own folder belongs to another user or
// others can write it (/tmp, the operators' shared folder), or a folder or
// link on its way is one that others may replace (as the save routine sees
// them). True as well when the way cannot be walked (a missing file), so
// that the caller judges the file and learns why. Only what such a place
// holds needs TrustedToChoose before it decides anything.
bool OthersCanPlace(const std::string &path);

namespace testing {
// The owner and the permission bits (07777) of a file or folder.
struct Status {
    unsigned owner = 0;
    unsigned mode = 0;
};
// From now on the owner and the permission bits of each file, folder or
// link that the trust rule and the save routine examine are
// `status(path, real ones)` (each by its real path, as a walk from the root
// names it), so that "another operator's folder" or "a folder the group
// can write" needs neither a second uid nor root. An empty function ends it.
void SetFakeStatus(std::function<Status(const std::string &path, Status real)> status);
// The same for owners only: `owner(path, real owner)`.
void SetFakeOwner(std::function<unsigned(const std::string &path, unsigned owner)> owner);
}  // namespace testing

}  // namespace qvsave
