// Scan lines through real pictures of printed symbols, read by the core as
// a reader's scans: what a verifier makes of lines nobody here drew.
//
//   picture_lines_bench FOLDER [--lines=N] [--list] [--save-wrong=DIR] [benchmark options]
//
// FOLDER holds one folder per symbology of pictures (PNG, WebP, ...), each
// with a .txt beside it holding the text the symbol carries. From every
// picture N lines are taken (default 90: N/2 rows and N/2 columns, evenly
// through the middle 60 % of the picture), converted to 8-bit grey, and
// each is fed to the core in both directions as a reader feeds a scan
// (tessera_inch with the samples, then the end of the scan).
//
// Reported per symbology folder and in total: pictures, pictures read (one
// line right at least), lines, lines read (right in one direction at
// least), wrong lines (another symbology's or another text in either
// direction: never allowed), scans (directions) and scans read, scans that
// read an EAN/UPC without the add-on its .txt holds (-add: no other data),
// scans that read a row of a stacked DataBar for joining (rows: no data of
// their own), and the mean time a scan spends in the core (us/scan). Texts
// are compared by their characters, not their layout: blanks, AI brackets,
// function characters and the leading zero of a 12-digit UPC-A do not
// count. --list names every wrong line; --save-wrong writes its samples
// (one byte a sample, in the direction fed) to DIR for the core's tests.
// The benchmark then times each folder's lines, one scan an iteration.
//
// WebP pictures need Qt's image format plug-ins (qt6-image-formats-plugins).
#include "scan_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct line_of_samples {
    std::string where;  // "row 184" or "column 12"
    std::vector<uint8_t> samples;
};

struct picture {
    std::string name;  // folder/file
    std::string expected;
    std::vector<line_of_samples> lines;
};

struct folder {
    std::string name;
    std::vector<picture> pictures;
};

// The text's characters: blanks and the brackets around GS1 application
// identifiers are layout; a UPC-A or UPC-E given as 12 digits is the
// 13-digit EAN text with its leading zero.
std::string comparable(const std::string &text)
{
    std::string out;
    for (const char c : text)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '(' && c != ')')
            out += c;
    const bool digits =
        !out.empty() && std::all_of(out.begin(), out.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits && out.size() == 12)
        out = "0" + out;
    return out;
}

