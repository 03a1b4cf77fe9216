// The printed standard report, printed to PDF and read back with pdftotext:
// every band's texts in their order on portrait and landscape pages, the
// page geometry, long plug-in values cut with "...", plug-in lines beyond
// their band counted instead of overprinting the next band, and the report
// of a libzint symbol scanned through the real core. With QV_SHOT_FOLDER
// set the pages are kept as PDF files there to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>


#include "printing.h"
#include "qt_application.h"
#include "report_store.h"
#include "scanroad_fixture.h"
#include "settings.h"
#include "standardreport.h"

namespace {

// Computed once when the test binary starts, before any test; SetUp fails every StandardReport
// test if it came back false, so no expected date or time is ever compared under other settings.
const bool kUtc = UseUtcForStoreTimes();

// Runs pdftotext with "-" as the output file so the text comes back on standard output; if the
// tool is missing or takes longer than 30 s the result is empty, and FirstOutOfOrder then reports
// the first expected piece.
QString PdfText(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The texts in order (pdftotext -raw keeps the order they were drawn in:
// each column of a band top to bottom); the first missing one, or empty.
QString FirstOutOfOrder(const QString &text, const QStringList &expected)
{
    // Each search starts just past the previous match, so the pieces must appear in the given
    // order, and a short piece such as "1" or "2" matches its next occurrence, not its first; with
    // text "ab c", {"a","c"} gives an empty result, but {"c","a"} returns "a".
    qsizetype at = 0;
    for (const QString &piece : expected) {
        const qsizetype found = text.indexOf(piece, at);
        if (found < 0)
            return piece;
        at = found + piece.size();
    }
    return QString();
}

void KeepShot(const QString &pdf, const QString &name)
{
    // Without QV_SHOT_FOLDER nothing is kept; the old file is removed first because QFile::copy
    // does not overwrite an existing target.
    const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (!shots.isEmpty()) {
        QFile::remove(QDir(shots).filePath(name));
        QFile::copy(pdf, QDir(shots).filePath(name));
    }
}

class StandardReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kUtc);
        qv_test::EnsureApplication("standardreport_test");
        // Metric units, so the expected texts read "150 µm" and "X dim=330 µm".
        settings.Units = 0;
    }
    QString Print(QPageLayout::Orientation orientation, const char *name)
    {
        const QString pdf = folder.filePath(QString::fromLatin1(name));
        // The page size in printer pixels at high resolution is what PrintStandardReport lays the
        // report out in, so the geometry follows the orientation set just before.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(orientation);
        QPainter painter(&printer);
        PrintStandardReport(painter, QSize(printer.width(), printer.height()), inputs, settings);
        // The PDF is only complete once the painter ends, and both KeepShot and pdftotext read the
        // finished file.
        painter.end();
        KeepShot(pdf, QString::fromLatin1(name));
        return PdfText(pdf);
    }
    // Each test's PDFs go into this folder, which is deleted with the fixture unless KeepShot
    // copied them out.
    QTemporaryDir folder;
    ReportStore store;
    TReportInputs inputs;
    TVerifierSettings settings;
};

TEST_F(StandardReport, GeometryKeepsPortraitProportionsOnALandscapePage)
{
    // On this portrait size the report is three quarters of the page width (4800 → 3600), with an
    // eighth on the left (600), and the indent is one unit past the left edge (600 + 112).
    const TReportGeometry portrait = ReportGeometry(QSize(4800, 6800));
    EXPECT_EQ(portrait.Width, 3600);
    EXPECT_EQ(portrait.Left, 600);
    EXPECT_EQ(portrait.Unit, 112);
    EXPECT_EQ(portrait.Indent, 712);
    // 4800 / sqrt(2) * 3 = 10182.3; div 4.
    EXPECT_EQ(ReportGeometry(QSize(6800, 4800)).Width, 2545);
    // Band 1 is five units high: four lines centred.
    EXPECT_EQ(ReportRowY(1, 1, 100, 90), 300 + (500 - 360) / 2);
    // Band 1 starts three units down (300) and is 500 high; four lines of 90 take 360, centring
    // adds 70, and the fourth line is three line heights below the first.
    EXPECT_EQ(ReportRowY(1, 4, 100, 90), 300 + 70 + 270);
    // The second argument moves the rounding: 77.1% with -0.5 still shows 77, while 12.1% with 0.5
    // shows 13; both texts are padded with a leading space.
    EXPECT_EQ(ReportPercentText(0.771, -0.5), QStringLiteral(" 77%"));
    EXPECT_EQ(ReportPercentText(0.121, 0.5), QStringLiteral(" 13%"));
}

