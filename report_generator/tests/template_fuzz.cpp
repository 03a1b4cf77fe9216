// libFuzzer target: any bytes as a report template, expanded over a stored
// scan of the tests' data. Whatever a template holds (fields, blocks
// without their ends, script blocks, included scripts, plug-in runs), the
// expansion must stay inside its lines and end.
#include "tm_template.h"

#include "fuzz_support.h"

#include <kestrel.h>

#include <filesystem>

namespace {

// The core with the tests' decode settings (the scans load as stored) and
// an empty plug-in folder, started once; the report goes nowhere.
struct Run {
    std::string folder = qvfuzz::ScratchPath("template_fuzz");
    std::FILE *output = std::fopen("/dev/null", "wb");
    Run()
    {
        std::filesystem::create_directories(folder + "/plugins");
        if (tessera_init(TALLYMAN_DATA "/tessera.ini", nullptr, nullptr, nullptr, nullptr) != 0
            || tessera_plugins_init((folder + "/plugins").c_str(), 0, folder.c_str()) != 0 || !output)
            qvfuzz::Fail("the core did not start");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Run run;
    tallyman::TTMInf inf;
    inf.CoreSettingsFile = TALLYMAN_DATA "/tessera.ini";
    inf.Template = inf.TemplateFile = run.folder + "/template.txt";
    inf.TemplateText = tallyman::SplitLines(std::string(reinterpret_cast<const char *>(data), size));
    inf.OutputText = run.output;
    inf.PluginFolder = run.folder + "/plugins/";
    qvscript::RunOptions options;
    options.step_budget = 200'000;
    options.time_limit = std::chrono::milliseconds(1000);
    options.memory_budget = std::size_t{32} << 20;
    // The program's check of the template's blocks, then the pass over
    // the template as if that check let it through.
    (void)tallyman::CheckTemplateBlocks(inf.TemplateText);
    tallyman::TReportGenerator generator(inf, options);
    // Two of the tests' scans in turn.
    generator.ProcessScanPath(size % 2 ? TALLYMAN_DATA "/c128.scn" : TALLYMAN_DATA "/ean.scn");
    return 0;
}