std::string file_text(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// Rows and columns, each `per_side` of them evenly through the middle 60 %
// of the picture: line i at 20 % + 60 % x (i + 0.5) / per_side, rounded.
std::vector<line_of_samples> lines_of(const QImage &grey, int per_side)
{
    std::vector<line_of_samples> out;
    const int w = grey.width(), h = grey.height();
    auto place = [per_side](int size, int i) {
        return static_cast<int>(std::lround(size * (0.2 + 0.6 * (i + 0.5) / per_side)));
    };
    for (int i = 0; i < per_side; ++i) {
        const int y = std::clamp(place(h, i), 0, h - 1);
        const uchar *row = grey.constScanLine(y);
        out.push_back({"row " + std::to_string(y), std::vector<uint8_t>(row, row + w)});
    }
    for (int i = 0; i < per_side; ++i) {
        const int x = std::clamp(place(w, i), 0, w - 1);
        std::vector<uint8_t> column(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y)
            column[static_cast<size_t>(y)] = grey.constScanLine(y)[x];
        out.push_back({"column " + std::to_string(x), std::move(column)});
    }
    return out;
}

std::vector<folder> load(const QString &root, int lines_per_picture)
{
    std::vector<folder> out;
    const QDir top(root);
    for (const QString &sub : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        folder f;
        f.name = sub.toStdString();
        const QDir dir(top.filePath(sub));
        for (const QFileInfo &info : dir.entryInfoList(QDir::Files, QDir::Name)) {
            if (info.suffix() == "txt" || !QFileInfo::exists(dir.filePath(info.completeBaseName() + ".txt")))
                continue;
            QImageReader reader(info.filePath());
            QImage image = reader.read();
            if (image.isNull()) {
                std::fprintf(stderr, "%s: %s\n", info.filePath().toLocal8Bit().constData(),
                             reader.errorString().toLocal8Bit().constData());
                continue;
            }
            picture p;
            p.name = f.name + "/" + info.fileName().toStdString();
            p.expected = comparable(file_text(dir.filePath(info.completeBaseName() + ".txt")));
            p.lines = lines_of(image.convertToFormat(QImage::Format_Grayscale8), lines_per_picture / 2);
            f.pictures.push_back(std::move(p));
        }
        if (!f.pictures.empty())
            out.push_back(std::move(f));
    }
    return out;
}

// ---------------------------------------------------------------------------
// The core as a reader's host runs it

struct read_result {
    bool reported = false;
    int symbology = -1;
    std::string text;
    int tag = 0;  // the text's tag
};

read_result read_line(const std::vector<uint8_t> &samples)
{
    tessera_thaw();
    tessera_clear();
    const int before = scan_support::calls.decoded;
    // The input buffer holds 8192 samples, as many as a reader gives.
    const int count = static_cast<int>(std::min<size_t>(samples.size(), 8192));
    scan_support::scan(std::vector<uint8_t>(samples.begin(), samples.begin() + count));
    read_result out;
    const polyscan *store = tessera_data();
    if (scan_support::calls.decoded == before || store->count == 0)
        return out;
    const scan_decode *decode = store->slots[store->count - 1].decode;
    out.reported = true;
    out.symbology = decode->symbology;
    out.text = scan_support::text_of(decode);
    out.tag = decode->text.tag;
    return out;
}

// Texts in the terms of the pictures' .txt files, which write a GS1 DataBar
// GTIN with its AI 01, and a Code 128 byte of the upper half (function 4
// before it, or in a run between two function 4 pairs) as the character of
// that code in UTF-8. Function characters are layout; a byte of the upper
// half is compared by its low seven bits, so that the set C digits inside
// a function 4 run (which the core's text cannot tell from set A or B
// digits) compare as digits.
std::string low_seven_bits(const std::string &utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<uint8_t>(utf8[i]);
        if (c >= 0xC2 && c <= 0xC3 && i + 1 < utf8.size()) {  // U+0080 to U+00FF
            out += static_cast<char>(((c & 0x03) << 6 | (static_cast<uint8_t>(utf8[++i]) & 0x3F)) & 0x7F);
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string core_text_comparable(const read_result &r)
{
    std::string out;
    for (const char ch : r.text) {
        const auto c = static_cast<uint8_t>(ch);
        if (c >= 128 && c <= 131)
            continue;  // Code 128 function 1 to 4
        if (c == 29)
            continue;  // the group separator between GS1 fields
        out += ch;
    }
    out = comparable(out);
    const bool digits = std::all_of(out.begin(), out.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (r.symbology == SYMB_RSS && digits && out.size() == 14)
        out = "01" + out;
    return out;
}

enum class verdict { right, main_only, row, wrong };

// A read is right when its text is the picture's. The .txt files leave
// out an EAN/UPC add-on that their reader was not asked for: main symbol
// and add-on where the .txt holds the main symbol is right too; the main
// symbol alone where the .txt holds an add-on lost the add-on, which is no
// other data. A row of a stacked DataBar reported for joining with the
// other rows' scans (text tags 4 and 5) carries no data of its own.
verdict judge(const read_result &r, const std::string &expected)
{
    if (r.symbology == SYMB_RSS && (r.tag == 4 || r.tag == 5))
        return verdict::row;
    if (core_text_comparable(r) == low_seven_bits(expected))
        return verdict::right;
    if (r.symbology == SYMB_EAN) {
        const std::string main = comparable(r.text.substr(0, r.text.find(' ')));
        if (main == expected)
            return verdict::right;
        if (r.text.find(' ') == std::string::npos && expected.size() > main.size()
            && expected.compare(0, main.size(), main) == 0 && main.size() >= 8)
            return verdict::main_only;
    }
    return verdict::wrong;
}

struct tally {
    int pictures = 0, pictures_read = 0, lines = 0, lines_read = 0, wrong_lines = 0, scans = 0, scans_read = 0;
    int add_on_missed = 0;  // scans
    int rows = 0;           // scans that read a row of a stacked DataBar
    double seconds = 0;     // in the core
    void add(const tally &t)
    {
        seconds += t.seconds;
        add_on_missed += t.add_on_missed;
        rows += t.rows;
        pictures += t.pictures;
        pictures_read += t.pictures_read;
        lines += t.lines;
        lines_read += t.lines_read;
        wrong_lines += t.wrong_lines;
        scans += t.scans;
        scans_read += t.scans_read;
    }
};

struct options {
    QString folder;
    int lines = 90;
    bool list = false;
    QString save_wrong;
};

std::string file_safe(std::string name)
{
    for (char &c : name)
        if (c == '/' || c == ' ' || c == '#')
            c = '_';
    return name;
}

tally read_folder(const folder &f, const options &o)
{
    tally t;
    for (const picture &p : f.pictures) {
        ++t.pictures;
        bool any = false;
        for (const line_of_samples &line : p.lines) {
            ++t.lines;
            bool right = false, wrong = false;
            for (const bool reversed : {false, true}) {
                std::vector<uint8_t> samples = line.samples;
                if (reversed)
                    std::reverse(samples.begin(), samples.end());
                ++t.scans;
                const auto began = std::chrono::steady_clock::now();
                const read_result r = read_line(samples);
                t.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
                if (!r.reported)
                    continue;
                const verdict v = judge(r, p.expected);
                if (v == verdict::right) {
                    ++t.scans_read;
                    right = true;
                    continue;
                }
                if (v == verdict::main_only) {
                    ++t.add_on_missed;
                    continue;
                }
                if (v == verdict::row) {
                    ++t.rows;
                    continue;
                }
                wrong = true;
                if (o.list)
                    std::printf("  wrong: %s %s %s: symbology %d \"%s\" for \"%s\"\n", p.name.c_str(),
                                line.where.c_str(), reversed ? "reversed" : "forward", r.symbology,
                                scan_support::printable(r.text).c_str(), p.expected.c_str());
                if (!o.save_wrong.isEmpty()) {
                    const std::string path = o.save_wrong.toStdString() + "/" + file_safe(p.name) + "_"
                                             + file_safe(line.where) + (reversed ? "_reversed" : "_forward") + ".bin";
                    if (FILE *out = std::fopen(path.c_str(), "wb")) {
                        std::fwrite(samples.data(), 1, samples.size(), out);
                        std::fclose(out);
                    }
                }
            }
            t.lines_read += right;
            t.wrong_lines += wrong;
            any |= right;
        }
        t.pictures_read += any;
    }
    return t;
}

void print_row(const char *name, const tally &t)
{
    std::printf("%-18s %8d %5d %6d %5d %5d %6d %5d %5d %5d %7.1f\n", name, t.pictures, t.pictures_read, t.lines,
                t.lines_read, t.wrong_lines, t.scans, t.scans_read, t.add_on_missed, t.rows,
                t.scans ? 1e6 * t.seconds / t.scans : 0.0);
}

bool parse(int &argc, char **argv, options &o)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--lines=", 0) == 0) {
            o.lines = std::max(2, std::atoi(a.c_str() + 8));
        } else if (a == "--list") {
            o.list = true;
        } else if (a.rfind("--save-wrong=", 0) == 0) {
            o.save_wrong = QString::fromStdString(a.substr(13));
        } else if (a.rfind("--", 0) != 0 && o.folder.isEmpty()) {
            o.folder = QString::fromStdString(a);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return !o.folder.isEmpty();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s FOLDER [--lines=N] [--list] [--save-wrong=DIR] [benchmark options]\n"
                     "FOLDER: one folder per symbology of pictures, each with the symbol's text in a .txt beside it\n",
                     argv[0]);
        return 2;
    }
    const std::vector<folder> folders = load(o.folder, o.lines);
    if (folders.empty()) {
        std::fprintf(stderr, "%s: no pictures with a .txt beside them\n", o.folder.toLocal8Bit().constData());
        return 1;
    }
    scan_support::reader = scan_support::test_reader(25.0);
    if (scan_support::start_core() != 0 || tessera_thaw() != 0) {
        std::fprintf(stderr, "the core did not start\n");
        return 1;
    }

    std::printf("%d lines a picture (%d rows, %d columns), both directions\n", o.lines / 2 * 2, o.lines / 2,
                o.lines / 2);
    std::printf("%-18s %8s %5s %6s %5s %5s %6s %5s %5s %5s %7s\n", "folder", "pictures", "read", "lines", "read",
                "wrong", "scans", "read", "-add", "rows", "us/scan");
    tally total;
    for (const folder &f : folders) {
        const tally t = read_folder(f, o);
        print_row(f.name.c_str(), t);
        total.add(t);
    }
    print_row("total", total);
    std::fflush(stdout);

    for (const folder &f : folders) {
        std::vector<const std::vector<uint8_t> *> scans;
        for (const picture &p : f.pictures)
            for (const line_of_samples &line : p.lines)
                scans.push_back(&line.samples);
        benchmark::RegisterBenchmark(("BM_PictureLine/" + f.name).c_str(), [scans](benchmark::State &state) {
            size_t next = 0;
            for (auto _ : state) {
                const read_result r = read_line(*scans[next]);
                benchmark::DoNotOptimize(r.reported);
                next = (next + 1) % scans.size();
            }
            state.counters["scans/s"] =
                benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        })->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return total.wrong_lines == 0 ? 0 : 3;
}
