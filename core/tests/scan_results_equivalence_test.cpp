// Whole scans through tessera_inch against the results an earlier build of
// the core recorded for the same scans (data/scan_results.txt): what the
// host is told (results, callbacks and the decode they carry), and what the
// store holds afterwards (element widths, profile, elements, edges,
// character measures, parameters and grades of every counted scan and of
// the combined view), bit for bit. The faster detection, decoding and
// analysis must change none of it. The scans cover the symbologies through
// the simulated print and reader (clean, worn, spread, blurred, noisy,
// spotted, reversed, negative), stacked rows, lines without a symbol and
// lines with a symbol cut short, under the default settings and under
// settings that take other roads (every pass, undecodable scans reported,
// no failed callback, several scans a symbol, other thresholds, merges of
// narrow elements, no local edges, no PDF417).
//
// To record the file again from a build whose results are the reference:
//   QV_RECORD_SCAN_RESULTS=<file> kestrel_tests --gtest_filter='ScanResults*'
#include "engine.h"
#include "ring.h"
#include "scan_support.h"
#include "symbol_render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrel;

namespace {

// ---------------------------------------------------------------------------
// Digests

class digest {
public:
    // Folds the bytes into the 64-bit FNV-1a hash (xor each byte, then multiply by the FNV prime),
    // so every byte and its order change the result.
    void bytes(const void *p, size_t n)
    {
        const auto *b = static_cast<const unsigned char *>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 0x100000001B3ull;
        }
    }
    // Hashes the object's in-memory bytes, so floats count by their bit patterns: 0.0 and -0.0, or
    // two NaNs with different payloads, give different digests even where they compare equal.
    template <typename T> void value(const T &v) { bytes(&v, sizeof v); }
    // The length goes in before the elements, so an empty array and one whose elements are cut
    // short hash differently; with a null pointer or a non-positive length only the length is
    // hashed.
    template <typename T> void array(const T *p, int n)
    {
        value(n);
        if (p && n > 0)
            bytes(p, sizeof(T) * static_cast<size_t>(n));
    }
    // Sixteen lower-case hex digits, zero-padded; the 20-byte buffer holds them and the
    // terminator.
    std::string hex() const
    {
        char text[20];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
        return text;
    }

private:
    // The FNV-1a 64-bit offset basis; together with the prime above it fixes every digest in the
    // recorded file.
    uint64_t h = 0xCBF29CE484222325ull;
};

// Structures are digested field by field: their padding holds whatever the
// allocator left there.
void add(digest &d, const check_result &c)
{
    // Field order is part of the hash: reordering or adding a field here changes every recorded
    // line.
    d.value(c.read);
    d.value(c.computed);
    d.value(c.source);
}

void add(digest &d, const int_array &a)
{
    // Only the first `length` values are hashed, so whatever lies beyond them does not matter.
    d.array(a.values, a.length);
    d.value(a.tag1);
    d.value(a.tag2);
}

void add(digest &d, const char_array &a)
{
    d.array(a.bytes, a.length);
    d.value(a.tag);
}

void add(digest &d, const traditional_params &t)
{
    // Each field is converted to float for the list, and the list's order fixes the byte order fed
    // to the digest; changing either means recording the file again.
    for (float v : {t.bar_gain, t.ratio, t.module_width, t.pcs, t.print_tolerance, t.x_dimension, t.min_pcs})
        d.value(v);
}

void add(digest &d, const decode_params &p)
{
    // The integer fields go in as uint16_t and then the float fields, in that fixed order.
    for (uint16_t v : {p.rmin, p.rmax, p.symbol_contrast, p.ecmin, p.global_threshold})
        d.value(v);
    for (float v :
         {p.modulation, p.defects, p.decodability, p.threshold_margin, p.ratio, p.gain, p.narrow, p.char_width})
        d.value(v);
}

void add(digest &d, const profile_grades &g)
{
    // scan_grade is hashed here as a float; slot_text also prints it with two decimals for a
    // readable line.
    for (float v :
         {g.rmin, g.symbol_contrast, g.ecmin, g.modulation, g.decodability, g.defects, g.decode, g.scan_grade})
        d.value(v);
}

