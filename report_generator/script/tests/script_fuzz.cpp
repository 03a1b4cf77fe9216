// libFuzzer target: any bytes as a report script. Whatever a template's
// script block holds, compiling and running it must stay inside the
// engine's bounds: a failing script is reported, never a crash or a hang.
#include "script_fakes.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qvscript::RunOptions options;
    // Tight bounds, so that each input ends well within the fuzzer's time.
    options.step_budget = 200'000;
    options.time_limit = std::chrono::milliseconds(1000);
    options.memory_budget = std::size_t{32} << 20;
    qvscript::testing::ScriptBench bench(options);
    bench.tags.set("Decode", "5012345678900");
    bench.tags.set("Plugin_Output_Fieldbook", "A=1,C=0");
    const std::string text(reinterpret_cast<const char *>(data), size);
    bench.run(qvscript::testing::as_script_lines(text), "\r\n");
    return 0;
}
