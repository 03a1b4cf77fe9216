/*
 * Decides whether the lookup's PostgreSQL driver may connect, and with which extra libpq options,
 * before anything is sent. ReachPostgres checks the SSL items and picks the host, using libpq's
 * default when it is empty. For a Unix socket it asks who runs the listener through SO_PEERCRED,
 * then pins the driver to that user with requirepeer. For TCP it resolves the host, checks the
 * owners of local listeners, and refuses a remote server when a password may go there unchecked.
 * The result holds either the option string or a refusal text for the operator.
 */
#include "PostgresReach.h"

#include "Connection.h"
#include "PeerOwner.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Appended to the refusals that involve another user's program, an unknown listener or an
// unchecked remote server.
const char kSafely[] = " (see README, \"Several operators at one station\")";

std::string S(const QString &text)
{
    // Goes through the locale's 8-bit encoding, because the refusal texts are std::string.
    return text.toLocal8Bit().toStdString();
}

// A value in libpq's connection string, quoted; Qt's driver turns every ";"
// of the options into a blank, so a value holding one is never sent.
bool Add(QStringList &options, const char *key, const QString &value)
{
    // A false return lets the caller refuse the whole connection rather than send a changed value.
    if (value.contains(u';'))
        return false;
    QString quoted = value;
    // Backslashes are escaped before quotes, so the backslash added for a quote is not doubled;
    // a'b becomes key='a\'b'.
    quoted.replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("\\'"));
    options << QLatin1String(key) + QStringLiteral("='") + quoted + u'\'';
    return true;
}

// known stays false when the name has no passwd entry; uid is then 0 and is never compared.
struct Account {
    QString name;
    uid_t uid = 0;
    bool known = false;
};

Account AccountOf(const QString &name)
{
    Account a;
    // An empty account name means the "postgres" account.
    a.name = name.isEmpty() ? QStringLiteral("postgres") : name;
    const QByteArray bytes = a.name.toLocal8Bit();
    passwd entry{}, *found = nullptr;
    char buffer[4096];
    // getpwnam_r returns 0 with found null when there is no entry, so both are tested; a buffer
    // that is too small also leaves the account unknown.
    if (::getpwnam_r(bytes.constData(), &entry, buffer, sizeof buffer, &found) == 0 && found) {
        a.uid = found->pw_uid;
        a.known = true;
    }
    return a;
}

QString NameOf(uid_t uid)
{
    passwd entry{}, *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    // Empty when the uid has no entry or the lookup fails.
    return {};
}

bool Counts(uid_t uid, const Account &account)
{
    // Root and this program's effective user always count, beside the database's own account when
    // it is known.
    return uid == 0 || uid == ::geteuid() || (account.known && uid == account.uid);
}

QString UserText(uid_t uid)
{
    const QString name = NameOf(uid);
    // Gives, for example, "postgres, uid 112", or "uid 1234" when the uid has no name.
    return name.isEmpty() ? QStringLiteral("uid %1").arg(uid) : QStringLiteral("%1, uid %2").arg(name).arg(uid);
}

std::string NotTheAccount(const QString &where, uid_t uid, const Account &account)
{
    return S(QStringLiteral("the program listening at %1 runs as another user (%2), not as the database's account "
                            "\"%3\": nothing is sent to it")
                 .arg(where, UserText(uid), account.name))
           + kSafely;
}

// The user of the program listening at a Unix socket, asked on a
// connection of our own; the reason when none can be asked.
bool SocketOwner(const QString &path, uid_t &uid, std::string &why)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QByteArray bytes = path.toLocal8Bit();
    // A leading "@" names a Linux abstract socket; it becomes the NUL byte that marks one.
    const bool abstract = bytes.startsWith('@');
    if (abstract)
        bytes[0] = '\0';
    // The name must leave room for the terminating NUL in sun_path.
    if (static_cast<size_t>(bytes.size()) >= sizeof address.sun_path) {
        why = "its name is too long";
        return false;
    }
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    // A file path's length counts its terminating NUL. An abstract name's length does not, since
    // every byte counted is part of that name.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<size_t>(bytes.size())
                                                    + (abstract ? 0 : 1));
    // Non-blocking, so connect does not wait on a busy listener; EINPROGRESS or EAGAIN still give
    // a socket whose peer can be read.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    int rc = 0;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length);
    } while (rc != 0 && errno == EINTR);
    ucred peer{};
    socklen_t size = sizeof peer;
    if (rc != 0 && errno != EINPROGRESS && errno != EAGAIN)
        why = std::strerror(errno);
    else if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        why = std::strerror(errno);
    ::close(fd);
    // uid is set even on failure, then from the zeroed peer; callers use it only when true is
    // returned.
    uid = peer.uid;
    return why.empty();
}