// Every pointer member is dereferenced, so a view handed in must have all of them set.
void add(digest &d, const scan_analysis &v)
{
    d.value(*v.symbology);
    add(d, *v.chars);
    add(d, *v.text);
    add(d, v.checks[0]);
    add(d, v.checks[1]);
    add(d, *v.traditional);
    add(d, *v.decodability);
    add(d, *v.grades);
    d.value(v.sample_size);
    d.value(v.aperture);
}

// The decode as the host is handed it. Ring positions count from the run's
// first cell, so that the scans before do not matter.
std::string decode_text(const scan_decode &s, ring_pos run_start)
{
    // Only the text head stays readable; the whole decode lives in the trailing hex digest.
    digest d;
    d.value(s.symbology);
    d.value(s.dflags);
    d.value(s.element_count);
    // Example: a run that starts at ring cell 900 with a decode starting at cell 912 hashes 12,
    // whatever earlier scans left in the ring.
    d.value(ring_distance(s.start, run_start));
    d.value(ring_distance(s.end, run_start));
    add(d, s.chars);
    add(d, s.text);
    add(d, s.checks[0]);
    add(d, s.checks[1]);
    d.value(s.errors);
    d.value(s.detect_flags);
    d.value(s.detect_pass);
    // 96 bytes hold the four numbers and labels; the decoded text is appended after it as a
    // std::string and is not cut.
    char head[96];
    std::snprintf(head, sizeof head, "sym=%d n=%u err=%08x pass=%x ", s.symbology, s.element_count, s.errors,
                  s.detect_pass);
    // The decoded bytes are taken by length, not up to a NUL, so embedded zeros still reach the
    // printable text.
    return head + scan_support::printable(std::string(s.text.bytes, s.text.bytes + s.text.length)) + " " + d.hex();
}

// Hashes each part of a slot into its own digest, so a differing line shows which part moved:
// decode, profile, elements, measures or view.
std::string slot_text(const scan_slot &slot)
{
    const scan_decode &s = *slot.decode;
    digest dec, prof, elem, meas, view;
    dec.value(s.symbology);
    dec.value(s.dflags);
    dec.value(s.element_count);
    // Widths are bounded both by element_count + 1 and by the slot's cells; e.g. 59 elements in
    // 200 cells hash 60 widths, and 59 elements in 40 cells hash 40.
    dec.array(s.widths, std::min<int>(s.element_count + 1, slot.cells));
    add(dec, s.chars);
    add(dec, s.text);
    add(dec, s.checks[0]);
    add(dec, s.checks[1]);
    dec.value(s.errors);
    dec.value(s.detect_flags);
    dec.value(s.detect_pass);

    const scan_profile &p = *slot.profile;
    // The profile's samples are hashed up to sample_count, capped at capacity, so a count beyond
    // the buffer reads no further.
    prof.value(p.reserved_count);
    prof.value(p.symbol_first);
    prof.value(p.symbol_end);
    prof.array(p.samples, std::min(p.sample_count, p.capacity));

    const element_list &e = *slot.elements;
    // Every margin in the list is hashed, whether it was measured or not.
    for (const margin_info &m : e.margins) {
        elem.value(m.required);
        elem.value(m.measured);
        elem.value(m.width);
        elem.value(m.status);
        elem.value(m.tolerance);
    }
    elem.value(e.item_count);
    // Only the first item_count items count; cells past it are not compared.
    for (int i = 0; i < e.item_count; ++i) {
        const element_item &t = e.items[i];
        elem.value(t.advance);
        elem.value(t.element_count);
        elem.value(t.pattern);
        elem.value(t.modules);
        for (float v : {t.bar_modules, t.bar_sum, t.space_sum, t.gain, t.ratio, t.module_width})
            elem.value(v);
        elem.value(t.value);
        elem.value(t.first_element);
    }

    // Every cell of the measures, not only the counted ones: what lies
    // beyond the count must be what the reference left there too.
    const char_measure &m = *slot.measure;
    meas.value(m.char_count);
    meas.value(m.bar_count);
    // 1024 is the count of char cells this loop reads from the measures.
    for (int i = 0; i < 1024; ++i) {
        const char_info &c = m.chars[i];
        for (float v : {c.decodability, c.total_width, c.bar_sum, c.reference_threshold, c.second_threshold,
                        c.widest_narrow_space, c.widest_narrow, c.narrowest_wide_space, c.narrowest_wide})
            meas.value(v);
        meas.value(c.value);
        // work is hashed as raw bytes, whatever its element type.
        meas.bytes(c.work, sizeof c.work);
        for (const element_stat &st : c.stats) {
            meas.value(st.mean);
            meas.value(st.count);
        }
    }
    // Bars are read up to the slot's cell count rather than bar_count, matching the bound used for
    // the widths.
    for (int i = 0; i < slot.cells; ++i) {
        const bar_info &b = m.bars[i];
        meas.value(b.start);
        meas.value(b.width);
        meas.value(b.extreme);
        meas.value(b.inner);
        meas.value(b.ern);
        meas.value(b.extreme_index);
        meas.value(b.threshold_margin);
    }
    add(view, *slot.view);
    // Five 16-digit hashes, their labels and the grade come to about 130 characters, within the
    // 160-byte buffer.
    char text[160];
    std::snprintf(text, sizeof text, "grade=%.2f dec=%s prof=%s elem=%s meas=%s view=%s",
                  static_cast<double>(slot.view->grades->scan_grade), dec.hex().c_str(), prof.hex().c_str(),
                  elem.hex().c_str(), meas.hex().c_str(), view.hex().c_str());
    return text;
}