TEST_F(StandardReport, EveryBandInOrderOnPortraitAndLandscapePages)
{
    // The store's inputs give the fixed values the expected list is written from.
    inputs = store.Inputs();
    const QStringList expected = {
        QStringLiteral("Barcode Verification Report"),
        QStringLiteral("5901234123457"),
        QStringLiteral("Date:"), QStringLiteral("14/11/2023"),
        QStringLiteral("Time:"), QStringLiteral("22:13"),
        QStringLiteral("Software Version:"), QStringLiteral("2.1.0.0 (UI)"),
        QStringLiteral("3.4.5.6 (core)"),
        QStringLiteral("Serial number:"), QStringLiteral("2A (Wand)"),
        QStringLiteral("Aperture:"), QStringLiteral("150 µm"),
        QStringLiteral("Wavelength:"), QStringLiteral("660 nm."),
        QStringLiteral("Last Calibrated:"),
        QStringLiteral("ISBN check:"), QStringLiteral("978-0-306-40615-7"),
        QStringLiteral("Job reference:"), QStringLiteral("JOB-7"),
        QStringLiteral("Number of scans:"), QStringLiteral("2"),
        QStringLiteral("Code Type:"), QStringLiteral("EAN-13"),
        QStringLiteral("58 bars + spaces. X dim=330 µm"),
        QStringLiteral("Average Grade (Pass=1.5):"), QStringLiteral("C (1.5) - Pass (1.5/06/660)"),
        QStringLiteral("Average Bar Gain (tolerance):"), QStringLiteral("12% (± 21.5%)"),
        QStringLiteral("Magnification:"), QStringLiteral("100%"),
        QStringLiteral("Check Character:"), QStringLiteral("7 OK"),
        QStringLiteral("Pass Scans"), QStringLiteral("Fail Scans"),
        QStringLiteral("Structure"), QStringLiteral("1"), QStringLiteral("2"),
        QStringLiteral("Left quiet zone"), QStringLiteral("1-2"),
        QStringLiteral("Right quiet zone"), QStringLiteral("1"), QStringLiteral("2"),
        QStringLiteral("Percentage Values"), QStringLiteral("Average Grades"),
        QStringLiteral("Minimum Reflectance"), QStringLiteral("5%"), QStringLiteral("A (4.0)"),
        QStringLiteral("Maximum Reflectance"), QStringLiteral("82%"),
        QStringLiteral("Threshold"), QStringLiteral("44%"),
        QStringLiteral("Symbol Contrast"), QStringLiteral("77%"), QStringLiteral("A (4.0)"),
        QStringLiteral("Min. Edge Contrast"), QStringLiteral("0%"), QStringLiteral("F (0.0)"),
        QStringLiteral("Modulation"), QStringLiteral("73%"), QStringLiteral("C (2.0)"),
        QStringLiteral("Defects"), QStringLiteral("13%"), QStringLiteral("B (3.0)"),
        QStringLiteral("Decodability"), QStringLiteral("62%"), QStringLiteral("B (3.0)"),
        QStringLiteral("Decode"), QStringLiteral("A (4.0)"),
        QStringLiteral("Print Quality Standard: ISO/IEC 15416:2000, ANSI X3.182 - 1990, EN 1635, DIN 1635, BS 1635"),
        QStringLiteral("Symbology Specification: ISO/IEC 15420. Verifier Conformance Standard: ISO/IEC 15426-1"),
        QStringLiteral("Qelvar Linear Verifier "),
    };
    // The same inputs on both pages: the landscape report is narrower (see the geometry test) but
    // must keep every text and its order.
    for (auto [orientation, name] : {std::pair{QPageLayout::Portrait, "portrait.pdf"},
                                     std::pair{QPageLayout::Landscape, "landscape.pdf"}}) {
        SCOPED_TRACE(name);
        const QString text = Print(orientation, name);
        EXPECT_EQ(FirstOutOfOrder(text, expected), QString()) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("hidden"))) << "an unnamed result is not printed";
    }
}

