/*
 * Keeps the newest lines in a deque, trimming the oldest after each append, and signals every
 * change so that a follower can mirror it step by step.
 */
#include "LogLines.h"

#include <algorithm>

// A capacity below 1 becomes 1.
TLogLines::TLogLines(int capacity, QObject *parent) : QObject(parent), capacity_(std::max(1, capacity)) {}

void TLogLines::Append(const QString &line)
{
    lines_.push_back(line);
    if (static_cast<int>(lines_.size()) > capacity_)
        lines_.pop_front();
    Q_EMIT Appended(line);
}

void TLogLines::ReplaceLast(const QString &line)
{
    if (lines_.empty()) {
        // On an empty log the follower hears Appended, not LastReplaced.
        Append(line);
        return;
    }
    lines_.back() = line;
    Q_EMIT LastReplaced(line);
}

void TLogLines::Clear()
{
    lines_.clear();
    Q_EMIT Cleared();
}

QStringList TLogLines::Lines() const
{
    return QStringList(lines_.begin(), lines_.end());
}
