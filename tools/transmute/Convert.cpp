#include "Convert.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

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

// Quiet-zone states of the analysis: passed, failed, not measured (no
// zone at all).
constexpr int32_t kMarginPassed = 0;
constexpr int32_t kMarginFailed = 2;
constexpr int32_t kMarginNotChecked = 5;

// A margin text's verdict as the analysis states it: a zone measured as 0
// was not measured, which is no failure.
int32_t MarginStatus(const TMarginText &margin)
{
    if (margin.Passed)
        return kMarginPassed;
    return margin.Measured == 0 ? kMarginNotChecked : kMarginFailed;
}

// The check flag says whether the check character agreed with the data;
// version 1 keeps no character itself. An agreeing check reads and
// computes the same unknown character ("?"), so that it shows as passed
// without a value of its own; a failed one misses the value it read.
constexpr int16_t kUnknownCheckCharacter = '?';

void SetChecks(check_result (&checks)[2], bool agreed)
{
    if (agreed) {
        checks[0] = {kUnknownCheckCharacter, kUnknownCheckCharacter, 1};
        checks[1] = {-2, -2, 0};
    } else {
        checks[0] = {-1, -2, 0};
        checks[1] = {-1, -2, 0};
    }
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
        SetChecks(decode.checks, scan.B.Check != 0);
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
            margin.status = MarginStatus(checked[k].Margins[side]);
            // As the analysis marks a scan whose quiet zone failed: the
            // averaging grades its decode from these bits.
            if (margin.status == kMarginFailed)
                decode.errors |= DECODE_ERR_QUIET_ZONE;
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
    // Version 1 keeps no calibration date or certificate: unknown, as a
    // stored scan without them reads, never a former scan's or 1970.
    reader.lastcal = -1;
    reader.CertifiedOn = -1;
    std::memset(reader.CertifiedBy, 0, sizeof reader.CertifiedBy);

    memo = {"Lookup=" + CountedText(header.Lookup), "Job Reference=" + CountedText(header.JobReference)};

    const std::string note = results.SoftwareVersion().substr(0, TESSERA_NOTE_SIZE - 1);
    std::memset(store.note, 0, TESSERA_NOTE_SIZE);
    note.copy(store.note, note.size());
    return true;
}

namespace {

// The header's day count of a UTC time: local wall-clock days, with
// 1 January 1970 as day 719163.
double UtcToHeaderDate(int64_t seconds)
{
    const auto utc = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&utc, &local))
        return kUnixDay + static_cast<double>(seconds) / 86400.0;
    return kUnixDay + static_cast<double>(seconds + local.tm_gmtoff) / 86400.0;
}

// A per-mille reflectance of the calibrated range, the inverse of
// Reflectance.
int16_t PerMille(uint16_t admin, uint16_t admax, uint16_t reflectance)
{
    return static_cast<int16_t>(std::clamp(
        std::lround((reflectance - static_cast<double>(admin)) * 1000.0 / (admax - admin)), -32768L, 32767L));
}

// Both checks agreed with the data, or did not apply: what a version-1
// check flag says.
bool ChecksAgree(const check_result (&checks)[2])
{
    return std::all_of(std::begin(checks), std::end(checks),
                       [](const check_result &c) { return c.read == c.computed && c.read != -1; });
}

int16_t Scaled(double value, double scale)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int16_t>(std::clamp(std::lround(value * scale), -32768L, 32767L));
}

// A quiet zone as the margin text that ParseMarginText reads back: its
// verdict in the first 8 characters, the measured zone, and the required
// one as "(>= n X)". Version 1 knows passed or not: a zone that passed
// with a note (unbounded, a warning) passed; one not measured keeps no
// measure, so that it reads back as not measured rather than as failed.
std::string MarginText(const margin_info &margin)
{
    const bool passed = margin.status != 1 && margin.status != kMarginFailed && margin.status != kMarginNotChecked;
    const float value = margin.status == kMarginNotChecked || !std::isfinite(margin.measured) ? 0.0f : margin.measured;
    char measured[32];
    const auto end = std::to_chars(measured, measured + sizeof measured, value);
    return Printf("%-8s%s (>= %u X)", passed ? "OK:" : "FAIL:", std::string(measured, end.ptr).c_str(),
                  static_cast<unsigned>(margin.required));
}

void FillBlockA(TScanBlockA &a, const scan_analysis &view, uint16_t admin, uint16_t admax)
{
    const traditional_params &t = *view.traditional;
    const decode_params &d = *view.decodability;
    const profile_grades &g = *view.grades;
    a.Ratio = Scaled(t.ratio, 10);
    // The nominal EAN/UPC module of 330 um is 100 %.
    a.Magnification = Scaled(t.x_dimension, 100.0 / 330.0);
    const float grades[7] = {g.rmin, g.symbol_contrast, g.ecmin, g.modulation, g.decodability, g.defects, g.decode};
    for (int i = 0; i < 7; ++i)
        a.Grades[i] = Scaled(grades[i], 100);
    a.Rmin = PerMille(admin, admax, d.rmin);
    a.Rmax = PerMille(admin, admax, d.rmax);
    a.Threshold = PerMille(admin, admax, d.global_threshold);
    a.SymbolContrast = PerMille(admin, admax, d.symbol_contrast);
    a.Ecmin = PerMille(admin, admax, d.ecmin);
    a.Modulation = Scaled(d.modulation, 1000);
    a.Defects = Scaled(d.defects, 1000);
    a.BarGain = Scaled(t.bar_gain, 100);
    a.PCS = Scaled(t.pcs, 100);
    a.Decodability = Scaled(d.decodability, 1000);
    a.XDimension = std::isfinite(t.x_dimension) && t.x_dimension > 0
                       ? static_cast<int32_t>(std::min(std::lround(t.x_dimension * 1000.0), 2147483647L))
                       : 0;
}

} // namespace