TEST_F(StandardReport, LongValuesAreCutAndSurplusLinesCountedInsteadOfOverprinting)
{
    inputs = store.Inputs();
    // A value far longer than its band can hold; only its start may print, and "END" at its end
    // must never appear.
    inputs.Items[1].Output = QStringLiteral("A very long product description ") + QString(60, u'W') + QStringLiteral("END");
    inputs.Items[1].Result = -1;
    // Twelve more results than the plug-in band can show even with the smaller font: the band ends
    // with a "more" line and "Plug-in 11:" is left out, so nothing spills into "Number of scans:"
    // below.
    for (int i = 0; i < 12; ++i)
        inputs.Items << TPluginResultItem{QStringLiteral("P%1").arg(i), QStringLiteral("value %1").arg(i), 1,
                                          QStringLiteral("Plug-in %1").arg(i)};
    settings.UseSmallerFont = true;
    const QString text = Print(QPageLayout::Portrait, "long-values.pdf");
    EXPECT_TRUE(text.contains(QStringLiteral("A very long product description W")));
    EXPECT_FALSE(text.contains(QStringLiteral("END")));
    EXPECT_EQ(FirstOutOfOrder(text, {QStringLiteral("ISBN check:"), QStringLiteral("X"), QStringLiteral("..."),
                                      QStringLiteral("Plug-in 0:"), QStringLiteral("more"),
                                      QStringLiteral("Number of scans:")}),
              QString())
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Plug-in 11:")));
}

// The rules drawn across the report's whole width, top to bottom, as line
// units below the first: a thick rule, three pixels high, counts once.
QList<int> RuleUnits(const QImage &page, const TReportGeometry &g)
{
    // A row is a rule only if every pixel across the report's width, two pixels in from each side,
    // is darker than mid-grey; text never fills a whole row.
    QList<int> rows;
    bool inRule = false;
    for (int y = 0; y < page.height(); ++y) {
        bool dark = true;
        for (int x = g.Left + 2; dark && x < g.Left + g.Width - 2; ++x)
            dark = qGray(page.pixel(x, y)) < 128;
        // Only the first row of a run of dark rows is kept, so a rule three pixels high counts
        // once.
        if (dark && !inRule)
            rows << y;
        inRule = dark;
    }
    QList<int> units;
    // Positions become units below the first rule, rounded: with Unit 112, rows 300 and 636 give 0
    // and 3.
    for (int row : rows)
        units << static_cast<int>(std::lround(static_cast<double>(row - rows.first()) / g.Unit));
    return units;
}

// The top of a word on the first page of a PDF file (pdftotext -bbox), in
// points; -1 when it is not there.
double WordTop(const QString &pdf, const QString &word)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    process.waitForFinished(30000);
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    // pdftotext -bbox writes each word as an element with its box; this takes the yMin of the
    // first word whose whole text equals the one sought.
    const QRegularExpression pattern(QStringLiteral("<word [^>]*yMin=\"([0-9.]+)\"[^>]*>")
                                     + QRegularExpression::escape(word) + QStringLiteral("</word>"));
    const QRegularExpressionMatch match = pattern.match(html);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

