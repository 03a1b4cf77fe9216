// The remote command server over loopback TCP: what each text sent makes of
// it, in which order, and what a port in use or an oversize text does; whose
// programs it hears.
#include "PeerOwner.h"
#include "RemoteCommandServer.h"

#include "as_user.h"
#include "qt_test_app.h"
#include "remote_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace {

// The event loop runs until the condition holds or the time is up.
bool WaitFor(const std::function<bool()> &condition, int ms = 5000)
{
    return QTest::qWaitFor(condition, ms);
}

using Kind = TRemoteCommand::Kind;

TEST(RemoteCommandText, EachCommandAndWhatFollowsIt)
{
    struct Case {
        QByteArray sent;
        std::optional<Kind> kind;
        QString text;
    };
    const std::vector<Case> cases = {
        {"START!Line 4/Batch:7", Kind::Start, "Line 4_Batch_7"},
        {"START!  \"a*b?\"<c>|d\\e \r\n", Kind::Start, "_a_b___c__d_e"},
        {"START!", Kind::Start, ""},
        {"PAUSE!", Kind::Pause, ""},
        {"PAUSE!\n", Kind::Pause, ""},
        {"RESUME!", Kind::Resume, ""},
        {"STOP!", Kind::Stop, ""},
        {"STOP!\r\n", Kind::Stop, ""},
        // The notes stay as received, but for one line break at the end,
        // each line ending with LF and no other control character left.
        {"STOP!  two\r\nlines \n", Kind::Stop, "  two\nlines "},
        {"STOP!a\rb\n\nc\r\n", Kind::Stop, "a\nb\n\nc"},
        {"STOP!\x1B[2Jcleared\tby\x7F\x08\x81x", Kind::Stop, " [2Jcleared by   x"},
        {"STOP!\xB5m", Kind::Stop, QString::fromUtf8("\xC2\xB5m")},  // Windows-1252 text
        // One read is one command: the second is part of the first.
        {"PAUSE!STOP!", Kind::Pause, ""},
        {"STOP!START!x", Kind::Stop, "START!x"},
        {"start!x", std::nullopt, ""},
        {"Stop!", std::nullopt, ""},
        {" START!x", std::nullopt, ""},
        {"\nSTOP!", std::nullopt, ""},
        {"STOP", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sent.toStdString());
        const std::optional<TRemoteCommand> command = ParseRemoteCommand(c.sent);
        ASSERT_EQ(command.has_value(), c.kind.has_value());
        if (!command)
            continue;
        EXPECT_EQ(command->kind, *c.kind);
        EXPECT_EQ(command->text, c.text);
    }
}

class RemoteServer : public ::testing::Test {
protected:
    RemoteCommandServer server;
    std::vector<TRemoteCommand> commands;
    QStringList log;

    void SetUp() override
    {
        QObject::connect(&server, &RemoteCommandServer::CommandReceived,
                         [this](const TRemoteCommand &c) { commands.push_back(c); });
        QObject::connect(&server, &RemoteCommandServer::LogLine, [this](const QString &line) { log += line; });
        ASSERT_TRUE(server.Start(QHostAddress::LocalHost, 0));
    }

    // A client that sends one text and waits until it is gone.
    void Send(const QByteArray &text)
    {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.Port());
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(text);
        ASSERT_TRUE(client.waitForBytesWritten(5000));
        const qsizetype logged = log.size();
        // The server logs the text, command or not.
        ASSERT_TRUE(WaitFor([&] { return log.size() >= logged + 2; }));
        client.disconnectFromHost();
    }
};

