#include "RemoteCommandServer.h"

#include "JobOptions.h"
#include "Win1252.h"

#include <QNetworkInterface>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include <unistd.h>

namespace {

// "Client connect: %s (%s) port %d": the address, the host name, the port.
// The host name is not looked up (a reverse lookup would hold up the
// window's thread on a slow name server): a loopback peer is "localhost",
// any other is named by its address.
QString PeerText(const QTcpSocket &socket)
{
    const QHostAddress address = socket.peerAddress();
    const QString text = address.toString();
    const QString host = address.isLoopback() ? QStringLiteral("localhost") : text;
    return QStringLiteral("%1 (%2) port %3").arg(text, host).arg(socket.peerPort());
}

// A command for the log: one line, its control characters shown as blanks.
QString LoggedText(const QByteArray &received)
{
    QString text = Win1252ToString(received);
    for (QChar &c : text) {
        if (c.unicode() < 0x20)
            c = u' ';
    }
    return text;
}

// The address is one of this computer's: a connection from it is made by a
// program here, whose user the socket tables name.
bool IsThisComputer(const QHostAddress &address)
{
    if (address.isLoopback())
        return true;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    return std::any_of(own.begin(), own.end(), [&bytes](const QHostAddress &a) {
        const Q_IPV6ADDR other = a.toIPv6Address();
        return std::equal(std::begin(bytes.c), std::end(bytes.c), std::begin(other.c));
    });
}

QString JobNameOf(QString rest)
{
    rest = rest.trimmed();
    for (QChar &c : rest) {
        if (QLatin1String(kForbiddenNameCharacters).contains(c))
            c = u'_';
    }
    return rest;
}

// STOP!'s notes: CR LF, LF and CR each end a line (LF in the text); every
// other control character would stand raw in the notes file, the summary
// and the log (an escape sequence among them), and becomes a blank.
QString NotesOf(QString rest)
{
    rest.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    rest.replace(u'\r', u'\n');
    for (QChar &c : rest) {
        if (c != u'\n' && c.category() == QChar::Other_Control)
            c = u' ';
    }
    return rest;
}

}  // namespace

std::optional<TRemoteCommand> ParseRemoteCommand(const QByteArray &received)
{
    QByteArray text = received;
    if (text.endsWith("\r\n"))
        text.chop(2);
    else if (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    using Kind = TRemoteCommand::Kind;
    static const std::array<std::pair<const char *, Kind>, 4> kCommands = {
        {{"START!", Kind::Start}, {"PAUSE!", Kind::Pause}, {"RESUME!", Kind::Resume}, {"STOP!", Kind::Stop}}};
    for (const auto &[word, kind] : kCommands) {
        if (!text.startsWith(word))
            continue;
        const QString rest = Win1252ToString(text.mid(qstrlen(word)));
        TRemoteCommand command;
        command.kind = kind;
        if (kind == Kind::Start)
            command.text = JobNameOf(rest);
        else if (kind == Kind::Stop)
            command.text = NotesOf(rest);
        return command;
    }
    return std::nullopt;
}

TListenAddress ListenAddress(const QString &setting, const THostLookup &lookup)
{
    const QString text = setting.trimmed();
    TListenAddress listen;
    if (text.isEmpty()) {
        listen.address = QHostAddress(QString::fromLatin1(kDefaultServerAddress));
        return listen;
    }
    // Not looked up: the name of this computer's loopback address whatever
    // the name service says, and no wait for one.
    if (text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        listen.address = QHostAddress(QHostAddress::LocalHost);
        return listen;
    }
    if (listen.address.setAddress(text))
        return listen;
    const QHostInfo found = lookup(text);
    if (found.error() == QHostInfo::NoError && !found.addresses().isEmpty()) {
        listen.address = found.addresses().constFirst();
        return listen;
    }
    const QString reason = found.error() == QHostInfo::NoError ? QStringLiteral("no address") : found.errorString();
    listen.error = QStringLiteral("%1 '%2' names no address (%3)").arg(QLatin1String(kServerAddressKey), text, reason);
    return listen;
}

RemoteCommandServer::RemoteCommandServer(QObject *parent) : QObject(parent)
{
    connect(&server_, &QTcpServer::newConnection, this, &RemoteCommandServer::Accept);
}

RemoteCommandServer::~RemoteCommandServer()
{
    // Nobody reads the log any more.
    refusals_.clear();
    Close();
}

bool RemoteCommandServer::Start(const QHostAddress &address, quint16 port)
{
    Close();
    if (address.isNull())
        return false;
    return server_.listen(address, port);
}

void RemoteCommandServer::Close()
{
    server_.close();
    // The clients go too, without a word: a closing server reports nothing
    // to whoever may already be gone.
    for (QTcpSocket *socket : server_.findChildren<QTcpSocket *>()) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    connections_.clear();
    closedForRoom_ = 0;
    LogRefusalCounts();
}

void RemoteCommandServer::LogRefusalCounts()
{
    for (const auto &[refusal, more] : refusals_) {
        if (more > 0)
            Q_EMIT LogLine(QStringLiteral("%1 more connection%2 refused: %3")
                               .arg(more)
                               .arg(more == 1 ? QString() : QStringLiteral("s"), refusal));
    }
    refusals_.clear();
}

RemoteCommandServer::TConnection *RemoteCommandServer::Find(const QTcpSocket *socket)
{
    const auto c = std::find_if(connections_.begin(), connections_.end(),
                                [socket](const TConnection &held) { return held.socket == socket; });
    return c == connections_.end() ? nullptr : &*c;
}

void RemoteCommandServer::Forget(const QTcpSocket *socket)
{
    std::erase_if(connections_, [socket](const TConnection &held) { return held.socket == socket; });
}

bool RemoteCommandServer::Taken(QTcpSocket &socket)
{
    const TSocketEnd peer{socket.peerAddress(), socket.peerPort()};
    const TSocketEnd server{socket.localAddress(), socket.localPort()};
    QString error;
    const TPeerOwner owner = FindPeerOwner(peer, server, &error);
    const TPeerJudgement judged = JudgePeer(owner, error, IsThisComputer(peer.address), ::geteuid());
    if (judged.taken)
        return true;
    const auto counted = std::find_if(refusals_.begin(), refusals_.end(),
                                      [&judged](const auto &seen) { return seen.first == judged.refusal; });
    if (counted != refusals_.end()) {
        ++counted->second;
    } else {
        refusals_.emplace_back(judged.refusal, 0);
        Q_EMIT LogLine(QStringLiteral("Client %1 refused: %2").arg(PeerText(socket), judged.refusal));
    }
    socket.abort();
    socket.deleteLater();
    return false;
}

void RemoteCommandServer::Accept()
{
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        // Before anything else: a refused peer takes no one's room.
        if (!Taken(*socket))
            continue;
        LogRefusalCounts();
        if (Connections() >= kMaxConnections) {
            MakeRoom();
        } else if (closedForRoom_ > 0) {
            // The run of closings is over; the first was logged.
            if (closedForRoom_ > 1)
                Q_EMIT LogLine(QStringLiteral("%1 more connections closed to make room").arg(closedForRoom_ - 1));
            closedForRoom_ = 0;
        }
        Admit(socket);
    }
}