// ---------------------------------------------------------------------------
// The host

const reader_record reader = scan_support::test_reader(41.25);

// State the callbacks share with run_all: the callbacks are plain function pointers with no
// context argument, so they reach it through the global below.
struct host_log {
    std::string text;
    // What on_failed returns to the core; run_all sets it from each scenario before its scans.
    int failed_answer = 1;
    // The element ring's write position when the current scan began, reset before every scan.
    ring_pos run_start = 0;
};
// run_all clears text and sets run_start before each scan; the callbacks only append and read.
host_log host;

// Appends the decode to the scan's line and hands the core the test's reader record.
const reader_record *on_decoded(scan_decode *d)
{
    host.text += " decoded[" + decode_text(*d, host.run_start) + "]";
    return &reader;
}
// Notes are ignored and leave no trace in the recorded lines.
int on_note(char *)
{
    return 0;
}
// The bit count the core reports goes into the line, so a change in averaging shows up.
int on_averaged(int bits)
{
    host.text += " averaged=" + std::to_string(bits);
    return 0;
}
// Logged like a decode; the answer is the scenario's failed_answer, which "failed scans refused"
// sets to 0.
int on_failed(scan_decode *d)
{
    host.text += " failed[" + decode_text(*d, host.run_start) + "]";
    return host.failed_answer;
}

// ---------------------------------------------------------------------------
// The scans

struct scan_case {
    // Label used in the recorded line; it must stay stable for lines to match.
    std::string name;
    std::vector<uint8_t> samples;
};

// One road through the core: settings, host and the scans it reads in turn
// (into one store of `limit` scans).
struct scenario {
    std::string name;
    // The default does nothing, so a scenario without settings keeps what reset_engine and
    // tessera_init leave.
    std::function<void(decode_settings &)> settings = [](decode_settings &) {};
    // Passed unchanged as the third argument of every tessera_inch call of the scenario.
    int detect_flags = 0;
    // Passed as the fourth argument of every tessera_inch call.
    int mode = 0;
    // When false, tessera_init gets a null failed callback, so no " failed[" entries can appear.
    bool failed_callback = true;
    int failed_answer = 1;
    // Passed to tessera_scanupto before the scenario's first scan.
    int limit = 1;
    std::vector<scan_case> scans;
};

struct kind {
    const char *name;
    int zint;
    const char *data;
    int option_2 = 0;
};

// The order matters: lines_without_symbol picks entries 0, 6, 9 and 10 by index, and the recorded
// file follows this order, so adding or moving an entry means recording it again.
const kind kinds[] = {
    {"EAN-13", BARCODE_EANX, "590123412345"},
    {"EAN-8", BARCODE_EANX, "9638507"},
    {"UPC-A", BARCODE_UPCA, "03600029145"},
    {"UPC-E", BARCODE_UPCE, "0123456"},
    {"EAN-13+5", BARCODE_EANX, "978014300723+51299"},
    {"EAN-13+2", BARCODE_EANX, "590123412345+12"},
    {"Code 128", BARCODE_CODE128, "Kestrel-0815"},
    {"Code 128 C", BARCODE_CODE128, "123456789012"},
    {"GS1-128", BARCODE_GS1_128, "[01]09501101530003[17]140704[10]AB-123"},
    {"Code 39", BARCODE_CODE39, "QV-39 A"},
    {"ITF-14", BARCODE_ITF14, "1234567890123"},
    {"ITF", BARCODE_C25INTER, "0123456789"},
    {"Codabar", BARCODE_CODABAR, "A40156B"},
    {"MSI", BARCODE_MSI_PLESSEY, "1234567"},
    {"Code 93", BARCODE_CODE93, "KESTREL93"},
    {"DataBar", BARCODE_DBAR_OMN, "0950110153001"},
    {"DataBar Limited", BARCODE_DBAR_LTD, "0950110153001"},
    {"DataBar Expanded", BARCODE_DBAR_EXP, "[01]98898765432106[3103]001750"},
};