TEST_F(RemoteServer, CommandsArriveInOrderAndEachIsLoggedWithItsPeer)
{
    Send("START!Line 4/Batch:7\n");
    Send("start!lower case");
    Send("PAUSE!");
    Send("RESUME!");
    Send("STOP!");
    ASSERT_TRUE(WaitFor([&] { return commands.size() >= 4; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].kind, Kind::Start);
    EXPECT_EQ(commands[0].text, QStringLiteral("Line 4_Batch_7"));
    EXPECT_EQ(commands[1].kind, Kind::Pause);
    EXPECT_EQ(commands[2].kind, Kind::Resume);
    EXPECT_EQ(commands[3].kind, Kind::Stop);
    EXPECT_EQ(commands[3].text, QString());

    // Every connection and every text, with the peer's address and port.
    ASSERT_TRUE(WaitFor([&] { return log.filter(QStringLiteral("Client disconnect: ")).size() == 5; }));
    const QRegularExpression connectLine(QStringLiteral("^Client connect: 127\\.0\\.0\\.1 \\(localhost\\) port \\d+$"));
    EXPECT_EQ(log.filter(connectLine).size(), 5) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^Client 127\\.0\\.0\\.1 \\(localhost\\) port \\d+ "
                                                           "command: START!Line 4/Batch:7 $")))
                  .size(),
              1)
        << log.join(u'\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("ignored text: start!lower case")).size(), 1);
}

TEST_F(RemoteServer, CommandsOfOneConnectionAndOfSeveralKeepTheirOrder)
{
    QTcpSocket first, second;
    for (QTcpSocket *c : {&first, &second}) {
        c->connectToHost(QHostAddress::LocalHost, server.Port());
        ASSERT_TRUE(c->waitForConnected(5000));
    }
    const std::vector<std::pair<QTcpSocket *, QByteArray>> sends = {
        {&first, "STOP!a"}, {&second, "START!b"}, {&first, "PAUSE!"}, {&second, "STOP!c"}};
    size_t expected = 0;
    for (const auto &[client, text] : sends) {
        client->write(text);
        client->flush();
        ++expected;
        ASSERT_TRUE(WaitFor([&] { return commands.size() == expected; }));
    }
    EXPECT_EQ(commands[0].text, QStringLiteral("a"));
    EXPECT_EQ(commands[1].text, QStringLiteral("b"));
    EXPECT_EQ(commands[2].kind, Kind::Pause);
    EXPECT_EQ(commands[3].text, QStringLiteral("c"));
}

TEST_F(RemoteServer, OversizeTextIsNoCommandAndEndsItsConnection)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.Port());
    ASSERT_TRUE(client.waitForConnected(5000));
    // A notes text of 8 KiB, with a second command where the cap would cut it.
    QByteArray text =
        "STOP!" + QByteArray(RemoteCommandServer::kMaxCommand - 5, 'n') + "START!x" + QByteArray(4000, 'n');
    client.write(text);
    ASSERT_TRUE(WaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(log.filter(QStringLiteral("more than 4096 bytes, connection closed")).size(), 1)
        << log.join(u'\n').toStdString();

    // A text of exactly the cap is still read, and the server still serves.
    Send("STOP!" + QByteArray(RemoteCommandServer::kMaxCommand - 5, 'n'));
    ASSERT_TRUE(WaitFor([&] { return commands.size() == 1; }));
    EXPECT_EQ(commands[0].text.size(), RemoteCommandServer::kMaxCommand - 5);
}

bool Open(const QTcpSocket &client)
{
    return client.state() == QAbstractSocket::ConnectedState;
}

