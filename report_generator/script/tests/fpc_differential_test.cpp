// Differential test against Free Pascal: the same scripts, compiled by fpc
// in Delphi mode with a unit that provides the four report routines, must
// write the same text and add the same tags as on the engine. Skipped when
// fpc is not installed.
#include "program_table.h"
#include "script_fakes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qvscript::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened inserts nothing, so the result
// is an empty string and not an exception, which keeps failure messages that show logs harmless.
std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Binary mode keeps line ends exactly as given, so fpc compiles the same bytes the engine sees.
void write_file(const fs::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Returns the configured compiler only when it names a file this process may execute; otherwise
// the result is empty and every case skips.
std::string fpc_program()
{
    const std::string configured = QVSCRIPT_FPC;
    if (!configured.empty() && ::access(configured.c_str(), X_OK) == 0)
        return configured;
    return {};
}

// One scratch folder per test process, removed when the process ends.
class Workspace {
public:
    // mkdtemp rewrites the XXXXXX in place and creates the folder. On failure dir_ stays empty,
    // which the test checks before writing any file.
    Workspace()
    {
        std::string pattern = (fs::temp_directory_path() / "qvscript-fpc-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            dir_ = pattern;
    }
    // Errors from the removal go into an ignored error_code, so the destructor cannot throw while
    // the process ends.
    ~Workspace()
    {
        std::error_code ignored;
        if (!dir_.empty())
            fs::remove_all(dir_, ignored);
    }
    const fs::path &dir() const { return dir_; }

private:
    fs::path dir_;
};

// Function-local static: the folder is made on first use and shared by every case, which is why
// each case's files are named after the case.
const fs::path &workspace()
{
    static Workspace ws;
    return ws.dir();
}

// The tags are preset on both sides before the run: set on the engine's fake table, and written as
// name=value lines for the fpc program.
struct DiffCase {
    std::string name;
    std::string source;
    std::vector<std::pair<std::string, std::string>> tags;
};

// Prints only the name, so gtest does not dump a whole script in each failure message.
void PrintTo(const DiffCase &c, std::ostream *os)
{
    *os << c.name;
}

// Splits on line feeds. A final line feed adds no empty entry, so fpc's added-tags file compares
// equal to the engine's list.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);)
        lines.push_back(line);
    return lines;
}

class FpcDifferential : public ::testing::TestWithParam<DiffCase> {};

TEST_P(FpcDifferential, SameOutputAndTagsAsFreePascal)
{
    const std::string fpc = fpc_program();
    if (fpc.empty())
        GTEST_SKIP() << "Free Pascal (fpc) is not installed";
    const DiffCase &c = GetParam();
    const fs::path &dir = workspace();
    ASSERT_FALSE(dir.empty());
    const fs::path stub_dir = QVSCRIPT_FPC_STUB_DIR;
    ASSERT_TRUE(fs::exists(stub_dir / "tmstub.ppu")) << read_file(stub_dir / "tmstub.log");

    const fs::path source = dir / (c.name + ".pas");
    // Prepends the Delphi-mode switches and the uses clause, so a source written for the engine
    // compiles under fpc with SysUtils and the stub's report routines.
    write_file(source, "{$mode delphi}{$H+}\nuses SysUtils, tmstub;\n" + c.source);
    std::string tag_lines;
    for (const auto &[name, value] : c.tags)
        tag_lines += name + "=" + value + "\n";
    const fs::path tags = dir / (c.name + ".tags");
    write_file(tags, tag_lines);

    // The stub unit was compiled with the tests; the program finds it there.
    const fs::path log = dir / (c.name + ".log");
    // Each path is wrapped in single quotes for the shell. -FE puts the executable beside the
    // source, and -Fu lets fpc find the stub unit. All compiler output goes to the log shown on
    // failure.
    const std::string build = "'" + fpc + "' -Mdelphi -Sh -O- -v0 -FE'" + dir.string() + "' -Fu'" + stub_dir.string()
                              + "' '" + source.string() + "' > '" + log.string() + "' 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << read_file(log);
    const fs::path out = dir / (c.name + ".out");
    const fs::path added = dir / (c.name + ".added");
    // The built program receives the tags file to read and the file to write added tags into. Its
    // stdout and stderr become the expected output.
    const std::string exe = "'" + (dir / c.name).string() + "' '" + tags.string() + "' '" + added.string() + "' > '"
                            + out.string() + "' 2>&1";
    ASSERT_EQ(std::system(exe.c_str()), 0) << read_file(out);

    ScriptBench bench;
    for (const auto &[name, value] : c.tags)
        bench.tags.set(name, value);
    // The engine gets the same source in the carriage-return and line-feed form the template
    // engine passes.
    const std::string output = bench.run(as_script_lines(c.source));
    // Only errors about a tag that could not be added are allowed; any other engine error fails
    // the case.
    for (const std::string &e : bench.errors)
        ASSERT_EQ(e.rfind("Adding ", 0), 0u) << e;
    EXPECT_EQ(output, read_file(out));
    EXPECT_EQ(bench.tags.added(), lines_of(read_file(added)));
}

std::string fixture(const std::string &name)
{
    return read_file(fs::path(QVSCRIPT_FIXTURES) / name);
}

// Takes the shared table cases marked for fpc, then adds the fieldbook fixtures run against
// several plug-in results.
std::vector<DiffCase> diff_cases()
{
    std::vector<DiffCase> cases;
    for (const ProgramCase &p : program_table())
        if (p.fpc)
            cases.push_back(DiffCase{p.name, p.source, p.tags});
    const std::string basic = fixture("fieldbook_basic.pas");
    const std::pair<const char *, const char *> basic_results[] = {
        {"fieldbook_ticked", "A=1,C=1"},
        {"fieldbook_quoted", "C=\"x\"\"y\",A=2"},
        {"fieldbook_missing", "AA=0"},
    };
    for (const auto &[name, result] : basic_results)
        cases.push_back(DiffCase{name, basic, {{"Plugin_Output_Fieldbook", result}}});
    cases.push_back(DiffCase{
        "fieldbook_existing_tag", basic, {{"Plugin_Output_Fieldbook", "A=0,C=0"}, {"Fieldbook_C_Value", "kept"}}});
    // Uses a semicolon delimiter, with a quoted answer that holds a semicolon and doubled quotes.
    cases.push_back(DiffCase{"fieldbook_semicolon",
                             fixture("fieldbook_semicolon.pas"),
                             {{"Plugin_Output_OperatorData", "Sealed=1;Clear=0;Batch=\"B;12 \"\"x\"\"\";Shift=9"}}});
    return cases;
}

// Case names double as test names and as file names in the shared workspace, so each must be
// unique.
INSTANTIATE_TEST_SUITE_P(Fpc, FpcDifferential, ::testing::ValuesIn(diff_cases()),
                         [](const auto &info) { return info.param.name; });

}  // namespace
}  // namespace qvscript::testing