bool IsLocal(const QHostAddress &address)
{
    if (address.isLoopback())
        return true;
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    // An IPv4-mapped IPv6 address becomes plain IPv4 before it is compared with this computer's
    // own addresses.
    const QHostAddress plain = v4 ? QHostAddress(ipv4) : address;
    for (const QHostAddress &own : QNetworkInterface::allAddresses())
        if (own.isEqual(plain, QHostAddress::TolerantConversion))
            return true;
    return false;
}

std::vector<QHostAddress> Resolve(const QString &host, int port, std::string &why)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const int rc = ::getaddrinfo(host.toLocal8Bit().constData(), std::to_string(port).c_str(), &hints, &list);
    std::vector<QHostAddress> addresses;
    if (rc != 0) {
        why = ::gai_strerror(rc);
        return addresses;
    }
    for (const addrinfo *a = list; a; a = a->ai_next) {
        QHostAddress address(a->ai_addr);
        // An address listed more than once is kept once, so each address is checked only once.
        if (!address.isNull() && std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    ::freeaddrinfo(list);
    return addresses;
}

// A password reaches the driver from the connection string, or from the
// operator's PGPASSWORD or password file, which libpq reads by itself.
bool PasswordMayGo(const DriverSettings &s)
{
    if (!s.password.isEmpty() || !qEnvironmentVariable("PGPASSWORD").isEmpty())
        return true;
    QString file = qEnvironmentVariable("PGPASSFILE");
    if (file.isEmpty())
        file = qEnvironmentVariable("HOME") + QStringLiteral("/.pgpass");
    // Only the file's existence is tested; a password file that is present counts as a password
    // that may go.
    return ::access(file.toLocal8Bit().constData(), F_OK) == 0;
}

}  // namespace

