// libFuzzer target: any bytes as a User Data Template (".udt"). Whatever a
// template holds, its import must give definitions that export the same
// after another import, in both template formats; definitions the settings
// file takes must give a report script that compiles and runs, its texts
// staying texts.
#include "FieldbookSettings.h"
#include "script_fakes.h"
#include "tallymanfieldbook.h"

#include "fuzz_support.h"

#include <QFile>

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    TFieldbookSettings settings;
    for (const bool old : {false, true}) {
        TFieldbookSettings imported;
        imported.oldUDTFormat = old;
        ImportUDT(imported, text);
        const std::string first = ExportUDT(imported).text;
        TFieldbookSettings again;
        again.oldUDTFormat = old;
        ImportUDT(again, first);
        if (ExportUDT(again).text != first)
            qvfuzz::Fail("an exported template imports to other definitions");
        if (!old)
            settings = std::move(imported);
    }

    static const QString file = QString::fromStdString(qvfuzz::ScratchPath("udt_fuzz", ".ini"));
    QFile::remove(file);
    if (!SaveSettings(file, settings))
        return 0;
    const std::string script = MakeFieldbookScript(QStringLiteral("Fieldbook"), file);
    qvscript::RunOptions options;
    options.step_budget = 1'000'000;
    options.time_limit = std::chrono::milliseconds(2000);
    qvscript::testing::ScriptBench bench(options);
    bench.tags.set("Plugin_Output_Fieldbook", std::string(text.substr(0, 200)));
    bench.run(qvscript::testing::as_script_lines(script));
    for (const std::string &line : bench.errors) {
        // Two definitions of one name add the same tags: the second add is
        // refused, as tallyman's tag table refuses it.
        if (line.rfind("Adding ", 0) != 0)
            qvfuzz::Fail("the generated script failed: " + line);
    }
    QFile::remove(file);
    return 0;
}
