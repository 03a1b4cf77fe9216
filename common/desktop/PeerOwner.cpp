#include "PeerOwner.h"

#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr qsizetype kReadChunk = 256 * 1024;

// An address as 16 bytes, an IPv4 address in its IPv4-mapped form.
using TAddressBytes = Q_IPV6ADDR;

bool SameAddress(const TAddressBytes &a, const TAddressBytes &b)
{
    return std::memcmp(a.c, b.c, sizeof a.c) == 0;
}

TAddressBytes BytesOf(const QHostAddress &address)
{
    // Qt gives an IPv4 address in its IPv4-mapped form.
    return address.toIPv6Address();
}

// A number of the whole text, in that base; none for anything else.
template <typename T> std::optional<T> Number(std::string_view text, int base)
{
    T value{};
    const char *end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

// Up to eight hexadecimal digits.
std::optional<uint32_t> Hex(std::string_view text)
{
    return text.size() <= 8 ? Number<uint32_t>(text, 16) : std::nullopt;
}

// "0100007F:0050" or the 32 digits of an IPv6 address and a port. The
// kernel prints each 32-bit word of the address as the number its bytes
// make in this computer's order: the word's bytes in memory are the
// address's bytes.
bool ParseEnd(std::string_view text, TAddressBytes &address, quint16 &port)
{
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || text.size() - colon - 1 != 4)
        return false;
    const std::optional<uint32_t> portValue = Hex(text.substr(colon + 1));
    if (!portValue)
        return false;
    port = static_cast<quint16>(*portValue);
    const std::string_view digits = text.substr(0, colon);
    std::memset(address.c, 0, sizeof address.c);
    if (digits.size() == 8) {
        const std::optional<uint32_t> word = Hex(digits);
        if (!word)
            return false;
        address.c[10] = 0xFF;
        address.c[11] = 0xFF;
        std::memcpy(address.c + 12, &*word, 4);
        return true;
    }
    if (digits.size() != 32)
        return false;
    for (size_t i = 0; i < 4; ++i) {
        const std::optional<uint32_t> word = Hex(digits.substr(i * 8, 8));
        if (!word)
            return false;
        std::memcpy(address.c + 4 * i, &*word, 4);
    }
    return true;
}

// The fields of one line, split at blanks; at most `count` of them.
size_t Fields(std::string_view line, std::string_view *fields, size_t count)
{
    size_t n = 0;
    size_t at = 0;
    while (n < count) {
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string_view::npos)
            break;
        const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
        fields[n++] = line.substr(at, end - at);
        at = end;
    }
    return n;
}

// Each entry of a socket table: its first ten fields ("sl local_address
// rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
// ..."); the header line parses as no entry. Read on every connection, and
// as long as every socket of the computer makes it: each line is looked at
// in place. `each` returns false to stop.
template <typename F> void ForEachEntry(const QByteArray &table, F each)
{
    const std::string_view text(table.constData(), static_cast<size_t>(table.size()));
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        std::string_view fields[10];
        if (Fields(line, fields, 10) == 10 && !each(fields))
            return;
    }
}

QByteArray ReadProcFile(const char *path, QString *error)
{
    // The kernel makes the text as it is read, walking its whole table of
    // connections: few reads, each as large as the text.
    const auto failed = [path, error](int code) {
        if (error)
            *error = QStringLiteral("%1 cannot be read (%2)")
                         .arg(QString::fromLatin1(path), QString::fromLocal8Bit(std::strerror(code)));
    };
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failed(errno);
        return {};
    }
    QByteArray text;
    qsizetype size = 0;
    for (;;) {
        if (text.size() - size < kReadChunk)
            text.resize(size + 4 * kReadChunk);
        const ssize_t got = ::read(fd, text.data() + size, static_cast<size_t>(text.size() - size));
        if (got > 0) {
            size += got;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failed(errno);
        break;
    }
    ::close(fd);
    text.truncate(size);
    return text;
}

// An address of a diagnostics record as 16 bytes: an AF_INET one (in the
// first of its words) in its IPv4-mapped form, as a dual-stack IPv6 socket
// connected to an IPv4 address lists it.
TAddressBytes DiagnosticsAddress(unsigned family, const __be32 (&words)[4])
{
    TAddressBytes bytes{};
    if (family == AF_INET) {
        bytes.c[10] = 0xFF;
        bytes.c[11] = 0xFF;
        std::memcpy(bytes.c + 12, &words[0], 4);
    } else {
        std::memcpy(bytes.c, words, sizeof bytes.c);
    }
    return bytes;
}

