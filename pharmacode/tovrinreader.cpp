/*
 * Connects Tovrin to the reader library. The constructor routes the session's log, found-reader
 * and scan callbacks into this object. EnumerateReaders fills the line list, ActivateReader picks
 * a line and starts the reader, and ScanPiece gathers scan pieces into one buffer. running_
 * records whether reader_stop is owed, so activation, Stop and the destructor call it only for a
 * started reader.
 */
#include "tovrinreader.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstring>

#include "AppFolders.h"
#include "reader.h"

TTovrinReader::TTovrinReader()
{
    session_.OnLog = [this](const char *text) { return LogLine(text); };
    // Each found reader becomes one line. Its id is kept beside the text because activation needs
    // the id, and a null port becomes empty text.
    session_.OnFound = [this](int id, const char *port, const reader_record *record) {
        lines_.push_back({LineText(id, QString::fromLocal8Bit(port ? port : ""), record), id});
        return 0;
    };
    session_.OnScan = [this](const uint8_t *samples, int count) { return ScanPiece(samples, count); };
}

TTovrinReader::~TTovrinReader()
{
    if (running_)
        reader_stop();
}

QString TTovrinReader::ReaderSettingsPath()
{
    // The name the verifier and Runwatch read: on a file system that tells
    // case apart another spelling would be another file.
    return UserSettingsFolder() + QStringLiteral("Reader.ini");
}

// The three listed negative ids get named states, and any other negative id shows its number: id
// -120 on port COM3 gives "COM3 (-120)". A reader with a record leads with its serial through
// Hex4, which AutomaticChoice looks for; without a record the line reads as available.
QString TTovrinReader::LineText(int id, const QString &port, const reader_record *record)
{
    switch (id) {
    case -115: return QStringLiteral("%1 (Inactive)").arg(port);
    case -111: return QStringLiteral("%1 (Unknown)").arg(port);
    case -106: return QStringLiteral("%1 (In use)").arg(port);
    default: break;
    }
    if (id < 0)
        return QStringLiteral("%1 (%2)").arg(port).arg(id);
    if (record)
        return QStringLiteral("%1 (%2)").arg(Hex4(record->SerialNumber), port);
    return QStringLiteral("[%1 - available]").arg(port);
}

// The size check rejects texts shorter than four characters. An available line starts with '[' and
// fails the parse, so only the second pass can pick it.
int TTovrinReader::AutomaticChoice(const std::vector<Line> &lines)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].id < 0)
            continue;
        bool ok = false;
        const uint value = lines[i].text.left(4).toUInt(&ok, 16);
        if (ok && lines[i].text.size() >= 4 && value <= 0xFFFF)
            return static_cast<int>(i);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].id >= 0)
            return static_cast<int>(i);
    }
    return -1;
}

int TTovrinReader::EnumerateReaders()
{
    lines_.clear();
    log_.clear();
    return session_.Enumerate(QFile::encodeName(ReaderSettingsPath()).constData(), 0);
}

int TTovrinReader::ActivateReader(int index)
{
    if (index < 0)
        index = AutomaticChoice(lines_);
    // An index still out of range, including any index into an empty list, fails before a running
    // reader is stopped.
    if (index < 0 || static_cast<size_t>(index) >= lines_.size())
        return READER_ERR_NOT_ACTIVE;
    if (running_) {
        reader_stop();
        running_ = false;
    }
    const int result = session_.Activate(QFile::encodeName(CalibrationLogFile).constData(),
                                         QFile::encodeName(ReaderSettingsPath()).constData(),
                                         lines_[static_cast<size_t>(index)].id, 7);
    if (result != 0)
        return result;
    return StartReader();
}

int TTovrinReader::StartReader()
{
    auto say = [this](const QString &text) {
        if (OnMessage)
            OnMessage(text);
    };
    int result = reader_info(&reader_);
    if (result != 0) {
        say(QStringLiteral("Error getting reader info (%1)").arg(result));
        return result;
    }
    // The calibration range must lie strictly inside admin..admax. With admin 10, calmin 20,
    // calmax 200 and admax 250 it passes; calmin 10 fails. The warning is only a message and never
    // stops the start.
    const bool calibrated = reader_.admin < reader_.calmin && reader_.calmax < reader_.admax;
    if (!calibrated && WarnIfNotCalibrated)
        say(QStringLiteral("Reader %1 not correctly calibrated (%2, %3)")
                .arg(Hex4(reader_.SerialNumber))
                .arg(reader_.calmin)
                .arg(reader_.calmax));
    result = session_.Start();
    if (result != 0) {
        say(QStringLiteral("Error starting reader (%1)").arg(result));
        return result;
    }
    running_ = true;
    fill_ = 0;
    endOfScan_ = true;
    return 0;
}

void TTovrinReader::Stop()
{
    if (running_)
        reader_stop();
    running_ = false;
}

int TTovrinReader::ScanPiece(const uint8_t *samples, int count)
{
    if (count > 0) {
        endOfScan_ = false;
        // Each scan starts on a zeroed buffer, so nothing of a longer earlier scan lies past the
        // new fill.
        if (fill_ == 0)
            buffer_.fill(0);
        // With NumOfSamples 3000, fill 2900 and count 500, take is 100 and the rest is dropped.
        // Once the buffer is full, a piece still marks the scan as having data.
        const int limit = std::min<int>(reader_.NumOfSamples > 0 ? reader_.NumOfSamples : 4096, 4096);
        const int take = std::clamp(limit - fill_, 0, count);
        if (take > 0)
            std::memcpy(buffer_.data() + fill_, samples, static_cast<size_t>(take));
        fill_ += take;
        return 0;
    }
    // A zero or negative count ends the scan, and further empty pieces deliver nothing.
    if (endOfScan_)
        return 0;
    endOfScan_ = true;
    const int filled = fill_;
    fill_ = 0;
    // OnScan gets the member buffer, which the next scan's first piece zeroes.
    if (filled > 0 && OnScan)
        OnScan(buffer_.data(), filled);
    return 0;
}

// Unlike LogLine, this does not call OnLog.
void TTovrinReader::AddLog(const QString &line)
{
    log_ << line;
}

int TTovrinReader::LogLine(const char *text)
{
    const QString line = QString::fromLocal8Bit(text ? text : "");
    log_ << line;
    if (OnLog)
        OnLog(line);
    // Pending events are handled after each library line, so a window can show the line while the
    // library call still runs.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    return 0;
}