bool ConvertFromStore(const polyscan &store, const std::vector<std::string> &memo, TAllResults &results,
                      std::string &error)
{
    const int count = store.count;
    if (count < 1) {
        error = "There are no scans to save";
        return false;
    }
    if (count > MaxScans) {
        error = Printf("A version-1 file holds at most %d scans, not %d", MaxScans, count);
        return false;
    }
    const reader_record reader = store.reader ? *store.reader : reader_record{};
    // Without a calibrated range the reflectances are kept over the whole
    // 16-bit range, which the conversion back reads the same way.
    const bool calibrated = reader.admax > reader.admin;
    const uint16_t admin = calibrated ? reader.admin : 0, admax = calibrated ? reader.admax : 65535;

    std::array<TSingleResult, MaxScans> scans = results.Scans;
    for (int k = 0; k < count; ++k) {
        const scan_slot &slot = store.slots[k];
        const scan_decode &decode = *slot.decode;
        const scan_profile &profile = *slot.profile;
        if (decode.symbology < NOSYMB || decode.symbology >= MAXSYMB) {
            error = Printf("Scan %d names no symbology version 1 knows (%d)", k + 1, decode.symbology);
            return false;
        }
        if (decode.text.length > 255) {
            error = Printf("Scan %d: its text of %d characters is longer than version 1 holds (255)", k + 1,
                           decode.text.length);
            return false;
        }
        if (decode.element_count > 32767) {
            error = Printf("Scan %d: its %d elements are more than version 1 holds", k + 1, decode.element_count);
            return false;
        }
        // The conversion drops the first sample of a version-1 scan: one
        // more is written in front.
        const int samples = std::max(profile.sample_count, 0);
        if (samples + 1 > 32767) {
            error = Printf("Scan %d: its %d samples are more than version 1 holds", k + 1, samples);
            return false;
        }

        TSingleResult &scan = scans[static_cast<std::size_t>(k)];
        TScanBlockA &a = scan.A;
        TScanBlockB &b = scan.B;
        a.Type = static_cast<uint8_t>(decode.symbology == NOSYMB ? 0xFF : decode.symbology);
        SetCountedText(a.Decoded, std::string(decode.text.bytes ? decode.text.bytes : "",
                                              static_cast<std::size_t>(std::max(decode.text.length, 0))));
        a.ElementCount = static_cast<int16_t>(decode.element_count);
        FillBlockA(a, *slot.view, admin, admax);

        b.SampleCount = static_cast<int16_t>(samples + 1);
        b.Forward = (decode.dflags & DFLAG_BACKWARDS) ? 0 : 1;
        SetCountedText(b.Leading, MarginText(slot.elements->margins[0]));
        SetCountedText(b.Trailing, MarginText(slot.elements->margins[1]));
        b.Check = ChecksAgree(decode.checks) ? 1 : 0;
        // A scan the core counts as bad stays bad: version 1 knows only
        // decoded without error or not.
        b.Decode = decode.symbology != NOSYMB && (decode.errors & DECODE_BAD_SCAN_MASK) == 0 ? 1 : 0;
        b.admin = admin;
        b.admax = admax;

        scan.FAnalog.assign(static_cast<std::size_t>(samples) + 1, 0);
        for (int i = 0; i < samples; ++i)
            scan.FAnalog[static_cast<std::size_t>(i) + 1] = static_cast<int16_t>(profile.samples[i]);
        scan.FAnalog[0] = samples > 0 ? scan.FAnalog[1] : 0;
        scan.SampleCount = samples + 1;
    }

    THeaderBlock header{};
    header.Date = UtcToHeaderDate(static_cast<int64_t>(store.time));
    header.SerialNumber = static_cast<uint16_t>(reader.SerialNumber);
    header.FirmwareVers = static_cast<uint16_t>(reader.FirmwareVers);
    header.ProgChecksum = static_cast<uint16_t>(reader.ProgChecksum);
    header.BootCheckSum = static_cast<uint16_t>(reader.BootCheckSum);
    // The header's one aperture is the measuring aperture, which the
    // conversion back gives the scans: view 0's, not the reader's spot.
    header.Resolution =
        static_cast<uint16_t>(store.views && store.views[0].aperture ? store.views[0].aperture : reader.Resolution);
    header.Wavelength = static_cast<uint16_t>(reader.Wavelength);
    header.SizeOfSample = static_cast<uint16_t>(reader.SizeOfSample);
    header.NumOfSamples = static_cast<uint16_t>(reader.NumOfSamples);
    header.ReaderType = static_cast<uint8_t>(reader.ReaderType);
    header.MotivePower = static_cast<uint8_t>(reader.MotivePower);
    header.calmin = static_cast<uint16_t>(reader.calmin);
    header.calmax = static_cast<uint16_t>(reader.calmax);
    for (const std::string &line : memo) {
        if (line.starts_with("Lookup="))
            SetCountedText(header.Lookup, line.substr(7));
        else if (line.starts_with("Job Reference="))
            SetCountedText(header.JobReference, line.substr(14));
    }
    header.Count = static_cast<int16_t>(count);
    header.Limit = static_cast<int16_t>(store.limit >= count && store.limit <= MaxScans ? store.limit : count);
    const std::string note =
        store.note ? std::string(store.note, strnlen(store.note, TESSERA_NOTE_SIZE)) : std::string();
    const std::string prefixed = "Software Version " + note;
    SetCountedText(header.SoftwareVersion, note.empty() || prefixed.size() > 30 ? note : prefixed);

    results.Header = header;
    results.Scans = scans;
    results.VeryOld = false;
    AverageScans(results.Overall, results.Scans, count);
    return true;
}
