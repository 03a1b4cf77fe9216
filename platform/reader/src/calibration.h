// Reader calibration: the values that map raw samples onto reflectance, and
// the calibration file that records every calibration, one line each.
#ifndef QV_READER_CALIBRATION_H
#define QV_READER_CALIBRATION_H

#include "reader.h"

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

// The calmin and calmax that make the core's calibration,
// (s - calmin) x (admax - admin) / (calmax - calmin), map the raw values rmin
// and rmax of the calibration scans onto card_min x admax and card_max x admax
// (admax counting as 100 %). rmin and rmax are the core's view values under
// the calibration `used` that was in force while the card was scanned.
// Empty when the values give no calibration (card or scan without contrast).
std::optional<Calibration> compute_calibration(const reader_record &used, uint16_t rmin, uint16_t rmax,
                                               float card_min, float card_max);

// Appends the calibration's line to the file: 0, or READER_ERR_CALIB_OPEN /
// READER_ERR_CALIB_WRITE with the save routine's reason in *reason when asked
// for.
int append_calibration(const std::string &path, uint16_t serial, const Calibration &c, const char *log_line,
                       std::string *reason = nullptr);

// The newest calibration of a reader in the file, if any. A file that is
// there but cannot be read (not a regular file, far too long) gives none,
// with the reason added to *problems when asked for; a missing file is no
// problem. A line of the reader's with values that would not calibrate it
// (admin < calmin < calmax < admax fails) is skipped, and *problems names
// it: the line before it stands.
std::optional<Calibration> find_calibration(const std::string &path, uint16_t serial,
                                            std::vector<std::string> *problems = nullptr);

}  // namespace qv::reader

#endif
