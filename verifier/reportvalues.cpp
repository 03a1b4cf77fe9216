#include "reportvalues.h"

#include <QTabBar>

#include "DispBar.h"
#include "ScanUtils.h"
#include "TextFormat.h"
#include "settings.h"

TReportInputs ReportInputsFromSummary(const polyscan *store, const TSummaryForm *summary,
                                      const TVerifierSettings &settings)
{
    TReportInputs inputs;
    inputs.Store = store;
    if (!summary)
        return inputs;
    inputs.Items = summary->PluginResultItems();
    if (summary->TCResults)
        for (int i = 0; i < summary->TCResults->count(); ++i)
            inputs.Captions << summary->TCResults->tabText(i).replace(QStringLiteral("&&"), QStringLiteral("&"));
    const scan_slot *reference = ReferenceSlot(store);
    const scan_analysis *view = AverageView(store);
    if (view)
        inputs.SymbologyCaption = SummarySymbologyName(view, reference ? reference->decode : nullptr,
                                                        settings.GenSpecApplies(view));
    if (summary->SBCheck) {
        inputs.CheckCaption = summary->SBCheck->Caption();
        // The value segment, as the summary view itself reads it.
        inputs.CheckText = TSummaryForm::BarText(summary->SBCheck);
    }
    return inputs;
}

QString ResultCaption(const TReportInputs &inputs, qsizetype index)
{
    if (index < inputs.Captions.size())
        return inputs.Captions[index];
    return index < inputs.Items.size() ? inputs.Items[index].Description : QString();
}

const scan_analysis *AverageView(const polyscan *store)
{
    return store && store->views ? &store->views[0] : nullptr;
}

const scan_slot *ReferenceSlot(const polyscan *store)
{
    if (!store)
        return nullptr;
    const scan_slot *slot = ScanSlot(store, store->reference);
    return slot ? slot : ScanSlot(store, 0);
}

int ViewSymbology(const scan_analysis *view)
{
    return view && view->symbology ? *view->symbology : NOSYMB;
}

double OverallGrade(const scan_analysis *view)
{
    return view && view->grades ? view->grades->scan_grade : 0.0;
}

QString PassFailWord(double passGrade, double grade)
{
    return passGrade > grade ? QStringLiteral("Fail") : QStringLiteral("Pass");
}

int BarsAndSpaces(const polyscan *store)
{
    const scan_slot *slot = ReferenceSlot(store);
    return slot && slot->measure ? slot->measure->bar_count - 1 : -1;
}

QString StoreDateText(const polyscan *store, const QLocale &locale)
{
    if (!store)
        return {};
    return locale.toString(UnixTimeToDateTime(store->time).date(), QLocale::ShortFormat);
}

QString StoreTimeText(const polyscan *store, const QLocale &locale)
{
    if (!store)
        return {};
    return locale.toString(UnixTimeToDateTime(store->time).time(), QLocale::ShortFormat);
}

QStringList NoteVersionLines(const polyscan *store)
{
    const QString note = store && store->note ? QString::fromLatin1(store->note, qstrnlen(store->note, TESSERA_NOTE_SIZE)) : QString();
    const qsizetype semicolon = note.indexOf(u';');
    if (semicolon < 0)
        return {QStringLiteral(" (UI)"), note + QStringLiteral(" (core)")};
    return {note.left(semicolon) + QStringLiteral(" (UI)"), note.mid(semicolon + 1).trimmed() + QStringLiteral(" (core)")};
}

QString QualityStandardText(unsigned flags)
{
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

QString CsvSymbologyName(int symbology)
{
    static const char *const names[] = {"EAN/UPC", "Code 39", "ITF", "Codabar", "Code 128",
                                        "GS1 Databar", "MSI Plessey", "Code 93", "PDF417"};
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
        profile.Rmin = ReflectanceFraction(d->rmin, reader);
        profile.Rmax = ReflectanceFraction(d->rmax, reader);
        profile.Threshold = ReflectanceFraction(d->global_threshold, reader);
        // Contrasts are differences of two levels: the span scales them, the
        // converter's zero level does not shift them.
        const double span = reader ? static_cast<double>(reader->admax) - reader->admin : 0.0;
        profile.SymbolContrast = span > 0 ? d->symbol_contrast / span : 0.0;
        profile.ECmin = span > 0 ? d->ecmin / span : 0.0;
        profile.Modulation = d->modulation;
        profile.Defects = d->defects;
        profile.Decodability = d->decodability;
        profile.HasDecodability = true;
    }
    if (view->traditional)
        profile.PCS = view->traditional->pcs;
    return profile;
}

namespace {

bool MarginPasses(int state)
{
    return state == 0 || state == 3 || state == 4;
}

bool ChecksAgree(const check_result *checks)
{
    return checks[0].read == checks[0].computed && checks[1].read == checks[1].computed;
}

} // namespace

TScanCounts CsvScanCounts(const polyscan *store)
{
    TScanCounts counts;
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

QString PluginOutput(const QList<TPluginResultItem> &items, const QString &name)
{
    for (qsizetype i = 1; i < items.size(); ++i)
        if (items[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return VisibleText(items[i].Output, false);
    return {};
}
