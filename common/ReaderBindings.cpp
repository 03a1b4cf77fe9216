/*
 * Wraps calls into the reader library as Qt values: the device record and its serial number, texts
 * for library error codes, and the calibration reason and origin. Each function calls the library
 * anew and has no state of its own; a failed call yields an empty or zeroed result, not an error.
 */
#include "ReaderBindings.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <string>

// 0 when the record cannot be read.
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

// A known code reads "code: text", an unknown one the unknown text first and then the code.
QString ReaderErrorText(int code)
{
    for (const TReaderErrorDesc &e : ReaderErrors) {
        if (e.Code == code)
            return QStringLiteral("%1: %2").arg(code).arg(QString::fromLatin1(e.Text));
    }
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(ReaderErrorUnknown)).arg(code);
}

QString ReaderCalibReason()
{
    // A first call with no buffer gives the length; a negative answer counts as zero, giving an
    // empty result.
    std::string reason(static_cast<size_t>(std::max(reader_calib_reason(nullptr, 0), 0)), '\0');
    if (reason.empty())
        return {};
    // The library is told one byte more than the text length; std::string keeps a slot for a
    // terminating null after its last character.
    reader_calib_reason(reason.data(), static_cast<int>(reason.size()) + 1);
    return QString::fromLocal8Bit(reason);
}

TCalibrationOrigin ReaderCalibrationOrigin()
{
    TCalibrationOrigin origin;
    reader_calib_origin from{};
    // A failed call returns the default-built origin.
    if (reader_calib_from(&from) != READER_OK)
        return origin;
    origin.Found = from.found != 0;
    origin.Own = from.own != 0;
    origin.Line = from.line;
    origin.Date = from.found ? from.lastcal : -1;
    origin.OwnDate = from.own_lastcal;
    // strnlen stops at the end of each fixed field even when the library leaves it without a
    // terminating null.
    origin.Log = QFile::decodeName(QByteArray(from.log, qsizetype(strnlen(from.log, sizeof from.log))));
    QString note = QString::fromUtf8(from.note, qsizetype(strnlen(from.note, sizeof from.note)));
    // Control and format characters become spaces, so the note stays one line of plain text.
    for (QChar &c : note) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u' ';
    }
    constexpr qsizetype kLongest = 200;
    // A note over 200 characters keeps 197 and gains "...", for 200 in all.
    if (note.size() > kLongest)
        note = note.left(kLongest - 3) + QStringLiteral("...");
    origin.Note = note.trimmed();
    return origin;
}

QString ReaderCalibErrorText(int code)
{
    const QString reason = ReaderCalibReason();
    if (reason.isEmpty())
        return ReaderErrorText(code);
    return QStringLiteral("%1: %2").arg(ReaderErrorText(code), reason);
}

// Empty for any code not named here, so a caller can tell that no reason is known.
QString ReaderCodeReason(int code)
{
    switch (code) {
    case READER_TIMEOUT: return QStringLiteral("no scan came within the reader's time-out");
    case READER_ERR_NOT_ACTIVE: return QStringLiteral("no reader is active");
    case READER_ERR_ARGUMENT:
        return QStringLiteral("the library was called without a callback or with values without meaning");
    case READER_ERR_NOT_STARTED: return QStringLiteral("the reader was not started");
    case READER_ERR_SETTINGS: return QStringLiteral("the reader settings cannot be used");
    case READER_ERR_IN_USE: return QStringLiteral("the port is used by another program");
    case READER_ERR_CANCELLED: return QStringLiteral("the program asked the library to stop");
    case READER_ERR_UNKNOWN: return QStringLiteral("something unknown answers on the port");
    case READER_ERR_INACTIVE: return QStringLiteral("the port does not answer");
    case READER_ERR_NOT_AVAILABLE: return QStringLiteral("GetScan is not available on this reader");
    default: return {};
    }
}

QString ReaderTypeName(int type)
{
    switch (type) {
    case 0: return QStringLiteral("Unknown");
    case 1: return QStringLiteral("Wand");
    case 2: return QStringLiteral("CCD");
    case 3: return QStringLiteral("Laser");
    default: return QStringLiteral("not detected");
    }
}

// 0x1a gives "001A"; a value above 0xFFFF keeps all its digits, since rightJustified only pads.
QString Hex4(unsigned value)
{
    return QString::number(value, 16).toUpper().rightJustified(4, u'0');
}
