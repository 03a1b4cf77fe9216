/*
 * Builds one line of a simple CSV report for a scan store. SimpleCsvValues gathers every column's
 * text from view 0, the reference slot, the per-scan counts and the reflectance profile.
 * SimpleCsvLine turns these into cells with SimpleCsvCell and ends the line with CR LF. The column
 * number is the only link between a value, its name in CsvColumnNames, its tag, its quoting and
 * its formula treatment, so these must keep the same order.
 */
#include "SimpleCsv.h"

#include "CommaText.h"
#include "ScanUtils.h"
#include "TextFormat.h"
#include "tallymanutils.h"

#include <iterator>

const scan_analysis *AverageView(const polyscan *store)
{
    // View 0 serves as the average view. A null store or view array gives null, and the readers
    // below then fall back to zeros or empty texts.
    return store && store->views ? &store->views[0] : nullptr;
}

const scan_slot *ReferenceSlot(const polyscan *store)
{
    if (!store)
        return nullptr;
    const scan_slot *slot = ScanSlot(store, store->reference);
    // A reference number outside the slots falls back to slot 0, and to null when the store has no
    // slots.
    return slot ? slot : ScanSlot(store, 0);
}

int BarsAndSpaces(const polyscan *store)
{
    const scan_slot *slot = ReferenceSlot(store);
    // -1 stands for a store with no slot or no measure.
    return slot && slot->measure ? slot->measure->bar_count - 1 : -1;
}

QString StoreDateText(const polyscan *store, const QLocale &locale)
{
    if (!store)
        return {};
    // The store's time stamp is shown as local time in the locale's short format. Date and time
    // are formatted separately, each from the same conversion.
    return locale.toString(UnixTimeToDateTime(store->time).date(), QLocale::ShortFormat);
}

QString StoreTimeText(const polyscan *store, const QLocale &locale)
{
    if (!store)
        return {};
    return locale.toString(UnixTimeToDateTime(store->time).time(), QLocale::ShortFormat);
}

QString CsvSymbologyName(int symbology)
{
    static const char *const names[] = {"EAN/UPC",     "Code 39",     "ITF",     "Codabar", "Code 128",
                                        "GS1 Databar", "MSI Plessey", "Code 93", "PDF417"};
    // The symbology number indexes the table directly, so 0 is "EAN/UPC" and 8 "PDF417". A
    // negative number, or 9 and above, reads "Unknown".
    if (symbology >= 0 && symbology < static_cast<int>(std::size(names)))
        return QString::fromLatin1(names[symbology]);
    return QStringLiteral("Unknown");
}

TReportProfile ReportProfile(const polyscan *store)
{
    TReportProfile profile;
    const scan_analysis *view = AverageView(store);
    if (!view)
        return profile;
    const reader_record *reader = store->reader;
    if (const decode_params *d = view->decodability) {
        // Levels are converted with the reader's calibration by ReflectanceFraction, unlike the
        // contrasts below.
        profile.Rmin = ReflectanceFraction(d->rmin, reader);
        profile.Rmax = ReflectanceFraction(d->rmax, reader);
        profile.Threshold = ReflectanceFraction(d->global_threshold, reader);
        // Contrasts are differences of two levels: the span scales them, the
        // converter's zero level does not shift them.
        const double span = reader ? static_cast<double>(reader->admax) - reader->admin : 0.0;
        // Example: with admin 100 and admax 4100 the span is 4000, so a symbol_contrast of 2000
        // gives 0.5. A reader with no span leaves both contrasts at 0.
        profile.SymbolContrast = span > 0 ? d->symbol_contrast / span : 0.0;
        profile.ECmin = span > 0 ? d->ecmin / span : 0.0;
        profile.Modulation = d->modulation;
        profile.Defects = d->defects;
        profile.Decodability = d->decodability;
        // Tells callers the decodability figures were filled. Without a decodability record they
        // keep a default-constructed profile's values.
        profile.HasDecodability = true;
    }
    if (view->traditional)
        profile.PCS = view->traditional->pcs;
    return profile;
}

