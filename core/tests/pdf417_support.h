// PDF417 and MicroPDF417 symbols from libzint for the PDF417 tests: the
// modules of every row and the codewords libzint put in them (libzint
// prints its codeword stream when asked for debug output; that stream is
// captured here), plus scans of single rows through the core.
#pragma once

#include "kestrel.h"
#include "pdf417.h"
#include "test_symbols.h"

#include <zint.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace pdf417_support {

struct zint_stacked {
    std::string error;
    int rows = 0;
    int columns = 0;   // data columns
    int width = 0;     // modules per row
    int ec = 0;        // error-correction codewords
    std::vector<int> codewords;                 // data then error correction, row by row
    std::vector<std::vector<uint8_t>> modules;  // per row, 1 dark
};

struct zint_options {
    int option_1 = -1;   // PDF417: error-correction level
    int option_2 = 0;    // columns
    int input_mode = DATA_MODE;
    int eci = 0;
    bool reader_init = false;
    int structapp_index = 0;   // 1-based; 0 none
    int structapp_count = 0;
    std::string structapp_id;
    std::string primary;       // composites: the linear part
};

// Runs body with the process's standard output going into a file; returns
// what was written.
template <typename Body>
std::string capture_stdout(Body &&body)
{
    std::fflush(stdout);
    char name[] = "/tmp/pdf417_zint_XXXXXX";
    const int file = mkstemp(name);
    if (file < 0) {
        body();
        return {};
    }
    const int saved = dup(1);
    dup2(file, 1);
    body();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(file);
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    unlink(name);
    return text.str();
}

inline std::vector<int> numbers_after(const std::string &text, const std::string &heading)
{
    std::vector<int> values;
    const size_t at = text.find(heading);
    if (at == std::string::npos)
        return values;
    const size_t line = text.find('\n', at);
    const size_t end = text.find('\n', line + 1);
    std::istringstream in(text.substr(line + 1, end - line - 1));
    int v;
    while (in >> v)
        values.push_back(v);
    return values;
}

inline int number_before(const std::string &text, const std::string &label)
{
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return -1;
    size_t start = at;
    while (start > 0 && text[start - 1] == ' ')
        --start;
    size_t digits = start;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1])))
        --digits;
    return digits < start ? std::atoi(text.c_str() + digits) : -1;
}

inline int number_after(const std::string &text, const std::string &label)
{
    const size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

inline zint_stacked zint_encode_stacked(int symbology, const std::string &data, const zint_options &o = {})
{
    zint_stacked out;
    zint_symbol *symbol = ZBarcode_Create();
    symbol->symbology = symbology;
    symbol->option_1 = o.option_1;
    symbol->option_2 = o.option_2;
    symbol->input_mode = o.input_mode;
    symbol->eci = o.eci;
    symbol->debug = ZINT_DEBUG_PRINT;
    if (o.reader_init)
        symbol->output_options |= READER_INIT;
    if (o.structapp_count) {
        symbol->structapp.index = o.structapp_index;
        symbol->structapp.count = o.structapp_count;
        std::strncpy(symbol->structapp.id, o.structapp_id.c_str(), sizeof(symbol->structapp.id) - 1);
    }
    if (!o.primary.empty())
        std::strncpy(symbol->primary, o.primary.c_str(), sizeof(symbol->primary) - 1);
    int error = 0;
    const std::string printed = capture_stdout([&] {
        error = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(data.data()),
                                static_cast<int>(data.size()));
    });
    if (error >= ZINT_ERROR) {
        out.error = symbol->errtxt;
        ZBarcode_Delete(symbol);
        return out;
    }
    out.rows = symbol->rows;
    out.width = symbol->width;
    for (int r = 0; r < symbol->rows; ++r) {
        std::vector<uint8_t> row;
        for (int i = 0; i < symbol->width; ++i)
            row.push_back(symbol->encoded_data[r][i / 8] >> (i % 8) & 1);
        out.modules.push_back(row);
    }
    if (symbology == BARCODE_MICROPDF417) {
        out.codewords = numbers_after(printed, "Encoded Data Stream with ECC");
        out.ec = number_before(printed, "ecc codewords");
    } else {
        out.codewords = numbers_after(printed, "Complete CW string");
        out.ec = number_after(printed, "No. of ECC Codewords: ");
    }
    out.columns = number_before(printed, "columns x");
    ZBarcode_Delete(symbol);
    return out;
}

