#include "calibration.h"

#include "fileread.h"
#include "filesave.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace qv::reader {

std::optional<Calibration> compute_calibration(const reader_record &used, uint16_t rmin, uint16_t rmax, float card_min,
                                               float card_max)
{
    const double lo = card_min, hi = card_max;
    const double admin = used.admin, admax = used.admax;
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo < 0 || hi <= lo || admax <= admin || used.calmax <= used.calmin
        || rmax <= rmin)
        return std::nullopt;

    // Back from the core's values to raw samples (the inverse of the
    // calibration in force; the identity once reader_uncal has run).
    const double used_span = static_cast<double>(used.calmax) - used.calmin;
    auto raw_of = [&](double v) { return used.calmin + v * used_span / (admax - admin); };
    const double raw_min = raw_of(rmin), raw_max = raw_of(rmax);

    // Core value per raw unit that puts the card's two reflectances where they belong.
    const double k = (hi - lo) * admax / (raw_max - raw_min);
    const double calmin = raw_min - lo * admax / k;
    const double calmax = calmin + (admax - admin) / k;
    auto to16 = [](double v) { return static_cast<uint16_t>(std::clamp(std::nearbyint(v), 0.0, 65535.0)); };

    Calibration c;
    c.calmin = to16(calmin);
    c.calmax = to16(calmax);
    c.admin = used.admin;
    c.admax = used.admax;
    return c;
}

std::string calibration_fault(unsigned calmin, unsigned calmax, unsigned admin, unsigned admax)
{
    if (!(admin < calmin && calmin < calmax && calmax < admax && admax <= 0xFFFF))
        return "not within admin < calmin < calmax < admax";
    if (calmax - calmin < kSampleStep)
        return "a span of " + std::to_string(calmax - calmin) + ", less than one sample step ("
               + std::to_string(kSampleStep) + ")";
    return {};
}

bool calibrates(const Calibration &c)
{
    return calibration_fault(c.calmin, c.calmax, c.admin, c.admax).empty();
}

int append_calibration(const std::string &path, uint16_t serial, const Calibration &c, const char *log_line,
                       std::string *reason, int *error)
{
    std::string text = log_line ? log_line : "";
    for (char &ch : text) {
        if (ch == '\r' || ch == '\n')
            ch = ' ';
    }
    char head[160];
    std::snprintf(head, sizeof head, "%04X lastcal=%ld calmin=%u calmax=%u admin=%u admax=%u; ", serial,
                  static_cast<long>(c.lastcal), c.calmin, c.calmax, c.admin, c.admax);
    // The whole line or nothing: a half line on a full disk would be read
    // back as a calibration with cut-off values. The operators of a station
    // share the reader and so its log: whoever calibrates first makes it,
    // and every other operator of the group adds to it.
    const qvsave::Result added = qvsave::AppendGroupLog(path, head + text + "\n");
    if (added)
        return READER_OK;
    if (reason)
        *reason = added.Reason();
    if (error)
        *error = added.error;
    return added.step == qvsave::Step::Create ? READER_ERR_CALIB_OPEN : READER_ERR_CALIB_WRITE;
}

std::string own_calibration_log(const std::string &shared, const std::string &settings_path)
{
    const size_t slash = settings_path.rfind('/');
    const std::string base = shared.substr(shared.rfind('/') + 1);
    if (shared.empty() || slash == std::string::npos || base.empty())
        return {};
    const std::string own = settings_path.substr(0, slash + 1) + base;
    const auto normal = [](const std::string &p) { return std::filesystem::path(p).lexically_normal(); };
    return normal(own) == normal(shared) ? std::string() : own;
}

int record_calibration(const std::string &shared, const std::string &own, uint16_t serial, const Calibration &c,
                       const char *log_line, std::string *message, std::string *recorded)
{
    std::string reason;
    int error = 0;
    const int code = append_calibration(shared, serial, c, log_line, &reason, &error);
    if (message)
        *message = code == READER_OK ? std::string() : reason;
    if (recorded)
        *recorded = shared;
    // A log whose folder is not there is a setting to mend, not a log that
    // someone keeps from being written: that is said as it is, and the
    // calibration goes nowhere.
    if (own.empty() || (code != READER_OK && (shared.empty() || error == ENOENT || error == ENOTDIR)))
        return code;
    // The shared log is the group's: any operator of it may add a line of
    // any date, empty the file, or keep every later calibration out of it
    // (his own file there, a FIFO, a folder, a second name of the log, none
    // of which the sticky bit lets us remove). No one but the operator can
    // write his own settings folder, so his own log keeps what he made.
    std::string own_reason;
    const int own_code = append_calibration(own, serial, c, log_line, &own_reason);
    if (own_code == READER_OK && recorded)
        *recorded = own;
    if (code == READER_OK) {
        if (own_code != READER_OK && message)
            *message = "The calibration was recorded in the shared calibration log \"" + shared
                       + "\" but not in your own calibration log \"" + own + "\" (" + own_reason
                       + "), which keeps your calibrations whatever another operator does to the shared one.";
        return READER_OK;
    }
    if (own_code != READER_OK) {
        if (message)
            *message = reason + "; nor in your own calibration log \"" + own + "\": " + own_reason;
        return code;
    }
    if (message)
        *message = "The calibration was recorded in your own calibration log \"" + own
                   + "\", which every activation of your reader reads as well: the shared calibration log \"" + shared
                   + "\" could not take it (" + reason + ").";
    return READER_OK;
}

