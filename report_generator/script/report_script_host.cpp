/*
 * Connects report templates to the script engine. bindings_ holds the report routines under
 * upper-case names for running, and ScriptOnUses declares the same routines under their written
 * names when the compiler asks for SYSTEM. RunReportScript looks the whole source text up in a
 * fixed cache, compiles it on a miss, and runs it with the step budget shared across the pass.
 * Output written by the script collects in output_ and is handed back. Every failure goes to
 * error_line_ and yields an empty string.
 */
#include "report_script_host.h"

#include "script_internal.h"

#include "CSVUtils.h"

namespace qvscript {

ReportScriptHost::ReportScriptHost(ErrorLine error_line, RunOptions options)
    : error_line_(std::move(error_line)), options_(options)
{
    // Built once; each run binds against this library.
    declare_routines(bindings_, true);
}

void ReportScriptHost::SetScriptTags(ScriptTags tags)
{
    tags_ = std::move(tags);
}

// The compiler sees the routines under their declared names; the executor
// binds them by the upper-case names the compiled code refers to.
void ReportScriptHost::declare_routines(HostLibrary &library, bool bound_names)
{
    // Caps the collected output at kMaxStringLength; the HostError ends the script as a run-time
    // error with this text.
    const auto append = [this](const std::string &s) {
        if (output_.size() + s.size() > detail::kMaxStringLength)
            throw HostError("Out of memory: report output longer than " + std::to_string(detail::kMaxStringLength)
                            + " characters");
        output_ += s;
    };
    struct Entry {
        const char *heading;
        const char *bound;
        HostFn fn;
    };
    const Entry entries[] = {
        {"procedure TMWrite(const s: string);", "procedure TMWRITE(const s: string);",
         [append](Args a) {
             append(a[0].as_string());
             return Value();
         }},
        {"procedure TMWriteln(const s: string);", "procedure TMWRITELN(const s: string);",
         [this, append](Args a) {
             // line_end_ is set by RunReportScript just before each run.
             append(a[0].as_string() + line_end_);
             return Value();
         }},
        {"function TMGetTagResult(tag: string): string;", "function TMGETTAGRESULT(tag: string): string;",
         [this](Args a) {
             std::string value;
             // A missing get handler or an absent tag both give an empty string; whatever get left
             // in value is dropped when it returns false.
             if (!tags_.get || !tags_.get(a[0].as_string(), value))
                 value.clear();
             return Value::string(std::move(value));
         }},
        {"procedure TMAddTagResult(const ATag, AResult: string);",
         "procedure TMADDTAGRESULT(const ATag, AResult: string);",
         [this](Args a) {
             // Without an add handler the call does nothing.
             if (tags_.add)
                 tags_.add(a[0].as_string(), a[1].as_string());
             return Value();
         }},
        // The suite's one rule for a CSV cell that a spreadsheet would run
        // as a formula; the verifier's own CSV line uses the same.
        {"function TMCsvSafe(const s: string): string;", "function TMCSVSAFE(const s: string): string;",
         [](Args a) { return Value::string(SpreadsheetSafeCell(a[0].as_string())); }},
    };
    for (const Entry &e : entries)
        library.declare(bound_names ? e.bound : e.heading, e.fn);
}

bool ReportScriptHost::ScriptOnUses(const std::string &unit, HostLibrary &library)
{
    // Compared exactly, so only the upper-case name is accepted.
    if (unit != "SYSTEM")
        return false;
    declare_routines(library, false);
    return true;
}

std::string ReportScriptHost::RunReportScript(const std::string &text, const std::string &line_end)
{
    std::shared_ptr<const Program> code;
    // Empty names mark free records, so an empty text never matches.
    for (const TScriptCacheRecord &entry : cache_)
        if (!entry.name.empty() && entry.name == text)
            code = entry.code;

    // Only cache misses compile, so compile_count_ counts compiler runs.
    if (!code) {
        ++compile_count_;
        CompileResult compiled =
            compile(text, [this](const std::string &unit, HostLibrary &lib) { return ScriptOnUses(unit, lib); });
        if (!compiled.ok()) {
            ++failure_count_;
            error_line_("Compile error:");
            for (const Message &m : compiled.messages)
                error_line_(" " + m.to_string());
            return {};
        }
        code = compiled.program;
    }

    output_.clear();
    line_end_ = line_end;
    // One budget of steps for every script of the pass: a template of many
    // blocks must not take the whole budget again with each block.
    RunOptions options = options_;
    // For example, with a budget of 50,000,000 and 30,000,000 already taken this pass, this script
    // may take 20,000,000 more.
    options.steps_taken = steps_taken_;
    const RunResult result = run(*code, bindings_, options);
    steps_taken_ += result.steps;
    if (result.status == RunStatus::LoadError) {
        ++failure_count_;
        error_line_("Error loading execute data!");
        output_.clear();
        return {};
    }
    if (!result.ok()) {
        ++failure_count_;
        // Only the line of the failing position is reported, not its column.
        error_line_("Error executing script: " + result.error + " at " + std::to_string(result.pos.line));
        output_.clear();
        return {};
    }

    // A program is cached only after a successful run; it takes the first free record. Once all
    // kScriptCacheSize records are taken, new texts compile on every call.
    bool cached = false;
    for (const TScriptCacheRecord &entry : cache_)
        cached = cached || (!entry.name.empty() && entry.name == text);
    if (!cached && !text.empty()) {
        for (TScriptCacheRecord &entry : cache_) {
            if (entry.name.empty()) {
                entry.name = text;
                entry.code = code;
                break;
            }
        }
    }
    // Swapping hands the output out and leaves output_ empty for the next script.
    std::string out;
    out.swap(output_);
    return out;
}

}  // namespace qvscript
