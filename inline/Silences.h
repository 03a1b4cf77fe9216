// The times a running line sends no scan: the reader only times out (a
// stopped conveyor, a reader that has stopped sending). Time-outs never end
// a job; once they last kSilenceSeconds the status says how long the line
// has sent nothing, and the summary names each such time.
#pragma once

#include "JobLog.h"

#include <QDateTime>
#include <QString>

class TSilences {
public:
    // The run starts, or goes on after a pause (which is no silence): the
    // time without scans counts from now.
    void Restart(const QDateTime &now) { lastScan_ = now; }
    // A reader time-out: the status text while the line has sent nothing
    // for kSilenceSeconds or more (runningText first), else empty.
    QString TimedOut(const QDateTime &now, const QString &runningText) const;
    // A scan came, or the run ends: a silence that lasted ends now. Its log
    // line ("The line sent nothing from ... to ... (...)"), empty when
    // there was none.
    QString Ended(const QDateTime &now);
    // Into the summary.
    void Into(TJobSummary &summary) const;

private:
    QDateTime lastScan_;
    TTimeSpans spans_;
};
