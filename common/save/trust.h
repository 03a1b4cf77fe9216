// Whose hand a settings file carries. The operators share a settings folder
// that their group can write: a file there, or one that such a file names,
// may have been written by another operator. Such a file may still set how
// the programs behave, but a key in it that chooses a file or folder we
// write into, or a program or library we start, is honoured only when the
// file belongs to the operator (the effective user) or to root and neither
// its group nor others can write it. Otherwise another operator could make
// our programs write our own files (a planted link) or run his code as us.
// Standard library and POSIX only, so that the core, tallyman, the plug-ins
// and the Qt programs share it.
#pragma once

#include <functional>
#include <string>

namespace qvsave {

// Whether the settings in the file at `path` may choose where we write or
// what we start, judged by the file as it is now (a link is followed to the
// file it names, but a link that is not the operator's or root's is itself
// reason enough). False with `why` (when given) saying so for people, e.g.
// "it belongs to another user (uid 1001)", "its group can write it (mode
// 0664)", or the system's reason when it cannot be examined.
bool TrustedToChoose(const std::string &path, std::string *why = nullptr);

// The same judgement of a file already read: `owner` and `mode` are those
// of the file that was opened and read (fstat), so that a file swapped in
// after the check cannot slip through; `path` is the name it was read by.
bool TrustedToChoose(const std::string &path, unsigned owner, unsigned mode, std::string *why = nullptr);

namespace testing {
// From now on the owner of a file or folder that the trust rule and the
// save routine examine is `owner(path, real owner)` (the path as they name
// it; the file a link leads to by its real path), so that "another
// operator's file" needs no second uid. An empty function ends it.
void SetFakeOwner(std::function<unsigned(const std::string &path, unsigned owner)> owner);
}  // namespace testing

}  // namespace qvsave
