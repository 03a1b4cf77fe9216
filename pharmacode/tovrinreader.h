// Tovrin's side of the reader library: the list of readers that
// enumeration finds, activation (by list line or automatically), start,
// and the scan buffer that the scan callback fills. The library's callbacks
// reach it through its reader session.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "ReaderBindings.h"
#include "ReaderSession.h"

class TTovrinReader {
public:
    struct Line {
        QString text;
        int id = 0;
    };

    TTovrinReader();
    ~TTovrinReader();
    TTovrinReader(const TTovrinReader &) = delete;
    TTovrinReader &operator=(const TTovrinReader &) = delete;

    // UserSettingsFolder() + "Reader.ini", as the verifier and Runwatch
    // find it (the program folder when there is no per-user folder).
    static QString ReaderSettingsPath();

    // Clears the list and the log; reader_enumerate; the library's count.
    int EnumerateReaders();
    // A list index, or -1 for the automatic choice; 0 when the reader runs.
    int ActivateReader(int index);
    // reader_info, the calibration warning, reader_start.
    int StartReader();
    void Stop();

    const std::vector<Line> &Lines() const { return lines_; }
    const QStringList &Log() const { return log_; }
    // A line of the program's own for the log (what a run nobody attends
    // was not asked about).
    void AddLog(const QString &line);
    const TReaderInfo &Reader() const { return reader_; }
    bool Running() const { return running_; }

    QString CalibrationLogFile;
    bool WarnIfNotCalibrated = true;
    // Messages for the operator (message boxes).
    std::function<void(const QString &)> OnMessage;
    // A log line (status panel 1).
    std::function<void(const QString &)> OnLog;
    // A complete scan: the buffer's samples.
    std::function<void(const uint8_t *samples, int count)> OnScan;

    // The enumeration line of a reader.
    static QString LineText(int id, const QString &port, const reader_record *record);
    // The automatic choice among lines: the first usable line that starts
    // with a four-digit hexadecimal serial number, else the first usable
    // line; -1 when none.
    static int AutomaticChoice(const std::vector<Line> &lines);

    // The scan callback's work (public for tests of the buffer rules).
    int ScanPiece(const uint8_t *samples, int count);

private:
    int LogLine(const char *text);

    TReaderSession session_;
    std::vector<Line> lines_;
    QStringList log_;
    TReaderInfo reader_{};
    bool running_ = false;
    std::array<uint8_t, 4096> buffer_{};
    int fill_ = 0;
    bool endOfScan_ = true;
};