// At most kMaxConnections: a new client closes the connection idle longest,
// one that has sent no command before one that has, and a run of such
// closings is logged once.
TEST_F(RemoteServer, NewClientTakesTheRoomOfTheConnectionIdleLongest)
{
    constexpr int kMax = RemoteCommandServer::kMaxConnections;
    static_assert(kMax >= 3, "the scenario needs a peer and two idle clients");
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    auto connectOne = [&] {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, server.Port());
        EXPECT_TRUE(clients.back()->waitForConnected(5000));
        const qsizetype connects = log.filter(QStringLiteral("Client connect: ")).size();
        EXPECT_TRUE(WaitFor([&] { return log.filter(QStringLiteral("Client connect: ")).size() == connects + 1; }));
        return clients.back().get();
    };
    auto closedByServer = [](QTcpSocket *client) {
        return WaitFor([client] { return client->state() == QAbstractSocket::UnconnectedState; });
    };

    // The peer: a client that has sent a command.
    QTcpSocket *peer = connectOne();
    peer->write("PAUSE!");
    ASSERT_TRUE(WaitFor([&] { return commands.size() == 1; }));
    for (int i = 1; i < kMax; ++i)
        connectOne();
    ASSERT_EQ(server.Connections(), kMax);

    // Each newcomer closes the oldest idle client; the peer stays.
    for (int i = 1; i < kMax; ++i) {
        connectOne();
        EXPECT_TRUE(closedByServer(clients[static_cast<size_t>(i)].get())) << "idle client " << i;
        EXPECT_EQ(server.Connections(), kMax);
        EXPECT_TRUE(Open(*peer));
    }
    // The newcomers send commands: now all are peers, and the one whose
    // command is oldest makes room.
    for (size_t i = static_cast<size_t>(kMax); i < clients.size(); ++i) {
        clients[i]->write("RESUME!");
        ASSERT_TRUE(WaitFor([&] { return commands.size() == i - kMax + 2; }));
    }
    QTcpSocket *last = connectOne();
    EXPECT_TRUE(closedByServer(peer));
    last->write("STOP!last");
    ASSERT_TRUE(WaitFor([&] { return commands.size() == static_cast<size_t>(kMax) + 1; }));
    EXPECT_EQ(commands.back().text, QStringLiteral("last"));

    // kMax closings in a run: one line for them so far.
    const QString room = QStringLiteral("connection closed to make room for a new one");
    EXPECT_EQ(log.filter(room).size(), 1) << log.join(u'\n').toStdString();
    // A client that finds room ends the run, and the rest are counted.
    clients.back()->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return server.Connections() == kMax - 1; }));
    connectOne();
    EXPECT_EQ(log.filter(QStringLiteral("%1 more connections closed to make room").arg(kMax - 1)).size(), 1)
        << log.join(u'\n').toStdString();
}

// A command already sent by the connection chosen to make room is read
// before it is closed, and another makes room.
TEST_F(RemoteServer, CommandWaitingOnTheChosenConnectionIsNotLost)
{
    constexpr int kMax = RemoteCommandServer::kMaxConnections;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < kMax; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, server.Port());
        ASSERT_TRUE(clients.back()->waitForConnected(5000));
    }
    ASSERT_TRUE(WaitFor([&] { return server.Connections() == kMax; }));
    // The oldest sends its command, and a newcomer connects, before the
    // server runs again.
    clients[0]->write("STOP!first");
    ASSERT_TRUE(clients[0]->waitForBytesWritten(5000));
    QTcpSocket newcomer;
    newcomer.connectToHost(QHostAddress::LocalHost, server.Port());
    ASSERT_TRUE(newcomer.waitForConnected(5000));
    ASSERT_TRUE(WaitFor([&] { return commands.size() == 1 && clients[1]->state() != QAbstractSocket::ConnectedState; }))
        << log.join(u'\n').toStdString();
    EXPECT_EQ(commands[0].text, QStringLiteral("first"));
    EXPECT_TRUE(Open(*clients[0]));
}

// A connection that sends no command within the idle time is closed (text
// that is no command does not count); one that has sent a command stays.
TEST_F(RemoteServer, ConnectionWithoutACommandIsClosedWhenIdle)
{
    server.SetIdleTimeout(200);
    QTcpSocket silent, chatty, peer;
    for (QTcpSocket *c : {&silent, &chatty, &peer}) {
        c->connectToHost(QHostAddress::LocalHost, server.Port());
        ASSERT_TRUE(c->waitForConnected(5000));
    }
    chatty.write("hello");
    peer.write("PAUSE!");
    ASSERT_TRUE(WaitFor([&] { return commands.size() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return !Open(silent) && !Open(chatty); }));
    QTest::qWait(400);
    EXPECT_TRUE(Open(peer));
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(log.filter(QStringLiteral("no command within 0.2 s, connection closed")).size(), 2)
        << log.join(u'\n').toStdString();
    // The peer's later command still comes.
    peer.write("RESUME!");
    ASSERT_TRUE(WaitFor([&] { return commands.size() == 2; }));
}

TEST(RemoteServerStart, PortInUseLeavesNoListenerAndTheProgramGoesOn)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    RemoteCommandServer server;
    EXPECT_FALSE(server.Start(QHostAddress::LocalHost, other.serverPort()));
    EXPECT_FALSE(server.Listening());
    // Another port works with the same server.
    EXPECT_TRUE(server.Start(QHostAddress::LocalHost, 0));
    EXPECT_TRUE(server.Listening());
    // An address that is no address is refused.
    EXPECT_FALSE(server.Start(QHostAddress(QStringLiteral("not an address")), 0));
}

