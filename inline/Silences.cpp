/*
 * Measures the time since lastScan_: TimedOut reports a gap of kSilenceSeconds or more, and Ended
 * also moves lastScan_ to now and keeps each long gap in spans_, which Into assigns to the
 * summary.
 */
#include "Silences.h"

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
    // Moved before the threshold test, so a short gap also restarts the count.
    lastScan_ = now;
    const int seconds = SecondsBetween(from, now);
    if (seconds < kSilenceSeconds)
        return {};
    spans_.Add(from, now);
    return QStringLiteral("The line sent nothing from %1 to %2 (%3)")
        .arg(SummaryStamp(from), SummaryStamp(now), DurationText(seconds));
}

void TSilences::Into(TJobSummary &summary) const
{
    summary.silences = spans_;
}
