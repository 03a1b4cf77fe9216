// The remote command server: a line controller (or any other program)
// starts, pauses, continues and stops jobs by sending a plain-text command
// over TCP; nothing is sent back.
//
// The text of one read is one command, at the very start of the text:
//   START!<job name>   PAUSE!   RESUME!   STOP!<notes>
// One line break at the end of the text is not part of the command. Texts
// that begin with no command (a lower-case one among them) are ignored.
//
// The server listens on the loopback address unless the settings name
// another: the commands carry no credentials, so only programs on this
// computer may send them by default. Of those, only the operator's own
// programs and root's are heard: the kernel's socket tables name the user
// of the program at the far end (PeerOwner.h), and any other connection
// from this computer is closed at once, its refusal logged with the uid.
// (A connection from another computer, which a ServerAddress that other
// computers reach lets in, is taken: no table here names its user.) Every
// connection and every command is logged with the peer it came from. A
// read is capped at kMaxCommand bytes; a longer text is no command of ours,
// and the connection is dropped before it can fill the memory.
//
// The server holds at most kMaxConnections connections (a line controller
// is the usual peer), so that idle clients can never use up the program's
// file handles, which the running job needs for its files. A connection
// that has sent no command within the idle time is closed. When a new
// client comes while all are taken, the connection idle longest makes room
// for it, one that has sent no command before one that has: the newest
// client is the one about to send a command. Such closings are logged once
// for a run of them, not once per connection.
#pragma once

#include "PeerOwner.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QTcpSocket;
class QTimer;

struct TRemoteCommand {
    enum class Kind { Start, Pause, Resume, Stop };
    Kind kind = Kind::Start;
    // START!: the job name, trimmed, with the characters a folder name
    // cannot hold replaced by "_"; STOP!: the notes as received, but that
    // each line ends with LF and no other control character is left (a
    // blank in its place).
    QString text;
};

// The command at the start of one read's text; none for any other text.
std::optional<TRemoteCommand> ParseRemoteCommand(const QByteArray &received);

// The [JobOptions] key of the address the server listens on.
inline constexpr const char *kServerAddressKey = "ServerAddress";
inline constexpr const char *kDefaultServerAddress = "127.0.0.1";

// The address a ServerAddress setting names: an address as written,
// "localhost" the loopback address, an empty setting the default; another
// name is looked up (the first address it has), which waits for the name
// service. A null address and the reason, for the log, when the setting
// names none.
struct TListenAddress {
    QHostAddress address;
    QString error;
};
using THostLookup = std::function<QHostInfo(const QString &name)>;
TListenAddress ListenAddress(const QString &setting, const THostLookup &lookup = &QHostInfo::fromName);

class RemoteCommandServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxCommand = 4096;
    static constexpr int kMaxConnections = 4;
    static constexpr int kIdleTimeoutMs = 5000;

    explicit RemoteCommandServer(QObject *parent = nullptr);
    ~RemoteCommandServer() override;

    // Listens; false (and no listener) when the address cannot be used or
    // the port is taken. The program then runs without remote commands.
    bool Start(const QHostAddress &address, quint16 port);
    void Close();
    bool Listening() const { return server_.isListening(); }
    // Why the last Start failed.
    QString ErrorText() const { return server_.errorString(); }
    QHostAddress Address() const { return server_.serverAddress(); }
    quint16 Port() const { return server_.serverPort(); }
    // The connections held now.
    int Connections() const { return static_cast<int>(connections_.size()); }
    // Tests: a shorter idle time, for the connections that come after.
    void SetIdleTimeout(int ms) { idleTimeoutMs_ = ms; }

Q_SIGNALS:
    // One per command, in the order the commands arrived.
    void CommandReceived(const TRemoteCommand &command);
    void LogLine(const QString &text);

private:
    struct TConnection {
        QTcpSocket *socket = nullptr;
        QString peer;
        QTimer *idle = nullptr;
        bool commanded = false;  // it has sent a command
        quint64 lastActive = 0;  // the order of its connect or last command
    };

    void Accept();
    // The peer check of a new connection; false (the refusal logged) when
    // it is not taken.
    bool Taken(QTcpSocket &socket);
    void Admit(QTcpSocket *socket);
    void Read(QTcpSocket *socket);
    void MakeRoom();
    TConnection *Find(const QTcpSocket *socket);
    void Forget(const QTcpSocket *socket);

    QTcpServer server_;
    std::vector<TConnection> connections_;
    quint64 activity_ = 0;
    int idleTimeoutMs_ = kIdleTimeoutMs;
    int closedForRoom_ = 0;  // in the current run of such closings
    // The refusals since a connection was last taken, by their reason (which
    // names the uid): the first of each is logged in full, the others are
    // counted in one line when a connection is taken again, so that a
    // program connecting in a loop cannot push the operator's commands and
    // their outcomes out of the log window.
    std::vector<std::pair<QString, int>> refusals_;
    void LogRefusalCounts();
};
