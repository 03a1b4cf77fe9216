#include "ReaderBindings.h"

#include <algorithm>
#include <cstring>
#include <string>

uint16_t ReaderSerial()
{
    TReaderInfo info{};
    return reader_info(&info) == READER_OK ? info.SerialNumber : 0;
}

void GetReaderInfo(TReaderInfo &info)
{
    // A failed read leaves a zeroed record, never what the caller held before.
    TReaderInfo buffer{};
    if (reader_info(&buffer) != READER_OK)
        buffer = TReaderInfo{};
    std::memcpy(static_cast<void *>(&info), &buffer, sizeof info);
}

bool ReaderInfoAvailable()
{
    TReaderInfo info{};
    return reader_info(&info) == READER_OK;
}

QString ReaderErrorText(int code)
{
    for (const TReaderErrorDesc &e : ReaderErrors) {
        if (e.Code == code)
            return QStringLiteral("%1: %2").arg(code).arg(QString::fromLatin1(e.Text));
    }
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(ReaderErrorUnknown)).arg(code);
}

QString ReaderCalibErrorText(int code)
{
    std::string reason(static_cast<size_t>(std::max(reader_calib_reason(nullptr, 0), 0)), '\0');
    if (reason.empty())
        return ReaderErrorText(code);
    reader_calib_reason(reason.data(), static_cast<int>(reason.size()) + 1);
    return QStringLiteral("%1: %2").arg(ReaderErrorText(code), QString::fromLocal8Bit(reason));
}

QString ReaderTypeName(int type)
{
    switch (type) {
    case 0:
        return QStringLiteral("Unknown");
    case 1:
        return QStringLiteral("Wand");
    case 2:
        return QStringLiteral("CCD");
    case 3:
        return QStringLiteral("Laser");
    default:
        return QStringLiteral("not detected");
    }
}

QString Hex4(unsigned value)
{
    return QString::number(value, 16).toUpper().rightJustified(4, u'0');
}
