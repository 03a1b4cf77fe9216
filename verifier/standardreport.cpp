/*
 * Draws the standard verification report on one page: a centred header, a banded summary box, a
 * pass and fail box, a profile grades box, and four footer lines at the page bottom.
 * ReportGeometry derives every position from one width and a unit of 1/32 of it, and TReportCanvas
 * places texts by their tops. A TBoxContext carries the canvas, geometry, inputs, settings and two
 * values shared between steps: how many units band 2 gives up, and the body line height, which the
 * summary box sets and PrintStandardReport resets from the pass heading before the lower boxes use
 * it. When no plug-in result is printable, band 2 is dropped and everything beneath it moves up.
 */
#include "standardreport.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <array>
#include <cmath>

#include "ReaderBindings.h"
#include "ScanUtils.h"
#include "TextFormat.h"
#include "Version.h"
#include "scanroad.h"
#include "scansession.h"
#include "settings.h"
#include "verifierservices.h"

namespace {

// Decides whether the page is more than √2 times as tall as it is wide.
constexpr double kSqrt2 = 1.4142135623730950488;
// Band edges in units from the summary box's top: band b spans kRows[b] to kRows[b + 1], so the
// bands are 3 (title), 5, 8, 2, 3 and 5 units, 26 in all.
constexpr std::array<int, 7> kRows = {0, 3, 8, 16, 18, 21, 26};

// Draws texts with their tops at the given y, as the report's positions
// are given, in "Times New Roman" sized by the character cell height.
class TReportCanvas {
public:
    explicit TReportCanvas(QPainter &painter) : p_(painter) {}

