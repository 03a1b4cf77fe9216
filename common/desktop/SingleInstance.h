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
//
// A hand-over is taken by exactly one of the two: the running instance
// answers that it takes the command line (or why it does not), and acts on
// it only once the later start has confirmed that it ends. A later start
// that gets no answer in time (the running one stopped, or stuck in a slow
// write) runs beside it, and the running one, when it answers at last,
// finds nobody to confirm and drops the command line. What it takes waits
// until the program is idle (IdleGate.h): a file handed over never lands
// under a dialog, a calibration or a program the instance waits for.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "IdleGate.h"

inline constexpr const char *kVerifierInstanceName = "QelvarVerifierMutex";

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        First,       // no other instance: this one listens for hand-overs
        HandedOver,  // a running instance took the arguments: end this one
        Alone,       // another holds the lock but did not take them: start
                     // beside it (BesideReason says why)
    };

    explicit TSingleInstance(const QString &name = QString::fromLatin1(kVerifierInstanceName),
                             QObject *parent = nullptr);
    ~TSingleInstance() override;

    // Claims the instance, or hands the arguments to the one that runs.
    // waitMs bounds the wait for the running instance's answer.
    Outcome Claim(const QStringList &arguments, int waitMs = 5000);

    QString ServerPath() const { return serverPath_; }
    // After Alone: why the running instance did not take the arguments, as
    // a clause about it ("did not answer within 5 s", "is closing").
    QString BesideReason() const { return besideReason_; }
    // After HandedOver: why the running instance was not idle when it took
    // them (they wait until it is); empty when it was.
    QString HandOverNote() const { return handOverNote_; }

    // The running instance's side. Refusal: why it takes no command line
    // now (it is closing), as a clause about it; the later start then runs
    // beside it. Empty: it takes them.
    std::function<QString()> Refusal;
    // What makes it busy beyond a dialog, a menu or a wait of its own (its
    // calibration window, a scan in hand): a command line taken waits
    // until none holds.
    void SetBusy(std::function<QString()> busy) { gate_.Busy = std::move(busy); }
    // Command lines taken that wait for the program to be idle.
    bool CommandLineWaits() const { return !pending_.isEmpty(); }

Q_SIGNALS:
    // A later instance's arguments (after its program name), once the
    // program is idle.
    void CommandLineReceived(const QStringList &arguments);
    // A later instance's arguments were taken but wait: the program is not
    // idle (reason: what it is doing).
    void CommandLineWaiting(const QStringList &arguments, const QString &reason);

private:
    bool Listen();
    bool HandOver(const QStringList &arguments, int waitMs);
    void Accept();

    QString serverPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    TIdleGate gate_;
    // Taken and confirmed, waiting for the program to be idle.
    QList<QStringList> pending_;
    QString besideReason_;
    QString handOverNote_;
};

// The folder of the lock and the socket.
QString InstanceFolder();