struct print {
    // x is in samples per module (draw multiplies it by the symbol width to compare with the
    // 2048-sample line); bar_gain is in modules.
    double x, bar_gain;
    bool reversed;
    double spot_um, noise, light, dark;
    bool negative;
    // Offset in samples from the centred position; negative moves the symbol towards the line's
    // start.
    double start;
    std::vector<qv::render::Defect> defects = {};
};

const std::vector<print> &prints()
{
    // Built once and shared by reference; index 0 is the clean print, 5 the negative one, 6 the
    // one with two defects.
    static const std::vector<print> all = {
        {8.0, 0.0, false, 0, 0.0, 0.85, 0.05, false, 0},
        {4.1, 0.15, true, 40, 0.01, 0.8, 0.1, false, 0},
        {6.3, -0.2, false, 60, 0.02, 0.7, 0.2, false, 130.5},
        {3.2, 0.3, true, 80, 0.03, 0.6, 0.25, false, -90.25},
        {9.7, 0.1, false, 120, 0.05, 0.75, 0.3, false, 0},
        {5.0, 0.0, false, 30, 0.01, 0.8, 0.05, true, 0},
        {7.0, 0.05, true, 50, 0.02, 0.8, 0.1, false, 40, {{600, 150, 0.5}, {2300, 90, 0.3}}},
        {2.6, 0.0, false, 20, 0.0, 0.9, 0.02, false, 0},
    };
    return all;
}

std::vector<uint8_t> draw(const qv::render::Symbol &symbol, const print &p, int row = -1, uint32_t seed = 1)
{
    scan_support::scan_params o;
    o.x = p.x;
    o.bar_gain = p.bar_gain;
    o.reversed = p.reversed;
    o.row = row;
    // The sample pitch is taken from the reader record (41250 / 1000 = 41.25 micrometres), so the
    // drawing and the reader agree.
    o.pitch_um = reader.SizeOfSample / 1000.0;
    o.spot_um = p.spot_um;
    o.noise = p.noise;
    o.light = p.light;
    o.dark = p.dark;
    o.negative = p.negative;
    o.seed = seed;
    o.defects = p.defects;
    const double width = symbol.width * p.x;
    // Centres the symbol, shifts it by the print's offset and keeps at least 20 samples before it.
    // Example: 95 modules at x 8 are 760 samples, centred start (2048 - 760) / 2 = 644; print 3's
    // -90.25 would give 553.75.
    o.start = std::max(20.0, (2048 - width) / 2 + p.start);
    return scan_support::render(symbol, o);
}

// Throws or fails as scan_support::encode does; every kind and data string here is expected to
// encode.
qv::render::Symbol encoded(const kind &k)
{
    qv::render::EncodeOptions options;
    options.option_2 = k.option_2;
    return scan_support::encode(k.zint, k.data, options);
}

// Every kind in every print.
std::vector<scan_case> symbol_scans()
{
    // Eighteen kinds in eight prints give 144 scans; the seed is the print's index plus one, so a
    // print has the same noise whichever kind it draws.
    std::vector<scan_case> out;
    for (const kind &k : kinds) {
        const qv::render::Symbol symbol = encoded(k);
        for (size_t i = 0; i < prints().size(); ++i)
            out.push_back({std::string(k.name) + " print " + std::to_string(i),
                           draw(symbol, prints()[i], -1, static_cast<uint32_t>(i + 1))});
    }
    return out;
}

