#include "trust.h"
#include "seenowner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qvsave {

namespace {

std::mutex ownerMutex;
std::function<unsigned(const std::string &, unsigned)> fakeOwner;

// Who may choose: the operator as the system knows him, or root.
bool Chooser(unsigned owner)
{
    return owner == 0 || owner == static_cast<unsigned>(::geteuid());
}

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

// A test's fake owner names the file a name leads to (the link's end); the
// name is resolved only for a fake, the real owner came from the opened file.
unsigned SeenOwnerOfTarget(const std::string &path, unsigned owner)
{
    std::lock_guard<std::mutex> lock(ownerMutex);
    if (!fakeOwner)
        return owner;
    std::string file = path;
    if (char *resolved = ::realpath(path.c_str(), nullptr)) {
        file = resolved;
        std::free(resolved);
    }
    return fakeOwner(file, owner);
}

}  // namespace

namespace detail {

unsigned SeenOwner(const std::string &path, unsigned owner)
{
    std::lock_guard<std::mutex> lock(ownerMutex);
    return fakeOwner ? fakeOwner(path, owner) : owner;
}

}  // namespace detail

bool TrustedToChoose(const std::string &path, unsigned owner, unsigned mode, std::string *why)
{
    // The name itself may be a link that another operator planted next to
    // a file of root's: then he chose which file we read.
    struct stat name;
    if (::lstat(path.c_str(), &name) == 0 && S_ISLNK(name.st_mode)) {
        const unsigned linkOwner = detail::SeenOwner(path, static_cast<unsigned>(name.st_uid));
        if (!Chooser(linkOwner))
            return Refuse(why, "it is a link made by another user (uid " + std::to_string(linkOwner) + ")");
    }
    owner = SeenOwnerOfTarget(path, owner);
    if (!Chooser(owner))
        return Refuse(why, "it belongs to another user (uid " + std::to_string(owner) + ")");
    if (mode & S_IWOTH)
        return Refuse(why, "any user can write it (mode " + ModeText(mode) + ")");
    if (mode & S_IWGRP)
        return Refuse(why, "its group can write it (mode " + ModeText(mode) + ")");
    return true;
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

namespace testing {

void SetFakeOwner(std::function<unsigned(const std::string &, unsigned)> owner)
{
    std::lock_guard<std::mutex> lock(ownerMutex);
    fakeOwner = std::move(owner);
}

}  // namespace testing

}  // namespace qvsave
