// Settings files an editor saved as Unicode: every Windows-1252 character
// comes back from UTF-8 and UTF-16 (either byte order) with a byte-order
// mark, checked against the C library's own converter (iconv), and goes back
// as that converter writes it; what cannot be taken into Windows-1252 is
// refused with the line and the letters; a text without a mark is left as
// it is.
#include "fileread.h"
#include "save_faults.h"
#include "textcode.h"
#include "unicode_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Every byte that Windows-1252 defines, on a few lines of each line end.
std::string EveryCharacter()
{
    std::string text = "[Application]\r\nKey=";
    for (int b = 1; b < 256; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D && b != '\r' && b != '\n')
            text += static_cast<char>(b);
    return text + "\nEuro=\x80 5\rLast=\xE9t\xE9\r\n";
}

struct Form {
    qvtext::Encoding encoding;
    const char *iconvName;
    std::string mark;
};

const Form kForms[] = {
    {qvtext::Encoding::Utf8, "UTF-8", qvtest::kUtf8Mark},
    {qvtext::Encoding::Utf16LE, "UTF-16LE", qvtest::kUtf16LEMark},
    {qvtext::Encoding::Utf16BE, "UTF-16BE", qvtest::kUtf16BEMark},
};

}  // namespace

TEST(TextCode, UnicodeWithAMarkReadsAsItsWindows1252TextAndGoesBackAsItCame)
{
    const std::string text = EveryCharacter();
    for (const Form &form : kForms) {
        SCOPED_TRACE(form.iconvName);
        const std::string stored = form.mark + qvtest::Converted("WINDOWS-1252", form.iconvName, text);
        ASSERT_GT(stored.size(), form.mark.size());
        std::string read = stored;
        const qvtext::Decoded decoded = qvtext::ToWin1252(read);
        EXPECT_TRUE(decoded.ok) << decoded.reason;
        EXPECT_EQ(decoded.encoding, form.encoding);
        EXPECT_EQ(read, text);
        EXPECT_EQ(qvtext::FromWin1252(text, form.encoding), stored);
    }
    // The five bytes the code page leaves undefined survive too.
    const std::string undefined = "\x81\x8D\x8F\x90\x9D";
    for (const Form &form : kForms) {
        std::string back = qvtext::FromWin1252(undefined, form.encoding);
        EXPECT_TRUE(qvtext::ToWin1252(back).ok);
        EXPECT_EQ(back, undefined);
    }
}

TEST(TextCode, WithoutAMarkTheTextStaysAsItIs)
{
    for (const std::string &text : {std::string(), std::string("[A]\r\nKey=\xFF\xFE"), std::string("\xEF\xBB"),
                                    std::string("\xFF"), std::string("K=\xEF\xBB\xBF")}) {
        std::string read = text;
        const qvtext::Decoded decoded = qvtext::ToWin1252(read);
        EXPECT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.encoding, qvtext::Encoding::Win1252);
        EXPECT_EQ(read, text);
        EXPECT_EQ(qvtext::FromWin1252(text, qvtext::Encoding::Win1252), text);
    }
}

