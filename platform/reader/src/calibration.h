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
};

// Whether the values calibrate a reader: admin < calmin < calmax < admax.
// Any other values leave it uncalibrated, or map every sample wrongly.
bool calibrates(const Calibration &c);

// The calmin and calmax that make the core's calibration,
// (s - calmin) x (admax - admin) / (calmax - calmin), map the raw values rmin
// and rmax of the calibration scans onto card_min x admax and card_max x admax
// (admax counting as 100 %). rmin and rmax are the core's view values under
// the calibration `used` that was in force while the card was scanned.
// Empty when the values give no calibration (card or scan without contrast).
// The result may still be one that calibrates() refuses (a card whose two
// reflectances lie too close together for the scans).
std::optional<Calibration> compute_calibration(const reader_record &used, uint16_t rmin, uint16_t rmax,
                                               float card_min, float card_max);

// Appends the calibration's line to the file: 0, or READER_ERR_CALIB_OPEN /
// READER_ERR_CALIB_WRITE with the save routine's reason in *reason and its
// errno in *error when asked for.
int append_calibration(const std::string &path, uint16_t serial, const Calibration &c, const char *log_line,
                       std::string *reason = nullptr, int *error = nullptr);

// The operator's own calibration log: the shared log's name in the folder of
// his reader settings (`settings_path`), where no other operator can put
// anything. Empty when either path is empty or both name one file.
std::string own_calibration_log(const std::string &shared, const std::string &settings_path);

// Appends the calibration to the shared log, or, when that cannot take it
// (another operator's file, a FIFO, a folder or a second name at its name,
// a full disk; not a folder on its way that is not there), to the
// operator's own log `own` (when named): READER_OK, with
// *message (when asked for) naming the own log and why the shared one was
// not written. When neither takes it, the shared log's code with *message
// giving the reasons.
int record_calibration(const std::string &shared, const std::string &own, uint16_t serial, const Calibration &c,
                       const char *log_line, std::string *message = nullptr);

// The newest calibration of `reader` in the file, if any: the last line of
// its serial number that calibrates it. A file that is there but cannot be
// read (not a regular file, far too long) gives none, with the reason added
// to *problems when asked for; a missing file is no problem. A line of the
// reader's serial that would not calibrate this reader is skipped, and
// *problems names it, the line before it standing: values no reader can
// have, another A/D range than the reader's record holds (admin, admax),
// a line longer than 64 KiB, or a date more than five minutes after `now`
// (no calibration is made in the future: such a line would win over every
// real one made before its date).
std::optional<Calibration> find_calibration(const std::string &path, const reader_record &reader,
                                            std::vector<std::string> *problems = nullptr,
                                            std::time_t now = std::time(nullptr));

}  // namespace qv::reader

#endif
