// Test doubles for running report scripts: a tag table that behaves like
// the report generator's (case-insensitive keys, adds never replace, a
// refused add reported as "Adding %s=%s failed!") and a host that records
// its error lines.
#pragma once

#include "report_script_host.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qvscript::testing {

inline std::string fold(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

class FakeTagTable {
public:
    explicit FakeTagTable(std::vector<std::string> *errors) : errors_(errors) {}

    void set(const std::string &name, const std::string &value) { entries_.emplace_back(fold(name), value); }

    bool get(const std::string &name, std::string &value) const
    {
        for (const auto &[k, v] : entries_) {
            if (k == fold(name)) {
                value = v;
                return true;
            }
        }
        return false;
    }

    void add(const std::string &name, const std::string &value)
    {
        std::string unused;
        if (get(name, unused)) {
            const std::string message = "Adding " + name + "=" + value + " failed!";
            if (errors_)
                errors_->push_back(message);
            added_.push_back("!" + message);
            return;
        }
        entries_.emplace_back(fold(name), value);
        added_.push_back(name + "=" + value);
    }

    std::string value(const std::string &name) const
    {
        std::string v;
        return get(name, v) ? v : "<missing>";
    }
    // The scripts' adds in order, as "name=value" with the name as the script
    // gave it, a refused one as "!Adding name=value failed!".
    const std::vector<std::string> &added() const { return added_; }
    const std::vector<std::pair<std::string, std::string>> &entries() const { return entries_; }

    ScriptTags bridge()
    {
        return ScriptTags{[this](const std::string &n, std::string &v) { return get(n, v); },
                          [this](const std::string &n, const std::string &v) { add(n, v); }};
    }

private:
    std::vector<std::string> *errors_;
    std::vector<std::pair<std::string, std::string>> entries_;
    std::vector<std::string> added_;
};

// A report script host wired to a fake tag table, recording error lines.
struct ScriptBench {
    std::vector<std::string> errors;
    FakeTagTable tags{&errors};
    std::unique_ptr<ReportScriptHost> host;

    explicit ScriptBench(RunOptions options = {})
    {
        host = std::make_unique<ReportScriptHost>([this](const std::string &line) { errors.push_back(line); }, options);
        host->SetScriptTags(tags.bridge());
    }

    std::string run(const std::string &text, const std::string &line_end = "\n")
    {
        return host->RunReportScript(text, line_end);
    }
};

// Script text as the template engine hands it over: every line ended by a
// carriage return and line feed.
inline std::string as_script_lines(const std::string &text)
{
    std::string out;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            out += line + "\r\n";
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        out += line + "\r\n";
    return out;
}

}  // namespace qvscript::testing
