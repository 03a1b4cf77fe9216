// The verdict on one averaged code: measurement checks, plug-ins, saving
// its scan set, duplicates, sequence, codes on a label, scans per code and
// timing. The result row feeds the window's grid and the job's CSV file.
#pragma once

#include "DuplicateStore.h"
#include "InlineChecks.h"
#include "JobOptions.h"

#include <kestrel.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

// Runs one plug-in on the data of a code: its result (< 0 failed, 0 not
// applicable, > 0 passed) and its output text.
class IPluginRunner {
public:
    virtual ~IPluginRunner() = default;
    virtual int Run(const QString &name, const QByteArray &data, int symbology, QString &output) = 0;
};

// The plug-ins through the core's host (tessera_plugin_run), windows closed.
class TCorePluginRunner : public IPluginRunner {
public:
    int Run(const QString &name, const QByteArray &data, int symbology, QString &output) override;
};

struct TEvaluationSetup {
    TJobOptions options;
    QStringList pluginNames;
    IPluginRunner *plugins = nullptr;       // none: no plug-in columns are run ("n/a")
    IDuplicateStore *duplicates = nullptr;  // used when options.Duplicate is false
    QString jobFolder;                      // with a trailing separator
    // The folder as the scan sets are written into it (the held job
    // folder's name, "/proc/self/fd/N/"); empty: jobFolder.
    QString writtenIn;
    bool savingAllowed = false;
    bool linesPresent = false;  // the action-line device is there
    uint16_t readerSerial = 0;
    int wavelength = 0;
};

struct TCodeResult {
    QStringList row;  // grid columns then the CSV's measurement columns
    bool pass = true;
    bool warning = false;
    QStringList messages;
    bool hardwarePending = false;
    bool softwarePending = false;
    QString alert;   // a message for the operator (first database failure, a failed save)
    QString notice;  // for the log and the status bar only (a failed save while one is on show)
    // The code's scan set could not be saved, or was saved after failed ones.
    bool saveFailed = false;
    bool savedAgain = false;
};

class TEvaluator {
public:
    explicit TEvaluator(TEvaluationSetup setup);

    // store: the averaged code (view 0 the average, slots the kept scans).
    // now: the evaluation's date and time; ticks: a monotonic counter for the
    // timing check.
    TCodeResult Evaluate(polyscan *store, int codeNumber, int labelNumber, int codesOnLabel, const QDateTime &now,
                         int64_t ticks);
    // A label ended holding that many codes.
    void LabelEnded(int codesOnLabel) { labels_.LabelEnded(codesOnLabel); }
    // The line was stopped by a failure action: the next interval is no
    // measure of the decode timing.
    void ClearTiming() { timing_ = TTimingCheck(); }

    int Passed() const { return passed_; }
    int Failed() const { return failed_; }
    // The codes the duplicates database could not check (each failed with
    // "Database Error"): how many, the ranges of their codes, and the
    // database's reasons, each once, in the order they came.
    int UncheckedCodes() const { return unchecked_; }
    const std::vector<std::pair<int, int>> &UncheckedRanges() const { return uncheckedRanges_; }
    QString UncheckedReason() const { return uncheckedReasons_.join(QStringLiteral("; ")); }

private:
    TEvaluationSetup setup_;
    TSequenceCheck sequence_;
    TLabelCheck labels_;
    TTimingCheck timing_;
    int passed_ = 0;
    int failed_ = 0;
    bool databaseFailureShown_ = false;
    int unchecked_ = 0;
    std::vector<std::pair<int, int>> uncheckedRanges_;
    QStringList uncheckedReasons_;
    bool scanSetFailureShown_ = false;  // until a scan set is saved again
};
