#include "trust.h"
#include "pathwalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qvsave {

namespace {

std::string ModeText(unsigned mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777u);
    return text;
}

bool Refuse(std::string *why, std::string text)
{
    if (why)
        *why = std::move(text);
    return false;
}

bool OthersCanWrite(unsigned mode)
{
    return (mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::string Uid(unsigned owner)
{
    return "(uid " + std::to_string(owner) + ")";
}

}  // namespace

bool TrustedToChoose(const std::string &path, unsigned owner, unsigned mode, std::string *why)
{
    // Every step of the way is judged; the first refusal of each kind is
    // kept, and the file's own said first.
    std::string folderRefusal, linkRefusal, file = path;
    detail::Walk walk;
    const int error = walk.Run(path, detail::Walk::Links::Follow, true, -1, [&](const detail::Meet &m) {
        const detail::Seen &folder = m.folder.seen;
        if (folderRefusal.empty()) {
            if (!detail::IsChooser(folder.owner))
                folderRefusal = "the folder " + m.folder.path + " belongs to another user " + Uid(folder.owner);
            else if (OthersCanWrite(folder.mode) && (folder.mode & S_ISVTX) == 0)
                folderRefusal = "other users can write the folder " + m.folder.path + " (mode " + ModeText(folder.mode)
                                + ") and it has no sticky bit";
        }
        if (S_ISLNK(m.entry.mode)) {
            // A link chooses which file is read: it counts as the file would.
            if (linkRefusal.empty() && !detail::IsChooser(m.entry.owner))
                linkRefusal = "it is a link made by another user " + Uid(m.entry.owner);
            else if (linkRefusal.empty() && m.last && OthersCanWrite(folder.mode) && m.entry.owner != 0)
                linkRefusal = "it is a link in " + m.folder.path
                              + ", which other users can write: only root's "
                                "links and files choose there";
        } else if (m.last) {
            file = m.path;
        }
        return 0;
    });
    if (error)
        return Refuse(why, std::strerror(error));
    struct stat read {};
    read.st_uid = static_cast<uid_t>(owner);
    read.st_mode = static_cast<mode_t>(mode);
    const detail::Seen seen = detail::SeenStatus(file, read);
    if (!detail::IsChooser(seen.owner))
        return Refuse(why, "it belongs to another user " + Uid(seen.owner));
    if (seen.mode & S_IWOTH)
        return Refuse(why, "any user can write it (mode " + ModeText(seen.mode) + ")");
    if (seen.mode & S_IWGRP)
        return Refuse(why, "its group can write it (mode " + ModeText(seen.mode) + ")");
    if (!linkRefusal.empty())
        return Refuse(why, linkRefusal);
    // Another operator may have moved a file of ours there; root's he can
    // neither move there nor, with the sticky bit, rename away.
    const detail::Level &own = walk.Top();
    if (OthersCanWrite(own.seen.mode) && (own.seen.mode & S_ISVTX) && seen.owner != 0)
        return Refuse(why, "it lies in " + own.path + ", which other users can write: only root's files choose there");
    if (!folderRefusal.empty())
        return Refuse(why, folderRefusal);
    return true;
}

namespace {

// Why entries of a folder (its `seen` status, named `path`) may be replaced
// by another user; empty when they may not.
std::string FolderRefusal(const std::string &path, const detail::Seen &seen)
{
    if (!detail::IsChooser(seen.owner))
        return "the folder " + path + " belongs to another user " + Uid(seen.owner);
    if (OthersCanWrite(seen.mode) && (seen.mode & S_ISVTX) == 0)
        return "other users can write the folder " + path + " (mode " + ModeText(seen.mode)
               + ") and it has no sticky bit";
    return {};
}

}  // namespace

std::string FolderExposure(const std::string &path)
{
    std::string refusal;
    detail::Walk walk;
    const int error = walk.Run(path, detail::Walk::Links::Follow, false, -1, [&](const detail::Meet &m) {
        if (refusal.empty())
            refusal = FolderRefusal(m.folder.path, m.folder.seen);
        // A link of another user's, even in a sticky folder, is his to point
        // elsewhere.
        if (refusal.empty() && S_ISLNK(m.entry.mode) && !detail::IsChooser(m.entry.owner))
            refusal = "the way goes through " + m.path + ", a link made by another user " + Uid(m.entry.owner);
        return 0;
    });
    if (error)
        return std::strerror(error);
    if (refusal.empty())
        refusal = FolderRefusal(walk.Top().path, walk.Top().seen);
    return refusal;
}

bool OthersCanPlace(const std::string &path)
{
    bool others = false;
    detail::Walk walk;
    const int error = walk.Run(path, detail::Walk::Links::Follow, true, -1, [&](const detail::Meet &m) {
        const detail::Seen &folder = m.folder.seen;
        if (m.folder.guarded || detail::OthersMayReplace(folder, m.entry.owner))
            others = true;
        // In the file's own folder a file of ours counts too: another user
        // may have made the name first, or (without the sticky bit) swap it.
        if (m.last && (!detail::IsChooser(folder.owner) || OthersCanWrite(folder.mode)))
            others = true;
        return 0;
    });
    return error != 0 || others;
}

bool TrustedToChoose(const std::string &path, std::string *why)
{
    // Opened without waiting, as the bounded read opens it: a FIFO must not
    // hold the check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        return Refuse(why, std::strerror(error));
    }
    ::close(fd);
    return TrustedToChoose(path, static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode), why);
}

}  // namespace qvsave
