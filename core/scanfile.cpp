// The stored-scan file (".scn"): the only form in which scans travel between
// the programs. Text lines of "name=" records and number lists; the numbers
// are the 32-bit values the Windows programs write, so files move freely
// between both systems.
#include "scanfile.h"

#include "arrays.h"
#include "average.h"
#include "core.h"
#include "engine.h"
#include "export_guard.h"
#include "plugin_host.h"
#include "store.h"
#include "textio.h"

#include "filesave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrel {

namespace {

using textio::scan_line;
using textio::scan_prefix;
using textio::TextIn;
using textio::TextOut;

constexpr const char *FIRST_LINE = "!?";
constexpr const char *MAGIC_20 = "Qelvar Verifier 2.0 Stored Scan";
constexpr const char *MAGIC_21 = "Qelvar Verifier 2.1 Stored Scan";
constexpr size_t NOTE_MAX = TESSERA_NOTE_SIZE - 1;

// ---- writing -----------------------------------------------------------------

// Fields the Windows program writes with %ld are signed 32-bit there.
int64_t as_long(uint32_t value) { return static_cast<int32_t>(value); }

void put_view(TextOut &out, const scan_analysis &view) {
    const traditional_params &t = *view.traditional;
    const decode_params &d = *view.decodability;
    const profile_grades &g = *view.grades;
    out.put("cop=").put_g(view.sample_size, 9).put(' ').put_uint(view.aperture).put('\n');
    out.put("tip=").put_g(t.bar_gain).put(',').put_g(t.ratio).put(',').put_g(t.module_width).put(' ');
    out.put_g(t.pcs).put(' ').put_g(t.print_tolerance).put(',').put_g(t.x_dimension).put(' ').put_g(t.min_pcs).put('\n');
    out.put("aip=").put_uint(d.rmin).put(',').put_uint(d.rmax).put(',').put_uint(d.symbol_contrast).put(',');
    out.put_uint(d.ecmin).put(',').put_uint(d.global_threshold).put(' ');
    out.put_g(d.modulation).put(',').put_g(d.defects).put(',').put_g(d.decodability).put(' ');
    out.put_g(d.threshold_margin).put(',').put_g(d.ratio).put(' ').put_g(d.gain).put(',').put_g(d.narrow).put(' ');
    out.put_g(d.char_width).put('\n');
    out.put("app=").put_g(g.rmin).put(',').put_g(g.symbol_contrast).put(',').put_g(g.ecmin).put(',');
    out.put_g(g.modulation).put(',').put_g(g.decodability).put(',').put_g(g.defects).put(',').put_g(g.decode);
    out.put(' ').put_g(g.scan_grade).put('\n');
}

void put_scan(TextOut &out, int index, const scan_slot &slot) {
    const scan_decode &decode = *slot.decode;
    // A store keeps its counts within its records; the writer makes sure a
    // damaged one still gives a file that reads back.
    const int element_count = std::min<int>(decode.element_count, std::max(slot.cells - 1, 0));
    out.put("[sip").put_int(index).put("]\n");
    out.put("bcp=").put_int(decode.dflags).put(",0,0 ").put_int(decode.symbology).put(',').put_int(element_count);
    out.put(' ').put_int(as_long(decode.errors)).put(' ').put_hex(decode.detect_flags).put(',');
    out.put_hex(decode.detect_pass).put(' ').put_hex(static_cast<uint32_t>(decode.chars.tag1)).put(' ');
    out.put_hex(static_cast<uint32_t>(decode.chars.tag2)).put('\n');
    if (slot.cells > 0)
        for (int i = 0; i <= element_count; i++) out.put_int(decode.widths[i]).put(' ');
    out.put('\n');

    const int values = std::clamp(decode.chars.length, 0, decode.chars.capacity);
    out.put_int(values).put(':');
    for (int i = 0; i < values; i++) out.put_uint(static_cast<uint32_t>(decode.chars.values[i])).put(' ');
    out.put('\n');
    const int bytes = std::clamp(decode.text.length, 0, decode.text.capacity);
    out.put_int(bytes).put(':');
    for (int i = 0; i < bytes; i++) out.put_uint(static_cast<unsigned char>(decode.text.bytes[i])).put(' ');
    out.put('\n');
    for (const check_result &check : decode.checks)
        out.put("cdp=").put_int(check.read).put(',').put_int(check.computed).put(' ').put_int(as_long(check.source)).put('\n');

    const scan_profile &profile = *slot.profile;
    const int reserved = std::clamp(profile.reserved_count, 0, profile.capacity);
    const int samples = std::clamp(profile.sample_count, 0, profile.capacity - reserved);
    const int total = reserved + samples;
    out.put("anp=").put_int(reserved).put(',').put_int(samples).put(' ').put_int(total).put(':');
    for (int i = 0; i < total; i++) {
        out.put_hex(profile.samples[i], 4).put(' ');
        // Twelve samples share the anp line, then sixteen to a line.
        const int written = i + 1;
        if (written >= 12 && (written - 12) % 16 == 0) out.put('\n');
    }
    out.put('\n');

    const element_list &elements = *slot.elements;
    for (const margin_info &margin : elements.margins) {
        out.put("mar=").put_uint(margin.required).put(',').put_g(margin.measured).put(',').put_uint(margin.width);
        out.put(',').put_int(margin.status).put(' ').put_g(margin.tolerance).put('\n');
    }
    const int items = std::min<int>(elements.item_count, STORE_VALUES);
    out.put("tsp=").put_int(items).put('\n');
    for (int i = 0; i < items; i++) {
        const element_item &item = elements.items[i];
        out.put("cgp=").put_uint(item.advance).put(',').put_uint(item.element_count).put(',');
        out.put_uint(static_cast<uint32_t>(item.pattern)).put(',').put_uint(item.modules).put(' ');
        out.put_g(item.bar_modules).put(',').put_uint(item.value).put(',').put_g(item.bar_sum).put(',');
        out.put_g(item.space_sum).put(',').put_int(item.first_element).put(' ');
        out.put_g(item.gain).put(',').put_g(item.ratio).put(',').put_g(item.module_width).put('\n');
    }

    const char_measure &measure = *slot.measure;
    const int chars = std::min<int>(measure.char_count, STORE_VALUES);
    const int bars = slot.cells > 0 ? std::min<int>(measure.bar_count, slot.cells - 1) : -1;
    out.put("asp=0,").put_uint(static_cast<uint32_t>(chars)).put(',').put_uint(static_cast<uint32_t>(std::max(bars, 0)));
    out.put('\n');
    for (int i = 0; i < chars; i++) {
        const char_info &c = measure.chars[i];
        out.put("cip=").put_g(c.decodability).put(',').put_uint(c.value).put(' ');
        out.put_g(c.total_width).put(',').put_g(c.bar_sum).put(' ');
        out.put_g(c.reference_threshold).put(' ').put_g(c.second_threshold);
        for (const element_stat &stat : c.stats) out.put(' ').put_g(stat.mean).put(',').put_int(stat.count);
        out.put(' ').put_g(c.widest_narrow_space).put(',').put_g(c.widest_narrow).put(',');
        out.put_g(c.narrowest_wide_space).put(',').put_g(c.narrowest_wide).put('\n');
    }
    for (int i = 0; i <= bars; i++) {
        const bar_info &b = measure.bars[i];
        out.put("bip=").put_int(b.start).put(',').put_g(b.width).put(',').put_uint(b.extreme).put(',');
        out.put_uint(b.inner).put(',').put_uint(b.ern).put(' ').put_int(b.threshold_margin).put('\n');
    }
    put_view(out, *slot.view);
}

std::string header_lines(const polyscan &store) {
    std::string header(FIRST_LINE);
    header += '\n';
    header += (store.flags & POLYSCAN_FRACGRADES) ? MAGIC_21 : MAGIC_20;
    header += '\n';
    return header;
}

std::string record_lines(const polyscan &store) {
    TextOut out;
    // The note is one line of at most 255 characters whatever a host wrote
    // into its buffer.
    std::string note(store.note ? store.note : "", store.note ? strnlen(store.note, NOTE_MAX) : 0);
    std::replace_if(note.begin(), note.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    out.put(note).put('\n');

    out.put("psp=").put_int(store.capacity).put(',').put_int(store.count).put(',').put_int(store.limit).put(' ');
    out.put_int(as_long(store.time)).put(' ').put_int(store.groups).put(',').put_int(static_cast<int16_t>(store.flags));
    out.put(' ').put_int(store.reference).put(' ').put_int(store.pdf417_rows).put('\n');

    reader_record reader{};
    if (store.reader) std::memcpy(&reader, store.reader, sizeof reader);
    out.put("rip=").put_uint(reader.SerialNumber).put(',').put_uint(reader.FirmwareVers).put(',');
    out.put_uint(reader.ProgChecksum).put(',').put_uint(reader.BootCheckSum).put(' ');
    out.put_uint(reader.Resolution).put(',').put_uint(reader.Wavelength).put(',').put_int(reader.SizeOfSample).put(',');
    out.put_uint(reader.NumOfSamples).put(' ');
    out.put_uint(static_cast<uint32_t>(reader.ReaderType)).put(',').put_uint(static_cast<uint32_t>(reader.MotivePower));
    out.put(' ').put_uint(reader.calmin).put(',').put_uint(reader.calmax).put(',').put_uint(reader.admin).put(',');
    out.put_uint(reader.admax).put(' ').put_int(reader.lastcal).put(' ').put_int(reader.CertifiedOn).put(' ');
    out.put(std::string_view(reader.CertifiedBy, strnlen(reader.CertifiedBy, sizeof reader.CertifiedBy))).put('\n');

    put_view(out, store.views[0]);
    for (int i = 0; i < store.count; i++) put_scan(out, i, store.slots[i]);
    return std::move(out.text());
}

}  // namespace

namespace {

// The last failed write: per thread, for Runwatch saves on its run thread
// while the window may save on its own.
struct SaveFailure {
    int result = 0;
    int error = 0;
    std::string reason;
};
thread_local SaveFailure last_failure;

}  // namespace

const char *last_save_reason(int result, int error) {
    return result != 0 && result == last_failure.result && error == last_failure.error ? last_failure.reason.c_str()
                                                                                       : "";
}

int write_scan_file(const char *path, const polyscan *store, size_t extra_length, const char *extra) {
    last_failure = SaveFailure();
    if (!store || store->count == 0) return SCN_WRITE_NO_SCANS;
    if (!path || !*path) return SCN_WRITE_CREATE;
    if (!extra) extra_length = 0;
    // A length that does not fit the line's 32-bit field would not read back.
    if (extra_length > 0xFFFFFFFFu) return SCN_WRITE_EXTRA;

    // The head of the file goes out with its records, as through a buffered
    // stream: a disk that fills fails the file in its records (-104), the
    // same however little room was left, and never in its first two lines
    // alone because no room at all was left.
    std::string body = header_lines(*store);
    body += record_lines(*store);
    TextOut extra_line;
    extra_line.put("extra=").put_uint(extra_length).put('\n');
    body += extra_line.text();

    // A read-only scan stays as it is (even for a user whom the system lets
    // write it): the operator protected it. A failed write leaves the old
    // scan in place. A stored scan is a verification result: every
    // program's tools may read it, and only its writer may change it,
    // whatever his umask (002 would let his group rewrite it in place).
    qvsave::Options options;
    options.newMode = 0644;
    options.othersNeverWrite = true;
    const qvsave::Result saved =
        qvsave::Save(path, {body, std::string_view(extra ? extra : "", extra_length)}, options);
    if (saved) return 0;
    // The result code only says which step failed; the caller tells the
    // operator why: from errno, as after any failed system call, or in the
    // save routine's own words, which also name a refusal ("not a regular
    // file" for a FIFO at the name, where errno could only say EINVAL).
    const int result = saved.step == qvsave::Step::Write ? (saved.piece == 0 ? SCN_WRITE_RECORDS : SCN_WRITE_EXTRA)
                       : saved.step == qvsave::Step::Sync  ? SCN_WRITE_CLOSE
                                                           : SCN_WRITE_CREATE;
    last_failure = SaveFailure{result, saved.error, saved.Reason()};
    errno = saved.error;
    return result;
}

// ---- reading -----------------------------------------------------------------

namespace {

// One whole line of the head of the file: it must end in a line break, which
// goes (with a carriage return before it). False when the line is missing
// or longer than `max`.
bool read_head_line(TextIn &in, std::string &line, size_t max) {
    if (!in.read_line(line, max + 2) || line.back() != '\n') return false;
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line.size() <= max;
}

// The next line holding "=": lines are read in pieces of up to 511
// characters, and pieces without "=" (the ends of number lists) are passed
// over. False at the end of the file.
bool next_record(TextIn &in, std::string &line) {
    while (in.read_line(line, 511))
        if (line.find('=') != std::string::npos) return true;
    return false;
}

bool read_view(TextIn &in, scan_analysis &view, uint16_t store_flags) {
    std::string line;
    if (!next_record(in, line) || scan_line(line, "cop=%g %hu", &view.sample_size, &view.aperture) != 2) return false;

    traditional_params t = *view.traditional;
    if (!next_record(in, line)) return false;
    const int tip = scan_line(line, "tip=%g,%g,%g %g %g,%g %g", &t.bar_gain, &t.ratio, &t.module_width, &t.pcs,
                              &t.print_tolerance, &t.x_dimension, &t.min_pcs);
    if (tip == 6)
        t.min_pcs = 0;
    else if (tip != 7)
        return false;

    decode_params d = *view.decodability;
    if (!next_record(in, line)) return false;
    const int aip = scan_line(line, "aip=%hu,%hu,%hu,%hu,%hu %g,%g,%g %g,%g %g,%g %g", &d.rmin, &d.rmax,
                              &d.symbol_contrast, &d.ecmin, &d.global_threshold, &d.modulation, &d.defects,
                              &d.decodability, &d.threshold_margin, &d.ratio, &d.gain, &d.narrow, &d.char_width);
    if (aip != 13) {
        // The older line has no threshold margin between decodability and ratio.
        d = *view.decodability;
        if (scan_line(line, "aip=%hu,%hu,%hu,%hu,%hu %g,%g,%g %g,%g %g,%g", &d.rmin, &d.rmax, &d.symbol_contrast,
                      &d.ecmin, &d.global_threshold, &d.modulation, &d.defects, &d.decodability, &d.ratio, &d.gain,
                      &d.narrow, &d.char_width) != 12)
            return false;
        d.threshold_margin = 1.0f;
    }
    if (!(store_flags & POLYSCAN_FRACGRADES_CUT))
        d.global_threshold = static_cast<uint16_t>(d.rmin + d.symbol_contrast / 2);

    profile_grades g = *view.grades;
    if (!next_record(in, line) ||
        scan_line(line, "app=%g,%g,%g,%g,%g,%g,%g %g", &g.rmin, &g.symbol_contrast, &g.ecmin, &g.modulation,
                  &g.decodability, &g.defects, &g.decode, &g.scan_grade) != 8)
        return false;
    *view.traditional = t;
    *view.decodability = d;
    *view.grades = g;
    return true;
}

// "%d:" before a number list: the count (the colon may be missing).
bool read_count(TextIn &in, int32_t &count) {
    int64_t value = 0;
    if (!in.scan_decimal(value)) return false;
    count = static_cast<int32_t>(value);
    in.match(':');
    return true;
}

// The decode: bcp line, widths, character values, text and check lines.
// Returns 0 or SCN_BAD_BCP; *bcp_values receives the bcp line's count.
int read_decode(TextIn &in, scan_slot &slot, int &bcp_values) {
    scan_decode &decode = *slot.decode;
    std::string line;
    if (!next_record(in, line)) return SCN_BAD_BCP;
    int32_t ignored = 0, element_count = 0;
    decode.errors = decode.detect_flags = decode.detect_pass = 0;
    int32_t tag1 = 0, tag2 = -1;
    bcp_values = scan_line(line, "bcp=%hu,%d,%d %d,%d %ld %x,%x %x %x", &decode.dflags, &ignored, &ignored,
                           &decode.symbology, &element_count, &decode.errors, &decode.detect_flags,
                           &decode.detect_pass, &tag1, &tag2);
    if (bcp_values < 5) return SCN_BAD_BCP;
    if (bcp_values <= 8) {
        tag1 = 0;
        tag2 = -1;
    }
    // element_count + 1 widths must fit the slot's cells.
    if (element_count < 0 || element_count >= slot.cells) return SCN_BAD_BCP;
    decode.element_count = static_cast<uint16_t>(element_count);

    for (int i = 0; i <= element_count; i++) {
        int64_t width = 0;
        if (!in.scan_decimal(width)) return SCN_BAD_BCP;
        decode.widths[i] = static_cast<uint16_t>(width);
    }

    int32_t count = 0;
    if (!read_count(in, count) || count < 0 || count > SCN_MAX_VALUES) return SCN_BAD_BCP;
    intarray_reserve(&decode.chars, count);
    for (int i = 0; i < count; i++) {
        int64_t value = 0;
        decode.chars.values[i] = in.scan_decimal(value) ? static_cast<int32_t>(value) : -1;
    }
    decode.chars.length = count;
    decode.chars.tag1 = tag1;
    decode.chars.tag2 = tag2;

    if (!read_count(in, count) || count < 0 || count > SCN_MAX_VALUES) return SCN_BAD_BCP;
    // One byte more than the text, for a zero behind it.
    chararray_reserve(&decode.text, count + 1);
    for (int i = 0; i < count; i++) {
        int64_t value = 0;
        decode.text.bytes[i] = static_cast<char>(in.scan_decimal(value) ? value : 0xFF);
    }
    decode.text.length = count;
    decode.text.bytes[count] = '\0';

    const int symbology = decode.symbology;
    for (int c = 0; c < 2; c++) {
        check_result &check = decode.checks[c];
        if (!next_record(in, line)) break;  // the profile's line is missing too: -7 follows
        const int values = scan_line(line, "cdp=%hd,%hd %u", &check.read, &check.computed, &check.source);
        if (values >= 3) continue;
        if (c == 0) {
            check.source = symbology >= SYMB_EAN && symbology <= SYMB_CBAR ? 1 : 0;
        } else if (symbology == SYMB_RSS) {
            // Older files kept DataBar's check as the digit's value.
            check.source = 1;
            if (check.read >= 0 && check.read <= 9) check.read = static_cast<int16_t>('0' + check.read);
            if (check.computed >= 0 && check.computed <= 9) check.computed = static_cast<int16_t>('0' + check.computed);
        } else {
            check.source = 0;
        }
    }
    return 0;
}

int read_profile(TextIn &in, scan_profile &profile) {
    std::string line;
    if (!next_record(in, line)) return SCN_BAD_PROFILE;
    int32_t reserved = 0, samples = 0, total = 0;
    size_t used = 0;
    if (scan_prefix(line, used, "anp=%d,%d %ld:", &reserved, &samples, &total) != 3) return SCN_BAD_PROFILE;
    if (reserved < 0 || samples < 0 || total != int64_t{reserved} + samples || total > SCN_MAX_SAMPLES)
        return SCN_BAD_PROFILE;
    // The samples begin on the anp line itself.
    in.unread(std::string_view(line).substr(used));
    if (total > profile.capacity) {
        profile.samples = grow_zeroed(profile.samples, profile.capacity, total);
        profile.capacity = total;
    }
    for (int i = 0; i < total; i++) {
        int64_t value = 0;
        if (!in.scan_hex(value)) return SCN_BAD_PROFILE;
        profile.samples[i] = static_cast<uint16_t>(value);
    }
    profile.reserved_count = reserved;
    profile.sample_count = samples;
    profile.symbol_first = 0;
    profile.symbol_end = total;
    return 0;
}

int read_elements(TextIn &in, element_list &elements) {
    std::string line;
    for (margin_info &margin : elements.margins) {
        if (!next_record(in, line)) return SCN_BAD_ELEMENTS;
        const int values = scan_line(line, "mar=%hu,%g,%hu,%d %g", &margin.required, &margin.measured, &margin.width,
                                     &margin.status, &margin.tolerance);
        if (values == 4)
            margin.tolerance = 0.5f;
        else if (values != 5)
            return SCN_BAD_ELEMENTS;
    }
    int32_t items = 0;
    if (!next_record(in, line) || scan_line(line, "tsp=%d", &items) != 1) return SCN_BAD_ELEMENTS;
    if (items < 0 || items > STORE_VALUES) return SCN_BAD_ELEMENTS;
    elements.item_count = static_cast<uint16_t>(items);
    for (int i = 0; i < items; i++) {
        element_item &item = elements.items[i];
        if (!next_record(in, line) ||
            scan_line(line, "cgp=%hu,%hu,%u,%hu %g,%lu,%g,%g,%hu %g,%g,%g", &item.advance, &item.element_count,
                      &item.pattern, &item.modules, &item.bar_modules, &item.value, &item.bar_sum, &item.space_sum,
                      &item.first_element, &item.gain, &item.ratio, &item.module_width) != 12)
            return SCN_BAD_ELEMENTS;
    }
    return 0;
}

int read_measure(TextIn &in, scan_slot &slot) {
    char_measure &measure = *slot.measure;
    std::string line;
    int32_t ignored = 0, chars = 0, bars = 0;
    if (!next_record(in, line) || scan_line(line, "asp=%d,%u,%u", &ignored, &chars, &bars) != 3)
        return SCN_BAD_MEASURE;
    // bar_count + 1 elements must fit the slot's cells.
    if (chars < 0 || chars > STORE_VALUES || bars < 0 || bars >= slot.cells) return SCN_BAD_MEASURE;
    measure.char_count = static_cast<uint16_t>(chars);
    measure.bar_count = static_cast<uint16_t>(bars);

    for (int i = 0; i < chars; i++) {
        char_info &c = measure.chars[i];
        c = char_info{};
        if (!next_record(in, line)) return SCN_BAD_MEASURE;
        const int values = scan_line(
            line, "cip=%g,%u %g,%g %g %g %g,%hu %g,%hu %g,%hu %g,%hu %g,%g,%g,%g", &c.decodability, &c.value,
            &c.total_width, &c.bar_sum, &c.reference_threshold, &c.second_threshold, &c.stats[0].mean,
            &c.stats[0].count, &c.stats[1].mean, &c.stats[1].count, &c.stats[2].mean, &c.stats[2].count,
            &c.stats[3].mean, &c.stats[3].count, &c.widest_narrow_space, &c.widest_narrow,
            &c.narrowest_wide_space, &c.narrowest_wide);
        if (values == 4 || values == 6) {
            // Older lines: what they lack is 0.
            const char_info read = c;
            c = char_info{};
            c.decodability = read.decodability;
            c.value = read.value;
            c.total_width = read.total_width;
            c.bar_sum = read.bar_sum;
            if (values == 6) {
                c.reference_threshold = read.reference_threshold;
                c.second_threshold = read.second_threshold;
            }
        } else if (values != 18) {
            return SCN_BAD_MEASURE;
        }
    }

    for (int i = 0; i <= bars; i++) measure.bars[i] = bar_info{0, 0, 0, 0, 0, 0, 65535};
    // At most bar_count + 1 bip lines; the first other line belongs to the
    // view block that follows.
    for (int i = 0; i <= bars; i++) {
        if (!next_record(in, line)) break;
        bar_info &b = measure.bars[i];
        if (scan_line(line, "bip=%d,%g,%hu,%hu,%hu %d", &b.start, &b.width, &b.extreme, &b.inner, &b.ern,
                      &b.threshold_margin) < 1) {
            b = bar_info{0, 0, 0, 0, 0, 0, 65535};
            in.unread(line);
            break;
        }
    }
    return 0;
}

int read_scan(TextIn &in, polyscan &store, int index) {
    scan_slot &slot = store.slots[index];
    std::string line;
    for (;;) {
        if (!in.read_line(line, 511)) return SCN_SECTION;
        int32_t number = -1;
        if (scan_line(line, "[sip%d]", &number) == 1) {
            if (number != index) return SCN_SECTION;
            break;
        }
    }
    int bcp_values = 0;
    if (int r = read_decode(in, slot, bcp_values)) return r;
    if (int r = read_profile(in, *slot.profile)) return r;
    if (int r = read_elements(in, *slot.elements)) return r;
    if (int r = read_measure(in, slot)) return r;
    if (!read_view(in, *slot.view, store.flags)) return SCN_BAD_SCAN_VIEW;
    slot.group = NOT_GROUPED;

    if (bcp_values == 5) slot.decode->errors |= recalc_decode_checks(&slot, store.reader);
    const int recalc = engine().settings.general.recalc;
    if (recalc > 2)
        recalc_analyse_scan(&slot, store.reader);
    else if (recalc == 2)
        recalc_grade_scan(&slot, store.reader);
    return 0;
}

int read_header(TextIn &in, polyscan &store, int &file_capacity) {
    std::string line;
    if (!read_head_line(in, line, 79) || line != FIRST_LINE) return SCN_NOT_A_SCAN;
    const bool whole = read_head_line(in, line, 79);
    if (!whole || (line != MAGIC_20 && line != MAGIC_21))
        return line.rfind("Qelvar", 0) == 0 ? SCN_OTHER_VERSION : SCN_NOT_A_SCAN;
    if (!read_head_line(in, line, NOTE_MAX)) return SCN_BAD_NOTE;
    std::memset(store.note, 0, TESSERA_NOTE_SIZE);
    std::memcpy(store.note, line.data(), line.size());

    // Fields a shorter psp line leaves out keep the store's values.
    int32_t capacity = 0, count = 0, limit = 0;
    uint32_t time = store.time;
    int16_t groups = store.groups, reference = store.reference, rows = store.pdf417_rows;
    uint16_t flags = store.flags;
    if (!next_record(in, line)) return SCN_BAD_PSP;
    const int psp = scan_line(line, "psp=%d,%d,%d %ld %hd,%hd %hd %hd", &capacity, &count, &limit, &time, &groups,
                              &flags, &reference, &rows);
    if (psp == 7) {
        rows = groups;
    } else if (psp == 6 || psp == 4) {
        reference = 0;
        rows = groups;
    } else if (psp != 8) {
        return SCN_BAD_PSP;
    }
    if (count < 0 || count >= SCN_MAX_SLOTS || limit < 0 || limit >= SCN_MAX_SLOTS || capacity < 0 ||
        capacity > SCN_MAX_SLOTS)
        return SCN_BAD_PSP;
    if (count == 0) return SCN_NO_SCANS;
    file_capacity = capacity;
    store.count = static_cast<uint16_t>(count);
    store.limit = static_cast<uint16_t>(limit);
    store.time = time;
    store.groups = groups;
    store.flags = flags;
    store.reference = reference;
    store.pdf417_rows = rows;

    reader_record reader{};
    uint16_t serial = 0, firmware = 0, program_sum = 0, boot_sum = 0, resolution = 0, wavelength = 0, samples = 0;
    uint16_t calmin = 0, calmax = 0, admin = 0, admax = 0;
    int32_t sample_size = 0, reader_type = 0, motive = 0, lastcal = -1, certified_on = -1;
    std::string certified_by;
    if (!next_record(in, line)) return SCN_BAD_RIP;
    if (scan_line(line, "rip=%hu,%hu,%hu,%hu %hu,%hu,%ld,%hu %u,%u %hu,%hu,%hu,%hu %ld %ld %s", &serial, &firmware,
                  &program_sum, &boot_sum, &resolution, &wavelength, &sample_size, &samples, &reader_type, &motive,
                  &calmin, &calmax, &admin, &admax, &lastcal, &certified_on, &certified_by) < 14)
        return SCN_BAD_RIP;
    reader.SerialNumber = serial;
    reader.FirmwareVers = firmware;
    reader.ProgChecksum = program_sum;
    reader.BootCheckSum = boot_sum;
    reader.Resolution = resolution;
    reader.Wavelength = wavelength;
    reader.SizeOfSample = sample_size;
    reader.NumOfSamples = samples;
    reader.ReaderType = reader_type;
    reader.MotivePower = motive;
    reader.calmin = calmin;
    reader.calmax = calmax;
    reader.admin = admin;
    reader.admax = admax;
    reader.lastcal = lastcal;
    reader.CertifiedOn = certified_on;
    // One word; a longer one than the record holds is cut to fit.
    std::memcpy(reader.CertifiedBy, certified_by.data(), std::min(certified_by.size(), sizeof reader.CertifiedBy - 1));
    std::memcpy(store.reader, &reader, sizeof reader);

    if (!read_view(in, store.views[0], store.flags)) return SCN_BAD_VIEW0;
    return 0;
}

int read_extra(TextIn &in, unsigned &extra_length, char *extra) {
    const unsigned room = extra_length;
    extra_length = 0;
    std::string line;
    int64_t length = 0;
    for (;;) {
        if (!in.read_line(line, 79)) return 0;  // no extra block
        int32_t value = 0;
        if (scan_line(line, "extra=%ld", &value) == 1) {
            length = value;
            break;
        }
    }
    if (length == 0) return 0;
    if (!extra) {
        // Nobody takes the block, but a file cut inside it is still cut.
        char skip[4096];
        int64_t left = length;
        while (left > 0) {
            const size_t got = in.read_bytes(skip, static_cast<size_t>(std::min<int64_t>(left, sizeof skip)));
            if (got == 0) return SCN_EXTRA_CUT;
            left -= static_cast<int64_t>(got);
        }
        return 0;
    }
    const size_t got = in.read_bytes(extra, room);
    if (got >= room) return SCN_EXTRA_TOO_LONG;
    // The line gives the block's length: fewer bytes mean a file cut short,
    // whose plug-in results would read as complete ones.
    if (length > 0 && got < static_cast<uint64_t>(length)) return SCN_EXTRA_CUT;
    extra[got] = '\0';
    extra_length = static_cast<unsigned>(got);
    return 0;
}

int read_into(TextIn &in, polyscan &store, unsigned &extra_length, char *extra) {
    int file_capacity = 0;
    if (int r = read_header(in, store, file_capacity)) return r;
    const int count = store.count;
    for (int i = 0; i < count; i++) {
        if (i >= store.capacity) store_grow(&store, i + 1);
        if (int r = read_scan(in, store, i)) return r;
    }
    // The store keeps room for limit + 1 scans; it grows to the file's
    // capacity when the file's scans need more room than it had.
    const int need = std::max<int>(store.count, store.limit) + 1;
    if (need > store.capacity) store_grow(&store, std::max(file_capacity, need));
    if (engine().settings.general.recalc >= 1) average_scans(&store);
    return read_extra(in, extra_length, extra);
}

}  // namespace

int read_scan_stream(std::FILE *file, polyscan *store, unsigned *extra_length, char *extra) {
    unsigned room = extra_length ? *extra_length : 0;
    if (extra_length) *extra_length = 0;
    if (!extra_length) extra = nullptr;
    if (!file || !store) return SCN_CANNOT_OPEN;
    return guard_export<int>(TESSERA_OUT_OF_MEMORY, [&] {
        // The file is read into a store of its own, which takes the place of
        // the caller's only when the whole file has been read: a damaged file
        // leaves the scans on show as they were.
        polyscan *scratch = new_store(store->capacity);
        if (!scratch) return TESSERA_OUT_OF_MEMORY;
        scratch->groups = store->groups;
        scratch->flags = store->flags;
        scratch->reference = store->reference;
        scratch->pdf417_rows = store->pdf417_rows;
        scratch->time = store->time;
        *scratch->pdf417 = *store->pdf417;
        int result;
        try {
            TextIn in(file);
            result = read_into(in, *scratch, room, extra);
        } catch (...) {
            free_store(scratch);
            throw;
        }
        if (result == 0) {
            std::swap(*store, *scratch);
            if (extra_length) *extra_length = room;
        }
        free_store(scratch);
        return result;
    });
}

int read_scan_file(const char *path, polyscan *store, unsigned *extra_length, char *extra) {
    if (extra_length && !path) *extra_length = 0;
    if (!path) return SCN_CANNOT_OPEN;
    // Only a regular file: a FIFO would wait for a writer without end and a
    // device such as /dev/zero would never end. The open does not wait.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    std::FILE *file = nullptr;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) file = ::fdopen(fd, "rb");
    if (!file) {
        if (fd >= 0) ::close(fd);
        if (extra_length) *extra_length = 0;
        return SCN_CANNOT_OPEN;
    }
    const int result = read_scan_stream(file, store, extra_length, extra);
    std::fclose(file);
    return result;
}

namespace {

// The plug-in results as the extra block of a saved scan, with the combined
// view's text.
std::string plugin_block(const polyscan &store) {
    const char_array *text = store.views[0].text;
    return format_plugin_results(PLUGIN_BLOCK_CAPTION,
                                 std::string_view(text->bytes, static_cast<size_t>(std::max(text->length, 0))),
                                 PLUGIN_BLOCK_CAPACITY);
}

}  // namespace

int save_scans(const char *path, int extra_length, const char *extra) {
    polyscan *store = engine().host.current;
    if (!store) return -1;
    if (store->count == 0) return SCN_WRITE_NO_SCANS;
    if (extra_length == -1 && !extra) {
        const std::string block = plugin_block(*store);
        return write_scan_file(path, store, block.size(), block.data());
    }
    // A missing block, or a length that is no length, writes "extra=0": the
    // file never claims bytes it does not hold.
    return write_scan_file(path, store, extra && extra_length > 0 ? static_cast<size_t>(extra_length) : 0, extra);
}

int save_store(polyscan *store, const char *path) {
    if (!store) return -1;
    if (store->count == 0) return SCN_WRITE_NO_SCANS;
    if (plugin_mode() == 0) return write_scan_file(path, store, 0, nullptr);
    const std::string block = plugin_block(*store);
    return write_scan_file(path, store, block.size(), block.data());
}

int load_scans(const char *path, unsigned *extra_length, char *extra) {
    polyscan *store = engine().host.current;
    if (!store) {
        if (extra_length) *extra_length = 0;
        return -1;
    }
    const int result = read_scan_file(path, store, extra_length, extra);
    if (plugin_mode() != 0 && result == 0 && extra && extra_length && *extra_length > 0)
        parse_plugin_results(std::string_view(extra, *extra_length));
    else
        clear_plugin_results();
    return result;
}

}  // namespace kestrel
