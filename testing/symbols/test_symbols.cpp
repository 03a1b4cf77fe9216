/*
 * Turns libzint's encodings into module rows and rendered scans, and cases into readable test
 * names. encode_row and symbol_of produce rows, run_lengths turns a row back into element widths,
 * and render_params maps a scan_params given in samples and modules onto the renderer's micrometre
 * parameters.
 */
#include "test_symbols.h"

#include <cctype>
#include <cstdio>

namespace scan_support {

encoded encode_row(int symbology, const std::string &data, int option_2)
{
    encoded out;
    // A refusal leaves modules and text empty and puts libzint's message in error, so callers test
    // error instead of catching.
    try {
        qv::render::EncodeOptions options;
        options.option_2 = option_2;
        const qv::render::Symbol symbol = encode(symbology, data, options);
        out.modules = symbol.rows.back().modules;
        out.text = symbol.text;
    } catch (const qv::render::EncodeError &e) {
        out.error = e.what();
    }
    return out;
}

// The sixth digit chooses the expansion, and d[5] needs at least six characters. For example,
// "123455" with system '0' gives "12345" + "0000" + "5", which makes "01234500005"; no check digit
// is added.
std::string upce_to_upca(const std::string &six, char system)
{
    const std::string &d = six;
    const char e = d[5];
    std::string body;
    if (e <= '2')
        body = d.substr(0, 2) + e + "0000" + d.substr(2, 3);
    else if (e == '3')
        body = d.substr(0, 3) + "00000" + d.substr(3, 2);
    else if (e == '4')
        body = d.substr(0, 4) + "00000" + d.substr(4, 1);
    else
        body = d.substr(0, 5) + "0000" + e;
    return std::string(1, system) + body;
}

std::vector<int> run_lengths(const std::vector<uint8_t> &modules)
{
    std::vector<int> widths;
    uint8_t colour = 1;
    for (const uint8_t m : modules) {
        // The empty check opens the first run whatever its colour, so the first width is a bar
        // only when the row starts dark. {1,1,0,1} gives {2,1,1}, and an empty row gives no
        // widths.
        if (widths.empty() || m != colour) {
            widths.push_back(0);
            colour = m;
        }
        ++widths.back();
    }
    return widths;
}

qv::render::Symbol symbol_of(const std::vector<int> &widths)
{
    qv::render::Symbol symbol;
    symbol.symbology = qv::render::kEan;
    qv::render::ModuleRow row;
    for (size_t i = 0; i < widths.size(); ++i)
        row.modules.insert(row.modules.end(), static_cast<size_t>(widths[i]), i % 2 == 0 ? 1 : 0);
    symbol.width = static_cast<int>(row.modules.size());
    symbol.rows.push_back(row);
    return symbol;
}

qv::render::RenderParams render_params(const qv::render::Symbol &symbol, const scan_params &s)
{
    qv::render::RenderParams p;
    // Samples per module times micrometres per sample: x 4 at a 10 µm pitch gives 40 µm, so a
    // bar_gain of 0.1 becomes 4 µm.
    p.x_dimension_um = s.x * s.pitch_um;
    p.row = s.row < 0 ? static_cast<int>(symbol.rows.size()) - 1 : s.row;
    p.symbol_start = s.start;
    p.quiet_left_modules = p.quiet_right_modules = s.quiet;
    p.bar_gain_um = s.bar_gain * p.x_dimension_um;
    p.reversed = s.reversed;
    p.negative = s.negative;
    p.dark = s.dark;
    p.light = s.light;
    p.defects = s.defects;
    p.sampling.sample_pitch_nm = s.pitch_um * 1000;
    p.sampling.sample_count =
        s.samples > 0 ? s.samples : static_cast<int>(2 * s.start + symbol.width * s.x + 2 * s.quiet * s.x);
    p.sampling.spot_um = s.spot_um;
    p.sampling.noise = s.noise;
    p.sampling.seed = s.seed;
    return p;
}

std::vector<uint8_t> render(const qv::render::Symbol &symbol, const scan_params &s)
{
    return qv::render::render(symbol, render_params(symbol, s)).raw;
}

std::vector<uint8_t> render(const std::vector<int> &widths, const scan_params &s)
{
    const qv::render::Symbol symbol = symbol_of(widths);
    scan_params placed = s;
    // This mirrors start so that it counts from the scan's own end: 2048 samples, start 400, width
    // 95 and x 4 give 2048 - 1 - 400 - 380 = 1267.
    if (s.reversed)
        placed.start = s.samples - 1 - s.start - symbol.width * s.x;
    return render(symbol, placed);
}

reader_record test_reader(double sample_um)
{
    reader_record r{};
    r.SerialNumber = 4711;
    r.Resolution = 100;
    r.Wavelength = 660;
    r.SizeOfSample = static_cast<int32_t>(sample_um * 1000);
    r.NumOfSamples = 2048;
    r.calmin = 0;
    r.calmax = 65280;
    r.admin = 0;
    r.admax = 65280;
    return r;
}

std::string printable(const std::string &text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            // Bytes outside 32 to 126 become four characters such as "\xE9", with hex in upper
            // case.
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string quoted(const std::string &text, size_t limit)
{
    // The limit counts bytes before escaping. A 50-byte text with limit 40 shows its first 40
    // bytes, then `..." (50 bytes)`.
    if (text.size() <= limit)
        return '"' + printable(text) + '"';
    return '"' + printable(text.substr(0, limit)) + "...\" (" + std::to_string(text.size()) + " bytes)";
}

std::string zint_name(int symbology)
{
    char name[32] = {};
    const std::string_view prefix = "BARCODE_";
    // The number is used when the call fails or the name comes back empty; the prefix is removed
    // only when present.
    if (ZBarcode_BarcodeName(symbology, name) != 0 || name[0] == 0)
        return std::to_string(symbology);
    const std::string_view full(name);
    return std::string(full.substr(full.starts_with(prefix) ? prefix.size() : 0));
}

std::string name_part(std::string_view text)
{
    std::string out;
    bool gap = false;
    for (const unsigned char c : text) {
        if (!std::isalnum(c)) {
            gap = true;
            continue;
        }
        // The '_' goes only between runs, never first or last, and punctuation runs collapse into
        // one. "DBAR stk--2" gives "DBAR_stk_2".
        if (gap && !out.empty())
            out += '_';
        gap = false;
        out += static_cast<char>(c);
    }
    return out;
}

std::string name_part(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    std::string out;
    for (const char c : std::string_view(text))
        out += c == '-' ? 'm' : c == '+' ? 'p' : std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

std::string name_part(const scan_params &s)
{
    // For example, x 3.9 with gain -0.2 gives "x3_9_gainm0_2".
    return "x" + name_part(s.x) + "_gain" + name_part(s.bar_gain) + (s.reversed ? "_reversed" : "");
}

// googletest finds this overload by argument-dependent lookup in scan_support and prints it
// instead of the struct's raw bytes.
void PrintTo(const scan_params &s, std::ostream *out)
{
    *out << "x " << s.x << " gain " << s.bar_gain << (s.reversed ? " reversed" : "");
}

}  // namespace scan_support