    void SetFont(int cellHeight, bool bold)
    {
        QFont font(QStringLiteral("Times New Roman"));
        font.setStyleHint(QFont::Serif);
        font.setBold(bold);
        // The pixel size is set first only so the font can be measured.
        font.setPixelSize(std::max(1, cellHeight));
        // The cell is the font's whole line height: shrink the em to fit.
        const int measured = QFontMetrics(font, p_.device()).height();
        if (measured > 0)
            font.setPixelSize(std::max(1, cellHeight * cellHeight / measured));
        p_.setFont(font);
    }
    int Width(const QString &text) const { return QFontMetrics(p_.font(), p_.device()).horizontalAdvance(text); }
    int Height(const QString &text) const
    {
        // Every text of one font takes the same line height, whatever its characters.
        Q_UNUSED(text);
        return QFontMetrics(p_.font(), p_.device()).height();
    }
    void Text(int x, int y, const QString &text)
    {
        // The ascent turns the given top into the baseline drawText expects.
        p_.drawText(x, y + QFontMetrics(p_.font(), p_.device()).ascent(), text);
    }
    void Pen(int width)
    {
        QPen pen(Qt::black);
        pen.setWidth(width);
        p_.setPen(pen);
    }
    void Line(int x1, int y1, int x2, int y2) { p_.drawLine(x1, y1, x2, y2); }
    void Box(int left, int top, int width, int height)
    {
        // Outlines are three pixels wide; the pen is put back to one pixel for the rules drawn
        // after.
        Pen(3);
        const QPoint corners[] = {{left, top}, {left, top + height}, {left + width, top + height}, {left + width, top}};
        p_.drawPolygon(corners, 4);
        Pen(1);
    }

private:
    QPainter &p_;
};

// Cuts characters from the end until the text and "..." fit.
QString FitText(const TReportCanvas &canvas, const QString &text, int room)
{
    // If even "..." alone does not fit, the loop empties the text and "..." is returned anyway.
    if (canvas.Width(text) <= room)
        return text;
    QString cut = text;
    while (!cut.isEmpty() && canvas.Width(cut + QStringLiteral("...")) > room)
        cut.chop(1);
    return cut + QStringLiteral("...");
}

// The plug-in results band 2 prints: entries with a name and a value.
QList<qsizetype> PrintedResults(const TReportInputs &inputs)
{
    QList<qsizetype> shown;
    // Starts at index 1, so entry 0 is never printed.
    for (qsizetype i = 1; i < inputs.Items.size(); ++i)
        if (!inputs.Items[i].Name.isEmpty() && !VisibleText(inputs.Items[i].Output, false).isEmpty())
            shown << i;
    return shown;
}

// Band 2 is the plug-in results' room. A code that no plug-in read would
// leave it as an empty box under the reader's details on every report, so
// it is left out then and the bands below move up by its height.
int LeftOutUnits(const TReportInputs &inputs)
{
    // Band 2 spans 16 - 8 = 8 units.
    return PrintedResults(inputs).isEmpty() ? kRows[3] - kRows[2] : 0;
}

struct TBoxContext {
    TReportCanvas &canvas;
    const TReportGeometry &g;
    const TReportInputs &inputs;
    const TVerifierSettings &settings;
    int titleHeight, bodyHeight;
    int lineHeight = 0;
    // Subtracted from the rows of bands 3 and below.
    int leftOut = 0;  // line units of band 2 left out
};

void PrintSummaryBox(TBoxContext &c, int top)
{
    TReportCanvas &canvas = c.canvas;
    const TReportGeometry &g = c.g;
    const int W = g.Width, T = g.Indent, U = g.Unit;
    const polyscan *store = c.inputs.Store;
    const scan_analysis *view = AverageView(store);
    const reader_record *reader = store ? store->reader : nullptr;
    const traditional_params *trad = view ? view->traditional : nullptr;
    const bool imperial = c.settings.UnitsSystem(c.inputs.Locale) == 1;
    const int symbology = ViewSymbology(view);

    // The code's text is centred across the width and within the 3-unit title band 0.
    canvas.SetFont(c.titleHeight, true);
    const QString code = CountedTextToVisible(view ? view->text : nullptr, false);
    canvas.Text(T + (W - canvas.Width(code)) / 2, top + (3 * U - canvas.Height(code)) / 2, code);

    canvas.SetFont(c.bodyHeight, false);
    const int H = canvas.Height(QStringLiteral("0123456789"));
    c.lineHeight = H;
    // Rows of bands 3 to 5 move up by the units band 2 gave up.
    auto row = [&](int band, int line) { return top + ReportRowY(band, line, U, H) - (band >= 3 ? c.leftOut * U : 0); };
    auto label = [&](int x, int y, const QString &text) { canvas.Text(x, y, text + u':'); };

    // Band 1, left: when and with which software.
    const QStringList version = NoteVersionLines(store);
    label(T, row(1, 1), QStringLiteral("Date"));
    canvas.Text(T + W / 4, row(1, 1), StoreDateText(store, c.inputs.Locale));
    label(T, row(1, 2), QStringLiteral("Time"));
    canvas.Text(T + W / 4, row(1, 2), StoreTimeText(store, c.inputs.Locale));
    label(T, row(1, 3), QStringLiteral("Software Version"));
    // Values stop short of the middle rule (a long note would cross it).
    const int leftRoom = g.Left + W / 2 - U / 4 - (T + W / 4);
    canvas.Text(T + W / 4, row(1, 3), FitText(canvas, version[0], leftRoom));
    canvas.Text(T + W / 4, row(1, 4), FitText(canvas, version[1], leftRoom));

    // Band 1, right: the reader.
    const int rx = T + W / 2, rv = T + (W / 4) * 3;
    const int serial = reader ? reader->SerialNumber : 0;
    const int readerType = reader ? reader->ReaderType : 0;
    label(rx, row(1, 1), QStringLiteral("Serial number"));
    // Reader type 2 shows the serial alone; other types add their type's name.
    canvas.Text(rv, row(1, 1), readerType == 2 ? Format(QStringLiteral("%.4X"), {serial})
                                               : Format(QStringLiteral("%4X (%s)"), {serial, ReaderTypeName(readerType)}));
    const int aperture = view ? view->aperture : 0;
    const int wavelength = reader ? reader->Wavelength : 0;
    label(rx, row(1, 2), QStringLiteral("Aperture"));
    // Apertures are held in micrometres: 25400 of them make an inch.
    canvas.Text(rv, row(1, 2), imperial ? Format(QStringLiteral("%.3f"), {aperture / 25400.0}) + u'"'
                                        : Format(QStringLiteral("%d %s"), {aperture, QStringLiteral("µm")}));
    // A wavelength is a colour of light, named in nanometres in any units.
    label(rx, row(1, 3), QStringLiteral("Wavelength"));
    canvas.Text(rv, row(1, 3), Format(QStringLiteral("%d %s"), {wavelength, QStringLiteral("nm.")}));
    canvas.Text(rx, row(1, 4), QStringLiteral("Last Calibrated:"));
    if (reader && reader->lastcal > 0)
        canvas.Text(rv, row(1, 4), c.inputs.Locale.toString(UnixTimeToDateTime(reader->lastcal).date(), QLocale::ShortFormat));

    // Band 2: plug-in results, as many as the band holds; the rest are
    // counted on its last line instead of running into band 3.
    const QList<qsizetype> shown = PrintedResults(c.inputs);
    // Half a unit below band 2's top rule at 8 units; room counts the whole lines before its
    // bottom at 16.
    const int firstLine = top + 8 * U + U / 2;
    // When band 2 is left out, shown is empty, so these positions, which ignore leftOut, draw
    // nothing.
    const int room = H > 0 ? (top + 16 * U - firstLine) / H : 0;
    // Five eighths of the width less a unit, counted from the value column,
    // would run past the box's right edge: the value stops inside the box.
    const int markX = T + (W / 8) * 3 - U, valueX = T + (W / 8) * 3;
    // E.g. W = 640, U = 20: valueX = 366 and the box's edge less half a unit is at 736, so the
    // room is min(380, 370) = 370.
    const int valueRoom = std::min((W / 8) * 5 - U, g.Left + W - U / 2 - valueX);
    for (qsizetype n = 0; n < shown.size() && n < room; ++n) {
        const int y = firstLine + static_cast<int>(n) * H;
        // E.g. room 10 and 12 results: nine are printed and the tenth line reads "... 3 more".
        if (n == room - 1 && shown.size() > room) {
            canvas.Text(T, y, Format(QStringLiteral("... %d more"), {static_cast<int>(shown.size() - n)}));
            break;
        }
        const TPluginResultItem &item = c.inputs.Items[shown[n]];
        canvas.Text(T, y, ResultCaption(c.inputs, shown[n]) + u':');
        // An unchecked item (CheckState 0) is marked with an X a unit before its value.
        if (item.CheckState() == 0)
            canvas.Text(markX, y, QStringLiteral("X"));
        canvas.Text(valueX, y, FitText(canvas, VisibleText(item.Output, false), valueRoom));
    }

    // Band 3.
    label(T, row(3, 1), QStringLiteral("Number of scans"));
    canvas.Text(T + W / 2, row(3, 1), Format(QStringLiteral("%d"), {store ? static_cast<int>(store->count) : 0}));

    // Band 4: the code type and its size.
    label(T, row(4, 1), QStringLiteral("Code Type"));
    canvas.Text(T + W / 4, row(4, 1), c.inputs.SymbologyCaption);
    const double x = trad ? trad->x_dimension : 0.0;
    QString xText;
    if (x > 0) {
        xText = imperial ? Format(QStringLiteral("X dim=%.3g"), {x / 25400}) + u'"'
                         : Format(QStringLiteral("X dim=%.0f %s"), {x, QStringLiteral("µm")});
        if (c.settings.GenSpecApplies(view) && symbology != SYMB_EAN)
            xText += Format(QStringLiteral(" (%.0f%%)"), {x / 10.16});
    }
    canvas.Text(T + W / 4, row(4, 2),
                Format(QStringLiteral("%d %s. %s"), {BarsAndSpaces(store), QStringLiteral("bars + spaces"), xText}));

    // Band 5: the grade and the traditional measures.
    const double passGrade = c.settings.PassGradeFor(view);
    const double grade = OverallGrade(view);
    canvas.SetFont(c.bodyHeight, true);
    canvas.Text(T, row(5, 1), QStringLiteral("Average Grade") + u' ' +
                                  Format(QStringLiteral("(Pass=%3.1f)"), {passGrade + 0.05}) + u':');
    canvas.Text(T + W / 2, row(5, 1),
                Format(QStringLiteral("%s - %s (%3.1f/%.2d/%.3d)"),
                       {ReportGradeText(c.settings, grade), PassFailWord(passGrade, grade), grade, aperture / 25,
                        wavelength}));
    canvas.Text(T, row(5, 2), Format(QStringLiteral("%s (%s):"), {QStringLiteral("Average Bar Gain"), QStringLiteral("tolerance")}));
    canvas.Text(T + W / 2, row(5, 2),
                Format(QStringLiteral("%0.0f%% (%s %4.1f%%)"),
                       {trad ? trad->bar_gain * 100.0 : 0.0, QStringLiteral("±"), trad ? trad->print_tolerance * 100.0 : 0.0}));
    canvas.SetFont(c.bodyHeight, false);
    if (symbology == SYMB_EAN) {
        label(T, row(5, 3), QStringLiteral("Magnification"));
        // E.g. x = 330 µm prints 100%.
        canvas.Text(T + W / 2, row(5, 3), Format(QStringLiteral("%.0f%%"), {x / 3.3}));
    } else if (symbology == SYMB_C39 || symbology == SYMB_ITF || symbology == SYMB_CBAR || symbology == SYMB_MSI) {
        label(T, row(5, 3), QStringLiteral("Wide to narrow ratio "));
        canvas.Text(T + W / 2, row(5, 3), Format(QStringLiteral("%3.1f:1"), {trad ? static_cast<double>(trad->ratio) : 0.0}));
    }
    label(T, row(5, 4), c.inputs.CheckCaption);
    canvas.Text(T + W / 2, row(5, 4), c.inputs.CheckText);
}

void PrintPassFailBox(TBoxContext &c, int top)
{
    const TReportGeometry &g = c.g;
    const int H = c.lineHeight, U = g.Unit;
    const TPassFailStrings lists = GetPassFailStrings(c.inputs.Store);
    const QString labels[] = {QStringLiteral("Structure"), QStringLiteral("Left quiet zone"), QStringLiteral("Right quiet zone")};
    const QString pass[] = {lists.DecodeOK, lists.LeftMarginOK, lists.RightMarginOK};
    const QString fail[] = {lists.DecodeFail, lists.LeftMarginFail, lists.RightMarginFail};
    // Three lines centred in the 4 units below the 2-unit heading row; lineHeight must already be
    // set.
    const int first = top + 2 * U + (4 * U - 3 * H) / 2;
    // A cell two columns wide, less a quarter unit each side.
    const int room = 2 * g.Column - U / 2;
    for (int i = 0; i < 3; ++i) {
        const int y = first + i * H;
        c.canvas.Text(g.Indent, y, labels[i]);
        c.canvas.Text(g.Left + 2 * g.Column + U / 4, y, FitText(c.canvas, pass[i], room));
        c.canvas.Text(g.Left + 4 * g.Column + U / 4, y, FitText(c.canvas, fail[i], room));
    }
}

void PrintProfileGradesBox(TBoxContext &c, int top)
{
    TReportCanvas &canvas = c.canvas;
    const TReportGeometry &g = c.g;
    const int W = g.Width, L = g.Left, C = g.Column, U = g.Unit, H = c.lineHeight;
    const scan_analysis *view = AverageView(c.inputs.Store);
    const profile_grades *grades = view ? view->grades : nullptr;
    const TReportProfile p = ReportProfile(c.inputs.Store);

    // The headings are centred in the 2-unit heading row, over the 2-column cells that start at
    // the box's thirds.
    const int y0 = top + (2 * U - H) / 2;
    const QString percentHeading = QStringLiteral("Percentage Values"), gradeHeading = QStringLiteral("Average Grades");
    canvas.Text(L + W / 3 + (2 * C - canvas.Width(percentHeading)) / 2, y0, percentHeading);
    canvas.Text(L + (W / 3) * 2 + (2 * C - canvas.Width(gradeHeading)) / 2, y0, gradeHeading);

    struct TRow {
        const char *label;
        bool hasPercent;
        // The offset is added in percentage points: -0.5 makes the whole-number print round down
        // (42.7% prints 42) and +0.5 round up (12.3% prints 13).
        double value, offset;
        bool hasGrade;
        double grade;
    };
    // With no grades only the percentages are printed.
    const bool g_ = grades != nullptr;
    const TRow rows[] = {
        {"Minimum Reflectance", true, p.Rmin, 0, g_, g_ ? grades->rmin : 0.0},
        {"Maximum Reflectance", true, p.Rmax, 0, false, 0},
        {"Threshold", true, p.Threshold, 0, false, 0},
        {"Symbol Contrast", true, p.SymbolContrast, -0.5, g_, g_ ? grades->symbol_contrast : 0.0},
        {"Min. Edge Contrast", true, p.ECmin, -0.5, g_, g_ ? grades->ecmin : 0.0},
        {"Modulation", true, p.Modulation, -0.5, g_, g_ ? grades->modulation : 0.0},
        {"Defects", true, p.Defects, 0.5, g_, g_ ? grades->defects : 0.0},
        {"Decodability", true, p.Decodability, -0.5, g_, g_ ? grades->decodability : 0.0},
        {"Decode", false, 0, 0, g_, g_ ? grades->decode : 0.0},
    };
    // Each column is centred on the width of a sample, "000%" or the text of grade 0, so all its
    // values start at one x.
    const int percentX = L + W / 3 + (2 * C - canvas.Width(QStringLiteral("000%"))) / 2;
    const int gradeX = L + (W / 3) * 2 + (2 * C - canvas.Width(ReportGradeText(c.settings, 0))) / 2;
    // The first row lies 2 units below the headings; the nine rows end by 10 units, inside the
    // 12-unit box.
    int k = 2;
    for (const TRow &r : rows) {
        const int y = y0 + k++ * U;
        canvas.Text(g.Indent, y, QString::fromLatin1(r.label));
        if (r.hasPercent)
            canvas.Text(percentX, y, ReportPercentText(r.value, r.offset));
        if (r.hasGrade)
            canvas.Text(gradeX, y, ReportGradeText(c.settings, r.grade));
    }
}

} // namespace

