/*
 * Turns a processed scan into what Tovrin's windows show: the main display's coloured segments and
 * code picture, the HTML report lines, the deviation chart, the two grids and the reflectance
 * profile. Each function reads the scan's decode records, averages and code type, together with
 * the pharma limits for that type, and none changes the scan. PresentMainDisplay looks the product
 * up itself, while BuildReport takes the product text ready made in its input. Both run the
 * structure check, each with its own message separator.
 */
#include "tovrinrules.h"

#include <algorithm>
#include <cmath>

#include "DateTexts.h"
#include "ReaderBindings.h"
#include "TextFormat.h"
#include "Version.h"

namespace {

const QColor kGreen(Qt::green);
const QColor kRed(Qt::red);
const QColor kYellow(Qt::yellow);

QString F(const char *format, std::initializer_list<FormatArg> args)
{
    return Format(QString::fromLatin1(format), args);
}

// The limit colour, with the button face as "no colour".
QColor Limit(int type, int codeType, double value)
{
    // A value whose limit state is None gets an invalid colour, which the display paints as the
    // button face; any other state takes LimitColour.
    return pharma::LimitStateOf(type, codeType, value) == pharma::LimitState::None
               ? QColor()
               : pharma::LimitColour(type, codeType, value);
}

int BarCount(const pharma::Decode &d)
{
    return static_cast<int>(pharma::BarBits(d).size());
}

}  // namespace

QString ProductText(const TTovrinScan &scan, const TProductList *products)
{
    // Without a list there is no product text at all, not even "Not Found!".
    if (!products)
        return QString();
    // The standard value is tried first. Only when it has no description is the inverse value
    // tried, and that match gets a suffix that PresentMainDisplay later tests for.
    const QString standard = products->LookupDescription(scan.StandardValue());
    if (!standard.isEmpty())
        return standard;
    const QString inverse = products->LookupDescription(scan.InverseValue());
    if (!inverse.isEmpty())
        return inverse + QStringLiteral(" (Inverse Read)");
    return QStringLiteral("Not Found!");
}

TMainDisplay PresentMainDisplay(const TTovrinScan &scan, int shortestCode, const TProductList *products)
{
    TMainDisplay d;
    // A scan below the shortest code leaves the display empty, with Save and Print off.
    if (!scan.HasCode(shortestCode))
        return d;
    d.empty = false;
    d.canSave = true;
    const std::vector<int> bits = pharma::BarBits(scan.decode);
    d.standardValueText = pharma::ValueText(scan.StandardValue());
    d.standardBits.text = pharma::BitString(bits, false);
    d.standardValue.text = d.standardValueText;
    d.inverseBits.text = pharma::BitString(bits, true);
    d.inverseValue.text = pharma::ValueText(scan.InverseValue());

    const pharma::Averages &a = scan.averages;
    const int type = scan.codeType;
    // Bar gain stays blank when the decode read one bar or none.
    if (BarCount(scan.decode) > 1)
        d.barGain.text = F("%.2f", {a.barGain});
    d.barWide = {F("W: %.2f", {a.wide}), Limit(pharma::kWide, type, a.wide)};
    d.barNarrow = {F("N: %.2f", {a.narrow}), Limit(pharma::kNarrow, type, a.narrow)};
    // The ratio needs a nonzero narrow width: wide 0.75 and narrow 0.30 show "2.5:1".
    d.barRatio.text = a.narrow != 0 ? F("%.1f:1", {a.wide / a.narrow}) : QStringLiteral("Ratio: N/A");
    d.space = {F(" %.2f", {a.space}), Limit(pharma::kSpace, type, a.space)};
    d.wideSpace = {F("W: %.2f", {a.wideSpace}), Limit(pharma::kWideSpace, type, a.wideSpace)};
    d.wideSpaceCount.text = F("%d wide", {a.wideSpaceCount});

    // The code at 1 pixel per 100 um; the margins at most their nominal width.
    const pharma::Limits &limits = pharma::LimitsOf(type);
    const auto &records = scan.decode.records;
    // Rounds to the nearest pixel, so 1260 um gives 13 px.
    auto px = [](double um) { return static_cast<int>(std::nearbyint(um / 100.0)); };
    // records[0] is the leading margin, and it counts at most its nominal width. For example, a
    // 3000 um margin with a nominal 2000 starts the first bar at x = 2000 um, which is 20 px.
    double x = std::min(records[0].width, limits.nominal[pharma::kMargin]);
    // Walks the records after the leading margin. The first margin met ends the code, adds at most
    // its nominal width to x and stops the walk.
    for (int i = 1; i <= scan.decode.codeLength; ++i) {
        const pharma::BarRecord &r = records[static_cast<size_t>(i)];
        if (r.type == pharma::kMargin) {
            x += std::min(r.width, limits.nominal[pharma::kMargin]);
            break;
        }
        // The empty slot of a code without its stop draws nothing.
        if ((r.type == pharma::kNarrow || r.type == pharma::kWide) && r.width > 0)
            d.bars.emplace_back(px(x), px(r.width));
        // Spaces draw nothing but still advance x, so the gaps between the rectangles are the
        // spaces.
        x += r.width;
    }
    // blankFrom is where the end margin's drawn width ends. If no margin comes within codeLength,
    // it is where the last record ends.
    d.blankFrom = px(x);

    if (products) {
        d.product.text = ProductText(scan, products);
        // The lookup is repeated to tell a standard match (green) from an inverse match (yellow,
        // found by its suffix) and from Not Found (red).
        const bool standard = !products->LookupDescription(scan.StandardValue()).isEmpty();
        d.product.colour = standard                                                     ? kGreen
                           : d.product.text.endsWith(QStringLiteral(" (Inverse Read)")) ? kYellow
                                                                                        : kRed;
    }
    QString messages;
    // The failure messages are shown in red. This call passes an empty separator, where the report
    // passes "<br>".
    if (pharma::StructureCheck(scan.decode, a, shortestCode, messages, QString()))
        d.structure = {QStringLiteral("OK"), kGreen};
    else
        d.structure = {messages, kRed};
    return d;
}

