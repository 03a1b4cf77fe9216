// The text report against texts written out in full: the header lines, the
// body of a hand-built store, CR LF line ends, replace and append, page
// breaks every FFInText reports and the page count of the added reports.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <stdexcept>

#include "report_store.h"
#include "settings.h"
#include "textreport.h"

namespace {

const bool kUtc = UseUtcForStoreTimes();

const QStringList kHeader = {QStringLiteral("Qelvar Linear Verifier"), QStringLiteral("Bar Code Verification Report")};

const QStringList kBody = {
    QString(),
    QStringLiteral("Date: 14/11/2023. Time: 22:13."),
    QStringLiteral("ISBN check: 978-0-306-40615-7"),
    QStringLiteral("Job reference: JOB-7"),
    QStringLiteral("Serial number       : 002A"),
    QStringLiteral("Aperture            : 150 microns"),
    QStringLiteral("Wavelength          : 660 nm"),
    QStringLiteral("Reader Type         : Wand"),
    QStringLiteral("Code: 5901234123457"),
    QStringLiteral("Code Type: EAN-13; 58 bars + spaces. X dim=330.00 µm"),
    QStringLiteral("Average Grade (Pass=1.5): C (1.5) - Pass."),
    QStringLiteral("Average Bar Gain (tolerance):  12% (+/- 21.5%). Magnification 100.0%."),
    QString(),
    QStringLiteral("Number of scans: 2"),
    QStringLiteral("Structure:      \t 1 Pass; 2 Fail."),
    QStringLiteral("Left Margin:    \t 1-2 Pass."),
    QStringLiteral("Right Margin:   \t 1 Pass; 2 Fail."),
    QStringLiteral("Minimum Reflectance: \t 5%\tA (4.0)"),
    QStringLiteral("Maximum Reflectance: \t82%\t  ---  "),
    QStringLiteral("Threshold:           \t44%\t  ---  "),
    QStringLiteral("Symbol Contrast:     \t77%\tA (4.0)"),
    QStringLiteral("Min. Edge Contrast:  \t---\tF (0.0)"),
    QStringLiteral("Modulation:          \t73%\tC (2.0)"),
    QStringLiteral("Defects:             \t13%\tB (3.0)"),
    QStringLiteral("PCS:                 \t85%\t  ---  "),
    QStringLiteral("Decodability:        \t62%\tB (3.0)"),
    QStringLiteral("Decode:              \t---\tA (4.0)"),
};

QByteArray Bytes(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TextReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kUtc);
        settings.Units = 0;
    }
    QString File(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }
    void Write(const QString &file, bool append) { writer.Write(file, append, store.Inputs(), settings); }

    QTemporaryDir folder;
    ReportStore store;
    TVerifierSettings settings;
    TTextReportWriter writer;
};

TEST_F(TextReport, BodyOfTheStoreLineByLine)
{
    EXPECT_EQ(TextReportBody(store.Inputs(), settings), kBody);
}

// The micrometre sign as UTF-8 bytes, not as the single byte of an 8-bit
// code page that an editor shows as a stray character.
TEST_F(TextReport, TheFileIsUtf8)
{
    const QString file = File("utf8.txt");
    Write(file, false);
    const QByteArray bytes = ReadAll(file);
    EXPECT_TRUE(bytes.contains("58 bars + spaces. X dim=330.00 \xC2\xB5m\r\n")) << bytes.toStdString();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    EXPECT_FALSE(utf8.hasError());
    EXPECT_TRUE(text.contains(QStringLiteral("X dim=330.00 µm")));
}

TEST_F(TextReport, ReplaceWritesTheHeaderEachTimeAndAppendOnlyAtAPageStart)
{
    const QString file = File("report.txt");
    const QByteArray one = Bytes(kHeader + kBody);
    Write(file, false);
    Write(file, false);
    EXPECT_EQ(ReadAll(file), one) << "replacing keeps one report";
    // Without page breaks every appended report opens with the header.
    Write(file, true);
    EXPECT_EQ(ReadAll(file), one + one);
    // Appending to a file that does not exist creates it.
    Write(File("new.txt"), true);
    EXPECT_EQ(ReadAll(File("new.txt")), one);
}