TReportGeometry ReportGeometry(QSize page)
{
    TReportGeometry g;
    g.Width = page.width() * 3 / 4;
    // A page squatter than √2 gets a narrower width, so the whole report keeps to the page: the
    // boxes end about W/6 + 50 units (about 1.73 W) below its top, while the footer starts 4 units
    // above the bottom of a page at least 1.88 W tall.
    if (page.width() * kSqrt2 > page.height())
        g.Width = static_cast<int>(std::trunc(page.height() / kSqrt2 * 3)) / 4;
    g.Left = g.Width / 6;
    g.Column = g.Width / 6;
    g.Unit = g.Width / 32;
    g.Indent = g.Width / 6 + g.Width / 32;
    g.Top = g.Width / 6;
    return g;
}

int ReportRowY(int band, int line, int unit, int lineHeight)
{
    const int n = kRows[band + 1] - kRows[band];
    // Centres n - 1 lines in the band's n units, one line fewer than its units: with unit 20 and
    // line height 15, band 1's lines start 80, 95, 110 and 125 below the box top.
    return unit * kRows[band] + (unit * n - lineHeight * (n - 1)) / 2 + lineHeight * (line - 1);
}

QString ReportPercentText(double fraction, double offset)
{
    return Format(QStringLiteral("%3.0f%%"), {fraction * 100 + offset});
}

