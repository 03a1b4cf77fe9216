// The continuous-scan engine: pulls scans from a fast reader itself, lets
// the core analyse each one, finds where a code begins and ends in the
// stream, keeps the good scans of one code in a store of its own, drops a
// few at each edge and the bad ones at the end, and averages the rest in
// the core's store.
#pragma once

#include <QString>

#include <functional>

// [ContinuousScan] of the per-user settings file, read at every start.
struct TContScanSettings {
    int MinScans = 10;
    int MaxScans = 106;
    int EdgeDiscard = 3;
    int MaxMismatch = 5;
    int MaxRetries = 5;
    bool AvgOnCancel = false;
};
TContScanSettings ReadContScanSettings(const QString &userIniPath);

// Asked before every scan with the number of scans collected; true stops.
using TContScanCancel = std::function<bool(int collected)>;
// One line of the engine's trace.
using TContScanTrace = std::function<void(const QString &line)>;

// True when the core's store now holds an averaged result. The notice
// gets what the operator is to be told (a code too short to average).
bool RunContinuousScanEngine(const TContScanCancel &cancel, const TContScanSettings &settings,
                             const TContScanTrace &trace, const TContScanTrace &notice = {});
