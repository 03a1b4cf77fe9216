// A PostgreSQL connection's password goes to the database server alone: a
// program of another user listening where the connection names its server
// (its TCP port on this computer, its Unix socket) receives nothing, and the
// refusal says why. The fake is a real program of another user (as root),
// speaking the protocol as far as asking for the password in clear text.
#include "Connection.h"
#include "PeerOwner.h"
#include "as_user.h"
#include "pg_server.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

using lookup_test::Postgres;

const char kPassword[] = "Sekr3t-pw";

// What the connection attempt says, and whether it opened.
std::string Attempt(const std::string &connection)
{
    std::string said;
    {
        try {
            QSqlDatabase db = OpenConnection(QStringLiteral("reach"), QString::fromStdString(connection));
            said = "opened";
            db.close();
        } catch (const EConnectionError &e) {
            said = e.what();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reach"));
    return said;
}

bool ReadAll(int fd, void *buffer, size_t size)
{
    auto *out = static_cast<char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, out, size);
        if (n <= 0)
            return false;
        out += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

uint32_t Int32(const unsigned char *b)
{
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// The other operator's program: answers "no" to TLS and GSS, asks for the
// password in clear text and writes what it receives to `report`.
void Impostor(int connection, int report)
{
    for (;;) {
        unsigned char head[8];
        if (!ReadAll(connection, head, sizeof head))
            return;
        const uint32_t length = Int32(head), code = Int32(head + 4);
        if (code == 80877103 || code == 80877104) {  // SSLRequest, GSSENCRequest
            if (::write(connection, "N", 1) != 1)
                return;
            continue;
        }
        std::string rest(length > 8 ? length - 8 : 0, '\0');
        if (!ReadAll(connection, rest.data(), rest.size()))
            return;
        break;
    }
    const unsigned char ask[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};  // AuthenticationCleartextPassword
    if (::write(connection, ask, sizeof ask) != sizeof ask)
        return;
    unsigned char head[5];
    if (!ReadAll(connection, head, sizeof head) || head[0] != 'p')
        return;
    std::string password(Int32(head + 1) - 4, '\0');
    if (ReadAll(connection, password.data(), password.size()))
        (void)!::write(report, password.data(), password.size());
}

// The impostor as another user (a child process), listening at a loopback
// port or a Unix socket until the test is done with it.
class FakeServer {
public:
    // `socketPath` empty: TCP at 127.0.0.1:`port`.
    FakeServer(uid_t uid, int port, const std::string &socketPath)
    {
        int ready[2], report[2];
        if (::pipe(ready) != 0 || ::pipe(report) != 0 || ::pipe(done_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(report[0]);
            ::close(done_[1]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(1);
            int listener = -1;
            if (socketPath.empty()) {
                listener = ::socket(AF_INET, SOCK_STREAM, 0);
                const int on = 1;
                ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
                sockaddr_in at{};
                at.sin_family = AF_INET;
                at.sin_port = htons(static_cast<uint16_t>(port));
                at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (::bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)
                    ::_exit(2);
            } else {
                listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un at{};
                at.sun_family = AF_UNIX;
                std::strncpy(at.sun_path, socketPath.c_str(), sizeof at.sun_path - 1);
                if (::bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)
                    ::_exit(2);
            }
            if (::listen(listener, 4) != 0 || ::write(ready[1], "R", 1) != 1)
                ::_exit(3);
            for (;;) {
                pollfd wait[2] = {{listener, POLLIN, 0}, {done_[0], POLLIN, 0}};
                if (::poll(wait, 2, 20000) <= 0 || wait[1].revents)
                    ::_exit(0);
                const int connection = ::accept(listener, nullptr, nullptr);
                if (connection >= 0) {
                    Impostor(connection, report[1]);
                    ::close(connection);
                }
            }
        }
        ::close(ready[1]);
        ::close(report[1]);
        ::close(done_[0]);
        report_ = report[0];
        char byte = 0;
        listening_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~FakeServer() { Received(); }
    bool listening() const { return listening_; }
    // Stops the program; what it received.
    std::string Received()
    {
        if (pid_ > 0) {
            ::close(done_[1]);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            char buffer[256];
            ssize_t n = 0;
            while ((n = ::read(report_, buffer, sizeof buffer)) > 0)
                received_.append(buffer, static_cast<size_t>(n));
            ::close(report_);
        }
        return received_;
    }

private:
    pid_t pid_ = -1;
    int done_[2] = {-1, -1};
    int report_ = -1;
    bool listening_ = false;
    std::string received_;
};

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &size);
    ::close(fd);
    return ntohs(at.sin_port);
}

// The other operator's program at the port or the socket the operator's
// connection names, while his server is not there: it receives no password
// and answers no lookup; the refusal names its user. (Without the check the
// same program received the password: the fault as met.)
TEST(PostgresReach, AnotherUsersProgramAtTheServersPlaceReceivesNoPassword)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's program needs root to start it";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0777), 0);
    struct Case {
        const char *what;
        bool unixSocket;
    };
    for (const Case c : {Case{"its TCP port on this computer", false}, Case{"its Unix socket", true}}) {
        SCOPED_TRACE(c.what);
        const int port = FreePort();
        const std::string folder = dir.path().toStdString();
        const std::string socket = folder + "/.s.PGSQL." + std::to_string(port);
        FakeServer fake(qvtest::kThirdUser, port, c.unixSocket ? socket : std::string());
        ASSERT_TRUE(fake.listening());
        const std::string host = c.unixSocket ? folder : "localhost";
        const std::string said = Attempt("Provider=PostgreSQL;Host=" + host + ";Port=" + std::to_string(port)
                                         + ";Database=stock;User ID=operator;Password=" + kPassword);
        EXPECT_EQ(fake.Received(), "");
        EXPECT_NE(said.find("runs as another user (uid " + std::to_string(qvtest::kThirdUser)
                            + "), not as the database's account \"postgres\": nothing is sent to it"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find(kPassword), std::string::npos) << said;
    }
}

// The real server, as the database's account, is reached by its TCP port and
// by its socket; named as another account's, it is refused as the impostor is.
TEST(PostgresReach, TheDatabasesOwnServerIsReachedByPortAndSocket)
{
    if (!Postgres().started())
        GTEST_SKIP() << Postgres().why();
    const std::string port = std::to_string(Postgres().port());
    const std::string tail = ";Port=" + port + ";Database=postgres;User ID=postgres;Password=" + kPassword;
    EXPECT_EQ(Attempt("Provider=PostgreSQL;Host=localhost" + tail), "opened");
    EXPECT_EQ(Attempt("Provider=PostgreSQL;Host=127.0.0.1" + tail), "opened");
    EXPECT_EQ(Attempt("Provider=PostgreSQL;Host=" + Postgres().socketFolder() + tail), "opened");
    if (::geteuid() != 0)
        return;  // the server runs as this user then, whose own programs count
    for (const std::string &host : {std::string("127.0.0.1"), Postgres().socketFolder()}) {
        const std::string said = Attempt("Provider=PostgreSQL;Host=" + host + tail + ";Server Account=nobody");
        EXPECT_NE(said.find("runs as another user (postgres, uid "), std::string::npos) << said;
        EXPECT_NE(said.find("not as the database's account \"nobody\""), std::string::npos) << said;
    }
}

// What is refused before anything is sent, and why: the refusal names the
// database (without its password) and the reason.
TEST(PostgresReach, RefusalsNameTheDatabaseAndTheReason)
{
    const int port = FreePort();
    struct Case {
        std::string connection, said;
    };
    const std::string db = "Provider=PostgreSQL;Port=" + std::to_string(port) + ";Database=stock;User ID=op";
    const Case cases[] = {
        {db + ";Host=127.0.0.1;Password=pw", "Cannot open database \"" + db
                                                 + ";Host=127.0.0.1\": no server listens at 127.0.0.1 port "
                                                 + std::to_string(port) + " (stopped, or not yet up)"},
        {db + ";Host=192.0.2.7;Password=pw",
         "Cannot open database \"" + db + ";Host=192.0.2.7\": the server at 192.0.2.7 port " + std::to_string(port)
             + " is on another computer and its certificate is not checked: a password goes there only with \"SSL "
               "Mode=verify-full\" (see README, \"Several operators at one station\")"},
        {db + ";Host=127.0.0.1;SSL Mode=sometimes",
         "Cannot open database \"" + db
             + ";Host=127.0.0.1;SSL Mode=sometimes\": \"SSL Mode=sometimes\" is none of disable, allow, prefer, "
               "require, verify-ca, verify-full"},
        {db + ";Host=/nonexistent-folder", "Cannot open database \"" + db
                                               + ";Host=/nonexistent-folder\": no server answers at the socket "
                                                 "\"/nonexistent-folder/.s.PGSQL."
                                               + std::to_string(port) + "\" (No such file or directory)"},
        {db + ";Host=a.example,b.example", "Cannot open database \"" + db
                                               + ";Host=a.example,b.example\": the host \"a.example,b.example\" names "
                                                 "several servers; name one"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.connection);
        EXPECT_EQ(Attempt(c.connection), c.said);
    }
}

// The listening sockets a connection would meet, from the kernel's table: the
// exact address and the wildcards at the port; not a connection's socket,
// not another port.
TEST(PostgresReach, ListenersAreReadFromTheSocketTables)
{
    const QByteArray tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1538 00000000:0000 0A 00000000:00000000 00:00000000 00000000   111        0 1001 1\n"
        "   1: 00000000:1538 00000000:0000 0A 00000000:00000000 00:00000000 00000000  4242        0 1002 1\n"
        "   2: 0100007F:1539 00000000:0000 0A 00000000:00000000 00:00000000 00000000  4243        0 1003 1\n"
        "   3: 0100007F:1538 0100007F:D431 01 00000000:00000000 00:00000000 00000000  4244        0 1004 1\n"
        "   4: 0200007F:1538 00000000:0000 0A 00000000:00000000 00:00000000 00000000  4245        0 1005 1\n";
    const QByteArray tcp6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
        "tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000000000000:1538 00000000000000000000000000000000:0000 0A 00000000:00000000 "
        "00:00000000 00000000  4246        0 2001 1\n"
        "   1: 00000000000000000000000001000000:1538 00000000000000000000000000000000:0000 0A 00000000:00000000 "
        "00:00000000 00000000  4247        0 2002 1\n";
    const TSocketEnd v4{QHostAddress(QStringLiteral("127.0.0.1")), 5432};
    const TSocketEnd v6{QHostAddress(QStringLiteral("::1")), 5432};
    EXPECT_EQ(ListenerOwnersInTable(tcp, v4), (std::vector<uid_t>{111, 4242}));
    EXPECT_EQ(ListenerOwnersInTable(tcp6, v4), (std::vector<uid_t>{4246}));
    EXPECT_EQ(ListenerOwnersInTable(tcp, v6), (std::vector<uid_t>{}));
    EXPECT_EQ(ListenerOwnersInTable(tcp6, v6), (std::vector<uid_t>{4246, 4247}));
}

}  // namespace