TPeerOwner Better(const TPeerOwner &a, const TPeerOwner &b)
{
    // An open socket says who; a closed one only that it was there.
    if (a.kind == TPeerOwner::Kind::User)
        return a;
    if (b.kind == TPeerOwner::Kind::User)
        return b;
    return a.kind == TPeerOwner::Kind::Closed ? a : b;
}

}  // namespace

TPeerOwner PeerOwnerInTable(const QByteArray &table, const TSocketEnd &peer, const TSocketEnd &server)
{
    const TAddressBytes peerBytes = BytesOf(peer.address);
    const TAddressBytes serverBytes = BytesOf(server.address);
    TPeerOwner found;
    ForEachEntry(table, [&](const std::string_view *fields) {
        TAddressBytes local{}, remote{};
        quint16 localPort = 0, remotePort = 0;
        if (!ParseEnd(fields[1], local, localPort) || localPort != peer.port || !SameAddress(local, peerBytes))
            return true;
        if (!ParseEnd(fields[2], remote, remotePort) || remotePort != server.port || !SameAddress(remote, serverBytes))
            return true;
        const std::optional<uint64_t> uid = Number<uint64_t>(fields[7], 10);
        const std::optional<uint64_t> inode = Number<uint64_t>(fields[9], 10);
        if (!uid || !inode)
            return true;
        // A socket its program has closed (waiting for the last packets)
        // has no inode any more, and the kernel lists it with the uid 0.
        TPeerOwner entry;
        entry.kind = *inode == 0 ? TPeerOwner::Kind::Closed : TPeerOwner::Kind::User;
        entry.uid = static_cast<uid_t>(*uid);
        found = Better(found, entry);
        return found.kind != TPeerOwner::Kind::User;
    });
    return found;
}

TSocketTables ReadSocketTables()
{
    TSocketTables tables;
    tables.tcp = ReadProcFile("/proc/net/tcp", &tables.error);
    // A kernel without IPv6 has no such table, and no such connection.
    tables.tcp6 = ReadProcFile("/proc/net/tcp6", nullptr);
    return tables;
}

std::optional<TPeerOwner> PeerOwnerByDiagnostics(const TSocketEnd &peer, const TSocketEnd &server, QString *error)
{
    const auto failed = [error](const char *what, int code) {
        if (error)
            *error = QStringLiteral("the kernel's socket diagnostics cannot be asked (%1: %2)")
                         .arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(code)));
        return std::nullopt;
    };
    // An IPv4 connection, also one of an IPv6 socket in mapped form, is
    // found by its IPv4 ends.
    bool v4 = false;
    bool serverV4 = false;
    const quint32 peer4 = peer.address.toIPv4Address(&v4);
    const quint32 server4 = server.address.toIPv4Address(&serverV4);
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.header.nlmsg_seq = 1;
    ask.request.sdiag_family = v4 && serverV4 ? AF_INET : AF_INET6;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = ~0U;
    inet_diag_sockid &id = ask.request.id;
    id.idiag_sport = htons(peer.port);
    id.idiag_dport = htons(server.port);
    if (v4 && serverV4) {
        id.idiag_src[0] = htonl(peer4);
        id.idiag_dst[0] = htonl(server4);
    } else {
        const TAddressBytes from = BytesOf(peer.address), to = BytesOf(server.address);
        std::memcpy(id.idiag_src, from.c, sizeof from.c);
        std::memcpy(id.idiag_dst, to.c, sizeof to.c);
    }
    id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return failed("socket", errno);
    // The kernel answers at once; a second is far beyond it.
    const timeval wait{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel) < 0) {
        const int code = errno;
        ::close(fd);
        return failed("send", code);
    }
    alignas(nlmsghdr) char answer[8192];
    ssize_t got = 0;
    do {
        got = ::recv(fd, answer, sizeof answer, 0);
    } while (got < 0 && errno == EINTR);
    const int code = errno;
    ::close(fd);
    if (got < 0)
        return failed("receive", code);
    size_t left = static_cast<size_t>(got);
    for (const auto *h = reinterpret_cast<const nlmsghdr *>(answer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type == NLMSG_ERROR) {
            const auto *e = static_cast<const nlmsgerr *>(NLMSG_DATA(h));
            if (h->nlmsg_len < NLMSG_LENGTH(sizeof *e))
                break;
            // No socket of those two ends, or (the same answer) a kernel
            // without TCP diagnostics: the tables are read before a
            // refusal (FindPeerOwner).
            if (e->error == -ENOENT)
                return TPeerOwner{};
            return failed("answer", -e->error);
        }
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            continue;
        const auto *m = static_cast<const inet_diag_msg *>(NLMSG_DATA(h));
        // With no connection of those ends the kernel may answer with a
        // socket listening on the peer's port: that is no client's end. A
        // dual-stack socket's ends come as IPv6-mapped addresses of the
        // IPv4 ones asked for: the same ends.
        const unsigned family = ask.request.sdiag_family;
        if (m->id.idiag_sport != id.idiag_sport || m->id.idiag_dport != id.idiag_dport
            || !SameAddress(DiagnosticsAddress(m->idiag_family, m->id.idiag_src),
                            DiagnosticsAddress(family, id.idiag_src))
            || !SameAddress(DiagnosticsAddress(m->idiag_family, m->id.idiag_dst),
                            DiagnosticsAddress(family, id.idiag_dst)))
            return TPeerOwner{};
        TPeerOwner owner;
        owner.kind = m->idiag_inode == 0 ? TPeerOwner::Kind::Closed : TPeerOwner::Kind::User;
        owner.uid = static_cast<uid_t>(m->idiag_uid);
        return owner;
    }
    return failed("answer", EPROTO);
}