// Lines of the kernel's socket tables as a little-endian computer prints
// them: a listener on 127.0.0.1:56725 (DD95), its end of a connection from
// port 37332 (91D4), and the client's end, whose uid is the sender's.
const QByteArray kHeader = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
                           "inode\n";
const QByteArray kListener =
    "   0: 0100007F:DD95 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 179755 1 "
    "000000005cd9ba24 100 0 0 10 0\n";
const QByteArray kServerEnd =
    "   3: 0100007F:DD95 0100007F:91D4 01 00000000:00000006 00:00000000 00000000  1002        0 179756 1 "
    "00000000874d2b64 20 4 30 10 -1\n";
QByteArray ClientEnd(const char *uid, const char *inode, const QByteArray &local = "0100007F:91D4",
                     const QByteArray &remote = "0100007F:DD95")
{
    return "   4: " + local + " " + remote + " 01 00000000:00000000 00:00000000 00000000 " + uid + "        0 " + inode
           + " 1 000000001e07c116 20 0 0 11 -1\n";
}
// Its program has closed it: no inode, uid 0.
const QByteArray kClosedClientEnd =
    "   4: 0100007F:91D4 0100007F:DD95 05 00000000:00000000 03:0000176A 00000000     0        0 0 3 "
    "0000000033c740d7\n";
const QByteArray kMapped = "0000000000000000FFFF00000100007F";
const QByteArray kIpv6Loopback = "00000000000000000000000001000000";

