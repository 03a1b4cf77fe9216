// The verifier program that a test starts: its settings, scan session and
// windows, made as the program makes them at start and gone at the stop.
#pragma once

#include <QStringList>

#include <memory>

#include <kestrel.h>

#include "scansession.h"
#include "verifierprogram.h"

namespace verifier_program {

inline std::unique_ptr<TVerifierProgram> &Slot()
{
    static std::unique_ptr<TVerifierProgram> program;
    return program;
}

}  // namespace verifier_program

// arguments: the command line after the program's name.
inline void StartProgram(const QStringList &arguments)
{
    verifier_program::Slot() = std::make_unique<TVerifierProgram>(arguments);
}

inline void StopProgram()
{
    verifier_program::Slot().reset();
    // The program's process would end here, and the core's store with it:
    // the next test's program starts on an empty one, taking scans.
    tessera_clear();
    tessera_thaw();
}

// The started program (a test that reaches it before StartProgram fails).
inline TVerifierProgram &Program()
{
    return *verifier_program::Slot();
}

inline bool ProgramRunning()
{
    return verifier_program::Slot() != nullptr;
}
