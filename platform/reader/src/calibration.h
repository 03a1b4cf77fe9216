// Reader calibration: the values that map raw samples onto reflectance, and
// the calibration file that records every calibration, one line each.
#ifndef QV_READER_CALIBRATION_H
#define QV_READER_CALIBRATION_H

#include "reader.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace qv::reader {

struct Calibration {
    uint16_t calmin = 0;
    uint16_t calmax = 0;
    uint16_t admin = 0;
    uint16_t admax = 0;
    int32_t lastcal = -1;
    // The latest date of the shared log's lines of the reader that were
    // dated after the moment this calibration was recorded (-1: none). No
    // calibration is made in the future, so each of them was written before
    // this one, whatever its date says: none of them outweighs it, also
    // once its date has come. Written on the line as "ahead=" when known.
    int64_t ahead = -1;
};

// A calibration as a log line holds it: the values, its date, where it
// stands and what the line says after the values (who calibrated, with
// which symbol, as the program that calibrated wrote it).
struct LoggedCalibration : Calibration {
    std::string log;
    size_t line = 0;  // from 1
    std::string note;
};

// The core reads each 8-bit sample as sample x 256: calmin and calmax less
// than this apart put the whole reflectance range within one step of the
// samples. No reader sees its calibration card so (the card's two
// reflectances, at most 100 % apart, lie at least one step apart in its
// scans), so no calibration made with one has such a span.
constexpr unsigned kSampleStep = 256;

// Empty when the values calibrate a reader: admin < calmin < calmax < admax
// within 16 bits, calmin and calmax at least kSampleStep apart. Otherwise
// why not ("not within admin < calmin < calmax < admax", "a span of 1, less
// than one sample step (256)"): such values leave the reader uncalibrated,
// or map every sample wrongly.
std::string calibration_fault(unsigned calmin, unsigned calmax, unsigned admin, unsigned admax);
bool calibrates(const Calibration &c);

// The calmin and calmax that make the core's calibration,
// (s - calmin) x (admax - admin) / (calmax - calmin), map the raw values rmin
// and rmax of the calibration scans onto card_min x admax and card_max x admax
// (admax counting as 100 %). rmin and rmax are the core's view values under
// the calibration `used` that was in force while the card was scanned.
// Empty when the values give no calibration (card or scan without contrast).
// The result may still be one that calibrates() refuses (a card whose two
// reflectances lie too close together for the scans).
std::optional<Calibration> compute_calibration(const reader_record &used, uint16_t rmin, uint16_t rmax, float card_min,
                                               float card_max);

// Appends the calibration's line to the file, on a line of its own (a log
// whose last line lacks its end, after a power cut or a hand edit, keeps
// that line apart): 0, or READER_ERR_CALIB_OPEN / READER_ERR_CALIB_WRITE
// with the save routine's reason in *reason and its errno in *error when
// asked for.
int append_calibration(const std::string &path, uint16_t serial, const Calibration &c, const char *log_line,
                       std::string *reason = nullptr, int *error = nullptr);

// The operator's own calibration log: the shared log's name in the folder of
// his reader settings (`settings_path`), where no other operator can put
// anything. Empty when either path is empty or both name one file.
std::string own_calibration_log(const std::string &shared, const std::string &settings_path);

// Appends the calibration to the shared log and to the operator's own log
// `own` (when named), so that nothing another operator does to the shared
// one (an older-dated line after it, emptying it) takes it from him. When
// the shared log cannot take it (another operator's file, a FIFO, a folder
// or a second name at its name, a full disk; not a folder on its way that
// is not there, which fails the calibration and records it nowhere), the
// own log alone holds it. READER_OK when either took it, with *message
// (when asked for) saying so when one of them did not, and why. When
// neither takes it, the shared log's code with *message giving the
// reasons. *recorded (when asked for) names the log that holds it for the
// operator: the own log when that took it, else the shared one.
int record_calibration(const std::string &shared, const std::string &own, uint16_t serial, const Calibration &c,
                       const char *log_line, std::string *message = nullptr, std::string *recorded = nullptr);

// The newest calibration of `reader` in the file, if any: of the lines of
// its serial number that calibrate it, the one of the latest date (the
// later line of two of one date). The order of the lines decides nothing
// but what `mine` (below) says: whoever may write the log can add a line of
// any date at its end. The file is read a piece at a time: its cost is the
// time to read it, never its size in memory. A file that is there but
// cannot be read (not a regular file, far too long) gives none, with the
// reason added to *problems when asked for; a missing file is no problem. A
// line of the reader's serial that would not calibrate this reader is
// skipped, the other lines standing: values no reader can have
// (calibration_fault), another A/D range than the reader's record holds
// (admin, admax), a line longer than 64 KiB, or a date after `now` (no
// calibration is made in the future: such a line would win over every real
// one made before its date). *problems gets one line for each reason, with
// the count of the lines and the first of them, e.g. "calibration log
// "<path>": 1,000,000 lines skipped: values no reader can have (the first:
// line 2, calmin=5 calmax=6 ...)".
//
// `mine` (when given) is the operator's own latest calibration of the
// reader, from his own log: a line of this log dated after it outweighs it
// only when it was written after it. A line that stands before a copy of
// his line in this log (the last copy) was there when he calibrated; so was
// every line dated after him up to his line's `ahead` while no copy of his
// line has come: such lines are skipped and named. *ahead (when asked for)
// gets the latest date of the lines skipped for a date after `now`, -1 when
// there are none.
std::optional<LoggedCalibration> find_calibration(const std::string &path, const reader_record &reader,
                                                  std::vector<std::string> *problems = nullptr,
                                                  std::time_t now = std::time(nullptr),
                                                  const LoggedCalibration *mine = nullptr, int64_t *ahead = nullptr);

// The calibration in force from the two logs: the newer of the two logs'
// newest, the own log's on a tie (one calibration recorded in both).
const std::optional<LoggedCalibration> &newest_calibration(const std::optional<LoggedCalibration> &shared,
                                                           const std::optional<LoggedCalibration> &own);

}  // namespace qv::reader

#endif
