/*
 * Checks command-line handling through its public functions. It covers splitting a line into
 * tokens, reading the file, print and splash options, making handed-over file names absolute, and
 * choosing the start platform from the arguments and the environment. Each test walks a table of
 * inputs and expected results, and names the failing input in the message.
 */
#include "commandline.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Carries the returned position into the next call and stops at the first empty token. An empty
// quoted pair yields no token (see the cases), so an empty token can only mean the end.
QStringList Tokens(const QString &commandLine)
{
    QStringList tokens;
    QString token;
    qsizetype pos = 0;
    for (;;) {
        pos = NextCommandLineParam(commandLine, pos, token);
        if (token.isEmpty())
            return tokens;
        tokens << token;
    }
}

TEST(CommandLineTokens, QuotesBlanksAndEnds)
{
    struct Case {
        QString text;
        QStringList tokens;
    };
    // Blanks, tabs and other control characters separate tokens. Quotes join the text inside them
    // to the text beside them, an unclosed quote runs to the end, and a NUL ends the line.
    const Case cases[] = {
        {"verifier", {"verifier"}},
        {"  verifier a  b ", {"verifier", "a", "b"}},
        {"\"/opt/Qelvar Verifier/verifier\" \"my scan.scn\" /P",
         {"/opt/Qelvar Verifier/verifier", "my scan.scn", "/P"}},
        {"v \"\" x", {"v", "x"}},
        {"v \"\"  \"\" y", {"v", "y"}},
        {"v a\"b c\"d", {"v", "ab cd"}},
        {"v \"open to the end", {"v", "open to the end"}},
        {QString("v\ta\x01"
                 "b\x1f"
                 "c"),
         {"v", "a", "b", "c"}},
        {QString::fromUtf16(u"v a\0b", 5), {"v", "a"}},
        {QString::fromUtf16(u"v \u00ff\u00e9\u20ac"), {"v", QString::fromUtf16(u"\u00ff\u00e9\u20ac")}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text.toStdString();

    // Outside quotes a token holds at most 4096 characters; quoted parts are not cut.
    const QString longWord(5000, u'x');
    // 5000 unquoted x's give one token of 4096, and the other 904 are dropped rather than becoming
    // a token, so "next" follows directly.
    EXPECT_EQ(Tokens("v " + longWord + " next"), QStringList({"v", QString(4096, u'x'), "next"}));
    EXPECT_EQ(Tokens("v \"" + longWord + "\""), QStringList({"v", longWord}));

    // The count leaves out the program name and the empty quoted pair, so "a", "b c" and "d" make
    // 3.
    EXPECT_EQ(CommandLineParamCount("v a \"b c\" \"\" d"), 3);
    EXPECT_EQ(CommandLineParamCount("v"), 0);
    // Index 0 is the program name, so index 2 is the second argument. An index past the end gives
    // an empty string.
    EXPECT_EQ(CommandLineParam("v a \"b c\" d", 2), "b c");
    EXPECT_EQ(CommandLineParam("v a", 5), "");
}

TEST(CommandLineOptions, FilePrintAndSplash)
{
    struct Case {
        QString commandLine;
        QString file;
        bool print;
        int splash;
        int messages;
    };
    // Order matters. A file sets the splash level to 3 over any /S before it, and an /S after the
    // file sets it again. A separate level is taken only when the next word is a digit.
    const Case cases[] = {
        {"v", "", false, 0, 0},
        {"v /P", "", false, 0, 0},  // /P without a file has no effect
        {"v /S2", "", false, 2, 0},
        {"v /s1 /Q /", "", false, 1, 0},  // other options are ignored
        {"v /Sx", "", false, 0, 0},
        {"v /S", "", false, 0, 0},
        // The level may be written apart, as the usage line shows it.
        {"v /S 3", "", false, 3, 0},
        {"v /s 2", "", false, 2, 0},
        {"v scan.scn /S 1", "scan.scn", false, 1, 0},
        {"v /S 1 scan.scn", "scan.scn", false, 3, 0},
        {"v /S scan.scn", "scan.scn", false, 3, 0},  // no level: the word is the file
        {"v /S2 3", "3", false, 3, 0},               // a level given joined: the next word is a file
        {"v scan.scn", "scan.scn", false, 3, 0},     // a file suppresses the splash
        {"v /S1 scan.scn", "scan.scn", false, 3, 0},
        {"v scan.scn /S1", "scan.scn", false, 1, 0},
        {"v /p scan.scn", "scan.scn", true, 3, 0},
        {"v scan.scn /P", "scan.scn", true, 3, 0},
        {"v one.scn two.scn", "one.scn", false, 3, 1},  // one file at a time
        {"v \"my scans/a b.scn\"", "my scans/a b.scn", false, 3, 0},
        // Absolute paths are files, not options.
        {"v /P /srv/scans/x.scn", "/srv/scans/x.scn", true, 3, 0},
        {"v /Scans/x.scn /S0", "/Scans/x.scn", false, 0, 0},
    };
    for (const Case &c : cases) {
        const TCommandLine parsed = ParseCommandLine(c.commandLine);
        const std::string what = c.commandLine.toStdString();
        EXPECT_EQ(parsed.CommandLineFile, c.file) << what;
        EXPECT_EQ(parsed.PrintAndExit, c.print) << what;
        EXPECT_EQ(parsed.SplashLevel, c.splash) << what;
        EXPECT_EQ(parsed.Messages.size(), c.messages) << what;
    }
    EXPECT_EQ(ParseCommandLine("v a b").Messages, QStringList{"Please open one file at a time"});
}

TEST(CommandLineOptions, HandOverNamesFilesFromTheSendersFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previous = QDir::currentPath();
    // The relative name is resolved against the current folder, so the test moves into the
    // temporary folder and moves back before comparing.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QStringList handed = HandOverArguments({"/P", "sub/scan.scn", "/S2", "/abs/x.scn", "/S", "1"});
    QDir::setCurrent(previous);
    EXPECT_EQ(handed,
              QStringList({"/P", QDir(dir.path()).absoluteFilePath("sub/scan.scn"), "/S2", "/abs/x.scn", "/S", "1"}));
}

}  // namespace

// The platform of a start: "/P" with a file prints without a display; a
// start that shows windows without one is refused; a platform set by hand
// is Qt's to start.
TEST(StartPlatform, PrintingNeedsNoDisplayWindowsDo)
{
    struct Case {
        const char *name;
        QStringList arguments;
        QStringList environment;  // NAME=value
        TStartPlatform expected;
    };
    // Here a set QT_QPA_PLATFORM gives AsSet in each case. Otherwise /P with a file gives
    // Offscreen, and a windowed start needs a non-empty DISPLAY or WAYLAND_DISPLAY, else
    // NoDisplay.
    const Case cases[] = {
        {"windows, X display", {}, {"DISPLAY=:0"}, TStartPlatform::AsSet},
        {"windows, Wayland", {"scan.scn"}, {"WAYLAND_DISPLAY=wayland-0"}, TStartPlatform::AsSet},
        {"windows, no display", {"scan.scn"}, {}, TStartPlatform::NoDisplay},
        {"windows, empty display", {}, {"DISPLAY="}, TStartPlatform::NoDisplay},
        {"print, no display", {"scan.scn", "/P"}, {}, TStartPlatform::Offscreen},
        {"print, with display", {"/p", "scan.scn"}, {"DISPLAY=:0"}, TStartPlatform::Offscreen},
        {"/P alone means nothing", {"/P"}, {}, TStartPlatform::NoDisplay},
        {"platform set", {"scan.scn", "/P"}, {"QT_QPA_PLATFORM=vnc"}, TStartPlatform::AsSet},
        {"platform set, no display", {}, {"QT_QPA_PLATFORM=offscreen"}, TStartPlatform::AsSet},
    };
    for (const Case &c : cases) {
        QProcessEnvironment environment;
        // Each entry is split at its first '=', so "DISPLAY=" inserts the name with an empty
        // value.
        for (const QString &entry : c.environment)
            environment.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        EXPECT_EQ(ChooseStartPlatform(c.arguments, environment), c.expected) << c.name;
    }
}