// Types 0 to 3 take ReaderTypeName; any other value, negative ones included, reads Unknown.
QString ReportReaderTypeName(int type)
{
    // The report says "Unknown" where the reader texts say "not detected".
    return type >= 0 && type <= 3 ? ReaderTypeName(type) : QStringLiteral("Unknown");
}

QStringList BuildReport(const TReportInput &input)
{
    // input.scan is dereferenced without a check, so the caller must set it.
    const TTovrinScan &scan = *input.scan;
    const pharma::Averages &a = scan.averages;
    const reader_record &r = scan.reader;
    const std::vector<int> bits = pharma::BarBits(scan.decode);
    // Only the texts from the operator and from files go through esc; numbers, fixed texts and bit
    // strings go in as they are.
    auto esc = [](const QString &text) { return text.toHtmlEscaped(); };
    const QString tableHead = QStringLiteral("<table border=\"1\" width=\"100%\" cellspacing=\"0\">");
    QStringList out;
    out << QStringLiteral("<html>") << QStringLiteral("<head></head>") << QStringLiteral("<body>")
        << QStringLiteral(
               "<center><big><b>Qelvar Binary Pharmaceutical Code Verification Report</b></big></center><br>")
        << tableHead;
    out << F("<tr><td colspan=\"2\"><center><big>%s</big></center></td></tr>",
             {pharma::ValueText(scan.StandardValue())})
        << QStringLiteral("<tr>") << QStringLiteral("<td><table width=\"100%\">");
    out << F("<tr><td width=\"50%%\">Date<td>%s", {esc(DateText(scan.when.date()))})
        << F("<tr><td>Time<td>%s", {esc(TimeText(scan.when.time()))})
        << F("<tr><td>Software Version<td>%s", {esc(scan.version)}) << QStringLiteral("<tr><td>&nbsp;")
        << QStringLiteral("</table>");
    // Wavelength 0 and 65535 have names; any other value is printed as a number.
    const QString wavelength = r.Wavelength == 0       ? QStringLiteral("White light")
                               : r.Wavelength == 65535 ? QStringLiteral("Transmitted Light")
                                                       : QString::number(r.Wavelength);
    out << QStringLiteral("<td><table width=\"100%\">")
        << F("<tr><td width=\"50%%\">Serial Number<td>%.04X", {static_cast<int>(r.SerialNumber)})
        << F("<tr><td>Aperture   <td>%d", {static_cast<int>(r.Resolution)})
        << F("<tr><td>Wavelength <td>%s", {wavelength})
        << F("<tr><td>Reader Type<td>%s", {ReportReaderTypeName(r.ReaderType)}) << QStringLiteral("</table>")
        << QStringLiteral("</table>") << QStringLiteral("<p>") << tableHead;
    out << F("<tr><td width=\"25%%\"><strong>Standard Read</strong><td colspan=\"2\"><center>%s<td><center>%s</tr>",
             {pharma::BitString(bits, false), pharma::ValueText(scan.StandardValue())})
        << F("<tr><td><strong>Inverse Read</strong><td colspan=\"2\"><center>%s<td><center>%s</tr>",
             {pharma::BitString(bits, true), pharma::ValueText(scan.InverseValue())});
    out << F("<tr><td><strong>Average Bar Gain</strong><td colspan=\"2\"><center>%.2f<td>&nbsp;</tr>", {a.barGain});
    // Without a positive narrow average, the narrow and ratio cells read n/a instead of dividing
    // by it.
    if (a.narrow > 0)
        out << F(
            "<tr><td><strong>Average Bar</strong><td><center>W: %.2f<td><center>N: %.2f<td><center>Ratio: %.1f:1</tr>",
            {a.wide, a.narrow, a.wide / a.narrow});
    else
        out << F("<tr><td><strong>Average Bar</strong><td><center>W: %.2f<td><center>N: n/a<td><center>Ratio: n/a</tr>",
                 {a.wide});
    out << F("<tr><td><strong>Average Space</strong><td><center>%.2f<td><center>W: %.2f<td><center>%d wide spaces</tr>",
             {a.space, a.wideSpace, a.wideSpaceCount});
    static const char *const nominalNames[] = {"Nominal (Standard)", "Nominal (Minicode)", "Nominal (Box code)",
                                               "Nominal (Microcode)"};
    // The clamp keeps the index for nominalNames and the limits within 0 to kCodeTypeCount - 1, so
    // an out-of-range codeType uses the nearest end type.
    const int type = std::clamp(scan.codeType, 0, pharma::kCodeTypeCount - 1);
    const pharma::Limits &limits = pharma::LimitsOf(type);
    // Each nominal width is truncated to an int in the report.
    auto nominal = [&limits](int t) {
        return F("%s: %d", {pharma::ElementTypeName(t), static_cast<int>(limits.nominal[static_cast<size_t>(t)])});
    };
    const QString inner =
        F("<table width=\"100%%\"><tr><td><center>%s<td><center>%s</tr><tr><td><center>%s<td><center>%s</tr></table>",
          {nominal(pharma::kWide), nominal(pharma::kNarrow), nominal(pharma::kSpace), nominal(pharma::kWideSpace)});
    out << F("<tr><td><strong>%s</strong><td colspan=\"3\">%s</tr>", {nominalNames[type], inner});
    out << F("<tr><td><strong>Product Lookup</strong><td colspan=\"3\">%s</tr>", {esc(input.productText)});
    // The reference row appears only when the scan has a reference.
    if (!scan.reference.isEmpty())
        out << F("<tr><td><strong>Reference</strong><td colspan=\"3\">%s</tr>", {esc(scan.reference)});
    QString messages;
    const bool passed = pharma::StructureCheck(scan.decode, a, input.shortestCode, messages, QStringLiteral("<br>"));
    out << F("<tr><td><strong>Structure</strong><td colspan=\"3\">%s</tr>", {passed ? QStringLiteral("OK") : messages});
    out << QStringLiteral("</table>") << QStringLiteral("<p>") << QStringLiteral("<small>")
        << QStringLiteral("<table border=\"1\" cellspacing=\"0\">")
        << QStringLiteral("<thead><tr><th>Bar Type<th>Size<th>Nominal<th>Deviation<th>Reflectance</tr>");
    // Every record from 0 to codeLength inclusive gets a row, the leading margin included. A width
    // of 310.5 with nominal 300 shows a deviation of 10.50.
    for (int i = 0; i <= scan.decode.codeLength; ++i) {
        const pharma::BarRecord &b = scan.decode.records[static_cast<size_t>(i)];
        out << F("<tr><td>%s<td>%8.2f<td>%4.0f<td>%8.2f<td>%5.2f%%</tr>",
                 {pharma::ElementTypeName(b.type), b.width, b.nominal, b.width - b.nominal, b.reflectance});
    }
    out << QStringLiteral("</table>") << QStringLiteral("</small>") << QStringLiteral("<p>");
    // The footer uses OwnVersionText and the current time as the print time, not the scan's
    // version or time.
    out << QStringLiteral("<small>Qelvar Binary Pharmaceutical Code Verifier ") + esc(OwnVersionText(4))
               + QStringLiteral("<br>")
        << QStringLiteral("Printed %1</small>").arg(esc(DateTimeText(QDateTime::currentDateTime())))
        << QStringLiteral("</body>") << QStringLiteral("</html>");
    return out;
}