TPeerOwner FindPeerOwner(const TSocketEnd &peer, const TSocketEnd &server, QString *error)
{
    QString why;
    const std::optional<TPeerOwner> asked = PeerOwnerByDiagnostics(peer, server, &why);
    if (asked && asked->kind == TPeerOwner::Kind::User)
        return *asked;
    // Not found, or closed, by the diagnostics: the kernel answers ENOENT
    // also where it has no TCP diagnostics at all. The tables, which list
    // every socket of either family, decide before a refusal.
    const TSocketTables tables = ReadSocketTables();
    if (!tables.error.isEmpty()) {
        if (asked)
            return *asked;
        if (error)
            *error = why + QStringLiteral("; ") + tables.error;
        return {};
    }
    const TPeerOwner listed =
        Better(PeerOwnerInTable(tables.tcp, peer, server), PeerOwnerInTable(tables.tcp6, peer, server));
    return asked ? Better(*asked, listed) : listed;
}

std::vector<uid_t> ListenerOwnersInTable(const QByteArray &table, const TSocketEnd &server)
{
    const TAddressBytes serverBytes = BytesOf(server.address);
    TAddressBytes any4{}, any6{};
    any4.c[10] = any4.c[11] = 0xFF;
    // An IPv4 address, or one in its IPv4-mapped form.
    bool serverIs4 = false;
    server.address.toIPv4Address(&serverIs4);
    std::vector<uid_t> owners;
    ForEachEntry(table, [&](const std::string_view *fields) {
        TAddressBytes local{};
        quint16 localPort = 0;
        if (fields[3] != "0A" || !ParseEnd(fields[1], local, localPort) || localPort != server.port)  // TCP_LISTEN
            return true;
        if (!SameAddress(local, serverBytes) && !SameAddress(local, any6) && !(serverIs4 && SameAddress(local, any4)))
            return true;
        if (const std::optional<uint64_t> uid = Number<uint64_t>(fields[7], 10))
            owners.push_back(static_cast<uid_t>(*uid));
        return true;
    });
    return owners;
}

std::vector<uid_t> FindListenerOwners(const TSocketEnd &server, QString *error)
{
    const TSocketTables tables = ReadSocketTables();
    if (!tables.error.isEmpty()) {
        if (error)
            *error = tables.error;
        return {};
    }
    std::vector<uid_t> owners = ListenerOwnersInTable(tables.tcp, server);
    const std::vector<uid_t> more = ListenerOwnersInTable(tables.tcp6, server);
    owners.insert(owners.end(), more.begin(), more.end());
    return owners;
}

TPeerJudgement JudgePeer(const TPeerOwner &owner, const QString &lookupError, bool peerIsLocal, uid_t self)
{
    TPeerJudgement judged;
    switch (owner.kind) {
    case TPeerOwner::Kind::User:
        judged.taken = owner.uid == self || owner.uid == 0;
        if (!judged.taken)
            judged.refusal = QStringLiteral("its program runs as another user (uid %1); commands are taken only "
                                            "from programs of this user (uid %2) and of root")
                                 .arg(owner.uid)
                                 .arg(self);
        break;
    case TPeerOwner::Kind::Closed:
        judged.refusal = QStringLiteral("its user cannot be told: its program had closed the connection when "
                                        "Runwatch took it (a program keeps the connection open until its "
                                        "command is taken)");
        break;
    case TPeerOwner::Kind::NotFound:
        // Only the connection of another computer is listed nowhere here.
        judged.taken = !peerIsLocal && lookupError.isEmpty();
        if (!judged.taken)
            judged.refusal =
                QStringLiteral("its user cannot be told: %1")
                    .arg(lookupError.isEmpty() ? QStringLiteral("the kernel's socket tables do not list its end of the "
                                                                "connection")
                                               : lookupError);
        break;
    }
    return judged;
}
