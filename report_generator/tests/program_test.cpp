// The built tallyman as the verifier and the operators run it: every
// option and exit code, and templates over fixture scan files that must
// give exactly the expected bytes.
//
// Fixtures (data/): ean.scn, EAN-13 9780306406157 in two scans (the second
// with a failed leading quiet zone); c128.scn, Code 128 in three scans with
// the stored results of the plug-ins Lookup (pass) and Fieldbook (fail,
// output "A=1,C=1"); notascan.scn, not a stored scan. They load through
// data/tessera.ini (recalc 0), so every value is the stored one; the
// combined view keeps no decoded text then, so Code is empty.
#include "run_support.h"

#include "CSVUtils.h"
#include "hostile_cells.h"
#include "save_faults.h"
#include "tm_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace tmtest;
namespace fs = std::filesystem;

namespace {

constexpr const char *kUsageStart = "Tallyman, version 0.0.8, built ";

// tallyman -c <test ini> <args...> in the scratch folder.
ChildRun Tally(const Scratch &s, std::vector<std::string> args)
{
    args.insert(args.begin(), {"-c", testIni()});
    return runTallyman(args, s.dir());
}

// The report of one template over scan fixtures on the standard output.
ChildRun Report(const Scratch &s, const std::string &templ, const std::vector<std::string> &scans,
           std::vector<std::string> options = {})
{
    options.insert(options.end(), {"-t", s.write("t.txt", templ)});
    for (const std::string &scan : scans)
        options.push_back(s.fixture(scan));
    return Tally(s, options);
}

}  // namespace

// ---- the option table ----------------------------------------------------------

TEST(Options, UsageForNoArgumentsHelpAndBadOptions)
{
    Scratch s;
    const std::string scan = s.fixture("ean.scn");
    const std::string templ = s.write("t.txt", "x\n");
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {}, {"-h"}, {"-t", templ, "-x", scan}, {"-t"}, {"-t", templ, scan, "-m"}}) {
        const ChildRun run = runTallyman(args, s.dir());
        EXPECT_EQ(run.code, 1) << args.size();
        EXPECT_EQ(run.out, "");
        ASSERT_EQ(run.err.rfind(kUsageStart, 0), 0u) << run.err;
        const std::vector<std::string> lines = run.errLines();
        ASSERT_EQ(lines.size(), 24u);
        EXPECT_EQ(lines[2], "Usage: tallyman [options] <scan file/s>");
        EXPECT_EQ(lines[4], "Options:");
        EXPECT_EQ(lines[5], "  -t <template file> the template file to process (required)");
        EXPECT_EQ(lines[9], "  -l <log file>      log file to write to (use \"-\" to write to standard output)");
        EXPECT_EQ(lines[13], "  -m=<s>             set EOL to <s>");
        EXPECT_EQ(lines[15], "");
        EXPECT_EQ(lines[16], "  -r  recurse sub-directories");
        EXPECT_EQ(lines[23], "  -h  display these usage instructions");
    }
}

TEST(Options, CommandLineErrorsExitWithOne)
{
    Scratch s;
    const std::string scan = s.fixture("ean.scn");
    const std::string templ = s.write("t.txt", "x\n");
    const std::string ini = testIni();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"-t", "missing.txt", scan}, "\"missing.txt\" doesn't exist!"},
        {{"-c", "missing.ini", "-t", templ, scan}, "\"missing.ini\" doesn't exist!"},
        {{"-c", ini, "-t", templ, "-e", "", scan}, "Extension must be given with -e!"},
        {{"-c", ini, "-t", templ, "-i", "", scan}, "Input list file name must be given with -i!"},
        {{"-c", ini, "-t", templ, "-l", "", scan}, "Log file name (or \"-\") must be given with -l!"},
        {{"-c", ini, "-t", templ, "-o", "", scan}, "Output file name must be given with -o!"},
        {{"-c", ini, "-t", templ, "-p", "", scan}, "path to plugins must be given with -p!"},
        {{"-c", ini, "-t", templ, "-s", "", scan}, "<tag>=<value> must be given with -s!"},
        {{"-c", ini, "-t", templ, "-s", "Name", scan}, "-s <tag>=<value>: missing tag or \"=\"!"},
        {{"-c", ini, "-t", templ, "-s", "=value", scan}, "-s <tag>=<value>: missing tag or \"=\"!"},
        {{"-c", ini, scan}, "Template file must be specified (use -t)"},
        {{"-c", ini, "-t", templ}, "No input file specified!"},
        {{"-c", ini, "-t", templ, "gone.scn"}, "\"gone.scn\" doesn't exist!"},
        {{"-c", ini, "-t", templ, "-l", "-", scan},
         "Cannot write both log and output to standard output, please specify a filename for one (or both) of "
         "them!"},
        // Creating the output would destroy the scan before it is read.
        {{"-c", ini, "-t", templ, "-o", scan, scan}, "Output file \"" + scan + "\" is one of the input scan files!"},
    };
    const std::string before = readFile(scan);
    for (const Case &c : cases) {
        const ChildRun run = runTallyman(c.args, s.dir());
        EXPECT_EQ(run.code, 1) << c.message;
        EXPECT_EQ(run.err, c.message + "\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(readFile(scan), before);
}

TEST(Options, FilesThatCannotBeOpenedExitWithTwo)
{
    Scratch s;
    const std::string scan = s.fixture("ean.scn");
    const std::string templ = s.write("t.txt", "x\n");
    const std::string nowhere = s.path("no/such/folder/out.txt");
    const std::string badIni = s.write("bad.ini", "[General]\nrecalc=0\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"-c", testIni(), "-t", templ, "-o", nowhere, scan},
         "Could not create output file \"" + nowhere + "\" for writing (No such file or directory)!"},
        {{"-c", testIni(), "-t", templ, "-a", "-o", nowhere, scan},
         "Could not open output file \"" + nowhere + "\" for appending (No such file or directory)!"},
        {{"-c", testIni(), "-t", templ, "-l", nowhere, scan},
         "Could not create log file \"" + nowhere + "\" for writing (No such file or directory)!"},
        {{"-c", testIni(), "-t", templ, "-i", "nolist.txt"},
         "Could not open input list file \"nolist.txt\" for reading (No such file or directory)!"},
        {{"-c", badIni, "-t", templ, scan}, "Tessera init(\"" + badIni + "\") failed (-2)!"},
    };
    for (const Case &c : cases) {
        const ChildRun run = runTallyman(c.args, s.dir());
        EXPECT_EQ(run.code, 2) << c.message;
        EXPECT_EQ(run.err, c.message + "\n");
    }
}

