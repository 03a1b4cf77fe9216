/*
 * Adapts the bounded qvread reads to Qt types. Each public read turns the Qt file name into the
 * local 8-bit encoding, reads into a std::string through ReadWith and copies that into a
 * QByteArray. ReadFileBytes adds a message for the operator, and TextLines turns the split line
 * views back into byte arrays.
 */
#include "BoundedRead.h"

#include <QFile>

#include <cerrno>

namespace {

qvread::Result ReadWith(qvread::Result (*read)(const std::string &, std::string &, const qvread::Limits &),
                        const QString &fileName, QByteArray &bytes, const qvread::Limits &limits)
{
    std::string content;
    // bytes is replaced on every call, whether the read succeeded or failed, with whatever the
    // routine left in content.
    const qvread::Result result = read(QFile::encodeName(fileName).toStdString(), content, limits);
    bytes = QByteArray(content.data(), static_cast<qsizetype>(content.size()));
    return result;
}

}  // namespace

qvread::Result ReadBytes(const QString &fileName, QByteArray &bytes, const qvread::Limits &limits)
{
    return ReadWith(qvread::ReadFile, fileName, bytes, limits);
}

qvread::Result ReadTextBytes(const QString &fileName, QByteArray &bytes, const qvread::Limits &limits)
{
    return ReadWith(qvread::ReadText, fileName, bytes, limits);
}

bool MissingFile(const qvread::Result &result)
{
    // Only an open that failed with ENOENT counts as missing; a refused, unreadable or oversized
    // file does not.
    return result.fault == qvread::Fault::Open && result.error == ENOENT;
}

bool ReadFileBytes(const QString &fileName, QByteArray &bytes, QString *error, const qvread::Limits &limits)
{
    const qvread::Result read = ReadBytes(fileName, bytes, limits);
    // The message is built only on failure and only when error is given; on success *error is left
    // as it was.
    if (!read && error)
        *error = QStringLiteral("Could not read \"%1\": %2").arg(fileName, QString::fromLocal8Bit(read.Reason()));
    return static_cast<bool>(read);
}

QList<QByteArray> TextLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    for (const std::string_view line :
         qvread::SplitLines(std::string_view(text.constData(), static_cast<size_t>(text.size()))))
        lines.append(QByteArray(line.data(), static_cast<qsizetype>(line.size())));
    return lines;
}
