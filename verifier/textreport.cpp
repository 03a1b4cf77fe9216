/*
 * Builds the plain-text verification report of a scan store and writes it to a file, either
 * replacing the file or adding to its end. TextReportBody turns the store's average view, reader
 * record and settings into body lines. It uses PassFailLine for the three pass/fail lists and
 * MeasureLine for the profile measures. TTextReportWriter::Write puts the two header lines before
 * the body when a page starts or the file is new, and adds a form-feed line when the page count
 * reaches settings.FFInText. It ends every line with CR LF, encodes the whole report as UTF-8 and
 * saves it in one piece. The page count and the last file added to are kept between calls and
 * change only after a successful write.
 */
#include "textreport.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include "ReaderBindings.h"
#include "SafeSave.h"
#include "ScanUtils.h"
#include "TextFormat.h"
#include "Win1252.h"
#include "settings.h"

namespace {

// Every report line, the last one included, ends with this pair.
const QString kCrLf = QStringLiteral("\r\n");

// Pads "label:" to 16 characters and lists whichever of the pass and fail texts are non-empty. For
// example ("Structure", "1-3", "4") gives the padded label, a tab and a space, then "1-3 Pass; 4
// Fail."; with both texts empty only the padded label and a full stop remain.
QString PassFailLine(const QString &label, const QString &pass, const QString &fail)
{
    QString line = (label + u':').leftJustified(16) + QStringLiteral("\t ");
    if (!pass.isEmpty())
        line += pass + QStringLiteral(" Pass");
    if (!pass.isEmpty() && !fail.isEmpty())
        line += QStringLiteral("; ");
    if (!fail.isEmpty())
        line += fail + QStringLiteral(" Fail");
    return line + u'.';
}

// A negative value or none prints "---"; so does a negative grade.
struct TMeasureLine {
    // The label is a C string that MeasureLine reads as Latin-1; value is a fraction printed as a
    // whole percent, and grade goes through settings.GradeText.
    const char *label;
    bool hasValue;
    double value;
    bool hasGrade;
    double grade;
};

// Gives "label:" padded to 21 characters, a tab, the value as a whole percent (0.73 gives "73%"),
// a tab and the grade. The dash for a missing grade is seven characters wide under the ANSI
// standard setting and three otherwise.
QString MeasureLine(const TMeasureLine &m, const TVerifierSettings &settings)
{
    const QString percent =
        m.hasValue && m.value >= 0 ? Format(QStringLiteral("%2.0f%%"), {m.value * 100}) : QStringLiteral("---");
    QString grade;
    if (m.hasGrade && m.grade >= 0)
        grade = settings.GradeText(1, m.grade);
    else
        grade = settings.IsAnsiStandard() ? QStringLiteral("  ---  ") : QStringLiteral("---");
    return (QString::fromLatin1(m.label) + u':').leftJustified(21) + u'\t' + percent + u'\t' + grade;
}

// One name for one file however it is written, before the file exists
// and after (a folder reached through a link included).
QString CanonicalName(const QString &file)
{
    const QFileInfo info(file);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist yet. Then the folder is resolved
    // and the bare file name appended; if the folder does not exist either, the absolute path is
    // used as it stands.
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

} // namespace

// The store, the average view, the reader and the traditional parameters may each be null; a
// missing one prints as 0, an empty text or "---" rather than failing. Line order: blank, date and
// time, result captions, reader and code data, grade, bar gain, scan count, pass/fail lists,
// measures.
QStringList TextReportBody(const TReportInputs &inputs, const TVerifierSettings &settings)
{
    const polyscan *store = inputs.Store;
    const scan_analysis *view = AverageView(store);
    const reader_record *reader = store ? store->reader : nullptr;
    const traditional_params *trad = view ? view->traditional : nullptr;
    // Units system 1 is read as imperial: aperture in thou and X dimension in inches; any other
    // value gives microns.
    const bool imperial = settings.UnitsSystem(inputs.Locale) == 1;
    const int symbology = ViewSymbology(view);
    QStringList lines;

    lines << QString();
    lines << Format(QStringLiteral("%s: %s. %s: %s."), {QStringLiteral("Date"), StoreDateText(store, inputs.Locale),
                                                         QStringLiteral("Time"), StoreTimeText(store, inputs.Locale)});
    // Items start from index 1, so item 0 never gets a line here; unnamed items are skipped too.
    for (qsizetype i = 1; i < inputs.Items.size(); ++i)
        if (!inputs.Items[i].Name.isEmpty())
            lines << ResultCaption(inputs, i) + QStringLiteral(": ") + VisibleText(inputs.Items[i].Output, false);

    const int serial = reader ? reader->SerialNumber : 0;
    // %.4x prints the serial in hexadecimal with at least four digits, e.g. 255 as 00ff.
    lines << Format(QStringLiteral("%-20s: %.4x"), {QStringLiteral("Serial number"), serial});
    const int aperture = view ? view->aperture : 0;
    const int wavelength = reader ? reader->Wavelength : 0;
    // Aperture is held in microns; dividing by 25.4 gives thousandths of an inch, e.g. 254 prints
    // as 10 thou.
    if (imperial)
        lines << Format(QStringLiteral("%-20s: %.0f %s"), {QStringLiteral("Aperture"), aperture / 25.4, QStringLiteral("thou")});
    else
        lines << Format(QStringLiteral("%-20s: %d %s"), {QStringLiteral("Aperture"), aperture, QStringLiteral("microns")});
    // A wavelength is a colour of light, named in nanometres in any units.
    lines << Format(QStringLiteral("%-20s: %d %s"), {QStringLiteral("Wavelength"), wavelength, QStringLiteral("nm")});
    lines << Format(QStringLiteral("%-20s: %s"), {QStringLiteral("Reader Type"), ReaderTypeName(reader ? reader->ReaderType : 0)});
    lines << Format(QStringLiteral("%s: %s"), {QStringLiteral("Code"), CountedTextToVisible(view ? view->text : nullptr, false)});

    const double x = trad ? trad->x_dimension : 0.0;
    QString xText;
    // A non-positive X dimension leaves xText empty, so the Code Type line ends at its full stop.
    // In imperial units microns over 25400 give inches, printed with three significant digits and
    // an inch mark: 330 prints as 0.013".
    if (x > 0) {
        xText = imperial ? Format(QStringLiteral(" X dim=%.3g"), {x / 25400}) + u'"'
                         : Format(QStringLiteral(" X dim=%f %s"), {x, QStringLiteral("µm")});
        // The percentage after the X dimension appears only where GenSpecApplies and the code is
        // not EAN.
        if (settings.GenSpecApplies(view) && symbology != SYMB_EAN)
            xText += Format(QStringLiteral(" (%.0f%%)"), {x / 10.16});
    }
    // The first caption is used when there is one, the symbology caption otherwise.
    const QString caption = inputs.Captions.isEmpty() ? inputs.SymbologyCaption : inputs.Captions[0];
    lines << Format(QStringLiteral("%s: %s; %d %s.%s"), {QStringLiteral("Code Type"), caption, BarsAndSpaces(store),
                                                        QStringLiteral("bars + spaces"), xText});

    // The printed pass grade is 0.05 above the one PassFailWord compares with, so it rounds up at
    // the second decimal: 1.04 prints as 1.1.
    const double passGrade = settings.PassGradeFor(view);
    const double grade = OverallGrade(view);
    lines << Format(QStringLiteral("%s %s: %s - %s."),
                    {QStringLiteral("Average Grade"), Format(QStringLiteral("(Pass=%3.1f)"), {passGrade + 0.05}),
                     settings.GradeText(1, grade), PassFailWord(passGrade, grade)});

    const double gain = trad ? trad->bar_gain : 0.0;
    const double tolerance = trad ? trad->print_tolerance : 0.0;
    // left(20) cuts the gain-and-tolerance text to 20 characters, so an unusually wide number
    // cannot stretch the line.
    const QString gainText = Format(QStringLiteral("%3.0f%% (+/- %4.1f%%)"), {gain * 100, tolerance * 100}).left(20);
    const QString gainLabel = QStringLiteral("Average Bar Gain"), toleranceLabel = QStringLiteral("tolerance");
    // The extra field depends on the symbology: EAN adds magnification from the X dimension, Code
    // 128, RSS and Code 93 add nothing, and every other symbology adds the wide-to-narrow ratio.
    if (symbology == SYMB_EAN)
        lines << Format(QStringLiteral("%s (%s): %s. %s %3.1f%%."),
                        {gainLabel, toleranceLabel, gainText, QStringLiteral("Magnification"), x / 3.3});
    else if (symbology == SYMB_C128 || symbology == SYMB_RSS || symbology == SYMB_C93)
        lines << Format(QStringLiteral("%s (%s): %s."), {gainLabel, toleranceLabel, gainText});
    else
        lines << Format(QStringLiteral("%s (%s): %s. %s %3.1f."), {gainLabel, toleranceLabel, gainText,
                                                                  QStringLiteral("Wide to narrow ratio"),
                                                                  trad ? static_cast<double>(trad->ratio) : 0.0});
    lines << QString();
    lines << Format(QStringLiteral("%s: %d"), {QStringLiteral("Number of scans"), store ? static_cast<int>(store->count) : 0});

    const TPassFailStrings lists = GetPassFailStrings(store);
    lines << PassFailLine(QStringLiteral("Structure"), lists.DecodeOK, lists.DecodeFail);
    lines << PassFailLine(QStringLiteral("Left Margin"), lists.LeftMarginOK, lists.LeftMarginFail);
    lines << PassFailLine(QStringLiteral("Right Margin"), lists.RightMarginOK, lists.RightMarginFail);

    const TReportProfile p = ReportProfile(store);
    const profile_grades *g = view ? view->grades : nullptr;
    const bool has = p.HasDecodability, graded = g != nullptr;
    // Subtracting 0.005 before the whole-percent print turns rounding into truncation: 0.739
    // becomes 0.734 and prints 73%. Defects adds 0.005 instead and so rounds up: 0.721 prints 73%.
    // Maximum reflectance and threshold have no grade, PCS has a value only when traditional
    // parameters exist, and Decode has only a grade.
    const TMeasureLine measures[] = {
        {"Minimum Reflectance", has, p.Rmin, graded, graded ? g->rmin : 0.0},
        {"Maximum Reflectance", has, p.Rmax, false, 0},
        {"Threshold", has, p.Threshold, false, 0},
        {"Symbol Contrast", has, p.SymbolContrast - 0.005, graded, graded ? g->symbol_contrast : 0.0},
        {"Min. Edge Contrast", has, p.ECmin - 0.005, graded, graded ? g->ecmin : 0.0},
        {"Modulation", has, p.Modulation - 0.005, graded, graded ? g->modulation : 0.0},
        {"Defects", has, p.Defects + 0.005, graded, graded ? g->defects : 0.0},
        {"PCS", trad != nullptr, p.PCS, false, 0},
        {"Decodability", has, p.Decodability - 0.005, graded, graded ? g->decodability : 0.0},
        {"Decode", false, 0, graded, graded ? g->decode : 0.0},
    };
    for (const TMeasureLine &m : measures)
        lines << MeasureLine(m, settings);
    return lines;
}

void TTextReportWriter::Write(const QString &file, bool append, const TReportInputs &inputs,
                              const TVerifierSettings &settings)
{
    // A report is appended only to a file that exists; otherwise it replaces or creates the file
    // and gets the header whatever the page count.
    const bool appending = append && QFileInfo::exists(file);
    // One page count for the reports added to a file, whichever file: a
    // replaced file is a report of its own and leaves it as it is, and
    // adding to another file than the last starts that file's page (with
    // one report a page every report ends its page, whatever the file).
    int onPage = pageCount_;
    QString lastAppended = lastAppended_;
    bool startsPage = onPage == 0;
    bool endsPage = false;
    // With FFInText 3 and reports added to one file, the count goes 1 (header), 2, 3 (form feed,
    // back to 0), then 1 with a header again. With FFInText 1 the file-change branch is skipped,
    // and every report both starts and ends a page.
    if (append && settings.FFInText > 0) {
        const QString name = CanonicalName(file);
        if (name != lastAppended && settings.FFInText != 1) {
            lastAppended = name;
            onPage = 1;
            startsPage = true;
        } else if (++onPage >= settings.FFInText) {
            endsPage = true;
            onPage = 0;
        }
    }

    QStringList lines;
    // The header goes on every replaced or new file and on an appended report that opens a page.
    if (!appending || startsPage)
        lines << QStringLiteral("Qelvar Linear Verifier") << QStringLiteral("Bar Code Verification Report");
    lines << TextReportBody(inputs, settings);
    // The form feed is a line of its own, so it is followed by CR LF like every other line.
    if (endsPage)
        lines << QStringLiteral("\f");
    // A report is read by people, in whatever editor: UTF-8, as every text
    // for people this program writes.
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += (line + kCrLf).toUtf8();

    // The whole report or nothing: a replaced file keeps its old text and
    // an appended one its old length when the disk cannot take the report.
    const qvsave::Result written = appending ? AppendBytes(file, bytes) : SaveBytes(file, bytes);
    // Step::Create is reported as a failure to open the file and any other step as a failure to
    // write; the message goes through StringToWin1252 before it becomes the exception text.
    if (!written)
        throw std::runtime_error(StringToWin1252(Format(written.step == qvsave::Step::Create
                                                            ? QStringLiteral("Cannot open file \"%s\". %s")
                                                            : QStringLiteral("Cannot write file \"%s\". %s"),
                                                        {file, ReasonText(written)}))
                                     .toStdString());
    // The writer's state is committed only here, after a successful save, so a throw above leaves
    // both the count and the last file as they were.
    pageCount_ = onPage;
    lastAppended_ = lastAppended;
}
