#include "SingleInstance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "AppFolders.h"

namespace {

constexpr char kAcknowledge = 'K';
// A command line is a few paths and options; anything larger is no hand-over.
constexpr quint32 kMaxMessage = 1 << 20;

// The user id of the process at the other end of a local socket; -1 when
// the system does not tell.
long PeerUser(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return static_cast<long>(credentials.uid);
}

QByteArray Message(const QStringList &arguments)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << arguments;
    QByteArray message;
    QDataStream head(&message, QIODevice::WriteOnly);
    head.setVersion(QDataStream::Qt_6_0);
    head << static_cast<quint32>(body.size());
    return message + body;
}

} // namespace

QString InstanceFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = UserSettingsFolder();
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

TSingleInstance::TSingleInstance(const QString &name, QObject *parent)
    : QObject(parent), serverPath_(InstanceFolder() + u'/' + name)
{
    connect(&server_, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
}

TSingleInstance::~TSingleInstance()
{
    server_.close();
}

TSingleInstance::Outcome TSingleInstance::Claim(const QStringList &arguments, int waitMs)
{
    lock_ = std::make_unique<QLockFile>(serverPath_ + QStringLiteral(".lock"));
    // Only a live holder counts; the lock of a crashed instance is taken over.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        Listen();
        return Outcome::First;
    }
    lock_.reset();
    return HandOver(arguments, waitMs) ? Outcome::HandedOver : Outcome::Alone;
}

bool TSingleInstance::Listen()
{
    // Holding the lock, a socket left behind is ours to replace.
    QLocalServer::removeServer(serverPath_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    return server_.listen(serverPath_);
}

bool TSingleInstance::HandOver(const QStringList &arguments, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    QLocalSocket socket;
    // The running instance may still be on its way to listening.
    for (;;) {
        socket.connectToServer(serverPath_);
        if (socket.waitForConnected(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 500))))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    socket.write(Message(arguments));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAcknowledge;
}

void TSingleInstance::Accept()
{
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (PeerUser(socket->socketDescriptor()) != static_cast<long>(getuid())) {
            socket->abort();
            continue;
        }
        auto read = [this, socket] {
            const QByteArray buffered = socket->peek(socket->bytesAvailable());
            if (buffered.size() < 4)
                return;
            QDataStream head(buffered);
            head.setVersion(QDataStream::Qt_6_0);
            quint32 size = 0;
            head >> size;
            if (size > kMaxMessage) {
                socket->abort();
                return;
            }
            if (static_cast<quint32>(buffered.size()) < 4 + size)
                return;
            socket->read(4);
            QDataStream in(socket->read(size));
            in.setVersion(QDataStream::Qt_6_0);
            QStringList arguments;
            in >> arguments;
            if (in.status() != QDataStream::Ok) {
                socket->abort();
                return;
            }
            // Answer first: acting on the command line may show dialogs, and
            // the sender is waiting to end.
            socket->putChar(kAcknowledge);
            socket->flush();
            socket->disconnectFromServer();
            QTimer::singleShot(0, this, [this, arguments] { Q_EMIT CommandLineReceived(arguments); });
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        if (socket->bytesAvailable() > 0)
            read();
    }
}
