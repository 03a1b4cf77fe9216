#include "Convert.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Day 719163 of the header's count is 1 January 1970.
constexpr double kUnixDay = 719163;
constexpr int kTimerDiv = 32;

std::string Printf(const char *format, auto... args)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

std::string Trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A per-mille reflectance of the calibrated range as the store's 16-bit
// reflectance between the dark and the light reference.
uint16_t Reflectance(uint16_t admin, uint16_t admax, int16_t perMille)
{
    const double value = std::trunc(admin + (static_cast<double>(admax) - admin) * perMille / 1000.0);
    return static_cast<uint16_t>(std::clamp(value, 0.0, 65535.0));
}

void CopyText(char_array &target, const std::string &text)
{
    const auto n = static_cast<int32_t>(std::min<std::size_t>(text.size(), static_cast<std::size_t>(target.capacity)));
    if (n > 0)
        std::memcpy(target.bytes, text.data(), static_cast<std::size_t>(n));
    target.length = n;
}

// The view fields of a scan or of the average.
void FillView(scan_analysis &view, const TBaseResult &result, uint16_t admin, uint16_t admax, float scanGrade,
              const THeaderBlock &header)
{
    const TScanBlockA &a = result.A;
    traditional_params &t = *view.traditional;
    t.bar_gain = a.BarGain / 100.0f;
    t.ratio = a.Ratio / 10.0f;
    t.module_width = 0;
    t.pcs = a.PCS / 100.0f;
    t.print_tolerance = PrintTolerance(result) / 100.0f;
    // Without an X dimension a symbol of EAN/UPC has the nominal 330 um
    // module at 100 % magnification.
    if (a.XDimension > 0)
        t.x_dimension = static_cast<float>(a.XDimension / 1000.0);
    else if (a.Type != 0)
        t.x_dimension = 0;
    else
        t.x_dimension = static_cast<float>(a.Magnification * 3.3);

    decode_params &d = *view.decodability;
    d.rmin = Reflectance(admin, admax, a.Rmin);
    d.rmax = Reflectance(admin, admax, a.Rmax);
    d.symbol_contrast = Reflectance(admin, admax, a.SymbolContrast);
    d.ecmin = Reflectance(admin, admax, a.Ecmin);
    d.global_threshold = Reflectance(admin, admax, a.Threshold);
    d.modulation = a.Modulation / 1000.0f;
    d.defects = a.Defects / 1000.0f;
    d.decodability = a.Decodability / 1000.0f;
    d.ratio = a.Ratio / 10.0f;
    d.gain = 0;
    d.narrow = static_cast<float>(a.XDimension);
    d.char_width = 0;

    profile_grades &g = *view.grades;
    float *grades[7] = {&g.rmin, &g.symbol_contrast, &g.ecmin, &g.modulation, &g.decodability, &g.defects, &g.decode};
    for (int i = 0; i < 7; ++i)
        *grades[i] = a.Grades[i] / 100.0f;
    g.scan_grade = scanGrade;

    view.sample_size = static_cast<float>(header.SizeOfSample) / kTimerDiv;
    view.aperture = header.Resolution;
}

// A type byte as the symbology it names: 0 to 8 are symb_e numbers, 255 is
// NOSYMB (-1) stored as a byte; anything else names no symbology.
bool Symbology(uint8_t type, int32_t &symbology)
{
    if (type < MAXSYMB) {
        symbology = type;
        return true;
    }
    if (type == 0xFF) {
        symbology = NOSYMB;
        return true;
    }
    return false;
}

} // namespace

bool HeaderDateToUtc(double date, int64_t &seconds)
{
    // 1 January of the year 1 is day 1, 31 December 9999 day 3652059.
    if (!std::isfinite(date) || date < 1 || date >= 3652060)
        return false;
    const auto local = static_cast<int64_t>(std::llround((date - kUnixDay) * 86400.0));
    // The local wall-clock time as broken-down fields, then to UTC with the
    // zone's rules for that date (daylight saving as it was then, not now).
    const auto wall = static_cast<std::time_t>(local);
    std::tm fields{};
    if (!gmtime_r(&wall, &fields))
        return false;
    fields.tm_isdst = -1;
    errno = 0;
    const std::time_t utc = std::mktime(&fields);
    if (utc == static_cast<std::time_t>(-1) && errno != 0)
        return false;
    seconds = static_cast<int64_t>(utc);
    return true;
}