namespace {

bool MarginPasses(int state)
{
    // Margin states 0, 3 and 4 pass; every other state fails.
    return state == 0 || state == 3 || state == 4;
}

bool ChecksAgree(const check_result *checks)
{
    // Both check entries 0 and 1 must match read against computed, so the array must hold at least
    // two.
    return checks[0].read == checks[0].computed && checks[1].read == checks[1].computed;
}

int Symbology(const scan_analysis *view)
{
    return view && view->symbology ? *view->symbology : NOSYMB;
}

}  // namespace

TScanCounts CsvScanCounts(const polyscan *store)
{
    TScanCounts counts;
    // Each slot adds one to exactly one side of every pass/fail pair, so each pair sums to
    // store->count. A slot without a decode fails structure and check; one without elements fails
    // both margins.
    for (int i = 0; store && i < store->count; ++i) {
        const scan_slot *slot = ScanSlot(store, i);
        const scan_decode *decode = slot->decode;
        const bool structure = decode && DecodeFlagsAcceptable(decode->errors);
        (structure ? counts.StructurePass : counts.StructureFail)++;
        const bool checks = decode && ChecksAgree(decode->checks);
        (checks ? counts.CheckPass : counts.CheckFail)++;
        const bool left = slot->elements && MarginPasses(slot->elements->margins[0].status);
        (left ? counts.LeftPass : counts.LeftFail)++;
        const bool right = slot->elements && MarginPasses(slot->elements->margins[1].status);
        (right ? counts.RightPass : counts.RightFail)++;
    }
    return counts;
}

const QStringList &CsvColumnNames()
{
    static const QStringList names = {QStringLiteral("Code"),
                                      QStringLiteral("Product"),
                                      QStringLiteral("Job Reference"),
                                      QStringLiteral("Filename"),
                                      QStringLiteral("Date"),
                                      QStringLiteral("Time"),
                                      QStringLiteral("Aperture"),
                                      QStringLiteral("Wavelength"),
                                      QStringLiteral("Number of Scans"),
                                      QStringLiteral("Code Type"),
                                      QStringLiteral("Bars + Spaces"),
                                      QStringLiteral("Average Grade"),
                                      QStringLiteral("Average Gain"),
                                      QStringLiteral("Tolerance"),
                                      QStringLiteral("W:N Ratio/Mag"),
                                      QStringLiteral("Structure Pass"),
                                      QStringLiteral("Structure Fail"),
                                      QStringLiteral("Check Digit Pass"),
                                      QStringLiteral("Check Digit Fail"),
                                      QStringLiteral("Left Margin Pass"),
                                      QStringLiteral("Left Margin Fail"),
                                      QStringLiteral("Right Margin Pass"),
                                      QStringLiteral("Right Margin Fail"),
                                      QStringLiteral("Min Reflectance"),
                                      QStringLiteral("Max Reflectance"),
                                      QStringLiteral("Threshold"),
                                      QStringLiteral("Symbol Contrast"),
                                      QStringLiteral("Minimum Edge Contrast"),
                                      QStringLiteral("Modulation"),
                                      QStringLiteral("Defects"),
                                      QStringLiteral("PCS"),
                                      QStringLiteral("Decodability")};
    return names;
}

QString SimpleCsvTag(int column)
{
    QString tag = QStringLiteral("CSV");
    // Only letters and digits of the name are kept: column 10, "Bars + Spaces", gives
    // "CSVBarsSpaces". A column past the list gives just "CSV".
    for (const QChar c : CsvColumnNames().value(column))
        if (c.isLetterOrNumber())
            tag += c;
    return tag;
}

