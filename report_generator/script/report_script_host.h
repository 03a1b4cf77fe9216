// The bridge between report templates and report scripts: the script
// routines TMWrite, TMWriteln, TMGetTagResult, TMAddTagResult and TMCsvSafe,
// the cache of compiled scripts, and the messages of a failing script.
//
//   qvscript::ReportScriptHost scripts([](const std::string& line) { std::cerr << line << '\n'; });
//   // for each scan file, once its tag table is built:
//   scripts.SetScriptTags({[&](const std::string& n, std::string& v) { return GetTag(tags, n, v); },
//                          [&](const std::string& n, const std::string& v) { AddTag(tags, n, v, false); }});
//   // for each script block or included script file:
//   out << scripts.RunReportScript(lines_each_ended_by_cr_lf, line_end);
#pragma once

#include "pascal_script.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qvscript {

// The tag table of the scan file being processed, as scripts reach it.
struct ScriptTags {
    // GetTag: the tag's value and true when the tag exists.
    std::function<bool(const std::string &name, std::string &value)> get;
    // AddTag with the replace flag off; the table reports a refused add (a tag
    // that exists) on the standard error itself.
    std::function<void(const std::string &name, const std::string &value)> add;
};

// A compiled script kept for the rest of the run; free while name is empty.
struct TScriptCacheRecord {
    std::string name;  // the script's whole source text
    std::shared_ptr<const Program> code;
};

constexpr std::size_t kScriptCacheSize = 10;
using TScriptCacheArray = std::array<TScriptCacheRecord, kScriptCacheSize>;

class ReportScriptHost {
public:
    // Receives each message line meant for the standard error (no line end).
    using ErrorLine = std::function<void(const std::string &line)>;

    explicit ReportScriptHost(ErrorLine error_line, RunOptions options = {});
    ReportScriptHost(const ReportScriptHost &) = delete;
    ReportScriptHost &operator=(const ReportScriptHost &) = delete;

    // Makes a scan file's tag table the one scripts read and add to.
    void SetScriptTags(ScriptTags tags);

    // The compiler's request for a unit: "SYSTEM" (compared exactly) declares
    // the four routines; every other unit is refused.
    bool ScriptOnUses(const std::string &unit, HostLibrary &library);

    // Runs a script text (its lines each ended by a carriage return and line
    // feed) and returns what it wrote; empty when it fails to compile, load or
    // run, the failure being reported through the error lines. TMWriteln ends
    // its text with `line_end` as it is. Every script of a pass (see
    // StartPass) takes its steps from one budget, the options' step_budget:
    // once spent, the next script stops at its first step with the step
    // limit's message.
    std::string RunReportScript(const std::string &text, const std::string &line_end);

    // A new pass of the template (over the next scan file) begins: its
    // scripts have the whole step budget again.
    void StartPass() { steps_taken_ = 0; }

    // How often the compiler ran; scripts found in the cache do not count.
    std::size_t compile_count() const { return compile_count_; }
    // Scripts that failed to compile, load or run (each failure reported
    // through the error lines), over the host's life.
    std::size_t failure_count() const { return failure_count_; }
    const TScriptCacheArray &cache() const { return cache_; }

private:
    void declare_routines(HostLibrary &library, bool bound_names);

    ErrorLine error_line_;
    RunOptions options_;
    ScriptTags tags_;
    HostLibrary bindings_;
    TScriptCacheArray cache_;
    std::string output_;
    std::string line_end_;
    std::size_t compile_count_ = 0;
    std::size_t failure_count_ = 0;
    // Steps the scripts of this pass took so far, against the one budget of
    // options_.step_budget.
    std::uint64_t steps_taken_ = 0;
};

}  // namespace qvscript