// Widths (modules) of a row of modules, first a bar.
inline std::vector<int> widths_of(const std::vector<uint8_t> &modules) { return scan_support::run_lengths(modules); }

// A PDF417 symbol at an error-correction level and column count.
inline zint_stacked pdf417_symbol(const std::string &data, int level, int columns)
{
    zint_options o;
    o.option_1 = level;
    o.option_2 = columns;
    return zint_encode_stacked(BARCODE_PDF417, data, o);
}

// Packs widths (first bar highest nibble).
inline uint32_t pack(const std::vector<int> &widths, size_t from, size_t count)
{
    uint32_t p = 0;
    for (size_t i = from; i < from + count; ++i)
        p = p << 4 | static_cast<uint32_t>(widths[i]);
    return p;
}

// The libzint symbol as the renderer takes it.
inline qv::render::Symbol as_symbol(const zint_stacked &z, int symbology)
{
    qv::render::Symbol symbol;
    symbol.symbology = symbology;
    symbol.width = z.width;
    for (const std::vector<uint8_t> &row : z.modules)
        symbol.rows.push_back(qv::render::ModuleRow{row, 3.0});
    return symbol;
}

// One scan line: across `row`, backwards when reversed; with next_row set it
// drifts into that row from module `switch_module` on.
struct scan_plan {
    int row = 0;
    bool reversed = false;
    int next_row = -1;
    int switch_module = 0;
};

constexpr double SAMPLES_PER_MODULE = 3.9;

// The reader's samples of a scan line as the test reader takes them
// (scan_support::reader: a sample every 82.5 um, a 100 um spot): modules
// of x samples (3.9: X = 0.32 mm, measured through a 0.125 mm aperture),
// ten modules of quiet zone on each side, the symbol met `phase` samples
// late.
inline std::vector<uint8_t> row_samples(const qv::render::Symbol &symbol, const scan_plan &plan,
                                        double x = SAMPLES_PER_MODULE, double phase = 0)
{
    qv::render::Symbol line;
    line.symbology = symbol.symbology;
    line.width = symbol.width;
    qv::render::ModuleRow row = symbol.rows[static_cast<size_t>(plan.row)];
    if (plan.next_row >= 0)
        for (size_t i = static_cast<size_t>(plan.switch_module); i < row.modules.size(); ++i)
            row.modules[i] = symbol.rows[static_cast<size_t>(plan.next_row)].modules[i];
    line.rows.push_back(row);
    scan_support::scan_params s;
    s.x = x;
    s.reversed = plan.reversed;
    s.pitch_um = 82.5;
    s.spot_um = 100;
    s.quiet = 10;
    s.start = 20 + phase + 10 * x;
    s.samples = static_cast<int>((symbol.width + 30) * x) + 40;
    return scan_support::render(line, s);
}

// Row indicators of row r (ISO/IEC 15438), in the row's cluster.
inline int left_indicator(int r, int rows, int columns, int level)
{
    const int base = 30 * (r / 3);
    switch (r % 3) {
    case 0: return base + (rows - 1) / 3;
    case 1: return base + level * 3 + (rows - 1) % 3;
    default: return base + columns - 1;
    }
}

inline int right_indicator(int r, int rows, int columns, int level)
{
    const int base = 30 * (r / 3);
    switch (r % 3) {
    case 0: return base + columns - 1;
    case 1: return base + (rows - 1) / 3;
    default: return base + level * 3 + (rows - 1) % 3;
    }
}

// The error-correction level of ec codewords (2 << level).
inline int level_of(int ec)
{
    int level = 0;
    while ((2 << level) < ec)
        ++level;
    return level;
}