std::vector<TDeviationBar> DeviationBars(const TTovrinScan &scan)
{
    std::vector<TDeviationBar> out;
    const pharma::Limits &limits = pharma::LimitsOf(scan.codeType);
    // Stops at codeLength or at the end of the records, whichever comes first.
    for (int i = 0; i <= scan.decode.codeLength && static_cast<size_t>(i) < scan.decode.records.size(); ++i) {
        const pharma::BarRecord &b = scan.decode.records[static_cast<size_t>(i)];
        // Yellow remains for any element type that none of the branches below names.
        TDeviationBar bar{pharma::ElementTypeName(b.type), b.width - b.nominal, QColor(Qt::yellow)};
        // The clamp keeps the limit index in range for any stored type; a type above the last uses
        // the last type's limits.
        const size_t t = static_cast<size_t>(std::clamp(b.type, 0, pharma::kElementTypeCount - 1));
        const bool within = b.width >= limits.minimum[t] && b.width <= limits.maximum[t];
        // Bars take dark green or maroon and spaces bright lime or red, so the chart tells bars
        // from spaces even when both pass.
        if (b.type == pharma::kNarrow || b.type == pharma::kWide) {
            bar.colour = within ? QColor(0, 0x80, 0) : QColor(0x80, 0, 0);  // green, maroon
        } else if (b.type == pharma::kSpace || b.type == pharma::kWideSpace) {
            bar.colour = within ? QColor(0, 0xFF, 0) : QColor(Qt::red);  // lime
        } else if (b.type == pharma::kMargin) {
            bar.colour = QColor(Qt::white);
            // A margin shows only a shortfall. One wider than nominal plots as 0, while a narrower
            // one keeps its negative deviation.
            bar.value = std::min(bar.value, 0.0);
        }
        out.push_back(bar);
    }
    return out;
}

