// Work that must not run in the middle of other work: a file a second start
// hands over, the close of a program ended by a signal. It waits until the
// program is idle: back in its main event loop, about to wait for the next
// event, with nothing of its own under way. A handler that waits (a box, a
// dialog, a menu, a program it runs and waits for) runs an event loop of its
// own, in which events are still delivered: work done from there would act
// under that handler, on state it is in the middle of changing.
//
// Idle is: no event loop but the main one (and, before the main loop runs,
// none), no modal window or popup open, no program ExecuteCaptured waits
// for, and nothing that the program itself names as busy.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class TIdleGate : public QObject {
    Q_OBJECT
public:
    // The work runs when the main loop is about to wait, never from within
    // a handler that processes events itself (the scan road does, between
    // the pieces of a scan); or, while no event loop runs at all (before
    // the program's loop starts, or in a program that spins its events
    // itself), from a timer. eager: from the timer too while the main loop
    // runs (the close of a program on its way out, which may never wait).
    explicit TIdleGate(QObject *parent = nullptr, bool eager = false);

    // The program's own reasons to be busy (a scan in hand, its calibration
    // window): what it is doing, as a short clause ("a continuous scan
    // runs"); empty when idle.
    std::function<QString()> Busy;

    // Why the program is not idle now; empty when it is.
    QString BusyReason() const;
    // Runs the work once idle, after the work posted before it.
    void Post(std::function<void()> work);
    // Work waits.
    bool Waiting() const { return !queue_.isEmpty(); }

private:
    void Check(bool aboutToWait);
    QList<std::function<void()>> queue_;
    bool eager_ = false;
    bool running_ = false;
    QTimer poll_;
};
