/*
 * Runs a raw scan through the pharma engine into a TTovrinScan, and converts scan times to and
 * from a day count. ProcessScan needs scan.reader set beforehand, because digitising and decoding
 * read it.
 */
#include "tovrinscan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void ProcessScan(TTovrinScan &scan, const uint8_t *samples, int count, const pharma::DecodeSettings &settings,
                 const pharma::DigitiserThresholds &thresholds)
{
    // A count above the buffer size is cut to 4096, and a negative one becomes zero.
    count = std::clamp(count, 0, kScanBufferSize);
    scan.samples.fill(0);
    if (count > 0)
        std::memcpy(scan.samples.data(), samples, static_cast<size_t>(count));
    scan.sampleCount = count;
    scan.codeType = settings.codeType;
    scan.elements = pharma::DigitiseScan(
        scan.samples.data(), count, pharma::MarginSamples(settings.minMargin, scan.reader.SizeOfSample), thresholds);
    scan.decode = pharma::DecodeElements(scan.elements, scan.reader, settings);
    scan.averages = pharma::MeasureAverages(scan.decode, settings);
}

namespace {
const QDateTime kDayZero(QDate(1899, 12, 30), QTime(0, 0));
}

double DateTimeToDayCount(const QDateTime &when)
{
    if (!when.isValid())
        return 0;
    // Local wall-clock time, as the day count always held it.
    const QDateTime local = when.toLocalTime();
    // Relabelling local date and time as UTC measures wall-clock time without offsets: noon local
    // on 31 December 1899 gives 1.5.
    const QDateTime wall(local.date(), local.time(), Qt::UTC);
    const QDateTime zero(kDayZero.date(), kDayZero.time(), Qt::UTC);
    return static_cast<double>(zero.msecsTo(wall)) / 86400000.0;
}

QDateTime DayCountToDateTime(double days)
{
    // A non-finite or huge count gives an invalid QDateTime instead of overflowing the millisecond
    // product.
    if (!std::isfinite(days) || std::fabs(days) > 3e6)
        return {};
    const QDateTime zero(kDayZero.date(), kDayZero.time(), Qt::UTC);
    const QDateTime wall = zero.addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
    return QDateTime(wall.date(), wall.time());
}
