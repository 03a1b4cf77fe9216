/*
 * Splits a command line into words and reads the verifier's options from them: a file to open,
 * "/P" to print it and end, and "/S" with a splash level. NextCommandLineParam is the tokenizer
 * that CommandLineParamCount, CommandLineParam and ParseCommandLine walk from the start, always
 * skipping the first word as the program's name. ParseCommandLineArguments turns the words into a
 * TCommandLine. HandOverArguments prepares a later start's words for another instance, and
 * ChooseStartPlatform picks the display platform from the words and the environment.
 */
#include "commandline.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace {

// Outside quotes a token stops growing here; quoted parts have no bound.
constexpr qsizetype kMaxTokenLength = 4096;

bool AtEnd(const QString &text, qsizetype pos)
{
    // A NUL character ends the text just as its end does, so nothing after one is read.
    return pos >= text.size() || text[pos].unicode() == 0;
}

bool IsBlank(const QString &text, qsizetype pos)
{
    // Every code up to 32, control characters as well as the space, counts as a blank.
    return !AtEnd(text, pos) && text[pos].unicode() <= 32;
}

// Decimal, or hexadecimal after "$".
bool ParseInteger(const QString &text, int &value)
{
    bool ok = false;
    if (text.startsWith(u'$'))
        value = text.mid(1).toInt(&ok, 16);
    else if (text.startsWith(u'-') && text.mid(1).startsWith(u'$'))
        value = -text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    // Examples: "$1F" gives 31, "-$10" gives -16 and "12" gives 12; any text holding a space is
    // refused.
    return ok && !text.contains(u' ');
}

int IntegerOr(const QString &text, int fallback)
{
    int value = 0;
    return ParseInteger(text, value) ? value : fallback;
}

// "/S" alone followed by a number: the level written apart ("/S 3", as the
// usage line reads), which is no file.
bool SplashLevelApart(const QStringList &arguments, qsizetype index, int &level)
{
    if (index < 1 || index >= arguments.size())
        return false;
    const QString &option = arguments[index - 1];
    // The word at index is the level, and the word before it must be exactly a slash and an S:
    // "/S" then "3" gives 3, while "/S" then "x" is no split level.
    return option.size() == 2 && option[1].toUpper() == u'S' && IsCommandLineOption(option)
           && ParseInteger(arguments[index], level);
}

}  // namespace

TCommandLine &VerifierCommandLine()
{
    // Made on the first call and shared by every caller after it.
    static TCommandLine commandLine;
    return commandLine;
}

qsizetype NextCommandLineParam(const QString &text, qsizetype pos, QString &token)
{
    token.clear();
    for (;;) {
        while (IsBlank(text, pos))
            ++pos;
        // An empty quoted pair before a word is skipped as if blank, so a lone "" yields no token.
        if (!AtEnd(text, pos + 1) && text[pos] == u'"' && text[pos + 1] == u'"') {
            pos += 2;
            continue;
        }
        break;
    }
    while (!AtEnd(text, pos) && text[pos].unicode() > 32) {
        if (text[pos] == u'"') {
            ++pos;
            while (!AtEnd(text, pos) && text[pos] != u'"')
                token += text[pos++];
            if (!AtEnd(text, pos))
                ++pos;  // the closing quote
            continue;
        }
        // Past the bound, further unquoted characters are still consumed but dropped.
        if (token.size() < kMaxTokenLength)
            token += text[pos];
        ++pos;
    }
    return pos;
}

int CommandLineParamCount(const QString &commandLine)
{
    QString token;
    qsizetype pos = NextCommandLineParam(commandLine, 0, token);
    int count = 0;
    for (;;) {
        pos = NextCommandLineParam(commandLine, pos, token);
        // An empty token means the text ran out; a word of only "" was skipped before it, so it
        // cannot end the count early.
        if (token.isEmpty())
            return count;
        ++count;
    }
}

QString CommandLineParam(const QString &commandLine, int index)
{
    // Index 0 is the program's own path when an application exists, else empty.
    if (index == 0)
        return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    QString token;
    qsizetype pos = NextCommandLineParam(commandLine, 0, token);
    for (int i = 1; i <= index; ++i) {
        pos = NextCommandLineParam(commandLine, pos, token);
        // Past the last word the token stays empty, and that is returned.
        if (token.isEmpty())
            break;
    }
    return token;
}

bool IsCommandLineOption(const QString &word)
{
    // "/P" is an option, "/tmp/a.scn" is not (a second slash), and "/x" counts as a file name when
    // such a file exists.
    return word.startsWith(u'/') && word.indexOf(u'/', 1) < 0 && !QFileInfo(word).isFile();
}

TCommandLine ParseCommandLineArguments(const QStringList &arguments)
{
    TCommandLine result;
    bool fileTaken = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        if (word.isEmpty())
            continue;
        if (IsCommandLineOption(word)) {
            const QChar option = word.size() > 1 ? word[1].toUpper() : QChar();
            int level = 0;
            if (option == u'P') {
                result.PrintAndExit = true;
            } else if (option == u'S' && SplashLevelApart(arguments, i + 1, level)) {
                result.SplashLevel = level;
                ++i;
            } else if (option == u'S') {
                // "/S3" gives 3, "/S$A" gives 10; "/S" alone or a non-number gives 0.
                result.SplashLevel = IntegerOr(word.mid(2), 0);
            }
            continue;
        }
        if (fileTaken) {
            result.Messages << QStringLiteral("Please open one file at a time");
            continue;
        }
        result.CommandLineFile = word;
        // A file sets the splash level to 3, overriding an earlier /S; a later /S still changes
        // it.
        result.SplashLevel = 3;
        fileTaken = true;
    }
    // /P without a file has nothing to print, so it is dropped.
    if (!fileTaken)
        result.PrintAndExit = false;
    return result;
}

TCommandLine ParseCommandLine(const QString &commandLine)
{
    QStringList arguments;
    const int count = CommandLineParamCount(commandLine);
    for (int i = 1; i <= count; ++i)
        arguments << CommandLineParam(commandLine, i);
    return ParseCommandLineArguments(arguments);
}

QStringList HandOverArguments(const QStringList &arguments)
{
    QStringList result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        int level = 0;
        // Empty words, options and the level after a lone "/S" pass unchanged; any other word is
        // made absolute against this process's current folder, so the receiving instance's folder
        // does not change what it names.
        const bool kept = word.isEmpty() || IsCommandLineOption(word) || SplashLevelApart(arguments, i, level);
        result << (kept ? word : QFileInfo(word).absoluteFilePath());
    }
    return result;
}

const char *const kNoDisplayText =
    "The verifier needs a display to show its windows, and none is set (DISPLAY, WAYLAND_DISPLAY or "
    "QT_QPA_PLATFORM): start it on a desktop or a virtual display (README.md, \"Running the verifier\"). "
    "\"verifier FILE /P\" prints a scan file without one.";

TStartPlatform ChooseStartPlatform(const QStringList &arguments, const QProcessEnvironment &environment)
{
    const auto set = [&](const char *name) { return !environment.value(QString::fromLatin1(name)).isEmpty(); };
    // A platform named in the environment wins over everything else.
    if (set("QT_QPA_PLATFORM"))
        return TStartPlatform::AsSet;
    // /P with a file prints without a display, so it starts offscreen.
    if (ParseCommandLineArguments(arguments).PrintAndExit)
        return TStartPlatform::Offscreen;
    return set("DISPLAY") || set("WAYLAND_DISPLAY") ? TStartPlatform::AsSet : TStartPlatform::NoDisplay;
}