bool ParseMarginText(const std::string &text, TMarginText &margin)
{
    // "..." from the 9th character up to the first "(" is the measured
    // quiet zone; the required one starts 4 characters after that "(" and
    // ends 3 characters before the first ")".
    const auto open = text.find('(');
    const auto close = text.find(')');
    if (open == std::string::npos || close == std::string::npos || open < 8 || close < open + 7)
        return false;
    const std::string measured = Trimmed(text.substr(8, open - 8));
    const std::string required = Trimmed(text.substr(open + 4, close - open - 6));
    double m = 0;
    int r = 0;
    auto [mEnd, mError] = std::from_chars(measured.data(), measured.data() + measured.size(), m);
    auto [rEnd, rError] = std::from_chars(required.data(), required.data() + required.size(), r);
    if (measured.empty() || mError != std::errc() || mEnd != measured.data() + measured.size() || !std::isfinite(m) ||
        required.empty() || rError != std::errc() || rEnd != required.data() + required.size() || r < 0 ||
        r > 65535)
        return false;
    margin.Measured = static_cast<float>(m);
    margin.Required = static_cast<uint16_t>(r);
    margin.Passed = text.find("OK:") != std::string::npos;
    return true;
}

bool ConvertToStore(const TAllResults &results, polyscan &store, std::vector<std::string> &memo, std::string &error)
{
    const THeaderBlock &header = results.Header;
    const int count = header.Count;
    if (count < 1 || count > MaxScans) {
        error = Printf("Invalid scan count: %d", count);
        return false;
    }
    if (count >= store.capacity) {
        error = Printf("The scan store holds %d scans, not %d", store.capacity - 1, count);
        return false;
    }

    // Check everything first, so that a refused file leaves the store whole.
    struct TChecked {
        int32_t Symbology;
        TMarginText Margins[2];
    } checked[MaxScans];
    for (int k = 0; k < count; ++k) {
        const TSingleResult &scan = results.Scans[static_cast<std::size_t>(k)];
        const scan_slot &slot = store.slots[k];
        if (!Symbology(scan.A.Type, checked[k].Symbology)) {
            error = Printf("Scan %d names no symbology (type %d)", k + 1, scan.A.Type);
            return false;
        }
        // Room for the widths (element count + 1) and the element records
        // (one more, the stored-scan file writes bar count + 1 of them).
        if (scan.A.ElementCount < 0 || scan.A.ElementCount > slot.cells - 2) {
            error = Printf("Scan %d has an impossible element count: %d", k + 1, scan.A.ElementCount);
            return false;
        }
        if (CountedText(scan.A.Decoded).size() > static_cast<std::size_t>(slot.decode->text.capacity)) {
            error = Printf("Scan %d: the decoded text does not fit the scan", k + 1);
            return false;
        }
        const TCountedText<255> *texts[2] = {&scan.B.Leading, &scan.B.Trailing};
        for (int side = 0; side < 2; ++side) {
            if (!ParseMarginText(CountedText(*texts[side]), checked[k].Margins[side])) {
                error = Printf("Scan %d: the %s quiet zone \"%s\" does not read as numbers", k + 1,
                               side == 0 ? "leading" : "trailing", CountedText(*texts[side]).c_str());
                return false;
            }
        }
    }
    int64_t utc = 0;
    if (!HeaderDateToUtc(header.Date, utc)) {
        error = Printf("The date of the scans (%g) is no date", header.Date);
        return false;
    }

    const TSingleResult &first = results.Scans[0];
    store.count = static_cast<uint16_t>(count);
    // A limit below the scans held, or beyond the ten a file holds, is no
    // limit the store can keep: the scans held stand for it.
    store.limit = static_cast<uint16_t>(header.Limit >= count && header.Limit <= MaxScans ? header.Limit : count);
    // The grades are hundredths and the thresholds the file's own: the
    // store says so, as a store of the current verifier does, so that the
    // loader neither takes them for whole grades nor recomputes the
    // thresholds.
    store.flags = POLYSCAN_FRACGRADES | POLYSCAN_FRACGRADES_CUT;
    store.groups = -1;
    store.reference = -1;
    store.pdf417_rows = -1;

    for (int k = 0; k < count; ++k) {
        const TSingleResult &scan = results.Scans[static_cast<std::size_t>(k)];
        scan_slot &slot = store.slots[k];
        scan_decode &decode = *slot.decode;
        const int elements = scan.A.ElementCount;

        decode.start = 0;
        decode.end = elements;
        decode.dflags = scan.B.Forward ? 1 : DFLAG_BACKWARDS;
        decode.element_count = static_cast<uint16_t>(elements);
        // The file holds no element widths: zeros, not a former scan's.
        std::fill_n(decode.widths, elements + 1, uint16_t{0});
        decode.symbology = checked[k].Symbology;
        decode.chars.length = 0;
        CopyText(decode.text, CountedText(scan.A.Decoded));
        for (check_result &check : decode.checks) {
            check.read = scan.B.Check ? -2 : -1;
            check.computed = -2;
        }
        // A scan that did not decode stays a failed decode: it must never
        // count as a good scan of its text.
        decode.errors = 0;
        if (!scan.B.Decode || decode.symbology == NOSYMB)
            decode.errors |= DECODE_ERR_DECODE_FAILED;
        if (decode.symbology == NOSYMB)
            decode.errors |= DECODE_ERR_NO_DECODE;
        decode.detect_flags = 0;
        decode.detect_pass = 0;

        scan_profile &profile = *slot.profile;
        const int samples = std::clamp(scan.SampleCount - 1, 0, profile.capacity);
        profile.reserved_count = 0;
        profile.sample_count = samples;
        for (int i = 0; i < samples; ++i)
            profile.samples[i] = static_cast<uint16_t>(scan.FAnalog[static_cast<std::size_t>(i + 1)]);
        profile.symbol_first = 0;
        profile.symbol_end = samples;

        element_list &list = *slot.elements;
        for (int side = 0; side < 2; ++side) {
            margin_info &margin = list.margins[side];
            margin.required = checked[k].Margins[side].Required;
            margin.measured = checked[k].Margins[side].Measured;
            margin.width = 0;
            margin.status = checked[k].Margins[side].Passed ? 0 : 2;
        }
        list.item_count = 0;

        char_measure &measure = *slot.measure;
        measure.char_count = 0;
        measure.bar_count = static_cast<uint16_t>(elements + 1);
        for (int i = 0; i <= elements + 1; ++i) {
            measure.bars[i] = bar_info{};
            measure.bars[i].threshold_margin = 65535;
        }

        FillView(*slot.view, scan, scan.B.admin, scan.B.admax, scan.ScanGrade() / 100.0f, header);
    }

    // View 0: the average, in scan 1's calibration.
    FillView(store.views[0], results.Overall, first.B.admin, first.B.admax, results.Overall.GradeSum / 100.0f, header);

    store.time = static_cast<uint32_t>(static_cast<uint64_t>(utc));

    reader_record &reader = *store.reader;
    reader.SerialNumber = header.SerialNumber;
    reader.FirmwareVers = header.FirmwareVers;
    reader.ProgChecksum = header.ProgChecksum;
    reader.BootCheckSum = header.BootCheckSum;
    reader.Resolution = header.Resolution;
    reader.Wavelength = header.Wavelength;
    reader.SizeOfSample = header.SizeOfSample;
    reader.NumOfSamples = header.NumOfSamples;
    reader.ReaderType = header.ReaderType;
    reader.MotivePower = header.MotivePower;
    reader.calmin = header.calmin;
    reader.calmax = header.calmax;
    reader.admin = first.B.admin;
    reader.admax = first.B.admax;

    memo = {"Lookup=" + CountedText(header.Lookup), "Job Reference=" + CountedText(header.JobReference)};

    const std::string note = results.SoftwareVersion().substr(0, TESSERA_NOTE_SIZE - 1);
    std::memset(store.note, 0, TESSERA_NOTE_SIZE);
    note.copy(store.note, note.size());
    return true;
}