// A report, a CSV line (-a) or a log that a full disk cannot take fails the
// run with the reason, and each file keeps what it held (a file ending on
// a page's end, so that an append needs a page the disk does not have).
TEST(Options, AnOutputThatCannotBeWrittenFailsTheRun)
{
    Scratch s;
    const std::string scan = s.fixture("ean.scn");
    const std::string templ = s.write("t.txt", "%NumScans%\n");
    const std::string full = s.path("full");
    fs::create_directories(full);
    qvtest::FullDisk disk(full);
    if (!disk.Why().empty())
        GTEST_SKIP() << disk.Why();
    disk.Free();
    const std::string old(4096, 'o');
    for (const char *name : {"out.txt", "log.csv", "run.log"})
        s.write(std::string("full/") + name, old);
    disk.Fill();
    struct Case {
        std::vector<std::string> args;
        std::string file;
    };
    const std::vector<Case> cases = {
        {{"-o", "full/out.txt"}, "full/out.txt"},
        {{"-a", "-n", "-o", "full/log.csv"}, "full/log.csv"},
        {{"-o", "out.txt", "-l", "full/run.log"}, "full/run.log"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-t", templ, scan});
        const ChildRun run = Tally(s, args);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.err, "Could not write \"" + c.file + "\" (No space left on device)!\n");
        EXPECT_EQ(readFile(s.path(c.file)), old);
    }
    EXPECT_EQ(qvtest::FolderNames(full), (std::vector<std::string>{".filler", "log.csv", "out.txt", "run.log"}));
}

TEST(Options, VerboseTraceAndLogOnStandardOutput)
{
    Scratch s;
    const std::string scan = s.fixture("ean.scn");
    const std::string templ = s.write("t.txt", "%NumScans%\n");
    const ChildRun run = Tally(s, {"-v", "-t", templ, "-l", "-", "-o", "out.txt", scan});
    EXPECT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> expected = {
        "InitOpts OK", "  Tessera ini: " + testIni(), "  Template: " + templ, "  Input: " + scan,
        "  Output: out.txt", "InitTm OK", "Done"};
    EXPECT_EQ(run.errLines(), expected);
    EXPECT_EQ(run.out, scan + "\r\n");
    EXPECT_EQ(readFile(s.path("out.txt")), "2\r\n");
}

TEST(Options, DefaultSettingsAndTemplatesComeFromTheProgramFolder)
{
    // A program folder of its own: the program, the core beside it, and a
    // template that exists only there.
    Scratch program, work;
    const fs::path exe = fs::path(program.dir()) / "tallyman";
    fs::copy_file(TALLYMAN_EXE, exe);
    fs::copy_file(KESTREL_LIB, fs::path(program.dir()) / fs::path(KESTREL_LIB).filename());
    program.write("only-here.txt", "%NumScans% scans\n");
    const std::string scan = work.fixture("ean.scn");

    ChildRun run = runTallyman({"-t", "only-here.txt", scan}, work.dir(), exe.string());
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "No tessera ini file found (use -c to specify)!\n");

    program.write("tessera.ini", readFile(testIni()));
    run = runTallyman({"-t", "only-here.txt", scan}, work.dir(), exe.string());
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "2 scans\r\n");
}

