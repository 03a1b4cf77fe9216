// PDF417 and MicroPDF417 symbols from libzint for the PDF417 tests: the
// modules of every row and the codewords libzint put in them (libzint
// prints its codeword stream when asked for debug output; that stream is
// captured here), plus scans of single rows through the core.
#pragma once

#include "kestrel.h"
#include "pdf417.h"
#include "symbol_render.h"

#include <zint.h>

#include <gtest/gtest.h>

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
inline std::vector<int> widths_of(const std::vector<uint8_t> &modules)
{
    std::vector<int> widths;
    uint8_t colour = 1;
    for (const uint8_t m : modules) {
        if (widths.empty() || m != colour) {
            widths.push_back(0);
            colour = m;
        }
        ++widths.back();
    }
    return widths;
}

// Packs widths (first bar highest nibble).
inline uint32_t pack(const std::vector<int> &widths, size_t from, size_t count)
{
    uint32_t p = 0;
    for (size_t i = from; i < from + count; ++i)
        p = p << 4 | static_cast<uint32_t>(widths[i]);
    return p;
}

}  // namespace pdf417_support
