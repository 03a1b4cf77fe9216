// The time "now" as every program reads it. Tests replace the clock to make
// times that programs write or compare with (file names, expiry dates,
// scan stamps) repeatable.
#pragma once

#include <QDateTime>

#include <functional>

// The current date and time (local time zone unless the clock gives another).
QDateTime Now();
// The current time in seconds since 1 January 1970 (UTC).
qint64 NowUnixSeconds();

// Replaces the clock; an empty function restores the system clock.
void SetClock(std::function<QDateTime()> clock);

// A fixed or replaced clock for the life of the object.
class ScopedClock {
public:
    explicit ScopedClock(const QDateTime &fixed);
    explicit ScopedClock(std::function<QDateTime()> clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

private:
    std::function<QDateTime()> previous_;
};
