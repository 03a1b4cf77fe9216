/*
 * Checks conversion between Windows-1252 bytes and QString. All 256 byte values must survive a
 * round trip, with bytes the code page leaves undefined (such as 0x81 and 0x8D) mapped to the
 * character of the same value. Characters outside the code page are written as '?'.
 */
#include "Win1252.h"

#include <gtest/gtest.h>

TEST(Win1252, EveryByteSurvivesTheRoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = Win1252ToString(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(StringToWin1252(text), all);
    // The undefined bytes stay distinct characters.
    EXPECT_EQ(text.toStdU16String().find(u'?'), static_cast<size_t>('?'));
}

TEST(Win1252, MapsTheHighBytesToTheirCharacters)
{
    const std::pair<unsigned char, char16_t> cases[] = {
        {0x80, 0x20AC}, {0x81, 0x0081}, {0x83, 0x0192}, {0x8D, 0x008D}, {0x9F, 0x0178},
        {0xA0, 0x00A0}, {0xAB, 0x00AB}, {0xB9, 0x00B9}, {0xFF, 0x00FF}, {0x41, u'A'}};
    for (const auto &[byte, unicode] : cases) {
        EXPECT_EQ(Win1252ToChar(byte).unicode(), unicode) << int(byte);
        EXPECT_EQ(CharToWin1252(QChar(unicode)), byte) << int(byte);
    }
}

TEST(Win1252, WritesCharactersOutsideTheCodePageAsQuestionMarks)
{
    // The euro sign becomes byte 0x80, while U+4E2D, which has no byte in the code page, becomes
    // '?'.
    EXPECT_EQ(StringToWin1252(QString::fromUtf8("a\xE2\x82\xAC" "b\xE4\xB8\xAD")), QByteArray("a\x80" "b?"));
    EXPECT_FALSE(IsWin1252Char(QChar(0x4E2D)));
    EXPECT_TRUE(IsWin1252Char(QChar(0x20AC)));
}

TEST(Win1252, ReadsCountedAndTerminatedTexts)
{
    // The counted form keeps the embedded zero byte, so the result has 3 characters rather than
    // stopping at 1.
    const char bytes[] = {'A', 0, 'B'};
    EXPECT_EQ(Win1252ToString(bytes, 3).size(), 3);
    EXPECT_EQ(Win1252ToString("\x80" "5"), QString(QChar(0x20AC)) + u'5');
    // A null pointer reads as an empty string instead of being dereferenced.
    EXPECT_TRUE(Win1252ToString(static_cast<const char *>(nullptr)).isEmpty());
}