// The row record a clean scan of row r of a PDF417 symbol yields.
inline std::vector<int32_t> expected_standard_row(const zint_stacked &z, int r)
{
    const int cluster = 3 * (r % 3);
    const int level = level_of(z.ec);
    std::vector<int32_t> record{kestrel::ENTRY_START};
    record.push_back(kestrel::make_codeword_entry(left_indicator(r, z.rows, z.columns, level), cluster));
    for (int c = 0; c < z.columns; ++c)
        record.push_back(kestrel::make_codeword_entry(z.codewords[static_cast<size_t>(r * z.columns + c)], cluster));
    record.push_back(kestrel::make_codeword_entry(right_indicator(r, z.rows, z.columns, level), cluster));
    record.push_back(kestrel::ENTRY_STOP);
    return record;
}

// The RAP number of row r in a RAP column that starts at `first`.
inline int rap_number(int first, int r) { return (first - 1 + r) % 52 + 1; }

// The size row of a MicroPDF417 symbol (0..33), -1 when none.
inline int micro_size_of(const zint_stacked &z)
{
    for (int i = 0; i < 34; ++i) {
        const kestrel::symbol_shape s = kestrel::shape_of(kestrel::micropdf417_sizes[i]);
        if (s.columns == z.columns && s.rows == z.rows)
            return i;
    }
    return -1;
}

// One MicroPDF417 symbol per size (0..33), in size order: data of growing
// length mixing letters, digits and bytes until libzint has chosen each size.
struct micro_sample {
    int size;
    int columns;
    std::string data;
    zint_stacked symbol;
};

inline std::vector<micro_sample> one_symbol_per_micro_size()
{
    std::vector<micro_sample> samples;
    std::vector<bool> found(34, false);
    for (int columns = 1; columns <= 4; ++columns)
        for (int n = 1; n <= 250; ++n) {
            std::string data;
            for (int i = 0; i < n; ++i)
                data += static_cast<char>(i % 3 == 0 ? 'A' + i % 26 : i % 3 == 1 ? '0' + i % 10 : 128 + i % 100);
            zint_options o;
            o.option_2 = columns;
            zint_stacked z = zint_encode_stacked(BARCODE_MICROPDF417, data, o);
            if (!z.error.empty())
                break;
            const int size = micro_size_of(z);
            if (size >= 0 && !found[static_cast<size_t>(size)]) {
                found[static_cast<size_t>(size)] = true;
                samples.push_back({size, columns, data, z});
            }
        }
    std::sort(samples.begin(), samples.end(), [](const micro_sample &a, const micro_sample &b) { return a.size < b.size; });
    return samples;
}

// The row record a clean scan of row r of a MicroPDF417 symbol yields.
inline std::vector<int32_t> expected_micro_row(const zint_stacked &z, int r)
{
    using kestrel::make_codeword_entry;
    using kestrel::make_rap_entry;
    const kestrel::symbol_shape s = kestrel::shape_of(kestrel::micropdf417_sizes[micro_size_of(z)]);
    const int left = rap_number(s.first_rap, r);
    const int centre = rap_number(left, s.rap_offset);
    const int right = rap_number(s.columns >= 3 ? centre : left, s.rap_offset);
    const int cluster = 3 * ((left - 1) % 3);
    std::vector<int32_t> cw;
    for (int c = 0; c < s.columns; ++c)
        cw.push_back(make_codeword_entry(z.codewords[static_cast<size_t>(r * s.columns + c)], cluster));
    std::vector<int32_t> record{make_rap_entry(left, kestrel::RAP_LEFT_RIGHT)};
    for (int c = 0; c < s.columns; ++c) {
        if ((s.columns == 3 && c == 1) || (s.columns == 4 && c == 2))
            record.push_back(make_rap_entry(centre, kestrel::RAP_CENTRE));
        record.push_back(cw[static_cast<size_t>(c)]);
    }
    record.push_back(make_rap_entry(right, kestrel::RAP_LEFT_RIGHT));
    return record;
}

inline std::vector<int32_t> record_of(const int_array &chars)
{
    return std::vector<int32_t>(chars.values, chars.values + chars.length);
}

}  // namespace pdf417_support