void RemoteCommandServer::MakeRoom()
{
    for (int tries = 0; Connections() >= kMaxConnections; ++tries) {
        // Without a command before with one (false orders first), then the
        // longest idle.
        const TConnection &chosen =
            *std::min_element(connections_.begin(), connections_.end(), [](const TConnection &a, const TConnection &b) {
                return std::tie(a.commanded, a.lastActive) < std::tie(b.commanded, b.lastActive);
            });
        const QPointer<QTcpSocket> socket = chosen.socket;
        const quint64 lastActive = chosen.lastActive;
        if (tries < kMaxConnections) {
            // A command it has sent but the server has not read yet is read
            // now; then the choice is made again.
            socket->waitForReadyRead(0);
            const TConnection *now = socket ? Find(socket) : nullptr;
            if (!now || now->lastActive != lastActive)
                continue;
        }
        if (closedForRoom_++ == 0)
            Q_EMIT LogLine(QStringLiteral("Client %1: connection closed to make room for a new one (at most %2)")
                               .arg(Find(socket)->peer)
                               .arg(kMaxConnections));
        socket->abort();
        Forget(socket);
    }
}

void RemoteCommandServer::Admit(QTcpSocket *socket)
{
    const QString peer = PeerText(*socket);
    Q_EMIT LogLine(QStringLiteral("Client connect: %1").arg(peer));
    // One byte more than a command may hold tells an oversize text apart
    // while the socket never buffers more.
    socket->setReadBufferSize(kMaxCommand + 1);
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    connections_.push_back({socket, peer, idle, false, ++activity_});
    connect(idle, &QTimer::timeout, this, [this, socket] {
        const TConnection *held = Find(socket);
        if (!held || held->commanded)
            return;
        Q_EMIT LogLine(QStringLiteral("Client %1: no command within %2 s, connection closed")
                           .arg(held->peer)
                           .arg(idleTimeoutMs_ / 1000.0));
        socket->abort();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, peer] {
        Q_EMIT LogLine(QStringLiteral("Client disconnect: %1").arg(peer));
        Forget(socket);
        socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
    idle->start(idleTimeoutMs_);
    if (socket->bytesAvailable() > 0)
        Read(socket);
}

void RemoteCommandServer::Read(QTcpSocket *socket)
{
    TConnection *held = Find(socket);
    if (!held)
        return;
    const QString peer = held->peer;
    const QByteArray received = socket->read(kMaxCommand + 1);
    if (received.isEmpty())
        return;
    if (received.size() > kMaxCommand) {
        // The rest of such a text would be read as new commands.
        Q_EMIT LogLine(QStringLiteral("Client %1: more than %2 bytes, connection closed").arg(peer).arg(kMaxCommand));
        socket->abort();
        return;
    }
    const std::optional<TRemoteCommand> command = ParseRemoteCommand(received);
    if (command) {
        // A peer that sends commands keeps its connection however long it
        // waits between them.
        held->commanded = true;
        held->lastActive = ++activity_;
        held->idle->stop();
    }
    Q_EMIT LogLine(
        QStringLiteral("Client %1 %2: %3")
            .arg(peer, command ? QStringLiteral("command") : QStringLiteral("ignored text"), LoggedText(received)));
    if (command)
        Q_EMIT CommandReceived(*command);
}