// The client's end of the connection names its user; the server's end, the
// listener, a closed socket and other connections do not.
TEST(PeerOwner, TheClientsEndOfTheConnectionNamesItsUser)
{
    if (std::endian::native != std::endian::little)
        GTEST_SKIP() << "the lines are as a little-endian computer prints them";
    const TSocketEnd v4Peer{QHostAddress(QStringLiteral("127.0.0.1")), 0x91D4};
    const TSocketEnd v4Server{QHostAddress(QStringLiteral("127.0.0.1")), 0xDD95};
    const TSocketEnd v6Peer{QHostAddress(QStringLiteral("::1")), 0x91D4};
    const TSocketEnd v6Server{QHostAddress(QStringLiteral("::1")), 0xDD95};
    using Kind = TPeerOwner::Kind;
    struct Case {
        const char *name;
        QByteArray table;
        TSocketEnd peer, server;
        Kind kind;
        uid_t uid;
    };
    const std::vector<Case> cases = {
        {"the client's end, not the server's", kHeader + kListener + kServerEnd + ClientEnd("1001", "191773"), v4Peer,
         v4Server, Kind::User, 1001},
        {"root's program", kHeader + ClientEnd("0", "191773"), v4Peer, v4Server, Kind::User, 0},
        {"closed by its program: uid 0 names no one", kHeader + kServerEnd + kClosedClientEnd, v4Peer, v4Server,
         Kind::Closed, 0},
        {"an open socket of that name beside a closed one", kHeader + kClosedClientEnd + ClientEnd("1001", "191773"),
         v4Peer, v4Server, Kind::User, 1001},
        {"only the server's end", kHeader + kListener + kServerEnd, v4Peer, v4Server, Kind::NotFound, 0},
        {"another client port", kHeader + ClientEnd("1001", "191773", "0100007F:91D5"), v4Peer, v4Server,
         Kind::NotFound, 0},
        {"another client address", kHeader + ClientEnd("1001", "191773", "0200007F:91D4"), v4Peer, v4Server,
         Kind::NotFound, 0},
        {"to another server port", kHeader + ClientEnd("1001", "191773", "0100007F:91D4", "0100007F:DD96"), v4Peer,
         v4Server, Kind::NotFound, 0},
        // An IPv6 socket connected to the IPv4 server (or an IPv4 client of
        // a server on "::"): the same connection in mapped form.
        {"IPv4-mapped in tcp6", kHeader + ClientEnd("1001", "191773", kMapped + ":91D4", kMapped + ":DD95"), v4Peer,
         v4Server, Kind::User, 1001},
        {"IPv4-mapped peer against tcp",
         kHeader + ClientEnd("1001", "191773"),
         {QHostAddress(QStringLiteral("::ffff:127.0.0.1")), 0x91D4},
         {QHostAddress(QStringLiteral("::ffff:127.0.0.1")), 0xDD95},
         Kind::User,
         1001},
        {"IPv6 loopback", kHeader + ClientEnd("1001", "191773", kIpv6Loopback + ":91D4", kIpv6Loopback + ":DD95"),
         v6Peer, v6Server, Kind::User, 1001},
        {"cut and broken lines", "   4: 0100007F:91D4 0100007F:DD95 01\nnot a table\n" + kHeader, v4Peer, v4Server,
         Kind::NotFound, 0},
        {"empty", {}, v4Peer, v4Server, Kind::NotFound, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TPeerOwner owner = PeerOwnerInTable(c.table, c.peer, c.server);
        EXPECT_EQ(owner.kind, c.kind);
        if (c.kind == Kind::User) {
            EXPECT_EQ(owner.uid, c.uid);
        }
    }
}

// The operator's programs and root's are heard; another user's program, a
// connection its program closed before it was taken and one the kernel
// does not list are refused with the reason (the uid when it is known); a
// connection from another computer is taken.
TEST(PeerOwner, OnlyTheOperatorsAndRootsProgramsAreTaken)
{
    constexpr uid_t kOperator = 1002;
    using Kind = TPeerOwner::Kind;
    const QString otherUser = QStringLiteral("its program runs as another user (uid 1001); commands are taken only "
                                             "from programs of this user (uid 1002) and of root");
    const QString noTables = QStringLiteral("the kernel's socket diagnostics cannot be asked (socket: Address family "
                                            "not supported by protocol); /proc/net/tcp cannot be read (No such file "
                                            "or directory)");
    struct Case {
        const char *name;
        TPeerOwner owner;
        QString lookupError;
        bool peerIsLocal;
        bool taken;
        QString refusal;
    };
    const std::vector<Case> cases = {
        {"the operator's", {Kind::User, kOperator}, {}, true, true, {}},
        {"root's", {Kind::User, 0}, {}, true, true, {}},
        {"another user's", {Kind::User, 1001}, {}, true, false, otherUser},
        {"closed before it was taken",
         {Kind::Closed, 0},
         {},
         true,
         false,
         QStringLiteral("its user cannot be told: its program had closed the connection when Runwatch took it (a "
                        "program keeps the connection open until its command is taken)")},
        {"not listed",
         {},
         {},
         true,
         false,
         QStringLiteral("its user cannot be told: the kernel's socket tables do not list its end of the connection")},
        {"the kernel cannot be asked",
         {},
         noTables,
         true,
         false,
         QStringLiteral("its user cannot be told: ") + noTables},
        {"another computer's", {}, {}, false, true, {}},
        {"another computer's, the kernel not asked",
         {},
         noTables,
         false,
         false,
         QStringLiteral("its user cannot be told: ") + noTables},
        // Listed here, it is a program of this computer whatever its
        // address says.
        {"listed with an address of no interface", {Kind::User, 1001}, {}, false, false, otherUser},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TPeerJudgement judged = JudgePeer(c.owner, c.lookupError, c.peerIsLocal, kOperator);
        EXPECT_EQ(judged.taken, c.taken);
        EXPECT_EQ(judged.refusal, c.refusal);
    }
}

// The kernel, asked both ways (its socket diagnostics, its tables read as
// text): an open connection of this process names this user; once its
// program has closed it, no one; the server's end and another port are no
// client's end of this connection.
TEST(PeerOwner, TheKernelNamesThisProcessUserBothWays)
{
    for (const QHostAddress &address :
         {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        SCOPED_TRACE(address.toString().toStdString());
        QTcpServer listener;
        if (!listener.listen(address, 0)) {
            std::cout << address.toString().toStdString() << " skipped: " << listener.errorString().toStdString()
                      << "\n";
            continue;
        }
        QTcpSocket client;
        client.connectToHost(address, listener.serverPort());
        ASSERT_TRUE(client.waitForConnected(5000));
        ASSERT_TRUE(listener.waitForNewConnection(5000));
        QTcpSocket *accepted = listener.nextPendingConnection();
        ASSERT_NE(accepted, nullptr);
        const TSocketEnd peer{accepted->peerAddress(), accepted->peerPort()};
        const TSocketEnd server{accepted->localAddress(), accepted->localPort()};
        const TSocketEnd otherPort{peer.address, static_cast<quint16>(peer.port + 1)};
        const auto inTables = [](const TSocketEnd &from, const TSocketEnd &to) {
            const TSocketTables tables = ReadSocketTables();
            EXPECT_TRUE(tables.error.isEmpty()) << tables.error.toStdString();
            const TPeerOwner v4 = PeerOwnerInTable(tables.tcp, from, to);
            return v4.kind != TPeerOwner::Kind::NotFound ? v4 : PeerOwnerInTable(tables.tcp6, from, to);
        };
        QString why;
        const std::optional<TPeerOwner> asked = PeerOwnerByDiagnostics(peer, server, &why);
        ASSERT_TRUE(asked.has_value()) << why.toStdString();
        for (const TPeerOwner &owner : {*asked, inTables(peer, server), FindPeerOwner(peer, server)}) {
            EXPECT_EQ(owner.kind, TPeerOwner::Kind::User);
            EXPECT_EQ(owner.uid, ::geteuid());
        }
        EXPECT_EQ(PeerOwnerByDiagnostics(otherPort, server).value().kind, TPeerOwner::Kind::NotFound);
        EXPECT_EQ(inTables(otherPort, server).kind, TPeerOwner::Kind::NotFound);
        // Asked the other way round, the end found is the server's (this
        // process's too): both ends decide which socket is meant.
        EXPECT_EQ(PeerOwnerByDiagnostics(server, peer).value().kind, TPeerOwner::Kind::User);

        client.disconnectFromHost();
        if (client.state() != QAbstractSocket::UnconnectedState) {
            ASSERT_TRUE(client.waitForDisconnected(5000));
        }
        EXPECT_EQ(PeerOwnerByDiagnostics(peer, server).value().kind, TPeerOwner::Kind::Closed);
        EXPECT_EQ(inTables(peer, server).kind, TPeerOwner::Kind::Closed);
    }
}

// A dual-stack IPv6 socket (many runtimes' default for an IPv4 address)
// reaches the server's IPv4 port as ::ffff:127.0.0.1: the operator's own
// controller so is taken, its command comes, and the kernel names its user
// by either way of asking. Before, the diagnostics' answer (the client's
// socket as AF_INET6 with mapped addresses) was compared byte for byte
// with the IPv4 question and the connection was refused: "its user cannot
// be told: the kernel's socket tables do not list its end of the
// connection".
TEST_F(RemoteServer, TheOperatorsDualStackClientIsTaken)
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        GTEST_SKIP() << "no IPv6 sockets here: " << std::strerror(errno);
    const int off = 0;
    ASSERT_EQ(::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off), 0);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(server.Port());
    ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &to.sin6_addr), 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0) << std::strerror(errno);
    sockaddr_in6 own{};
    socklen_t ownSize = sizeof own;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&own), &ownSize), 0);
    const TSocketEnd peer{QHostAddress(QStringLiteral("127.0.0.1")), ntohs(own.sin6_port)};
    const TSocketEnd listening{QHostAddress(QStringLiteral("127.0.0.1")), server.Port()};
    QString why;
    const std::optional<TPeerOwner> asked = PeerOwnerByDiagnostics(peer, listening, &why);
    ASSERT_TRUE(asked.has_value()) << why.toStdString();
    for (const TPeerOwner &owner : {*asked, FindPeerOwner(peer, listening)}) {
        EXPECT_EQ(owner.kind, TPeerOwner::Kind::User);
        EXPECT_EQ(owner.uid, ::geteuid());
    }
    ASSERT_EQ(::write(fd, "PAUSE!", 6), 6);
    ASSERT_TRUE(WaitFor([&] { return commands.size() == 1 || !log.filter(QStringLiteral(" refused: ")).isEmpty(); }))
        << log.join(u'\n').toStdString();
    ::close(fd);
    ASSERT_EQ(commands.size(), 1u) << log.join(u'\n').toStdString();
    EXPECT_EQ(commands[0].kind, Kind::Pause);
}