PostgresReach ReachPostgres(const DriverSettings &s)
{
    PostgresReach reach;
    reach.host = s.host;
    QStringList options;
    const QString mode = s.sslMode.toLower();
    static const QStringList modes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                                      QStringLiteral("prefer"),    QStringLiteral("require"),
                                      QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    // The mode is compared in lowercase; an empty mode adds no sslmode and leaves libpq's default.
    if (!mode.isEmpty() && !modes.contains(mode)) {
        reach.refusal =
            S(QStringLiteral("\"SSL Mode=%1\" is none of %2").arg(s.sslMode, modes.join(QStringLiteral(", "))));
        return reach;
    }
    if ((!mode.isEmpty() && !Add(options, "sslmode", mode))
        || (!s.sslRootCert.isEmpty() && !Add(options, "sslrootcert", s.sslRootCert))) {
        reach.refusal = "a value of the connection's SSL items holds a \";\"";
        return reach;
    }
    // A port of zero or less means PostgreSQL's default port.
    const int port = s.port > 0 ? s.port : 5432;
    const Account account = AccountOf(s.serverAccount);
    QString host = s.host;
    if (host.isEmpty()) {
        // libpq's own default: PGHOST, else the socket folder it was built
        // with (Debian's).
        host = qEnvironmentVariable("PGHOST");
        if (host.isEmpty())
            host = QStringLiteral("/var/run/postgresql");
        reach.host = host;
    }
    // A list of servers would need each one checked, so only a single host is accepted.
    if (host.contains(u',')) {
        reach.refusal = S(QStringLiteral("the host \"%1\" names several servers; name one").arg(host));
        return reach;
    }
    if (host.startsWith(u'/') || host.startsWith(u'@')) {
        // A folder gets libpq's socket name; with /var/run/postgresql and port 5432 that is
        // /var/run/postgresql/.s.PGSQL.5432. An abstract name is used as it stands.
        const QString socket = (host.startsWith(u'@') ? host : host + QStringLiteral("/.s.PGSQL.%1").arg(port));
        uid_t uid = 0;
        std::string why;
        if (!SocketOwner(socket, uid, why)) {
            reach.refusal = S(QStringLiteral("no server answers at the socket \"%1\" (").arg(socket)) + why + ")";
            return reach;
        }
        if (!Counts(uid, account)) {
            reach.refusal = NotTheAccount(QStringLiteral("the socket \"%1\"").arg(socket), uid, account);
            return reach;
        }
        // The driver's own connection must meet the same user, at this
        // socket (an empty hostaddr keeps PGHOSTADDR from turning it into
        // a TCP connection, which requirepeer does not check).
        Add(options, "hostaddr", QString());
        const QString name = NameOf(uid);
        // requirepeer takes a user name, so a listener whose uid has no name cannot be pinned and
        // is refused.
        if (name.isEmpty() || !Add(options, "requirepeer", name)) {
            reach.refusal = S(QStringLiteral("the user (uid %1) of the program listening at the socket \"%2\" has no "
                                             "name the driver can check")
                                  .arg(uid)
                                  .arg(socket));
            return reach;
        }
        // The socket case ends here; the address checks below apply only to TCP.
        reach.options = options.join(u';');
        return reach;
    }
    // A certificate checked against the operator's authority tells the
    // server wherever it runs.
    if (mode == QLatin1String("verify-full")) {
        // No hostaddr is pinned; libpq resolves the host itself and the certificate check stands
        // for the listener check.
        reach.options = options.join(u';');
        return reach;
    }
    std::string why;
    const std::vector<QHostAddress> addresses = Resolve(host, port, why);
    if (addresses.empty()) {
        reach.refusal = S(QStringLiteral("the host \"%1\" cannot be found (").arg(host)) + why + ")";
        return reach;
    }
    // Each address in turn; the first that passes is the one connected to.
    // Else the gravest reason: another user's program outweighs a server
    // that is not up at one of the host's addresses.
    std::string refused;
    // Starts at -1, so even a grade-0 refusal, such as a stopped server, is kept.
    int gravest = -1;
    for (const QHostAddress &address : addresses) {
        const QString where = QStringLiteral("%1 port %2").arg(address.toString()).arg(port);
        std::string refusal;
        // Grades: 0 for no listener, 1 for a remote server a password may reach unchecked, 2 for
        // owners that cannot be told, 3 for another user's program.
        int grave = 0;
        if (IsLocal(address)) {
            QString error;
            const std::vector<uid_t> owners = FindListenerOwners({address, static_cast<quint16>(port)}, &error);
            if (!error.isEmpty()) {
                refusal =
                    S(QStringLiteral("the user of a program listening at %1 cannot be told (%2)").arg(where, error))
                    + kSafely;
                grave = 2;
            } else if (owners.empty())
                refusal = S(QStringLiteral("no server listens at %1 (stopped, or not yet up)").arg(where));
            // Any listener whose user does not count raises the grade to 3, replacing a lower
            // refusal text for this address.
            for (const uid_t uid : owners)
                if (!Counts(uid, account) && grave < 3) {
                    refusal = NotTheAccount(where, uid, account);
                    grave = 3;
                }
        } else if (PasswordMayGo(s)) {
            refusal = S(QStringLiteral("the server at %1 is on another computer and its certificate is not checked: "
                                       "a password goes there only with \"SSL Mode=verify-full\"")
                            .arg(where))
                      + kSafely;
            grave = 1;
        }
        if (refusal.empty()) {
            // hostaddr pins the driver to the address just checked, so libpq does not pick another
            // address of the host.
            Add(options, "hostaddr", address.toString());
            reach.options = options.join(u';');
            return reach;
        }
        // Strictly greater keeps the first of equal grades; with two stopped addresses, the first
        // one's text is reported.
        if (grave > gravest) {
            gravest = grave;
            refused = refusal;
        }
    }
    // Every address was refused; the operator gets the gravest reason found.
    reach.refusal = refused;
    return reach;
}
