#include "calibration.h"

#include "fileread.h"
#include "filesave.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace qv::reader {

std::optional<Calibration> compute_calibration(const reader_record &used, uint16_t rmin, uint16_t rmax,
                                               float card_min, float card_max)
{
    const double lo = card_min, hi = card_max;
    const double admin = used.admin, admax = used.admax;
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo < 0 || hi <= lo || admax <= admin ||
        used.calmax <= used.calmin || rmax <= rmin)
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

int append_calibration(const std::string &path, uint16_t serial, const Calibration &c, const char *log_line,
                       std::string *reason)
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
    return added.step == qvsave::Step::Create ? READER_ERR_CALIB_OPEN : READER_ERR_CALIB_WRITE;
}

std::optional<Calibration> find_calibration(const std::string &path, uint16_t serial,
                                            std::vector<std::string> *problems)
{
    if (path.empty())
        return std::nullopt;
    // The log only grows, a line a calibration: years of them stay far
    // below the size.
    std::string text;
    const qvread::Result read = qvread::ReadFile(path, text, {size_t{256} << 20, size_t{64} << 10});
    if (!read && problems && !(read.fault == qvread::Fault::Open && read.error == ENOENT))
        problems->push_back("calibration log \"" + path + "\" not read: " + read.Reason());
    std::optional<Calibration> found;
    size_t number = 0;
    qvread::ForEachLine(text, [&](std::string_view view) {
        ++number;
        const std::string line(view);
        unsigned s = 0, calmin = 0, calmax = 0, admin = 0, admax = 0;
        long lastcal = 0;
        if (std::sscanf(line.c_str(), "%4X lastcal=%ld calmin=%u calmax=%u admin=%u admax=%u;", &s, &lastcal, &calmin,
                        &calmax, &admin, &admax)
                != 6
            || s != serial)
            return;
        // The log is shared and edited by hand now and then: values that
        // would leave the reader uncalibrated (or map every sample wrongly)
        // are no calibration, and the one before stays in force.
        if (!(admin < calmin && calmin < calmax && calmax < admax && admax <= 0xFFFF)) {
            if (problems)
                problems->push_back("calibration log \"" + path + "\" line " + std::to_string(number)
                                    + " skipped: values no reader can have (calmin=" + std::to_string(calmin)
                                    + " calmax=" + std::to_string(calmax) + " admin=" + std::to_string(admin)
                                    + " admax=" + std::to_string(admax) + ")");
            return;
        }
        found = Calibration{static_cast<uint16_t>(calmin), static_cast<uint16_t>(calmax), static_cast<uint16_t>(admin),
                            static_cast<uint16_t>(admax), static_cast<int32_t>(lastcal)};
    });
    return found;
}

}  // namespace qv::reader
