/*
 * Works out the values that reports share with the result views. ReportInputsFor gathers the
 * plug-in items and captions, the summary's symbology caption and the check-character bar once per
 * report. The other functions turn a view's grade, the store's flags and note, and a symbology
 * number into report text. No state is shared: each function reads only its arguments.
 */
#include "reportvalues.h"

#include "ScanUtils.h"
#include "TextFormat.h"
#include "settings.h"

TReportInputs ReportInputsFor(const polyscan *store, const TPluginResults *results, const TVerifierSettings &settings)
{
    TReportInputs inputs;
    inputs.Store = store;
    if (!results)
        return inputs;
    inputs.Items = results->Items();
    for (const QString &caption : results->Captions())
        inputs.Captions << QString(caption).replace(QStringLiteral("&&"), QStringLiteral("&"));
    const scan_slot *reference = ReferenceSlot(store);
    const scan_analysis *view = AverageView(store);
    if (view)
        inputs.SymbologyCaption = SummarySymbologyName(view, reference ? reference->decode : nullptr,
                                                        settings.GenSpecApplies(view));
    // The check bar is only read when the store holds scans; otherwise CheckCaption keeps "Check
    // Character" and CheckText stays empty.
    if (store && store->count > 0) {
        const TCheckBar check = CheckCharacterBar(store, &settings);
        inputs.CheckCaption = check.Label;
        inputs.CheckText = check.Bar.Caption;
    }
    return inputs;
}

QString ResultCaption(const TReportInputs &inputs, qsizetype index)
{
    // A tab caption of that index comes first, then the item's Description, then an empty string
    // past both lists.
    if (index < inputs.Captions.size())
        return inputs.Captions[index];
    return index < inputs.Items.size() ? inputs.Items[index].Description : QString();
}

double OverallGrade(const scan_analysis *view)
{
    return view && view->grades ? view->grades->scan_grade : 0.0;
}

QString PassFailWord(double passGrade, double grade)
{
    // Equal grades pass: pass grade 2.5 with grade 2.5 gives "Pass".
    return passGrade > grade ? QStringLiteral("Fail") : QStringLiteral("Pass");
}

QStringList NoteVersionLines(const polyscan *store)
{
    // The note is read as Latin-1 up to its first NUL or TESSERA_NOTE_SIZE characters.
    const QString note = store && store->note ? QString::fromLatin1(store->note, qstrnlen(store->note, TESSERA_NOTE_SIZE)) : QString();
    const qsizetype semicolon = note.indexOf(u';');
    if (semicolon < 0)
        return {QStringLiteral(" (UI)"), note + QStringLiteral(" (core)")};
    // "1.2; 3.4" gives "1.2 (UI)" and "3.4 (core)"; only the part after the semicolon is trimmed.
    return {note.left(semicolon) + QStringLiteral(" (UI)"), note.mid(semicolon + 1).trimmed() + QStringLiteral(" (core)")};
}

QString QualityStandardText(unsigned flags)
{
    // The cut flag is tested first, so it wins when both flags are set.
    if (flags & POLYSCAN_FRACGRADES_CUT)
        return QStringLiteral("ISO/IEC 15416");
    if (flags & POLYSCAN_FRACGRADES)
        return QStringLiteral("ISO/IEC 15416:2016");
    return QStringLiteral("ISO/IEC 15416:2000, ANSI X3.182 - 1990, EN 1635, DIN 1635, BS 1635");
}

QString SymbologyStandardText(int symbology)
{
    switch (symbology) {
    case SYMB_EAN: return QStringLiteral("ISO/IEC 15420");
    case SYMB_C39: return QStringLiteral("ISO/IEC 16388");
    case SYMB_ITF: return QStringLiteral("ISO/IEC 16390");
    case SYMB_CBAR: return QStringLiteral("EN 798");
    case SYMB_C128: return QStringLiteral("ISO/IEC 15417");
    case SYMB_RSS: return QStringLiteral("ISO/IEC 24724");
    case SYMB_MSI: return QStringLiteral("n/a");
    case SYMB_C93: return QStringLiteral("AIM Europe Code 93 Uniform Symbology Specification");
    case NOSYMB: return QStringLiteral("Unknown symbology");
    default: return Format(QStringLiteral("%s (%d)"), {QStringLiteral("Unknown symbology"), symbology});
    }
}

QString PluginOutput(const QList<TPluginResultItem> &items, const QString &name)
{
    // The search starts at item 1, skipping item 0 (the code), and the first case-insensitive
    // match wins.
    for (qsizetype i = 1; i < items.size(); ++i)
        if (items[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return VisibleText(items[i].Output, false);
    return {};
}