// Rows of stacked symbols, each a scan of its own.
std::vector<scan_case> stacked_scans()
{
    // Both stacked kinds are drawn in prints 0, 1 and 3 only.
    std::vector<scan_case> out;
    const kind stacked[] = {{"PDF417", BARCODE_PDF417, "Kestrel stacked rows 0815"},
                            {"MicroPDF417", BARCODE_MICROPDF417, "KESTREL 4711"}};
    for (const kind &k : stacked) {
        const qv::render::Symbol symbol = encoded(k);
        const int rows = static_cast<int>(symbol.rows.size());
        // Samples about four rows per symbol: 10 rows step by 2 (rows 0, 2, 4, 6, 8), and 3 rows
        // step by 1 (every row).
        for (int row = 0; row < rows; row += std::max(1, rows / 4))
            for (size_t i : {0u, 1u, 3u})
                out.push_back({std::string(k.name) + " row " + std::to_string(row) + " print " + std::to_string(i),
                               draw(symbol, prints()[i], row, static_cast<uint32_t>(row + 7))});
    }
    return out;
}

// Lines without a symbol: paper, noise, marks, ramps, and symbols cut short
// by the line's end or spoilt by a wide void.
std::vector<scan_case> lines_without_symbol()
{
    std::vector<scan_case> out;
    // A fixed seed and a fixed order of draws make the corpus the same on every run; inserting a
    // draw shifts every later random value and so the recorded lines.
    std::mt19937 random(2024);
    for (int level : {0, 40, 128, 200, 255}) {
        // The flat line is copied into the list before the same buffer is overwritten with noise.
        std::vector<uint8_t> line(2048, static_cast<uint8_t>(level));
        out.push_back({"flat " + std::to_string(level), line});
        for (uint8_t &v : line)
            v = static_cast<uint8_t>(std::clamp(level + static_cast<int>(random() % 9) - 4, 0, 255));
        out.push_back({"noisy " + std::to_string(level), line});
    }
    for (int k = 0; k < 24; ++k) {
        // Marks of random widths and gaps, a few modules each.
        std::vector<int> widths;
        // One to twelve marks; 2 * marks - 1 elements start and end with a mark.
        const int marks = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < 2 * marks - 1; ++i)
            widths.push_back(1 + static_cast<int>(random() % (i % 2 ? 40 : 8)));
        scan_support::scan_params o;
        // x from 3.0 to 10.9 samples per module in steps of 0.1, noise 0 to 0.03, spot 0 to 99
        // micrometres, start 50 to 1249 samples.
        o.x = 3 + (random() % 80) / 10.0;
        o.noise = (random() % 4) / 100.0;
        o.spot_um = static_cast<double>(random() % 100);
        o.start = 50 + static_cast<double>(random() % 1200);
        o.seed = static_cast<uint32_t>(k + 100);
        o.pitch_um = reader.SizeOfSample / 1000.0;
        out.push_back({"marks " + std::to_string(k), scan_support::render(widths, o)});
    }
    for (int k = 0; k < 8; ++k) {
        // Random bars everywhere: many elements, nothing that reads.
        std::vector<int> widths;
        // 120 elements of 1 to 4 modules each; k sets x from 2 to 9 and cycles noise through 0,
        // 0.01 and 0.02.
        for (int i = 0; i < 120; ++i)
            widths.push_back(1 + static_cast<int>(random() % 4));
        scan_support::scan_params o;
        o.x = 2 + k;
        o.noise = 0.01 * (k % 3);
        o.start = 30;
        o.seed = static_cast<uint32_t>(k + 200);
        o.pitch_um = reader.SizeOfSample / 1000.0;
        out.push_back({"random bars " + std::to_string(k), scan_support::render(widths, o)});
    }
    {
        std::vector<uint8_t> ramp(2048), saw(2048), square(2048);
        for (int i = 0; i < 2048; ++i) {
            // ramp climbs one level every 8 samples, 0 to 255; saw wraps every 256/7, about 37
            // samples; square alternates 300-sample runs, dark (15) first.
            ramp[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 8);
            saw[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 7) % 256);
            square[static_cast<size_t>(i)] = (i / 300) % 2 ? 220 : 15;
        }
        out.push_back({"ramp", ramp});
        out.push_back({"saw", saw});
        out.push_back({"slow square", square});
    }
    // Symbols that run off the line, or whose middle a void wipes out.
    for (const kind &k : {kinds[0], kinds[6], kinds[9], kinds[10]}) {
        const qv::render::Symbol symbol = encoded(k);
        print cut = prints()[0];
        // draw adds the centring (2048 - width) / 2 back, so the symbol starts at 2048 - width / 2
        // and half of it runs off the line; e.g. a 760-sample symbol starts at 1668.
        cut.start = 2048 - symbol.width * cut.x / 2 - (2048 - symbol.width * cut.x) / 2;
        out.push_back({std::string(k.name) + " cut by the end", draw(symbol, cut)});
        print wiped = prints()[1];
        // One module in micrometres: print 1's 4.1 samples times 41.25 gives about 169.1.
        const double module_um = wiped.x * reader.SizeOfSample / 1000.0;
        // The first two values are module counts in micrometres: a band 8 modules wide that begins
        // 4 modules before half the symbol's width.
        wiped.defects = {{(symbol.width / 2.0 - 4) * module_um, 8 * module_um, 0.8}};
        out.push_back({std::string(k.name) + " wiped", draw(symbol, wiped)});
    }
    // Short lines.
    for (int n : {1, 5, 24, 60, 300}) {
        // Random bytes in lines of 1 to 300 samples, all shorter than the 2048-sample lines
        // elsewhere.
        std::vector<uint8_t> line(static_cast<size_t>(n));
        for (uint8_t &v : line)
            v = static_cast<uint8_t>(random() % 256);
        out.push_back({"short " + std::to_string(n), line});
    }
    return out;
}