// What cannot become Windows-1252 without a loss is refused with its line,
// and the text is left as it was.
TEST(TextCode, RefusesWhatWindows1252CannotHoldWithTheLineAndTheLetters)
{
    const std::string lodz = "[A]\r\nB=1\nName=\xC5\x81\xC3\xB3"
                             "d\xC5\xBA\r\nC=\xC5\x81";  // Łódź, Ł in UTF-8
    struct Case {
        const char *name;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"UTF-8, letters lacking", "\xEF\xBB\xBF" + lodz,
         "it is UTF-8 text, and line 3 holds letters that Windows-1252 lacks (\xC5\x81, \xC5\xBA)"},
        {"UTF-16, letters lacking", "\xFF\xFE" + qvtest::Converted("UTF-8", "UTF-16LE", lodz),
         "it is UTF-16 text, and line 3 holds letters that Windows-1252 lacks (\xC5\x81, \xC5\xBA)"},
        {"UTF-16 big-endian, a control lacking", "\xFE\xFF" + qvtest::Converted("UTF-8", "UTF-16BE", "A\r\rB=\xC2\x80"),
         "it is UTF-16 text, and line 3 holds letters that Windows-1252 lacks (U+0080)"},
        {"many letters lacking",
         "\xEF\xBB\xBF"
         "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\xCE\xB5\xCE\xB6\xCE\xB7\xCE\xB8\xCE\xB9",
         "it is UTF-8 text, and line 1 holds letters that Windows-1252 lacks (\xCE\xB1, \xCE\xB2, \xCE\xB3, "
         "\xCE\xB4, \xCE\xB5, \xCE\xB6, \xCE\xB7, \xCE\xB8, ...)"},
        {"UTF-8, a byte no character begins with", "\xEF\xBB\xBF[A]\r\nB=\x80",
         "it begins as UTF-8 text, but line 2 is not UTF-8"},
        {"UTF-8, a character cut short", "\xEF\xBB\xBF[A]\nB=\xC3", "it begins as UTF-8 text, but line 2 is not UTF-8"},
        {"UTF-8, a longer form of a short character", "\xEF\xBB\xBF\xC0\xAF",
         "it begins as UTF-8 text, but line 1 is not UTF-8"},
        {"UTF-8, a surrogate", "\xEF\xBB\xBF\xED\xA0\x80", "it begins as UTF-8 text, but line 1 is not UTF-8"},
        {"UTF-16, an odd byte at the end",
         std::string("\xFF\xFE"
                     "A\0\n\0B",
                     7),
         "it begins as UTF-16 text, but line 2 is not UTF-16"},
        {"UTF-16, a surrogate alone",
         std::string("\xFF\xFE"
                     "A\0\x00\xD8"
                     "B\0",
                     8),
         "it begins as UTF-16 text, but line 1 is not UTF-16"},
        {"UTF-16, a second half alone", std::string("\xFE\xFF\xDC\x00", 4),
         "it begins as UTF-16 text, but line 1 is not UTF-16"},
        {"UTF-32", std::string("\xFF\xFE\0\0[\0\0\0", 8), "it is UTF-32 text, which a settings file cannot be"},
        {"UTF-32 big-endian", std::string("\0\0\xFE\xFF\0\0\0[", 8),
         "it is UTF-32 text, which a settings file cannot be"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string read = c.bytes;
        const qvtext::Decoded decoded = qvtext::ToWin1252(read);
        EXPECT_FALSE(decoded.ok);
        EXPECT_EQ(decoded.reason, c.reason);
        EXPECT_EQ(read, c.bytes);
    }
}

// The bounded read of a settings file gives the Windows-1252 text and how
// the file stores it; a refusal names the reason as any other.
TEST(TextCode, ReadTextDecodesOrRefusesTheFile)
{
    char pattern[] = "/tmp/textcode_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/Verifier.ini";
    const std::string text = "[Application]\r\nPrintHeader=Qualit\xE4tsbericht\r\n";
    qvtest::PutFile(path, "\xFF\xFE" + qvtest::Converted("WINDOWS-1252", "UTF-16LE", text));
    std::string content;
    qvread::Result read = qvread::ReadText(path, content);
    EXPECT_TRUE(read) << read.Reason();
    EXPECT_EQ(read.encoding, qvtext::Encoding::Utf16LE);
    EXPECT_EQ(content, text);

    qvtest::PutFile(path, "\xEF\xBB\xBF[A]\r\nB=\xC5\x81");
    read = qvread::ReadText(path, content);
    EXPECT_EQ(read.fault, qvread::Fault::Encoding);
    EXPECT_EQ(read.Reason(), "it is UTF-8 text, and line 2 holds letters that Windows-1252 lacks (\xC5\x81)");
    EXPECT_EQ(content, "");
    std::system((std::string("rm -rf '") + pattern + "'").c_str());
}
