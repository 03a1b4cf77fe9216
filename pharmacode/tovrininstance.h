// One Tovrin per user, and no Tovrin beside a running linear verifier.
//
// Tovrin listens on an instance socket of its own, so that a second Tovrin
// hands its command line to the first; and it holds the verifier's
// instance lock while it runs, so that the two programs run one at a
// time. Which program holds the shared lock tells the two apart: a lock
// without a Tovrin socket that answers is a running verifier.
#pragma once

#include <QLockFile>
#include <QStringList>

#include <memory>

#include "SingleInstance.h"

inline constexpr const char *kTovrinInstanceName = "QelvarTovrinInstance";

class TTovrinInstance {
public:
    enum class Outcome {
        Run,              // this Tovrin runs; hand-overs arrive as CommandLineReceived
        HandedOver,       // a running Tovrin took the arguments
        VerifierRunning,  // the linear verifier runs: end
    };
    TTovrinInstance();
    Outcome Claim(const QStringList &arguments, int waitMs = 5000);
    TSingleInstance &Own() { return own_; }

private:
    TSingleInstance own_;
    std::unique_ptr<QLockFile> shared_;
};

// The arguments as the running Tovrin must see them: files made absolute.
QStringList TovrinHandOverArguments(const QStringList &arguments);

inline constexpr const char *kVerifierRunningMessage =
    "The Qelvar Linear Verifier program is already running. Please close it before starting the Tovrin verifier.";
