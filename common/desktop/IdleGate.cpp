#include "IdleGate.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QThread>

#include "Execute.h"

namespace {

constexpr int kPollMs = 100;

}  // namespace

TIdleGate::TIdleGate(QObject *parent, bool eager) : QObject(parent), eager_(eager)
{
    // An event loop asks its dispatcher to wait only from its own level:
    // what a handler processes itself (processEvents) never waits there.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { Check(true); });
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, [this] { Check(false); });
}

QString TIdleGate::BusyReason() const
{
    if (CapturedRunsActive() > 0)
        return QStringLiteral("a program it started has not ended");
    if (Busy) {
        const QString own = Busy();
        if (!own.isEmpty())
            return own;
    }
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        if (QApplication::activeModalWidget())
            return QStringLiteral("a dialog is open");
        if (QApplication::activePopupWidget())
            return QStringLiteral("a menu is open");
    }
    if (QThread::currentThread()->loopLevel() > 1)
        return QStringLiteral("it is busy");
    return QString();
}

void TIdleGate::Post(std::function<void()> work)
{
    queue_.append(std::move(work));
    poll_.start();
    // The main loop may be waiting already: wake it to look.
    QTimer::singleShot(0, this, [] {});
}

void TIdleGate::Check(bool aboutToWait)
{
    // The work may wait itself (a box): its loop's own checks pass it by.
    if (running_)
        return;
    if (!aboutToWait && !eager_ && QThread::currentThread()->loopLevel() > 0)
        return;
    running_ = true;
    while (!queue_.isEmpty() && BusyReason().isEmpty()) {
        const std::function<void()> work = queue_.takeFirst();
        work();
    }
    running_ = false;
    if (queue_.isEmpty())
        poll_.stop();
}
