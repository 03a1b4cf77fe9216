// Tallyman: a CSV report (one line per scan file, every field Quarry can
// export plus an operator-data script) over 1,000 stored scans. Target:
// under 2 milliseconds a scan file.
//
// The stored scans are written as the verifier saves them: five scans of
// an EAN-13 symbol, each with its 2048-sample profile, element widths,
// character records and views, and two plug-in results in the extra block.
#include "tm_options.h"
#include "tm_template.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// kFiles also sets the check after the runs: the report must hold exactly this many matching
// lines.
constexpr int kFiles = 1000;
constexpr int kScans = 5;
constexpr int kSamples = 2048;

// Four lowercase hex digits of the low 16 bits and a space, e.g. 6000 gives "1770 "; the buffer of
// 8 holds those five characters and the terminator.
std::string Hex4(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x ", value & 0xFFFF);
    return text;
}

// Only the first aip number varies: 5000 plus the variant, which is 0 for the file's own view and
// the scan's index for each scan.
std::string View(int variant)
{
    return "cop=312.5 125\n"
           "tip=0.0125,2.5,4.5 0.8 0.25,330 0.75\n"
           "aip=" + std::to_string(5000 + variant) + ",60000,55000,20000,32500 0.71,0.125,0.655 0.4,0 0.01,4.5 0\n"
           "app=4,4,3.5,2.5,4,3,4 2.5\n";
}

std::string ScanBlock(int index, int file)
{
    std::string s = "[sip" + std::to_string(index) + "]\n";
    s += "bcp=0,0,0 0,60 0 72,4 0 ffffffff\n";
    s += "40 ";
    // Sixty element widths, each 64, 96, 128 or 160, picked by (i * 7 + file) % 4 so that files
    // differ.
    for (int i = 0; i < 60; ++i)
        s += std::to_string(64 + 32 * ((i * 7 + file) % 4)) + " ";
    s += "\n15:42 23 8 16 3 16 6 43 52 48 54 49 53 55 44 \n";
    s += "13:57 55 56 48 51 48 54 52 48 54 49 53 55 \n";
    s += "cdp=55,55 1\ncdp=-2,-2 0\n";
    s += "anp=0," + std::to_string(kSamples) + " " + std::to_string(kSamples) + ":";
    // Runs of 9 samples, one run in three a bar (about 6000) and the others space (about 52000),
    // shifted by the scan's index; the added (i * 37 + file) % 900 keeps samples unequal.
    for (int i = 0; i < kSamples; ++i) {
        const bool bar = (i / 9 + index) % 3 == 0;
        s += Hex4((bar ? 6000 : 52000) + (i * 37 + file) % 900);
        // A line break after sample 11 and then after every 16th sample (27, 43, ...): 12 values
        // on the first line, 16 on each after.
        if (i == 11 || (i > 11 && (i - 11) % 16 == 0))
            s += "\n";
    }
    s += "\nmar=10,11.5,3680,0 0.5\nmar=7,7.25,2320,0 0.5\n";
    s += "tsp=12\n";
    // Twelve character records, each with its own value 0x1234 + c and its index c.
    for (int c = 0; c < 12; ++c)
        s += "cgp=4,4," + std::to_string(0x1234 + c) + ",7 3," + std::to_string(c) + ",512,608,0 0.0125,0,160\n";
    s += "asp=0,0,0\n";
    return s + View(index);
}

std::string ScanFile(int file)
{
    std::string s = "!?\nQelvar Verifier 2.1 Stored Scan\nVerifier 2.1.0.0; Kestrel 2.1.0.0\n";
    s += "psp=10," + std::to_string(kScans) + ",5 " + std::to_string(1700000000 + file) + " 1,12 0 -1\n";
    s += "rip=4660,17,65535,4660 120,660,10000,2048 2,4 100,60000,0,65280 1690000000 -1 ACME\n";
    s += View(0);
    for (int i = 0; i < kScans; ++i)
        s += ScanBlock(i, file);
    // The extra block's length is written before it and counts its closing NUL byte; odd-numbered
    // files carry C=1 in the Fieldbook output, even ones C=0.
    const std::string extra =
        std::string("subsymb,\"Product lookup\",\"Operator data\"\nsubsymb=9780306406157,\"Lookup=Found it\","
                    "\"Fieldbook=A=1,C=") +
        std::to_string(file % 2) + "\"\nLookup=1,Fieldbook=1\n" + std::string(1, '\0');
    return s + "extra=" + std::to_string(extra.size()) + "\n" + extra;
}

