/*
 * Tests Format, FormatFloat, RoundHalfEven and FormatAtMost, mostly from two shared tables.
 * FormatCases pairs a format and its arguments with the expected text, and FloatCases pairs a
 * FormatFloat pattern and value with its result. When fpc is found, AgreesWithFreePascal writes a
 * Pascal program that prints SysUtils.Format and FormatFloat for the comparable rows. It then
 * compiles and runs that program and compares each line with this code's result in the same order.
 * Further tests cover separators, rejected arguments, Windows-1252 text, the shared engine's
 * per-caller rules and the length limit of FormatAtMost.
 */
#include "TextFormat.h"

#include "FormatEngine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct FormatCase {
    const char *format;
    std::vector<FormatArg> args;
    const char *expected;
    // Rows marked false are still checked against Format; only the Free Pascal program leaves them
    // out.
    bool pascal = true; // Free Pascal rejects an integer for "%f"; we take it
};

// The forms the programs' format strings rely on.
const std::vector<FormatCase> &FormatCases()
{
    // The rows fix several conventions. Hexadecimal output is upper case, and a negative argument
    // prints eight digits when 32-bit but sixteen when 64-bit. A precision on %d pads the digits
    // after the sign, and %f defaults to two decimals. %g leaves out a plus sign and zero padding
    // in its exponent, while %e writes three exponent digits. An index such as %3: picks an
    // argument, and a following plain %s goes on from the next one.
    static const std::vector<FormatCase> cases = {
        {"%x", {255}, "FF"},
        {"%X", {0xabcdef}, "ABCDEF"},
        {"%.4x", {255}, "00FF"},
        {"%.04x", {0x1a}, "001A"},
        {"%.08x", {-1}, "FFFFFFFF"},
        {"%8.4x|%-8.4x|", {255, 255}, "    00FF|00FF    |"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%x", {static_cast<long long>(-1)}, "FFFFFFFFFFFFFFFF"},
        {"%d", {-2147483647 - 1}, "-2147483648"},
        {"%.4d|%6.4d|%-6.4d|", {-12, -12, 12}, "-0012| -0012|0012  |"},
        {"%.2d", {6}, "06"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%u", {-1}, "4294967295"},
        {"%f", {3.14159}, "3.14"},
        {"%f", {-2.71828}, "-2.72"},
        {"%f", {2}, "2.00", false},
        {"%.3f", {1234567.8915}, "1234567.891"}, // just below the half as a double
        {"%.2f", {0.125}, "0.13"},
        {"%.0f", {2.5}, "3"},
        {"%.0f", {-0.4}, "0"},
        {"%.2f", {-0.001}, "0.00"},
        {"%3.1f/%.2d/%.3d", {2.25, 6, 660}, "2.3/06/660"},
        {"%8.3f|%-8.1f|", {3.14159, -2.35}, "   3.142|-2.4    |"},
        {"%*.*f", {8, 3, 3.14159}, "   3.142"},
        {"%-*d|", {5, 7}, "7    |"},
        {"%.3e", {-0.00012345}, "-1.23E-004"},
        {"%.10e", {1234.5}, "1.234500000E+003"},
        {"%g", {1234.5}, "1234.5"},
        {"%g", {1e20}, "1E20"},
        // Free Pascal's own default precision for "%g" is 17 digits, ours 15.
        {"%g", {1.5e-7}, "1.5E-7", false},
        {"%g", {0.00001}, "0.00001", false},
        {"%.15g", {1.5e-7}, "1.5E-7"},
        {"%.15g", {0.00001}, "0.00001"},
        {"%.15g", {0.1}, "0.1"},
        {"%g", {0.0}, "0"},
        {"%.3g", {1234.5}, "1.23E3"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.0n", {-1234567.891}, "-1,234,568"},
        {"%s", {"text"}, "text"},
        {"%-20s|", {"left"}, "left                |"},
        {"%-18.18s|", {"abcdefghijklmnopqrstuvwxyz"}, "abcdefghijklmnopqr|"},
        {"%-18.18s : %s", {"Symbology", "EAN-13"}, "Symbology          : EAN-13"},
        {"%5s|%-5s|%.2s", {"ab", "ab", "abc"}, "   ab|ab   |ab"},
        {"%3:s %s %0:s", {"a", "b", "c", "d", "e"}, "d e a"},
        {"%1:s%0:s%s", {"x", "y"}, "yxy"},
        {"%d%%", {50}, "50%"},
        {"100%% %s", {"done"}, "100% done"},
        {"Called %s %s: returned %d", {"tallyman", "-t a.txt", 0}, "Called tallyman -t a.txt: returned 0"},
        {"\"rip=%u,%u\"", {65535, 7}, "\"rip=65535,7\""},
    };
    // Being static, the one table feeds both tests, and its order is the order in which the Pascal
    // program prints its lines.
    return cases;
}

struct FloatCase {
    const char *pattern;
    double value;
    const char *expected;
};

const std::vector<FloatCase> &FloatCases()
{
    // ';' splits a pattern into positive, negative and zero sections. -0.4 rounds to zero yet
    // takes the negative section, and only an exact 0.0 takes the zero section. An empty negative
    // section reuses the first with a minus sign. Digits beyond the placeholders still print, so
    // 1234 gives +1234, and quoted text is copied as written.
    static const std::vector<FloatCase> cases = {
        {" +000; -000;  000", 12.4, " +012"},
        {" +000; -000;  000", 12.5, " +013"},
        {" +000; -000;  000", -3.4, " -003"},
        {" +000; -000;  000", 0.0, "  000"},
        {" +000; -000;  000", 0.4, " +000"},
        {" +000; -000;  000", -0.4, " -000"},
        {" +000; -000;  000", 1234.0, " +1234"},
        {" [0.0]", 1.24, " [1.2]"},
        {" [0.0]", 1.25, " [1.3]"},
        {"[0.0]", 0.96, "[1.0]"},
        {"#,##0.00", 1234567.126, "1,234,567.13"},
        {"#,##0", 999.0, "999"},
        {"0.##", 1.5, "1.5"},
        {"0.##", 2.0, "2"},
        {"#.##", 0.5, ".5"},
        {"000", -5.0, "-005"},
        {"0;;zero", -5.0, "-5"},
        {"0;;zero", 0.0, "zero"},
        {"\"abc\"0", 5.0, "abc5"},
        {"'x='0.0", 0.04, "x=0.0"},
        {"0.0", 0.05, "0.1"},
        {"0", 2.5, "3"},
    };
    return cases;
}

} // namespace

TEST(Format, FollowsTheConventionsOfTheProgramsFormatStrings)
{
    for (const FormatCase &c : FormatCases()) {
        EXPECT_EQ(Format(QString::fromLatin1(c.format), std::span<const FormatArg>(c.args)).toStdString(),
                  std::string(c.expected))
            << c.format;
    }
}

// The separators come from the settings passed in. With a comma decimal and a dot thousands
// separator, %n of 1234.5 prints 1.234,50, and the 0.0 pattern rounds 3.25 to 3,3.
TEST(Format, UsesTheDecimalSeparatorOfItsSettings)
{
    TFormatSettings comma;
    comma.DecimalSeparator = u',';
    comma.ThousandSeparator = u'.';
    EXPECT_EQ(Format(comma, QStringLiteral("%.1f"), {2.5}), QStringLiteral("2,5"));
    EXPECT_EQ(Format(comma, QStringLiteral("%n"), {1234.5}), QStringLiteral("1.234,50"));
    EXPECT_EQ(FormatFloat(comma, QStringLiteral("0.0"), 3.25), QStringLiteral("3,3"));
}

// Each call throws EFormatError: a real for %d, an integer for %s, two conversions with one
// argument, %5 ending before any conversion letter, and the unknown letter y.
TEST(Format, RejectsArgumentsThatDoNotFitTheirConversion)
{
    EXPECT_THROW(Format(QStringLiteral("%d"), {1.5}), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("%s"), {5}), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("%d %d"), {5}), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("%5"), {5}), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("%y"), {5}), EFormatError);
}

