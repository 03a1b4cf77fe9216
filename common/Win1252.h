// Texts of the suite are 8-bit Windows-1252; programs work with QString.
// The conversion is lossless both ways for every byte: the five bytes that
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// C1 control characters of the same number, so they survive a round trip.
#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

// One Windows-1252 byte as a Unicode character.
QChar Win1252ToChar(unsigned char byte);

// The Windows-1252 byte of a character; '?' for characters the code page
// cannot hold.
unsigned char CharToWin1252(QChar ch);

// True when the character has a Windows-1252 byte.
bool IsWin1252Char(QChar ch);

QString Win1252ToString(const QByteArray &bytes);
QString Win1252ToString(std::string_view bytes);
QString Win1252ToString(const char *bytes, qsizetype length);
// A zero-terminated text (null gives an empty string).
QString Win1252ToString(const char *zeroTerminated);

QByteArray StringToWin1252(const QString &text);
