/*
 * Keeps one process-wide replaceable clock behind a mutex. Now copies the current function under
 * the lock and calls it outside, so a slow clock never holds the lock, and ScopedClock swaps a
 * clock in and puts the previous one back when it is destroyed.
 */
#include "Clock.h"

#include <mutex>

namespace {

std::mutex clockMutex;

std::function<QDateTime()> &CurrentClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

QDateTime Now()
{
    std::function<QDateTime()> clock;
    {
        std::lock_guard lock(clockMutex);
        clock = CurrentClock();
    }
    // An empty function means the system's local time.
    return clock ? clock() : QDateTime::currentDateTime();
}

qint64 NowUnixSeconds()
{
    return Now().toSecsSinceEpoch();
}

void SetClock(std::function<QDateTime()> clock)
{
    std::lock_guard lock(clockMutex);
    CurrentClock() = std::move(clock);
}

ScopedClock::ScopedClock(const QDateTime &fixed) : ScopedClock([fixed] { return fixed; }) {}

ScopedClock::ScopedClock(std::function<QDateTime()> clock)
{
    std::lock_guard lock(clockMutex);
    // The old clock is saved and the new one set in one locked step; nested ScopedClocks restore
    // correctly only when destroyed in reverse order.
    previous_ = CurrentClock();
    CurrentClock() = std::move(clock);
}

ScopedClock::~ScopedClock()
{
    SetClock(std::move(previous_));
}
