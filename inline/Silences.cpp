#include "Silences.h"

#include <algorithm>

namespace {

QString Stamp(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

int SecondsBetween(const QDateTime &from, const QDateTime &to)
{
    // A clock set back meanwhile makes no negative time.
    return from.isValid() ? static_cast<int>(std::max<qint64>(0, from.secsTo(to))) : 0;
}

}  // namespace

QString TSilences::TimedOut(const QDateTime &now, const QString &runningText) const
{
    const int seconds = SecondsBetween(lastScan_, now);
    if (seconds < kSilenceSeconds)
        return {};
    return QStringLiteral("%1: the line has sent nothing for %2 (since %3)")
        .arg(runningText, DurationText(seconds), lastScan_.toString(QStringLiteral("hh:mm:ss")));
}

QString TSilences::Ended(const QDateTime &now)
{
    const QDateTime from = lastScan_;
    lastScan_ = now;
    const int seconds = SecondsBetween(from, now);
    if (seconds < kSilenceSeconds)
        return {};
    total_ += seconds;
    ++count_;
    if (seconds > longest_) {
        longest_ = seconds;
        longestFrom_ = Stamp(from);
        longestTo_ = Stamp(now);
    }
    return QStringLiteral("The line sent nothing from %1 to %2 (%3)")
        .arg(Stamp(from), Stamp(now), DurationText(seconds));
}

void TSilences::Into(TJobSummary &summary) const
{
    summary.silentSeconds = total_;
    summary.silences = count_;
    summary.longestSilence = std::max(longest_, 0);
    summary.longestSilenceFrom = longestFrom_;
    summary.longestSilenceTo = longestTo_;
}
