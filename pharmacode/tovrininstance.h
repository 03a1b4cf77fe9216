// One Tovrin per user, and no Tovrin beside a running linear verifier.
//
// Tovrin listens on an instance socket of its own, so that a second Tovrin
// hands its command line to the first. It leaves the verifier's instance
// alone: a running verifier is one that answers on the verifier's socket,
// and a verifier started beside Tovrin still finds and hands over to a
// verifier that runs.
#pragma once

#include <QStringList>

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
    // After Run: a sentence saying that it runs beside another Tovrin of
    // the user, which did not take the command line, and why; empty when
    // it runs alone.
    QString Beside() const;

private:
    TSingleInstance own_;
};

// The arguments as the running Tovrin must see them: files made absolute.
QStringList TovrinHandOverArguments(const QStringList &arguments);

inline constexpr const char *kVerifierRunningMessage =
    "The Qelvar Linear Verifier program is already running. Please close it before starting the Tovrin verifier.";

// Says that the linear verifier runs (on the error stream and in a message
// box) and gives the exit status of the start that cannot go on.
int RefuseBesideVerifier();
