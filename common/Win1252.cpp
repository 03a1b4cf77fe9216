/*
 * Converts between Windows-1252 bytes and QString, one byte to one UTF-16 unit, through the qvtext
 * table routines.
 */
#include "Win1252.h"

#include <cstring>

#include "textcode.h"

QChar Win1252ToChar(unsigned char byte)
{
    return QChar(qvtext::Win1252Char(byte));
}

unsigned char CharToWin1252(QChar ch)
{
    // The byte stays '?' unless Win1252Byte writes one, so a character it leaves unwritten becomes
    // a question mark.
    unsigned char byte = '?';
    qvtext::Win1252Byte(ch.unicode(), byte);
    return byte;
}

bool IsWin1252Char(QChar ch)
{
    unsigned char byte;
    return qvtext::Win1252Byte(ch.unicode(), byte);
}

QString Win1252ToString(const char *bytes, qsizetype length)
{
    QString text;
    // Null or a non-positive length gives an empty string; otherwise the result has exactly length
    // characters, zero bytes included.
    if (!bytes || length <= 0)
        return text;
    text.resize(length);
    QChar *out = text.data();
    for (qsizetype i = 0; i < length; ++i)
        out[i] = Win1252ToChar(static_cast<unsigned char>(bytes[i]));
    return text;
}

QString Win1252ToString(const QByteArray &bytes)
{
    return Win1252ToString(bytes.constData(), bytes.size());
}

QString Win1252ToString(std::string_view bytes)
{
    return Win1252ToString(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString Win1252ToString(const char *zeroTerminated)
{
    if (!zeroTerminated)
        return QString();
    return Win1252ToString(zeroTerminated, static_cast<qsizetype>(std::strlen(zeroTerminated)));
}

QByteArray StringToWin1252(const QString &text)
{
    // One byte per UTF-16 unit, so the result has text.size() bytes.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(CharToWin1252(text.at(i)));
    return bytes;
}