// Narrow texts are read as Windows-1252, so byte 0x80 in a char string becomes the euro sign and
// 0xE9 in a byte array becomes é. The precision counts characters, so %-3.1s keeps one euro and
// pads it with two spaces.
TEST(Format, KeepsWindows1252TextsWhole)
{
    const QString euro = QString(QChar(0x20AC));
    EXPECT_EQ(Format(QStringLiteral("%s%s"), {"\x80", QByteArray("\xE9")}), euro + QChar(0xE9));
    EXPECT_EQ(Format(QStringLiteral("%-3.1s|"), {euro + euro}), euro + QStringLiteral("  |"));
}

TEST(FormatFloat, AppliesSectionedNumberPatterns)
{
    for (const FloatCase &c : FloatCases())
        EXPECT_EQ(FormatFloat(QString::fromLatin1(c.pattern), c.value).toStdString(), std::string(c.expected))
            << c.pattern << " of " << c.value;
}

TEST(FormatFloat, WritesValuesThatAreNoNumbers)
{
    EXPECT_EQ(FormatFloat(QStringLiteral("0.0"), INFINITY), QStringLiteral("INF"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.0"), -INFINITY), QStringLiteral("-INF"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.0"), NAN), QStringLiteral("NAN"));
}

// Halves go to the even integer, and anything else goes to the nearer one. Values outside the
// 64-bit range, infinities included, clamp to the nearer end. So 2^63, just past INT64_MAX, gives
// INT64_MAX, while -2^63 is INT64_MIN itself. NaN gives 0.
TEST(RoundHalfEven, SendsHalvesToTheEvenNeighbour)
{
    const std::pair<double, int64_t> cases[] = {{2.5, 2},
                                                {3.5, 4},
                                                {-2.5, -2},
                                                {2.4999, 2},
                                                {2.5001, 3},
                                                {0.5, 0},
                                                // Beyond the range: the nearer end (a damaged file's width).
                                                {1.28e41, INT64_MAX},
                                                {-1.28e41, INT64_MIN},
                                                {9223372036854775808.0, INT64_MAX},
                                                {-9223372036854775808.0, INT64_MIN},
                                                {INFINITY, INT64_MAX},
                                                {-INFINITY, INT64_MIN},
                                                {NAN, 0}};
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(RoundHalfEven(value), expected) << value;
}