std::vector<QStringList> BarGridRows(const TTovrinScan &scan)
{
    std::vector<QStringList> rows;
    rows.push_back({QStringLiteral("Bar Type"), QStringLiteral("Size"), QStringLiteral("Nominal"),
                    QStringLiteral("Deviation"), QStringLiteral("Reflectance")});
    for (int i = 0; i <= scan.decode.codeLength && static_cast<size_t>(i) < scan.decode.records.size(); ++i) {
        const pharma::BarRecord &b = scan.decode.records[static_cast<size_t>(i)];
        // The cells use the same widths and precisions as the report's bar table.
        rows.push_back({pharma::ElementTypeName(b.type), F("%8.2f", {b.width}), F("%4.0f", {b.nominal}),
                        F("%8.2f", {b.width - b.nominal}), F("%5.2f%%", {b.reflectance})});
    }
    return rows;
}

std::vector<QStringList> NominalGridRows(int codeType)
{
    const pharma::Limits &l = pharma::LimitsOf(codeType);
    std::vector<QStringList> rows;
    rows.push_back({QString(), QStringLiteral("Min."), QStringLiteral("Nom."), QStringLiteral("Max.")});
    // One row per element type, in type order, after the header row.
    for (int t = 0; t < pharma::kElementTypeCount; ++t) {
        const size_t i = static_cast<size_t>(t);
        rows.push_back({pharma::ElementTypeName(t), QString::number(l.minimum[i]), QString::number(l.nominal[i]),
                        QString::number(l.maximum[i])});
    }
    return rows;
}

std::vector<double> ReflectanceProfile(const TTovrinScan &scan)
{
    std::vector<double> out;
    out.reserve(static_cast<size_t>(scan.sampleCount));
    // One value per sample up to sampleCount, each computed with the scan's reader record.
    for (int i = 0; i < scan.sampleCount; ++i)
        out.push_back(pharma::SampleReflectance(scan.samples[static_cast<size_t>(i)], scan.reader));
    return out;
}
