// Template expansion: one pass of the template per scan file, with tag
// fields, scan and plug-in blocks, script blocks, included scripts and
// plug-in runs.
#pragma once

#include "tallymanutils.h"
#include "tm_options.h"
#include "tm_tags.h"

#include "report_script_host.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tallyman {

// Position of the opening "%" of the first field named `name` (case
// ignored), fields paired from the left and "%%" skipped; npos when none.
size_t FindTemplateTag(std::string_view name, std::string_view line);

// Position of the first field whose name, ended by a blank or the closing
// "%", is "runplugin" (case ignored); npos when none. arguments: the field's
// text from that blank on (empty when the name ends at the "%").
size_t FindRunPluginTag(std::string_view line, std::string &arguments);

// What a "%runplugin name:options%" field asks for.
struct TRunPluginArgs {
    std::string Name;
    int Mode = 0;  // 1 "repl": only over a result; 2 "keep": only without one
    bool Display = false;
};
TRunPluginArgs ParseRunPluginArgs(std::string_view arguments);

// The template's blocks as the run will meet them: a scan or plug-in
// block repeats its lines as text, so a script block, another block or a
// plug-in run inside one would be written out as its source instead of
// run; and the rest of a plug-in run's line, or of a block's begin or end
// line outside the block, is written as text too, where a block marker or
// a plug-in run would be an unmatched tag. Refused wherever on the line it
// stands. The message for the first such field ("Error in template file:
// ..."), empty when there is none. A block without its end is left to the
// run, which stops at it.
std::string CheckTemplateBlocks(const std::vector<std::string> &lines);

struct TBlockKind;

class TReportGenerator {
public:
    // The script options bound the script blocks of each scan file's pass
    // over the template: one step budget for them all, the time and memory
    // for each block (the fuzz target keeps them tight; the program takes
    // the engine's defaults).
    explicit TReportGenerator(TTMInf &inf, const qvscript::RunOptions &scriptOptions = {});
    TReportGenerator(const TReportGenerator &) = delete;
    TReportGenerator &operator=(const TReportGenerator &) = delete;

    // True to go on with the next input, false to stop the run.
    bool ProcessScanPath(const std::string &path);

    const qvscript::ReportScriptHost &Scripts() const { return scripts_; }
    // A script of the run failed (it did not compile or run, or its file
    // could not be read): the report was written without its output.
    bool ScriptsFailed() const { return ScriptFailures() > 0; }

private:
    size_t ScriptFailures() const { return scriptFilesFailed_ + scripts_.failure_count(); }
    bool ProcessFolder(std::string folder);
    bool ProcessScanFile(const std::string &path);
    void AddFileTags(const std::string &path);
    void AddSimpleCsvTags(const std::string &path);
    bool OpenFileOutput(const std::string &path);
    // Saves the per-file report (when save is set) and ends it.
    bool CloseFileOutput(bool save);
    bool RunTemplate();
    bool RunBlock(const TBlockKind &kind, size_t &lineIndex, size_t position);
    // False when the plug-in could not load its settings: its answers would
    // be made without its data, and so would every later file's.
    bool RunPluginLine(const std::string &line, size_t position, const std::string &arguments);
    int RunPluginDirective(const std::string &name, int mode, bool display);
    bool ExpandTemplateLine(std::string_view line, int scanIndex, std::string_view pluginName, std::string &out);
    void WriteExpanded(std::string_view line, int scanIndex = -1, std::string_view pluginName = {});
    std::string RunIncludedScript(const std::string &fileName);
    bool Resave(const std::string &path);
    void Write(std::string_view text);
    // The report's line end as written: the system line end for the default
    // single line feed, else the -n or -m text as it is.
    std::string_view LineEndText() const;
    void WriteLineEnd();
    // The result of a scan file that failed: go on only with -k.
    bool FailedFile() const { return inf_.KeepGoing; }

    TTMInf &inf_;
    qvscript::ReportScriptHost scripts_;
    std::vector<char> extra_;
    TTagResultArray tags_;
    std::vector<std::string> pluginNames_;
    std::vector<TPluginData> results_;
    std::FILE *out_ = nullptr;       // the standard output, when written to
    std::string *buffer_ = nullptr;  // else the text of the file being written
    std::string fileBytes_;          // the per-file report, saved by CloseFileOutput
    bool fileOutput_ = false;
    std::string outputName_;
    bool changed_ = false;
    std::string templateFolder_;
    size_t scriptFilesFailed_ = 0;  // included scripts not found or not read
};

// The main block: exit code 0 when every input was processed, 1 for the
// command line, 2 for a file or the core that could not be opened (or a
// report that could not be written), 3 for an input that failed (without
// -k), kScriptFailedExit when every input was processed but a script failed.
int RunReportGenerator(int argc, char **argv);

}  // namespace tallyman