// Takes entries from, from + step, ...: step 3 from 1 picks 1, 4, 7 and so on.
std::vector<scan_case> every_nth(const std::vector<scan_case> &all, size_t step, size_t from = 0)
{
    std::vector<scan_case> out;
    for (size_t i = from; i < all.size(); i += step)
        out.push_back(all[i]);
    return out;
}

// a is taken by value and extended, so neither input changes.
std::vector<scan_case> joined(std::vector<scan_case> a, const std::vector<scan_case> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<scenario> scenarios()
{
    // Each corpus is built once and shared by the scenarios; the scenario order below is the order
    // of the recorded lines.
    const std::vector<scan_case> symbols = symbol_scans();
    const std::vector<scan_case> stacked = stacked_scans();
    const std::vector<scan_case> empty = lines_without_symbol();
    std::vector<scenario> out;

    // The only scenario that reads every scan of all three corpora.
    out.push_back({.name = "defaults", .scans = joined(joined(symbols, stacked), empty)});
    out.push_back({.name = "undecodable reported", .detect_flags = 1, .scans = joined(every_nth(symbols, 3), empty)});
    out.push_back(
        {.name = "every pass", .detect_flags = 0x3FF, .scans = joined(every_nth(symbols, 2, 1), every_nth(empty, 2))});
    out.push_back(
        {.name = "no failed callback", .failed_callback = false, .scans = joined(every_nth(symbols, 5), empty)});
    out.push_back({.name = "failed scans refused",
                   .detect_flags = 1,
                   .failed_answer = 0,
                   .scans = joined(every_nth(symbols, 7), every_nth(empty, 3))});
    out.push_back({.name = "three scans a symbol", .limit = 3, .scans = joined(every_nth(symbols, 4, 2), stacked)});
    out.push_back({.name = "genspec, environment, no PDF417",
                   .mode = 0x1 | 0x4 | 0x8,
                   .scans = joined(every_nth(symbols, 3, 1), every_nth(stacked, 2))});
    out.push_back({.name = "other thresholds",
                   .settings =
                       [](decode_settings &s) {
                           s.general.otsuthresh = 1;
                           s.general.minmaxavg = -40;
                           s.general.useglobth = 1;
                           s.general.newern = 0;
                           s.general.fracgrades = 1;
                           s.general.threshold = 20;
                           s.general.avgedecay = 3;
                       },
                   .detect_flags = 0x3FF,
                   .scans = every_nth(symbols, 3, 2)});
    out.push_back({.name = "narrow elements merged, short time-out",
                   .settings =
                       [](decode_settings &s) {
                           s.general.smallbar = 40;
                           s.general.timeout = 3000;
                           s.general.skiptotmo = 0;
                           s.general.minbars = 12;
                       },
                   .detect_flags = 1,
                   .scans = joined(every_nth(symbols, 6, 3), every_nth(empty, 4))});
    out.push_back({.name = "middle of the range",
                   .settings =
                       [](decode_settings &s) {
                           s.general.otsuthresh = 0;
                           s.general.minmaxavg = 0;
                           s.general.varth = 0;
                           s.general.nfilt = 5;
                           s.general.skiptotmo = 1;
                           s.general.fracgrades = 0;
                       },
                   .scans = every_nth(symbols, 5, 4)});
    return out;
}

void run_all(std::vector<std::string> &lines)
{
    for (const scenario &sc : scenarios()) {
        // Each scenario starts from a fresh engine, so no store or ring contents carry over from
        // the previous one.
        reset_engine();
        // An ASSERT here returns only from run_all, which is why the test wraps the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(tessera_init(nullptr, on_decoded, on_note, on_averaged, sc.failed_callback ? on_failed : nullptr), 0)
            << sc.name;
        // Settings are applied after tessera_init and before the first scan of the scenario.
        sc.settings(engine().settings);
        tessera_scanupto(sc.limit);
        host.failed_answer = sc.failed_answer;
        for (const scan_case &scan : sc.scans) {
            host.text.clear();
            // Taken before the scan is fed, so decode positions and the cells count on the line
            // are measured from this scan's first cell.
            host.run_start = engine().element_ring.write;
            tessera_thaw();
            const uint8_t *samples = scan.samples.data();
            const int fed = tessera_inch(samples, static_cast<int>(scan.samples.size()), sc.detect_flags, sc.mode);
            // A second call with no samples follows each scan's samples; both return values go
            // into the line.
            const int ended = tessera_inch(nullptr, 0, sc.detect_flags, sc.mode);
            const polyscan *store = tessera_data();
            // The line holds both returns, the callback log, the slot count and the ring cells
            // this scan wrote.
            std::string line = sc.name + " | " + scan.name + " | " + std::to_string(fed) + " " + std::to_string(ended)
                               + host.text + " | count=" + std::to_string(store->count)
                               + " cells=" + std::to_string(ring_distance(engine().element_ring.write, host.run_start));
            for (int i = 0; i < store->count; ++i)
                line += " | " + slot_text(store->slots[i]);
            // The combined view and the store's summary fields are hashed only when the store
            // holds a slot.
            if (store->count > 0) {
                digest v0;
                add(v0, store->views[0]);
                v0.value(store->reference);
                v0.value(store->groups);
                v0.value(store->pdf417_rows);
                v0.value(store->flags);
                line += " | view0 " + v0.hex();
            }
            lines.push_back(line);
        }
    }
}

TEST(ScanResultsEquivalence, EveryScanGivesTheRecordedResults)
{
    std::vector<std::string> results;
    ASSERT_NO_FATAL_FAILURE(run_all(results));
    // Guards against a corpus that shrank by mistake, before anything is recorded or compared.
    ASSERT_GT(results.size(), 500u);

    // Recording writes the results and skips, so nothing is compared on that run.
    if (const char *path = std::getenv("QV_RECORD_SCAN_RESULTS")) {
        std::ofstream out(path);
        for (const std::string &line : results)
            out << line << '\n';
        GTEST_SKIP() << "recorded " << results.size() << " scans into " << path;
    }

    // KESTREL_SOURCE_DIR is pasted onto the literal, so it must expand to a string literal.
    std::ifstream in(KESTREL_SOURCE_DIR "/tests/data/scan_results.txt");
    ASSERT_TRUE(in) << "no recorded results";
    std::vector<std::string> recorded;
    for (std::string line; std::getline(in, line);)
        recorded.push_back(line);
    // The counts must match first: lines are compared by index, so one missing scan would misalign
    // every later line.
    ASSERT_EQ(results.size(), recorded.size());
    int differing = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        if (results[i] == recorded[i])
            continue;
        // Every differing line is counted, but only the first ten are printed in full.
        if (++differing <= 10)
            ADD_FAILURE() << "scan " << i << "\n now:      " << results[i] << "\n recorded: " << recorded[i];
    }
    EXPECT_EQ(differing, 0) << "of " << results.size() << " scans";

    // The corpus does reach the roads it is meant to.
    int decoded = 0, failed = 0;
    for (const std::string &line : results) {
        decoded += line.find(" decoded[") != std::string::npos;
        failed += line.find(" failed[") != std::string::npos;
    }
    EXPECT_GT(decoded, 250);
    EXPECT_GT(failed, 60);
}

}  // namespace
