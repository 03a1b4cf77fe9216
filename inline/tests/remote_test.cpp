// The remote command server over loopback TCP: what each text sent makes of
// it, in which order, and what a port in use or an oversize text does.
#include "RemoteCommandServer.h"

#include "qt_test_app.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <functional>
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
        // The notes stay as received, but for one line break at the end.
        {"STOP!  two\r\nlines \n", Kind::Stop, "  two\r\nlines "},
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

}  // namespace
