// A program's side of the reader library's callbacks. None of the library's
// C callbacks takes a user pointer, so the one context they need is kept
// here, once for every program: a session's handlers receive the log lines
// and the readers found during its own Enumerate and Activate calls (a
// session that calls while another one's call is under way takes over
// until its call returns), and the scans from its Start on, until another
// session starts or this one ends.
#pragma once

#include "reader.h"

#include <cstdint>
#include <functional>

class TReaderSession {
public:
    // A log line; a non-zero result asks the library to stop.
    std::function<int(const char *text)> OnLog;
    // One port found: its id (below 0 an unusable port), name and record.
    std::function<int(int id, const char *port, const reader_record *record)> OnFound;
    // Samples of a scan (count > 0), its end (0) or a code (below 0).
    std::function<int(const uint8_t *samples, int count)> OnScan;

    TReaderSession() = default;
    ~TReaderSession();
    TReaderSession(const TReaderSession &) = delete;
    TReaderSession &operator=(const TReaderSession &) = delete;

    // The library's calls; a handler left empty is handed to the library as
    // no callback at all.
    int Enumerate(const char *settingsPath, int rescan);
    int Activate(const char *calibrationPath, const char *settingsPath, int id, int flags);
    int Start();

private:
    static int Log(const char *text);
    static int Found(int id, const char *port, const reader_record *record);
    static int Scan(const uint8_t *samples, int count);
};