// The Template tag is the template's path as given, expanded against the
// working folder, and TemplatePath its folder: a relative path from another
// folder, and a bare name that is found only in the program folder.
TEST(Options, TemplateTagIsThePathAsGivenFromTheWorkingFolder)
{
    Scratch program, work;
    const fs::path exe = fs::path(program.dir()) / "tallyman";
    fs::copy_file(TALLYMAN_EXE, exe);
    fs::copy_file(KESTREL_LIB, fs::path(program.dir()) / fs::path(KESTREL_LIB).filename());
    program.write("tessera.ini", readFile(testIni()));
    const std::string body = "%Template%|%TemplatePath%\n";
    program.write("only-here.txt", body);
    work.write("sub/mine.txt", body);
    program.write("sub/mine.txt", "the program folder's copy is not the one given\n");
    const std::string scan = work.fixture("ean.scn");
    const std::string folder = work.dir() + "/";
    const struct {
        const char *given;
        std::string expected;
    } cases[] = {
        {"sub/mine.txt", folder + "sub/mine.txt|" + folder + "sub/\r\n"},
        {"./sub/../sub/mine.txt", folder + "sub/mine.txt|" + folder + "sub/\r\n"},
        {"only-here.txt", folder + "only-here.txt|" + folder + "\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        const ChildRun run = runTallyman({"-t", c.given, scan}, work.dir(), exe.string());
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.expected);
    }
}

TEST(Options, FailedInputsStopTheRunUnlessKeepGoing)
{
    Scratch s;
    const std::string bad = s.fixture("notascan.scn");
    const std::string good = s.fixture("ean.scn");
    const std::string text = s.fixture("readme.txt");
    const std::string templ = s.write("t.txt", "%Filename%\n");

    ChildRun run = Tally(s, {"-t", templ, bad, good});
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(run.err, "Failed to load \"" + bad + "\" (-2): not a stored scan!\n");
    EXPECT_EQ(run.out, "");

    run = Tally(s, {"-k", "-t", templ, bad, good});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "Failed to load \"" + bad + "\" (-2): not a stored scan!\n");
    EXPECT_EQ(run.out, "ean.scn\r\n");

    // A file given by name that is no ".scn" fails without a word, unless
    // verbose.
    run = Tally(s, {"-t", templ, text, good});
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(run.err, "");
    run = Tally(s, {"-v", "-k", "-t", templ, text});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.err.find("Failed to load \"" + text + "\" (-2): not a stored scan!\n"), std::string::npos);

    // A version-1 saved scan (transmute's own test file) is named as one,
    // with the program that converts it.
    const std::string old = s.write("old.scn", readFile(VERSION1_SCAN));
    run = Tally(s, {"-t", templ, old});
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(run.err, "Failed to load \"" + old
                           + "\" (-2): a version-1 saved scan (convert it into a stored scan with transmute)!\n");
}

TEST(Options, ExtensionWithOrWithoutDotGivesOneOutputBesideEachScan)
{
    for (const char *extension : {"html", ".html"}) {
        Scratch s;
        const std::string scan = s.fixture("ean.scn", "scans/ean.scn");
        const std::string other = s.fixture("c128.scn", "scans/more/c128.scn");
        const ChildRun run = Tally(s, {"-e", extension, "-t", s.write("t.txt", "<%Filename%>\n"), scan, other});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readFile(s.path("scans/ean.html")), "<ean.scn>\r\n");
        EXPECT_EQ(readFile(s.path("scans/more/c128.html")), "<c128.scn>\r\n");
    }
}