std::optional<LoggedCalibration> find_calibration(const std::string &path, const reader_record &reader,
                                                  std::vector<std::string> *problems, std::time_t now)
{
    if (path.empty())
        return std::nullopt;
    // The log only grows, a line a calibration: years of them stay far
    // below the size. A line is far shorter than kLongest; a longer one
    // (a hand edit, another program's output) costs that line only.
    constexpr size_t kLongest = size_t{64} << 10;
    std::string text;
    const qvread::Result read = qvread::ReadFile(path, text, {size_t{256} << 20, 0});
    if (!read && problems && !(read.fault == qvread::Fault::Open && read.error == ENOENT))
        problems->push_back("calibration log \"" + path + "\" not read: " + read.Reason());
    const auto skipped = [&](size_t number, const std::string &why) {
        if (problems)
            problems->push_back("calibration log \"" + path + "\" line " + std::to_string(number) + " skipped: " + why);
    };
    // A calibration is dated by its scans, before it is recorded: a later
    // date is a line written by hand, which would beat every calibration
    // made before it. A few minutes of slack for a clock set back a little.
    const long long latest = static_cast<long long>(now) + 5 * 60;
    std::optional<LoggedCalibration> found;
    size_t number = 0;
    qvread::ForEachLine(text, [&](std::string_view view) {
        ++number;
        if (view.size() > kLongest) {
            skipped(number, "longer than 64 KiB");
            return;
        }
        const std::string line(view);
        unsigned s = 0, calmin = 0, calmax = 0, admin = 0, admax = 0;
        long lastcal = 0;
        int values_end = 0;
        if (std::sscanf(line.c_str(), "%4X lastcal=%ld calmin=%u calmax=%u admin=%u admax=%u;%n", &s, &lastcal, &calmin,
                        &calmax, &admin, &admax, &values_end)
                != 6
            || s != reader.SerialNumber)
            return;
        const std::string values = "calmin=" + std::to_string(calmin) + " calmax=" + std::to_string(calmax)
                                   + " admin=" + std::to_string(admin) + " admax=" + std::to_string(admax);
        // The log is shared and edited by hand now and then: values that
        // would leave the reader uncalibrated (or map every sample wrongly)
        // are no calibration, and the others stay.
        if (const std::string fault = calibration_fault(calmin, calmax, admin, admax); !fault.empty()) {
            skipped(number, "values no reader can have (" + values + ": " + fault + ")");
            return;
        }
        // Values that calibrate some reader calibrate this one only within
        // its own A/D range: the calibration maps calmin..calmax onto
        // admin..admax, and the core grades against the reader's admax.
        if (admin != reader.admin || admax != reader.admax) {
            skipped(number, "another A/D range than the reader's (" + values + "; the reader's: admin="
                                + std::to_string(reader.admin) + " admax=" + std::to_string(reader.admax) + ")");
            return;
        }
        if (lastcal > latest) {
            skipped(number, "dated after now (lastcal=" + std::to_string(lastcal) + ")");
            return;
        }
        if (lastcal < INT32_MIN) {
            skipped(number, "a date out of range (lastcal=" + std::to_string(lastcal) + ")");
            return;
        }
        // The newest date decides, not the place in the file.
        if (found && lastcal < found->lastcal)
            return;
        LoggedCalibration c;
        c.calmin = static_cast<uint16_t>(calmin);
        c.calmax = static_cast<uint16_t>(calmax);
        c.admin = static_cast<uint16_t>(admin);
        c.admax = static_cast<uint16_t>(admax);
        c.lastcal = static_cast<int32_t>(lastcal);
        c.log = path;
        c.line = number;
        std::string_view note = view.substr(static_cast<size_t>(values_end));
        while (!note.empty() && note.front() == ' ')
            note.remove_prefix(1);
        c.note = note;
        found = std::move(c);
    });
    return found;
}

const std::optional<LoggedCalibration> &newest_calibration(const std::optional<LoggedCalibration> &shared,
                                                           const std::optional<LoggedCalibration> &own)
{
    return own && (!shared || own->lastcal >= shared->lastcal) ? own : shared;
}

}  // namespace qv::reader
