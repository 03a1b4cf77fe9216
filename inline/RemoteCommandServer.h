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
// computer may send them by default. Every connection and every command is
// logged with the peer it came from. A read is capped at kMaxCommand bytes;
// a longer text is no command of ours, and the connection is dropped
// before it can fill the memory.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <optional>

struct TRemoteCommand {
    enum class Kind { Start, Pause, Resume, Stop };
    Kind kind = Kind::Start;
    // START!: the job name, trimmed, with the characters a folder name
    // cannot hold replaced by "_"; STOP!: the notes as received.
    QString text;
};

// The command at the start of one read's text; none for any other text.
std::optional<TRemoteCommand> ParseRemoteCommand(const QByteArray &received);

// The [JobOptions] key of the address the server listens on.
inline constexpr const char *kServerAddressKey = "ServerAddress";
inline constexpr const char *kDefaultServerAddress = "127.0.0.1";

class RemoteCommandServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxCommand = 4096;

    explicit RemoteCommandServer(QObject *parent = nullptr);
    ~RemoteCommandServer() override;

    // Listens; false (and no listener) when the address cannot be used or
    // the port is taken. The program then runs without remote commands.
    bool Start(const QHostAddress &address, quint16 port);
    void Close();
    bool Listening() const { return server_.isListening(); }
    quint16 Port() const { return server_.serverPort(); }

Q_SIGNALS:
    // One per command, in the order the commands arrived.
    void CommandReceived(const TRemoteCommand &command);
    void LogLine(const QString &text);

private:
    void Accept();

    QTcpServer server_;
};
