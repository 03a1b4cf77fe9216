// A remote command from a program of another user: a child process that
// runs as that user, connects to the command port on the loopback address,
// sends the text and keeps the connection open until the server closes it
// or the time is up. The child of a process with threads makes plain
// system calls only. Needs root (to switch users).
#pragma once

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace qvtest {

// How the client's connection ended (its exit status).
enum ClientEnd : int {
    kClosedByServer = 0,
    kHeldOpen = 1,      // the server kept it open for the whole time
    kNoConnection = 2,  // it could not connect or send
    kNoSwitch = 255,    // the system did not let root switch users
};

inline pid_t StartClientAs(uid_t uid, gid_t gid, uint16_t port, const std::string &text, int holdMs)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
        ::_exit(kNoSwitch);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0)
        ::_exit(kNoConnection);
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        ::_exit(kNoConnection);
    // The server sends nothing: the socket turns readable when it closes.
    pollfd ready{fd, POLLIN, 0};
    char c = 0;
    if (::poll(&ready, 1, holdMs) > 0 && ::read(fd, &c, 1) <= 0)
        ::_exit(kClosedByServer);
    ::_exit(kHeldOpen);
}

// How the client ended (ClientEnd); -1 when it did not end normally.
inline int FinishClient(pid_t pid)
{
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// For a server in another process: sends and waits for the client's end.
inline int SendAs(uid_t uid, gid_t gid, uint16_t port, const std::string &text, int holdMs)
{
    return FinishClient(StartClientAs(uid, gid, port, text, holdMs));
}

}  // namespace qvtest
