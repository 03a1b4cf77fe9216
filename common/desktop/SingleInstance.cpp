#include "SingleInstance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <optional>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "AppFolders.h"

namespace {

// The running instance's answer: it takes the command line, or not; the
// later start's confirmation that it ends, after which the running one acts.
constexpr char kTaken = 'K';
constexpr char kRefused = 'N';
constexpr char kGo = 'G';
// A command line is a few paths and options; anything larger is no hand-over.
constexpr quint32 kMaxMessage = 1 << 20;
// An answer is one clause.
constexpr quint32 kMaxAnswer = 4096;
// How long the later start gives its confirmation to leave.
constexpr int kConfirmMs = 1000;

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

void Answer(QLocalSocket *socket, char status, const QString &text)
{
    const QByteArray bytes = text.toUtf8().left(kMaxAnswer);
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << static_cast<quint8>(status) << static_cast<quint32>(bytes.size());
    answer += bytes;
    socket->write(answer);
    socket->flush();
}

int Remaining(const QDeadlineTimer &deadline)
{
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

// Waits until `count` bytes can be read; false when the deadline passed
// or the other end went.
bool WaitForBytes(QLocalSocket &socket, qint64 count, const QDeadlineTimer &deadline)
{
    while (socket.bytesAvailable() < count) {
        if (!socket.waitForReadyRead(Remaining(deadline)))
            return false;
    }
    return true;
}

}  // namespace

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
    // The later start has ended, sure that this one takes them.
    for (const QStringList &arguments : std::as_const(pending_))
        qWarning("The command line handed over by a later start was not taken up before the end: %s",
                 qUtf8Printable(arguments.join(u' ')));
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
    besideReason_ = QStringLiteral("did not answer within %1 s").arg(std::max(1, (waitMs + 999) / 1000));
    QLocalSocket socket;
    // The running instance may still be on its way to listening.
    for (;;) {
        socket.connectToServer(serverPath_);
        if (socket.waitForConnected(std::min(Remaining(deadline), 500)))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    // Whoever listens at the name gets the command line (a file's path):
    // only a program of the operator's own may.
    if (const long listener = PeerUser(socket.socketDescriptor()); listener != static_cast<long>(getuid())) {
        socket.abort();
        besideReason_ =
            listener < 0
                ? QStringLiteral("may not listen at %1: the system does not tell whose program does").arg(serverPath_)
                : QStringLiteral("does not listen at %1: another user's program (uid %2) does")
                      .arg(serverPath_)
                      .arg(listener);
        return false;
    }
    socket.write(Message(arguments));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(Remaining(deadline)))
            return false;
    }
    // Given up, the connection is dropped unconfirmed: an instance that
    // answers later acts on nothing.
    if (!WaitForBytes(socket, 5, deadline))
        return false;
    QDataStream head(socket.peek(5));
    head.setVersion(QDataStream::Qt_6_0);
    quint8 status = 0;
    quint32 size = 0;
    head >> status >> size;
    if (size > kMaxAnswer || !WaitForBytes(socket, 5 + static_cast<qint64>(size), deadline))
        return false;
    socket.read(5);
    const QString text = QString::fromUtf8(socket.read(size));
    if (status == kRefused) {
        besideReason_ = text;
        return false;
    }
    if (status != kTaken)
        return false;
    socket.putChar(kGo);
    socket.flush();
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(kConfirmMs))
        return false;
    socket.disconnectFromServer();
    besideReason_.clear();
    handOverNote_ = text;
    return true;
}

void TSingleInstance::Accept()
{
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (PeerUser(socket->socketDescriptor()) != static_cast<long>(getuid())) {
            socket->abort();
            continue;
        }
        // The arguments answered as taken, until the later start confirms.
        auto taken = std::make_shared<std::optional<QStringList>>();
        auto read = [this, socket, taken] {
            if (!*taken) {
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
                // Answered at once, whatever the program is doing: the
                // later start waits for the answer to end or to run beside.
                const QString refusal = Refusal ? Refusal() : QString();
                if (!refusal.isEmpty()) {
                    Answer(socket, kRefused, refusal);
                    socket->disconnectFromServer();
                    return;
                }
                Answer(socket, kTaken, gate_.BusyReason());
                *taken = arguments;
            }
            if (socket->bytesAvailable() < 1)
                return;
            char go = 0;
            socket->getChar(&go);
            const QStringList arguments = **taken;
            taken->reset();
            socket->disconnectFromServer();
            if (go != kGo)
                return;
            const QString busy = gate_.BusyReason();
            if (!busy.isEmpty())
                Q_EMIT CommandLineWaiting(arguments, busy);
            pending_.append(arguments);
            gate_.Post([this] {
                if (!pending_.isEmpty())
                    Q_EMIT CommandLineReceived(pending_.takeFirst());
            });
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        if (socket->bytesAvailable() > 0)
            read();
    }
}