// A program that sends its command and closes the connection before the
// server takes it cannot be told apart from another user's: refused, and
// the log says how to send.
TEST_F(RemoteServer, CommandOfAConnectionClosedBeforeItWasTakenIsRefused)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.Port());
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write("START!gone");
    ASSERT_TRUE(client.waitForBytesWritten(5000));
    client.disconnectFromHost();
    if (client.state() != QAbstractSocket::UnconnectedState) {
        ASSERT_TRUE(client.waitForDisconnected(5000));
    }
    ASSERT_TRUE(WaitFor([&] { return !log.isEmpty(); }));
    QTest::qWait(100);
    EXPECT_TRUE(commands.empty());
    ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].contains(QRegularExpression(QStringLiteral(
        "^Client 127\\.0\\.0\\.1 \\(localhost\\) port \\d+ refused: its user cannot be told: its program "
        "had closed the connection when Runwatch took it"))))
        << log[0].toStdString();
    EXPECT_EQ(server.Connections(), 0);
}

// Root's test with real users: another user's program (uid 65534) sends
// its commands to the server of this process: each connection is closed at
// once, its refusal logged with the uid, and no command comes; it takes no
// room from the operator's own connection, whose commands still come.
TEST_F(RemoteServer, AnotherUsersProgramIsRefusedWithItsUid)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's program needs root to switch users (uid " << qvtest::kSecondUser << ")";
    QTcpSocket own;
    own.connectToHost(QHostAddress::LocalHost, server.Port());
    ASSERT_TRUE(own.waitForConnected(5000));
    own.write("PAUSE!");
    ASSERT_TRUE(WaitFor([&] { return commands.size() == 1; }));

    const QString refusal =
        QStringLiteral(
            "refused: its program runs as another user (uid %1); commands are taken only from programs of this user "
            "(uid 0) and of root")
            .arg(qvtest::kSecondUser);
    // More than the server holds: none of them takes the operator's room.
    // Only the first is logged in full; the others are counted in one line
    // once a connection is taken again (before, each added a line, and a
    // loop of them pushed the operator's commands out of the log window).
    const std::string texts[] = {"START!his", "STOP!his notes", "PAUSE!", "RESUME!", "START!", "STOP!"};
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        const pid_t client =
            qvtest::StartClientAs(qvtest::kSecondUser, qvtest::kSecondGroup, server.Port(), text, 10000);
        // The server answers in this process's event loop meanwhile.
        int end = -1;
        ASSERT_TRUE(WaitFor(
            [&] {
                int status = 0;
                if (::waitpid(client, &status, WNOHANG) != client)
                    return false;
                end = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return true;
            },
            15000));
        if (end == qvtest::kNoSwitch)
            GTEST_SKIP() << "this system does not let root switch users";
        EXPECT_EQ(end, qvtest::kClosedByServer);
        ASSERT_TRUE(WaitFor([&] { return !log.filter(refusal).isEmpty(); }, 10000)) << log.join(u'\n').toStdString();
    }
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^Client 127\\.0\\.0\\.1 \\(localhost\\) port \\d+ ")
                                            + QRegularExpression::escape(refusal) + u'$'))
                  .size(),
              1)
        << log.join(u'\n').toStdString();
    // Neither a connection nor a command of his was taken.
    EXPECT_EQ(log.filter(QStringLiteral(" command: ")).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("Client connect: ")).size(), 1) << log.join(u'\n').toStdString();
    // The operator's next connection brings the count.
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, server.Port());
    ASSERT_TRUE(again.waitForConnected(5000));
    const QString counted = QStringLiteral("5 more connections refused: ") + refusal.mid(9);
    ASSERT_TRUE(WaitFor([&] { return log.contains(counted); })) << log.join(u'\n').toStdString();
    EXPECT_TRUE(Open(own));
    own.write("STOP!own");
    ASSERT_TRUE(WaitFor([&] { return commands.size() == 2; }));
    EXPECT_EQ(commands[1].text, QStringLiteral("own"));
}

}  // namespace
