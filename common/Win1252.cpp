#include "Win1252.h"

#include <array>
#include <cstring>
#include <unordered_map>

namespace {

// Unicode characters of the bytes 0x80 to 0x9F; the undefined bytes keep
// their own number.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

const std::unordered_map<char16_t, unsigned char> &ReverseHighControls()
{
    static const std::unordered_map<char16_t, unsigned char> reverse = [] {
        std::unordered_map<char16_t, unsigned char> map;
        for (size_t i = 0; i < kHighControls.size(); ++i)
            map.emplace(kHighControls[i], static_cast<unsigned char>(0x80 + i));
        return map;
    }();
    return reverse;
}

bool LookUp(QChar ch, unsigned char &byte)
{
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
        byte = static_cast<unsigned char>(u);
        return true;
    }
    const auto &reverse = ReverseHighControls();
    const auto it = reverse.find(u);
    if (it == reverse.end())
        return false;
    byte = it->second;
    return true;
}

} // namespace

QChar Win1252ToChar(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return QChar(kHighControls[byte - 0x80]);
    return QChar(static_cast<char16_t>(byte));
}

unsigned char CharToWin1252(QChar ch)
{
    unsigned char byte = '?';
    LookUp(ch, byte);
    return byte;
}

bool IsWin1252Char(QChar ch)
{
    unsigned char byte;
    return LookUp(ch, byte);
}

QString Win1252ToString(const char *bytes, qsizetype length)
{
    QString text;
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
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(CharToWin1252(text.at(i)));
    return bytes;
}
