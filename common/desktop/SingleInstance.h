// One program instance per user: the first instance holds a lock and
// listens on a local socket; a later one hands its command line over that
// socket to the running instance and ends.
//
// Both live in the user's private runtime folder ($XDG_RUNTIME_DIR, or the
// per-user folder Qt makes when that is unset), named after the instance
// name, so instances of other users never meet. The running instance also
// refuses connections from processes of any other user.
//
// Each program claims a name of its own, so that one program's instance
// never stands in the way of another's hand-over; the pharmacode verifier
// only asks whether a linear verifier answers on its socket.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

inline constexpr const char *kVerifierInstanceName = "QelvarVerifierMutex";

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        First,      // no other instance: this one listens for hand-overs
        HandedOver, // a running instance took the arguments: end this one
        Alone,      // another holds the lock but did not answer: start anyway
    };

    explicit TSingleInstance(const QString &name = QString::fromLatin1(kVerifierInstanceName),
                             QObject *parent = nullptr);
    ~TSingleInstance() override;

    // Claims the instance, or hands the arguments to the one that runs.
    // waitMs bounds the wait for the running instance's answer.
    Outcome Claim(const QStringList &arguments, int waitMs = 5000);

    QString ServerPath() const { return serverPath_; }

Q_SIGNALS:
    // A later instance's arguments (after its program name).
    void CommandLineReceived(const QStringList &arguments);

private:
    bool Listen();
    bool HandOver(const QStringList &arguments, int waitMs);
    void Accept();

    QString serverPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

// The folder of the lock and the socket.
QString InstanceFolder();