TEST(Options, OutputFolderTakesTheTemplatesExtension)
{
    Scratch s;
    fs::create_directory(s.path("out"));
    const ChildRun run = Tally(s, {"-o", "out", "-t", s.write("report.htm", "%NumScans%\n"), s.fixture("ean.scn"),
                                   s.fixture("c128.scn")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(readFile(s.path("out/ean.htm")), "2\r\n");
    EXPECT_EQ(readFile(s.path("out/c128.htm")), "3\r\n");
}

TEST(Options, PerScanOutputThatIsTheScanItselfIsRefused)
{
    Scratch s;
    const std::string scan = s.fixture("ean.scn");
    const std::string before = readFile(scan);
    ChildRun run = Tally(s, {"-e", "scn", "-t", s.write("t.txt", "x\n"), scan});
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(run.err, "Could not create output file for writing (\"" + scan + "\" is the scan file itself)!\n");
    EXPECT_EQ(readFile(scan), before);
    run = Tally(s, {"-k", "-e", "scn", "-t", s.path("t.txt"), scan});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(readFile(scan), before);
}

TEST(Options, AppendAddsToTheOutputFile)
{
    Scratch s;
    const std::string out = s.write("log.csv", "Header\r\n");
    const std::string templ = s.write("t.txt", "%Filename%,%NumScans%\n");
    ChildRun run = Tally(s, {"-a", "-n", "-o", out, "-t", templ, s.fixture("ean.scn")});
    EXPECT_EQ(run.code, 0) << run.err;
    run = Tally(s, {"-a", "-n", "-o", out, "-t", templ, s.fixture("c128.scn")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(readFile(out), "Header\r\nean.scn,2\r\nc128.scn,3\r\n");
    run = Tally(s, {"-n", "-o", out, "-t", templ, s.fixture("ean.scn")});
    EXPECT_EQ(readFile(out), "ean.scn,2\r\n");
}

TEST(Options, LogNamesEachLoadedScanByItsFullPath)
{
    Scratch s;
    s.fixture("ean.scn");
    s.fixture("c128.scn");
    const ChildRun run = Tally(s, {"-l", "run.log", "-o", "out.txt", "-t", s.write("t.txt", "x\n"), "ean.scn", "c128.scn"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(readFile(s.path("run.log")), s.path("ean.scn") + "\r\n" + s.path("c128.scn") + "\r\n");
}

TEST(Options, InputListLinesMayEndInCarriageReturnsAndBeBlank)
{
    Scratch s;
    s.fixture("ean.scn");
    s.fixture("c128.scn", "sub dir/c128.scn");
    const std::string list = s.write("list.txt", "ean.scn\r\n\r\n   \nsub dir/c128.scn\r\n");
    // The list replaces the input arguments.
    const ChildRun run = Tally(s, {"-i", list, "-t", s.write("t.txt", "%Filename% %NumScans%\n"), "ignored.scn"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "ean.scn 2\r\nc128.scn 3\r\n");
}

TEST(Options, FolderRunsWalkOnlyStoredScansAndSubfoldersWithRecurse)
{
    Scratch s;
    s.fixture("ean.scn", "scans/b-ean.scn");
    s.fixture("c128.scn", "scans/a-c128.SCN");
    s.fixture("ean.scn", "scans/b-ean.bak");
    s.fixture("readme.txt", "scans/readme.txt");
    s.fixture("c128.scn", "scans/deeper/c-c128.scn");
    const std::string templ = s.write("t.txt", "%Filename%\n");

    ChildRun run = Tally(s, {"-t", templ, "scans"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "a-c128.SCN\r\nb-ean.scn\r\n");

    run = Tally(s, {"-r", "-v", "-t", templ, "scans"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "a-c128.SCN\r\nb-ean.scn\r\nc-c128.scn\r\n");
    EXPECT_NE(run.err.find("Entering directory: scans/\n"), std::string::npos);
    EXPECT_NE(run.err.find("Entering directory: scans/deeper/\n"), std::string::npos);

    // A damaged scan in the folder still stops the run.
    s.fixture("notascan.scn", "scans/c-bad.scn");
    run = Tally(s, {"-t", templ, "scans"});
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(run.out, "a-c128.SCN\r\nb-ean.scn\r\n");
    EXPECT_EQ(run.err, "Failed to load \"scans/c-bad.scn\" (-2): not a stored scan!\n");
}

// ---- tags ------------------------------------------------------------------------

TEST(Golden, TagsOfTheWholeSet)
{
    Scratch s;
    const std::string templ =
        "%Symbology%;%SymbologyNumber%;%DateISO%;%DateUK%;%DateUS%;%DateTimeCompact%;%LastCalISO%\n"
        "%Grade%/%GradeANSI%;%GradeISO%;%SerialNumber%;%Aperture%;%ApertureRefNum%;%Wavelength%;%SizeOfSample%;"
        "%NumScans%;%ScanCount%\n"
        "%Gain%;%Tolerance%;%Ratio%;%XDim%;%XDimImperial%;%PCS%;%PCSMin%;%RMax%;%RMaxPercent%;%AbsGain%;"
        "%AbsGainImperial%\n"
        "%RMin%%RMinANSI% %SymbolContrast%%SymbolContrastANSI% %MinEdgeContrast%%MinEdgeContrastANSI% "
        "%Modulation%%ModulationANSI% %Defects%%DefectsANSI% %Decodability%%DecodabilityANSI% %Decode%%DecodeANSI%\n"
        "%RMinPercent% %SymbolContrastPercent% %MinEdgeContrastPercent% %ModulationPercent% %DefectsPercent% "
        "%DecodabilityPercent% %DecodePercent%\n"
        "%CDRead%;%CDCalc%;%CDOK%;%Magnification%;%MagnificationOK%;%LightMarginOK%;%WorstLeftMargin%;"
        "%WorstRightMargin%;%LeftMarginNominal%;%RightMarginNominal%;%LeftMarginOK%;%RightMarginOK%\n"
        "%UIVersion%|%CoreVersion%|[%Code%]|[%Encodation%]\n"
        "%Filename%|%Filepath%|%TemplatePath%|%CSVSep%|%NumPlugins%|%PluginCount%\n"
        "%WorstRMin% %WorstSymbolContrast% %WorstMinEdgeContrast% %WorstModulation% %WorstDefects% "
        "%WorstDecodability% %WorstDecode% %WorstModulationANSI%\n";
    const ChildRun run = Report(s, templ, {"ean.scn"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string folder = s.dir() + "/";
    EXPECT_EQ(run.out,
              "EAN-13;-1;2023-11-14;14/11/2023;11/14/23;20231114-221320;2023-07-22\r\n"
              "2.5/B;2.5/05/660;1234;125;05;660;10000;2;2\r\n"
              "1;25;2.5;330;0.0130;80;75;85;85;4;0.0002\r\n"
              "4.0A 4.0A 3.5A 2.5B 3.0B 4.0A 4.0A\r\n"
              // Contrast, modulation and decodability cut to the whole
              // percent below, defects raised: 71.0 stays 71.
              "5 71 35 71 13 65 100\r\n"
              "Not checked;Not checked;Not checked;0;True;False;10;7;10;7;False;True\r\n"
              "Verifier 2.1.0.0|Kestrel 2.1.0.0|[]|[]\r\n"
              "ean.scn|" + folder + "|" + folder + "|,|0|0\r\n"
              "4.0 4.0 3.0 2.0 2.0 3.0 4.0 C\r\n");
}

TEST(Golden, TagsOfEachScan)
{
    Scratch s;
    const ChildRun run = Report(s,
                                "%beginscans%%scanindex%:%Grade_n%%GradeANSI_n% %RMinPercent_n% %SymbolContrastPercent_n% "
                                "%MinEdgeContrastPercent_n% %ModulationPercent_n% %DefectsPercent_n% "
                                "%DecodabilityPercent_n% %DecodePercent_n% %LeftMargin_n%/%RightMargin_n% "
                                "%LeftMarginOK_n%/%RightMarginOK_n%/%LightMarginOK_n% %CDOK_n% %RMaxPercent_n% %PCS_n% "
                                "%PCSMin_n% %Gain_n% %Tolerance_n% %Structure_n% %StructureOK_n% %ImagePolarity_n% "
                                "%NumElements_n% %Threshold_n% %ReflectanceMargin_n% %TradCharCount_n% "
                                "%ProfileValCount_n% %Magnification_n%;%endscans%\n"
                                "%ProfileVals_1%\n",
                                {"ean.scn"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Profile samples from 1000 in steps of 150, reflectance 0 to 10000.
    std::string profile;
    for (int i = 0; i < 40; ++i) {
        const int sample = (1000 + 150 * i) % 10000;
        profile += (i ? " " : "") + std::to_string(std::llround(100.0 * (sample / 10000.0)));
    }
    EXPECT_EQ(run.out,
              "1:2.5B 5 71 36 71 13 65 100 11.5/7.3 True/True/True True 85 80 75 1 25 0 True Positive 59 48 0 2 40 100;"
              "2:2.0C 6 78 33 65 20 50 100 9.5/8.0 False/True/False True 84 78 70 2 30 4194304 True Positive 59 45 "
              "0 2 40 103;\r\n" +
                  profile + "\r\n");
}

TEST(Golden, DatesTakeTheUtcOffsetInForceAtTheScansTime)
{
    // A summer scan read in winter still shows its summer time.
    Scratch s;
    std::string scan = readFile(data("ean.scn"));
    scan.replace(scan.find(" 1700000000 "), 12, " 1690000000 ");
    const std::string file = s.write("summer.scn", scan);
    const std::string templ = s.write("t.txt", "%DateTimeCompact% %DateISO%\n");
    ChildRun run = runTallyman({"-c", testIni(), "-t", templ, file}, s.dir(), {}, "Europe/London");
    EXPECT_EQ(run.out, "20230722-052640 2023-07-22\r\n");
    run = runTallyman({"-c", testIni(), "-t", templ, s.fixture("ean.scn")}, s.dir(), {}, "Europe/London");
    EXPECT_EQ(run.out, "20231114-221320 2023-11-14\r\n");
}

TEST(Golden, TagNamesIgnoreCaseAndUserTagsNeverReplace)
{
    Scratch s;
    const ChildRun run = Report(s, "%Grade% %GRADE% %gRaDe%|%Symbology%|[%Note%]|%CSVSep%|%MyTag%\n", {"ean.scn"},
                                {"-s", "Symbology=Other", "-s", "Note=", "-s", "CSVSep=;", "-s", "mytag=a=b"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "Adding Symbology=Other failed!\n");
    EXPECT_EQ(run.out, "2.5 2.5 2.5|EAN-13|[]|;|a=b\r\n");
}

TEST(Golden, TagListingFollowsEachReport)
{
    Scratch s;
    const ChildRun run = Report(s, "%NumScans%\n", {"ean.scn"}, {"-g", "-s", "Extra=1"});
    EXPECT_EQ(run.code, 0);
    ASSERT_EQ(run.out.rfind("2\r\n%code%=\r\n%symbology%=EAN-13\r\n", 0), 0u) << run.out.substr(0, 200);
    for (const char *line : {"\r\n%grade_2%=2.0\r\n", "\r\n%extra%=1\r\n", "\r\n%worstdecodeansi%=A\r\n",
                             "\r\n%tradcharcount_1%=2\r\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
}

// ---- template language -----------------------------------------------------------

struct GoldenCase {
    const char *name;
    std::string templ;
    std::vector<std::string> scans;
    std::vector<std::string> options;
    std::string out;
    std::string err;
    int code = 0;
};

// The template and the command line; the expected bytes show in the failure.
void PrintTo(const GoldenCase &c, std::ostream *out)
{
    *out << "template " << testing::PrintToString(c.templ) << " over";
    for (const std::string &scan : c.scans)
        *out << ' ' << scan;
    if (!c.options.empty())
        *out << " with";
    for (const std::string &option : c.options)
        *out << ' ' << option;
}

class TemplateGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(TemplateGolden, GivesExactlyTheExpectedBytes)
{
    const GoldenCase &c = GetParam();
    Scratch s;
    std::vector<std::string> options = c.options;
    const bool toFile = std::find(options.begin(), options.end(), "-o") != options.end();
    const ChildRun run = Report(s, c.templ, c.scans, options);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(toFile ? readFile(s.path("out.txt")) : run.out, c.out);
}

const GoldenCase kTemplateCases[] = {
    {"ScanBlockOnOneLine", "%beginscans%%Grade_n%;%endscans%\n", {"c128.scn"}, {}, "4.0;3.0;1.0;\r\n", ""},
    {"ScanBlockOnLinesOfItsOwn", "%beginscans%\nbody %scanindex%\n%endscans%\n", {"ean.scn"}, {},
     "\r\nbody 1\r\n\r\nbody 2\r\n\r\n", ""},
    {"TextAroundBlocks", "<%beginscans%[%scanindex%]%endscans%>\n", {"ean.scn"}, {}, "<[1][2]>\r\n", ""},
    {"PercentSigns", "100%% sure, 50% off\n", {"ean.scn"}, {}, "100% sure, 50% off\r\n", ""},
    {"IndexedFieldOutsideABlock", "a%Grade_n%b\nnext\n", {"ean.scn"}, {}, "\r\nnext\r\n",
     "Error in template file: Unmatched tag \"%Grade_n%\"\n"},
    {"UnknownTag", "a %NoSuchTag% b\n", {"ean.scn"}, {}, "\r\n",
     "Error in template file: Unmatched tag \"%NoSuchTag%\"\n"},
    {"MissingPluginResultIsEmpty", "[%Plugin_Output_nothere%][%PLUGIN_RESULT_x%]\n", {"ean.scn"}, {}, "[][]\r\n", ""},
    {"IndexesOutsideTheirBlocks", "%scanindex%\n%pluginindex%\n", {"ean.scn"}, {}, "\r\n\r\n",
     "Error in template file: %scanindex% used outside %beginscans%/%endscans%\n"
     "Error in template file: %pluginindex% used outside %beginplugins%/%endplugins%\n"},
    {"PluginBlock",
     "%beginplugins%%pluginindex%=%Plugin_Result_n%(%Plugin_Return_n%) %Plugin_Desc_n%;%endplugins%\n"
     "%NumPlugins% %Plugin_Name_1% %Plugin_Name_2% %Plugin_Output_fieldbook%\n",
     {"c128.scn"}, {}, "Lookup=Pass(1) Product lookup;Fieldbook=Fail(-1) Operator data;\r\n2 Lookup Fieldbook A=1,C=1\r\n",
     ""},
    {"PluginBlockWithoutResults", "[%beginplugins%%pluginindex%%endplugins%]\n", {"ean.scn"}, {}, "[]\r\n", ""},
    {"MissingBlockEndStopsTheRunWhateverKeepGoingSays", "head\n%beginscans%\n%Grade_n%\n", {"ean.scn", "c128.scn"},
     {"-k"}, "head\r\n", "Error in template file: \"%endscans%\" not found\n", 3},
    {"TwoLinesOverTwoFilesIntoOneOutput", "a\nb\n", {"ean.scn", "c128.scn"}, {"-o", "out.txt"},
     "a\r\nb\r\na\r\nb\r\n", ""},
    {"OneLinePerScanFile", "%Filename%\n,%NumScans%\n", {"ean.scn", "c128.scn"}, {"-n", "-o", "out.txt"},
     "ean.scn,2\r\nc128.scn,3\r\n", ""},
    {"LineEndFromTheCommandLine", "a\nb\n", {"ean.scn"}, {"-m=;"}, "a=;b=;\r\n", ""},
    {"LineEndAsItIs", "a\nb\n", {"ean.scn"}, {"-m", "\\n"}, "a\\nb\\n\r\n", ""},
    {"LastLineWithoutLineEnd", "a\r\nb", {"ean.scn"}, {}, "a\r\nb\r\n", ""},
    {"EmptyTemplate", "", {"ean.scn"}, {}, "", ""},
    {"GS1RulesOff", "%Magnification_1%|%MagnificationOK%\n", {"ean.scn"}, {"-d"}, "100|True\r\n", ""},
    // A scan or plug-in block repeats its lines as text: a script, a block
    // or a plug-in run inside one would come out as its source. The
    // template is refused before any scan file is read, whatever -k says,
    // and nothing is written (the output file is not even made).
    {"ScriptBlockInsideAScanBlockIsRefusedBeforeAnythingIsWritten",
     "head\n%beginscans%\nscan %scanindex%\n%beginscript%\nbegin TMWrite('x') end.\n%endscript%\n%endscans%\n",
     {"ean.scn", "c128.scn"},
     {"-k", "-o", "out.txt"},
     "",
     "Error in template file: %beginscript% used inside %beginscans%/%endscans% (line 4)\n",
     3},
    {"PluginBlockInsideAScanBlockOnOneLine",
     "%beginscans%[%BeginPlugins%%pluginindex%%endplugins%]%endscans%\n",
     {"c128.scn"},
     {},
     "",
     "Error in template file: %beginplugins% used inside %beginscans%/%endscans% (line 1)\n",
     3},
    {"PluginRunInsideAPluginBlock",
     "a\n%beginplugins%\n%runplugin isbn%\n%endplugins%\n",
     {"c128.scn"},
     {},
     "",
     "Error in template file: %runplugin% used inside %beginplugins%/%endplugins% (line 3)\n",
     3},
    {"ScanBlockInsideAPluginBlock",
     "%beginplugins%\n<%beginscans%%endscans%>\n%endplugins%\n",
     {"c128.scn"},
     {},
     "",
     "Error in template file: %beginscans% used inside %beginplugins%/%endplugins% (line 2)\n",
     3},
    // The same fields on the line of a block's begin or end, or of a
    // plug-in run, wherever they stand on it (they came out as unmatched
    // tags, and the report was written).
    {"PluginRunOnTheLineOfAScanBlocksBegin",
     "%beginscans%%runplugin lookup%\n%Grade_n%\n%endscans%\n",
     {"ean.scn"},
     {"-o", "out.txt"},
     "",
     "Error in template file: %runplugin% used inside %beginscans%/%endscans% (line 1)\n",
     3},
    {"ScanBlockOnTheLineOfAPluginRun",
     "%runplugin lookup% %beginscans%%Grade_n%\n%endscans%\n",
     {"ean.scn"},
     {},
     "",
     "Error in template file: %beginscans% used on the line of %runplugin% (line 1)\n",
     3},
    {"PluginRunAfterAScanBlocksEnd",
     "%beginscans%\n%Grade_n%\n%endscans% %runplugin lookup%\n",
     {"ean.scn"},
     {},
     "",
     "Error in template file: %runplugin% used after %endscans% on its line (line 3)\n",
     3},
    {"ScanBlockAfterAScriptBlockOnItsLine",
     "%beginscript%begin end.%endscript%%beginscans%%Grade_n%%endscans%\n",
     {"ean.scn"},
     {},
     "",
     "Error in template file: %beginscans% used after %endscript% on its line (line 1)\n",
     3},
    {"StrayEndBeforeABlocksBegin",
     "%endplugins%%beginscans%%Grade_n%%endscans%\n",
     {"ean.scn"},
     {},
     "",
     "Error in template file: %endplugins% used before %beginscans% on its line (line 1)\n",
     3},
    {"AnotherBlocksEndInsideAScanBlock",
     "%beginscans%%Grade_n%%endplugins%%endscans%\n",
     {"ean.scn"},
     {},
     "",
     "Error in template file: %endplugins% used inside %beginscans%/%endscans% (line 1)\n",
     3},
    // A script's source is its own: markers in its text are no blocks.
    {"MarkersInAScriptsSourceAreItsText",
     "%beginscript%\nbegin TMWrite('%beginscans%|%runplugin x%') end.\n%endscript%\n",
     {"ean.scn"},
     {},
     "%beginscans%|%runplugin x%",
     ""},
};

INSTANTIATE_TEST_SUITE_P(Templates, TemplateGolden, testing::ValuesIn(kTemplateCases),
                         [](const testing::TestParamInfo<GoldenCase> &info) { return info.param.name; });

// The example template shipped beside the program expands over real scan
// files without a template error: every tag it names exists, its blocks
// close, and its script runs.
TEST(ExampleTemplate, ExpandsOverStoredScansWithoutErrors)
{
    Scratch s;
    const ChildRun r = Tally(s, {"-t", std::string(PROGRAM_DIR) + "/report-example.txt", s.fixture("ean.scn"),
                                 s.fixture("c128.scn")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Scans:        2\r\n  Scan 1: grade "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Scan 3: grade "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Plug-in results:\r\n  Lookup: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Verdict:      "), std::string::npos) << r.out;
}

// ---- files written whole or not at all ------------------------------------------

namespace {

// tallyman run in this process (so that the save routine's faults reach
// it): the exit code, and what it wrote on the standard error.
int RunHere(std::vector<std::string> args, std::string &err)
{
    args.insert(args.begin(), {"tallyman", "-c", testIni()});
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStderr();
    const int code = tallyman::RunReportGenerator(static_cast<int>(args.size()), argv.data());
    err = ::testing::internal::GetCapturedStderr();
    return code;
}

}  // namespace

// Every file tallyman writes, under a failing save: the single output
// replaced and appended to, a per-file output, the log and the backup that
// -w makes. The old file stays, the run fails with the reason on the
// standard error, no temporary file stays.
TEST(Output, FailedSavesKeepTheOldFilesAndFailTheRun)
{
    Scratch s;
    const std::string templ = s.write("t.txt", "%NumScans% scans\n");
    const std::string resave = s.write("w.txt", "%runplugin echo%%Plugin_Output_echo%\n");
    const std::string scan = s.fixture("ean.scn");
    s.write("other.txt", "");
    auto run = [&](std::vector<std::string> args, std::string &message) {
        args.push_back(scan);
        return RunHere(args, message) == 0;
    };
    qvtest::ExpectFailedSavesKeepOldFiles({
        {"the output", s.path("out.txt"), "old report\r\n", false,
         [&](std::string &message) {
             return run({"-t", templ, "-o", s.path("out.txt")}, message);
         }},
        {"the output appended to", s.path("out.txt"), "old report\r\n", true,
         [&](std::string &message) {
             return run({"-t", templ, "-a", "-n", "-o", s.path("out.txt")}, message);
         }},
        {"a per-file output", s.path("ean.txt"), "old report\r\n", false,
         [&](std::string &message) {
             return run({"-t", templ, "-e", ".txt"}, message);
         }},
        {"the log", s.path("run.log"), "old log\r\n", false,
         [&](std::string &message) {
             return run({"-t", templ, "-o", s.path("other.txt"), "-l", s.path("run.log")}, message);
         }},
        {"the backup of a re-saved scan", s.path("ean.bak"), "old backup", false,
         [&](std::string &message) {
             return run({"-p", echoPlugins(), "-w", "-t", resave, "-o", s.path("other.txt")}, message);
         },
         ""},
    });
}

// A run that stops at a failed input leaves the output file as it was
// rather than a report cut short, and says so by its exit code.
TEST(Output, AStoppedRunLeavesTheOldReport)
{
    Scratch s;
    const std::string out = s.write("out.txt", "old report\r\n");
    const ChildRun run = Tally(s, {"-t", s.write("t.txt", "%NumScans%\n"), "-o", out, s.fixture("ean.scn"),
                                   s.fixture("notascan.scn"), s.fixture("c128.scn")});
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(readFile(out), "old report\r\n");
    const ChildRun kept = Tally(
        s, {"-k", "-t", s.path("t.txt"), "-o", out, s.path("ean.scn"), s.path("notascan.scn"), s.path("c128.scn")});
    EXPECT_EQ(kept.code, 0) << kept.err;
    EXPECT_EQ(readFile(out), "2\r\n3\r\n");
}

// A real write failure in the child (a file size limit, which fails writes
// with EFBIG as a full disk does): the old report and the old lines of an
// appended file stay, and the run fails.
TEST(Output, AWriteThatFailsInTheMiddleKeepsTheOldFile)
{
    Scratch s;
    const std::string templ = s.write("t.txt", std::string(200, 'x') + " %NumScans%\n");
    ChildLimits small;
    small.fileSize = 100;
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "appending" : "replacing");
        const std::string out = s.write("out.txt", "old report\r\n");
        std::vector<std::string> args = {"-c", testIni(), "-t", templ, "-o", out, s.fixture("ean.scn")};
        if (append)
            args.insert(args.begin(), "-a");
        const ChildRun run = runTallyman(args, s.dir(), {}, "UTC", small);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find("Could not write \"" + out + "\" (File too large)!"), std::string::npos) << run.err;
        EXPECT_EQ(readFile(out), "old report\r\n");
    }
    const std::vector<std::string> names = qvtest::FolderNames(s.dir());
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string &n) { return n.find(".tmp") != std::string::npos; }),
              0);
}

// The shipped CSV template puts every text through the suite's formula rule
// (TMCsvSafe), as the verifier's own CSV line does: the scan file column
// given as CSVScanFile, read back as a CSV reader splits the line.
TEST(Output, TheShippedCsvTemplateNeutralisesFormulas)
{
    Scratch s;
    const std::string scan = s.fixture("ean.scn");
    for (const qvtest::HostileCell &c : qvtest::HostileCells()) {
        const ChildRun run = Tally(
            s, {"-t", std::string(PROGRAM_DIR) + "/csv-template.txt", "-n", "-s", "CSVScanFile=" + c.value, scan});
        ASSERT_EQ(run.code, 0) << run.err;
        std::string line = run.out;
        ASSERT_GE(line.size(), 2u);
        ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
        line.resize(line.size() - 2);
        const std::vector<std::string> cells = SplitCSV("\"", ",", line);
        ASSERT_EQ(cells.size(), 32u) << line;
        EXPECT_EQ(cells[3], c.cell) << c.value;
    }
}

// Scans in a folder with accented letters, named with them too, given by
// name and by their folder, with the report written beside them: the file
// names reach the core as the file system spells them.
TEST(Output, AccentedFoldersAndNames)
{
    Scratch s;
    fs::create_directories(s.path("Prüfé"));
    const std::string scan = s.fixture("ean.scn", "Prüfé/été.scn");
    s.fixture("c128.scn", "Prüfé/Łódź.scn");
    const std::string templ = s.write("t.txt", "%NumScans% scans\n");
    const std::string report = s.path("Prüfé/rapport été.txt");
    const ChildRun one = Tally(s, {"-t", templ, "-o", report, scan});
    EXPECT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(readFile(report), "2 scans\r\n");
    const ChildRun folder = Tally(s, {"-t", templ, "-o", report, s.path("Prüfé")});
    EXPECT_EQ(folder.code, 0) << folder.err;
    EXPECT_EQ(readFile(report), "2 scans\r\n3 scans\r\n");
}