// ---------------------------------------------------------------------------
// Free Pascal's SysUtils.Format and FormatFloat follow the same routine; when
// the compiler is on the machine, every case above is compared with them.

namespace {

// Doubles each single quote and wraps the text in single quotes, as a Pascal string literal is
// written, so it's becomes 'it''s'.
QString PascalString(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

// The kind decides how the value is typed on the Pascal side. A 64-bit integer is wrapped in
// int64() so that %x of -1 prints sixteen digits there too. A real is written with 17 digits after
// the point inside double(), so the same double reaches Format and an integral real is not read as
// an integer.
QString PascalArgument(const FormatArg &a)
{
    switch (a.kind()) {
    case FormatArg::Kind::Int32:
        return QString::number(a.integer());
    case FormatArg::Kind::Int64:
        return QStringLiteral("int64(%1)").arg(a.integer());
    case FormatArg::Kind::Float: {
        QString text = QString::number(a.floating(), 'e', 17);
        return QStringLiteral("double(%1)").arg(text);
    }
    case FormatArg::Kind::Text:
        return PascalString(a.text());
    default:
        return QString();
    }
}

// A row is compared only if its flag allows it, every argument is one of the four kinds
// PascalArgument writes, and every text is ASCII. That way the Latin-1 source and the Latin-1
// output hold the same characters.
bool Comparable(const FormatCase &c)
{
    if (!c.pascal)
        return false;
    for (const FormatArg &a : c.args)
        if (a.kind() != FormatArg::Kind::Int32 && a.kind() != FormatArg::Kind::Int64
            && a.kind() != FormatArg::Kind::Float && a.kind() != FormatArg::Kind::Text)
            return false;
    for (const FormatArg &a : c.args)
        for (const QChar ch : a.text())
            if (ch.unicode() > 127)
                return false;
    return true;
}

} // namespace

TEST(Format, AgreesWithFreePascal)
{
    const QString fpc = QStandardPaths::findExecutable(QStringLiteral("fpc"));
    if (fpc.isEmpty())
        GTEST_SKIP() << "fpc is not installed";

    QTemporaryDir dir;
    // Setting QV_KEEP_ORACLE to a non-empty value keeps the directory, with the generated source
    // and program, after the test.
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("QV_KEEP_ORACLE"));
    ASSERT_TRUE(dir.isValid());
    std::vector<QString> expected;
    // The Pascal side uses its own settings record with '.' and ',' so that its separators match
    // those the expected strings were written with.
    QString program = QStringLiteral(
        "program formatoracle;\n{$mode objfpc}{$H+}\nuses SysUtils;\nvar fs: TFormatSettings;\nbegin\n"
        "  fs := DefaultFormatSettings;\n  fs.DecimalSeparator := '.';\n  fs.ThousandSeparator := ',';\n");
    for (const FormatCase &c : FormatCases()) {
        if (!Comparable(c))
            continue;
        QStringList args;
        for (const FormatArg &a : c.args)
            args.append(PascalArgument(a));
        // Brackets keep leading and trailing spaces visible and give even an empty result a
        // non-empty line. Otherwise SkipEmptyParts would drop that line and shift every later one
        // against its case.
        program += QStringLiteral("  writeln('[', Format(%1, [%2], fs), ']');\n")
                       .arg(PascalString(QString::fromLatin1(c.format)), args.join(u','));
        // Results are pushed in the same order as the writeln lines, so line i is compared with
        // entry i.
        expected.push_back(Format(QString::fromLatin1(c.format), std::span<const FormatArg>(c.args)));
    }
    for (const FloatCase &c : FloatCases()) {
        program += QStringLiteral("  writeln('[', FormatFloat(%1, double(%2), fs), ']');\n")
                       .arg(PascalString(QString::fromLatin1(c.pattern)), QString::number(c.value, 'e', 17));
        expected.push_back(FormatFloat(QString::fromLatin1(c.pattern), c.value));
    }
    program += QStringLiteral("end.\n");