QString ReportGradeText(const TVerifierSettings &settings, double grade)
{
    // Grades are printed as the settings render them.
    return settings.GradeText(1, grade);
}

void PrintStandardReport(QPainter &painter, QSize page, const TReportInputs &inputs, const TVerifierSettings &settings)
{
    const TReportGeometry g = ReportGeometry(page);
    const int W = g.Width, L = g.Left, U = g.Unit;
    TReportCanvas canvas(painter);
    // Smaller font gives titles one unit and body two thirds of one; otherwise one and a half and
    // one unit.
    const int titleHeight = settings.UseSmallerFont ? U : (3 * U) / 2;
    const int bodyHeight = settings.UseSmallerFont ? (2 * U) / 3 : U;
    TBoxContext context{canvas, g, inputs, settings, titleHeight, bodyHeight};
    context.leftOut = LeftOutUnits(inputs);
    const int summaryUnits = kRows.back() - context.leftOut;
    // Saved and restored so the caller's pen and font survive the report.
    painter.save();
    canvas.Pen(1);

    int y = g.Top;
    canvas.SetFont(titleHeight, true);
    canvas.Text(L + (W - canvas.Width(settings.PrintHeader)) / 2, y, settings.PrintHeader);
    y += 2 * U;

    canvas.Box(L, y, W, summaryUnits * U);
    // Draws the rules at kRows[1] to kRows[5], below the title band; band 5's bottom is the box's
    // own edge.
    for (size_t band = 1; band + 1 < kRows.size(); ++band) {
        // With band 2 left out, its two rules are one.
        if (band == 3 && context.leftOut > 0)
            continue;
        const int row = kRows[band] - (band >= 3 ? context.leftOut : 0);
        canvas.Line(L, y + row * U, L + W, y + row * U);
    }
    // The middle rule divides only band 1, from 3 to 8 units.
    canvas.Line(L + W / 2, y + 3 * U, L + W / 2, y + 8 * U);
    PrintSummaryBox(context, y);

    y += summaryUnits * U + 2 * U;
    canvas.Box(L, y, W, 6 * U);
    canvas.Line(L, y + 2 * U, L + W, y + 2 * U);
    canvas.Line(L + 2 * g.Column, y, L + 2 * g.Column, y + 6 * U);
    canvas.Line(L + 4 * g.Column, y, L + 4 * g.Column, y + 6 * U);
    canvas.SetFont(bodyHeight, false);
    const QString passHeading = QStringLiteral("Pass Scans"), failHeading = QStringLiteral("Fail Scans");
    // The line height the two lower boxes use, taken from the body font.
    context.lineHeight = canvas.Height(passHeading);
    const int headingY = y + (2 * U - context.lineHeight) / 2;
    canvas.Text(L + 2 * g.Column + (2 * g.Column - canvas.Width(passHeading)) / 2, headingY, passHeading);
    canvas.Text(L + 4 * g.Column + (2 * g.Column - canvas.Width(failHeading)) / 2, headingY, failHeading);
    PrintPassFailBox(context, y);

    y += 6 * U + 2 * U;
    canvas.Box(L, y, W, 12 * U);
    canvas.Line(L, y + 2 * U, L + W, y + 2 * U);
    canvas.Line(L + W / 3, y, L + W / 3, y + 12 * U);
    canvas.Line(L + (W / 3) * 2, y, L + (W / 3) * 2, y + 12 * U);
    PrintProfileGradesBox(context, y);

    const polyscan *store = inputs.Store;
    const unsigned flags = store ? store->flags : 0;
    // Four footer lines in half-unit type, their tops 3, 2, 1 and 0 units above one unit from the
    // page's bottom.
    const int B = page.height() - U;
    canvas.SetFont(U / 2, false);
    canvas.Text(L, B - 3 * U, QStringLiteral("Print Quality Standard") + QStringLiteral(": ") + QualityStandardText(flags));
    canvas.Text(L, B - 2 * U, QStringLiteral("Symbology Specification") + QStringLiteral(": ") +
                                  SymbologyStandardText(ViewSymbology(AverageView(store))) + QStringLiteral(". ") +
                                  QStringLiteral("Verifier Conformance Standard") + QStringLiteral(": ISO/IEC 15426-1"));
    canvas.Text(L, B - U, QStringLiteral("Qelvar Linear Verifier ") + NoteVersionText());
    canvas.Text(L, B, QStringLiteral("Qelvar Verifier suite for Linux - https://www.qelvar.example/"));
    painter.restore();
}

void PrintStandardReportPage(TVerifierServices &services, QPainter &painter, QPrinter &printer)
{
    // The page size is the printer's in device units, so the layout scales to its resolution.
    PrintStandardReport(painter, QSize(printer.width(), printer.height()),
                        ReportInputsFor(tessera_data(), &services.Session().PluginResults(), services.Settings()),
                        services.Settings());
}