std::string CsvTemplate()
{
    // The fields of Quarry's full preset, a plug-in column and the
    // operator data script, one line per scan (-n).
    const char *fields[] = {"Symbology", "Date", "Time", "Grade", "SerialNumber", "Aperture", "Wavelength",
                            "NumScans", "Gain", "Tolerance", "Ratio", "XDim", "RMin", "SymbolContrast",
                            "MinEdgeContrast", "Modulation", "Defects", "Decodability", "Decode", "PCS", "PCSMin",
                            "RMax", "AbsGain", "CDRead", "CDCalc", "RMinPercent", "SymbolContrastPercent",
                            "MinEdgeContrastPercent", "ModulationPercent", "DefectsPercent", "DecodabilityPercent",
                            "DecodePercent", "Magnification", "LightMarginOK", "MagnificationOK", "WorstLeftMargin",
                            "WorstRightMargin"};
    // Each field is a quoted column on its own line ending in a comma, the code and the file's
    // path first.
    std::string t = "\":%Code%\",\n\"%FilePath%%FileName%\",\n";
    for (const char *field : fields)
        t += std::string("\"%") + field + "%\",\n";
    t += "%Structure_1%,\n\"%Plugin_Desc_Lookup%=%Plugin_Output_Lookup%\",\n";
    // The script sets Fieldbook_C_Value to green when the Fieldbook plug-in output contains C=1,
    // else red, and the tag is printed right after %EndScript%.
    t += "%BeginScript%\nbegin\n  if Pos('C=1', TMGetTagResult('Plugin_Output_Fieldbook')) > 0 then\n"
         "    TMAddTagResult('Fieldbook_C_Value', 'green')\n  else\n    TMAddTagResult('Fieldbook_C_Value', 'red');\n"
         "end.\n%EndScript%%Fieldbook_C_Value%\n";
    return t;
}

// The scan folder, template and settings are written once into a folder from mkdtemp (abort when
// it cannot be made) and removed with all their contents on destruction, errors ignored.
struct Corpus {
    fs::path dir;
    Corpus()
    {
        std::string pattern = (fs::temp_directory_path() / "tallyman-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        fs::create_directory(dir / "scans");
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "scans/%06d.scn", i);
            std::ofstream(dir / name, std::ios::binary) << ScanFile(i);
        }
        std::ofstream(dir / "csv-template.txt", std::ios::binary) << CsvTemplate();
        std::ofstream(dir / "tessera.ini") << "[Version]\nfileformat=4\n[General]\nrecalc=0\n";
    }
    ~Corpus()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_CsvReportOverStoredScans(benchmark::State &state)
{
    static Corpus corpus;
    const std::string out = (corpus.dir / "report.csv").string();
    std::vector<std::string> args = {"tallyman", "-c", (corpus.dir / "tessera.ini").string(), "-n", "-o", out,
                                     "-t", (corpus.dir / "csv-template.txt").string(), (corpus.dir / "scans").string()};
    // The pointers point into the strings of args, which stay unchanged and alive for the whole
    // benchmark.
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    for (auto _ : state) {
        // Each iteration parses the options and opens the report files afresh, then reads the
        // single input, the scans folder.
        tallyman::TTMInf inf;
        std::string error;
        if (!tallyman::ParseOptions(static_cast<int>(argv.size()), argv.data(), inf, error) ||
            !tallyman::OpenReportFiles(inf, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        bool ok = true;
        {
            tallyman::TReportGenerator generator(inf);
            ok = generator.ProcessScanPath(inf.Inputs[0]);
        }
        tallyman::CloseReportFiles(inf);
        // ok is checked only after the files are closed, so a failed run still closes them.
        if (!ok) {
            state.SkipWithError("a scan file failed");
            return;
        }
    }
    std::ifstream report(out);
    std::string line;
    int lines = 0;
    // Only lines holding a quoted "2.5" field are counted; the check reads the report as the last
    // iteration left it.
    while (std::getline(report, line))
        lines += line.find("\"2.5\"") != std::string::npos ? 1 : 0;
    if (lines != kFiles)
        state.SkipWithError("the report does not hold one line per scan file");
    state.SetItemsProcessed(state.iterations() * kFiles);
    // kFiles * 1e-3 as an inverted iteration-invariant rate gives seconds per iteration divided by
    // 1000 files divided by 1000: e.g. 1.5 s an iteration reads as 1.5, the milliseconds per scan
    // file.
    state.counters["ms_per_scan_file"] =
        benchmark::Counter(static_cast<double>(kFiles) * 1e-3, benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_CsvReportOverStoredScans)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
