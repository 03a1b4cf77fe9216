// The verifier started as a user starts it: no readers set in code, so the
// reader library finds the simulated reader that Reader.ini in the user's
// folder describes, or its built-in one when there is no such file.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "commandform.h"
#include "configure.h"
#include "reader_sim.h"
#include "readerinfo.h"
#include "verifier_program.h"
#include "verifier_scans.h"

namespace simulated_reader {

// Use with ASSERT_NO_FATAL_FAILURE; the windows are shown and the reader
// polled as after the program's start (with the command line's arguments).
inline void StartVerifier(const QByteArray &readerIni = {}, const QStringList &arguments = {QStringLiteral("/S3")})
{
    qv_test::EnsureApplication("verifier_test");
    qv::reader_sim::clear_test_readers();
    StartProgram(arguments);
    Program().Settings().DecodeBeep = false;
    Program().Settings().PluginNames.clear();
    if (!readerIni.isEmpty()) {
        const QString path = Program().Settings().ReaderSettingsFile();
        QDir().mkpath(path.section(u'/', 0, -2));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(readerIni);
    }
    Program().CommandForm->InitialiseVerifier();
    // The core outlives the windows: an earlier test's scans go.
    Program().CommandForm->ClearScans();
    ASSERT_TRUE(ReaderInfoAvailable());
}

inline void StopVerifier()
{
    StopProgram();
    qv::reader_sim::clear_test_readers();
}

inline int Count()
{
    return tessera_data() ? tessera_data()->count : -1;
}

} // namespace simulated_reader