QStringList SimpleCsvValues(const polyscan *store, const TSimpleCsvInputs &inputs)
{
    const scan_analysis *view = AverageView(store);
    const traditional_params *trad = view ? view->traditional : nullptr;
    const reader_record *reader = store ? store->reader : nullptr;
    const int symbology = Symbology(view);
    const double x = trad ? trad->x_dimension : 0.0;
    const double grade = view && view->grades ? view->grades->scan_grade : 0.0;

    QString ratio;
    // For EAN the W:N column holds x_dimension / 3.3 as a percent, e.g. 33 gives "10.0%". Other
    // symbologies show the ratio, and Code 128 leaves the column empty.
    if (symbology == SYMB_EAN)
        ratio = Format(QStringLiteral("%.1f%%"), {x / 3.3});
    else if (symbology != SYMB_C128)
        ratio = Format(QStringLiteral("%3.1f."), {trad ? static_cast<double>(trad->ratio) : 0.0});
    // A grade above 4 is none a scan can have: its letter is a mark.
    const QString letter = grade > 4 ? QStringLiteral("?") : ANSIGradeLetter(static_cast<float>(grade));

    const TScanCounts counts = CsvScanCounts(store);
    const TReportProfile p = ReportProfile(store);
    // Values follow CsvColumnNames order. Contrasts, modulation and decodability take 0.5 off
    // before "%2.0f" rounds, and defects add 0.5. For example, a modulation of 0.708 prints 70,
    // and defects of 0.123 print 13.
    return {
        CountedTextToVisible(view ? view->text : nullptr, false),
        inputs.Product,
        inputs.JobReference,
        inputs.ScanFile,
        StoreDateText(store, inputs.Locale),
        StoreTimeText(store, inputs.Locale),
        Format(QStringLiteral("%d"), {view ? static_cast<int>(view->aperture) : 0}),
        Format(QStringLiteral("%d"), {reader ? static_cast<int>(reader->Wavelength) : 0}),
        Format(QStringLiteral("%d"), {store ? static_cast<int>(store->count) : 0}),
        CsvSymbologyName(symbology),
        Format(QStringLiteral("%d"), {BarsAndSpaces(store)}),
        inputs.AnsiGrades ? Format(QStringLiteral("%s (%.1f)"), {letter, grade})
                          : Format(QStringLiteral("%.1f"), {grade}),
        Format(QStringLiteral("%3.0f"), {trad ? trad->bar_gain * 100.0 : 0.0}),
        Format(QStringLiteral("%4.1f"), {trad ? trad->print_tolerance * 100.0 : 0.0}),
        ratio,
        QString::number(counts.StructurePass),
        QString::number(counts.StructureFail),
        QString::number(counts.CheckPass),
        QString::number(counts.CheckFail),
        QString::number(counts.LeftPass),
        QString::number(counts.LeftFail),
        QString::number(counts.RightPass),
        QString::number(counts.RightFail),
        Format(QStringLiteral("%2.0f"), {p.Rmin * 100}),
        Format(QStringLiteral("%2.0f"), {p.Rmax * 100}),
        Format(QStringLiteral("%2.0f"), {p.Threshold * 100}),
        Format(QStringLiteral("%2.0f"), {p.SymbolContrast * 100 - 0.5}),
        Format(QStringLiteral("%2.0f"), {p.ECmin * 100 - 0.5}),
        Format(QStringLiteral("%2.0f"), {p.Modulation * 100 - 0.5}),
        Format(QStringLiteral("%2.0f"), {p.Defects * 100 + 0.5}),
        Format(QStringLiteral("%2.0f"), {p.PCS * 100}),
        Format(QStringLiteral("%2.0f"), {p.Decodability * 100 - 0.5}),
    };
}

bool SimpleCsvQuoted(int column)
{
    // Columns 0 to 5 (code, product, job reference, file name, date, time) and 9 (code type) are
    // wrapped in double quotes.
    return (column >= 0 && column <= 5) || column == 9;
}

QString SimpleCsvCell(int column, const QString &value)
{
    // The whole numbers (aperture, wavelength, scan count, bars and spaces,
    // the pass and fail counts) stay as they are; every other cell goes
    // through the formula rule: a decoded text, a plug-in output or a file
    // name is data, and a measure formatted from a real number may read
    // "-nan".
    const bool whole = (column >= 6 && column <= 8) || column == 10 || (column >= 15 && column <= 22);
    // Whole-number columns skip SpreadsheetSafeCell and quoting alike.
    if (whole)
        return value;
    QString cell = SpreadsheetSafeCell(value);
    if (!SimpleCsvQuoted(column))
        return cell;
    // Inside quotes each " is doubled, so a"b becomes "a""b".
    cell.replace(u'"', QStringLiteral("\"\""));
    return u'"' + cell + u'"';
}

QString SimpleCsvLine(const QStringList &values, QChar separator)
{
    QStringList cells;
    for (qsizetype i = 0; i < values.size(); ++i)
        cells << SimpleCsvCell(static_cast<int>(i), values[i]);
    // Cells are numbered by position, so the values must arrive in CsvColumnNames order. The line
    // ends with CR LF whatever the separator.
    return cells.join(separator) + QStringLiteral("\r\n");
}