// The page count moves only when a report is added to a file, and adding
// to another file than the last one added to starts a page there (its
// header lines included). Steps: r or a (replace or add) and the file; the
// files' texts: H header lines, B body, F form-feed line.
TEST_F(TextReport, PagesCountOnlyAddedReportsAndANewFileStartsOne)
{
    struct Case {
        const char *name;
        int perPage;
        QStringList steps;
        QStringList texts;  // the files a, b
        int pageCount;
    };
    const Case cases[] = {
        {"a replaced report is not on the added reports' page",
         3,
         {"ra", "aa", "aa", "aa", "aa"},
         {"HBHBBBFHB", ""},
         1},
        {"replacing keeps the count where adding left it", 3, {"aa", "aa", "ra", "aa"}, {"HBBF", ""}, 0},
        {"another file starts a page, and so does coming back",
         3,
         {"aa", "aa", "ab", "ab", "ab", "aa"},
         {"HBBHB", "HBBBF"},
         1},
        {"with one report a page every added report ends one", 1, {"ra", "aa", "ab", "aa"}, {"HBHBFHBF", "HBF"}, 0},
        {"without page breaks every report has the header", 0, {"ra", "aa", "aa", "rb", "ab"}, {"HBHBHB", "HBHB"}, 0},
    };
    const QByteArray header = Bytes(kHeader), body = Bytes(kBody), formFeed = "\f\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir here;
        TTextReportWriter pages;
        settings.FFInText = c.perPage;
        for (const QString &step : c.steps)
            pages.Write(here.filePath(step.mid(1)), step.startsWith(u'a'), store.Inputs(), settings);
        for (int i = 0; i < 2; ++i) {
            QByteArray expected;
            for (const QChar part : c.texts[i])
                expected += part == u'H' ? header : part == u'B' ? body : formFeed;
            EXPECT_EQ(ReadAll(here.filePath(QString(QChar(u'a' + i)))), expected) << "file " << char('a' + i);
        }
        EXPECT_EQ(pages.PageCount(), c.pageCount);
    }
}

// A report that could not be written leaves the count and the file last
// added to as they were.
TEST_F(TextReport, AFileThatCannotBeOpenedThrowsAndCountsNothing)
{
    settings.FFInText = 3;
    const QString file = File("missing-folder/report.txt"), report = File("report.txt");
    Write(report, true);
    EXPECT_THROW(Write(file, false), std::runtime_error);
    EXPECT_THROW(Write(file, true), std::runtime_error);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(writer.PageCount(), 1);
    Write(report, true);
    EXPECT_EQ(ReadAll(report), Bytes(kHeader + kBody) + Bytes(kBody));
}

// The lines that change with the symbology, the units and the standard.
TEST_F(TextReport, LinesThatDependOnSymbologyUnitsAndStandard)
{
    struct Case {
        const char *name;
        int symbology;
        const char *text;
        int units;
        int ansi;
        int line;
        QString expected;
    };
    const Case cases[] = {
        {"Code 128 has no ratio", SYMB_C128, "ABC", 0, 1, 11, QStringLiteral("Average Bar Gain (tolerance):  12% (+/- 21.5%).")},
        {"PDF417 shows the wide to narrow ratio", SYMB_PDF417, "ABC", 0, 1, 11,
         QStringLiteral("Average Bar Gain (tolerance):  12% (+/- 21.5%). Wide to narrow ratio 2.5.")},
        {"ITF-14 under the GS1 rules adds the X dimension's share", SYMB_ITF, "15901234123454", 0, 1, 9,
         QStringLiteral("Code Type: EAN-13; 58 bars + spaces. X dim=330.00 µm (32%)")},
        {"imperial aperture", SYMB_EAN, "5901234123457", 1, 1, 5, QStringLiteral("Aperture            : 6 thou")},
        // A wavelength stays in nanometres whatever the units.
        {"imperial wavelength", SYMB_EAN, "5901234123457", 1, 1, 6, QStringLiteral("Wavelength          : 660 nm")},
        {"imperial X dimension", SYMB_EAN, "5901234123457", 1, 1, 9, QStringLiteral("Code Type: EAN-13; 58 bars + spaces. X dim=0.013\"")},
        {"ISO/IEC grade text", SYMB_EAN, "5901234123457", 0, 0, 10, QStringLiteral("Average Grade (Pass=1.5): 1.5 - Pass.")},
        {"ISO/IEC missing grade", SYMB_EAN, "5901234123457", 0, 0, 18, QStringLiteral("Maximum Reflectance: \t82%\t---")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.symbology = c.symbology;
        store.text = c.text;
        settings.Units = c.units;
        settings.StandardIsAnsi = c.ansi;
        const QStringList body = TextReportBody(store.Inputs(), settings);
        ASSERT_GT(body.size(), c.line);
        EXPECT_EQ(body[c.line], c.expected);
    }
}

TEST_F(TextReport, AGradeBelowThePassGradeFailsAndEmptyListsLeaveTheFullStop)
{
    store.grades.scan_grade = 1.2f;
    store.scans = {ReportStore::Scan{0, 0, {{-2, -2, 0}, {-2, -2, 0}}, 2, 2}};
    const QStringList body = TextReportBody(store.Inputs(), settings);
    EXPECT_EQ(body[10], QStringLiteral("Average Grade (Pass=1.5): D (1.2) - Fail."));
    EXPECT_EQ(body[14], QStringLiteral("Structure:      \t 1 Pass."));
    EXPECT_EQ(body[15], QStringLiteral("Left Margin:    \t 1 Fail."));
    store.scans.clear();
    EXPECT_EQ(TextReportBody(store.Inputs(), settings)[14], QStringLiteral("Structure:      \t ."));
}

} // namespace