TEST_F(StandardReport, ThePluginBandIsLeftOutWhenNoPluginReadTheCode)
{
    const QSize size(1240, 1754);
    const TReportGeometry g = ReportGeometry(size);
    // The report is drawn onto a white image instead of a PDF so its rules can be found pixel by
    // pixel.
    auto rules = [&] {
        QImage page(size, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        PrintStandardReport(painter, size, inputs, settings);
        painter.end();
        return RuleUnits(page, g);
    };
    // With results: the summary box's six bands, then the pass/fail box and
    // the profile box, two units apart.
    inputs = store.Inputs();
    // Band 2, the plug-in band, runs from unit 8 to 16.
    EXPECT_EQ(rules(), QList<int>({0, 3, 8, 16, 18, 21, 26, 28, 30, 34, 36, 38, 48}));
    // Without: band 2 is gone and everything below it moves up eight units.
    // A result without a value prints nothing either.
    inputs.Items.resize(1);
    // Keeping only the first item and adding one with an empty value must give the same layout as
    // having no results: neither keeps the band.
    inputs.Items << TPluginResultItem{QStringLiteral("Silent"), QString(), 0, QStringLiteral("Silent plug-in")};
    EXPECT_EQ(rules(), QList<int>({0, 3, 8, 10, 13, 18, 20, 22, 26, 28, 30, 40}));

    // The texts of the bands below move with their rules: the last line of
    // the summary box stays above the pass/fail box's headings.
    const QString text = Print(QPageLayout::Portrait, "no-plugin-results.pdf");
    EXPECT_EQ(FirstOutOfOrder(text, {QStringLiteral("Last Calibrated:"), QStringLiteral("Number of scans:")}),
              QString());
    const QString pdf = folder.filePath(QStringLiteral("no-plugin-results.pdf"));
    // In pdftotext's boxes yMin grows down the page, so the last summary line must have the
    // smaller top; the check above also fails when the word is not found (-1).
    const double check = WordTop(pdf, QStringLiteral("Character:")), headings = WordTop(pdf, QStringLiteral("Scans"));
    ASSERT_GT(check, 0);
    EXPECT_LT(check, headings);
}

TEST_F(StandardReport, AWavelengthStaysInNanometresInImperialUnits)
{
    inputs = store.Inputs();
    // Imperial units turn the aperture and X dimension into inches, yet the wavelength must stay
    // "660 nm.".
    settings.Units = 1;
    const QString text = Print(QPageLayout::Portrait, "imperial.pdf");
    EXPECT_EQ(
        FirstOutOfOrder(text, {QStringLiteral("Aperture:"), QStringLiteral("0.006\""), QStringLiteral("Wavelength:"),
                               QStringLiteral("660 nm."), QStringLiteral("Last Calibrated:"),
                               QStringLiteral("X dim=0.013\""), QStringLiteral("(1.5/06/660)")}),
        QString())
        << text.toStdString();
    // 660 nm is about 0.000026 inch, the text a wavelength converted like the other lengths would
    // show.
    EXPECT_FALSE(text.contains(QStringLiteral("0.000026"))) << text.toStdString();
}

TEST_F(StandardReport, StandardsFollowTheGradeFlagsAndTheSymbology)
{
    // With the cut flag the standard is named without its year; without it, with ":2016".
    EXPECT_EQ(QualityStandardText(POLYSCAN_FRACGRADES | POLYSCAN_FRACGRADES_CUT), QStringLiteral("ISO/IEC 15416"));
    EXPECT_EQ(QualityStandardText(POLYSCAN_FRACGRADES), QStringLiteral("ISO/IEC 15416:2016"));
    EXPECT_EQ(SymbologyStandardText(NOSYMB), QStringLiteral("Unknown symbology"));
    // A symbology with no standard text of its own is shown with its number in brackets.
    EXPECT_EQ(SymbologyStandardText(SYMB_PDF417), QStringLiteral("Unknown symbology (8)"));
    EXPECT_EQ(SymbologyStandardText(SYMB_C93), QStringLiteral("AIM Europe Code 93 Uniform Symbology Specification"));
    // An X dimension of 0 leaves band 4's second line ending in ". ".
    store.trad.x_dimension = 0;
    store.symbology = SYMB_C128;
    store.flags = POLYSCAN_FRACGRADES;
    inputs = store.Inputs();
    const QString text = Print(QPageLayout::Portrait, "code128.pdf");
    EXPECT_EQ(FirstOutOfOrder(text, {QStringLiteral("58 bars + spaces.\n"), QStringLiteral("ISO/IEC 15416:2016"),
                                     QStringLiteral("ISO/IEC 15417")}),
              QString())
        << text.toStdString();
    // The magnification line printed for the EAN-13 store is absent once the symbology is Code
    // 128.
    EXPECT_FALSE(text.contains(QStringLiteral("Magnification")));
}

// ---------------------------------------------------------------- real scans

class StandardReportPrint : public ScanRoadFixture {};

TEST_F(StandardReportPrint, PrintingAScannedSymbolShowsWhatLibzintEncoded)
{
    ASSERT_NO_FATAL_FAILURE(StartWith(true));
    // Averaging over one scan makes the single Scan below a whole result, hence "Number of scans:
    // 1".
    Program().CommandForm->SetAverageOver(1);
    Scan("4006381333931");
    TVerifierSettings &settings = Program().Settings();
    settings.PrintReport = true;
    // Only the standard report is printed, so the PDF holds no profile, dimensional, traditional
    // or custom pages to search through.
    settings.PrintProfile = settings.PrintDimensional = settings.PrintTraditional = settings.CustomReport = false;
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("scan.pdf"));
    // PrintScan prints to the verifier's own printer; pointing it at a PDF file lets the test read
    // back what it printed.
    VerifierPrinter().setOutputFormat(QPrinter::PdfFormat);
    VerifierPrinter().setOutputFileName(pdf);
    Program().CommandForm->PrintScan();
    KeepShot(pdf, QStringLiteral("scanned.pdf"));
    const QString text = PdfText(pdf);
    EXPECT_EQ(FirstOutOfOrder(text, {QStringLiteral("Barcode Verification Report"), QStringLiteral("4006381333931"),
                                     QStringLiteral("Number of scans:"), QStringLiteral("1"),
                                     QStringLiteral("Check Character:"), QStringLiteral("OK ('1')"),
                                     QStringLiteral("Symbology Specification: ISO/IEC 15420")}),
              QString())
        << text.toStdString();
    // Printing a good scan must not raise any message to the operator.
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'\n').toStdString();
}

} // namespace
