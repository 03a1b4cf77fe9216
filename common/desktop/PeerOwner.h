// Who sent a remote command: the user of the program at the far end of a
// TCP connection from this computer, as the kernel's socket tables list
// it. A connection from this computer is there twice, once as the server's
// end and once as the client's; the client's is the one whose local end is
// the peer's address and port and whose remote end is the server's, and
// its uid names the user whose program made the socket. A socket whose
// program has closed it is listed with no inode and the uid 0: its user
// can no longer be told.
//
// The kernel is asked for that one socket by the connection's two ends
// (its socket diagnostics, NETLINK_SOCK_DIAG). Where it cannot be asked so,
// the tables /proc/net/tcp and /proc/net/tcp6 are read, whose every read
// walks all the sockets of the computer (milliseconds on a busy one).
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <sys/types.h>

#include <optional>
#include <vector>

// One end of a TCP connection.
struct TSocketEnd {
    QHostAddress address;
    quint16 port = 0;
};

struct TPeerOwner {
    enum class Kind {
        User,      // the socket is open: uid is its user's
        Closed,    // listed, but its program has closed it
        NotFound,  // not in the table
    };
    Kind kind = Kind::NotFound;
    uid_t uid = 0;
};

// The client's socket of the connection between `peer` and `server` in the
// text of one socket table; an IPv4 address and its IPv4-mapped IPv6 form
// are one address.
TPeerOwner PeerOwnerInTable(const QByteArray &table, const TSocketEnd &peer, const TSocketEnd &server);

// The socket tables as read now: the text of /proc/net/tcp, then of
// /proc/net/tcp6; the reason when neither can be read.
struct TSocketTables {
    QByteArray tcp, tcp6;
    QString error;
};
TSocketTables ReadSocketTables();

// The owner of the client's end of the connection between `peer` and
// `server`, asked of the kernel; *error says why it could not be asked
// (then NotFound).
TPeerOwner FindPeerOwner(const TSocketEnd &peer, const TSocketEnd &server, QString *error = nullptr);
// The kernel's socket diagnostics alone; none when they cannot be asked
// (*error says why).
std::optional<TPeerOwner> PeerOwnerByDiagnostics(const TSocketEnd &peer, const TSocketEnd &server,
                                                 QString *error = nullptr);

// The users of the programs whose listening sockets would take a TCP
// connection to `server` (its address, or a wildcard one, at its port), in
// the text of one socket table; an IPv4 address and its IPv4-mapped IPv6
// form are one address, and an IPv6 wildcard socket counts for IPv4 too
// (the table does not tell whether it takes IPv4 connections).
std::vector<uid_t> ListenerOwnersInTable(const QByteArray &table, const TSocketEnd &server);
// The same in the tables as read now; *error says why they cannot be read.
std::vector<uid_t> FindListenerOwners(const TSocketEnd &server, QString *error = nullptr);

// Whether a command from the peer is taken: from a program of the operator
// (uid `self`) or of root on this computer, or from another computer (only
// reachable when the server listens on an address other computers reach).
// Else the reason for the log, which names the peer's uid when it is known.
struct TPeerJudgement {
    bool taken = false;
    QString refusal;
};
// lookupError: why the kernel could not be asked; peerIsLocal: the peer's
// address is one of this computer's.
TPeerJudgement JudgePeer(const TPeerOwner &owner, const QString &lookupError, bool peerIsLocal, uid_t self);
