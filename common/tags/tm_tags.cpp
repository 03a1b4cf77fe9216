/*
 * Builds a table of named tag values from a polyscan store, for lookup by name or for dumping as
 * "%key%=value" lines. The table keeps its entries in insertion order in entries_, with index_
 * mapping each case-folded key to a position; a replaced entry stays in place but is marked dead.
 * A value may instead be a closure that runs on its first read and is then cached. BuildScanTags
 * clears the table, adds the set-wide tags from the store's first view, adds indexed tags for each
 * scan slot while tracking the lowest of the seven grades, and ends with the Worst tags; plugin
 * result tags can be added to the same table afterwards.
 */
#include "tm_tags.h"

#include "tm_text.h"

#include "ScanUtils.h"
#include "DateTexts.h"
#include "TextFormat.h"
#include "tallymanutils.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

namespace tallyman {

// ---- the table ---------------------------------------------------------------

bool TTagResultArray::Insert(std::string key, std::string_view value, bool replace)
{
    // A key already present is refused unless replace is set. With replace, the old entry is
    // marked dead and unindexed, and the new one goes at the end: adding "a", "b", then "a" again
    // dumps as b, a.
    auto found = index_.find(key);
    if (found != index_.end()) {
        if (!replace)
            return false;
        entries_[found->second].live = false;
        index_.erase(found);
    }
    // The index entry must be made before the push_back below, which moves key away.
    index_.emplace(key, entries_.size());
    entries_.push_back({std::move(key), std::string(value), nullptr, true});
    return true;
}

// The value and make of an entry are written here from a const method. The closure runs only on
// the first read; its result is kept and make is cleared, so it never runs a second time.
const std::string &TTagResultArray::Value(size_t entry) const
{
    const Entry &e = entries_[entry];
    if (e.make) {
        e.value = e.make();
        e.make = nullptr;
    }
    return e.value;
}

bool TTagResultArray::AddTag(std::string_view name, std::string_view value, bool replace)
{
    // Both storing and GetTag pass the name through FoldCase, so a tag is found by any name that
    // folds to the same key. AddTag logs a line whenever it fails.
    if (Insert(FoldCase(name), value, replace))
        return true;
    ErrorLine("Adding " + std::string(name) + "=" + std::string(value) + " failed!");
    return false;
}

bool TTagResultArray::AddIndexedTag(int index, std::string_view name, std::string_view value)
{
    // The index is 0-based, but the suffix is 1-based: index 0 with "Grade" gives "grade_1" after
    // folding. Indexed tags never replace, so a second add of the same name and index fails and is
    // logged.
    const std::string number = std::to_string(index + 1);
    if (Insert(FoldCase(name) + "_" + number, value, false))
        return true;
    ErrorLine("Adding " + std::string(name) + "_" + number + "=" + std::string(value) + " failed!");
    return false;
}

bool TTagResultArray::AddIndexedTag(int index, std::string_view name, std::function<std::string()> make)
{
    // A successful Insert always appends, so back() is the placeholder that was just added, and it
    // now gets its closure.
    if (!AddIndexedTag(index, name, std::string_view()))
        return false;
    entries_.back().make = std::move(make);
    return true;
}

bool TTagResultArray::GetTag(std::string_view name, std::string &value) const
{
    const auto found = index_.find(FoldCase(name));
    // A missing tag leaves value empty; GetTagOrEmpty relies on this.
    if (found == index_.end()) {
        value.clear();
        return false;
    }
    value = Value(found->second);
    return true;
}

std::string TTagResultArray::GetTagOrEmpty(std::string_view name) const
{
    std::string value;
    GetTag(name, value);
    return value;
}

void TTagResultArray::DumpTags(std::FILE *file, std::string_view lineEnd) const
{
    for (const Entry &entry : entries_) {
        if (!entry.live)
            continue;
        // The position is recovered from the entry's address. Because Value runs any pending
        // closure, a dump computes every lazy tag.
        std::string line = "%" + entry.key + "%=" + Value(static_cast<size_t>(&entry - entries_.data()));
        line += lineEnd;
        std::fwrite(line.data(), 1, line.size(), file);
    }
}

// ---- values ------------------------------------------------------------------

namespace {

// These defaults stand in for a missing view or a missing part of one, so the tags below read
// zeros instead of following null pointers.
const traditional_params kNoTraditional{};
const decode_params kNoDecodeParams{};
const profile_grades kNoGrades{};
// A read of -2 marks a check as not made; AddSetTags tests checks[0].read for it.
const check_result kNotChecked[2] = {{-2, -2, 0}, {-2, -2, 0}};

const traditional_params &Traditional(const scan_analysis *view)
{
    return view && view->traditional ? *view->traditional : kNoTraditional;
}

const decode_params &DecodeParams(const scan_analysis *view)
{
    return view && view->decodability ? *view->decodability : kNoDecodeParams;
}

const profile_grades &Grades(const scan_analysis *view)
{
    return view && view->grades ? *view->grades : kNoGrades;
}

const check_result *ViewChecks(const scan_analysis *view)
{
    return view && view->checks ? view->checks : kNotChecked;
}

int ViewSymbology(const scan_analysis *view)
{
    return view && view->symbology ? *view->symbology : NOSYMB;
}

std::string Grade1(float grade)
{
    return FixedText(grade, 1);
}

std::string Letter(float grade)
{
    return ToBytes(ANSIGradeLetter(grade));
}

std::string Whole(double value)
{
    return FixedText(value, 0);
}

bool CheckPasses(const check_result &check)
{
    // A check passes when the read value equals the computed one and the read is not -1.
    // ChecksPass requires both checks to pass.
    return check.read == check.computed && check.read != -1;
}

bool ChecksPass(const check_result *checks)
{
    return CheckPasses(checks[0]) && CheckPasses(checks[1]);
}

// A check value as read or computed: a text-sourced value of 0 or more is
// the character itself.
std::string CheckValueText(int value, uint32_t source)
{
    // For example, 65 with source 1 gives "A", and -1 gives "-1" whatever the source.
    if (source == 1 && value >= 0)
        return std::string(1, static_cast<char>(value & 0xFF));
    return std::to_string(value);
}

// Structure items joined by blanks, an item holding a blank, a control
// character or a double quote quoted (inner quotes doubled).
std::string EncodationText(int symbology, const int_array *chars)
{
    // For example, the items a, "b c" and x"y come out as a "b c" "x""y". Bytes above 0x7F are not
    // quoted, because the test compares the byte as unsigned.
    QStringList items;
    GetStructureList(items, symbology, chars);
    std::string out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const std::string item = ToBytes(items[i]);
        if (i > 0)
            out += ' ';
        const bool quote = std::any_of(item.begin(), item.end(),
                                       [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '"'; });
        if (!quote) {
            out += item;
            continue;
        }
        out += '"';
        for (const char c : item) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

// Grades in the order of the seven grade tags.
struct GradeSeven {
    // The values are kept in the order of kGradeNames; SevenGrades and the name table must keep
    // the same order.
    float values[7];
};

GradeSeven SevenGrades(const profile_grades &g)
{
    return {{g.rmin, g.symbol_contrast, g.ecmin, g.modulation, g.defects, g.decodability, g.decode}};
}

constexpr const char *kGradeNames[7] = {"RMin",    "SymbolContrast", "MinEdgeContrast", "Modulation",
                                        "Defects", "Decodability",   "Decode"};

std::string Note(const polyscan *store)
{
    if (!store->note)
        return {};
    // strnlen stops at TESSERA_NOTE_SIZE, so a note with no terminator within that size is cut
    // there.
    return std::string(store->note, strnlen(store->note, TESSERA_NOTE_SIZE));
}

std::string LocalDateIso(qint64 seconds)
{
    return UnixTimeToDateTime(seconds).date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

void AddSetTags(TTagResultArray &t, const polyscan *store, bool gs1)
{
    static const reader_record kNoReader{};
    const reader_record &reader = store->reader ? *store->reader : kNoReader;
    const reader_record *rr = &reader;
    const scan_analysis *view = store->views ? &store->views[0] : nullptr;
    const scan_slot *reference = ScanSlot(store, store->reference);
    const traditional_params &trad = Traditional(view);
    const decode_params &dp = DecodeParams(view);
    const profile_grades &grades = Grades(view);
    const int aperture = view ? view->aperture : 0;
    // The aperture in units of 25: 150 gives 6, which ApertureRefNum and GradeISO print as two
    // digits, "06".
    const int apertureNumber = static_cast<int>(RoundHalfEven(aperture / 25.0));

    t.AddTag("Code", ToBytes(CountedTextToVisible(view ? view->text : nullptr, false)), false);
    t.AddTag("Symbology", ToBytes(SymbologyName(reference, gs1)), false);
    t.AddTag("SymbologyNumber", std::to_string(ViewSymbology(view)), false);

    const QDateTime when = UnixTimeToDateTime(store->time);
    t.AddTag("Date", ToBytes(DateText(when.date())), false);
    t.AddTag("DateUK", when.date().toString(QStringLiteral("dd/MM/yyyy")).toStdString(), false);
    t.AddTag("DateUS", when.date().toString(QStringLiteral("M/d/yy")).toStdString(), false);
    t.AddTag("DateISO", when.date().toString(QStringLiteral("yyyy-MM-dd")).toStdString(), false);
    t.AddTag("DateTimeCompact", when.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString(), false);
    t.AddTag("Time", ToBytes(TimeText(when.time())), false);

    t.AddTag("Grade", Grade1(grades.scan_grade), false);
    t.AddTag("GradeANSI", Letter(grades.scan_grade), false);
    // With grade 3.5 and aperture 150, this gives "3.5/06/" followed by the wavelength text.
    t.AddTag("GradeISO", Fmt("%.1f/%.2d/%s", {grades.scan_grade, apertureNumber, WavelengthText(reader.Wavelength)}),
             false);
    // The serial number is given as at least four hex digits.
    t.AddTag("SerialNumber", Fmt("%.4x", {static_cast<unsigned>(reader.SerialNumber)}), false);
    // -1: never calibrated, or a file that does not tell (not 1970).
    t.AddTag("LastCalISO", reader.lastcal == -1 ? std::string() : LocalDateIso(reader.lastcal), false);
    t.AddTag("Aperture", std::to_string(aperture), false);
    t.AddTag("ApertureRefNum", Fmt("%.2d", {apertureNumber}), false);
    t.AddTag("Wavelength", ToBytes(WavelengthText(reader.Wavelength)), false);
    t.AddTag("SizeOfSample", std::to_string(reader.SizeOfSample), false);
    t.AddTag("NumScans", std::to_string(store->count), false);
    t.AddTag("ScanCount", std::to_string(store->count), false);
    // Fractions are scaled to percent and shown with no decimals: a bar_gain of 0.12 gives "12".
    t.AddTag("Gain", Whole(trad.bar_gain * 100.0), false);
    t.AddTag("Tolerance", Whole(trad.print_tolerance * 100.0), false);
    t.AddTag("Ratio", FixedText(trad.ratio, 1), false);
    t.AddTag("XDim", Whole(trad.x_dimension), false);
    // Four places: an x_dimension of 330 gives 0.0130.
    t.AddTag("XDimImperial", FixedText(trad.x_dimension / 25400.0, 4), false);

    const GradeSeven seven = SevenGrades(grades);
    for (int i = 0; i < 7; ++i)
        t.AddTag(kGradeNames[i], Grade1(seven.values[i]), false);
    for (int i = 0; i < 7; ++i)
        t.AddTag(std::string(kGradeNames[i]) + "ANSI", Letter(seven.values[i]), false);

    t.AddTag("PCS", Whole(trad.pcs * 100.0), false);
    t.AddTag("PCSMin", Whole(trad.min_pcs * 100.0), false);
    const std::string rmax = Whole(ReflectancePercent(dp.rmax, rr));
    t.AddTag("RMax", rmax, false);
    t.AddTag("RMaxPercent", rmax, false);
    t.AddTag("AbsGain", Whole(static_cast<double>(trad.x_dimension) * trad.bar_gain), false);
    t.AddTag("AbsGainImperial", FixedText(static_cast<double>(trad.x_dimension) * trad.bar_gain / 25400.0, 4), false);

    const check_result *checks = ViewChecks(view);
    // Only the first check's read decides "Not checked". Otherwise CDOK requires both checks to
    // pass.
    if (checks[0].read == -2) {
        t.AddTag("CDRead", "Not checked", false);
        t.AddTag("CDCalc", "Not checked", false);
        t.AddTag("CDOK", "Not checked", false);
    } else {
        t.AddTag("CDRead", CheckValueText(checks[0].read, checks[0].source), false);
        t.AddTag("CDCalc", CheckValueText(checks[0].computed, checks[0].source), false);
        t.AddTag("CDOK", BoolText(ChecksPass(checks)), false);
    }

    t.AddTag("RMinPercent", Whole(ReflectancePercent(dp.rmin, rr)), false);
    // The set-wide percentages are cut down, and defects rounded up, by PercentDown and PercentUp;
    // the per-scan tags in AddScanTags use Whole instead. For example, defects of 0.123 give 12.3,
    // which PercentUp turns into 13.
    t.AddTag("SymbolContrastPercent", std::to_string(PercentDown(ReflectancePercent(dp.symbol_contrast, rr))), false);
    t.AddTag("MinEdgeContrastPercent", std::to_string(PercentDown(ReflectancePercent(dp.ecmin, rr))), false);
    t.AddTag("ModulationPercent", std::to_string(PercentDown(dp.modulation * 100.0)), false);
    t.AddTag("DefectsPercent", std::to_string(PercentUp(dp.defects * 100.0)), false);
    t.AddTag("DecodabilityPercent", std::to_string(PercentDown(dp.decodability * 100.0)), false);
    // The decode grade, 0 to 4, is scaled by 25: a grade of 4 gives 100.
    t.AddTag("DecodePercent", Whole(grades.decode * 100.0 * 0.25), false);
    t.AddTag("Magnification", Whole(GetMagnification(view, gs1)), false);
    t.AddTag("LightMarginOK", BoolText(LightMarginOK(store)), false);
    t.AddTag("MagnificationOK", BoolText(MagnificationOK(view, gs1)), false);
    t.AddTag("WorstLeftMargin", Whole(WorstLeftMargin(store)), false);
    t.AddTag("WorstRightMargin", Whole(WorstRightMargin(store)), false);
    const element_list *refElements = reference ? reference->elements : nullptr;
    // The nominal margins come from the reference slot's element list, and are 0 when there is
    // none.
    t.AddTag("LeftMarginNominal", std::to_string(refElements ? refElements->margins[0].required : 0), false);
    t.AddTag("RightMarginNominal", std::to_string(refElements ? refElements->margins[1].required : 0), false);
    t.AddTag("LeftMarginOK", BoolText(AllLeftMarginsOK(store)), false);
    t.AddTag("RightMarginOK", BoolText(AllRightMarginsOK(store)), false);

    // The verifier writes its note as "<its version>; <core version>".
    const std::string note = Note(store);
    // For example, "2.1; 5.0" has its semicolon at 3, which gives UIVersion "2.1" and, from
    // position 5, CoreVersion "5.0". An empty note gives two empty tags.
    const size_t semicolon = note.find(';');
    const size_t cut = semicolon == std::string::npos ? 0 : semicolon;
    t.AddTag("UIVersion", note.substr(0, cut), false);
    const size_t from = semicolon == std::string::npos ? 1 : semicolon + 2;
    t.AddTag("CoreVersion", from < note.size() ? note.substr(from) : std::string(), false);
    t.AddTag("ScanIndex", "1", false);
    t.AddTag("PluginIndex", "none", false);
    t.AddTag("Encodation", EncodationText(ViewSymbology(view), view ? view->chars : nullptr), false);
}

void AddProfileTags(TTagResultArray &t, int n, const scan_profile *profile, const reader_record *reader)
{
    // A negative sample_count counts as 0. A positive capacity caps the count at what follows the
    // reserved samples: with capacity 100, reserved 10 and sample_count 95, 90 values are listed,
    // while ProfileValCount still reports 95.
    int count = profile ? std::max(profile->sample_count, 0) : 0;
    const int start = profile ? std::max(profile->reserved_count, 0) : 0;
    if (profile && profile->capacity > 0)
        count = std::clamp(profile->capacity - start, 0, count);
    if (!profile || !profile->samples)
        count = 0;
    t.AddIndexedTag(n, "ProfileValCount", std::to_string(profile ? profile->sample_count : 0));
    // The closure keeps the profile and reader pointers, so the store must outlive the table until
    // this tag is first read or dumped.
    t.AddIndexedTag(n, "ProfileVals", [=] {
        std::string values;
        values.reserve(static_cast<size_t>(count) * 4);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                values += ' ';
            values += Whole(ReflectancePercent(profile->samples[start + i], reader));
        }
        return values;
    });
}

void AddTraditionalTags(TTagResultArray &t, int n, const scan_slot &slot, const reader_record *reader)
{
    const element_list *elements = slot.elements;
    const int items = elements && elements->items ? elements->item_count : 0;
    t.AddIndexedTag(n, "TradCharCount", std::to_string(elements ? elements->item_count : 0));
    const scan_decode *decode = slot.decode;
    // The first width of the scan is the lead-in before the first bar.
    std::span<const uint16_t> widths;
    // The span skips the lead-in and then covers element_count widths.
    if (decode && decode->widths && decode->element_count > 0)
        widths = std::span<const uint16_t>(decode->widths + 1, decode->element_count);
    const int symbology = ViewSymbology(slot.view);
    const double sample = reader ? reader->SizeOfSample : 0;
    size_t offset = 0;
    for (int c = 0; c < items; ++c) {
        const element_item *item = &elements->items[c];
        // Each item takes the next item->advance widths, clamped to what remains. With advances 4
        // and 4 over 6 widths, the first item gets widths 0 to 3 and the second gets widths 4 and
        // 5; later items get an empty span.
        const size_t start = std::min(offset, widths.size());
        const auto own = widths.subspan(start, std::min<size_t>(item->advance, widths.size() - start));
        offset += item->advance;
        const std::string suffix = "_" + std::to_string(c);
        // The item pointer is kept until the closure runs, so the same lifetime rule as for the
        // profile values holds. With c 0 and scan index 0, the key is "tradDeviations_0_1" after
        // folding.
        t.AddIndexedTag(n, "TradDeviations" + suffix,
                        [=] { return ToBytes(FormatTradDeviations(*item, symbology, own, sample / 1000)); });
        t.AddIndexedTag(n, "TradDeviationsTenThousandths" + suffix,
                        [=] { return ToBytes(FormatTradDeviations(*item, symbology, own, sample / 2540)); });
    }
}

void AddScanTags(TTagResultArray &t, const polyscan *store, int i, bool gs1, GradeSeven &worst)
{
    const scan_slot &slot = store->slots[i];
    const reader_record *reader = store->reader;
    const scan_analysis *view = slot.view;
    const profile_grades &grades = Grades(view);
    const decode_params &dp = DecodeParams(view);
    const traditional_params &trad = Traditional(view);
    const GradeSeven seven = SevenGrades(grades);

    t.AddIndexedTag(i, "Grade", Grade1(grades.scan_grade));
    t.AddIndexedTag(i, "GradeANSI", Letter(grades.scan_grade));
    for (int g = 0; g < 7; ++g)
        t.AddIndexedTag(i, kGradeNames[g], Grade1(seven.values[g]));
    for (int g = 0; g < 7; ++g)
        t.AddIndexedTag(i, std::string(kGradeNames[g]) + "ANSI", Letter(seven.values[g]));
    // worst keeps the lowest value of each grade across scans. BuildScanTags starts it at 4, so
    // with no scans every Worst tag is 4.
    for (int g = 0; g < 7; ++g)
        worst.values[g] = std::min(worst.values[g], seven.values[g]);

    t.AddIndexedTag(i, "RMinPercent", Whole(ReflectancePercent(dp.rmin, reader)));
    t.AddIndexedTag(i, "SymbolContrastPercent", Whole(ReflectancePercent(dp.symbol_contrast, reader)));
    t.AddIndexedTag(i, "MinEdgeContrastPercent", Whole(ReflectancePercent(dp.ecmin, reader)));
    t.AddIndexedTag(i, "ModulationPercent", Whole(dp.modulation * 100.0));
    t.AddIndexedTag(i, "DefectsPercent", Whole(dp.defects * 100.0));
    t.AddIndexedTag(i, "DecodabilityPercent", Whole(dp.decodability * 100.0));
    t.AddIndexedTag(i, "DecodePercent", Whole(grades.decode * 100.0 * 0.25));
    t.AddIndexedTag(i, "Magnification", Whole(GetMagnification(view, gs1)));
    t.AddIndexedTag(i, "MagnificationOK", BoolText(MagnificationOK(view, gs1)));

    const element_list *elements = slot.elements;
    const float left = elements ? elements->margins[0].measured : 0.0f;
    const float right = elements ? elements->margins[1].measured : 0.0f;
    // Any status other than 2 counts as OK, as does a slot without an element list; LightMarginOK
    // needs both sides OK.
    const bool leftOK = !elements || elements->margins[0].status != 2;
    const bool rightOK = !elements || elements->margins[1].status != 2;
    t.AddIndexedTag(i, "LeftMargin", FixedText(left, 1));
    t.AddIndexedTag(i, "RightMargin", FixedText(right, 1));
    t.AddIndexedTag(i, "LeftMarginOK", BoolText(leftOK));
    t.AddIndexedTag(i, "RightMarginOK", BoolText(rightOK));
    t.AddIndexedTag(i, "LightMarginOK", BoolText(leftOK && rightOK));

    const scan_decode *decode = slot.decode;
    // A slot without a decode is judged by kNotChecked, whose read of -2 equals its computed -2,
    // so its CDOK comes out true.
    t.AddIndexedTag(i, "CDOK", BoolText(ChecksPass(decode ? decode->checks : kNotChecked)));
    t.AddIndexedTag(i, "RMaxPercent", Whole(ReflectancePercent(dp.rmax, reader)));
    t.AddIndexedTag(i, "PCS", Whole(trad.pcs * 100.0));
    t.AddIndexedTag(i, "PCSMin", Whole(trad.min_pcs * 100.0));
    t.AddIndexedTag(i, "Gain", Whole(trad.bar_gain * 100.0));
    t.AddIndexedTag(i, "Tolerance", Whole(trad.print_tolerance * 100.0));

    const uint32_t errors = decode ? decode->errors : 0;
    t.AddIndexedTag(i, "Structure", std::to_string(errors));
    t.AddIndexedTag(i, "StructureOK", BoolText(DecodeFlagsAcceptable(errors)));
    t.AddIndexedTag(i, "ImagePolarity", ToBytes(PolarityText(errors)));
    // The lead-in width is not counted; the value is -1 when the slot has no decode.
    t.AddIndexedTag(i, "NumElements", std::to_string(decode ? decode->element_count - 1 : -1));
    t.AddIndexedTag(i, "Threshold", Whole(ReflectancePercent(dp.global_threshold, reader)));
    t.AddIndexedTag(i, "ReflectanceMargin", Whole(dp.threshold_margin));

    AddTraditionalTags(t, i, slot, reader);
    AddProfileTags(t, i, slot.profile, reader);
    t.AddIndexedTag(i, "Encodation",
                    EncodationText(decode ? decode->symbology : NOSYMB, decode ? &decode->chars : nullptr));
}

}  // namespace

long long PercentDown(double percent)
{
    // A store without a reader's range (an empty one) gives no percentage
    // at all: 0, not whatever the conversion of NaN happens to give.
    if (!std::isfinite(percent))
        return 0;
    // Grades are single-precision: 0.71f x 100 is 70.99999785... Snap to a
    // ten-thousandth of a percent, far finer than any reader resolves,
    // before cutting.
    return static_cast<long long>(std::floor(std::round(percent * 1e4) / 1e4));
}

// The same snapping as PercentDown precedes the rounding up, so 12.00000001 gives 12, not 13.
long long PercentUp(double percent)
{
    if (!std::isfinite(percent))
        return 0;
    return static_cast<long long>(std::ceil(std::round(percent * 1e4) / 1e4));
}

void BuildScanTags(TTagResultArray &tags, const polyscan *store, bool gs1)
{
    // The table is cleared first, so a null store leaves it empty and no tags from an earlier
    // build remain.
    tags = TTagResultArray();
    if (!store)
        return;
    AddSetTags(tags, store, gs1);
    // Each grade starts at 4, the top grade, so that taking the minimum over the scans can only
    // lower it.
    GradeSeven worst{{4, 4, 4, 4, 4, 4, 4}};
    if (store->slots)
        for (int i = 0; i < store->count; ++i)
            AddScanTags(tags, store, i, gs1, worst);
    for (int g = 0; g < 7; ++g)
        tags.AddTag(std::string("Worst") + kGradeNames[g], Grade1(worst.values[g]), false);
    for (int g = 0; g < 7; ++g)
        tags.AddTag(std::string("Worst") + kGradeNames[g] + "ANSI", Letter(worst.values[g]), false);
}

const char *PluginResultText(int result)
{
    // A negative result gives "Fail", 0 gives "n/a", and a positive one gives "Pass".
    return result < 0 ? "Fail" : result == 0 ? "n/a" : "Pass";
}

// Five tags are keyed by the plugin's name. With replace false, a second call for the same name
// fails on every tag, and each failure is logged; with replace true, the new values take the tags'
// place at the end of the dump order.
void SetPluginResultTags(TTagResultArray &tags, const TPluginData &data, bool replace)
{
    const std::string &x = data.Name;
    tags.AddTag("Plugin_Name_" + x, x, replace);
    tags.AddTag("Plugin_Output_" + x, data.Output, replace);
    tags.AddTag("Plugin_Desc_" + x, data.Description, replace);
    tags.AddTag("Plugin_Return_" + x, std::to_string(data.Return), replace);
    tags.AddTag("Plugin_Result_" + x, PluginResultText(data.Return), replace);
}

}  // namespace tallyman