    const QString source = dir.filePath(QStringLiteral("formatoracle.pas"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(program.toLatin1());
    }
    QProcess compile;
    compile.setWorkingDirectory(dir.path());
    compile.setProcessChannelMode(QProcess::MergedChannels);
    // -v0 keeps the compiler's messages down, and -FE writes the executable into the temporary
    // directory, where the next step starts it by name.
    compile.start(fpc, {QStringLiteral("-v0"), QStringLiteral("-FE") + dir.path(), source});
    ASSERT_TRUE(compile.waitForFinished(60000));
    ASSERT_EQ(compile.exitCode(), 0) << compile.readAll().toStdString();

    QProcess run;
    run.start(dir.filePath(QStringLiteral("formatoracle")), {});
    ASSERT_TRUE(run.waitForFinished(30000));
    const QStringList lines = QString::fromLatin1(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(static_cast<size_t>(lines.size()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[static_cast<qsizetype>(i)].toStdString(), (u'[' + expected[i] + u']').toStdString())
            << "case " << i;
}

// The engine behind Format is shared with the report script engine, whose
// rules differ where each side matches what its texts were written for.
TEST(FormatEngine, KeepsTheRoundingAndArgumentRulesOfEachCaller)
{
    using qvformat::Arg;
    using qvformat::ArgKind;
    // programs keeps the default rules. scripts carries 15 digits of a double and refuses integers
    // for real conversions.
    qvformat::Rules<char> programs;
    qvformat::Rules<char> scripts;
    scripts.doubleDigits = 15;
    scripts.integersAsReals = false;

    const Arg<char> real{ArgKind::Float, 0, 2.675, {}};
    const Arg<char> integer{ArgKind::Int32, 2, 0, {}};
    // 2.675 is stored as 2.67499999...: exact digits round down, the 15
    // digits a double carries faithfully round up.
    EXPECT_EQ(qvformat::Format<char>("%.2f", std::span(&real, 1), programs), "2.67");
    EXPECT_EQ(qvformat::Format<char>("%.2f", std::span(&real, 1), scripts), "2.68");
    // Under the programs' rules an integer passes for %f and prints as 2.0; under the scripts'
    // rules the same call throws.
    EXPECT_EQ(qvformat::Format<char>("%.1f", std::span(&integer, 1), programs), "2.0");
    EXPECT_THROW(qvformat::Format<char>("%.1f", std::span(&integer, 1), scripts), qvformat::FormatError);
}

// A format from a file another operator may write (the lookup's result
// formats) is applied with a longest result: however many wide items or
// how much plain text it holds, it costs no more than the limit and says
// why it was refused.
TEST(FormatAtMost, StopsAtTheLimitWhateverTheFormatAsksFor)
{
    const QList<FormatArg> args = {"db", "tbl", "code", "KEY", "names", "", "Widget"};
    const std::span<const FormatArg> span(args.constData(), static_cast<size_t>(args.size()));
    // 3,000 copies of a 99,999-wide item ask for almost 300 million characters against a limit of
    // 32,767.
    QString wide;
    for (int i = 0; i < 3000; ++i)
        wide += QStringLiteral("%0:99999s");
    struct Case {
        const char *name;
        QString format;
        std::size_t limit;
        QString result;  // empty: refused as too long
    };
    // The limit is inclusive: %6:-10s| gives Widget padded to ten plus the bar, 11 characters,
    // which is accepted at a limit of 11. Forty percent signs at a limit of 39 are refused.
    const Case cases[] = {
        {"3,000 items 99,999 wide", wide, 32767, {}},
        {"one item wider than the limit", QStringLiteral("%0:40000s"), 32767, {}},
        {"plain text past the limit", QString(100000, u'x'), 32767, {}},
        {"percent signs past the limit", QStringLiteral("%%").repeated(40), 39, {}},
        {"exactly at the limit", QStringLiteral("%6:-10s|"), 11, QStringLiteral("Widget    |")},
        {"an ordinary format", QStringLiteral("%3:s:%6:s"), 32767, QStringLiteral("KEY:Widget")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty expected result means the call must throw EFormatError with the TooLong reason;
        // any other exception type escapes the catch and fails the test.
        if (!c.result.isEmpty()) {
            EXPECT_EQ(FormatAtMost(c.limit, c.format, span), c.result);
            continue;
        }
        try {
            FormatAtMost(c.limit, c.format, span);
            ADD_FAILURE() << "not refused";
        } catch (const EFormatError &error) {
            EXPECT_EQ(error.reason(), EFormatError::Reason::TooLong);
        }
    }
    // The reasons the lookup words its refusals by.
    const std::pair<const char *, EFormatError::Reason> reasons[] = {
        {"%9:s", EFormatError::Reason::MissingArgument}, {"%0:d", EFormatError::Reason::Invalid},
        {"%P", EFormatError::Reason::Invalid},           {"%*s", EFormatError::Reason::Invalid},
        {"%0:100001s", EFormatError::Reason::Invalid},
    };
    // Index 9 is past the seven arguments, so it is missing. A text for %d, the letter P and a *
    // width are all invalid here, although Format accepts %*.*f. A width of 100,001 is invalid,
    // while 99,999 got as far as the length check in the first case.
    for (const auto &[format, reason] : reasons) {
        try {
            FormatAtMost(32767, QString::fromLatin1(format), span);
            ADD_FAILURE() << format << " applied";
        } catch (const EFormatError &error) {
            EXPECT_EQ(error.reason(), reason) << format;
        }
    }
}
